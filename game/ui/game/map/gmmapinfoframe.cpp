// The travel information dialog on the frame system: the location's picture, name and description, the
// guild holding it with its tabard, the district chooser or the list of ports of other worlds, Travel and
// Cancel, and the translucent wedge from the box toward the location's point on the map. It sends nothing
// itself: Travel notifies the parent, which asks for the travel record.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/programmer/constchar.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldistrict.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlmissionicon.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/map/gmmaphelpers.h"
#include "game/ui/game/map/gmmapinfo.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitabard.h"

namespace {

constexpr u32 TEXT_CANCEL = 24, TEXT_TRAVEL = 687;
constexpr u32 TEXT_HELD_BY = 692, TEXT_NOT_HELD = 693, TEXT_FACTION = 694, TEXT_GUILD_NAME_TAG = 510;
constexpr u32 TEXT_JOIN = 2, TEXT_PARAGRAPH = 7, TEXT_OTHER_FACTION = 3;
constexpr u32 CONTENT_LAYER = 1;
constexpr u32 WEDGE_COLOR = 0x60000000;
constexpr u32 WEDGE_FVF = 1; // position only
constexpr u32 TABARD_ART = 175175;
constexpr u32 PORT_ITEM_HIGHLIGHT = 0, PORT_ITEM_NAME = 1;

FrameProc s_districtProc;

// Carries a plain number in a pointer-sized message argument; the result is not an address and
// must not be dereferenced.
void *Value(u32 value) {
    return (void *)(unsigned_ptr)value;
}

void Preferred(u32 mapId, u32 *territory, u32 *language) {
    i32 t = 7;
    UiGetPreferredDistrictRegion(mapId, &t, language);
    *territory = (u32)t;
}

// Null covers two cases: the row has no holder key, or the guild client has no entry for it.
// Refresh tests the key again to tell them apart.
const UiGuildTerritory *Holder(const ConstMissionClientData *row) {
    const u32 key = GmMapRowHolderKey(row);
    return key ? g_uiGuildCliSeam.Get()->guildCliTerritoryFind(key) : nullptr;
}

// The dialog's choices live in m_state. Notifications from the children change it through
// OnNotify, and Refresh pushes it back out to the children. The parent reads the travel record by
// message after Travel has notified it.
class GmMapInfo final : public UiCtlInstance {
public:
    void OnCreate(void *data) override;
    void OnNotify(void *data) override;
    void OnPaint(void *data) override;

    void Refresh();
    void Select(u32 mapId);
    void Travel() { FrameNotifyParent(m_frameId, 6, 0, 0); }

