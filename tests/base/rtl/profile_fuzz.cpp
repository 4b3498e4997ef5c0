// libFuzzer target for the profile parser. The first input byte picks how the rest becomes text: as
// UTF-16 units, or byte by byte through an alphabet heavy in the characters the syntax gives meaning to.
// Every text must parse; the profile's formatted text must parse back to a profile that formats the same
// (so quoting keeps every value), and every stored value must be readable through the getters.
#include "base/rtl/profile.h"

#include "base/rtl/array.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char16_t s_alphabet[] = u"[]=,;\" \t\r\n\r\nkKaAb01x\xFEFF\x00E9;=\"";

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "profile mismatch: %s\n", what);
    abort();
}

// One buffer serves every format: the formatter first reserves room for 64 Ki characters, and a fresh
// block of that size for each of the four formats of an input (mapped, touched and unmapped again by the
// address sanitizer's allocator) cost most of the run.
std::u16string Format(HProfile profile) {
    static TArray<wchar> s_text;
    s_text.SetCount(0);
    ProfileFormatText(profile, &s_text);
    return std::u16string(s_text.Ptr(), s_text.Count());
}

void ReadEverything(HProfile profile) {
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar *section = ProfileSectionEnumNext(sections)) {
        HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
        while (const wchar *key = ProfileKeyEnumNext(keys)) {
            for (u32 index = 0; index < 4; ++index) {
                ProfileGetString(profile, section, key, u"", index);
                ProfileGetInt(profile, section, key, 0, index);
                ProfileGetUnsigned(profile, section, key, 0, index);
                ProfileGetFloat(profile, section, key, 0, index);
            }
        }
        HandleClose(keys);
    }
    HandleClose(sections);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *input, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    std::u16string text;
    if (input[0] & 1) {
        for (size_t i = 1; i + 1 < size; i += 2) text.push_back((char16_t)(input[i] | input[i + 1] << 8));
    } else {
        for (size_t i = 1; i < size; ++i) text.push_back(s_alphabet[input[i] % (sizeof(s_alphabet) / 2 - 1)]);
    }
    // Parse the exact text, with its own length as the bound (it may hold zeros).
    HProfile raw = ProfileCreate();
    ProfileParseText(raw, text.data(), (u32)text.size());
    ReadEverything(raw);
    HandleClose(raw);

    // Values set through the interface may hold anything: they are written so that they read back as
    // written, less the characters no file can hold. The text is cut into values at every 'x'.
    HProfile set = ProfileCreate();
    std::u16string value;
    u32 index = 0;
    for (size_t i = 0; i <= text.size() && index < 64; ++i) {
        if (i == text.size() || !text[i] || text[i] == u'x') {
            ProfileSetString(set, u"Set", u"values", value.c_str(), index++);
            value.clear();
            if (i == text.size() || !text[i]) break;
        } else {
            value.push_back(text[i]);
        }
    }
    std::u16string setText = Format(set);
    HProfile setReread = ProfileCreate();
    ProfileParseText(setReread, setText.data(), (u32)setText.size());
    if (Format(setReread) != setText) Fail("set values do not read back the same");
    HandleClose(setReread);
    HandleClose(set);

    // Two kinds of key names cannot be saved so that they read back the same, and the round trip leaves
    // them out: a key at the very end of the text keeps its trailing blanks, and a key written right
    // behind a section header's bracket may start with a semicolon, which on a line of its own starts a
    // comment. So the text ends with a line end, and every bracket is followed by one.
    std::u16string lines;
    for (char16_t c : text) {
        if (!c) break; // the text ends at a zero
        lines.push_back(c);
        if (c == u']') lines.push_back(u'\n');
    }
    lines.push_back(u'\n');
    text = lines;
    HProfile profile = ProfileCreate();
    ProfileParseText(profile, text.data(), (u32)text.size());
    std::u16string first = Format(profile);
    HProfile reread = ProfileCreate();
    ProfileParseText(reread, first.data(), (u32)first.size());
    if (Format(reread) != first) Fail("formatted text does not read back the same");
    HandleClose(reread);
    HandleClose(profile);
    return 0;
}
