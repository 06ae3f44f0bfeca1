#include "platform/jpeg_image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/color_profile.h"
#include "platform/decode_finish.h"
#include "platform/exceptions.h"
#include "platform/jpeg_metadata.h"
#include "platform/orientation.h"
#include "platform/stream.h"

namespace zapic {

// libjpeg reports fatal errors by calling error_exit, whose default ends the process. Ours
// jumps back to the setjmp of the running operation, which throws once libjpeg's frames are
// gone. Between a setjmp and the libjpeg calls it guards, no local object with a destructor may
// live (a longjmp would skip it), so every state of an operation sits in one heap object.
namespace {

// Progressive files may carry thousands of tiny scans that cost a full pass each; real ones
// have about ten.
constexpr int MaxScans = 500;
constexpr int RowBatch = 16;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // The data ended early or was corrupt; libjpeg went on as if the missing part were zeros.
    bool damaged;
    char damageMessage[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpWithMessage(j_common_ptr cinfo, const char* text) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "%s", text);
    std::longjmp(err->jump, 1);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (corrupt data, premature end) are counted and otherwise ignored: a damaged file
// shows what could be decoded, as viewers do. A premature end is remembered, to be reported.
void OutputMessage(j_common_ptr) {}

void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    ++cinfo->err->num_warnings;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    // Stray bytes between markers and odd progressions are common in sound files; these are not.
    const int code = cinfo->err->msg_code;
    const bool damage = code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE ||
                        code == JWRN_MUST_RESYNC || code == JWRN_NOT_SEQUENTIAL || code == JWRN_ARITH_BAD_CODE;
    if (damage && !err->damaged) {
        err->damaged = true;
        (*cinfo->err->format_message)(cinfo, err->damageMessage);
    }
}

void CheckScanCount(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MaxScans)
        JumpWithMessage(cinfo, "JPEG file has too many scans");
}

void InitErrors(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = OutputMessage;
    err.pub.emit_message = EmitMessage;
    err.message[0] = 0;
    err.damaged = false;
    err.damageMessage[0] = 0;
}

struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    bool created = false;
    std::vector<uint8_t> cmykRows;
    std::vector<uint8_t> bgrRow; // one row of a part decode, before its kept columns are taken
    // Progress of a decode, read after an error: rows final in the target, scans read whole.
    int rowsDone = 0;
    int completedScans = 0;
    bool outputStarted = false;

    Decoder() {
        InitErrors(err);
        cinfo.err = &err.pub;
        progress.progress_monitor = CheckScanCount;
    }
    ~Decoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
    void Create(const uint8_t* data, size_t size) {
        jpeg_create_decompress(&cinfo);
        created = true;
        cinfo.progress = &progress;
        cinfo.mem->max_memory_to_use = long(TBitmapLimits::MaxPixelBytes);
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    }
};

struct HeaderInfo {
    int width = 0;
    int height = 0;
    int components = 0;
};

void ReadJPEGHeader(std::span<const uint8_t> data, HeaderInfo& info) {
    auto d = std::make_unique<Decoder>();
    if (setjmp(d->err.jump)) throw EInvalidGraphic(d->err.message);
    d->Create(data.data(), data.size());
    jpeg_read_header(&d->cinfo, TRUE);
    info.width = int(d->cinfo.image_width);
    info.height = int(d->cinfo.image_height);
    info.components = d->cinfo.num_components;
}

// Gives the target the size at pf24bit, keeping its pixel memory when it already fits.
void PrepareTarget(TBitmap& target, int width, int height) {
    if (target.PixelFormat() == TPixelFormat::pf24bit && target.Width() == width && target.Height() == height) {
        if (!target.ColorTable().empty()) target.SetColorTable({});
        target.SetTransparent(false);
        return;
    }
    target = TBitmap(width, height, TPixelFormat::pf24bit);
}

// Adobe writes CMYK inverted (0 = full ink); the marker says which convention the file uses.
void CMYKToBGR(const uint8_t* cmyk, uint8_t* bgr, int width, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        bgr[0] = uint8_t((y * k + 127) / 255);
        bgr[1] = uint8_t((m * k + 127) / 255);
        bgr[2] = uint8_t((c * k + 127) / 255);
    }
}

