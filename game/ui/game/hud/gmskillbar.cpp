// The skill bar and its slots.
#include "game/ui/game/hud/gmskillbar.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlimg.h"
#include "engine/gr/grbuild.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constpref.h"
#include "game/const/programmer/constsealeddeck.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/gmskhelpers.h"
#include "game/ui/game/gmtipskill.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/hud/gmskilluse.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The bar reads these bits off its own frame and hands them on as the styles of each slot, so a
// slot can test them on itself. A style the slots must see has to be in this mask.
constexpr u32 SLOT_STYLES_COPIED =
    SKILL_BAR_STYLE_ALWAYS_TIP | SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON | SKILL_BAR_STYLE_USE;
constexpr u32 IMAGE_STYLES = 0x2080;
constexpr u32 DARKENER_STYLES = 0x80;
constexpr u32 DARKENER_COLOR = 0xA0000000;
// One past the last valid mode, used as "not set yet": the first mode a slot receives differs from
// it and so is always applied, and painting the bar before a mode is set trips an assert.
constexpr u32 NO_EDGE = MODE_EDGES, NO_TYPE = MODE_TYPES;

constexpr u32 PREF_FLAG_NO_SLOT_TIPS = 52;
constexpr u32 KEY_ACTION_FIRST_HOTKEY = 164; // key actions 164..171: the skill hot keys
constexpr u32 KEY_NONE = GM_SKIMAGE_KEY_NONE;
constexpr u32 CALL_KIND_SKILL_BAR = 9;
// Slot hot key 0 answers hint 6, hot key 2 hint 8, and so on.
constexpr u32 HINT_HOTKEY_BASE = 6;

// Skills the placement takes as others: a counterpart row's linked skill, and one skill placed as another.
constexpr u32 SKILL_PLACED_AS_OTHER = 3068, SKILL_PLACED_INSTEAD = 411;
constexpr u32 TEXT_SKILL_REMOVED = 72196;
constexpr u32 CHANNEL_NOTICE = 10;

// Drag cursors and the skills window's take-back answer.
constexpr u32 ART_CURSOR_ACCEPT = 9075, ART_CURSOR_REFUSE = 8957, CURSOR_FILE_REFUSE = 89820;
// OnDragOver answers ACCEPT_SWAP over a slot that takes the skill. ACCEPT_TAKE_BACK is looked for
// at the end of a drag and empties the source slot.
constexpr i32 ACCEPT_SWAP = 3, ACCEPT_TAKE_BACK = 5;

// The art of the bar by edge: art of the locked and unlocked bar, outsets beyond the bar's rectangle,
// mirroring, and where the slots' tooltips open.
struct EdgeRow {
    u32 art[MODE_TYPES];
    FrameInsets outsets; // left, bottom, right, top
    bool mirrorX, mirrorY;
    u32 tipAnchor, tipAlign;
    FrameVec2 tipOffset;
};
// Indexed by the MODE_EDGE_ values, so the rows must keep that enum's order. Opposite edges share
// one pair of art files: the second row of each pair turns on one mirror flag and exchanges the
// two outsets across that axis, 11 and 7, so that the flipped art still fits.
constexpr EdgeRow s_edges[MODE_EDGES] = {
    {{143021, 143023}, {16, 11, 16, 7}, false, false, 10, 3, {0, 18}},
    {{143022, 143024}, {11, 16, 7, 16}, false, false, 12, 10, {18, 0}},
    {{143022, 143024}, {7, 16, 11, 16}, true, false, 10, 12, {-18, 0}},
    {{143021, 143023}, {16, 7, 16, 11}, false, true, 3, 10, {0, -18}},
};
constexpr u32 ART_MATERIAL_VALUE = 7, ART_MATERIAL_FLAGS = 26;

// Packs a plain number into a message's pointer argument. The receiver casts it back and must not
// dereference it.
void *Value(u32 v) {
    return (void *)(unsigned_ptr)v;
}

// ---- Records.

struct Bar {
    u32 frameId;
    u32 agentId = 0;
    u32 modeEdge = NO_EDGE, modeType = NO_TYPE;
};

struct Slot {
    u32 frameId;
    // 0 means no agent; the slot then reads as empty and shows no key label.
    u32 agentId = 0;
    // The slot's index on the bar, fixed at creation. It is also the slot's child id within the
    // bar.
    u32 hotkey = 0;
    // Mirrors whether the darkener child exists; SetDarkened changes both together.
    u32 darkened = 0;
    // The last hot key contents read from the client. The copy number tells apart two slots that
    // hold the same skill.
    u32 skillId = 0, copy = 0;
    u32 modeEdge = NO_EDGE, modeType = NO_TYPE;
};

// The record exists from the create message to the destroy message; asking for it outside that
// span asserts.
template <typename T> T *Record(const FrameMsgHdr &hdr) {
    T *record = (T *)*hdr.param;
    ASSERTMSG(record, "ptr");
    return record;
}

u32 MapKind() {
    return g_missionCliSeam.Get()->missionCliGetMap();
}

// Agent 0 is ruled out before the client is asked, so an unassigned slot never counts as a hero's.
bool IsHero(u32 agentId) {
    return agentId && g_gameCharCliSeam.Get()->charCliHeroGetByAgent(agentId) != 0;
}

u32 Image(const Slot *slot) {
    return FrameGetChild(slot->frameId, GM_SKILL_SLOT_CHILD_IMAGE);
}

// Without an image child the message is dropped silently, so callers need not check for one.
void SendImage(const Slot *slot, u32 msg, void *data) {
    if (const u32 image = Image(slot)) FrameSendMessage(image, msg, data, nullptr);
}

// ---- Slot state.

void ReadHotkey(const Slot *slot, u32 *skillId, u32 *copy) {
    *skillId = *copy = 0;
    // Both outputs are already zero here, so a slot without an agent reads as empty.
    if (slot->agentId)
        g_gameCharCliSeam.Get()->charCliSkillHotkeyGet(slot->agentId, slot->hotkey, skillId, copy);
}

