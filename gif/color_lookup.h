#pragma once
// Colour lookups: the palette index standing for an RGB colour, and the palette colour that
// index shows. The concrete kinds are final and have an inline Lookup, so that a ditherer's
// row loop, specialised per kind, calls no virtual function per pixel.
#include <array>
#include <cstdint>

#include "platform/palette.h"

namespace zapic {

// The palette colour an index stands for.
struct TLookupColor {
    uint8_t Red = 0, Green = 0, Blue = 0;
};

class TColorLookup {
public:
    enum class TKind { Custom, Fast, Netscape, GrayScale, Monochrome };

    explicit TColorLookup(const TPalette* palette) {}
    virtual ~TColorLookup() = default;
    TColorLookup(const TColorLookup&) = delete;
    TColorLookup& operator=(const TColorLookup&) = delete;

    virtual uint8_t LookupColor(uint8_t red, uint8_t green, uint8_t blue, TLookupColor& color) = 0;

    int ColorCount = 0;
    // Lets the row loops pick a loop made for the kind; Custom lookups are called virtually.
    TKind Kind() const { return kind_; }

protected:
    TKind kind_ = TKind::Custom;
};

// The nearest palette entry by the sum of absolute component differences, searched at most
// once per 5-bit-per-component cell: every colour of a cell then maps to the index found for
// the first colour asked in it.
class TFastColorLookup final : public TColorLookup {
public:
    explicit TFastColorLookup(const TPalette* palette);

    uint8_t LookupColor(uint8_t red, uint8_t green, uint8_t blue, TLookupColor& color) override {
        return Lookup(red, green, blue, color);
    }
    uint8_t Lookup(uint8_t red, uint8_t green, uint8_t blue, TLookupColor& color) {
        int16_t& slot = cache_[size_t(((blue >> 3) << 10) | ((green >> 3) << 5) | (red >> 3))];
        if (slot < 0) slot = int16_t(Search(red, green, blue));
        color = entries_[size_t(slot)];
        return uint8_t(slot);
    }

private:
    int Search(int red, int green, int blue) const;

    std::array<TLookupColor, 256> entries_{};
    std::array<int16_t, 32768> cache_;
};

// The 6 x 6 x 6 cube of web colours, computed.
class TNetscapeColorLookup final : public TColorLookup {
public:
    explicit TNetscapeColorLookup(const TPalette* palette = nullptr);

    uint8_t LookupColor(uint8_t red, uint8_t green, uint8_t blue, TLookupColor& color) override {
        return Lookup(red, green, blue, color);
    }
    static uint8_t Lookup(uint8_t red, uint8_t green, uint8_t blue, TLookupColor& color) {
        const int r = (red + 3) / 51, g = (green + 3) / 51, b = (blue + 3) / 51;
        color = {uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)};
        return uint8_t(r * 36 + g * 6 + b);
    }
};

class TGrayScaleLookup final : public TColorLookup {
public:
    explicit TGrayScaleLookup(const TPalette* palette = nullptr);

    uint8_t LookupColor(uint8_t red, uint8_t green, uint8_t blue, TLookupColor& color) override {
        return Lookup(red, green, blue, color);
    }
    static uint8_t Lookup(uint8_t red, uint8_t green, uint8_t blue, TLookupColor& color) {
        const uint8_t g = uint8_t((77 * red + 150 * green + 29 * blue) >> 8);
        color = {g, g, g};
        return g;
    }
};

class TMonochromeLookup final : public TColorLookup {
public:
    explicit TMonochromeLookup(const TPalette* palette = nullptr);

    uint8_t LookupColor(uint8_t red, uint8_t green, uint8_t blue, TLookupColor& color) override {
        return Lookup(red, green, blue, color);
    }
    static uint8_t Lookup(uint8_t red, uint8_t green, uint8_t blue, TLookupColor& color) {
        const bool white = 77 * red + 150 * green + 29 * blue > 32512;
        const uint8_t v = white ? 255 : 0;
        color = {v, v, v};
        return white ? 1 : 0;
    }
};

} // namespace zapic
