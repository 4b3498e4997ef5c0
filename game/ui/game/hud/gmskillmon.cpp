/*
 * Turns the agents' skill reports into progress entries that fade in, stay a while and fade out.
 * GmSkillMonitorProc makes a child monitor on an agent's first start or instant report and passes
 * that report on; from then on the monitor hears the reports itself, while the container handles
 * visibility, size and removal. Child codes tie the parts together: a monitor's code carries its
 * agent id, and an entry's code is also the code of its timer. GmSkillWarmupProc works apart from
 * both, with its own frame, state and codes.
 */
#include "game/ui/game/hud/gmskillmon.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "game/const/constdefs.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/game/controls/gmskprogress.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmhelpguide.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr f32 SELECT_FADE_SECONDS = 0.1f;
constexpr f32 ENTRY_FADE_IN_SECONDS = 0.1f;
constexpr f32 ENTRY_HOLD_SECONDS = 5;
constexpr f32 ENTRY_FADE_OUT_SECONDS = 1;
constexpr f32 WARMUP_FADE_IN_SECONDS = 1;
constexpr f32 WARMUP_END_FADE_SECONDS = 2;
constexpr u32 FADE_DESTROY = 1, FADE_FROM_SOURCE = 4;
constexpr u32 ENTRY_STYLES = 0x100, WARMUP_ENTRY_STYLES = 0x1080, MONITOR_STYLES = 0x80;
constexpr u32 NOTIFY_ENTRY_MOUSE = 7, NOTIFY_ENTRY_DONE = 6;

struct Container {
    u32 frameId;
    // 0 when nothing is selected. It may name an agent that has no monitor yet; EnsureAgent
    // compares against it when it makes one.
    u32 selectedAgentId;
    // Only grows, so a monitor shown later gets a higher layer than those shown before it.
    i32 layer = 0;
};
struct AgentMonitor {
    u32 frameId;
    u32 agentId;
    // The code of the running activation's entry, or of the next one when none is running. It
    // moves on when the activation ends.
    u32 activationCode = CHILD_WARMUP_FIRST;
    // The code the next instant entry takes; it steps right after use.
    u32 instantCode = CHILD_FAST_BOOST_FIRST;
    i32 layer = 0;
};
struct Warmup {
    u32 frameId;
    // Steps both at a start and at an end, so an entry that is still fading out keeps its code to
    // itself.
    u32 entryCode = SKILL_WARMUP_FIRST;
    i32 layer = 0;
};

// Gets the state that the frame's create handler stored. The type is not checked: the caller must
// name the one its own procedure allocated. A message handled before creation or after destruction
// stops at the assertion.
template <typename T> T *Of(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (T *)*hdr.param;
}

// Agent ids from the server make child codes: one that does not fit is logged and ignored.
bool AgentFits(u32 agentId, const char *what) {
    // Accepts 0 to 0xFFFFFE, so that CHILD_MONITOR_FIRST plus the id stays below
    // CHILD_MONITOR_TERM. 0 passes, so callers that need an agent test for it themselves.
    if (agentId < CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST) return true;
    LogPrintfA(2, "Skill monitor: agent %u of %s is out of range; ignored", agentId, what);
    return false;
}

// So do skill ids: one outside the skill table is logged and ignored.
bool SkillFits(u32 skillId) {
    // Skill 0 passes here; OnAgentSkill turns it away on its own.
    if (skillId < SKILLS) return true;
    LogPrintfA(2, "Skill monitor: skill %u is not in the skill table; ignored", skillId);
    return false;
}

// Steps through the half-open range from first to term: after 0x1FFFFFE the next code would be the
// term 0x1FFFFFF, so it starts again at 0x1000000.
u32 NextCode(u32 code, u32 first, u32 term) {
    ++code;
    return code >= term ? first : code;
}

// ---- The container ---------------------------------------------------------------------------------------

