// Command-line parser: parses a wide command line against the caller's table of argument definitions
// and keeps the values in an HCmdParser. Named switches ("-name", "/name") with typed values,
// positional arguments (required, then optional), quoted tokens and response files ("@path", UTF-16
// with a byte-order mark). Errors go to the caller's procedure with a code and a message; the first one
// ends the parse, and values parsed before it stay.
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"

HANDLE_DECLARE(HCmdParser);

// Definition flags. Bits 0-7: kind.
constexpr u32 CMD_KIND_MASK = 0xFF;
constexpr u32 CMD_KIND_FLAGGED = 0;  // a named argument
constexpr u32 CMD_KIND_OPTIONAL = 1; // any non-zero kind but 2: an optional positional argument
constexpr u32 CMD_KIND_REQUIRED = 2; // a required positional argument
// Bits 8-15: value type.
constexpr u32 CMD_TYPE_MASK = 0xFF00;
constexpr u32 CMD_TYPE_BOOL = 0x000;
constexpr u32 CMD_TYPE_FLOAT = 0x100;
constexpr u32 CMD_TYPE_INT = 0x200;
constexpr u32 CMD_TYPE_STRING = 0x300;
constexpr u32 CMD_TYPE_UNSIGNED = 0x400;
constexpr u32 CMD_FLAG_DEFAULT_TRUE = 1 << 17;   // a boolean that is true until given
constexpr u32 CMD_FLAG_CASE_SENSITIVE = 1 << 24; // otherwise A-Z and a-z match each other

// Error codes given to the error procedure.
constexpr u32 CMD_ERROR_INVALID_ARG = 0;   // "Invalid argument: %s" (the option token)
constexpr u32 CMD_ERROR_INVALID_FILE = 1;  // "Invalid file: %s" (the response file's path)
constexpr u32 CMD_ERROR_INVALID_VALUE = 2; // "Argument %s invalid value: %s" (name, value)
constexpr u32 CMD_ERROR_TOO_FEW = 3;       // "Too few arguments"
constexpr u32 CMD_ERROR_TOO_MANY = 4;      // "Too many arguments: %s" (the token)

// Response files nest at most this deep; a deeper one is reported as an invalid file.
constexpr u32 CMD_RESPONSE_DEPTH_MAX = 8;

struct CmdArgDef {
    u32 flags;
    const wchar *name; // named arguments only; positional ones have none
    u32 id;            // by which the caller reads the value
};

// Non-zero when it accepts a positional argument beyond the defined ones.
using CmdExtraArgProc = u32 (*)(const wchar *text, void *userData);
using CmdErrorProc = void (*)(const wchar *message, u32 code, const wchar *text1, const wchar *text2,
                              void *userData);

HCmdParser CmdParserCreate(const CmdArgDef *defs, u32 count);
// Parses the command line, or with null the process's own without its first token (the program path).
// Either procedure may be null. 1 on success, 0 on the first error.
u32 CmdParse(HCmdParser parser, CmdExtraArgProc extraArgProc, CmdErrorProc errorProc, const wchar *cmdLine,
             void *userData);
// The value of the argument with that id: the string for a string argument (empty when never given),
// otherwise the raw 32-bit value (a boolean's 0 or 1, an integer, a float's bits).
unsigned_ptr CmdParserGetString(HCmdParser parser, u32 id);
// Whether the command line assigned the argument with that id.
bool CmdParserIsGiven(HCmdParser parser, u32 id);
