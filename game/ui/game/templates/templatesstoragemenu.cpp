// The template storage menu: a small button that panels editing a build host (the skill deck builder, the
// equipment panel's "SaveLoad") for one template type and one agent. It drops down load, save, manage and
// code entries; choosing one only asks the game view to open that dialog. Its entries are made anew each
// time it opens, so they follow the dialogs open at that moment.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlframelist.h"
#include "engine/gr/img/imgfmt.h"
#include "game/mission/account/accttemplstore.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"

namespace {

// These values double as indexes into s_entries, so the table must keep the same order.
enum : u32 { ENTRY_CODE = 0, ENTRY_LOAD = 1, ENTRY_MANAGE = 2, ENTRY_SAVE = 3 };
// Dialog kinds travel inside the query and opened messages as plain numbers, so the dialogs that
// answer or announce themselves must use the same values.
enum : u32 {
    DIALOG_CODE_EQUIP = 0,
    DIALOG_CODE_SKILL = 1,
    DIALOG_LOAD_EQUIP = 2,
    DIALOG_LOAD_SKILL = 3,
    DIALOG_MANAGE = 4,
    DIALOG_SAVE_EQUIP = 5,
    DIALOG_SAVE_SKILL = 6,
};
// One past the last real type, meaning that no build type has been set.
constexpr u32 TYPE_NONE = ACCOUNT_TEMPLATE_TYPES;
constexpr u32 STORAGE_ICONS = 5;
constexpr u32 DROP_STYLES = 0x280;
constexpr u32 CHILD_DROP = 0;
// The art: two backgrounds of 24 x 24 in 64 x 32, ten icons of 24 x 24 in 128 x 64 (a normal and a
// highlighted one each), one highlight of 32 x 32.
constexpr u32 ART_BACKGROUND = 151346, ART_ICONS = 151348, ART_HIGHLIGHT = 151350;

// The toggles' art parameters: the icon of each entry, and the button's.
const u32 s_icons[STORAGE_ICONS] = {0, 1, 2, 3, 4};
// icon is an index into s_icons, whose element's address is handed to the draw procedure.
struct EntryDesc {
    u32 id, text, icon;
};
const EntryDesc s_entries[] = {
    {ENTRY_CODE, 59953, 4}, {ENTRY_LOAD, 54455, 1}, {ENTRY_MANAGE, 54456, 3}, {ENTRY_SAVE, 54457, 2}};

// Shared by every toggle of the draw class: made when the class is registered and closed when it
// is unregistered, not per button.
HFrameImageList sm_backgroundImageList, sm_iconImageList, sm_highlightImageList;

// State of one menu, owned by its frame from the create to the destroy message.
struct Menu {
    u32 frameId;
    // Zero when there is no agent, in which case the load and save entries are left out.
    u32 agentId;
    u32 templateType;
};

// The dialog kind whose being shown disables an entry.
u32 DialogOf(u32 entry, u32 type) {
    // The type matters for load and save; the code and manage entries each map to one kind for
    // both types.
    switch (entry) {
    case ENTRY_CODE: return DIALOG_CODE_EQUIP;
    case ENTRY_LOAD: return type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? DIALOG_LOAD_EQUIP : DIALOG_LOAD_SKILL;
    case ENTRY_MANAGE: return DIALOG_MANAGE;
    case ENTRY_SAVE: return type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? DIALOG_SAVE_EQUIP : DIALOG_SAVE_SKILL;
    }
    FATAL("No valid case for switch variable 'entryId'");
}

// Asks all frames whether a dialog of this kind is open. One that is writes a nonzero value to
// shown; with no answer it stays 0.
bool DialogShown(u32 kind) {
    u32 shown = 0;
    FrameBroadcastMessage(UI_MSG_QUERY_TEMPLATES_DIALOG, (void *)(unsigned_ptr)kind, &shown);
    return shown != 0;
}

// Adds one entry, greyed out when its dialog is already open. The state is worked out at this
// moment and is not updated while the menu stays down.
void AddEntry(const Menu *m, u32 drop, u32 entry) {
    const EntryDesc &e = s_entries[entry];
    bool enabled = !DialogShown(DialogOf(entry, m->templateType));
    // Loading a template is also disabled while the current map is of the game kind.
    if (entry == ENTRY_LOAD && g_missionCliSeam.Get()->missionCliGetMap() == MISSION_MAP_GAME) enabled = false;
    const UiCtlDropMenuEntry item{
        e.id, {nullptr, TemplatesStorageMenuDrawProc, (void *)&s_icons[e.icon], TextEncodeId(e.text)}};
    FrameSendMessage(drop, enabled ? UI_DROP_MENU_MSG_ADD : UI_DROP_MENU_MSG_ADD_DISABLED, (void *)&item, nullptr);
}

// Builds the entries each time the drop menu asks for them. Without a type there is just manage;
// with a type but no agent, manage and code; with both, all four.
void Fill(const Menu *m, u32 drop) {
    // The type's templates are loaded from the store as the menu opens, before a dialog can be
    // chosen.
    if (m->templateType != TYPE_NONE) AccountCliTemplateLoad(m->templateType);
    if (m->templateType == TYPE_NONE) {
        AddEntry(m, drop, ENTRY_MANAGE);
        return;
    }
    if (m->agentId) {
        AddEntry(m, drop, ENTRY_LOAD);
        AddEntry(m, drop, ENTRY_SAVE);
    }
    AddEntry(m, drop, ENTRY_MANAGE);
    AddEntry(m, drop, ENTRY_CODE);
}

// Turns the chosen entry into an open request. The messages live on the stack, so a receiver must
// copy what it wants to keep after the broadcast.
void Choose(const Menu *m, u32 entry) {
    switch (entry) {
    case ENTRY_CODE: {
        UiMsgOpenTemplatesCode msg{m->agentId, m->templateType, u"", u""};
        FrameBroadcastMessage(UI_MSG_OPEN_TEMPLATES_CODE, &msg, nullptr);
        return;
    }
    case ENTRY_LOAD: {
        UiMsgOpenTemplates msg{m->templateType, m->agentId};
        FrameBroadcastMessage(UI_MSG_OPEN_TEMPLATES_LOAD, &msg, nullptr);
        return;
    }
    case ENTRY_MANAGE: {
        // Manage works on stored templates and not on a build, so it gets agent 0.
        UiMsgOpenTemplates msg{m->templateType, 0};
        FrameBroadcastMessage(UI_MSG_OPEN_TEMPLATES_MANAGE, &msg, nullptr);
        return;
    }
    case ENTRY_SAVE: {
        // Zeroed so that no ready build goes along: the save dialog then takes the build from the
        // agent, which Fill guarantees is nonzero when it offers this entry.
        UiMsgOpenTemplatesSave msg{};
        msg.templateType = m->templateType;
        msg.agentId = m->agentId;
        FrameBroadcastMessage(UI_MSG_OPEN_TEMPLATES_SAVE, &msg, nullptr);
        return;
    }
    }
    FATAL("No valid case for switch variable 'entryId'");
}

// Empties the drop menu; its next opening runs Fill again with the current agent, type and
// dialogs.
void Close(const Menu *m) {
    FrameSendMessage(FrameGetChild(m->frameId, CHILD_DROP), UI_DROP_MENU_MSG_CLEAR, nullptr, nullptr);
}

// Whether an opened dialog concerns the menu's type.
bool Concerns(const Menu *m, u32 msgId, const void *data) {
    switch (msgId) {
    case UI_MSG_OPEN_TEMPLATES_DIALOG: {
        // The kind is carried in the pointer value itself and must not be dereferenced.
        const u32 kind = (u32)(unsigned_ptr)data;
        if (kind == DIALOG_MANAGE) return true;
        if (kind == DIALOG_CODE_SKILL || kind == DIALOG_LOAD_SKILL || kind == DIALOG_SAVE_SKILL)
            return m->templateType == ACCOUNT_TEMPLATE_TYPE_SKILL;
        if (kind == DIALOG_CODE_EQUIP || kind == DIALOG_LOAD_EQUIP || kind == DIALOG_SAVE_EQUIP)
            return m->templateType == ACCOUNT_TEMPLATE_TYPE_EQUIP;
        return false;
    }
    case UI_MSG_OPEN_TEMPLATES_LOAD:
    // Reads the first word of either message as the template type, so that field must stay first
    // in both structs.
    case UI_MSG_OPEN_TEMPLATES_SAVE: return data && *(const u32 *)data == m->templateType;
    // This message begins with the agent, so the type is read through its own struct.
    case UI_MSG_OPEN_TEMPLATES_CODE: return data && ((const UiMsgOpenTemplatesCode *)data)->templateType == m->templateType;
    case UI_MSG_OPEN_TEMPLATES_MANAGE: return true;
    }
    return false;
}

} // namespace

