// What a character shows for combat: attack swings timed to the attack speed with their hit moments, skill
// activations and casts, stops and interrupts, swing and impact sounds, weapon streaks, projectiles, hit
// flinches and flashes, damage and healing numbers, auras, levels, attack results and floating texts. The
// timers are the record's triggers; their handlers run from the record's trigger operation.
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "engine/map/map.h"
#include "engine/model/mdlload.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avproj.h"
#include "game/agentview/avseq.h"
#include "game/agentview/avsound.h"
#include "game/agentview/avstreak.h"
#include "game/composite/cpsapi.h"
#include "game/const/constaura.h"
#include "game/const/constdefs.h"
#include "game/const/consteffect.h"
#include "game/const/constskill.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/cli/mscliapi.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Stands for "no such moment" in event times. Scaling by a positive factor or adding a delay
// leaves it infinite, so a later isfinite test still recognises it.
constexpr f32 INF = std::numeric_limits<f32>::infinity();
constexpr u32 SKILL_TYPE_ATTACK = 14;
constexpr u32 SKILL_TYPE_SIGNET = 27;
constexpr u32 SKILL_FLAG_STANCE_CAST = 0x100;
constexpr u32 FILE_DRAWN_PROJECTILE = 8502;
constexpr u32 FILE_INTERRUPT = 22223;
constexpr u32 FILE_HEAL = 9185, FILE_HURT = 9182, FILE_LEVEL_UP = 9190;
// Indexed by the variant of AvCharSpawnHitEffect: 0 for an ordinary hit, 1 for an attack result of
// 0, 2 for a critical hit.
constexpr u32 HIT_EFFECT_FILES[3] = {9172, 284021, 80843};
constexpr u32 ACTION_POINT_LAUNCH = 0xAFF10225, ACTION_POINT_LAUNCH_HAND = 0x5F19EA9B;
constexpr u32 MODEL_EFFECT_HIT_FLASH = 8;
constexpr u32 EFFECT_ATTACK_SKILL = 620;
constexpr u32 EFFECT_BOW_PROJECTILE = 143;
constexpr u32 ITEM_TYPE_BOW = 5, ITEM_TYPE_SPEAR = 28, ITEM_TYPE_THROWN = 36;