    GmMapInfoState m_state;
    // True while OnCreate runs. Selection notices from the port list are ignored during that time,
    // because children may still be missing; OnCreate asks the list for its selection afterwards.
    bool m_create = true;
};

void GmMapInfo::OnCreate(void *data) {
    // The message data points at the create parameter, which is itself a pointer, hence the double
    // indirection.
    const GmMapInfoCreateParam *param = *(const GmMapInfoCreateParam *const *)data;
    ASSERTMSG(param, "msg.createParam");
    // The state has to be filled before the children are created: the port items are made from
    // m_state.ports, and the thumbnail receives the address of the selected map.
    GmMapInfoCreate(&m_state, param->mapId, param->anchorX, param->anchorY, Preferred);
    TArray<u32> codes;
    GmMapInfoChildren(param->mapId, &codes);
    const u32 dlg = m_frameId;
    for (u32 c = 0; c < codes.Count(); ++c) {
        const u32 code = codes[c];
        switch (code) {
        case GM_MAP_INFO_BORDER_THUMB: {
            const u32 id = FrameCreate(dlg, 0, code, UiCtlHighlightProc, nullptr, u"BorderThumb");
            FrameSubclassSetFlags(id, UiCtlHighlightProc, 1, 0);
            // The picture, the tabard and this border take layers 0, 1 and 2, so that they stack
            // in that order over the same spot.
            FrameSetLayer(id, 2);
            break;
        }
        case GM_MAP_INFO_BTN_CANCEL:
            FrameCreate(dlg, 0x222000, code, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CANCEL), u"BtnCancel");
            break;
        case GM_MAP_INFO_BTN_TRAVEL:
            FrameCreate(dlg, 0x224000, code, UiCtlBtnProc, (void *)TextEncodeId(TEXT_TRAVEL), u"BtnTravel");
            break;
        case GM_MAP_INFO_DISTRICT:
            // The chooser starts without a district; Refresh sends it one at the end of OnCreate.
            FrameCreate(dlg, UI_DISTRICT_STYLE_FULL_WIDTH, code, s_districtProc ? s_districtProc : UiCtlDistrictListProc,
                        nullptr, u"District");
            break;
        case GM_MAP_INFO_GAP_PORTS: FrameCreate(dlg, 0x4000, code, UiCtlBorderProc, nullptr, u"GapPorts"); break;
        case GM_MAP_INFO_LIST_PORTS: {
            CtlViewFrameDesc list{0x18000, CtlFrameListSelectableProc, nullptr};
            const u32 view = FrameCreate(dlg, 0x20000, code, UiCtlViewProc, &list, u"ListPorts");
            FrameSubclass(view, UiCtlHighlightProc, 0);
            for (u32 i = 0; i < m_state.ports.Count(); ++i) {
                const u32 port = m_state.ports[i];
                // The port's map id serves as the item code, so the list's selection notice and
                // its selection query both hand back a map id.
                CtlFrameListAddData add{0x4000, port, GmMapInfoPortProc,
                                        Value(GmMapGetRow(port)->nameText)};
                u32 item = 0;
                FrameSendMessage(view, CTL_FRAMELIST_MSG_ADD_ITEM, &add, &item);
            }
            break;
        }
        case GM_MAP_INFO_IMG_THUMB: {
            const u32 id =
                FrameCreate(dlg, 0x1000, code, UiCtlMissionIconProc, (void *)&m_state.travel.mapId, u"ImgThumb");
            FrameSetLayer(id, 0);
            break;
        }
        case GM_MAP_INFO_TABARD: {
            const u32 id = FrameCreate(dlg, 0, code, GmMapInfoTabardProc, nullptr, u"TabardAlliance");
            FrameSetLayer(id, 1);
            break;
        }
        case GM_MAP_INFO_TXT_DESC: {
            CtlViewFrameDesc text{0, CtlTextMlProc, nullptr};
            FrameCreate(dlg, 0x20000, code, UiCtlViewProc, &text, u"TxtDesc");
            break;
        }
        // This text is created for a port-list location whether or not ports were found. When
        // there are none, the list is hidden further down and the text stands in its place.
        case GM_MAP_INFO_TXT_PORTS: {
            const u32 id = FrameCreate(dlg, 0x80000, code, CtlTextProc, nullptr, u"TxtPorts");
            FrameSetTextStyle(id, 8);
            CtlTextSetCodedText(id, TextEncodeId(GM_MAP_INFO_NO_PORTS_TEXT));
            break;
        }
        case GM_MAP_INFO_TXT_TITLE: {
            const u32 id = FrameCreate(dlg, 0xa4000, code, CtlTextProc, nullptr, u"TxtTitle");
            FrameSetTextStyle(id, 8);
            break;
        }
        }
    }
    wchar form[32] = {};
    const char *name = GmMapInfoFormName(param->mapId);
    // The form name is plain ASCII, so widening each character is enough. The zeroed buffer and
    // the bound of 31 characters keep it terminated.
    for (u32 i = 0; name[i] && i + 1 < 32; ++i) form[i] = (wchar)name[i];
    FrameApplyForm(dlg, form);
    if (m_state.portList) {
        const u32 list = FrameGetChild(dlg, GM_MAP_INFO_LIST_PORTS);
        // Zeroed so that a list without a selection reads as not selected, and the map chosen by
        // GmMapInfoCreate stays.
        CtlFrameListSelection selection{};
        FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &selection);
        // A location without a port of another world shows itself and cannot be travelled from.
        if (selection.selected) m_state.travel.mapId = selection.code;
        FrameEnable(FrameGetChild(dlg, GM_MAP_INFO_BTN_TRAVEL), GmMapInfoCanTravel(m_state) ? 1 : 0);
        if (!m_state.ports.Count()) {
            FrameShow(list, 0);
            LogPrintfA(2, "Map travel: location %u has no port of another world", param->mapId);
        }
    }
    // The first Refresh happens in here, so it must come after the children exist and the selected
    // map is settled. It also looks up the preferred region again for a map taken from the list.
    Select(m_state.travel.mapId);
    m_create = false;
    // Guild territory data can arrive after the dialog has opened; the message then leads to
    // another Refresh, which fills in the holder.
    FrameRegisterMessage(dlg, UI_MSG_GUILD_TERRITORIES_READY);
}

