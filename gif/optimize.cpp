/*
 * Replays the source animation as a GIF player would, then writes it again frame by frame,
 * choosing for each the previous frame's disposal, the rectangle, the colour table and the
 * transparent index that LZW codes in the fewest bytes. OptimizeAnimation measures the image and
 * asks a TOptimizer, which keeps a global TPalette and a list of TOutFrame. Run fills the global
 * palette first, then for each frame compares the screen its output has built so far with what
 * TSourcePlay says the source shows, tries plans through Consider and Evaluate, and draws the
 * winner onto its own screen with Commit. Build turns the list into a new TGIFImage, which
 * replaces the source only when it saves bytes.
 */
#include "gif/optimize.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gif/frame_delay.h"
#include "gif/gif_extensions.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif/gif_stream_io.h"
#include "gif/lzw_choice.h"
#include "platform/stream.h"

namespace zapic {

namespace {

// A screen pixel: 0x00RRGGBB when a frame has drawn it, Clear where nothing shows.
constexpr uint32_t Clear = 0xFF000000u;
using TScreen = std::vector<uint32_t>;

// Packs one colour table entry into 0x00RRGGBB. The top byte is always zero, so the result can
// never equal Clear.
uint32_t EntryColor(const uint8_t* e) { return uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2]; }

// Sum of the absolute differences of the three channels, 0 to 765; 0x102030 against 0x132028 gives
// 3 + 0 + 8 = 11.
int Distance(uint32_t a, uint32_t b) {
    return std::abs(int(a >> 16 & 255) - int(b >> 16 & 255)) + std::abs(int(a >> 8 & 255) - int(b >> 8 & 255)) +
           std::abs(int(a & 255) - int(b & 255));
}

// Half-open rectangle [x0, x1) by [y0, y1). Code below starts from {w_, h_, 0, 0}, which is empty,
// and grows it with min and max over each pixel found.
struct TArea {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// Without a control block the disposal and delay are 0 and the transparent index is -1, which no
// uint8_t pixel ever equals.
int Disposal(const TGIFSubImage& frame) {
    return frame.ControlExtension() ? frame.ControlExtension()->DisposalMethod() : 0;
}
int TransparentOf(const TGIFSubImage& frame) {
    return frame.IsTransparent() && frame.ControlExtension() ? frame.ControlExtension()->TransparentIndex() : -1;
}
int DelayOf(const TGIFSubImage& frame) {
    return frame.ControlExtension() ? frame.ControlExtension()->DelayTime() : 0;
}
bool WaitsOf(const TGIFSubImage& frame) {
    return frame.ControlExtension() && frame.ControlExtension()->WaitsForInput();
}
// True for an empty list as well, so a frame with no extensions counts as carrying only its delay.
bool OnlyControlBlock(const TGIFSubImage& frame) {
    const TGIFExtensionList& list = frame.ExtensionItems();
    for (int e = 0; e < list.ItemCount(); ++e)
        if (!dynamic_cast<TGIFGraphicControlExtension*>(list.Extension(e))) return false;
    return true;
}

// Plays the source as GIF says: a frame draws its pixels but the transparent ones over what
// stands, stays shown for its delay, and is then disposed of (kept, cleared, or undone).
class TSourcePlay {
public:
    // The screen starts with every pixel Clear; Draw must then be called in frame order, skipping
    // frames without pixels, because state_ carries each disposal into the next frame.
    TSourcePlay(const TGIFImage& image) : image_(image), w_(image.Width()), h_(image.Height()) {
        state_.assign(size_t(w_) * size_t(h_), Clear);
    }

    // Whether the optimiser can follow every frame.
    bool Supported() const {
        // Example: a 100 by 100 screen needs 100 * 100 * 4 * 8 = 320000 bytes within
        // MaxLoadPixelBytes.
        if (w_ <= 0 || h_ <= 0) return false;
        // About eight whole screens of four bytes a pixel live at once: within the image's
        // budget for one load, or not at all.
        if (int64_t(w_) * h_ * 4 * 8 > image_.MaxLoadPixelBytes) return false;
        // Each frame must use a disposal of 0 to 3, lie inside the screen and use only indices its
        // colour table has or the transparent one, so that Draw and Consider can read table
        // entries without checks.
        for (int i = 0; i < image_.FrameCount(); ++i) {
            const TGIFSubImage& f = image_.Frame(i);
            if (Disposal(f) > 3) return false;
            if (f.HasNoPixels()) continue;
            if (f.Left() + f.Width() > w_ || f.Top() + f.Height() > h_) return false;
            const TGIFColorMap& map = f.EffectiveColorMap();
            const int n = map.EntryCount(), t = TransparentOf(f);
            const uint8_t* p = f.Pixels();
            for (uint32_t k = 0; k < f.PixelBytes(); ++k)
                if (p[k] >= n && p[k] != t) return false;
        }
        return true;
    }

