// The slide-show options live in the configuration dialog's controls; the show reads them at
// the moment it needs each one and keeps no copy.
#include <QCheckBox>
#include <QSpinBox>

#include "config/play_list_box.h"
#include "config/setup_form.h"
#include "slideshow/slide_show_form.h"

namespace zapic {

namespace {
bool checked(const QCheckBox* box) { return box && box->isChecked(); }
} // namespace

int TSlideShowForm::SlideDelaySeconds() const {
    const QSpinBox* field = forms_.SetupForm ? forms_.SetupForm->SlideDelay : nullptr;
    if (!field) return 0;
    // Text that is not a number counts as the field's minimum.
    bool ok = false;
    const int seconds = field->cleanText().trimmed().toInt(&ok);
    return ok ? std::clamp(seconds, field->minimum(), field->maximum()) : field->minimum();
}

bool TSlideShowForm::RunAutomatically() const { return forms_.SetupForm && checked(forms_.SetupForm->Autoslide); }
bool TSlideShowForm::RunContinuously() const { return forms_.SetupForm && checked(forms_.SetupForm->loop); }
bool TSlideShowForm::FitSlides() const { return forms_.SetupForm && checked(forms_.SetupForm->fitslides); }
bool TSlideShowForm::ShowFilename() const { return forms_.SetupForm && checked(forms_.SetupForm->showpath); }
bool TSlideShowForm::UsePlaylist() const { return forms_.SetupForm && checked(forms_.SetupForm->useplaylist); }
bool TSlideShowForm::RandomizeSlideshow() const { return forms_.SetupForm && checked(forms_.SetupForm->randplaylist); }

QStringList TSlideShowForm::PlaylistEntries() const {
    if (!forms_.SetupForm || !forms_.SetupForm->PlayList) return {};
    return forms_.SetupForm->PlayList->Items();
}

void TSlideShowForm::ReloadDefaultPlaylist() {
    if (forms_.SetupForm) forms_.SetupForm->LoadDefaultPlaylist();
}

} // namespace zapic