void RefreshAll(Slot *slot);

// The cache must equal the client's hot key. A change the client did not announce is read again (and shown
// in full) rather than treated as a fault: true when it was.
bool CheckCache(Slot *slot) {
    u32 skillId, copy;
    ReadHotkey(slot, &skillId, &copy);
    if (skillId == slot->skillId && copy == slot->copy) return false;
    // The cache is written before the refresh because RefreshAll and its helpers read the skill
    // from the slot, not from the client.
    slot->skillId = skillId;
    slot->copy = copy;
    RefreshAll(slot);
    return true;
}

// Guards each lookup in the skill table: 0 is the empty slot, and an id from the server may lie
// past the table's end.
bool SkillKnown(u32 skillId) {
    return skillId && skillId < SKILLS;
}

// Sends the pair of current charge and full cost, in that order. Outside a game map, or for an
// empty or unknown skill, it sends null instead of a pair.
void RefreshAdrenaline(const Slot *slot) {
    if (MapKind() == MISSION_MAP_GAME && SkillKnown(slot->skillId)) {
        const u32 charge[2] = {
            g_gameCharCliSeam.Get()->charCliSkillGetAdrenaline(slot->agentId, slot->hotkey),
            ConstSkillGet(slot->skillId)->adrenaline};
        SendImage(slot, GM_CTL_SKIMAGE_MSG_ADRENALINE, (void *)charge);
    } else {
        SendImage(slot, GM_CTL_SKIMAGE_MSG_ADRENALINE, nullptr);
    }
}

// Turns the client's remaining time into a remaining and total pair in seconds. With 4500 left on
// a skill of recharge 8 the image gets 4.5 and 8. A slot with nothing to recharge sends 0 and 0,
// which also replaces an earlier skill's recharge.
void RefreshRecharge(const Slot *slot) {
    float recharge[2] = {0, 0}; // remaining, total
    const u32 left =
        slot->skillId ? g_gameCharCliSeam.Get()->charCliSkillGetRechargeRemaining(slot->agentId, slot->hotkey)
                      : 0;
    // This value stands for a recharge with no end, so it must be caught before the division by
    // 1000 would make a large finite time of it.
    if (left == 0x7FFFFFFF) {
        recharge[0] = recharge[1] = std::numeric_limits<float>::infinity();
    } else if (left) {
        recharge[0] = left / 1000.0f;
        // An unknown skill has no table row, so it takes the special value and its total becomes
        // the remaining time.
        const u32 total =
            SkillKnown(slot->skillId) ? ConstSkillGet(slot->skillId)->recharge : SKILL_RECHARGE_SPECIAL;
        // The total is never less than the remaining time: with 12 seconds left on a skill of
        // recharge 8, both become 12.
        recharge[1] = total == SKILL_RECHARGE_SPECIAL ? recharge[0] : std::max((float)total, recharge[0]);
    }
    SendImage(slot, GM_CTL_SKIMAGE_MSG_RECHARGE, recharge);
}

void RefreshTooltip(const Slot *slot) {
    // The always-tip style overrides the player's preference against slot tooltips.
    const bool suppressed =
        PrefGetFlag(PREF_FLAG_NO_SLOT_TIPS) && !FrameTestStyles(slot->frameId, SKILL_BAR_STYLE_ALWAYS_TIP);
    if (!SkillKnown(slot->skillId) || suppressed) {
        FrameClearTip(slot->frameId);
        return;
    }
    u32 flags = 0;
    // The hint offers the opposite of the present state: a disabled hero skill shows how to enable
    // it. The state is fixed in the tip record, so a change of it needs a new call here. Other
    // agents' skills get no hint.
    if (IsHero(slot->agentId))
        flags = g_gameCharCliSeam.Get()->charCliSkillIsDisabled(slot->agentId, slot->hotkey)
                    ? TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT
                    : TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT;
    const TipSkillMsgCreate record{slot->skillId, flags, 0, slot->agentId, 0};
    FrameSetTip(slot->frameId, 0, GmTipSkillProc, &record, sizeof(record));
}

// Sends the image every state of the cached skill, so the caller must update the cache first. An
// empty slot sends 0 for each state rather than skipping it, otherwise the states of the skill
// that was there would stay on the image.
void RefreshAll(Slot *slot) {
    const GameCharCliProcs *character = g_gameCharCliSeam.Get();
    const u32 agent = slot->agentId, hotkey = slot->hotkey;
    const bool has = slot->skillId != 0;
    // A skill id past the table (from the server) shows as the empty skill.
    SendImage(slot, GM_CTL_SKIMAGE_MSG_SET_SKILL, Value(slot->skillId));
    RefreshAdrenaline(slot);
    SendImage(slot, GM_CTL_SKIMAGE_MSG_EFFECT0,
              Value(has ? character->charCliSkillIsDisabled(agent, hotkey) : 0));
    SendImage(slot, GM_CTL_SKIMAGE_MSG_ANIMATED,
              Value(has ? character->charCliSkillIsPending(agent, hotkey) : 0));
    SendImage(slot, GM_CTL_SKIMAGE_MSG_EFFECT10,
              Value(has ? character->charCliSkillIsActive(agent, hotkey) : 0));
    RefreshRecharge(slot);
    // An empty slot or an unknown id counts as usable, so neither is marked, and the usability
    // check is only given ids within the table.
    const bool usable = !SkillKnown(slot->skillId) || GmSkillIsUsableHere(slot->skillId);
    SendImage(slot, GM_CTL_SKIMAGE_MSG_UNUSABLE, Value(usable ? 0 : 1));
    // The glow needs all three: a bar made for using skills, a skill in the slot, and a game map.
    const bool combat =
        FrameTestStyles(slot->frameId, SKILL_BAR_STYLE_USE) && has && MapKind() == MISSION_MAP_GAME;
    SendImage(slot, GM_CTL_SKIMAGE_MSG_GLOW, Value(combat ? 1 : 0));
    RefreshTooltip(slot);
}

