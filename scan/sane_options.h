#pragma once
// The options of an open SANE device, found by their well-known names and read or set as
// numbers or texts.
#include <optional>
#include <string>
#include <vector>

#include "scan/sane_api.h"

namespace zapic {

class TSaneOptions {
public:
    TSaneOptions(TSaneApi& api, SANE_Handle handle) : api_(api), handle_(handle) {}

    // Index of the option of that name; -1 when the device has none.
    int Find(const char* name) const;
    const SANE_Option_Descriptor* Descriptor(int index) const;
    // Active and settable by the program.
    bool Settable(int index) const;

    // Integer and fixed-point options as numbers (the first element of an array).
    std::optional<double> Number(int index) const;
    SANE_Status SetNumber(int index, double value);
    std::optional<std::string> Text(int index) const;
    SANE_Status SetText(int index, const std::string& value);
    SANE_Status SetFlag(int index, bool value);

    // The constraint: choices of a list, or the bounds of a range.
    std::vector<std::string> TextChoices(int index) const;
    std::vector<double> NumberChoices(int index) const;
    struct Range {
        double Min = 0, Max = 0, Step = 0;
    };
    std::optional<Range> NumberRange(int index) const;

private:
    TSaneApi& api_;
    SANE_Handle handle_;
};

} // namespace zapic
