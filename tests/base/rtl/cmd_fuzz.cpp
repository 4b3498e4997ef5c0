// libFuzzer target for the command-line parser. The first input byte picks how the rest becomes text (as
// UTF-16 units, or byte by byte through an alphabet heavy in the characters the syntax gives meaning to)
// and how the parse is called. The text is cut at '|' into the command line and up to five response
// files, named "a" to "e" (so "@a" in the line or in a file reads the first), served from memory by this
// file's own file layer, with or without their byte-order mark. Every parse must end, fail through
// exactly one error with a known code or succeed with none, and leave every argument readable. The parser
// asks for the process's own command line only when given none, which never happens here: the services of
// the operating system stay unregistered, so asking would be a finding.
#include "base/rtl/cmd.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "tests/base/rtl/cmd_defs.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char16_t s_alphabet[] = u" \t\"-/=:+@|abcdefnmeouCstlr0x1.9 -@";

// The tests' table, and a name that extends another so that switches written together are told apart.
std::vector<CmdArgDef> Definitions() {
    std::vector<CmdArgDef> defs(std::begin(CMD_TEST_DEFS), std::end(CMD_TEST_DEFS));
    defs.push_back({CMD_KIND_FLAGGED | CMD_TYPE_BOOL, u"ab", ID_FAR + 1});
    return defs;
}
const std::vector<CmdArgDef> s_defs = Definitions();

constexpr u32 MAX_FILES = 5;
constexpr u32 FILE_ACCESS_KEY = 0x656C6966; // 'file'

// The response files of the current input: name "a" + index -> bytes.
std::vector<u8> s_files[MAX_FILES];
u32 s_fileCount;

class ServedFile : public CRefObject {
public:
    explicit ServedFile(const std::vector<u8> &bytes) : m_bytes(bytes) { m_bytes.resize(bytes.size() + 2); }
    std::vector<u8> m_bytes; // followed by two zero bytes, as the file layer gives content
    u32 Size() const { return (u32)m_bytes.size() - 2; }
};

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "command-line parser: %s\n", what);
    abort();
}

struct Outcome {
    u32 errors = 0;
    bool extras;
};

void OnError(const wchar *message, u32 code, const wchar *text1, const wchar *text2, void *userData) {
    if (!message || !text1 || !text2) Fail("an error without its texts");
    if (code > CMD_ERROR_TOO_MANY) Fail("an unknown error code");
    ++((Outcome *)userData)->errors;
}

u32 OnExtra(const wchar *text, void *userData) {
    if (!text) Fail("an extra argument without text");
    return ((Outcome *)userData)->extras ? 1 : 0;
}

} // namespace

// The file layer the parser reaches for its response files.
HFile FileOpen(const wchar *path, u32 flags, u32 *error) {
    if (!path || !(flags & FILE_OPEN_READ)) Fail("a response file opened without reading");
    if (path[0] < u'a' || path[0] >= u'a' + s_fileCount || path[1]) return nullptr;
    return (HFile)HandleCreate(new ServedFile(s_files[path[0] - u'a']), "HFile", FILE_ACCESS_KEY, nullptr,
                               nullptr);
}

const void *FileLockData(HFile file, u32 *bytes) {
    auto *served = (ServedFile *)HandleGetObject(file, FILE_ACCESS_KEY);
    *bytes = served->Size();
    return served->m_bytes.data();
}

void FileUnlockData(HFile, const void *) {}

extern "C" int LLVMFuzzerTestOneInput(const u8 *input, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    u8 mode = input[0];
    std::u16string text;
    if (mode & 1) {
        for (size_t i = 1; i + 1 < size; i += 2) text.push_back((char16_t)(input[i] | input[i + 1] << 8));
    } else {
        for (size_t i = 1; i < size; ++i) text.push_back(s_alphabet[input[i] % (sizeof(s_alphabet) / 2 - 1)]);
    }
    // The command line ends at a zero, as a wide string does.
    std::vector<std::u16string> parts(1);
    for (char16_t c : text) {
        if (c == u'|' && parts.size() <= MAX_FILES) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    s_fileCount = (u32)parts.size() - 1;
    for (u32 i = 0; i < s_fileCount; ++i) {
        std::vector<u8> &bytes = s_files[i];
        bytes.clear();
        // Bit 1 leaves the mark out, so a file without one is reached too; bit 2 cuts a file's last byte.
        if (!(mode & 2)) bytes.insert(bytes.end(), {0xFF, 0xFE});
        for (char16_t c : parts[i + 1]) bytes.insert(bytes.end(), {(u8)c, (u8)(c >> 8)});
        if ((mode & 4) && !bytes.empty()) bytes.pop_back();
    }
    std::u16string &line = parts[0];
    line.resize(std::char_traits<char16_t>::length(line.c_str()));

    HCmdParser parser = CmdParserCreate(s_defs.data(), (u32)s_defs.size());
    Outcome outcome;
    outcome.extras = mode & 8;
    u32 result = CmdParse(parser, (mode & 16) ? nullptr : OnExtra, (mode & 32) ? nullptr : OnError,
                          line.c_str(), &outcome);
    if (result > 1) Fail("a result other than 0 or 1");
    if (!(mode & 32) && outcome.errors != (result ? 0u : 1u))
        Fail("not exactly one error for a failed parse");
    for (const CmdArgDef &def : s_defs) {
        unsigned_ptr value = CmdParserGetString(parser, def.id);
        bool given = CmdParserIsGiven(parser, def.id);
        switch (def.flags & CMD_TYPE_MASK) {
        case CMD_TYPE_STRING: {
            auto *string = (const wchar *)value;
            if (!string) Fail("a string argument without a string");
            size_t length = std::char_traits<char16_t>::length(string);
            if (!given && length) Fail("a string that was never given has a value");
            break;
        }
        case CMD_TYPE_BOOL:
            if (value > 1) Fail("a boolean other than 0 or 1");
            if (!given && value != ((def.flags & CMD_FLAG_DEFAULT_TRUE) ? 1u : 0u))
                Fail("a boolean that was never given lost its default");
            break;
        default:
            if (!given && value) Fail("a number that was never given has a value");
            break;
        }
    }
    HandleClose(parser);
    return 0;
}
