/*
 * Carries typing through an input method into the game's input records, along one of two roads:
 * input contexts handled here, or text services reached through the Ctf functions. On the context
 * road ImeFilterMessage reads the context, updates the edit state or hangs a block on the raw
 * record, and ImeTranslateMessage later turns that record into an OsInputMsg. Records made by text
 * services go through ImeTranslatePrivateMessage instead. Both roads share s_ime, where ctfActive
 * picks the road and a layout change can switch it. ImeInit must run before ImeAttachWindow,
 * because it resets that state.
 */
#include "base/os/ime/ime.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/ime/ctf.h"
#include "base/os/osreg.h"
#include "base/rtl/array.h"
#include "platform/ime/pime.h"

#include <cstring>

namespace {

constexpr u32 LAYOUT_IMM_BITS = 0xE0000000; // an old-style input method's layout has bits 29-31 set
// Two bytes short of the 256-character buffers that IImeReadComposition reads these strings into.
constexpr u32 STRING_BYTES = 510;           // result and composition strings: 255 characters
constexpr u32 NO_SELECTION = 0xFFFFFFFF;

// The game's edit text with the composition inside it. All positions, those of the clauses
// included, count characters from the start of the whole text, not from the composition.
struct ImeEditState {
    u32 compStart = 0;
    u32 compEnd = 0;
    u32 cursor = 0;
    u32 composing = 0;
    u32 singleChar = 0;
    u32 clauseCount = 0;
    TArray<wchar> text{256}; // always terminated
    ImeClause clauses[IME_CLAUSES];
};

// What is known of one layout's input method. The indicator is filled for every layout, while id
// stays 0 unless a file version was read.
struct ImeIdentity {
    u32 id;        // major version << 24 | minor version << 16 | language id
    u32 versionLs; // the file version's low double word
    u32 indicator;
};

struct ImeModule {
    bool bound = false; // the input method manager is in use (not Text Services)
    // Text services started, so edits are mirrored to them even while typing takes the context
    // road; ctfActive says which road typing takes now.
    bool ctfAvailable = false;
    bool ctfActive = false;
    bool enabled = false;
    bool candidateOpen = false;
    PwWindow window = nullptr;
    // The context the window had before it was taken away; it goes back on shutdown or on a switch
    // to text services.
    PimContext savedContext = 0;
    // Associated with the window while input is enabled on the context road; destroyed here.
    PimContext ownContext = 0;
    // The layout that language, direction, layout flag and code page were last derived from;
    // IImeUpdateStatus derives them again when a different one arrives.
    u32 layout = 0;
    u32 language = IME_LANG_NONE;
    u32 codePage = 0;
    bool leadBytes[256] = {}; // of the code page
    u32 vertical = 0;
    u32 layoutFlag = 0;
    bool hasReadingString = false;
    // Set even when the lookup found nothing, so a failed lookup is not repeated until the layout
    // changes.
    bool idCached = false;
    u32 idLayout = 0;
    ImeIdentity id{};
    int idResult = 0;
    ImeEditState *edit = nullptr;
};
ImeModule s_ime;

// Keys an input method may report as PW_VK_PROCESSKEY that the game swallows: {Ctrl held, Shift held, key}.
struct SwallowKey {
    u8 ctrl, shift;
    u8 vk;
};
// Both modifiers must match exactly, so Ctrl+F10 and Ctrl+Shift+F10 (key 0x79) need a row each.
constexpr SwallowKey SWALLOW_KEYS[] = {
    {1, 0, 0x08}, {1, 0, 0x38}, {1, 0, 0x59}, {1, 0, 0x20}, {1, 0, 0x2E}, {0, 0, 0x5D}, {0, 0, 0x71},
    {0, 0, 0x72}, {0, 0, 0x73}, {0, 0, 0x74}, {0, 1, 0x75}, {1, 0, 0x76}, {0, 1, 0x76}, {0, 1, 0x77},
    {1, 0, 0x78}, {1, 0, 0x79}, {1, 1, 0x79}, {1, 0, 0x7A}, {1, 0, 0x7B},
};
static_assert(arrsize(SWALLOW_KEYS) == 19);

// Simplified Chinese input methods whose own indicator replaces the layout's when that is above 5; the
// first five characters of the file name are compared.
struct KnownChs {
    const char *file;
    u32 indicator;
};
constexpr KnownChs KNOWN_CHS[] = {
    {"winabc.ime", 16}, {"chenhu4.ime", 32}, {"pyjj4.ime", 33}, {"unispim.ime", 34}, {"unispim5.ime", 34},
};
// Input methods whose reading can be read without their own reading service.
constexpr const char *READABLE_WITHOUT_SERVICE[] = {
    "TINTLGNT.IME", "CINTLGNT.IME", "MSTCIPHA.IME", "PINTLGNT.IME", "MSSCIPYA.IME", "IMSC40W.IME",
};

int ToLower(int c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}
// Compares at most limit characters, and reaching the limit counts as equal. A limit of 5 is thus
// a prefix test: "WINABC95.IME" equals "winabc.ime". A limit of 260 compares whole file names.
bool EqualNoCase(const char *a, const char *b, u32 limit) {
    for (u32 i = 0; i < limit; ++i) {
        if (ToLower((u8)a[i]) != ToLower((u8)b[i])) return false;
        // The characters are equal here, so a terminator in one string ends both.
        if (!a[i]) return true;
    }
    return true;
}

// Takes bits 16 to 28 and drops the three marker bits above them: 0xE00E0804 gives 14.
u32 LayoutIndicator(u32 layout) {
    return (layout >> 16) & 0x1FFF;
}

// The high bit of the key state means held down; the low bit is the toggle state and is ignored
// here.
bool KeyHeld(u32 vk) {
    return (PwGetKeyState(vk) & 0x8000) != 0;
}

// Identifies the input method of the current keyboard layout, with the answer cached for that
// layout. Returns 1 when a version was read and either the input method has a reading service or
// its version is in the lists below. The identity is filled in either case, so callers may use the
// indicator after a result of 0.
int IImeGetImeId(ImeIdentity *out) {
    u32 layout = PimGetKeyboardLayout();
    if (s_ime.idCached && s_ime.idLayout == layout) {
        *out = s_ime.id;
        return s_ime.idResult;
    }
    s_ime.idCached = true;
    s_ime.idLayout = layout;
    s_ime.id = {0, 0, LayoutIndicator(layout)};
    s_ime.idResult = 0;
    u32 languageId = layout & 0xFFFF;
    char file[260];
    // Other languages, and other Chinese regions, keep id 0, the layout's own indicator and a
    // result of 0.
    if ((languageId == 0x0404 || languageId == 0x0804) && PimGetImeFileName(layout, file, sizeof(file))) {
        // Runs once; each break out of it keeps whatever part of the identity has been filled so
        // far.
        do {
            if (s_ime.id.indicator > 5) {
                for (const KnownChs &known : KNOWN_CHS) {
                    if (EqualNoCase(file, known.file, 5)) {
                        s_ime.id.indicator = known.indicator;
                        break;
                    }
                }
            }
            bool service = PimHasReadingString(layout);
            if (!service) {
                bool usable = false;
                for (const char *name : READABLE_WITHOUT_SERVICE) usable |= EqualNoCase(file, name, 260);
                // Neither a reading service nor a listed file: id stays 0, which ReadingHorizontal
                // takes as unidentified.
                if (!usable) break;
            }
            u32 ms, ls;
            if (!PimGetImeVersion(layout, &ms, &ls)) break;
            // Version 5.1 arrives as ms 0x00050001; with language 0x0404 that packs to 0x05010404,
            // the form that ReadPrivateData and PrivateResult switch on.
            s_ime.id.id = ((ms >> 16) & 0xFF) << 24 | (ms & 0xFF) << 16 | languageId;
            s_ime.id.versionLs = ls;
            if (service) {
                s_ime.idResult = 1;
                break;
            }
            // The upper half alone, so 0x05010404 is looked up as 0x0501 in the list of its
            // language.
            u32 version = s_ime.id.id >> 16;
            static constexpr u32 CHT_VERSIONS[] = {0x0402, 0x0403, 0x0404, 0x0500, 0x0501, 0x0502, 0x0600};
            static constexpr u32 CHS_VERSIONS[] = {0x0401, 0x0402, 0x0503, 0x0600};
            if (languageId == 0x0404) {
                for (u32 v : CHT_VERSIONS) s_ime.idResult |= v == version;
            } else {
                for (u32 v : CHS_VERSIONS) s_ime.idResult |= v == version;
            }
        } while (false);
    }
    *out = s_ime.id;
    return s_ime.idResult;
}

// Maps the input method to the small number that IImeUpdateStatus puts in the high word of the
// state value; 0 means no indicator. Traditional Chinese goes by the layout number, where 31 gives
// 10, while Simplified Chinese goes by the identity, where a known file name may have replaced
// that number.
u32 Indicator() {
    if (s_ime.language == IME_LANG_CHT) {
        u32 n = LayoutIndicator(s_ime.layout);
        if (n >= 1 && n <= 9) return n;
        if (n == 31) return 10;
        if (n == 32) return 11;
        return 0;
    }
    if (s_ime.language == IME_LANG_CHS) {
        ImeIdentity id;
        IImeGetImeId(&id);
        u32 n = id.indicator;
        if (n >= 1 && n <= 5) return n;
        switch (n) {
        case 14: return 6;
        case 16: return 4;
        case 33: return 7;
        case 34: return 8;
        default: return 0;
        }
    }
    return 0;
}

// Fills out with the open state of the window's input context. What depends on the layout is
// derived again only when the layout differs from the last one, so callers with no layout change
// pass s_ime.layout. A window without a context reads as closed.
void IImeUpdateStatus(PwWindow window, OsInputMsg *out, u32 layout) {
    PimContext context = PimGetContext(window);
    bool open = context && PimGetOpenStatus(context);
    u32 conversion = 0;
    if (context) PimGetConversionStatus(context, &conversion, nullptr);
    if (layout != s_ime.layout) {
        s_ime.layout = layout;
        s_ime.layoutFlag = 1;
        u32 languageId = layout & 0xFFFF;
        s_ime.language = ImeLanguageOf(languageId);
        switch (s_ime.language) {
        case IME_LANG_CHT:
            s_ime.vertical = 1;
            s_ime.layoutFlag = LayoutIndicator(layout) != 6;
            break;
        case IME_LANG_CHS: {
            s_ime.vertical = 1;
            ImeIdentity id;
            // An identified Simplified Chinese input method shows its candidates horizontally; the
            // others keep the vertical default.
            if (IImeGetImeId(&id)) s_ime.vertical = 0;
            break;
        }
        case IME_LANG_JPN: s_ime.vertical = 1; break;
        case IME_LANG_KOR: s_ime.vertical = 0; break;
        default: break;
        }
        u32 codePage = PimGetLocaleCodePage(languageId);
        // The lead-byte table is rebuilt only for a new code page; ReadPrivateData uses it to
        // split narrow text into characters.
        if (codePage != s_ime.codePage) {
            s_ime.codePage = codePage;
            for (u32 b = 0; b < 256; ++b) s_ime.leadBytes[b] = PimIsLeadByte(codePage, (u8)b);
        }
    }
    u32 lang = s_ime.language;
    // For Korean and Chinese, an open input method that is not in native mode types plain letters,
    // so it is reported as closed. Japanese keeps its open state in such modes.
    if ((lang == IME_LANG_KOR || lang == IME_LANG_CHT || lang == IME_LANG_CHS) && open &&
        !(conversion & PIM_CMODE_NATIVE))
        open = false;
    if (context) PimReleaseContext(window, context);
    memset(out, 0, sizeof(*out));
    out->type = OS_INPUT_IME_STATE;
    // The low word is 1 for open and the high word is the indicator: indicator 9 gives 0x00090001.
    // Closed is plain 0, without an indicator.
    out->value = open ? 1 + Indicator() * 0x10000 : 0;
    out->flag = lang;
}

// Relies on the terminator being in the array: without it the count would be 0 and the subtraction
// would wrap.
u32 TextLength(const ImeEditState &edit) {
    return edit.text.Count() - 1;
}

// Replaces the text between the composition start and end (the tail moves).
void Splice(ImeEditState &edit, const wchar *insert, u32 chars) {
    // The game sets the range through ImeSetSelection unchecked, so both ends are clamped to the
    // text here, and an end before the start becomes the start.
    u32 length = TextLength(edit);
    u32 start = edit.compStart < length ? edit.compStart : length;
    u32 end = edit.compEnd < length ? edit.compEnd : length;
    if (end < start) end = start;
    u32 tail = edit.text.Count() - end; // terminator included
    u32 newCount = start + chars + tail;
    // Growing comes before the move and truncating after it, so the tail lies inside the array at
    // both places. With "abcd", range 1 to 2 and three new characters, the tail is "cd" plus
    // terminator, the count goes from 5 to 7 and the tail moves from 2 to 4.
    if (newCount > edit.text.Count()) edit.text.SetCount(newCount);
    edit.text.Move(start + chars, end, tail);
    if (newCount < edit.text.Count()) edit.text.Truncate(newCount);
    if (chars) memcpy(edit.text.Ptr() + start, insert, chars * sizeof(wchar));
    // Stores the clamped start. The end is left to the caller, which knows whether the new text is
    // final or still being composed.
    edit.compStart = start;
}

u32 ClauseAttribute(u8 attribute) {
    return attribute <= 5 ? attribute : 6;
}

// Splits the composition into clauses from the input method's clause offsets and its attribute
// bytes, one per character. Offsets {0, 3, 5} with attributes {1, 1, 1, 2, 2} and length 5 give 0
// to 3 with attribute 1 and 3 to 5 with attribute 2. compStart must already be the start of the
// new composition, because the clauses are shifted by it.
void IImeReadClauses(PimContext context, u32 length) {
    ImeEditState &edit = *s_ime.edit;
    u8 attributes[256];
    i32 attributeBytes = PimGetCompositionString(context, PIM_GCS_COMPATTR, attributes, sizeof(attributes));
    u32 offsets[256];
    i32 offsetBytes = PimGetCompositionString(context, PIM_GCS_COMPCLAUSE, offsets, sizeof(offsets));
    if (offsetBytes < 4) return;
    u32 attributeCount = attributeBytes > 0 ? (u32)attributeBytes : 0;
    u32 offsetCount = (u32)offsetBytes / 4;
    u32 at = 0, clauses = 0;
    for (u32 i = 0; i < offsetCount && at < attributeCount && clauses < IME_CLAUSES; ++i) {
        u32 from = offsets[i];
        // The list normally ends with an offset equal to the length, which closes the last clause
        // and starts none.
        if (from == length) break;
        // Offsets come from the input method: a clause never leaves the composition or runs backwards.
        if (from > length) break;
        ImeClause &clause = edit.clauses[clauses];
        if (i + 1 < offsetCount) {
            u32 to = offsets[i + 1];
            if (to < from || to > length) break;
            // A clause takes the attribute of its first character; the index then moves on by the
            // clause's length.
            clause = {from, to, ClauseAttribute(attributes[at])};
            at += to - from;
        } else {
            // The last offset has no successor, so the clause runs to the end of the composition
            // with attribute 0.
            clause = {from, length, 0};
        }
        clause.start += edit.compStart;
        clause.end += edit.compStart;
        ++clauses;
    }
    edit.clauseCount = clauses;
}

// Allocates a header followed by four bytes for each character; a reading of 3 characters has 12
// bytes after the header. An error index of -1 is stored as 0xFFFFFFFF. The caller takes over the
// block, and an empty reading still yields one.
void *BuildReadingBlock(const wchar *text, u32 chars, u32 horizontal, i32 errorIndex) {
    u32 bytes = sizeof(ImeReadingHeader) + chars * 4;
    u8 *block = (u8 *)ALLOCZERO(bytes);
    ImeReadingHeader head{horizontal, chars, (u32)errorIndex, chars * 4};
    memcpy(block, &head, sizeof(head));
    for (u32 i = 0; i < chars; ++i) {
        // Each character becomes a terminated string of its own.
        wchar entry[2] = {text[i], 0};
        memcpy(block + sizeof(head) + i * 4, entry, 4);
    }
    return block;
}

// The data block travels with the record: nothing here frees it after queuing, so the caller must
// not use it again.
void QueueRecord(PwWindow window, u32 message, u32 wParam, u32 lParam, void *data) {
    OsInputRawRecord record{window, message, wParam, lParam, data};
    OsInputQueueRecord(&record);
}

// Applies a composition message to the edit state; ImeTranslateMessage later only packs that state
// into a block. The result string must be handled before the composition string, since one message
// can carry both: the result replaces the old composition, and the new composition is inserted
// behind it.
void IImeReadComposition(OsInputRawRecord *record) {
    u32 parts = record->lParam;
    if (!(parts & (PIM_GCS_RESULTSTR | PIM_GCS_COMPSTR)) || !s_ime.edit) return;
    PimContext context = PimGetContext(record->window);
    if (!context) return;
    ImeEditState &edit = *s_ime.edit;
    wchar text[256];
    if (parts & PIM_GCS_RESULTSTR) {
        i32 bytes = PimGetCompositionString(context, PIM_GCS_RESULTSTR, text, STRING_BYTES);
        // An error comes back as a negative count and is taken as an empty string, so Splice then
        // just removes the old composition.
        u32 chars = bytes > 0 ? (u32)bytes / 2 : 0;
        Splice(edit, text, chars);
        // The range collapses behind the finished text: with start 2 and a result of 3 characters,
        // both ends become 5.
        edit.compStart = edit.compEnd = edit.compStart + chars;
        edit.composing = 0;
    }
    if (parts & PIM_GCS_COMPSTR) {
        ImeIdentity id;
        if (s_ime.language == IME_LANG_CHT && !IImeGetImeId(&id)) {
            // These input methods compose nothing: the composition string is the reading.
            i32 bytes = PimGetCompositionString(context, PIM_GCS_COMPSTR, nullptr, 0);
            u32 chars = bytes > 0 ? (u32)bytes / 2 : 0;
            wchar *reading = (wchar *)ALLOC(chars * sizeof(wchar) + sizeof(wchar));
            i32 got = PimGetCompositionString(context, PIM_GCS_COMPSTR, reading, chars * sizeof(wchar));
            // The second call's count is the one to use, as it tells how much was really copied.
            chars = got > 0 ? (u32)got / 2 : 0;
            // Queued as a record of its own, which ImeTranslateMessage turns into a reading; the
            // edit text stays unchanged.
            QueueRecord(record->window, IME_MSG_READING, 0, 0, BuildReadingBlock(reading, chars, 1, -1));
            FREE(reading);
        } else {
            i32 bytes = PimGetCompositionString(context, PIM_GCS_COMPSTR, text, STRING_BYTES);
            u32 chars = bytes > 0 ? (u32)bytes / 2 : 0;
            i32 cursor = PimGetCompositionString(context, PIM_GCS_CURSORPOS, nullptr, 0);
            if (cursor < 0) cursor = 0;
            // Keeps the cursor inside the composition, before it is shifted to a position in the
            // whole text.
            if ((u32)cursor > chars) cursor = (i32)chars;
            Splice(edit, text, chars);
            edit.cursor = edit.compStart + (u32)cursor;
            edit.singleChar = s_ime.language == IME_LANG_KOR;
            edit.compEnd = edit.compStart + chars;
            edit.composing = 1;
            // Must follow the Splice, which settles the start that the clauses are shifted by.
            if (s_ime.language == IME_LANG_JPN) IImeReadClauses(context, chars);
        }
    }
    PimReleaseContext(record->window, context);
}

// Counts up to the first space, control character or terminator, at most 255, which is the same
// cut that IImeCopyCandidateText makes.
u32 CandidateLength(const wchar *s) {
    u32 n = 0;
    while (n < 255 && s[n] > 0x20) ++n;
    return n;
}

// Reads candidate list 0, works out the page that holds the selection and hangs a block with that
// page's strings on the record for ImeTranslateMessage. Returns 0 and leaves the record's data
// alone when there is no context or no list.
int IImeReadCandidates(OsInputRawRecord *record) {
    PimContext context = PimGetContext(record->window);
    if (!context) return 0;
    PimCandidateList list;
    if (!PimGetCandidateList(context, 0, &list)) {
        PimReleaseContext(record->window, context);
        return 0;
    }
    u32 pageSize = list.pageSize < IME_CANDIDATES_PER_PAGE ? list.pageSize : IME_CANDIDATES_PER_PAGE;
    u32 pageStart = list.pageStart;
    // A page size of 0 leaves the list's own page start.
    if (s_ime.language == IME_LANG_JPN && list.selection != list.pageStart && pageSize)
        pageStart = list.selection - list.selection % pageSize;
    ImeIdentity id;
    int identified = s_ime.language == IME_LANG_CHT || s_ime.language == IME_LANG_CHS ? IImeGetImeId(&id) : 0;
    // These input methods page by width: a page takes strings until their lengths would pass 9
    // characters. With lengths 4, 4, 4 and selection 2, the sum reaches 12 at the third string, so
    // a new page starts at 2 and holds one string. With selection 0 the loop stops there, and the
    // page is 0 with two strings.
    if (s_ime.language == IME_LANG_CHS && (identified || id.indicator == 4)) {
        u32 sum = 0, i = 0;
        pageStart = 0;
        for (; i < list.count; ++i) {
            u32 length = CandidateLength(list.strings[i]);
            sum += length;
            if (sum > 9) {
                // The selection lies on the page that just ended, so the page start must stay and
                // i marks its end.
                if (list.selection < i) break;
                pageStart = i;
                sum = length;
            }
            // A page never holds more strings than the block shows, even of empty candidates.
            if (i + 1 - pageStart >= IME_CANDIDATES_PER_PAGE) {
                // String i still belongs to this full page, so i steps past it before the loop
                // ends.
                if (list.selection <= i) {
                    ++i;
                    break;
                }
                pageStart = i + 1;
                sum = 0;
            }
        }
        // i is one past the page's last string on every way out of the loop.
        pageSize = i - pageStart;
    }
    u8 *block = (u8 *)ALLOCZERO(IME_CANDIDATE_BLOCK_BYTES);
    wchar *area = (wchar *)(block + sizeof(ImeCandidateHeader));
    // Counted in characters, terminators included; the header gets the used part in bytes.
    u32 room = IME_CANDIDATE_TEXT_BYTES / sizeof(wchar), used = 0, shown = 0;
    for (u32 k = 0; k < pageSize && pageStart + k < list.count; ++k) {
        u32 n = IImeCopyCandidateText(area + used, room - used, list.strings[pageStart + k]);
        // No room is left for even a terminator, so the page is cut here and shown ends up below
        // pageSize.
        if (!n) break;
        used += n;
        ++shown;
    }
    u32 selection = list.selection;
    // For Korean and for unidentified Chinese input methods the list's selection is not passed on,
    // and the block carries NO_SELECTION.
    if (s_ime.language == IME_LANG_KOR ||
        ((s_ime.language == IME_LANG_CHT || s_ime.language == IME_LANG_CHS) && !identified))
        selection = NO_SELECTION;
    ImeCandidateHeader head{s_ime.vertical, list.count, s_ime.layoutFlag,         selection, pageStart,
                            pageSize,       shown,      used * (u32)sizeof(wchar)};
    memcpy(block, &head, sizeof(head));
    record->data = block;
    PimReleaseContext(record->window, context);
    return 1;
}

// ok is set anew by every call and is true only when all four bytes were read, so a caller must
// test it before following the value as an address.
u32 ReadU32(PimContext context, u32 address, u32 offset, bool *ok) {
    u32 value = 0;
    *ok = PimReadPrivate(context, address, offset, &value, 4) == 4;
    return value;
}

// The reading that Chinese input methods without a reading service keep in their private data: where the
// reading structure lies, and the byte offsets of its length, error index and text, by identity. Every
// read stays inside the block it reads (a length beyond the block's end gives what the block holds) and
// inside the destination. Returns the characters; a too small private block or a null pointer gives none.
u32 ReadPrivateData(PimContext context, const ImeIdentity &id, wchar *dst, u32 room, i32 *errorIndex) {
    *errorIndex = -1;
    // Each case first checks the size of the private block against the offset of the pointer it
    // needs.
    u32 size = PimGetPrivateSize(context);
    bool ok = true;
    u32 structure = 0, lengthAt, errorAt, textAt;
    bool narrow = false;
    switch (id.id) {
    case 0x04010804:
        if (size <= 28) return 0;
        // Here the place of the pointer also depends on the low half of the file version.
        structure = ReadU32(context, PIM_PRIVATE_DATA, id.versionLs < 2 ? 28 : 32, &ok);
        lengthAt = 156, errorAt = 160, textAt = 56;
        break;
    case 0x04020804:
        if (size <= 32) return 0;
        structure = ReadU32(context, PIM_PRIVATE_DATA, 32, &ok);
        lengthAt = 96, errorAt = 100, textAt = 64;
        break;
    case 0x04020404:
    case 0x04030404:
    case 0x04040404:
        if (size <= 24) return 0;
        structure = ReadU32(context, PIM_PRIVATE_DATA, 24, &ok);
        lengthAt = 156, errorAt = 160, textAt = 56;
        break;
    case 0x05000404: {
        if (size <= 12) return 0;
        // Two steps: the private block points to an inner block, which points to the reading
        // structure. A null at either step leaves structure 0, and the function gives no reading.
        u32 inner = ReadU32(context, PIM_PRIVATE_DATA, 12, &ok);
        if (ok && inner) structure = ReadU32(context, inner, 32, &ok);
        lengthAt = 80, errorAt = 84, textAt = 64;
        narrow = true;
        break;
    }
    case 0x05010404:
    case 0x05020404:
    case 0x05030804:
    case 0x06000804: {
        if (size <= 4) return 0;
        u32 inner = ReadU32(context, PIM_PRIVATE_DATA, 4, &ok);
        if (ok && inner) structure = ReadU32(context, inner, 24, &ok);
        lengthAt = 96, errorAt = 100, textAt = 64;
        break;
    }
    default: return 0;
    }
    if (!ok || !structure) return 0;
    bool okLength, okError;
    u32 length = ReadU32(context, structure, lengthAt, &okLength);
    u32 error = ReadU32(context, structure, errorAt, &okError);
    if (!okLength) return 0;
    // A failed read of the error index is treated like one past the end: no character of the
    // reading is marked wrong.
    if (!okError || error > length) error = length; // the error index never lies beyond the reading
    u32 chars = 0;
    // The stored length counts characters for wide text but bytes for narrow text.
    if (!narrow) {
        u32 want = length < room ? length : room;
        chars =
            PimReadPrivate(context, structure, textAt, dst, want * (u32)sizeof(wchar)) / (u32)sizeof(wchar);
        *errorIndex = (i32)(error < chars ? error : chars);
        return chars;
    }
    // Narrow text in the input method's code page, one character (one or two bytes) at a time; the error
    // index becomes the first character at or after the error byte.
    u8 bytes[512];
    u32 want = length < sizeof(bytes) ? length : (u32)sizeof(bytes);
    u32 got = PimReadPrivate(context, structure, textAt, bytes, want);
    *errorIndex = -1;
    for (u32 at = 0; at < got && chars < room;) {
        // Turns a byte offset into a character index, set once. With one two-byte character
        // followed by a one-byte character and error byte 2, the second pass has at 2 and chars 1,
        // so the index becomes 1.
        if (*errorIndex < 0 && at >= error) *errorIndex = (i32)chars;
        // A lead byte that ends the data is taken alone, so the conversion does not read past what
        // was fetched.
        u32 count = s_ime.leadBytes[bytes[at]] && at + 1 < got ? 2 : 1;
        // A character that cannot be converted still fills a place, which keeps the error index in
        // step.
        if (!PimCodePageChar(s_ime.codePage, bytes + at, count, &dst[chars])) dst[chars] = u'?';
        ++chars;
        at += count;
    }
    // The error byte lay at or beyond the end of what was converted.
    if (*errorIndex < 0) *errorIndex = (i32)chars;
    return chars;
}

// Direction of a reading read from the private data: horizontal for three layouts and unidentified input
// methods; for Traditional Chinese by the input method's own keyboard-mapping setting.
u32 ReadingHorizontal(const ImeIdentity &id) {
    // Returns 1 for horizontal and 0 for vertical. A missing key or value in the user's registry
    // gives vertical.
    u32 layout = s_ime.layout;
    if (layout == 0xE0090404 || layout == 0xE0040804 || layout == 0xE00E0804 || id.id == 0) return 1;
    if (s_ime.language != IME_LANG_CHT) return 0;
    u32 version = id.id >> 16;
    // Versions up to 5.0 keep the setting under one key and later ones under another.
    const wchar *key = version <= 0x0500 ? u"software\\microsoft\\windows\\currentversion\\TINTLGNT"
                                         : u"software\\microsoft\\windows\\currentversion\\MSTCIPH";
    OsRegKey reg = OsRegOpenKey(OS_REG_USER, key, OS_REG_READ);
    if (!reg) return 0;
    u32 mapping = 0;
    bool found = OsRegGetDword(reg, u"keyboard mapping", &mapping);
    OsRegCloseKey(reg);
    if (!found) return 0;
    u32 low = mapping & 0xFF;
    // Which mapping values mean horizontal depends on the version: 0x24 does for 5.1 and 5.2, but
    // not here.
    if (version <= 0x0500) return low == 0x22 || low == 0x23;
    if (version == 0x0501 || version == 0x0502) return low >= 0x22 && low <= 0x24;
    return 0;
}

// Hangs the current reading on the record, taken from the input method's reading service if it has
// one and else from its private data. The block is made even for an empty reading, and its
// presence is what makes ImeTranslateMessage report one.
void IImeReadPrivateReading(OsInputRawRecord *record, const ImeIdentity &id) {
    PimContext context = PimGetContext(record->window);
    if (!context) return;
    i32 error = -1;
    u32 horizontal = 1;
    wchar *text = nullptr;
    u32 chars = 0;
    if (PimHasReadingString(s_ime.layout)) {
        bool vertical = false;
        // The first call, without a buffer, tells the length to allocate for; the second one
        // copies.
        u32 need = PimGetReadingString(context, nullptr, 0, &error, &vertical);
        text = (wchar *)ALLOC(need * sizeof(wchar) + sizeof(wchar));
        chars = PimGetReadingString(context, text, need, &error, &vertical);
        horizontal = !vertical;
    } else {
        text = (wchar *)ALLOC(256 * sizeof(wchar));
        chars = ReadPrivateData(context, id, text, 256, &error);
        horizontal = ReadingHorizontal(id);
    }
    // An index of -1, no error, passes through; one beyond the reading is pulled back to its end.
    if (error >= 0 && (u32)error > chars) error = (i32)chars;
    record->data = BuildReadingBlock(text, chars, horizontal, error);
    FREE(text);
    PimReleaseContext(record->window, context);
}

// Tells whether a typed character also goes to the game as IME_MSG_CHS_CHAR. That needs an
// old-style layout, an input method that IImeGetImeId does not identify, no Shift held and, unless
// Caps Lock decides first, an open context whose conversion mode can be read and is not 0x500.
bool IImeIsChsSpecialChar(PwWindow window, u32 c) {
    u32 layout = PimGetKeyboardLayout();
    if (!(layout & LAYOUT_IMM_BITS)) return false;
    ImeIdentity id;
    if (IImeGetImeId(&id)) return false;
    if (id.indicator == 33 || id.indicator == 34) return false;
    if (KeyHeld(PW_VK_SHIFT)) return false;
    // Adding 64 gives the numeric keypad's key code: '*' (0x2A) becomes 0x6A, the multiply key.
    // This separates keypad operators from the same characters on the main keys.
    bool op = c >= '*' && c <= '/' && KeyHeld(c + 64);
    if (id.indicator == 4) {
        if (op) return false;
        // The low bit is the toggle state; with Caps Lock on, the context is not consulted.
        if (PwGetKeyState(PW_VK_CAPITAL) & 1) return true;
    }
    if (id.indicator == 5) {
        // The digits work the same way with 48: '0' (0x30) becomes 0x60, keypad 0.
        if (op || (c >= '0' && c <= '9' && KeyHeld(c + 48))) return false;
    }
    PimContext context = PimGetContext(window);
    if (!context) return false;
    u32 conversion = 0;
    bool result = PimGetOpenStatus(context) && PimGetConversionStatus(context, &conversion, nullptr) &&
                  conversion != 0x500;
    PimReleaseContext(window, context);
    return result;
}

int PopupResult(PwWindow window) {
    return (PwGetWindowStyle(window) & PW_STYLE_POPUP) != 0;
}

// Tells by identity which private notifications get a result of 1. The 4.x input methods listed
// use lParam 1 and 2, the 5.x and 6.0 ones 16, 17 and 26 to 28; so 0x05010404 gives 1 for 26 and 0
// for 1.
int PrivateResult(u32 identity, u32 lParam) {
    switch (identity) {
    case 0x04010804:
    case 0x04020404:
    case 0x04020804:
    case 0x04030404:
    case 0x04040404: return lParam == 1 || lParam == 2;
    case 0x05000404:
    case 0x05010404:
    case 0x05020404:
    case 0x05030804:
    case 0x06000404:
    case 0x06000804: return lParam == 16 || lParam == 17 || lParam == 26 || lParam == 27 || lParam == 28;
    default: return 0;
    }
}

// Packs the state into one block: header, the whole edit text with its terminator, then the
// clauses. The header holds both byte sizes, so the clauses can be found behind the text: "ab"
// takes 6 bytes. The edit state must exist.
void *BuildCompositionBlock() {
    const ImeEditState &edit = *s_ime.edit;
    u32 textBytes = edit.text.Count() * (u32)sizeof(wchar);
    u32 clauseBytes = edit.clauseCount * (u32)sizeof(ImeClause);
    u8 *block = (u8 *)ALLOC(sizeof(ImeCompositionHeader) + textBytes + clauseBytes);
    ImeCompositionHeader head{edit.compStart,  edit.compEnd,     edit.cursor, edit.composing,
                              edit.singleChar, edit.clauseCount, textBytes,   clauseBytes};
    memcpy(block, &head, sizeof(head));
    memcpy(block + sizeof(head), edit.text.Ptr(), textBytes);
    memcpy(block + sizeof(head) + textBytes, edit.clauses, clauseBytes);
    return block;
}

void IImeLoadReadingFunctions(u32 layout) {
    s_ime.hasReadingString = PimHasReadingString(layout);
}

} // namespace