// Only the controlled character's bar shows keys, since the hot keys act on it. A hero's slot, a
// slot without the use style and an unbound hot key all send KEY_NONE.
void RefreshKeyLabel(const Slot *slot) {
    u32 key = KEY_NONE;
    if (FrameTestStyles(slot->frameId, SKILL_BAR_STYLE_USE) && slot->agentId &&
        slot->agentId == g_gameCharCliSeam.Get()->charCliAgentGetControlled()) {
        u32 table[FRAME_KEY_COUNT];
        FrameKeyGetRemapTable(FRAME_KEY_COUNT, table);
        for (u32 i = 0; i < FRAME_KEY_COUNT; ++i) {
            // The table maps key to action, so the key is found by searching for the action: hot
            // key 2 looks for action 166. If several keys share the action, the lowest key index
            // is shown.
            if (table[i] == KEY_ACTION_FIRST_HOTKEY + slot->hotkey) {
                key = i;
                break;
            }
        }
    }
    SendImage(slot, GM_CTL_SKIMAGE_MSG_HOTKEY, Value(key));
}

// Darkens a deck builder button while the deck builder shows some agent; shownAgent is 0 when it
// shows none. Slots without that style always work out to 0 and so stay as they are.
void SetDarkened(Slot *slot, u32 shownAgent) {
    const u32 on = FrameTestStyles(slot->frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) && shownAgent ? 1 : 0;
    // Returning on an unchanged state keeps the two asserts below true: the darkener is created
    // only when absent and destroyed only when present.
    if (on == slot->darkened) return;
    slot->darkened = on;
    SendImage(slot, GM_CTL_SKIMAGE_MSG_DESATURATED, Value(on));
    const u32 darkener = FrameGetChild(slot->frameId, GM_SKILL_SLOT_CHILD_DARKENER);
    if (on) {
        ASSERTMSG(!darkener, "!darkenerFrameId");
        HGrMaterial material = GrMaterialCreateSolidColor(DARKENER_COLOR);
        const CtlImgSetImageData image{material, {1, 1}, {0, 0}, {0, 0}};
        const u32 id = FrameCreate(slot->frameId, DARKENER_STYLES, GM_SKILL_SLOT_CHILD_DARKENER, CtlImgProc,
                                   (void *)&image, nullptr);
        // The local handle is closed only after the child has been created from the material.
        HandleClose(material);
        // The cover takes no mouse input, so clicks still go to the slot under it. Layer 2 puts it
        // above the image, which is on layer 0.
        FrameSetMouseFlags(id, 0, (u32)-1);
        FrameSetLayer(id, 2);
    } else {
        ASSERTMSG(darkener, "darkenerFrameId");
        FrameDestroy(darkener);
    }
}

// Moves the slot to another agent. The cache is read for the new agent before RefreshAll uses it,
// and the key label follows because it depends on whether this agent is the controlled one.
void SetSlotAgent(Slot *slot, u32 agentId) {
    if (agentId == slot->agentId) return;
    slot->agentId = agentId;
    SendImage(slot, GM_CTL_SKIMAGE_MSG_SET_AGENT, Value(agentId));
    ReadHotkey(slot, &slot->skillId, &slot->copy);
    RefreshAll(slot);
    RefreshKeyLabel(slot);
    u32 shown = 0;
    // Asks which agent the deck builder shows now. The answer arrives in shown, which stays 0 when
    // nothing replies.
    FrameBroadcastMessage(UI_MSG_DECK_BUILDER_18C, nullptr, &shown);
    if (FrameIsValid(slot->frameId)) SetDarkened(slot, shown);
}

// The slot uses only the edge, to place its tooltip; the type is kept just to detect a repeated
// mode.
void SetSlotMode(Slot *slot, const GmSkillSlotMode &mode) {
    ASSERTMSG(mode.modeEdge < MODE_EDGES, "msg.modeEdge < MODE_EDGES");
    ASSERTMSG(mode.modeType < MODE_TYPES, "msg.modeType < MODE_TYPES");
    if (mode.modeEdge == slot->modeEdge && mode.modeType == slot->modeType) return;
    slot->modeEdge = mode.modeEdge;
    slot->modeType = mode.modeType;
    const EdgeRow &row = s_edges[mode.modeEdge];
    FrameSetTipPlacement(slot->frameId, row.tipAnchor, row.tipAlign, row.tipOffset);
}

// ---- Placement of a skill from outside the bar.

