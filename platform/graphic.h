#pragma once
// The graphic base class: what every picture format (bitmap, JPEG, icon, metafile, GIF)
// offers to the windows and to each other.
#include <functional>
#include <string>

#include "platform/types.h"

namespace zapic {

class TCanvas;
class TPalette;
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
    // Written whole to a file beside the target, then renamed over it.
    virtual void SaveToFile(const std::string& fileName) const;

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