// Action and effect words carry floats as bit patterns; this and Bits convert without changing a
// bit. A cast would convert the number instead: 0x3F800000 must read as 1.0.
f32 Float(u32 word) {
    f32 f;
    std::memcpy(&f, &word, 4);
    return f;
}
u32 Bits(f32 f) {
    u32 w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The record holds eight words and the words not given stay 0. The loop does not check the count,
// so callers must pass eight at most.
void Broadcast(u32 msg, std::initializer_list<u32> words) {
    u32 record[8] = {};
    u32 i = 0;
    for (u32 word : words) record[i++] = word;
    FrameBroadcastMessage(msg, record, nullptr);
}

// Accepts null, so the result of AvCharFind can be passed straight in, as StatChange does for the
// source of a change.
bool LocalControlled(const AvChar *c) {
    return c && (c->m_viewFlags & AV_CHAR_VIEW_LOCAL_CONTROLLED);
}

// A skill row, or none for an id past the table (a server's id).
const ConstSkill *Skill(u32 skillId) {
    return skillId < SKILLS ? ConstSkillGet(skillId) : nullptr;
}
// Where the skill row keeps the visuals of its skill: the four effects, the activation effect (which is the
// skill's own effect) and the projectile effect in the six effect slots, the two animation bases in its two
// per-skill words, the streak class in its second small byte.
u32 SkillEffect(const ConstSkill *s, u32 slot) {
    return s->effects[slot];
}
u32 SkillOwnEffect(const ConstSkill *s) {
    return s->effects[4];
}
// A class outside the table becomes 0, which the streak code takes as no streak.
u32 SkillStreakClass(const ConstSkill *s) {
    return s->small[1] < STREAK_CLASSES ? s->small[1] : 0;
}

// Effect models as ghosts; without a graphics device (tools, tests of the queues) nothing is drawn.
AvGhost *Ghost(const wchar *path, f32 lifetime, const GrVec3 &position, u32 flags) {
    // A null path gives no ghost, so the result of a path builder can be passed in untested.
    // Callers must expect null back.
    return GrDeviceExists() && path ? AvGhostCreate(path, 0, lifetime, position, flags) : nullptr;
}

// Returns the caller's own buffer, so the path lives only as long as that array. Null means the id
// is past the table or the effect has no model file.
wchar *EffectPath(u32 effectId, wchar path[3]) {
    if (effectId >= EFFECTS) return nullptr;
    const u32 file = ConstEffectGetModelFile(effectId);
    return file ? AvArchivePath(file, path) : nullptr;
}

// Asks for the models of all the skill's effect slots at the start, including those needed only
// later, such as the projectile's at the hit moment.
void PreloadSkill(const ConstSkill *s) {
    wchar path[3];
    for (u32 slot = 0; slot < SKILL_EFFECT_SLOTS; ++slot)
        if (EffectPath(SkillEffect(s, slot), path)) ModelPreload(path);
}

// An effect's model on the character (the source is the agent it concerns).
void SpawnEffect(AvChar *c, u32 effectId, u32 source) {
    if (effectId >= EFFECTS) return;
    if (const u32 file = ConstEffectGetModelFile(effectId)) AvCharSpawnEffect(c, file, source);
}

void SkillEffects(AvChar *c, const ConstSkill *s, f32 activation) {
    PreloadSkill(s);
    // Signets get an extra effect on players and on characters with either class flag in 0x30. An
    // activation of 1 second takes 1587, one of 2 seconds 1588.
    if (s->type == SKILL_TYPE_SIGNET && (c->m_player || (c->m_classFlags & 0x30)))
        SpawnEffect(c, activation < 1.5f ? 1587 : 1588, 0);
    if (SkillOwnEffect(s) < EFFECTS) SpawnEffect(c, SkillOwnEffect(s), 0);
    if (s->type == SKILL_TYPE_ATTACK) SpawnEffect(c, EFFECT_ATTACK_SKILL, 0);
}

void TakeCombat(u32 agentId) {
    if (AvChar *t = agentId ? AvCharFind(agentId) : nullptr) AvCharEnterCombat(t);
}

// With an empty main hand or no composite the body's own model stands in for the weapon. The
// result can be null, when the character has no model or the slot is empty.
HModel WeaponModel(AvChar *c) {
    if (c->m_mainType == AV_ITEM_TYPE_EMPTY || !c->m_composite) return c->m_model;
    return CompositeGetSlotModel(c->m_composite, 0);
}

// A negative animation id means that nothing was resolved. The kind alone is then played, with the
// same length.
void PlayOneShot(AvChar *c, i32 kind, i32 animationId, i32 seqIndex, f32 seconds) {
    if (animationId >= 0)
        AvCharPlay(c, kind, animationId, seqIndex, seconds);
    else
        AvCharPlayKindTimed(c, kind, seconds);
}

// Infinity means that no time can be given, for want of a model or a sequence. Callers test the
// result with isfinite before they use it.
f32 EventTime(AvChar *c, i32 seqIndex, u32 event) {
    if (!c->m_model || seqIndex == SEQ_INDEX_UNDEFINED) return INF;
    return AvSeqGetEventTime(c->m_model, (u32)seqIndex, event);
}

// The animation of an attack kind for the stance: (id, sequence); none gives (-1, undefined).
AvCharResolved Resolve(AvChar *c, i32 kind) {
    CCharAnimTable *table = AvCharAnimTable(c);
    AvCharResolved r = table ? CharAnimResolve(table, c->m_stance, kind) : AvCharResolved{false, -1, 0};
    // The fallback result carries sequence 0, which is a usable index. Marking every miss as
    // undefined keeps callers from reading the times of an unrelated sequence.
    if (!r.found) r.seqIndex = SEQ_INDEX_UNDEFINED;
    return r;
}

// The streak class goes with the skill, because AvCharLaunchProjectile takes the projectile's
// streak from the record. Call this only after the launch.
void ClearSkill(AvChar *c) {
    c->m_skill = 0;
    c->m_streakClass = 0;
}

// Only the low byte is the grade, so 0x0102 gives 2. A grade outside the streak table is stored as
// 0.
void SetStreakFromGrade(AvChar *c, u32 word) {
    const u32 grade = word & 0xFF;
    c->m_streakClass = (u8)(grade < STREAK_CLASSES ? grade : 0);
}

// Actions ---------------------------------------------------------------------------------------------------

void Attack(AvChar *c, AvActionChar *action) {
    // Word 0 is the target, word 2 selects kind 43 when nonzero and holds the grade in its low
    // byte, and word 3 marks the second hand.
    u32 *w = action->words;
    const bool second = w[3] != 0;
    // Attack speeds only reach a record through their checked setter: an attack before one is shown at
    // a second's interval.
    const f32 interval = c->m_attackInterval > 0 ? c->m_attackInterval : 1.0f;
    const f32 modifier = c->m_attackModifier > 0 ? c->m_attackModifier : 1.0f;
    // The kind is chosen before word 2 is rewritten below; afterwards a thrown weapon's grade
    // would make that word nonzero and force kind 43.
    const i32 kind = second ? 42 : w[2] ? 43 : (c->m_animState & AV_CHAR_STATE_ATTACKS) ? 44 : 41;
    // An interval of 1.6 seconds with modifier 1 lasts 1.6 seconds for the main hand and 2.0 for
    // the second.
    const f32 duration = interval * modifier * (second ? 1.25f : 1.0f);
    u32 streak = 1, grade = 2;
    // Bits 24-30 of the status must hold 2 for a weapon type to change the streak. Only type 36
    // also writes its grade into word 2 here; for bows and spears AvCharPlayTimedAttack writes it.
    if (((c->m_dataVisible.status >> 24) & 0x7F) == 2) {
        switch (c->m_mainType) {
        case 36:
            streak = 10;
            grade = 10;
            w[2] = (w[2] & ~0xFFu) | grade;
            break;
        case 27: streak = 10; break;
        case 35: streak = 9; break;
        case 15: streak = 11; break;
        default: break;
        }
    }
    const AvCharResolved r = Resolve(c, kind);
    AvCharPlayTimedAttack(c, kind, r.animationId, r.seqIndex, second, duration, streak, grade, &w[2]);
    // Must follow the play call, which may have replaced the low byte of this word.
    SetStreakFromGrade(c, w[2]);
    TakeCombat(w[0]);
}

// A skill's activation swings like an attack, timed to its activation time (the attack interval when it
// has none); attack skills tell the interface their hit moment and duration, the others the activation time.
void SkillActivate(AvChar *c, AvActionChar *action) {
    // Word 0 is the target, word 2 the skill and word 3 the second hand. Word 1 is overwritten
    // below to carry the grade.
    u32 *w = action->words;
    const u32 skillId = w[2];
    const bool second = w[3] != 0;
    c->m_skill = (u16)skillId;
    const ConstSkill *s = Skill(skillId);
    // A missing, negative or non-finite activation time counts as 0.
    const f32 activation = s && std::isfinite(s->activation) && s->activation > 0 ? s->activation : 0;
    // For an id past the skill table nothing swings, yet the message at the end still goes out,
    // with both times 0.
    f32 hit = activation, duration = activation;
    if (s) {
        SkillEffects(c, s, activation);
        i32 kind = second ? 42 : 41;
        AvCharResolved r{false, -1, SEQ_INDEX_UNDEFINED};
        CCharAnimTable *table = AvCharAnimTable(c);
        // The first nonzero base that has an animation in the current stance wins and changes the
        // kind to 45. If neither has one, the ordinary swing of kind 41 or 42 is resolved.
        for (u32 base : s->values) {
            const i32 run = table && base ? CharAnimFindFirst(table, c->m_stance, base) : -1;
            if (run >= 0) {
                kind = 45;
                r = {true, (i32)table->m_dataArray[(u32)run].id, (i32)table->m_dataArray[(u32)run].first};
                break;
            }
        }
        if (!r.found) r = Resolve(c, kind);
        const f32 base = activation > 0 ? activation : (c->m_attackInterval > 0 ? c->m_attackInterval : 1.0f);
        const f32 modifier = c->m_attackModifier > 0 ? c->m_attackModifier : 1.0f;
        // The length is capped at 59 seconds. An activation of 2 seconds with modifier 1 gives
        // 2.0, or 2.5 for the second hand.
        const f32 d = std::fmin(base * modifier * (second ? 1.25f : 1.0f), 59.0f);
        const u32 streak = SkillStreakClass(s);
        // Without a streak class the grade becomes 2, while the class passed on stays 0. The
        // weapon then draws no streak, but the record's class for the projectile comes from grade
        // 2.
        w[1] = streak ? streak : 2;
        AvCharPlayTimedAttack(c, kind, r.animationId, r.seqIndex, second, d, streak, w[1], &w[1]);
        SetStreakFromGrade(c, w[1]);
        TakeCombat(w[0]);
        if (s->type == SKILL_TYPE_ATTACK) {
            // These fractions must match those in AvCharPlayTimedAttack, or the interface would be
            // told another hit moment than the one shown. A length of 2 seconds hits at 1.0, or at
            // 0.8 for the second hand.
            hit = d * (second ? 0.4f : 0.5f);
            duration = d;
        }
    }
    Broadcast(UI_MSG_AGENT_SKILL_STOPPED, {c->m_agentId, skillId, Bits(hit), Bits(duration)});
}

void Cast(AvChar *c, AvActionChar *action) {
    const u32 *w = action->words;
    const u32 skillId = w[1];
    // A target of 0 counts as the caster itself, which selects the self-cast animations.
    const bool onSelf = w[0] == c->m_agentId || w[0] == 0;
    c->m_skill = (u16)skillId;
    const ConstSkill *s = Skill(skillId);
    f32 q = s && std::isfinite(s->activation) && s->activation > 0 ? s->activation : 0;
    // The override comes from action code 24 and serves one cast: it is cleared as soon as it is
    // read. It is kept as float bits, with 0 for none.
    if (c->m_activationOverride) {
        q = Float(c->m_activationOverride);
        c->m_activationOverride = 0;
    }
    // Times outside 0 to 60 seconds are treated as instant. Below 0.1 seconds no cast animation is
    // played, but the trigger and the message still follow.
    if (!std::isfinite(q) || q < 0 || q >= 60) q = 0;
    if (s) SkillEffects(c, s, q);
    if (q >= 0.1f) {
        i32 oneShot, loop;
        // Skills with this flag use their own pairs of one-shot and loop: 46 and 38 for type 22,
        // 47 and 39 for the rest.
        if (s && (s->flags & SKILL_FLAG_STANCE_CAST)) {
            oneShot = s->type == 22 ? 46 : 47;
            loop = s->type == 22 ? 38 : 39;
        } else {
            // A short cast uses 52 whatever its target, up to 1.5 seconds 50 or 51, and longer 48
            // or 49. One second at another agent gives one-shot 51 with loop 37.
            oneShot = q <= 0.667f ? 52 : q <= 1.5f ? (onSelf ? 50 : 51) : (onSelf ? 48 : 49);
            loop = onSelf ? 36 : 37;
        }
        AvCharResolved r{false, -1, SEQ_INDEX_UNDEFINED};
        CCharAnimTable *table = AvCharAnimTable(c);
        if (s && table)
            for (u32 base : s->values) {
                const i32 run = base ? CharAnimFindFirst(table, c->m_stance, base) : -1;
                if (run >= 0) {
                    // Only the animation is replaced; the kind stays the one chosen by length,
                    // unlike in SkillActivate.
                    r = {true, (i32)table->m_dataArray[(u32)run].id, (i32)table->m_dataArray[(u32)run].first};
                    break;
                }
            }
        if (!r.found) r = Resolve(c, oneShot);
        // Event 1 is the moment in the one-shot that must fall on the end of the cast. Without it,
        // 0 means that the one-shot starts at the end.
        f32 m = EventTime(c, r.seqIndex, 1);
        if (!std::isfinite(m)) m = 0;
        // With room to spare, the loop fills the time before the one-shot. A cast of 2 seconds
        // whose event lies at 0.5 loops for 1.5 seconds, and the event then falls at 2.
        if (q - m > 0.1f) {
            AvCharPlayKind(c, loop);
            // The second word holds the kind in bits 0-7, the morph state in bit 15 and the
            // sequence in bits 16-31, as OnCastOneShot unpacks them. Kind 51 with sequence 7, not
            // morphed, gives 0x00070033.
            AvCharArmTrigger(c, AV_CHAR_TRIGGER_CAST_ONE_SHOT, q - m,
                             AvTriggerWords((u32)r.animationId, (u32)oneShot |
                                                                    (c->m_morphModel ? 0x80u : 0u) << 8 |
                                                                    (u32)(r.seqIndex & 0xFFFF) << 16));
        } else {
            const f32 length = c->m_model && r.seqIndex != SEQ_INDEX_UNDEFINED
                                   ? AvSeqGetDuration(c->m_model, (u32)r.seqIndex)
                                   : q;
            // The whole play is scaled so that its event falls at q. A sequence of 1.2 seconds
            // with the event at 0.6, cast in 0.3, plays in 0.6 seconds.
            PlayOneShot(c, oneShot, r.animationId, r.seqIndex, m > 0 ? length * q / m : q);
        }
    }
    // Armed even for an instant cast or an unknown skill, because the actions handed to this
    // trigger are applied only when it fires.
    AvCharArmTrigger(c, AV_CHAR_TRIGGER_PROJECTILE, q, nullptr);
    Broadcast(UI_MSG_AGENT_SKILL_STOPPED, {c->m_agentId, skillId, Bits(q), Bits(q)});
}

void Stop(AvChar *c, AvActionChar *action) {
    const u32 code = action->code;
    // An override still waiting belongs to the stopped activation and must not time the next cast.
    c->m_activationOverride = 0;
    if (code == 2 || code == 19) {
        AvCharDetachKind(c, 0);
        // The state bit tells whether a swing is still waiting to start.
        if (c->m_animState & AV_CHAR_STATE_TRIGGER_4) AvCharCancelTrigger(c, AV_CHAR_TRIGGER_WAITED_ATTACK);
        // Triggers that already hold actions survive the cancelling, so effects handed to them are
        // still applied.
        for (i32 kind : {AV_CHAR_TRIGGER_ATTACH_DRAWN, AV_CHAR_TRIGGER_SWING, AV_CHAR_TRIGGER_HIT,
                         AV_CHAR_TRIGGER_PROJECTILE, AV_CHAR_TRIGGER_END_WAIT})
            AvCharCancelTrigger(c, kind);
    } else {
        if (c->m_animState & AV_CHAR_STATE_TRIGGER_5) AvCharCancelTrigger(c, AV_CHAR_TRIGGER_CAST_ONE_SHOT);
        AvCharCancelTrigger(c, AV_CHAR_TRIGGER_PROJECTILE);
    }
    const i32 a = c->m_animation;
    // Only an animation belonging to what is stopped is cut short: readiness or a swing for code
    // 2, the skill swing for 19, a cast for 23. Any other animation plays on.
    const bool stopsAnimation = (code == 2 && (a == 35 || (a >= 41 && a <= 44))) || (code == 19 && a == 45) ||
                                (code == 23 && (c->m_animState & AV_CHAR_STATE_CASTING));
    if (stopsAnimation) AvCharPlayKind(c, AvCharChooseStationaryKind(c));
    if (code == 19 || code == 23) {
        AvCharSpawnFile(c, FILE_INTERRUPT, 0);
        if (code == 23) AvPlayEffectSound(0, c->m_position, LocalControlled(c));
        // Sent before ClearSkill, which would leave 0 as the skill in the message.
        Broadcast(UI_MSG_AGENT_SKILL_FINISHED, {c->m_agentId, c->m_skill});
    }
    ClearSkill(c);
}

// Triggers --------------------------------------------------------------------------------------------------

void ApplyHanded(AvChar *c, AvTrigger *t, bool launch) {
    // Empties the trigger's list in order; each action is unlinked, applied and freed here. The
    // launch flag is set only at the hit moment, so actions handed to the later triggers do not
    // launch or announce again.
    while (AvActionChar *action = t->actions.Head()) {
        action->link.Unlink();
        if (launch) {
            switch (action->code) {
            case 0: AvCharDetachKind(c, 0); break;
            case 11: AvCharLaunchProjectile(c, action); break;
            case 17:
            case 22: Broadcast(UI_MSG_AGENT_SKILL_ACTIVATING, {c->m_agentId, c->m_skill}); break;
            default: break;
            }
        }
        // The effects are applied while the action still exists, since Damage reads the attacker
        // and the code through the effect's action.
        AvCharApplyActionEffects(action);
        AvCharFreeAction(action);
    }
}

void OnHitMoment(AvChar *c, AvTrigger *t) {
    c->m_animState &= ~AV_CHAR_STATE_BUSY;
    // Read before ApplyHanded, which leaves the list empty.
    const bool any = t->actions.Head() != nullptr;
    ApplyHanded(c, t, true);
    // While an end trigger is pending the skill stays set, and OnEndEvent clears it. Clearing
    // comes after the launch, which still needs the streak class.
    if (any && !AvCharFindTrigger(c, AV_CHAR_TRIGGER_END_WAIT)) ClearSkill(c);
}

void OnEndEvent(AvChar *c, AvTrigger *t) {
    // Word 0 is the victim that OnBeforeHit put there. The flag leaves the sound and the hit
    // effect of this later moment but no second flinch.
    const u32 target = AvTriggerWord(t, 0);
    if (target) AvCharFlinch(c, target, AV_FLINCH_NO_FLINCH, 0);
    c->m_animState &= ~AV_CHAR_STATE_BUSY;
    const bool any = t->actions.Head() != nullptr;
    ApplyHanded(c, t, false);
    if (any) ClearSkill(c);
}

// Just before the hit moment the victims flinch; the handed actions then wait for the hit moment itself.
void OnBeforeHit(AvChar *c, AvTrigger *t) {
    if (t->actions.Head() && (c->m_flags & AV_AGENT_FLAG_MODEL_PICK)) {
        AvEffectChar *damage = nullptr;
        bool stops = false;
        // When several damage effects are present the last one decides the victim. An effect of
        // code 19, or of code 18 with bit 0x10, from any handed action suppresses the flinch.
        for (AvActionChar *a = t->actions.Head(); a; a = t->actions.Next(a))
            for (AvEffectChar *e = a->effects.Head(); e; e = a->effects.Next(e)) {
                if (e->code == 2) damage = e;
                if ((e->code == 18 && (e->words[0] & 0x10)) || e->code == 19) stops = true;
            }
        if (damage) {
            if (stops) damage->words[4] |= AV_FLINCH_NO_FLINCH;
            AvCharFlinch(c, damage->agent, damage->words[4], 0);
            // The end event needs the same victim, so it is written into word 0 of that trigger
            // while word 1 is kept.
            if (AvTrigger *end = AvCharFindTrigger(c, AV_CHAR_TRIGGER_END_WAIT))
                end->value = AvTriggerWords(damage->agent, AvTriggerWord(end, 1));
            // When the effect is applied at the hit moment, Damage sees this mark and does not
            // make the victim react again.
            damage->words[4] |= AV_FLINCH_REACTED;
        }
    }
    if (!t->actions.Head()) return;
    // The actions move in their order to the trigger of the hit moment. If that one is gone, a new
    // one due at once takes them, so they are not lost.
    AvTrigger *hit = AvCharFindTrigger(c, AV_CHAR_TRIGGER_PROJECTILE);
    if (!hit) hit = AvCharArmTrigger(c, AV_CHAR_TRIGGER_PROJECTILE, 0, nullptr);
    while (AvActionChar *action = t->actions.Head()) {
        action->link.Unlink();
        hit->actions.LinkTail(action);
    }
}

void OnWaitedAttack(AvChar *c, AvTrigger *t) {
    // The bit means that a swing is waiting; it goes first because the swing starts now.
    c->m_animState &= ~AV_CHAR_STATE_TRIGGER_4;
    i32 animationId = (i32)AvTriggerWord(t, 0);
    const u32 word = AvTriggerWord(t, 1);
    const i32 kind = (i32)((word >> 24) & 0x7F);
    const u32 streak = (word >> 16) & 0xFF;
    // The cast through i16 restores the sign, so a negative index survives being stored in 16
    // bits.
    i32 seqIndex = (i32)(i16)(word & 0xFFFF);
    const bool morphed = (word >> 31) != 0;
    // A morph or unmorph during the wait makes the stored animation that of another model, so it
    // is resolved again. A kind outside the table falls back to 41.
    if (morphed != (c->m_morphModel != 0) || kind < 0 || kind >= CHAR_ANIMATIONS) {
        const AvCharResolved r = Resolve(c, kind >= 0 && kind < CHAR_ANIMATIONS ? kind : 41);
        animationId = r.animationId;
        seqIndex = r.seqIndex;
    }
    const i32 playKind = kind >= 0 && kind < CHAR_ANIMATIONS ? kind : 41;
    PlayOneShot(c, playKind, animationId, seqIndex, INF);
    if (streak && streak < STREAK_CLASSES && c->m_opacity != 0)
        if (AvTrigger *hit = AvCharFindTrigger(c, AV_CHAR_TRIGGER_PROJECTILE)) {
            // The streak covers only what is left until the hit, taken on the same clock as the
            // trigger's due time. A fully transparent character draws none.
            const f32 left = hit->due - (f32)AvTriggerGetClock();
            if (left > 0) AvStreakCreate(streak, WeaponModel(c), left, AV_STREAK_FLAG_NO_HANDLE);
        }
}

void OnCastOneShot(AvChar *c, AvTrigger *t) {
    c->m_animState &= ~AV_CHAR_STATE_TRIGGER_5;
    i32 animationId = (i32)AvTriggerWord(t, 0);
    const u32 word = AvTriggerWord(t, 1);
    const i32 kind = (i32)(word & 0xFF);
    i32 seqIndex = (i32)(i16)(word >> 16);
    // Bit 15 is the morph state when the cast began. If it differs now, the stored animation no
    // longer fits the model and is resolved again.
    if ((((word >> 8) & 0x80) != 0) != (c->m_morphModel != 0)) {
        const AvCharResolved r = Resolve(c, kind);
        animationId = r.animationId;
        seqIndex = r.seqIndex;
    }
    if (kind >= 0 && kind < CHAR_ANIMATIONS) PlayOneShot(c, kind, animationId, seqIndex, INF);
}

void OnSwing(AvChar *c) {
    if (!(c->m_flags & AV_AGENT_FLAG_MODEL_PICK)) return;
    if (HModel model = WeaponModel(c)) AvPlayModelSound(model, 5, c->m_position, LocalControlled(c));
}

// Effects ---------------------------------------------------------------------------------------------------

// The victim's health as reported: the killing-blow test.
bool Killed(const AvChar *victim) {
    if (!victim->m_data) return false;
    const AvCharStat &h = victim->m_data->stats[AV_CHAR_STAT_HEALTH];
    return std::fmin(h.reportedValue, h.appliedValue) <= 0;
}

void Damage(AvChar *c, AvEffectChar *e) {
    // Word 0 is the source, 1 the amount as a share of maximum health, 2 the change to apply, 3
    // the skill and 4 the flags.
    const u32 *w = e->words;
    const f32 amount = Float(w[1]), applied = Float(w[2]);
    const u32 skill = w[3], flags = w[4];
    // A damage report is never a gain: one above 0 (or not a number) shows nothing.
    if (!(amount <= 0)) return;
    // Flag 2 skips the whole call, so neither the number nor the change of the visible health is
    // made here.
    if (!(flags & 2)) AvCharShowDamage(c, w[0], amount, applied, skill, flags & 1);
    // A flash already running is left alone, since starting it again would add the model effect a
    // second time.
    if (AvIsActive() && !(c->m_viewFlags & AV_CHAR_VIEW_HIT_FLASH)) AvCharStartHitFlash(c);
    AvCharEnterCombat(c);
    // The chance of a cry is twice the share lost: at -0.1 the random number must be below 0.2. A
    // loss of half the health or more uses sound 4, of a quarter 3, and a smaller one 2.
    if (amount != 0 && RandFloat() < -2 * amount && c->m_model)
        AvPlayModelSound(c->m_model,
                         amount <= -0.5f    ? 4
                         : amount <= -0.25f ? 3
                                            : 2,
                         c->m_position, LocalControlled(c));
    AvActionChar *action = e->action;
    AvChar *attacker = action ? AvCharFind(action->agent) : nullptr;
    // Damage without a known attacker, or done to oneself, ends here: there is nobody to flinch
    // from.
    if (!attacker || attacker == c) return;
    AvCharEnterCombat(attacker);
    const bool a = (attacker->m_viewFlags & AV_CHAR_VIEW_PARTY) != 0,
               v = (c->m_viewFlags & AV_CHAR_VIEW_PARTY) != 0;
    // Only a fight across the party's edge, with one side in it and the other not, restarts the
    // music's combat timer.
    if (a != v) AvMusicResetCombatTimer();
    if (flags & AV_FLINCH_REACTED) return;
    u32 f = flags, parameter = 0;
    // Code 22 makes the reaction silent. Code 12 takes the impact sound from the item type in its
    // word 1 instead of from the attacker's weapon.
    if (action->code == 22) f |= AV_FLINCH_SILENT;
    if (action->code == 12) {
        f |= AV_FLINCH_ITEM_SOUND;
        parameter = action->words[1];
    }
    AvCharFlinch(attacker, c->m_agentId, f, parameter);
}

void StatChange(AvChar *c, AvEffectChar *e) {
    const u32 *w = e->words;
    const u32 source = w[0], stat = w[1], flags = w[5];
    const f32 delta = Float(w[2]), applied = Float(w[3]);
    const bool local = LocalControlled(c);
    // An energy change shows only its ghost, whatever the amount, and no number.
    if (stat == AV_CHAR_STAT_ENERGY) {
        AvCharSpawnFile(c, FILE_HEAL, local ? GHOST_FLAG_ALT_CREATE : 0);
        return;
    }
    if (stat != AV_CHAR_STAT_HEALTH || !std::isfinite(delta)) return;
    u32 file = 0, style = 0;
    // A gain is shown in style 2. A change of exactly 0 has no ghost but still passes through the
    // number call below.
    if (delta > 0) {
        file = FILE_HEAL;
        style = 2;
    } else if (delta < 0) {
        AvCharEnterCombat(c);
        if (AvIsActive() && !(c->m_viewFlags & AV_CHAR_VIEW_HIT_FLASH)) AvCharStartHitFlash(c);
        file = FILE_HURT;
    }
    if (!(flags & 1)) AvCharShowDamage(c, source, delta, applied, w[4], style);
    if (file)
        AvCharSpawnFile(c, file, local || LocalControlled(AvCharFind(source)) ? GHOST_FLAG_ALT_CREATE : 0);
}

// A text over the character (kind 2, size 8), its number as the text's first numeric parameter.
void FloatText(AvChar *c, u32 textId, const i32 *number, u32 color) {
    // The encoded text lies in this local buffer, so it is valid only until the function returns.
    TArray<TextCoded> buffer(16);
    // Without a number the parameter list begins with its end mark. A text that cannot be encoded
    // shows nothing.
    const TextParam params[2] = {number ? TextParamNumber(TEXT_PARAM_NUM1, (u32)*number) : TextParamEnd(),
                                 TextParamEnd()};
    if (const TextCoded *text = TextEncodeInto(&buffer, textId, params)) AvAgentFloatNumber(c, 2, text, color, 8, 0);
}

void AttackResult(AvChar *c, AvEffectChar *e) {
    const u32 result = e->words[0], source = e->words[1];
    AvChar *attacker = AvCharFind(source);
    AvCharEnterCombat(c);
    if (attacker) AvCharEnterCombat(attacker);
    // One of eight armour pieces is picked at random, so repeated swings can sound of different
    // materials.
    const u32 bit = AvSoundChooseMaterialBit(AvCharGetArmorFlags(c, RandNext() % 8));
    AvPlaySwingSound(attacker ? attacker->m_weaponSoundClass : 0, bit, result, c->m_position,
                     LocalControlled(c));
    if (result == 0) AvCharSpawnHitEffect(c, source, 1);
    // Only attacks made by the viewed agent put a text over the target. Result 2 gives text 475,
    // and 5 and above share the last entry.
    if (source && source == AvGetViewAgent()) {
        static constexpr u32 TEXTS[6] = {471, 473, 475, 476, 478, 480};
        FloatText(c, TEXTS[result < 5 ? result : 5], nullptr, 0xFFFFFF00);
    }
}

void Aura(AvChar *c, AvEffectChar *e) {
    const u32 aura = e->words[0];
    // Removal comes before the range check, as it needs only the number the aura was attached
    // under.
    if (!e->words[1]) {
        AvCharDetach(c, 1, (i32)aura);
        return;
    }
    if (aura >= AURAS) return;
    const u32 file = ConstAuraGet(aura)->file;
    wchar path[3];
    if (!file || !ModelPreload(AvArchivePath(file, path))) return;
    // The model is scaled to the character: a radius of 14 gives scale 1, a radius of 21 gives
    // 1.5.
    AvCharAttach(c, 1, (i32)aura, file, c->Radius() / 14.0f, 0);
}

} // namespace

