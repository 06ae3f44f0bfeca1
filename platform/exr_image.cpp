/*
 * Decodes an OpenEXR picture held in memory into a TBitmap through the OpenEXRCore functions that
 * ExrLibrary resolves. Source lets the library's read callbacks copy from the caller's buffer and
 * keeps the first error message, which Decoder::Check puts into any exception it throws. Decode
 * picks the first scanline or tiled part and maps its channels with ChooseChannels. It then
 * decodes every chunk into one float plane per chosen channel, turns premultiplied colour into
 * straight colour, measures the peak and tone-maps each row to 8 bits. The peak waits in
 * pendingPeak_ until Decoded publishes it.
 */
#include "platform/exr_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/decode_limits.h"
#include "platform/exceptions.h"
#include "platform/exr_library.h"
#include "platform/hdr_tone_map.h"

namespace zapic {

namespace {

// The file in memory and the first message the library gave.
struct Source {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    std::string error;
};

// Read callback: copies up to size bytes from offset and returns the count. A read at or past the
// end returns 0, and one that crosses the end is cut short: 100 bytes asked at offset 950 of a
// 1000-byte buffer copies 50.
int64_t ReadBytes(exr_const_context_t, void* user, void* buffer, uint64_t size, uint64_t offset,
                  exr_stream_error_func_ptr_t) {
    const auto* s = static_cast<const Source*>(user);
    if (offset >= s->size) return 0;
    const uint64_t n = std::min(size, s->size - offset);
    std::memcpy(buffer, s->data + offset, size_t(n));
    return int64_t(n);
}

// Size callback: the whole buffer length, so the library can check offsets against it.
int64_t FileSize(exr_const_context_t, void* user) { return int64_t(static_cast<const Source*>(user)->size); }

// Keeps only the first non-null message for each Source, and Check later prefers it to the
// library's generic text. Without a context or user data the message is dropped.
void OnError(exr_const_context_t ctxt, exr_result_t, const char* message) {
    void* user = nullptr;
    if (!ctxt || ExrLibrary().exr_get_user_data(ctxt, &user) != EXR_ERR_SUCCESS || !user) return;
    auto* s = static_cast<Source*>(user);
    if (s->error.empty() && message) s->error = message;
}

// Lets Context release the library context with exr_finish on every exit, including a throw;
// unique_ptr skips the deleter when the pointer is null.
struct ContextCloser {
    void operator()(exr_context_t c) const { ExrLibrary().exr_finish(&c); }
};
using Context = std::unique_ptr<std::remove_pointer_t<exr_context_t>, ContextCloser>;

// Owns one part's decode pipeline. The first chunk initializes it, each later chunk updates the
// same pipeline, and the destructor destroys it only if it was initialized. source_ is a
// reference, so the Source must outlive the Decoder.
class Decoder {
public:
    Decoder(exr_context_t ctxt, int part, const Source& source) : ctxt_(ctxt), part_(part), source_(source) {}
    ~Decoder() {
        if (started_) ExrLibrary().exr_decoding_destroy(ctxt_, &pipeline_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Returns the pipeline so the caller can set every channel's destination before Run.
    exr_decode_pipeline_t& Start(const exr_chunk_info_t& chunk) {
        const TExrLibrary& exr = ExrLibrary();
        if (!started_) {
            Check(exr.exr_decoding_initialize(ctxt_, part_, &chunk, &pipeline_));
            started_ = true;
        } else {
            Check(exr.exr_decoding_update(ctxt_, part_, &chunk, &pipeline_));
        }
        return pipeline_;
    }

    void Run() {
        const TExrLibrary& exr = ExrLibrary();
        // Routines are chosen again for each chunk, after its destinations are set, because they
        // depend on those settings.
        Check(exr.exr_decoding_choose_default_routines(ctxt_, part_, &pipeline_));
        Check(exr.exr_decoding_run(ctxt_, part_, &pipeline_));
    }

    // Out of memory becomes EOutOfMemory. Any other failure becomes EInvalidGraphic, worded with
    // the OnError message if one arrived, otherwise with the library's default text for the code.
    void Check(exr_result_t result) const {
        if (result == EXR_ERR_SUCCESS) return;
        if (result == EXR_ERR_OUT_OF_MEMORY) throw EOutOfMemory("Out of memory");
        const std::string why = source_.error.empty() ? ExrLibrary().exr_get_default_error_message(result) : source_.error;
        throw EInvalidGraphic("OpenEXR image is not valid: " + why);
    }

private:
    exr_context_t ctxt_;
    int part_;
    const Source& source_;
    exr_decode_pipeline_t pipeline_{};
    bool started_ = false;
};

[[noreturn]] void Fail(const std::string& why) { throw EInvalidGraphic("OpenEXR image is not valid: " + why); }

// Which channels become red, green, blue and alpha: their index in the part's list, -1 for
// none. A grey picture has red only.
struct Channels {
    int red = -1, green = -1, blue = -1, alpha = -1;
    bool Grey() const { return green < 0; }
};

// Tries R, G and B (with A if present), then Y (with A), then the first layer with .B, .R and .G,
// then a lone channel of any name shown grey; anything else fails. For "diffuse.B" the layer is
// "diffuse.", so it looks up "diffuse.R", "diffuse.G" and "diffuse.A".
Channels ChooseChannels(const exr_attr_chlist_t& list) {
    auto find = [&](const std::string& name) {
        for (int i = 0; i < list.num_channels; ++i)
            if (list.entries[i].name.str && name == list.entries[i].name.str) return i;
        return -1;
    };
    Channels c;
    c.red = find("R"), c.green = find("G"), c.blue = find("B");
    if (c.red >= 0 && c.green >= 0 && c.blue >= 0) {
        c.alpha = find("A");
        return c;
    }
    // A Y channel leaves green at -1, so Grey() makes it fill all three colours.
    if (int y = find("Y"); y >= 0) return {y, -1, -1, find("A")};
    // The first layer with all three colours (the list is sorted by name).
    for (int i = 0; i < list.num_channels; ++i) {
        const std::string name = list.entries[i].name.str ? list.entries[i].name.str : "";
        // Needs at least one character before ".B", so a bare ".B" is not taken as a layer.
        if (name.size() < 3 || name.compare(name.size() - 2, 2, ".B") != 0) continue;
        const std::string layer = name.substr(0, name.size() - 1);
        const int r = find(layer + "R"), g = find(layer + "G");
        if (r >= 0 && g >= 0) return {r, g, i, find(layer + "A")};
    }
    if (list.num_channels == 1) return {0, -1, -1, -1};
    Fail("it has no R, G and B or Y channels");
}

} // namespace

void TEXRImage::Decode(const uint8_t* data, size_t size, TBitmap& out) {
    const TExrLibrary& exr = ExrLibrary();
    // On the heap, so the address passed as user_data stays fixed while the context uses it.
    auto source = std::make_unique<Source>();
    source->data = data;
    source->size = size;
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = OnError;
    init.user_data = source.get();
    init.read_fn = ReadBytes;
    init.size_fn = FileSize;
    // The library rejects windows and tiles wider or taller than the bitmap limit before any
    // buffer is made.
    init.max_image_width = init.max_image_height = TBitmapLimits::MaxDimension;
    init.max_tile_width = init.max_tile_height = TBitmapLimits::MaxDimension;
    exr_context_t raw = nullptr;
    const exr_result_t opened = exr.exr_start_read(&raw, "picture", &init);
    // Wrapped before the result is checked, so the context is finished even when opening failed.
    Context ctxt(raw);
    // Used only for Check; it never starts a pipeline, so its destructor does nothing.
    const Decoder checker(raw, 0, *source);
    checker.Check(opened);

    int parts = 0;
    checker.Check(exr.exr_get_count(raw, &parts));
    int part = -1;
    exr_storage_t storage = EXR_STORAGE_SCANLINE;
    // The loop stops at the first part whose storage is scanline or tiled, so storage keeps that
    // part's value. Deep parts and parts whose storage cannot be read are skipped.
    for (int p = 0; p < parts && part < 0; ++p)
        if (exr.exr_get_storage(raw, p, &storage) == EXR_ERR_SUCCESS &&
            (storage == EXR_STORAGE_SCANLINE || storage == EXR_STORAGE_TILED))
            part = p;
    if (part < 0) Fail("deep pictures are not supported");

    exr_attr_box2i_t window;
    checker.Check(exr.exr_get_data_window(raw, part, &window));
    // Window bounds are inclusive and taken in 64 bits so extreme values cannot overflow: min.x 0
    // and max.x 1919 give width 1920.
    const int64_t width = int64_t(window.max.x) - window.min.x + 1, height = int64_t(window.max.y) - window.min.y + 1;
    const exr_attr_chlist_t* list = nullptr;
    checker.Check(exr.exr_get_channels(raw, part, &list));
    if (!list) Fail("the channel list is missing");
    const Channels chosen = ChooseChannels(*list);
    const bool alpha = chosen.alpha >= 0;
    // The first check covers the 8-bit bitmap, 24 or 32 bits a pixel. The second covers the float
    // planes at 32 bits a channel: RGBA needs 128 bits a pixel, grey with alpha 64.
    CheckDecodeSize("OpenEXR", width, height, alpha ? 32 : 24);
    // The light is kept as floats, each channel read, until it has been measured.
    CheckDecodeSize("OpenEXR", width, height, 32 * ((chosen.Grey() ? 1 : 3) + (alpha ? 1 : 0)));
    // Each plane holds one sample per pixel, so a channel sampled less often cannot be placed in
    // one.
    for (int i : {chosen.red, chosen.green, chosen.blue, chosen.alpha})
        if (i >= 0 && (list->entries[i].x_sampling != 1 || list->entries[i].y_sampling != 1))
            Fail("subsampled channels are not supported");

    // One plane of floats per channel read, as the library's unpacking expects them.
    const int planeCount = (chosen.Grey() ? 1 : 3) + (alpha ? 1 : 0);
    const size_t planeSize = size_t(width) * size_t(height);
    // Plane order is 0 red (or grey), 1 green, 2 blue, and alpha last; for grey with alpha, alpha
    // is plane 1.
    std::vector<std::vector<float>> planes(static_cast<size_t>(planeCount), std::vector<float>(planeSize));
    Decoder decoder(raw, part, *source);
    std::vector<float> unused;
    // left and top are offsets from the data window's corner, in pixels.
    auto decodeChunk = [&](const exr_chunk_info_t& chunk, int64_t left, int64_t top) {
        // Keeps every destination pointer and stride written below inside the planes.
        if (left < 0 || top < 0 || chunk.width <= 0 || chunk.height <= 0 || left + chunk.width > width ||
            top + chunk.height > height)
            Fail("a block lies outside the picture");
        // A block may unpack to no more than DecoderMemoryCap, nor more than the larger of 64 MiB
        // and all the planes together. For 1000 by 1000 RGB the planes take 12,000,000 bytes, so
        // the bound is 64 MiB unless the cap is lower.
        const int64_t ours = int64_t(planeSize * sizeof(float)) * planeCount;
        if (chunk.unpacked_size > uint64_t(std::min<int64_t>(DecoderMemoryCap(), std::max<int64_t>(int64_t(64) << 20, ours))))
            Fail("a block is larger than the picture");
        exr_decode_pipeline_t& p = decoder.Start(chunk);
        // Every channel gets a place to go: OpenEXRCore 3.1's unpacking of some compressions
        // writes through the pointer of a channel left out. Those not shown share a scratch plane.
        unused.resize(size_t(chunk.width) * size_t(chunk.height));
        // Pipeline channels are matched by the same index that ChooseChannels returned from the
        // part's channel list.
        for (int16_t c = 0; c < p.channel_count; ++c) {
            exr_coding_channel_info_t& ch = p.channels[c];
            int plane = -1;
            if (c == chosen.red) plane = 0;
            else if (c == chosen.green) plane = 1;
            else if (c == chosen.blue) plane = 2;
            else if (c == chosen.alpha) plane = planeCount - 1;
            // A channel with no samples in this chunk gets no destination.
            if (ch.height == 0 || ch.width == 0) {
                ch.decode_to_ptr = nullptr;
                continue;
            }
            if (plane < 0) {
                ch.decode_to_ptr = reinterpret_cast<uint8_t*>(unused.data());
                // The scratch plane is chunk-sized, so its rows are the chunk's width. Real planes
                // step by the whole picture's width.
                ch.user_line_stride = int32_t(size_t(chunk.width) * sizeof(float));
            } else {
                // Points at the block's corner inside the plane: a tile at left 64, top 128 in a
                // picture 500 wide starts at element 128 × 500 + 64 = 64064.
                ch.decode_to_ptr = reinterpret_cast<uint8_t*>(planes[size_t(plane)].data() + size_t(top) * size_t(width) + size_t(left));
                ch.user_line_stride = int32_t(size_t(width) * sizeof(float));
            }
            // Every channel is unpacked as packed 32-bit floats, whatever its type in the file.
            ch.user_pixel_stride = int32_t(sizeof(float));
            ch.user_data_type = EXR_PIXEL_FLOAT;
            ch.user_bytes_per_element = sizeof(float);
        }
        decoder.Run();
    };

    // One chunk is read at each y stepped by the block height. top comes from the chunk's own
    // start_y, so a chunk that starts elsewhere still lands correctly. With min.y -10 and 16
    // lines, y is -10, 6, 22, and so on.
    if (storage == EXR_STORAGE_SCANLINE) {
        int32_t lines = 0;
        checker.Check(exr.exr_get_scanlines_per_chunk(raw, part, &lines));
        if (lines < 1) Fail("the scanline blocks have no height");
        for (int64_t y = window.min.y; y <= window.max.y; y += lines) {
            exr_chunk_info_t chunk;
            checker.Check(exr.exr_read_scanline_chunk_info(raw, part, int(y), &chunk));
            decodeChunk(chunk, 0, int64_t(chunk.start_y) - window.min.y);
        }
    } else {
        uint32_t tileWidth = 0, tileHeight = 0;
        exr_tile_level_mode_t levels;
        exr_tile_round_mode_t round;
        checker.Check(exr.exr_get_tile_descriptor(raw, part, &tileWidth, &tileHeight, &levels, &round));
        if (tileWidth == 0 || tileHeight == 0) Fail("the tiles have no size");
        // Tile counts round up: width 1000 in 64-wide tiles gives 16 across. Only level 0,0 is
        // read.
        const int64_t across = (width + tileWidth - 1) / tileWidth, down = (height + tileHeight - 1) / tileHeight;
        for (int64_t ty = 0; ty < down; ++ty)
            for (int64_t tx = 0; tx < across; ++tx) {
                exr_chunk_info_t chunk;
                checker.Check(exr.exr_read_tile_chunk_info(raw, part, int(tx), int(ty), 0, 0, &chunk));
                decodeChunk(chunk, tx * tileWidth, ty * tileHeight);
            }
    }

    // Straight colours and the brightest light.
    const float* colour[3] = {planes[0].data(), planes[chosen.Grey() ? 0 : 1].data(), planes[chosen.Grey() ? 0 : 2].data()};
    float peak = 0;
    // Divides colour by alpha only when alpha lies strictly between 0 and 1: colour 0.4 at alpha
    // 0.5 becomes 0.8. Zero and full alpha leave colour as it is.
    if (alpha) {
        float* a = planes.back().data();
        for (size_t i = 0; i < planeSize; ++i)
            if (a[i] > 0 && a[i] < 1)
                for (int c = 0; c < planeCount - 1; ++c) planes[size_t(c)][i] /= a[i];
    }
    // The peak covers the colour planes only, after the division, and skips NaN and infinity. It
    // starts at 0, so an all-negative picture gives 0.
    for (int c = 0; c < planeCount - (alpha ? 1 : 0); ++c)
        for (float v : planes[size_t(c)])
            if (std::isfinite(v)) peak = std::max(peak, v);

    THDRSource hdr;
    hdr.transfer = THDRTransfer::Linear;
    hdr.peakNits = peak;
    exr_attr_chromaticities_t chroma;
    // File primaries are used only when every y coordinate is positive; otherwise hdr.primaries
    // keeps its default.
    if (exr.exr_attr_get_chromaticities(raw, part, "chromaticities", &chroma) == EXR_ERR_SUCCESS && chroma.red_y > 0 &&
        chroma.green_y > 0 && chroma.blue_y > 0 && chroma.white_y > 0)
        hdr.primaries = {chroma.red_x, chroma.red_y, chroma.green_x, chroma.green_y,
                         chroma.blue_x, chroma.blue_y, chroma.white_x, chroma.white_y};
    const THDRToSDR toSDR(hdr);

    out = TBitmap(int(width), int(height), alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    if (alpha) out.SetAlphaFormat(TAlphaFormat::afDefined);
    const int outStep = alpha ? 4 : 3;
    // Interleaves the planes into RGB floats for each row, the layout ConvertRow takes with a step
    // of 3.
    std::vector<float> row(size_t(width) * 3);
    for (int64_t y = 0; y < height; ++y) {
        const size_t first = size_t(y) * size_t(width);
        for (int64_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + size_t(c)] = colour[c][first + size_t(x)];
        uint8_t* line = out.ScanLine(int(y));
        // Writes outStep bytes a pixel; with alpha, the fourth byte of each pixel is filled just
        // after.
        toSDR.ConvertRow(row.data(), 3, int(width), line, outStep);
        if (alpha) {
            const float* a = planes.back().data() + first;
            // Rounds and clamps alpha: 0.5 gives 128, 1 or more gives 255, and 0, negatives or NaN
            // give 0.
            for (int64_t x = 0; x < width; ++x) line[x * 4 + 3] = a[x] > 0 ? (a[x] < 1 ? uint8_t(a[x] * 255 + 0.5f) : 255) : 0;
        }
    }
    // Published only by Decoded, so a Decode that throws leaves Peak() as it was.
    pendingPeak_ = peak;
}

} // namespace zapic
