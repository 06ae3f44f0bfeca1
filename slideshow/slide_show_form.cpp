#include "slideshow/slide_show_form.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "formats/open_picture.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "slideshow/slide_shuffle.h"
#include "ui/animation_player.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/preload_cache.h"
#include "ui/progressive_scale.h"
#include "ui/services.h"
#include "ui/show_picture.h"
#include "ui/zoom.h"

Q_LOGGING_CATEGORY(lcSlides, "zapic.slideshow")

namespace zapic {

// What the preload thread needs to scale a slide as it will be shown, copied from the window.
struct TSlideStage {
    std::mutex lock;
    QSize size;
    bool fit = false;
    // An animated slide is opened to play when it shows, not preloaded as a still.
    bool playAnimations = true;
};

namespace {
// The size a picture of w x h is shown at on a stage: fitted to it only when asked to or when it
// does not fit.
QSize SlideSize(int32_t w, int32_t h, QSize stage, bool fit) {
    if (!fit && w < stage.width() && h < stage.height()) return QSize(w, h);
    const int32_t percent = FitPercent(w, h, stage.width(), stage.height());
    return QSize(std::max(ZoomLength(w, percent), 0), std::max(ZoomLength(h, percent), 0));
}

// A slide as LoadSlide makes it, with its rendering for the stage; an animated slide is only
// counted here, and opened to play when it shows.
TPreloaded DecodeSlide(const std::string& name, TPreloadJob& job, TSlideStage& stage) {
    TOpenOptions options;
    QSize stageSize;
    bool fit;
    {
        std::lock_guard guard(stage.lock);
        options.PlayAnimations = stage.playAnimations;
        stageSize = stage.size;
        fit = stage.fit;
    }
    options.CountAnimationsOnly = true;
    options.Spare = &job.Spare;
    options.Cancelled = &job.Cancelled;
    TPreloaded slide;
    slide.Opened = OpenPicture(name, std::move(options));
    // A picture with transparency is painted over the stage's colour; that one is left to the paint.
    const TBitmap* bitmap = slide.Opened.Still ? slide.Opened.Still->AsBitmap() : nullptr;
    if (bitmap && !bitmap->HasAlpha())
        slide.Rendering = ScaledOnThisThread(*bitmap, SlideSize(bitmap->Width(), bitmap->Height(), stageSize, fit));
    return slide;
}

QLabel* stageLabel(const char* name, int left, int top, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    // The labels paint their own black box, so they stand out over the picture.
    label->setAutoFillBackground(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

TSlideShowForm::TSlideShowForm(TForms& forms, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), forms_(forms) {
    setObjectName(QStringLiteral("SlideShowForm"));
    setWindowTitle(QStringLiteral("SlideShowForm"));
    QPalette stage = palette();
    stage.setColor(QPalette::Window, Qt::black);
    stage.setColor(QPalette::WindowText, Qt::white);
    setPalette(stage);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);

    Image1 = new TImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 10, 10);
    Image1->SetAutoSize(true);
    Image1->SetStretch(true);
    Image1->hide();

    Label1 = stageLabel("Label1", 8, 8, this);
    Label1->setText(QStringLiteral("0 / 0"));
    Label1->adjustSize();
    Label2 = stageLabel("Label2", 8, 24, this);
    Label2->hide();
    // A click on a label does nothing, so the labels keep their mouse events from the stage.
    Label1->installEventFilter(this);
    Label2->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([&] { Timer1Timer(Timer1); }); });

    ShuffleSeed = [] { return CurrentTimeOfDaySeed(); };
    stage_ = std::make_shared<TSlideStage>();
    preloads_ = std::make_unique<TPreloadCache>(
        [stage = stage_](const std::string& name, TPreloadJob& job) { return DecodeSlide(name, job, *stage); });
    BuildPlayer();
    FormCreate();
}

TSlideShowForm::~TSlideShowForm() { Timer1->stop(); }

TServices& TSlideShowForm::Services() const { return *forms_.Services; }

template <typename F>
void TSlideShowForm::Guarded(F&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        qCWarning(lcSlides) << "uncaught:" << error.what();
        Services().ShowException(QString::fromLocal8Bit(error.what()));
    }
}

// --- event handlers --------------------------------------------------------------------------

void TSlideShowForm::FormCreate() {
    SlideList.clear();
    NextSlideIndex = 0;
    ShowClosed = true;
}