// ---- timers
// -------------------------------------------------------------------------------------------------

void AvCharCancelTrigger(AvChar *c, i32 type) {
    // Drops one pending trigger of the type, the first that holds no actions. The search stops
    // there, because the loop cannot step on from a destroyed entry.
    for (AvTrigger *t = c->m_triggerList.Head(); t; t = c->m_triggerList.Next(t))
        if (t->type == type && !t->fired && !t->actions.Head()) {
            AvTriggerDestroy(t);
            break;
        }
    // The state bit may be cleared only when no unfired trigger of the type remains, otherwise the
    // record would deny one that is still due.
    bool left = false;
    for (AvTrigger *t = c->m_triggerList.Head(); t && !left; t = c->m_triggerList.Next(t))
        left = t->type == type && !t->fired;
    if (left) return;
    if (type == AV_CHAR_TRIGGER_WAITED_ATTACK) c->m_animState &= ~AV_CHAR_STATE_TRIGGER_4;
    if (type == AV_CHAR_TRIGGER_CAST_ONE_SHOT) c->m_animState &= ~AV_CHAR_STATE_TRIGGER_5;
    if (type == AV_CHAR_TRIGGER_ANIM_END) c->m_animState &= ~AV_CHAR_STATE_TRIGGER_END;
    if (type == AV_CHAR_TRIGGER_FOOTSTEP) c->m_animState &= ~AV_CHAR_STATE_TRIGGER_FOOT;
}