    // Draws frame i; Before() is the screen it was drawn on, Shown() the screen while it shows.
    void Draw(int i) {
        // before_ is taken before drawing so that disposal 3 can restore it; shown_ is taken
        // before the disposal, which only changes what the next frame is drawn over.
        const TGIFSubImage& f = image_.Frame(i);
        before_ = state_;
        const uint8_t* entries = f.EffectiveColorMap().Entries();
        const int t = TransparentOf(f);
        for (int y = 0; y < f.Height(); ++y) {
            const uint8_t* row = f.Pixels() + size_t(y) * f.Width();
            uint32_t* out = &state_[size_t(f.Top() + y) * w_ + f.Left()];
            for (int x = 0; x < f.Width(); ++x)
                if (row[x] != t) out[x] = EntryColor(entries + row[x] * 3);
        }
        shown_ = state_;
        const int d = Disposal(f);
        // Disposal 2 clears just the frame's rectangle; 0 and 1 leave the screen as drawn.
        if (d == 2) {
            for (int y = 0; y < f.Height(); ++y)
                std::fill_n(&state_[size_t(f.Top() + y) * w_ + f.Left()], f.Width(), Clear);
        } else if (d == 3) {
            state_ = before_;
        }
    }
    const TScreen& Before() const { return before_; }
    const TScreen& Shown() const { return shown_; }
    const TScreen& After() const { return state_; }

private:
    const TGIFImage& image_;
    int w_, h_;
    TScreen state_, before_, shown_;
};

// Colour to index for at most 256 colours.
class TPaletteIndex {
public:
    // Open addressing over 1024 slots with linear probing. With at most 256 colours most slots
    // stay Free, so each probe loop reaches a Free slot or the colour and ends.
    TPaletteIndex() { keys_.fill(Free); }
    int Find(uint32_t c) const {
        // Stops at the first Free slot: nothing is ever removed, so a colour could not lie beyond
        // it.
        for (uint32_t s = Slot(c);; s = (s + 1) & (Slots - 1)) {
            if (keys_[s] == Free) return -1;
            if (keys_[s] == c) return values_[s];
        }
    }
    // A colour already present keeps its first index; a second Add of it does nothing.
    void Add(uint32_t c, int index) {
        uint32_t s = Slot(c);
        while (keys_[s] != Free && keys_[s] != c) s = (s + 1) & (Slots - 1);
        if (keys_[s] == Free) {
            keys_[s] = c;
            values_[s] = uint8_t(index);
        }
    }

private:
    static constexpr uint32_t Slots = 1024, Free = 0xFFFFFFFFu;
    // Multiplicative hash; the shift by 22 keeps the top 10 bits, one of the 1024 slots.
    static uint32_t Slot(uint32_t c) { return (c * 2654435761u) >> 22; }
    std::array<uint32_t, Slots> keys_;
    std::array<uint8_t, Slots> values_{};
};

struct TPalette {
    std::vector<uint32_t> Colors;
    TPaletteIndex Index;
    int Find(uint32_t c) const { return Index.Find(c); }
    // Appends even a colour already present, which Find still maps to its first index.
    int Add(uint32_t c) {
        Colors.push_back(c);
        Index.Add(c, int(Colors.size()) - 1);
        return int(Colors.size()) - 1;
    }
    // Three bytes per entry, in red, green, blue order.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b;
        b.reserve(Colors.size() * 3);
        for (uint32_t c : Colors) {
            b.push_back(uint8_t(c >> 16));
            b.push_back(uint8_t(c >> 8));
            b.push_back(uint8_t(c));
        }
        return b;
    }
    // A colour for an entry that only stands for transparency.
    uint32_t UnusedColor() const {
        for (uint32_t c = 0;; ++c)
            if (Find(c) < 0) return c;
    }
};

// At least 1 bit, whatever BitsForColors gives for the count.
int TableBits(int colors) { return std::max(1, BitsForColors(colors)); }

// One way of writing a frame.
struct TPlan {
    int Disposal = 1;  // of the frame before
    TArea Area;
    bool Local = false;
    TPalette LocalPalette;
    bool AppendTransparent = false;  // the transparent index is a new entry of its table
    int Transparent = -1;
    std::vector<uint8_t> Pixels;
    std::vector<uint8_t> Data;  // the image data
    // SIZE_MAX marks a plan not yet found; Evaluate replaces the best plan only with one strictly
    // smaller.
    size_t Bytes = SIZE_MAX;
};

struct TOutFrame {
    int Source = -1;        // the source frame whose blocks it carries
    // Frames without pixels are kept as entries that carry only their source's extensions.
    bool Picture = false;   // false: blocks only
    TArea Area;
    std::vector<uint8_t> Pixels;
    std::vector<uint8_t> Data;
    bool Local = false;
    std::vector<uint32_t> LocalColors;
    int Transparent = -1;
    int Delay = 0;
    int Disposal = 1;
};

class TOptimizer {
public:
    TOptimizer(const TGIFImage& image, const TOptimizeOptions& options)
        : image_(image), w_(image.Width()), h_(image.Height()), tolerance_(LossyTolerance(options.Lossy)) {}

