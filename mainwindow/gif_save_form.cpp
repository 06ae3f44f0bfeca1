#include "mainwindow/gif_save_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "gif/reduce.h"
#include "platform/canvas.h"
#include "platform/raster_image.h"

namespace zapic {

namespace {

constexpr int PreviewSide = 240;
// The methods in the codec's order; the given-palette method needs a palette the user has none of.
constexpr int MethodCount = 9, DitherCount = 7;
constexpr int FirstMethodText = 378, FirstDitherText = 387;

QImage ToQImage(const TBitmap& b) {
    QImage image(b.Width(), b.Height(), QImage::Format_RGB32);
    const bool indexed = b.PixelFormat() == TPixelFormat::pf8bit;
    const std::vector<TRGBQuad>& table = b.ColorTable();
    for (int y = 0; y < b.Height(); ++y) {
        const uint8_t* in = b.ScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < b.Width(); ++x) {
            if (indexed) {
                const TRGBQuad q = in[x] < table.size() ? table[in[x]] : TRGBQuad{};
                out[x] = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
            } else {
                out[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
            }
        }
    }
    return image;
}

} // namespace

TGIFSaveForm::TGIFSaveForm(std::function<QString(int)> text, QWidget* parent) : QDialog(parent), text_(std::move(text)) {
    setObjectName(QStringLiteral("GIFSaveForm"));
    setWindowTitle(text_(370));
    auto* layout = new QVBoxLayout(this);
    auto* previews = new QHBoxLayout;
    auto addPreview = [&](QLabel*& label, const char* name, int caption) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(text_(caption), this));
        label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setMinimumSize(PreviewSide, PreviewSide);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
        previews->addLayout(column);
    };
    addPreview(OriginalPreview, "OriginalPreview", 375);
    addPreview(ReducedPreview, "ReducedPreview", 376);
    layout->addLayout(previews);

    auto* form = new QFormLayout;
    MethodBox = new QComboBox(this);
    MethodBox->setObjectName(QStringLiteral("MethodBox"));
    for (int i = 0; i < MethodCount; ++i) MethodBox->addItem(text_(FirstMethodText + i), i);
    DitherBox = new QComboBox(this);
    DitherBox->setObjectName(QStringLiteral("DitherBox"));
    for (int i = 0; i < DitherCount; ++i) DitherBox->addItem(text_(FirstDitherText + i), i);
    DepthBox = new QSpinBox(this);
    DepthBox->setObjectName(QStringLiteral("DepthBox"));
    DepthBox->setRange(1, 8);
    // The codec's own defaults.
    const TGIFWriteOptions defaults;
    MethodBox->setCurrentIndex(rdCube216);
    DitherBox->setCurrentIndex(defaults.Dither);
    DepthBox->setValue(defaults.Depth);
    form->addRow(text_(371), MethodBox);
    form->addRow(text_(372), DitherBox);
    form->addRow(text_(373), DepthBox);
    layout->addLayout(form);
    OptimizeBox = new QCheckBox(text_(374), this);
    OptimizeBox->setObjectName(QStringLiteral("OptimizeBox"));
    OptimizeBox->setChecked(true);
    layout->addWidget(OptimizeBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(text_(98));
    buttons->button(QDialogButtonBox::Cancel)->setText(text_(218));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    auto changed = [this] { UpdatePreview(); };
    connect(MethodBox, &QComboBox::currentIndexChanged, this, changed);
    connect(DitherBox, &QComboBox::currentIndexChanged, this, changed);
    connect(DepthBox, &QSpinBox::valueChanged, this, changed);
}

void TGIFSaveForm::SetPicture(const TBitmap& picture, bool colours, bool animation) {
    const TBitmap flat = picture.HasAlpha() ? CompositeOverColor(picture, clWhite) : [&] {
        TBitmap b(picture);
        b.SetPixelFormat(TPixelFormat::pf24bit);
        return b;
    }();
    const double scale = std::min(1.0, double(PreviewSide) / std::max(flat.Width(), flat.Height()));
    const int w = std::max(1, int(flat.Width() * scale)), h = std::max(1, int(flat.Height() * scale));
    small_ = TBitmap(w, h, TPixelFormat::pf24bit);
    small_.Canvas().StretchMode = TStretchMode::smSmooth;
    small_.Canvas().StretchCopy(Bounds(0, 0, w, h), flat, Bounds(0, 0, flat.Width(), flat.Height()));
    OriginalPreview->setPixmap(QPixmap::fromImage(ToQImage(small_)));
    MethodBox->setEnabled(colours);
    DitherBox->setEnabled(colours);
    DepthBox->setEnabled(colours);
    animation_ = animation;
    OptimizeBox->setVisible(animation);
    UpdatePreview();
}

TGIFWriteOptions TGIFSaveForm::Options() const {
    TGIFWriteOptions options;
    options.Reduction = TColorReduction(MethodBox->currentData().toInt());
    options.Dither = TDitherMode(DitherBox->currentData().toInt());
    options.Depth = DepthBox->value();
    options.Optimize = animation_ && OptimizeBox->isChecked();
    return options;
}

void TGIFSaveForm::UpdatePreview() {
    DepthBox->setEnabled(MethodBox->isEnabled() && MethodBox->currentData().toInt() == rdOctree);
    if (small_.Empty()) return;
    if (!MethodBox->isEnabled()) {
        reduced_ = ToQImage(small_);
    } else {
        const TGIFWriteOptions o = Options();
        TBitmap source(small_);
        std::unique_ptr<TBitmap> reduced = ReduceBitmap(source, o.Reduction, o.Dither, o.Depth, nullptr);
        reduced_ = reduced && !reduced->Empty() ? ToQImage(*reduced) : QImage();
    }
    ReducedPreview->setPixmap(QPixmap::fromImage(reduced_));
}

} // namespace zapic
