/*
 * Turns the account or character preferences into a byte blob and applies such a blob to the store
 * again. Building writes a version and then one tagged section per kind of preference, where table
 * keys, not ids, identify flags, values and windows. Reading first runs a blob of a lower version
 * through a table of stages, each raising the version by one, and then hands each section to the
 * reader for its tag. Writers and readers come in pairs that must agree on every bit, because the
 * readers of known sections follow the layout itself and not the stored length.
 */
#include "game/pref/prdata.h"

#include "base/core/assert.h"
#include "base/rtl/bitstream.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "base/services/datastage.h"
#include "game/const/programmer/constkey.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prconst.h"
#include "game/pref/print.h"
#include "game/seam/charseam.h"

#include <cstring>

namespace {

// The two key tags differ in width: 'K' holds a 16-bit count, indexes and keys, 'k' holds single
// bytes. WriteKeys emits only 'K'; 'k' comes from the upgrade stages and is still read.
constexpr u8 TAG_FLAGS = 'f', TAG_KEYS = 'K', TAG_KEYS_SHORT = 'k', TAG_STRINGS = 's', TAG_VALUES = 'v',
             TAG_WINDOWS = 'w';
constexpr u32 SECTION_HEAD_BYTES = 3; // tag, u16 body length
constexpr u32 BLOB_INITIAL_BYTES = 256;
// The longest string a blob carries: its count byte holds the terminator too.
constexpr u32 BLOB_STRING_MAX_CHARS = 254;
// Packed window header bits.
constexpr u8 WINDOW_SHORT_X = 0x20, WINDOW_SHORT_Y = 0x40;
// Both limits keep a short pair inside one byte per number: the position must fit a signed byte,
// the extent an unsigned one.
constexpr int SHORT_POSITION_LIMIT = 126;
constexpr u32 SHORT_EXTENT_LIMIT = 254;

// Writing.

void Put8(TArray<u8> *out, u32 v) {
    out->Add((u8)v);
}

// The low byte goes first; Put8 drops the bits above the low eight, so v needs no mask.
void Put16(TArray<u8> *out, u32 v) {
    Put8(out, v);
    Put8(out, v >> 8);
}

// Returns an offset and not a pointer, since the array may move as the body is appended. The two
// zero bytes hold the place of the length until EndSection fills them in.
u32 BeginSection(TArray<u8> *out, u8 tag) {
    u32 start = out->Count();
    Put8(out, tag);
    Put16(out, 0);
    return start;
}

void EndSection(TArray<u8> *out, u32 start) {
    // The length leaves out the tag and the length field: a section started at offset 2 in an
    // array now 10 bytes long has a body of 10 - 2 - 3 = 5.
    u32 body = out->Count() - start - SECTION_HEAD_BYTES;
    (*out)[start + 1] = (u8)body;
    (*out)[start + 2] = (u8)(body >> 8);
}

// Mask bytes for keys up to the highest: whole 32-bit words; 0 when there is no key.
u32 MaskBytes(int highestKey) {
    // Key 31 gives 4 bytes, key 32 gives 8, and key 255 gives 32, the size of the mask arrays in
    // the writers.
    return highestKey < 0 ? 0 : 4 * ((u32)highestKey / 32 + 1);
}

// Writes two masks of equal size: which keys the location has, and which of those are set. With
// both, the reader can tell a cleared flag from one the blob says nothing about.
void WriteFlags(u32 location, TArray<u8> *out) {
    int highest = -1;
    for (u32 i = 0; i < PREF_FLAGS; ++i)
        if (s_prefFlagInfo[i].location == location && (int)s_prefFlagInfo[i].key > highest)
            highest = (int)s_prefFlagInfo[i].key;
    u32 n = MaskBytes(highest);
    // 32 bytes cover keys 0 to 255, so a table key must stay below 256.
    u8 present[32] = {}, value[32] = {};
    for (u32 i = 0; i < PREF_FLAGS; ++i) {
        const PrefFlagInfo &info = s_prefFlagInfo[i];
        if (info.location != location) continue;
        present[info.key / 8] |= (u8)(1u << (info.key % 8));
        if (PrefGetFlag(i)) value[info.key / 8] |= (u8)(1u << (info.key % 8));
    }
    u32 start = BeginSection(out, TAG_FLAGS);
    // A location without flags writes a count of 0 and no masks; ReadFlags stops after that byte.
    Put8(out, n);
    out->AddCount(present, n);
    out->AddCount(value, n);
    EndSection(out, start);
}

void WriteKeys(TArray<u8> *out) {
    const u32 *keys = PrefGetKeyBindings();
    const u32 *defaults = ConstKeyGetDefaultBindings();
    u32 start = BeginSection(out, TAG_KEYS);
    // The number of changed bindings is known only after the loop, so its place is remembered and
    // patched.
    u32 countAt = out->Count();
    Put16(out, 0);
    u32 count = 0;
    for (u32 i = 0; i < CONST_KEY_BINDINGS; ++i) {
        // Only bindings that differ from the defaults are sent. ReadKeys starts from the bindings
        // in the store, so an index absent from the blob keeps what the store holds then.
        if (keys[i] == defaults[i]) continue;
        ASSERTMSG(keys[i] <= 0xFFFF, "*keyPtr <= (word)-1");
        Put16(out, i);
        Put16(out, keys[i]);
        ++count;
    }
    (*out)[countAt] = (u8)count;
    (*out)[countAt + 1] = (u8)(count >> 8);
    EndSection(out, start);
}

// Strings carry neither key nor mask: the reader matches them by their order in the table.
// Inserting or reordering strings of a location would give stored texts to the wrong preference.
void WriteStrings(u32 location, TArray<u8> *out) {
    u32 start = BeginSection(out, TAG_STRINGS);
    for (u32 i = 0; i < PREF_STRINGS; ++i) {
        if (s_prefStringInfo[i].location != location) continue;
        const wchar *text = PrefGetString(i);
        // The store keeps 255 characters; the count byte has room for 254 and the terminator.
        u32 chars = StrLen(text);
        if (chars > BLOB_STRING_MAX_CHARS) chars = BLOB_STRING_MAX_CHARS;
        // The count includes the terminator, so an empty text writes 1 and a single zero
        // character. A count of 0 is different: ReadStrings takes it as "leave this string alone".
        Put8(out, chars + 1);
        for (u32 c = 0; c < chars; ++c) Put16(out, text[c]);
        Put16(out, 0);
    }
    EndSection(out, start);
}

// Code w stands for a field of 4 << w bits, that is 4, 8, 16 or 32. A highest bit position of 2
// gives code 0 and 4 bits, 3 gives code 1 and 8 bits, 15 gives code 3 and 32 bits.
u32 WidthCode(u32 value) {
    u32 bit = MathHighBitPos(value);
    return bit <= 2 ? 0 : bit <= 6 ? 1 : bit <= 14 ? 2 : 3;
}

// Writes a key mask, then a bit stream with one entry per set mask bit. The entries have no key of
// their own, so they must follow in ascending key order, which is why the ids are first sorted
// into byKey.
void WriteValues(u32 location, TArray<u8> *out) {
    // Ids by key, in ascending key order.
    int byKey[256];
    int highest = -1;
    for (int &id : byKey) id = -1;
    for (u32 i = 0; i < PREF_VALUES; ++i) {
        const PrefValueInfo &info = s_prefValueInfo[i];
        if (info.location != location) continue;
        byKey[info.key] = (int)i;
        if ((int)info.key > highest) highest = (int)info.key;
    }
    u32 n = MaskBytes(highest);
    u8 mask[32] = {};
    for (int key = 0; key <= highest; ++key)
        if (byKey[key] >= 0) mask[key / 8] |= (u8)(1u << (key % 8));
    u32 start = BeginSection(out, TAG_VALUES);
    Put8(out, n);
    out->AddCount(mask, n);
    CBitWriter writer;
    writer.Init(out);
    for (int key = 0; key <= highest; ++key) {
        if (byKey[key] < 0) continue;
        u32 value = PrefIntGetStoredValue((u32)byKey[key]);
        u32 w = WidthCode(value);
        // The width code goes first because the reader needs it to know how many bits follow. A
        // value with code 0 takes 2 + 4 = 6 bits, one with code 2 takes 2 + 16 = 18.
        writer.Write(2, w);
        writer.Write(4u << w, value);
    }
    // This has to come before EndSection, which takes the body length from the array's count; bits
    // still held in the writer would not be counted.
    writer.Flush();
    EndSection(out, start);
}

// One axis of a packed record: position and extent by the anchor.
void PackAxis(float lo, float hi, bool anchorLo, bool anchorHi, i16 *position, u16 *extent) {
    // Edges are rounded to whole numbers, so fractions do not survive a blob. The extent is
    // computed in int because the sum or difference of two i16 values can exceed i16.
    i16 a = (i16)MathRoundToInt(lo), b = (i16)MathRoundToInt(hi);
    int ext;
    if (anchorLo) {
        *position = a;
        ext = (int)b - (int)a;
    } else if (anchorHi) {
        *position = b;
        // Here lo is the larger number: lo 210 and hi 10 give position 10 and extent 200, from
        // which UnpackAxis restores hi 10 and lo 10 + 200 = 210.
        ext = (int)a - (int)b;
    } else {
        *position = a;
        // Without an anchor the sum is stored: lo 100 and hi 120 give 220, and UnpackAxis gets hi
        // back as 220 - 100 = 120.
        ext = (int)a + (int)b;
    }
    *extent = (u16)(ext < 0 ? 0 : ext);
}

// One header bit covers the whole pair, so both numbers must fit. Position 126 with extent 254 is
// short; position 127 makes the pair long whatever the extent.
bool IsShort(i16 position, u16 extent) {
    return extent <= SHORT_EXTENT_LIMIT && position >= -SHORT_POSITION_LIMIT &&
           position <= SHORT_POSITION_LIMIT;
}

// A short pair takes 2 bytes, a long one 4. WalkOldWindows computes its sizes from the same
// layout.
void PutPair(TArray<u8> *out, bool isShort, i16 position, u16 extent) {
    if (isShort) {
        Put8(out, (u8)(i8)position);
        Put8(out, extent);
    } else {
        Put16(out, (u16)position);
        Put16(out, extent);
    }
}

// Leaves out a window only when it is both shown and at its default placement. A hidden window is
// written even if it was not moved, or its hidden state would be lost.
bool WindowIsWritten(const PrefWindow &window) {
    constexpr u32 BOTH = PREF_WINDOW_SHOWN | PREF_WINDOW_DEFAULT_PLACEMENT;
    return (window.flags & BOTH) != BOTH;
}

void WriteWindows(u32 location, TArray<u8> *out) {
    int byKey[256];
    int highest = -1;
    for (int &id : byKey) id = -1;
    for (u32 i = 0; i < PREF_WINDOWS; ++i) {
        const PrefWindowInfo &info = s_prefWindowInfo[i];
        if (info.location != location) continue;
        PrefWindow window;
        PrefGetWindow(i, &window);
        // Skipped windows do not count towards the highest key either, which keeps the mask as
        // short as the written windows allow.
        if (!WindowIsWritten(window)) continue;
        byKey[info.key] = (int)i;
        if ((int)info.key > highest) highest = (int)info.key;
    }
    u32 n = MaskBytes(highest);
    u8 mask[32] = {};
    for (int key = 0; key <= highest; ++key)
        if (byKey[key] >= 0) mask[key / 8] |= (u8)(1u << (key % 8));
    u32 start = BeginSection(out, TAG_WINDOWS);
    Put8(out, n);
    out->AddCount(mask, n);
    for (int key = 0; key <= highest; ++key) {
        if (byKey[key] < 0) continue;
        PrefWindow window;
        PrefGetWindow((u32)byKey[key], &window);
        i16 px, py;
        u16 ex, ey;
        PackAxis(window.x1, window.x2, window.flags & PREF_WINDOW_ANCHOR_X1,
                 window.flags & PREF_WINDOW_ANCHOR_X2, &px, &ex);
        PackAxis(window.y1, window.y2, window.flags & PREF_WINDOW_ANCHOR_Y1,
                 window.flags & PREF_WINDOW_ANCHOR_Y2, &py, &ey);
        // The widths are settled before the header is written, since the header announces them to
        // the reader.
        bool shortX = IsShort(px, ex), shortY = IsShort(py, ey);
        // Bit 0 is the shown flag and bits 1 to 4 are flag bits 2 to 5: flags 0x15 become 1 | 5 <<
        // 1 = 0x0B. Flag bit 1 is not carried, so a window read back has it clear.
        u8 header = (u8)((window.flags & PREF_WINDOW_SHOWN) | ((window.flags >> 2) & 0xF) << 1);
        if (shortX) header |= WINDOW_SHORT_X;
        if (shortY) header |= WINDOW_SHORT_Y;
        Put8(out, header);
        PutPair(out, shortX, px, ex);
        PutPair(out, shortY, py, ey);
    }
    EndSection(out, start);
}

// Reading: a cursor that never passes the blob's end.

struct Cursor {
    // The rule is pos <= end. Each read checks the room first, and a failing one leaves both the
    // cursor and its output untouched.
    const u8 *pos;
    const u8 *end;
    u32 Left() const { return (u32)(end - pos); }
    bool Get8(u32 *v) {
        if (pos >= end) return false;
        *v = *pos++;
        return true;
    }
    bool Get16(u32 *v) {
        if (Left() < 2) return false;
        *v = (u32)pos[0] | (u32)pos[1] << 8;
        pos += 2;
        return true;
    }
    // Hands out a pointer into the blob without copying, so it is good only as long as the blob's
    // memory stays in place. A request for 0 bytes succeeds.
    bool Take(u32 bytes, const u8 **data) {
        if (Left() < bytes) return false;
        *data = pos;
        pos += bytes;
        return true;
    }
};

// Key and location must both match, as the account and character tables may use the same key. The
// -1 for an unknown key lets the readers skip an entry instead of failing.
int FindFlag(u32 location, u32 key) {
    for (u32 i = 0; i < PREF_FLAGS; ++i)
        if (s_prefFlagInfo[i].key == key && s_prefFlagInfo[i].location == location) return (int)i;
    return -1;
}

int FindValue(u32 location, u32 key) {
    for (u32 i = 0; i < PREF_VALUES; ++i)
        if (s_prefValueInfo[i].key == key && s_prefValueInfo[i].location == location) return (int)i;
    return -1;
}

int FindWindow(u32 location, u32 key) {
    for (u32 i = 0; i < PREF_WINDOWS; ++i)
        if (s_prefWindowInfo[i].key == key && s_prefWindowInfo[i].location == location) return (int)i;
    return -1;
}

// The lowest bit of a byte comes first, as in the writers: key 10 is bit 2 of byte 1.
bool MaskBit(const u8 *mask, u32 bit) {
    return (mask[bit / 8] >> (bit % 8)) & 1;
}

// A key code from a blob: one of the system's keys or of the game's own, else no key.
u32 SanitizeKey(u32 key) {
    return key < CONST_KEY_NONE || (key >= CONST_KEY_FIRST && key < CONST_KEY_TERM) ? key : CONST_KEY_NONE;
}

bool ReadKeys(u32 location, Cursor *cur, bool wide) {
    u32 keys[CONST_KEY_BINDINGS];
    // Works on a copy of the current bindings, so entries the blob does not name stay as they are.
    memcpy(keys, PrefGetKeyBindings(), sizeof(keys));
    u32 count;
    bool ok = wide ? cur->Get16(&count) : cur->Get8(&count);
    for (u32 i = 0; ok && i < count; ++i) {
        u32 index, key;
        ok = wide ? cur->Get16(&index) && cur->Get16(&key) : cur->Get8(&index) && cur->Get8(&key);
        // An index outside the table fails the section, while an unknown key code is merely
        // replaced by "no key".
        if (ok && index >= CONST_KEY_BINDINGS) ok = false;
        if (ok) keys[index] = SanitizeKey(key);
    }
    // The account keeps what was read, also before a failure; a character blob's bindings are dropped.
    if (location == PREF_LOCATION_ACCT) PrefIntSetKeyBindings(keys, false);
    // A character blob's bindings are still parsed to the end, because the next section starts
    // where the cursor stops.
    return ok;
}

bool ReadFlags(u32 location, Cursor *cur) {
    u32 n;
    if (!cur->Get8(&n)) return false;
    if (!n) return true;
    const u8 *present, *value;
    if (!cur->Take(n, &present) || !cur->Take(n, &value)) return false;
    // The mask may be longer than the keys in use, as n comes from the blob; bits without a
    // matching flag are passed over.
    for (u32 k = 0; k < 8 * n; ++k) {
        if (!MaskBit(present, k)) continue;
        int id = FindFlag(location, k);
        if (id >= 0) PrefIntSetFlag((u32)id, MaskBit(value, k), false);
    }
    return true;
}

bool ReadStrings(u32 location, Cursor *cur) {
    for (u32 i = 0; i < PREF_STRINGS; ++i) {
        if (s_prefStringInfo[i].location != location) continue;
        u32 c;
        if (!cur->Get8(&c)) return false;
        if (!c) continue;
        const u8 *chars;
        // All 2 * c bytes are consumed even if the text is cut below, so the next string starts in
        // the right place.
        if (!cur->Take(2 * c, &chars)) return false;
        // The text ends at its terminator, or after its c characters when they hold none.
        wchar text[PREF_STRING_CHARS];
        // Leaves one element of the buffer for the terminator set after the loop.
        u32 n = c < PREF_STRING_CHARS - 1 ? c : PREF_STRING_CHARS - 1;
        for (u32 k = 0; k < n; ++k) text[k] = (wchar)(chars[2 * k] | chars[2 * k + 1] << 8);
        text[n] = 0;
        PrefIntSetString(i, text, false);
    }
    return true;
}

bool ReadValues(u32 location, Cursor *cur) {
    u32 n;
    if (!cur->Get8(&n)) return false;
    if (!n) return true;
    const u8 *mask;
    if (!cur->Take(n, &mask)) return false;
    CBitReader reader;
    // The stream is opened over everything left in the blob, not just this section, so the bits
    // used have to be counted to find where the section ends.
    reader.Init(cur->pos, cur->Left());
    u32 bits = 0;
    bool ok = true;
    for (u32 k = 0; ok && k < 8 * n; ++k) {
        if (!MaskBit(mask, k)) continue;
        u32 w = reader.Read(2);
        u32 value = reader.Read(4u << w);
        bits += 2 + (4u << w);
        // Checked before the value is applied, so a number read past the end does not reach the
        // store.
        if (reader.m_error) {
            ok = false;
            break;
        }
        // The lookup follows the read because an unknown key's value must be consumed too, or all
        // later values would be shifted.
        int id = FindValue(location, k);
        if (id >= 0) PrefIntLoadValue((u32)id, value);
    }
    // Reading goes on after the last byte the stream touched.
    u32 used = (bits + 7) / 8;
    cur->pos += used < cur->Left() ? used : cur->Left();
    return ok;
}

// Positions are signed and extents are not: a short position byte of 0xFE becomes -2, while the
// same byte as extent is 254.
bool GetPair(Cursor *cur, bool isShort, int *position, int *extent) {
    u32 p, e;
    if (isShort) {
        if (!cur->Get8(&p) || !cur->Get8(&e)) return false;
        *position = (i8)(u8)p;
    } else {
        if (!cur->Get16(&p) || !cur->Get16(&e)) return false;
        *position = (i16)(u16)p;
    }
    *extent = (int)e;
    return true;
}

// Inverse of PackAxis. Both test the low anchor first, so an axis anchored on both sides is
// handled as anchored low; changing the order in one place only would garble such windows.
void UnpackAxis(int position, int extent, bool anchorLo, bool anchorHi, float *lo, float *hi) {
    if (anchorLo) {
        *lo = (float)position;
        *hi = (float)(position + extent);
    } else if (anchorHi) {
        *hi = (float)position;
        *lo = (float)(position + extent);
    } else {
        *lo = (float)position;
        *hi = (float)(extent - position);
    }
}

bool ReadWindows(u32 location, Cursor *cur) {
    u32 n;
    if (!cur->Get8(&n)) return false;
    if (!n) return true;
    const u8 *mask;
    if (!cur->Take(n, &mask)) return false;
    for (u32 k = 0; k < 8 * n; ++k) {
        if (!MaskBit(mask, k)) continue;
        u32 header;
        int px, ex, py, ey;
        // The whole record is read before the key is looked up, so an unknown window does not
        // misalign the ones after it.
        if (!cur->Get8(&header) || !GetPair(cur, header & WINDOW_SHORT_X, &px, &ex) ||
            !GetPair(cur, header & WINDOW_SHORT_Y, &py, &ey))
            return false;
        int id = FindWindow(location, k);
        if (id < 0) continue;
        PrefWindow window;
        // Undoes the writer's packing: header 0x0B gives 1 | 5 << 2 = 0x15.
        window.flags = (header & 1) | ((header >> 1) & 0xF) << 2;
        UnpackAxis(px, ex, window.flags & PREF_WINDOW_ANCHOR_X1, window.flags & PREF_WINDOW_ANCHOR_X2,
                   &window.x1, &window.x2);
        UnpackAxis(py, ey, window.flags & PREF_WINDOW_ANCHOR_Y1, window.flags & PREF_WINDOW_ANCHOR_Y2,
                   &window.y1, &window.y2);
        PrefIntSetWindow((u32)id, window, false);
    }
    return true;
}

// Reads every section; false when one ran past the end or failed.
bool ReadSections(u32 location, Cursor cur) {
    // Sections may come in any order, as the tag alone picks the reader.
    while (cur.Left()) {
        u32 tag, length;
        if (!cur.Get8(&tag) || !cur.Get16(&length)) return false;
        bool ok;
        switch (tag) {
        case TAG_KEYS: ok = ReadKeys(location, &cur, true); break;
        case TAG_KEYS_SHORT: ok = ReadKeys(location, &cur, false); break;
        case TAG_FLAGS: ok = ReadFlags(location, &cur); break;
        case TAG_STRINGS: ok = ReadStrings(location, &cur); break;
        case TAG_VALUES: ok = ReadValues(location, &cur); break;
        case TAG_WINDOWS: ok = ReadWindows(location, &cur); break;
        // Only an unknown tag uses the stored length, to step over its body. Known readers must
        // leave the cursor exactly at the next tag.
        default: {
            const u8 *skipped;
            ok = cur.Take(length, &skipped);
            break;
        }
        }
        if (!ok) return false;
    }
    return true;
}

// Puts certain account windows back to their defaults, chosen by the version the blob arrived
// with. The numbers are window ids, not keys. The lists do not add up: version 4 resets 18 and 56
// only, and versions below 4 reset none.
void ResetAccountWindows(u32 receivedVersion) {
    static const u32 s_v4[] = {18, 56}, s_v5[] = {7}, s_v6[] = {73}, s_v7[] = {55};
    const u32 *ids = nullptr;
    u32 count = 0;
    switch (receivedVersion) {
    case 4: ids = s_v4, count = 2; break;
    case 5: ids = s_v5, count = 1; break;
    case 6: ids = s_v6, count = 1; break;
    case 7: ids = s_v7, count = 1; break;
    default: return;
    }
    for (u32 i = 0; i < count; ++i) {
        PrefWindow window;
        PrefIntGetDefaultWindow(ids[i], &window);
        PrefIntSetWindow(ids[i], window, false);
    }
}

// Upgrade stages. Sections of versions before 4 carry no body length: each body is walked by its layout.

struct StageIo {
    Cursor in;
    TArray<u8> *out;
};

// Each stage starts here: it steps over the incoming version and writes the new one, leaving the
// cursor at the first byte of the body.
bool StageBegin(u32 bytes, const void *data, TArray<u8> *out, u32 newVersion, StageIo *io) {
    io->in = Cursor{(const u8 *)data, (const u8 *)data + bytes};
    io->out = out;
    u32 version;
    if (!io->in.Get16(&version)) return false;
    Put16(out, newVersion);
    return true;
}

bool CopyBytes(StageIo *io, u32 bytes) {
    const u8 *data;
    if (!io->in.Take(bytes, &data)) return false;
    io->out->AddCount(data, bytes);
    return true;
}

// A short key-binding body {byte count, count pairs of bytes}, copied.
bool CopyShortKeys(StageIo *io) {
    u32 count;
    if (!io->in.Get8(&count)) return false;
    Put8(io->out, count);
    return CopyBytes(io, 2 * count);
}

// Walks an old window body {byte n, n mask bytes, per set key a header and its pairs} and copies it when
// out is not null, clearing the shown bit of the account windows 44..72 when asked.
bool WalkOldWindows(Cursor *in, TArray<u8> *out, bool hideMiddle) {
    u32 n;
    if (!in->Get8(&n)) return false;
    const u8 *mask;
    if (!in->Take(n, &mask)) return false;
    if (out) {
        Put8(out, n);
        out->AddCount(mask, n);
    }
    for (u32 k = 0; k < 8 * n; ++k) {
        if (!MaskBit(mask, k)) continue;
        u32 header;
        if (!in->Get8(&header)) return false;
        // Both axes short give 0 + 4 = 4 bytes, one short gives 6, and none gives 2 + 6 = 8.
        u32 pairBytes = (header & WINDOW_SHORT_X ? 0 : 2) + (header & WINDOW_SHORT_Y ? 4 : 6);
        const u8 *pairs;
        if (!in->Take(pairBytes, &pairs)) return false;
        // With a null out the walk only moves the cursor, which is how CharacterStage4 drops the
        // section.
        if (!out) continue;
        // The mask holds keys while the range 44 to 72 is in ids, hence the lookup. An unknown key
        // gives -1 and its record is copied unchanged.
        int id = FindWindow(PREF_LOCATION_ACCT, k);
        if (hideMiddle && id >= 44 && id <= 72) header &= ~1u;
        Put8(out, header);
        out->AddCount(pairs, pairBytes);
    }
    return true;
}

u32 AccountStage1(u32 bytes, const void *data, void *, TArray<u8> *out) {
    StageIo io;
    if (!StageBegin(bytes, data, out, 2, &io)) return 0;
    while (io.in.Left()) {
        u32 tag, bits;
        io.in.Get8(&tag);
        Put8(out, tag);
        if (tag == TAG_FLAGS) {
            if (!io.in.Get16(&bits)) return 0;
            // Turns a single 16-bit flag word into the present mask and value mask. Keys 3 to 6
            // are marked present; 3 to 5 keep their bits and 6 is inverted: 0x50 becomes 0x10, and
            // 0 becomes 0x40.
            Put16(out, 0x0078);
            Put16(out, (bits & 0x38) | (~bits & 0x40));
        } else if (tag == TAG_KEYS_SHORT) {
            if (!CopyShortKeys(&io)) return 0;
        } else {
            // These sections have no length to skip by, so an unknown tag fails the stage.
            return 0;
        }
    }
    return 1;
}

u32 AccountStage2(u32 bytes, const void *data, void *, TArray<u8> *out) {
    StageIo io;
    if (!StageBegin(bytes, data, out, 3, &io)) return 0;
    while (io.in.Left()) {
        u32 tag;
        io.in.Get8(&tag);
        Put8(out, tag);
        if (tag == TAG_FLAGS) {
            // Adds the byte count of a mask: the 4 bytes copied next are 2 of present bits and 2
            // of value bits.
            Put8(out, 2);
            if (!CopyBytes(&io, 4)) return 0;
        } else if (tag == TAG_KEYS_SHORT) {
            if (!CopyShortKeys(&io)) return 0;
        } else {
            return 0;
        }
    }
    return 1;
}

u32 AccountStage3(u32 bytes, const void *data, void *, TArray<u8> *out) {
    StageIo io;
    if (!StageBegin(bytes, data, out, 4, &io)) return 0;
    while (io.in.Left()) {
        u32 tag, count;
        io.in.Get8(&tag);
        // From version 4 on a section has a body length, so each old body is wrapped between
        // BeginSection and EndSection.
        u32 start = BeginSection(out, (u8)tag);
        switch (tag) {
        case TAG_FLAGS:
        case TAG_KEYS_SHORT:
        case TAG_STRINGS:
            // {byte n, 2n bytes} all three.
            if (!io.in.Get8(&count)) return 0;
            // The count means mask bytes for flags, index and key pairs for bindings, and 16-bit
            // characters for strings; each comes to 2 bytes per unit.
            Put8(out, count);
            if (!CopyBytes(&io, 2 * count)) return 0;
            break;
        case TAG_WINDOWS:
            if (!WalkOldWindows(&io.in, out, true)) return 0;
            break;
        default: return 0;
        }
        EndSection(out, start);
    }
    return 1;
}

// Versions 4 to 7 differ only in what the reader does after them.
u32 AccountStageCopy(u32 bytes, const void *data, void *, TArray<u8> *out) {
    StageIo io;
    // One function fills four slots of the table, so it takes the version from the blob. Under 2
    // bytes this gives 0 and StageBegin then fails.
    u32 version = bytes >= 2 ? ((const u8 *)data)[0] | ((const u8 *)data)[1] << 8 : 0;
    if (!StageBegin(bytes, data, out, version + 1, &io)) return 0;
    return CopyBytes(&io, io.in.Left()) ? 1 : 0;
}

u32 CharacterStage2(u32 bytes, const void *data, void *, TArray<u8> *out) {
    StageIo io;
    if (!StageBegin(bytes, data, out, 3, &io)) return 0;
    u32 f;
    if (!io.in.Get8(&f)) return 0;
    Put8(out, TAG_FLAGS);
    // A version 2 body has no tags: one flag byte, then key pairs to the end. Flag bits 0 to 2
    // move to keys 3 to 5, so 5 becomes 0x8 | 0x20 = 0x28.
    Put16(out, (f & 1 ? 0x8 : 0) | (f & 2 ? 0x10 : 0) | (f & 4 ? 0x20 : 0));
    // A single byte left over is ignored: 7 bytes make 3 pairs.
    u32 pairs = io.in.Left() / 2;
    if (pairs) {
        // The count byte cannot say more.
        if (pairs > 0xFF) return 0;
        Put8(out, TAG_KEYS_SHORT);
        Put8(out, pairs);
        if (!CopyBytes(&io, 2 * pairs)) return 0;
    }
    return 1;
}

u32 CharacterStage3(u32 bytes, const void *data, void *, TArray<u8> *out) {
    StageIo io;
    if (!StageBegin(bytes, data, out, 4, &io)) return 0;
    while (io.in.Left()) {
        u32 tag, bits;
        io.in.Get8(&tag);
        Put8(out, tag);
        if (tag == TAG_FLAGS) {
            if (!io.in.Get16(&bits)) return 0;
            Put16(out, bits);
            // The same word serves as present and value mask, so only set flags count as present;
            // a cleared one is absent and does not touch the store when read.
            Put16(out, bits);
        } else if (tag == TAG_KEYS_SHORT) {
            if (!CopyShortKeys(&io)) return 0;
        } else {
            return 0;
        }
    }
    return 1;
}

// Only the flags survive this stage, gaining their mask size and body length. Bindings and windows
// are walked just to find the next tag.
u32 CharacterStage4(u32 bytes, const void *data, void *, TArray<u8> *out) {
    StageIo io;
    if (!StageBegin(bytes, data, out, 5, &io)) return 0;
    while (io.in.Left()) {
        u32 tag, count;
        const u8 *skipped;
        io.in.Get8(&tag);
        if (tag == TAG_FLAGS) {
            u32 start = BeginSection(out, TAG_FLAGS);
            Put8(out, 2);
            if (!CopyBytes(&io, 4)) return 0;
            EndSection(out, start);
        } else if (tag == TAG_KEYS_SHORT) {
            if (!io.in.Get8(&count) || !io.in.Take(2 * count, &skipped)) return 0;
        } else if (tag == TAG_WINDOWS) {
            if (!WalkOldWindows(&io.in, nullptr, false)) return 0;
        } else {
            return 0;
        }
    }
    return 1;
}

// The index is the version a stage starts from, and its output carries the index plus one. A new
// version needs a further entry at the end along with the raised constant.
const DataStageProc s_accountStages[PREF_ACCOUNT_VERSION] = {
    nullptr,          AccountStage1,    AccountStage2,    AccountStage3,
    AccountStageCopy, AccountStageCopy, AccountStageCopy, AccountStageCopy,
};
// A version 1 character blob has no stage: it is ignored.
const DataStageProc s_characterStages[PREF_CHARACTER_VERSION] = {
    nullptr, nullptr, CharacterStage2, CharacterStage3, CharacterStage4,
};

u32 BlobVersion(u32 bytes, const void *data) {
    return bytes >= 2 ? ((const u8 *)data)[0] | ((const u8 *)data)[1] << 8 : 0;
}

u32 Upgrade(u32 bytes, const void *data, u32 current, const DataStageProc *stages, TArray<u8> *out) {
    u32 version = BlobVersion(bytes, data);
    // A blob already at the current version or above is copied unchanged, and its own version is
    // returned, which can be higher than current.
    if (version >= current) {
        out->Truncate(0);
        out->AddCount((const u8 *)data, bytes);
        return version;
    }
    return DataRunStages(bytes, data, version, current, stages, nullptr, out);
}

} // namespace