void TSlideShowForm::FormShow() {
    Image1->hide();
    Timer1->stop();
    ReloadDefaultPlaylist();
    SlideList.clear();
    QStringList playlist = UsePlaylist() ? PlaylistEntries() : QStringList();
    if (!playlist.isEmpty()) {
        SlideList = std::move(playlist);
    } else if (forms_.MainForm && forms_.MainForm->RzFileListBox1) {
        forms_.MainForm->RzFileListBox1->FinishListing(); // a show of a large folder waits for its list
        SlideList = forms_.MainForm->RzFileListBox1->Items();
    }
    if (RandomizeSlideshow()) ShuffleSlides();
    NextSlideIndex = 0;
    slideShownThisRound_ = false;
    setCursor(Qt::BlankCursor);
    ShowClosed = false;
    Timer1->setInterval(1);
    Timer1->start();
    Label2->setVisible(ShowFilename());
    LoadPlayerTexts();
}

void TSlideShowForm::Timer1Timer(QObject*) {
    // A delay of 0 gives a zero interval: the next tick comes as soon as the event loop is
    // idle, that is once the slide just shown has been painted.
    Timer1->setInterval(SlideDelaySeconds() * 1000);
    Timer1->stop();
    ShowNextSlide();
    // A whole round in which no slide loaded (an empty list, missing or damaged files) would
    // otherwise come round again at once, beeping without end: the next round waits.
    if (NextSlideIndex >= SlideList.size() && !slideShownThisRound_)
        Timer1->setInterval(std::max(Timer1->interval(), kIdleRoundMs));
    if (!ShowClosed && RunAutomatically()) Timer1->start();
}

void TSlideShowForm::FormKeyPress(QObject*, QChar) {
    if (!RunAutomatically()) ShowNextSlide();
}

void TSlideShowForm::Image1Click(QObject*) { close(); }

void TSlideShowForm::FormClose() {
    NextSlideIndex = 0;
    spareBitmap_.reset();
    preloads_->Want({});
    StopSlideAnimation();
    Image1->hide();
    ShowClosed = true;
    Timer1->stop();
    unsetCursor();
}

// --- operations ------------------------------------------------------------------------------

void TSlideShowForm::ShowNextSlide() {
    Image1->hide();
    if (NextSlideIndex >= SlideList.size()) {
        if (!RunContinuously()) {
            close();
            return;
        }
        if (RandomizeSlideshow()) ShuffleSlides();
        NextSlideIndex = 0;
        slideShownThisRound_ = false;
    }
    Image1->SetAutoSize(true);
    if (LoadSlide(NextSlideIndex)) {
        slideShownThisRound_ = true;
        Label1->setText(QString::number(NextSlideIndex + 1) + QStringLiteral(" / ") + QString::number(SlideList.size()));
        Label1->adjustSize();
        Label2->setText(SlideList.at(NextSlideIndex));
        Label2->adjustSize();
    } else {
        Services().PlaySound(TSound::Exclamation);
    }
    Image1->SetAutoSize(false);
    PlaceSlide();
    ++NextSlideIndex;
    PreloadNextSlide();
}

void TSlideShowForm::PreloadNextSlide() {
    int next = NextSlideIndex;
    // A new round of a shuffled show has an order not drawn yet.
    if (next >= SlideList.size()) next = RunContinuously() && !RandomizeSlideshow() ? 0 : -1;
    if (next < 0 || next >= SlideList.size() || ShowClosed) {
        preloads_->Want({});
        return;
    }
    {
        std::lock_guard guard(stage_->lock);
        stage_->size = size();
        stage_->fit = FitSlides();
        stage_->playAnimations = PlayAnimations();
    }
    preloads_->Want({QFile::encodeName(SlidePath(SlideList.at(next))).toStdString()});
}

bool TSlideShowForm::LoadSlide(int index) {
    if (index < 0 || index >= SlideList.size()) return false;
    const QString path = SlidePath(SlideList.at(index));
    try {
        const std::string name = QFile::encodeName(path).toStdString();
        if (std::optional<TPreloaded> ready = preloads_->Take(name); ready && ready->Opened.Still) {
            ShowSlide(ready->Opened);
            Image1->AdoptRendering(std::move(ready->Rendering));
            return true;
        } else if (ready && HoldsPicture(*ready)) {
            // An animation counted ahead: opened to play from the bytes read then.
            TOpenOptions options;
            options.PlayAnimations = PlayAnimations();
            TOpenedPicture slide = OpenPictureBytes(std::move(ready->Opened.Bytes), name, std::move(options));
            ShowSlide(slide);
            return true;
        }
        // Decoded now, while the previous slide still shows: damaged data fails the load before
        // anything changes. A JPEG is scaled for the stage on another core while it decodes.
        TOpenOptions options;
        options.PlayAnimations = PlayAnimations();
        options.Spare = &spareBitmap_;
        std::optional<TProgressiveScale> scale;
        options.RowsDone = [&](const TBitmap& target, int rows) {
            if (!scale) scale.emplace(target, ShownSize(target.Width(), target.Height()));
            scale->RowsReady(rows);
        };
        TOpenedPicture slide = OpenPicture(name, std::move(options));
        QImage rendering = scale ? scale->Finish() : QImage();
        ShowSlide(slide);
        Image1->AdoptRendering(std::move(rendering));
        return true;
    } catch (const std::exception& error) {
        qCInfo(lcSlides) << "slide not loaded:" << path << error.what();
        return false;
    }
}

