// The settings file's reader: any bytes either parse or raise ERegistryException.
#include <cstddef>
#include <cstdint>

#include "platform/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto keys = zapic::ParseSettingsText(data, size);
        // What was read writes out and reads back the same.
        const std::string text = zapic::FormatSettingsText(keys);
        const auto again = zapic::ParseSettingsText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        if (zapic::FormatSettingsText(again) != text) __builtin_trap();
    } catch (const zapic::ERegistryException&) {
    }
    return 0;
}
