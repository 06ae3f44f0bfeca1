/*
 * A widget that owns a TPicture and paints it. Any change to the picture goes through
 * PictureChanged, which stops the first-paint work and drops every cached image: the converted
 * bitmap, the decoded pointer, the adopted rendering and the drawing rendering. paintEvent tries
 * three paths in turn. First, a scalable drawing is rendered at the size shown. Second, a deferred
 * decode is painted by TFirstPaint. Third, the bitmap from DisplayBitmap is painted, copied from
 * an adopted rendering or scaled by TBitmapScaler. Only the exposed part of the picture rectangle
 * is drawn each time.
 */
#include "ui/image_control.h"

#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

#include "platform/bitmap.h"
#include "platform/deferred_decode.h"
#include "platform/exceptions.h"
#include "platform/raster_image.h"
#include "platform/scalable_drawing.h"
#include "ui/first_paint.h"
#include "ui/startup_trace.h"

Q_LOGGING_CATEGORY(lcImage, "zapic.image")

namespace zapic {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Hooking OnChange routes every replacement or edit made through the picture into
    // PictureChanged.
    picture_.OnChange = [this](void*) { PictureChanged(); };
    scaler_.KeepReductions(true);
    // When the full pixels arrive, the adopted rendering is dropped, so the next paint scales from
    // the full pixels.
    firstPaint_ = std::make_unique<TFirstPaint>(this, [this] {
        rendering_ = QImage();
        update();
        if (OnFullPicture) OnFullPicture();
    });
}

TImage::~TImage() {
    // OnChange is cleared first, because picture_ is destroyed after this body runs and must not
    // call back into a half-destroyed control.
    picture_.OnChange = nullptr;
    // The first-paint helper goes while the graphic it may be decoding is still alive.
    firstPaint_.reset();
    // Its graphic goes with the control.
    if (shownGraphic_) emit GraphicReplaced();
}

bool TImage::ShowingStandIn() const { return firstPaint_->Waiting(); }

void TImage::PrepareFirstPaint(QSize size, QSize seen) {
    const TGraphic* graphic = picture_.Graphic();
    if (const TDeferredDecode* deferred = graphic ? graphic->DeferredDecode() : nullptr; deferred && !graphic->Empty())
        firstPaint_->Prepare(*deferred, QRect(QPoint(0, 0), size), QRect(QPoint(0, 0), seen));
}

std::unique_ptr<TGraphic> TImage::ShowStill(std::unique_ptr<TGraphic> still) { return picture_.ExchangeGraphic(std::move(still)); }

void TImage::ShowFrame(const TBitmap& frame) {
    TGraphic* graphic = picture_.Graphic();
    TBitmap* shown = graphic ? graphic->AsBitmap() : nullptr;
    // The other branch, a new bitmap, replaces the graphic and so runs PictureChanged.
    if (shown && shown->Width() == frame.Width() && shown->Height() == frame.Height())
        *shown = frame; // the rows are copied into the memory the bitmap has
    else
        picture_.SetGraphic(std::make_unique<TBitmap>(frame));
}

QScrollArea* TImage::ScrollArea() const {
    QWidget* viewport = parentWidget();
    return viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
}

