/*
 * Plans a GIF LZW code stream in which each pixel may take more than one index. Freedom says
 * whether a pixel needs its wanted index, may also take the transparent one, or must be
 * transparent, and a Tolerance also admits close palette colours. TPlanner walks the pixels
 * greedily, extending the current string with the acceptable child that reaches furthest within a
 * look-ahead. It writes each chosen index to out and sizes codes as an encoder would, using
 * TChoiceTable's hash of (code, value) pairs and per-code child lists. PlanLZW returns the byte
 * count and, with wantData, the finished image data.
 */
#include "gif/lzw_choice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zapic {

namespace {

constexpr int TableLimit = 4095;  // TLZWEncoder clears instead of defining this code
// 8192 slots for at most 4096 codes keeps the table at most half full, so linear probing always
// reaches an empty slot.
constexpr uint32_t HashSlots = 1 << 13;
constexpr uint32_t EmptySlot = 0xFFFFFFFF;
// How far ahead a choice between indices looks: enough to see which one the table continues.
constexpr int LookAhead = 24;

class TChoiceTable {
public:
    explicit TChoiceTable(int clearCode) : clear_(clearCode) { Reset(); }

    // Codes below clear_ are the single-index roots, and the first new code follows the clear and
    // end codes: with clear_ 256, the end code is 257 and the first new code is 258.
    void Reset() {
        std::memset(slots_, 0xFF, sizeof slots_);
        for (int c = 0; c < clear_; ++c) firstChild_[c] = -1;
        next_ = clear_ + 2;
    }
    int Next() const { return next_; }
    int Child(int code, int value) const {
        // The key packs the parent code and the 8-bit value; a slot holds key << 12 | code, so e
        // >> 12 gives the key back and the low 12 bits give the code.
        const uint32_t key = uint32_t(code) << 8 | uint32_t(value);
        for (uint32_t s = Hash(key);; s = (s + 1) & (HashSlots - 1)) {
            const uint32_t e = slots_[s];
            if (e == EmptySlot) return -1;
            if ((e >> 12) == key) return int(e & 0xFFF);
        }
    }
    void Add(int code, int value) {
        const uint32_t key = uint32_t(code) << 8 | uint32_t(value);
        uint32_t s = Hash(key);
        while (slots_[s] != EmptySlot) s = (s + 1) & (HashSlots - 1);
        // Besides the hash entry, the new code goes to the head of its parent's child list, which
        // lets the lossy search walk every child of a code.
        slots_[s] = key << 12 | uint32_t(next_);
        value_[next_] = uint8_t(value);
        firstChild_[next_] = -1;
        sibling_[next_] = firstChild_[code];
        firstChild_[code] = int16_t(next_);
        ++next_;
    }
    int FirstChild(int code) const { return firstChild_[code]; }
    int Sibling(int code) const { return sibling_[code]; }
    // A root code stands for its own index.
    int Value(int code) const { return code < clear_ ? code : value_[code]; }

private:
    // A multiplicative hash that keeps the top 13 bits, one per slot index.
    static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> (32 - 13); }

    int clear_;
    int next_ = 0;
    uint32_t slots_[HashSlots];
    int16_t firstChild_[4096];
    int16_t sibling_[4096];
    uint8_t value_[4096];
};

class TPlanner {
public:
    TPlanner(const TLZWChoices& c, uint8_t* out)
        : c_(c), out_(out), count_(size_t(c.Width) * size_t(c.Height)), clear_(1 << std::max(2, c.MinCodeSize)),
          table_(std::make_unique<TChoiceTable>(clear_)) {
        // The closeness table exists only when a positive tolerance and a palette are given;
        // without it Close is always false.
        if (c.Tolerance > 0 && c.Palette && c.PaletteSize > 0) {
            close_ = std::make_unique<uint8_t[]>(256 * 256);
            for (int a = 0; a < 256; ++a)
                for (int b = 0; b < 256; ++b) {
                    // d is the sum of the absolute RGB differences, for example (10,20,30) against
                    // (12,18,30) gives 4. Indices outside the palette are close only to
                    // themselves, and a value at or above the clear code is never close.
                    int d = 0;
                    if (a < c.PaletteSize && b < c.PaletteSize)
                        for (int k = 0; k < 3; ++k) d += std::abs(int(c.Palette[a * 3 + k]) - int(c.Palette[b * 3 + k]));
                    else
                        d = a == b ? 0 : 1 << 20;
                    close_[size_t(a) * 256 + size_t(b)] = d <= c.Tolerance && a < (1 << std::max(2, c.MinCodeSize));
                }
            // The transparent index shows what lies below, never its own colour.
            if (c.Transparent >= 0) std::memset(&close_[size_t(c.Transparent) * 256], 0, 256);
        }
    }

