// The composites' table of the game's calls into them.
#include "game/composite/cpsapi.h"

#include "game/composite/cpstex.h"
#include "game/mission/msnteam.h"
#include "game/world/gadget/gdcliapi.h"

#include <cstring>

namespace {

// The small functions here adapt signatures: a function pointer in the tables must match its type
// exactly, so bool results become 1 or 0.
u32 GetSummary(const void *composite, CompositeSummary *summary) {
    return CompositeGetSummary(composite, summary) ? 1 : 0;
}
u32 IsItem(u32 id) {
    return CompositeIsItem(id) ? 1 : 0;
}
// The table's entry passes a float, which the pending update does not use.
void UpdatePending(float) {
    CompositeUpdatePending();
}
u32 Matches(u32 id, u32 profession, u32 type) {
    return CompositeMatches(id, profession, type) ? 1 : 0;
}
HGrTexture IconDyed(u32 fileId, u32 itemFlags, u32 colour, u32 dye) {
    return CompositeLoadUiTextureDyed(fileId, itemFlags, colour, dye);
}
void SetSlotItem(HComposite composite, u32 slot, u32 itemId, u32 colour) {
    CompositeSetSlotItem(composite, slot, itemId, colour);
}
// The gadgets' props in a party's guild tabard: the mission client's seven tabard words, composed at full
// resolution in the team colour.
void PaintTabard(HGrTexture texture, const MissionTeamTabard *tabard, u32 color) {
    // Copied by position, so the member order of CompositeTabard has to follow the order of the
    // mission client's words.
    const CompositeTabard t = {tabard->words[0], tabard->words[1], tabard->words[2], tabard->words[3],
                               tabard->words[4], tabard->words[5], tabard->words[6]};
    CompositeComposeTabard(texture, 0, &t, color);
}
const GadgetCompositeProcs s_gadgetProcs = {PaintTabard};

// A null pointer means no tabard data and is passed on as null. Otherwise the caller must supply
// at least sizeof(CompositeTabard) bytes.
void ComposeTabard(HGrTexture texture, u32 resolution, u32 teamColorId, const u8 *bytes) {
    CompositeTabard tabard;
    // Copied rather than cast, since a byte pointer need not be aligned for the struct.
    if (bytes) memcpy(&tabard, bytes, sizeof(tabard));
    CompositeComposeTabard(texture, resolution, bytes ? &tabard : nullptr, teamColorId);
}

// Entries are matched by position. Swapping two with the same signature would still compile, so
// keep the order in step with GameCompositeProcs.
const GameCompositeProcs s_procs = {
    CompositeInitialize,           // compositeInitialize
    CompositeShutdown,             // compositeShutdown
    GetSummary,                    // compositeGetSummary
    CompositeSetControlledPlayer,  // compositeSetControlledPlayer
    IsItem,                        // compositeIsItem
    UpdatePending,                 // compositeUpdatePending
    CompositeGetType,              // compositeGetKind
    Matches,                       // compositeIsProfessionItem
    CompositeGetManifestFiles,     // compositeGetManifestFiles
    CompositeGetAllManifestFiles,  // compositeAddMissingBaseFiles
    CompositeLoadItemUiTexture,    // compositeGetItemIcon
    CompositeLoadUiTextureForFlags, // compositeGetIcon
    IconDyed,                      // compositeGetIconDyed
    CompositeGetGeometry,          // compositeGetGeometry
    SetSlotItem,                   // compositeSetSlotItem
    CompositeCreateTabardTexture,  // compositeTabardTextureCreate
    ComposeTabard,                 // compositeTabardTextureRender
    CompositeRefreshItem,          // compositeItemChanged
};

} // namespace

// Hands each seam the address of its table. Both tables have static storage, so the pointers stay
// valid for as long as the program runs.
void CompositeRegister() {
    g_gameCompositeSeam.Register(&s_procs);
    g_gadgetCompositeSeam.Register(&s_gadgetProcs);
}