// With ports on offer, a map that is not among them is ignored without a refresh. Otherwise the
// record is written directly, since GmMapInfoSelectPort would refuse any map when the list is
// empty.
void GmMapInfo::Select(u32 mapId) {
    if (m_state.portList && m_state.ports.Count()) {
        if (!GmMapInfoSelectPort(&m_state, mapId, Preferred)) return;
    } else {
        m_state.travel.mapId = mapId;
        Preferred(mapId, &m_state.travel.territory, &m_state.travel.language);
        m_state.travel.district = 0;
    }
    Refresh();
}

// Pushes the state to the children without changing it, so it can be repeated whenever data
// arrives. The row is that of the selected map, which in a port list is the port and not the
// location the dialog was opened for.
void GmMapInfo::Refresh() {
    const u32 dlg = m_frameId;
    const ConstMissionClientData *row = GmMapGetRow(m_state.travel.mapId);
    const UiGuildTerritory *holder = Holder(row);
    // A guild hall has no district child, so the lookup may give 0.
    if (const u32 district = FrameGetChild(dlg, GM_MAP_INFO_DISTRICT)) {
        // The chooser is told the successor map, while the travel record keeps the map that was
        // selected.
        UiDistrict d{GmMapInfoDistrictMap(m_state.travel.mapId), (i32)m_state.travel.territory,
                     m_state.travel.language, (u32)m_state.travel.district};
        FrameSendMessage(district, UI_DISTRICT_MSG_SET, &d, nullptr);
    }
    FrameSendMessage(FrameGetChild(dlg, GM_MAP_INFO_IMG_THUMB), UI_MISSION_ICON_MSG_SET_MAP,
                     Value(m_state.travel.mapId), nullptr);
    CtlTextSetCodedText(FrameGetChild(dlg, GM_MAP_INFO_TXT_TITLE), TextEncodeId(row->nameText));
    TArray<TextCoded> desc;
    // Without a key the description stands alone. With one, it follows either the holder's lines
    // or the text for a location that nobody holds.
    if (GmMapRowHolderKey(row)) {
        if (holder) {
            // Each buffer is zeroed and one character longer than the field copied into it, so a
            // name of the full 32 or a tag of the full 6 characters still ends in a null.
            wchar name[33] = {}, tag[7] = {};
            for (u32 i = 0; i < 32; ++i) name[i] = holder->holderName[i];
            for (u32 i = 0; i < 6; ++i) tag[i] = holder->holderTag[i];
            const TextCoded *guild = TextEncode(TEXT_GUILD_NAME_TAG, {TextParamText(7, name), TextParamText(8, tag)});
            TextAppend(&desc, TEXT_HELD_BY, {TextParamCoded(10, guild)});
            TextAppendId(&desc, TEXT_JOIN);
            // Sides 0 and 1 have a faction name in the constant table; any other side must not be
            // looked up there and takes a fixed text.
            const u32 faction = holder->side < 2 ? ConstCharGetFactionName(holder->side) : TEXT_OTHER_FACTION;
            TextAppend(&desc, TEXT_FACTION,
                       {TextParamCoded(11, TextEncodeId(faction)), TextParamNumber(1, holder->holderValue2)});
        } else {
            TextAppendId(&desc, TEXT_NOT_HELD);
        }
        TextAppendId(&desc, TEXT_PARAGRAPH);
    }
    TextAppendId(&desc, row->descriptionText);
    CtlTextMlSetCodedText(FrameGetChild(dlg, GM_MAP_INFO_TXT_DESC), desc.Ptr());
    const u32 tabard = FrameGetChild(dlg, GM_MAP_INFO_TABARD);
    // Hiding the tabard matters on a change of selection: the frame would otherwise keep showing
    // the previous location's guild.
    FrameShow(tabard, holder ? 1 : 0);
    if (holder) {
        UiCtlTabardData t{0, (const u8 *)holder->holderTabard};
        FrameSendMessage(tabard, UI_TABARD_MSG_SET, &t, nullptr);
    }
}