void Place(const Slot *slot, u32 sourceSkillId) {
    ASSERTMSG(sourceSkillId, "sourceSkillId");
    ASSERTMSG(sourceSkillId != slot->skillId, "sourceSkillId != m_skillId");
    const GameCharCliProcs *character = g_gameCharCliSeam.Get();
    const u32 agent = slot->agentId;
    u32 skill = sourceSkillId;
    const ConstSkill *row = ConstSkillGet(skill);
    // SKILLS, one past the last id, means that the row has no linked skill. From here on, copies,
    // conflicts and the final hot key all go by the substitute, not by the dragged skill.
    if ((row->flags & SKILLFLAG_NO_LINK) && row->linkedSkill != SKILLS) skill = row->linkedSkill;
    if (skill == SKILL_PLACED_AS_OTHER) skill = SKILL_PLACED_INSTEAD;
    row = ConstSkillGet(skill);

    u32 copies = 0;
    // The controlled character is limited by its skill inventory, while heroes draw on the
    // account's unlocked skills. Any other agent is a fatal error.
    if (agent == character->charCliAgentGetControlled()) {
        copies = character->charCliSkillInventoryGetCopies(skill);
        const u32 mapId = g_missionCliSeam.Get()->missionCliGetMapId();
        // In a sealed deck mission a skill found in the seeded deck counts as one copy, whatever
        // the inventory says. The deck is asked under the skill's own profession and then under
        // profession 0. Without a seed the inventory count stands.
        if (ConstMissionUsesSealedDeck(mapId)) {
            const u32 seed = PrefGetValue(PrefValue::SealedSeed);
            const bool elite = row->flags & SKILLFLAG_ELITE;
            if (seed && (ConstSealedDeckHasSkill(skill, seed, row->profession, elite) ||
                         ConstSealedDeckHasSkill(skill, seed, 0, elite)))
                copies = 1;
        }
        if (ConstMissionAllowsAllSkills(mapId)) copies = 1;
    } else if (IsHero(agent)) {
        const CBitArray *unlocked = nullptr;
        g_uiAccountCliSeam.Get()->accountCliGetUnlockedSkills(&unlocked);
        ASSERTMSG(unlocked && unlocked->TestBit(skill), "unlockedSkills->BitTest(sourceSkillId)");
        // Heroes have no copy count, so a hero can hold each skill once; placing it again moves
        // it.
        copies = 1;
    } else {
        FATAL("CharCliAgentGetControlled() == m_agentId || CharCliHeroGetByAgent(m_agentId)");
    }
    // With no copy to place, the bar is left untouched.
    if (!copies) return;

    u32 barSkills[CHAR_SKILL_HOTKEYS], used = 0, hotkeyOfCopyZero = CHAR_SKILL_HOTKEYS;
    // Fills barSkills for the whole bar, because the conflict check below needs every slot and not
    // just those with this skill. Counting down leaves the lowest hot key in hotkeyOfCopyZero if
    // more than one holds copy 0.
    for (u32 h = CHAR_SKILL_HOTKEYS; h--;) {
        u32 copy = 0;
        character->charCliSkillHotkeyGet(agent, h, &barSkills[h], &copy);
        // A copy number of 32 or more has no bit in used, and shifting by it would be undefined.
        if (barSkills[h] != skill || copy >= 32) continue;
        used |= 1u << copy;
        if (!copy) hotkeyOfCopyZero = h;
    }
    // Finds the lowest copy number not on the bar. With copies 0 and 1 in use the result is 2.
    u32 freeCopy = 0;
    while (freeCopy < 32 && (used >> freeCopy & 1)) ++freeCopy;

    u32 copy = freeCopy;
    // Copies are numbered from 0, so a free number equal to the count means none is left. With two
    // copies owned and only copy 0 on the bar, copy 1 is placed here; with both on the bar, copy 0
    // leaves its old slot for this one and copy 1 stays.
    if (freeCopy == copies) {
        // Every copy is on the bar: the skill moves here.
        ASSERTMSG(hotkeyOfCopyZero != CHAR_SKILL_HOTKEYS, "CHAR_SKILL_HOTKEYS != hotKeyOfCopyZero");
        character->charCliSkillSetHotkey(agent, hotkeyOfCopyZero, 0, 0);
        copy = 0;
    } else {
        // Bit h set means that hot key h cannot stay beside the new skill in this slot. The mask
        // is worked out once, from the bar as it was before anything is cleared.
        const u32 conflicts = ConstSkillGetBarConflictMask(skill, slot->hotkey, barSkills);
        for (u32 h = 0; h < CHAR_SKILL_HOTKEYS; ++h) {
            if (!(conflicts >> h & 1)) continue;
            character->charCliSkillSetHotkey(agent, h, 0, 0);
            // Taken from the earlier reading, since the client's hot key has just been emptied.
            const u32 removed = barSkills[h];
            // The bar's skill ids come from the server: one past the table writes no notice.
            if (!removed || removed >= SKILLS) continue;
            const ConstSkill *removedRow = ConstSkillGet(removed);
            // A notice is written only for removed skills with the limit-two flag; other
            // conflicting skills go silently.
            if (!(removedRow->flags & SKILLFLAG_LIMIT_TWO)) continue;
            g_uiCommCliSeam.Get()->commCliWriteChannel(
                CHANNEL_NOTICE,
                TextEncode(TEXT_SKILL_REMOVED,
                           {TextParamNumber(1, 3), TextParamCoded(10, TextEncodeId(removedRow->nameText))}));
        }
    }
    // Comes last, so the old copy and the conflicting skills are gone before the new one is set.
    character->charCliSkillSetHotkey(agent, slot->hotkey, skill, copy);
}

// ---- Mouse and drags.

void BeginDrag(const Slot *slot) {
    // The drag image takes the size of the slot's image and is held at its centre: at 64 by 64 the
    // grip is at 32, 32.
    FrameVec2 size{};
    FrameGetLayout(Image(slot), nullptr, &size, nullptr, nullptr);
    const u32 drag = FrameCreateDragFrame(0, GmCtlSkImageProc, nullptr, size, {size.x / 2, size.y / 2});
    if (drag) FrameSendMessage(drag, GM_CTL_SKIMAGE_MSG_SET_SKILL, Value(slot->skillId), nullptr);
    // The agent and hot key go along so that the target can tell a swap within the bar from a
    // skill brought from outside, which carries CHAR_SKILL_HOTKEYS as its index.
    const GmSkillDragPayload payload{slot->skillId, slot->agentId, slot->hotkey};
    FrameDragBegin(slot->frameId, 0, 0, GM_CTL_SKILL_DRAG_KIND, &payload, sizeof(payload));
}

