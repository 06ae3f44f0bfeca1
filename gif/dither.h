#pragma once
// Ditherers: walk rows of true-colour pixels in serpentine order (left to right, then right to
// left, ...), ask a lookup for each pixel and spread the colour error to pixels not yet
// visited. TDitherEngine itself is plain nearest colour.
//
// Pixel by pixel: DitherPixel / SkipColumn while 0 <= CurrentColumn() < RowWidth(), moving
// the caller's own positions by WalkDirection(), then EndRow. Whole rows: DitherRow, which
// runs a loop specialised for the kernel and the lookup's kind.
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/color_lookup.h"

namespace zapic {

enum TDitherMode : uint8_t {
    dtNearest,
    dtFloydSteinberg,
    dtStucki,
    dtSierra,
    dtJarvisJudiceNinke,
    dtStevensonArce,
    dtBurkes,
};

class TDitherEngine {
public:
    // The lookup is borrowed and must outlive the ditherer.
    TDitherEngine(int rowWidth, TColorLookup& lookup);
    virtual ~TDitherEngine() = default;
    TDitherEngine(const TDitherEngine&) = delete;
    TDitherEngine& operator=(const TDitherEngine&) = delete;

    // Index (and palette colour) for the pixel at CurrentColumn, then one step on. Raises
    // EInvalidGraphicOperation when CurrentColumn has left the row.
    virtual uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, TLookupColor& color);
    uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue) {
        TLookupColor color;
        return DitherPixel(red, green, blue, color);
    }
    // One step on without an index; the skipped pixel spreads no error, and error that
    // arrived at it along the row is dropped.
    virtual void SkipColumn() { currentColumn_ += walkDirection_; }
    // Reverses the direction and moves to the first pixel of the next row.
    virtual void EndRow();

    // Walks the rest of the current row, from CurrentColumn in the walking direction, then
    // ends the row. `bgr` holds RowWidth pixels of blue, green, red; `indices` receives one
    // byte per pixel. Where `skip` (optional, one byte per pixel) is non-zero the pixel is
    // skipped and its index byte left as it was.
    virtual void DitherRow(const uint8_t* bgr, uint8_t* indices, const uint8_t* skip = nullptr);

    int WalkDirection() const { return walkDirection_; }
    int CurrentColumn() const { return currentColumn_; }
    int RowWidth() const { return rowWidth_; }
    TColorLookup& Lookup() const { return *lookup_; }

protected:
    void CheckColumn() const;
    void NextRow();

    int walkDirection_ = 1;
    int currentColumn_ = 0;
    TColorLookup* lookup_;  // not owned
    int rowWidth_;
};

// The family of kernels five columns wide and three rows deep.
class T5by3Ditherer : public TDitherEngine {
public:
    using TDitherEngine::TDitherEngine;
    int KernelDivisor() const { return kernelDivisor_; }

    // Spreads an error made at CurrentColumn (before the step) with the kernel's weights.
    virtual void SpreadError(int errorRed, int errorGreen, int errorBlue) = 0;

protected:
    int kernelDivisor_ = 0;
};

// A weight of an error-diffusion kernel: row below the current one (0 = current), offset in
// columns along the walking direction, weight.
struct TKernelTap {
    int Row;
    int Offset;
    int Weight;
};

