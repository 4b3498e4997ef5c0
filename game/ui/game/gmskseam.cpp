#include "game/ui/game/gmskseam.h"

namespace {

u32 Zero() {
    return 0;
}
u32 ZeroOf(u32) {
    return 0;
}
u32 ZeroOf2(u32, u32) {
    return 0;
}
i32 NoLevel(u32, u32) {
    return 0;
}
bool NoTrack(u32, GmSkillTitleTrack *) {
    return false;
}

} // namespace

constinit TSeam<GmSkillClientProcs> g_gmSkillClientSeam{{
    Zero,    // charCliAgentGetControlled
    ZeroOf,  // charCliHeroGetByAgent
    NoLevel, // charCliAgentGetAttribute
    NoTrack, // charCliTitleFind
    Zero,    // charCliIsPvpCharacter
    ZeroOf,  // charCliAgentGetPrimaryProfession
    Zero,    // missionCliGetMapId
    Zero,    // missionCliGetMapType
    Zero,    // missionCliIsMapDeckMode
    Zero,    // missionCliGetChapterAccessMask
    Zero,    // missionCliGetChapterAccessMaskPvp
    Zero,    // missionCliIsPvpRules
    Zero,    // missionCliIsObserver
    Zero,    // avGetTarget
    ZeroOf,  // avValidate
    ZeroOf,  // avGetAllegiance
    ZeroOf,  // avGetComboState
    ZeroOf,  // avGetCharFlags
    ZeroOf,  // gmItemGetAgentInventory
    ZeroOf2, // itemCliInventoryGetEquippedType
    nullptr, // gmTipSkillProc
    nullptr, // uiCtlProgressRectProc
    nullptr, // uiCtlProgressActionProc
}};