// The order of the checks decides what a press does: a hero's suppressed-action command comes
// first, then the target call, the deck builder button, using the skill, and last a drag. Each
// earlier case returns, so a new one must be placed with care.
void OnMouseDown(Slot *slot, const FrameMouseMsg &mouse) {
    if (mouse.button != 0) return;
    const GameCharCliProcs *character = g_gameCharCliSeam.Get();
    const u32 agent = slot->agentId, hotkey = slot->hotkey;
    const bool hero = IsHero(agent);
    if (hero && slot->skillId) {
        i32 suppressing = 0;
        FrameBroadcastMessage(UI_MSG_QUERY_SUPPRESSING_ACTIONS, nullptr, &suppressing);
        if (suppressing) {
            character->charCliSendCommanderSkill(agent, hotkey);
            return;
        }
    }
    if (GmChatIsCallKeyDown() && MapKind() == MISSION_MAP_OUTPOST) {
        character->charCliSendTargetCall(CALL_KIND_SKILL_BAR, agent);
        return;
    }
    if (FrameTestStyles(slot->frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)) {
        u32 shown = agent;
        FrameBroadcastMessage(UI_MSG_TOGGLE_DECK_BUILDER, &shown, nullptr);
        return;
    }
    // On a bar for using skills a press in a game map always uses the skill and never drags.
    // Elsewhere the same press falls through to the drag, so such a bar can be rearranged outside
    // a game map.
    if (FrameTestStyles(slot->frameId, SKILL_BAR_STYLE_USE)) {
        if (!slot->skillId) return;
        if (MapKind() == MISSION_MAP_GAME) {
            // The character's own skills go through GmSkillUseHotkey. A hero's skill is sent with
            // the current target, and pressing one that is already active stops it instead.
            if (!hero)
                GmSkillUseHotkey(agent, hotkey);
            else if (character->charCliSkillIsActive(agent, hotkey))
                character->charCliSkillStopActive(agent, hotkey);
            else
                character->charCliSkillUseHotkey(agent, hotkey, g_uiAvSeam.Get()->avGetTarget());
            return;
        }
    }
    if (slot->skillId) BeginDrag(slot);
}

// Only valid once the drag's kind has been checked, as the cast itself checks nothing.
const GmSkillDragPayload &Payload(const void *payload) {
    return *(const GmSkillDragPayload *)payload;
}

void OnDragOver(Slot *slot, const FrameDragTargetMsg &drag) {
    // Other drags (items, gold) pass over the bar: refused.
    bool accept = false;
    if (drag.kind == GM_CTL_SKILL_DRAG_KIND && drag.payload) {
        // Brings the cache up to date first, so that the dragged skill is compared with what the
        // slot really holds.
        CheckCache(slot);
        const GmSkillDragPayload &p = Payload(drag.payload);
        // The skill must belong to this slot's agent and differ from the one already here. Outside
        // an outpost, only a drag from another bar slot is taken, so skills can be reordered there
        // but not brought in.
        accept = slot->agentId && p.agentId == slot->agentId && p.skillId != slot->skillId &&
                 (MapKind() == MISSION_MAP_OUTPOST || p.hotkeyIndex != CHAR_SKILL_HOTKEYS);
    }
    SendImage(slot, GM_CTL_SKIMAGE_MSG_SELECTED, Value(accept ? 1 : 0));
    if (drag.accept) *drag.accept = accept ? ACCEPT_SWAP : 0;
}

void OnDrop(Slot *slot, const FrameDragTargetMsg &drag) {
    if (drag.kind != GM_CTL_SKILL_DRAG_KIND || !drag.payload) return;
    const GmSkillDragPayload &p = Payload(drag.payload);
    ASSERTMSG(slot->agentId, "m_agentId");
    ASSERTMSG(p.skillId, "mouseOp.skillId");
    ASSERTMSG(p.agentId, "mouseOp.agentId");
    ASSERTMSG(p.hotkeyIndex <= CHAR_SKILL_HOTKEYS, "mouseOp.hotKeyIndex <= CHAR_SKILL_HOTKEYS");
    CheckCache(slot);
    // An index equal to CHAR_SKILL_HOTKEYS marks a skill from outside the bar; a lower one is the
    // source slot.
    if (p.hotkeyIndex == CHAR_SKILL_HOTKEYS) {
        Place(slot, p.skillId);
    } else {
        u32 skillId = 0, copy = 0;
        g_gameCharCliSeam.Get()->charCliSkillHotkeyGet(slot->agentId, p.hotkeyIndex, &skillId, &copy);
        // The source slot is read again and the swap is made only if it still holds the dragged
        // skill, since the bar may have changed during the drag.
        if (skillId == p.skillId)
            g_gameCharCliSeam.Get()->charCliSkillSwapHotkeys(slot->agentId, p.hotkeyIndex, slot->hotkey);
    }
    if (FrameIsValid(slot->frameId)) SendImage(slot, GM_CTL_SKIMAGE_MSG_SELECTED, Value(0));
}

// ---- UI messages.

bool SameSkill(Slot *slot, u32 agentId, u32 skillId, u32 copy) {
    // Comparing the agent first avoids a client read for other agents' messages. The cache check
    // comes before the comparison, so a message about a skill that has just arrived in the slot
    // still matches.
    if (agentId != slot->agentId) return false;
    CheckCache(slot);
    return skillId == slot->skillId && copy == slot->copy;
}