void TImage::SetAlign(TAlign align) {
    align_ = align;
    if (QScrollArea* area = ScrollArea()) {
        // Inside a scroll area, a resizable widget is sized to the viewport; outside one, the
        // parent's rectangle is taken once and not followed afterwards.
        area->setWidgetResizable(align == TAlign::alClient);
    } else if (align == TAlign::alClient && parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
    if (align == TAlign::alNone) ApplyAutoSize();
    update();
}

void TImage::SetAutoSize(bool value) {
    autoSize_ = value;
    ApplyAutoSize();
}

void TImage::SetStretch(bool value) {
    if (stretch_ == value) return;
    stretch_ = value;
    update();
}

void TImage::SetCenter(bool value) {
    if (center_ == value) return;
    center_ = value;
    update();
}

void TImage::SetWidth(int value) {
    if (align_ == TAlign::alClient) return;
    // A negative size is clamped to 0.
    resize(std::max(value, 0), height());
}

void TImage::SetHeight(int value) {
    if (align_ == TAlign::alClient) return;
    resize(width(), std::max(value, 0));
}

void TImage::ApplyAutoSize() {
    if (!autoSize_ || align_ == TAlign::alClient) return;
    int w = picture_.Width(), h = picture_.Height();
    // An empty picture leaves the size unchanged.
    if (w > 0 && h > 0) resize(w, h);
}

void TImage::AdoptRendering(QImage rendering) {
    rendering_ = std::move(rendering);
    update();
}

void TImage::SetBackgroundColor(TColor color) {
    if (color == background_) return;
    background_ = color;
    // Only a picture with alpha is painted differently.
    const TGraphic* graphic = picture_.Graphic();
    const TBitmap* bitmap = graphic ? graphic->AsBitmap() : nullptr;
    // Only pictures with alpha are composited over the colour, so only they need their cached
    // bitmap rebuilt. The graphic itself is unchanged, so no GraphicReplaced is emitted.
    if (bitmap ? bitmap->HasAlpha() : graphic && graphic->Transparent()) PictureChanged();
}

void TImage::PictureChanged() {
    // Called while a replaced graphic still exists, so its decode can be stopped in time.
    firstPaint_->Stop();
    decoded_ = nullptr;
    convertedValid_ = false;
    scaler_.ForgetSource();
    rendering_ = QImage();
    drawing_ = QImage();
    ApplyAutoSize();
    update();
    // GraphicReplaced is emitted only when the graphic is a different object, not when the same
    // one is redrawn or edited.
    if (picture_.Graphic() != shownGraphic_) {
        shownGraphic_ = picture_.Graphic();
        emit GraphicReplaced();
    }
}

const TBitmap* TImage::DisplayBitmap() {
    TGraphic* graphic = picture_.Graphic();
    if (!graphic || graphic->Empty()) return nullptr;
    const TBitmap* own = graphic->AsBitmap();
    // An opaque bitmap is painted directly, with no copy.
    if (own && !own->HasAlpha()) return own;
    if (const TDeferredDecode* deferred = graphic->DeferredDecode()) {
        // Its own decoded bitmap is painted as it is.
        if (!convertedValid_) {
            // convertedValid_ is set before the attempt. A failed decode or composite is then not
            // retried on every paint; the method keeps returning null until the picture changes.
            convertedValid_ = true;
            try {
                decoded_ = &deferred->Bitmap();
            } catch (const std::exception& e) {
                qCWarning(lcImage) << "cannot show" << graphic->ClassName() << ":" << e.what();
                decoded_ = nullptr;
                // Told after the paint that found out: the owner may show a message.
                QMetaObject::invokeMethod(this, [this] { if (OnFullPicture) OnFullPicture(); }, Qt::QueuedConnection);
            }
        }
        return decoded_;
    }
    if (!convertedValid_) {
        convertedValid_ = true;
        try {
            if (!converted_) converted_ = std::make_unique<TBitmap>();
            if (own) {
                // A bitmap with alpha is composited over background_ into converted_. Any other
                // graphic is first drawn into a bitmap by Assign.
                CompositeOverColorInto(*own, background_, *converted_);
            } else {
                TBitmap drawn;
                drawn.Assign(*graphic);
                CompositeOverColorInto(drawn, background_, *converted_);
            }
        } catch (const std::exception& e) {
            qCWarning(lcImage) << "cannot show" << graphic->ClassName() << ":" << e.what();
            converted_.reset();
            return nullptr;
        }
    }
    return converted_.get();
}

QRect TImage::PictureRect() const {
    // Stretching fills the whole control. Otherwise the picture keeps its own size. For example, a
    // 1000x400 picture centred in an 800x600 control gets the rectangle at (-100,100), so the
    // overflow is clipped evenly on both sides.
    if (stretch_) return rect();
    QSize size(picture_.Width(), picture_.Height());
    if (!center_) return QRect(QPoint(0, 0), size);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

bool TImage::PaintDrawing(const TScalableDrawing& drawing, const QRect& exposed) {
    const QRect target = PictureRect();
    const QRect visible = exposed.intersected(target);
    if (visible.isEmpty()) return true;
    const QRect wanted = visible.translated(-target.topLeft());
    // The cached drawing is reused while the shown size is the same and it covers the part wanted.
    // A zoom or a scroll outside that part renders again.
    if (drawing_.isNull() || drawingSize_ != target.size() || !drawingPart_.contains(wanted)) {
        // All of the control that can be seen at once, so that a scroll or a repaint of a
        // strip finds it ready.
        QRect part = visibleRegion().boundingRect().intersected(target).united(visible).translated(-target.topLeft());
        try {
            QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
            // A null image means the allocation failed; returning false lets the bitmap path paint
            // instead.
            if (image.isNull()) return false;
            // Rect takes its right and bottom one past the last pixel, left plus width, unlike
            // QRect::right(). The drawing writes straight into the image's pixels, using the
            // image's own row stride.
            drawing.RenderPart(target.width(), target.height(),
                               Rect(part.left(), part.top(), part.left() + part.width(), part.top() + part.height()),
                               image.bits(), int(image.bytesPerLine()));
            drawing_ = std::move(image);
            drawingSize_ = target.size();
            drawingPart_ = part;
        } catch (const std::exception& e) {
            qCWarning(lcImage) << "cannot render the drawing at" << target.size() << ":" << e.what();
            drawing_ = QImage();
            return false;
        }
    }
    QPainter painter(this);
    // The source rectangle is `wanted` moved into the cached image's coordinates, which begin at
    // drawingPart_'s top left.
    painter.drawImage(visible.topLeft(), drawing_, wanted.translated(-drawingPart_.topLeft()));
    return true;
}

void TImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The window has its size: a stand-in being prepared can be scaled for it ahead of the paint.
    if (isVisible()) {
        const QRect target = PictureRect();
        firstPaint_->SetView(target, visibleRegion().boundingRect().intersected(target));
    }
}

void TImage::paintEvent(QPaintEvent* event) {
    const TGraphic* graphic = picture_.Graphic();
    if (const TScalableDrawing* drawing = graphic ? graphic->ScalableDrawing() : nullptr; drawing && !graphic->Empty())
        if (PaintDrawing(*drawing, event->rect())) return;
    if (const TDeferredDecode* deferred = graphic ? graphic->DeferredDecode() : nullptr; deferred && !graphic->Empty()) {
        QPainter painter(this);
        const QRect target = PictureRect();
        // When TFirstPaint paints nothing, the bitmap path below uses DisplayBitmap, which waits
        // on the full decode.
        if (firstPaint_->Paint(*deferred, painter, target, event->rect().intersected(target),
                               visibleRegion().boundingRect().intersected(target))) {
            StartupMark("picture scaled");
            StartupMark("first paint");
            return;
        }
    }
    const TBitmap* bitmap = DisplayBitmap();
    if (!bitmap) return;
    const QRect target = PictureRect();
    const QRect visible = event->rect().intersected(target);
    if (visible.isEmpty()) return;
    QPainter painter(this);
    // The adopted rendering is copied only when it was made at exactly the current target size.
    if (!rendering_.isNull() && rendering_.size() == target.size()) {
        painter.drawImage(visible.topLeft(), rendering_, visible.translated(-target.topLeft()));
        StartupMark("first paint");
        return;
    }
    // Only the visible part is scaled. The result starts at that part's top left, which is why its
    // source rectangle begins at (0,0).
    const QImage& scaled = scaler_.Render(*bitmap, target.size(), visible.translated(-target.topLeft()));
    if (scaled.isNull()) return;
    StartupMark("picture scaled");
    painter.drawImage(visible.topLeft(), scaled, QRect(QPoint(0, 0), visible.size()));
    StartupMark("first paint");
}

} // namespace zapic