// Neither value may be 0. Attack and SkillActivate rely on both being positive and use 1 when they
// are not.
void AvCharSetAttackSpeed(AvChar *c, f32 interval, f32 modifier) {
    ASSERTMSG(interval != 0, "base");
    ASSERTMSG(modifier != 0, "modifier");
    c->m_attackInterval = interval;
    c->m_attackModifier = modifier;
}

void AvCharPlayTimedAttack(AvChar *c, i32 kind, i32 animationId, i32 seqIndex, bool secondHand, f32 duration,
                           u32 streakClass, u32 grade, u32 *actionWord) {
    f32 h = EventTime(c, seqIndex, 1);
    // A sequence without a hit event gets a tiny positive time, so the division below stays
    // defined.
    if (!std::isfinite(h) || h <= 0) h = 0.001f;
    f32 r = INF;
    // Bows and spears hand their grade back in the low byte of the caller's word. Only a bow has
    // the extra moment at which the drawn projectile appears.
    if (c->m_mainType == ITEM_TYPE_BOW || c->m_mainType == ITEM_TYPE_SPEAR) {
        if (actionWord) *actionWord = (*actionWord & ~0xFFu) | (grade & 0xFF);
        if (c->m_mainType == ITEM_TYPE_BOW) r = EventTime(c, seqIndex, 19);
    }
    const f32 f = secondHand ? 0.4f : 0.5f;
    // The blow lands halfway through, or at two fifths for the second hand: a duration of 2
    // seconds gives 1.0 or 0.8.
    const f32 H = duration * f;
    f32 e = EventTime(c, seqIndex, 21);
    if (!std::isfinite(e) && secondHand) e = H + 0.3f * duration;
    // The sequence would hit too late or barely in time, so it starts now and is scaled. With its
    // hit at 0.6 and 0.5 seconds wanted, a sequence of 1.2 seconds plays in 1.0.
    if (H <= h + 0.05f) {
        const f32 s = H / h;
        const f32 length = c->m_model && seqIndex != SEQ_INDEX_UNDEFINED
                               ? AvSeqGetDuration(c->m_model, (u32)seqIndex)
                               : duration;
        PlayOneShot(c, kind, animationId, seqIndex, length * s);
        // The other moments are scaled like the sequence, so they stay on the same frames.
        r *= s;
        e *= s;
        if (streakClass && streakClass < STREAK_CLASSES && c->m_opacity != 0)
            AvStreakCreate(streakClass, WeaponModel(c), H, AV_STREAK_FLAG_NO_HANDLE);
    } else {
        // The swing would land early: stand ready (kind 35) and start it so that its hit lands on time.
        const f32 w = H - h;
        r += w;
        e += w;
        AvCharPlayKind(c, 35);
        // Bit 31 is the morph state, bits 24-30 the kind, 16-23 the streak class and 0-15 the
        // sequence. Kind 41 with streak 1 and sequence 7, not morphed, gives 0x29010007.
        const u32 word = (0x80u * (c->m_morphModel != 0) | (u32)kind) << 24 | (streakClass & 0xFF) << 16 |
                         ((u32)seqIndex & 0xFFFF);
        AvCharArmTrigger(c, AV_CHAR_TRIGGER_WAITED_ATTACK, w, AvTriggerWords((u32)animationId, word));
    }
    // For a hit at 1.0 the sound comes at 0.9, the victim's reaction at 0.95 and the hit at 1.0.
    // The reaction must come before the hit, because OnBeforeHit passes its actions on to the last
    // trigger.
    AvCharArmTrigger(c, AV_CHAR_TRIGGER_SWING, std::fmax(H - 0.1f, 0.0f), nullptr);
    AvCharArmTrigger(c, AV_CHAR_TRIGGER_HIT, std::fmax(H - 0.05f, 0.0f), nullptr);
    AvCharArmTrigger(c, AV_CHAR_TRIGGER_PROJECTILE, H, nullptr);
    if (std::isfinite(r)) AvCharArmTrigger(c, AV_CHAR_TRIGGER_ATTACH_DRAWN, std::fmax(r, 0.0f), nullptr);
    if (std::isfinite(e)) {
        AvCharArmTrigger(c, AV_CHAR_TRIGGER_SWING, std::fmax(e - 0.05f, 0.0f), nullptr);
        AvCharArmTrigger(c, AV_CHAR_TRIGGER_END_WAIT, std::fmax(e, 0.0f), nullptr);
    }
}

