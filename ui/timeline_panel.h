#pragma once
// Every frame of the shown animation in a list: a small picture of it, its index, delay,
// disposal, transparent colour index, position and size. Choosing a frame pauses the player
// on it; the list follows the frame that is shown.
#include <QTreeWidget>

#include "ui/player_bar.h"

namespace zapic {

class TAnimationPlayer;

class TTimelinePanel : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int ThumbnailSide = 40;

    TTimelinePanel(TAnimationPlayer& player, TTextSource text, QWidget* parent = nullptr);
    // Lists the frames of the animation now attached (nothing without one).
    void Fill();
    void LoadTexts();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FollowShownFrame();

    TAnimationPlayer& player_;
    TTextSource text_;
    bool filled_ = false;
    bool following_ = false;
};

} // namespace zapic
