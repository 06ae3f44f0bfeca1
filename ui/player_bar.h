#pragma once
// The bar under a picture that animates: play and pause, frame steps, speed, the shown frame's
// facts, the loop being played, a restart once every loop has played, and the switch of the
// timeline. It reads and drives a TAnimationPlayer; any window that shows animations can have
// one.
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace zapic {

class TAnimationPlayer;

// A UI text by its number.
using TTextSource = std::function<QString(int)>;

// The name of a frame's disposal (TAnimationFrameFacts::Disposal) in the UI texts.
QString DisposalName(int disposal, const TTextSource& text);

class TPlayerBar : public QWidget {
    Q_OBJECT
public:
    TPlayerBar(TAnimationPlayer& player, TTextSource text, QWidget* parent = nullptr);

    QToolButton *PlayPauseButton = nullptr, *PreviousFrameButton = nullptr, *NextFrameButton = nullptr,
                *SlowerButton = nullptr, *SpeedResetButton = nullptr, *FasterButton = nullptr,
                *RestartButton = nullptr, *TimelineButton = nullptr;
    QLabel *FrameLabel = nullptr, *FrameFactsLabel = nullptr, *LoopLabel = nullptr;

    // Takes the texts again (after the language changed).
    void LoadTexts();

signals:
    void TimelineToggled(bool shown);

private:
    void Refresh();

    TAnimationPlayer& player_;
    TTextSource text_;
};

} // namespace zapic
