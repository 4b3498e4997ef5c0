// What a character shows for its status flags (postures, the status model, weapon display and sheathing),
// for knock-downs, death and resurrection, emotes with their props and dance partners, class gestures and
// graded animations, and the remaining non-combat actions (pick-up, short reaction).
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "engine/model/mdlload.h"
#include "engine/model/model.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avitem.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avselect.h"
#include "game/agentview/avseq.h"
#include "game/agentview/avshadow.h"
#include "game/agentview/avsound.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/composite/cpsapi.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/cli/mscliapi.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Turns status bits and non-combat actions into animations, attached models and free ghosts.
// AvCharSetStatus compares new bits with the shown ones and acts on the difference; death and
// resurrection branch off from there. Death is only prepared here: a pending flag leaves the final
// steps to the action pump. Knock-downs and pick-ups play a first animation and arm a trigger,
// which comes back through AvCharOnStatusTrigger. Dance partners and pending drops live in lists
// shared by all characters and are keyed by agent id, so entries must be removed by that id.
constexpr f32 INF = std::numeric_limits<f32>::infinity();
constexpr u32 PRIORITY_KNOCK_DOWN = 0x201;
constexpr u32 PRIORITY_EMOTE = 0x20;
constexpr u32 DANCE_ID = 0x43394F1D, DANCE_PLAIN_ID = 0x31939CBB;
constexpr u32 FILE_STATUS_LINK = 195371, FILE_RESURRECT_MARK = 14930;

f32 Float(u32 word) {
    f32 f;
    // Copies the bits and does not convert the number: the word 0x3F800000 gives 1.0.
    std::memcpy(&f, &word, 4);
    return f;
}

void Broadcast(u32 msg, std::initializer_list<u32> words) {
    u32 record[8] = {};
    u32 i = 0;
    for (u32 word : words) record[i++] = word;
    FrameBroadcastMessage(msg, record, nullptr);
}

u32 Priority(const AvChar *c) {
    // The priority of what plays now; the handlers below compare it with their own limit so that a
    // lesser animation does not break a stronger one.
    return AvCharKindPriority(c->m_animation);
}

u32 ClassProfession(const AvChar *c) {
    const u32 *record = CharCliClassGetData((u32)c->m_charClass);
    return record ? record[CHAR_DATA_PROFESSION] : 0;
}

// The dance partners by agent: ghosts that dance beside the character while its emote plays.
struct Dancer {
    u32 agent;
    AvGhost *ghost;
};
std::vector<Dancer> &Dancers() {
    static std::vector<Dancer> dancers;
    return dancers;
}

void RemoveDancer(AvChar *c) {
    std::vector<Dancer> &d = Dancers();
    for (size_t i = 0; i < d.size(); ++i)
        if (d[i].agent == c->m_agentId) {
            AvGhostDestroyAfter(d[i].ghost, 0);
            // The last entry fills the gap, so the order of the list means nothing. Leaving the
            // loop at once is right because the vector has just changed.
            d[i] = d.back();
            d.pop_back();
            break;
        }
    // The flag goes even if no entry was found, so the view never claims a partner that is not
    // listed.
    c->m_viewFlags &= ~AV_CHAR_VIEW_DANCER;
}

bool SpawnDancer(AvChar *c, u32 profession) {
    u32 file = 0;
    const bool alt = (c->m_viewFlags & AV_CHAR_VIEW_APPEARANCE6) != 0;
    if (profession == 7) file = alt ? 193192 : 193187;
    if (profession == 8) file = alt ? 193194 : 193193;
    // Only professions 7 and 8 have a partner file; any other gets none.
    if (!file) return false;
    wchar path[3];
    AvGhost *ghost = GrDeviceExists()
                         ? AvGhostCreate(AvArchivePath(file, path), DANCE_ID, INF, c->m_position, 0)
                         : nullptr;
    // The partner's file may still be on its way: no partner this time.
    if (!ghost) return false;
    AvGhostSetDirection(ghost, c->m_facing[0], c->m_facing[1]);
    Dancers().push_back({c->m_agentId, ghost});
    c->m_viewFlags |= AV_CHAR_VIEW_DANCER;
    return true;
}

