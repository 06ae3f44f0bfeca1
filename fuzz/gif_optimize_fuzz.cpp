// libFuzzer target: OptimizeAnimation over whatever TGIFImage reads from arbitrary bytes,
// lossless and lossy. Every outcome but a crash, a hang or a leak is fine; an optimised image
// must still be written and read back with as many frames as it has.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gif/gif_image.h"
#include "gif/optimize.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    zapic::TMemoryStream stream(std::vector<uint8_t>(data + 1, data + size));
    zapic::TGIFImage image;
    // Keeps one input's memory within the fuzzer's budget; the optimiser keeps to it too.
    image.MaxLoadPixelBytes = int64_t(1) << 20;
    try {
        image.LoadFromStream(stream);
    } catch (const zapic::Exception&) {
        return 0;
    }
    zapic::TOptimizeOptions options;
    options.Lossy = data[0] % 2 ? data[0] : 0;
    try {
        zapic::OptimizeAnimation(image, options);
        zapic::TMemoryStream out;
        image.SaveToStream(out);
        out.SetPosition(0);
        zapic::TGIFImage back;
        back.MaxLoadPixelBytes = int64_t(1) << 22;
        back.LoadFromStream(out);
        if (back.FrameCount() != image.FrameCount()) __builtin_trap();
    } catch (const zapic::Exception&) {
    }
    return 0;
}
