// libFuzzer target for the command-line parameters: a command line and the bytes of a response file go
// through the parameter table. The input's first byte chooses whether the file starts with the byte-order
// mark; the bytes up to the first zero become the command line, picked from the table's names and the
// characters the syntax gives meaning to; the rest is the file "@f" names. Whatever the input, every
// flag reads 0 or 1, every string stays terminated within its slot, and a second parse changes nothing.
#include "game/param/param.h"
#include "game/param/paramtest.h"

#include "base/rtl/handle.h"
#include "base/rtl/str.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

void ParamFuzzSetFile(const std::vector<u8> &bytes);

namespace {

// Pieces of a command line: the table's names, "@f", "0x", line ends and single characters.
const char16_t *const s_names[] = {
    u"authsrv",   u"bmp",       u"character",      u"diag",     u"dsound",     u"email",
    u"exit",      u"fps",       u"fqdn",           u"lodfull",  u"image",      u"map",
    u"mce",       u"mute",      u"oldfov",         u"password", u"perf",       u"port",
    u"portal",    u"portaldll", u"prefresetlocal", u"repair",   u"resetmap",   u"nofqdn",
    u"noshaders", u"nosound",   u"noui",           u"sndasio",  u"sndfastbuf", u"sndwinmm",
    u"uninstall", u"update",    u"windowed",       u"@f",       u"0x",         u"\r\n"};
const char16_t s_characters[] = u"  -/@\"+=:07x\t\xFEFF\x00E9\\";
constexpr u32 NAMES = sizeof(s_names) / sizeof(s_names[0]);
constexpr u32 CHARACTERS = sizeof(s_characters) / sizeof(s_characters[0]) - 1;

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "parameter check failed: %s\n", what);
    abort();
}

struct Snapshot {
    std::vector<u32> m_flags, m_values;
    std::vector<std::u16string> m_strings;
    bool operator==(const Snapshot &) const = default;
};

Snapshot Take() {
    Snapshot snapshot;
    for (u32 id = PARAM_FLAG_FIRST; id < PARAM_FLAG_FIRST + PARAM_FLAGS; ++id) {
        u32 flag = ParamGetFlag(id);
        if (flag > 1) Fail("a flag is neither 0 nor 1");
        snapshot.m_flags.push_back(flag);
    }
    for (u32 id = PARAM_STRING_FIRST; id < PARAM_STRING_FIRST + PARAM_STRINGS; ++id) {
        const wchar *text = ParamGetString(id);
        u32 length = 0;
        while (length < PARAM_STRING_CHARS && text[length]) ++length;
        if (length == PARAM_STRING_CHARS) Fail("a string is not terminated within its slot");
        snapshot.m_strings.emplace_back(text, length);
    }
    for (u32 id = PARAM_VALUE_FIRST; id < PARAM_VALUE_FIRST + PARAM_VALUES; ++id)
        snapshot.m_values.push_back(ParamGetValue(id));
    return snapshot;
}

// The handle table gives its chunk back when its last handle closes, and each parse's parser handle was
// the only one: a handle held for the whole run keeps the chunk instead of building one for every input.
struct HeldObject : CRefObject {};
HandleRec *const s_heldHandle = HandleCreate(new HeldObject, "HeldObject", 0, nullptr, nullptr);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *input, size_t size) {
    (void)s_heldHandle;
    if (size < 1 || size > (1 << 14)) return 0;
    std::u16string line;
    size_t at = 1;
    for (; at < size && input[at]; ++at) {
        u32 piece = input[at] % (NAMES + CHARACTERS);
        if (piece < NAMES)
            line += s_names[piece];
        else
            line += s_characters[piece - NAMES];
    }
    std::vector<u8> file;
    if (input[0] & 1) file = {0xFF, 0xFE};
    if (at < size) file.insert(file.end(), input + at + 1, input + size);
    ParamFuzzSetFile(file);

    ParamTestReset();
    ParamTestParse(line.c_str());
    Snapshot first = Take();
    ParamTestParse(u"-exit -fps 1 -email again");
    if (!(Take() == first)) Fail("a second parse changed the parameters");
    ParamWipeString(PARAM_STRING_PASSWORD);
    if (ParamGetString(PARAM_STRING_PASSWORD)[0]) Fail("the wiped password is still there");
    return 0;
}
