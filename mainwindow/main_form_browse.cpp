// Browsing: next and previous from anywhere in the window, zoom steps by wheel and keys,
// dragging a large picture about, and a small one centred on the pane.
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "mainwindow/main_form.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/live_settings.h"
#include "ui/pan_drag.h"
#include "ui/scroll_box.h"
#include "ui/startup_trace.h"

namespace zapic {

namespace {

constexpr int32_t kZoomSteps[] = {10, 15, 20, 25, 33, 50, 67, 100, 150, 200, 300, 400, 600, 800, 1200, 1600};

bool IsTextField(const QWidget* widget) {
    if (!widget) return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

} // namespace

void TMainForm::BuildBrowseCommands() {
    auto command = [this](const char* name, const QList<QKeySequence>& keys, auto handler) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { handler(); }); });
        return action;
    };
    NextFile = command("NextFile", {Qt::Key_Right, Qt::Key_Space, Qt::Key_PageDown},
                       [this] { StepFile(TFileStep::Next); });
    PreviousFile = command("PreviousFile", {Qt::Key_Left, Qt::Key_Backspace, Qt::Key_PageUp},
                           [this] { StepFile(TFileStep::Previous); });
    FirstFile = command("FirstFile", {Qt::Key_Home}, [this] { StepFile(TFileStep::First); });
    LastFile = command("LastFile", {Qt::Key_End}, [this] { StepFile(TFileStep::Last); });
    const auto centre = [this] { return ScrollBox1->viewport()->rect().center(); };
    ZoomIn = command("ZoomIn", {Qt::Key_Plus, Qt::Key_Equal, QKeySequence::ZoomIn},
                     [this, centre] { ZoomStep(+1, centre()); });
    ZoomOut = command("ZoomOut", {Qt::Key_Minus, QKeySequence::ZoomOut}, [this, centre] { ZoomStep(-1, centre()); });
    ZoomFitKey = command("ZoomFitKey", {Qt::Key_F}, [this] { ZoomFit->trigger(); });
    // From a fitted picture, 100 % around the point under the mouse, or the pane's centre.
    ZoomActualKey = command("ZoomActualKey", {Qt::Key_1, Qt::CTRL | Qt::Key_0}, [this, centre] {
        const QPoint mouse = ScrollBox1->viewport()->mapFromGlobal(QCursor::pos());
        SetZoomPercent(100, ScrollBox1->viewport()->rect().contains(mouse) ? mouse : centre());
        zoomChoice_ = Zoom100;
    });
    // The pop-up menu's commands on the shown picture and its file, between the zoom items
    // and Exit.
    auto item = [this, command](const char* name, int text, const QList<QKeySequence>& keys, auto handler) {
        QAction* action = command(name, keys, handler);
        action->setText(GetLangText(text));
        MainPop->insertAction(N1, action);
        return action;
    };
    auto divider = [this](const char* name) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setSeparator(true);
        MainPop->insertAction(N1, action);
        return action;
    };
    N6 = divider("N6");
    RotateLeft1 = item("RotateLeft1", 300, {Qt::CTRL | Qt::Key_L, Qt::CTRL | Qt::SHIFT | Qt::Key_R},
                       [this] { TurnPicture(-1, false, false); });
    RotateRight1 = item("RotateRight1", 301, {Qt::CTRL | Qt::Key_R}, [this] { TurnPicture(1, false, false); });
    FlipHorizontal1 = item("FlipHorizontal1", 302, {Qt::Key_H}, [this] { TurnPicture(0, true, false); });
    FlipVertical1 = item("FlipVertical1", 303, {Qt::Key_V}, [this] { TurnPicture(0, false, true); });
    SaveRotation1 = item("SaveRotation1", 304, {Qt::CTRL | Qt::SHIFT | Qt::Key_S}, [this] { SaveRotation(); });
    N7 = divider("N7");
    CopyPicture1 = item("CopyPicture1", 305, {QKeySequence::Copy}, [this] { CopyPicture(); });
    PastePicture1 = item("PastePicture1", 306, {QKeySequence::Paste}, [this] { PastePicture(); });
    CopyPath1 = item("CopyPath1", 307, {Qt::CTRL | Qt::SHIFT | Qt::Key_C}, [this] { CopyPath(); });
    OpenFolder1 = item("OpenFolder1", 308, {}, [this] { OpenContainingFolder(); });
    FileFacts1 = item("FileFacts1", 309, {Qt::Key_I}, [this] { ShowFileFacts(); });
    MoveToTrash1 = item("MoveToTrash1", 310, {QKeySequence::Delete}, [this] { MoveToTrash(); });
    UpdateBrowseCommands();

    // A zoom step may be none of the items, and then none is checked.
    ZoomGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // The item chosen from the menu, by F or 1, or by the settings is the zoom a new picture
    // opens at; a step that lands on an item's percentage does not choose it.
    zoomChoice_ = ZoomGroup->checkedAction();
    for (QAction* zoomItem : ZoomGroup->actions())
        connect(zoomItem, &QAction::toggled, this, [this, zoomItem](bool on) {
            if (on && !steppingZoom_) zoomChoice_ = zoomItem;
        });

    // A picture smaller than the pane stands in its middle, as the logo does.
    ScrollBox1->setAlignment(Qt::AlignCenter);
    ScrollBox1->viewport()->installEventFilter(this);
    new TPanDrag(ScrollBox1);

    connect(RzFileListBox1, &TFileListBox::Listed, this, [this] {
        Guarded([&] {
            ShowFileCount();
            if (const auto step = std::exchange(pendingStep_, std::nullopt)) StepFile(*step);
        });
    });
}

