#pragma once
// Run-length coding that any GIF decoder reads back: plain codes, and codes for runs of one
// pixel that the encoder knows the decoder's string table to hold. No table is kept here.
#include <cstdint>

#include "gif/encode.h"

namespace zapic {

class TRLEEncoder final : public TGIFEncoder {
public:
    // Codes RunFromClear needs for a run of count pixels, with runs up to limit pixels long.
    static int64_t CodesForRun(int64_t count, int64_t limit);

protected:
    void EmitClear() override;
    void CompressPixels() override;

private:
    void EmitPlain(int code);
    void RunFromClear(int64_t count);
    void RunClearOrRepeat(int64_t count);
    void RunWithTable(int64_t count);
    void FlushRun(int64_t count);

    int MaxOutCodes = 0;
    int BumpStart = 0;
    int ClearStart = 0;
    int RunPixel = -1;
    int TableRunMax = 0;
    int TablePixel = -1;
    int OutCount = 0;
    int ClearAt = 0;
    int BumpAt = 0;
};

} // namespace zapic
