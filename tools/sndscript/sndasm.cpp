/*
 * Turns script text into bytecode and a file table in one pass over the lines, then packs both
 * into a chunk file. A jump operand is written as two zero bytes and noted as a fixup, which is
 * patched after the last line, so a label may be used above its definition. File names pass
 * through one conversion both where they are listed and where a PUSH quotes them, so that the two
 * spellings compare equal. The chunk file is built only once the whole text has assembled.
 */
#include "tools/sndscript/sndasm.h"

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/riff.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndutility.h"

#include <cstdlib>
#include <map>
#include <sstream>

namespace {

// clang-format off
const char *const s_names[SOP_COUNT] = {
    "PUSH_VAR",      "STORE_VAR",       "PUSH",         "POP",           "ADD",
    "SUB",           "LESS",            "JUMP_ZERO",    "JUMP_NONZERO",  "JUMP",
    "END",           "WAIT",            "RANDOM",       "PLAY",          "PAN",
    "VOLUME",        "PITCH",           "MODE_3D",      "PRIORITY",      "LOOP",
    "VOLUME_KEY",    "PAN_KEY",         "PITCH_KEY",    "VOLUME_MB",     "CATEGORY",
    "PUSH_MUSIC_STATE", "MUSIC",        "WAIT_SOUNDS",  "EQUAL",         "REVERB",
    "PUSH_MUSIC_PLAYING", "MUSIC_STOP", "SET_MUSIC_STATE", "TEST_PRIORITY", "PUSH_MUSIC_VAR",
    "TEST_MUSIC_BIT", "LIPSYNC",        "CALLBACK",     "MUSIC_FADE",    "RANDOM_OTHER",
    "NOT_EQUAL",     "FADE_TYPE",       "FADE_MUFFLE",  "DISTANCE",      "SET_KEY",
    "GET_KEY",       "SET_GLOBAL",      "GET_GLOBAL"};
// clang-format on

std::string Trim(const std::string &s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Going through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string Widen(const std::string &s) {
    std::u16string w;
    for (unsigned char c : s) w += (char16_t)c;
    return w;
}

// A name of the file table: @ID is the archive path of file ID (scripts of the archive name only those),
// anything else the name as written.
bool FileName(const std::string &text, std::u16string *name) {
    if (text.empty() || text[0] != '@') {
        *name = Widen(text);
        return true;
    }
    char *end;
    const unsigned long id = strtoul(text.c_str() + 1, &end, 10);
    // A lone "@" leaves nothing after the number either, so the end test by itself would let it
    // through.
    if (*end || text.size() == 1 || id == 0 || id > 0xFFFFFFFFul) return false;
    wchar path[3];
    MakeArchiveFilePath((u32)id, path);
    // The path is read as zero-terminated text, so a zero first unit means there is no path for
    // this id.
    if (!path[0]) return false;
    *name = path;
    return true;
}

struct Fixup {
    // Offset of the operand's low byte in the code; the high byte follows it.
    size_t at;
    std::string label;
    // Kept for the error message, since the reading loop is past this line when the label is
    // looked up.
    int line;
};

} // namespace

// Appends to code and files without clearing them. Label offsets are taken from the size of code,
// so it must come in empty for them to count from the program's start. On failure both keep what
// was appended so far.
bool SndScriptAssembleCode(const std::string &text, std::vector<unsigned char> *code,
                           std::vector<std::u16string> *files, std::string *error) {
    std::map<std::string, unsigned> labels;
    std::vector<Fixup> fixups;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    // Captures line by reference, so the message names whichever line is current when it is
    // called.
    auto fail = [&](const std::string &what) {
        *error = "line " + std::to_string(line) + ": " + what;
        return false;
    };
    while (std::getline(in, raw)) {
        ++line;
        // The comment is cut off before any other parsing, so a # inside quotes starts one too.
        std::string s = Trim(raw.substr(0, raw.find('#')));
        if (s.empty()) continue;
        if (s.back() == ':') {
            // The label takes the offset where the next instruction will start: after a single
            // PUSH, one opcode byte and four operand bytes, that is 5. If a label is repeated, its
            // last definition counts for every jump.
            labels[Trim(s.substr(0, s.size() - 1))] = (unsigned)code->size();
            continue;
        }
        const size_t space = s.find_first_of(" \t");
        const std::string word = s.substr(0, space);
        const std::string operand = space == std::string::npos ? "" : Trim(s.substr(space));
        if (word == "file") {
            if (operand.empty()) return fail("file without a name");
            std::u16string name;
            if (!FileName(operand, &name)) return fail("bad archive file " + operand);
            files->push_back(name);
            continue;
        }
        unsigned op = SOP_COUNT;
        // The opcode byte is the name's position in s_names, so the table must keep the order of
        // the SOP values: POP, the fourth name, becomes 3.
        for (unsigned i = 0; i < SOP_COUNT; ++i)
            if (word == s_names[i]) op = i;
        if (op == SOP_COUNT) {
            // A raw byte, for damaged programs: BYTE n.
            if (word == "BYTE") {
                code->push_back((unsigned char)strtoul(operand.c_str(), nullptr, 0));
                continue;
            }
            return fail("unknown instruction " + word);
        }
        code->push_back((unsigned char)op);
        // The count includes the opcode itself: 1 means no operand and 2 a one-byte variable. PUSH
        // is handled apart, and whatever remains takes a two-byte code offset.
        const unsigned bytes = SndScriptOpBytes(op);
        if (bytes == 1) {
            if (!operand.empty()) return fail(word + " takes no operand");
            continue;
        }
        if (operand.empty()) return fail(word + " needs an operand");
        if (op == SOP_PUSH) {
            long long value;
            if (operand.compare(0, 9, "category:") == 0) {
                if (operand.size() == 9) return fail("category without a name");
                value = SndMakeCategoryId(operand.c_str() + 9);
            } else if (operand.front() == '"' && operand.size() >= 2 && operand.back() == '"') {
                // Only files listed above this line can be found. If a name is listed twice, the
                // search runs on and yields the last index.
                std::u16string name;
                if (!FileName(operand.substr(1, operand.size() - 2), &name))
                    return fail("no file " + operand);
                value = -1;
                for (size_t i = 0; i < files->size(); ++i)
                    if ((*files)[i] == name) value = (long long)i;
                if (value < 0) return fail("no file " + operand);
            } else {
                char *end;
                // Base 0 also takes hexadecimal and octal: 0x10 is 16 and 010 is 8.
                value = strtoll(operand.c_str(), &end, 0);
                if (*end) return fail("bad number " + operand);
            }
            const unsigned v = (unsigned)value;
            // Low byte first: 1000 is stored as E8 03 00 00, and -1 as four FF bytes.
            for (int i = 0; i < 4; ++i) code->push_back((unsigned char)(v >> (8 * i)));
        } else if (bytes == 2) {
            char *end;
            const unsigned long v = strtoul(operand.c_str(), &end, 0);
            // A negative number wraps to a huge unsigned one and is refused here as well.
            if (*end || v > 255) return fail("bad variable " + operand);
            code->push_back((unsigned char)v);
        } else {
            // The offset must be noted before the two placeholder bytes are added, as they move
            // the end of the code.
            fixups.push_back({code->size(), operand, line});
            code->push_back(0);
            code->push_back(0);
        }
    }
    for (const Fixup &f : fixups) {
        unsigned target;
        // Labels are tried before numbers, so a label named 10 wins over the plain offset 10. The
        // target is stored low byte first: 300 becomes 2C 01.
        const auto found = labels.find(f.label);
        if (found != labels.end()) {
            target = found->second;
        } else {
            char *end;
            target = (unsigned)strtoul(f.label.c_str(), &end, 0);
            if (*end) {
                // Points fail back at the jump's own line; otherwise it would name the last line
                // of the text.
                line = f.line;
                return fail("no label " + f.label);
            }
        }
        (*code)[f.at] = (unsigned char)target;
        (*code)[f.at + 1] = (unsigned char)(target >> 8);
    }
    return true;
}

bool SndScriptAssemble(const std::string &text, std::vector<unsigned char> *file, std::string *error) {
    std::vector<unsigned char> code;
    std::vector<std::u16string> files;
    // A failure returns before file is touched, so the caller's bytes stay as they were.
    if (!SndScriptAssembleCode(text, &code, &files, error)) return false;
    HRiff riff = RiffCreate(SND_SCRIPT_RIFF_TYPE);
    // An empty table or program gets no chunk at all.
    if (!files.empty()) {
        TArray<u8> *table = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_FILES);
        for (const std::u16string &name : files) {
            // Each name is stored as 16-bit units, low byte first, and ends with a zero unit: "ab"
            // gives 61 00 62 00 00 00.
            for (char16_t c : name) {
                table->Add((u8)c);
                table->Add((u8)(c >> 8));
            }
            table->Add(0);
            table->Add(0);
        }
        RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_FILES);
    }
    if (!code.empty()) {
        TArray<u8> *program = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_CODE);
        for (unsigned char b : code) program->Add(b);
        RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_CODE);
    }
    TArray<u8> bytes;
    RiffSave(riff, &bytes);
    HandleClose(riff);
    // Replaces the old contents of file; bytes is an array of its own, so it can be read after the
    // handle is closed.
    file->assign(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    return true;
}
