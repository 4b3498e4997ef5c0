// What the store's form pages share: labelled edits with the store's filter and limits, plain labels, the
// country and state lists in the store's order, two-letter codes kept as list values, and the stacking of
// form rows with a common label column.
#include "base/rtl/str.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "game/const/programmer/constchar.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/store/stint.h"

#include <algorithm>
#include <ctime>

namespace {

// The codes that lead the country and state lists, in this order.
constexpr const wchar *s_leading[] = {u"__", u"CA", u"FR", u"DE", u"IT", u"ES", u"GB", u"US"};
constexpr u32 LEADING = sizeof(s_leading) / sizeof(s_leading[0]);
constexpr u32 TEXT_CHOOSE = 79;
constexpr float LIST_HEIGHT = 160;

// Gives the position in the leading list, from 0 for the "__" entry to 7 for US. Any other code
// gets LEADING, so it ranks behind them.
u32 LeadingRank(u32 value) {
    for (u32 k = 0; k < LEADING; ++k)
        if (StoreCodeValue(s_leading[k]) == value) return k;
    return LEADING;
}

// Rebuilds a list from a table reached through two functions, one for the code and one for the
// name. Table entries whose code is null are skipped, so list positions and table indexes can
// differ.
void FillCodes(u32 list, u32 count, const wchar *(*code)(u32), const TextCoded *(*name)(u32), bool choose) {
    FrameSendMessage(list, CTL_DROPLIST_MSG_SET_SORT_FUNC, (void *)StoreCodeSortFunc, nullptr);
    FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    // The prompt carries the value of "__", which has rank 0 and so sorts ahead of the real
    // entries.
    if (choose) CtlDropListAddItem(list, TextEncodeId(TEXT_CHOOSE), StoreCodeValue(u"__"));
    for (u32 k = 0; k < count; ++k)
        if (const wchar *c = code(k)) CtlDropListAddItem(list, name(k), StoreCodeValue(c));
    CtlDropListSetListHeight(list, LIST_HEIGHT);
}

} // namespace

// Packs the first character into the low 16 bits and the second into the high 16: "US" becomes
// 0x00530055. Null or empty text gives 0, which the list functions treat as no code.
u32 StoreCodeValue(const wchar *code) {
    if (!code || !code[0]) return 0;
    return (u32)code[0] | (u32)code[1] << 16;
}

// The reverse of StoreCodeValue; the value 0 gives an empty string.
void StoreCodeText(u32 value, wchar out[3]) {
    out[0] = (wchar)(value & 0xFFFF);
    out[1] = (wchar)(value >> 16);
    out[2] = 0;
}

// Answers 1 if A belongs after B and 0 otherwise, including for equals. Leading codes compare by
// rank: US (7) against FR (2) gives 1, the other way round 0. The rest compare by their text
// without regard to case.
i32 StoreCodeSortFunc(const wchar *textA, u32 valueA, const wchar *textB, u32 valueB) {
    const u32 a = LeadingRank(valueA), b = LeadingRank(valueB);
    if (a != b) return a > b ? 1 : 0;
    if (a < LEADING) return 0;
    return StrCmpI(textA ? textA : u"", textB ? textB : u"") > 0 ? 1 : 0;
}

void StoreFillCountries(u32 list) {
    FillCodes(list, CONST_COUNTRIES, ConstCountryGetCode, ConstCountryGetName, true);
}

void StoreFillStates(u32 list) {
    FillCodes(list, CONST_STATES, ConstStateGetCode, ConstStateGetName, false);
}

// Fills both lists and selects the codes passed in. The pointers work both ways: on return they
// hold the values really selected, which may differ from the wishes.
void StoreFillCodeLists(u32 countries, u32 states, u32 *country, u32 *state) {
    StoreFillCountries(countries);
    StoreFillStates(states);
    // No country selects the first entry, the prompt, while a country that is not in the list
    // selects the second.
    const i32 c = *country ? StoreDropListFind(countries, *country) : 0;
    CtlDropListSetSelection(countries, c >= 0 ? c : 1);
    // The state list has no prompt. Both a missing and an unknown state select the second entry.
    const i32 s = *state ? StoreDropListFind(states, *state) : 1;
    CtlDropListSetSelection(states, s >= 0 ? s : 1);
    *country = StoreDropListValue(countries);
    *state = StoreDropListValue(states);
}

