/*
 * Turns a command line into flags, strings and values that the rest of the program reads by id.
 * Parse runs the text through a parser built from s_params, then copies each argument's result
 * into the array that its type selects. The getters and setters check an id against its kind's
 * range and subtract the first id of that kind to find the slot. Slots that nobody has filled read
 * 0 or empty. s_parsed lets only one parse through, so later changes made by the setters are not
 * overwritten; the test functions clear it and supply their own text.
 */
#include "game/param/param.h"

#include "base/core/assert.h"
#include "base/rtl/cmd.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/param/paramtest.h"

#include <cstring>

namespace {

// In table order; the parser matches names ignoring case.
const CmdArgDef s_params[] = {
    {CMD_TYPE_STRING, u"authsrv", PARAM_STRING_AUTHSRV},
    {CMD_TYPE_BOOL, u"bmp", PARAM_FLAG_BMP},
    {CMD_TYPE_STRING, u"character", PARAM_STRING_CHARACTER},
    {CMD_TYPE_BOOL, u"diag", PARAM_FLAG_DIAG},
    {CMD_TYPE_BOOL, u"dsound", PARAM_FLAG_DSOUND},
    {CMD_TYPE_STRING, u"email", PARAM_STRING_EMAIL},
    {CMD_TYPE_BOOL, u"exit", PARAM_FLAG_EXIT},
    {CMD_TYPE_UNSIGNED, u"fps", PARAM_VALUE_FPS},
    {CMD_TYPE_BOOL, u"fqdn", PARAM_FLAG_FQDN},
    {CMD_TYPE_BOOL, u"lodfull", PARAM_FLAG_LODFULL},
    {CMD_TYPE_BOOL, u"image", PARAM_FLAG_IMAGE},
    {CMD_TYPE_STRING, u"map", PARAM_STRING_MAP},
    {CMD_TYPE_BOOL, u"mce", PARAM_FLAG_MCE},
    {CMD_TYPE_BOOL, u"mute", PARAM_FLAG_MUTE},
    {CMD_TYPE_BOOL, u"oldfov", PARAM_FLAG_OLDFOV},
    {CMD_TYPE_STRING, u"password", PARAM_STRING_PASSWORD},
    {CMD_TYPE_BOOL, u"perf", PARAM_FLAG_PERF},
    {CMD_TYPE_UNSIGNED, u"port", PARAM_VALUE_PORT},
    {CMD_TYPE_STRING, u"portal", PARAM_STRING_PORTAL},
    {CMD_TYPE_STRING, u"portaldll", PARAM_STRING_PORTALDLL},
    {CMD_TYPE_BOOL, u"prefresetlocal", PARAM_FLAG_PREFRESETLOCAL},
    {CMD_TYPE_BOOL, u"repair", PARAM_FLAG_REPAIR},
    {CMD_TYPE_BOOL, u"resetmap", PARAM_FLAG_RESETMAP},
    {CMD_TYPE_BOOL, u"nofqdn", PARAM_FLAG_NOFQDN},
    {CMD_TYPE_BOOL, u"noshaders", PARAM_FLAG_NOSHADERS},
    {CMD_TYPE_BOOL, u"nosound", PARAM_FLAG_NOSOUND},
    {CMD_TYPE_BOOL, u"noui", PARAM_FLAG_NOUI},
    {CMD_TYPE_BOOL, u"sndasio", PARAM_FLAG_SNDASIO},
    {CMD_TYPE_BOOL, u"sndfastbuf", PARAM_FLAG_SNDFASTBUF},
    {CMD_TYPE_BOOL, u"sndwinmm", PARAM_FLAG_SNDWINMM},
    {CMD_TYPE_BOOL, u"uninstall", PARAM_FLAG_UNINSTALL},
    {CMD_TYPE_BOOL, u"update", PARAM_FLAG_UPDATE},
    {CMD_TYPE_BOOL, u"windowed", PARAM_FLAG_WINDOWED},
};
// Stops the build when a row is added or removed without the count being changed on purpose.
static_assert(arrsize(s_params) == 33);

bool s_parsed;
// A slot is the id less the first id of its kind: PARAM_STRING_EMAIL is 39, so it lives in
// s_strings[3], and PARAM_VALUE_FPS is 50, so it lives in s_values[2].
u32 s_flags[PARAM_FLAGS];
wchar s_strings[PARAM_STRINGS][PARAM_STRING_CHARS];
u32 s_values[PARAM_VALUES];

// The parse ends at its first error. The message names the argument and may carry a value (a password),
// so only the code is logged.
void OnParseError(const wchar *, u32 code, const wchar *, const wchar *, void *) {
    LogPrintfA(2,
               "Param: the command line was refused at an argument (error %u); the arguments after it "
               "were ignored",
               code);
}

void Parse(const wchar *cmdLine) {
    if (s_parsed) return;
    s_parsed = true;
    HCmdParser parser = CmdParserCreate(s_params, arrsize(s_params));
    ASSERTMSG(parser, "parser");
    // The parse may stop early at an error. The loop below runs all the same, so the arguments
    // accepted before the error still reach the store.
    CmdParse(parser, nullptr, OnParseError, cmdLine, nullptr);
    for (const CmdArgDef &param : s_params) {
        // The same call serves all three types. The result is as wide as a pointer: it is a text
        // pointer for a string and is narrowed to u32 for a flag or value.
        unsigned_ptr value = CmdParserGetString(parser, param.id);
        switch (param.flags & CMD_TYPE_MASK) {
        case CMD_TYPE_BOOL:
            ASSERTMSG(param.id - PARAM_FLAG_FIRST < arrsize(s_flags),
                      "ptr->id - PARAM_FLAG_FIRST < arrsize(s_flags)");
            s_flags[param.id - PARAM_FLAG_FIRST] = (u32)value;
            break;
        case CMD_TYPE_STRING:
            ASSERTMSG(param.id - PARAM_STRING_FIRST < arrsize(s_strings),
                      "ptr->id - PARAM_STRING_FIRST < arrsize(s_strings)");
            // Copied into the store, so the text no longer depends on the parser that is closed
            // below. Longer text is cut to fit the slot.
            StrCopy(s_strings[param.id - PARAM_STRING_FIRST], (const wchar *)value, PARAM_STRING_CHARS);
            break;
        case CMD_TYPE_UNSIGNED:
            ASSERTMSG(param.id - PARAM_VALUE_FIRST < arrsize(s_values),
                      "ptr->id - PARAM_VALUE_FIRST < arrsize(s_values)");
            s_values[param.id - PARAM_VALUE_FIRST] = (u32)value;
            break;
        default: FATAL("No valid case for switch variable 'ptr->flags & CMD_TYPE_MASK'");
        }
    }
    HandleClose(parser);
}

bool CheckFlag(u32 id) {
    return CHECKMSG_REPORT(id - PARAM_FLAG_FIRST < arrsize(s_flags),
                           "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
}
// The unsigned subtraction lets one comparison cover both ends of the range: id 35 less 36 wraps
// to 4294967295, and id 48 gives 12, so both fall outside the 12 slots.
bool CheckString(u32 id) {
    return CHECKMSG_REPORT(id - PARAM_STRING_FIRST < arrsize(s_strings),
                           "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
}
bool CheckValue(u32 id) {
    return CHECKMSG_REPORT(id - PARAM_VALUE_FIRST < arrsize(s_values),
                           "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
}

} // namespace

void ParamParseCommandLine() {
    Parse(nullptr);
}

u32 ParamGetFlag(u32 id) {
    return CheckFlag(id) ? s_flags[id - PARAM_FLAG_FIRST] : 0;
}

// The pointer leads into the store itself, so a later ParamSetString or ParamWipeString on the
// same id changes the text the caller is holding.
const wchar *ParamGetString(u32 id) {
    return CheckString(id) ? s_strings[id - PARAM_STRING_FIRST] : nullptr;
}

u32 ParamGetValue(u32 id) {
    return CheckValue(id) ? s_values[id - PARAM_VALUE_FIRST] : 0;
}

u32 ParamSetFlag(u32 id, u32 value) {
    if (!CheckFlag(id)) return 0;
    // Stored as given, not reduced to 0 or 1.
    s_flags[id - PARAM_FLAG_FIRST] = value;
    return 1;
}

u32 ParamSetString(u32 id, const wchar *text) {
    if (!CheckString(id)) return 0;
    // Null text empties the slot.
    StrCopy(s_strings[id - PARAM_STRING_FIRST], text ? text : u"", PARAM_STRING_CHARS);
    return 1;
}

void ParamWipeString(u32 id) {
    // explicit_bzero is not removed as a dead store. The size is that of the whole slot, so
    // characters left behind the terminator by an earlier, longer text go too.
    if (CheckString(id)) explicit_bzero(s_strings[id - PARAM_STRING_FIRST], sizeof(s_strings[0]));
}

// s_parsed must be cleared along with the arrays, or the next ParamTestParse would return without
// parsing.
void ParamTestReset() {
    s_parsed = false;
    memset(s_flags, 0, sizeof(s_flags));
    memset(s_strings, 0, sizeof(s_strings));
    memset(s_values, 0, sizeof(s_values));
}

// Null becomes empty text here, because a null handed to Parse stands for the process's own
// command line.
void ParamTestParse(const wchar *cmdLine) {
    Parse(cmdLine ? cmdLine : u"");
}
