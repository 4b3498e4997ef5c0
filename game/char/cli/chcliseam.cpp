#include "game/char/cli/chcliseam.h"

namespace {

void NoChatLine(u32, const wchar *) {}

} // namespace

constinit TSeam<CharCommCliProcs> g_charCommCliSeam{{NoChatLine}};