// Reads the rows of the current output pass into the target, batch by batch.
void ReadRows(Decoder& d, TBitmap& target, bool cmyk, const std::function<void(int)>& progress,
              const std::function<void(int)>& rowsDone) {
    const int width = int(d.cinfo.output_width), height = int(d.cinfo.output_height);
    JSAMPROW rows[RowBatch];
    int reported = 0;
    d.outputStarted = true;
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        int y = int(d.cinfo.output_scanline);
        int batch = std::min(RowBatch, height - y);
        for (int i = 0; i < batch; ++i)
            rows[i] = cmyk ? d.cmykRows.data() + size_t(i) * width * 4 : target.ScanLine(y + i);
        int got = int(jpeg_read_scanlines(&d.cinfo, rows, JDIMENSION(batch)));
        if (cmyk)
            for (int i = 0; i < got; ++i) CMYKToBGR(rows[i], target.ScanLine(y + i), width, d.cinfo.saw_Adobe_marker);
        d.rowsDone = y + got;
        if (rowsDone && got > 0) rowsDone(y + got);
        if (progress) {
            int percent = int(int64_t(y + got) * 100 / height);
            if (percent >= reported + 5) {
                reported = percent;
                progress(percent);
            }
        }
    }
}

// Reads the header, gives the target its size and starts the decompression.
void StartDecoder(Decoder& d, std::span<const uint8_t> data, TBitmap& target, bool& cmyk, int scale) {
    d.Create(data.data(), data.size());
    jpeg_read_header(&d.cinfo, TRUE);
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = unsigned(scale);
    cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    d.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    // Files of several scans are read whole into coefficients first, so that a scan that
    // breaks leaves the ones before it to show.
    d.cinfo.buffered_image = jpeg_has_multiple_scans(&d.cinfo);
    jpeg_calc_output_dimensions(&d.cinfo);
    int width = int(d.cinfo.output_width);
    int height = int(d.cinfo.output_height);
    CheckBitmapSize(width, height, 24);
    PrepareTarget(target, width, height);
    if (cmyk) d.cmykRows.resize(size_t(width) * 4 * RowBatch);
    jpeg_start_decompress(&d.cinfo);
    if (int(d.cinfo.output_components) != (cmyk ? 4 : 3))
        JumpWithMessage(reinterpret_cast<j_common_ptr>(&d.cinfo), "Unsupported JPEG colour space");
}

// Takes in the scans of a buffered decode, up to the end or up to scan `last` (0: all).
void ConsumeScans(Decoder& d, int last) {
    for (;;) {
        const int r = jpeg_consume_input(&d.cinfo);
        if (d.cinfo.input_scan_number > MaxScans)
            JumpWithMessage(reinterpret_cast<j_common_ptr>(&d.cinfo), "JPEG file has too many scans");
        if (r == JPEG_SCAN_COMPLETED) {
            d.completedScans = d.cinfo.input_scan_number;
            if (last > 0 && d.completedScans >= last) return;
        }
        if (r == JPEG_REACHED_EOI || r == JPEG_SUSPENDED) return;
    }
}

// Rows the decode did not reach get libjpeg's own fill for missing data: mid grey.
void FillMissingRows(TBitmap& target, int from) {
    for (int y = std::max(from, 0); y < target.Height(); ++y)
        std::memset(target.ScanLine(y), 0x80, size_t(target.Width()) * 3);
}

// Shows the first `scans` scans of a file whose next scan breaks the decode.
std::string DecodeFirstScans(std::span<const uint8_t> data, TBitmap& target, int scans, const std::string& why,
                             const std::function<void(int)>& progress, const std::function<void(int)>& rowsDone,
                             int scale) {
    auto d = std::make_unique<Decoder>();
    bool cmyk = false;
    if (setjmp(d->err.jump)) {
        if (!d->outputStarted || d->rowsDone == 0) throw EInvalidGraphic(why);
        FillMissingRows(target, d->rowsDone);
        if (rowsDone) rowsDone(target.Height());
        return why;
    }
    StartDecoder(*d, data, target, cmyk, scale);
    ConsumeScans(*d, scans);
    jpeg_start_output(&d->cinfo, d->cinfo.input_scan_number);
    ReadRows(*d, target, cmyk, progress, rowsDone);
    jpeg_finish_output(&d->cinfo);
    return why;
}

