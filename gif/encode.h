#pragma once
// Coding a frame's colour indices into GIF image data: minimum code size byte, code stream in
// data sub-blocks, zero-length terminator. TLZWEncoder compresses; TRLEEncoder codes runs only.
#include <cstdint>

#include "gif/gif_writer.h"
#include "platform/stream.h"

namespace zapic {

namespace gifmsg {
inline constexpr const char* ColorNotInTable = "Color not in color table";
}

class TGIFEncoder {
public:
    virtual ~TGIFEncoder() = default;

    // Pixels are width x height bytes in storage order; every value must be below colorLimit.
    void EncodePixels(TStream& stream, int minCodeSize, int width, int height, bool interlaced,
                      const uint8_t* pixels, int colorLimit);

protected:
    virtual void EmitCode(int code);
    // EmitCode's bit packing, inline for the encoders' own loops.
    void PackCode(int code) {
        BitBuffer = BitCount > 0 ? (uint32_t(code) << BitCount) | (BitBuffer & ((1u << BitCount) - 1))
                                 : uint32_t(code);
        BitCount += CodeSize;
        while (BitCount >= 8) {
            PutByte(uint8_t(BitBuffer));
            BitBuffer >>= 8;
            BitCount -= 8;
        }
        if (code == EndCode && BitCount > 0) {
            PutByte(uint8_t(BitBuffer));
            BitBuffer = 0;
            BitCount = 0;
        }
    }
    virtual void EmitClear();
    virtual void CompressPixels() = 0;

    // Called after each pixel but the first; false when the frame is done. Cursor then points
    // at the next pixel to read.
    bool AdvancePixel() {
        ++Cursor;
        if (--RowLeft > 0) return true;
        return NextRow();
    }
    // The row change of AdvancePixel: false when every row has been read.
    bool NextRow();
    [[noreturn]] static void FailColor();

    int ColorLimit = 0;
    uint8_t MinCodeSize = 2;
    int Width = 0, Height = 0;
    bool Interlaced = false;
    const uint8_t* Pixels = nullptr;

    uint32_t BitBuffer = 0;
    int BitCount = 0;
    bool JustCleared = false;
    int CodeSize = 0;
    int InitialCodeSize = 0;
    int MaxCode = 0;
    int ClearCode = 0;
    int EndCode = 0;
    int FirstFreeCode = 0;
    const uint8_t* Cursor = nullptr;
    int64_t RowLeft = 0;
    int Row = 0, Pass = 0;

    // Whole bytes of the code stream gather here and go to the sub-block writer in pieces,
    // so that no byte costs a call.
    void PutByte(uint8_t b) {
        out_[outFill_++] = b;
        if (outFill_ == sizeof(out_)) FlushOut();
    }
    void FlushOut();
    // Bytes of the code stream gathered by an encoder's own loop.
    void PutBytes(const uint8_t* data, unsigned count);

private:
    TGIFWriter* writer_ = nullptr;
    uint8_t out_[4080];
    unsigned outFill_ = 0;
};

} // namespace zapic