void Emote(AvChar *c, AvActionChar *action) {
    if (Priority(c) > PRIORITY_EMOTE) return;
    u32 id = action->words[0];
    const u32 flags = action->words[1] & 0xFF, variant = action->words[2];
    const bool loop = (flags & 0x10) != 0;
    // The same looping emote asked for again with bit 0x8 just goes on; starting it anew would
    // make it jump.
    if (loop && (flags & 0x8) && c->m_seqId == (i32)id && (c->m_animation == 12 || c->m_animation == 13))
        return;
    if (!(flags & 0x8)) RemoveDancer(c);
    const bool morphed = c->m_morphModel != 0;
    const bool propped = (c->m_viewFlags & AV_CHAR_VIEW_EMOTE_PROP) != 0;
    if (id == DANCE_ID) {
        u32 p = c->m_dataVisible.primary;
        // Some classes show no primary profession; for those flagged here the class record
        // supplies it.
        if (!p && (c->m_classFlags & 0x2030)) p = ClassProfession(c);
        bool partner = (c->m_viewFlags & AV_CHAR_VIEW_DANCER) != 0;
        if ((flags & 0x2) && (p == 7 || p == 8) && !morphed && !partner)
            partner = SpawnDancer(c, ClassProfession(c));
        const u32 cp = ClassProfession(c);
        // The dance prop needs profession 9 or 10 both in the shown data and in the class record,
        // and no morph or earlier prop.
        if ((flags & 0x4) && (p == 9 || p == 10) && !morphed && !propped && (cp == 9 || cp == 10)) {
            AvCharAttach(c, 1, 0, cp == 9 ? 272500 : 272495, 1, 0);
            c->m_viewFlags |= AV_CHAR_VIEW_EMOTE_PROP;
        } else if (!partner) {
            // With neither prop nor partner the plain dance is played: profession 1, for example,
            // always ends up here.
            id = DANCE_PLAIN_ID;
        }
    } else if ((flags & 0x1) && !morphed && !propped) {
        static constexpr u32 PROPS[11] = {144780, 144781, 144782, 144780, 144779, 144776,
                                          175338, 175337, 175343, 275022, 275021};
        const u32 cp = ClassProfession(c);
        // The table is indexed by the class profession, 0 to 10; anything beyond takes the same
        // prop as entry 0.
        AvCharAttach(c, 5, 0, cp < 11 ? PROPS[cp] : 144780, 1, 0);
        c->m_viewFlags |= AV_CHAR_VIEW_EMOTE_PROP;
    }
    CCharAnimTable *table = AvCharAnimTable(c);
    u32 first = 0, count = 0;
    // A model without this emote falls back to a standing animation, so the action still has a
    // visible end.
    if (!table || !CharAnimHasId(table, id, &first, &count) || !count) {
        AvCharPlayKind(c, AvCharChooseStationaryKind(c));
        return;
    }
    // Variant 0 picks at random; others count from 1 and wrap. Variant 5 of 3 sequences gives (5 -
    // 1) % 3 = 1, the second one.
    const u32 seq = first + (variant == 0 ? RandNext() % count : (variant - 1) % count);
    if (loop && !(flags & 0x8)) c->m_viewFlags |= AV_CHAR_VIEW_RESTART;
    AvCharPlay(c, loop ? 13 : 12, (i32)id, (i32)seq, INF);
}

bool PlayIdAsEmote(AvChar *c, u32 id) {
    CCharAnimTable *table = AvCharAnimTable(c);
    u32 first = 0, count = 0;
    // Returns false and leaves the current animation alone if the model lacks the id; otherwise
    // the first sequence of the id is played.
    if (!table || !CharAnimHasId(table, id, &first, &count) || !count) return false;
    AvCharPlay(c, 12, (i32)id, (i32)first, INF);
    return true;
}

void ClassGesture(AvChar *c, AvActionChar *action) {
    static constexpr u32 IDS[11][2] = {
        {0x3730E023, 0x3730E023}, {0x3730E013, 0x3730E023}, {0x3730E013, 0x3730E013},
        {0x4EF90442, 0x51A96BA6}, {0x352AB742, 0x3730E013}, {0x4FA342D5, 0x352AB742},
        {0x51A96BB6, 0x3730E013}, {0x3730E015, 0x352AB742}, {0x3730E015, 0x3730E015},
        {0xD18C4B39, 0xD18C4B3A}, {0xD559E6F2, 0xD559E6F2}};
    const u32 p = ClassProfession(c);
    // A profession above 10 uses row 0, which keeps the index inside the table.
    const u32 row = p <= 10 ? p : 0;
    PlayIdAsEmote(c, IDS[row][(c->m_viewFlags & AV_CHAR_VIEW_APPEARANCE6) ? 0 : 1]);
    const u32 grade = action->words[1];
    // Grade 0 shows no effect, 1 the first file, and higher grades the second.
    if (grade) AvCharSpawnFile(c, grade <= 1 ? 352171 : 352174, 0);
}

