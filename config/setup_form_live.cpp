// The live settings as the other windows read them: straight from the controls, at the moment
// they are asked for.
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>

#include "config/play_list_box.h"
#include "config/setup_form.h"

namespace zapic {

namespace {
// A control not yet built counts as unchecked, so every boolean setting reads false before the
// pages exist.
bool checked(const QCheckBox* box) { return box && box->isChecked(); }
} // namespace

bool TSetupForm::ScannerEnabled() const { return checked(UseScanner); }

// Each callback is copied into a lambda connected with this dialog as context, so it stops firing
// once the dialog is destroyed. Every call adds another connection, and a control not yet built
// gets none.
void TSetupForm::WatchScannerControls(std::function<void()> enabledChanged, std::function<void()> selectSource) {
    if (UseScanner) connect(UseScanner, &QAbstractButton::toggled, this, [enabledChanged] { enabledChanged(); });
    if (srcSelect) connect(srcSelect, &QAbstractButton::clicked, this, [selectSource] { selectSource(); });
}

void TSetupForm::SetSourceSelectEnabled(bool enabled) {
    if (srcSelect) srcSelect->setEnabled(enabled);
}

// Without the slider, the quality taken when the dialog was last shown is returned, 85 until then;
// WebP below does the same with 75.
int TSetupForm::JPEGQuality() const { return JPEGquality ? JPEGquality->value() : SavedOptions.JPEGQuality; }
bool TSetupForm::JPEGProgressive() const { return checked(JPEGProEnc); }
bool TSetupForm::JPEGGrayscale() const { return checked(JPEGGray); }
int TSetupForm::WebPQuality() const { return WebPquality ? WebPquality->value() : SavedOptions.WebPQuality; }
bool TSetupForm::WebPLossless() const { return checked(WebPLosslessBox); }

// Reads the typed text rather than value(). A number outside the box's range is clamped, so 45
// with a range of 0 to 30 gives 30. Without the box the delay is 0.
int TSetupForm::SlideDelaySeconds() const {
    if (!SlideDelay) return 0;
    // Text that is not a number counts as the field's minimum.
    bool ok = false;
    const int seconds = SlideDelay->cleanText().trimmed().toInt(&ok);
    return ok ? std::clamp(seconds, SlideDelay->minimum(), SlideDelay->maximum()) : SlideDelay->minimum();
}

bool TSetupForm::RunAutomatically() const { return checked(Autoslide); }
bool TSetupForm::RunContinuously() const { return checked(loop); }
bool TSetupForm::FitSlides() const { return checked(fitslides); }
bool TSetupForm::KeepZoom() const { return checked(KeepZoomBox); }
bool TSetupForm::PlayAnimations() const { return checked(PlayAnimationsBox); }
bool TSetupForm::ShowFilename() const { return checked(showpath); }
bool TSetupForm::UsePlaylist() const { return checked(useplaylist); }
bool TSetupForm::RandomizeSlideshow() const { return checked(randplaylist); }

// Empty when the playlist editor has not been built.
QStringList TSetupForm::PlaylistEntries() const { return PlayList ? PlayList->Items() : QStringList{}; }

} // namespace zapic
