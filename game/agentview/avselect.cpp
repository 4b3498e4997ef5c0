/*
 * Holds a manual target, an automatic target and a hovered agent, and moves their marks between
 * agent records as they change. Target changes go through AvSelectSetTargets, which compares the
 * new pair with the stored one, moves the marks, sends the selection to the server and broadcasts
 * it to the interface. The periodic update, agent creation and destruction, and suspending all
 * feed that function. The state is one static struct in which id 0 means none, and an id passed as
 * a new target must be known to the manager at that moment.
 */
#include "game/agentview/avselect.h"

#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avseam.h"
#include "game/agentview/avtrigger.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclireq.h"
#include "game/gamemsg.h"

#include <cmath>

namespace {

constexpr f32 SWITCH_TIME = 0.2f;
constexpr f32 NEAREST_RANGE_SQ = 40000.0f; // 200 units
constexpr f32 FACING_RANGE_SQ = 1562500.0f; // 1250 units
// The target cursor's model (the archive path's two words).
const wchar TARGET_CURSOR_FILE[3] = {0x2488, 0x0100, 0};
constexpr u32 CLASS_FLAG_NOT_RESELECTED = 0x10000;

// The manual target, when set, is the one shown; the automatic target is shown otherwise. pending
// remembers a destroyed manual target so that it can be picked again if the same id is created
// later.
struct Select {
    u32 autoTarget = 0, manual = 0, pending = 0, hover = 0;
    u32 facingMode = 0, nearestMode = 0;
    u32 countdown = 0;
    f32 switchTimer = 0;
    AvGhost *targetCursor = nullptr;
    u32 savedManual = 0, savedHover = 0;
};
Select &S() {
    static Select select;
    return select;
}

// Skips id 0 and ids the manager no longer knows, so the old holder of a mark may already be gone.
void Mark(u32 agentId, void (*set)(AvAgent *, bool), bool on) {
    if (!agentId) return;
    if (AvAgent *agent = ManagerFindAgent(agentId)) set(agent, on);
}

bool IsHostileChar(u32 agentId) {
    AvAgent *record = ManagerFindCharAgent(agentId);
    return record && AvGetAllegiance(agentId) == 3;
}

// The second mark goes to the automatic target while a different manual target is shown, unless the manual
// target is a hostile character.
u32 SecondHolder(u32 manual, u32 autoTarget) {
    // With manual 5 and automatic 9 the second mark goes to 9, or to nobody if 5 is hostile. With
    // no manual target the automatic one already carries the main mark, so the result is 0.
    if (!manual || manual == autoTarget || IsHostileChar(manual)) return 0;
    return autoTarget;
}

// Agents that are not characters pass once they exist. A character is refused only when its class
// data is present and carries the flag; missing data does not block it.
bool Reselectable(u32 agentId) {
    if (!agentId || !ManagerFindAgent(agentId)) return false;
    if (!ManagerFindCharAgent(agentId)) return true;
    const u32 *data = CharCliAgentGetClassData(agentId);
    return !(data && (data[CHAR_DATA_FLAGS] & CLASS_FLAG_NOT_RESELECTED));
}

} // namespace

void AvSelectInitialize() {
    Select &s = S();
    s = Select{};
}

void AvSelectShutdown() {
    S().targetCursor = nullptr;
}

void *AvSelectCreateMarker(f32 radius, u32 art) {
    ASSERTMSG(art < SELECT_ART, "art < SELECT_ART");
    return g_avMapSeam.Get()->overlayCreateRing(art, radius);
}