// Each slot hears these messages for every agent, so most cases first test whether the message
// concerns this slot. A slot without an agent keeps 0 as its agent id.
void OnUiMessage(Slot *slot, u32 msgId, void *data) {
    switch (msgId) {
    case UI_MSG_SKILL_ADRENALINE_GAINED: {
        GameMsgSkillAdrenalineGained &gained = *(GameMsgSkillAdrenalineGained *)data;
        if (gained.agentId == slot->agentId)
            SendImage(slot, GM_CTL_SKIMAGE_MSG_ADRENALINE_TIMER, &gained.units);
        return;
    }
    case UI_MSG_SKILL_BAR_ITEM_CHANGED:
        // When CheckCache finds a change it has already refreshed everything, adrenaline included,
        // so the separate refresh is needed only when it returns false.
        if (((const GameMsgAgent *)data)->agentId == slot->agentId && !CheckCache(slot))
            RefreshAdrenaline(slot);
        return;
    // Matched by hot key rather than by skill and copy. The tooltip is rebuilt too, because a
    // hero's enable or disable hint depends on this state.
    case UI_MSG_SKILL_HOTKEY_STATE: {
        const GameMsgSkillHotkeyState &state = *(const GameMsgSkillHotkeyState *)data;
        if (state.agentId != slot->agentId || state.hotkey != slot->hotkey) return;
        SendImage(slot, GM_CTL_SKIMAGE_MSG_EFFECT0, Value(state.on ? 1 : 0));
        RefreshTooltip(slot);
        return;
    }
    case UI_MSG_SKILL_CASTING:
    case UI_MSG_SKILL_HOTKEY_ACTIVE: {
        const GameMsgSkillFlag &flag = *(const GameMsgSkillFlag *)data;
        if (!SameSkill(slot, flag.agentId, flag.skillId, flag.copy)) return;
        SendImage(slot,
                  msgId == UI_MSG_SKILL_CASTING ? GM_CTL_SKIMAGE_MSG_ANIMATED : GM_CTL_SKIMAGE_MSG_EFFECT10,
                  Value(flag.on ? 1 : 0));
        return;
    }
    case UI_MSG_SKILL_RECHARGE_SET: {
        const GameMsgSkillRecharge &recharge = *(const GameMsgSkillRecharge *)data;
        if (!SameSkill(slot, recharge.agentId, recharge.skillId, recharge.copy)) return;
        // The same remaining and total order that RefreshRecharge sends.
        const float times[2] = {recharge.remaining, recharge.total};
        SendImage(slot, GM_CTL_SKIMAGE_MSG_RECHARGE, (void *)times);
        return;
    }
    case UI_MSG_SKILL_BAR_CHANGED: {
        if (((const GameMsgAgent *)data)->agentId != slot->agentId) return;
        // Kept before the cache is overwritten, to tell a new skill from a bar message that left
        // this slot alone. The capture effect plays only for a new skill in a game map, not for an
        // emptied slot.
        const u32 oldSkill = slot->skillId;
        ReadHotkey(slot, &slot->skillId, &slot->copy);
        if (slot->skillId && slot->skillId != oldSkill && MapKind() == MISSION_MAP_GAME)
            SendImage(slot, GM_CTL_SKIMAGE_MSG_CAPTURE, nullptr);
        RefreshAll(slot);
        return;
    }
    case UI_MSG_PREF_FLAG_CHANGED:
        if (((const PrefFlagChanged *)data)->pref == PREF_FLAG_NO_SLOT_TIPS) RefreshTooltip(slot);
        return;
    // Missing data counts as agent 0, which removes the darkening.
    case UI_MSG_DECK_BUILDER_18B: SetDarkened(slot, data ? *(const u32 *)data : 0); return;
    case UI_MSG_HINT_SHOWN:
        if (data && *(const u32 *)data == slot->hotkey + HINT_HOTKEY_BASE && slot->agentId &&
            slot->agentId == g_gameCharCliSeam.Get()->charCliAgentGetControlled())
            SendImage(slot, GM_CTL_SKIMAGE_MSG_CAPTURE, nullptr);
        return;
    }
}

// Every case of OnUiMessage needs its id in this list, because a slot registers for exactly these
// messages when it is created.
constexpr u32 s_slotMessages[] = {
    UI_MSG_SKILL_ADRENALINE_GAINED, UI_MSG_SKILL_BAR_ITEM_CHANGED,
    UI_MSG_SKILL_HOTKEY_STATE,      UI_MSG_SKILL_CASTING,
    UI_MSG_SKILL_HOTKEY_ACTIVE,     UI_MSG_SKILL_RECHARGE_SET,
    UI_MSG_SKILL_BAR_CHANGED,       UI_MSG_PREF_FLAG_CHANGED,
    UI_MSG_DECK_BUILDER_18B,        UI_MSG_HINT_SHOWN,
};

void OnSlotCreate(const FrameMsgHdr &hdr, void *data) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    Slot *slot = NEW(Slot);
    *hdr.param = slot;
    slot->frameId = hdr.frameId;
    // The create data points to a pointer-sized value that is itself the hot key index, as packed
    // by the bar with Value(i).
    slot->hotkey = (u32)(unsigned_ptr) * (void **)data;
    ASSERTMSG(slot->hotkey < CHAR_SKILL_HOTKEYS, "hotKeyIndex < CHAR_SKILL_HOTKEYS");
    // The image must exist before the refresh below, since SendImage drops messages while there is
    // none.
    const u32 image =
        FrameCreate(hdr.frameId, IMAGE_STYLES, GM_SKILL_SLOT_CHILD_IMAGE, GmCtlSkImageProc, nullptr, nullptr);
    // The image ignores the mouse so that presses, hovers and drags reach the slot, which handles
    // them.
    FrameSetMouseFlags(image, 0, (u32)-1);
    FrameSetLayer(image, 0);
    // No agent is set yet, so this shows an empty slot without a key label; SetSlotAgent fills it
    // in later.
    RefreshAll(slot);
    RefreshKeyLabel(slot);
    // Lets the slot receive drops.
    FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
    for (u32 msg : s_slotMessages) FrameRegisterMessage(hdr.frameId, msg);
    FrameRegisterMessage(hdr.frameId, FRAME_MSG_KEY_REMAP);
    if (FrameTestStyles(hdr.frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON))
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_GAMEPAD_FOCUS);
}

// ---- The bar.

