// Profiles: named sections of named keys, each key an indexed list of string values, read from and
// written to INI-like UTF-16 text files ("[Section]" lines and "key=value,value" lines). Form files,
// the local preferences, the chat filter and several settings files are profiles. Section and key
// names match ignoring the case of A-Z; keys before the first section header belong to the section "".
// Files added are parsed at the next access, in the order added, so a later file overrides values of an
// earlier one and adds to its sections and keys.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"

HANDLE_DECLARE(HProfile);
HANDLE_DECLARE(HProfSectionEnum);
HANDLE_DECLARE(HProfKeyEnum);

constexpr wchar PROFILE_BOM = 0xFEFF;

HProfile ProfileCreate();
// Opens the file for reading and queues it; false (nothing logged) when it cannot be opened.
bool ProfileAddFile(HProfile profile, const wchar *path);
// Parses every queued file. Every operation below does this first.
void ProfileParsePending(HProfile profile);
// Parses profile text of at most chars characters (it ends earlier at a 0); a leading byte-order mark
// is skipped.
void ProfileParseText(HProfile profile, const wchar *text, u32 chars);

// The stored value, or def when the section, the key or the value at index is missing or empty. The
// string belongs to the profile.
const wchar *ProfileGetString(HProfile profile, const wchar *section, const wchar *key, const wchar *def,
                              u32 index);
// The stored value as a number (C rules, base 0 for the integers: 0x hexadecimal, leading 0 octal);
// def when it is missing. A value with no number is logged and gives def; a number followed by other
// than white space is logged and returned.
i32 ProfileGetInt(HProfile profile, const wchar *section, const wchar *key, i32 def, u32 index);
u32 ProfileGetUnsigned(HProfile profile, const wchar *section, const wchar *key, u32 def, u32 index);
float ProfileGetFloat(HProfile profile, const wchar *section, const wchar *key, float def, u32 index);

// Stores a copy of value at index, creating the section and key; lower indexes never set stay unset.
void ProfileSetString(HProfile profile, const wchar *section, const wchar *key, const wchar *value,
                      u32 index);
void ProfileSetUnsigned(HProfile profile, const wchar *section, const wchar *key, u32 value, u32 index);

// The whole profile as file text, appended to text (not terminated): the byte-order mark, then every
// section and key in creation order. Values that would not read back the same unquoted are quoted; the
// characters no value can hold in a file (double quote, CR) are dropped from it with a log message.
void ProfileFormatText(HProfile profile, TArray<wchar> *text);
// Writes ProfileFormatText's text as one UTF-16 little-endian file, replacing its content; false (and
// nothing written) when the file cannot be opened for writing.
bool ProfileSave(HProfile profile, const wchar *path);

// Enumerators hold a reference to the profile and are closed with HandleClose. Names are returned in
// creation order and belong to the profile; null at the end.
HProfSectionEnum ProfileSectionEnumCreate(HProfile profile);
const wchar *ProfileSectionEnumNext(HProfSectionEnum enumerator);
// Empty when the section does not exist.
HProfKeyEnum ProfileKeyEnumCreate(HProfile profile, const wchar *section);
const wchar *ProfileKeyEnumNext(HProfKeyEnum enumerator);