void GmMapInfo::OnNotify(void *data) {
    const FrameNotifyData &n = *(const FrameNotifyData *)data;
    switch (n.childCode) {
    case GM_MAP_INFO_BTN_CANCEL:
        // The dialog's own frame is destroyed here, so nothing may use it afterwards and the
        // handler returns at once.
        if (n.notifyId == 6) FrameDestroy(m_frameId);
        return;
    case GM_MAP_INFO_BTN_TRAVEL:
        if (n.notifyId == 6) Travel();
        return;
    case GM_MAP_INFO_DISTRICT:
        // The choice is merely recorded, without a Refresh, as the chooser already shows it. The
        // map in the notice is not taken over.
        if (n.notifyId == UI_DISTRICT_NOTIFY_CHOSEN && n.value2) {
            const UiDistrict &d = *(const UiDistrict *)n.value2;
            GmMapInfoSetDistrict(&m_state, (u32)d.territory, d.language, (i32)d.instance);
        }
        return;
    case GM_MAP_INFO_LIST_PORTS:
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            if (!m_create) Select(n.value1);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2) {
            const CtlFrameListItemNote &item = *(const CtlFrameListItemNote *)n.value2;
            // The mouse record belongs to the item that sent it and is valid during this call
            // only, so it is read here and not kept.
            if (item.code == 8 && item.value2 && (((const FrameMouseMsg *)item.value2)->doubleClick & 1)) Travel();
        }
        return;
    }
}

// The anchor is stored in the parent's coordinates and converted at each paint, so the wedge still
// points at the location after the dialog has moved.
void GmMapInfo::OnPaint(void *data) {
    const FramePaintData &paint = *(const FramePaintData *)data;
    if (!(paint.layers & 1)) return;
    const FrameVec2 p = FrameMapPoint(FrameGetParent(m_frameId), {m_state.anchorX, m_state.anchorY}, m_frameId);
    // The client rectangle's y0 is passed as the bottom and y1 as the top, matching the upward y
    // that the wedge function expects.
    const GmMapInfoWedge wedge =
        GmMapInfoWedgeOf(p.x, p.y, paint.client.x0, paint.client.y0, paint.client.x1, paint.client.y1);
    // An anchor inside the inset box gives no triangle, and there is nothing to build.
    if (!wedge.indexCount) return;
    // All four vertices are handed over even when one triangle uses just three of them; the index
    // count decides what is drawn.
    HGrGeoset geoset = GrGeosetCreate(4, WEDGE_FVF, &wedge.vertices[0][0], wedge.indexCount, wedge.indices, 0);
    HGrTexture texture = GrTextureCreateSolidColor(WEDGE_COLOR);
    const u32 op = GR_TEXOP_BLEND_ALPHA, argument = 410;
    const i32 transform = -1;
    // If the texture could not be made, the material stays null and the model is skipped, leaving
    // the dialog without its wedge.
    HGrMaterial material =
        texture ? GrMaterialCreate(1, &texture, &op, &argument, nullptr, &transform, 992, 0) : nullptr;
    HandleCloseSafe(texture);
    HGrModel model = nullptr;
    if (geoset && material) {
        const void *geometry[1] = {geoset};
        model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    }
    // Both handles are closed before the model is tested, so the early return leaves neither open.
    HandleCloseSafe(material);
    HandleCloseSafe(geoset);
    if (!model) return;
    // The vertices are already in the dialog's coordinates, so the model gets an identity world
    // transform. The push and pop keep the caller's transform intact.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    FrameAddModels(m_frameId, 1, &model, CONTENT_LAYER);
    HandleClose(model);
}

} // namespace