void EnsureAgent(Container *c, u32 msgId, void *data) {
    // The data is read as words, the agent id first and the skill id second; both message types
    // handled here begin that way.
    const u32 agentId = *(const u32 *)data;
    if (!agentId || !AgentFits(agentId, "a skill report") || !SkillFits(((const u32 *)data)[1])) return;
    // An existing monitor is registered for the same messages and gets this one directly. Passing
    // it on as well would add the entry twice.
    if (FrameGetChild(c->frameId, CHILD_MONITOR_FIRST + agentId)) return;
    // The agent id travels inside the pointer argument itself, not as an address; the monitor's
    // create handler unpacks it the same way.
    const u32 monitor = FrameCreate(c->frameId, MONITOR_STYLES, CHILD_MONITOR_FIRST + agentId,
                                    GmSkillMonitorAgentProc, (void *)(unsigned_ptr)agentId, nullptr);
    // The monitor subscribed only now: this first message reaches it from here.
    FrameSendMessage(monitor, msgId, data, nullptr);
    // A monitor for any other agent is still kept and filled, only at opacity 0, so selecting that
    // agent later can show the entries already running.
    if (agentId == c->selectedAgentId)
        FrameSetLayer(monitor, c->layer++);
    else
        FrameSetOpacity(monitor, 0);
}

// Fades the old agent's monitor out and the new one's in over the same 0.1 s. Either may lack a
// monitor, in which case only the other fades.
void OnSelection(Container *c, const UiMsgAgentSelection &msg) {
    const u32 agentId = msg.manualAgentId;
    // An id out of range leaves the present selection and its monitor as they are; 0 goes through
    // and clears the selection.
    if (agentId && !AgentFits(agentId, "the selection")) return;
    // Without this, a repeated report of the same agent would fade its visible monitor out and in
    // again.
    if (agentId == c->selectedAgentId) return;
    if (c->selectedAgentId)
        if (const u32 old = FrameGetChild(c->frameId, CHILD_MONITOR_FIRST + c->selectedAgentId))
            FrameFadeOpacity(old, 1, 0, SELECT_FADE_SECONDS, 0);
    if (agentId)
        if (const u32 now = FrameGetChild(c->frameId, CHILD_MONITOR_FIRST + agentId)) {
            FrameFadeOpacity(now, 0, 1, SELECT_FADE_SECONDS, 0);
            FrameSetLayer(now, c->layer++);
        }
    // Stored even when the agent has no monitor yet, so that EnsureAgent shows the monitor as soon
    // as its first skill report makes one.
    c->selectedAgentId = agentId;
}

// ---- A per-agent monitor -----------------------------------------------------------------------------------

void AddEntry(AgentMonitor *m, u32 code, u32 skillId, f32 seconds) {
    // The caller must pass a code that no living child holds, since the timer handler later finds
    // the entry by it.
    const u32 entry = FrameCreate(m->frameId, ENTRY_STYLES, code, GmCtlSkProgressProc, nullptr, nullptr);
    FrameSendMessage(entry, GM_CTL_SKPROGRESS_MSG_SET_SKILL, (void *)(unsigned_ptr)skillId, nullptr);
    // With a duration the entry runs its progress; with 0 or less it goes straight to the
    // completed state, which is how instant skills are shown.
    if (seconds > 0)
        FrameSendMessage(entry, GM_CTL_SKPROGRESS_MSG_START, &seconds, nullptr);
    else
        FrameSendMessage(entry, GM_CTL_SKPROGRESS_MSG_SUCCEEDED_FULL, nullptr, nullptr);
    FrameFadeOpacity(entry, 0, 1, ENTRY_FADE_IN_SECONDS, FADE_FROM_SOURCE);
    // The timer carries the entry's own code. A 2 s activation is due at 2 + 5 = 7 s and then
    // fades for 1 s; an instant skill is due at 5 s. An early end does not shorten this.
    FrameTimerSet(m->frameId, code, std::max(0.0f, seconds) + ENTRY_HOLD_SECONDS);
    FrameSetLayer(entry, m->layer++);
}

void NoteForHelpGuide(const AgentMonitor *m, u32 skillId) {
    // Limits the help guide to the skills of the current target, which is asked for at each report
    // and not taken from the container's selection.
    if (m->agentId == g_uiAvSeam.Get()->avGetTarget()) HelpGuideFindSkillEntry(skillId);
}

