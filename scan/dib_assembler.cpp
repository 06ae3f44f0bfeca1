/*
 * Assembles the frames a SANE device sends into a packed DIB. BeginFrame checks each frame's
 * parameters and, on a page's first frame, fixes the width, height and DIB bit count. Add cuts the
 * byte stream into lines of bytes_per_line and converts each line into its DIB row. EndFrame
 * records which colour the frame carried. A page is either one grey or RGB frame, or the red,
 * green and blue frames of a three-pass scan, each filling one byte of every 24-bit pixel.
 * TakePage hands the page over and resets the assembler.
 */
#include "scan/dib_assembler.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/exceptions.h"

namespace zapic {

namespace {

// Flags gathered in channelsSeen_; kWhole marks a grey or RGB frame, which makes a page by itself.
constexpr unsigned kRed = 1, kGreen = 2, kBlue = 4, kWhole = 8;
// More padding than this on a line is no scanner's: refuse it rather than allocate it.
constexpr int64_t kMaxLinePadding = 1 << 16;

[[noreturn]] void Refuse(const std::string& what) { throw EInvalidGraphic("Scanned image is not valid: " + what); }

unsigned ChannelBit(SANE_Frame format) {
    switch (format) {
    case SANE_FRAME_RED: return kRed;
    case SANE_FRAME_GREEN: return kGreen;
    case SANE_FRAME_BLUE: return kBlue;
    default: return kWhole;
    }
}

// Offset of a colour in a DIB pixel (blue, green, red).
int DibOffset(SANE_Frame format) {
    switch (format) {
    case SANE_FRAME_RED: return 2;
    case SANE_FRAME_GREEN: return 1;
    default: return 0;
    }
}

inline uint8_t High(const uint8_t* sample) {
    uint16_t v;
    std::memcpy(&v, sample, 2); // 16-bit samples come in the machine's own byte order
    return uint8_t(v >> 8);
}

inline bool Bit(const uint8_t* in, int64_t index) { return (in[index >> 3] >> (7 - (index & 7))) & 1; }

} // namespace

void TDibAssembler::BeginFrame(const SANE_Parameters& p) {
    if (inFrame_) Refuse("a frame began before the last one ended");
    // Devices send formats beyond the enumeration (JPEG, infrared, ...): read it as a number.
    static_assert(sizeof(SANE_Frame) == sizeof(int));
    // The format is copied out as an int so that codes outside the enumeration can be compared and
    // reported.
    int code = 0;
    std::memcpy(&code, &p.format, sizeof code);
    if (code != SANE_FRAME_GRAY && code != SANE_FRAME_RGB && code != SANE_FRAME_RED && code != SANE_FRAME_GREEN &&
        code != SANE_FRAME_BLUE)
        Refuse("frame format " + std::to_string(code) + " is not supported");
    const SANE_Frame format = p.format;
    if (p.depth != 1 && p.depth != 8 && p.depth != 16) Refuse(std::to_string(p.depth) + " bits per sample");
    if (p.pixels_per_line <= 0 || p.pixels_per_line > TBitmapLimits::MaxDimension)
        Refuse(std::to_string(p.pixels_per_line) + " pixels per line");
    // -1 is SANE's unknown height, where lines are read until the frame ends; 0 and other negative
    // values are refused.
    if (p.lines == 0 || p.lines < -1 || p.lines > TBitmapLimits::MaxDimension)
        Refuse(std::to_string(p.lines) + " lines");
    const int channels = format == SANE_FRAME_RGB ? 3 : 1;
    // The bytes a line needs without padding, rounded up. For example, 100 RGB pixels at 16 bits
    // need (100*3*16+7)/8 = 600 bytes, and 10 grey pixels at 1 bit need 2.
    const int64_t needed = (int64_t(p.pixels_per_line) * channels * p.depth + 7) / 8;
    if (p.bytes_per_line < needed || p.bytes_per_line > needed + kMaxLinePadding)
        Refuse(std::to_string(p.bytes_per_line) + " bytes per line for " + std::to_string(p.pixels_per_line) +
               " pixels");

    const unsigned channel = ChannelBit(format);
    if (!pageStarted_) {
        width_ = p.pixels_per_line;
        lines_ = p.lines;
        // Grey stays 1-bit at depth 1 and becomes 8-bit at depth 8 or 16. Every colour frame, even
        // at 1 bit, becomes 24-bit BGR.
        bits_ = format == SANE_FRAME_GRAY ? (p.depth == 1 ? 1 : 8) : 24;
        rowBytes_ = DIBRowBytes(width_, bits_);
        if (lines_ > 0) {
            dib_ = MakePackedDib(width_, lines_, bits_);
        } else {
            // With an unknown height only the width is checked now; Row checks each row again as
            // it grows.
            CheckBitmapSize(width_, 1, bits_);
            rows_.clear();
        }
        rowsGrown_ = 0;
        pageStarted_ = true;
    } else {
        // Later frames of a page are the remaining colours of a three-pass scan, of the same size.
        if (channel == kWhole || (channelsSeen_ & kWhole)) Refuse("a second frame for a one-frame page");
        if (channelsSeen_ & channel) Refuse("the same colour twice in one page");
        // With an unknown height the line counts of later frames are not compared; instead, Row
        // stops them at the height the first frame reached.
        if (p.pixels_per_line != width_ || (lines_ > 0 && p.lines != lines_))
            Refuse("the frames of a page differ in size");
    }
    frame_ = p;
    // Holds one line with its padding, which is converted only once it is complete.
    line_.assign(size_t(p.bytes_per_line), 0);
    lineFill_ = 0;
    linesInFrame_ = 0;
    inFrame_ = true;
}

uint8_t* TDibAssembler::Row(int y) {
    // Lines past the announced height get no row and are dropped.
    if (lines_ > 0) return y < lines_ ? PackedDibRow(dib_, y) : nullptr;
    if (y >= rowsGrown_) {
        // Only the first frame of an open-ended page decides its height.
        if (framesDone_ > 0) return nullptr;
        if (y >= TBitmapLimits::MaxDimension) throw EOutOfResources("Not enough storage is available to process this command");
        CheckBitmapSize(width_, int64_t(y) + 1, bits_);
        // Rows grow one at a time, and the size check comes first so that an oversized page raises
        // before anything is allocated.
        rows_.resize(size_t(rowBytes_ * (int64_t(y) + 1)), 0);
        rowsGrown_ = y + 1;
    }
    return rows_.data() + rowBytes_ * y;
}

void TDibAssembler::ConvertLine(const uint8_t* in, uint8_t* out) const {
    const int64_t w = width_;
    const SANE_Frame format = frame_.format;
    const int depth = frame_.depth;
    if (format == SANE_FRAME_GRAY) {
        if (depth == 1) {
            std::memcpy(out, in, size_t((w + 7) / 8)); // 1 is black, as the colour table says
        } else if (depth == 8) {
            std::memcpy(out, in, size_t(w));
        } else {
            // High keeps the most significant byte of a 16-bit sample, so 0x12AB becomes 0x12.
            for (int64_t x = 0; x < w; ++x) out[x] = High(in + 2 * x);
        }
    } else if (format == SANE_FRAME_RGB) {
        if (depth == 8) {
            for (int64_t x = 0; x < w; ++x) {
                // SANE sends red first and the DIB stores blue first, so bytes 0 and 2 are
                // swapped.
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        } else if (depth == 16) {
            for (int64_t x = 0; x < w; ++x) {
                out[3 * x] = High(in + 6 * x + 4);
                out[3 * x + 1] = High(in + 6 * x + 2);
                out[3 * x + 2] = High(in + 6 * x);
            }
        } else {
            for (int64_t x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) out[3 * x + 2 - c] = Bit(in, 3 * x + c) ? 255 : 0;
        }
    } else {
        // A one-colour frame writes only its own byte of each pixel, leaving the bytes that other
        // frames wrote.
        uint8_t* o = out + DibOffset(format);
        if (depth == 8) {
            for (int64_t x = 0; x < w; ++x) o[3 * x] = in[x];
        } else if (depth == 16) {
            for (int64_t x = 0; x < w; ++x) o[3 * x] = High(in + 2 * x);
        } else {
            for (int64_t x = 0; x < w; ++x) o[3 * x] = Bit(in, x) ? 255 : 0;
        }
    }
}

void TDibAssembler::Add(const uint8_t* data, size_t size) {
    if (!inFrame_) Refuse("data outside a frame");
    while (size > 0) {
        // Data may end partway through a line, and the partial line waits in line_ for the next
        // call.
        const size_t take = std::min(size, line_.size() - lineFill_);
        std::memcpy(line_.data() + lineFill_, data, take);
        lineFill_ += take;
        data += take;
        size -= take;
        if (lineFill_ == line_.size()) {
            if (uint8_t* out = Row(linesInFrame_)) ConvertLine(line_.data(), out);
            // Dropped lines are counted too, and Progress clamps the count to the height.
            ++linesInFrame_;
            lineFill_ = 0;
        }
    }
}

void TDibAssembler::EndFrame() {
    // Calling this twice, or outside a frame, changes nothing.
    if (!inFrame_) return;
    inFrame_ = false;
    channelsSeen_ |= ChannelBit(frame_.format);
    ++framesDone_;
}

bool TDibAssembler::PageComplete() const {
    return (channelsSeen_ & kWhole) || (channelsSeen_ & (kRed | kGreen | kBlue)) == (kRed | kGreen | kBlue);
}

double TDibAssembler::Progress() const {
    // No fraction can be given without a page or a known height, so this returns -1.
    if (!pageStarted_ || lines_ <= 0) return -1;
    // A three-pass page counts as three frames, so halfway through the second frame gives (1 +
    // 0.5) / 3 = 0.5.
    const bool threePass = frame_.format != SANE_FRAME_GRAY && frame_.format != SANE_FRAME_RGB;
    const double frames = threePass ? 3 : 1;
    const double current = inFrame_ ? double(std::min(linesInFrame_, lines_)) / lines_ : 0;
    return std::min(1.0, (framesDone_ + current) / frames);
}

TPackedDib TDibAssembler::TakePage() {
    TPackedDib page;
    // An open-ended page on which no line arrived counts as empty, like a page never started.
    const bool empty = !pageStarted_ || (lines_ <= 0 && rowsGrown_ == 0);
    if (!empty) {
        if (lines_ > 0) {
            page = std::move(dib_);
        } else {
            // The grown rows are copied into a DIB of the height reached.
            page = MakePackedDib(width_, rowsGrown_, bits_);
            for (int y = 0; y < rowsGrown_; ++y)
                std::memcpy(PackedDibRow(page, y), rows_.data() + rowBytes_ * y, size_t(rowBytes_));
        }
    }
    *this = TDibAssembler();
    if (empty) Refuse("no line arrived");
    return page;
}

} // namespace zapic