void TSlideShowForm::ShowSlide(TOpenedPicture& slide) {
    std::unique_ptr<TGraphic> previous = ShowPicture(*Image1, slide, [this] {
        EnsurePlayer();
        return Player1;
    });
    // Its memory takes the next slide's decode, or the preload's.
    std::unique_ptr<TBitmap> spare = TakeIfBitmap(previous);
    if (spare && !spareBitmap_)
        spareBitmap_ = std::move(spare);
    else if (spare)
        preloads_->Recycle(std::move(spare));
    // A pause was for the slide it was made on.
    if (Player1 && Player1->Attached() && Player1->Paused()) Player1->SetPaused(false);
}

void TSlideShowForm::PlaceSlide() {
    // With auto-size the control took the picture's size (or kept its own, without one).
    const QSize shown = ShownSize(Image1->Width(), Image1->Height());
    Image1->SetWidth(shown.width());
    Image1->SetHeight(shown.height());
    Image1->move(width() / 2 - Image1->Width() / 2, height() / 2 - Image1->Height() / 2);
    Image1->show();
    Label1->raise();
    Label2->raise();
    // On the screen before anything else runs: a zero delay then follows the picture.
    repaint();
}

QSize TSlideShowForm::ShownSize(int32_t w, int32_t h) const { return SlideSize(w, h, size(), FitSlides()); }

void TSlideShowForm::ShuffleSlides() {
    TSlideRandom random(ShuffleSeed ? ShuffleSeed() : CurrentTimeOfDaySeed());
    ShuffleEntries(SlideList, random);
}

QString TSlideShowForm::SlidePath(const QString& entry) const {
    if (entry.contains(QLatin1Char('/'))) return entry;
    QString folder = forms_.MainForm && forms_.MainForm->RzFileListBox1 ? forms_.MainForm->RzFileListBox1->Directory()
                                                                         : QString();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + entry;
}

void TSlideShowForm::CoverScreen() {
    // The whole screen of the main window, panels included: a full-screen window, which a window
    // manager puts above its panels. Without a window manager the state is only a wish, so the
    // stage also takes the screen's bounds itself.
    QScreen* target = forms_.MainForm ? forms_.MainForm->screen() : screen();
    if (target) {
        if (windowHandle()) windowHandle()->setScreen(target);
        setGeometry(target->geometry());
    }
    setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowFullScreen);
}

// --- events ----------------------------------------------------------------------------------

bool TSlideShowForm::event(QEvent* event) {
    // Tab is a character key here, not a move of the focus.
    if (event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void TSlideShowForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) CoverScreen();
    QWidget::showEvent(event);
    if (!event->spontaneous()) Guarded([&] { FormShow(); });
}

void TSlideShowForm::closeEvent(QCloseEvent* event) {
    Guarded([&] { FormClose(); });
    event->accept();
}

void TSlideShowForm::keyPressEvent(QKeyEvent* event) {
    // Escape ends the show in either mode, as every full-screen program here does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    if (PlayerKey(*event)) {
        event->accept();
        return;
    }
    QChar key;
    if (!event->text().isEmpty()) {
        key = event->text().front();
    } else {
        // Keys that produce a control character, whether or not the platform puts it in text.
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: key = QChar(0x0D); break;
        case Qt::Key_Backspace: key = QChar(0x08); break;
        case Qt::Key_Tab: key = QChar(0x09); break;
        default: event->ignore(); return;
        }
    }
    event->accept();
    Guarded([&] { FormKeyPress(this, key); });
}

void TSlideShowForm::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

void TSlideShowForm::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (rect().contains(event->position().toPoint())) Guarded([&] { Image1Click(this); });
}

bool TSlideShowForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1 || watched == Label2) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zapic