// Copies a candidate up to its first space or control character and returns the characters
// written, terminator included. An empty candidate therefore returns 1, and 0 means that there was
// no room at all. A long candidate is shortened to leave place for the terminator.
u32 IImeCopyCandidateText(wchar *dst, u32 room, const wchar *src) {
    if (!room) return 0;
    u32 n = 0;
    while (n < 255 && n + 1 < room && src[n] > 0x20) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
    return n + 1;
}

// Splits the language id into its low 10 bits, the primary language, and the 6 bits above, the
// region. 0x0404 gives 4 and 1, Traditional Chinese; 0x0804 gives 4 and 2, Simplified. Korean and
// Japanese match with any region, while other Chinese regions such as 0x0C04 give none.
u32 ImeLanguageOf(u32 languageId) {
    u32 primary = languageId & 0x3FF, sub = (languageId >> 10) & 0x3F;
    if (primary == 0x12) return IME_LANG_KOR;
    if (primary == 0x11) return IME_LANG_JPN;
    if (primary == 0x04 && sub == 1) return IME_LANG_CHT;
    if (primary == 0x04 && sub == 2) return IME_LANG_CHS;
    return IME_LANG_NONE;
}

void ImeInit() {
    s_ime = ImeModule{};
    // Text services start only where one is installed; otherwise typing takes the context road.
    if (CtfInit()) {
        s_ime.ctfAvailable = true;
        // True when none of bits 29 to 31 is set, so an old-style input method starts on the
        // context road even where text services are available.
        s_ime.ctfActive = PimGetKeyboardLayout() < 0x20000000;
    } else {
        CtfShutdown(); // releases what the failed start made
    }
    if (!s_ime.ctfActive) {
        s_ime.bound = true;
        IImeLoadReadingFunctions(PimGetKeyboardLayout());
    }
    s_ime.edit = NEW(ImeEditState);
    // An empty text is a lone terminator; TextLength and Splice need it there.
    s_ime.edit->text.Add(0);
    static const OsInputImeProcs s_procs{ImeFilterMessage, ImeTranslateMessage, ImeTranslatePrivateMessage,
                                         ImeGetMessage,    ImePeekMessage,      ImeOnSetFocus,
                                         ImeOnKillFocus,   ImeSetText,          ImeSetSelection,
                                         ImeSetCaretRect};
    // Registered last, once the edit state exists. The table is static because the seam is given
    // its address.
    g_osInputImeSeam.Register(&s_procs);
}

