#pragma once
// The program's key in the settings store, for every window; a fixed text, not a UI text.
namespace zapic {

inline constexpr const char* kSettingsKey = "SOFTWARE\\Holmvarde\\Zapic";

} // namespace zapic
