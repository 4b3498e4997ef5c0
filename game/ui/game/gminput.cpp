// The game view's input: keys, the game master's keys, mouse, wheel, drag and drop; acting on agents,
// selection, the start menu's items, the party window and the item prompts.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/gr/grtrans.h"
#include "engine/agent/agapi.h"
#include "engine/gr/grdev.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "engine/map/path/pathmap.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postproc.h"
#include "game/agentview/avapi.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclihero.h"
#include "game/char/cli/chclireq.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/mission/cli/mscliapi.h"
#include "game/party/cli/pycliparty.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/dialog/dlgdevsound.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmviewint.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/uiboxes.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/world/chat/ctchatedit.h"
#include "game/world/cinematic/cicliapi.h"

#include <cmath>

namespace {

// Class messages of the panels the input drives; the panels above the view name them the same.
constexpr u32 COMPASS_MSG_FLAG_KEY = 74;       // the compass: a flag key, data the flag 0..7 or 8
constexpr u32 INVENTORY_MSG_OPEN_BAG = 72;     // the inventory: open a bag, data its index
constexpr u32 PT_FRAME_MSG_BLOCK_ENTER = 73;   // the party window: entering is blocked while a mission is chosen
constexpr u32 TRADE_MSG_IS_TRADING = 71;       // the trade window: out u32, a trade is under way
constexpr u32 SPLIT_MSG_SET_PLACE = 71;        // the split dialog: data const u32[2] {bag, slot}

constexpr u32 UI_MSG_GAME_VIEW_READY = 0x1000016C;
constexpr u32 UI_MSG_LOGOUT_REQUEST = 0x1000016D;
constexpr u32 UI_MSG_TOGGLE_AGENT_COMMANDER = 0x10000199;
constexpr u32 UI_MSG_TOGGLE_PET_COMMANDER = 0x100001AF;
// The template dialogs' messages: close the dialog of a kind, whether it is shown, open load, manage, save.
constexpr u32 UI_MSG_OPEN_TEMPLATES_DIALOG = 0x100001B4;
constexpr u32 UI_MSG_QUERY_TEMPLATES_DIALOG = 0x100001B5;
constexpr u32 UI_MSG_OPEN_TEMPLATES_LOAD = 0x100001B6;
constexpr u32 UI_MSG_OPEN_TEMPLATES_MANAGE = 0x100001B7;
constexpr u32 UI_MSG_OPEN_TEMPLATES_SAVE = 0x100001B8;
// The record of the open messages: the template type, the agent, and the save dialog's inline template
// (unused with an agent).
struct TemplatesRecord {
    u32 templateType;
    u32 agentId;
    // Zeroed by Templates before sending; only the type and agent are filled there.
    u32 data[50];
};

// Game key codes.
enum : u32 {
    // Codes named by a first and a last value are tested as ranges in OnKey and turned into an
    // index by subtraction, so the codes between them must stay consecutive. For example 129..132
    // become weapon sets 0..3.
    KEY_INTERACT = 128,
    KEY_WEAPON_SET1 = 129,
    KEY_WEAPON_SET4 = 132,
    KEY_CLOSE_DIALOGS = 133,
    KEY_WEAPON_CYCLE = 134,
    KEY_CHAT = 136,
    KEY_HIGHLIGHT_A = 137,
    KEY_ATTRIBUTES = 138,
    KEY_INVENTORY = 139,
    KEY_WORLD_MAP = 140,
    KEY_QUEST = 142,
    KEY_DECK_BUILDER = 143,
    KEY_LOOK_BEHIND = 144,
    KEY_TARGET_NEAREST_FOE = 147,
    KEY_HIGHLIGHT_B = 148,
    KEY_TARGET_NEXT_FOE = 149,
    KEY_PARTY_MEMBER1 = 150,
    KEY_PARTY_MEMBER8 = 157,
    KEY_TARGET_PREV_FOE = 158,
    KEY_TARGET_CALLER = 159,
    KEY_TARGET_SELF = 160,
    KEY_CHAT_REPLY = 161,
    KEY_SKILL1 = 164,
    KEY_SKILL8 = 171,
    CONST_KEY_ACTION_CANCEL = 175,
    KEY_CAMERA_FLAG = 176,
    KEY_BAG1 = 178,
    KEY_BAG4 = 181,
    KEY_MAP_WINDOW = 182,
    KEY_INV_AGGREGATE = 184,
    KEY_FRIENDS = 185,
    KEY_GUILD = 186,
    KEY_TARGET_NEAREST_ALLY = 188,
    KEY_SCORE_CHART = 189,
    KEY_CHAT_REPEAT = 190,
    KEY_PARTY = 191,
    KEY_OBSERVE = 194,
    KEY_TARGET_NEAREST_ITEM = 195,
    KEY_TARGET_NEXT_ITEM = 196,
    KEY_TARGET_PREV_ITEM = 197,
    KEY_PARTY_MEMBER9 = 198,
    KEY_PARTY_MEMBER12 = 201,
    KEY_PARTY_CYCLE = 202,
    KEY_PARTY_CYCLE_BACK = 203,
    KEY_ATTACK = 204,
    KEY_DROP_BUNDLE = 205,
    KEY_ZOOM_IN = 206,
    KEY_ZOOM_OUT = 207,
    KEY_CALL_ONLY = 208,
    KEY_TEMPLATES_FIRST = 209,
    KEY_TEMPLATES_LAST = 213,
    CONST_KEY_COMMAND_HENCHMEN = 214,
    CONST_KEY_COMMAND_HERO1 = 215,
    CONST_KEY_COMMAND_HERO2 = 216,
    CONST_KEY_COMMAND_HERO3 = 217,
    KEY_PVP_ITEMS = 218,
    CONST_KEY_COMMAND_PARTY_CANCEL = 219,
    KEY_COMMANDER1 = 220,
    KEY_COMMANDER3 = 222,
    KEY_PET_OWN = 223,
    KEY_PET_HERO1 = 224,
    KEY_PET_HERO3 = 226,
    KEY_CLEAR_TARGET = 227,
    KEY_HELP_GUIDE = 228,
    // 24 codes, eight skills for each of three heroes: OnKey divides the offset by 8 for the hero
    // and takes the remainder for the skill.
    KEY_HERO_SKILLS_FIRST = 229,
    KEY_HERO_SKILLS_LAST = 252,
    KEY_PARTY_MINIONS = 253,
    KEY_PET_HERO4 = 254,
    KEY_PET_HERO7 = 257,
    CONST_KEY_COMMAND_HERO4 = 258,
    CONST_KEY_COMMAND_HERO5 = 259,
    CONST_KEY_COMMAND_HERO6 = 260,
    CONST_KEY_COMMAND_HERO7 = 261,
    // 32 codes, the same layout carried on for heroes 3..6, counted from 0.
    KEY_HERO_SKILLS2_FIRST = 262,
    KEY_HERO_SKILLS2_LAST = 293,
    KEY_COMMANDER4 = 294,
    KEY_COMMANDER7 = 297,
    KEY_TARGET_FOE_SMART = 300,
    KEY_CAMERA_TARGET = 301,
    KEY_CLEAR_OR_CLOSE = 302,
    KEY_START_MENU = 303,
    KEY_HIGHLIGHT_BOTH = 304,
    KEY_TARGET_RIGHT = 305,
    KEY_TARGET_LEFT = 306,
};
// Flag slots 0..7: the henchmen's flag is slot 0 and heroes 1..7 take the slot of their number.
constexpr u32 AV_FLAGS = 8;
constexpr u32 MODIFIER_ALT = FRAME_MODIFIER_ALT, MODIFIER_CTRL = FRAME_MODIFIER_CTRL,
              MODIFIER_SHIFT = FRAME_MODIFIER_SHIFT;

// Registered only while playing. An observer gets neither these nor the skill ranges, which
// GmViewRegisterKeys adds in loops.
constexpr u16 s_playKeys[] = {175, 204, 129, 130, 131, 132, 178, 179, 180, 181, 205,
                              134, 143, 138, 139, 194, 253, 142, 202, 203, 184, 301};
constexpr u16 s_alwaysKeys[] = {
    128, 176, 206, 207, 133, 140, 185, 186, 228, 194, 191, 189, 182, 302, 303, 209, 210, 211, 212, 213,
    144, 208, 218, 136, 190, 161, 137, 148, 304, 150, 151, 152, 153, 154, 155, 156, 157, 198, 199, 200,
    201, 147, 188, 195, 149, 227, 158, 196, 197, 159, 160, 300, 305, 306, 214, 215, 216, 217, 258, 259,
    260, 261, 219, 220, 221, 222, 294, 295, 296, 297, 223, 224, 225, 226, 254, 255, 256, 257};
// Every code here is below 128, where the game key codes above start, so GmViewOnGmKey can look at
// a key message first without mistaking a game key for one of these.
constexpr u16 s_gmKeys[] = {65, 68, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90,
                            33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 26, 27};

// Starting at 9 makes the first press of the preset key wrap to row 0.
u32 s_screenEffectRow = 9; // the game master's preset; 9 = off
bool s_fullModelDetail = false; // the game master's full model detail (impostors off with it)

const GmViewPanelProcs &Hud() {
    return *g_gmViewPanelSeam.Get();
}

GmViewState &View() {
    return GmViewGetState();
}

bool GameMap() {
    return GmViewMapKind() == MISSION_MAP_GAME;
}

// The agent filter for foes, shared by the targeting keys and the foe highlight, so both agree on
// what counts as one. The mask depends on whether this is a game map.
u32 FoeMask() {
    return GameMap() ? 0x2008 : 0x2000001;
}
// The agent filter for allies. On a game map the observer's mask is the player's without
// 0x2000000; the click and highlight masks further down differ by the same bit.
u32 AllyMask() {
    return GameMap() ? (GmViewIsObserving() ? 0x8000093 : 0xA000093) : 0xA0;
}
constexpr u32 ITEM_MASK = 0x1000600;

// Does nothing when the child is not there, and then leaves the out value untouched, so callers
// that read it must set it beforehand.
void SendChild(u32 frame, u32 code, u32 msg, void *data = nullptr, void *out = nullptr) {
    if (const u32 child = FrameGetChild(frame, code)) FrameSendMessage(child, msg, data, out);
}

// The second value goes into the record's agent field as it is. BroadcastEntry puts a player
// number there for UI_MSG_VIEW_INTERACT_AGENT and an agent id for UI_MSG_VIEW_TARGET_AGENT.
void Broadcast(u32 msg, u32 flags, u32 agent) {
    UiMsgInteractAgent record{flags, agent};
    FrameBroadcastMessage(msg, &record, nullptr);
}

void SendChat(const wchar *text) {
    g_uiCommCliSeam.Get()->commCliSendChat(text, 0);
}

// ---- Party members ---------------------------------------------------------------------------------------

// The own party's list as the party client orders it (each player followed by its heroes, then the henchmen
// and the minions); an entry is a player or an agent.
struct PartyEntry {
    // For a player both fields are filled, the agent being looked up from the player. For other
    // members the player stays 0, which is how BroadcastEntry tells them apart.
    u32 player, agent;
};
// Returns false past the end of the list. The entry is cleared first, so it holds no values of an
// earlier member even then.
bool PartyEntryAt(u32 index, PartyEntry *entry) {
    *entry = {};
    const PartyMember *member = PartyCliGetMember(0, index);
    if (!member) return false;
    // Kind 0 carries a player number in its id; for the other kinds the id is used directly as the
    // agent.
    if (member->kind == 0) {
        entry->player = member->id;
        entry->agent = CharCliPlayerGetAgent(member->id);
    } else {
        entry->agent = member->id;
    }
    return true;
}

// The sum must cover the same members that PartyCliGetMember(0, index) lists, because the cycling
// code uses it as the end of that index range.
u32 PartyCount() {
    return PartyCliGetPlayerCount(0) + PartyCliGetHenchmanCount(0) + PartyCliGetHeroCount(0) +
           PartyCliGetMinionCount(0);
}

// The row of an agent in the own party's list: by its player for a player's character, else by the agent.
u32 PartyRowOf(u32 agent, u32 count) {
    // Returns count itself when the agent is 0 or not in the party. That is one past the last row,
    // and the cycling step turns it into the first or last member.
    const PartyMember *member = nullptr;
    if (const u32 player = agent ? AvGetPlayerNumber(agent) : 0)
        member = PartyCliFindMemberByPlayer(0, player);
    // Heroes, henchmen and minions have no player to be found by, so the lookup falls back to the
    // agent.
    if (!member && agent) member = PartyCliFindMemberByAgent(0, agent);
    return member && member->row < count ? member->row : count;
}

// Sends only a selection: GmViewInteract returns at once on GMVIEW_SELECT_NO_INTERACT, so picking
// a member this way cannot start an action on it.
void BroadcastEntry(const PartyEntry &entry) {
    if (entry.player)
        Broadcast(UI_MSG_VIEW_INTERACT_AGENT, GMVIEW_SELECT_NO_INTERACT, entry.player);
    else if (entry.agent)
        Broadcast(UI_MSG_VIEW_TARGET_AGENT, GMVIEW_SELECT_NO_INTERACT, entry.agent);
}

// An index past the end of the party does nothing, so the twelve member keys can be pressed
// whatever the party's size.
void GmViewSelectPartyMember(u32 index) {
    PartyEntry entry;
    if (PartyEntryAt(index, &entry)) BroadcastEntry(entry);
}

// Selects the next or previous member relative to a reference agent, skipping those without a
// valid agent while the player has a usable character. It broadcasts the choice rather than
// setting the target itself.
void GmViewCyclePartyMember(bool forward) {
    const u32 controlled = GmViewControlledAgent();
    // Without a controlled agent, or with character flag 0x10 on it, cycling moves on from the
    // agent being viewed instead of the target, and the agent check below is waived.
    const bool fromView = !controlled || (AvGetCharFlags(controlled) & 0x10);
    const u32 reference = fromView ? AvGetViewAgent() : AvGetTarget();
    const u32 count = PartyCount();
    if (!count) return;
    const u32 start = PartyRowOf(reference, count);
    // Wraps at both ends and also accepts the "not in the party" row. With four members that row
    // is 4: forward gives 0, backward gives 3. Going back from 0 also gives 3.
    auto step = [&](u32 i) {
        return forward ? (i + 1 >= count ? 0 : i + 1) : (i == 0 || i > count ? count - 1 : i - 1);
    };
    u32 index = step(start);
    PartyEntry entry;
    for (u32 tries = 0; tries < count; ++tries, index = step(index)) {
        // Ends the search once it is back at the reference. With three members and start 1 it
        // tries 2, then 0, then stops. The test on tries lets a party of one select its single
        // member, where the first step already lands on start.
        if (index == start && tries) return;
        if (!PartyEntryAt(index, &entry)) return;
        // A member whose agent does not validate is passed over, and the loop goes on to the one
        // after it.
        if (fromView || AvValidate(entry.agent)) {
            BroadcastEntry(entry);
            return;
        }
    }
}

// ---- Heroes and flags
// --------------------------------------------------------------------------------------

void GmViewUseHeroSkill(u32 heroIndex, u32 hotkey) {
    // The commander panel turns the hero's position into a hero id; the loop below then finds the
    // agent of that hero among the active ones, since the skill calls need the agent.
    const u32 heroId = Hud().heroCommanderFindHero(heroIndex);
    if (heroId == 38) return;
    u32 cursor = 0;
    while (const CharHeroActivation *hero = CharCliHeroEnum(&cursor)) {
        if (hero->hero != heroId) continue;
        u32 skill = 0, copy = 0;
        CharCliSkillHotkeyGet(hero->agent, hotkey, &skill, &copy);
        // An empty skill slot ends here, before anything is called or used.
        if (!skill) return;
        // While the call key is held the skill is called for the party instead of used.
        if (View().flags & GMVIEW_FLAG_CALL_ONLY) return CharCliSendCommanderSkill(hero->agent, hotkey);
        // Stands after the call check on purpose of order: calling a skill works on any map kind,
        // using one only on a game map.
        if (!GameMap()) return;
        // Pressing the key of a skill that is already active stops it; otherwise the skill is used
        // on the player's current target.
        if (CharCliSkillIsActive(hero->agent, hotkey))
            CharCliSkillStopActive(hero->agent, hotkey);
        else
            CharCliUseSkill(hero->agent, hotkey, AvGetTarget(), 0);
        return;
    }
}

// The slot travels in the data pointer itself as an integer, not as an address. Without a compass
// the command is dropped.
void GmViewFlagCommand(u32 frame, u32 key, u32 slot) {
    const u32 compass = FrameGetChild(frame, CONTROL_COMPASS);
    if (!compass) return;
    // Slot 8 lies outside the flag range and is let through for the cancel key alone, which OnKey
    // sends with exactly that value.
    ASSERTMSG(slot < AV_FLAGS || key == CONST_KEY_ACTION_CANCEL,
              "avFlag < AV_FLAGS || key == CONST_KEY_ACTION_CANCEL");
    FrameSendMessage(compass, COMPASS_MSG_FLAG_KEY, (void *)(unsigned_ptr)slot, nullptr);
}

// The commander of the pet the agent owns; nothing for an agent without a pet.
void TogglePetCommander(u32 owner) {
    // A zero owner is refused before the search, so it cannot match a pet whose owner field is 0.
    if (!owner) return;
    u32 cursor = 0;
    CharPetData pet{};
    while (u32 agent = CharCliPetEnum(&cursor, &pet)) {
        if (pet.owner != owner) continue;
        // The message carries the address of the pet's agent, a local of this loop, and the search
        // ends at the owner's first pet.
        FrameBroadcastMessage(UI_MSG_TOGGLE_PET_COMMANDER, &agent, nullptr);
        return;
    }
}

// Toggles one of the template dialogs. OnKey passes 2..6: 2 and 3 load, 4 manages, 5 and 6 save.
// Types are 1 for indices 2 and 5, 0 for 3 and 6, and 2 for managing.
void Templates(u32 index) {
    // Indices 2 and 5 need a PvP-only character.
    if ((index == 2 || index == 5) && !CharCliIsPvpCharacter()) return;
    // Must start at 0: if nothing answers the query, the dialog counts as closed and is opened
    // below.
    u32 open = 0;
    u32 query = index;
    FrameBroadcastMessage(UI_MSG_QUERY_TEMPLATES_DIALOG, &query, &open);
    // The same key closes a dialog that is already shown; the message sent here is the closing
    // one.
    if (open) {
        FrameBroadcastMessage(UI_MSG_OPEN_TEMPLATES_DIALOG, &query, nullptr);
        return;
    }
    TemplatesRecord record{};
    record.agentId = GmViewControlledAgent();
    if (index == 2 || index == 3) {
        record.templateType = index == 2 ? 1 : 0;
        FrameBroadcastMessage(UI_MSG_OPEN_TEMPLATES_LOAD, &record, nullptr);
    } else if (index == 4) {
        record.templateType = 2;
        FrameBroadcastMessage(UI_MSG_OPEN_TEMPLATES_MANAGE, &record, nullptr);
    } else {
        record.templateType = index == 5 ? 1 : 0;
        FrameBroadcastMessage(UI_MSG_OPEN_TEMPLATES_SAVE, &record, nullptr);
    }
}

// Changes one bit and keeps the rest. The flags word is shared with the camera, highlight, drag
// and key-hold state, so it must not be assigned as a whole.
void SetFlag(u32 flag, bool on) {
    View().flags = on ? (View().flags | flag) : (View().flags & ~flag);
}

// ---- Key down
// ------------------------------------------------------------------------------------------------

bool TargetKey(u32 key, u32 modifiers) {
    // Shift reverses the next and previous keys below: next with Shift goes back, previous with
    // Shift goes forward. The comparison with != gives exactly that for both keys.
    const bool shift = (modifiers & MODIFIER_SHIFT) != 0;
    switch (key) {
    case KEY_TARGET_NEAREST_FOE: AvTargetNearest(FoeMask()); return true;
    case KEY_TARGET_NEXT_FOE:
    case KEY_TARGET_PREV_FOE:
        if ((key == KEY_TARGET_NEXT_FOE) != shift)
            AvTargetNext(FoeMask());
        else
            AvTargetPrevious(FoeMask());
        return true;
    case KEY_TARGET_NEAREST_ALLY: AvTargetNearest(AllyMask()); return true;
    case KEY_TARGET_NEAREST_ITEM: AvTargetNearest(ITEM_MASK); return true;
    case KEY_TARGET_NEXT_ITEM:
    case KEY_TARGET_PREV_ITEM:
        if ((key == KEY_TARGET_NEXT_ITEM) != shift)
            AvTargetNext(ITEM_MASK);
        else
            AvTargetPrevious(ITEM_MASK);
        return true;
    case KEY_TARGET_FOE_SMART:
        // Three steps: a foe already targeted by hand moves on to the next one; failing that, an
        // automatic target that is a foe is made the manual one; failing that, the nearest foe is
        // taken.
        if (AvAgentMatchesFilter(AvGetManualTarget(), FoeMask()))
            AvTargetNext(FoeMask());
        else if (AvAgentMatchesFilter(AvGetAutoTarget(), FoeMask()))
            AvSelectAgent(AvGetAutoTarget());
        else
            AvTargetNearest(FoeMask());
        return true;
    case KEY_TARGET_RIGHT: AvTargetRight(FoeMask()); return true;
    case KEY_TARGET_LEFT: AvTargetLeft(FoeMask()); return true;
    case KEY_CAMERA_TARGET:
        // The automatic target is first made the manual one, and the manual target is read again
        // on the next line, so the camera follows what was just selected. The order matters.
        if (!AvGetManualTarget()) AvSelectAgent(AvGetAutoTarget());
        GmCamSetTarget(AvGetManualTarget());
        return true;
    case KEY_CLEAR_TARGET: AvSelectAgent(0); return true;
    case KEY_TARGET_SELF:
        // Without a valid controlled agent the current target is kept, whereas selecting 0 would
        // clear it.
        if (AvValidate(GmViewControlledAgent())) AvSelectAgent(GmViewControlledAgent());
        return true;
    default: return false;
    }
}

// Maps a key to the dialog it toggles. False tells OnKey that the key belongs to something else.
bool DialogKey(u32 frame, u32 key) {
    u32 dialog;
    switch (key) {
    case KEY_ATTRIBUTES: dialog = DLG_ATTRIBUTES; break;
    case KEY_INVENTORY: dialog = DLG_INVENTORY; break;
    case KEY_QUEST: dialog = DLG_QUEST; break;
    case KEY_DECK_BUILDER: dialog = DLG_DECK_BUILDER; break;
    case KEY_MAP_WINDOW: dialog = DLG_MAP_WINDOW; break;
    case KEY_INV_AGGREGATE: dialog = DLG_INV_AGGREGATE; break;
    case KEY_FRIENDS: dialog = DLG_FRIENDS; break;
    case KEY_GUILD: dialog = DLG_GUILD; break;
    case KEY_SCORE_CHART: dialog = DLG_SCORE_CHART; break;
    case KEY_HELP_GUIDE: dialog = DLG_HELP_GUIDE; break;
    case KEY_PARTY_MINIONS: dialog = DLG_PARTY_MINIONS; break;
    default: return false;
    }
    GmViewToggleDialog(frame, dialog, nullptr);
    return true;
}

// Handles the game keys that are left once GmViewOnKeyDown has dealt with the game master, free
// camera, world map and walking. Targeting and dialog keys come first, then single keys, then the
// ranges. 1 means the key was consumed, even where its action had nothing to do; 0 leaves it
// unhandled.
i32 OnKey(u32 frame, const FrameKeyMsg &msg) {
    const u32 key = msg.key;
    const bool playing = !GmViewIsObserving();
    if (TargetKey(key, msg.modifiers) || DialogKey(frame, key)) return 1;
    switch (key) {
    case KEY_INTERACT: GmViewInteract(AvGetTarget(), 0, 0); return 1;
    // The second argument asks for an attack: GmViewInteract then replaces most of the default
    // actions with action 1.
    case KEY_ATTACK: GmViewInteract(AvGetTarget(), 1, 0); return 1;
    case KEY_CLOSE_DIALOGS: GmViewCloseAllDialogs(frame); return 1;
    case KEY_CLEAR_OR_CLOSE:
        // With a manual target set, the first press clears it and leaves the dialogs open; they
        // close on the next press.
        if (AvGetManualTarget())
            AvTargetClear();
        else
            GmViewCloseAllDialogs(frame);
        return 1;
    case KEY_WEAPON_CYCLE:
        SendChild(frame, CONTROL_WEAPON_BAR, 71,
                  (void *)(unsigned_ptr)((msg.modifiers & MODIFIER_SHIFT) ? 0 : 1));
        return 1;
    case KEY_CHAT:
        // With Ctrl the key whispers to the targeted player instead. A target that is no player,
        // or has no name, leaves the chat alone.
        if (!(msg.modifiers & MODIFIER_CTRL)) {
            SendChild(frame, CONTROL_CHAT, 74);
            SendChild(frame, CONTROL_CHAT, 71);
        } else if (const u32 target = AvGetTarget(); AvValidate(target) && AvGetPlayerNumber(target)) {
            if (const wchar *name = CharCliPlayerGetNamePlain(AvGetPlayerNumber(target)))
                GmViewStartWhisper(frame, name);
        }
        return 1;
    case KEY_HIGHLIGHT_A:
        // Holding the key shows the opposite of the saved preference. The preference itself stays
        // unchanged, and the key-up handler sets the flag back from it.
        SetFlag(GMVIEW_FLAG_HIGHLIGHT_A, !PrefGetFlag(GMVIEW_PREF_HIGHLIGHT_A));
        GmViewApplyHighlightA();
        return 1;
    case KEY_HIGHLIGHT_B:
        SetFlag(GMVIEW_FLAG_HIGHLIGHT_B, !PrefGetFlag(GMVIEW_PREF_HIGHLIGHT_B));
        GmViewApplyHighlightA();
        return 1;
    case KEY_HIGHLIGHT_BOTH:
        // Unlike the two keys above, this turns both highlights on whatever the preferences say;
        // releasing it restores both from them.
        View().flags |= GMVIEW_FLAG_HIGHLIGHT_A | GMVIEW_FLAG_HIGHLIGHT_B;
        GmViewApplyHighlightA();
        return 1;
    case KEY_PARTY:
        // In an outpost the key opens the party search; on other map kinds it toggles the party
        // window.
        if (GmViewMapKind() == MISSION_MAP_OUTPOST)
            GmViewToggleDialog(frame, DLG_PARTY_SEARCH, nullptr);
        else
            GmViewTogglePartyWindow(frame);
        return 1;
    case KEY_OBSERVE:
        // An observer has no match to choose, so the same key asks whether to leave.
        if (playing)
            GmViewToggleDialog(frame, DLG_OBSERVE_SELECT, nullptr);
        else
            GmViewConfirmLeave(frame);
        return 1;
    case KEY_PVP_ITEMS:
        if (CharCliIsPvpCharacter() && GmViewMapKind() == MISSION_MAP_OUTPOST)
            GmViewToggleDialog(frame, DLG_PVP_ITEM_CREATE, nullptr);
        return 1;
    case KEY_LOOK_BEHIND: GmCamSetLookBehind(1); return 1;
    case KEY_CAMERA_FLAG: GmCamSetKeyFlag(1); return 1;
    case KEY_ZOOM_IN: GmCamZoom(1); return 1;
    case KEY_ZOOM_OUT: GmCamZoom(-1); return 1;
    // Held state, cleared on key up. While it is set, hero skills are called instead of used,
    // clicks on the ground do not walk, and GmViewInteract performs no action.
    case KEY_CALL_ONLY: View().flags |= GMVIEW_FLAG_CALL_ONLY; return 1;
    case KEY_PARTY_CYCLE: GmViewCyclePartyMember(!(msg.modifiers & MODIFIER_SHIFT)); return 1;
    case KEY_PARTY_CYCLE_BACK: GmViewCyclePartyMember(true); return 1;
    case KEY_TARGET_CALLER:
        // The target the party called last.
        if (const PartyPlayer *caller = PartyCliGetTargetCaller(0); caller && caller->calledTarget)
            Broadcast(UI_MSG_VIEW_TARGET_AGENT, GMVIEW_SELECT_NO_INTERACT, caller->calledTarget);
        return 1;
    case KEY_CHAT_REPLY: {
        // Stays 0 without a chat panel. The answer picks which of the two messages follows, so the
        // query must go first.
        u32 replying = 0;
        SendChild(frame, CONTROL_CHAT, 72, nullptr, &replying);
        SendChild(frame, CONTROL_CHAT, replying ? 73 : 70);
        return 1;
    }
    case KEY_CHAT_REPEAT:
        SendChild(frame, CONTROL_CHAT, 74);
        // Hands the last chat entry to the same message that GmViewStartWhisper uses for a name.
        SendChild(frame, CONTROL_CHAT, 75, (void *)ChatEditGetLastEntry());
        return 1;
    case CONST_KEY_ACTION_CANCEL:
        CharCliSendOut38(); // cancels the current action; nothing while the character is down
        CharCliControlledReportPosition();
        Hud().walkStopFollow();
        // Cancel also reaches the compass, with slot 8 standing for no flag.
        GmViewFlagCommand(frame, key, 8);
        return 1;
    case CONST_KEY_COMMAND_PARTY_CANCEL: SendChild(frame, CONTROL_COMPASS, 75); return 1;
    case KEY_PET_OWN: TogglePetCommander(GmViewControlledAgent()); return 1;
    case KEY_DROP_BUNDLE: CharCliDropBundle(); return 1;
    case KEY_START_MENU: SendChild(frame, CONTROL_START_MENU_BAR, 81); return 1;
    default: break;
    }
    if (key >= KEY_WEAPON_SET1 && key <= KEY_WEAPON_SET4) {
        SendChild(frame, CONTROL_WEAPON_BAR, 70, (void *)(unsigned_ptr)(key - KEY_WEAPON_SET1));
        return 1;
    }
    if (key >= KEY_BAG1 && key <= KEY_BAG4) {
        // With the inventory already open, or in deck mode, the key is consumed without effect.
        // Dialogs are children of the view under CONTROL_DIALOG_FIRST plus their number.
        if (FrameGetChild(frame, CONTROL_DIALOG_FIRST + DLG_INVENTORY) || GmViewIsDeckMode()) return 1;
        if (const u32 inventory = GmViewShowDialog(frame, DLG_INVENTORY, 1, nullptr))
            FrameSendMessage(inventory, INVENTORY_MSG_OPEN_BAG, (void *)(unsigned_ptr)(key - KEY_BAG1), nullptr);
        return 1;
    }
    if (key >= KEY_PARTY_MEMBER1 && key <= KEY_PARTY_MEMBER8)
        return GmViewSelectPartyMember(key - KEY_PARTY_MEMBER1), 1;
    // Members 9..12 sit on a separate run of codes: 198 is index 8 and 201 is index 11.
    if (key >= KEY_PARTY_MEMBER9 && key <= KEY_PARTY_MEMBER12)
        return GmViewSelectPartyMember(key - KEY_PARTY_MEMBER9 + 8), 1;
    if (key >= KEY_SKILL1 && key <= KEY_SKILL8) {
        Hud().skillUseHotkey(GmViewControlledAgent(), key - KEY_SKILL1);
        return 1;
    }
    // Key 238 is offset 9, so hero 1 and skill 1, both counted from 0.
    if (key >= KEY_HERO_SKILLS_FIRST && key <= KEY_HERO_SKILLS_LAST)
        return GmViewUseHeroSkill((key - KEY_HERO_SKILLS_FIRST) / 8, (key - KEY_HERO_SKILLS_FIRST) % 8), 1;
    // The second run starts at hero 3: key 262 gives hero 3 skill 0, and 293 (offset 31) gives
    // hero 6 skill 7.
    if (key >= KEY_HERO_SKILLS2_FIRST && key <= KEY_HERO_SKILLS2_LAST)
        return GmViewUseHeroSkill(3 + (key - KEY_HERO_SKILLS2_FIRST) / 8, (key - KEY_HERO_SKILLS2_FIRST) % 8),
               1;
    // The henchmen's flag and heroes 1..3 on consecutive codes, heroes 4..7 on a later run.
    if (key >= CONST_KEY_COMMAND_HENCHMEN && key <= CONST_KEY_COMMAND_HERO3)
        return GmViewFlagCommand(frame, key, key - CONST_KEY_COMMAND_HENCHMEN), 1;
    // Key 258 gives slot 4 and 261 gives slot 7, the last one GmViewFlagCommand accepts.
    if (key >= CONST_KEY_COMMAND_HERO4 && key <= CONST_KEY_COMMAND_HERO7)
        return GmViewFlagCommand(frame, key, key - CONST_KEY_COMMAND_HERO4 + 4), 1;
    if ((key >= KEY_COMMANDER1 && key <= KEY_COMMANDER3) ||
        (key >= KEY_COMMANDER4 && key <= KEY_COMMANDER7)) {
        // Joins the two runs into slots 0..6: 222 gives 2, 294 gives 3, 297 gives 6.
        const u32 slot = key <= KEY_COMMANDER3 ? key - KEY_COMMANDER1 : key - KEY_COMMANDER4 + 3;
        if (u32 hero = Hud().heroCommanderGetSlot(slot))
            FrameBroadcastMessage(UI_MSG_TOGGLE_AGENT_COMMANDER, &hero, nullptr);
        return 1;
    }
    if ((key >= KEY_PET_HERO1 && key <= KEY_PET_HERO3) || (key >= KEY_PET_HERO4 && key <= KEY_PET_HERO7)) {
        const u32 slot = key <= KEY_PET_HERO3 ? key - KEY_PET_HERO1 : key - KEY_PET_HERO4 + 3;
        if (const u32 hero = Hud().heroCommanderGetSlot(slot)) {
            u32 cursor = 0;
            // The panel's slot gives a hero id, while the pet search goes by owner agent, so the
            // active heroes are searched for the agent.
            while (const CharHeroActivation *active = CharCliHeroEnum(&cursor))
                if (active->hero == hero) TogglePetCommander(active->agent);
        }
        return 1;
    }
    // Keys 209..213 become indices 2..6, the numbering Templates expects.
    if (key >= KEY_TEMPLATES_FIRST && key <= KEY_TEMPLATES_LAST)
        return Templates(key - KEY_TEMPLATES_FIRST + 2), 1;
    return 0;
}

// ---- Game master
// ---------------------------------------------------------------------------------------------

void NextScreenEffect() {
    // Steps through rows 0..8 and then 9, which fades the effect out instead of broadcasting a
    // row. The press after that starts again at 0.
    s_screenEffectRow = s_screenEffectRow >= 9 ? 0 : s_screenEffectRow + 1;
    if (s_screenEffectRow == 9) {
        PostProcFadeOut(1.0f);
        return;
    }
    GameMsgScreenEffect effect{s_screenEffectRow, 1.0f};
    FrameBroadcastMessage(UI_MSG_SCREEN_EFFECT_LEVEL, &effect, nullptr);
}

// The prop under the mouse: a ray from the near to the far plane, stopped by the terrain.
void LogPropUnderMouse() {
    if (!MapIsCreated()) return;
    // The position last stored by a mouse move or a drag over the view.
    const f32 *mouse = View().mouse;
    const GrVec3 nearPoint = GrTransformScreenToWorld(mouse[0], mouse[1], false);
    const GrVec3 farPoint = GrTransformScreenToWorld(mouse[0], mouse[1], true);
    MathVec3 dir{farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const f32 length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // Written as a negated comparison so that NaN is caught together with zero; dividing by such a
    // length would give the ray no usable direction.
    if (!(length > 0) || !std::isfinite(length)) return;
    dir = {dir.x / length, dir.y / length, dir.z / length};
    const MathVec3 start{nearPoint.x, nearPoint.y, nearPoint.z};
    f32 distance = 25000;
    f32 terrain = distance;
    // The terrain hit shortens the ray before the props are tested, so a prop hidden behind a hill
    // is not reported. Without a terrain hit the limit stays at 25000.
    if (MapIntersectTerrain(start, dir, &terrain) && terrain < distance) distance = terrain;
    u32 prop = 0;
    if (!MapIntersectProps(start, dir, &distance, &prop) || !prop) {
        LogPrintfA(0, "No prop intersection found");
        return;
    }
    // The map names a prop by its model file (known once drawn); it keeps no archive id past loading.
    char name[256] = "";
    if (const wchar *model = MapGetPropModelName(prop)) StrToUtf8(name, model, sizeof(name));
    LogPrintfA(0, "Intersection with prop file \"%s\" found", name);
}

} // namespace

// Runs the game master's keys. 1 consumes the key; 0 passes it on to the ordinary handling in
// GmViewOnKeyDown.
i32 GmViewOnGmKey(u32 frame, u32 osKey, u32 modifiers) {
    // The modifiers must be exactly Ctrl and Shift; with Alt added the key is not taken here.
    if (!g_missionCliSeam.Get()->missionCliIsGameMaster() || modifiers != (MODIFIER_CTRL | MODIFIER_SHIFT))
        return 0;
    switch (osKey) {
    case 26:
    case 27: {
        const u32 count = MapIsCreated() ? MapGetStartPointCount(1) : 0;
        if (!count) return 1;
        // A reference into the view state, so the chosen point is remembered for the next press.
        // With five points, 27 goes from 4 to 0 and 26 goes from 0 to 4.
        i32 &point = View().gmMapPoint;
        point = osKey == 27 ? (point + 1 >= (i32)count ? 0 : point + 1)
                            : (point <= 0 ? (i32)count - 1 : point - 1);
        Hud().walkToMapPoint((u32)point);
        return 1;
    }
    case 33:
        // Map calls in this switch are guarded this way because the keys also arrive while no map
        // exists. The key still counts as handled.
        if (MapIsCreated()) MapToggleChunkBorders();
        return 1;
    case 34:
        s_fullModelDetail = !s_fullModelDetail;
        ModelForceFullDetail(s_fullModelDetail);
        ModelDisableImpostors(s_fullModelDetail);
        return 1;
    case 35: ModelToggleDebug(); return 1;
    case 36: DlgDevSoundToggle(frame); return 1;
    case 37:
        if (const u32 open = FrameGetChild(frame, GM_VIEW_CHILD_DEV_TEXT))
            FrameDestroy(open);
        else
            DlgDevTextOpen(frame);
        return 1;
    case 38: NextScreenEffect(); return 1;
    case 39:
        if (MapIsCreated()) MapCyclePropViewMode();
        return 1;
    case 40: GrDeviceSetDebugMode(nullptr, GrDeviceGetDebugMode(nullptr) ? 0 : 1); return 1;
    case 41: SendChat(u"/.write"); return 1;
    case 42: LogPropUnderMouse(); return 1;
    case 65: AvSaveLog(); return 1;
    case 68:
        // Already engaged: repeated key-downs must not flip the preference again, or the flip on
        // release would leave it reversed.
        if (View().flags & GMVIEW_FLAG_CONCISE_TOGGLE) return 1;
        LogPrintfA(0, "Engaging quick-toggle of concise skill descriptions.");
        // Flips the saved preference itself. The key-up handler flips it a second time, which
        // brings back the value it had before.
        PrefSetFlag(GMVIEW_PREF_CONCISE_SKILLS, !PrefGetFlag(GMVIEW_PREF_CONCISE_SKILLS));
        View().flags |= GMVIEW_FLAG_CONCISE_TOGGLE;
        // While the toggle is engaged the key is registered with 5 instead of 41. The key-up
        // handler swaps it back, so the two places must be changed together.
        FrameUnregisterKey(frame, 68, 41);
        FrameRegisterKey(frame, 68, 5);
        return 1;
    case 69: return 1;
    case 70:
        GmCamSetMode(GMCAM_MODE_FREE, !GmCamIsModeRequested(GMCAM_MODE_FREE));
        // GmViewRegisterKeys adds the free camera's keys only while that mode is requested. The
        // mode is therefore changed first, then the whole set is dropped and built anew.
        FrameUnregisterKeys(frame);
        GmViewRegisterKeys(frame);
        return 1;
    case 75:
        if (MapIsCreated()) MapVisToggleData();
        return 1;
    case 76: {
        // Read before the flag is flipped below, so it tells the state being left: on means the
        // five messages 0x10000023..0x10000027 are unregistered, off means they are registered.
        const bool on = (View().flags & GMVIEW_FLAG_SKILL_LOG) != 0;
        for (u32 msg = 0x10000023; msg <= 0x10000027; ++msg)
            on ? FrameUnregisterMessage(frame, msg) : FrameRegisterMessage(frame, msg);
        View().flags ^= GMVIEW_FLAG_SKILL_LOG;
        return 1;
    }
    case 79:
        if (MapIsCreated()) MapTogglePathTexture();
        return 1;
    case 80:
        if (MapIsCreated()) MapTogglePathDebug(0x60FF0000);
        return 1;
    case 83: AgentResyncAll(); return 1;
    case 84: Hud().walkToScreenPoint(View().mouse); return 1;
    case 86:
        if (MapIsCreated()) {
            // Switches between 0 and 1; a preference holding some other value goes to 1.
            MapSetPref(0, MapGetPref(0) == 1 ? 0 : 1);
            MapLogPrefs();
        }
        return 1;
    case 90: SendChat(u"/.hotkey 1 4"); return 1;
    default: return 0;
    }
}

namespace {

// ---- Mouse, wheel, drag and drop
// ----------------------------------------------------------------------------

bool InputBlocked(u32 frame) {
    // Checked for mouse presses and the wheel. Moves and releases still get through, so a button
    // held when the world map opens or a cinematic starts is released properly.
    return GmViewIsWorldMapOpen(frame) || CinematicCliIsPlaying();
}

// Stores the mouse position that the rest of the view works from, and steers the walk while
// playing.
void OnMouseMove(const FrameMouseMsg &msg) {
    GmViewState &view = View();
    // The moved flag is raised only by a real change of position, not by a message that repeats
    // the last one.
    if (msg.x != view.mouse[0] || msg.y != view.mouse[1]) {
        view.mouse[0] = msg.x;
        view.mouse[1] = msg.y;
        view.flags |= GMVIEW_FLAG_MOUSE_MOVED;
    }
    SetFlag(GMVIEW_FLAG_MOUSE_OVER, msg.over != 0);
    // An ordinary move means no drag is hovering any more; OnDragOver sets the flag again while
    // one is.
    view.flags &= ~GMVIEW_FLAG_DRAGGING;
    if (!GmViewIsObserving()) Hud().walkSetDirection(view.mouse);
}

// Three cases: buttons 1 and 2 capture the mouse for the camera; button 0 alone picks an agent or
// walks to the ground; button 0 in any other state cancels the current move. A blocked view
// ignores the press entirely.
void GmViewOnMouseDown(u32 frame, const FrameMouseMsg &msg) {
    if (InputBlocked(frame)) return;
    const bool playing = !GmViewIsObserving();
    // Each of the two buttons is tested against a different state bit, 0x4 for button 1 and 0x2
    // for button 2. With that bit set the press starts no capture.
    if ((msg.button == 1 && !(msg.buttonState & 0x4)) || (msg.button == 2 && !(msg.buttonState & 0x2))) {
        GmCamSetMode(GMCAM_MODE_MOUSE_CAPTURE, 1);
        FrameCaptureMouse(msg.button);
    } else if (msg.button == 0 && msg.buttonState == 1 && std::isfinite(msg.x) && std::isfinite(msg.y)) {
        GmViewCloseNpcDialogs(frame);
        // A click into the world takes the key focus away from whatever held it.
        FrameSetKeyFocus(0);
        // All three modifier bits and a developer: the click picks the camera's subject instead of
        // a target.
        if ((msg.modifiers & 7) == 7 && g_missionCliSeam.Get()->missionCliIsDeveloper()) {
            const u32 agent = AvPickAgent(0xDB, msg.x, msg.y);
            if (AvValidate(agent)) GmCamSetSubject(agent);
        } else if (const u32 agent = AvPickAgent(playing ? 0x60026DB : 0x40026DB, msg.x, msg.y)) {
            // The double-click flag is sent together with the click flag, because GmViewInteract
            // drops a double click that lacks it.
            const u32 flags =
                GMVIEW_SELECT_DUE_TO_CLICK | ((msg.doubleClick & 1) ? GMVIEW_SELECT_DBL_CLICK : 0);
            Broadcast(UI_MSG_VIEW_TARGET_AGENT, flags, agent);
        } else if (playing && !(View().flags & (GMVIEW_FLAG_CALL_ONLY | GMVIEW_FLAG_NO_CLICK_WALK)) &&
                   g_missionCliSeam.Get()->missionCliGetMapId() != 467) {
            // Reached when no agent was picked. The held call key and the no-click-walk flag both
            // turn walking by click off.
            GmCamResetCommandTimer();
            const f32 point[2] = {msg.x, msg.y};
            Hud().walkClickTo(point);
        }
    } else if (msg.button == 0 && playing) {
        // Button 0 pressed with other state bits set, or with coordinates that are not finite,
        // cancels the move rather than starting one.
        GmViewCloseNpcDialogs(frame);
        Hud().walkCancelMove();
    }
    if (playing) Hud().walkSetButtons(msg.buttonState, 1);
}

void OnMouseUp(const FrameMouseMsg &msg) {
    const bool playing = !GmViewIsObserving();
    if (msg.button == 0 && playing) Hud().walkStop();
    // Done for observers too, since they can start a capture as well. Releasing either button ends
    // it.
    if (msg.button == 1 || msg.button == 2) GmCamSetMode(GMCAM_MODE_MOUSE_CAPTURE, 0);
    if (playing) Hud().walkSetButtons(msg.buttonState, 0);
}

// Shared by the gold and item cases of OnDragOver: nothing may be dropped outside a game map or
// during a cinematic.
bool ItemDropAllowed() {
    return GameMap() && !CinematicCliIsPlaying();
}

void OnDragOver(const FrameDragTargetMsg &msg) {
    // 0 refuses the drop. The value is written to msg.accept, and OnDrop reads it from there to
    // decide whether to act.
    i32 accept = 0;
    switch (msg.kind) {
    case 0: accept = 1; break;
    case 3: accept = ItemDropAllowed() ? 5 : 0; break;
    case 5: {
        // The payload's first value is the item id; without a payload it becomes 0 and the lookups
        // below decide.
        const u32 item = msg.payload ? *(const u32 *)msg.payload : 0;
        const UiItemData *data = g_uiItemCliSeam.Get()->itemCliGetData(item);
        // Refused as well when the item has no data or carries flag 0x100.
        accept = ItemDropAllowed() && data && !(data->flags & 0x100) ? 5 : 0;
        break;
    }
    case 6: {
        const u32 item = msg.payload ? *(const u32 *)msg.payload : 0;
        u32 count = 0;
        // The item must sit in a bag slot; the count is filled by the call and not used.
        accept = ItemDropAllowed() && g_uiItemCliSeam.Get()->itemCliGetBagItemSlot(item, &count) ? 5 : 0;
        break;
    }
    case 7: accept = 5; break;
    case 8:
        if (msg.payload && ((const u32 *)msg.payload)[2] != 8 && GmViewMapKind() == MISSION_MAP_OUTPOST)
            accept = 5;
        break;
    case 9: accept = 9; break;
    case 10: accept = 10; break;
    case 15: {
        GmViewState &view = View();
        // During this drag the position comes from the drag message, so it is stored here just as
        // OnMouseMove would.
        if (msg.x != view.mouse[0] || msg.y != view.mouse[1]) {
            view.mouse[0] = msg.x, view.mouse[1] = msg.y;
            view.flags |= GMVIEW_FLAG_MOUSE_MOVED;
        }
        view.flags |= GMVIEW_FLAG_MOUSE_OVER | GMVIEW_FLAG_DRAGGING;
        const u32 hover = AvGetHoverAgent();
        // Only a gadget with bit 0x4 in its data takes the item; the answer is 15 rather than 5,
        // and OnDrop tests for that value.
        accept = AvGetAgentKind(hover) == AGENT_KIND_GADGET && (AvGetGadgetData(hover) & 0x4) ? 15 : 0;
        break;
    }
    default: break;
    }
    if (msg.accept) *msg.accept = accept;
}

void OnDrop(u32 frame, const FrameDragTargetMsg &msg) {
    // A message without an accept value counts as refused. Kind 0 goes to the compass without this
    // test.
    const i32 accept = msg.accept ? *msg.accept : 0;
    const u32 item = msg.payload ? *(const u32 *)msg.payload : 0;
    switch (msg.kind) {
    case 0: SendChild(frame, CONTROL_COMPASS, 70, (void *)msg.payload); break;
    case 3:
        if (accept != 5) break;
        // One coin needs no amount.
        if (g_uiItemCliSeam.Get()->itemCliGetGold() < 2) {
            CharCliDropGold(1);
            break;
        }
        // An older split dialog under the same child code goes first, so a second drop of gold
        // starts with a fresh one.
        GmViewDestroyChild(frame, CONTROL_GOLD_SPLIT);
        if (const u32 split = FrameCreate(frame, 0, CONTROL_GOLD_SPLIT, Hud().goldSplitProc, nullptr, nullptr))
            FrameSubclass(split, UiCtlDlgProc, 0);
        break;
    case 5:
    case 6:
        if (accept == 5) GmViewDestroyItemPrompt(frame, item);
        break;
    case 15:
        if (accept != 15) break;
        // The hover agent is read again at the moment of the drop and must still have a kind.
        if (const u32 hover = AvGetHoverAgent(); AvGetAgentKind(hover)) CharCliDropItemOnAgent(hover, item);
        break;
    default: break;
    }
}

} // namespace

// ---- Highlights
// ----------------------------------------------------------------------------------------------

void GmViewApplyHighlightA() {
    // Builds one filter from both highlight flags: B adds the foes, A adds the allies together
    // with the 0x600 bits that are also in the item mask. With neither flag set the filter is 0.
    // Must be called after each change of the flags.
    const u32 flags = View().flags;
    u32 mask = (flags & GMVIEW_FLAG_HIGHLIGHT_B) ? FoeMask() : 0;
    if (flags & GMVIEW_FLAG_HIGHLIGHT_A)
        mask |= GameMap() ? (GmViewIsObserving() ? 0x8000693 : 0xA000693) : 0x6A0;
    AvSetFilterA(mask);
}

void GmViewApplyHighlightB() {
    // The base filter. The wider one replaces it only if the preference is on, the map is a game
    // map and the mission has flag 0x40000.
    u32 mask = 0x404;
    if (PrefGetFlag(GMVIEW_PREF_HIGHLIGHT_FILTER_B) && GameMap() && (GmViewMissionFlags() & 0x40000))
        mask = GmViewIsObserving() ? 0x800249F : 0xA00249F;
    AvSetFilterB(mask);
}

// ---- Registration
// ---------------------------------------------------------------------------------------------

void GmViewRegisterKeys(u32 frame) {
    // Builds the set for the present state: observing, game master and free camera each change it.
    // After a change of one of them the old set has to be dropped first, as the free camera key
    // does.
    if (!GmViewIsObserving()) {
        for (u16 key : s_playKeys) FrameRegisterKey(frame, key, 4);
        // These three literal ranges are the player's skills and the two runs of hero skills, and
        // must follow the key codes in the enum.
        for (u32 key = 164; key <= 171; ++key) FrameRegisterKey(frame, key, 4);
        for (u32 key = 229; key <= 252; ++key) FrameRegisterKey(frame, key, 4);
        for (u32 key = 262; key <= 293; ++key) FrameRegisterKey(frame, key, 4);
        Hud().walkRegisterKeys(frame);
    }
    for (u16 key : s_alwaysKeys) FrameRegisterKey(frame, key, 4);
    GmViewRegisterGmKeys(frame);
    if (GmCamIsModeRequested(GMCAM_MODE_FREE)) GmCamRegisterKeys(frame);
}

void GmViewRegisterGmKeys(u32 frame) {
    if (!g_missionCliSeam.Get()->missionCliIsGameMaster()) return;
    // 41 is also the value the concise-skills toggle swaps out and back for key 68.
    for (u16 key : s_gmKeys) FrameRegisterKey(frame, key, 41);
}

// ---- Acting on agents
// ------------------------------------------------------------------------------------------

void GmViewInteract(u32 agentId, u32 attack, u32 selectFlags) {
    // The flags come from panels and clicks: a combination the view never makes is dropped, not asserted.
    if (selectFlags & GMVIEW_SELECT_NO_INTERACT) return;
    if ((selectFlags & GMVIEW_SELECT_DBL_CLICK) && !(selectFlags & GMVIEW_SELECT_DUE_TO_CLICK)) return;
    // True for a single click only. Keys come with no flags and a double click has both, so
    // neither is held to the stricter rules for single clicks below.
    const bool single =
        (selectFlags & (GMVIEW_SELECT_DUE_TO_CLICK | GMVIEW_SELECT_DBL_CLICK)) == GMVIEW_SELECT_DUE_TO_CLICK;
    if (!AvValidate(agentId) || GmViewIsObserving()) return;
    const GmViewPanelProcs &hud = Hud();
    u32 action = GMVIEW_WORLD_ACTION_NONE;
    const u32 controlled = GmViewControlledAgent();
    // No action is chosen here, so a held call key leads to the target call further down, and a
    // single click under the no-click-act flag just selects.
    if ((View().flags & GMVIEW_FLAG_CALL_ONLY) || (single && (View().flags & GMVIEW_FLAG_NO_CLICK_ACT))) {
        action = GMVIEW_WORLD_ACTION_NONE;
    } else if (!controlled || (AvGetCharFlags(controlled) & 0x10) || agentId == controlled) {
        action = GMVIEW_WORLD_ACTION_NONE;
    } else if (single && AvGetAgentKind(agentId) == AGENT_KIND_CHARACTER && AvGetAllegiance(agentId) >= 1 &&
               AvGetAllegiance(agentId) <= 5) {
        // A single click on a character of allegiance 1..5 acts only for allegiance 3. For the
        // others it selects, and acting takes a double click or the interact key.
        action = AvGetAllegiance(agentId) == 3 ? hud.coreActionGetDefault(agentId) : GMVIEW_WORLD_ACTION_NONE;
    } else {
        action = hud.coreActionGetDefault(agentId);
    }
    // Turns actions 0, 2, 3 and 5 into 1. Action 4, those above 5 and "none" keep their value, so
    // the attack key does not invent an action where there is none.
    if (attack && action != GMVIEW_WORLD_ACTION_NONE && action != 1 && action != 4 && action <= 5) action = 1;
    if (action >= GMVIEW_WORLD_ACTION_NONE) {
        // A plain click with nothing to do ends quietly; a target call needs a key or a double
        // click.
        if (single) return;
        if (hud.chatIsCallKeyDown())
            CharCliSendTargetCall((AvGetCharFlags(agentId) & 0x10) ? 0 : 10, agentId);
        return;
    }
    if (action == 0) {
        const ConstMissionClientData *row = GmViewMissionRow();
        if (row && !(row->flags & 0x40000) && (row->loadingArt == 7 || row->loadingArt == 11)) {
            // Counts action 0 on these maps: the first four pass silently and the fifth brings the
            // hint and starts the count again. The action itself is still performed each time.
            View().clickCounter += 1;
            if (View().clickCounter >= 5) {
                // With the hint control hidden by the customize setting no hint is sent, yet the
                // counter still starts over.
                if (!(View().hidden[CONTROL_HINT] & (1u << SHOW_TYPE_CUSTOMIZE))) {
                    GameMsgHint hint{HINT_ID_BIT_CLIENT, TextEncodeId(2243), 0, 15000, 18};
                    FrameBroadcastMessage(UI_MSG_HINT, &hint, nullptr);
                }
                View().clickCounter = 0;
            }
        }
    }
    if (selectFlags & GMVIEW_SELECT_DUE_TO_CLICK) GmCamResetCommandTimer();
    hud.coreActionPerform(action, agentId, single ? 1 : 0);
}

void GmViewSendPartySelection(u32 agentId, u32 playerId) {
    // While the call key is held, selecting a member tells the party nothing.
    if (View().flags & GMVIEW_FLAG_CALL_ONLY) return;
    if (playerId && GmApiIsPlayerInPlayerParty(playerId))
        CharCliSendOut66(playerId); // the party's players see whom the player picked
    else if (agentId && GmApiIsAgentInPlayerParty(agentId))
        CharCliSendOut64(agentId);
}

void GmViewSelectPlayer(u32 agentId, u32 playerId) {
    // A player number passed in wins; it is looked up from the agent only when it is 0.
    if (!playerId) playerId = AvGetPlayerNumber(agentId);
    // An agent that is not valid leaves the target as it is, but the party is still told about the
    // player.
    if (AvValidate(agentId)) AvSelectAgent(agentId);
    GmViewSendPartySelection(agentId, playerId);
}

void GmViewActivateStartMenuItem(u32 frame, u32 item) {
    if (!g_gmViewPanelSeam.Get()->gmStartMenuItemIsEnabled(item)) return;
    // Indexed by the start menu item, 0..16. DLG_COUNT marks items 3, 8, 11, 12 and 13, which open
    // no dialog and are handled in the switch below.
    static const u32 s_dialogs[17] = {
        DLG_INV_AGGREGATE, DLG_ATTRIBUTES, DLG_DECK_BUILDER, DLG_COUNT,      DLG_FRIENDS,        DLG_GUILD,
        DLG_HELP_GUIDE,    DLG_INVENTORY,  DLG_COUNT,        DLG_MAP_WINDOW, DLG_OBSERVE_SELECT, DLG_COUNT,
        DLG_COUNT,         DLG_COUNT,      DLG_PARTY_SEARCH, DLG_QUEST,      DLG_SCORE_CHART};
    if (item >= 17) return;
    if (s_dialogs[item] != DLG_COUNT) {
        GmViewToggleDialog(frame, s_dialogs[item], nullptr);
        return;
    }
    switch (item) {
    case 3: FrameBroadcastMessage(UI_MSG_GAME_VIEW_READY, nullptr, nullptr); break;
    case 8: GmViewToggleWorldMap(frame); break;
    case 11: GmViewConfirmLeave(frame); break;
    case 12: FrameBroadcastMessage(UI_MSG_LOGOUT_REQUEST, nullptr, nullptr); break;
    case 13: GmViewTogglePartyWindow(frame); break;
    default: break;
    }
}

void GmViewConfirmLeave(u32 frame) {
    // Asking again replaces the question already on screen instead of adding a second one.
    GmViewDestroyChild(frame, CONTROL_LEAVE_QUESTION);
    const u32 box = UiBoxCreate(frame, CONTROL_LEAVE_QUESTION, 0x254000, TextEncodeId(830));
    if (!box) return;
    UiBoxSetText(box, UI_BOX_BUTTON_2, TextEncodeId(25));
    UiBoxSetText(box, UI_BOX_BUTTON_5, TextEncodeId(26));
}

// Creates, activates or destroys the party window. Showing needs a party, the observed one or the
// player's own; without it the call does nothing.
void GmViewShowPartyWindow(u32 frame, bool show) {
    u32 party = FrameGetChild(frame, CONTROL_PARTY_MAIN);
    if (!show) {
        if (party) FrameDestroy(party);
        return;
    }
    const bool hasParty = GmViewIsObserving() ? PartyCliIsObserved() : PartyCliGetMyPartyId() != 0;
    if (!hasParty) return;
    if (party) {
        FrameActivate(party);
        return;
    }
    party = FrameCreate(frame, 32, CONTROL_PARTY_MAIN, g_gmViewPanelSeam.Get()->partyProc, nullptr, u"Party");
    if (!party) return;
    // The control may be hidden for several reasons, one bit each; any of them makes the new
    // window start out hidden.
    if (View().hidden[CONTROL_PARTY_MAIN]) FrameShow(party, 0);
    // A window created while the mission dialog is open has to be told at once that entering is
    // blocked.
    if (DialogGetFrame(frame, DLG_SELECT_MISSION)) FrameSendMessage(party, PT_FRAME_MSG_BLOCK_ENTER, (void *)1, nullptr);
    FrameApplyForm(frame, u"GmView-Party");
}

void GmViewTogglePartyWindow(u32 frame) {
    const u32 party = FrameGetChild(frame, CONTROL_PARTY_MAIN);
    if (!GmViewIsObserving()) {
        // While playing, the window is opened or closed outside outposts; in an outpost it can
        // only be brought to the front.
        if (GmViewMapKind() != MISSION_MAP_OUTPOST)
            GmViewShowPartyWindow(frame, !party);
        else if (party)
            FrameActivate(party);
        return;
    }
    // Bit 0 set means the window is hidden now, so this is the state after the toggle, used for
    // the control, its spawned children and the saved preference alike.
    const bool shown = View().hidden[CONTROL_PARTY_MAIN] & 1;
    GmViewSetControlHidden(frame, CONTROL_PARTY_MAIN, shown, SHOW_TYPE_LOGIC);
    GmViewForEachChild(frame, CONTROL_PARTY_SPAWNED, [&](u32 child) { FrameShow(child, shown); });
    PrefSetFlag(GMVIEW_PREF_PARTY_WINDOW, shown);
    // Showing it again does not help if the window was not created yet, so it is made here.
    if (shown && !party) GmViewShowPartyWindow(frame, true);
}

// ---- Items
// -------------------------------------------------------------------------------------------------------

void GmViewDestroyItemPrompt(u32 frame, u32 itemId) {
    const u32 quantity = g_uiItemCliSeam.Get()->itemCliGetQuantity(itemId);
    // A stack asks for the amount first and leaves this function; the questions below concern
    // single items.
    if (quantity > 1) {
        GmViewDestroyChild(frame, CONTROL_ITEM_SPLIT_DROP);
        const u32 split[3] = {itemId, 806, 807};
        if (const u32 dialog =
                FrameCreate(frame, 48, CONTROL_ITEM_SPLIT_DROP, Hud().itemSplitProc, (void *)split, nullptr))
            FrameSubclass(dialog, UiCtlDlgProc, 0);
        return;
    }
    // Stays 0 when no trade dialog is open.
    u32 trading = 0;
    if (const u32 trade = DialogGetFrame(frame, DLG_TRADE)) FrameSendMessage(trade, TRADE_MSG_IS_TRADING, nullptr, &trading);
    // 0 means no question: the item is dropped at once. 1112 asks during a trade, 1111 within a
    // minute of the last trade notice. With a notice at 100000 ms the question still comes at
    // 159999 and no longer at 160000.
    u32 text = 0;
    if (trading)
        text = 1112;
    else if (TimeGetMs() - View().lastTradeNoticeMs > 59999)
        text = 0;
    else
        text = 1111;
    if (!text) {
        CharCliDropItem(itemId);
        return;
    }
    GmViewDestroyChild(frame, CONTROL_DESTROY_ITEM_QUESTION);
    const wchar *name = g_uiItemCliSeam.Get()->itemCliGetName(itemId, 0, 1);
    const u32 box = UiBoxCreate(frame, CONTROL_DESTROY_ITEM_QUESTION, 0x94000,
                                TextEncode(text, {TextParamCoded(10, name ? name : TextEncodeId(1))}));
    if (!box) return;
    UiBoxSetText(box, UI_BOX_BUTTON_2, TextEncodeId(25));
    UiBoxSetText(box, UI_BOX_BUTTON_5, TextEncodeId(26));
    // The box carries the item id, since nothing else here records which item the question is
    // about.
    FrameSetUserData(box, itemId);
}

void GmViewSplitItemPrompt(u32 frame, u32 itemId, u32 bag, u32 slot) {
    GmViewDestroyChild(frame, CONTROL_ITEM_SPLIT_BAG);
    const u32 split[3] = {itemId, 32942, 32945};
    const u32 dialog = FrameCreate(frame, 0, CONTROL_ITEM_SPLIT_BAG, Hud().itemSplitProc, (void *)split, nullptr);
    if (!dialog) return;
    FrameSubclass(dialog, UiCtlDlgProc, 0);
    // The dialog is created with the item alone; the target bag and slot follow in this message,
    // so it has to exist first.
    u32 place[2] = {bag, slot};
    FrameSendMessage(dialog, SPLIT_MSG_SET_PLACE, place, nullptr);
}

void GmViewDropItemOnBag(u32 frame, const GmViewBagDrop &drop) {
    // A split drop asks for the amount; otherwise the item's whole quantity is moved.
    if (drop.split) return GmViewSplitItemPrompt(frame, drop.itemId, drop.bagSlot, drop.slot);
    g_uiItemCliSeam.Get()->itemCliMoveQuantity(
        drop.itemId, g_uiItemCliSeam.Get()->itemCliGetQuantity(drop.itemId), (i32)drop.bagSlot, drop.slot);
}

bool GmViewCanTradeWith(u32 agentId) {
    if (!AvValidate(agentId) || !AvGetPlayerNumber(agentId)) return false;
    // The player's own character is no trade partner.
    if (AvGetPlayerNumber(agentId) == g_missionCliSeam.Get()->missionCliGetPlayerId()) return false;
    return AvGetAllegiance(agentId) != 3;
}

// The order decides who gets a key: game master, free camera, start menu check, world map,
// walking, then OnKey. 0 means that nobody took it.
i32 GmViewOnKeyDown(u32 frame, const FrameKeyMsg &msg) {
    if (GmViewOnGmKey(frame, msg.key, msg.modifiers)) return 1;
    if (GmCamIsModeRequested(GMCAM_MODE_FREE)) {
        i32 handled = 0;
        GmCamHandleKeyDown(msg.key, &handled);
        if (handled) return 1;
    }
    // During a cinematic only the game master's keys and the free camera still work.
    if (CinematicCliIsPlaying()) return 0;
    // Bit n stands for start menu item n. A key tied to such items goes on if at least one of them
    // is enabled; if all are disabled it is refused here.
    if (const u32 items = Hud().startMenuFindItemsByKey(msg.key)) {
        bool enabled = false;
        for (u32 item = 0; item < 17; ++item)
            if ((items & (1u << item)) && g_gmViewPanelSeam.Get()->gmStartMenuItemIsEnabled(item)) enabled = true;
        if (!enabled) return 0;
    }
    // Stands before the open-map check below, so that the same key also closes the world map.
    if (msg.key == KEY_WORLD_MAP) {
        GmViewToggleWorldMap(frame);
        return 1;
    }
    if (GmViewIsWorldMapOpen(frame)) return 0;
    if (!GmViewIsObserving() && !GmCamIsModeRequested(GMCAM_MODE_FREE) && Hud().walkKeyDown(msg.key)) {
        // Starting to walk closes the dialogs with NPCs.
        GmViewCloseNpcDialogs(frame);
        return 1;
    }
    return OnKey(frame, msg);
}

void GmViewStartWhisper(u32 frame, const wchar *name) {
    SendChild(frame, CONTROL_CHAT, 75, (void *)name);
}

// ---- The procedure's input messages
// ----------------------------------------------------------------------------

bool GmViewOnInput(const FrameMsgHdr &hdr, void *data, void *out, i32 *result) {
    (void)out;
    const u32 frame = hdr.frameId;
    *result = 0;
    // Returns true for the input messages handled here and false for the rest; the result is set
    // only by a key press.
    switch (hdr.msgId) {
    case FRAME_MSG_KEY_DOWN: *result = GmViewOnKeyDown(frame, *(const FrameKeyMsg *)data); return true;
    case FRAME_MSG_KEY_UP: {
        const FrameKeyMsg &msg = *(const FrameKeyMsg *)data;
        // Does not ask for Ctrl and Shift, so the toggle ends properly even if the modifiers were
        // released before the key.
        if (g_missionCliSeam.Get()->missionCliIsGameMaster() && msg.key == 68 &&
            (View().flags & GMVIEW_FLAG_CONCISE_TOGGLE)) {
            LogPrintfA(0, "Disengaging quick-toggle of concise skill descriptions.");
            PrefSetFlag(GMVIEW_PREF_CONCISE_SKILLS, !PrefGetFlag(GMVIEW_PREF_CONCISE_SKILLS));
            View().flags &= ~GMVIEW_FLAG_CONCISE_TOGGLE;
            FrameUnregisterKey(frame, 68, 5);
            FrameRegisterKey(frame, 68, 41);
        }
        switch (msg.key) {
        case KEY_HIGHLIGHT_A:
            // Returns to the saved preference, ending the temporary flip made on key down; the
            // filter must be applied after it.
            SetFlag(GMVIEW_FLAG_HIGHLIGHT_A, PrefGetFlag(GMVIEW_PREF_HIGHLIGHT_A));
            GmViewApplyHighlightA();
            break;
        case KEY_HIGHLIGHT_B:
            SetFlag(GMVIEW_FLAG_HIGHLIGHT_B, PrefGetFlag(GMVIEW_PREF_HIGHLIGHT_B));
            GmViewApplyHighlightA();
            break;
        case KEY_HIGHLIGHT_BOTH:
            SetFlag(GMVIEW_FLAG_HIGHLIGHT_A, PrefGetFlag(GMVIEW_PREF_HIGHLIGHT_A));
            SetFlag(GMVIEW_FLAG_HIGHLIGHT_B, PrefGetFlag(GMVIEW_PREF_HIGHLIGHT_B));
            GmViewApplyHighlightA();
            break;
        case KEY_LOOK_BEHIND: GmCamSetLookBehind(0); break;
        case KEY_CAMERA_FLAG: GmCamSetKeyFlag(0); break;
        case KEY_CALL_ONLY: View().flags &= ~GMVIEW_FLAG_CALL_ONLY; break;
        default: break;
        }
        i32 handled = 0;
        // Sent on whether or not the free camera is on, so a camera key held when the mode ends
        // still gets its release.
        GmCamHandleKeyUp(msg.key, &handled);
        if (!GmViewIsObserving()) Hud().walkKeyUp(msg.key);
        return true;
    }
    case FRAME_MSG_MOUSE_MOVE: OnMouseMove(*(const FrameMouseMsg *)data); return true;
    case FRAME_MSG_MOUSE_DOWN: GmViewOnMouseDown(frame, *(const FrameMouseMsg *)data); return true;
    case FRAME_MSG_MOUSE_UP: OnMouseUp(*(const FrameMouseMsg *)data); return true;
    case FRAME_MSG_MOUSE_WHEEL:
        // The wheel's delta arrives in the button field, 120 to a notch. The cast before the
        // division keeps its sign: 240 zooms by 2, -120 by -1, and 60 by 0.
        if (!InputBlocked(frame)) GmCamZoom((i32)((const FrameMouseMsg *)data)->button / 120);
        return true;
    case FRAME_MSG_MOUSE_DELTA: {
        const FrameMouseMsg &msg = *(const FrameMouseMsg *)data;
        // Values that are not finite are dropped before they can reach the camera's angles.
        if (std::isfinite(msg.x) && std::isfinite(msg.y)) GmCamRotate((i32)msg.buttonState, msg.x, msg.y);
        return true;
    }
    case FRAME_MSG_DRAG_OVER: OnDragOver(*(const FrameDragTargetMsg *)data); return true;
    case FRAME_MSG_DROP: OnDrop(frame, *(const FrameDragTargetMsg *)data); return true;
    default: return false;
    }
}
