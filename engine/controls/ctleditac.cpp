// The auto-complete edit.
#include "engine/controls/ctleditac.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextsel.h"
#include "engine/controls/ctlview.h"

#include <algorithm>
#include <cstddef>

namespace {

// Keeps one edit's candidate texts in a case-blind hash table and mirrors them into a popup list
// while that list is open. A text change runs Filter, which shows the items matching the typed
// prefix, may complete the edit's text and records what the user typed; Walk puts that record back
// when the arrows run past either end. The table outlives each list: a list is built from it on
// opening, and items are tied to entries by code.
constexpr u32 LIST_STYLES = 0x20128; // vertical bar on the right; a popup that sizes with its content
constexpr u32 ITEM_STYLES = 0xE001;  // hidden until shown by the filter; one line, taken on release
constexpr i32 LIST_LAYER = -1;
constexpr u32 NOTIFY_TEXT_CHANGED = CTL_EDIT_NOTIFY_CHANGE;
constexpr u32 ITEM_CHOSEN = 8;
constexpr u32 ITEM_DECODED = 9;

// One candidate; the table owns it and deleting it takes it out of the table.
class CandidateEntry {
public:
    virtual ~CandidateEntry() = default;
    const wchar *GetHashName() const { return m_textPtr; }

    // Points into m_text and serves as the table key, so m_text must not change while the entry is
    // in the table.
    const wchar *m_textPtr = nullptr;
    TArray<wchar> m_text{128};
    u32 m_generation = 0;
    u32 m_code = 0;
    THashLink m_link; // its links unlink themselves

    static i32 LinkOffset() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        // A class with virtual functions is not standard layout, so the compiler warns about
        // offsetof here; the table needs the byte offset to find the link inside an entry.
        return (i32)offsetof(CandidateEntry, m_link);
#pragma GCC diagnostic pop
    }
};

struct AutoComplete {
    AutoComplete() { m_table.SetLinkOffset(CandidateEntry::LinkOffset()); }
    ~AutoComplete() {
        while (CandidateEntry *entry = m_table.Head()) delete entry;
    }

    u32 m_frameId = 0;
    TArray<wchar> m_lastText{128}; // the text as the user left it after the last change
    u32 m_nextCode = 0;
    THash<CandidateEntry, HashKeyStrI> m_table;
    u32 m_generation = 0;
};

AutoComplete *Record(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<AutoComplete>(hdr);
}

// The defaults go in the order of the struct's fields, ending in a maximum list height of 100; a
// skin that answers the message overwrites what it wants changed.
CtlEditAutoCompleteHook Hook(u32 frameId) {
    CtlEditAutoCompleteHook hook{CtlTextSelectableProc, CtlViewProc, 0, 0, 0, 0, 100};
    FrameSendMessage(frameId, CTL_EDIT_AUTOCOMPLETE_MSG_HOOK, nullptr, &hook);
    return hook;
}

u32 ListOf(u32 frameId) {
    return FrameGetChild(frameId, CHILD_CANDIDATE_LIST);
}

void EditText(u32 frameId, TArray<wchar> *text) {
    const u32 length = CtlEditGetTextLength(frameId);
    text->SetCount(length + 1);
    CtlEditGetText(frameId, length + 1, text->Ptr());
}

void ItemText(u32 itemId, TArray<wchar> *text) {
    CtlTextSelectableGetText(itemId, text);
}

void AddItem(u32 listId, const CtlEditAutoCompleteHook &hook, CandidateEntry *entry) {
    CtlFrameListAddItem(listId, ITEM_STYLES, entry->m_code, hook.itemProc, (void *)entry->m_textPtr);
}

void OpenList(u32 frameId, AutoComplete *ac) {
    ASSERTMSG(!ListOf(frameId), "!FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST)");
    const CtlEditAutoCompleteHook hook = Hook(frameId);
    CtlViewFrameDesc page{0, CtlFrameListSelectableProc, nullptr};
    const u32 list = FrameCreate(frameId, LIST_STYLES, CHILD_CANDIDATE_LIST, hook.listProc, &page, nullptr);
    FrameSetLayer(list, LIST_LAYER);
    for (CandidateEntry *entry = ac->m_table.Head(); entry; entry = ac->m_table.Next(entry))
        AddItem(list, hook, entry);
    CtlFrameListSetSortHandler(list, CtlTextSelectableSortByText);
}

void CloseList(u32 frameId) {
    if (u32 list = ListOf(frameId)) FrameDestroy(list);
}

