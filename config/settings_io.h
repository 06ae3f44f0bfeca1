#pragma once
// Reading the settings store into the controls at the main window's first show, and writing
// the controls back when it closes.
#include "ui/forms.h"
#include "ui/settings_key.h"

namespace zapic {

// Writes every setting. A key that can be neither opened nor created stores nothing, silently;
// a store that cannot be written is reported through the error box and the program goes on.
void SaveSettings(TForms& forms);

// Applies the stored settings in their fixed order. No key: nothing happens. The first value
// that is missing, of the wrong type or not applicable ends the reading with the exclamation
// sound and UI text 1; what was applied before it stays.
void LoadSettings(TForms& forms);

} // namespace zapic
