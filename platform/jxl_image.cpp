#include "platform/jxl_image.h"

#include <memory>
#include <vector>

#include "platform/color_profile.h"
#include "platform/decode_finish.h"
#include "platform/decode_limits.h"
#include "platform/deep_rgb.h"
#include "platform/exceptions.h"
#include "platform/jxl_library.h"

namespace zapic {

namespace {

[[noreturn]] void Fail(const char* why) { throw EInvalidGraphic(std::string("JPEG XL image is not valid: ") + why); }

// The decoder's worker threads share one runner: making one per picture costs thread starts. A
// runner serves one decode at a time, so a thread that decodes beside another has its own.
void* SharedRunner(const TJxlLibrary& jxl) {
    thread_local TJxlRunner runner(
        jxl.JxlThreadParallelRunnerCreate(nullptr, jxl.JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    return runner.get();
}

struct Output {
    TBitmap* bitmap = nullptr;
    int channels = 3;
    // More than 8 bits, or high dynamic range: 16-bit rows to the display step (deep_rgb.h).
    bool deep = false;
    TSampleColours colours;
    // Top-down RGB(A) rows as the decoder writes them: its own buffer path is faster than its
    // pixel callback, and the one pass into the bitmap's BGR(A) rows costs little.
    uint8_t* rows = nullptr; // not cleared: the decoder writes every byte
};

// The decoder's rows are kept from one picture to the next (up to a size): on these machines
// writing fresh memory costs more than the pass from them into the bitmap.
class TScratchRows {
public:
    uint8_t* Get(size_t bytes) {
        if (bytes > size_) {
            data_.reset(new uint8_t[bytes]);
            size_ = bytes;
        }
        return data_.get();
    }
    void Trim() {
        if (size_ > kKeep) data_.reset(), size_ = 0;
    }

private:
    static constexpr size_t kKeep = size_t(64) << 20;
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};

TScratchRows& Scratch() {
    thread_local TScratchRows scratch;
    return scratch;
}

void StoreRows(Output& out) {
    const int width = out.bitmap->Width(), channels = out.channels;
    for (int y = 0; y < out.bitmap->Height(); ++y) {
        const uint8_t* in = out.rows + size_t(y) * size_t(width) * size_t(channels);
        uint8_t* row = out.bitmap->ScanLine(y);
        if (channels == 4) {
            for (int x = 0; x < width; ++x, in += 4, row += 4) row[0] = in[2], row[1] = in[1], row[2] = in[0], row[3] = in[3];
        } else {
            for (int x = 0; x < width; ++x, in += 3, row += 3) row[0] = in[2], row[1] = in[1], row[2] = in[0];
        }
    }
}

void StoreDeepRows(Output& out) {
    const int width = out.bitmap->Width();
    TDeepRGBConverter converter(out.colours, out.channels == 4, false, width);
    const auto* rows = reinterpret_cast<const uint16_t*>(out.rows);
    for (int y = 0; y < out.bitmap->Height(); ++y)
        converter.ConvertRow(rows + size_t(y) * size_t(width) * size_t(out.channels), out.bitmap->ScanLine(y));
}

// The colours of a PQ or HLG picture, as H.273 code points, with its intensity target as its
// peak unless that is the format's default of 10000 cd/m², which says nothing.
TSampleColours HDRColours(const JxlColorEncoding& e, const JxlBasicInfo& info) {
    TSampleColours c;
    c.transfer = e.transfer_function == JXL_TRANSFER_FUNCTION_PQ ? 16 : 18;
    switch (e.primaries) {
    case JXL_PRIMARIES_2100: c.primaries = 9; break;
    case JXL_PRIMARIES_P3: c.primaries = e.white_point == JXL_WHITE_POINT_DCI ? 11 : 12; break;
    default: c.primaries = 1; break;
    }
    if (info.intensity_target > 0 && info.intensity_target < 10000) c.peakNits = info.intensity_target;
    return c;
}

bool IsSRGB(const JxlColorEncoding& e) {
    return (e.color_space == JXL_COLOR_SPACE_RGB || e.color_space == JXL_COLOR_SPACE_GRAY) &&
           e.white_point == JXL_WHITE_POINT_D65 &&
           (e.color_space == JXL_COLOR_SPACE_GRAY || e.primaries == JXL_PRIMARIES_SRGB) &&
           e.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

} // namespace

void TJXLImage::Decode(const uint8_t* data, size_t size, TBitmap& out) {
    const TJxlLibrary& jxl = JxlLibrary();
    TJxlDecoder dec(jxl.JxlDecoderCreate(nullptr));
    if (!dec) throw EOutOfMemory("Out of memory");
    if (jxl.JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        jxl.JxlDecoderSetParallelRunner(dec.get(), jxl.JxlThreadParallelRunner, SharedRunner(jxl)) != JXL_DEC_SUCCESS)
        Fail("the decoder could not be set up");
    jxl.JxlDecoderSetKeepOrientation(dec.get(), JXL_FALSE);
    jxl.JxlDecoderSetUnpremultiplyAlpha(dec.get(), JXL_TRUE);
    jxl.JxlDecoderSetInput(dec.get(), data, size);
    jxl.JxlDecoderCloseInput(dec.get());

    JxlBasicInfo info{};
    Output output;
    output.bitmap = &out;
    output.channels = 3;
    struct TrimAfter {
        ~TrimAfter() { Scratch().Trim(); }
    } trim;
    std::shared_ptr<const TColorConverter> colors;
    for (;;) {
        const JxlDecoderStatus status = jxl.JxlDecoderProcessInput(dec.get());
        switch (status) {
        case JXL_DEC_ERROR: Fail("the data is damaged");
        case JXL_DEC_NEED_MORE_INPUT: Fail("the file ends too early");
        case JXL_DEC_BASIC_INFO: {
            if (jxl.JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS) Fail("the header is damaged");
            // The sizes are those before orientation; the decoder turns the picture.
            const bool swap = info.orientation >= JXL_ORIENT_TRANSPOSE;
            const int64_t width = swap ? info.ysize : info.xsize, height = swap ? info.xsize : info.ysize;
            output.channels = info.alpha_bits > 0 ? 4 : 3;
            CheckDecodeSize("JPEG XL", width, height, output.channels * 8);
            out = TBitmap(int(width), int(height), output.channels == 4 ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
            break;
        }
        case JXL_DEC_COLOR_ENCODING: {
            // Colours the decoder makes itself (from XYB) it may as well make in sRGB; a picture
            // that is sRGB already needs no such request (which costs the decoder a slower path).
            JxlColorEncoding original{};
            const bool enumerated = jxl.JxlDecoderGetColorAsEncodedProfile(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                                                           &original) == JXL_DEC_SUCCESS;
            if (enumerated && (original.transfer_function == JXL_TRANSFER_FUNCTION_PQ ||
                               original.transfer_function == JXL_TRANSFER_FUNCTION_HLG)) {
                // High dynamic range: the light in its own encoding, tone-mapped here.
                if (!info.uses_original_profile) jxl.JxlDecoderSetPreferredColorProfile(dec.get(), &original);
                output.deep = true;
                output.colours = HDRColours(original, info);
                break;
            }
            output.deep = info.bits_per_sample > 8;
            if (enumerated && IsSRGB(original)) break;
            JxlColorEncoding srgb{};
            srgb.color_space = info.num_color_channels == 1 ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
            srgb.white_point = JXL_WHITE_POINT_D65;
            srgb.primaries = JXL_PRIMARIES_SRGB;
            srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
            srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
            jxl.JxlDecoderSetPreferredColorProfile(dec.get(), &srgb);
            JxlColorEncoding encoded{};
            if (jxl.JxlDecoderGetColorAsEncodedProfile(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoded) ==
                    JXL_DEC_SUCCESS &&
                IsSRGB(encoded))
                break;
            size_t iccSize = 0;
            if (jxl.JxlDecoderGetICCProfileSize(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &iccSize) ==
                    JXL_DEC_SUCCESS &&
                iccSize > 0 && iccSize <= MaxMetadataBytes) {
                std::vector<uint8_t> icc(iccSize);
                if (jxl.JxlDecoderGetColorAsICCProfile(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, icc.data(),
                                                   icc.size()) == JXL_DEC_SUCCESS) {
                    if (output.deep) output.colours.icc = icc;
                    else colors = TColorConverter::FromICC(icc.data(), icc.size());
                }
            }
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            // Grey pictures come out as RGB too: the decoder widens them.
            const JxlPixelFormat format{uint32_t(output.channels), output.deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8,
                                        JXL_NATIVE_ENDIAN, 0};
            size_t bytes = 0;
            if (jxl.JxlDecoderImageOutBufferSize(dec.get(), &format, &bytes) != JXL_DEC_SUCCESS ||
                bytes != size_t(out.Width()) * size_t(out.Height()) * size_t(output.channels) * (output.deep ? 2 : 1))
                Fail("the pixel layout is not supported");
            output.rows = Scratch().Get(bytes);
            if (jxl.JxlDecoderSetImageOutBuffer(dec.get(), &format, output.rows, bytes) != JXL_DEC_SUCCESS)
                Fail("the pixel layout is not supported");
            break;
        }
        case JXL_DEC_FULL_IMAGE:
        case JXL_DEC_SUCCESS:
            if (out.Empty() || !output.rows) Fail("there are no pixels");
            if (output.deep) StoreDeepRows(output);
            else StoreRows(output);
            // The first frame of an animation is enough.
            if (output.channels == 4) {
                if (HasTranslucentPixels(out)) out.SetAlphaFormat(TAlphaFormat::afDefined);
                else out.SetPixelFormat(TPixelFormat::pf24bit);
            }
            FinishDecode(out, TDecodeFinish{1, colors});
            return;
        default: break;
        }
    }
}

} // namespace zapic
