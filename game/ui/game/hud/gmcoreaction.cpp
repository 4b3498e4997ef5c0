/*
 * Works out which world actions fit a target, performs the chosen one, and runs the control whose
 * drop-down menu offers them. The control keeps one Control record behind its frame parameter from
 * create to destroy; the set messages store a target there and clear the menu. When the menu asks
 * to be filled, GmCoreActionListActions turns the target into action codes, and a chosen code
 * travels back through OnChosen to GmCoreActionPerform, which issues the command. World actions
 * are plain numbers in the logic, bits in a set, and shifted by CORE_ACTION_WORLD_FIRST in menu
 * codes, so the three forms must stay in step.
 */
#include "game/ui/game/hud/gmcoreaction.h"

#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "game/seam/agentseam.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/hud/gmwalk.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 TEXT_NO_ACTIONS = 38889;
constexpr u32 ITEM_FLAG_ATTACK = 1u << 25; // the weapon can attack
constexpr u32 MENU_STYLES = 0x80;
constexpr u32 NAME_CHARS = 20;
// The order of the actions that follow the default. Each world action must appear here, because
// the listing loop asserts when it runs out of entries with bits still set.
constexpr u32 DISPLAY_ORDER[] = {0, 3, 5, 1, 2, 4};

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}
const UiAvProcs &Av() {
    return *g_uiAvSeam.Get();
}

bool InOutpost() {
    return g_missionCliSeam.Get()->missionCliGetMap() == MISSION_MAP_OUTPOST;
}

bool IsCharacter(u32 agentId) {
    return Av().avGetAgentKind(agentId) == AGENT_KIND_CHARACTER;
}

bool IsNpcView(u32 agentId) {
    return (Av().avGetCharFlags(agentId) & CHAR_VIEW_FLAG_NPC) != 0;
}

// The world actions offered for a target, as a bit set.
u32 OfferedActions(u32 targetAgentId) {
    // Bit n stands for world action n, so a gadget yields 0x22, actions 1 and 5. Bit 1 is part of
    // every result.
    const u32 kind = Av().avGetAgentKind(targetAgentId);
    if (kind != AGENT_KIND_CHARACTER) {
        if (kind == AGENT_KIND_GADGET) return (1u << 1) | (1u << 5);
        if (kind == AGENT_KIND_ITEM) return (1u << 1) | (1u << 3);
        return 1u << 1;
    }
    u32 set = 1u << 1;
    const u32 allegiance = Av().avGetAllegiance(targetAgentId);
    // A character seen as an NPC skips this block and keeps action 1, plus action 4 if the test
    // below adds it.
    if (!IsNpcView(targetAgentId) && allegiance >= 1 && allegiance <= 6) {
        if (allegiance == 2 || allegiance == 3) {
            if (GmCoreActionCanAttack()) set |= 1u << 0;
        } else if (allegiance == 6) {
            set |= 1u << 2;
        } else if (InOutpost() && Av().avIsCharHenchman(targetAgentId)) {
            set |= 1u << 2;
        }
    }
    // Stands outside the NPC test on purpose of its condition alone: a nonzero player number and
    // an allegiance other than 3. A non-NPC of allegiance 6 with a player number ends with bits 1,
    // 2 and 4, 0x16.
    if (Av().avGetPlayerNumber(targetAgentId) && allegiance != 3) set |= 1u << 4;
    return set;
}

// ---- The control.

struct Control {
    u32 frameId;
    // The agent, the name and the two values are alternative targets: a set message clears all of
    // them before it stores its own. The menu works from agentId alone, and 0 there means there is
    // nothing to act on.
    u32 agentId;
    // Room for 19 characters and the terminator, as the set message asserts.
    wchar name[NAME_CHARS];
    unsigned_ptr value1, value2;
};

Control *Record(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (Control *)*hdr.param;
}

void ClearTarget(Control *c) {
    c->agentId = 0;
    c->name[0] = 0;
    c->value1 = c->value2 = 0;
}

