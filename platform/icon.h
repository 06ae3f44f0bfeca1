#pragma once
// Icons (.ico): of the entries in the file (BMP-encoded at 1 to 32 bits, or PNG-encoded) the
// one nearest 32 x 32 at the deepest colour is shown, drawn through its mask. An entry that
// turns out damaged gives way to the next best.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/bitmap.h"

namespace zapic {

class TIcon : public TGraphic {
public:
    // The size every program asks of an icon first.
    static constexpr int PreferredSize = 32;

    TIcon();
    ~TIcon() override;
    TIcon(const TIcon&) = delete;
    TIcon& operator=(const TIcon&) = delete;

    int Width() const override { return image_.Width(); }
    int Height() const override { return image_.Height(); }
    // An icon always draws through its mask.
    bool Transparent() const override { return true; }

    // The colour picture of the chosen entry, in its own pixel format.
    const TBitmap& Image() const { return image_; }
    // The AND mask (pf1bit, same size): 1 where the background shows. For 32-bit entries that
    // carry alpha it is taken from the alpha channel, as the platform draws those.
    const TBitmap& MaskBitmap() const { return mask_; }
    // Bits per pixel of the chosen entry; 0 when empty.
    int BitCount() const { return bitCount_; }
    // Number of entries in the file, PNG entries included.
    int EntryCount() const { return entryCount_; }

    void Assign(const TPersistent& source) override;
    // Into a TBitmap: pf32bit with straight alpha, transparent where the mask lets the
    // background through (a 32-bit entry's own alpha where it has one).
    bool AssignTo(TPersistent& destination) const override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    // Damaged files raise EInvalidGraphic; the icon keeps what it held.
    void LoadFromStream(TStream& stream) override;
    // Writes the file as it was read.
    void SaveToStream(TStream& stream) const override;

    const char* ClassName() const override { return "TIcon"; }

private:
    std::vector<uint8_t> file_;
    TBitmap image_;
    TBitmap mask_;
    int bitCount_ = 0;
    int entryCount_ = 0;
};

} // namespace zapic
