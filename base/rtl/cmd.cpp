/*
 * Parses a command line against a table of argument definitions and keeps the results for lookup
 * by id. CmdParserCreate turns the definitions into a CCmdParser behind a handle, CmdParse runs a
 * short-lived CCmdParse over the text, and the getters read what it stored. The text is cut into
 * tokens, which are options, values for a waiting option, response files named after '@' or
 * positional arguments; accepted values are stored through Assign. The first error ends the parse,
 * and values stored before it remain.
 */
#include "base/rtl/cmd.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/core/seam.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/rtlos.h"
#include "base/rtl/str.h"

#include <bit>

namespace {

constexpr u32 CMD_ACCESS_KEY = 0x636D64; // 'cmd'
constexpr u32 CMD_INDEX_NONE = 0xFFFFFFFF;
constexpr wchar CMD_BOM = 0xFEFF;
const wchar s_tokenDelimiters[] = u" \"\t\r\n\x1A";
// An option token is cut into parts at these.
const wchar s_partDelimiters[] = u" \"\t\r\n\x1A-/=:+";
const wchar s_emptyString[] = u"";

// One defined argument with its current value. Values and the given mark live in the parser, not
// in a single parse, so a second CmdParse on the same handle starts from what the first one left.
struct CmdArg {
    u32 flags;
    // Not copied, so the caller's string must outlive the parser. A flagged name may not contain a
    // character of s_partDelimiters, because the text it is compared with is cut at those.
    const wchar *name;
    u32 id;
    u32 value;     // boolean 0/1, integer, float bits
    wchar *string; // own copy of a string value, or null (reads as empty)
    u32 nameLength;
    bool given;
};

[[noreturn]] void NoValidArgType() {
    FATAL("No valid case for switch variable 'argType'");
}

class CCmdParser : public CRefObject {
public:
    ~CCmdParser() override {
        // CmdArg has no destructor, so the copied strings are released here.
        for (u32 i = 0; i < m_args.Count(); ++i) FREE(m_args[i].string);
    }

    CmdArg *Find(u32 id) {
        // An id within the index is settled by the index alone: CMD_INDEX_NONE there means that no
        // argument has it. Larger ids are searched for one by one.
        if (id < m_idIndex.Count()) {
            u32 index = m_idIndex[id];
            return index == CMD_INDEX_NONE ? nullptr : &m_args[index];
        }
        for (u32 i = 0; i < m_args.Count(); ++i) {
            if (m_args[i].id == id) return &m_args[i];
        }
        return nullptr;
    }

    TArray<CmdArg> m_args;         // in definition order
    TArray<u32> m_idIndex;         // id -> index into m_args for ids below min(largest id + 1, 2 x count)
    TArray<CmdArg *> m_positional; // required ones in definition order, then the optional ones
    u32 m_requiredCount = 0;
};

CCmdParser *GetParser(HCmdParser parser) {
    auto *object = (CCmdParser *)HandleGetObject(parser, CMD_ACCESS_KEY);
    ASSERTMSG(object, "ptr");
    return object;
}

bool IsFlagged(const CmdArg &arg) {
    return (arg.flags & CMD_KIND_MASK) == CMD_KIND_FLAGGED;
}
bool IsBool(const CmdArg *arg) {
    return (arg->flags & CMD_TYPE_MASK) == CMD_TYPE_BOOL;
}

// Whether the argument's name (or its part from offset on) starts the text of length chars.
bool NameMatches(const CmdArg &arg, u32 offset, const wchar *text, u32 chars) {
    // The subtraction is unsigned, so offset may not exceed the name's length.
    u32 length = arg.nameLength - offset;
    if (length > chars) return false;
    const wchar *name = arg.name + offset;
    return (arg.flags & CMD_FLAG_CASE_SENSITIVE) ? !StrCmp(name, text, length) : !StrCmpI(name, text, length);
}

enum OptionResult { OPTION_FAILED, OPTION_HANDLED, OPTION_NOT_OPTION };

class CCmdParse {
public:
    CCmdParse(CCmdParser *parser, CmdExtraArgProc extraArgProc, CmdErrorProc errorProc, void *userData)
        : m_parser(parser), m_extraArgProc(extraArgProc), m_errorProc(errorProc), m_userData(userData) {}

