#pragma once
// The frame chunks of an animated PNG (acTL, fcTL, fdAT) read from the file's bytes: the
// canvas, the loop count, and for each frame its facts and where its image data lies. Pixels
// are decoded elsewhere, frame by frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/animation.h"

namespace zapic {

struct TByteSpan {
    size_t offset = 0;
    size_t size = 0;
};

struct TAPNGFrameChunks {
    TAnimationFrame Facts;
    std::vector<TByteSpan> Data; // zlib data of the frame, in order (IDAT data, or fdAT after its number)
};

struct TAPNGLayout {
    uint8_t Header[13] = {}; // IHDR's data: canvas size, depth, colour type, methods
    int Width = 0, Height = 0;
    int LoopCount = 0;
    // Chunks before the image data that every frame's pixels depend on (palette, transparency,
    // gamma, profile), whole: length, type, data and checksum.
    std::vector<TByteSpan> Shared;
    std::vector<TAPNGFrameChunks> Frames;
};

// False for a PNG without an acTL chunk ahead of its image data (a still picture; then `out`
// says nothing). Raises EInvalidGraphic for animation chunks that are damaged, out of order or
// place a frame outside the canvas, and EOutOfResources for a canvas beyond the bitmap limits.
// A file cut short keeps the frames that were whole.
bool ReadAPNGLayout(const uint8_t* data, size_t size, TAPNGLayout& out);

// Chunk checksums are checked unless this is set to false (for fuzzing, where a mutated byte
// would otherwise never get past the checksum).
void SetPNGChecksumsChecked(bool value);
bool PNGChecksumsChecked();

} // namespace zapic
