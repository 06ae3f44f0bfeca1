#include "app/program.h"

#include <QGuiApplication>
#include <QScreen>

#include "config/seldir_form.h"
#include "config/settings_io.h"
#include "config/setup_form.h"
#include "gif/gif_image.h"
#include "formats/register_picture_formats.h"
#include "mainwindow/about_box.h"
#include "scan/acquire_glue.h"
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
    // The dialogs stay above the window that opened them, whatever window manager runs.
    forms_.SetupForm = new TSetupForm(forms_, forms_.MainForm);
    note(forms_.SetupForm);
    forms_.AboutBox = new TAboutBox(forms_);
    note(forms_.AboutBox);
    forms_.seldir = new Tseldir(forms_, forms_.SetupForm);
    note(forms_.seldir);
    forms_.Settings = forms_.SetupForm;

    // The main window's commands whose work lives in the other windows' folders.
    TMainForm& main = *forms_.MainForm;
    main.Links.SlideShowWindow = forms_.SlideShowForm;
    main.Links.SetupWindow = forms_.SetupForm;
    main.Links.LoadSettings = [this] { zapic::LoadSettings(forms_); };
    main.Links.SaveSettings = [this] { zapic::SaveSettings(forms_); };
    main.Links.Acquire = [&main] { return AcquirePicture(main); };
    main.Links.ConnectScanCommands = [&main] { ConnectScanCommands(main); };
}

TProgramWindows::~TProgramWindows() {
    delete forms_.seldir;
    delete forms_.AboutBox;
    delete forms_.SetupForm;
    delete forms_.SlideShowForm;
    delete forms_.MainForm;
}

void TProgramWindows::SessionEnding() {
    if (MainForm().SettingsLoaded) MainForm().SaveSettings();
}

void TProgramWindows::EndSession() { MainForm().EndSession(); }

void RegisterPictureFormatsForScreen() {
    RegisterPictureFormats();
    // The codec dithers its frames onto the colour cube on screens of 256 colours or fewer.
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    SetPaletteDevice(screen && screen->depth() <= 8);
}

} // namespace zapic
