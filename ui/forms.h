#pragma once
// The program's five windows and its services, handed to each window at construction: the
// windows refer to each other through this, never through globals. Pointers are borrowed; the
// windows are created in this order and live until the program ends.
namespace zapic {

class TMainForm;
class TSlideShowForm;
class TSetupForm;
class TAboutBox;
class Tseldir;
class TServices;
class TLiveSettings;

struct TForms {
    TMainForm* MainForm = nullptr;
    TSlideShowForm* SlideShowForm = nullptr;
    TSetupForm* SetupForm = nullptr;
    TAboutBox* AboutBox = nullptr;
    Tseldir* seldir = nullptr;
    TServices* Services = nullptr;
    // The configuration dialog's controls, as the other windows read them.
    TLiveSettings* Settings = nullptr;
};

} // namespace zapic