    bool Supported() const { return TSourcePlay(image_).Supported(); }

    std::unique_ptr<TGIFImage> Run() {
        ChooseGlobalPalette();
        // play follows the frame being written; ahead runs on to the next frame with pixels so its
        // screen can be compared with this one.
        TSourcePlay play(image_), ahead(image_);
        int aheadAt = -1;
        // shown is the output's screen while its latest picture frame shows; before is the screen
        // that frame was drawn on, which disposal 3 brings back.
        TScreen shown(size_t(w_) * h_, Clear), before = shown;
        TArea lastArea;
        for (int i = 0; i < image_.FrameCount(); ++i) {
            const TGIFSubImage& frame = image_.Frame(i);
            if (frame.HasNoPixels()) {
                TOutFrame blocks;
                blocks.Source = i;
                out_.push_back(std::move(blocks));
                continue;
            }
            play.Draw(i);
            const TScreen& target = play.Shown();
            // What the next frame shows: pixels it no longer shows must lie in this frame's
            // rectangle, so that a disposal can clear them.
            TArea clears{w_, h_, 0, 0};
            // aheadAt only grows, so ahead draws each frame with pixels once and in order; on the
            // first pass it draws from frame 0 up to the first such frame after i.
            for (int j = aheadAt + 1; j < image_.FrameCount(); ++j)
                if (!image_.Frame(j).HasNoPixels() && j > i) {
                    for (int k = aheadAt + 1; k <= j; ++k)
                        if (!image_.Frame(k).HasNoPixels()) ahead.Draw(k);
                    aheadAt = j;
                    break;
                }
            // With no later frame with pixels, clears stays empty and nothing needs clearing.
            if (aheadAt > i) clears = Cleared(target, ahead.Shown());
            TOutFrame* previous = LastPicture();

            // The previous output frame can simply show longer when the output screen already
            // matches, the delays merge, and whatever the next frame clears lies in the previous
            // area, where its disposal can still clear it.
            if (previous && Same(shown, target) && Mergeable(*previous, frame) && Inside(clears, lastArea)) {
                previous->Delay += DelayOf(frame);
                continue;
            }
            TPlan best;
            // The first picture frame has no previous frame to dispose of, so only the screen as
            // it stands is tried; otherwise the previous frame may keep (1), clear its area (2) or
            // restore (3).
            const int disposals = previous ? 3 : 1;
            for (int d = 1; d <= disposals; ++d) {
                TScreen base = previous ? Disposed(shown, before, lastArea, d) : shown;
                Consider(best, d, base, target, frame, play.Before(), clears);
            }
            // OptimizeAnimation then leaves the image as it was.
            if (best.Bytes == SIZE_MAX) return nullptr;  // no way found to write this frame
            if (previous) previous->Disposal = best.Disposal;
            // The chosen disposal is applied for real: before becomes the screen this frame is
            // drawn on, and Commit draws it into shown.
            TScreen base = previous ? Disposed(shown, before, lastArea, best.Disposal) : shown;
            before = base;
            shown = std::move(base);
            Commit(best, shown);
            lastArea = best.Area;

            TOutFrame f;
            f.Source = i;
            f.Picture = true;
            f.Area = best.Area;
            f.Pixels = std::move(best.Pixels);
            f.Data = std::move(best.Data);
            f.Local = best.Local;
            f.LocalColors = best.LocalPalette.Colors;
            f.Transparent = best.Transparent;
            f.Delay = DelayOf(frame);
            out_.push_back(std::move(f));
        }
        // After the last frame the screen is left as the source leaves it, where one of the
        // disposals does so; a player that goes round again draws the first frame over it.
        if (TOutFrame* last = LastPicture()) {
            // Disposals are tried from 1 upwards and the first match wins; when none matches, the
            // last frame keeps disposal 1.
            for (int d = 1; d <= 3; ++d)
                if (Same(Disposed(shown, before, lastArea, d), play.After())) {
                    last->Disposal = d;
                    break;
                }
        }
        return Build();
    }

private:
    TOutFrame* LastPicture() {
        // Scans from the end, past frames that carry only blocks.
        for (auto it = out_.rbegin(); it != out_.rend(); ++it)
            if (it->Picture) return &*it;
        return nullptr;
    }