// Returns false for a type that is not a combat one, so the caller can tell that the trigger was
// not handled.
bool AvCharOnCombatTrigger(AvChar *c, AvTrigger *t) {
    switch (t->type) {
    case AV_CHAR_TRIGGER_COMBAT_END: AvCharLeaveCombat(c); return true;
    case AV_CHAR_TRIGGER_ATTACH_DRAWN:
        // A projectile already in the hand is kept, so a second trigger does not attach another.
        if (!AvCharLinkObjectCount(c, 0)) AvCharAttach(c, 0, 0, FILE_DRAWN_PROJECTILE, 1, 0);
        return true;
    case AV_CHAR_TRIGGER_WAITED_ATTACK: OnWaitedAttack(c, t); return true;
    case AV_CHAR_TRIGGER_CAST_ONE_SHOT: OnCastOneShot(c, t); return true;
    case AV_CHAR_TRIGGER_PROJECTILE: OnHitMoment(c, t); return true;
    case AV_CHAR_TRIGGER_END_WAIT: OnEndEvent(c, t); return true;
    case AV_CHAR_TRIGGER_HIT: OnBeforeHit(c, t); return true;
    case AV_CHAR_TRIGGER_HIT_FLASH_END: AvCharEndHitFlash(c); return true;
    // The projectile has arrived: its actions are applied without the launch step, which took
    // place when it left.
    case AV_CHAR_TRIGGER_PROJECTILE_WAIT:
        c->m_animState &= ~AV_CHAR_STATE_BUSY;
        ApplyHanded(c, t, false);
        return true;
    case AV_CHAR_TRIGGER_SWING: OnSwing(c); return true;
    default: return false;
    }
}

