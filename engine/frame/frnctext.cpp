// Titles and hot-key texts of the non-client area: per frame, the coded string and, once the text engine has
// decoded it, the plain text behind the coded string's NUL. Records are kept sorted by frame key (the frame
// id); the key is the decode requests' parameter.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/frame/frint.h"
#include "engine/text/text.h"

namespace {

// Holds the texts in one array of records that is searched by binary search. Setting a text stores
// the coded string and starts a decode; the callback finds the record again by key, appends the
// plain text and invalidates the frame, and the getters return that appended part, or an empty
// string until it arrives. Callbacks carry the key instead of a pointer, so a removed record is
// simply not found.
struct FrameNonclientText {
    unsigned_ptr key;
    TArray<wchar> hotkey{64};
    TArray<wchar> title{64};
};
// Owns the records, which FrameNonclientRemoveText deletes.
TArray<FrameNonclientText *> s_texts;

unsigned_ptr KeyOf(FrameRecord *frame) {
    return frame->m_msg.m_id;
}

// Gives the first index whose key is not smaller, or Count() if there is none. With keys 3, 7, 9,
// key 7 gives 1, key 8 gives 2 and key 10 gives 3.
u32 LowerBound(unsigned_ptr key) {
    u32 lo = 0, hi = s_texts.Count();
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (s_texts[mid]->key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

FrameNonclientText *Find(unsigned_ptr key) {
    u32 at = LowerBound(key);
    return at < s_texts.Count() && s_texts[at]->key == key ? s_texts[at] : nullptr;
}

FrameNonclientText *FindOrInsert(unsigned_ptr key) {
    u32 at = LowerBound(key);
    if (at < s_texts.Count() && s_texts[at]->key == key) return s_texts[at];
    FrameNonclientText *record = NEW(FrameNonclientText);
    record->key = key;
    // Inserting at the lower bound keeps the order that the search depends on.
    s_texts.Insert(record, at);
    return record;
}

// The decoded text goes behind the coded string and its NUL; the frame redraws.
void Arrive(TArray<wchar> *text, unsigned_ptr key, const wchar *decoded) {
    const u32 coded = StrLen(text->Ptr()) + 1;
    // Cuts off an earlier decoded text before appending. For the coded text "ab", coded is 3, so
    // the plain text starts at index 3.
    text->SetCount(coded);
    text->AddCount(decoded, StrLen(decoded) + 1);
    if (FrameIdIsValid((u32)key)) FrameNonclientInvalidate(FrameFromId((u32)key));
}

void TitleDone(void *param, const wchar *decoded) {
    if (FrameNonclientText *record = Find((unsigned_ptr)param)) Arrive(&record->title, record->key, decoded);
}

void HotkeyDone(void *param, const wchar *decoded) {
    if (FrameNonclientText *record = Find((unsigned_ptr)param)) Arrive(&record->hotkey, record->key, decoded);
}

void SetText(TArray<wchar> *text, TextResultFunc done, unsigned_ptr key, const wchar *coded) {
    // A newer text replaces the older one, whose decode must not land on it.
    TextDecodeCancel(done, (void *)key);
    // The array is emptied before coded is read, so coded must not point into it.
    text->SetCount(0);
    text->AddCount(coded, StrLen(coded) + 1);
    // The record must already be in s_texts here, since the callback looks it up by key.
    TextDecode(text->Ptr(), done, (void *)key);
}

const wchar *Decoded(const TArray<wchar> &text) {
    const u32 coded = StrLen(text.Ptr()) + 1;
    // Anything beyond the first NUL is the decoded text. The pointer leads into the array and
    // lasts only until the text is changed or removed.
    return coded < text.Count() ? text.Ptr() + coded : u"";
}

void NonclientDestroy(FrameRecord *frame) {
    FrameNonclientRemoveText(frame);
}

} // namespace

void FrameNonclientSetTitle(FrameRecord *frame, const wchar *text) {
    ASSERTMSG(text, "text");
    FrameNonclientText *record = FindOrInsert(KeyOf(frame));
    SetText(&record->title, TitleDone, record->key, text);
}

void FrameNonclientSetHotkey(FrameRecord *frame, const wchar *text) {
    ASSERTMSG(text, "text");
    FrameNonclientText *record = FindOrInsert(KeyOf(frame));
    SetText(&record->hotkey, HotkeyDone, record->key, text);
}

const wchar *FrameNonclientGetTitle(FrameRecord *frame) {
    FrameNonclientText *record = Find(KeyOf(frame));
    if (!record) return u"";
    ASSERTMSG(record->title.Count(), "ptr->title.Count()");
    return Decoded(record->title);
}

const wchar *FrameNonclientGetHotkey(FrameRecord *frame) {
    FrameNonclientText *record = Find(KeyOf(frame));
    // A record created by a title alone has an empty hot-key array, without even a NUL for Decoded
    // to measure.
    if (!record || !record->hotkey.Count()) return u"";
    return Decoded(record->hotkey);
}

void FrameNonclientRedecodeTitles() {
    for (u32 i = 0; i < s_texts.Count(); ++i) {
        FrameNonclientText *record = s_texts[i];
        if (!record->title.Count()) continue;
        // SetText empties the title before reading its argument, so the coded part is copied out
        // first.
        TArray<wchar> coded{64};
        coded.AddCount(record->title.Ptr(), StrLen(record->title.Ptr()) + 1);
        SetText(&record->title, TitleDone, record->key, coded.Ptr());
    }
}

void FrameNonclientRemoveText(FrameRecord *frame) {
    const unsigned_ptr key = KeyOf(frame);
    u32 at = LowerBound(key);
    if (at >= s_texts.Count() || s_texts[at]->key != key) return;
    // Title and hot-key decodes share the key and differ by callback, so each needs its own
    // cancel.
    TextDecodeCancel(TitleDone, (void *)key);
    TextDecodeCancel(HotkeyDone, (void *)key);
    delete s_texts[at];
    s_texts.DeleteOrdered(at);
}

void FrameNonclientTextRegister() {
    // Static, so that the pointer given to the seam outlives this call.
    static const FrameNonClientProcs procs = {NonclientDestroy};
    g_frameNonClientSeam.Register(&procs);
}
