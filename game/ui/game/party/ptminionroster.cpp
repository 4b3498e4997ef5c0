// The minion roster "PartyMinions": the own party's minions in two collapsible groups (the party's own
// minions, and those with monster flag 0x4000), each an entry of the roster's kind, the dialog sized like the
// party window.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/party/ptutil.h"

namespace {

// CHILD_VIEW is a child of the dialog, while the other codes are children of the list frame inside
// that view, so the two sets never meet under one parent.
enum : u32 {
    CHILD_VIEW = 0,
    LIST_MINIONS = 1,
    LIST_SPIRITS = 2,
    HEADER_MINIONS = 4,
    HEADER_SPIRITS = 5,
};
constexpr u32 TEXT_MINIONS = 88052, TEXT_SPIRITS = 94075;
constexpr u32 VIEW_STYLES = 0x20380;
constexpr u32 HEADER_STYLES = 0x2300;
constexpr u32 STYLE_NO_LISTS = 0x8000;
constexpr u32 MONSTER_FLAG_MINION = 0x100, MONSTER_FLAG_SPIRIT = 0x4000, MONSTER_FLAG_LISTED = 0x400;
constexpr u32 NOTIFY_SIZE = 0x7fffffff;

// State of the list frame, allocated on FRAME_MSG_CREATE, kept in the frame's param and deleted on
// FRAME_MSG_DESTROY. sizeChanged stays set until PT_ROSTER_MSG_SIZE_CHANGED reads it.
struct MinionList {
    u32 frameId;
    u32 partyId;
    u32 sizeChanged;
    PtSelection selection;
};

u32 HeaderOf(u32 list) {
    return list == LIST_SPIRITS ? HEADER_SPIRITS : HEADER_MINIONS;
}

// The flag is set before the parent is notified, because the dialog responds by asking for it
// through the view. Set afterwards, it could still read 0 and the dialog would not resize.
void Changed(MinionList *m) {
    m->sizeChanged = 1;
    FrameInvalidatePosition(m->frameId);
    FrameNotifyParent(m->frameId, NOTIFY_SIZE, 0, 0);
}

// Used both for the first fill in Create and for later messages. It filters by monster flags,
// picks the group, adds an entry keyed by agent id and makes the group's header visible.
void Add(MinionList *m, u32 agentId) {
    const u32 flags = PtChar().charCliAgentGetMonsterFlags(agentId);
    if (!(flags & (MONSTER_FLAG_MINION | MONSTER_FLAG_SPIRIT))) return;
    // With this style an agent needs flag 0x400 as well as one of the two group flags.
    if (FrameTestStyles(m->frameId, ROSTER_STYLE_MINIONS_FLAGGED) && !(flags & MONSTER_FLAG_LISTED)) return;
    // The 0x4000 flag wins when both are set: flags of 0x4100 go to LIST_SPIRITS.
    const u32 list = flags & MONSTER_FLAG_SPIRIT ? LIST_SPIRITS : LIST_MINIONS;
    const u32 listFrame = FrameGetChild(m->frameId, list);
    if (!listFrame) return;
    // The agent id is the item key, so an agent reported twice is logged and keeps its one entry.
    if (CtlFrameListGetItemFrameId(listFrame, agentId)) {
        LogPrintfA(2, "Party: minion %u listed again", agentId);
        return;
    }
    // Points at this call's own parameter, so the pointer inside is valid only until Add returns.
    UiMsgMinionAdded msg{m->partyId, &agentId};
    const u32 styles = FrameTestStyles(m->frameId, ROSTER_STYLE_ENTRY_MASK);
    // A new entry takes the list's present enabled state, since Enable reaches only entries that
    // exist when it runs.
    if (const u32 entry = CtlFrameListAddItem(listFrame, styles, agentId, PtTeamAgentProc, &msg))
        FrameEnable(entry, FrameIsEnabled(m->frameId) ? 1 : 0);
    FrameShow(FrameGetChild(m->frameId, HeaderOf(list)), 1);
    Changed(m);
}

// Finds the group with the same flag test as Add and ignores an agent that is not in that list.
// The header is hidden again once its list is empty, which is why the emptiness check follows the
// removal.
void Remove(MinionList *m, u32 agentId) {
    const u32 flags = PtChar().charCliAgentGetMonsterFlags(agentId);
    const u32 list = flags & MONSTER_FLAG_SPIRIT ? LIST_SPIRITS : LIST_MINIONS;
    const u32 listFrame = FrameGetChild(m->frameId, list);
    if (!listFrame || !CtlFrameListGetItemFrameId(listFrame, agentId)) return;
    CtlSendMsg72Value(listFrame, agentId);
    if (CtlFrameListIsEmpty(listFrame)) FrameShow(FrameGetChild(m->frameId, HeaderOf(list)), 0);
    Changed(m);
}

void Create(u32 frame, void *data, MinionList *m) {
    m->frameId = frame;
    m->partyId = (u32)PtCreateParam(data);
    // With this style there are no lists, headers or message registrations. The other functions
    // cope because they check each child for 0, so the frame measures 0 high.
    if (FrameTestStyles(frame, STYLE_NO_LISTS)) return;
    for (u32 list : {LIST_MINIONS, LIST_SPIRITS}) {
        FrameCreate(frame, 0x300, list, CtlFrameListProc, nullptr, nullptr);
        const u32 header = FrameCreate(frame, HEADER_STYLES, HeaderOf(list), UiCtlGroupHeaderProc, nullptr, nullptr);
        FrameSendMessage(header, UI_GROUP_HEADER_MSG_SET_CAPTION,
                         (void *)TextEncodeId(list == LIST_SPIRITS ? TEXT_SPIRITS : TEXT_MINIONS), nullptr);
        // Each group starts open but with its header hidden; Add shows the header with the first
        // entry.
        FrameSendMessage(header, UI_GROUP_HEADER_MSG_SET_OPEN, PtValue(1), nullptr);
        FrameShow(header, 0);
    }
    FrameRegisterMessage(frame, UI_MSG_MINION_ADDED);
    FrameRegisterMessage(frame, UI_MSG_MINION_REMOVED);
    // Runs after the lists exist, as Add drops an agent whose list frame is missing. The walk ends
    // at the first index that yields a null pointer.
    for (u32 i = 0; const u32 *agent = PtParty().partyCliGetMinion(m->partyId, i); ++i) {
        ASSERTMSG(*agent, "addMsg.teamAgent");
        Add(m, *agent);
    }
}

// Headers and shown lists stacked from the top: minions, then the others.
constexpr u32 STACK[] = {HEADER_MINIONS, LIST_MINIONS, HEADER_SPIRITS, LIST_SPIRITS};

// Positions count upwards from the bottom, so y starts at the full height and drops by each
// child's height before placing it. In a height of 200, a header of 20 lands at 180 and a list of
// 60 below it at 120.
void Layout(MinionList *m, const FrameMsgSize &size) {
    float y = size.clientHeight;
    for (u32 code : STACK) {
        const u32 child = FrameGetChild(m->frameId, code);
        // Hidden headers and collapsed lists take no room, so what follows moves up.
        if (!child || !FrameIsShown(child)) continue;
        const float h = FrameMeasure(child, {size.clientWidth, 0}).y;
        y -= h;
        FrameSetPosition(child, {0, y}, {size.clientWidth, h});
    }
}

// Must count the same children as Layout with the same measurement, or the stack would not fit the
// height reported here.
float Height(MinionList *m, float width) {
    float h = 0;
    for (u32 code : STACK) {
        const u32 child = FrameGetChild(m->frameId, code);
        if (child && FrameIsShown(child)) h += FrameMeasure(child, {width, 0}).y;
    }
    return h;
}

// Passes 17 and 0 as the mouse flags when enabling, and 0 and 17 when disabling. The entries are
// then switched one by one.
void Enable(MinionList *m, u32 enable) {
    const u32 flags = enable ? 17 : 0;
    FrameSetMouseFlags(m->frameId, flags, 17 & ~flags);
    for (u32 list : {LIST_MINIONS, LIST_SPIRITS}) {
        const u32 listFrame = FrameGetChild(m->frameId, list);
        if (!listFrame) continue;
        FrameSetMouseFlags(listFrame, flags, 17 & ~flags);
        // The key is both input and output: each call returns the item after the previous key and
        // stores the new one. next is reset to 0 each round, so the end of the list, or an empty
        // list, stops the loop.
        for (u32 item = 0, key = 0;;) {
            u32 next = 0;
            CtlFrameListGetItem(listFrame, item ? CTL_FRAMELIST_AFTER : CTL_FRAMELIST_FIRST, key, &next, &key);
            if (!next) break;
            FrameEnable(next, enable);
            item = next;
        }
    }
}

// Handles two senders that share id 6: a group header, whose value1 says whether its list is
// shown, and a list, whose value2 points to a note from one of its items.
void Notify(MinionList *m, const FrameNotifyData &n) {
    if (n.notifyId != 6) return;
    if (n.childCode == HEADER_MINIONS || n.childCode == HEADER_SPIRITS) {
        FrameShow(FrameGetChild(m->frameId, n.childCode == HEADER_SPIRITS ? LIST_SPIRITS : LIST_MINIONS), n.value1);
        Changed(m);
        return;
    }
    const CtlFrameListItemNote *note = (const CtlFrameListItemNote *)n.value2;
    if (!note || note->code != 7 || !note->value2) return;
    const PtSelection &request = *(const PtSelection *)note->value2;
    // A request that does not select clears the stored selection, so PT_ROSTER_MSG_GET_SELECTION
    // then returns an empty one.
    m->selection = request.selected ? request : PtSelection{};
    // The parent gets a pointer to the stored copy, not to the item's request. It changes with the
    // next selection and ends with the frame.
    FrameNotifyParent(m->frameId, 7, 0, (unsigned_ptr)&m->selection);
}

// The dialog's size: the party window's rule with neither formation nor observer body.
void Resize(u32 frame) {
    PtWindowFit(frame, 50);
}

} // namespace