// ---- flinches, flashes and numbers
// ----------------------------------------------------------------------------

void AvCharStartHitFlash(AvChar *c) {
    // Set even without a model, since callers read it to avoid starting a second flash. The
    // trigger ends the flash after 0.15 seconds.
    c->m_viewFlags |= AV_CHAR_VIEW_HIT_FLASH;
    if (c->m_model) ModelEffectAdd(c->m_model, MODEL_EFFECT_HIT_FLASH);
    AvCharArmTrigger(c, AV_CHAR_TRIGGER_HIT_FLASH_END, 0.15f, nullptr);
}

void AvCharEndHitFlash(AvChar *c) {
    // Without a running flash there is no effect to take off, so a late or repeated call does
    // nothing.
    if (!(c->m_viewFlags & AV_CHAR_VIEW_HIT_FLASH)) return;
    c->m_viewFlags &= ~AV_CHAR_VIEW_HIT_FLASH;
    if (c->m_model) ModelEffectRemove(c->m_model, MODEL_EFFECT_HIT_FLASH);
}

void AvCharSpawnFile(AvChar *c, u32 fileId, u32 ghostFlags) {
    wchar path[3];
    // The ghost is tied to the agent, so the effect moves along with the character.
    if (AvGhost *ghost = Ghost(AvArchivePath(fileId, path), 0, c->m_position, ghostFlags))
        AvGhostSetFollowAgent(ghost, c->m_agentId);
}

