/*
 * Supplies a table of callbacks for game view panels and services, filled at start with defaults
 * that draw a plain box, do nothing or return a fixed "none" value, apart from the few that do a
 * real lookup. Callers reach the table through g_gmViewPanelSeam, or ask GmViewPanelFind for a
 * frame procedure by frame name. GmViewPanelAdd swaps in real implementations by copying the
 * current table, letting a callback change the copy and registering the result. A lookup therefore
 * sees the registrations made before it, and entries nobody has replaced keep their defaults.
 */
#include "game/ui/game/gmviewseam.h"

#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/game/gmcontext.h"

#include <memory>
#include <vector>

namespace {

// Not a constant null like its neighbours' empty answers: it forwards to GmContextFind, so callers
// get whatever that lookup returns at the time of the call.
GmContext *NoContext() {
    return GmContextFind();
}
bool NotEnabled(u32) {
    return false;
}
// The frame system's bindings: the first operating-system key bound to the action, by its display name.
const wchar *BoundKeyName(u32 action) {
    // One enumeration call from index 0 is enough, since only the first binding is wanted. osKey
    // is used only when the call succeeds; an action without a bound key gives nullptr, which
    // callers must be ready for.
    u32 index = 0, osKey = 0;
    return FrameKeyEnumOsKeys(action, &index, &osKey) ? ConstKeyGetDisplayName(osKey) : nullptr;
}

void PaintBox(const FrameMsgHdr &hdr, const FramePaintData &paint) {
    // Only paint passes with bit 0 set in layers add the box: a value of 2 returns here, while 1
    // or 3 draws.
    if (!(paint.layers & 1)) return;
    // The empty braces zero any field not assigned below, so no indeterminate value reaches
    // FrameAddColorRect.
    FrameColorRectData box{};
    box.frameId = hdr.frameId;
    box.rect = paint.client;
    box.color = 0xFFA0A0A0;
    box.pattern = 0xFFFFFFFF;
    FrameAddColorRect(box);
}

// The empty functions below exist once per signature and are shared by many table entries. They
// let a caller invoke an entry without testing it for null first.
void Nothing() {}
void NothingU32(u32) {}
void NothingF32(f32) {}
void NothingPoint(const f32 *) {}
void NothingButtons(u32, u32) {}
u32 Zero() {
    return 0;
}
u32 ZeroU32(u32) {
    return 0;
}
void NothingLabel(u32, u32, void *) {}
void NothingIcon(u32, u32, u32) {}
void NothingIconAt(u32, u32, u32, const f32 *) {}
// The "none" answers are not uniformly zero: this one is 6, NoHero gives 38 and the
// vnBagGetPrefFlag entry gives 94. ZeroU32 has the same signature and would compile in their
// place, but would return a different answer.
u32 NoAction(u32) {
    return 6; // no world action
}
void NothingPerform(u32, u32, u32) {}
u32 NoHero(u32) {
    return 38; // no hero
}
void NothingHotkey(u32, u32) {}

} // namespace