// Attaches text services even when typing starts on the context road, so that a later layout
// change can move to them. On the context road the window is left without a context until
// ImeEnable.
void ImeAttachWindow(PwWindow window) {
    s_ime.window = window;
    if (s_ime.ctfAvailable) CtfAttach(window);
    if (s_ime.ctfActive) return;
    s_ime.savedContext = PimAssociateContext(window, 0);
    s_ime.ownContext = PimCreateContext();
}

// Handlers are unregistered before the state they use goes away, and the window gets its former
// context back before our own is destroyed. Clearing the module at the end leaves no stale handles
// or edit pointer.
void ImeShutdown(PwWindow window) {
    g_osInputImeSeam.Register(nullptr);
    if (s_ime.savedContext) PimAssociateContext(window, s_ime.savedContext);
    if (s_ime.ctfAvailable) CtfShutdown();
    if (s_ime.ownContext) PimDestroyContext(s_ime.ownContext);
    delete s_ime.edit;
    s_ime = ImeModule{};
}

void ImeEnable(PwWindow window) {
    if (s_ime.ctfActive) {
        CtfFocusStore();
    } else {
        PimAssociateContext(window, s_ime.ownContext);
    }
    // Remembered apart from the road in use, so a layout switch or a returning focus can restore
    // the same state.
    s_ime.enabled = true;
}