i32 TemplatesStorageMenuProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Null while the create message is handled, which is the case that allocates the state.
    Menu *m = hdr.param ? (Menu *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        m = new Menu{hdr.frameId, 0, TYPE_NONE};
        *hdr.param = m;
        // Icon 0 is the button's own; the entries use 1 to 4.
        UiCtlDropMenuParam param{TemplatesStorageMenuDrawProc, (void *)&s_icons[0]};
        FrameCreate(hdr.frameId, DROP_STYLES, CHILD_DROP, UiCtlDropMenuProc, &param, nullptr);
        // The same five messages are judged by Concerns and listed in the switch below; a new one
        // has to be added in all three places.
        for (u32 msg : {UI_MSG_OPEN_TEMPLATES_DIALOG, UI_MSG_OPEN_TEMPLATES_LOAD, UI_MSG_OPEN_TEMPLATES_SAVE,
                        UI_MSG_OPEN_TEMPLATES_CODE, UI_MSG_OPEN_TEMPLATES_MANAGE})
            FrameRegisterMessage(hdr.frameId, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete m;
        *hdr.param = nullptr;
        return 0;
    case TEMPLATES_MENU_MSG_AGENT: {
        const u32 agent = (u32)(unsigned_ptr)data;
        // Panels may send the same agent again, and this keeps an open menu from being closed for
        // nothing.
        if (agent == m->agentId) return 0;
        m->agentId = agent;
        Close(m);
        return 0;
    }
    case TEMPLATES_MENU_MSG_TYPE: {
        const u32 type = (u32)(unsigned_ptr)data;
        // TYPE_NONE is accepted, which reduces the menu to its manage entry.
        ASSERTMSG(type <= TYPE_NONE, "templateType <= ACCOUNT_TEMPLATE_TYPES");
        if (type == m->templateType) return 0;
        m->templateType = type;
        Close(m);
        return 0;
    }
    case UI_MSG_OPEN_TEMPLATES_DIALOG:
    case UI_MSG_OPEN_TEMPLATES_LOAD:
    case UI_MSG_OPEN_TEMPLATES_SAVE:
    case UI_MSG_OPEN_TEMPLATES_CODE:
    case UI_MSG_OPEN_TEMPLATES_MANAGE:
        // An opening dialog changes which entries are enabled, so a menu that is down is emptied
        // instead of showing stale ones.
        if (Concerns(m, hdr.msgId, data)) Close(m);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode != CHILD_DROP) return 0;
        // childId is the frame that takes the entries, and value1 of the chosen notice is the
        // entry id given in AddEntry.
        if (n.notifyId == UI_DROP_MENU_NOTIFY_FILL) Fill(m, n.childId);
        if (n.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN) Choose(m, n.value1);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = FrameMeasure(FrameGetChild(hdr.frameId, CHILD_DROP), {measure.availWidth, measure.availHeight});
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(hdr.frameId, CHILD_DROP), {0, 0}, {size.clientWidth, size.clientHeight});
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// Draws the button and its entries on top of the toggle button class: this code supplies art and
// size, and every message it does not finish goes on to the base procedure.
i32 TemplatesStorageMenuDrawProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlToggleBtnProc; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // A second registration without an unregister between would overwrite the open handles and
        // leak them.
        ASSERTMSG(!sm_backgroundImageList, "!sm_backgroundImageList");
        sm_backgroundImageList =
            FrameImageListCreateFromArt(19, 7, 18, {24, 24}, {64, 32}, UiArtFile(ART_BACKGROUND), 2);
        sm_iconImageList = FrameImageListCreateFromArt(19, 7, 18, {24, 24}, {128, 64}, UiArtFile(ART_ICONS), 10);
        sm_highlightImageList =
            FrameImageListCreateFromArt(21, 14, 0x100000, {32, 32}, {32, 32}, UiArtFile(ART_HIGHLIGHT), 1);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(sm_backgroundImageList);
        HandleCloseSafe(sm_iconImageList);
        HandleCloseSafe(sm_highlightImageList);
        // Cleared after closing, so that a later registration passes its assert.
        sm_backgroundImageList = sm_iconImageList = sm_highlightImageList = nullptr;
        return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        HGrModel *model = (HGrModel *)add.model;
        switch (add.kind) {
        case 1: FrameAddImage(hdr.frameId, add.rect, sm_backgroundImageList, 1, add.layer, model); return 1;
        case 2: FrameAddImage(hdr.frameId, add.rect, sm_backgroundImageList, 0, add.layer, model); return 1;
        case 3: FrameAddImage(hdr.frameId, add.rect, sm_highlightImageList, 0, add.layer, model); return 1;
        case 4:
        case 5: {
            const u32 icon = add.value;
            // Five icons with two pictures each fill the ten images of the list, so the highest
            // index used is 4 * 2 + 1 = 9.
            ASSERTMSG(icon < STORAGE_ICONS, "icon < STORAGE_ICONS");
            // Icon 2 draws image 5 for kind 4 and image 4 for kind 5.
            FrameAddImage(hdr.frameId, add.rect, sm_iconImageList, icon * 2 + (add.kind == 4 ? 1 : 0), add.layer,
                          model);
            return 1;
        }
        }
        break;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {23, 23}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
