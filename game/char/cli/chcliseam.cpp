/*
 * Supplies the do-nothing defaults: chat lines are dropped and nobody counts as ignored.
 */
#include "game/char/cli/chcliseam.h"

namespace {

void NoChatLine(u32, const wchar *) {}
bool NobodyIgnored(const wchar *) {
    return false;
}

} // namespace

constinit TSeam<CharCommCliProcs> g_charCommCliSeam{{NoChatLine}};
constinit TSeam<CharFriendProcs> g_charFriendSeam{{NobodyIgnored}};
