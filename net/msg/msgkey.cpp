// The key-exchange parameter block as a setting: the environment, the user's program registry folder,
// else the block built in (made by tools/msgkey/msgkeygen; the matching private value lives only with the
// servers, and for tests in the peers' key file).
#include "base/core/assert.h"
#include "base/os/osreg.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "net/msg/msgutil.h"

#include <cstdlib>
#include <mutex>

namespace {

const u8 s_builtInKeyParams[MSG_KEY_PARAM_BYTES] = {
#include "net/msg/msgkeyblock.inc"
};

const char KEY_PARAMS_ENV[] = "TN_MSG_KEY_PARAMS";
const wchar KEY_PARAMS_VALUE[] = u"MsgKeyParams";
const wchar PROGRAM_KEY[] = u"Software\\Kestrova\\Tarnhollow";
constexpr u32 KEY_PARAMS_TEXT_CHARS = 2 * MSG_KEY_PARAM_BYTES;

std::once_flag s_loadOnce;
u8 s_keyParams[MSG_KEY_PARAM_BYTES];

void LoadKeyParams() {
    char text[KEY_PARAMS_TEXT_CHARS + 2] = {};
    const char *env = getenv(KEY_PARAMS_ENV);
    if (env && *env) {
        StrCopyA(text, env, arrsize(text));
    } else if (OsRegKey key = OsRegOpenKey(OS_REG_USER, PROGRAM_KEY, OS_REG_READ)) {
        wchar value[KEY_PARAMS_TEXT_CHARS + 2] = {};
        OsRegGetString(key, KEY_PARAMS_VALUE, arrsize(value), value);
        OsRegCloseKey(key);
        StrToUtf8(text, value, arrsize(text));
    }
    if (text[0] && MsgKeyParamsFromText(text, s_keyParams)) return;
    if (text[0])
        LogPrintfA(2, "MsgKeyParams: not %u hexadecimal digits; the built-in block is used",
                   KEY_PARAMS_TEXT_CHARS);
    memcpy(s_keyParams, s_builtInKeyParams, MSG_KEY_PARAM_BYTES);
}

} // namespace

const void *MsgGetKeyParams(u32 *bytes) {
    ASSERT(bytes);
    std::call_once(s_loadOnce, LoadKeyParams);
    *bytes = MSG_KEY_PARAM_BYTES;
    return s_keyParams;
}