// Returns the index of the first match, or -1, so the result must be tested before it is used as
// an index.
i32 StoreDropListFind(u32 list, u32 value) {
    const u32 count = CtlDropListGetCount(list);
    for (u32 k = 0; k < count; ++k)
        if (CtlDropListGetItemValue(list, k) == value) return (i32)k;
    return -1;
}

// No selection gives 0, the same value as an empty code.
u32 StoreDropListValue(u32 list) {
    const i32 selection = CtlDropListGetSelection(list);
    return selection < 0 ? 0 : CtlDropListGetItemValue(list, (u32)selection);
}

u32 StoreFormEdit(u32 parent, u32 code, u32 frameStyles, u32 editStyles, u32 caption, u32 limit) {
    UiCtlLabeledEditParam param{editStyles, caption ? TextEncodeId(caption) : nullptr};
    const u32 edit = FrameCreate(parent, frameStyles, code, UiCtlLabeledEditProc, &param, nullptr);
    // The filter goes on the edit field inside the labelled frame, because that is the frame that
    // takes the typing.
    if (const u32 field = FrameGetChild(edit, UI_LABELED_EDIT_CHILD_EDIT)) FrameSubclass(field, StoreEditFilterProc, 0);
    // The control is given one more than the limit, 21 for a limit of 20, so callers pass the
    // plain number of characters.
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)(limit + 1), nullptr);
    return edit;
}

u32 StoreFormLabel(u32 parent, u32 code, u32 styles, u32 text) {
    return StoreText(parent, styles, code, text ? TextEncodeId(text) : nullptr, false);
}

// Creates a text in the store's colour with one of two controls, which take different colour
// messages. The single-line one gets its text at creation; the multi-line one gets it afterwards,
// and only if there is one.
u32 StoreText(u32 parent, u32 styles, u32 code, const TextCoded *text, bool multiLine) {
    const u32 colour = UI_COLOR_TEXT;
    if (multiLine) {
        const u32 frame = FrameCreate(parent, styles, code, CtlTextMlProc, nullptr, nullptr);
        FrameSendMessage(frame, CTLTEXTML_MSG_SET_COLOR, (void *)&colour, nullptr);
        if (text) CtlTextMlSetCodedText(frame, text);
        return frame;
    }
    const u32 frame = FrameCreate(parent, styles, code, CtlTextProc, (void *)text, nullptr);
    FrameSendMessage(frame, CTLTEXT_MSG_SET_COLOR, (void *)&colour, nullptr);
    return frame;
}

u32 StoreFormDropList(u32 parent, u32 code, u32 styles) {
    return FrameCreate(parent, styles, code, UiCtlDropListProc, nullptr, nullptr);
}

u32 StoreFormTextLength(u32 parent, u32 code) {
    const u32 edit = FrameGetChild(parent, code);
    return edit ? CtlEditGetTextLength(edit) : 0;
}

// The buffer needs at least one character, since the first and last are written unconditionally. A
// missing edit leaves an empty string, and the last slot is forced to a terminator.
void StoreFormGetText(u32 parent, u32 code, wchar *buffer, u32 chars) {
    buffer[0] = 0;
    if (const u32 edit = FrameGetChild(parent, code)) CtlEditGetText(edit, chars, buffer);
    buffer[chars - 1] = 0;
}

void StoreFormSetText(u32 parent, u32 code, const wchar *text) {
    if (const u32 edit = FrameGetChild(parent, code)) CtlEditSetText(edit, text);
}