// Adds an entry for an instant skill or a start, or marks the running entry when its activation
// ends. Every accepted report then goes on to NoteForHelpGuide.
void OnAgentSkill(AgentMonitor *m, u32 msgId, const void *data) {
    const u32 *words = (const u32 *)data;
    // The registration is not per agent, so each monitor receives the reports of all agents and
    // picks out its own.
    if (words[0] != m->agentId) return;
    const u32 skillId = words[1];
    if (!SkillFits(skillId)) return;
    switch (msgId) {
    case UI_MSG_AGENT_SKILL_RECHARGE:
        if (!skillId) return;
        AddEntry(m, m->instantCode, skillId, 0);
        m->instantCode = NextCode(m->instantCode, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM);
        break;
    // Despite its name this message starts an activation, and only here is the longer record with
    // the seconds read.
    case UI_MSG_AGENT_SKILL_STOPPED: {
        if (!skillId) return;
        const f32 seconds = ((const UiMsgAgentSkillStarted *)data)->seconds;
        // An entry still at this code means the last activation got no end report. Taking the next
        // code leaves that entry to its timer: if 0x2000000 is in use, the new one becomes
        // 0x2000001.
        if (FrameGetChild(m->frameId, m->activationCode))
            m->activationCode = NextCode(m->activationCode, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM);
        // A duration that is not finite would spoil the progress and the timer, so it counts as 0
        // and the entry shows as completed.
        AddEntry(m, m->activationCode, skillId, std::isfinite(seconds) ? seconds : 0);
        break;
    }
    default: { // activated or finished
        if (!skillId) return;
        // There may be no entry, if the start was never seen or its timer has already removed it;
        // the end then changes nothing.
        if (const u32 entry = FrameGetChild(m->frameId, m->activationCode)) {
            FrameSendMessage(entry,
                             msgId == UI_MSG_AGENT_SKILL_ACTIVATING ? GM_CTL_SKPROGRESS_MSG_SUCCEEDED
                                                                   : GM_CTL_SKPROGRESS_MSG_INTERRUPTED,
                             nullptr, nullptr);
            // Moving on at once keeps a second end report from marking the finished entry again.
            m->activationCode = NextCode(m->activationCode, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM);
        }
        break;
    }
    }
    NoteForHelpGuide(m, skillId);
}

bool IsEntryCode(u32 code) {
    // Both ranges exclude their term, as NextCode does.
    return (CHILD_FAST_BOOST_FIRST <= code && code < CHILD_FAST_BOOST_TERM) ||
           (CHILD_WARMUP_FIRST <= code && code < CHILD_WARMUP_TERM);
}

void LayoutMonitor(u32 frameId, f32 width, f32 height) {
    // Activation entries fill the monitor. Instant ones keep the full size but are shifted by half
    // the shorter side: in a 60 by 40 monitor m is 20, so they sit at (20, -20).
    const f32 m = std::min(width, height) / 2;
    for (u32 child = FrameGetRelative(frameId, 1, 0); child; child = FrameGetRelative(frameId, 5, child)) {
        const u32 code = FrameGetChildCode(child);
        if (CHILD_WARMUP_FIRST <= code && code < CHILD_WARMUP_TERM)
            FrameSetPosition(child, {0, 0}, {width, height});
        else if (CHILD_FAST_BOOST_FIRST <= code && code < CHILD_FAST_BOOST_TERM)
            FrameSetPosition(child, {m, -m}, {width, height});
        else
            ASSERTMSG(false, "a skill monitor holds only its entries");
    }
}

// ---- The warm-up -------------------------------------------------------------------------------------------

