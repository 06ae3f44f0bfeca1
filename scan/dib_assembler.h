#pragma once
// Builds a scanner's page from the frames a SANE device delivers (grey or RGB in one frame, or
// red, green and blue in three; 1, 8 or 16 bits per sample; a known or an open-ended number of
// lines) into a packed DIB: 1 bit for line art, 8-bit grey with a grey colour table, or 24-bit.
// The bytes and the parameters come from the device and are checked before anything is
// allocated or written.
#include <sane/sane.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/packed_dib.h"

namespace zapic {

class TDibAssembler {
public:
    // Starts the next frame of the page with the parameters the device gives after sane_start.
    // Parameters that are unsupported, beyond the limits or that do not fit the frames before
    // raise EInvalidGraphic (EOutOfResources for sizes beyond the limits).
    void BeginFrame(const SANE_Parameters& parameters);
    // Bytes of the current frame, in any portions; bytes past the announced lines are dropped.
    void Add(const uint8_t* data, size_t size);
    // The frame is over (the device said so). Lines it did not send stay blank.
    void EndFrame();
    // Every frame the page needs has come: one for grey or RGB, all three colours otherwise.
    bool PageComplete() const;
    // The page so far; the assembler is ready for the next page. Raises EInvalidGraphic when no
    // line at all arrived.
    TPackedDib TakePage();

    // Progress of the page, 0..1, when its size is known; -1 when it is not.
    double Progress() const;

private:
    uint8_t* Row(int y);
    void ConvertLine(const uint8_t* in, uint8_t* out) const;

    SANE_Parameters frame_{};
    bool inFrame_ = false;
    bool pageStarted_ = false;
    int width_ = 0;
    int lines_ = -1; // -1: the device does not know the height in advance
    int bits_ = 0;   // of the DIB
    unsigned channelsSeen_ = 0; // bit per red, green, blue frame; 8 for a one-frame page
    int framesDone_ = 0;
    int linesInFrame_ = 0;
    int rowsGrown_ = 0;
    std::vector<uint8_t> line_;
    size_t lineFill_ = 0;
    TPackedDib dib_;              // when the height is known
    std::vector<uint8_t> rows_;   // top-down rows, when it is not
    int64_t rowBytes_ = 0;
};

} // namespace zapic