// Stacks rows downward from the top of c and returns the height used, including a half-line after
// each row. With place false nothing moves, so the same code serves measuring. Visibility is read
// on each call, so hiding a field or label changes the next layout.
float StoreFormStack(u32 parent, const StoreFormRow *rows, u32 count, const FrameRect &c, bool place) {
    const float half = FrameGetTextHeight(parent) * 0.5f;
    // The label column: as wide as the widest shown label.
    float labelWidth = 0;
    for (u32 r = 0; r < count; ++r) {
        // Row labels are stored as child code plus 1, so that 0 can mean no label and child 0 can
        // still be one.
        const u32 label = rows[r].label ? FrameGetChild(parent, rows[r].label - 1) : 0;
        if (label && FrameIsShown(label)) labelWidth = std::max(labelWidth, FrameMeasureUnbounded(label).x);
    }
    float y = c.y1, used = 0;
    for (u32 r = 0; r < count; ++r) {
        const StoreFormRow &row = rows[r];
        const u32 label = row.label ? FrameGetChild(parent, row.label - 1) : 0;
        float height = 0;
        u32 shown = 0;
        for (u32 k = 0; k < row.count; ++k) {
            const u32 f = FrameGetChild(parent, row.fields[k]);
            if (f && FrameIsShown(f)) ++shown;
        }
        // A row with nothing visible closes up, unless keepHeight reserves its space.
        if (!shown && !(label && FrameIsShown(label))) {
            if (row.keepHeight) {
                y -= row.keepHeight + half;
                used += row.keepHeight + half;
            }
            continue;
        }
        const float x0 = c.x0 + (label ? labelWidth + half : 0);
        // The shown fields share the width equally. With c from 0 to 400, a label column of 100
        // and a half-line of 8, x0 is 108 and two fields get (400 - 108 - 8) / 2 = 142 each. A row
        // with only a label divides by 1 instead of 0.
        const float width = std::max((c.x1 - x0 - half * (shown ? shown - 1 : 0)) / (shown ? shown : 1), 1.0f);
        for (u32 k = 0; k < row.count; ++k) {
            const u32 f = FrameGetChild(parent, row.fields[k]);
            if (f && FrameIsShown(f)) height = std::max(height, FrameMeasure(f, {width, 0}).y);
        }
        if (label && FrameIsShown(label)) height = std::max(height, FrameMeasureUnbounded(label).y);
        height = std::max(height, row.keepHeight);
        if (place) {
            if (label) FrameSetPosition(label, {c.x0, y - height}, {std::max(labelWidth, 1.0f), height});
            float x = x0;
            for (u32 k = 0; k < row.count; ++k) {
                const u32 f = FrameGetChild(parent, row.fields[k]);
                if (!f || !FrameIsShown(f)) continue;
                const float h = FrameMeasure(f, {width, 0}).y;
                // Centres a lower field in its row: a field 20 high in a row of 30 sits 5 above
                // the row's bottom.
                FrameSetPosition(f, {x, y - height + (height - h) * 0.5f}, {width, h});
                x += width + half;
            }
        }
        y -= height + half;
        used += height + half;
    }
    return used;
}

void StoreFormMakeSecret(u32 parent, u32 code) {
    // The secret setting belongs to the inner edit field, so the lookup goes through the labelled
    // frame first.
    const u32 edit = FrameGetChild(FrameGetChild(parent, code), UI_LABELED_EDIT_CHILD_EDIT);
    if (edit) FrameSendMessage(edit, CTL_EDIT_MSG_SET_SECRET, (void *)1, nullptr);
}

namespace {
// A year of 0 means that no date has been set.
StoreDate s_today{};
}

// Prefers the date given to StoreSetToday and otherwise uses the local clock, read again on each
// call. If the time cannot be converted, the answer is 1 January 2000.
StoreDate StoreToday() {
    if (s_today.year) return s_today;
    const time_t now = time(nullptr);
    struct tm local {};
    if (!localtime_r(&now, &local)) return {2000, 1, 1};
    // The C library counts years from 1900 and months from 0, so 100 and 0 become 2000 and 1.
    return {(u32)local.tm_year + 1900, (u32)local.tm_mon + 1, (u32)local.tm_mday};
}

// Passing a date with year 0 returns StoreToday to the local clock.
void StoreSetToday(const StoreDate &date) {
    s_today = date;
}