namespace kernels {
struct FloydSteinberg {
    static constexpr int Divisor = 16, Rows = 2;
    static constexpr TKernelTap Taps[] = {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}};
};
struct Stucki {
    static constexpr int Divisor = 42, Rows = 3;
    static constexpr TKernelTap Taps[] = {{0, 1, 8},  {0, 2, 4},  {1, -2, 2}, {1, -1, 4}, {1, 0, 8},
                                          {1, 1, 4},  {1, 2, 2},  {2, -2, 1}, {2, -1, 2}, {2, 0, 4},
                                          {2, 1, 2},  {2, 2, 1}};
};
struct Sierra {
    static constexpr int Divisor = 32, Rows = 3;
    static constexpr TKernelTap Taps[] = {{0, 1, 5},  {0, 2, 3},  {1, -2, 2}, {1, -1, 4}, {1, 0, 5},
                                          {1, 1, 4},  {1, 2, 2},  {2, -1, 2}, {2, 0, 3},  {2, 1, 2}};
};
struct JarvisJudiceNinke {
    static constexpr int Divisor = 48, Rows = 3;
    static constexpr TKernelTap Taps[] = {{0, 1, 7},  {0, 2, 5},  {1, -2, 3}, {1, -1, 5}, {1, 0, 7},
                                          {1, 1, 5},  {1, 2, 3},  {2, -2, 1}, {2, -1, 3}, {2, 0, 5},
                                          {2, 1, 3},  {2, 2, 1}};
};
struct StevensonArce {
    static constexpr int Divisor = 200, Rows = 4;
    static constexpr TKernelTap Taps[] = {{0, 2, 32},  {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},
                                          {2, -2, 12}, {2, 0, 26},  {2, 2, 12},  {3, -3, 5}, {3, -1, 12},
                                          {3, 1, 12},  {3, 3, 5}};
};
struct Burkes {
    static constexpr int Divisor = 32, Rows = 2;
    static constexpr TKernelTap Taps[] = {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4},
                                          {1, 0, 8}, {1, 1, 4}, {1, 2, 2}};
};
} // namespace kernels

// Error diffusion with a kernel K over a base of the family (TDitherEngine or T5by3Ditherer).
// Error rows hold 32-bit sums of weighted errors, red, green and blue interleaved, with a
// margin of unused columns on each side so that no tap needs a bounds test.
template <class K, class Base>
class TKernelDitherer : public Base {
public:
    static constexpr int Margin = 3;

    TKernelDitherer(int rowWidth, TColorLookup& lookup);

    uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, TLookupColor& color) override;
    void EndRow() override;
    void DitherRow(const uint8_t* bgr, uint8_t* indices, const uint8_t* skip = nullptr) override;
    // Spreads an error made at CurrentColumn (before the step) with the kernel's weights.
    void Spread(int errorRed, int errorGreen, int errorBlue);

private:
    template <class L, int Dir>
    void WalkRow(L& lookup, const uint8_t* bgr, uint8_t* indices, const uint8_t* skip);

    std::vector<int32_t> buffer_;
    int32_t* rows_[K::Rows];
};

class TFloydSteinbergDitherer final : public TKernelDitherer<kernels::FloydSteinberg, TDitherEngine> {
public:
    using TKernelDitherer::TKernelDitherer;
};
class TStuckiDitherer final : public TKernelDitherer<kernels::Stucki, T5by3Ditherer> {
public:
    using TKernelDitherer::TKernelDitherer;
    void SpreadError(int errorRed, int errorGreen, int errorBlue) override { Spread(errorRed, errorGreen, errorBlue); }
};
class TSierraDitherer final : public TKernelDitherer<kernels::Sierra, T5by3Ditherer> {
public:
    using TKernelDitherer::TKernelDitherer;
    void SpreadError(int errorRed, int errorGreen, int errorBlue) override { Spread(errorRed, errorGreen, errorBlue); }
};
class TJaJuNiDitherer final : public TKernelDitherer<kernels::JarvisJudiceNinke, T5by3Ditherer> {
public:
    using TKernelDitherer::TKernelDitherer;
    void SpreadError(int errorRed, int errorGreen, int errorBlue) override { Spread(errorRed, errorGreen, errorBlue); }
};
class TSteveArcheDitherer final : public TKernelDitherer<kernels::StevensonArce, TDitherEngine> {
public:
    using TKernelDitherer::TKernelDitherer;
};
class TBurkesDitherer final : public TKernelDitherer<kernels::Burkes, TDitherEngine> {
public:
    using TKernelDitherer::TKernelDitherer;
};

// The ditherer of a dither method, or none for a method outside dtNearest..dtBurkes.
std::unique_ptr<TDitherEngine> CreateDitherer(TDitherMode method, int rowWidth, TColorLookup& lookup);

} // namespace zapic
