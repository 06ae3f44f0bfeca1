#pragma once
// A picture whose full decode may wait until it is painted (a large JPEG): a window first paints
// a quick reduced or partial decode of what it shows, and has the whole decoded meanwhile.
#include <functional>
#include <string>

#include "platform/types.h"

namespace zapic {

class TBitmap;

class TDeferredDecode {
public:
    virtual ~TDeferredDecode() = default;

    // The picture's upright size.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The largest reduction (2, 4 or 8) at which the picture still covers width x height; 1
    // when even half the size would not.
    virtual int ReducedScale(int width, int height) const = 0;
    // The whole picture at 1/scale of its size.
    virtual void DecodeScaledInto(TBitmap& target, int scale) const = 0;
    // Only `part` (upright coordinates), with the pixels a full decode has there; an empty
    // rectangle when the data cannot be decoded in part.
    virtual TRect DecodePartInto(TBitmap& target, TRect part) const = 0;
    // The full decode, kept by the picture: it may run on a worker while the owner shows a
    // stand-in; a call from another thread meanwhile waits for it.
    virtual void DIBNeeded() const = 0;
    virtual bool Decoded() const = 0;
    // Gives up a full decode running on another thread and returns once it is out.
    virtual void StopDecode() const = 0;
    // The full pixels; decoded on first use.
    virtual const TBitmap& Bitmap() const = 0;
    // Empty unless the full decode met damaged data and kept what came before it.
    virtual const std::string& Damage() const = 0;
    // A full decode into `target` that keeps nothing here; `rowsDone` hears how many rows from
    // the top are final after each band.
    virtual void DecodeInto(TBitmap& target, const std::function<void(int rows)>& rowsDone = {}) const = 0;
};

} // namespace zapic
