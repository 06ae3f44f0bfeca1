#include "app/program.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/about_box.h"
#include "config/seldir_form.h"
#include "config/setup_form.h"
#include "gif/gif_image.h"
#include "gif/gif_register.h"
#include "platform/register_formats.h"
#include "slideshow/slide_show_form.h"

namespace zapic {

TProgramWindows::TProgramWindows(TServices& services, TStartup startup) {
    forms_.Services = &services;
    auto note = [this](QWidget* window) { creationOrder_ << window->objectName(); };
    // The main window's creation handler runs before the others exist; they may use it in theirs.
    forms_.MainForm = new TMainForm(forms_, std::move(startup));
    note(forms_.MainForm);
    forms_.SlideShowForm = new TSlideShowForm(forms_);
    note(forms_.SlideShowForm);
    forms_.SetupForm = new TSetupForm(forms_);
    note(forms_.SetupForm);
    forms_.AboutBox = new TAboutBox(forms_);
    note(forms_.AboutBox);
    forms_.seldir = new Tseldir(forms_);
    note(forms_.seldir);
}

TProgramWindows::~TProgramWindows() {
    delete forms_.seldir;
    delete forms_.AboutBox;
    delete forms_.SetupForm;
    delete forms_.SlideShowForm;
    delete forms_.MainForm;
}

void RegisterPictureFormats() {
    RegisterPlatformFormats();
    RegisterGIFImage();
    // The codec dithers its frames onto the colour cube on screens of 256 colours or fewer.
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    SetPaletteDevice(screen && screen->depth() <= 8);
}

} // namespace zapic