void TMainForm::StepFile(TFileStep step) {
    if (IsTextField(QApplication::focusWidget())) return;
    if (RzFileListBox1->Listing()) {
        // A large folder is still being read: the step is taken once its order is known.
        pendingStep_ = step;
        return;
    }
    const int count = RzFileListBox1->Count();
    if (count == 0) return;
    int index = RzFileListBox1->ItemIndex();
    if (index < 0 && !CurrentFile.isEmpty()) {
        // A picture opened otherwise (command line, drop) goes on from its place in the list.
        const QFileInfo shown(CurrentFile);
        if (QDir(shown.absolutePath()) == QDir(RzFileListBox1->Directory()))
            index = int(RzFileListBox1->Items().indexOf(shown.fileName()));
    }
    int target = index;
    switch (step) {
    case TFileStep::First: target = 0; break;
    case TFileStep::Last: target = count - 1; break;
    case TFileStep::Next: target = index < 0 ? 0 : std::min(index + 1, count - 1); break;
    case TFileStep::Previous: target = index < 0 ? count - 1 : std::max(index - 1, 0); break;
    }
    if (target == index) return;
    RzFileListBox1->SetItemIndex(target);
}

void TMainForm::ZoomStep(int direction, QPoint anchor) {
    if (NaturalWidth <= 0 || NaturalHeight <= 0) return;
    const int32_t now = shownPercent_;
    int32_t next = 0;
    if (direction > 0) {
        for (int32_t step : kZoomSteps)
            if (step > now) {
                next = step;
                break;
            }
    } else {
        for (int32_t step : kZoomSteps)
            if (step < now) next = step;
    }
    if (next == 0) return;
    SetZoomPercent(next, anchor);
}

void TMainForm::SetZoomPercent(int32_t percent, QPoint anchor) {
    const QRect before = Image1->geometry();
    auto fraction = [](int at, int start, int length) {
        return length > 0 ? std::clamp(double(at - start) / length, 0.0, 1.0) : 0.5;
    };
    const double fx = fraction(anchor.x(), before.x(), before.width());
    const double fy = fraction(anchor.y(), before.y(), before.height());

    QAction* item = nullptr;
    const std::pair<int32_t, QAction*> items[] = {{25, Zoom25}, {50, Zoom50}, {100, Zoom100}, {200, Zoom200}, {300, Zoom300}};
    for (const auto& [itemPercent, action] : items)
        if (itemPercent == percent) item = action;
    {
        const QScopedValueRollback<bool> stepping(steppingZoom_, true);
        if (item) {
            item->setChecked(true);
            customPercent_ = 0;
        } else {
            if (QAction* checked = ZoomGroup->checkedAction()) checked->setChecked(false);
            customPercent_ = percent;
        }
    }
    RefreshZoom();

    // The scroll bars learn the new size only when the control's resize reaches the area, which
    // may come later; the ranges are set here so that the values can be.
    const QSize view = ScrollBox1->viewport()->size();
    QScrollBar* h = ScrollBox1->horizontalScrollBar();
    QScrollBar* v = ScrollBox1->verticalScrollBar();
    h->setRange(0, std::max(0, Image1->width() - view.width()));
    v->setRange(0, std::max(0, Image1->height() - view.height()));
    h->setValue(int(std::lround(fx * Image1->width() - anchor.x())));
    v->setValue(int(std::lround(fy * Image1->height() - anchor.y())));
}

void TMainForm::ListFolderOf(const QString& file) {
    const QFileInfo info(file);
    shownFolder_ = {info.absolutePath(), info.fileName()};
    startFolderPending_ = false;
    // After the picture has been painted, and after the settings' last folder at the first show.
    AfterFirstPaint(this, [this] { Guarded([&] { ListShownFolder(); }); });
}

void TMainForm::ListShownFolder() {
    const auto shown = std::exchange(shownFolder_, std::nullopt);
    if (!shown) return;
    RzDirectoryListBox1->SetDirectory(shown->first);
    // Selected as shown, not picked: the picture is already there.
    RzFileListBox1->SelectQuietly(shown->second);
    StartupMark("folder of the picture listed");
}

QPoint TMainForm::PlaceBeforeNewPicture() {
    const QPoint scroll(ScrollBox1->horizontalScrollBar()->value(), ScrollBox1->verticalScrollBar()->value());
    if (forms_.Settings && forms_.Settings->KeepZoom()) return scroll;
    if (zoomChoice_ && ZoomGroup->checkedAction() != zoomChoice_) {
        const QScopedValueRollback<bool> stepping(steppingZoom_, true);
        zoomChoice_->setChecked(true);
    }
    customPercent_ = 0;
    return QPoint(0, 0);
}

void TMainForm::PlaceNewPicture(QPoint scroll) {
    const QSize view = ScrollBox1->viewport()->size();
    QScrollBar* h = ScrollBox1->horizontalScrollBar();
    QScrollBar* v = ScrollBox1->verticalScrollBar();
    h->setRange(0, std::max(0, Image1->width() - view.width()));
    v->setRange(0, std::max(0, Image1->height() - view.height()));
    h->setValue(scroll.x());
    v->setValue(scroll.y());
}

bool TMainForm::eventFilterBrowse(QObject* watched, QEvent* event) {
    if (watched != ScrollBox1->viewport() || event->type() != QEvent::Wheel) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
    // One step per notch of a wheel (120); a touchpad's small turns add up to one.
    wheelDelta_ += wheel->angleDelta().y();
    const QPoint at = wheel->position().toPoint();
    while (std::abs(wheelDelta_) >= 120) {
        const int direction = wheelDelta_ > 0 ? 1 : -1;
        wheelDelta_ -= direction * 120;
        Guarded([&] { ZoomStep(direction, at); });
    }
    return true;
}

} // namespace zapic
