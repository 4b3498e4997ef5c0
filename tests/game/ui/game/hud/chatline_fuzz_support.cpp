// What the chat line's rewrite calls elsewhere in the program: the chat and account seams (the fuzzer
// registers its own tables) and the preferred chat filter level.
#include "game/pref/prapi.h"
#include "game/ui/game/hud/gmclient.h"

constinit TSeam<UiChatProcs> g_uiChatSeam{UiChatProcs{}};
constinit TSeam<UiAccountCliProcs> g_uiAccountCliSeam{UiAccountCliProcs{}};

u32 PrefGetChatFilterLevel() {
    return 1;
}
