/*
 * Shows mission objectives as a host frame holding one entry per objective, with a caption and a
 * bar in each entry and a fill control in each bar. Added and removed messages reach the host,
 * which creates, fades and lays out entries keyed by objective index. Updated messages reach
 * entries and bars directly, and a frame whose index matches reads the record again from the
 * mission client. Orientation flows downward: the host derives it from its own shape and sends it
 * to an entry, which hands it to its bar before either is measured. On one map a spring run by
 * ticks moves the fill; elsewhere the fill control gets a speed and a position.
 */
#include "game/ui/game/hud/gmmissionprogress.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr f32 FADE_IN_SECONDS = 0.2f;
constexpr f32 FADE_OUT_SECONDS = 0.4f;
constexpr u32 FADE_DESTROY = 1;
constexpr f32 BAR_THICKNESS = 16;
// The least length a bar asks for along its long side; more is taken when more is offered.
constexpr f32 BAR_MIN_LENGTH = 150;
constexpr f32 GAP_STACKED = 3;
constexpr f32 GAP_SIDE_BY_SIDE = 2;

// The halves of the parent a frame's centre lies in (frame coordinates grow upward).
struct Halves {
    bool lowerHalf, leftHalf;
};
// The comparison is strict, so a frame centred exactly counts as upper and right. With y0 100,
// height 40 and a parent 600 high, the centre 120 is below 300: the lower half.
Halves HalvesOf(const FrameMsgMoved &moved) {
    return {moved.y0 + moved.height / 2 < moved.parentHeight / 2,
            moved.x0 + moved.width / 2 < moved.parentWidth / 2};
}

// The orientation travels in the pointer's own bits, not behind it, so data must not be
// dereferenced and null means orientation 0.
u32 Orientation(const void *data) {
    const u32 orientation = (u32)(unsigned_ptr)data;
    ASSERTMSG(orientation < MISSION_PROGRESS_ORIENTATIONS, "orientation < MISSION_PROGRESS_ORIENTATIONS");
    return orientation;
}

// The record of an objective, or false (logged) when the client has none or it has no caption: a change of
// an objective the client dropped updates nothing.
bool Record(u32 index, MissionCliProgress *progress) {
    if (!g_missionCliSeam.Get()->missionCliProgressGet(index, progress)) {
        LogPrintfA(2, "Mission progress: objective %u is not known to the mission client; not shown", index);
        return false;
    }
    if (!progress->text || !*progress->text) {
        LogPrintfA(2, "Mission progress: objective %u has no caption; not shown", index);
        return false;
    }
    return true;
}

// ---- The bar ---------------------------------------------------------------------------------------------

struct Bar {
    u32 frameId;
    u32 index;
    u32 orientation = 0;
    // Fractions of a full bar, used by the spring alone. On other maps they stay 0 and the
    // record's position goes straight to the fill.
    f32 value = 0, target = 0, velocity = 0;
    // The last accepted record, kept so that a tick can send the value and colours again without
    // asking the client.
    MissionCliProgress last{};
};

Bar *BarOf(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (Bar *)*hdr.param;
}

// Converts a fraction to fill units, so 0.5 becomes 1024 of 2048. A negative fraction is raised to
// 0 first, because the result is sent as an unsigned number.
void SendFill(const Bar *bar, f32 fraction) {
    const u32 fill = FrameGetChild(bar->frameId, MISSION_PROGRESS_BAR_CHILD_FILL);
    const u32 value = (u32)std::lround(std::max(0.0f, fraction) * MISSION_PROGRESS_FILL_MAX);
    FrameSendMessage(fill, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(unsigned_ptr)value, nullptr);
    // This value goes inside the pointer, while the two colours below go by address into the bar's
    // own record.
    FrameSendMessage(fill, UI_CTL_PROGRESS_FILL_MSG_RATE_ARROWS, (void *)(unsigned_ptr)bar->last.value,
                     nullptr);
    FrameSendMessage(fill, UI_CTL_PROGRESS_FILL_MSG_FILL_COLOR, (void *)&bar->last.a, nullptr);
    FrameSendMessage(fill, UI_CTL_PROGRESS_FILL_MSG_BORDER_COLOR, (void *)&bar->last.b, nullptr);
}

bool SpringMap() {
    return g_missionCliSeam.Get()->missionCliGetMapId() == MISSION_PROGRESS_SPRING_MAP;
}

