/*
 * Builds error messages from a pattern and throws the open and create errors of the file layer.
 */
#include "platform/exceptions.h"

namespace zapic {

std::string FormatMessage(const std::string& pattern, const std::string& argument) {
    std::string out;
    out.reserve(pattern.size() + argument.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Each "%s" takes the argument; a lone '%' or a '%' at the end is copied as it is.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            out += argument;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

void ThrowOpenError(const std::string& fileName) {
    throw EFOpenError(FormatMessage("Cannot open file %s", fileName));
}

void ThrowCreateError(const std::string& fileName) {
    throw EFCreateError(FormatMessage("Cannot create file %s", fileName));
}

} // namespace zapic
