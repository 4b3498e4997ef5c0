// The character views' appearance and presentation calls of the agent-view API (morphs, fades, sounds,
// talk, cinematic animations and deformers, dolls, the props in hand), the world's effects, and the
// character client's reports that name no call of their own.
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/model/model.h"
#include "engine/sound/sndmain.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"
#include "game/char/cli/chcliapi.h"
#include "game/composite/cpsapi.h"
#include "game/composite/cpsbase.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The record of a call that asserts one exists.
AvChar *Asserted(u32 agentId, const char *text) {
    // Agent id 0 is not looked up, so it fails the assertion in the same way as an id that has no
    // record.
    AvChar *c = agentId ? AvCharFind(agentId) : nullptr;
    ASSERTMSG(c, text);
    return c;
}

// Gives null for id 0 and for an id without a record. Callers test the result and drop the call
// quietly, so a report may name a character that has no view.
AvChar *Optional(u32 agentId) {
    return agentId ? AvCharFind(agentId) : nullptr;
}

// Effect words are plain u32, so a float travels as its bit pattern, not as a converted number:
// 1.0f becomes 0x3F800000.
u32 Bits(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

} // namespace

// Queues effect code 10 on the world's record rather than on a character. The word order written
// here is the one AvCharShowEffect reads back for that code, so the two must change together.
void AvPlayWorldEffect(f32 x, f32 y, u32 plane, u32 word, u32 effectId, f32 seconds, u32 teamColor) {
    AvChar *world = AvCharGetWorld();
    if (!world) return;
    AvEffectChar *effect = AvCharQueueEffect(world, 10);
    // Length in whole seconds as a byte (at most 255), the team colour as a byte.
    const u32 length = std::isfinite(seconds) && seconds > 0 ? (u32)std::fmin(seconds, 255.0f) : 0;
    effect->words[0] = word;
    effect->words[1] = effectId;
    effect->words[2] = Bits(x);
    effect->words[3] = Bits(y);
    effect->words[4] = plane;
    // The length sits in bits 0-7 and the colour in bits 8-15: 3.7 seconds with colour 2 gives
    // 0x203. A length under one second is stored as 0.
    effect->words[5] = (length & 0xFF) | (teamColor & 0xFF) << 8;
    // An effect tied to an action is applied along with that action. One without an action has
    // nothing to wait for, so the world's effects are applied now.
    if (!effect->action) AvCharApplyEffects(world);
}

// Effect code 13 floats its first word over the character as a signed number, so 0xFFFFFFFB
// appears as -5.
void AvSetCharValueEffect(u32 agentId, u32 value) {
    if (AvChar *c = Optional(agentId)) AvCharQueueEffect(c, 13)->words[0] = value;
}

void AvRefreshCharGuild(u32 agentId, u32 guild) {
    // The limit is checked before the data is touched, because the data is fetched by id whether
    // or not the agent has a character record.
    if (agentId >= AV_AGENT_ID_LIMIT) return;
    AvCharDataGet(agentId)->guild = (u16)guild;
    // The tint is refreshed after the guild is stored, so the refresh runs with the new guild in
    // place.
    if (AvChar *c = Optional(agentId)) AvCharRefreshTint(c);
}

// The record must exist here, because the colour is worked out from it; an unknown agent fails the
// assertion.
u32 AvGetCharColor(u32 agentId, bool light) {
    return AvCharGetMarkerColorLight(Asserted(agentId, "agent"), light);
}

void AvShowCharTeamColor(u32 agentId, u32 on) {
    if (AvChar *c = Optional(agentId)) AvCharShowTeamColor(c, on != 0);
}

void AvSetCharGlow(u32 agentId, u32 index) {
    if (AvChar *c = Optional(agentId)) AvCharSetGlow(c, index);
}

void AvRebuildCharComposite(u32 agentId, u32 appearance) {
    if (AvChar *c = Optional(agentId)) AvCharRebuildComposite(c, appearance);
}

void AvSetCharNpcMarker(u32 agentId, u32 index) {
    if (AvChar *c = Optional(agentId)) AvCharShowNpcMarker(c, index);
}

void AvClearCharNpcMarker(u32 agentId) {
    if (AvChar *c = Optional(agentId)) AvCharHideNpcMarker(c);
}

// Morphing and unmorphing both require an existing record, unlike the fades and sounds below,
// which ignore an unknown agent.
void AvMorphChar(u32 agentId, u32 modelId) {
    AvCharMorph(Asserted(agentId, "agent"), modelId);
}

void AvUnmorphChar(u32 agentId) {
    AvCharUnmorph(Asserted(agentId, "agent"));
}

void AvFadeChar(u32 agentId, f32 target, u32 milliseconds) {
    if (AvChar *c = Optional(agentId)) AvCharSetFade(c, target, milliseconds);
}

