// The slide-show options live in the configuration dialog's controls; the show reads them at
// the moment it needs each one and keeps no copy. Without the dialog every option is off.
#include "slideshow/slide_show_form.h"
#include "ui/live_settings.h"

namespace zapic {

int TSlideShowForm::SlideDelaySeconds() const { return forms_.Settings ? forms_.Settings->SlideDelaySeconds() : 0; }
bool TSlideShowForm::RunAutomatically() const { return forms_.Settings && forms_.Settings->RunAutomatically(); }
bool TSlideShowForm::RunContinuously() const { return forms_.Settings && forms_.Settings->RunContinuously(); }
bool TSlideShowForm::FitSlides() const { return forms_.Settings && forms_.Settings->FitSlides(); }
bool TSlideShowForm::ShowFilename() const { return forms_.Settings && forms_.Settings->ShowFilename(); }
bool TSlideShowForm::UsePlaylist() const { return forms_.Settings && forms_.Settings->UsePlaylist(); }
bool TSlideShowForm::RandomizeSlideshow() const { return forms_.Settings && forms_.Settings->RandomizeSlideshow(); }

QStringList TSlideShowForm::PlaylistEntries() const {
    return forms_.Settings ? forms_.Settings->PlaylistEntries() : QStringList{};
}

void TSlideShowForm::ReloadDefaultPlaylist() {
    if (forms_.Settings) forms_.Settings->ReloadDefaultPlaylist();
}

} // namespace zapic