void OnWarmup(Warmup *w, u32 msgId, const void *data) {
    const u32 *words = (const u32 *)data;
    // The controlled character is asked for at each message, so a change of control needs no
    // handling. The test for 0 keeps an empty report from matching when no character is
    // controlled.
    if (!words[0] || words[0] != g_gameCharCliSeam.Get()->charCliAgentGetControlled()) return;
    if (!SkillFits(words[1])) return;
    if (msgId == UI_MSG_AGENT_SKILL_STOPPED) {
        const UiMsgAgentSkillStarted &msg = *(const UiMsgAgentSkillStarted *)data;
        f32 seconds = msg.seconds;
        // Written as a negated comparison so that NaN is turned away too; infinity falls to the
        // second test. Exactly 1.5 s shows nothing.
        if (!(seconds > SKILL_WARMUP_MIN_SECONDS) || !std::isfinite(seconds)) return;
        // Stepped before use because an earlier entry may still hold the present code. From
        // 0x1000000 the first start takes 0x1000001, its end moves on to 0x1000002, and the next
        // start takes 0x1000003.
        w->entryCode = NextCode(w->entryCode, SKILL_WARMUP_FIRST, SKILL_WARMUP_TERM);
        const u32 entry =
            FrameCreate(w->frameId, WARMUP_ENTRY_STYLES, w->entryCode, GmCtlSkProgressProc, nullptr, nullptr);
        FrameSendMessage(entry, GM_CTL_SKPROGRESS_MSG_SET_SKILL, (void *)(unsigned_ptr)msg.skillId, nullptr);
        FrameSendMessage(entry, GM_CTL_SKPROGRESS_MSG_START, &seconds, nullptr);
        FrameSetLayer(entry, w->layer++);
        FrameFadeOpacity(entry, 0, 1, WARMUP_FADE_IN_SECONDS, FADE_FROM_SOURCE);
        return;
    }
    // Short activations made no entry, so their end usually finds none here.
    if (const u32 entry = FrameGetChild(w->frameId, w->entryCode)) {
        FrameSendMessage(entry,
                         msgId == UI_MSG_AGENT_SKILL_ACTIVATING ? GM_CTL_SKPROGRESS_MSG_SUCCEEDED
                                                               : GM_CTL_SKPROGRESS_MSG_INTERRUPTED,
                         nullptr, nullptr);
        // Nothing else in the warm-up destroys an entry one by one, so the fade must carry
        // FADE_DESTROY or ended entries would pile up.
        FrameFadeOpacity(entry, 1, 0, WARMUP_END_FADE_SECONDS, FADE_FROM_SOURCE | FADE_DESTROY);
    }
    w->entryCode = NextCode(w->entryCode, SKILL_WARMUP_FIRST, SKILL_WARMUP_TERM);
}

} // namespace