void SetBarMode(Bar *bar, u32 edge, u32 type) {
    bar->modeEdge = edge;
    bar->modeType = type;
    const GmSkillSlotMode mode{edge, type};
    for (u32 i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
        if (const u32 slot = FrameGetChild(bar->frameId, i))
            FrameSendMessage(slot, GM_SKILL_SLOT_MSG_SET_MODE, (void *)&mode, nullptr);
    FrameInvalidate(bar->frameId);
}

void PaintBackground(const Bar *bar, const FramePaintData &paint) {
    if (!(paint.layers & 1)) return;
    ASSERTMSG(bar->modeEdge < MODE_EDGES, "m_modeEdge < MODE_EDGES");
    ASSERTMSG(bar->modeType < MODE_TYPES, "m_modeType < MODE_TYPES");
    const EdgeRow &row = s_edges[bar->modeEdge];
    const FrameRect &p = paint.client;
    // The art reaches beyond the bar by the row's outsets. With outsets 7 and 11, a client area
    // from 0 to 400 is painted from -7 to 411.
    FrameRect rect{p.x0 - row.outsets.x0, p.y0 - row.outsets.y0, p.x1 + row.outsets.x1,
                   p.y1 + row.outsets.y1};
    // Exchanging the two edges mirrors the art, here giving a rectangle from 411 to -7. This must
    // come after the outsets are added, or they would go to the wrong sides.
    if (row.mirrorX) std::swap(rect.x0, rect.x1);
    if (row.mirrorY) std::swap(rect.y0, rect.y1);
    FrameAddArtGrid(bar->frameId, rect, UiArtFile(row.art[bar->modeType]), {64, 64}, ART_MATERIAL_VALUE,
                    ART_MATERIAL_FLAGS, 0, nullptr);
}

void OnBarCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    Bar *bar = NEW(Bar);
    *hdr.param = bar;
    bar->frameId = hdr.frameId;
    const u32 styles = FrameTestStyles(hdr.frameId, SLOT_STYLES_COPIED);
    // The child id, the create data and the hot key are the same number, which the layout and the
    // messages to the slots rely on.
    for (u32 i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
        FrameCreate(hdr.frameId, styles, i, GmSkillSlotProc, Value(i), nullptr);
    // Follows the creation of the slots, as it sends the mode to them. The type is chosen only
    // here and kept for the bar's life; the edge is a starting value that a move can change.
    SetBarMode(bar, MODE_EDGE_BOTTOM,
               MapKind() == MISSION_MAP_OUTPOST ? MODE_TYPE_UNLOCKED : MODE_TYPE_LOCKED);
}

} // namespace

// Arranges the eight slots as square cells in the grid whose shape is closest to the given area,
// then makes the cells as large as fit both ways.
GmSkillBarGrid GmSkillBarGetGrid(float width, float height, bool singleRow) {
    // Must come first, because the ratio below divides by the height.
    if (height <= 0) return {8, 1, 0};
    if (singleRow) return {8, 1, std::min(height, width / 8)};
    u32 best = 1;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (u32 columns : {1u, 2u, 4u, 8u}) {
        // A grid of c columns and 8 / c rows has a width to height ratio of c * c / 8, so the
        // candidates are 0.125, 0.5, 2 and 8. An area of 300 by 100 has ratio 3, nearest to 2,
        // which gives 4 columns, 2 rows and cells of 50. On a tie the fewer columns win.
        const float distance = std::fabs(width / height - columns * columns / 8.0f);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = columns;
        }
    }
    const u32 rows = 8 / best;
    return {best, rows, std::min(height / rows, width / best)};
}

// A tall bar is judged by its horizontal centre and a wide or square one by its vertical centre. y
// grows upward: in a parent 800 high, a wide bar 50 high at y 700 has its centre at 725, above
// 400, so it counts as top. An exact middle gives left or bottom.
u32 GmSkillBarGetEdge(const FrameMsgMoved &m) {
    if (m.height > m.width) return m.x0 + m.width / 2 > m.parentWidth / 2 ? MODE_EDGE_RIGHT : MODE_EDGE_LEFT;
    return m.y0 + m.height / 2 > m.parentHeight / 2 ? MODE_EDGE_TOP : MODE_EDGE_BOTTOM;
}