void AvCharSpawnHitEffect(AvChar *victim, u32 source, u32 variant) {
    AvChar *from = AvCharFind(source);
    // The source must have a record, because its position gives the side on which the effect
    // appears.
    if (!from || variant > 2 || !source) return;
    f32 dx = from->m_position.x - victim->m_position.x, dy = from->m_position.y - victim->m_position.y;
    const f32 length = std::sqrt(dx * dx + dy * dy);
    if (length > 0) {
        dx /= length;
        dy /= length;
    } else {
        // With both on the same spot there is no direction and the division would be by zero, so
        // the x axis is taken.
        dx = 1;
        dy = 0;
    }
    const f32 half = victim->Radius() * 0.5f;
    // Height grows towards smaller z, hence the subtraction. A victim of radius 12 and height 80
    // gets the effect 6 units towards the attacker and 36 up.
    const GrVec3 at{victim->m_position.x + dx * half, victim->m_position.y + dy * half,
                    victim->m_position.z - 0.45f * victim->Height()};
    const u32 flags = LocalControlled(victim) || LocalControlled(from) ? GHOST_FLAG_ALT_CREATE : 0;
    wchar path[3];
    Ghost(AvArchivePath(HIT_EFFECT_FILES[variant], path), 0, at, flags);
}

void AvCharFlinch(AvChar *attacker, u32 victimId, u32 flags, u32 parameter) {
    AvChar *victim = victimId ? AvCharFind(victimId) : nullptr;
    if (!victim) return;
    const bool critical = (flags & AV_FLINCH_CRITICAL) != 0;
    if (!(flags & AV_FLINCH_SILENT) && attacker->m_model) {
        // The repeats are weights for the armour slot hit: slot 2 has three chances in eight, slot
        // 3 two, and 4, 5 and 6 one each. The mask below relies on there being eight entries.
        static constexpr u32 SLOTS[8] = {2, 2, 2, 3, 3, 4, 5, 6};
        const u32 cls =
            (flags & AV_FLINCH_ITEM_SOUND) ? AvItemTypeSoundClass(parameter) : attacker->m_weaponSoundClass;
        const u32 stance = attacker->m_stance;
        const f32 distance =
            LocalControlled(attacker) && (stance == 4 || stance == 7 || stance == 8) ? 2000.0f : 0;
        AvPlayImpactSound(attacker->m_model, cls, AvCharGetArmorFlags(victim, SLOTS[RandNext() & 7]),
                          victim->m_position, distance, critical, Killed(victim),
                          LocalControlled(attacker) || LocalControlled(victim));
    }
    AvCharSpawnHitEffect(victim, attacker->m_agentId, critical ? 2 : 0);
    // The flag stops only the body's movement; the sound and the hit effect have already been
    // given.
    if (flags & AV_FLINCH_NO_FLINCH) return;
    // A knocked down or dead victim keeps its pose.
    if ((victim->m_animState & AV_CHAR_STATE_KNOCKED) || (victim->m_viewFlags & AV_CHAR_VIEW_DEAD)) return;
    const AvCharResolved r = Resolve(victim, (victim->m_dataVisible.status & 0x4000) ? 54 : 53);
    if (!r.found || !victim->m_model) return;
    // An ordinary flinch blends for 0.25 seconds in all at ratio 0.5, a critical one for 0.4 at
    // 0.8.
    const f32 t = critical ? 0.3f : 0.2f, f = critical ? 0.1f : 0.05f, ratio = critical ? 0.8f : 0.5f;
    ModelBlendSequence(victim->m_model, (u32)r.seqIndex, 0, t + f, f, t, ratio);
}

void AvCharShowDamage(AvChar *c, u32 source, f32 amount, f32 applied, u32 skill, u32 style) {
    const bool observing = MissionCliIsObserver() && LocalControlled(c);
    AvChar *from = source ? AvCharFind(source) : nullptr;
    // Numbers appear only when the character or the source carries the own flag, or when an
    // observer watches this character.
    const bool shown =
        (c->m_viewFlags & AV_CHAR_VIEW_OWN) || observing || (from && (from->m_viewFlags & AV_CHAR_VIEW_OWN));
    if (shown && std::isfinite(amount)) {
        const u32 maximum = c->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].maximum;
        // The amount is a share of maximum health: -0.125 of 480 shows as -60. A product too large
        // for an i32 is shown as 0.
        const f64 scaled = (f64)amount * (f64)maximum;
        const i32 points = std::fabs(scaled) < 2e9 ? (i32)std::lround(scaled) : 0;
        const u32 color = style == 2                            ? 0xFF00FFFF
                          : (observing || c->m_allegiance != 3) ? 0xFFFF8080
                                                                : 0xFFFFFF00;
        // The message reports a loss as a positive number. A loss rounded to 0 is still sent, a
        // gain is not.
        if ((observing || color == 0xFFFF8080) && (points < 0 || (points == 0 && style != 2))) {
            UiMsgAgentDamage msg{-points, skill};
            FrameBroadcastMessage(UI_MSG_AGENT_DAMAGE, &msg, nullptr);
        }
        if (c->m_opacity != 0) {
            if (skill)
                AvAgentFloatSkillValue(c, skill, points, source, 0);
            else
                AvAgentFloatValue(c, points, source, 0);
        } else if (!observing && color == 0xFFFF8080) {
            Broadcast(UI_MSG_OVERLAY_SHOW, {0xFFFF8080, 1});
        }
    }
    // Done whether or not a number was shown, because the visible health must follow each change.
    // A dead character's health is left alone.
    if (!(c->m_dataVisible.status & CHAR_STATUS_DEAD) && std::isfinite(applied))
        AvCharClampAdd(&c->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].appliedValue, applied);
}