// Entries are matched to the fields of GmViewPanelProcs by position, so the order must follow that
// declaration. Many neighbours share a signature, and swapping two of them would compile without
// complaint; keep the trailing names in step. constinit forces constant initialization, so the
// defaults are in place before any dynamic initializer runs, including one that calls
// GmViewPanelAdd.
constinit TSeam<GmViewPanelProcs> g_gmViewPanelSeam{{
    GmViewPlaceholderProc,       // partyProc
    GmViewPlaceholderProc,       // partySearchProc
    GmViewPlaceholderProc,       // partyRedirectProc
    GmViewPlaceholderProc,       // partyBattleProc
    GmViewPlaceholderProc,       // partyObserveProc
    GmViewStatusPlaceholderProc, // agentStatusProc
    GmViewPlaceholderProc,       // templatesLoadProc
    GmViewPlaceholderProc,       // templatesSaveProc
    GmViewPlaceholderProc,       // templatesManageProc
    GmViewPlaceholderProc,       // templatesCodeProc
    GmViewPlaceholderProc,       // templatesStorageMenuProc
    NoContext,                   // gmContextGet: the context while one exists
    NotEnabled,                  // gmStartMenuItemIsEnabled
    BoundKeyName,                // gmKeyActionGetName
    GmViewPlaceholderProc,       // mapWindowProc
    GmViewPlaceholderProc,       // mapWorldProc
    {GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc,
     GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc,
     GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc,
     GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc,
     GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc,
     GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc,
     GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc,
     GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc, GmViewPlaceholderProc,
     GmViewPlaceholderProc, GmViewPlaceholderProc}, // hudProcs
    NothingU32,                                                            // walkSetAgent
    Nothing,                                                               // walkReset
    NothingU32,                                                            // walkSetEnabled
    NothingU32,                                                            // walkRegisterKeys
    NothingF32,                                                            // walkUpdate
    ZeroU32,                                                               // walkKeyDown
    ZeroU32,                                                               // walkKeyUp
    NothingPoint,                                                          // walkSetDirection
    NothingPoint,                                                          // walkSetMouseTarget
    NothingButtons,                                                        // walkSetButtons
    Nothing,                                                               // walkStop
    Nothing,                                                               // walkCancelMove
    NothingPoint,                                                          // walkClickTo
    Nothing,                                                               // walkStopFollow
    Nothing,                                                               // walkClearAuto
    NothingPoint,                                                          // walkToScreenPoint
    NothingU32,                                                            // walkToMapPoint
    NothingU32,                                                            // labelShowMapName
    NothingLabel,                                                          // labelShow
    Nothing,                                                               // labelClearAll
    NothingU32,                                                            // matchShow
    ZeroU32,                                                               // startMenuFindItemsByKey
    NothingIcon,                                                           // startMenuCreateIcon
    NothingIconAt,                                                         // startMenuCreateIconAt
    NothingIcon,                                                           // startMenuItemReset
    GmViewPlaceholderProc,                                                 // goldSplitProc
    GmViewPlaceholderProc,                                                 // itemSplitProc
    NoAction,                                                              // coreActionGetDefault
    NothingPerform,                                                        // coreActionPerform
    ZeroU32,                                                               // heroCommanderGetSlot
    NoHero,                                                                // heroCommanderFindHero
    Nothing,                                                               // atPartyUpdate
    Nothing,                                                               // atInitialize
    Nothing,                                                               // atAvoidUpdate
    Nothing,                                                               // atShutdown
    NothingF32,                                                            // personContextUpdate
    NothingHotkey,                                                         // skillUseHotkey
    Zero,                                                                  // chatIsCallKeyDown
    NothingU32,                                                            // helpGuideFindEntry
    Nothing,                                                               // subContextsCreate
    Nothing,                                                               // subContextsReset
    Nothing,                                                               // subContextsDestroy
    GmViewPlaceholderProc,                                                 // charActionProc
    [](const wchar *, const wchar *) {},                                   // personSetFriendName
    [](const wchar *, const wchar *) {},                                   // personSetFriendNameAlt
    NothingU32,                                                            // heroCommanderAdd
    NothingU32,                                                            // heroCommanderRemove
    Nothing,                                                               // heroCommanderRefresh
    GmViewPlaceholderProc,                                                 // attribListProc
    [](u32) -> u32 { return 94; },                                         // vnBagGetPrefFlag: none
}};

// Adds its own work for paint and create, then lets every message go on to FrameDefProc, so
// default handling is never skipped. data is cast to paint data only after the message id has been
// checked, because its meaning depends on the message.
i32 GmViewPlaceholderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_PAINT) PaintBox(hdr, *(const FramePaintData *)data);
    // A stand-in takes no mouse input: the world under it (the cinematic effects fill the view) stays
    // clickable.
    if (hdr.msgId == FRAME_MSG_CREATE) FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_DEFAULT);
    return FrameDefProc(hdr, data, out);
}

