#include "platform/animation.h"

#include <cstring>

#include "platform/apng_animation.h"
#include "platform/stream.h"
#include "platform/webp_animation.h"

namespace zapic {

std::unique_ptr<TAnimation> OpenAnimation(const std::string& fileName) {
    std::vector<uint8_t> bytes = ReadWholeFile(fileName);
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0)
        return OpenWebPAnimation(std::move(bytes));
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1A\n", 8) == 0)
        return OpenAPNGAnimation(std::move(bytes));
    return nullptr;
}

} // namespace zapic
