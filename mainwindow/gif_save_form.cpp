/*
 * Runs the GIF save dialog. Two scroll areas show the picture before and after colour reduction,
 * and the controls below choose the method, dither, depth, optimisation and lossiness. Choices are
 * read from the settings store when the dialog is built and written back only on accept. Previews
 * appear once SetPicture has stored a 24-bit copy and a shrunk copy of the picture; each control
 * change reruns ReduceBitmap on one of those copies. Options() turns the current controls into
 * write options for the caller.
 */
#include "mainwindow/gif_save_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "gif/reduce.h"
#include "platform/canvas.h"
#include "platform/raster_image.h"
#include "platform/settings_store.h"
#include "ui/settings_key.h"

namespace zapic {

namespace {

// The methods offered, in the codec's order; the given-palette method needs a palette the user
// has none of. Each with its text.
struct TMethodItem {
    // Stored as the combo item's data and under GIFreduction in the settings.
    TColorReduction Method;
    // Number of the UI text used as the item's caption.
    int Text;
};
// The order here is the combo's order; lookups go by item data, never by index.
constexpr TMethodItem MethodItems[] = {
    {rdNone, 378},   {rdSystem20, 379}, {rdHalftone, 380}, {rdSystemGray4, 381}, {rdMonochrome, 382},
    {rdGray256, 383}, {rdCube216, 384}, {rdOctree, 385},   {rdOctreeSystem, 386}, {rdImageQuant, 400},
};
// Dither items use texts 387 to 393 and item data 0 to 6, read back as TDitherMode values.
constexpr int DitherCount = 7, FirstDitherText = 387;
constexpr int Zooms[] = {0, 100, 200, 400};  // 0: fit

// Converts pixel by pixel to 32-bit RGB. An 8-bit bitmap's indices go through its colour table,
// and an index past the table's end becomes black, a zeroed TRGBQuad. Any other format is read as
// three bytes per pixel in blue, green, red order.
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

// ReduceBitmap gets a local TBitmap built from the const picture. A missing or empty result gives
// a null QImage, which draws nothing.
QImage Reduced(const TBitmap& picture, const TGIFWriteOptions& o) {
    TBitmap source(picture);
    std::unique_ptr<TBitmap> reduced = ReduceBitmap(source, o.Reduction, o.Dither, o.Depth, nullptr);
    return reduced && !reduced->Empty() ? ToQImage(*reduced) : QImage();
}

// Draws its image scaled by the zoom without smoothing, so single pixels and dithering stay
// visible. Its own size is the scaled image size, at least 1 by 1, which lets the scroll area
// scroll it.
class TPreviewCanvas : public QWidget {
public:
    using QWidget::QWidget;
    void Set(const QImage& image, double zoom) {
        image_ = image;
        zoom_ = zoom;
        // Example: a 300 by 200 image at zoom 2 makes the canvas 600 by 400.
        resize(std::max(1, int(image.width() * zoom)), std::max(1, int(image.height() * zoom)));
        update();
    }
    QImage image_;
    double zoom_ = 1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.scale(zoom_, zoom_);
        painter.drawImage(0, 0, image_);
    }
};

} // namespace

// The accessors below cast widget() back to TPreviewCanvas; that holds because the constructor is
// the only place setWidget is called.
TPreviewView::TPreviewView(QWidget* parent) : QScrollArea(parent) {
    setWidget(new TPreviewCanvas(this));
    setAlignment(Qt::AlignCenter);
    setMinimumSize(TGIFSaveForm::MinPreviewWidth, TGIFSaveForm::MinPreviewHeight);
}

void TPreviewView::SetImage(const QImage& image, double zoom) { static_cast<TPreviewCanvas*>(widget())->Set(image, zoom); }
const QImage& TPreviewView::Image() const { return static_cast<TPreviewCanvas*>(widget())->image_; }
double TPreviewView::Zoom() const { return static_cast<TPreviewCanvas*>(widget())->zoom_; }