// Marks and sweeps with a generation that flips between 0 and 1: entries named in the block take
// the new value and the rest are deleted. Two values are enough because after each call all
// entries left carry the same one. With null strings or a zero length nothing is named and the
// table ends empty.
void SetCandidates(u32 frameId, AutoComplete *ac, const CtlEditAutoCompleteCandidates &block) {
    const u32 current = !ac->m_generation;
    const u32 list = ListOf(frameId);
    CtlEditAutoCompleteHook hook{};
    if (list) hook = Hook(frameId);
    TArray<wchar> string{128};
    for (u32 at = 0; block.strings && at < block.length;) {
        // For a block holding "ab", an empty string and "c", length 6, at goes 0, 3, 4, 6: the
        // empty string is skipped, and a last string without a terminator ends at the block's
        // length.
        u32 length = 0;
        while (at + length < block.length && block.strings[at + length]) ++length;
        string.Copy(block.strings + at, length);
        string.Add(0);
        at += length + 1;
        if (!length) continue;
        // A string repeated in the block, or differing only in case, lands here, so the first
        // spelling stays.
        if (CandidateEntry *entry = ac->m_table.Find(string.Ptr())) {
            entry->m_generation = current;
            continue;
        }
        auto *entry = NEW(CandidateEntry);
        entry->m_text.Copy(string.Ptr(), string.Count());
        // Taken after the copy, as filling the array can move its storage.
        entry->m_textPtr = entry->m_text.Ptr();
        entry->m_code = ac->m_nextCode++;
        entry->m_generation = current;
        if (list) AddItem(list, hook, entry);
        ac->m_table.Add(entry, StrHashI(entry->m_textPtr));
    }
    for (CandidateEntry *entry = ac->m_table.Head(); entry;) {
        // Fetched before the delete, which unlinks entry and would break the walk.
        CandidateEntry *next = ac->m_table.Next(entry);
        if (entry->m_generation != current) {
            if (list) CtlSendMsg72Value(list, entry->m_code);
            delete entry;
        }
        entry = next;
    }
    ac->m_generation = current;
}

// The edit's text changed: the list follows it and the first candidate completes it.
void Filter(u32 frameId, AutoComplete *ac) {
    TArray<wchar> text{128};
    EditText(frameId, &text);
    const u32 length = text.Count() - 1;
    // An emptied edit drops the list, unless its style wants the list up whenever the edit has the
    // focus.
    if (!length && !FrameTestStyles(frameId, CTL_EDIT_STYLE_LIST_ON_FOCUS)) {
        CloseList(frameId);
    } else if (FrameHasKeyFocus(frameId)) {
        u32 list = ListOf(frameId);
        TArray<wchar> itemText{128};
        if (list) {
            u32 item = 0, code = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
            while (item) {
                ItemText(item, &itemText);
                // Count 1 is the terminator alone: an item with no text yet keeps its state and is
                // judged in OnItemNote when its ITEM_DECODED note comes.
                if (itemText.Count() > 1)
                    CtlFrameListShowItem(list, code, StrCmpI(itemText.Ptr(), text.Ptr(), length) == 0);
                const u32 sibling = code;
                item = 0;
                CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, sibling, &item, &code);
            }
        } else {
            OpenList(frameId, ac);
            list = ListOf(frameId);
        }
        // Completes only when the text grew. Typing c after "ab" with "abcde" shown first sets the
        // whole word and selects 3 to 5, the "de"; Backspace then leaves "abc", no longer than
        // m_lastText, so the completion does not come straight back.
        if (text.Count() > ac->m_lastText.Count()) {
            u32 item = 0, code = 0;
            CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
            if (item) {
                ItemText(item, &itemText);
                if (itemText.Count() - 1 >= length) {
                    CtlEditSetText(frameId, itemText.Ptr());
                    CtlEditSetSelection(frameId, itemText.Count() - 1, length);
                }
            }
        } else {
            CtlFrameListClearSelection(list);
        }
    }
    // text was read before the completion, so this keeps the typed part alone, which is what Walk
    // restores.
    ac->m_lastText.Copy(text.Ptr(), text.Count());
}

void OnItemNote(u32 frameId, const CtlFrameListItemNote &note) {
    const u32 list = ListOf(frameId);
    TArray<wchar> itemText{128};
    if (note.code == ITEM_CHOSEN) {
        ItemText(note.itemId, &itemText);
        CtlEditSetText(frameId, itemText.Ptr());
        CtlEditSetSelection(frameId, itemText.Count() - 1, 0);
        CloseList(frameId);
    } else if (note.code == ITEM_DECODED && note.value1 == 0 && list) {
        CtlSendMsg81(list, note.itemCode);
        TArray<wchar> text{128};
        EditText(frameId, &text);
        ItemText(note.itemId, &itemText);
        CtlFrameListShowItem(list, note.itemCode, StrCmpI(itemText.Ptr(), text.Ptr(), text.Count() - 1) == 0);
    }
}