    bool Same(const TScreen& a, const TScreen& b) const {
        // Clear must match exactly; colours may differ per pixel by at most the tolerance.
        if (tolerance_ == 0) return a == b;
        for (size_t k = 0; k < a.size(); ++k)
            if (a[k] != b[k] && (a[k] == Clear || b[k] == Clear || Distance(a[k], b[k]) > tolerance_)) return false;
        return true;
    }

    // Two frames in a row that show the same become one when the time they play together
    // stays the same and the second carries nothing but its delay.
    bool Mergeable(const TOutFrame& previous, const TGIFSubImage& frame) const {
        // a may already be the sum of earlier merged delays; both must be positive and the sum
        // must fit the 16-bit delay field.
        const int a = previous.Delay, b = DelayOf(frame);
        if (a <= 0 || b <= 0 || a + b > 0xFFFF) return false;
        if (PlayedDelay(a) + PlayedDelay(b) != PlayedDelay(a + b)) return false;
        if (WaitsOf(frame) || WaitsOf(image_.Frame(previous.Source))) return false;
        // A merged frame is not written, so merging only a frame with nothing but a control block
        // drops no other extension.
        return OnlyControlBlock(frame);
    }

    // The bounds of the pixels `now` shows and `next` does not (empty: none).
    TArea Cleared(const TScreen& now, const TScreen& next) const {
        // Example: when the next screen loses only the pixel at (5, 7), the result is {5, 7, 6,
        // 8}.
        TArea a{w_, h_, 0, 0};
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const size_t k = size_t(y) * w_ + x;
                if (now[k] != Clear && next[k] == Clear) {
                    a.x0 = std::min(a.x0, x);
                    a.x1 = std::max(a.x1, x + 1);
                    a.y0 = std::min(a.y0, y);
                    a.y1 = std::max(a.y1, y + 1);
                }
            }
        return a;
    }
    static bool Inside(const TArea& inner, const TArea& outer) {
        // An empty inner area fits inside any outer one.
        return inner.Empty() || (inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1);
    }

    TScreen Disposed(const TScreen& shown, const TScreen& before, const TArea& area, int d) const {
        // Disposal 3 ignores the area and returns the saved screen; any value other than 2 and 3
        // leaves the screen as shown.
        if (d == 3) return before;
        TScreen s = shown;
        if (d == 2)
            for (int y = area.y0; y < area.y1; ++y) std::fill_n(&s[size_t(y) * w_ + area.x0], area.Width(), Clear);
        return s;
    }

