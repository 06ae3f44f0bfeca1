#pragma once
// The full-screen slide show window: the files of the main window's list or the playlist, one
// at a time on a black stage, advanced by a timer or by key presses; a click ends the show.
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "ui/forms.h"

class QKeyEvent;
class QLabel;
class QTimer;

namespace zapic {

class TAnimation;
struct TOpenedPicture;
class TAnimationPlayer;
class TBitmap;
class TGraphic;
class TImage;
class TPreloadCache;
class TPlayerBar;
class TServices;
struct TSlideStage;

class TSlideShowForm : public QWidget {
    Q_OBJECT
public:
    explicit TSlideShowForm(TForms& forms, QWidget* parent = nullptr);
    ~TSlideShowForm() override;

    // --- components
    TImage* Image1 = nullptr;
    QLabel* Label1 = nullptr; // the counter
    QLabel* Label2 = nullptr; // the file name
    QTimer* Timer1 = nullptr;
    // An animated slide plays through these; the bar stays hidden until the mouse comes to the
    // bottom edge.
    TAnimationPlayer* Player1 = nullptr;
    TPlayerBar* PlayerBar1 = nullptr;

    // --- state
    // Entries as their source holds them: bare names from the file list, playlist entries as
    // they stand.
    QStringList SlideList;
    // The entry that the next advance shows.
    int NextSlideIndex = 0;
    bool ShowClosed = true;

    // Seed of each shuffle; the UTC time of day in milliseconds unless a test sets another.
    std::function<uint32_t()> ShuffleSeed;

    // The next slide, decoded while the current one is on screen.
    TPreloadCache& Preloads() { return *preloads_; }

    // --- operations
    void ShowNextSlide();
    void ShuffleSlides();

    // --- event handlers
    void FormCreate();
    void FormShow();
    void Timer1Timer(QObject* sender);
    // `key` is the character that the key produced; it is not examined.
    void FormKeyPress(QObject* sender, QChar key);
    void Image1Click(QObject* sender);
    void FormClose();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The slide-show options, read from the configuration dialog's controls when needed.
    int SlideDelaySeconds() const;
    bool RunAutomatically() const;
    bool RunContinuously() const;
    bool FitSlides() const;
    bool ShowFilename() const;
    bool UsePlaylist() const;
    bool RandomizeSlideshow() const;
    QStringList PlaylistEntries() const;
    void ReloadDefaultPlaylist();

    // Animated slides (slide_show_player.cpp). The player and its bar come with the first
    // animated slide shown; until then they are null.
    void BuildPlayer();
    void EnsurePlayer();
    bool PlayAnimations() const;
    // Puts an opened slide on the stage; an animated one plays with the player.
    void ShowSlide(TOpenedPicture& slide);
    void StopSlideAnimation();
    void ReadPlayerTexts();
    void LoadPlayerTexts();
    // The player's keys; false for a key the show itself uses.
    bool PlayerKey(const QKeyEvent& event);
    void PlacePlayerBar(int mouseY);

    // The full path of a SlideList entry: one without a folder lies in the file list's folder.
    QString SlidePath(const QString& entry) const;
    bool LoadSlide(int index);
    // The size a picture of w x h is shown at on the stage.
    QSize ShownSize(int32_t w, int32_t h) const;
    void PlaceSlide();
    void CoverScreen();
    TServices& Services() const;
    // Runs a handler; a failure it does not catch goes to the application's error box.
    template <typename F>
    void Guarded(F&& handler);

    TForms& forms_;
    // The bitmap of the slide before the one on show: the next JPEG slide is decoded into it,
    // so a show of same-sized photos reuses two buffers instead of allocating one per slide.
    std::unique_ptr<TBitmap> spareBitmap_;
    // The stage as the preload thread scales for it, and that thread's cache.
    std::shared_ptr<TSlideStage> stage_;
    std::unique_ptr<TPreloadCache> preloads_;
    // Asks for the slide that the next advance shows, when it is known.
    void PreloadNextSlide();
    bool pressed_ = false; // the left button went down on the stage
    bool slideShownThisRound_ = false;
    QStringList playerTexts_;
    // The wait before a round that follows one in which no slide loaded: the delay's first-run
    // value.
    static constexpr int kIdleRoundMs = 5000;
};

} // namespace zapic
