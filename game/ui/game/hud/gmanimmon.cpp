/*
 * Shows a table of watched agents, one row each, kept up to date by two registered messages. A set
 * message reaches the window procedure, which finds or adds the agent's row in a frame list and
 * forwards the same record to it; a changed message drops the row. The column headers sit outside
 * the list, so headers and rows line up because both take their edges from GmAnimColumn. The list
 * is the only store of which agents are watched: rows are looked up there by agent id.
 */
#include "game/ui/game/hud/gmanimmon.h"

#include "base/core/assert.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/gmviewseam.h"

#include <algorithm>

namespace {

constexpr u32 STYLE_HEADER = 0x80300, STYLE_SEPARATOR = 0x300, STYLE_VIEW = 0x20300, STYLE_ROW = 0x300;
constexpr u32 STYLE_MONITOR = 0x20, DLG_FLAGS = 25;
constexpr u32 TEXT_LITERAL = 8, TEXT_NUMBER = 4;
constexpr u32 FONT_VALUE = 8;
constexpr u32 ROW_COLOR = 0xFFFFFFFF;
constexpr const wchar *s_headers[] = {u"Agent", u"Name", u"Sequence", u"Animation"};

struct Monitor {
    u32 frameId;
};
struct Row {
    u32 frameId;
    f32 tallest; // the tallest height measured so far: a row never shrinks
};

const TextCoded *Literal(const wchar *text) {
    return TextEncode(TEXT_LITERAL, {TextParamText(TEXT_PARAM_STR1, text)});
}

// The list is the view's page, not a direct child, so it is reached through the view, which
// MonitorCreate must have made first.
u32 Rows(u32 frameId) {
    return CtlViewGetPage(FrameGetChild(frameId, GM_ANIM_CHILD_VIEW));
}

void MonitorCreate(const FrameMsgHdr &hdr) {
    Monitor *m = CtlInstance<Monitor>::Create(hdr);
    m->frameId = hdr.frameId;
    FrameSetTitle(hdr.frameId, Literal(u"Animation Monitor"));
    for (u32 i = 0; i < 4; ++i) {
        const u32 id = FrameCreate(hdr.frameId, STYLE_HEADER, GM_ANIM_CHILD_HEADER_AGENT + i, CtlTextProc,
                                   (void *)Literal(s_headers[i]), nullptr);
        const u32 color = GM_ANIM_HEADER_COLOR;
        FrameSendMessage(id, CTLTEXT_MSG_SET_COLOR, (void *)&color, nullptr);
        FrameSendMessage(id, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)FONT_VALUE, nullptr);
    }
    FrameCreate(hdr.frameId, STYLE_SEPARATOR, GM_ANIM_CHILD_SEPARATOR, UiCtlBorderProc, nullptr, nullptr);
    // This makes the frame list the view's page, the one Rows fetches later.
    const CtlViewFrameDesc page{0, CtlFrameListProc, nullptr};
    const u32 view =
        FrameCreate(hdr.frameId, STYLE_VIEW, GM_ANIM_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
    FrameSetMouseFlags(view, 0, (u32)-1);
    FrameRegisterMessage(hdr.frameId, UI_MSG_ANIM_MONITOR_SET);
    FrameRegisterMessage(hdr.frameId, UI_MSG_AGENT_ANIM_CHANGED);
    // The window starts hidden; the first row added by MonitorSet shows it.
    FrameShow(hdr.frameId, 0);
}

void ShowWhileRows(u32 frameId) {
    // Starts at 1, so a list that gives no answer leaves the window hidden.
    u32 empty = 1;
    FrameSendMessage(Rows(frameId), CTL_FRAMELIST_MSG_IS_EMPTY, nullptr, &empty);
    FrameShow(frameId, empty ? 0 : 1);
}

// Repeated messages for one agent update a single row, because a row is added only when the id is
// not found. Only adding shows the window: an update to an existing row leaves a window the user
// closed hidden.
void MonitorSet(u32 frameId, GmViewAnimMonitorRow *row) {
    const u32 rows = Rows(frameId);
    u32 item = 0;
    FrameSendMessage(rows, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, (void *)(unsigned_ptr)row->agentId, &item);
    if (!item) {
        CtlFrameListAddData add{STYLE_ROW, row->agentId, GmAnimRowProc, row};
        FrameSendMessage(rows, CTL_FRAMELIST_MSG_ADD_ITEM, &add, &item);
        FrameShow(frameId, 1);
    }
    // A new row already took its texts from the create parameter and gets them once more here. If
    // the add yields no frame, item stays 0 and nothing is sent.
    if (item) FrameSendMessage(item, UI_MSG_ANIM_MONITOR_SET, row, nullptr);
}

// An id without a row changes nothing in the list, but the visibility is still set again from
// whether rows remain.
void MonitorRemove(u32 frameId, u32 agentId) {
    const u32 rows = Rows(frameId);
    u32 item = 0;
    FrameSendMessage(rows, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, (void *)(unsigned_ptr)agentId, &item);
    if (item) FrameSendMessage(rows, CTL_FRAMELIST_MSG_REMOVE_ITEM, (void *)(unsigned_ptr)agentId, nullptr);
    ShowWhileRows(frameId);
}

// The y axis runs upward, so headers placed at h - headerHeight form the top strip. With h = 300
// and a tallest header of 20 they start at y = 280, and the separator and the view are placed
// within the 0 to 280 below.
void MonitorSize(u32 frameId, f32 w, f32 h) {
    f32 headerHeight = 0;
    for (u32 i = 0; i < 4; ++i)
        headerHeight = std::max(headerHeight,
                                FrameGetTextHeight(FrameGetChild(frameId, GM_ANIM_CHILD_HEADER_AGENT + i)));
    for (u32 i = 0; i < 4; ++i) {
        f32 left = 0, width = 0;
        GmAnimColumn(i, w, &left, &width);
        FrameSetPosition(FrameGetChild(frameId, GM_ANIM_CHILD_HEADER_AGENT + i), {left, h - headerHeight},
                         {width, headerHeight});
    }
    FrameRect margins{0, 0, w, h - headerHeight};
    FrameMarginsPlace(FrameGetChild(frameId, GM_ANIM_CHILD_SEPARATOR), 0x130, &margins, nullptr);
    FrameMarginsPlace(FrameGetChild(frameId, GM_ANIM_CHILD_VIEW), 0x60, &margins, nullptr);
}

// ---- Row.

void RowSetTexts(u32 frameId, const GmViewAnimMonitorRow &row) {
    const TextCoded *id = TextEncode(TEXT_NUMBER, {TextParamNumber(TEXT_PARAM_NUM1, row.agentId)});
    FrameSendMessage(FrameGetChild(frameId, GM_ANIM_ROW_CHILD_AGENT), CTLTEXT_MSG_SET_CODED_TEXT, (void *)id,
                     nullptr);
    // The name child is a marked-up text control, unlike its siblings, so it has its own setter.
    CtlTextMlSetCodedText(FrameGetChild(frameId, GM_ANIM_ROW_CHILD_NAME), row.name);
    FrameSendMessage(FrameGetChild(frameId, GM_ANIM_ROW_CHILD_SEQUENCE), CTLTEXT_MSG_SET_CODED_TEXT,
                     (void *)row.sequence, nullptr);
    FrameSendMessage(FrameGetChild(frameId, GM_ANIM_ROW_CHILD_ANIMATION), CTLTEXT_MSG_SET_CODED_TEXT,
                     (void *)row.animation, nullptr);
    // New texts can need another height, so the row asks for a new layout.
    FrameInvalidatePosition(frameId);
}

void RowCreate(const FrameMsgHdr &hdr, const GmViewAnimMonitorRow *record) {
    ASSERTMSG(record, "msg.createParam");
    Row *row = CtlInstance<Row>::Create(hdr);
    row->frameId = hdr.frameId;
    // These child codes, 0 to 3, double as column numbers for GmAnimColumn, so reordering them
    // would move texts to other columns.
    for (u32 code = GM_ANIM_ROW_CHILD_AGENT; code <= GM_ANIM_ROW_CHILD_ANIMATION; ++code) {
        const bool ml = code == GM_ANIM_ROW_CHILD_NAME;
        const u32 id = FrameCreate(hdr.frameId, 0, code, ml ? CtlTextMlProc : CtlTextProc, nullptr, nullptr);
        const u32 color = ROW_COLOR;
        // The two text classes have their own message ids, so the id must match the procedure
        // chosen above.
        FrameSendMessage(id, ml ? (u32)CTLTEXTML_MSG_SET_COLOR : (u32)CTLTEXT_MSG_SET_COLOR, (void *)&color,
                         nullptr);
        FrameSendMessage(id, ml ? (u32)CTLTEXTML_MSG_SET_TEXT_FLAGS : (u32)CTLTEXT_MSG_SET_TEXT_FLAGS,
                         (void *)(unsigned_ptr)FONT_VALUE, nullptr);
    }
    FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
    RowSetTexts(hdr.frameId, *record);
}

} // namespace

