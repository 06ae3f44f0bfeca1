// The colour metadata read from bytes without a format library: light-level boxes and the HEVC
// configuration of AVIF and HEIF containers, the VUI of an HEVC sequence parameter set, and PNG's
// cICP, cLLi and mDCv chunks.
#include <cstddef>
#include <cstdint>

#include "platform/deep_rgb.h"
#include "platform/hevc_vui.h"
#include "platform/png_deep.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zapic::ContainerPeakNits(data, size);
    zapic::TVideoColours colours;
    zapic::HEVCColourDescription(data, size, colours);
    size_t found = 0;
    if (const uint8_t* hvcC = zapic::FindHEVCConfiguration(data, size, found)) {
        if (hvcC < data || hvcC + found > data + size) __builtin_trap();
        zapic::HEVCColourDescription(hvcC, found, colours);
    }
    zapic::ReadPNGColourChunks(data, size);
    return 0;
}
