/*
 * Shrinks a GIF in place through passes chosen by option flags. Colour maps are compacted, unused
 * transparency and covered disposal dropped, pixels repeating the frame beneath made transparent,
 * transparent borders and empty frames cut away, and extensions without effect removed. The passes
 * run in that order over the shared frame list. Those that delete frames walk it from the end.
 * Progress counts six steps per frame, and a failure still ends the report before the exception
 * goes on.
 */
#include "gif/slim.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gif/compact.h"
#include "gif/gif_exception.h"
#include "gif/gif_extensions.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"

namespace zapic {

namespace {

// Equals the position of rdGivenPalette in TColorReduction.
constexpr int GivenPaletteMethod = 9;

int Disposal(const TGIFSubImage& frame) {
    return frame.ControlExtension() ? frame.ControlExtension()->DisposalMethod() : 0;
}
// -1 means no transparency, whether it is switched off or there is no control extension to hold an
// index.
int TransparentIndex(const TGIFSubImage& frame) {
    return frame.IsTransparent() && frame.ControlExtension() ? frame.ControlExtension()->TransparentIndex() : -1;
}

// The created extension is owned by the frame's extension list; the returned reference lives as
// long as the list keeps it.
TGIFGraphicControlExtension& ControlOf(TGIFSubImage& frame) {
    if (frame.ControlExtension()) return *frame.ControlExtension();
    auto created = std::make_unique<TGIFGraphicControlExtension>(&frame);
    TGIFGraphicControlExtension& control = *created;
    frame.ExtensionItems().AddItem(std::move(created));
    return control;
}

// A frame that trimming removes leaves its pause and its loop, comment and application
// extensions to the neighbour that stays; a removed first frame's go to the new first frame.
void HandOver(TGIFSubImage& removed, TGIFSubImage& keeper, bool toFront) {
    const int delay = removed.ControlExtension() ? removed.ControlExtension()->DelayTime() : 0;
    if (delay > 0) {
        TGIFGraphicControlExtension& control = ControlOf(keeper);
        // Delays add up but stay within 16 bits: 65000 and 1000 give 65535.
        control.SetDelayTime(uint16_t(std::min(0xFFFF, control.DelayTime() + delay)));
    }
    TGIFExtensionList& list = removed.ExtensionItems();
    // With toFront the moved extensions go in at 0, 1, 2, … and so keep their order ahead of the
    // keeper's own; otherwise they are appended.
    int at = toFront ? 0 : keeper.ExtensionItems().ItemCount();
    // e advances only past skipped items, so each move must take the extension out of this list.
    // Control and plain text extensions stay with the removed frame.
    for (int e = 0; e < list.ItemCount();) {
        TGIFExtension* ext = list.Extension(e);
        if (dynamic_cast<TGIFGraphicControlExtension*>(ext) || dynamic_cast<TGIFTextExtension*>(ext)) {
            ++e;
            continue;
        }
        ext->MoveToFrame(keeper, at++);
    }
}

bool UsesIndex(const TGIFSubImage& frame, int index) {
    const uint8_t* p = frame.Pixels();
    return p && std::memchr(p, index, frame.PixelBytes()) != nullptr;
}

} // namespace

// Whether the map the frame draws with can take one more entry. A frame with neither a local nor a
// global map has nothing to grow.
bool HasRoomForColor(const TGIFSubImage& frame) {
    if (frame.LocalMap().EntryCount() > 0) return frame.LocalMap().EntryCount() < TGIFColorMap::MaxColors;
    TGIFImage* image = frame.OwnerImage();
    if (image && image->GlobalMap().EntryCount() > 0)
        return image->GlobalMap().EntryCount() < TGIFColorMap::MaxColors;
    return false;
}

// Gives an index none of the frame's own pixels shows. A local map gets black appended. With the
// global map, another global-map frame's transparent index is reused when possible, which adds no
// colour; otherwise black is appended. Needs an owner image when there is no local map.
int FreeTransparentIndex(TGIFSubImage& frame) {
    if (frame.LocalMap().EntryCount() > 0) return frame.LocalMap().AppendColor(clBlack);
    TGIFImage* image = frame.OwnerImage();
    for (int i = 0; i < image->FrameCount(); ++i) {
        TGIFSubImage& other = image->Frame(i);
        if (&other == &frame || !other.IsTransparent() || other.LocalMap().EntryCount() > 0) continue;
        // Shared only when none of this frame's own pixels shows that colour.
        const int t = TransparentIndex(other);
        if (t >= 0 && !UsesIndex(frame, t)) return t;
    }
    return image->GlobalMap().AppendColor(clBlack);
}

// Crops a transparent frame to the smallest rectangle holding a visible pixel and moves it so the
// picture stays in place. A frame transparent throughout loses its pixels.
void TrimTransparentBorders(TGIFSubImage& frame) {
    if (frame.HasNoPixels() || !frame.IsTransparent() || !frame.ControlExtension()) return;
    const uint8_t t = frame.ControlExtension()->TransparentIndex();
    const int w = frame.Width(), h = frame.Height();
    const uint8_t* px = frame.Pixels();
    auto columnUsed = [&](int x) {
        for (int y = 0; y < h; ++y)
            if (px[int64_t(y) * w + x] != t) return true;
        return false;
    };
    // Columns first over the full height; rows are then scanned only between left and right.
    int left = 0;
    while (left < w && !columnUsed(left)) ++left;
    if (left == w) {
        frame.Reset();
        return;
    }
    int right = w - 1;
    while (right > left && !columnUsed(right)) --right;
    auto rowUsed = [&](int y) {
        const uint8_t* row = px + int64_t(y) * w;
        for (int x = left; x <= right; ++x)
            if (row[x] != t) return true;
        return false;
    };
    int top = 0;
    while (!rowUsed(top)) ++top;
    int bottom = h - 1;
    while (bottom > top && !rowUsed(bottom)) --bottom;

    // A 10 x 8 frame whose visible pixels fill columns 2..5 and rows 3..4 becomes 4 x 2 at Left +
    // 2, Top + 3.
    const int nw = right - left + 1, nh = bottom - top + 1;
    if (nw == w && nh == h) return;
    // Copied out before Reposition and AllocatePixels set the frame up for the new size, so every
    // read from px uses the old layout.
    std::vector<uint8_t> kept(size_t(nw) * nh);
    for (int y = 0; y < nh; ++y) std::memcpy(&kept[size_t(y) * nw], px + int64_t(top + y) * w + left, size_t(nw));
    frame.Reposition(frame.Left() + left, frame.Top() + top, nw, nh);
    frame.AllocatePixels();
    std::memcpy(frame.Pixels(), kept.data(), kept.size());
    // The cached bitmap and mask were made from the old pixels.
    frame.DiscardBitmap();
    frame.DiscardMask();
}

// Makes transparent each frame pixel that shows the same colour as the previous frame at that
// screen spot, letting the previous frame show through.
void MaskUnchangedPixels(TGIFSubImage& frame, TGIFSubImage& previous) {
    if (frame.HasNoPixels() || previous.HasNoPixels()) return;
    const int pd = Disposal(previous);
    // Disposal 2 or 3 takes the previous frame off the screen first, so its pixels say nothing
    // about what lies beneath.
    if (pd == 2 || pd == 3) return;
    const TRect a = frame.FrameBounds(), b = previous.FrameBounds();
    // Right and Bottom are taken as one past the last pixel, so x0 >= x1 means no overlap.
    const int x0 = std::max(a.Left, b.Left), x1 = std::min(a.Right, b.Right);
    const int y0 = std::max(a.Top, b.Top), y1 = std::min(a.Bottom, b.Bottom);
    if (x0 >= x1 || y0 >= y1) return;

    const bool wasTransparent = frame.IsTransparent() && frame.ControlExtension();
    int t = wasTransparent ? frame.ControlExtension()->TransparentIndex() : -1;
    // FreeTransparentIndex may have to append a colour, so a frame without transparency and
    // without room is left alone.
    if (!wasTransparent && !HasRoomForColor(frame)) return;
    const int q0 = TransparentIndex(previous);
    TGIFColorMap& fm = frame.EffectiveColorMap();
    TGIFColorMap& pm = previous.EffectiveColorMap();
    const bool sameMap = &fm == &pm;
    const int fn = fm.EntryCount(), pn = pm.EntryCount();

    for (int y = y0; y < y1; ++y) {
        // Both row pointers are offset by their frame's Left, so f[x] and p[x] address screen x.
        uint8_t* f = frame.Pixels() + int64_t(y - a.Top) * frame.Width() - a.Left;
        const uint8_t* p = previous.Pixels() + int64_t(y - b.Top) * previous.Width() - b.Left;
        for (int x = x0; x < x1; ++x) {
            const int pv = f[x], qv = p[x];
            // Already transparent pixels stay. Where the previous frame is transparent, something
            // older shows, so no match is known.
            if (pv == t || qv == q0) continue;
            bool same;
            // With one map, equal indices mean equal colours. Across maps the RGB triples are
            // compared, and an index past either map's entries never matches.
            if (sameMap)
                same = pv == qv;
            else
                same = pv < fn && qv < pn && std::memcmp(fm.Entries() + pv * 3, pm.Entries() + qv * 3, 3) == 0;
            if (!same) continue;
            // Picked only at the first match, so a frame with nothing unchanged gets no new
            // colour.
            if (t < 0) t = FreeTransparentIndex(frame);
            f[x] = uint8_t(t);
        }
    }
    // The frame gained transparency: its control extension, created if needed, is switched on with
    // the new index.
    if (!wasTransparent && t >= 0) {
        TGIFGraphicControlExtension& control = ControlOf(frame);
        control.SetTransparencyOn(true);
        control.SetTransparentIndex(uint8_t(t));
    }
    frame.DiscardBitmap();
    frame.DiscardMask();
}

void SlimImage(TGIFImage& image, TSlimOptions options, int reductionMethod, int ditherMethod, int depth) {
    if (image.FrameCount() == 0) return;
    image.StopAllPainters();
    image.ReportProgress(&image, TProgressStage::psStarting, 0, false, gifmsg::Optimizing);
    const int total = 6 * image.FrameCount();
    int steps = 0;
    auto stepDone = [&] {
        ++steps;
        image.ReportProgress(&image, TProgressStage::psRunning, uint8_t(std::min(100, steps * 100 / total)), false,
                             gifmsg::Optimizing);
    };
    try {
        if (options & soCompactMaps) {
            if (image.GlobalMap().EntryCount() > 0) Compact(image.GlobalMap());
            for (int i = 0; i < image.FrameCount(); ++i) {
                if (image.Frame(i).LocalMap().EntryCount() > 0) Compact(image.Frame(i).LocalMap());
                stepDone();
            }
        }
        if (options & soCleanup) {
            for (int i = 0; i < image.FrameCount(); ++i) {
                TGIFSubImage& frame = image.Frame(i);
                const int t = TransparentIndex(frame);
                // A transparent index no pixel uses has no effect.
                if (t >= 0 && !UsesIndex(frame, t)) frame.ControlExtension()->SetTransparencyOn(false);
            }
            for (int i = 0; i + 1 < image.FrameCount(); ++i) {
                TGIFSubImage& frame = image.Frame(i);
                const int d = Disposal(frame);
                // A non-zero disposal implies a control extension, which the SetDisposalMethod
                // below relies on.
                if (d != 2 && d != 3) continue;
                TGIFSubImage& next = image.Frame(i + 1);
                const TRect r = frame.FrameBounds(), n = next.FrameBounds();
                // Disposal undoes nothing visible when the next frame is opaque, has pixels and
                // covers the whole rectangle.
                if (!next.IsTransparent() && !next.HasNoPixels() && n.Left <= r.Left && n.Top <= r.Top &&
                    n.Right >= r.Right && n.Bottom >= r.Bottom)
                    frame.ControlExtension()->SetDisposalMethod(0);
                stepDone();
            }
        }
        if (options & soMerge) {
            // Walks from the last frame, so each frame is compared with the previous frame's
            // original pixels. If that frame were masked first, its new transparent pixels would
            // block the match.
            for (int c = image.FrameCount() - 1; c >= 1; --c) {
                int b = c - 1;
                while (b > 0 && Disposal(image.Frame(b)) == 3) --b;
                MaskUnchangedPixels(image.Frame(c), image.Frame(b));
                stepDone();
            }
        }
        if (options & soTrim) {
            // From the end, so deleting frame c leaves the indices still to visit unchanged.
            for (int c = image.FrameCount() - 1; c >= 0; --c) {
                TGIFSubImage& frame = image.Frame(c);
                // A frame that clears its rectangle afterwards clears all of it, the
                // transparent border included: cut down, it would clear less.
                if (frame.HasNoPixels() || !frame.IsTransparent() || Disposal(frame) == 2) {
                    stepDone();
                    continue;
                }
                const int t = TransparentIndex(frame);
                const uint8_t* px = frame.Pixels();
                // A frame made entirely of its transparent index draws nothing. Its delay and
                // extensions move to a neighbour, and the frame is deleted.
                if (t >= 0 && std::all_of(px, px + frame.PixelBytes(), [t](uint8_t v) { return v == t; })) {
                    // Its time belongs to the frame before only while that one stays shown.
                    if (c > 0 && Disposal(image.Frame(c - 1)) >= 2) {
                        stepDone();
                        continue;
                    }
                    // Frame 0 hands over to frame 1, at the front of its list; a lone frame has no
                    // keeper and is simply deleted.
                    if (TGIFSubImage* keeper = c > 0 ? &image.Frame(c - 1)
                                               : image.FrameCount() > 1 ? &image.Frame(1) : nullptr)
                        HandOver(frame, *keeper, c == 0);
                    image.FrameList().DeleteItem(c);
                } else {
                    TrimTransparentBorders(frame);
                }
                stepDone();
            }
        }
        if (options & soCleanup) {
            for (int c = image.FrameCount() - 1; c >= 0; --c) {
                TGIFSubImage& frame = image.Frame(c);
                TGIFExtensionList& list = frame.ExtensionItems();
                // Read again for each frame, since this loop deletes frames.
                const bool several = image.FrameCount() > 1;
                for (int e = list.ItemCount() - 1; e >= 0; --e) {
                    TGIFExtension* ext = list.Extension(e);
                    // Comments and plain text go from every frame. A loop extension stays only on
                    // the first frame of an image with several frames.
                    const bool drop = dynamic_cast<TGIFCommentExtension*>(ext) ||
                                      dynamic_cast<TGIFTextExtension*>(ext) ||
                                      (dynamic_cast<TGIFAppExtNSLoop*>(ext) && !(c == 0 && several));
                    if (drop) list.DeleteItem(e);
                }
                if (auto* control = frame.ControlExtension()) {
                    const bool one = image.FrameCount() == 1;
                    // A control extension that changes nothing is removed: no transparency, no
                    // wait for input, zero delay and disposal 0 or 1. With a single frame, delay
                    // and disposal do not matter.
                    if ((control->DelayTime() == 0 || one) && !control->TransparencyOn() &&
                        !control->WaitsForInput() && (control->DisposalMethod() < 2 || one))
                        list.DeleteItem(list.IndexOf(control));
                }
                // A frame left with no pixels and no extensions carries nothing.
                if (frame.HasNoPixels() && list.ItemCount() == 0) image.FrameList().DeleteItem(c);
                stepDone();
            }
        } else if ((options & soReduce) && reductionMethod == GivenPaletteMethod) {
            FailGIF("Invalid reduction method");
        }
        (void)ditherMethod;
        (void)depth;
    } catch (...) {
        // Even on failure the progress report is ended, at 0, before the exception goes on.
        image.ReportProgress(&image, TProgressStage::psEnding, 0, false, gifmsg::Optimizing);
        throw;
    }
    image.NotifyChanged(&image);
    image.ReportProgress(&image, TProgressStage::psEnding, 100, false, gifmsg::Optimizing);
}

} // namespace zapic