void ImeDisable(PwWindow window) {
    if (s_ime.ctfActive) {
        CtfFocusEmpty();
    } else {
        // The window stays without a context, while our own one is kept for the next ImeEnable.
        PimAssociateContext(window, 0);
    }
    s_ime.enabled = false;
}

void ImeCloseCandidates(PwWindow, u32 listIndex) {
    if (s_ime.ctfActive) {
        CtfCloseCandidates();
    } else if (s_ime.bound) {
        PimNotify(s_ime.ownContext, PIM_NI_CLOSECANDIDATE, listIndex, 0);
    }
}

// Text services take just the candidate; the list index matters on the context road alone.
void ImeSelectCandidate(PwWindow, u32 listIndex, u32 candidate) {
    if (s_ime.ctfActive) {
        CtfSelectCandidate(candidate);
    } else if (s_ime.bound) {
        PimNotify(s_ime.ownContext, PIM_NI_SELECTCANDIDATESTR, listIndex, candidate);
    }
}

// Works on the context road only: the candidate is selected first and then also made the first of
// its page.
void ImeSelectCandidatePage(PwWindow window, u32 listIndex, u32 candidate) {
    if (!s_ime.bound) return;
    ImeSelectCandidate(window, listIndex, candidate);
    PimNotify(s_ime.ownContext, PIM_NI_SETCANDIDATE_PAGESTART, listIndex, candidate);
}

