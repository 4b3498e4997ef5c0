#include "game/ui/game/gmviewseam.h"

#include "base/rtl/str.h"

#include <memory>
#include <vector>

namespace {

GmContext *NoContext() {
    return nullptr;
}
bool NotEnabled(u32) {
    return false;
}
const wchar *NoKeyName(u32) {
    return nullptr;
}

void PaintBox(const FrameMsgHdr &hdr, const FramePaintData &paint) {
    if (!(paint.layers & 1)) return;
    FrameColorRectData box{};
    box.frameId = hdr.frameId;
    box.rect = paint.client;
    box.color = 0xFFA0A0A0;
    box.pattern = 0xFFFFFFFF;
    FrameAddColorRect(box);
}

} // namespace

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
    NoContext,                   // gmContextGet
    NotEnabled,                  // gmStartMenuItemIsEnabled
    NoKeyName,                   // gmKeyActionGetName
    GmViewPlaceholderProc,       // mapWindowProc
    GmViewPlaceholderProc,       // mapWorldProc
    GmViewPlaceholderProc,       // compassProc
}};

i32 GmViewPlaceholderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_PAINT) PaintBox(hdr, *(const FramePaintData *)data);
    return FrameDefProc(hdr, data, out);
}

i32 GmViewStatusPlaceholderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: PaintBox(hdr, *(const FramePaintData *)data); break;
    case FRAME_MSG_MOUSE_DOWN:
        if (((const FrameMouseMsg *)data)->button == 0) FrameNotifyParent(hdr.frameId, 6, 1, 0);
        return 0;
    case GM_AGENT_STATUS_MSG_BIND_PLAYER: FrameSetUserData(hdr.frameId, (u32)(unsigned_ptr)data); return 0;
    case GM_AGENT_STATUS_MSG_ABSENT:
    case GM_AGENT_STATUS_MSG_SELECTED: return 0;
    }
    return FrameDefProc(hdr, data, out);
}

FrameProc GmViewPanelFind(const wchar *frameName) {
    const GmViewPanelProcs &procs = *g_gmViewPanelSeam.Get();
    if (!frameName) return nullptr;
    if (!StrCmp(frameName, u"Party")) return procs.partyProc;
    if (!StrCmp(frameName, u"PartySearch")) return procs.partySearchProc;
    if (!StrCmp(frameName, u"DlgRedirect")) return procs.partyRedirectProc;
    if (!StrCmp(frameName, u"PartyBattle")) return procs.partyBattleProc;
    if (!StrCmp(frameName, u"TempltLoadSkill") || !StrCmp(frameName, u"TempltLoadEquip"))
        return procs.templatesLoadProc;
    if (!StrCmp(frameName, u"TempltSaveSkill") || !StrCmp(frameName, u"TempltSaveEquip"))
        return procs.templatesSaveProc;
    if (!StrCmp(frameName, u"TempltManage")) return procs.templatesManageProc;
    if (!StrCmp(frameName, u"TempltCodeSkill") || !StrCmp(frameName, u"TempltCodeEquip"))
        return procs.templatesCodeProc;
    if (!StrCmp(frameName, u"SaveLoad")) return procs.templatesStorageMenuProc;
    if (!StrCmp(frameName, u"MapWindow")) return procs.mapWindowProc;
    if (!StrCmp(frameName, u"Compass")) return procs.compassProc;
    return nullptr;
}

void GmViewPanelAdd(void (*set)(GmViewPanelProcs *procs)) {
    // Each registration keeps its table alive: an earlier one may still be read while the next is made.
    static std::vector<std::unique_ptr<GmViewPanelProcs>> s_tables;
    s_tables.push_back(std::make_unique<GmViewPanelProcs>(*g_gmViewPanelSeam.Get()));
    set(s_tables.back().get());
    g_gmViewPanelSeam.Register(s_tables.back().get());
}
