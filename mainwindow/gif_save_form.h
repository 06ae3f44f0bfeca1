#pragma once
// The choices for writing a GIF: the colour reduction, the ditherer and the depth, with the
// picture beside its reduced preview; for an animation also whether the file is optimised.
#include <QDialog>
#include <QImage>
#include <functional>

#include "gif/animation_gif.h"
#include "platform/bitmap.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace zapic {

class TGIFSaveForm : public QDialog {
    Q_OBJECT
public:
    // `text` gives UI texts by number.
    TGIFSaveForm(std::function<QString(int)> text, QWidget* parent);

    // The picture the preview shows (an animation's first frame). `colours`: the reduction
    // controls apply (not for a GIF, which keeps its own colours); `animation`: the optimise
    // box shows.
    void SetPicture(const TBitmap& picture, bool colours, bool animation);
    TGIFWriteOptions Options() const;
    // The reduced preview as shown.
    const QImage& ReducedPreviewImage() const { return reduced_; }

    QComboBox* MethodBox;
    QComboBox* DitherBox;
    QSpinBox* DepthBox;
    QCheckBox* OptimizeBox;
    QLabel* OriginalPreview;
    QLabel* ReducedPreview;

private:
    void UpdatePreview();

    std::function<QString(int)> text_;
    bool animation_ = false;
    TBitmap small_; // the picture at preview size, 24 bits over white
    QImage reduced_;
};

} // namespace zapic