// Differs from GmViewPlaceholderProc in that it leaves the mouse flags alone on create and answers
// several messages itself. Cases that return 0 never reach FrameDefProc; paint breaks out of the
// switch and does, as do messages not listed.
i32 GmViewStatusPlaceholderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: PaintBox(hdr, *(const FramePaintData *)data); break;
    case FRAME_MSG_MOUSE_DOWN:
        // Only button 0 is reported to the parent, yet a press of any button is consumed by the
        // return below.
        if (((const FrameMouseMsg *)data)->button == 0) FrameNotifyParent(hdr.frameId, 6, 1, 0);
        return 0;
    // Here data carries a number in the pointer argument, not an address to read. Going through
    // unsigned_ptr makes the narrowing to u32 explicit, and the frame keeps the result as its user
    // data.
    case GM_AGENT_STATUS_MSG_BIND_PLAYER: FrameSetUserData(hdr.frameId, (u32)(unsigned_ptr)data); return 0;
    // Both messages are accepted without any change to the box, and are kept from default
    // handling.
    case GM_AGENT_STATUS_MSG_ABSENT:
    case GM_AGENT_STATUS_MSG_SELECTED: return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// Maps a frame name to the procedure currently in the table. StrCmp returns 0 on a match, hence
// the negations.
FrameProc GmViewPanelFind(const wchar *frameName) {
    // The table is fetched on every call, so a later GmViewPanelAdd affects the next lookup but
    // not a procedure already handed out.
    const GmViewPanelProcs &procs = *g_gmViewPanelSeam.Get();
    if (!frameName) return nullptr;
    if (!StrCmp(frameName, u"Party")) return procs.partyProc;
    if (!StrCmp(frameName, u"PartySearch")) return procs.partySearchProc;
    if (!StrCmp(frameName, u"DlgRedirect")) return procs.partyRedirectProc;
    if (!StrCmp(frameName, u"PartyBattle")) return procs.partyBattleProc;
    // The skill and equipment variants share one procedure, here and in the save and code pairs
    // below, so the result alone does not tell which name was asked for.
    if (!StrCmp(frameName, u"TempltLoadSkill") || !StrCmp(frameName, u"TempltLoadEquip"))
        return procs.templatesLoadProc;
    if (!StrCmp(frameName, u"TempltSaveSkill") || !StrCmp(frameName, u"TempltSaveEquip"))
        return procs.templatesSaveProc;
    if (!StrCmp(frameName, u"TempltManage")) return procs.templatesManageProc;
    if (!StrCmp(frameName, u"TempltCodeSkill") || !StrCmp(frameName, u"TempltCodeEquip"))
        return procs.templatesCodeProc;
    if (!StrCmp(frameName, u"SaveLoad")) return procs.templatesStorageMenuProc;
    if (!StrCmp(frameName, u"MapWindow")) return procs.mapWindowProc;
    // The only entry of hudProcs that can be found by name; the others have to be read from the
    // table by index.
    if (!StrCmp(frameName, u"Compass")) return procs.hudProcs[GMVIEW_HUD_COMPASS];
    // nullptr means the name is unknown. A known panel without a real implementation returns its
    // placeholder instead, so a null test does not reveal whether a panel has been implemented.
    return nullptr;
}

// Registrations accumulate: if one call sets partyProc and a second sets mapWindowProc, the second
// copy holds both. When two calls set the same field, the later one wins. The callback needs to
// write only the fields it provides.
void GmViewPanelAdd(void (*set)(GmViewPanelProcs *procs)) {
    // Each registration keeps its table alive: an earlier one may still be read while the next is made.
    static std::vector<std::unique_ptr<GmViewPanelProcs>> s_tables;
    // The copy starts from the active table, not from the defaults, which is what preserves
    // earlier registrations. Holding tables by unique_ptr keeps their addresses fixed when the
    // vector grows, since only the pointers move.
    s_tables.push_back(std::make_unique<GmViewPanelProcs>(*g_gmViewPanelSeam.Get()));
    set(s_tables.back().get());
    // Registering comes after the callback has run, so the seam is never pointed at a table that
    // is still being filled in.
    g_gmViewPanelSeam.Register(s_tables.back().get());
}