    bool ParseText(const wchar *text);
    bool Finish() {
        // Required arguments come first in m_positional, so comparing counts is enough to know
        // that they were all filled.
        if (m_positionalSeen >= m_parser->m_requiredCount) return true;
        Error(CMD_ERROR_TOO_FEW, u"Too few arguments", s_emptyString, s_emptyString);
        return false;
    }

private:
    void Error(u32 code, const wchar *format, const wchar *text1, const wchar *text2);
    bool Assign(CmdArg *arg, const wchar *value);
    CmdArg *MatchLongest(const wchar *text, u32 chars) const;
    CmdArg *MatchContinuation(const CmdArg *previous, const wchar *text, u32 chars, u32 *consumed) const;
    OptionResult ParseOption(const wchar *token);
    bool ParseResponseFile(const wchar *path);
    bool ParsePositional(const wchar *token);

    CCmdParser *m_parser;
    CmdExtraArgProc m_extraArgProc;
    CmdErrorProc m_errorProc;
    void *m_userData;
    CmdArg *m_waiting = nullptr; // an option whose value is the next token
    u32 m_positionalSeen = 0;
    u32 m_depth = 0; // response files being read
};

void CCmdParse::Error(u32 code, const wchar *format, const wchar *text1, const wchar *text2) {
    if (!m_errorProc) return;
    // The 256 extra characters cover the fixed words of the format and the terminator. The message
    // is freed right after the callback, which must copy it if it wants to keep it.
    u32 chars = StrLen(text1) + StrLen(text2) + 256;
    auto *message = (wchar *)ALLOC(chars * (u32)sizeof(wchar));
    StrPrintf(message, chars, format, text1, text2);
    m_errorProc(message, code, text1, text2, m_userData);
    FREE(message);
}

// value null: a boolean given without a value.
bool CCmdParse::Assign(CmdArg *arg, const wchar *value) {
    bool valid = true;
    const wchar *end;
    switch (arg->flags & CMD_TYPE_MASK) {
    case CMD_TYPE_BOOL:
        if (!value) {
            // A bare switch sets the opposite of its default. It does not toggle, so giving it
            // twice has the same effect as once.
            arg->value = (arg->flags & CMD_FLAG_DEFAULT_TRUE) ? 0 : 1;
        } else if (!StrCmp(value, u"+")) {
            arg->value = 1;
        } else if (!StrCmp(value, u"-")) {
            arg->value = 0;
        } else {
            valid = false;
        }
        break;
    case CMD_TYPE_FLOAT: {
        float number = StrToFloat(value, &end);
        // The number must use up the whole text: "12x" stops at the x and is refused, leaving the
        // old value in place.
        valid = !*end;
        if (valid) arg->value = std::bit_cast<u32>(number);
        break;
    }
    case CMD_TYPE_INT: {
        i32 number = StrToInt(value, &end, 0);
        valid = !*end;
        if (valid) arg->value = (u32)number;
        break;
    }
    case CMD_TYPE_UNSIGNED: {
        u32 number = StrToUnsigned(value, &end, 0);
        valid = !*end;
        if (valid) arg->value = number;
        break;
    }
    case CMD_TYPE_STRING:
        // A repeated option replaces its earlier string, so the last one counts. A pointer handed
        // out before by CmdParserGetString is invalid from here on.
        FREE(arg->string);
        arg->string = StrDup(value);
        break;
    default: NoValidArgType();
    }
    if (!valid) {
        Error(CMD_ERROR_INVALID_VALUE, u"Argument %s invalid value: %s",
              arg->name ? arg->name : s_emptyString, value);
        return false;
    }
    arg->given = true;
    return true;
}

// The named argument whose name is the longest prefix of the text; the later of equally long ones, or
// at once one equal to the whole text.
CmdArg *CCmdParse::MatchLongest(const wchar *text, u32 chars) const {
    CmdArg *best = nullptr;
    for (u32 i = 0; i < m_parser->m_args.Count(); ++i) {
        CmdArg &arg = m_parser->m_args[i];
        if (!IsFlagged(arg) || !NameMatches(arg, 0, text, chars)) continue;
        // With names "s" and "size", the text "size" returns at once, "size10" also picks "size"
        // as the longer prefix, and "six" matches only "s".
        if (arg.nameLength == chars) return &arg;
        if (!best || arg.nameLength >= best->nameLength) best = &arg;
    }
    return best;
}

// After a boolean switch written together with more text: a longer name that extends the previous one
// with the start of the text is preferred; otherwise the longest name that starts the text.
CmdArg *CCmdParse::MatchContinuation(const CmdArg *previous, const wchar *text, u32 chars,
                                     u32 *consumed) const {
    CmdArg *best = nullptr;
    for (u32 i = 0; i < m_parser->m_args.Count(); ++i) {
        CmdArg &arg = m_parser->m_args[i];
        if (!IsFlagged(arg) || arg.nameLength <= previous->nameLength) continue;
        if (!NameMatches(arg, 0, previous->name, previous->nameLength)) continue;
        if (!NameMatches(arg, previous->nameLength, text, chars)) continue;
        if (!best || arg.nameLength >= best->nameLength) best = &arg;
    }
    if (best) {
        *consumed = best->nameLength - previous->nameLength;
        return best;
    }
    best = MatchLongest(text, chars);
    *consumed = best ? best->nameLength : 0;
    return best;
}

OptionResult CCmdParse::ParseOption(const wchar *token) {
    const wchar *p = token + 1;
    // A lone '-' or '/' is no option.
    if (!*p) return OPTION_NOT_OPTION;
    while (*p) {
        const wchar *partEnd = p;
        while (*partEnd && !StrChr(s_partDelimiters, *partEnd)) ++partEnd;
        // A part may be empty, as after the first dash of "--x". No name matches it, so such a
        // token is reported as invalid.
        u32 partChars = (u32)(partEnd - p);
        CmdArg *arg = MatchLongest(p, partChars);
        u32 used = arg ? arg->nameLength : 0;
        // Boolean switches may be written together: each one is set and matching goes on behind it.
        while (arg && used < partChars && IsBool(arg)) {
            // With boolean switches a and b, "-ab" sets a here and leaves b to the code below the
            // loop. In "-ab-" the sign therefore applies to b only, while a is set as a bare
            // switch.
            if (!Assign(arg, nullptr)) return OPTION_FAILED;
            u32 consumed;
            arg = MatchContinuation(arg, p + used, partChars - used, &consumed);
            used += consumed;
        }
        // Reached when nothing matched at the start of the part or behind a switch in it. Switches
        // set earlier in the token keep their values.
        if (!arg) {
            Error(CMD_ERROR_INVALID_ARG, u"Invalid argument: %s", token, s_emptyString);
            return OPTION_FAILED;
        }
        // All text after the sign is the value, further delimiters included, so "-out=a-b/c" gives
        // "a-b/c" and the token ends here.
        if (*partEnd == '=' || *partEnd == ':')
            return Assign(arg, partEnd + 1) ? OPTION_HANDLED : OPTION_FAILED;
        if (!IsBool(arg)) {
            if (used < partChars) {
                // The value is written directly behind the name, as "10" in "-size10". It is
                // copied because the part ends at a delimiter, not at the terminator Assign needs.
                TArray<wchar> value;
                value.AddCount(p + used, partChars - used);
                value.Add(0);
                if (!Assign(arg, value.Ptr())) return OPTION_FAILED;
            } else {
                // No value in this token, so ParseText hands over the next one.
                m_waiting = arg;
            }
            p = *partEnd ? partEnd + 1 : partEnd;
        } else if (*partEnd == '+' || *partEnd == '-') {
            // Assign takes text, so the sign is passed as a string of one character. In "-a-b" the
            // second dash thus turns a off, and b is then read as a new part.
            const wchar sign[2] = {*partEnd, 0};
            if (!Assign(arg, sign)) return OPTION_FAILED;
            p = partEnd + 1;
        } else {
            if (!Assign(arg, nullptr)) return OPTION_FAILED;
            // Steps over the delimiter but not over the terminator, which has to end the loop.
            p = *partEnd ? partEnd + 1 : partEnd;
        }
    }
    return OPTION_HANDLED;
}

bool CmdReadResponseFile(const wchar *path, TArray<u8> *content);

bool CCmdParse::ParseResponseFile(const wchar *path) {
    // The depth bound also ends a file that names itself.
    TArray<u8> content;
    // The depth is tested first, so a file beyond the bound is not even opened.
    if (m_depth >= CMD_RESPONSE_DEPTH_MAX || !CmdReadResponseFile(path, &content)) {
        Error(CMD_ERROR_INVALID_FILE, u"Invalid file: %s", path, s_emptyString);
        return false;
    }
    // The file comes from the user: one without the UTF-16 byte-order mark is reported, not asserted.
    u32 units = content.Count() / 2;
    auto unitAt = [&](u32 i) { return (wchar)(content[2 * i] | content[2 * i + 1] << 8); };
    // The count is tested first because unitAt(0) reads two bytes that an empty file does not
    // have.
    if (!units || unitAt(0) != CMD_BOM) {
        Error(CMD_ERROR_INVALID_FILE, u"Invalid file: %s", path, s_emptyString);
        return false;
    }
    TArray<wchar> text;
    text.SetCount(units);
    // Leaving out the mark frees one place, which takes the terminator: units entries hold units -
    // 1 characters and the 0. A file with only the mark becomes an empty text.
    for (u32 i = 1; i < units; ++i) text[i - 1] = unitAt(i);
    text[units - 1] = 0;
    ++m_depth;
    // The same object parses the file, so positional arguments keep counting across it, and an
    // option waiting at the end of the file takes its value from the token after the '@' token.
    bool ok = ParseText(text.Ptr());
    --m_depth;
    return ok;
}

bool CCmdParse::ParsePositional(const wchar *token) {
    if (m_positionalSeen < m_parser->m_positional.Count()) {
        // Tokens fill the places by position, not by definition order: an optional argument
        // defined before a required one still gets its token after it.
        return Assign(m_parser->m_positional[m_positionalSeen++], token);
    }
    // Surplus tokens are an error unless the callback exists and accepts them by returning true.
    if (m_extraArgProc && m_extraArgProc(token, m_userData)) return true;
    Error(CMD_ERROR_TOO_MANY, u"Too many arguments: %s", token, s_emptyString);
    return false;
}

bool CCmdParse::ParseText(const wchar *text) {
    const wchar *cursor = text;
    TArray<wchar> token;
    for (;;) {
        token.Truncate(0);
        if (!StrTokenArray(&cursor, &token, s_tokenDelimiters)) return true;
        const wchar *t = token.Ptr();
        // This comes before the tests below so that a value may itself start with '-', '/' or '@':
        // in "-n -5" the second token is the value of n.
        if (CmdArg *arg = m_waiting) {
            m_waiting = nullptr;
            if (!Assign(arg, t)) return false;
            continue;
        }
        if (t[0] == '-' || t[0] == '/') {
            OptionResult result = ParseOption(t);
            if (result == OPTION_FAILED) return false;
            // A lone '-' or '/' falls through and is taken as a positional argument.
            if (result == OPTION_HANDLED) continue;
        }
        if (t[0] == '@') {
            if (!ParseResponseFile(t + 1)) return false;
            continue;
        }
        if (!ParsePositional(t)) return false;
    }
}

} // namespace

