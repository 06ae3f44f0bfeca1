// libFuzzer target: TGIFImage::LoadFromStream over arbitrary bytes. Every outcome but a crash,
// a hang or a leak is fine: a loaded image, a GIFException or another codec exception.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "gif/gif_image.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zapic::TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    zapic::TGIFImage image;
    // Keeps one input's memory within the fuzzer's budget; the codec's own default is larger.
    image.MaxLoadPixelBytes = int64_t(1) << 20;
    int warnings = 0;
    image.OnWarningReport = [&warnings](zapic::TPersistent*, int, const std::string&) { ++warnings; };
    try {
        image.LoadFromStream(stream);
    } catch (const zapic::Exception&) {
        return 0;
    }
    // Walk what was loaded, as a viewer would.
    uint64_t sum = 0;
    for (int i = 0; i < image.FrameCount(); ++i) {
        zapic::TGIFSubImage& frame = image.Frame(i);
        if (frame.HasNoPixels()) continue;
        sum += frame.PixelAt(frame.Width() - 1, frame.Height() - 1);
        sum += uint64_t(frame.EffectiveColorMap().EntryCount());
    }
    (void)image.FileVersion();
    // Copying re-reads every frame's extensions from their written form.
    zapic::TGIFImage copy;
    copy.Assign(image);
    if (copy.FrameCount() != image.FrameCount()) __builtin_trap();
    try {
        // Writes every frame back, pixels through the encoder.
        zapic::TMemoryStream out;
        image.SaveToStream(out);
    } catch (const zapic::Exception&) {
    }
    return int(sum & 0) + (warnings & 0);
}