// ---- projectiles
// ----------------------------------------------------------------------------------------------

void AvCharLaunchProjectile(AvChar *c, AvActionChar *action) {
    // Words 0 to 2 are the target's x, y and plane, 3 the flight time, 4 the effect and 5 the key
    // handed to the arrival trigger.
    const u32 *w = action->words;
    const f32 x = Float(w[0]), y = Float(w[1]), seconds = Float(w[3]);
    const u32 plane = w[2], effectId = w[4], key = w[5];
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(seconds) || !c->m_model) return;
    GrVec3 start = c->m_position;
    CCharAnimTable *table = AvCharAnimTable(c);
    // The dedicated launch point is preferred; a table without it falls back to the hand.
    const u32 point = table && CharAnimHasActionPoint(table, ACTION_POINT_LAUNCH) ? ACTION_POINT_LAUNCH
                                                                                  : ACTION_POINT_LAUNCH_HAND;
    // A model's pose may put the point nowhere (a missing point, or a transform that is not finite): the
    // projectile then leaves from the character itself rather than from the map's origin or from infinity.
    if (!AvGetActionPoint(c->m_model, point, &start) || !std::isfinite(start.x) || !std::isfinite(start.y) ||
        !std::isfinite(start.z)) {
        LogPrintfA(2, "Agent %u: launch point 0x%x is missing or not finite; the projectile leaves from the "
                      "character.", c->m_agentId, point);
        start = c->m_position;
    }
    const GrVec3 ground = AvMapGroundPoint(start.x, start.y, c->m_plane);
    // Up is negative z, so this lifts a start at or under the ground to one unit above it.
    if (start.z > ground.z - 1) start.z = ground.z - 1;
    // The drawn projectile leaves the hand as the flying one takes over.
    AvCharDetachKind(c, 0);
    wchar path[3];
    const wchar *file = nullptr;
    HModel held = nullptr;
    // A thrown weapon with this effect flies as the weapon itself: the model in the hand lends its
    // file name. Otherwise the effect's own model is used.
    if (c->m_mainType == ITEM_TYPE_THROWN && effectId == EFFECT_BOW_PROJECTILE && c->m_composite)
        held = CompositeGetSlotModel(c->m_composite, 0);
    wchar heldName[260];
    if (held) {
        ModelGetFileName(held, 260, heldName);
        file = heldName;
    } else {
        file = EffectPath(effectId, path);
    }
    const GrVec3 target = AvMapGroundPoint(x, y, plane);
    // The flight ends 24 units above the ground at the target.
    const GrVec3 end{x, y, target.z - 24};
    if (file && seconds > 0) {
        if (AvProj *p = AvProjCreate(file, start, end, seconds, 0)) {
            if (c->m_streakClass && c->m_streakClass < STREAK_CLASSES)
                AvProjSetStreakClass(p, c->m_streakClass);
            if (c->m_stance == 4 && seconds > 0.25f)
                AvPlayLandingSound(seconds, start, end, LocalControlled(c));
        }
    }
    // Armed even when no projectile could be drawn, so that the actions due on arrival still have
    // a trigger to wait on.
    if (std::isfinite(seconds) && seconds >= 0 && seconds < 60)
        AvCharArmTrigger(c, AV_CHAR_TRIGGER_PROJECTILE_WAIT, seconds, AvTriggerWords(key, 0));
}

// ---- actions and effects
// --------------------------------------------------------------------------------------

bool AvCharShowCombatAction(AvChar *c, AvActionChar *action) {
    // Returns true when the action's code is shown here, false to leave it to the caller.
    switch (action->code) {
    case 2:
    case 19:
    case 23: Stop(c, action); return true;
    case 3: Attack(c, action); return true;
    case 21: SkillActivate(c, action); return true;
    case 24: {
        const f32 seconds = Float(action->words[0]);
        // Kept as raw bits for the next Cast; an unusable time is stored as 0, which Cast reads as
        // no override.
        c->m_activationOverride = std::isfinite(seconds) && seconds > 0 ? action->words[0] : 0;
        return true;
    }
    case 25: Cast(c, action); return true;
    default: return false;
    }
}

void AvCharShowEffect(AvChar *c, AvEffectChar *e) {
    const u32 *w = e->words;
    switch (e->code) {
    case 0: Aura(c, e); break;
    case 1: Broadcast(UI_MSG_AGENT_SPEECH_CUE, {c->m_agentId, Bits(16.0f), Bits(0.25f)}); break;
    case 2: Damage(c, e); break;
    case 4: {
        const i32 number = (i32)w[0];
        FloatText(c, 1149, &number, 0xFF00FF00);
        break;
    }
    case 5: {
        static constexpr u32 COLORS[4] = {0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96};
        const i32 number = (i32)w[1];
        // Word 0 picks the colour and word 1 is the number. A selector of 4 or more gives white
        // instead of reading past the table.
        FloatText(c, 1150, &number, w[0] < 4 ? COLORS[w[0]] : 0xFFFFFFFF);
        break;
    }
    case 6: AvCharSpawnFile(c, FILE_LEVEL_UP, LocalControlled(c) ? 5 : 1); break;
    case 7: AttackResult(c, e); break;
    case 9: SpawnEffect(c, w[1], w[0]); break;
    case 10: {
        // A free ghost at the map point for the given whole seconds (0: one play of its sequence), tinted
        // with the team colour.
        const f32 x = Float(w[2]), y = Float(w[3]);
        wchar path[3];
        if (!std::isfinite(x) || !std::isfinite(y) || !EffectPath(w[1], path)) break;
        if (AvGhost *ghost = Ghost(path, (f32)(w[5] & 0xFF), AvMapGroundPoint(x, y, w[4]), 0))
            AvGhostSetColor(ghost, (w[5] >> 8) & 0xFF);
        break;
    }
    case 11: StatChange(c, e); break;
    case 13: AvAgentFloatValue(c, (i32)w[0], 0, 0); break;
    default: break;
    }
}
