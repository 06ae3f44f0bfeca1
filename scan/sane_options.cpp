/*
 * Reads and sets the options of one open SANE device through TSaneApi. Each call fetches the
 * descriptor for its index again and checks its type, size and capabilities before it calls
 * ControlOption. So an unsuitable option yields nullopt, an empty list or SANE_STATUS_INVAL, and
 * nothing is read into or written from a buffer of the wrong size. Indexes come from Find; index
 * 0, which holds the option count, is never handled as an ordinary option.
 */
#include "scan/sane_options.h"

#include <cmath>
#include <cstring>

namespace zapic {

namespace {
// Fixed options are SANE's 16.16 fixed point, so 2.5 is stored as 163840. Integer options are
// rounded by lround, which rounds halves away from zero: 2.5 becomes 3.
double FromWord(const SANE_Option_Descriptor& d, SANE_Word w) {
    return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
}
SANE_Word ToWord(const SANE_Option_Descriptor& d, double v) {
    return d.type == SANE_TYPE_FIXED ? SANE_FIX(v) : SANE_Word(std::lround(v));
}
// The size must hold at least one word, because Number returns value[0].
bool IsNumber(const SANE_Option_Descriptor* d) {
    return d && (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size >= int(sizeof(SANE_Word));
}
} // namespace

// Option 0 holds the number of options, itself included, so names are searched from 1 to count-1
// and the first match wins. The result is -1 when that count cannot be read.
int TSaneOptions::Find(const char* name) const {
    SANE_Int count = 0;
    const SANE_Option_Descriptor* first = api_.GetOptionDescriptor(handle_, 0);
    if (!first || api_.ControlOption(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = api_.GetOptionDescriptor(handle_, i);
        if (d && d->name && std::strcmp(d->name, name) == 0) return i;
    }
    return -1;
}

const SANE_Option_Descriptor* TSaneOptions::Descriptor(int index) const {
    // An index of zero or below gives null, so a failed Find (-1) reaches Settable, Number and the
    // rest as "no such option".
    return index > 0 ? api_.GetOptionDescriptor(handle_, index) : nullptr;
}

bool TSaneOptions::Settable(int index) const {
    const SANE_Option_Descriptor* d = Descriptor(index);
    return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

std::optional<double> TSaneOptions::Number(int index) const {
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (!IsNumber(d) || !SANE_OPTION_IS_ACTIVE(d->cap)) return std::nullopt;
    // The buffer spans the whole option, so an array option is read completely even though only
    // its first element is returned.
    std::vector<SANE_Word> value(size_t(d->size) / sizeof(SANE_Word), 0);
    if (api_.ControlOption(handle_, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    return FromWord(*d, value[0]);
}

SANE_Status TSaneOptions::SetNumber(int index, double number) {
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (!IsNumber(d) || !Settable(index)) return SANE_STATUS_INVAL;
    // Every element of an array option is set to the same value.
    std::vector<SANE_Word> value(size_t(d->size) / sizeof(SANE_Word), ToWord(*d, number));
    SANE_Int info = 0;
    return api_.ControlOption(handle_, index, SANE_ACTION_SET_VALUE, value.data(), &info);
}

std::optional<std::string> TSaneOptions::Text(int index) const {
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0 || !SANE_OPTION_IS_ACTIVE(d->cap)) return std::nullopt;
    // One byte beyond the option's size, forced to zero below, still ends the string when a device
    // fills the whole buffer without a terminator.
    std::vector<char> value(size_t(d->size) + 1, '\0');
    if (api_.ControlOption(handle_, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    value.back() = '\0';
    return std::string(value.data());
}

SANE_Status TSaneOptions::SetText(int index, const std::string& text) {
    const SANE_Option_Descriptor* d = Descriptor(index);
    // The text plus its terminator must fit: an option of size 8 accepts at most 7 characters. The
    // rest of the zero-filled buffer pads it.
    if (!d || d->type != SANE_TYPE_STRING || !Settable(index) || text.size() + 1 > size_t(d->size))
        return SANE_STATUS_INVAL;
    std::vector<char> value(size_t(d->size), '\0');
    std::memcpy(value.data(), text.data(), text.size());
    SANE_Int info = 0;
    return api_.ControlOption(handle_, index, SANE_ACTION_SET_VALUE, value.data(), &info);
}

SANE_Status TSaneOptions::SetFlag(int index, bool flag) {
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (!d || d->type != SANE_TYPE_BOOL || !Settable(index)) return SANE_STATUS_INVAL;
    SANE_Bool value = flag ? SANE_TRUE : SANE_FALSE;
    SANE_Int info = 0;
    return api_.ControlOption(handle_, index, SANE_ACTION_SET_VALUE, &value, &info);
}

std::vector<std::string> TSaneOptions::TextChoices(int index) const {
    std::vector<std::string> out;
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (!d || d->constraint_type != SANE_CONSTRAINT_STRING_LIST || !d->constraint.string_list) return out;
    // SANE ends a string list with a null pointer.
    for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) out.emplace_back(*s);
    return out;
}

std::vector<double> TSaneOptions::NumberChoices(int index) const {
    std::vector<double> out;
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (!IsNumber(d) || d->constraint_type != SANE_CONSTRAINT_WORD_LIST || !d->constraint.word_list) return out;
    // The first word of a word list is its count, and the values follow it. At most 4096 are read,
    // which bounds a damaged count.
    const SANE_Word count = d->constraint.word_list[0];
    for (SANE_Word i = 1; i <= count && i <= 4096; ++i) out.push_back(FromWord(*d, d->constraint.word_list[i]));
    return out;
}

std::optional<TSaneOptions::Range> TSaneOptions::NumberRange(int index) const {
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (!IsNumber(d) || d->constraint_type != SANE_CONSTRAINT_RANGE || !d->constraint.range) return std::nullopt;
    // In SANE a quant of 0 means the range has no step.
    return Range{FromWord(*d, d->constraint.range->min), FromWord(*d, d->constraint.range->max),
                 FromWord(*d, d->constraint.range->quant)};
}

} // namespace zapic