    TLZWPlan Run(bool wantData) {
        TLZWPlan plan;
        // Emit reads wantData_ to decide whether it packs the bits as well as counting them.
        wantData_ = wantData;
        const int minSize = std::max(2, c_.MinCodeSize);
        const int initialSize = minSize + 1;
        codeSize_ = initialSize;
        maxCode_ = (1 << codeSize_) - 1;
        auto grow = [&] {
            // Called after each Emit: once the next code to be defined passes maxCode_, codes
            // widen by a bit, for example from 9 to 10 bits when code 512 is next. At 12 bits
            // maxCode_ becomes 4096, so codes never widen past 12.
            if (table_->Next() > maxCode_) {
                ++codeSize_;
                maxCode_ = codeSize_ >= 12 ? 4096 : (1 << codeSize_) - 1;
            }
        };
        auto clear = [&] {
            Emit(clear_);
            codeSize_ = initialSize;
            maxCode_ = (1 << codeSize_) - 1;
            table_->Reset();
        };
        // A full table kept: the bits per pixel of each stretch of codes against the best
        // stretch since it filled; much worse, and a fresh table is due.
        constexpr size_t Stretch = 2048;
        uint64_t stretchBits = 0;
        size_t stretchStart = 0;
        double bestRate = 1e9;
        if (count_ > 0) {
            int cur = StartValue(0);
            out_[0] = uint8_t(cur);
            for (size_t pos = 1; pos < count_; ++pos) {
                // The current string is extended while some acceptable child exists; the pixel
                // then takes that child's index.
                const int child = BestChild(cur, pos);
                if (child >= 0) {
                    cur = child;
                    out_[pos] = uint8_t(table_->Value(child));
                    continue;
                }
                // No child fits, so the current string's code goes out and a new string starts
                // with this pixel's index.
                Emit(cur);
                grow();
                const int v = StartValue(pos);
                if (table_->Next() < TableLimit) {
                    table_->Add(cur, v);
                    // The table has just filled, so the rate measurement starts from here.
                    if (table_->Next() == TableLimit) {
                        plan.FilledTable = true;
                        stretchBits = bits_;
                        stretchStart = pos;
                        bestRate = 1e9;
                    }
                } else if (!c_.KeepFullTable) {
                    clear();
                } else if (pos - stretchStart >= Stretch) {
                    // Bits per pixel over the last stretch: 12000 bits over 2048 pixels is about
                    // 5.86. The table is cleared when the rate is more than 10% above the best
                    // stretch so far.
                    const double rate = double(bits_ - stretchBits) / double(pos - stretchStart);
                    if (rate > bestRate * 1.1) {
                        clear();
                    } else {
                        bestRate = std::min(bestRate, rate);
                        stretchBits = bits_;
                        stretchStart = pos;
                    }
                }
                cur = v;
                out_[pos] = uint8_t(v);
            }
            // Emits the last string, and grow runs just as it does after every other code.
            Emit(cur);
            grow();
        }
        Emit(clear_ + 1);  // the end code
        // Bytes counts the minimum-code-size byte, the data, one length byte per 255-byte block
        // and the terminator: 600 data bytes give 1 + 600 + 3 + 1 = 605.
        const size_t data = size_t((bits_ + 7) / 8);
        plan.Bytes = 1 + data + (data + 254) / 255 + 1;
        if (wantData) {
            // Keeps the last, partly filled byte.
            if (pending_ > 0) codes_.push_back(uint8_t(acc_));
            plan.Data.reserve(plan.Bytes);
            plan.Data.push_back(uint8_t(minSize));
            for (size_t k = 0; k < codes_.size(); k += 255) {
                const size_t n = std::min<size_t>(255, codes_.size() - k);
                plan.Data.push_back(uint8_t(n));
                plan.Data.insert(plan.Data.end(), codes_.begin() + long(k), codes_.begin() + long(k + n));
            }
            plan.Data.push_back(0);
        }
        return plan;
    }

private:
    void Emit(int code) {
        bits_ += uint64_t(codeSize_);
        if (!wantData_) return;
        // Codes are packed least significant bit first, each one starting where the previous
        // ended.
        acc_ |= uint64_t(code) << pending_;
        pending_ += codeSize_;
        while (pending_ >= 8) {
            codes_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            pending_ -= 8;
        }
    }

