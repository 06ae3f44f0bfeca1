/*
 * Builds a row of tool buttons and labels that drive a TAnimationPlayer and mirror its state. Each
 * button's click calls one player method, and the player's Changed signal runs Refresh. Refresh
 * rebuilds icons, enabled states and label texts from the player alone, so the bar keeps no
 * playback state of its own. Texts come from the TTextSource by number. LoadTexts sets the fixed
 * tooltips and then calls Refresh for the rest, which is why it can only run once every widget
 * exists, as the constructor's last step.
 */
#include "ui/player_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include "ui/animation_player.h"

namespace zapic {

namespace {
// UI texts of the bar.
enum : int {
    // Numbers handed to the text source. The four texts from UnspecifiedText on must stay
    // consecutive, since DisposalName indexes them by disposal value.
    PlayText = 341,
    PauseText = 342,
    PreviousFrameText = 343,
    NextFrameText = 344,
    SlowerText = 345,
    FasterText = 346,
    NormalSpeedText = 347,
    FrameText = 348,
    DelayText = 349,
    DisposalText = 350,
    LoopText = 351,
    LoopForeverText = 352,
    RestartText = 353,
    TimelineText = 354,
    UnspecifiedText = 355,
    FinishedText = 366,
};
} // namespace

QString DisposalName(int disposal, const TTextSource& text) {
    // Disposals 0 to 3 map onto the four texts starting at UnspecifiedText, so disposal 2 gives
    // UnspecifiedText + 2. Any other value is shown as its number in parentheses, so 7 gives
    // "(7)".
    if (disposal >= 0 && disposal <= 3) return text(UnspecifiedText + disposal);
    return QStringLiteral("(%1)").arg(disposal);
}

TPlayerBar::TPlayerBar(TAnimationPlayer& player, TTextSource text, QWidget* parent)
    : QWidget(parent), player_(player), text_(std::move(text)) {
    setObjectName(QStringLiteral("PlayerBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->setSpacing(2);
    // Makes a tool button in layout order. SP_CustomBase stands for "no standard icon" here, used
    // by the speed button, which shows text instead.
    auto button = [this, layout](const char* name, QStyle::StandardPixmap icon, auto handler) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        if (icon != QStyle::SP_CustomBase) b->setIcon(style()->standardIcon(icon));
        b->setFocusPolicy(Qt::NoFocus); // the keys stay with the window's browsing
        connect(b, &QToolButton::clicked, this, handler);
        layout->addWidget(b);
        return b;
    };
    auto label = [this, layout](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        layout->addWidget(l);
        return l;
    };
    // The starting pause icon is replaced by Refresh at the end of the constructor.
    PlayPauseButton = button("PlayPauseButton", QStyle::SP_MediaPause, [this] { player_.TogglePause(); });
    PreviousFrameButton = button("PreviousFrameButton", QStyle::SP_MediaSkipBackward, [this] { player_.StepFrame(-1); });
    NextFrameButton = button("NextFrameButton", QStyle::SP_MediaSkipForward, [this] { player_.StepFrame(+1); });
    layout->addSpacing(8);
    SlowerButton = button("SlowerButton", QStyle::SP_MediaSeekBackward, [this] { player_.SpeedStep(-1); });
    // The button's text is the speed percent, set in Refresh. The minimum width keeps it at least
    // 48 pixels wide whatever that text is.
    SpeedResetButton = button("SpeedResetButton", QStyle::SP_CustomBase, [this] { player_.SetSpeedPercent(100); });
    SpeedResetButton->setMinimumWidth(48);
    FasterButton = button("FasterButton", QStyle::SP_MediaSeekForward, [this] { player_.SpeedStep(+1); });
    layout->addSpacing(8);
    FrameLabel = label("FrameLabel");
    layout->addSpacing(8);
    LoopLabel = label("LoopLabel");
    RestartButton = button("RestartButton", QStyle::SP_BrowserReload, [this] { player_.Restart(); });
    layout->addSpacing(8);
    // The facts give way first when the pane is narrow.
    FrameFactsLabel = label("FrameFactsLabel");
    // The Ignored horizontal policy lets the layout shrink this label below its text width, and
    // stretch 1 gives it the spare room, so this label takes up both growth and narrowing of the
    // bar.
    FrameFactsLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->setStretchFactor(FrameFactsLabel, 1);
    // The click itself does nothing; the checked state goes out through TimelineToggled on each
    // toggle.
    TimelineButton = button("TimelineButton", QStyle::SP_FileDialogDetailedView, [] {});
    TimelineButton->setCheckable(true);
    connect(TimelineButton, &QToolButton::toggled, this, &TPlayerBar::TimelineToggled);

    connect(&player_, &TAnimationPlayer::Changed, this, &TPlayerBar::Refresh);
    LoadTexts();
}

void TPlayerBar::LoadTexts() {
    PreviousFrameButton->setToolTip(text_(PreviousFrameText));
    NextFrameButton->setToolTip(text_(NextFrameText));
    SlowerButton->setToolTip(text_(SlowerText));
    FasterButton->setToolTip(text_(FasterText));
    SpeedResetButton->setToolTip(text_(NormalSpeedText));
    RestartButton->setToolTip(text_(RestartText));
    TimelineButton->setToolTip(text_(TimelineText));
    Refresh();
}

void TPlayerBar::Refresh() {
    // A finished animation counts as paused, so the button offers Play and the frame steps are
    // enabled.
    const bool paused = player_.Paused() || player_.Finished();
    PlayPauseButton->setIcon(style()->standardIcon(paused ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
    PlayPauseButton->setToolTip(text_(paused ? PlayText : PauseText));
    PreviousFrameButton->setEnabled(paused);
    NextFrameButton->setEnabled(paused);
    SpeedResetButton->setText(QStringLiteral("%1 %").arg(player_.SpeedPercent()));
    // The speed buttons are disabled at the player's limits, so SpeedStep is only offered while a
    // step remains.
    SlowerButton->setEnabled(player_.SpeedPercent() > TAnimationPlayer::MinSpeed);
    FasterButton->setEnabled(player_.SpeedPercent() < TAnimationPlayer::MaxSpeed);

    const int frame = player_.CurrentFrame();
    // CurrentFrame is 0-based and shown 1-based. With no frame (-1) the label shows 0, and the
    // facts label is cleared below.
    FrameLabel->setText(text_(FrameText).arg(frame + 1).arg(player_.FrameCount()));
    if (frame >= 0) {
        const TAnimationFrameFacts facts = player_.Facts(frame);
        FrameFactsLabel->setText(text_(DelayText).arg(facts.DelayMs) + QStringLiteral("  ") +
                                 text_(DisposalText).arg(DisposalName(facts.Disposal, text_)));
    } else {
        FrameFactsLabel->clear();
    }
    const int loops = player_.LoopCount();
    // A LoopCount of 0 means the animation loops forever, so only the current loop is shown.
    // Otherwise the loop is clamped to the count, so Loop 4 of 3 shows as 3 of 3.
    QString loop = loops == 0 ? text_(LoopForeverText).arg(player_.Loop())
                              : text_(LoopText).arg(std::min(player_.Loop(), loops)).arg(loops);
    if (player_.Finished()) loop += QStringLiteral(" (") + text_(FinishedText) + QLatin1Char(')');
    LoopLabel->setText(loop);
    // Restart is enabled only once playback has finished.
    RestartButton->setEnabled(player_.Finished());
}

} // namespace zapic
