#pragma once
// SVG pictures over librsvg. The picture has a size of its own (its width and height, or for
// one that gives only a viewBox a default with the viewBox's proportions), but it is drawn from
// its description at whatever size it is shown, so it stays sharp at every zoom. librsvg gets
// no base address, so the document cannot reach files or the network.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/scalable_drawing.h"

namespace zapic {

class TSVGImage : public TGraphic, public TScalableDrawing {
public:
    // The longer side of a picture that states no size of its own.
    static constexpr int DefaultSide = 512;
    // The own size is scaled down to fit this on its longer side.
    static constexpr int MaxSide = 8192;
    // No single rendering covers more pixels than this.
    static constexpr int64_t MaxRenderPixels = int64_t(32) << 20;
    static constexpr int64_t MaxFileBytes = int64_t(64) << 20;

    TSVGImage();
    ~TSVGImage() override;
    TSVGImage(const TSVGImage&) = delete;
    TSVGImage& operator=(const TSVGImage&) = delete;

    int Width() const override { return width_; }
    int Height() const override { return height_; }

    // The picture at its own size, pf32bit BGRA with straight alpha; rendered on first use.
    const TBitmap& Bitmap() const;

    // Renders `part` of the picture drawn at width x height (part in those coordinates) into
    // `pixels`: part.Height() rows top-down, `stride` bytes apart, each pixel four bytes of
    // premultiplied B, G, R, A. Raises EOutOfResources when the part is over MaxRenderPixels.
    void RenderPart(int width, int height, const TRect& part, uint8_t* pixels, int stride) const override;
    const TScalableDrawing* ScalableDrawing() const override { return this; }

    // Into a TBitmap: the picture at its own size, as Bitmap().
    bool AssignTo(TPersistent& destination) const override;
    void Assign(const TPersistent& source) override;
    // Renders at the size of rect (kept for the next call at the same size) and lays it over
    // what the canvas shows there.
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    // Takes the rest of the stream as the SVG document. A damaged document raises
    // EInvalidGraphic and the picture keeps what it held.
    void LoadFromStream(TStream& stream) override;
    // Writes the document as it was read.
    void SaveToStream(TStream& stream) const override;

    const char* ClassName() const override { return "TSVGImage"; }

private:
    struct Document;
    void Load(std::vector<uint8_t> text);

    std::vector<uint8_t> text_;
    std::unique_ptr<Document> document_;
    int width_ = 0;
    int height_ = 0;
    mutable std::unique_ptr<TBitmap> bitmap_;
    // The last rendering Draw made: premultiplied BGRA at drawWidth_ x drawHeight_.
    mutable std::vector<uint8_t> drawn_;
    mutable int drawnWidth_ = 0, drawnHeight_ = 0;
};

} // namespace zapic