void PrefDataBuild(u32 location, TArray<u8> *blob) {
    ASSERTMSG(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
              "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    blob->Truncate(0);
    Put16(blob, location == PREF_LOCATION_ACCT ? PREF_ACCOUNT_VERSION : PREF_CHARACTER_VERSION);
    WriteFlags(location, blob);
    // Bindings belong to the account alone; ReadKeys likewise applies them only for that location.
    if (location == PREF_LOCATION_ACCT) WriteKeys(blob);
    WriteStrings(location, blob);
    WriteValues(location, blob);
    WriteWindows(location, blob);
}

bool PrefDataWrite(u32 location) {
    TArray<u8> blob(BLOB_INITIAL_BYTES);
    PrefDataBuild(location, &blob);
    if (location == PREF_LOCATION_ACCT) return GcSetAccountPrefs(blob.Count(), blob.Ptr()) != 0;
    g_gameCharCliSeam.Get()->charCliSendPrefBlob(blob.Count(), blob.Ptr());
    return true;
}

u32 PrefAccountUpgrade(u32 bytes, const void *data, TArray<u8> *out) {
    return Upgrade(bytes, data, PREF_ACCOUNT_VERSION, s_accountStages, out);
}

u32 PrefCharacterUpgrade(u32 bytes, const void *data, TArray<u8> *out) {
    return Upgrade(bytes, data, PREF_CHARACTER_VERSION, s_characterStages, out);
}

void PrefDataRead(u32 location, u32 bytes, const void *data) {
    u32 current;
    switch (location) {
    case PREF_LOCATION_ACCT: current = PREF_ACCOUNT_VERSION; break;
    case PREF_LOCATION_CHAR: current = PREF_CHARACTER_VERSION; break;
    default: FATAL("No valid case for switch variable 'location'");
    }
    // The version check below and the p + 2 further down both rely on at least 2 bytes.
    if (bytes < 2 || !data) return;
    u32 version = BlobVersion(bytes, data);
    if (version > current) return;
    // Declared outside the branch because data points into it until ReadSections is done.
    TArray<u8> upgraded(BLOB_INITIAL_BYTES);
    if (version < current) {
        u32 reached = location == PREF_LOCATION_ACCT ? PrefAccountUpgrade(bytes, data, &upgraded)
                                                     : PrefCharacterUpgrade(bytes, data, &upgraded);
        // Any other result means the stages stopped early, and nothing has been applied to the
        // store yet.
        if (reached != current) return;
        ASSERTMSG(BlobVersion(upgraded.Count(), upgraded.Ptr()) == current, "*filteredVersionPtr == version");
        data = upgraded.Ptr();
        bytes = upgraded.Count();
    }
    const u8 *p = (const u8 *)data;
    // A failed read returns before the window resets, but the sections read so far stay applied.
    if (!ReadSections(location, Cursor{p + 2, p + bytes})) return;
    // Passes the version as received; the upgraded blob carries the current one, for which no
    // window is reset.
    if (location == PREF_LOCATION_ACCT) ResetAccountWindows(version);
}