void GradedAnimation(AvChar *c, AvActionChar *action) {
    PlayIdAsEmote(c, action->words[0]);
    const i32 value = (i32)action->words[1];
    if (action->code == 7) {
        static constexpr u32 FILES[5] = {143808, 143811, 151825, 157995, 345363};
        // Every three points raise the grade, held to 0 to 4: a value of 10 gives (10 - 3) / 3 =
        // 2, the third file, and 15 or more gives the last.
        const i32 grade = std::min(std::max((value - 3) / 3, 0), 4);
        AvCharSpawnFile(c, FILES[grade], 0);
        return;
    }
    if (value == 0) return;
    static constexpr u32 FILES[12] = {344776, 344787, 344798, 344801, 344804, 344807,
                                      344810, 344813, 344816, 344819, 344822, 344825};
    // Values count from 1 and are held to 1 to 12, so 20 takes the last file and a negative one
    // the first. Zero has already returned.
    AvCharSpawnFile(c, FILES[std::min(std::max(value, 1), 12) - 1], 0);
}

void PickUp(AvChar *c) {
    if (Priority(c) >= 0x50) return;
    // Must come first: the event time below is read from the sequence this call selects.
    AvCharPlayKind(c, 33);
    f32 at = c->m_model && c->m_seqIndex != SEQ_INDEX_UNDEFINED
                 ? AvSeqGetEventTime(c->m_model, (u32)c->m_seqIndex, 1)
                 : INF;
    // Without a usable event the trigger is armed with no delay, so the pick-up is still
    // completed.
    if (!std::isfinite(at)) at = 0;
    // The event time is in the sequence's own time and is divided by the play rate: an event at
    // 0.6 with rate 1.5 fires after 0.4 seconds.
    AvCharArmTrigger(c, AV_CHAR_TRIGGER_PICK_UP, at / (c->m_animRate > 0 ? c->m_animRate : 1.0f), nullptr);
}

void Die(AvChar *c) {
    for (AvCharStat &stat : c->m_dataVisible.stats) stat.appliedValue = stat.appliedRate = 0;
    if (c->m_allegiance != 1) AvSelectOnAgentDestroyed(c->m_agentId, false);
    for (AvLinkObject *o = c->m_linkObjects.Head(); o;) {
        AvLinkObject *next = c->m_linkObjects.Next(o);
        // Link objects of kind 1 stay on the body, and those already fading are left to finish.
        if (o->kind != 1 && !o->fading) AvCharDetach(c, o->kind, o->key);
        o = next;
    }
    AvCharEndHitFlash(c);
    // Non-players lose what they hold in both hands; Resurrect asks the character client for it
    // again.
    if (!c->m_player) {
        AvCharUnequip(c, 0);
        AvCharUnequip(c, 1);
    }
    AvCharStartPendingDrops(c);
    c->m_animState &= ~AV_CHAR_STATE_BUSY;
    // AvCharPumpActions turns this flag into the dead state and plays the death. A character
    // already shown dead is not sent through that again.
    if (!(c->m_viewFlags & AV_CHAR_VIEW_DEAD)) c->m_viewFlags |= AV_CHAR_VIEW_DEATH_PENDING;
    if (AvGhost *ghost = AvGhostFindWaterEffect(c->m_agentId)) AvGhostDestroy(ghost);
}

void Resurrect(AvChar *c) {
    if (c->m_data) {
        const AvCharStat &h = c->m_data->stats[AV_CHAR_STAT_HEALTH];
        // Remaining health is only logged; the resurrection goes on.
        if (std::fmin(h.reportedValue, h.appliedValue) != 0)
            AvLogAgent(2, c->m_agentId, u"Health non-zero on resurrect");
    }
    if (!c->m_player) {
        // The weapons come back from the character client (an unknown off-hand item is logged and left out).
        if (const u32 main = CharCliAgentGetEquipProp(c->m_agentId, 0)) AvCharEquip(c, 0, main);
        if (const u32 off = CharCliAgentGetEquipProp(c->m_agentId, 1)) AvCharEquip(c, 1, off);
    } else if (AvMapHasMission() && (AvMapGetMissionType() == 3 || AvMapGetMissionType() == 19)) {
        AvCharAttach(c, 2, 0, FILE_RESURRECT_MARK, 1, 0);
    }
    // Both flags go before the refreshes below, since marker colour and name depend on the dead
    // flag. Clearing the pending one also cancels a death the pump has not carried out yet.
    c->m_viewFlags &= ~(AV_CHAR_VIEW_DEATH_PENDING | AV_CHAR_VIEW_DEAD);
    AvAgentSetAlignToNormal(c, false);
    ManagerApplyFilters(c);
    AvCharRefreshBarColor(c);
    if (c->m_shadow) AvShadowSetFadeTime((HShadow)c->m_shadow, 0);
    AvCharPlayKind(c, 34);
    if (c->m_viewFlags & AV_CHAR_VIEW_LOCAL_CONTROLLED)
        FrameBroadcastMessage(UI_MSG_PLAYER_REVIVED, nullptr, nullptr);
    AvAgentRefreshLabel(c, c->m_flags, c->m_flags, true);
    AvSelectRefreshAgent(c->m_agentId);
}

} // namespace