// Empties the menu without refilling it here. The entries are built when the menu sends its fill
// notification, from the target held at that moment.
void Refresh(Control *c) {
    if (const u32 menu = FrameGetChild(c->frameId, GM_CORE_ACTION_CHILD_MENU))
        FrameSendMessage(menu, UI_DROP_MENU_MSG_CLEAR, nullptr, nullptr);
}

u32 MenuText(u32 code, u32 agentId) {
    switch (code) {
    case CORE_ACTION_CALL_TARGET: return 38888;
    case 24: return 38887;
    // Action 1 has two texts, split by the same test that GmCoreActionPerform uses to choose
    // between a command to a character and a walk to a point.
    case 25: return IsCharacter(agentId) && !IsNpcView(agentId) ? 38890 : 38891;
    case 26: return 38892;
    case 27: return 38893;
    case 28: return 38894;
    case 29: return 38895;
    }
    ASSERTMSG(false, "");
    return TEXT_NO_ACTIONS;
}

void FillMenu(Control *c, u32 menu) {
    // The list writes at most six world actions and the call, well within this array.
    u32 actions[CORE_ACTIONS];
    const u32 count = GmCoreActionListActions(c->agentId, actions);
    for (u32 i = 0; i < count; ++i) {
        const UiCtlDropMenuEntry entry{
            actions[i],
            {nullptr, UiCtlToggleBtnProc, nullptr, TextEncodeId(MenuText(actions[i], c->agentId))}};
        FrameSendMessage(menu, UI_DROP_MENU_MSG_ADD, (void *)&entry, nullptr);
    }
    // Zero entries come from an empty or invalid target or from an observer; otherwise the call to
    // the party is there at least.
    if (!count) {
        const UiCtlDropMenuEntry entry{CORE_ACTION_NONE,
                                       {nullptr, nullptr, nullptr, TextEncodeId(TEXT_NO_ACTIONS)}};
        FrameSendMessage(menu, UI_DROP_MENU_MSG_ADD_DISABLED, (void *)&entry, nullptr);
    }
}

void OnChosen(Control *c, u32 code) {
    if (code == CORE_ACTION_CALL_TARGET) {
        // The character data test comes first, so the view flags are read only for agents that
        // have such data.
        const u32 kind =
            Av().avHasCharData(c->agentId) && IsNpcView(c->agentId) ? CALL_KIND_CHARACTER : CALL_KIND_TARGET;
        Char().charCliSendTargetCall(kind, c->agentId);
        return;
    }
    if (code >= CORE_ACTION_WORLD_FIRST && code < CORE_ACTION_WORLD_TERM) {
        ASSERTMSG(Av().avValidate(c->agentId), "AvValidate(m_target.agentId)");
        // Code 24 becomes action 0 and code 29 action 5. The last argument marks this as no double
        // click, so a held call key still counts.
        GmCoreActionPerform(code - CORE_ACTION_WORLD_FIRST, c->agentId, 0);
        return;
    }
    ASSERTMSG(code < CORE_ACTIONS, "action < CORE_ACTIONS");
    // The menu's "no actions" entry is disabled; any other code is not this control's.
    ASSERTMSG(code == CORE_ACTION_NONE, "");
}

// Indexed by content kind minus 1, so kinds 1 to 5 have a colour.
const u32 CONTENT_COLORS[] = {0xff404040, 0xff808080, 0x80ffffff, 0x808080ff, 0x8080ff80};

} // namespace

bool GmCoreActionCanAttack() {
    const UiItemCliProcs &items = *g_uiItemCliSeam.Get();
    const u32 weapon = items.itemCliInventoryGetEquipped(items.itemCliGetPlayerInventoryId(), 0, nullptr);
    // A carried bundle rules out attacking whatever weapon is equipped.
    if (!weapon || Char().charCliAgentGetBundle(Char().charCliAgentGetControlled())) return false;
    const UiItemData *data = items.itemCliGetData(weapon);
    return data && (data->flags & ITEM_FLAG_ATTACK);
}

