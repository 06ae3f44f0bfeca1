// Animations in the image pane: the player bar and timeline under the pane, and the player's
// keys.
#include <QAction>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "mainwindow/main_form.h"
#include "ui/animation_player.h"
#include "ui/image_control.h"
#include "ui/live_settings.h"
#include "ui/player_bar.h"
#include "ui/scroll_box.h"
#include "ui/timeline_panel.h"

namespace zapic {

namespace {
// The player's UI texts, read once.
constexpr int FirstPlayerText = 340, LastPlayerText = 369;
// How near the bottom edge the mouse brings the bar back in full screen, in pixels.
constexpr int BarEdge = 48;
} // namespace

bool TMainForm::PlayAnimations() const { return !forms_.Settings || forms_.Settings->PlayAnimations(); }

void TMainForm::BuildPlayer() {
    auto key = [this](const char* name, const QList<QKeySequence>& keys, auto handler) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, [this, handler] {
            if (Player1 && Player1->Attached()) Guarded([&] { handler(); });
        });
        return action;
    };
    PauseKey = key("PauseKey", {Qt::Key_K, Qt::Key_P}, [this] { Player1->TogglePause(); });
    FrameBackKey = key("FrameBackKey", {Qt::Key_Comma}, [this] { Player1->StepFrame(-1); });
    FrameNextKey = key("FrameNextKey", {Qt::Key_Period}, [this] { Player1->StepFrame(+1); });
    SlowerKey = key("SlowerKey", {Qt::Key_BracketLeft}, [this] { Player1->SpeedStep(-1); });
    FasterKey = key("FasterKey", {Qt::Key_BracketRight}, [this] { Player1->SpeedStep(+1); });
}

void TMainForm::EnsurePlayer() {
    // Built when the first animation is shown: most sessions show none, and the bar, the
    // timeline and their texts would cost start-up time before the first picture.
    if (Player1) return;
    auto texts = std::make_shared<QStringList>();
    for (int n = FirstPlayerText; n <= LastPlayerText; ++n) texts->append(GetLangText(n));
    const TTextSource text = [texts](int n) {
        return n >= FirstPlayerText && n <= LastPlayerText ? texts->at(n - FirstPlayerText) : QString();
    };
    Player1 = new TAnimationPlayer(this);
    Player1->setObjectName(QStringLiteral("Player1"));
    Timeline1 = new TTimelinePanel(*Player1, text, Panel6);
    Timeline1->setFixedHeight(170);
    Timeline1->hide();
    PlayerBar1 = new TPlayerBar(*Player1, text, Panel6);
    PlayerBar1->setAutoFillBackground(true); // it also stands over the picture in full screen
    PlayerBar1->hide();
    Panel6->layout()->addWidget(Timeline1);
    Panel6->layout()->addWidget(PlayerBar1);
    connect(Player1, &TAnimationPlayer::AttachedChanged, this, [this] { PlacePlayerBar(); });
    connect(PlayerBar1, &TPlayerBar::TimelineToggled, this, [this] { PlacePlayerBar(); });
    ScrollBox1->viewport()->setMouseTracking(true);
    ScrollBox1->viewport()->installEventFilter(this);
}

void TMainForm::PlacePlayerBar() {
    if (!Player1) return;
    auto* layout = static_cast<QVBoxLayout*>(Panel6->layout());
    const bool attached = Player1->Attached();
    Timeline1->setVisible(attached && PlayerBar1->TimelineButton->isChecked() && !FullScreen);
    if (FullScreen) {
        // Over the picture, so that the picture keeps the whole screen.
        layout->removeWidget(PlayerBar1);
        PlayerBar1->hide();
        return;
    }
    if (layout->indexOf(PlayerBar1) < 0) layout->addWidget(PlayerBar1);
    PlayerBar1->setVisible(attached);
}

bool TMainForm::eventFilterPlayer(QObject* watched, QEvent* event) {
    if (!FullScreen || !Player1 || !Player1->Attached()) return false;
    if (watched != ScrollBox1->viewport() || event->type() != QEvent::MouseMove) return false;
    const int y = static_cast<QMouseEvent*>(event)->position().toPoint().y();
    const bool near = y >= ScrollBox1->viewport()->height() - BarEdge;
    if (near && !PlayerBar1->isVisible()) {
        const int h = PlayerBar1->sizeHint().height();
        PlayerBar1->setGeometry(0, Panel6->height() - h, Panel6->width(), h);
        PlayerBar1->show();
        PlayerBar1->raise();
    } else if (!near && PlayerBar1->isVisible()) {
        PlayerBar1->hide();
    }
    return false;
}

} // namespace zapic