void GmMapInfoSetDistrictProc(FrameProc proc) {
    s_districtProc = proc;
}

i32 GmMapInfoProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // The style bits are added to those the creator asked for, not put in their place.
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlDlgProc;
        *base.styles |= 0x28;
        return 0;
    }
    // The record is copied out, so the parent has to ask while the dialog still exists; the copy
    // stays valid after the dialog is destroyed.
    case GM_MAP_INFO_MSG_GET_TRAVEL: {
        ASSERTMSG(out, "travelDestination");
        *(GmMapInfoTravel *)out = UiCtlInstanceFromMsg<GmMapInfo>(hdr)->m_state.travel;
        return 0;
    }
    case UI_MSG_GUILD_TERRITORIES_READY: UiCtlInstanceFromMsg<GmMapInfo>(hdr)->Refresh(); return 0;
    }
    return UiCtlInstanceFrameProc<GmMapInfo>(hdr, data, out);
}

i32 GmMapInfoTabardProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlTabardProc; return 0;
    // Paints the backing art, then falls through to the base procedure, which handles the same
    // paint message for the tabard itself. The insets below are answered here and do not reach the
    // base.
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1) FrameAddArtGrid(hdr.frameId, paint.frame, UiArtFile(TABARD_ART), {32, 32}, 7, 0, 0, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS: {
        FrameInsets &insets = *(FrameInsets *)out;
        insets = {8, 5, 8, 8};
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// A port in the dialog's list: its name over a selection highlight; a click selects it, a double click
// travels (the item's notification 8 carries the mouse record).
i32 GmMapInfoPortProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 item = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The create parameter is the text id itself stored in a pointer, so it is read as a
        // pointer and narrowed back to a number.
        const u32 nameText = (u32)(unsigned_ptr) * (void *const *)data;
        const u32 highlight = FrameCreate(item, 0, PORT_ITEM_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr);
        FrameSetLayer(highlight, -1);
        const u32 name = FrameCreate(item, 0x300, PORT_ITEM_NAME, CtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(name, TextEncodeId(nameText));
        // Both children give up the mouse so that a click anywhere on the row reaches the item,
        // whose handler below does the notifying.
        for (u32 child : {highlight, name}) FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        // A local copy is passed on by address, so a receiver may use it only until the
        // notification returns. Buttons other than 0 are consumed without any notice.
        FrameMouseMsg mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0) return 0;
        // Notification 7 goes out before 8, so that the clicked port is selected before a double
        // click asks to travel to it.
        FrameNotifyParent(item, 7, 0, 0);
        FrameNotifyParent(item, 8, 0, (unsigned_ptr)&mouse);
        return 0;
    }
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
    case CTL_FRAMELIST_ITEM_MSG_SELECT:
        FrameSendMessage(FrameGetChild(item, PORT_ITEM_HIGHLIGHT), GM_CTL_SELECTION_MSG_SELECTED,
                         Value(hdr.msgId == CTL_FRAMELIST_ITEM_MSG_SELECT), nullptr);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(item, PORT_ITEM_HIGHLIGHT), {0, 0}, {size.clientWidth, size.clientHeight});
        // The name keeps 4 units free on each side: an item 200 wide places it at 4 with a width
        // of 192. The measure step below must subtract the same 8, or the height would be worked
        // out for a different wrapping width.
        FrameSetPosition(FrameGetChild(item, PORT_ITEM_NAME), {4, 0}, {size.clientWidth - 8, size.clientHeight});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // The item takes the full width on offer, and its height follows the name: a name 16 high
        // gives an item 20 high.
        const FrameVec2 name = FrameMeasure(FrameGetChild(item, PORT_ITEM_NAME), {m.availWidth - 8, 0});
        *m.size = {m.availWidth, name.y + 4};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
