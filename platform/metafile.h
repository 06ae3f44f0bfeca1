#pragma once
// Metafiles (.wmf, .emf). No metafile renderer is part of this platform, so a metafile is
// recognised by its header and then refused with a message that says so; nothing of it is
// ever drawn from half-understood records.
#include "platform/graphic.h"

namespace zapic {

class TMetafile : public TGraphic {
public:
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    // Whether the last file looked at was an enhanced metafile.
    bool Enhanced() const { return enhanced_; }

    void Draw(TCanvas& canvas, const TRect& rect) const override {}
    // Always raises EInvalidGraphic: "Invalid metafile" for bytes that are no metafile, and a
    // message naming the kind for a real one, which cannot be shown.
    void LoadFromStream(TStream& stream) override;
    // An empty metafile has nothing to write: raises EInvalidGraphic.
    void SaveToStream(TStream& stream) const override;

    const char* ClassName() const override { return "TMetafile"; }

private:
    bool enhanced_ = true;
};

} // namespace zapic
