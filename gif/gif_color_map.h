#pragma once
// Colour tables of a GIF: the header's global one and each frame's local one.
#include <cstdint>
#include <vector>

#include "platform/graphic.h"
#include "platform/palette.h"
#include "platform/types.h"

namespace zapic {

class TStream;
class TGIFImage;
class TGIFHeader;
class TGIFSubImage;
class TGIFColorMap;
bool Compact(TGIFColorMap& map);

class TGIFColorMap : public TPersistent {
public:
    static constexpr int MaxColors = 256;
    ~TGIFColorMap() override = default;

    // Room for n colours: capacity 16, or n rounded up to a multiple of 32, at most 256.
    void Reserve(int count);
    void Reset();
    // Raises "Color table overflow" when the map already holds 256 colours.
    int AppendColor(TColor color);
    int AppendColorOnce(TColor color);
    void RemoveColorAt(int index);
    // Sorted maps answer the first match, unsorted ones the last; -1 when absent.
    int FindColor(TColor color) const;
    // An index out of range warns and answers entry 0 ("Color table is empty" when there is none).
    TColor ColorAt(int index);
    int BitDepth() const;

    // The file form: ReadTable reads n entries; WriteTable pads to a power of two.
    void ReadTable(TStream& stream, int count);
    void WriteTable(TStream& stream) const;

    void TakePaletteHandle(const TPalette* palette);
    void TakeQuads(const TRGBQuad* quads, int count);
    TPaletteHandle MakePaletteHandle() const;

    void Assign(const TPersistent& source) override;
    const char* ClassName() const override { return "TGIFColorMap"; }

    int EntryCount() const { return entryCount_; }
    int EntryCapacity() const { return entryCapacity_; }
    bool SortedFlag() const { return sorted_; }
    // Red, green, blue per entry; EntryCapacity() entries.
    const uint8_t* Entries() const { return entries_.data(); }
    uint8_t* Entries() { return entries_.data(); }

    virtual void ReportWarning(int severity, const char* message) = 0;
    virtual void NotifyChanged() = 0;

protected:
    TGIFColorMap() = default;
    // For compaction, which reorders the table itself.
    friend bool Compact(TGIFColorMap& map);
    void SetEntryCount(int count) { entryCount_ = count; }
    void SetSortedFlag(bool sorted) { sorted_ = sorted; }

private:
    std::vector<uint8_t> entries_;
    int entryCount_ = 0;
    int entryCapacity_ = 0;
    bool sorted_ = false;
};

class TGIFGlobalColorMap final : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader* header) : ownerHeader_(header) {}
    TGIFHeader* OwnerHeader() const { return ownerHeader_; }
    void ReportWarning(int severity, const char* message) override;
    void NotifyChanged() override;
    const char* ClassName() const override { return "TGIFGlobalColorMap"; }

private:
    TGIFHeader* ownerHeader_;
};

class TGIFLocalColorMap final : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage* frame) : ownerFrame_(frame) {}
    TGIFSubImage* OwnerFrame() const { return ownerFrame_; }
    void ReportWarning(int severity, const char* message) override;
    void NotifyChanged() override;
    const char* ClassName() const override { return "TGIFLocalColorMap"; }

private:
    TGIFSubImage* ownerFrame_;
};

} // namespace zapic
