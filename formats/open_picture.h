#pragma once
// The one road from a picture's bytes to what a window shows: the file is read once, its format
// told from those bytes through the registry, its frames counted from the container, and the
// picture decoded (or, for a large JPEG, made ready to decode at its first paint).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "formats/opened_picture.h"
#include "platform/pixel_block.h"

namespace zapic {

class TBitmap;

struct TOpenOptions {
    // An animation opens to play; without, its first frame is the still.
    bool PlayAnimations = true;
    // A picture that would play is only counted (Animated, no still, no animation, its bytes
    // kept): for looking ahead, where the window opens animations itself when they are shown.
    bool CountAnimationsOnly = false;
    // A JPEG of at least this many pixels is not decoded now: its still decodes at the first
    // paint, from a quick reduced decode first. 0: every picture decodes now.
    int64_t DeferDecodeFromPixels = 0;
    // A bitmap no longer shown, whose memory a decode of the same size may reuse; taken only
    // when a decode into a bitmap uses it.
    std::unique_ptr<TBitmap>* Spare = nullptr;
    // Told how many rows from the top of `target` are final as a decode into a bitmap goes on
    // (JPEG); `target` has its final size from the first call. When the decode fails, `target`
    // lives on as the Spare (give one), so that a reader of its rows is not left reading freed
    // memory.
    std::function<void(const TBitmap& target, int rows)> RowsDone;
    // Raised when the picture is no longer wanted: a decode gives up with EAbort.
    const std::atomic<bool>* Cancelled = nullptr;
    // A still larger than this in memory is not decoded: EOutOfResources (0: no cap below the
    // bitmap limits).
    int64_t MaxStillBytes = 0;
};

// The largest file read whole to be opened.
inline constexpr int64_t MaxPictureFileBytes = int64_t(1) << 30;

// Opens the file at `path`: one open, one read. Raises EInvalidGraphic (or a subclass, such as
// EUnknownGraphicFormat or EUnsupportedGraphicFormat), EOutOfResources or EStreamError.
TOpenedPicture OpenPicture(const std::string& path, TOpenOptions options = {});
// The same for bytes already read; `name` stands for the file where its extension matters.
TOpenedPicture OpenPictureBytes(TPixelBlock bytes, const std::string& name, TOpenOptions options = {});
// A picture that is no file's (pasted, scanned) on the same road.
TOpenedPicture OpenedBitmap(std::unique_ptr<TBitmap> bitmap);

} // namespace zapic