// Repeats the kind and allegiance tests of OfferedActions. Change both together: a default whose
// bit is not offered loses its place at the top of the menu.
u32 GmCoreActionGetDefault(u32 targetAgentId) {
    ASSERTMSG(Av().avValidate(targetAgentId), "AvValidate(targetAgentId)");
    const u32 kind = Av().avGetAgentKind(targetAgentId);
    if (kind != AGENT_KIND_CHARACTER) {
        if (kind == AGENT_KIND_GADGET) return 5;
        if (kind == AGENT_KIND_ITEM) return 3;
        return WORLD_ACTION_NONE;
    }
    if (IsNpcView(targetAgentId)) return 1;
    const u32 allegiance = Av().avGetAllegiance(targetAgentId);
    if (allegiance < 1 || allegiance > 6) return WORLD_ACTION_NONE;
    // Without a usable weapon the default falls back to action 1, which is offered for every
    // target.
    if (allegiance == 2 || allegiance == 3) return GmCoreActionCanAttack() ? 0 : 1;
    if (allegiance == 6) return 2;
    return InOutpost() && Av().avIsCharHenchman(targetAgentId) ? 2 : 1;
}

void GmCoreActionPerform(u32 action, u32 targetAgentId, u32 doubleClick) {
    ASSERTMSG(action < WORLD_ACTIONS, "action < WORLD_ACTIONS");
    ASSERTMSG(Av().avValidate(targetAgentId), "AvValidate(targetAgentId)");
    // A double click never calls the target. Actions 0, 2, 3 and 5 carry the flag in their
    // command, action 1 sends a call of its own, and action 4 ignores it.
    const u32 call = !doubleClick && GmChatIsCallKeyDown() ? 1 : 0;
    switch (action) {
    case 0:
        Char().charCliSendCoreAction36(targetAgentId, call);
        if (targetAgentId == Av().avGetAutoTarget()) Av().avSelectAgent(targetAgentId);
        break;
    case 1:
        if (!IsCharacter(targetAgentId) || IsNpcView(targetAgentId)) {
            // The position is read once, so the walk goes to where the target stands now.
            MapPoint at{};
            g_gameAgentSeam.Get()->agentGetPosition(&at, targetAgentId);
            GmWalkToPoint({at.x, at.y, (i32)at.plane, 0});
        } else {
            Char().charCliSendCoreAction49(targetAgentId);
        }
        if (call) Char().charCliSendTargetCall(CORE_ACTION_CALL_TARGET, targetAgentId);
        break;
    case 2: Char().charCliSendCoreAction55(targetAgentId, call); break;
    case 3: Char().charCliSendCoreAction61(targetAgentId, call); break;
    case 4: {
        u32 agent = targetAgentId;
        FrameBroadcastMessage(UI_MSG_CORE_ACTION, &agent, nullptr);
        break;
    }
    case 5: Char().charCliSendCoreAction79(targetAgentId, call); break;
    }
}

u32 GmCoreActionListActions(u32 targetAgentId, u32 *actionsList) {
    ASSERTMSG(actionsList, "actionsList");
    u32 count = 0;
    // These cases leave the list untouched; past this point at least the call is written.
    if (!targetAgentId || !Av().avValidate(targetAgentId) || g_missionCliSeam.Get()->missionCliIsObserver())
        return 0;
    const u32 controlled = Char().charCliAgentGetControlled();
    // The player's own agent, or a controlled character seen as an NPC, gets no world actions,
    // just the call.
    if (targetAgentId != controlled && !IsNpcView(controlled)) {
        u32 offered = OfferedActions(targetAgentId);
        const u32 preferred = GmCoreActionGetDefault(targetAgentId);
        // The range check keeps WORLD_ACTION_NONE out of the bit test. For a gadget the set is
        // 0x22 and the default 5: code 29 is written first, the loop adds 25, and the call makes
        // the list 29, 25, 3.
        if (preferred < WORLD_ACTIONS && (offered & (1u << preferred))) {
            actionsList[count++] = CORE_ACTION_WORLD_FIRST + preferred;
            // Clearing the bit keeps the default from being listed a second time.
            offered &= ~(1u << preferred);
        }
        for (u32 index = 0; offered; ++index) {
            ASSERTMSG(index != arrsize(DISPLAY_ORDER), "displayOrderIndex != arrsize(displayOrder)");
            const u32 action = DISPLAY_ORDER[index];
            if (!(offered & (1u << action))) continue;
            offered &= ~(1u << action);
            ASSERTMSG(action < (CORE_ACTION_WORLD_TERM - CORE_ACTION_WORLD_FIRST),
                      "action < (CORE_ACTION_WORLD_TERM - CORE_ACTION_WORLD_FIRST)");
            actionsList[count++] = CORE_ACTION_WORLD_FIRST + action;
        }
    }
    actionsList[count++] = CORE_ACTION_CALL_TARGET;
    return count;
}