// On the text-services road, cancelling and completing both come down to ending the composition
// with the same call.
void ImeCancelComposition(PwWindow) {
    if (s_ime.ctfActive) {
        CtfTerminateComposition();
    } else if (s_ime.bound) {
        PimNotify(s_ime.ownContext, PIM_NI_COMPOSITIONSTR, PIM_CPS_CANCEL, 0);
    }
}

void ImeCompleteComposition(PwWindow) {
    if (s_ime.ctfActive) {
        CtfTerminateComposition();
    } else if (s_ime.bound) {
        PimNotify(s_ime.ownContext, PIM_NI_COMPOSITIONSTR, PIM_CPS_COMPLETE, 0);
    }
}

// First pass over a raw record: reads what the message refers to, such as the composition,
// candidates or reading, and leaves it in the edit state or in the record's data.
// ImeTranslateMessage depends on that having been done. With text services active it leaves the
// record untouched and returns 0.
int ImeFilterMessage(OsInputRawRecord *record) {
    if (s_ime.ctfActive || !s_ime.edit) return 0;
    switch (record->message) {
    case PW_MSG_CHAR:
        if (s_ime.language == IME_LANG_CHS && IImeIsChsSpecialChar(record->window, record->wParam & 0xFFFF))
            QueueRecord(record->window, IME_MSG_CHS_CHAR, record->wParam, record->lParam, nullptr);
        // The character itself goes on as usual; the record queued above comes in addition to it.
        return 0;
    case PW_MSG_IME_COMPOSITION: IImeReadComposition(record); return 1;
    case PW_MSG_INPUTLANGCHANGE:
    case PW_MSG_IME_STARTCOMPOSITION:
    case PW_MSG_IME_ENDCOMPOSITION: return 1;
    case PW_MSG_IME_SETCONTEXT: return PopupResult(record->window);
    case PW_MSG_IME_NOTIFY:
        switch (record->wParam) {
        case PIM_IMN_CLOSESTATUSWINDOW:
        case PIM_IMN_OPENSTATUSWINDOW:
        case PIM_IMN_SETCONVERSIONMODE:
        case PIM_IMN_SETOPENSTATUS: return PopupResult(record->window);
        case PIM_IMN_OPENCANDIDATE:
        case PIM_IMN_CHANGECANDIDATE:
            // lParam is a bit mask of lists, and 1 means list 0 alone, the one that
            // IImeReadCandidates reads.
            if (record->lParam != 1) return 0;
            s_ime.candidateOpen = true;
            return IImeReadCandidates(record);
        case PIM_IMN_CLOSECANDIDATE: {
            if (record->lParam != 1) return 0;
            s_ime.candidateOpen = false;
            if (s_ime.language != IME_LANG_CHS) return 1;
            ImeIdentity id;
            IImeGetImeId(&id);
            return id.indicator != 16;
        }
        case PIM_IMN_PRIVATE: {
            ImeIdentity id;
            if (!IImeGetImeId(&id)) return 0;
            // While a candidate list is open no reading is fetched, but the result still follows
            // the notification's lParam.
            if (!s_ime.candidateOpen) IImeReadPrivateReading(record, id);
            return PrivateResult(id.id, record->lParam);
        }
        default: return 1;
        }
    default: return 0;
    }
}

