#pragma once
// The graphic base class: what every picture format (bitmap, JPEG, icon, metafile, GIF)
// offers to the windows and to each other.
#include <functional>
#include <string>
#include <utility>

#include "platform/picture_warning.h"
#include "platform/pixel_block.h"
#include "platform/types.h"

namespace zapic {

class TBitmap;
class TCanvas;
class TDeferredDecode;
class TPalette;
class TScalableDrawing;
class TStream;

// Assign/AssignTo protocol: Assign asks the source to AssignTo this object; when neither side
// knows the other, the platform's conversion error is raised.
class TPersistent {
public:
    virtual ~TPersistent() = default;
    virtual void Assign(const TPersistent& source);
    virtual const char* ClassName() const { return "TPersistent"; }
    // Copies this object into destination when it knows how; returns false otherwise.
    virtual bool AssignTo(TPersistent& destination) const;

protected:
    [[noreturn]] void ThrowAssignError(const TPersistent& source) const;
};

enum class TProgressStage { psStarting, psRunning, psEnding };

using TNotifyEvent = std::function<void(void* sender)>;
using TProgressEvent = std::function<void(void* sender, TProgressStage stage, uint8_t percentDone,
                                          bool redrawNow, const TRect& rect, const std::string& message)>;

class TGraphic : public TPersistent {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int value);
    virtual void SetHeight(int value);
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }
    virtual bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool value);
    // Borrowed palette of the graphic, or none.
    virtual const TPalette* Palette() const { return nullptr; }
    bool PaletteModified() const { return paletteModified_; }
    void SetPaletteModified(bool value) { paletteModified_ = value; }
    bool Modified() const { return modified_; }
    void SetModified(bool value);

    // Paints the graphic into rect of the canvas, scaled to it.
    virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;

    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) const = 0;
    virtual void LoadFromFile(const std::string& fileName);
    // Loads from a file's bytes already in memory, taking them over; formats that keep their
    // compressed data keep this block instead of a copy. By default read through a stream.
    virtual void LoadFromBlock(TPixelBlock bytes);
    // Written whole to a file beside the target, then renamed over it.
    virtual void SaveToFile(const std::string& fileName) const;

    // What a window may ask of a picture without knowing its class (none by default): its
    // pixels when it is a bitmap, a full decode that may wait for the first paint, a drawing
    // that renders itself at any size.
    virtual const TBitmap* AsBitmap() const { return nullptr; }
    TBitmap* AsBitmap() { return const_cast<TBitmap*>(std::as_const(*this).AsBitmap()); }
    virtual const TDeferredDecode* DeferredDecode() const { return nullptr; }
    virtual const TScalableDrawing* ScalableDrawing() const { return nullptr; }
    // What the last load (or a later decode of what it loaded) could live with.
    virtual TPictureWarnings Warnings() const { return {}; }

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

    const char* ClassName() const override { return "TGraphic"; }

protected:
    virtual void Changed();
    void Progress(TProgressStage stage, uint8_t percent, bool redrawNow, const TRect& rect,
                  const std::string& message);

private:
    bool transparent_ = false;
    bool paletteModified_ = false;
    bool modified_ = false;
};

} // namespace zapic
