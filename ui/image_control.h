#pragma once
// The picture control: holds a TPicture and paints it, aligned to fill its scroll box or at
// its own place and size, stretched or at the picture's size, centred or top-left. Only the
// exposed part is painted, scaled smoothly from the picture's pixels.
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/picture.h"
#include "ui/bitmap_scaler.h"

class QScrollArea;

namespace zapic {

class TBitmap;
class TFirstPaint;
class TScalableDrawing;

enum class TAlign { alNone, alClient };

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }
    // Shows `still` in place of the graphic shown, which it hands back: a bitmap, a picture
    // whose full decode waits for its first paint, or a drawing rendered at the size it is shown.
    std::unique_ptr<TGraphic> ShowStill(std::unique_ptr<TGraphic> still);
    // One frame of an animation: copied into the bitmap shown when that has its size already,
    // so that playing takes no fresh memory.
    void ShowFrame(const TBitmap& frame);

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    // When on, the control takes its picture's size whenever the picture changes or auto-size
    // is switched on, provided the picture is not empty.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    bool Center() const { return center_; }
    void SetCenter(bool value);

    int Width() const { return width(); }
    int Height() const { return height(); }
    // Ignored while the control fills its scroll box.
    void SetWidth(int value);
    void SetHeight(int value);

    // The bitmap that painting reads: the picture's own bitmap, or one made from another
    // graphic by assignment; null when there is nothing to paint.
    const TBitmap* DisplayBitmap();
    // A rendering of the current picture at the size the control paints it, made while the
    // picture loaded; painting copies it instead of scaling again until the picture or that
    // size changes.
    void AdoptRendering(QImage rendering);
    // A large JPEG is first painted from a quick decode while its full decode runs on a worker
    // (ui/first_paint.h); this runs when the full pixels have replaced that stand-in, and when
    // a JPEG's decode for painting failed.
    std::function<void()> OnFullPicture;
    // A stand-in is painted while the full picture decodes.
    bool ShowingStandIn() const;
    // Before the control is on screen: a JPEG's stand-in is made now, for the picture shown at
    // `size` with at most `seen` (from its top left) in view.
    void PrepareFirstPaint(QSize size, QSize seen);

    // The colour a picture with transparency is drawn over (the pane's background colour).
    TColor BackgroundColor() const { return background_; }
    void SetBackgroundColor(TColor color);

signals:
    // The picture's graphic is another object now (the one before is still alive here).
    void GraphicReplaced();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PictureChanged();
    void ApplyAutoSize();
    QScrollArea* ScrollArea() const;
    QRect PictureRect() const;
    // A drawing is rendered from its description at the size it is shown, so it stays sharp
    // at every zoom; false when it cannot be and the bitmap path should paint instead.
    bool PaintDrawing(const TScalableDrawing& drawing, const QRect& exposed);

    TPicture picture_;
    TAlign align_ = TAlign::alNone;
    bool autoSize_ = false;
    bool stretch_ = false;
    bool center_ = false;
    std::unique_ptr<TBitmap> converted_; // kept between pictures, so that its memory is reused
    const TBitmap* decoded_ = nullptr;   // the full pixels of a deferred decode, painted without a copy
    bool convertedValid_ = false;
    TBitmapScaler scaler_;
    QImage rendering_;
    TColor background_ = clBlack;
    // The last rendering of a drawing: `drawingPart_` of the drawing shown at `drawingSize_`.
    QImage drawing_;
    QSize drawingSize_;
    QRect drawingPart_;
    const TGraphic* shownGraphic_ = nullptr; // compared only, never followed
    std::unique_ptr<TFirstPaint> firstPaint_;
};

} // namespace zapic