// Decodes into the target. Returns what damage the data had, empty for none; damage before
// the first row raises EInvalidGraphic.
std::string DecodeJPEG(std::span<const uint8_t> data, TBitmap& target, const std::function<void(int)>& progress,
                       const std::function<void(int)>& rowsDone, int scale = 1) {
    auto d = std::make_unique<Decoder>();
    bool cmyk = false;
    if (setjmp(d->err.jump)) {
        const std::string why = d->err.message;
        if (d->cinfo.buffered_image && !d->outputStarted) {
            if (d->completedScans == 0) throw EInvalidGraphic(why);
            const int scans = d->completedScans;
            d.reset();
            return DecodeFirstScans(data, target, scans, why, progress, rowsDone, scale);
        }
        if (!d->outputStarted || d->rowsDone == 0) throw EInvalidGraphic(why);
        FillMissingRows(target, d->rowsDone);
        if (rowsDone) rowsDone(target.Height());
        return why;
    }
    StartDecoder(*d, data, target, cmyk, scale);
    if (d->cinfo.buffered_image) {
        ConsumeScans(*d, 0);
        jpeg_start_output(&d->cinfo, d->cinfo.input_scan_number);
        ReadRows(*d, target, cmyk, progress, rowsDone);
        jpeg_finish_output(&d->cinfo);
    } else {
        ReadRows(*d, target, cmyk, progress, rowsDone);
    }
    jpeg_finish_decompress(&d->cinfo);
    return d->err.damaged ? std::string(d->err.damageMessage) : std::string();
}

// Decodes the rows top..top+height of a single-scan file, the columns widened by libjpeg to its
// block grid from `left`, `width` wide. Returns the columns decoded (left and width); the target
// holds those columns of the rows asked for.
struct PartDecoded {
    bool done = false; // false when the decoder's crop did not cover the columns wanted
    std::string damage;
};

// Decodes rows [top, top + height) of the columns [keepLeft, keepLeft + keepWidth) into
// `target`, reading [left, left + width) around them: the crop snaps to whole blocks, and the
// columns beside the kept ones give chroma upsampling what it smooths over at the kept edges.
PartDecoded DecodeJPEGPart(std::span<const uint8_t> data, TBitmap& target, int left, int top, int width,
                           int height, int keepLeft, int keepWidth) {
    auto d = std::make_unique<Decoder>();
    auto result = std::make_unique<PartDecoded>();
    if (setjmp(d->err.jump)) throw EInvalidGraphic(d->err.message);
    d->Create(data.data(), data.size());
    jpeg_read_header(&d->cinfo, TRUE);
    if (jpeg_has_multiple_scans(&d->cinfo))
        JumpWithMessage(reinterpret_cast<j_common_ptr>(&d->cinfo), "JPEG part decode needs a single scan");
    const bool cmyk = d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK;
    d->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&d->cinfo);
    if (int(d->cinfo.output_components) != (cmyk ? 4 : 3))
        JumpWithMessage(reinterpret_cast<j_common_ptr>(&d->cinfo), "Unsupported JPEG colour space");
    JDIMENSION x = JDIMENSION(left), w = JDIMENSION(width);
    jpeg_crop_scanline(&d->cinfo, &x, &w);
    if (int(x) > keepLeft || int64_t(x) + w < int64_t(keepLeft) + keepWidth) {
        jpeg_abort_decompress(&d->cinfo);
        return std::move(*result);
    }
    CheckBitmapSize(keepWidth, height, 24);
    PrepareTarget(target, keepWidth, height);
    d->bgrRow.resize(size_t(w) * 3);
    if (cmyk) d->cmykRows.resize(size_t(w) * 4);
    if (top > 0 && jpeg_skip_scanlines(&d->cinfo, JDIMENSION(top)) != JDIMENSION(top))
        JumpWithMessage(reinterpret_cast<j_common_ptr>(&d->cinfo), "JPEG data ended before the part");
    d->outputStarted = true;
    const size_t skipped = size_t(keepLeft - int(x)) * 3;
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = cmyk ? d->cmykRows.data() : d->bgrRow.data();
        if (jpeg_read_scanlines(&d->cinfo, &row, 1) != 1) {
            FillMissingRows(target, y);
            break;
        }
        if (cmyk) CMYKToBGR(row, d->bgrRow.data(), int(w), d->cinfo.saw_Adobe_marker);
        std::memcpy(target.ScanLine(y), d->bgrRow.data() + skipped, size_t(keepWidth) * 3);
    }
    if (d->err.damaged) result->damage = d->err.damageMessage;
    // The rows below the part are not wanted.
    jpeg_abort_decompress(&d->cinfo);
    result->done = true;
    return std::move(*result);
}