// ---- status flags
// ---------------------------------------------------------------------------------------------

void AvCharSetStatus(AvChar *c, u32 status) {
    const u32 old = c->m_dataVisible.status;
    // Only bits that differ cause anything. Going from 0x1000 to 0x2000 gives 0x3000: the held
    // pose is released and kind 10 is played.
    const u32 changed = old ^ status;
    if (!changed) return;
    if ((changed & 0x4) && c->m_model) {
        if (status & 0x4)
            ModelEffectAdd(c->m_model, 3);
        else
            ModelEffectRemove(c->m_model, 3);
    }
    const bool deathChange = (changed & CHAR_STATUS_DEAD) != 0;
    // The new status is stored before the steps below, because the helpers they call are given
    // only the character.
    c->m_dataVisible.status = status;
    if (deathChange) {
        if (status & CHAR_STATUS_DEAD)
            Die(c);
        else
            Resurrect(c);
    }
    if (changed & 0x1000) {
        if (status & 0x1000)
            AvCharPlayKind(c, 14);
        else
            AvCharHoldPose(c, false);
    }
    if (changed & 0x2000) AvCharPlayKind(c, (status & 0x2000) ? 10 : 11);
    if (changed & 0x4000) AvCharPlayKind(c, (status & 0x4000) ? 8 : 9);
    if (changed & 0x7FFF0000) AvCharUpdateWeaponDisplay(c);
    if (changed & 0x8000) AvCharUpdateSheathing(c);
    if (changed & 0x200) {
        if (status & 0x200)
            AvCharAttach(c, 6, 0, FILE_STATUS_LINK, 1, 2);
        else
            AvCharDetachKind(c, 6);
    }
    // Death and resurrection alter the weapon display even if none of the weapon bits changed, and
    // this has to follow Die or Resurrect.
    if (deathChange) AvCharUpdateWeaponDisplay(c);
    // The message carries the agent, the reported bits as they are now, and the full set of
    // changed bits, including unreported ones.
    if (changed & CHAR_STATUS_REPORTED)
        Broadcast(UI_MSG_AGENT_STATUS_FLAGS, {c->m_agentId, status & CHAR_STATUS_REPORTED, changed});
}

namespace {

// Items a character drops when it is shown dead: {item agent, source agent}.
struct PendingDrop {
    u32 item, source;
};
std::vector<PendingDrop> &PendingDrops() {
    static std::vector<PendingDrop> drops;
    return drops;
}

} // namespace

void AvCharAddPendingDrop(u32 itemAgentId, u32 sourceAgentId) {
    PendingDrops().push_back({itemAgentId, sourceAgentId});
}

u32 AvCharPendingDropCount() {
    return (u32)PendingDrops().size();
}

void AvCharStartPendingDrops(AvChar *c) {
    std::vector<PendingDrop> &drops = PendingDrops();
    for (size_t i = 0; i < drops.size();) {
        // The index moves on only past entries of other sources; after a removal the former last
        // entry stands at i and must be looked at too.
        if (drops[i].source != c->m_agentId) {
            ++i;
            continue;
        }
        // The id is copied and the entry removed before the drop starts, so the list is already in
        // order if that call reaches it again.
        const u32 item = drops[i].item;
        drops[i] = drops.back();
        drops.pop_back();
        // An item whose view no longer exists simply leaves the list.
        if (AvAgent *view = ManagerFindItemAgent(item)) AvItemStartDropFor(view, true);
    }
}

void AvCharFreePendingDrops() {
    PendingDrops().clear();
    // clear alone keeps the capacity; this asks for the memory to be given back as well.
    PendingDrops().shrink_to_fit();
}

// ---- knock-downs
// ----------------------------------------------------------------------------------------------

