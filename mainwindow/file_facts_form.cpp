/*
 * Collects the facts of a picture file as caption/value rows and shows them in a form layout.
 * TMainForm creates the window on first use and refreshes it while it is visible. Fill first
 * builds rows_, leaving out any fact whose value is empty, and then rebuilds the layout from
 * rows_, so Rows() matches what is shown. The EXIF facts come from ReadExifFacts applied to the
 * first bytes of the file.
 */
#include "mainwindow/file_facts_form.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "mainwindow/main_form.h"
#include "platform/exif_facts.h"
#include "ui/image_control.h"

namespace zapic {

namespace {

// The EXIF block sits in the first segments of a JPEG file, at most 64 KiB long.
constexpr qint64 kExifSearchBytes = 256 * 1024;

// Checks up to 8 leading bytes for known signatures; a GIF also shows its version, as in "GIF
// (GIF89a)". Other content falls back to the upper-cased suffix, so "tiff" gives "TIFF". A file
// that cannot be opened gives an empty string, so no row is added.
QString FormatOf(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = in.read(8);
    if (head.startsWith("\xFF\xD8")) return QStringLiteral("JPEG");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return QStringLiteral("GIF (") + head.left(6) + ')';
    if (head.startsWith("BM")) return QStringLiteral("Windows Bitmap (BMP)");
    if (head.startsWith("\x89PNG")) return QStringLiteral("PNG");
    return QFileInfo(file).suffix().toUpper();
}

QString Text(const std::string& value) { return QString::fromUtf8(value.c_str()); }

} // namespace

TFileFactsForm::TFileFactsForm(std::function<QString(int)> text, QWidget* parent)
    : QDialog(parent), text_(std::move(text)) {
    setObjectName(QStringLiteral("FileFactsForm"));
    setWindowTitle(text_(320));
    auto* layout = new QVBoxLayout(this);
    form_ = new QFormLayout;
    form_->setLabelAlignment(Qt::AlignRight);
    layout->addLayout(form_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(text_(98).isEmpty() ? QStringLiteral("OK") : text_(98));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
}

void TFileFactsForm::ShowFacts(const QString& file, int w, int h) {
    Fill(file, w, h);
    // Set before show() so that Qt shows the window without activating it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
    raise();
}

void TFileFactsForm::Fill(const QString& file, int w, int h) {
    rows_.clear();
    const QLocale locale;
    // Empty values make no row, so an unknown format or an absent EXIF field is simply left out.
    auto add = [&](int caption, const QString& value) {
        if (!value.isEmpty()) rows_.append({text_(caption), value});
    };
    if (!file.isEmpty()) {
        const QFileInfo info(file);
        add(321, info.fileName());
        add(322, QDir::toNativeSeparators(info.absolutePath()));
        // The locale's short size is followed by the exact byte count in brackets, with text 335
        // after the number.
        add(323, locale.formattedDataSize(info.size()) + QStringLiteral(" (") + locale.toString(info.size()) +
                     QLatin1Char(' ') + text_(335) + QLatin1Char(')'));
        add(324, locale.toString(info.lastModified(), QLocale::ShortFormat));
    }
    // The pixel size is shown only when both sides are positive.
    if (w > 0 && h > 0) add(325, QStringLiteral("%1 × %2").arg(w).arg(h));
    if (!file.isEmpty()) {
        add(326, FormatOf(file));
        // The file is opened a second time after FormatOf; if this open fails, only the EXIF rows
        // are missing.
        QFile in(file);
        if (in.open(QIODevice::ReadOnly)) {
            const QByteArray head = in.read(kExifSearchBytes);
            const TExifFacts exif = ReadExifFacts(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()));
            add(327, Text(exif.Camera));
            add(328, Text(exif.Lens));
            add(329, Text(exif.DateTaken));
            add(330, Text(exif.Exposure));
            add(331, Text(exif.Aperture));
            add(332, Text(exif.ISO));
            add(333, Text(exif.FocalLength));
            // The position needs both coordinates; each is written with six decimals in the
            // locale's number format.
            if (exif.Latitude && exif.Longitude)
                add(334, QStringLiteral("%1, %2").arg(locale.toString(*exif.Latitude, 'f', 6), locale.toString(*exif.Longitude, 'f', 6)));
        }
    }
    while (form_->rowCount() > 0) form_->removeRow(0);
    // Each value is selectable with the mouse, so a fact can be copied.
    for (const auto& [caption, value] : rows_) {
        auto* label = new QLabel(value, this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form_->addRow(caption + QLatin1Char(':'), label);
    }
    // Fits the window to the new number of rows.
    adjustSize();
}

// Does nothing when there is neither a positive width nor a file. The form is created once,
// parented to the main window, and reused afterwards. Qt::Tool makes it a tool window of the main
// window.
void TMainForm::ShowFileFacts() {
    if (NaturalWidth <= 0 && ShownFile().isEmpty()) return;
    if (!fileFacts_) fileFacts_ = new TFileFactsForm([this](int n) { return GetLangText(n); }, this);
    fileFacts_->setWindowFlag(Qt::Tool);
    fileFacts_->ShowFacts(ShownFile(), NaturalWidth, NaturalHeight);
}

// Only a visible window is refreshed, so browsing with it closed costs no file reads.
void TMainForm::FollowFileFacts() {
    if (fileFacts_ && fileFacts_->isVisible()) fileFacts_->Fill(ShownFile(), NaturalWidth, NaturalHeight);
}

} // namespace zapic
