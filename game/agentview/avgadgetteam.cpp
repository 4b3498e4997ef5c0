// The gadget view's team colours, selectability, filter and triggers.
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avgadget.h"
#include "game/agentview/avseam.h"
#include "game/composite/cpstex.h"
#include "game/const/constdefs.h"
#include "game/const/consteffect.h"
#include "game/const/programmer/constcolor.h"
#include "game/mission/msnteam.h"
#include "game/world/gadget/gdcliint.h"

#include <cstring>

void AvGadgetSetTeam(AvGadget *g, u32 teamToken) {
    // Party 0: the gadget belongs to no team and shows its own colours.
    const u32 party = teamToken ? MissionCliTeamGetParty(teamToken, 0) : 0;
    const u32 color = party ? MissionCliPartyGetColor(party) : 0;
    if (!g->m_model) return;
    HGrTexture texture = nullptr;
    ModelGetTexture(g->m_model, 2, &texture, nullptr);
    if (!texture) {
        AvGadgetSetColor(g, color);
        return;
    }
    ModelRestoreBlitTexture(g->m_model, 2);
    const MissionTeamTabard *tabard = party ? MissionCliPartyGetTabard(party) : nullptr;
    if (tabard) {
        // Five bytes, a 16-bit value and a byte: the colours, base and pattern, emblem and trim.
        CompositeTabard t = {tabard->words[0], tabard->words[1], tabard->words[2], tabard->words[3],
                             tabard->words[4], tabard->words[5], tabard->words[6]};
        CompositeComposeTabard(texture, 0, &t, color <= COLOR_TEAMS ? color : 0);
    } else if (const ConstColorShift *shift = AvTeamColorShift(color)) {
        GrTextureAdjustColor(texture, shift->v[0], shift->v[1], shift->v[2], shift->v[3], shift->v[4]);
    }
    // The model takes the texture back so that its materials show the change.
    ModelSetBlitTexture(g->m_model, 2, texture);
    HandleClose(texture);
}

void AvGadgetSetUnselectable(AvGadget *g, bool on) {
    if (on) {
        g->m_flags |= AV_GADGET_FLAG_UNSELECTABLE;
        AvAgentSetTargetMark(g, false);
        AvAgentSetSecondTargetMark(g, false);
    } else {
        g->m_flags &= ~AV_GADGET_FLAG_UNSELECTABLE;
    }
}

u32 AvGadgetMatchFilter(AvGadget *g, u32 mask, f32 *score) {
    if (score) *score = 0;
    if (!(mask & g->m_kind) || (g->m_flags & AV_GADGET_FLAG_UNSELECTABLE)) return 0;
    const GadgetAgentRecord *record = GadgetCliFindAgent(g->m_agentId);
    return record && (record->stateFlags & 0x6) ? mask & g->m_kind : 0;
}

namespace {

// A queued launch reached its execute moment: the projectile flies and its landing is armed.
void LaunchEffect(AvGadget *g, AvActionChar *action) {
    f32 flightTime;
    std::memcpy(&flightTime, &action->words[1], 4);
    GrVec3 start{};
    AvAgentGetAttachPoint(g, AV_GADGET_LAUNCH_POINT, &start);
    GrVec3 target{};
    std::memcpy(&target.x, &action->words[3], 4);
    std::memcpy(&target.y, &action->words[4], 4);
    const u32 plane = action->words[5];
    target.z = MapIsCreated() ? MapGetAltitude(MapPoint{target.x, target.y, plane, nullptr}, 5) : 0;
    wchar file[3] = {};
    // An effect id beyond the table (from the server) launches nothing visible.
    if (action->words[2] < EFFECTS)
        if (const u32 fileId = ConstEffectGetModelFile(action->words[2])) MakeArchiveFilePath(fileId, file);
    if (file[0]) g_avModuleSeam.Get()->projCreate(file, start, target, flightTime, 0);
    AvGadgetArmTrigger(g, AV_GADGET_TRIGGER_IMPACT, flightTime > 0 ? flightTime : 0, nullptr);
    AvCharFreeAction(action);
}

} // namespace

void AvGadgetOnTrigger(AvGadget *g, AvTrigger *trigger) {
    switch (trigger->type) {
    case AV_GADGET_TRIGGER_EVENT:
        if ((u32)(uintptr_t)trigger->value == AV_GADGET_SEQ_OPEN) AvGadgetReleaseDrops(g);
        break;
    case AV_GADGET_TRIGGER_IMPACT:
        while (AvActionChar *action = trigger->actions.Head()) {
            AvGadgetCompleteImpact(action->words[0]);
            AvCharFreeAction(action);
        }
        break;
    case AV_GADGET_TRIGGER_LAUNCH:
        while (AvActionChar *action = trigger->actions.Head()) {
            if (action->code == 11)
                LaunchEffect(g, action);
            else
                AvCharFreeAction(action);
        }
        break;
    default: break;
    }
}