// A null file name is ignored in the same way as an unknown agent.
void AvPlayCharSound(u32 agentId, const wchar *file, u32 flags) {
    if (AvChar *c = Optional(agentId); c && file) AvCharPlaySound(c, file, flags);
}

void AvSetCharLipSync(u32 agentId, void *sound) {
    if (AvChar *c = Optional(agentId); c && sound) AvCharStartLipSync(c, sound);
}

void AvStopCharLipSync(u32 agentId) {
    if (AvChar *c = Optional(agentId)) AvCharStopLipSync(c);
}

void AvPlayCharCinematicAnim(u32 agentId, u32 animationId, u32 loop, u32 variant) {
    if (AvChar *c = Optional(agentId)) AvCharPlayScripted(c, animationId, loop != 0, variant);
}

void AvEndCharCinematicAnim(u32 agentId) {
    if (AvChar *c = Optional(agentId)) AvCharEndScripted(c);
}

// Deformers play on the model itself, so a character without one ignores the call and nothing is
// kept for a model set later. The flags are 4 for a single play; otherwise bit 8 is added, which
// gives 12.
void AvPlayCharDeformers(u32 agentId, u32 sequenceId, u32 once) {
    if (AvChar *c = Optional(agentId); c && c->m_model)
        ModelPlayDeformers(c->m_model, sequenceId, 1.0f, once ? 4 : 12);
}

void AvStopCharDeformers(u32 agentId, u32 sequenceId) {
    if (AvChar *c = Optional(agentId); c && c->m_model) ModelStopDeformers(c->m_model, sequenceId);
}

void AvSetCharDeformerTime(u32 agentId, u32 sequenceId, f32 time) {
    if (AvChar *c = Optional(agentId); c && c->m_model)
        ModelSetDeformerPosition(c->m_model, sequenceId, time);
}

// Both results are cleared first, so the caller reads null for each when the agent has no record.
void AvMakeCharDoll(u32 agentId, void **model, void **composite) {
    *model = nullptr;
    *composite = nullptr;
    AvChar *c = Optional(agentId);
    if (!c) return;
    // The doll call fills an HModel, while the caller passed a void pointer; the local bridges the
    // two types.
    HModel shown = nullptr;
    AvCharMakeDoll(c, &shown, composite);
    *model = shown;
}

void AvApplyCharPropItems(u32 agentId, u32 clear) {
    // The record is only a test that the character exists; the queue calls below take the id.
    if (!Optional(agentId)) return;
    if (clear) {
        AvQueueCharUnequip(agentId, 0);
        AvQueueCharUnequip(agentId, 1);
        return;
    }
    // A slot for which the client reports no item (0) is left as it is, not emptied. Emptying is
    // what the clear branch is for.
    for (u32 slot = 0; slot < 2; ++slot)
        if (const u32 item = CharCliAgentGetEquipProp(agentId, slot)) AvQueueCharEquip(agentId, slot, item);
}

// A looping sound of the character (an NPC's voice or tool): it follows the character until stopped.
void AvPlayCharNpcSound(u32 agentId, u32 fileId) {
    AvChar *c = Optional(agentId);
    if (!c || !fileId) return;
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    const GrVec3 &p = c->m_position;
    HSound sound =
        SndPlayAt(path, SND_TYPE_EFFECT | SND_FLAG_LOOPING | SND_FLAG_MOVING, MathVec3{p.x, p.y, p.z}, 0);
    // A sound that did not start is not recorded, so the entries this call adds to the list hold a
    // usable handle.
    if (!sound) return;
    // The list entry keeps the handle until AvStopCharNpcSound closes it and deletes the entry.
    auto *attached = new AvAttachedSound;
    attached->sound = sound;
    c->m_attachedSounds.LinkTail(attached);
}

// Stops every attached sound of the character, since the call has no file id to pick one by.
void AvStopCharNpcSound(u32 agentId) {
    AvChar *c = Optional(agentId);
    if (!c) return;
    // The head is read anew on each pass because the body unlinks and deletes it. The sound is
    // stopped while its handle is still open, and the entry leaves the list before it is deleted.
    while (AvAttachedSound *attached = c->m_attachedSounds.Head()) {
        SndStop((HSound)attached->sound, 250);
        HandleClose(attached->sound);
        attached->link.Unlink();
        delete attached;
    }
}

void AvSetCharReportedValue(u32 agentId, u32 which, u32 value) {
    // Reports no view shows: the value is kept, its first arrival logged.
    static bool s_logged[AV_CHAR_REPORTED_VALUES] = {};
    // This check covers both arrays indexed below, the log flags and the record's values.
    if (which >= AV_CHAR_REPORTED_VALUES) return;
    // The flags are static and indexed by value alone, so each value is logged once for all agents
    // together, not once per agent.
    if (!s_logged[which]) {
        s_logged[which] = true;
        LogPrintf(2, u"AgentView: reported value %u of agent %u kept, not shown", which, agentId);
    }
    if (AvChar *c = Optional(agentId)) c->m_reportedValues[which] = value;
}