    // The colours of the whole animation; when they are more than a table holds, those that
    // change the most pixels.
    // The colours of the whole animation, those that change pixels in the most frames first
    // (then the most pixels): a frame's codes start as short as its largest index allows. When
    // they are more than a table holds, the first 256.
    void ChooseGlobalPalette() {
        // Frames counts the frames in which the colour appears at a changed pixel; LastFrame holds
        // i + 1, so 0 means none yet, and Frames grows once per frame however many pixels change.
        struct TUse {
            uint32_t Frames = 0, LastFrame = 0;
            uint64_t Pixels = 0;
        };
        std::unordered_map<uint32_t, TUse> uses;
        TSourcePlay play(image_);
        TScreen last(size_t(w_) * h_, Clear);
        for (int i = 0; i < image_.FrameCount(); ++i) {
            if (image_.Frame(i).HasNoPixels()) continue;
            play.Draw(i);
            const TScreen& s = play.Shown();
            // Only pixels that differ from the previous shown screen count, so a background that
            // stays counts in its first frame alone.
            for (size_t k = 0; k < s.size(); ++k)
                if (s[k] != Clear && s[k] != last[k]) {
                    TUse& u = uses[s[k]];
                    ++u.Pixels;
                    if (u.Frames == 0 || u.LastFrame != uint32_t(i) + 1) {
                        ++u.Frames;
                        u.LastFrame = uint32_t(i) + 1;
                    }
                }
            last = s;
        }
        std::vector<std::pair<uint32_t, TUse>> byUse(uses.begin(), uses.end());
        // Ties fall to the lower colour value, which keeps the order fixed whatever order the
        // unordered_map gives.
        std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) {
            if (a.second.Frames != b.second.Frames) return a.second.Frames > b.second.Frames;
            if (a.second.Pixels != b.second.Pixels) return a.second.Pixels > b.second.Pixels;
            return a.first < b.first;
        });
        // Colours beyond the first 256 are left for local tables.
        for (size_t k = 0; k < byUse.size() && k < 256; ++k) global_.Add(byUse[k].first);
    }

    // Frames of `target` drawn over `base`: the smallest changed area with transparency for
    // what needs no change; the same area drawn whole; and, while the screen is the one the
    // source drew this frame on, the source's own frame.
    void Consider(TPlan& best, int d, const TScreen& base, const TScreen& target, const TGIFSubImage& frame,
                  const TScreen& sourceBefore, const TArea& clears) {
        // area grows over each pixel the base must change to reach the target, beyond the
        // tolerance.
        TArea area{w_, h_, 0, 0};
        for (int y = 0; y < h_; ++y) {
            const uint32_t* b = &base[size_t(y) * w_];
            const uint32_t* t = &target[size_t(y) * w_];
            for (int x = 0; x < w_; ++x) {
                if (b[x] == t[x]) continue;
                // The target clears a pixel the base shows, which no frame can draw, so this
                // disposal is left out and best stays as it was.
                if (t[x] == Clear) return;  // only a disposal clears a pixel
                if (b[x] != Clear && tolerance_ > 0 && Distance(b[x], t[x]) <= tolerance_) continue;
                area.x0 = std::min(area.x0, x);
                area.x1 = std::max(area.x1, x + 1);
                area.y0 = std::min(area.y0, y);
                area.y1 = std::max(area.y1, y + 1);
            }
        }
        // Pixels the next frame no longer shows must lie in this frame's rectangle, so that a
        // disposal 2 of this frame can clear them.
        if (!clears.Empty()) {
            area.x0 = std::min(area.x0, clears.x0);
            area.x1 = std::max(area.x1, clears.x1);
            area.y0 = std::min(area.y0, clears.y0);
            area.y1 = std::max(area.y1, clears.y1);
        }
        // A frame with nothing to change still needs a picture, here one pixel at the origin.
        if (area.Empty()) area = TArea{0, 0, 1, 1};
        const size_t n = size_t(area.Width()) * area.Height();
        std::vector<uint32_t> colors(n);
        std::vector<uint8_t> freedom(n);
        bool anyFree = false;
        // Within the area a Clear target pixel always has a Clear base, since any other case
        // returned above, so transparency keeps it Clear.
        for (int y = area.y0, k = 0; y < area.y1; ++y)
            for (int x = area.x0; x < area.x1; ++x, ++k) {
                const uint32_t b = base[size_t(y) * w_ + x], t = target[size_t(y) * w_ + x];
                colors[size_t(k)] = t;
                if (t == Clear)
                    freedom[size_t(k)] = pfTransparentOnly;
                else if (b == t || (b != Clear && tolerance_ > 0 && Distance(b, t) <= tolerance_))
                    freedom[size_t(k)] = pfOrTransparent;
                else
                    freedom[size_t(k)] = pfExact;
                anyFree |= freedom[size_t(k)] != pfExact;
            }
        // First the LZW planner may choose per pixel between the colour and transparency for
        // unchanged pixels.
        Evaluate(best, d, area, colors, freedom);
        if (anyFree) {
            // Every unchanged pixel transparent: runs of one index that LZW takes in whole,
            // often better than matching noise.
            std::vector<uint8_t> fixed = freedom;
            for (uint8_t& f : fixed)
                if (f == pfOrTransparent) f = pfTransparentOnly;
            Evaluate(best, d, area, colors, fixed);
        }
        // Third, the area drawn whole without transparency, only possible when no pixel has to
        // stay Clear; with nothing free the first evaluation was already this one.
        if (anyFree && std::none_of(freedom.begin(), freedom.end(), [](uint8_t f) { return f == pfTransparentOnly; })) {
            std::vector<uint8_t> whole(n, pfExact);
            Evaluate(best, d, area, colors, whole);
        }
        const TArea own{frame.Left(), frame.Top(), frame.Left() + frame.Width(), frame.Top() + frame.Height()};
        // The source frame's own pixels reproduce the target only over the screen the source drew
        // them on, and its rectangle must still hold what the next frame clears.
        if (base == sourceBefore && Inside(clears, own)) {
            const size_t m = size_t(own.Width()) * own.Height();
            std::vector<uint32_t> c(m);
            std::vector<uint8_t> f(m);
            const uint8_t* entries = frame.EffectiveColorMap().Entries();
            const int t = TransparentOf(frame);
            for (size_t k = 0; k < m; ++k) {
                const uint8_t v = frame.Pixels()[k];
                if (v == t) {
                    f[k] = pfTransparentOnly;
                    c[k] = Clear;
                } else {
                    f[k] = pfExact;
                    c[k] = EntryColor(entries + v * 3);
                }
            }
            Evaluate(best, d, own, c, f);
        }
    }

    void Evaluate(TPlan& best, int d, const TArea& area, const std::vector<uint32_t>& colors,
                  std::vector<uint8_t> freedom) {
        // Collects the distinct colours of the pixels that must be drawn; seen serves only as a
        // set, so its stored index is 0.
        const size_t n = colors.size();
        bool needTransparent = false;
        std::vector<uint32_t> exact;
        TPaletteIndex seen;
        for (size_t k = 0; k < n; ++k) {
            if (freedom[k] != pfExact) {
                needTransparent = true;
                continue;
            }
            if (seen.Find(colors[k]) < 0) {
                // More than 256 exact colours cannot be written, so this plan is dropped.
                if (exact.size() == 256) return;  // more colours than a table holds
                seen.Add(colors[k], 0);
                exact.push_back(colors[k]);
            }
        }

        TPlan plan;
        plan.Disposal = d;
        plan.Area = area;
        // The global table serves when it holds every exact colour; otherwise a local table of
        // just those colours, in the order first seen.
        const TPalette* palette = &global_;
        bool inGlobal = true;
        for (uint32_t c : exact)
            if (global_.Find(c) < 0) {
                inGlobal = false;
                break;
            }
        std::array<bool, 256> used{};
        if (inGlobal) {
            for (uint32_t c : exact) used[size_t(global_.Find(c))] = true;
        } else {
            plan.Local = true;
            for (uint32_t c : exact) plan.LocalPalette.Add(c);
            palette = &plan.LocalPalette;
            for (size_t k = 0; k < exact.size(); ++k) used[k] = true;
        }
        // maxExact is -1 when no pixel must be drawn.
        int maxExact = -1;
        for (int i = 0; i < 256; ++i)
            if (used[size_t(i)]) maxExact = i;
        if (needTransparent) {
            // The transparent index: an entry no pixel needs and that keeps the codes short,
            // best the colour most of the unchanged pixels have, which then have no choice.
            const int below = 1 << TableBits(maxExact + 1);
            std::array<uint32_t, 256> freeUse{};
            for (size_t k = 0; k < n; ++k)
                if (freedom[k] == pfOrTransparent) {
                    const int i = palette->Find(colors[k]);
                    if (i >= 0 && !used[size_t(i)]) ++freeUse[size_t(i)];
                }
            int t = -1;
            // Among unused entries below that size, the one most unchanged pixels already have
            // wins, the lowest index on ties, so those pixels get the same index either way.
            for (int i = 0; i < std::min(below, int(palette->Colors.size())); ++i)
                if (!used[size_t(i)] && (t < 0 || freeUse[size_t(i)] > freeUse[size_t(t)])) t = i;
            // Failing that, the first unused entry at or above below.
            for (int i = below; t < 0 && i < int(palette->Colors.size()); ++i)
                if (!used[size_t(i)]) t = i;
            // Every entry is used, which is always the case for a local table, so the transparent
            // index becomes a new last entry, unless the table already has 256.
            if (t < 0) {
                if (palette->Colors.size() >= 256) return;
                t = int(palette->Colors.size());
                plan.AppendTransparent = true;
            }
            plan.Transparent = t;
        }
        // Indices up to the largest one needed: the codes start as short as that allows.
        const int codeSizeBits = std::max(2, TableBits(std::max(maxExact, plan.Transparent) + 1));
        const int limit = 1 << codeSizeBits;

        const int entries = int(palette->Colors.size()) + (plan.AppendTransparent ? 1 : 0);
        std::vector<uint8_t> wanted(n);
        // Exact pixels always find their entry, whose index is at most maxExact and so below
        // limit.
        for (size_t k = 0; k < n; ++k) {
            if (freedom[k] == pfTransparentOnly) {
                wanted[k] = uint8_t(plan.Transparent);
                continue;
            }
            const int i = palette->Find(colors[k]);
            // Example: with a limit of 8, an unchanged pixel whose global index is 200 turns
            // transparent.
            if (i < 0 || (freedom[k] == pfOrTransparent && i >= limit)) {
                // An unchanged pixel whose colour the table lacks or the codes cannot reach.
                freedom[k] = pfTransparentOnly;
                wanted[k] = uint8_t(plan.Transparent);
            } else {
                wanted[k] = uint8_t(i);
            }
        }
        std::vector<uint8_t> rgb = palette->Bytes();
        if (plan.AppendTransparent) rgb.insert(rgb.end(), 3, 0);
        TLZWChoices choices;
        choices.Width = area.Width();
        choices.Height = area.Height();
        choices.Wanted = wanted.data();
        choices.Freedom = freedom.data();
        choices.Transparent = plan.Transparent;
        choices.MinCodeSize = codeSizeBits;
        choices.Palette = rgb.data();
        choices.PaletteSize = entries;
        choices.Tolerance = tolerance_;
        plan.Pixels.resize(n);
        // PlanLZW writes the pixel indices it chose into plan.Pixels and returns the coded data
        // and its size.
        TLZWPlan coded = PlanLZW(choices, plan.Pixels.data(), true);
        // The second run with a kept full table is taken only when strictly smaller, and then with
        // its own pixels, since its choices may differ.
        if (coded.FilledTable) {
            // A table that fills may serve longer than until it is full.
            choices.KeepFullTable = true;
            std::vector<uint8_t> pixels(n);
            TLZWPlan kept = PlanLZW(choices, pixels.data(), true);
            if (kept.Bytes < coded.Bytes) {
                coded = std::move(kept);
                plan.Pixels = std::move(pixels);
            }
        }
        plan.Bytes = coded.Bytes;
        plan.Data = std::move(coded.Data);
        // A local table costs 3 bytes for each of 2 to the power TableBits entries: with 3 bits,
        // 24 bytes.
        if (plan.Local) plan.Bytes += size_t(3) << TableBits(entries);
        // Ties keep the earlier candidate: a lower disposal first, and within one disposal the
        // plan tried first.
        if (plan.Bytes < best.Bytes) best = std::move(plan);
    }

    // Fixes the plan's table and draws the frame onto the screen.
    void Commit(TPlan& plan, TScreen& screen) {
        // The appended transparent entry gets a colour the table lacks so it stays apart from
        // every drawn colour; added to global_, it stays for later frames.
        TPalette& palette = plan.Local ? plan.LocalPalette : global_;
        if (plan.AppendTransparent) palette.Add(palette.UnusedColor());
        const int w = plan.Area.Width();
        for (int y = plan.Area.y0, k = 0; y < plan.Area.y1; ++y)
            for (int x = plan.Area.x0; x < plan.Area.x0 + w; ++x, ++k) {
                const uint8_t v = plan.Pixels[size_t(k)];
                // The screen takes the colours actually written, which under a tolerance may
                // differ from the target, so later frames compare against what a player will show.
                if (v != plan.Transparent) screen[size_t(y) * w_ + x] = palette.Colors[v];
            }
    }

    static void CopyBlocks(const TGIFSubImage& from, TGIFSubImage& to) {
        // The blocks go through a stream; the image separator after them ends the list, as in a
        // GIF file.
        if (from.ExtensionItems().ItemCount() == 0) return;
        TMemoryStream buffer;
        from.ExtensionItems().SaveToStream(buffer);
        WriteByte(buffer, gifbyte::Image);
        buffer.SetPosition(0);
        to.ExtensionItems().LoadFromStream(buffer, &to);
    }

    // Swaps red and blue: 0x112233 becomes 0x332211.
    static TColor AsTColor(uint32_t c) { return TColor(((c >> 16) & 255) | (c & 0xFF00) | ((c & 255) << 16)); }

    std::unique_ptr<TGIFImage> Build() {
        auto result = std::make_unique<TGIFImage>();
        TGIFImage& r = *result;
        const TLogicalScreenDescriptor& s = image_.ScreenHeader().ScreenDescriptor;
        TLogicalScreenDescriptor& d = r.ScreenHeader().ScreenDescriptor;
        d.ScreenWidth = s.ScreenWidth;
        d.ScreenHeight = s.ScreenHeight;
        d.AspectRatio = s.AspectRatio;
        // Plain text and the background name colours of the global table: they keep theirs.
        auto globalIndexOf = [&](int sourceIndex) -> int {
            const TGIFColorMap& map = image_.GlobalMap();
            if (sourceIndex >= map.EntryCount()) return 0;
            const uint32_t c = EntryColor(map.Entries() + sourceIndex * 3);
            int i = global_.Find(c);
            if (i < 0 && global_.Colors.size() < 256) i = global_.Add(c);
            if (i < 0) {
                int bestDistance = 1 << 20;
                for (size_t k = 0; k < global_.Colors.size(); ++k)
                    if (Distance(global_.Colors[k], c) < bestDistance) {
                        bestDistance = Distance(global_.Colors[k], c);
                        i = int(k);
                    }
            }
            return std::max(i, 0);
        };
        // Without a source global table the background index is left as is.
        if (image_.GlobalMap().EntryCount() > 0) d.BackgroundColorIndex = uint8_t(globalIndexOf(s.BackgroundColorIndex));

        for (const TOutFrame& o : out_) {
            const TGIFSubImage& source = image_.Frame(o.Source);
            auto frame = std::make_unique<TGIFSubImage>(&r);
            CopyBlocks(source, *frame);
            TGIFExtensionList& list = frame->ExtensionItems();
            for (int e = 0; e < list.ItemCount(); ++e)
                if (auto* text = dynamic_cast<TGIFTextExtension*>(list.Extension(e))) {
                    text->TextBlock.ForegroundColorIndex = uint8_t(globalIndexOf(text->TextBlock.ForegroundColorIndex));
                    text->TextBlock.BackgroundColorIndex = uint8_t(globalIndexOf(text->TextBlock.BackgroundColorIndex));
                }
            if (o.Picture) {
                frame->Reposition(o.Area.x0, o.Area.y0, o.Area.Width(), o.Area.Height());
                frame->AllocatePixels();
                std::memcpy(frame->Pixels(), o.Pixels.data(), o.Pixels.size());
                for (uint32_t c : o.LocalColors) frame->LocalMap().AppendColor(AsTColor(c));
                // A local transparent entry appended past the colours is written as black.
                if (o.Local && o.Transparent >= int(o.LocalColors.size())) frame->LocalMap().AppendColor(clBlack);
                frame->SetEncodedData(o.Data);
                TGIFGraphicControlExtension* control = frame->ControlExtension();
                if (!control) {
                    auto made = std::make_unique<TGIFGraphicControlExtension>(frame.get());
                    control = made.get();
                    list.AddItem(std::move(made));
                }
                // Merged delays are clamped to the 16-bit field; with transparency off the index
                // is written as 0.
                control->SetDelayTime(uint16_t(std::clamp(o.Delay, 0, 0xFFFF)));
                control->SetDisposalMethod(o.Disposal);
                control->SetTransparencyOn(o.Transparent >= 0);
                control->ControlBlock.TransparentColorIndex = uint8_t(std::max(o.Transparent, 0));
            }
            r.AddFrame(std::move(frame));
        }
        // Written after the frames because globalIndexOf may still append colours for plain text
        // blocks.
        for (uint32_t c : global_.Colors) r.GlobalMap().AppendColor(AsTColor(c));
        // A frame's control block that says nothing a player needs is left out.
        for (int i = 0; i < r.FrameCount(); ++i) {
            TGIFSubImage& f = r.Frame(i);
            TGIFGraphicControlExtension* control = f.ControlExtension();
            // A block is dropped only when the result has a single frame and the block has no
            // delay, no transparency, no wait and disposal 1 or less.
            if (control && !f.HasNoPixels() && control->DelayTime() == 0 && !control->TransparencyOn() &&
                !control->WaitsForInput() && control->DisposalMethod() <= 1 && r.FrameCount() == 1)
                f.ExtensionItems().DeleteItem(f.ExtensionItems().IndexOf(control));
        }
        return result;
    }

    const TGIFImage& image_;
    int w_, h_;
    int tolerance_;
    TPalette global_;
    std::vector<TOutFrame> out_;
};