struct Encoder {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    jpeg_destination_mgr dest{};
    bool created = false;
    std::vector<uint8_t> out;
    uint8_t buffer[1 << 16];

    Encoder() {
        InitErrors(err);
        cinfo.err = &err.pub;
        dest.init_destination = Init;
        dest.empty_output_buffer = Empty;
        dest.term_destination = Term;
    }
    ~Encoder() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
    static Encoder* Of(j_compress_ptr cinfo) { return static_cast<Encoder*>(cinfo->client_data); }
    static void Init(j_compress_ptr cinfo) {
        Encoder* e = Of(cinfo);
        e->dest.next_output_byte = e->buffer;
        e->dest.free_in_buffer = sizeof e->buffer;
    }
    // Called from inside libjpeg: a C++ exception must not cross its frames.
    static void Flush(j_compress_ptr cinfo, size_t count) {
        Encoder* e = Of(cinfo);
        bool ok = true;
        try {
            e->out.insert(e->out.end(), e->buffer, e->buffer + count);
        } catch (...) {
            ok = false;
        }
        if (!ok) JumpWithMessage(reinterpret_cast<j_common_ptr>(cinfo), "Out of memory while compressing JPEG");
    }
    static boolean Empty(j_compress_ptr cinfo) {
        Flush(cinfo, sizeof Of(cinfo)->buffer);
        Init(cinfo);
        return TRUE;
    }
    static void Term(j_compress_ptr cinfo) { Flush(cinfo, sizeof Of(cinfo)->buffer - Of(cinfo)->dest.free_in_buffer); }
};

std::vector<uint8_t> EncodeJPEG(const TBitmap& source, J_COLOR_SPACE inSpace, int inComponents, int quality,
                                bool grayscale, bool progressive) {
    auto e = std::make_unique<Encoder>();
    if (setjmp(e->err.jump)) throw EInvalidGraphic(e->err.message);
    jpeg_create_compress(&e->cinfo);
    e->created = true;
    e->cinfo.client_data = e.get();
    e->cinfo.dest = &e->dest;
    e->cinfo.image_width = JDIMENSION(source.Width());
    e->cinfo.image_height = JDIMENSION(source.Height());
    e->cinfo.input_components = inComponents;
    e->cinfo.in_color_space = inSpace;
    jpeg_set_defaults(&e->cinfo);
    jpeg_set_quality(&e->cinfo, quality, TRUE);
    if (grayscale) jpeg_set_colorspace(&e->cinfo, JCS_GRAYSCALE);
    if (progressive) jpeg_simple_progression(&e->cinfo);
    jpeg_start_compress(&e->cinfo, TRUE);
    JSAMPROW rows[RowBatch];
    int height = source.Height();
    while (e->cinfo.next_scanline < e->cinfo.image_height) {
        int y = int(e->cinfo.next_scanline);
        int batch = std::min(RowBatch, height - y);
        for (int i = 0; i < batch; ++i) rows[i] = const_cast<JSAMPROW>(source.ScanLine(y + i));
        jpeg_write_scanlines(&e->cinfo, rows, JDIMENSION(batch));
    }
    jpeg_finish_compress(&e->cinfo);
    return std::move(e->out);
}

} // namespace

TJPEGImage::TJPEGImage() = default;

TJPEGImage::~TJPEGImage() {
    // A decode on a worker stops at its next band of rows; it must be out before the data goes.
    abandoned_ = true;
    std::lock_guard<std::mutex> wait(decoding_);
}

void TJPEGImage::SetCompressionQuality(int value) { quality_ = std::clamp(value, 1, 100); }

void TJPEGImage::FreeBitmap() { bitmap_.reset(); }

void TJPEGImage::ReadHeader() {
    HeaderInfo info;
    ReadJPEGHeader(data_, info);
    CheckBitmapSize(info.width, info.height, 24);
    TJPEGMetadata meta = ReadJPEGMetadata(data_.data(), data_.size());
    const bool swap = OrientationSwapsAxes(meta.orientation);
    width_ = swap ? info.height : info.width;
    height_ = swap ? info.width : info.height;
    components_ = info.components;
    orientation_ = meta.orientation;
    icc_ = std::move(meta.icc);
}