void AvCharKnockDown(AvChar *c, f32 x) {
    // Written as !(x > 0) so that a NaN is refused along with zero and negative times.
    if (Priority(c) > PRIORITY_KNOCK_DOWN || !(x > 0) || !std::isfinite(x)) return;
    CCharAnimTable *table = AvCharAnimTable(c);
    const AvCharResolved fall =
        table ? CharAnimResolve(table, c->m_stance, 56) : AvCharResolved{false, -1, 0};
    const AvCharResolved up = table ? CharAnimResolve(table, c->m_stance, 58) : AvCharResolved{false, -1, 0};
    if (!fall.found || !up.found || !c->m_model) {
        // Without both the fall and the rise there is nothing to split, so the rising kind alone
        // is stretched over the whole time.
        AvCharPlayKindTimed(c, 58, x);
        return;
    }
    f32 a = AvSeqGetDuration(c->m_model, (u32)fall.seqIndex),
        b = AvSeqGetDuration(c->m_model, (u32)up.seqIndex);
    // Too short a time shrinks both parts alike. A fall of 1.0 and a rise of 1.5 in 2.0 seconds
    // are scaled by 0.8 to 0.8 and 1.2.
    if (a + b > x) {
        const f32 s = x / (a + b);
        a *= s;
        b *= s;
    }
    // A character already falling or lying is not thrown down again; only its old trigger is
    // replaced, which moves the moment of rising.
    if (c->m_animation != 56 && c->m_animation != 57)
        AvCharPlay(c, 56, fall.animationId, fall.seqIndex, a);
    else
        AvCharCancelTrigger(c, AV_CHAR_TRIGGER_GET_UP);
    f32 bits = b;
    u32 word;
    std::memcpy(&word, &bits, 4);
    // Rising begins at x - b so that it ends at x; with x = 4.0 and b = 1.5 that is after 2.5
    // seconds. The bits of b travel in the trigger's first word and are read back by
    // AvCharOnStatusTrigger.
    AvCharArmTrigger(c, AV_CHAR_TRIGGER_GET_UP, x - b, AvTriggerWords(word, 0));
}

bool AvCharOnStatusTrigger(AvChar *c, AvTrigger *t) {
    switch (t->type) {
    case AV_CHAR_TRIGGER_GET_UP: {
        // If something else is playing by now, the character is no longer down and must not be
        // made to rise. The trigger still counts as handled.
        if ((c->m_animation != 56 && c->m_animation != 57) || Priority(c) > PRIORITY_KNOCK_DOWN) return true;
        const f32 b = Float(AvTriggerWord(t, 0));
        CCharAnimTable *table = AvCharAnimTable(c);
        const AvCharResolved up =
            table ? CharAnimResolve(table, c->m_stance, 58) : AvCharResolved{false, -1, 0};
        // A length of 0 or less is replaced by INF, so the rise is not forced into an empty time.
        if (up.found)
            AvCharPlay(c, 58, up.animationId, up.seqIndex, b > 0 ? b : INF);
        else
            AvCharPlayKind(c, AvCharChooseIdleKind(c));
        return true;
    }
    case AV_CHAR_TRIGGER_PICK_UP:
        // The item view completes this agent's pick-ups.
        AvItemPickupDone(c->m_agentId);
        return true;
    default: return false;
    }
}

// ---- actions
// --------------------------------------------------------------------------------------------------

bool AvCharShowStatusAction(AvChar *c, AvActionChar *action) {
    switch (action->code) {
    case 5: Emote(c, action); return true;
    case 6: ClassGesture(c, action); return true;
    case 7:
    case 8: GradedAnimation(c, action); return true;
    case 13: PickUp(c); return true;
    case 20:
        // True is returned even when a stronger animation prevents the reaction, so the caller
        // does not look for another handler.
        if (Priority(c) <= 0x110) AvCharPlayKind(c, 40);
        return true;
    default: return false;
    }
}

// Props and partner of an emote go once the character plays something else.
void AvCharEndEmote(AvChar *c) {
    if (c->m_viewFlags & AV_CHAR_VIEW_DANCER) RemoveDancer(c);
    if (c->m_viewFlags & AV_CHAR_VIEW_EMOTE_PROP) {
        AvCharDetachKind(c, 5);
        // Emote attaches its dance prop as kind 1 and its other props as kind 5, so both kinds are
        // cleared here, kind 1 only if one is there.
        if (AvCharLinkObjectCount(c, 1)) AvCharDetach(c, 1, 0);
        c->m_viewFlags &= ~AV_CHAR_VIEW_EMOTE_PROP;
    }
}

void AvCharReleaseDancers() {
    Dancers().clear();
}