i32 GmCoreActionProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlToggleBtnProc; return 0;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        Control *c = new Control{hdr.frameId, 0, {0}, 0, 0};
        *hdr.param = c;
        // The menu opens from a toggle button of its own over the control.
        UiCtlDropMenuParam param{UiCtlToggleBtnProc, nullptr};
        FrameCreate(hdr.frameId, MENU_STYLES, GM_CORE_ACTION_CHILD_MENU, UiCtlDropMenuProc, &param, nullptr);
        // Leaves the switch so that the toggle button base also handles the create message.
        break;
    }
    case FRAME_MSG_DESTROY: {
        // The base procedure runs while the record still exists; its result is kept because the
        // record is deleted before the return.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        delete (Control *)*hdr.param;
        *hdr.param = nullptr;
        return result;
    }
    case GM_CORE_ACTION_MSG_SET_AGENT: {
        Control *c = Record(hdr);
        // The pointer argument carries the agent id itself, not an address.
        const u32 agent = (u32)(unsigned_ptr)data;
        if (agent) ASSERTMSG(Av().avValidate(agent), "AvValidate(agentId)");
        ClearTarget(c);
        c->agentId = agent;
        Refresh(c);
        return 0;
    }
    case GM_CORE_ACTION_MSG_SET_NAME: {
        Control *c = Record(hdr);
        const wchar *name = data ? (const wchar *)data : u"";
        ASSERTMSG(StrLen(name) < arrsize(c->name), "StrLen(decodedName) < arrsize(m_target.decodedName)");
        // An unchanged name returns early and leaves the menu as it is.
        if (!StrCmp(name, c->name)) return 0;
        // Must come before the copy, since clearing the target also empties the name.
        ClearTarget(c);
        StrCopy(c->name, name, arrsize(c->name));
        Refresh(c);
        return 0;
    }
    case GM_CORE_ACTION_MSG_SET_VALUE1:
    case GM_CORE_ACTION_MSG_SET_VALUE2: {
        Control *c = Record(hdr);
        ClearTarget(c);
        (hdr.msgId == GM_CORE_ACTION_MSG_SET_VALUE1 ? c->value1 : c->value2) = (unsigned_ptr)data;
        Refresh(c);
        return 0;
    }
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        // Other kinds add nothing, yet the answer is still 1, so the base button does not add its
        // own content.
        if (add.kind < 1 || add.kind > arrsize(CONTENT_COLORS)) return 1;
        HGrMaterial material = GrMaterialCreateSolidColor(CONTENT_COLORS[add.kind - 1]);
        FrameAddTexture(hdr.frameId, add.rect, material, {1, 1}, {0, 0}, add.layer, (HGrModel *)add.model);
        HandleClose(material);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // The control takes the size of its menu; without the menu the size is left as it came.
        if (const u32 menu = FrameGetChild(hdr.frameId, GM_CORE_ACTION_CHILD_MENU))
            *measure.size = FrameMeasure(menu, {measure.availWidth, measure.availHeight});
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        // Notifications from other children, and other kinds from the menu, go on to the base
        // procedure.
        if (notify.childCode != GM_CORE_ACTION_CHILD_MENU) break;
        if (notify.notifyId == UI_DROP_MENU_NOTIFY_FILL) {
            FillMenu(Record(hdr), notify.childId);
            return 0;
        }
        if (notify.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN) {
            OnChosen(Record(hdr), notify.value1);
            return 0;
        }
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