size_t WrittenSize(const TGIFImage& image) {
    // Size of the image as it would be saved.
    TMemoryStream stream;
    image.SaveToStream(stream);
    return size_t(stream.Size());
}

} // namespace

// Measured against gifsicle's --lossy on photos and screen recordings: at 30 and at 80 this
// gives fewer bytes with a lower mean error, summed over the animations of
// bench/animation_fixtures.h.
int LossyTolerance(int lossy) {
    // Example: 30 gives (570 + 15) / 30 = 19, 80 gives 19 + 50 * 14 / 50 = 33, and 200 gives 19 +
    // 170 * 14 / 50 = 66; 0 gives 0.
    const int n = std::clamp(lossy, 0, 200);
    return n <= 30 ? (n * 19 + 15) / 30 : 19 + (n - 30) * 14 / 50;
}

TOptimizeResult OptimizeAnimation(TGIFImage& image, const TOptimizeOptions& options) {
    TOptimizeResult result;
    // An image without frames is left alone and reports no progress.
    if (image.FrameCount() == 0) return result;
    image.StopAllPainters();
    image.ReportProgress(&image, TProgressStage::psStarting, 0, false, gifmsg::Optimizing);
    try {
        // BytesAfter equals BytesBefore unless the image changes.
        result.BytesBefore = result.BytesAfter = WrittenSize(image);
        TOptimizer optimizer(image, options);
        if (optimizer.Supported()) {
            if (std::unique_ptr<TGIFImage> smaller = optimizer.Run()) {
                // The copy gets the source's pixel coding before it is measured, so both sizes use
                // the same coding.
                smaller->PixelCoding = image.PixelCoding;
                const size_t after = WrittenSize(*smaller);
                // Replaced only when strictly smaller; Assign may overwrite PixelCoding, so the
                // source's value is put back after it.
                if (after < result.BytesBefore) {
                    const TGIFPixelCoding coding = image.PixelCoding;
                    image.Assign(*smaller);
                    image.PixelCoding = coding;
                    result.Changed = true;
                    result.BytesAfter = after;
                }
            }
        }
    } catch (...) {
        // The ending stage is still reported before the exception goes on.
        image.ReportProgress(&image, TProgressStage::psEnding, 0, false, gifmsg::Optimizing);
        throw;
    }
    image.ReportProgress(&image, TProgressStage::psEnding, 100, false, gifmsg::Optimizing);
    return result;
}

} // namespace zapic