void TJPEGImage::DecodeInto(TBitmap& target, const std::function<void(int)>& rowsDone) const {
    if (data_.empty()) throw EInvalidGraphic("JPEG image is empty");
    auto* self = const_cast<TJPEGImage*>(this);
    self->Progress(TProgressStage::psStarting, 0, false, TRect{}, "");
    try {
        std::function<void(int)> report;
        if (OnProgress)
            report = [self](int percent) {
                self->Progress(TProgressStage::psRunning, uint8_t(percent), false, TRect{}, "");
            };
        TDecodeFinish finish{orientation_, TColorConverter::FromICC(icc_.data(), icc_.size())};
        DecodeFinished(target, finish, rowsDone, [&](TBitmap& stored, const TRowsDone& rows) {
            damage_ = DecodeJPEG(data_, stored, report, rows);
        });
    } catch (...) {
        self->Progress(TProgressStage::psEnding, 0, false, TRect{}, "");
        throw;
    }
    target.NotifyChanged();
    self->Progress(TProgressStage::psEnding, 100, false, TRect{}, "");
}

void TJPEGImage::DIBNeeded() const {
    std::lock_guard<std::mutex> hold(decoding_);
    if (bitmap_ || data_.empty()) return;
    auto bitmap = std::make_unique<TBitmap>();
    DecodeInto(*bitmap, [this](int) {
        if (abandoned_) throw EAbort("JPEG decode given up");
    });
    bitmap_ = std::move(bitmap);
}

void TJPEGImage::StopDecode() const {
    abandoned_ = true;
    { std::lock_guard<std::mutex> wait(decoding_); }
    abandoned_ = false;
}

bool TJPEGImage::Decoded() const {
    std::lock_guard<std::mutex> hold(decoding_);
    return bitmap_ != nullptr;
}

int TJPEGImage::ReducedScale(int width, int height) const {
    for (int scale : {8, 4, 2})
        if ((width_ + scale - 1) / scale >= width && (height_ + scale - 1) / scale >= height) return scale;
    return 1;
}

void TJPEGImage::DecodeScaledInto(TBitmap& target, int scale) const {
    if (data_.empty()) throw EInvalidGraphic("JPEG image is empty");
    if (scale != 1 && scale != 2 && scale != 4 && scale != 8) throw EInvalidGraphicOperation("Unsupported JPEG scale");
    TDecodeFinish finish{orientation_, TColorConverter::FromICC(icc_.data(), icc_.size())};
    DecodeFinished(target, finish, {}, [&](TBitmap& stored, const TRowsDone& rows) {
        DecodeJPEG(data_, stored, {}, rows, scale);
    });
    target.NotifyChanged();
}

TRect TJPEGImage::DecodePartInto(TBitmap& target, TRect part) const {
    part = IntersectRects(part, Rect(0, 0, width_, height_));
    if (data_.empty() || part.IsEmpty() || orientation_ != 1) return {};
    // Chroma upsampling smooths over the neighbouring columns, which a decode cut at the part's
    // edges does not have: a margin of two blocks is decoded beside the part and dropped.
    constexpr int Margin = 32;
    const int left = std::max(part.Left - Margin, 0), right = std::min(part.Right + Margin, width_);
    TBitmap decoded;
    try {
        if (!DecodeJPEGPart(data_, decoded, left, part.Top, right - left, part.Height(), part.Left, part.Width()).done)
            return {};
    } catch (const EInvalidGraphic&) {
        return {};
    }
    if (auto colors = TColorConverter::FromICC(icc_.data(), icc_.size())) colors->Convert(decoded);
    target = std::move(decoded);
    target.NotifyChanged();
    return part;
}

const TBitmap& TJPEGImage::Bitmap() const {
    DIBNeeded();
    if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
    return *bitmap_;
}

std::vector<uint8_t> TJPEGImage::Encode(const TBitmap& source) const {
    if (source.Width() == 0 || source.Height() == 0) throw EInvalidGraphic("JPEG image is empty");
    switch (source.PixelFormat()) {
    case TPixelFormat::pf24bit: return EncodeJPEG(source, JCS_EXT_BGR, 3, quality_, grayscale_, progressive_);
    case TPixelFormat::pf32bit: return EncodeJPEG(source, JCS_EXT_BGRX, 4, quality_, grayscale_, progressive_);
    default: {
        TBitmap converted(source);
        converted.SetPixelFormat(TPixelFormat::pf24bit);
        return EncodeJPEG(converted, JCS_EXT_BGR, 3, quality_, grayscale_, progressive_);
    }
    }
}