// A layout change moves typing between text services and the context road.
void SwitchToTextServices(PwWindow window) {
    // The former context goes back to the window before our own, which may be the associated one,
    // is destroyed. Both fields are cleared so that a later switch back saves and creates them
    // afresh.
    if (s_ime.savedContext) PimAssociateContext(window, s_ime.savedContext);
    s_ime.savedContext = 0;
    if (s_ime.ownContext) PimDestroyContext(s_ime.ownContext);
    s_ime.ownContext = 0;
    s_ime.bound = false;
    s_ime.ctfActive = true;
    if (s_ime.enabled) {
        CtfFocusStore();
    } else {
        CtfFocusEmpty();
    }
}

// Can run again when already on this road: a context saved earlier is kept, since a second save
// would store our own context in place of the window's former one.
void SwitchToContexts(PwWindow window) {
    s_ime.bound = true;
    s_ime.ctfActive = false;
    if (!s_ime.savedContext) s_ime.savedContext = PimAssociateContext(window, 0);
    if (!s_ime.ownContext) s_ime.ownContext = PimCreateContext();
    PimAssociateContext(window, s_ime.enabled ? s_ime.ownContext : 0);
}

// Second pass: turns a raw record into a message for the game and returns 1 when it filled one.
// Blocks from ImeFilterMessage are handed over to the message, not copied. A layout change is
// handled first, as it may switch the road before the rest is decided.
int ImeTranslateMessage(const OsInputRawRecord *record, OsInputMsg *msg) {
    memset(msg, 0, sizeof(*msg));
    if (s_ime.ctfAvailable && record->message == PW_MSG_INPUTLANGCHANGE) {
        if ((u32)record->lParam < LAYOUT_IMM_BITS) {
            SwitchToTextServices(record->window);
            return 0;
        }
        // Typing is now on the context road, so the same message goes on below and reports the new
        // layout's status.
        SwitchToContexts(record->window);
    }
    if (s_ime.ctfActive || !s_ime.edit) return 0;
    ImeEditState &edit = *s_ime.edit;
    switch (record->message) {
    case PW_MSG_INPUTLANGCHANGE:
        IImeLoadReadingFunctions(record->lParam);
        IImeUpdateStatus(record->window, msg, record->lParam);
        return 1;
    case PW_MSG_IME_SETCONTEXT:
        // A wParam of 0 means that the window is losing its input context, so there is no status
        // to report.
        if (!record->wParam) return 0;
        IImeUpdateStatus(record->window, msg, PimGetKeyboardLayout());
        return 1;
    case PW_MSG_IME_ENDCOMPOSITION:
        // The composition range is closed behind its end while the text stays. The block built
        // below then carries composing 0, which tells the game that the composition is over.
        edit.compStart = edit.compEnd;
        edit.cursor = edit.composing = edit.singleChar = edit.clauseCount = 0;
        [[fallthrough]];
    case PW_MSG_IME_COMPOSITION:
        msg->type = OS_INPUT_IME_COMPOSITION;
        msg->data = BuildCompositionBlock();
        return 1;
    case PW_MSG_IME_NOTIFY:
        switch (record->wParam) {
        case PIM_IMN_CHANGECANDIDATE:
        case PIM_IMN_OPENCANDIDATE:
            if (!record->data) return 0;
            msg->type = record->wParam == PIM_IMN_OPENCANDIDATE ? OS_INPUT_IME_CANDIDATE_OPEN
                                                                : OS_INPUT_IME_CANDIDATE_LIST;
            msg->data = record->data;
            return 1;
        case PIM_IMN_CLOSECANDIDATE:
            if (record->lParam != 1) return 0;
            msg->type = OS_INPUT_IME_CANDIDATE_CLOSE;
            return 1;
        case PIM_IMN_SETCONVERSIONMODE:
        // The layout has not changed here, so passing the stored one refreshes just the open state
        // and the mode.
        case PIM_IMN_SETOPENSTATUS: IImeUpdateStatus(record->window, msg, s_ime.layout); return 1;
        case PIM_IMN_PRIVATE:
            if (!record->data) return 0;
            msg->type = OS_INPUT_IME_READING;
            msg->data = record->data;
            return 1;
        default: return 0;
        }
    case IME_MSG_READING:
        if (!record->data) return 0;
        msg->type = OS_INPUT_IME_READING;
        msg->data = record->data;
        return 1;
    default: return 0;
    }
}