// Down and Up move through the shown items only and copy each text into the edit. With nothing
// selected Down starts at the first and Up at the last; with the last selected, Down clears the
// selection and restores the typed text.
void Walk(u32 frameId, AutoComplete *ac, bool down) {
    const u32 list = ListOf(frameId);
    if (!list) return;
    u32 code = 0, item = 0, found = 0;
    if (CtlFrameListGetSelection(list, &code)) {
        CtlFrameListGetShownItem(list, down ? CTL_FRAMELIST_AFTER : CTL_FRAMELIST_BEFORE, code, &item,
                                 &found);
        if (!item) {
            // Past either end: back to what the user typed.
            CtlFrameListClearSelection(list);
            CtlEditSetText(frameId, ac->m_lastText.Ptr());
            return;
        }
    } else {
        CtlFrameListGetShownItem(list, down ? CTL_FRAMELIST_FIRST : CTL_FRAMELIST_LAST, 0, &item, &found);
    }
    if (item) {
        CtlFrameListSetSelection(list, found);
        TArray<wchar> itemText{128};
        ItemText(item, &itemText);
        CtlEditSetText(frameId, itemText.Ptr());
    }
    if (CtlFrameListGetSelection(list, &code)) {
        FrameRect rect;
        CtlFrameListGetItemRect(list, code, &rect);
        CtlViewShowRect(list, rect);
    }
}

// Placed in the edit's parent's terms (the edit's frame rectangle), then given as an offset from the edit's
// client area, which the list's position is relative to.
void Place(u32 frameId) {
    const u32 list = ListOf(frameId);
    if (!list) return;
    const CtlEditAutoCompleteHook hook = Hook(frameId);
    const FrameRect edit = FrameGetFrameRect(frameId);
    const FrameRect client = FrameGetClientRect(frameId);
    const float width = std::max(0.0f, edit.x1 - edit.x0 - hook.xOffset + hook.extraWidth);
    const float height = FrameMeasure(list, {width, hook.maxListHeight}).y;
    // y grows upward, so the list's bottom lies its own height under the edit. With the edit's y
    // from 80 to 100, no offsets and a list 100 tall, y is -20 and the list moves to 100, above
    // the edit.
    FrameVec2 pos{edit.x0 + hook.xOffset, edit.y0 + hook.yOffsetBelow - height};
    // Below the edit unless that leaves the screen at its bottom.
    if (pos.y < 0) pos.y = edit.y1 + hook.yOffsetAbove;
    FrameSetPosition(list, {pos.x - client.x0, pos.y - client.y0}, {width, height});
}

} // namespace

i32 CtlEditAutoCompleteProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlEditProc; return 0;
    case FRAME_MSG_CREATE: {
        AutoComplete *ac = CtlInstance<AutoComplete>::Create(hdr);
        ac->m_frameId = frameId;
        // An empty text still counts its terminator, as Filter compares counts: the first typed
        // character makes 2 against 1.
        ac->m_lastText.Add(0);
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<AutoComplete>::Destroy(hdr); break;
    case FRAME_MSG_KEY_DOWN: {
        const FrameKeyMsg &key = *(const FrameKeyMsg *)data;
        if (key.key == CTL_KEY_DOWN || key.key == CTL_KEY_UP) {
            Walk(frameId, Record(hdr), key.key == CTL_KEY_DOWN);
            return 0;
        }
        break;
    }
    case FRAME_MSG_KEY_FOCUS:
        if (!data)
            CloseList(frameId);
        else if (FrameTestStyles(frameId, CTL_EDIT_STYLE_LIST_ON_FOCUS) && !ListOf(frameId))
            OpenList(frameId, Record(hdr));
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode == CHILD_CANDIDATE_LIST && note.childId == ListOf(frameId) &&
            note.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && note.value2)
            OnItemNote(frameId, *(const CtlFrameListItemNote *)note.value2);
        break;
    }
    case FRAME_MSG_NOTIFY_SELF: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.notifyId == NOTIFY_TEXT_CHANGED) {
            Filter(frameId, Record(hdr));
            if (out) *(i32 *)out = 0;
        }
        break;
    }
    case FRAME_MSG_SIZE: Place(frameId); break;
    case CTL_EDIT_AUTOCOMPLETE_MSG_SET_CANDIDATES:
        SetCandidates(frameId, Record(hdr), *(const CtlEditAutoCompleteCandidates *)data);
        break;
    }
    // The handlers send messages that run other code, which may end this frame; the base proc must
    // not be called for it then.
    if (!FrameIsValid(frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

void CtlEditAutoCompleteSetCandidates(u32 frameId, const wchar *strings, u32 length) {
    CtlEditAutoCompleteCandidates block{strings, 0, length};
    FrameSendMessage(frameId, CTL_EDIT_AUTOCOMPLETE_MSG_SET_CANDIDATES, &block, nullptr);
}