// Without a usable record the bar keeps what it last showed. Otherwise the map decides whether the
// position becomes the spring's target or goes directly to the fill.
void RefreshBar(Bar *bar) {
    MissionCliProgress progress{};
    if (!Record(bar->index, &progress)) return;
    bar->last = progress;
    if (SpringMap()) {
        bar->target = progress.position;
        return; // the ticks move the fill
    }
    const u32 fill = FrameGetChild(bar->frameId, MISSION_PROGRESS_BAR_CHILD_FILL);
    // The rate is a fraction of the bar and is scaled like the position: 0.25 becomes 512 units.
    // It is sent ahead of the position so that the fill has its new speed when the new value
    // arrives.
    const f32 speed = progress.rate * MISSION_PROGRESS_FILL_MAX;
    FrameSendMessage(fill, CTL_PROGRESS_MSG_SET_RATE, (void *)&speed, nullptr);
    SendFill(bar, progress.position);
}

// The create parameter points at the objective's index, which is copied here; the caller's
// variable need only last through the creation. The fill must exist before the refresh at the end,
// which looks it up by child code.
void OnBarCreate(const FrameMsgHdr &hdr, const u32 *index) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(index, "msg.createParam");
    Bar *bar = new Bar{hdr.frameId, *index};
    *hdr.param = bar;
    FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
    const u32 fill = FrameCreate(hdr.frameId, FRAME_STYLE_FILL_PARENT, MISSION_PROGRESS_BAR_CHILD_FILL,
                                 UiCtlProgressFillProc, nullptr, nullptr);
    FrameSetMouseFlags(fill, 0, (u32)-1);
    FrameSendMessage(fill, CTL_PROGRESS_MSG_SET_MAX, (void *)(unsigned_ptr)MISSION_PROGRESS_FILL_MAX,
                     nullptr);
    FrameRegisterMessage(hdr.frameId, UI_MSG_OBJECTIVE_UPDATED);
    // Decided once, at creation: a bar that does not register here gets no ticks from this code
    // and never runs the spring.
    if (SpringMap()) FrameRegisterMessage(hdr.frameId, FRAME_MSG_TICK);
    // Takes the initial state from the client's record instead of waiting for an update. With the
    // spring, the value still starts at 0 and climbs to the target.
    RefreshBar(bar);
}

// ---- The entry -------------------------------------------------------------------------------------------

struct Entry {
    u32 frameId;
    u32 index;
    u32 orientation = 0;
    Halves halves{false, false};
};

Entry *EntryOf(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (Entry *)*hdr.param;
}

// Refreshes the caption and the tip; the bar is left out because it listens for the same update
// itself.
void RefreshEntry(Entry *entry) {
    MissionCliProgress progress{};
    if (!Record(entry->index, &progress)) return;
    CtlTextSetCodedText(FrameGetChild(entry->frameId, MISSION_PROGRESS_ENTRY_CHILD_CAPTION), progress.text);
    // The tip's size is in bytes and counts the terminator: a text of 9 units passes 10 times the
    // size of one unit.
    if (progress.text2 && *progress.text2)
        FrameSetTip(entry->frameId, 0, UiTipTextProc, progress.text2,
                    (StrLen(progress.text2) + 1) * (u32)sizeof(TextCoded));
}

// The same index pointer is passed on to the bar, so entry and bar follow the same objective. The
// caption has to be created before the refresh, which writes into it.
void OnEntryCreate(const FrameMsgHdr &hdr, const u32 *index) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(index, "msg.createParam");
    Entry *entry = new Entry{hdr.frameId, *index};
    *hdr.param = entry;
    FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
    FrameCreate(hdr.frameId, 0x300, MISSION_PROGRESS_ENTRY_CHILD_BAR, GmMissionProgressBarProc, (void *)index,
                nullptr);
    FrameCreate(hdr.frameId, 0x80300, MISSION_PROGRESS_ENTRY_CHILD_CAPTION, GmMissionProgressTextProc,
                nullptr, nullptr);
    FrameRegisterMessage(hdr.frameId, UI_MSG_OBJECTIVE_UPDATED);
    RefreshEntry(entry);
}

// Coordinates grow upward, so the caption's strip at the top starts at height minus its own
// height. In an entry 40 high with a caption of 22, the caption sits at y 18 and the bar fills 0
// to 18. In orientation 1 the bar takes the whole entry.
void LayoutEntry(const Entry *entry, f32 width, f32 height) {
    const u32 bar = FrameGetChild(entry->frameId, MISSION_PROGRESS_ENTRY_CHILD_BAR);
    const u32 caption = FrameGetChild(entry->frameId, MISSION_PROGRESS_ENTRY_CHILD_CAPTION);
    if (entry->orientation == 1) {
        FrameSetPosition(bar, {0, 0}, {width, height});
        return;
    }
    const FrameVec2 text = FrameMeasure(caption, {width, height});
    FrameSetPosition(caption, {0, height - text.y}, {text.x, text.y});
    // A caption taller than the entry leaves a bar of height 0, not a negative one.
    FrameSetPosition(bar, {0, 0}, {width, std::max(0.0f, height - text.y)});
}

// ---- The host --------------------------------------------------------------------------------------------

struct Host {
    u32 frameId;
    Halves halves{false, false};
};

