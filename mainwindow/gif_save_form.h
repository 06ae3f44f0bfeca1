#pragma once
// The choices for writing a GIF: the colour reduction, the ditherer and the depth, whether the
// file is optimised and how lossy it may be, with the picture beside its reduced preview,
// which can be zoomed to see the pixels. The last choices are kept in the settings store.
#include <QDialog>
#include <QImage>
#include <QScrollArea>
#include <functional>

#include "gif/animation_gif.h"
#include "platform/bitmap.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace zapic {

// A picture in a scroll area at a zoom, painted a pixel as a square (no smoothing).
class TPreviewView : public QScrollArea {
    Q_OBJECT
public:
    explicit TPreviewView(QWidget* parent);
    void SetImage(const QImage& image, double zoom);
    const QImage& Image() const;
    double Zoom() const;
};

class TGIFSaveForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int MinPreviewWidth = 480, MinPreviewHeight = 360;

    // `text` gives UI texts by number. The choices start as they were last accepted (the
    // octree with Floyd-Steinberg the first time).
    TGIFSaveForm(std::function<QString(int)> text, QWidget* parent);

    // The picture the preview shows (an animation's first frame). `colours`: the reduction
    // controls apply (not for a GIF, which keeps its own colours); `animation`: the picture
    // is an animation's.
    void SetPicture(const TBitmap& picture, bool colours, bool animation);
    TGIFWriteOptions Options() const;
    // The reduced preview as shown (before the zoom).
    const QImage& ReducedPreviewImage() const { return reduced_; }

    QComboBox* MethodBox;
    QComboBox* DitherBox;
    QSpinBox* DepthBox;
    QCheckBox* OptimizeBox;
    QSlider* LossySlider;
    QLabel* LossyValue;
    QComboBox* ZoomBox;  // Fit, 100 %, 200 %, 400 %
    TPreviewView* OriginalPreview;
    TPreviewView* ReducedPreview;

    void accept() override;

private:
    void UpdatePreview();
    void ShowPreviews();
    void LoadChoices();
    void SaveChoices() const;

    std::function<QString(int)> text_;
    TBitmap full_;   // the picture, 24 bits over white
    TBitmap small_;  // the same at the size of a fitted preview
    QImage original_, originalSmall_;
    QImage reduced_;
};

} // namespace zapic