i32 GmSkillBarProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Its art (when it paints one) and its slots draw: no default quad behind them.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_CREATE: OnBarCreate(hdr); return 0;
    case FRAME_MSG_DESTROY:
        if (*hdr.param) {
            delete (Bar *)*hdr.param;
            *hdr.param = nullptr;
        }
        return 0;
    // Asks only for what the grid fills: 300 by 100 available gives 4 by 2 cells of 50, so 200 by
    // 100.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const GmSkillBarGrid grid =
            GmSkillBarGetGrid(measure.availWidth, measure.availHeight,
                              FrameTestStyles(hdr.frameId, SKILL_BAR_STYLE_SINGLE_ROW));
        *measure.size = {grid.columns * grid.size, grid.rows * grid.size};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float w = size.clientWidth, h = size.clientHeight;
        const GmSkillBarGrid grid =
            GmSkillBarGetGrid(w, h, FrameTestStyles(hdr.frameId, SKILL_BAR_STYLE_SINGLE_ROW));
        for (u32 i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
            const u32 slot = FrameGetChild(hdr.frameId, i);
            if (!slot) continue;
            // y grows upward, so slots run left to right from the top row down. In a client area
            // of 200 by 100 with cells of 50, slot 5 lands at x 50, y 0.
            const float x = (i % grid.columns) * grid.size,
                        y = h - grid.size - (i / grid.columns) * grid.size;
            FrameSetPosition(slot, {x, y}, {grid.size, grid.size});
        }
        break;
    }
    case FRAME_MSG_MOVED: {
        Bar *bar = Record<Bar>(hdr);
        const u32 edge = GmSkillBarGetEdge(*(const FrameMsgMoved *)data);
        // Only a change of edge is passed on, which spares the slots and the repaint while the bar
        // moves along one side.
        if (edge != bar->modeEdge) SetBarMode(bar, edge, bar->modeType);
        break;
    }
    case FRAME_MSG_PAINT:
        if (FrameTestStyles(hdr.frameId, SKILL_BAR_STYLE_BACKGROUND))
            PaintBackground(Record<Bar>(hdr), *(const FramePaintData *)data);
        break;
    case GM_SKILL_BAR_MSG_GET_ICON_SIZE: {
        ASSERTMSG(out, "iconDims");
        // All slots have the same size, so slot 0 answers for the bar.
        FrameGetLayout(FrameGetChild(hdr.frameId, 0), nullptr, (FrameVec2 *)out, nullptr, nullptr);
        return 0;
    }
    case GM_SKILL_BAR_MSG_SET_AGENT: {
        Bar *bar = Record<Bar>(hdr);
        const u32 agent = (u32)(unsigned_ptr)data;
        if (agent == bar->agentId) return 0;
        bar->agentId = agent;
        // Each slot reads its own hot key for the new agent; the bar keeps only the id, for the
        // query and for noticing repeats.
        for (u32 i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
            if (const u32 slot = FrameGetChild(hdr.frameId, i))
                FrameSendMessage(slot, GM_SKILL_SLOT_MSG_SET_AGENT, data, nullptr);
        return 0;
    }
    case GM_SKILL_BAR_MSG_QUERY: {
        const Bar *bar = Record<Bar>(hdr);
        *(GmSkillBarStatus *)out = {bar->agentId, bar->modeEdge, bar->modeType};
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmSkillSlotProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Only its skill image draws.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_CREATE: OnSlotCreate(hdr, data); return 0;
    case FRAME_MSG_DESTROY:
        if (*hdr.param) {
            delete (Slot *)*hdr.param;
            *hdr.param = nullptr;
        }
        return 0;
    case GM_SKILL_SLOT_MSG_SET_AGENT: SetSlotAgent(Record<Slot>(hdr), (u32)(unsigned_ptr)data); return 0;
    case GM_SKILL_SLOT_MSG_SET_MODE: SetSlotMode(Record<Slot>(hdr), *(const GmSkillSlotMode *)data); return 0;
    case FRAME_MSG_MOUSE_DOWN: OnMouseDown(Record<Slot>(hdr), *(const FrameMouseMsg *)data); return 1;
    case FRAME_MSG_MOUSE_HOVER: {
        Slot *slot = Record<Slot>(hdr);
        // A deck builder button takes its highlight from the focus message below instead, for the
        // whole bar at once.
        if (FrameTestStyles(hdr.frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)) break;
        const bool entering = (u32)(unsigned_ptr)data != 0;
        // Leaving clears the highlight even if the slot has been emptied meanwhile, while entering
        // lights only a slot with a skill.
        if (!entering)
            SendImage(slot, GM_CTL_SKIMAGE_MSG_HOVER, Value(0));
        else if (slot->skillId)
            SendImage(slot, GM_CTL_SKIMAGE_MSG_HOVER, Value(1));
        break;
    }
    case FRAME_MSG_GAMEPAD_FOCUS: {
        // Only slots with this style register for the message, so another slot getting it is an
        // error.
        ASSERTMSG(FrameTestStyles(hdr.frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON),
                  "FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)");
        const FrameGamepadFocusMsg &focus = *(const FrameGamepadFocusMsg *)data;
        const u32 bar = FrameGetParent(hdr.frameId);
        // True when the focus is on the bar or anything inside it. Every slot tests the same bar,
        // so they light and go dark together.
        const bool inside = focus.newId && (focus.newId == bar || FrameIsAncestor(bar, focus.newId));
        SendImage(Record<Slot>(hdr), GM_CTL_SKIMAGE_MSG_HOVER, Value(inside ? 1 : 0));
        break;
    }
    case FRAME_MSG_KEY_REMAP: RefreshKeyLabel(Record<Slot>(hdr)); break;
    // Sent to the slot the drag began from, which shows through the cursor whether the present
    // target would take the skill.
    case FRAME_MSG_DRAG_MOVE: {
        const FrameDragSourceMsg &drag = *(const FrameDragSourceMsg *)data;
        ASSERTMSG(drag.kind == GM_CTL_SKILL_DRAG_KIND, "MOUSE_OP_DRAG_SKILL == mouseOp.dragOp");
        if (drag.accepted) {
            FrameSetCursorArt(hdr.frameId, UiArtFile(ART_CURSOR_ACCEPT), {0, 0});
        } else {
            FrameSetCursorArt(hdr.frameId, UiArtFile(ART_CURSOR_REFUSE), {0, 0});
            FrameSetCursorFile(hdr.frameId, UiArtFile(CURSOR_FILE_REFUSE));
        }
        return 0;
    }
    // Also sent to the source slot. Only the take-back answer changes anything here, as a swap or
    // placement is made by the target in OnDrop.
    case FRAME_MSG_DRAG_END: {
        Slot *slot = Record<Slot>(hdr);
        const FrameDragSourceMsg &drag = *(const FrameDragSourceMsg *)data;
        ASSERTMSG(drag.kind == GM_CTL_SKILL_DRAG_KIND, "MOUSE_OP_DRAG_SKILL == mouseOp.dragOp");
        if (drag.accepted == ACCEPT_TAKE_BACK)
            g_gameCharCliSeam.Get()->charCliSkillSetHotkey(slot->agentId, slot->hotkey, 0, 0);
        // The id comes from the message header, so it can be tested even if the frame and its
        // record went away during the hot key call.
        if (FrameIsValid(hdr.frameId)) FrameClearCursor(hdr.frameId);
        FrameDestroyDragFrame();
        return 0;
    }
    case FRAME_MSG_DRAG_OVER: OnDragOver(Record<Slot>(hdr), *(const FrameDragTargetMsg *)data); return 0;
    case FRAME_MSG_DRAG_ENTER:
        // Zero data means the drag has left the slot, so the selection that OnDragOver showed is
        // removed.
        if (!(u32)(unsigned_ptr)data) SendImage(Record<Slot>(hdr), GM_CTL_SKIMAGE_MSG_SELECTED, Value(0));
        return 0;
    case FRAME_MSG_DROP: OnDrop(Record<Slot>(hdr), *(const FrameDragTargetMsg *)data); return 0;
    default:
        // The record is tested here so that a UI message arriving without one goes to the default
        // handler instead of tripping the assert in Record.
        if (hdr.msgId >= UI_MSG_FIRST && *hdr.param) {
            OnUiMessage(Record<Slot>(hdr), hdr.msgId, data);
            return 0;
        }
        break;
    }
    return FrameDefProc(hdr, data, out);
}