HCmdParser CmdParserCreate(const CmdArgDef *defs, u32 count) {
    ASSERT(defs || !count);
    auto *parser = NEW(CCmdParser);
    u32 largestId = 0;
    // Sized once, before m_positional takes addresses of its entries. Growing m_args later would
    // leave those pointers dangling.
    parser->m_args.SetCount(count);
    for (u32 loop = 0; loop < count; ++loop) {
        const CmdArgDef &def = defs[loop];
        bool flagged = (def.flags & CMD_KIND_MASK) == CMD_KIND_FLAGGED;
        ASSERTMSG(flagged || !def.name, "flagged || !def[loop].name");
        // An empty name would match before every part and never consume it.
        ASSERT(!flagged || (def.name && *def.name));
        CmdArg &arg = parser->m_args[loop];
        arg = {def.flags, def.name, def.id, 0, nullptr, def.name ? StrLen(def.name) : 0, false};
        switch (def.flags & CMD_TYPE_MASK) {
        case CMD_TYPE_BOOL: arg.value = (def.flags & CMD_FLAG_DEFAULT_TRUE) ? 1 : 0; break;
        case CMD_TYPE_FLOAT:
        case CMD_TYPE_INT:
        case CMD_TYPE_STRING:
        case CMD_TYPE_UNSIGNED: break;
        default: NoValidArgType();
        }
        if (def.id > largestId) largestId = def.id;
    }
    // Two passes put the required arguments first whatever their order in the table, which both
    // the filling by position and the check in Finish depend on.
    for (u32 loop = 0; loop < count; ++loop) {
        if ((parser->m_args[loop].flags & CMD_KIND_MASK) == CMD_KIND_REQUIRED) {
            parser->m_positional.Add(&parser->m_args[loop]);
            ++parser->m_requiredCount;
        }
    }
    for (u32 loop = 0; loop < count; ++loop) {
        u32 kind = parser->m_args[loop].flags & CMD_KIND_MASK;
        if (kind != CMD_KIND_FLAGGED && kind != CMD_KIND_REQUIRED)
            parser->m_positional.Add(&parser->m_args[loop]);
    }
    if (count) {
        // Bounding the index by the count keeps one large id from making it huge. Ids 1, 2 and 500
        // give min(501, 6) = 6 entries; 1 and 2 are indexed, and Find searches for 500.
        u32 entries = largestId + 1 < 2 * count ? largestId + 1 : 2 * count;
        parser->m_idIndex.SetCount(entries);
        for (u32 i = 0; i < entries; ++i) parser->m_idIndex[i] = CMD_INDEX_NONE;
        for (u32 loop = 0; loop < count; ++loop) {
            u32 id = parser->m_args[loop].id;
            // The first definition of a repeated id wins, as it does in the search for larger ids.
            if (id < entries && parser->m_idIndex[id] == CMD_INDEX_NONE) parser->m_idIndex[id] = loop;
        }
    }
    return (HCmdParser)HandleCreate(parser, "HCmdParser", CMD_ACCESS_KEY, nullptr, nullptr);
}

