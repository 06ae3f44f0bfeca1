/*
 * Reorders a colour map by how often its entries are used. CountUsage tallies pixel values over
 * the frames drawn with the map, and SortByUse orders that histogram by falling count. Compact
 * turns the order into a renumbering table, which RemapPixels applies to pixels, transparent
 * indices and plain-text colours. Compact then moves the entries themselves and cuts off the
 * unused tail. The background colour and plain-text colours are swapped in just after the used
 * entries so they survive the cut.
 */
#include "gif/compact.h"

#include <cstring>
#include <utility>
#include <vector>

#include "gif/gif_extensions.h"
#include "gif/gif_frame.h"
#include "gif/gif_header.h"
#include "gif/gif_image.h"

namespace zapic {

namespace {

// Frames whose pixels index this map, handed to f one by one.
template <typename F>
void ForFramesOf(TGIFColorMap& map, F&& f) {
    // A local map belongs to at most one frame; a local map without an owner frame visits nothing.
    if (auto* local = dynamic_cast<TGIFLocalColorMap*>(&map)) {
        if (local->OwnerFrame()) f(*local->OwnerFrame());
        return;
    }
    auto* global = dynamic_cast<TGIFGlobalColorMap*>(&map);
    TGIFImage* image = global && global->OwnerHeader() ? global->OwnerHeader()->OwnerImage() : nullptr;
    if (!image) return;
    for (int i = 0; i < image->FrameCount(); ++i) {
        TGIFSubImage& frame = image->Frame(i);
        // Compared by address, so only frames whose effective map is this very global map are
        // visited.
        if (&frame.EffectiveColorMap() == &map) f(frame);
    }
}

// The quicksort whose steps decide the order of equal counts.
void SortByUse(UsageEntry* h, int lo, int hi) {
    int i;
    do {
        i = lo;
        int j = hi;
        // Partitions around the middle element's count in falling order. Equal counts may be
        // swapped, so the order among ties comes from these steps, and Compact's in-order test
        // depends on it.
        const uint32_t pivot = h[(lo + hi) / 2].Count;
        do {
            while (h[i].Count > pivot) ++i;
            while (h[j].Count < pivot) --j;
            if (i <= j) {
                std::swap(h[i], h[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Recurses on the left part and loops on the right part.
        if (lo < j) SortByUse(h, lo, j);
        lo = i;
    } while (i < hi);
}

} // namespace

void CountUsage(TGIFColorMap& map, TUsageHistogram& histogram) {
    // Each slot starts with its own number, so after sorting Index tells where an entry came from.
    for (int i = 0; i < TGIFColorMap::MaxColors; ++i) histogram[i] = UsageEntry{0, uint32_t(i)};
    ForFramesOf(map, [&](TGIFSubImage& frame) {
        const uint8_t* p = frame.Pixels();
        if (!p) return;
        // Counts per frame, then adds them to the histogram; a frame without pixels adds nothing.
        uint32_t counts[256] = {};
        const uint8_t* end = p + frame.PixelBytes();
        for (; p < end; ++p) ++counts[*p];
        for (int i = 0; i < 256; ++i) histogram[i].Count += counts[i];
    });
}

void RemapPixels(TGIFColorMap& map, const TColorRemap& table) {
    // Plain text names its colours by their place in the global table.
    if (auto* global = dynamic_cast<TGIFGlobalColorMap*>(&map)) {
        TGIFImage* image = global->OwnerHeader() ? global->OwnerHeader()->OwnerImage() : nullptr;
        for (int i = 0; image && i < image->FrameCount(); ++i) {
            TGIFExtensionList& list = image->Frame(i).ExtensionItems();
            for (int e = 0; e < list.ItemCount(); ++e)
                if (auto* text = dynamic_cast<TGIFTextExtension*>(list.Extension(e))) {
                    text->TextBlock.ForegroundColorIndex = table[text->TextBlock.ForegroundColorIndex];
                    text->TextBlock.BackgroundColorIndex = table[text->TextBlock.BackgroundColorIndex];
                }
        }
    }
    ForFramesOf(map, [&](TGIFSubImage& frame) {
        if (uint8_t* p = frame.Pixels()) {
            uint8_t* end = p + frame.PixelBytes();
            for (; p < end; ++p) *p = table[*p];
        }
        if (frame.IsTransparent() && frame.ControlExtension()) {
            uint8_t& t = frame.ControlExtension()->ControlBlock.TransparentColorIndex;
            t = table[t];
        }
        // The frame's bitmap and mask are discarded once its indices have been renumbered.
        frame.DiscardBitmap();
        frame.DiscardMask();
    });
}

bool Compact(TGIFColorMap& map) {
    TGIFHeader* screen = nullptr;
    if (auto* global = dynamic_cast<TGIFGlobalColorMap*>(&map)) {
        TGIFImage* image = global->OwnerHeader() ? global->OwnerHeader()->OwnerImage() : nullptr;
        if (!image || image->FrameCount() == 0) return false;
        screen = global->OwnerHeader();
    }
    const int count = map.EntryCount();
    if (count < 2) return false;
    // Set before the in-order return below, so a map already in order is marked sorted too.
    map.SetSortedFlag(true);

    TUsageHistogram histogram;
    CountUsage(map, histogram);
    SortByUse(histogram, 0, count - 1);
    bool inOrder = true;
    // If every sorted slot still holds its own entry, nothing is remapped and unused entries are
    // kept.
    for (int i = 0; i < count && inOrder; ++i) inOrder = histogram[i].Index == uint32_t(i);
    if (inOrder) return true;

    TColorRemap table;
    // Values beyond the map (tolerated for frames without a local map) keep their number.
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(i);
    // The table maps an old index to its new place: when entry 5 is used most, histogram[0].Index
    // is 5 and table[5] becomes 0.
    for (int i = 0; i < count; ++i) table[histogram[i].Index] = uint8_t(i);
    RemapPixels(map, table);

    uint8_t former[TGIFColorMap::MaxColors * 3];
    // The old entries are copied aside, so the moves read the former layout and not entries
    // already overwritten.
    std::memcpy(former, map.Entries(), size_t(count) * 3);
    int used = count;
    for (int i = 0; i < count; ++i) {
        std::memcpy(map.Entries() + i * 3, former + histogram[i].Index * 3, 3);
        // Counts fall along the sorted order, so the first zero marks where unused entries begin:
        // counts 9, 4, 0, 0 give used = 2.
        if (histogram[i].Count == 0 && used == count) used = i;
    }
    // The logical screen's background colour and the colours of plain text follow their
    // entries, and stay in the map even when no pixel uses them (entries from `used` on are
    // unused, so they can be swapped in).
    if (screen) {
        std::vector<uint8_t*> kept;
        // A background index beyond the map is neither renumbered nor kept.
        if (screen->ScreenDescriptor.BackgroundColorIndex < count) {
            uint8_t& b = screen->ScreenDescriptor.BackgroundColorIndex;
            b = table[b];
            kept.push_back(&b);
        }
        TGIFImage* image = screen->OwnerImage();
        for (int i = 0; i < image->FrameCount(); ++i) {
            TGIFExtensionList& list = image->Frame(i).ExtensionItems();
            for (int e = 0; e < list.ItemCount(); ++e)
                if (auto* text = dynamic_cast<TGIFTextExtension*>(list.Extension(e))) {
                    // RemapPixels has already renumbered these, so they are collected as they now
                    // stand.
                    kept.push_back(&text->TextBlock.ForegroundColorIndex);
                    kept.push_back(&text->TextBlock.BackgroundColorIndex);
                }
        }
        for (uint8_t* index : kept) {
            const int k = *index;
            // Indices among the used entries, or beyond the map, need no move.
            if (k < used || k >= count) continue;
            uint8_t* e = map.Entries();
            // Swaps the kept entry into slot `used` and renames every kept index pointing at
            // either slot. For example, with used = 2 and a background at 3, entries 2 and 3 swap,
            // the background becomes 2 and used becomes 3.
            for (int c = 0; c < 3; ++c) std::swap(e[k * 3 + c], e[used * 3 + c]);
            for (uint8_t* other : kept) {
                if (*other == k)
                    *other = uint8_t(used);
                else if (*other == used)
                    *other = uint8_t(k);
            }
            ++used;
        }
    }
    map.SetEntryCount(used);
    map.NotifyChanged();
    return true;
}

} // namespace zapic