// Translates the private records of the text-services road. Most blocks pass to the message and so
// to its receiver, while the word record is unpacked and freed here.
int ImeTranslatePrivateMessage(const OsInputRawRecord *record, OsInputMsg *msg) {
    memset(msg, 0, sizeof(*msg));
    switch (record->message) {
    case IME_MSG_CTF_RECORD: {
        if (!record->data) return 0;
        u32 words[6];
        memcpy(words, record->data, sizeof(words));
        FREE(record->data);
        msg->type = words[0];
        msg->x = (i32)words[1];
        msg->y = (i32)words[2];
        msg->value = words[3];
        msg->flag = words[4];
        return 1;
    }
    case IME_MSG_CTF_COMPOSITION: msg->type = OS_INPUT_IME_COMPOSITION; break;
    case IME_MSG_CTF_CANDIDATE_OPEN: msg->type = OS_INPUT_IME_CANDIDATE_OPEN; break;
    case IME_MSG_CTF_CANDIDATE_CHANGE: msg->type = OS_INPUT_IME_CANDIDATE_LIST; break;
    case IME_MSG_CTF_READING: msg->type = OS_INPUT_IME_READING; break;
    // Closing records carry no block, so they return before the check for one.
    case IME_MSG_CTF_CANDIDATE_CLOSE: msg->type = OS_INPUT_IME_CANDIDATE_CLOSE; return 1;
    case IME_MSG_CTF_READING_CLOSE: msg->type = OS_INPUT_IME_READING_CLOSE; return 1;
    default: return 0;
    }
    if (!record->data) return 0;
    msg->data = record->data;
    return 1;
}