TGIFSaveForm::TGIFSaveForm(std::function<QString(int)> text, QWidget* parent) : QDialog(parent), text_(std::move(text)) {
    setObjectName(QStringLiteral("GIFSaveForm"));
    setWindowTitle(text_(370));
    auto* layout = new QVBoxLayout(this);
    auto* previews = new QHBoxLayout;
    auto addPreview = [&](TPreviewView*& view, const char* name, int caption) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(text_(caption), this));
        view = new TPreviewView(this);
        view->setObjectName(QLatin1String(name));
        column->addWidget(view, 1);
        previews->addLayout(column, 1);
    };
    addPreview(OriginalPreview, "OriginalPreview", 375);
    addPreview(ReducedPreview, "ReducedPreview", 376);
    layout->addLayout(previews, 1);
    // Both show the same place of the picture.
    for (auto [a, b] : {std::pair{OriginalPreview, ReducedPreview}, std::pair{ReducedPreview, OriginalPreview}}) {
        // Each bar follows the other. setValue emits nothing when the value is unchanged, so the
        // pair settles instead of looping.
        connect(a->horizontalScrollBar(), &QScrollBar::valueChanged, b->horizontalScrollBar(), &QScrollBar::setValue);
        connect(a->verticalScrollBar(), &QScrollBar::valueChanged, b->verticalScrollBar(), &QScrollBar::setValue);
    }

    auto* form = new QFormLayout;
    ZoomBox = new QComboBox(this);
    ZoomBox->setObjectName(QStringLiteral("ZoomBox"));
    // Item data is the percentage; 0 shows text 404 instead.
    for (int zoom : Zooms) ZoomBox->addItem(zoom == 0 ? text_(404) : QStringLiteral("%1 %").arg(zoom), zoom);
    MethodBox = new QComboBox(this);
    MethodBox->setObjectName(QStringLiteral("MethodBox"));
    for (const TMethodItem& m : MethodItems) MethodBox->addItem(text_(m.Text), int(m.Method));
    DitherBox = new QComboBox(this);
    DitherBox->setObjectName(QStringLiteral("DitherBox"));
    for (int i = 0; i < DitherCount; ++i) DitherBox->addItem(text_(FirstDitherText + i), i);
    DepthBox = new QSpinBox(this);
    DepthBox->setObjectName(QStringLiteral("DepthBox"));
    // The same 1 to 8 range that LoadChoices clamps the stored depth to.
    DepthBox->setRange(1, 8);
    form->addRow(text_(403), ZoomBox);
    form->addRow(text_(371), MethodBox);
    form->addRow(text_(372), DitherBox);
    form->addRow(text_(373), DepthBox);
    OptimizeBox = new QCheckBox(text_(374), this);
    OptimizeBox->setObjectName(QStringLiteral("OptimizeBox"));
    form->addRow(OptimizeBox);
    auto* lossy = new QHBoxLayout;
    LossySlider = new QSlider(Qt::Horizontal, this);
    LossySlider->setObjectName(QStringLiteral("LossySlider"));
    // Lossiness runs from 0 to 200, and 0 shows text 402 rather than a number.
    LossySlider->setRange(0, 200);
    LossySlider->setPageStep(10);
    LossyValue = new QLabel(this);
    LossyValue->setObjectName(QStringLiteral("LossyValue"));
    // Room for four digits, so the row does not shift as the value changes.
    LossyValue->setMinimumWidth(LossyValue->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    lossy->addWidget(LossySlider, 1);
    lossy->addWidget(LossyValue);
    form->addRow(text_(401), lossy);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(text_(98));
    buttons->button(QDialogButtonBox::Cancel)->setText(text_(218));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Controls are loaded before the signals below are connected, so loading triggers no preview;
    // SetPicture draws the first one.
    LoadChoices();
    // The slider is usable only with optimisation on, and Options() likewise reports lossiness 0
    // when optimisation is off.
    auto lossyShown = [this] {
        LossyValue->setText(LossySlider->value() == 0 ? text_(402) : QString::number(LossySlider->value()));
        LossySlider->setEnabled(OptimizeBox->isChecked());
    };
    lossyShown();
    connect(LossySlider, &QSlider::valueChanged, this, lossyShown);
    connect(OptimizeBox, &QCheckBox::toggled, this, lossyShown);
    auto changed = [this] { UpdatePreview(); };
    connect(MethodBox, &QComboBox::currentIndexChanged, this, changed);
    connect(DitherBox, &QComboBox::currentIndexChanged, this, changed);
    connect(DepthBox, &QSpinBox::valueChanged, this, changed);
    // Zoom changes no option, so it skips UpdatePreview's depth check and only redraws.
    connect(ZoomBox, &QComboBox::currentIndexChanged, this, [this] { ShowPreviews(); });
}

// Starts from defaults: octree, Floyd–Steinberg and optimised, with TGIFWriteOptions' own depth
// and lossiness. Each value is then overridden from the read-only settings key when present,
// clamped to its range. A missing or unreadable value keeps its default.
void TGIFSaveForm::LoadChoices() {
    TGIFWriteOptions o;
    o.Reduction = rdOctree;
    o.Dither = dtFloydSteinberg;
    o.Optimize = true;
    TRegistry store;
    store.RootKey = THKey::HKEY_LOCAL_MACHINE;
    if (store.OpenKeyReadOnly(kSettingsKey)) {
        auto read = [&](const char* name, int low, int high, int fallback) {
            try {
                // Example: a stored depth of 12 becomes 8, and a stored GIFoptimize of 5 becomes
                // 1.
                if (store.ValueExists(name)) return std::clamp(int(store.ReadInteger(name)), low, high);
            } catch (const Exception&) {
            }
            return fallback;
        };
        o.Reduction = TColorReduction(read("GIFreduction", rdNone, rdImageQuant, o.Reduction));
        o.Dither = TDitherMode(read("GIFdither", dtNearest, dtBurkes, o.Dither));
        o.Depth = read("GIFdepth", 1, 8, o.Depth);
        o.Optimize = read("GIFoptimize", 0, 1, o.Optimize) != 0;
        o.Lossy = read("GIFlossy", 0, 200, o.Lossy);
    }
    const int method = MethodBox->findData(int(o.Reduction));
    // A stored method that has no item in MethodItems falls back to the octree item.
    MethodBox->setCurrentIndex(method >= 0 ? method : MethodBox->findData(int(rdOctree)));
    // The index equals the TDitherMode value because the dither items were added in order from 0.
    DitherBox->setCurrentIndex(o.Dither);
    DepthBox->setValue(o.Depth);
    OptimizeBox->setChecked(o.Optimize);
    LossySlider->setValue(o.Lossy);
}

