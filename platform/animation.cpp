#include "platform/animation.h"

namespace zapic {

// Filled in by the WebP and APNG animation readers.
std::unique_ptr<TAnimation> OpenAnimation(const std::string&) { return nullptr; }

} // namespace zapic