Host *HostOf(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (Host *)*hdr.param;
}

// The objective's index doubles as the child code, so an objective added again reuses the entry
// found under it and only restarts the fade. The address of the local index is enough, since entry
// and bar copy it while being created.
void OnAdded(Host *host, u32 index) {
    u32 entry = FrameGetChild(host->frameId, index);
    if (!entry) {
        entry = FrameCreate(host->frameId, FRAME_STYLE_PARENT_UPDATE, index, GmMissionProgressEntryProc,
                            &index, nullptr);
        if (!entry) return;
        // Hidden before the fade starts, so that a new entry does not flash up at full opacity.
        FrameSetOpacity(entry, 0);
    }
    FrameFadeOpacity(entry, 0, 1, FADE_IN_SECONDS, 0);
    FrameInvalidatePosition(host->frameId);
}

void OnRemoved(Host *host, u32 index) {
    if (const u32 entry = FrameGetChild(host->frameId, index))
        FrameFadeOpacity(entry, 1, 0, FADE_OUT_SECONDS, FADE_DESTROY);
}

// A host wider than high stacks captioned bars one above another; any other shape, a square
// included, sets upright bars side by side. The half the host lies in picks the corner the entries
// start from.
void LayoutHost(const Host *host, f32 width, f32 height) {
    const bool wide = width > height;
    // Entries already being destroyed are left out, so the others take up their room.
    std::vector<u32> entries;
    // Children in order: relation 1 the first, 5 the next.
    for (u32 child = FrameGetRelative(host->frameId, 1, 0); child;
         child = FrameGetRelative(host->frameId, 5, child))
        if (!FrameIsDestroying(child)) entries.push_back(child);
    // The distance used so far from the starting edge. Two entries 40 high get y 0 and 43 in the
    // lower half; in the upper half of a host 300 high they get 260 and 217.
    f32 along = 0;
    for (u32 entry : entries) {
        // Must come before the measuring below, because the entry's size depends on its
        // orientation.
        FrameSendMessage(entry, GM_MISSION_PROGRESS_MSG_ORIENTATION, (void *)(unsigned_ptr)(wide ? 0 : 1),
                         nullptr);
        const FrameVec2 size = FrameMeasure(entry, {width, height});
        if (wide) {
            const f32 x = host->halves.leftHalf ? 0 : width - size.x;
            const f32 y = host->halves.lowerHalf ? along : height - along - size.y;
            FrameSetPosition(entry, {x, y}, size);
            along += size.y + GAP_STACKED;
        } else {
            const f32 x = host->halves.leftHalf ? along : width - along - size.x;
            const f32 y = host->halves.lowerHalf ? 0 : height - size.y;
            FrameSetPosition(entry, {x, y}, size);
            along += size.x + GAP_SIDE_BY_SIDE;
        }
    }
}

} // namespace

// One step of a critically damped spring. With the smoothing time of 0.5 omega is 4; starting at
// rest from 0 towards 1, a step of 0.1 s gives k about 0.671, a value of about 0.061 and a
// velocity of about 1.07. A step of 0 changes nothing.
void GmMissionProgressSpring(f32 *value, f32 *velocity, f32 target, f32 dt) {
    const f32 omega = 2 / MISSION_PROGRESS_SMOOTH_SECONDS;
    const f32 x = omega * dt;
    // Approximates exp(-x) by one over the first terms of the series for exp(x). For x of 0 or
    // more it stays between 0 and 1, so a long step still settles instead of blowing up.
    const f32 k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const f32 d = *value - target;
    // Both d and t are taken from the old value and velocity, so they must be computed before
    // either is overwritten.
    const f32 t = (*velocity + omega * d) * dt;
    *velocity = (*velocity - omega * t) * k;
    *value = target + (d + t) * k;
}

