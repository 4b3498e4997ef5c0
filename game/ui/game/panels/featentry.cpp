// A row of a feat list (medal or rank, score, name) and the tooltip of a ranked team: its medal, the map's
// name, the rank line and the members' names flowing in lines with bullets between them.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/panels/atn.h"
#include "game/ui/game/panels/feat.h"
#include "game/ui/uiart.h"

#include <algorithm>

namespace {

// Builds list rows and their tooltips as two frame classes. A row is created from a client entry
// but keeps just the rank as user data, which layout and painting read later. Its tooltip is given
// the feat, list type and rank, and TipCreate uses them to look the entry up again. TipStack then
// serves both measuring and placing, so the tooltip's height and its layout come from the same
// arithmetic. The two image lists are shared per class and must exist before a frame of that class
// is created.
constexpr u32 NO_TEXT = 100298;
constexpr u32 TEXT_RANK = 27505, TEXT_NUMBER = 4, TEXT_NAME = 8, TEXT_RANK_LINE = 34034;
constexpr u32 TEXT_LIST_TYPES[FEAT_LIST_TYPES] = {31715, 31843, 58890};
constexpr u32 COLOR_TEXT = 0xFFF0F0F0;
constexpr u32 MEDAL_RANKS = 3, TIP_MEDALS = 4;
// The medal or rank text is laid out in the first 40 units, the score starts at 44 and the name at
// 44 + 90 = 134.
constexpr float INSET_X = 20, INSET_Y = 4, COLUMN = 40, FIRST_COLUMN = 44, SCORE_COLUMN = 90;
constexpr float TIP_MIN_WIDTH = 224, BULLET = 7;

// Created when the frame class is registered and closed when it is unregistered; the frames merely
// borrow them.
HFrameImageList s_iconImageList, s_medalImageList;

const MissionCliProcs &Mission() {
    return *g_missionCliSeam.Get();
}

i32 RowTextStyle(u32 rank) {
    return rank == 0 ? 8 : rank <= 2 ? 7 : 0;
}

// The label is created even when the text is null. Layout code measures and places such labels
// without checking that they exist.
u32 Label(u32 parent, u32 code, u32 styles, i32 textStyle, const TextCoded *text) {
    const u32 label = FrameCreate(parent, styles, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(label, textStyle);
    const u32 color = COLOR_TEXT;
    FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, const_cast<u32 *>(&color), nullptr);
    if (text) CtlTextSetCodedText(label, text);
    return label;
}

void RowCreate(u32 row, const MissionCliFeat &entry) {
    const u32 rank = entry.index;
    // Kept because the entry itself is not stored; RowLayout and the paint case read the rank back
    // from here.
    FrameSetUserData(row, rank);
    const i32 style = RowTextStyle(rank);
    // A row gets either the medal or the rank text, and RowLayout finds out which by asking for
    // the child. Ranks count from 0, so rank 3 is the first with text and shows 4.
    if (rank < MEDAL_RANKS) {
        CtlImageListImage image{s_iconImageList, rank};
        FrameCreate(row, 0x300, FEAT_ROW_MEDAL, CtlImageListProc, &image, nullptr);
    } else {
        Label(row, FEAT_ROW_RANK, 0x84300, style, TextEncode(TEXT_RANK, {TextParamNumber(1, rank + 1)}));
    }
    Label(row, FEAT_ROW_SCORE, 0x84300, style, TextEncode(TEXT_NUMBER, {TextParamNumber(1, entry.value2)}));
    // Text that is missing or fails validation gives an empty name label.
    Label(row, FEAT_ROW_NAME, 0x84300, style,
          entry.text && TextValidateCoded(entry.text) ? entry.text : nullptr);
    // An entry whose value is 0 gets no tooltip. The others pass on the three numbers that find
    // the entry, not a pointer to it.
    if (entry.value) {
        const FeatTipParam tip{entry.group, entry.set, rank};
        FrameSetTip(row, 0, FeatDetailTipProc, &tip, sizeof(tip));
    }
}

void RowLayout(u32 row, const FrameMsgSize &size) {
    const u32 rank = FrameGetUserData(row);
    const float h = size.clientHeight;
    if (const u32 medal = FrameGetChild(row, FEAT_ROW_MEDAL)) {
        // Rank 0 has the larger medal. In a row 32 high it fills a square at (4, 0), while the 24
        // unit medals of ranks 1 and 2 sit at (8, 4), centred in the column.
        const float side = rank == 0 ? 32 : 24;
        FrameSetPosition(medal, {(COLUMN - side) / 2, (h - side) / 2}, {side, side});
    }
    if (const u32 text = FrameGetChild(row, FEAT_ROW_RANK)) FrameSetPosition(text, {0, 0}, {COLUMN, h});
    FrameSetPosition(FrameGetChild(row, FEAT_ROW_SCORE), {FIRST_COLUMN, 0}, {SCORE_COLUMN, h});
    const u32 name = FrameGetChild(row, FEAT_ROW_NAME);
    // The height is measured at the width left after the score column, so a name that wraps is
    // still centred. The clamp keeps a very narrow row from giving a negative width.
    const float left = FIRST_COLUMN + SCORE_COLUMN,
                nh = FrameMeasure(name, {std::max(0.0f, size.clientWidth - left), 0}).y;
    FrameSetPosition(name, {left, (h - nh) / 2}, {std::max(0.0f, size.clientWidth - left), nh});
}

// The tooltip opens toward the screen's middle.
void RowMoved(u32 row) {
    const FrameRect r = FrameGetClientRect(row);
    // The centre is mapped into the root frame's coordinates so that it can be compared with half
    // the root's width.
    const FrameVec2 centre = FrameMapPoint(row, {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, FrameGetRootId());
    const FrameRect root = FrameGetClientRect(FrameGetRootId());
    if (centre.x > (root.x1 - root.x0) / 2)
        FrameSetTipPlacement(row, 2, 4, {0, 0});
    else
        FrameSetTipPlacement(row, 4, 2, {0, 0});
}

// ---- The tooltip

u32 Members(u32 tip) {
    u32 n = 0;
    while (FrameGetChild(tip, FEAT_TIP_MEMBER_FIRST + n)) ++n;
    return n;
}

// Shows the entry as the client has it when the tooltip is created. If that rank is gone by then,
// no children are made and TipStack reports a height of 0.
void TipCreate(u32 tip, const FeatTipParam &param) {
    const MissionCliFeat *entry = Mission().missionCliFeatGet(param.feat, param.listType, param.rank);
    if (!entry) return;
    const u32 count = std::min(entry->extraCount, MISSION_FEAT_EXTRA_TEXTS);
    for (u32 i = 0; i < count; ++i) {
        // A missing name becomes empty text instead of a skipped label, which keeps the member
        // codes consecutive.
        const u32 label =
            Label(tip, FEAT_TIP_MEMBER_FIRST + i, 0x80300, -1,
                  TextEncode(TEXT_NAME, {TextParamText(7, entry->extra[i] ? entry->extra[i] : u"")}));
        (void)label;
        // Bullet i follows member i, and the last member has none: three members give bullets 11
        // and 12. TipStack relies on this pairing.
        if (i + 1 < count) {
            const u32 bullet =
                FrameCreate(tip, 0x300, FEAT_TIP_BULLET_FIRST + i, UiCtlBulletProc, nullptr, nullptr);
            FrameSendMessage(bullet, UI_BULLET_MSG_SET, (void *)1, nullptr);
        }
    }
    // Ranks 0 to 2 have a medal of their own; from rank 3 on, the fourth image is used, so rank 7
    // gives index 3.
    CtlImageListImage medal{s_medalImageList, std::min(param.rank, TIP_MEDALS - 1)};
    FrameCreate(tip, 0x300, FEAT_TIP_MEDAL, CtlImageListProc, &medal, nullptr);
    // The map 877 stands for none: no name then.
    const u32 mapId = Mission().missionCliGetMapId();
    const TextCoded *map = nullptr;
    // The range check comes before the table lookup; without a map the label stays empty but is
    // still created for TipStack.
    if (mapId < MISSIONS)
        map = TextEncodeId(ConstMissionGetClientData(mapId)->nameText);
    else
        LogPrintfA(2, "FeatDetailTip: no map to name");
    Label(tip, FEAT_TIP_MAP, 0x80300, 8, map);
    const u32 typeName = param.listType < FEAT_LIST_TYPES ? TEXT_LIST_TYPES[param.listType] : NO_TEXT;
    // Combines the list's name, the rank text counted from 1 and the value that the row shows as
    // its score.
    Label(tip, FEAT_TIP_RANK, 0x80300, 7,
          TextEncode(TEXT_RANK_LINE,
                     {TextParamCoded(10, TextEncodeId(typeName)),
                      TextParamCoded(11, TextEncode(TEXT_RANK, {TextParamNumber(1, param.rank + 1)})),
                      TextParamNumber(1, entry->value2)}));
}

// Lays the tooltip out from its top edge down (or only measures it); the height used.
float TipStack(u32 tip, float width, bool place, float height) {
    // A missing medal means that TipCreate found no entry, so there is nothing to stack.
    const u32 medal = FrameGetChild(tip, FEAT_TIP_MEDAL);
    if (!medal) return 0;
    const float mw = 64, mh = 96;
    // Positions count from the bottom edge, so the top is at height and everything is placed by
    // subtracting. When measuring, height is unused.
    if (place) FrameSetPosition(medal, {0, height - mh}, {mw, mh});
    const float left = mw + 4, textWidth = std::max(0.0f, width - left);
    float used = 0;
    for (u32 code : {FEAT_TIP_MAP, FEAT_TIP_RANK}) {
        const u32 label = FrameGetChild(tip, code);
        const float lh = FrameMeasure(label, {textWidth, 0}).y;
        if (place) FrameSetPosition(label, {left, height - used - lh}, {textWidth, lh});
        used += lh + (code == FEAT_TIP_MAP ? 2 : 0);
    }
    // The names start below the medal even if the two lines beside it are shorter: lines of 20 and
    // 20 with the gap of 2 make 42, which is raised to 96.
    used = std::max(used, mh);
    const u32 members = Members(tip);
    if (!members) return used;
    used += FrameGetTextHeight(tip);
    // Names flow left to right, line after line; a bullet stands between two names on one line.
    float x = 0, lineHeight = 0;
    for (u32 i = 0; i < members; ++i) {
        const u32 name = FrameGetChild(tip, FEAT_TIP_MEMBER_FIRST + i);
        const FrameVec2 size = FrameMeasure(name, {width, 0});
        // The tallest name sets the line's height, with 4 units above and below it.
        lineHeight = std::max(lineHeight, size.y + 8);
        if (place) FrameSetPosition(name, {x + 2, height - used - size.y - 4}, {size.x, size.y});
        x += size.x + 4 + 2;
        const u32 bullet = FrameGetChild(tip, FEAT_TIP_BULLET_FIRST + i);
        if (!bullet) continue;
        const u32 next = FrameGetChild(tip, FEAT_TIP_MEMBER_FIRST + i + 1);
        const float nextWidth = FrameMeasure(next, {width, 0}).x + 4;
        // The bullet and the next name must fit together. At width 224 with x at 106, a next name
        // of 100 needs 106 + 104 + 9 = 219 and stays; one of 110 needs 229 and starts a new line.
        const bool fits = x + nextWidth + BULLET + 2 <= width;
        // Runs when measuring too, so a bullet's visibility follows the latest width tried. At a
        // line's end the bullet is hidden, not removed, and can return at another width.
        FrameShow(bullet, fits ? 1 : 0);
        if (fits) {
            if (place)
                FrameSetPosition(bullet, {x, height - used - lineHeight / 2 - BULLET / 2}, {BULLET, BULLET});
            // The bullet's 7 units plus a gap of 2, the same sum as in the test above; change them
            // together.
            x += 9;
        } else {
            used += lineHeight;
            lineHeight = 0;
            x = 0;
        }
    }
    // The loop adds a line's height when it breaks the line, so the last line is still to be
    // added.
    return used + lineHeight;
}

} // namespace

i32 FeatEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_iconImageList, "!s_iconImageList");
        s_iconImageList =
            FrameImageListCreateFromArt(19, 7, 18, {32, 32}, {128, 32}, UiArtFile(FEAT_ART_RANK_MEDALS), 3);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_iconImageList);
        // Cleared so that registering the class again passes the assertion above.
        s_iconImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        const MissionCliFeat *entry = data ? (const MissionCliFeat *)*(void *const *)data : nullptr;
        ASSERTMSG(entry, "msg.createParam");
        RowCreate(frame, *entry);
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // Shades ranks 0, 2, 4 and so on, which stripes the list. The stripe follows the rank, not
        // the row's place on screen.
        if ((paint.layers & 1) && FrameGetUserData(frame) % 2 == 0) {
            AtnAddSolidQuad(frame, paint.client, 0x20FFFFFF, 0);
        }
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {INSET_X, INSET_Y, INSET_X, INSET_Y}; return 0;
    // The tooltip's side depends on where the row stands, so it is chosen again after a move.
    case FRAME_MSG_MOVED: RowMoved(frame); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // Measures the name at the width RowLayout will give it. The row is at least 32 high,
        // which leaves room for the largest medal, and grows with a wrapped name.
        const float nh = FrameMeasure(FrameGetChild(frame, FEAT_ROW_NAME),
                                      {std::max(0.0f, m.availWidth - FIRST_COLUMN - SCORE_COLUMN), 0})
                             .y;
        *m.size = {m.availWidth, std::max({FrameTextStyleGetHeight(9), nh, 32.0f})};
        return 1;
    }
    case FRAME_MSG_SIZE: RowLayout(frame, *(const FrameMsgSize *)data); break;
    }
    return FrameDefProc(hdr, data, out);
}

i32 FeatDetailTipProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlTipProc; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_medalImageList, "!s_medalImageList");
        s_medalImageList =
            FrameImageListCreateFromArt(19, 7, 18, {64, 96}, {256, 128}, UiArtFile(FEAT_ART_TIP_MEDALS), 4);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_medalImageList);
        s_medalImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        // The base class handles creation before the tooltip adds its own children, and its result
        // is what the caller gets.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        const FeatTipParam *param = data ? (const FeatTipParam *)*(void *const *)data : nullptr;
        ASSERTMSG(param, "msg.createParam");
        TipCreate(hdr.frameId, *param);
        return result;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // Keeps the width between 224 and 320: an offer of 200 gives 224, 280 stays and 500 gives
        // 320. An offer of 0 or less, or of a million and more, counts as no limit and gives 224.
        const float w =
            std::max(TIP_MIN_WIDTH, m.availWidth > 0 && m.availWidth < 1e6f ? std::min(m.availWidth, 320.0f)
                                                                            : TIP_MIN_WIDTH);
        *m.size = {w, TipStack(hdr.frameId, w, false, 0)};
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Places the children with the actual size, then lets the base class handle the message as
        // well.
        TipStack(hdr.frameId, size.clientWidth, true, size.clientHeight);
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
