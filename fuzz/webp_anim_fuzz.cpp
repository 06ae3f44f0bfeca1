// Animated WebP as the player reads it: the demuxer's frame facts, then every composed frame
// (libwebp's animation decoder with our canvas gate and frame cache), forward and back.
#include <cstdint>
#include <vector>

#include "platform/decode_limits.h"
#include "platform/exceptions.h"
#include "platform/webp_animation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool capped = (zapic::SetDecodePixelCap(1'000'000), true);
    (void)capped;
    try {
        auto anim = zapic::OpenWebPAnimation(zapic::TPixelBlock(data, data + size));
        if (!anim) return 0;
        const int frames = std::min(anim->FrameCount(), 64);
        for (int i = 0; i < frames; ++i) {
            const zapic::TBitmap& c = anim->Composed(i);
            if (c.Width() != anim->Width() || c.Height() != anim->Height()) __builtin_trap();
        }
        anim->Composed(frames / 2);
    } catch (const zapic::Exception&) {
    }
    return 0;
}
