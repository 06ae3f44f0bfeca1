// Animated slides: a GIF of several frames, or an animated WebP or APNG, plays on the stage
// with the main window's player, and its bar comes over the picture only while the mouse is at
// the bottom edge.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>

#include "mainwindow/main_form.h"
#include "slideshow/slide_show_form.h"
#include "ui/animation_player.h"
#include "ui/image_control.h"
#include "ui/live_settings.h"
#include "ui/player_bar.h"
#include "ui/services.h"

namespace zapic {

namespace {
// The player's UI texts.
constexpr int FirstPlayerText = 340, LastPlayerText = 369;
// How near the bottom edge the mouse brings the bar, in pixels.
constexpr int BarEdge = 48;
} // namespace

bool TSlideShowForm::PlayAnimations() const { return !forms_.Settings || forms_.Settings->PlayAnimations(); }

void TSlideShowForm::BuildPlayer() {
    setMouseTracking(true);
    // Moves over the picture come on to the stage only from a control that tracks them.
    Image1->setMouseTracking(true);
}

void TSlideShowForm::EnsurePlayer() {
    // Built with the first animated slide: the bar and its texts would cost start-up time.
    if (Player1) return;
    ReadPlayerTexts();
    Player1 = new TAnimationPlayer(this);
    Player1->setObjectName(QStringLiteral("Player1"));
    const TTextSource text = [this](int n) {
        const int i = n - FirstPlayerText;
        return i >= 0 && i < playerTexts_.size() ? playerTexts_.at(i) : QString();
    };
    PlayerBar1 = new TPlayerBar(*Player1, text, this);
    // The stage's white-on-black would leave the buttons' dark texts and icons unreadable.
    // Set role by role: a palette with no role of its own set would be the stage's again.
    const QPalette normal = QApplication::palette();
    QPalette bar;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            bar.setBrush(group, QPalette::ColorRole(role), normal.brush(group, QPalette::ColorRole(role)));
    PlayerBar1->setPalette(bar);
    PlayerBar1->setAutoFillBackground(true);
    // The stage hides the pointer; over the bar it is needed to aim at the buttons.
    PlayerBar1->setCursor(Qt::ArrowCursor);
    // A click on the bar is not a click on the stage, which would end the show.
    PlayerBar1->setAttribute(Qt::WA_NoMousePropagation);
    // The timeline needs room the stage does not give.
    PlayerBar1->TimelineButton->hide();
    PlayerBar1->hide();
    connect(Player1, &TAnimationPlayer::AttachedChanged, this, [this](bool attached) {
        if (!attached) PlayerBar1->hide();
    });
}

void TSlideShowForm::ReadPlayerTexts() {
    playerTexts_.clear();
    for (int n = FirstPlayerText; n <= LastPlayerText; ++n)
        playerTexts_.append(forms_.MainForm ? forms_.MainForm->GetLangText(n) : QString());
}

void TSlideShowForm::LoadPlayerTexts() {
    // Read at each show, so that a language changed in between is used.
    if (!PlayerBar1) return;
    ReadPlayerTexts();
    PlayerBar1->LoadTexts();
}

void TSlideShowForm::StopSlideAnimation() {
    // The last slide stays in the control for the next show, but plays no more in a hidden window.
    if (Player1) Player1->Detach();
}

bool TSlideShowForm::PlayerKey(const QKeyEvent& event) {
    // Without "Run Automatically" every key that gives a character shows the next slide, so the
    // player has keys of its own only in the automatic mode, where keys do nothing else.
    if (!Player1 || !Player1->Attached() || !RunAutomatically()) return false;
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    void (TAnimationPlayer::*command)(int) = nullptr;
    int argument = 0;
    switch (event.key()) {
    case Qt::Key_K:
    case Qt::Key_P: break;
    case Qt::Key_Comma: command = &TAnimationPlayer::StepFrame, argument = -1; break;
    case Qt::Key_Period: command = &TAnimationPlayer::StepFrame, argument = +1; break;
    case Qt::Key_BracketLeft: command = &TAnimationPlayer::SpeedStep, argument = -1; break;
    case Qt::Key_BracketRight: command = &TAnimationPlayer::SpeedStep, argument = +1; break;
    default: return false;
    }
    try {
        if (command)
            (Player1->*command)(argument);
        else
            Player1->TogglePause();
    } catch (const std::exception& error) {
        Services().ShowException(QString::fromLocal8Bit(error.what()));
    }
    return true;
}

void TSlideShowForm::PlacePlayerBar(int mouseY) {
    if (!Player1) return;
    const bool near = Player1->Attached() && !ShowClosed && mouseY >= height() - BarEdge;
    if (near && PlayerBar1->isHidden()) {
        const int h = PlayerBar1->sizeHint().height();
        PlayerBar1->setGeometry(0, height() - h, width(), h);
        PlayerBar1->show();
        PlayerBar1->raise();
    } else if (!near && !PlayerBar1->isHidden()) {
        PlayerBar1->hide();
    }
}

void TSlideShowForm::mouseMoveEvent(QMouseEvent* event) {
    PlacePlayerBar(event->position().toPoint().y());
    QWidget::mouseMoveEvent(event);
}

} // namespace zapic
