#pragma once
// The header (signature, logical screen descriptor, global colour map) and the trailer.
#include <cstdint>
#include <memory>

#include "gif/gif_color_map.h"
#include "gif/gif_item.h"

namespace zapic {

struct TLogicalScreenDescriptor {
    uint16_t ScreenWidth = 0;
    uint16_t ScreenHeight = 0;
    uint8_t PackedFields = 0;
    uint8_t BackgroundColorIndex = 0;
    uint8_t AspectRatio = 0;
};

class TGIFHeader final : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage* owner);
    ~TGIFHeader() override;

    TGIFGlobalColorMap& GlobalMap() const { return *globalMap_; }
    int RequiredVersion() const override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void UpdatePackedFields();
    void Reset();
    // The global map's colour at the background index (with ColorAt's warning and error).
    TColor ScreenBackgroundColor();
    // The three version bytes of the last signature read ("87a", "89a", or whatever stood there).
    const char* SignatureVersion() const { return signatureVersion_; }
    const char* ClassName() const override { return "TGIFHeader"; }

    TLogicalScreenDescriptor ScreenDescriptor;

private:
    std::unique_ptr<TGIFGlobalColorMap> globalMap_;
    char signatureVersion_[4] = {0, 0, 0, 0};
};

class TGIFTrailer final : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    const char* ClassName() const override { return "TGIFTrailer"; }
};

} // namespace zapic
