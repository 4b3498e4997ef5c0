#include "game/seam/charseam.h"

namespace {

void NothingSent(u32, const void *) {}
const wchar *EmptyName(u32) {
    return u"";
}
u32 Zero() {
    return 0;
}
u32 ZeroOf(u32) {
    return 0;
}
u32 NoHero(u32) {
    return (u32)-1;
}
void NoHeroes(TArray<u32> *) {}
i32 NoLevel(u32, u32) {
    return 0;
}
bool NoTrack(u32, CharCliTitleTrack *) {
    return false;
}

} // namespace

constinit TSeam<GameCharCliProcs> g_gameCharCliSeam{{
    NothingSent, // charCliSendPrefBlob
    EmptyName,   // charCliPlayerGetName
    Zero,        // charCliAgentGetControlled
    ZeroOf,      // charCliGetLevel
    NoHero,      // charCliHeroIndexByAgent
    NoHeroes,    // charCliHeroEnum
    ZeroOf,      // charCliHeroGetByAgent
    ZeroOf,      // charCliAgentGetPrimaryProfession
    ZeroOf,      // charCliAgentGetProfessionSecondary
    NoLevel,     // charCliAgentGetAttribute
    NoTrack,     // charCliTitleFind
    Zero,        // charCliIsPvpCharacter
}};
