/*
 * Writes GIF LZW data without a string table, sending runs of one index as codes the decoder's
 * table is known to hold. After a clear, each code sent equals the decoder's next free code, so it
 * stands for a run one pixel longer than the last. For each run, FlushRun picks the fewest codes
 * among plain codes, codes of the runs built since the last clear, or a clear and a fresh build.
 * OutCount tracks the decoder's table so width changes and clears happen where the decoder expects
 * them.
 */
#include "gif/rle_encoder.h"

#include <cmath>

namespace zapic {

// After a clear the codes cover 1, 2, 3, … pixels, so n codes cover n(n+1)/2. Full tables of limit
// codes repeat, and the remainder takes the smallest n with n(n+1)/2 >= count. Count 10 gives 4
// (1+2+3+4); count 7 also gives 4 (1+2+3, then 1).
int64_t TRLEEncoder::CodesForRun(int64_t count, int64_t limit) {
    const int64_t full = limit * (limit + 1) / 2;
    int64_t codes = 0;
    if (count >= full) {
        codes += (count / full) * limit;
        count %= full;
    }
    if (count > 0) {
        int64_t n = int64_t(std::sqrt(double(count)));
        while (n > 0 && n * (n + 1) >= 2 * count) --n;
        while (n * (n + 1) < 2 * count) ++n;
        codes += n;
    }
    return codes;
}

void TRLEEncoder::EmitClear() {
    BumpAt = BumpStart;
    ClearAt = ClearStart;
    OutCount = 0;
    TableRunMax = 0;
    TGIFEncoder::EmitClear();
    CodeSize = InitialCodeSize;
}

void TRLEEncoder::EmitPlain(int code) {
    JustCleared = false;
    EmitCode(code);
    ++OutCount;
    // The decoder adds an entry for every code but the first after a clear; its code size
    // grows when its next free code reaches the next power of two.
    if (OutCount >= BumpAt) {
        ++CodeSize;
        // With ClearCode 256 the width grows after 255 codes, then again 512 codes later, at 767.
        BumpAt += 1 << (CodeSize - 1);
    }
    if (OutCount >= ClearAt) EmitClear();
}

void TRLEEncoder::RunFromClear(int64_t count) {
    // While building, a clear comes only when the table is full; the usual ClearStart returns
    // afterwards.
    ClearAt = MaxOutCodes;
    TablePixel = RunPixel;
    // The first code is a plain pixel, for which the decoder adds nothing. Each later code equals
    // the next free code, which the decoder reads as the last string plus its first pixel, so
    // FirstFreeCode + n - 2 is a run of n.
    int n = 1;
    while (count > 0) {
        if (n == 1) {
            TableRunMax = 1;
            EmitPlain(RunPixel);
            --count;
        } else if (n <= count) {
            TableRunMax = n;
            EmitPlain(FirstFreeCode + n - 2);
            count -= n;
        } else if (count == 1) {
            ++TableRunMax;
            EmitPlain(RunPixel);
            break;
        } else {
            ++TableRunMax;
            EmitPlain(FirstFreeCode + int(count) - 2);
            break;
        }
        // A clear inside EmitPlain empties the table, so building restarts from a plain pixel.
        n = OutCount == 0 ? 1 : n + 1;
    }
    ClearAt = ClearStart;
    if (OutCount >= ClearAt) EmitClear();
}

void TRLEEncoder::RunClearOrRepeat(int64_t count) {
    // Plus one for the clear code. A run of 10 costs 4 + 1 = 5 instead of 10 plain codes; a run of
    // 3 costs 2 + 1 = 3, no better than 3 plain codes.
    const int64_t with = CodesForRun(count, MaxOutCodes) + 1;
    if (with < count) {
        EmitClear();
        RunFromClear(count);
    } else {
        for (int64_t i = 0; i < count; ++i) EmitPlain(RunPixel);
    }
}

void TRLEEncoder::RunWithTable(int64_t count) {
    // With runs up to 5 in the table, count 23 takes four codes of 5 and one code for the 3 left,
    // 5 codes in all; rebuilding would take CodesForRun(23) + 1 = 8.
    int64_t repeats = count / TableRunMax;
    int64_t left = count % TableRunMax;
    int64_t leftcodes = left > 0 ? 1 : 0;
    // When the repeats would fill the table, the rest is priced as after the clear that filling
    // triggers.
    if (OutCount + repeats + leftcodes > MaxOutCodes) {
        repeats = MaxOutCodes - OutCount;
        left = count - repeats * TableRunMax;
        leftcodes = CodesForRun(left, MaxOutCodes) + 1;
    }
    if (CodesForRun(count, MaxOutCodes) + 1 < repeats + leftcodes) {
        EmitClear();
        RunFromClear(count);
        return;
    }
    ClearAt = MaxOutCodes;
    const int runCode = FirstFreeCode + TableRunMax - 2;
    for (int64_t i = 0; i < repeats; ++i) EmitPlain(runCode);
    if (left > 0) {
        // A clear triggered by the repeats leaves the remainder to be built from scratch.
        if (JustCleared)
            RunFromClear(left);
        else if (left == 1)
            EmitPlain(RunPixel);
        else
            EmitPlain(FirstFreeCode + int(left) - 2);
    }
    ClearAt = ClearStart;
    if (OutCount >= ClearAt) EmitClear();
}

void TRLEEncoder::FlushRun(int64_t count) {
    if (count == 1)
        EmitPlain(RunPixel);
    else if (JustCleared)
        RunFromClear(count);
    else if (TableRunMax < 2 || TablePixel != RunPixel)
        RunClearOrRepeat(count);
    else
        RunWithTable(count);
}

void TRLEEncoder::CompressPixels() {
    BumpStart = ClearCode - 1;
    // Above min code size 3, the clear comes one code before the first width bump, so plain codes
    // keep the initial width. Smaller sizes clear every 9 codes.
    ClearStart = MinCodeSize <= 3 ? 9 : ClearCode - 2;
    // Codes left before the decoder's table reaches 4095: 3837 when FirstFreeCode is 258.
    MaxOutCodes = 4095 - FirstFreeCode;
    EmitClear();

    const unsigned limit = unsigned(ColorLimit);
    int64_t run = 0;
    // No index is -1, so the first pixel always starts a run.
    RunPixel = -1;
    do {
        const int c = *Cursor;
        if (unsigned(c) >= limit) FailColor();
        if (c == RunPixel) {
            ++run;
            // In a do-while, continue still goes through AdvancePixel.
            continue;
        }
        if (run > 0) FlushRun(run);
        RunPixel = c;
        run = 1;
    } while (AdvancePixel());
    FlushRun(run);
}

} // namespace zapic