u32 CmdParse(HCmdParser parser, CmdExtraArgProc extraArgProc, CmdErrorProc errorProc, const wchar *cmdLine,
             void *userData) {
    CCmdParser *object = GetParser(parser);
    if (!cmdLine) {
        // The process's own command line starts with the program path.
        cmdLine = g_rtlOsSeam.Get()->getCommandLine();
        TArray<wchar> programPath;
        // Only the process's own line loses its first token. A line passed by the caller must not
        // start with a program path, or that would be parsed as an argument.
        StrTokenArray(&cmdLine, &programPath, s_tokenDelimiters);
        while (*cmdLine == ' ') ++cmdLine;
    }
    CCmdParse parse(object, extraArgProc, errorProc, userData);
    return parse.ParseText(cmdLine) && parse.Finish() ? 1 : 0;
}

unsigned_ptr CmdParserGetString(HCmdParser parser, u32 id) {
    CmdArg *arg = GetParser(parser)->Find(id);
    ASSERT(arg);
    if ((arg->flags & CMD_TYPE_MASK) == CMD_TYPE_STRING) {
        // The parser owns this string; it lasts until a later parse assigns the argument again or
        // the parser is destroyed.
        return (unsigned_ptr)(arg->string ? arg->string : s_emptyString);
    }
    // Other types come back as their 32 stored bits without sign extension: an integer of -1 reads
    // as 0xFFFFFFFF, and a float has to be cast back from its bits.
    return arg->value;
}

bool CmdParserIsGiven(HCmdParser parser, u32 id) {
    CmdArg *arg = GetParser(parser)->Find(id);
    // The id must be one of the defined ones; an argument that was merely left out is found and
    // reads as false.
    ASSERT(arg);
    return arg->given;
}

// File access ----------------------------------------------------------------------------------------

namespace {

// The whole content of a response file; false when it cannot be opened.
bool CmdReadResponseFile(const wchar *path, TArray<u8> *content) {
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file) return false;
    u32 bytes = 0;
    // When there is no data to lock, the content stays empty and the result is still true;
    // ParseResponseFile then refuses it for lacking the byte-order mark.
    const void *data = FileLockData(file, &bytes);
    if (data) {
        // Copied so that the file can be unlocked and closed before its text is parsed, which may
        // open further files.
        content->AddCount((const u8 *)data, bytes);
        FileUnlockData(file, data);
    }
    HandleClose(file);
    return true;
}

} // namespace
