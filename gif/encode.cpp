#include "gif/encode.h"

#include "gif/gif_exception.h"

namespace zapic {

void TGIFEncoder::FailColor() { FailGIF(gifmsg::ColorNotInTable); }

void TGIFEncoder::FlushOut() {
    if (outFill_ == 0) return;
    writer_->Write(out_, outFill_);
    outFill_ = 0;
}

void TGIFEncoder::PutBytes(const uint8_t* data, unsigned count) {
    FlushOut();
    if (count > 0) writer_->Write(data, count);
}

void TGIFEncoder::EncodePixels(TStream& stream, int minCodeSize, int width, int height, bool interlaced,
                               const uint8_t* pixels, int colorLimit) {
    if (minCodeSize < 2) minCodeSize = 2;
    // A decoder takes at most 11 (codes of 12 bits must still hold the clear and end codes).
    if (minCodeSize > 8) minCodeSize = 8;
    MinCodeSize = uint8_t(minCodeSize);
    Width = width;
    Height = height;
    Interlaced = interlaced;
    Pixels = pixels;
    ColorLimit = colorLimit;
    InitialCodeSize = CodeSize = minCodeSize + 1;
    MaxCode = (1 << CodeSize) - 1;
    ClearCode = 1 << minCodeSize;
    EndCode = ClearCode + 1;
    FirstFreeCode = ClearCode + 2;
    BitBuffer = 0;
    BitCount = 0;
    JustCleared = false;

    stream.WriteBuffer(&MinCodeSize, 1);

    RowLeft = interlaced ? int64_t(width) : int64_t(width) * height;
    Row = 0;
    Pass = 0;
    Cursor = pixels;
    outFill_ = 0;

    TGIFWriter writer(stream);
    writer_ = &writer;
    try {
        if (pixels && width > 0 && height > 0) CompressPixels();
        EmitCode(EndCode);
        FlushOut();
    } catch (...) {
        // The sub-blocks coded so far stay in the stream; the terminator does not follow.
        try {
            FlushOut();
            writer.Flush();
        } catch (...) {
        }
        writer_ = nullptr;
        throw;
    }
    writer.Flush();
    writer_ = nullptr;
    const uint8_t terminator = 0;
    stream.WriteBuffer(&terminator, 1);
}

bool TGIFEncoder::NextRow() {
    if (!Interlaced) return false;
    RowLeft = Width;
    static constexpr int start[4] = {0, 4, 2, 1};
    static constexpr int step[4] = {8, 8, 4, 2};
    Row += step[Pass];
    // A pass that starts below the last row is passed over too (frames of 2 to 4 rows).
    while (Row >= Height) {
        if (++Pass > 3) return false;
        Row = start[Pass];
    }
    Cursor = Pixels + int64_t(Row) * Width;
    return true;
}

void TGIFEncoder::EmitCode(int code) { PackCode(code); }

void TGIFEncoder::EmitClear() {
    JustCleared = true;
    EmitCode(ClearCode);
}

} // namespace zapic