int ImeGetMessage(PwMsg *msg, int *swallow) {
    *swallow = 0;
    // When text services cannot fetch the message, the plain call below does it, without offering
    // the key to them.
    if (s_ime.ctfActive) {
        i32 result = 0;
        if (CtfGetMessage(msg, &result)) {
            if (msg->message == PW_MSG_KEYDOWN) *swallow = CtfKeyDown(msg);
            if (msg->message == PW_MSG_KEYUP) *swallow = CtfKeyUp(msg);
            return result;
        }
    }
    int result = PwGetMessage(msg);
    // The input method has claimed the key and put PW_VK_PROCESSKEY in its place, so the real key
    // has to be asked for before it can be looked up.
    if (!s_ime.ctfActive && (msg->message == PW_MSG_KEYDOWN || msg->message == PW_MSG_SYSKEYDOWN) &&
        msg->wParam == PW_VK_PROCESSKEY) {
        u32 vk = PimGetVirtualKey(msg->window);
        u8 ctrl = KeyHeld(PW_VK_CONTROL), shift = KeyHeld(PW_VK_SHIFT);
        for (const SwallowKey &row : SWALLOW_KEYS) {
            // Ctrl+Space matches {1, 0, 0x20}; with Shift held too it does not, and the key is not
            // swallowed.
            if (row.vk == vk && row.ctrl == ctrl && row.shift == shift) *swallow = 1;
        }
    }
    return result;
}

int ImePeekMessage(PwMsg *msg) {
    if (s_ime.ctfActive) {
        bool present = false;
        if (CtfPeekMessage(msg, &present)) return present;
    }
    return PwPeekMessage(msg, false);
}

// Gives the text to both roads, so that a layout switch in the middle of editing finds the same
// text on the other one.
void ImeSetText(const wchar *text, u32 chars) {
    if (s_ime.ctfAvailable) CtfSetText(text, chars);
    if (!s_ime.edit) return;
    TArray<wchar> &t = s_ime.edit->text;
    t.SetCount(0);
    if (chars) t.AddCount(text, chars);
    // The caller counts the terminator; a text without one still ends the edit text.
    if (!t.Count() || t[t.Count() - 1]) t.Add(0);
}

u32 ImeSetSelection(u32 cursor, u32 start, u32 end) {
    if (s_ime.ctfAvailable) CtfSetSelection(cursor, start, end);
    if (!s_ime.edit) return end;
    // Stored as given; Splice clamps the start and end against the text when the next composition
    // arrives.
    s_ime.edit->cursor = cursor;
    s_ime.edit->compStart = start;
    s_ime.edit->compEnd = end;
    return end;
}

void ImeSetCaretRect(i32 left, i32 top, i32 right, i32 bottom) {
    // Only the text store places the text services' windows by the caret.
    if (s_ime.ctfAvailable) CtfSetCaretRect(left, top, right, bottom);
}

void ImeOnSetFocus(PwWindow) {
    if (!s_ime.ctfActive) return;
    if (s_ime.enabled) {
        CtfFocusStore();
    } else {
        CtfFocusEmpty();
    }
}

// A blur would give back the input method's toolbar that the program hides while it has the focus. Neither
// input road here has a toolbar the program can hide (the desktop's input method keeps its own status
// window), and text services are refocused by ImeOnSetFocus when the focus returns: a blur needs nothing.
void ImeOnKillFocus(PwWindow) {}

void ImeSetFullScreen(int fullScreen) {
    if (s_ime.ctfAvailable) CtfSetWindowed(!fullScreen);
}

void ImePageDown() {
    OsInputSendPageDown();
}

void ImePageUp() {
    OsInputSendPageUp();
}

// The language of the layout last seen by IImeUpdateStatus, and IME_LANG_NONE before the first
// one.
u32 ImeGetLanguage() {
    return s_ime.language;
}

int ImeIsEnabled() {
    return s_ime.enabled;
}
