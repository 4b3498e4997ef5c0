// Command-line parameters: the process's command line, parsed once at start against a fixed table of 33
// named arguments, kept in three process-wide arrays that share one id space (flags, strings, values).
// Every part of the client reads them through the getters; start-up code may change a flag or a string.
#pragma once

#include "base/core/types.h"

constexpr u32 PARAM_FLAG_FIRST = 0;
constexpr u32 PARAM_FLAGS = 36;
constexpr u32 PARAM_STRING_FIRST = 36;
constexpr u32 PARAM_STRINGS = 12;
constexpr u32 PARAM_STRING_CHARS = 260; // terminator included
constexpr u32 PARAM_VALUE_FIRST = 48;
constexpr u32 PARAM_VALUES = 4;

// Flags that the command line can set.
enum : u32 {
    PARAM_FLAG_BMP = 1,        // screenshots as BMP files
    PARAM_FLAG_DIAG = 3,       // run the network diagnostics and end
    PARAM_FLAG_DSOUND = 4,     // sound output through the second device
    PARAM_FLAG_IMAGE = 5,      // this process is a new program image
    PARAM_FLAG_NOFQDN = 7,     // the authentication client clears PARAM_FLAG_FQDN
    PARAM_FLAG_FQDN = 8,       // fully qualified server names
    PARAM_FLAG_LODFULL = 11,   // every model at full detail
    PARAM_FLAG_MUTE = 14,      // sound output muted
    PARAM_FLAG_NOSHADERS = 17, // the device loses its shader capabilities
    PARAM_FLAG_NOSOUND = 18,   // no sound output
    PARAM_FLAG_NOUI = 19,      // the interface starts hidden
    PARAM_FLAG_OLDFOV = 20,    // the camera keeps the old field of view
    PARAM_FLAG_PERF = 21,      // the game view shows its performance frame
    PARAM_FLAG_MCE = 23,       // full-screen start; the media shell at exit
    PARAM_FLAG_REPAIR = 24,    // update or repair the content
    PARAM_FLAG_RESETMAP = 25,  // the first map after character choice is map 0
    PARAM_FLAG_SNDASIO = 26,
    PARAM_FLAG_SNDFASTBUF = 27,
    PARAM_FLAG_SNDWINMM = 28,
    PARAM_FLAG_UNINSTALL = 31,      // the install-location chooser offers uninstalling
    PARAM_FLAG_UPDATE = 32,         // update or repair the content
    PARAM_FLAG_WINDOWED = 33,       // start in a window
    PARAM_FLAG_PREFRESETLOCAL = 34, // the stored local preferences are not loaded
    PARAM_FLAG_EXIT = 35,           // end right after the parse
};

// Strings that the command line can set.
enum : u32 {
    PARAM_STRING_AUTHSRV = 37,   // authentication server: host name, optional ":port"
    PARAM_STRING_CHARACTER = 38, // security character name
    PARAM_STRING_EMAIL = 39,     // account e-mail
    PARAM_STRING_MAP = 40,
    PARAM_STRING_PASSWORD = 42, // account password: wiped once the start record holds it
    PARAM_STRING_PORTALDLL = 45,
    PARAM_STRING_PORTAL = 46, // argument of the login library's start
};

// Values that the command line can set.
enum : u32 {
    PARAM_VALUE_PORT = 48,
    PARAM_VALUE_FPS = 50, // frame-rate cap; 0 counts as not given
};

// Parses the process's own command line; only the first call does anything. The first error ends the
// parse: what was parsed before it stays, everything else keeps 0 or empty.
void ParamParseCommandLine();

// An id outside its kind's range is reported (CHECK_REPORT) and answered with 0, null or 0.
u32 ParamGetFlag(u32 id);
const wchar *ParamGetString(u32 id); // empty when not given
u32 ParamGetValue(u32 id);
// Return 1 (0 for an id outside the range). A string is cut to PARAM_STRING_CHARS - 1 characters.
u32 ParamSetFlag(u32 id, u32 value);
u32 ParamSetString(u32 id, const wchar *text);
// Overwrites the whole slot with zeros, so that a secret leaves no trace in the store.
void ParamWipeString(u32 id);
