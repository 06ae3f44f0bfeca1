/*
 * Builds animation files in memory for the decoder tests. WebP animations go through libwebp's
 * animation encoder, starting from whole-canvas ARGB frames. TAPNGBuilder appends PNG chunks to
 * one growing byte vector, each with its length, type and CRC, and keeps the sequence counter that
 * fcTL and fdAT chunks share. The builder is meant to be called in file order: the constructor
 * writes the signature and IHDR, then come acTL, frame controls and frame data, and End closes
 * with IEND. Animation runs that whole order for a list of frames, while the single steps let a
 * test write unusual orders.
 */
#pragma once
// Animations made in the tests: an animated WebP through libwebp's own encoder, and an APNG
// whose chunks are written here, byte by byte, with zlib for the frame data.
#include <cstdint>
#include <cstring>
#include <vector>

#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

namespace zapic::testing_util {

// A frame of whole-canvas pixels, 0xAARRGGBB, top-down.
using TArgbFrame = std::vector<uint32_t>;

// Lossless and exact, so that every composed pixel can be compared; `endsMs[i]` is when frame i
// ends (its start is the end of the one before, 0 for the first).
inline std::vector<uint8_t> MakeWebPAnimation(int width, int height, const std::vector<TArgbFrame>& frames,
                                              const std::vector<int>& endsMs, int loopCount) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    options.anim_params.loop_count = loopCount;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    config.exact = 1;
    // Each frame is added at the time the previous one ended; for ends {100, 250} the frames start
    // at 0 and 100.
    int start = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = width;
        picture.height = height;
        WebPPictureAlloc(&picture);
        // Four bytes per pixel. The copy length comes from the frame and not from the picture, so
        // each frame must hold exactly width x height values.
        std::memcpy(picture.argb, frames[i].data(), frames[i].size() * 4);
        WebPAnimEncoderAdd(encoder, &picture, start, &config);
        WebPPictureFree(&picture);
        start = endsMs[i];
    }
    // The closing call, with no picture, gives the end time of the last frame; without it that
    // frame's duration would be unknown.
    WebPAnimEncoderAdd(encoder, nullptr, start, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    // The bytes are copied out before the encoder's buffer is cleared.
    std::vector<uint8_t> file(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return file;
}

// One APNG frame: its rectangle on the canvas, its delay as the fraction delayNum/delayDen
// seconds, its dispose and blend codes, and its own pixels.
struct TAPNGTestFrame {
    int x = 0, y = 0, width = 0, height = 0;
    uint16_t delayNum = 1, delayDen = 10;
    uint8_t dispose = 0, blend = 0; // 0 none / source; 1 background / over; 2 previous
    std::vector<uint32_t> argb;     // width x height, top-down
};

class TAPNGBuilder {
public:
    TAPNGBuilder(int width, int height) : width_(width), height_(height) {
        bytes_ = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        std::vector<uint8_t> ihdr;
        Put32(ihdr, uint32_t(width));
        Put32(ihdr, uint32_t(height));
        ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, not interlaced
        Chunk("IHDR", ihdr);
    }
    void AnimationControl(uint32_t frames, uint32_t plays) {
        std::vector<uint8_t> b;
        Put32(b, frames);
        Put32(b, plays);
        Chunk("acTL", b);
    }
    void FrameControl(const TAPNGTestFrame& f) {
        std::vector<uint8_t> b;
        // fcTL and fdAT draw numbers from the same counter in write order, and IDAT takes none. In
        // Animation, frame 0 uses 0, frame 1 uses 1 and 2, and frame 2 uses 3 and 4.
        Put32(b, sequence_++);
        for (int v : {f.width, f.height, f.x, f.y}) Put32(b, uint32_t(v));
        // The two delay values are written as big-endian 16-bit numbers.
        b.insert(b.end(), {uint8_t(f.delayNum >> 8), uint8_t(f.delayNum), uint8_t(f.delayDen >> 8), uint8_t(f.delayDen),
                           f.dispose, f.blend});
        Chunk("fcTL", b);
    }
    void ImageData(const TAPNGTestFrame& f) { Chunk("IDAT", Compressed(f)); }
    void FrameData(const TAPNGTestFrame& f) {
        std::vector<uint8_t> b;
        Put32(b, sequence_++);
        const std::vector<uint8_t> z = Compressed(f);
        b.insert(b.end(), z.begin(), z.end());
        Chunk("fdAT", b);
    }
    // The usual file: the first frame is the default image, the others follow in fdAT.
    std::vector<uint8_t> Animation(const std::vector<TAPNGTestFrame>& frames, uint32_t plays) {
        // acTL counts every frame, including the one stored as IDAT.
        AnimationControl(uint32_t(frames.size()), plays);
        for (size_t i = 0; i < frames.size(); ++i) {
            FrameControl(frames[i]);
            // The first frame's data is the IDAT default image, so it is also what a still PNG
            // decoder shows.
            if (i == 0)
                ImageData(frames[i]);
            else
                FrameData(frames[i]);
        }
        return End();
    }
    std::vector<uint8_t> End() {
        Chunk("IEND", {});
        return bytes_;
    }
    void Chunk(const char* type, const std::vector<uint8_t>& body) {
        Put32(bytes_, uint32_t(body.size()));
        const size_t start = bytes_.size();
        bytes_.insert(bytes_.end(), type, type + 4);
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        // The CRC covers the type and the body but not the length, which is why start is taken
        // after the length is written.
        Put32(bytes_, uint32_t(crc32(0, bytes_.data() + start, uInt(body.size() + 4))));
    }
    static std::vector<uint8_t> Compressed(const TAPNGTestFrame& f) {
        std::vector<uint8_t> raw;
        for (int y = 0; y < f.height; ++y) {
            raw.push_back(0); // no filter
            for (int x = 0; x < f.width; ++x) {
                const uint32_t c = f.argb[size_t(y * f.width + x)];
                // PNG stores RGBA, so the ARGB word is reordered: 0x80336699 becomes the bytes 33
                // 66 99 80.
                raw.insert(raw.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
            }
        }
        uLongf size = compressBound(uLong(raw.size()));
        std::vector<uint8_t> z(size);
        // Level 6. On return, size holds the compressed length, and the vector is cut to it.
        compress2(z.data(), &size, raw.data(), uLong(raw.size()), 6);
        z.resize(size);
        return z;
    }

private:
    // Big-endian, as PNG stores every multi-byte number.
    static void Put32(std::vector<uint8_t>& b, uint32_t v) {
        b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    int width_, height_;
    uint32_t sequence_ = 0;
    std::vector<uint8_t> bytes_;
};

inline TAPNGTestFrame SolidFrame(int x, int y, int w, int h, uint32_t argb, uint8_t dispose = 0, uint8_t blend = 0) {
    TAPNGTestFrame f;
    f.x = x, f.y = y, f.width = w, f.height = h, f.dispose = dispose, f.blend = blend;
    // w x h copies of one colour; a zero width or height gives an empty frame.
    f.argb.assign(size_t(w * h), argb);
    return f;
}

} // namespace zapic::testing_util