    bool Accepts(size_t pos, int value) const {
        const int wanted = c_.Wanted[pos];
        switch (c_.Freedom[pos]) {
        // A lossy plan also accepts an index close to the wanted one.
        case pfExact: return value == wanted || Close(value, wanted);
        case pfOrTransparent: return value == wanted || value == c_.Transparent || Close(value, wanted);
        // Any other freedom accepts only the transparent index.
        default: return value == c_.Transparent;
        }
    }
    bool Close(int a, int b) const { return close_ && close_[size_t(a) * 256 + size_t(b)]; }

    // An acceptable child of `code` for the pixel at pos: the wanted index first, then the
    // transparent one, then (lossy) any close one; -1 when there is none.
    int AnyChild(int code, size_t pos) const {
        const uint8_t freedom = c_.Freedom[pos];
        const int wanted = freedom == pfTransparentOnly ? c_.Transparent : c_.Wanted[pos];
        int child = table_->Child(code, wanted);
        if (child >= 0 || freedom == pfTransparentOnly) return child;
        if (freedom == pfOrTransparent && c_.Transparent >= 0) {
            child = table_->Child(code, c_.Transparent);
            if (child >= 0) return child;
        }
        if (close_) {
            for (int k = table_->FirstChild(code); k >= 0; k = table_->Sibling(k))
                if (Close(table_->Value(k), wanted)) return k;
        }
        return -1;
    }

    // How many of the pixels from pos on the string at `code` can take in, walking greedily.
    int Reach(int code, size_t pos) const {
        int n = 0;
        // The walk is capped at LookAhead pixels, so one Reach costs at most 24 child lookups.
        while (n < LookAhead && pos < count_) {
            code = AnyChild(code, pos);
            if (code < 0) break;
            ++n;
            ++pos;
        }
        return n;
    }

    int BestChild(int code, size_t pos) const {
        const uint8_t freedom = c_.Freedom[pos];
        // A pixel that must be transparent has only one candidate child.
        if (freedom == pfTransparentOnly) return table_->Child(code, c_.Transparent);
        const int wanted = c_.Wanted[pos];
        int best = table_->Child(code, wanted);
        const bool transparentToo = freedom == pfOrTransparent && c_.Transparent >= 0 && c_.Transparent != wanted;
        // With no alternative allowed, this is the exact child or -1.
        if (!transparentToo && !close_) return best;
        int bestReach = best >= 0 ? Reach(best, pos + 1) : -1;
        auto consider = [&](int child) {
            // Once a candidate reaches the full look-ahead, no other can do better, so the search
            // stops.
            if (child < 0 || child == best || bestReach >= LookAhead) return;
            const int r = Reach(child, pos + 1);
            if (r > bestReach) {
                best = child;
                bestReach = r;
            }
        };
        if (transparentToo) consider(table_->Child(code, c_.Transparent));
        if (close_) {
            for (int k = table_->FirstChild(code); k >= 0 && bestReach < LookAhead; k = table_->Sibling(k))
                if (Close(table_->Value(k), wanted)) consider(k);
        }
        return best;
    }

    // The index a new string starts with at pos.
    int StartValue(size_t pos) const {
        const uint8_t freedom = c_.Freedom[pos];
        const int wanted = c_.Wanted[pos];
        if (freedom == pfTransparentOnly) return c_.Transparent;
        // The transparent index competes only where the pixel allows it and it differs from the
        // wanted one.
        if (freedom != pfOrTransparent || c_.Transparent < 0 || wanted == c_.Transparent) return wanted;
        // Whichever start lets more of the following pixels join one string wins.
        const int a = Reach(wanted, pos + 1), b = Reach(c_.Transparent, pos + 1);
        if (a != b) return a > b ? wanted : c_.Transparent;
        // Alike: stay with what the pixel before took, so that runs go on.
        return pos > 0 && out_[pos - 1] == c_.Transparent ? c_.Transparent : wanted;
    }

    const TLZWChoices& c_;
    uint8_t* out_;
    size_t count_;
    int clear_;
    std::unique_ptr<TChoiceTable> table_;
    // Indexed as [value * 256 + wanted]; a nonzero entry means value may stand in for wanted.
    std::unique_ptr<uint8_t[]> close_;
    int codeSize_ = 0, maxCode_ = 0;
    // Counts every emitted bit, even without wantData, so that a plan gives its size without
    // building the data.
    uint64_t bits_ = 0;
    bool wantData_ = false;
    std::vector<uint8_t> codes_;
    uint64_t acc_ = 0;
    int pending_ = 0;
};

} // namespace

// out, Wanted and Freedom must each hold Width × Height entries, because every pixel position is
// read and written.
TLZWPlan PlanLZW(const TLZWChoices& choices, uint8_t* out, bool wantData) {
    TPlanner planner(choices, out);
    return planner.Run(wantData);
}

} // namespace zapic