void TJPEGImage::Compress() {
    const TBitmap& source = Bitmap();
    const std::vector<uint8_t> encoded = Encode(source);
    data_.assign(encoded.begin(), encoded.end());
    components_ = grayscale_ ? 1 : 3;
    orientation_ = 1;
    icc_.clear();
}

void TJPEGImage::JPEGNeeded() const {
    if (!data_.empty() || !bitmap_) return;
    const std::vector<uint8_t> encoded = Encode(*bitmap_);
    data_.assign(encoded.begin(), encoded.end());
    components_ = grayscale_ ? 1 : 3;
}

void TJPEGImage::Assign(const TPersistent& source) {
    if (auto* jpeg = dynamic_cast<const TJPEGImage*>(&source)) {
        if (jpeg == this) return;
        std::lock_guard<std::mutex> hold(jpeg->decoding_);
        data_ = jpeg->data_;
        bitmap_ = jpeg->bitmap_ ? std::make_unique<TBitmap>(*jpeg->bitmap_) : nullptr;
        width_ = jpeg->width_;
        height_ = jpeg->height_;
        damage_ = jpeg->damage_;
        components_ = jpeg->components_;
        orientation_ = jpeg->orientation_;
        icc_ = jpeg->icc_;
        quality_ = jpeg->quality_;
        grayscale_ = jpeg->grayscale_;
        progressive_ = jpeg->progressive_;
        Changed();
        return;
    }
    if (auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        auto copy = std::make_unique<TBitmap>(*bitmap);
        data_.clear();
        bitmap_ = std::move(copy);
        damage_.clear();
        width_ = bitmap_->Width();
        height_ = bitmap_->Height();
        components_ = 0;
        orientation_ = 1;
        icc_.clear();
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

bool TJPEGImage::AssignTo(TPersistent& destination) const {
    auto* bitmap = dynamic_cast<TBitmap*>(&destination);
    if (!bitmap) return TGraphic::AssignTo(destination);
    std::lock_guard<std::mutex> hold(decoding_);
    if (bitmap_) {
        *bitmap = *bitmap_;
    } else if (!data_.empty()) {
        DecodeInto(*bitmap);
    } else {
        *bitmap = TBitmap();
    }
    return true;
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) const {
    if (Empty()) return;
    Bitmap().Draw(canvas, rect);
}

void TJPEGImage::LoadFromStream(TStream& stream) {
    int64_t size = stream.Size() - stream.Position();
    if (size <= 0) throw EInvalidGraphic("JPEG image is empty");
    if (size > TBitmapLimits::MaxPixelBytes) throw EOutOfResources("JPEG file is too large");
    // Not zeroed first: the pages are touched once, by the read.
    TPixelBlock bytes(static_cast<size_t>(size));
    stream.ReadBuffer(bytes.data(), size);
    TakeData(std::move(bytes));
}

void TJPEGImage::LoadFromBlock(TPixelBlock bytes) {
    if (bytes.empty()) throw EInvalidGraphic("JPEG image is empty");
    if (int64_t(bytes.size()) > TBitmapLimits::MaxPixelBytes) throw EOutOfResources("JPEG file is too large");
    TakeData(std::move(bytes));
}

TPictureWarnings TJPEGImage::Warnings() const {
    if (damage_.empty()) return {};
    return {{TWarningKind::Damaged, damage_}};
}

void TJPEGImage::TakeData(TPixelBlock bytes) {
    TPixelBlock previous = std::move(data_);
    data_ = std::move(bytes);
    try {
        ReadHeader();
    } catch (...) {
        data_ = std::move(previous);
        throw;
    }
    FreeBitmap();
    damage_.clear();
    Changed();
}

void TJPEGImage::SaveToStream(TStream& stream) const {
    JPEGNeeded();
    if (data_.empty()) throw EInvalidGraphic("JPEG image is empty");
    stream.WriteBuffer(data_.data(), int64_t(data_.size()));
}

} // namespace zapic
