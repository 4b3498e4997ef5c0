// The credits: chapters of constant rows, each row a title, a subtitle and names in one or two columns,
// either rolling through the game view once or browsed in a dialog by chapter.
#include "base/core/assert.h"
#include "base/rtl/time.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/constchapter.h"
#include "game/const/constcredits.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/game/panels/credits.h"

#include <map>
#include <string>
#include <vector>

namespace {

// A row field holding this id is unset: it gets no label and no decode request.
constexpr u32 NO_TEXT = 100298;
// Passed to FrameDecodeString and handed back as the string message's param, which tells OnNames
// which of the two name fields arrived.
constexpr u32 KEY_NAMES = 2, KEY_COLUMNS = 0x1000003;
constexpr u32 ROW_TITLE = 0, ROW_SUBTITLE = 1;
constexpr u32 BROWSER_STYLE = 0x1000;

struct Roll {
    u32 lastMs;
    float offset, end;
};
// One entry for each rolling frame, keyed by frame id and erased on destroy; browser frames have
// none.
std::map<u32, Roll> s_rolls;

bool Browser(u32 frame) {
    return FrameTestStyles(frame, BROWSER_STYLE) != 0;
}
u32 List(u32 frame) {
    return FrameGetChild(frame, CREDITS_CHILD_LIST);
}

// ---- A row.
u32 Label(u32 row, u32 code, const wchar *text, bool coded, u32 style) {
    u32 label = FrameGetChild(row, code);
    // Created on first use and reused after, so a later call changes the text alone; the text
    // style is set once.
    if (!label) {
        label = FrameCreate(row, 0x80000, code, UiCtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(label, style);
    }
    FrameSendMessage(label, coded ? CTLTEXT_MSG_SET_CODED_TEXT : CTLTEXT_MSG_SET_TEXT, (void *)text, nullptr);
    return label;
}

// Sets the labels of one code range from the names; destroys those left over.
void FillRange(u32 row, u32 first, u32 term, const std::vector<std::u16string> &names) {
    ASSERTMSG(first < term, "childCodeFirst < childCodeTerm");
    u32 code = first;
    for (const std::u16string &name : names) {
        ASSERTMSG(code < term, "childCode < childCodeTerm");
        Label(row, code++, name.c_str(), false, 0);
    }
    // Labels hold consecutive codes, so the first gap can end the sweep instead of walking
    // millions of codes. Going from five names to three rewrites codes 2 to 4, destroys 5 and 6
    // and stops at 7.
    while (code < term) {
        const u32 old = FrameGetChild(row, code++);
        if (!old) break;
        FrameDestroy(old);
    }
}

// An empty name between separators is kept but a trailing separator adds none: A;;B; gives A, an
// empty name and B. Keeping the empty one matters for two columns, where position decides the
// side. Null text gives no names.
std::vector<std::u16string> Split(const wchar *text) {
    std::vector<std::u16string> names;
    std::u16string current;
    for (const wchar *c = text; c && *c; ++c) {
        if (*c == u';') {
            names.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    if (!current.empty()) names.push_back(current);
    return names;
}

// Nothing is returned here: each decoded field arrives as FRAME_MSG_STRING and goes through
// OnNames.
void RequestNames(u32 row, const ConstCredit &c) {
    if (c.texts[2] != NO_TEXT) FrameDecodeString(row, TextEncodeId(c.texts[2]), KEY_NAMES);
    if (c.texts[3] != NO_TEXT) FrameDecodeString(row, TextEncodeId(c.texts[3]), KEY_COLUMNS);
}

void OnNames(u32 row, const ConstCredit &c, const FrameStringMsgData &s) {
    const std::vector<std::u16string> names = Split(s.text);
    switch (s.param) {
    case KEY_NAMES: FillRange(row, CREDITS_NAME_FIRST, CREDITS_NAME_TERM, names); break;
    case KEY_COLUMNS:
        // A lone entry in the column field, with no names field beside it, is centred as a single
        // name instead of standing in the left column.
        if (c.texts[2] == NO_TEXT && names.size() == 1)
            FillRange(row, CREDITS_NAME_FIRST, CREDITS_NAME_TERM, names);
        else
            FillRange(row, CREDITS_COLUMNS_FIRST, CREDITS_COLUMNS_TERM, names);
        break;
    default: ASSERTMSG(false, "No valid case for switch variable '(int)msg.userParam'");
    }
    FrameInvalidatePosition(row);
}

// Each line of the row from the top: its labels (one centred, or a left and a right column).
struct Line {
    u32 center = 0, left = 0, right = 0;
};
// Child codes fix the order from the top: title, subtitle, single names, then pairs. Names and
// pairs stop at the first missing code, as FillRange leaves no gaps. Three column entries make two
// lines, the second with right at 0.
std::vector<Line> Lines(u32 row) {
    std::vector<Line> lines;
    for (u32 code : {ROW_TITLE, ROW_SUBTITLE})
        if (const u32 label = FrameGetChild(row, code)) lines.push_back({label, 0, 0});
    for (u32 code = CREDITS_NAME_FIRST; code < CREDITS_NAME_TERM; ++code) {
        const u32 label = FrameGetChild(row, code);
        if (!label) break;
        lines.push_back({label, 0, 0});
    }
    for (u32 code = CREDITS_COLUMNS_FIRST; code < CREDITS_COLUMNS_TERM; code += 2) {
        const u32 left = FrameGetChild(row, code);
        if (!left) break;
        lines.push_back({0, left, FrameGetChild(row, code + 1)});
    }
    return lines;
}

FrameVec2 MeasureLine(const Line &line, float width) {
    FrameVec2 m{0, 0};
    for (u32 label : {line.center, line.left, line.right}) {
        if (!label) continue;
        const FrameVec2 l = FrameMeasure(label, {width, 0});
        m.x += l.x;
        if (l.y > m.y) m.y = l.y;
    }
    return m;
}

} // namespace

i32 CreditsCategoryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 row = hdr.frameId;
    // The frame's parameter slot holds a pointer to the constant row, stored on create and cleared
    // on destroy. The row is not copied, so it must outlive the frame.
    const ConstCredit *record = hdr.param ? (const ConstCredit *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const ConstCredit *const *param = GuildCreateParam<const ConstCredit *>(data);
        ASSERTMSG(param && *param, "msg.createParam");
        const ConstCredit &c = **param;
        *hdr.param = (void *)&c;
        if (c.texts[0] != NO_TEXT) Label(row, ROW_TITLE, TextEncodeId(c.texts[0]), true, 9);
        if (c.texts[1] != NO_TEXT) Label(row, ROW_SUBTITLE, TextEncodeId(c.texts[1]), true, 8);
        // Asked for after the slot is filled, because the string message that answers reads the
        // row from it.
        RequestNames(row, c);
        FrameRegisterMessage(row, FRAME_MSG_LANGUAGE);
        return 0;
    }
    case FRAME_MSG_DESTROY: *hdr.param = nullptr; return 0;
    case FRAME_MSG_LANGUAGE: RequestNames(row, *record); break;
    case FRAME_MSG_STRING: OnNames(row, *record, *(const FrameStringMsgData *)data); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        FrameVec2 size{0, 0};
        for (const Line &line : Lines(row)) {
            const FrameVec2 m = MeasureLine(line, measure.availWidth);
            if (m.x > size.x) size.x = m.x;
            size.y += m.y;
        }
        *measure.size = size;
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float w = size.clientWidth, half = w / 2;
        // y grows upward, so lines are stacked by lowering top from the client height: in a row 60
        // high a first line of 20 sits at y 40.
        float top = size.clientHeight;
        for (const Line &line : Lines(row)) {
            const float h = MeasureLine(line, w).y;
            top -= h;
            if (line.center) {
                const FrameVec2 m = FrameMeasure(line.center, {w, 0});
                FrameSetPosition(line.center, {(w - m.x) / 2, top}, {m.x, h});
            }
            if (line.left) {
                // Left labels end at the middle and right labels start there. At width 300 a left
                // label 60 wide covers 90 to 150.
                const FrameVec2 m = FrameMeasure(line.left, {half, 0});
                FrameSetPosition(line.left, {half - m.x, top}, {m.x, h});
            }
            if (line.right) {
                const FrameVec2 m = FrameMeasure(line.right, {half, 0});
                FrameSetPosition(line.right, {half, top}, {m.x, h});
            }
        }
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

namespace {

// Chapters count from 1 and drop list entries from 0, hence chapter - 1. The rolling form has no
// drop list and skips that part.
void ShowChapter(u32 frame, u32 chapter) {
    if (const u32 chapters = FrameGetChild(frame, CREDITS_CHILD_CHAPTERS))
        if (chapter >= 1 && chapter <= CREDITS_CHAPTERS)
            FrameSendMessage(chapters, CTL_DROPLIST_MSG_SET_SELECTION, (void *)(unsigned_ptr)(chapter - 1), nullptr);
    const u32 list = List(frame);
    CtlSendMsg70(list);
    u32 cursor = 0;
    while (const ConstCredit *c = ConstCreditsEnumCategory(chapter, &cursor)) {
        // A local whose address is good only during the add call; CreditsCategoryProc takes the
        // row pointer out of it on create.
        const ConstCredit *param = c;
        // Item code: the row's index + 1 (the cursor has moved past it).
        CtlFrameListAddItem(list, 0, cursor, CreditsCategoryProc, &param);
    }
    FrameInvalidatePosition(frame);
}

// Puts the list wholly below the visible area, its top edge at y 0. The roll ends once the list
// has travelled its own height plus the client's: 1000 and 600 give 1600 units, or 100 seconds at
// 16 units a second.
void RollLayout(u32 frame, const FrameMsgSize &size) {
    const u32 list = List(frame);
    const FrameVec2 m = FrameMeasure(list, {size.clientWidth, 0});
    FrameSetPosition(list, {0, -m.y}, {size.clientWidth, m.y});
    s_rolls[frame].end = size.clientHeight + m.y;
}

void RollTick(u32 frame) {
    auto it = s_rolls.find(frame);
    if (it == s_rolls.end()) return;
    const u32 now = TimeGetMs();
    // The unsigned difference stays right when the millisecond clock wraps. An elapsed 250 ms adds
    // 4 units.
    it->second.offset += (float)(u32)(now - it->second.lastMs) * CREDITS_ROLL_SPEED / 1000;
    it->second.lastMs = now;
    if (it->second.offset > it->second.end) {
        // Destroying the frame runs the destroy case of GmCreditsProc, which erases this entry, so
        // the iterator must not be touched afterwards.
        FrameDestroy(frame);
        return;
    }
    FrameSetScrollOffset(frame, {0, it->second.offset});
}

} // namespace

// The outputs are left alone when the frame has no roll.
bool CreditsGetRoll(u32 frame, float *offset, float *end) {
    auto it = s_rolls.find(frame);
    if (it == s_rolls.end()) return false;
    *offset = it->second.offset;
    *end = it->second.end;
    return true;
}

// BROWSER_STYLE on the frame picks the form, and create, measure and size branch on it. Both forms
// hold their rows under CREDITS_CHILD_LIST, so ShowChapter serves either.
i32 GmCreditsProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        if (Browser(frame)) {
            CtlViewFrameDesc page{0, CtlFrameListProc, nullptr};
            FrameCreate(frame, 0x20000, CREDITS_CHILD_LIST, UiCtlViewProc, &page, nullptr);
            const u32 chapters = FrameCreate(frame, 256, CREDITS_CHILD_CHAPTERS, UiCtlDropListProc, nullptr, nullptr);
            for (u32 chapter = 1; chapter <= CREDITS_CHAPTERS; ++chapter)
                CtlDropListAddItem(chapters, TextEncodeId(ConstChapterGetNameText(chapter)), chapter);
        } else {
            const u32 list = FrameCreate(frame, 256, CREDITS_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
            FrameSetMouseFlags(list, 0, 0xFFFFFFFF);
            FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
            s_rolls[frame] = {TimeGetMs(), 0, 0};
            FrameRegisterMessage(frame, FRAME_MSG_TICK);
        }
        return 0;
    case FRAME_MSG_DESTROY: s_rolls.erase(frame); break;
    case CREDITS_MSG_SHOW_CHAPTER:
        if (data) ShowChapter(frame, *(const u32 *)data);
        return 0;
    case FRAME_MSG_TICK: RollTick(frame); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The value stored with each drop list entry is its chapter number, so no offset is needed
        // here.
        if (n.childCode == CREDITS_CHILD_CHAPTERS && n.notifyId == CTL_DROPLIST_NOTIFY_SELECT)
            ShowChapter(frame, CtlDropListGetItemValue(n.childId, n.value1));
        return 0;
    }
    case FRAME_MSG_MEASURE:
        if (Browser(frame)) {
            const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
            const FrameVec2 chapters = FrameMeasure(FrameGetChild(frame, CREDITS_CHILD_CHAPTERS), {measure.availWidth, 0});
            const FrameVec2 list = FrameMeasure(List(frame), {measure.availWidth, 0});
            const FrameVec2 size{chapters.x > list.x ? chapters.x : list.x, chapters.y + list.y};
            if (size.x != 0 || size.y != 0) {
                *measure.size = size;
                return 1;
            }
        }
        break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        if (!Browser(frame)) {
            RollLayout(frame, size);
            return 0;
        }
        const u32 chapters = FrameGetChild(frame, CREDITS_CHILD_CHAPTERS);
        const float h = FrameMeasure(chapters, {size.clientWidth, 0}).y;
        // The drop list takes the top and the rows the rest. With a height of 400 and h 24 the
        // drop list sits at y 376 and the list is 376 high; a window lower than h gives the list
        // zero height instead of a negative one.
        FrameSetPosition(chapters, {0, size.clientHeight - h}, {size.clientWidth, h});
        FrameSetPosition(List(frame), {0, 0}, {size.clientWidth, size.clientHeight > h ? size.clientHeight - h : 0});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
