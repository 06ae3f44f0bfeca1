#pragma once
// The codec's one exception type: every fatal problem with GIF data or a GIF operation.
#include <string>

#include "platform/exceptions.h"

namespace zapic {

class GIFException : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

[[noreturn]] inline void FailGIF(const std::string& message) { throw GIFException(message); }

} // namespace zapic