void AvSelectSetTargets(u32 m, u32 a) {
    ASSERTMSG(!(m && !ManagerFindAgent(m)), "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
    ASSERTMSG(!(a && !ManagerFindAgent(a)), "!(autoAgentId && !ManagerFindAgent(autoAgentId))");
    Select &s = S();
    // Runs before the early return, so picking any manual target drops the remembered one even
    // when the pair is unchanged.
    if (m) s.pending = 0;
    if (!ManagerIsActive() || (m == s.manual && a == s.autoTarget)) return;
    // From here until the new pair is stored, s still holds the old pair, which the comparisons
    // below depend on.
    const u32 oldShown = s.manual ? s.manual : s.autoTarget;
    const u32 newShown = m ? m : a;
    if (oldShown != newShown) {
        Mark(oldShown, AvAgentSetTargetMark, false);
        Mark(newShown, AvAgentSetTargetMark, true);
    }
    const u32 oldHolder = SecondHolder(s.manual, s.autoTarget), newHolder = SecondHolder(m, a);
    if (oldHolder == newHolder) {
        // The server hears of a change of the shown target even when the second mark stays put.
        // Going from automatic 9 alone to manual 5 with automatic 9 moves both marks but sends one
        // message.
        if (oldShown != newShown) CharCliSendSelectOut191(newShown, newHolder);
    } else {
        Mark(oldHolder, AvAgentSetSecondTargetMark, false);
        Mark(newHolder, AvAgentSetSecondTargetMark, true);
        CharCliSendSelectOut191(newShown, newHolder);
    }
    // Each id is followed by a flag telling whether it changed. The flags must be worked out
    // before the new pair is stored, and the pair is stored before the broadcast so that listeners
    // reading the getters see the new targets.
    GameMsgAgentSelection msg{newShown, oldShown != newShown ? 1u : 0u, a, a != s.autoTarget ? 1u : 0u,
                              m,        m != s.manual ? 1u : 0u};
    s.autoTarget = a;
    s.manual = m;
    FrameBroadcastMessage(UI_MSG_AGENT_SELECTION_CHANGED, &msg, nullptr);
}

void AvSelectSetManualTarget(u32 agentId) {
    AvSelectSetTargets(agentId, S().autoTarget);
}

void AvSelectSetHover(u32 agentId) {
    ASSERTMSG(!(agentId && !ManagerFindAgent(agentId)), "!(agentId && !ManagerFindAgent(agentId))");
    Select &s = S();
    if (!ManagerIsActive() || agentId == s.hover) return;
    Mark(s.hover, AvAgentSetHover, false);
    Mark(agentId, AvAgentSetHover, true);
    s.hover = agentId;
}

void AvSelectUpdate(f32 dt) {
    Select &s = S();
    s.switchTimer = dt < s.switchTimer ? s.switchTimer - dt : 0;
    // The countdown runs 0 to 2, 1, 0 over three calls and rescoring happens on the calls that
    // leave it at 2 or 0, so two calls in three rescore.
    if (s.countdown == 0) {
        s.countdown = 2;
        AvSelectUpdateAutoTarget();
    } else if (--s.countdown == 0) {
        AvSelectUpdateAutoTarget();
    }
}

u32 AvSelectFindAutoTarget() {
    Select &s = S();
    // Advantage of the current automatic target, which damps flicker between close scores. It is
    // about 1.1 right after a switch, 1.05 with 0.1 s left and 1 once the timer has run out.
    const f32 k = s.switchTimer == 0 ? 1.0f : 1.0f + (s.switchTimer / SWITCH_TIME) * 0.100000024f;
    GrVec3 view{0, 0, 0};
    AvGetViewPoint(&view);
    f32 facing[2];
    ManagerGetCameraDirection2d(facing);
    TArray<u32> candidates;
    ManagerQueryAgents(SELECT_FACING_MASK, &candidates);
    u32 bestAgent = 0;
    f32 best = 0;
    for (u32 i = 0; i < candidates.Count(); ++i) {
        AvAgent *agent = ManagerFindAgent(candidates[i]);
        ASSERTMSG(agent, "agent");
        const f32 dx = agent->m_position.x - view.x, dy = agent->m_position.y - view.y;
        const f32 q = dx * dx + dy * dy;
        if (q > FACING_RANGE_SQ) continue;
        const f32 h = std::sqrt(q);
        // Falls from 1 at the view point to 0 at 168 units; at 84 units it is 0.5. The far score
        // falls much more slowly and is still about 0.9 at the 1250 unit limit.
        const f32 nearScore = std::fmax(0.0f, (168 - h) / 168);
        const f32 farScore = std::fmax(0.0f, (12499.997f - h) / 12499.997f);
        const f32 c = h > 0 ? (dx / h) * facing[0] + (dy / h) * facing[1] : 0;
        // Directions with c at or below 0.5 earn nothing, and the cube favours agents close to the
        // centre: c of 0.75 gives 0.125.
        const f32 align = c > 0.5f ? std::pow((c - 0.5f) * 2, 3.0f) : 0;
        // Alignment blends from the near score to the far score, and dividing by 1.2 keeps the top
        // score at 1. At 84 units, align 0 gives about 0.54 and align 1 about 0.95. An unaligned
        // agent beyond 168 units scores 0 and cannot win.
        const f32 score =
            ((1 - (1 - nearScore) * (1 - nearScore)) * 0.2f + nearScore + (farScore - nearScore) * align) / 1.2f;
        // The advantage applies whichever of the two is visited first. With k at 1.1 and the
        // current target scoring 0.5, a challenger needs more than 0.55.
        const bool wins = candidates[i] == s.autoTarget ? best / k < score
                                                        : (bestAgent == s.autoTarget && bestAgent ? best * k : best) < score;
        if (wins) {
            best = score;
            bestAgent = candidates[i];
        }
    }
    ASSERTMSG((!bestAgent && !best) || (bestAgent && best), "(!bestAgentId && !bestScore) || (bestAgentId && bestScore)");
    return bestAgent;
}

void AvSelectUpdateAutoTarget() {
    Select &s = S();
    u32 candidate = 0;
    if (ManagerIsActive()) {
        if (s.facingMode) candidate = AvSelectFindAutoTarget();
        // The nearest agent is a fallback for when facing mode is off or found nobody. Unlike the
        // facing score, it measures distance in three dimensions.
        if (!candidate && s.nearestMode) {
            GrVec3 view{0, 0, 0};
            AvGetViewPoint(&view);
            TArray<u32> agents;
            ManagerQueryAgents(SELECT_NEAREST_MASK, &agents);
            f32 bestSq = NEAREST_RANGE_SQ;
            bool found = false;
            for (u32 i = 0; i < agents.Count(); ++i) {
                const AvAgent *agent = ManagerFindAgent(agents[i]);
                const f32 dx = agent->m_position.x - view.x, dy = agent->m_position.y - view.y,
                          dz = agent->m_position.z - view.z;
                const f32 q = dx * dx + dy * dy + dz * dz;
                // An agent exactly at the range limit is accepted as the first find; after that
                // only a strictly nearer one replaces it, so ties keep the earlier agent.
                if (q <= bestSq && (!found || q < bestSq)) {
                    bestSq = q;
                    candidate = agents[i];
                    found = true;
                }
            }
        }
    }
    if (candidate != s.autoTarget) {
        s.switchTimer = SWITCH_TIME;
        AvSelectSetTargets(s.manual, candidate);
    }
}

void AvSelectOnAgentCreated(u32 agentId) {
    ASSERTMSG(agentId, "agentId");
    Select &s = S();
    if (agentId != s.pending || AvMapGetKind() == 0 || !Reselectable(agentId)) return;
    AvSelectSetTargets(agentId, s.autoTarget);
}

void AvSelectOnAgentDestroyed(u32 agentId, bool remember) {
    Select &s = S();
    // Taken before AvSelectSetTargets, which clears s.manual and would make the later test for
    // remembering the id fail.
    const bool wasManual = agentId && agentId == s.manual;
    if (wasManual || (agentId && agentId == s.autoTarget))
        AvSelectSetTargets(wasManual ? 0 : s.manual, agentId == s.autoTarget ? 0 : s.autoTarget);
    if (wasManual && remember) s.pending = agentId;
    if (agentId && agentId == s.hover && ManagerIsActive()) {
        Mark(s.hover, AvAgentSetHover, false);
        s.hover = 0;
    }
}

void AvSelectRefreshAgent(u32 agentId) {
    Select &s = S();
    if (!agentId) return;
    // Setting an unchanged pair returns early, so the role is cleared and then restored to pass
    // through the change path again. Listeners are told of both steps.
    if (agentId == s.autoTarget) {
        AvSelectSetTargets(s.manual, 0);
        AvSelectSetTargets(s.manual, agentId);
    }
    if (agentId == s.manual) {
        AvSelectSetTargets(0, s.autoTarget);
        AvSelectSetTargets(agentId, s.autoTarget);
    }
    if (agentId == s.hover) {
        Mark(agentId, AvAgentSetHover, false);
        Mark(agentId, AvAgentSetHover, true);
    }
}

void AvSelectSuspend(bool suspend) {
    Select &s = S();
    if (suspend) {
        // Saved before the clearing below overwrites them. The automatic target is not saved; a
        // later update chooses it afresh.
        s.savedManual = s.manual;
        s.savedHover = s.hover;
        AvSelectSetTargets(0, 0);
        Mark(s.hover, AvAgentSetHover, false);
        s.hover = 0;
        return;
    }
    if (AvMapGetKind() != 0) {
        // Agents may have gone while suspended. Reselectable rejects id 0 and unknown ids, which
        // keeps the existence assertion in AvSelectSetTargets from firing.
        if (Reselectable(s.savedManual)) AvSelectSetTargets(s.savedManual, 0);
        if (Reselectable(s.savedHover)) AvSelectSetHover(s.savedHover);
    }
    s.savedManual = s.savedHover = 0;
}

void AvSelectOnTargetCursorDestroyed(AvGhost *ghost) {
    ASSERTMSG(ghost == S().targetCursor, "ghost == s_targetCursor");
    S().targetCursor = nullptr;
}

void AvSelectShowTargetCursor(const GrVec3 &position, u32 plane) {
    Select &s = S();
    if (s.targetCursor) {
        AvGhost *old = s.targetCursor;
        s.targetCursor = nullptr;
        // The pointer is already null here, so the callback's assertion that the ghost is the
        // current cursor would fail if destruction invoked it.
        old->destroyCallback = nullptr;
        AvGhostDestroy(old);
    }
    if (!ManagerIsActive()) return;
    const GrVec3 ground = AvMapGroundPoint(position.x, position.y, plane);
    s.targetCursor = AvGhostCreate(TARGET_CURSOR_FILE, 0, 0, ground, GHOST_FLAG_NO_PRELOAD);
    // A cursor model that cannot be made leaves no cursor (content, not the program, is at fault).
    if (!s.targetCursor) {
        LogPrintf(2, u"AgentView: target cursor model not made");
        return;
    }
    s.targetCursor->destroyCallback = AvSelectOnTargetCursorDestroyed;
}

AvGhost *AvSelectGetTargetCursor() {
    return S().targetCursor;
}
u32 AvSelectGetManual() {
    return S().manual;
}
u32 AvSelectGetAuto() {
    return S().autoTarget;
}
u32 AvSelectGetPending() {
    return S().pending;
}
u32 AvSelectGetHover() {
    return S().hover;
}
f32 AvSelectGetSwitchTimer() {
    return S().switchTimer;
}

void AvSelectSetModes(u32 facingMode, u32 nearestMode) {
    Select &s = S();
    // Modes are compared as on or off, so going from 1 to 2 stores the value without rescoring.
    const bool changed = (facingMode != 0) != (s.facingMode != 0) || (nearestMode != 0) != (s.nearestMode != 0);
    s.facingMode = facingMode;
    s.nearestMode = nearestMode;
    if (changed) AvSelectUpdateAutoTarget();
}
