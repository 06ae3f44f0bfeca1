/*
 * Builds the scan settings dialog from a device's options. A control is created only when its
 * option is settable; the Build functions set the member pointers that decide which form rows
 * appear. ApplySettings later writes the controls back to the device in a fixed order. Scan and
 * Preview only emit signals, and only when no scan is running. The caller drives the running state
 * through SetScanning, SetProgress and ShowPreview, and Cancel during a scan becomes
 * CancelRequested instead of closing the dialog.
 */
#include "scan/scan_dialog.h"

#include <sane/saneopts.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zapic {

namespace {

// Mode names are compared in lower case, so "Color" and "COLOR" match alike.
QString Lower(const std::string& text) { return QString::fromStdString(text).toLower(); }

// A null descriptor, and any unit other than mm, pixel or dpi, gives no suffix.
const char* UnitSuffix(const SANE_Option_Descriptor* d) {
    if (!d) return "";
    switch (d->unit) {
    case SANE_UNIT_MM: return " mm";
    case SANE_UNIT_PIXEL: return " px";
    case SANE_UNIT_DPI: return " dpi";
    default: return "";
    }
}

} // namespace

TScanDialog::TScanDialog(TSaneOptions& options, const QString& deviceTitle, QWidget* parent,
                         const TScanTextSource& texts)
    : QDialog(parent), options_(options), texts_(texts) {
    setObjectName(QStringLiteral("ScanDialog"));
    setWindowTitle(deviceTitle.isEmpty() ? Text(207, "Scan") : Text(208, "Scan - ") + deviceTitle);
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    settings_ = new QWidget(this);
    auto* form = new QFormLayout(settings_);
    form->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settings_);

    const int sourceIndex = options_.Find(SANE_NAME_SCAN_SOURCE);
    if (options_.Settable(sourceIndex)) {
        source_ = new QComboBox(settings_);
        source_->setObjectName(QStringLiteral("Source"));
        for (const std::string& s : options_.TextChoices(sourceIndex)) source_->addItem(QString::fromStdString(s));
        // When the device's current source is not among the items, the combo box keeps its first
        // item.
        if (auto current = options_.Text(sourceIndex)) source_->setCurrentText(QString::fromStdString(*current));
        form->addRow(Text(209, "Document source:"), source_);
    }
    BuildModes();
    if (mode_) form->addRow(Text(210, "Mode:"), mode_);
    BuildResolution();
    if (resolution_) form->addRow(Text(211, "Resolution:"), resolution_);
    // BuildResolution creates a spin box or a list but never both, so only one resolution row
    // appears.
    if (resolutionList_) form->addRow(Text(211, "Resolution:"), resolutionList_);
    BuildArea();
    if (left_) form->addRow(Text(212, "Left:"), left_);
    if (top_) form->addRow(Text(213, "Top:"), top_);
    if (right_) form->addRow(Text(214, "Right:"), right_);
    if (bottom_) form->addRow(Text(215, "Bottom:"), bottom_);

    // The preview area depends on this option, and the Preview button in turn depends on the
    // preview area.
    if (options_.Settable(options_.Find(SANE_NAME_PREVIEW))) {
        previewImage_ = new QLabel(this);
        previewImage_->setObjectName(QStringLiteral("PreviewImage"));
        previewImage_->setFixedSize(240, 300);
        previewImage_->setAlignment(Qt::AlignCenter);
        previewImage_->setFrameShape(QFrame::StyledPanel);
        layout->addWidget(previewImage_, 0, Qt::AlignHCenter);
    }

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Status"));
    layout->addWidget(status_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    layout->addWidget(progress_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (previewImage_) {
        preview_ = new QPushButton(Text(216, "&Preview"), this);
        preview_->setObjectName(QStringLiteral("PreviewButton"));
        buttons->addWidget(preview_);
        // A click during a scan is ignored, even though SetScanning also disables the button.
        connect(preview_, &QPushButton::clicked, this, [this] {
            if (!scanning_) emit PreviewRequested();
        });
    }
    scan_ = new QPushButton(Text(217, "&Scan"), this);
    scan_->setObjectName(QStringLiteral("ScanButton"));
    scan_->setDefault(true);
    cancel_ = new QPushButton(Text(218, "Cancel"), this);
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(scan_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    connect(scan_, &QPushButton::clicked, this, [this] {
        if (!scanning_) emit ScanRequested();
    });
    // Cancel goes through reject, as closing the window does, so it either stops a running scan or
    // closes the dialog.
    connect(cancel_, &QPushButton::clicked, this, &TScanDialog::reject);
}

void TScanDialog::BuildModes() {
    const int modeIndex = options_.Find(SANE_NAME_SCAN_MODE);
    if (!options_.Settable(modeIndex)) return;
    const int depthIndex = options_.Find(SANE_NAME_BIT_DEPTH);
    // Depth choices count only when the depth option is settable; otherwise no fixed depth is
    // offered.
    const std::vector<double> depths = options_.Settable(depthIndex) ? options_.NumberChoices(depthIndex)
                                                                     : std::vector<double>{};
    auto hasDepth = [&](int d) { return std::find(depths.begin(), depths.end(), double(d)) != depths.end(); };
    std::string colour, grey, lineart;
    for (const std::string& m : options_.TextChoices(modeIndex)) {
        const QString l = Lower(m);
        // Only the first matching name of each kind is kept, so several spellings still give a
        // single entry.
        if (colour.empty() && (l == "color" || l == "colour" || l == "rgb")) colour = m;
        if (grey.empty() && (l == "gray" || l == "grey" || l == "grayscale" || l == "greyscale")) grey = m;
        if (lineart.empty() && (l == "lineart" || l == "line art" || l == "binary" || l == "black & white")) lineart = m;
    }
    // Colour and Grey ask for depth 8 only when the device lists it; a depth of 0 leaves the
    // device's own depth.
    const int eight = hasDepth(8) ? 8 : 0;
    if (!colour.empty()) modes_.push_back({Text(219, "Colour"), colour, eight});
    if (!grey.empty()) modes_.push_back({Text(220, "Grey"), grey, eight});
    // Devices without a line-art mode often give it as grey at one bit.
    if (!lineart.empty()) modes_.push_back({Text(221, "Line art"), lineart, 0});
    else if (!grey.empty() && hasDepth(1)) modes_.push_back({Text(221, "Line art"), grey, 1});
    // A device whose mode names match none of the known ones gets no mode control.
    if (modes_.empty()) return;

    mode_ = new QComboBox(settings_);
    mode_->setObjectName(QStringLiteral("Mode"));
    for (const ModeChoice& m : modes_) mode_->addItem(m.Label);
    const std::string current = options_.Text(modeIndex).value_or(std::string());
    const int depth = int(options_.Number(depthIndex).value_or(0));
    int pick = -1;
    // The choice prefers an entry whose device mode is current and whose one-bit depth agrees. For
    // a device in "Gray" at depth 1 with no line-art mode, Grey matches by mode only and is kept
    // as a fallback, and Line art matches both, so it is picked.
    for (size_t i = 0; i < modes_.size(); ++i) {
        if (modes_[i].DeviceMode != current) continue;
        if ((modes_[i].Depth == 1) == (depth == 1)) {
            pick = int(i);
            break;
        }
        if (pick < 0) pick = int(i);
    }
    // With no match, the combo box stays on its first item.
    if (pick >= 0) mode_->setCurrentIndex(pick);
}

void TScanDialog::BuildResolution() {
    const int index = options_.Find(SANE_NAME_SCAN_RESOLUTION);
    if (!options_.Settable(index)) return;
    const double current = options_.Number(index).value_or(0);
    // A range gives a spin box, and a word list gives a list; a device offering neither gets no
    // resolution control.
    if (auto range = options_.NumberRange(index)) {
        resolution_ = new QSpinBox(settings_);
        resolution_->setObjectName(QStringLiteral("Resolution"));
        // Rounding inward keeps the integer bounds inside the device's range: 75.5 to 1200.7
        // becomes 76 to 1200.
        resolution_->setRange(int(std::ceil(range->Min)), int(std::floor(range->Max)));
        // A step that rounds to 0, including a zero step, becomes 1.
        resolution_->setSingleStep(std::max(1, int(std::lround(range->Step))));
        resolution_->setSuffix(Text(222, " dpi"));
        resolution_->setValue(int(std::lround(current)));
    } else {
        const std::vector<double> choices = options_.NumberChoices(index);
        if (choices.empty()) return;
        resolutionList_ = new QComboBox(settings_);
        resolutionList_->setObjectName(QStringLiteral("Resolution"));
        for (double c : choices) {
            // The item data keeps the exact number, so ApplySettings sends the device's own value
            // rather than the shown text.
            resolutionList_->addItem(QString::number(c) + Text(222, " dpi"), c);
            // Only an exact match selects an item; otherwise the first item stays selected.
            if (c == current) resolutionList_->setCurrentIndex(resolutionList_->count() - 1);
        }
    }
}

QDoubleSpinBox* TScanDialog::AreaBox(const char* option, const char* objectName) {
    const int index = options_.Find(option);
    // A null result omits the row, both for options that are not settable and for options without
    // a range.
    if (!options_.Settable(index)) return nullptr;
    auto range = options_.NumberRange(index);
    if (!range) return nullptr;
    auto* box = new QDoubleSpinBox(settings_);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setDecimals(1);
    box->setRange(range->Min, range->Max);
    // A zero step becomes 1.0 so that the arrows still move the value.
    box->setSingleStep(range->Step > 0 ? range->Step : 1.0);
    box->setSuffix(QString::fromLatin1(UnitSuffix(options_.Descriptor(index))));
    // When the current value cannot be read, the box starts at the range's minimum.
    box->setValue(options_.Number(index).value_or(range->Min));
    return box;
}

void TScanDialog::BuildArea() {
    left_ = AreaBox(SANE_NAME_SCAN_TL_X, "AreaLeft");
    top_ = AreaBox(SANE_NAME_SCAN_TL_Y, "AreaTop");
    right_ = AreaBox(SANE_NAME_SCAN_BR_X, "AreaRight");
    bottom_ = AreaBox(SANE_NAME_SCAN_BR_Y, "AreaBottom");
}

void TScanDialog::ApplySettings() {
    if (source_) options_.SetText(options_.Find(SANE_NAME_SCAN_SOURCE), source_->currentText().toStdString());
    if (mode_ && mode_->currentIndex() >= 0) {
        // modes_ and the combo box's items are built by the same loop, so their indexes match.
        const ModeChoice& m = modes_[size_t(mode_->currentIndex())];
        options_.SetText(options_.Find(SANE_NAME_SCAN_MODE), m.DeviceMode);
        // The depth may only become settable once the mode is set.
        if (m.Depth) options_.SetNumber(options_.Find(SANE_NAME_BIT_DEPTH), m.Depth);
    }
    // Only one of the two resolution controls exists, so at most one of these sets runs.
    if (resolution_) options_.SetNumber(options_.Find(SANE_NAME_SCAN_RESOLUTION), resolution_->value());
    if (resolutionList_)
        options_.SetNumber(options_.Find(SANE_NAME_SCAN_RESOLUTION), resolutionList_->currentData().toDouble());
    // The top-left corner first, so that the area is never empty on the way.
    if (left_) options_.SetNumber(options_.Find(SANE_NAME_SCAN_TL_X), left_->value());
    if (top_) options_.SetNumber(options_.Find(SANE_NAME_SCAN_TL_Y), top_->value());
    if (right_) options_.SetNumber(options_.Find(SANE_NAME_SCAN_BR_X), right_->value());
    if (bottom_) options_.SetNumber(options_.Find(SANE_NAME_SCAN_BR_Y), bottom_->value());
}

bool TScanDialog::FeederChosen() const {
    const int index = options_.Find(SANE_NAME_SCAN_SOURCE);
    // Without a source control, the device's current source decides; an unreadable source gives an
    // empty text, which is not a feeder.
    const QString source = source_ ? source_->currentText() : QString::fromStdString(options_.Text(index).value_or(""));
    // Matching is a case-insensitive search within the text, so "ADF Duplex" and "Automatic
    // Document Feeder" count as feeders and "Flatbed" does not.
    static const QRegularExpression feeder(QStringLiteral("adf|feeder|duplex"),
                                           QRegularExpression::CaseInsensitiveOption);
    return source.contains(feeder);
}

void TScanDialog::SetScanning(bool scanning) {
    scanning_ = scanning;
    settings_->setEnabled(!scanning);
    scan_->setEnabled(!scanning);
    if (preview_) preview_->setEnabled(!scanning);
    // Cancel is enabled in both states, which undoes the disabling done by reject during a scan.
    cancel_->setEnabled(true);
    progress_->setValue(0);
    status_->setText(scanning ? Text(223, "Scanning...") : QString());
}

void TScanDialog::SetProgress(int page, double fraction) {
    if (fraction < 0) {
        progress_->setRange(0, 0); // busy indicator: the device does not know the page's length
    } else {
        // The range is set again because a busy indicator may have left it at 0 to 0.
        progress_->setRange(0, 100);
        // A fraction of 0.456 shows as 46.
        progress_->setValue(int(std::lround(fraction * 100)));
    }
    // The page is counted from 0: page 0 shows plain "Scanning...", and page 1 shows "Scanning
    // page 2...".
    status_->setText(page > 0 ? Text(224, "Scanning page %1...").arg(page + 1) : Text(223, "Scanning..."));
}

void TScanDialog::ShowPreview(const QImage& image) {
    if (!previewImage_) return;
    // The image is fitted into the label's fixed size while keeping its aspect ratio.
    previewImage_->setPixmap(QPixmap::fromImage(
        image.scaled(previewImage_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TScanDialog::reject() {
    // During a scan the dialog stays open and Cancel is disabled, so repeated clicks emit only one
    // request; once the caller calls SetScanning(false), Cancel closes the dialog.
    if (scanning_) {
        status_->setText(Text(225, "Cancelling..."));
        cancel_->setEnabled(false);
        emit CancelRequested();
        return;
    }
    QDialog::reject();
}

} // namespace zapic