i32 GmMissionProgressBarProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnBarCreate(hdr, *(const u32 **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete BarOf(hdr);
        *hdr.param = nullptr;
        return 0;
    case GM_MISSION_PROGRESS_MSG_ORIENTATION: BarOf(hdr)->orientation = Orientation(data); return 0;
    case GM_MISSION_PROGRESS_MSG_GET_VALUE: *(f32 *)out = BarOf(hdr)->value; return 0;
    case UI_MSG_OBJECTIVE_UPDATED: {
        Bar *bar = BarOf(hdr);
        // Updates for other objectives arrive here too; they and updates without data are ignored.
        if (data && ((const UiMsgValue *)data)->value == bar->index) RefreshBar(bar);
        return 0;
    }
    case FRAME_MSG_TICK: {
        Bar *bar = BarOf(hdr);
        GmMissionProgressSpring(&bar->value, &bar->velocity, bar->target,
                                ((const FrameTickData *)data)->elapsed);
        SendFill(bar, bar->value);
        return 0;
    }
    // The long side takes the offered length but at least the minimum: an offer of 0 gives 150 by
    // 16, an offer of 400 gives 400 by 16.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        switch (BarOf(hdr)->orientation) {
        case 0: *measure.size = {std::max(measure.availWidth, BAR_MIN_LENGTH), BAR_THICKNESS}; break;
        case 1: *measure.size = {BAR_THICKNESS, std::max(measure.availHeight, BAR_MIN_LENGTH)}; break;
        default: ASSERTMSG(false, "No valid case for switch variable"); break;
        }
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// A text control with its own insets; all other messages go to the base class.
i32 GmMissionProgressTextProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlTextProc; return 0;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {5, 2, 5, 5}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmMissionProgressEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnEntryCreate(hdr, *(const u32 **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete EntryOf(hdr);
        *hdr.param = nullptr;
        return 0;
    // The entry stores the orientation for its own layout and must also pass it on, because the
    // bar measures itself from its own copy.
    case GM_MISSION_PROGRESS_MSG_ORIENTATION: {
        Entry *entry = EntryOf(hdr);
        entry->orientation = Orientation(data);
        FrameSendMessage(FrameGetChild(hdr.frameId, MISSION_PROGRESS_ENTRY_CHILD_BAR),
                         GM_MISSION_PROGRESS_MSG_ORIENTATION, data, nullptr);
        FrameShow(FrameGetChild(hdr.frameId, MISSION_PROGRESS_ENTRY_CHILD_CAPTION), entry->orientation == 0);
        return 0;
    }
    case UI_MSG_OBJECTIVE_UPDATED: {
        Entry *entry = EntryOf(hdr);
        if (data && ((const UiMsgValue *)data)->value == entry->index) RefreshEntry(entry);
        return 0;
    }
    case FRAME_MSG_MOVED: {
        Entry *entry = EntryOf(hdr);
        entry->halves = HalvesOf(*(const FrameMsgMoved *)data);
        // The tip's placement codes change places with the side of the parent the entry is on.
        if (entry->halves.leftHalf)
            FrameSetTipPlacement(hdr.frameId, 12, 10, {0, 0});
        else
            FrameSetTipPlacement(hdr.frameId, 10, 12, {0, 0});
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        LayoutEntry(EntryOf(hdr), size.clientWidth, size.clientHeight);
        break;
    }
    // A captioned entry takes the full width offered and only the height it needs: a bar of 16
    // under a caption of 20 asks for 36. An upright one takes the bar's width and the full height.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const Entry *entry = EntryOf(hdr);
        const u32 bar = FrameGetChild(hdr.frameId, MISSION_PROGRESS_ENTRY_CHILD_BAR);
        const FrameVec2 barSize = FrameMeasure(bar, {measure.availWidth, measure.availHeight});
        if (entry->orientation == 0) {
            const FrameVec2 text =
                FrameMeasure(FrameGetChild(hdr.frameId, MISSION_PROGRESS_ENTRY_CHILD_CAPTION),
                             {measure.availWidth, measure.availHeight});
            *measure.size = {measure.availWidth, barSize.y + text.y};
        } else {
            *measure.size = {barSize.x, measure.availHeight};
        }
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmMissionProgressProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Only its bars draw.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_CREATE:
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        *hdr.param = new Host{hdr.frameId};
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        // The host listens only for objectives coming and going; changes of progress are left to
        // the entries and bars.
        FrameRegisterMessage(hdr.frameId, UI_MSG_MISSION_OBJECTIVE_ADDED);
        FrameRegisterMessage(hdr.frameId, UI_MSG_OBJECTIVE_REMOVED);
        return 0;
    case FRAME_MSG_DESTROY:
        delete HostOf(hdr);
        *hdr.param = nullptr;
        return 0;
    case UI_MSG_MISSION_OBJECTIVE_ADDED:
        if (data) OnAdded(HostOf(hdr), ((const UiMsgValue *)data)->value);
        return 0;
    case UI_MSG_OBJECTIVE_REMOVED:
        if (data) OnRemoved(HostOf(hdr), ((const UiMsgValue *)data)->value);
        return 0;
    case FRAME_MSG_MOVED: {
        Host *host = HostOf(hdr);
        const Halves halves = HalvesOf(*(const FrameMsgMoved *)data);
        // The layout depends on the halves and not on the exact place, so a move within the same
        // quarter needs no new layout.
        if (halves.lowerHalf != host->halves.lowerHalf || halves.leftHalf != host->halves.leftHalf) {
            host->halves = halves;
            FrameInvalidatePosition(hdr.frameId);
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        LayoutHost(HostOf(hdr), size.clientWidth, size.clientHeight);
        break;
    }
    // The host claims all the room offered, whether or not it has entries; the shape it gets then
    // sets their orientation.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, measure.availHeight};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