// The outer dialog holds only the scrolling view; groups and entries live in PtMinionListProc
// inside it. Size changes come up as NOTIFY_SIZE, and the dialog then asks whether the content
// really changed before it resizes.
i32 PtMinionRosterProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_QUERY_CLOSE: FrameNotifyParent(frame, 6, 0, (unsigned_ptr)out); return 0;
    case FRAME_MSG_CREATE: {
        CtlViewFrameDesc lists{0, PtMinionListProc, PtValue(0)};
        FrameCreate(frame, VIEW_STYLES, CHILD_VIEW, UiCtlViewProc, &lists, nullptr);
        PtSubscribePartySize(frame);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == CHILD_VIEW && n.notifyId == NOTIFY_SIZE) {
            u32 changed = 0;
            FrameSendMessage(n.childId, PT_ROSTER_MSG_SIZE_CHANGED, nullptr, &changed);
            if (changed) Resize(frame);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        u32 child = 0;
        for (u32 code : {0u, 1u, 2u})
            if (!child) child = FrameGetChild(frame, code);
        ASSERTMSG(child, "childFrame");
        *measure.size = FrameMeasure(child, {measure.availWidth, measure.availHeight});
        return 1;
    }
    }
    if (PtIsPartySizeMessage(hdr.msgId)) {
        Resize(frame);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

i32 PtMinionListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    MinionList *m = hdr.param ? (MinionList *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // Stored in the param before Create runs, because filling the list already sends
        // notifications that can lead back here for sizeChanged.
        m = new MinionList{};
        *hdr.param = m;
        Create(hdr.frameId, data, m);
        return 0;
    case FRAME_MSG_DESTROY:
        delete m;
        *hdr.param = nullptr;
        return 0;
    // Leaves the switch instead of returning, so the default handling also sees the message;
    // FRAME_MSG_SIZE does the same.
    case FRAME_MSG_ENABLE: Enable(m, (u32)(unsigned_ptr)data); break;
    case PT_ROSTER_MSG_GET_SELECTION:
        ASSERTMSG(out, "selection");
        *(PtSelection *)out = m->selection;
        return 0;
    case PT_ROSTER_MSG_SIZE_CHANGED:
        // Reading clears the flag: a second query with no change in between answers 0, which
        // spares the dialog a needless resize.
        if (out) *(u32 *)out = m->sizeChanged;
        m->sizeChanged = 0;
        return 0;
    case FRAME_MSG_NOTIFY: Notify(m, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_SIZE: Layout(m, *(const FrameMsgSize *)data); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, Height(m, measure.availWidth)};
        return 1;
    }
    case UI_MSG_MINION_ADDED: {
        const UiMsgMinionAdded *msg = (const UiMsgMinionAdded *)data;
        // Messages for other parties are dropped. The agent id arrives by pointer here and may be
        // null, whereas the removal message carries it by value.
        if (msg && msg->partyId == m->partyId && msg->agentId) Add(m, *msg->agentId);
        return 0;
    }
    case UI_MSG_MINION_REMOVED: {
        const UiMsgMinionRemoved *msg = (const UiMsgMinionRemoved *)data;
        if (msg && msg->partyId == m->partyId) Remove(m, msg->agentId);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