// Scales fixed fractions by w. At w = 400 the columns start at 0, 40, 180 and 250 with widths 34,
// 134, 64 and 150: each of the first three leaves a gap of 6 before the next, and the last ends at
// 400.
void GmAnimColumn(u32 column, f32 w, f32 *left, f32 *width) {
    // The animation column runs to the right edge.
    static constexpr f32 s_left[] = {0, 0.1f, 0.45f, 0.625f};
    static constexpr f32 s_width[] = {0.085f, 0.335f, 0.16f, 1 - 0.625f};
    ASSERTMSG(column < 4, "column < 4");
    *left = s_left[column] * w;
    *width = s_width[column] * w;
}

i32 GmAnimMonitorProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlDlgProc;
        *base.baseFlags = DLG_FLAGS;
        *base.styles |= STYLE_MONITOR;
        return 0;
    }
    case FRAME_MSG_CREATE: MonitorCreate(hdr); return 0;
    // Leaving the switch instead of returning lets the base class handle its own teardown too.
    case FRAME_MSG_DESTROY: CtlInstance<Monitor>::Destroy(hdr); break;
    case FRAME_MSG_QUERY_CLOSE:
        // Closing only hides it: the close is vetoed.
        FrameShow(hdr.frameId, 0);
        if (out) *(i32 *)out = 1;
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        MonitorSize(hdr.frameId, size.clientWidth, size.clientHeight);
        return 0;
    }
    case UI_MSG_ANIM_MONITOR_SET:
        if (data) MonitorSet(hdr.frameId, (GmViewAnimMonitorRow *)data);
        return 0;
    case UI_MSG_AGENT_ANIM_CHANGED:
        // For this message data points at the agent id itself, not at a row record.
        if (data) MonitorRemove(hdr.frameId, *(const u32 *)data);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmAnimRowProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Here data points at the record pointer, hence the extra indirection, while the set message
    // below passes the record directly.
    case FRAME_MSG_CREATE: RowCreate(hdr, *(const GmViewAnimMonitorRow **)data); break;
    case FRAME_MSG_DESTROY: CtlInstance<Row>::Destroy(hdr); break;
    case UI_MSG_ANIM_MONITOR_SET:
        if (data) RowSetTexts(hdr.frameId, *(const GmViewAnimMonitorRow *)data);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        for (u32 code = GM_ANIM_ROW_CHILD_AGENT; code <= GM_ANIM_ROW_CHILD_ANIMATION; ++code) {
            f32 left = 0, width = 0;
            GmAnimColumn(code, size.clientWidth, &left, &width);
            ASSERTMSG(width >= 0, "columnSize.x >= 0");
            FrameSetPosition(FrameGetChild(hdr.frameId, code), {left, 0}, {width, size.clientHeight});
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        Row *row = CtlInstance<Row>::Ptr(hdr);
        // Starting from the remembered height makes it a running maximum: after measures of 14 and
        // then 28, a later 14 still gives 28, so changing animation texts do not make the rows
        // jump back.
        f32 tallest = row->tallest;
        for (u32 code = GM_ANIM_ROW_CHILD_AGENT; code <= GM_ANIM_ROW_CHILD_ANIMATION; ++code) {
            f32 left = 0, width = 0;
            GmAnimColumn(code, measure.availWidth, &left, &width);
            ASSERTMSG(width >= 0, "maxColumnSize.x >= 0");
            tallest = std::max(tallest, FrameMeasure(FrameGetChild(hdr.frameId, code), {width, 0}).y);
        }
        row->tallest = tallest;
        *measure.size = {measure.availWidth, tallest};
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