i32 GmSkillMonitorProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Only its lines, icons and bars draw: no default quad behind them.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        // The selection message tells only of changes, so the target already chosen when the frame
        // is made has to be asked for.
        u32 selected = g_uiAvSeam.Get()->avGetManualTarget();
        if (!AgentFits(selected, "the manual target")) selected = 0;
        *hdr.param = new Container{hdr.frameId, selected};
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        // Only reports that add an entry are needed here. An end report for an agent without a
        // monitor has nothing to mark.
        for (u32 msg : {UI_MSG_AGENT_CHAR_REMOVED, UI_MSG_AGENT_SELECTION_CHANGED, UI_MSG_AGENT_SKILL_RECHARGE,
                        UI_MSG_AGENT_SKILL_STOPPED})
            FrameRegisterMessage(hdr.frameId, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Of<Container>(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        for (u32 child = FrameGetRelative(hdr.frameId, 1, 0); child;
             child = FrameGetRelative(hdr.frameId, 5, child))
            FrameSetPosition(child, {0, 0}, {size.clientWidth, size.clientHeight});
        break;
    }
    case UI_MSG_AGENT_SKILL_RECHARGE:
    case UI_MSG_AGENT_SKILL_STOPPED:
        if (data) EnsureAgent(Of<Container>(hdr), hdr.msgId, data);
        return 0;
    case UI_MSG_AGENT_SELECTION_CHANGED:
        if (data) OnSelection(Of<Container>(hdr), *(const UiMsgAgentSelection *)data);
        return 0;
    case UI_MSG_AGENT_CHAR_REMOVED:
        if (data) {
            // The selected id is not cleared, so if the same agent is reported again while still
            // selected, its new monitor is visible at once.
            const u32 agentId = *(const u32 *)data;
            if (agentId && AgentFits(agentId, "a removal"))
                if (const u32 monitor = FrameGetChild(hdr.frameId, CHILD_MONITOR_FIRST + agentId))
                    FrameDestroy(monitor);
        }
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmSkillMonitorAgentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        // The create data points to the pointer given to FrameCreate, and that pointer's value is
        // the agent id.
        const u32 agentId = (u32)(unsigned_ptr) * (void **)data;
        ASSERTMSG(agentId, "m_agentId");
        *hdr.param = new AgentMonitor{hdr.frameId, agentId};
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        for (u32 msg : {UI_MSG_AGENT_SKILL_ACTIVATING, UI_MSG_AGENT_SKILL_RECHARGE, UI_MSG_AGENT_SKILL_FINISHED,
                        UI_MSG_AGENT_SKILL_STOPPED})
            FrameRegisterMessage(hdr.frameId, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Of<AgentMonitor>(hdr);
        *hdr.param = nullptr;
        return 0;
    case UI_MSG_AGENT_SKILL_ACTIVATING:
    case UI_MSG_AGENT_SKILL_RECHARGE:
    case UI_MSG_AGENT_SKILL_FINISHED:
    case UI_MSG_AGENT_SKILL_STOPPED:
        if (data) OnAgentSkill(Of<AgentMonitor>(hdr), hdr.msgId, data);
        return 0;
    case FRAME_MSG_TIMER: {
        const u32 code = ((const FrameMsgTimer *)data)->code;
        ASSERTMSG(IsEntryCode(code), "((CHILD_FAST_BOOST_FIRST <= childCode) && (childCode < "
                                     "CHILD_FAST_BOOST_TERM)) || ((CHILD_WARMUP_FIRST <= childCode) && "
                                     "(childCode < CHILD_WARMUP_TERM))");
        // The entry must still exist when its timer fires. This holds because an entry is
        // destroyed only by the fade started here, or along with the whole monitor.
        const u32 entry = FrameGetChild(hdr.frameId, code);
        ASSERTMSG(entry, "childFrameId");
        FrameFadeOpacity(entry, 1, 0, ENTRY_FADE_OUT_SECONDS, FADE_DESTROY);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        LayoutMonitor(hdr.frameId, size.clientWidth, size.clientHeight);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // Mouse notices from the entries only; everything else goes on to the default procedure.
        if (note.notifyId != NOTIFY_ENTRY_MOUSE || !IsEntryCode(note.childCode)) break;
        const FrameMouseMsg *mouse = (const FrameMouseMsg *)note.value2;
        // Without the call key a click is swallowed with no effect.
        if (!mouse || mouse->button != 0 || !GmChatIsCallKeyDown()) return 0;
        u32 skillId = 0;
        // The skill is read back from the clicked entry, since the monitor keeps no list of which
        // code shows which skill.
        FrameSendMessage(note.childId, GM_CTL_SKPROGRESS_MSG_GET_SKILL, nullptr, &skillId);
        g_gameCharCliSeam.Get()->charCliSendSkillMonitor(Of<AgentMonitor>(hdr)->agentId, skillId);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmSkillWarmupProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Only its lines, icons and bars draw: no default quad behind them.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_CREATE:
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        *hdr.param = new Warmup{hdr.frameId};
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        for (u32 msg :
             {UI_MSG_AGENT_SKILL_ACTIVATING, UI_MSG_AGENT_SKILL_FINISHED, UI_MSG_AGENT_SKILL_STOPPED})
            FrameRegisterMessage(hdr.frameId, msg);
        return 0;
    case FRAME_MSG_DESTROY:
        delete Of<Warmup>(hdr);
        *hdr.param = nullptr;
        return 0;
    case UI_MSG_AGENT_SKILL_ACTIVATING:
    case UI_MSG_AGENT_SKILL_FINISHED:
    case UI_MSG_AGENT_SKILL_STOPPED:
        if (data) OnWarmup(Of<Warmup>(hdr), hdr.msgId, data);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        for (u32 child = FrameGetRelative(hdr.frameId, 1, 0); child;
             child = FrameGetRelative(hdr.frameId, 5, child))
            FrameSetPosition(child, {0, 0}, {size.clientWidth, size.clientHeight});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        measure.size->x = measure.availWidth;
        // The height is 8 percent of the width, at most the available height but never under 20: a
        // width of 500 gives 40, a width of 200 gives 16 and so 20. The minimum wins even when
        // less height is available.
        measure.size->y = std::max(20.0f, std::min(measure.availHeight, 0.08f * measure.availWidth));
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // An entry that reports itself done fades out without waiting for an end report. The entry
        // code stays, as the next start steps it anyway.
        if (note.notifyId == NOTIFY_ENTRY_DONE && note.childCode >= SKILL_WARMUP_FIRST &&
            note.childCode < SKILL_WARMUP_TERM) {
            FrameFadeOpacity(note.childId, 1, 0, ENTRY_FADE_OUT_SECONDS, FADE_FROM_SOURCE | FADE_DESTROY);
            return 0;
        }
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}
