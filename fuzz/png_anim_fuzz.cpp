// Animated PNG: the frame chunks, each frame's own PNG stream through libpng, and the
// composition by dispose and blend, forward and back. Checksums are not checked here, so that
// mutated chunks reach the decoder.
#include <cstdint>
#include <vector>

#include "platform/apng_animation.h"
#include "platform/apng_chunks.h"
#include "platform/decode_limits.h"
#include "platform/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool setUp = (zapic::SetDecodePixelCap(1'000'000), zapic::SetPNGChecksumsChecked(false), true);
    (void)setUp;
    try {
        auto anim = zapic::OpenAPNGAnimation(zapic::TPixelBlock(data, data + size));
        if (!anim) return 0;
        const int frames = std::min(anim->FrameCount(), 64);
        for (int i = 0; i < frames; ++i) {
            const zapic::TBitmap& c = anim->Composed(i);
            if (c.Width() != anim->Width() || c.Height() != anim->Height()) __builtin_trap();
        }
        anim->Composed(frames / 2);
        anim->Composed(0);
    } catch (const zapic::Exception&) {
    }
    return 0;
}