// Writes the current controls under the same names LoadChoices reads, creating the key if it is
// missing. A failure to open the key, or any thrown Exception, only skips the save.
void TGIFSaveForm::SaveChoices() const {
    TRegistry store;
    store.RootKey = THKey::HKEY_LOCAL_MACHINE;
    try {
        if (!store.OpenKey(kSettingsKey, true)) return;
        store.WriteInteger("GIFreduction", MethodBox->currentData().toInt());
        store.WriteInteger("GIFdither", DitherBox->currentData().toInt());
        store.WriteInteger("GIFdepth", DepthBox->value());
        store.WriteInteger("GIFoptimize", OptimizeBox->isChecked() ? 1 : 0);
        store.WriteInteger("GIFlossy", LossySlider->value());
        store.CloseKey();
    } catch (const Exception&) {
        // The file is saved all the same; only the next dialog starts from the defaults.
    }
}

// Choices are stored only on OK; Cancel leaves the stored ones as they were.
void TGIFSaveForm::accept() {
    SaveChoices();
    QDialog::accept();
}

// A picture with alpha is composited over white and any other picture is converted to 24 bits, so
// reduction never sees transparency. The preview copy is scaled smoothly by the smallest of 1,
// MinPreviewWidth/width and MinPreviewHeight/height, so it shrinks to fit but is never enlarged.
// With colours false, the method, dither and depth controls are disabled and both sides show the
// original.
void TGIFSaveForm::SetPicture(const TBitmap& picture, bool colours, bool) {
    full_ = picture.HasAlpha() ? CompositeOverColor(picture, clWhite) : [&] {
        TBitmap b(picture);
        b.SetPixelFormat(TPixelFormat::pf24bit);
        return b;
    }();
    const double scale = std::min({1.0, double(MinPreviewWidth) / std::max(1, full_.Width()),
                                   double(MinPreviewHeight) / std::max(1, full_.Height())});
    const int w = std::max(1, int(full_.Width() * scale)), h = std::max(1, int(full_.Height() * scale));
    small_ = TBitmap(w, h, TPixelFormat::pf24bit);
    small_.Canvas().StretchMode = TStretchMode::smSmooth;
    small_.Canvas().StretchCopy(Bounds(0, 0, w, h), full_, Bounds(0, 0, full_.Width(), full_.Height()));
    originalSmall_ = ToQImage(small_);
    // Drops the previous picture's full-size image; ShowPreviews rebuilds it on the first zoomed
    // view.
    original_ = QImage();
    MethodBox->setEnabled(colours);
    DitherBox->setEnabled(colours);
    DepthBox->setEnabled(colours);
    UpdatePreview();
}

TGIFWriteOptions TGIFSaveForm::Options() const {
    TGIFWriteOptions options;
    options.Reduction = TColorReduction(MethodBox->currentData().toInt());
    options.Dither = TDitherMode(DitherBox->currentData().toInt());
    options.Depth = DepthBox->value();
    options.Optimize = OptimizeBox->isChecked();
    options.Lossy = options.Optimize ? LossySlider->value() : 0;
    return options;
}

void TGIFSaveForm::UpdatePreview() {
    const int method = MethodBox->currentData().toInt();
    // Depth applies only to the octree and image-quantisation methods, and never while the method
    // choice is disabled.
    DepthBox->setEnabled(MethodBox->isEnabled() && (method == rdOctree || method == rdImageQuant));
    ShowPreviews();
}

// Fitted, the preview reduces the picture at the preview's size; zoomed, the picture itself,
// so that the dithering shows as it will be in the file.
void TGIFSaveForm::ShowPreviews() {
    // Nothing can be shown before SetPicture.
    if (small_.Empty()) return;
    const int zoom = ZoomBox->currentData().toInt();
    const TBitmap& source = zoom == 0 ? small_ : full_;
    if (zoom != 0 && original_.isNull()) original_ = ToQImage(full_);
    const QImage& original = zoom == 0 ? originalSmall_ : original_;
    // With the method choice disabled, the reduced side repeats the original.
    reduced_ = MethodBox->isEnabled() ? Reduced(source, Options()) : original;
    // Fit uses scale 1 because small_ already fits; zoom 200 gives scale 2.0.
    const double scale = zoom == 0 ? 1.0 : zoom / 100.0;
    OriginalPreview->SetImage(original, scale);
    ReducedPreview->SetImage(reduced_, scale);
}

} // namespace zapic
