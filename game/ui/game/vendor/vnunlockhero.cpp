// The unlock-hero page: the heroes an NPC offers, one row each with its cost in reward points, a preview of
// the selected hero (model, name, profession, description) and the Unlock button.
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/cli/chclicontext.h"
#include "game/composite/cpsapi.h"
#include "game/const/consthero.h"
#include "game/const/programmer/constchar.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uiapi.h"
#include "game/ui/uierror.h"

#include <vector>

namespace {

// Lists the heroes from the server's answer, lets the player select one and sends the unlock as a
// dialog answer. Notifications climb from row to list to page, while messages go down from page to
// list and on to rows or preview. A row owns a copy of its hero's definition, which the page
// fetches by hero id when it needs the price. The page owns the selection, the hero awaiting an
// answer and a bit set of unlocked heroes. That bit set and the rows' flags state the same fact,
// so a confirmed unlock has to update both.
constexpr u32 STAT_REWARD_POINTS = 11;
// Tested in word 8 of a hero record and in the row's copy of it; the row sets it itself once an
// unlock is confirmed.
constexpr u32 HERO_FLAG_UNLOCKED = 0x2;
constexpr u32 COLOR_GREY = 0xFFA0A0A0, COLOR_SHORT = 0xFFFC423B;
constexpr u32 TEXT_UNLOCKED = 1076, TEXT_COST = 4, TEXT_POINTS = 1070, TEXT_HELP = 54517, TEXT_UNLOCK = 35046,
              TEXT_CANCEL = 967, TEXT_UNLOCKED_LINE = 54559, TEXT_COST_LINE = 54516, TEXT_ROW = 56262;
constexpr u32 BTN_NOTIFY_CLICK = 6;

// These are child codes: FrameGetChild finds the parts by them and the notify handler compares
// them with childCode. PAGE_CHILD_ERROR is not made in Create; it is the code handed to
// VnShowRefusal.
enum : u32 {
    PAGE_CHILD_HELP = 0,
    PAGE_CHILD_POINTS = 1,
    PAGE_CHILD_COST = 2,
    PAGE_CHILD_LIST = 3,
    PAGE_CHILD_UNLOCK = 4,
    PAGE_CHILD_CANCEL = 5,
    PAGE_CHILD_ERROR = 6,
};
// The two lookups find a row by hero id, which works because LIST_MSG_ADD uses word 0 of the
// record as the list item's code.
enum : u32 {
    LIST_MSG_ADD = 70,        // data: const VnHeroRecord *
    LIST_MSG_GET_DEF = 71,    // data: hero id; out: VnHeroDef
    LIST_MSG_SET_UNLOCKED = 72, // data: hero id
};
// The list has already chosen the row by id when it sends these, so ROW_MSG_UNLOCKED needs no
// data.
enum : u32 {
    ROW_MSG_GET_DEF = 72, // out: VnHeroDef
    ROW_MSG_UNLOCKED = 73,
};
enum : u32 {
    PREVIEW_MSG_HIDE = 70,
    PREVIEW_MSG_SHOW = 71, // data: const VnHeroDef *
};

// The definition a row answers.
struct HeroDef {
    // modelA is taken from record word 6 and modelB from word 5, while cost comes from the
    // constant hero table and not from the record.
    u32 heroId, profession, modelA, modelB, cost, flags;
};

// A negative stat counts as 0; cast directly, -1 would become 4294967295 and make each price look
// payable.
u32 Points() {
    const i32 points = VnChar().charCliStatGet(STAT_REWARD_POINTS);
    return points > 0 ? (u32)points : 0;
}

// The unlocked test comes first, so an owned hero stays grey however few points are left. Having
// exactly the price is enough: 500 points against a cost of 500 gives the normal colour, 499 the
// short one.
u32 CostColor(const HeroDef &def) {
    if (def.flags & HERO_FLAG_UNLOCKED) return COLOR_GREY;
    return Points() < def.cost ? COLOR_SHORT : UI_COLOR_TEXT;
}

// The table row is dereferenced without a null test, so the id must be one the table knows. The
// page drops ids from HEROES upward before a row is made.
const wchar *HeroName(u32 hero) {
    return TextEncodeId(ConstHeroGet(hero)->nameText);
}

// ---- A row

struct Row {
    HeroDef def{};
    // Remembered between messages so that a refresh caused by a change of points can give the name
    // its selected colour again.
    bool selected = false;
};

// Rebuilds what can change after creation: the price or the unlocked text, its colour, and the
// name's colour. It reads only the row's state and the current points, so it can be repeated after
// a change of selection, flags or points.
void RowRefresh(u32 frame, const Row &r) {
    const u32 cost = FrameGetChild(frame, 2);
    CtlTextSetCodedText(cost, r.def.flags & HERO_FLAG_UNLOCKED ? TextEncodeId(TEXT_UNLOCKED)
                                                              : TextEncode(TEXT_COST, {TextParamNumber(1, r.def.cost)}));
    const u32 color = CostColor(r.def);
    CtlTextSetColor(cost, &color);
    const u32 nameColor = r.selected ? UI_COLOR_TEXT_SELECTED : UI_COLOR_TEXT;
    CtlTextSetColor(FrameGetChild(frame, 0), &nameColor);
}

// Works in two switches: the first makes or frees the instance, the second handles messages that
// need it. Children are 0 for the name, 2 for the cost and 3 for the selection mark.
i32 VnUnlockHeroEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Row *r = VnInstance<Row>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        r = VnInstanceMake<Row>(hdr);
        const u32 *record = (const u32 *)VnCreateParam(data);
        ASSERTMSG(record, "heroRecord");
        // The needed words are copied out here, so the row does not depend on the record after
        // creation. The order follows the fields of HeroDef, not that of the record.
        r->def = {record[0], record[3], record[6], record[5], ConstHeroGet(record[0])->unlockCost, record[8]};
        // The colour of the price depends on the points, so the row listens for stat changes
        // itself instead of waiting for the page to tell it.
        FrameRegisterMessage(hdr.frameId, UI_MSG_CHAR_STAT_CHANGED);
        const wchar *name =
            TextEncode(TEXT_ROW, {TextParamCoded(10, HeroName(r->def.heroId)),
                                  TextParamCoded(11, TextEncodeId(VnProfessionName(r->def.profession)))});
        FrameCreate(hdr.frameId, 0x20300, 0, CtlTextProc, (void *)name, nullptr);
        FrameCreate(hdr.frameId, 0x80300, 2, CtlTextProc, nullptr, nullptr);
        const u32 selection = FrameCreate(hdr.frameId, 0x300, 3, GmCtlSelectionProc, nullptr, nullptr);
        // Layer -1 sets the selection mark apart from the two texts, whose area it covers when the
        // row is laid out.
        FrameSetLayer(selection, -1);
        RowRefresh(hdr.frameId, *r);
        return 0;
    }
    // r still holds the old pointer after this, so the second switch must not gain a case for
    // destroy that uses it.
    case FRAME_MSG_DESTROY: VnInstanceFree<Row>(hdr); break;
    }
    // Messages that arrive before the instance exists take the default path; the cases below may
    // then use r without a test.
    if (!r) return FrameDefProc(hdr, data, out);
    switch (hdr.msgId) {
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
    case CTL_FRAMELIST_ITEM_MSG_SELECT:
        // One assignment serves both messages: select stores true, deselect false. The state is
        // stored before the mark and the colours are updated, since both read it.
        r->selected = hdr.msgId == CTL_FRAMELIST_ITEM_MSG_SELECT;
        FrameSendMessage(FrameGetChild(hdr.frameId, 3), GM_CTL_SELECTION_MSG_SELECTED, (void *)(unsigned_ptr)r->selected,
                         nullptr);
        RowRefresh(hdr.frameId, *r);
        return 0;
    case ROW_MSG_GET_DEF:
        ASSERTMSG(out, "heroDef");
        *(HeroDef *)out = r->def;
        return 0;
    case ROW_MSG_UNLOCKED:
        // Sets the row's own copy of the flag, which turns the price into the grey unlocked text.
        // The page's bit set is changed separately by the page.
        r->def.flags |= HERO_FLAG_UNLOCKED;
        RowRefresh(hdr.frameId, *r);
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // Button 0 notifies 7 for a single press and 8 when the lowest bit of doubleClick is set.
        // The list turns code 8 into a request to unlock.
        if (mouse.button == 0) FrameNotifyParent(hdr.frameId, mouse.doubleClick & 1 ? 8 : 7, 0, 0);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER:
        FrameSendMessage(FrameGetChild(hdr.frameId, 3), GM_CTL_SELECTION_MSG_HIGHLIGHT,
                         (void *)(unsigned_ptr)(*(const u32 *)data != 0), nullptr);
        // Leaves the switch instead of returning, so the default procedure sees the hover as well.
        break;
    case UI_MSG_CHAR_STAT_CHANGED:
        // The message carries the id of the changed stat first; changes of other stats leave the
        // row as it is.
        if (*(const u32 *)data == STAT_REWARD_POINTS) RowRefresh(hdr.frameId, *r);
        return 0;
    // Takes the full width offered and a fixed height of 2 * 16 + 6 = 38.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, 2 * 16 + 6};
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(hdr.frameId, 3), {0, 1}, {s.clientWidth, s.clientHeight - 2});
        // The cost is measured first because the name gets what is left. In a row 400 wide with a
        // cost 60 wide, the cost starts at 332 and the name runs from 4 to 328, which leaves a gap
        // of 4.
        const FrameVec2 cost = FrameMeasure(FrameGetChild(hdr.frameId, 2), {s.clientWidth, 0});
        FrameSetPosition(FrameGetChild(hdr.frameId, 2), {s.clientWidth - 8 - cost.x, (s.clientHeight - cost.y) / 2},
                         cost);
        FrameSetPosition(FrameGetChild(hdr.frameId, 0), {4, 3}, {s.clientWidth - 16 - cost.x, s.clientHeight - 6});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The preview

i32 VnUnlockHeroPreviewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The preview has no instance: what it shows lives in its four children, 0 for the doll, 1 the
    // name, 2 the profession and 3 the scrolled description. It is driven by the page, not by the
    // list that contains it.
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 doll = FrameCreate(frame, 0x4000, 0, GmDollProc, nullptr, nullptr);
        const GmDollMsgMouse mouse{1, 1, 4};
        FrameSendMessage(doll, DOLL_MSG_MOUSE, (void *)&mouse, nullptr);
        const u32 name = FrameCreate(frame, 0x24100, 1, UiCtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(name, 8);
        const u32 profession = FrameCreate(frame, 0x24100, 2, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(profession, 7);
        CtlViewFrameDesc page{0, CtlTextProc, nullptr};
        FrameCreate(frame, 0x20000, 3, UiCtlViewProc, &page, nullptr);
        // The children start hidden because no hero is selected yet; PREVIEW_MSG_SHOW reveals the
        // four together.
        for (u32 c = 0; c < 4; ++c) FrameShow(FrameGetChild(frame, c), 0);
        return 0;
    }
    case PREVIEW_MSG_HIDE:
        for (u32 c = 0; c < 4; ++c) FrameShow(FrameGetChild(frame, c), 0);
        return 0;
    case PREVIEW_MSG_SHOW: {
        const HeroDef &def = *(const HeroDef *)data;
        // Both model ids must be nonzero before a composite is built, and the create call takes
        // modelB ahead of modelA.
        if (def.modelA && def.modelB) {
            HComposite composite = CompositeMonsterCreate(def.modelB, def.modelA, GrVec3{0, 0, 0}, nullptr, nullptr);
            if (composite) {
                // The doll keeps its own handle; the caller's is closed.
                FrameSendMessage(FrameGetChild(frame, 0), DOLL_MSG_SOURCE, (void *)composite, nullptr);
                HandleCloseSafe(composite);
            }
        }
        const ConstHeroClientData *row = ConstHeroGet(def.heroId);
        CtlTextSetCodedText(FrameGetChild(frame, 1), TextEncodeId(row->nameText));
        CtlTextSetCodedText(FrameGetChild(frame, 2), TextEncodeId(VnProfessionName(def.profession)));
        // The description text is the view's inner page and not the view itself, so it has to be
        // looked up, and the text is skipped if there is no page.
        if (const u32 page = CtlViewGetPage(FrameGetChild(frame, 3)))
            CtlTextSetCodedText(page, TextEncodeId(row->texts[0]));
        for (u32 c = 0; c < 4; ++c) FrameShow(FrameGetChild(frame, c), 1);
        return 0;
    }
    // Asks for 150 at the most: 400 available gives 150, 100 gives 100, and 0 or less, meaning no
    // usable limit, gives 150.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, m.availHeight > 150 || m.availHeight <= 0 ? 150 : m.availHeight};
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        // The doll reaches 32 beyond the preview at both ends: at a height of 150 it spans -32 to
        // 182. The texts start at x 100, clear of its width of 96.
        FrameSetPosition(FrameGetChild(frame, 0), {0, -32}, {96, s.clientHeight + 64});
        FrameSetPosition(FrameGetChild(frame, 1), {100, s.clientHeight - 20}, {s.clientWidth - 100, 20});
        FrameSetPosition(FrameGetChild(frame, 2), {100, s.clientHeight - 40}, {s.clientWidth - 100, 20});
        // Leaves 56 for the name and profession strips, 20 each, plus a gap of 16. At a height of
        // 150 the description covers 0 to 94 and the profession starts at 110; below 56 the height
        // is held at 0.
        FrameSetPosition(FrameGetChild(frame, 3), {100, 0}, {s.clientWidth - 100, s.clientHeight > 56 ? s.clientHeight - 56 : 0});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The list

u32 ListFrames(u32 list) {
    // The rows belong to the frame list inside the scroll view, so row operations must go to the
    // view's page and not to child 1 itself.
    return CtlViewGetPage(FrameGetChild(list, 1));
}

// Stands between the page and the rows: it turns hero ids into row frames and reduces the frame
// list's notifications to two, 7 with the selected hero id (0 for none) and 6 for a double click.
i32 VnUnlockHeroListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The page reaches the preview as child 0 of this frame, so this code must stay in step
        // with RefreshPreview.
        FrameCreate(frame, 0x100, 0, VnUnlockHeroPreviewProc, nullptr, nullptr);
        CtlViewFrameDesc page{0x18000, CtlFrameListSelectableProc, nullptr};
        const u32 view = FrameCreate(frame, 0x20100, 1, UiCtlViewProc, &page, nullptr);
        FrameSubclass(view, UiCtlHighlightProc, 0);
        return 0;
    }
    case LIST_MSG_ADD: {
        const u32 *record = (const u32 *)data;
        CtlFrameListAddItem(ListFrames(frame), 0, record[0], VnUnlockHeroEntryProc, (void *)record);
        return 0;
    }
    case LIST_MSG_GET_DEF: {
        const u32 row = CtlFrameListGetItemFrameId(ListFrames(frame), (u32)(unsigned_ptr)data);
        // The id must belong to a row that was added. A missing row would leave the caller's
        // definition unfilled, so it is asserted.
        ASSERTMSG(row, "heroFrame");
        FrameSendMessage(row, ROW_MSG_GET_DEF, nullptr, out);
        return 0;
    }
    case LIST_MSG_SET_UNLOCKED: {
        const u32 row = CtlFrameListGetItemFrameId(ListFrames(frame), (u32)(unsigned_ptr)data);
        ASSERTMSG(row, "heroFrame");
        FrameSendMessage(row, ROW_MSG_UNLOCKED, nullptr, nullptr);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Child 1 is the view with the rows; notifications from the preview are dropped.
        if (n.childCode != 1) return 0;
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) FrameNotifyParent(frame, 7, n.value1, 0);
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            u32 code = 0;
            // When the selection moves from one hero to another, the old row's deselect may find
            // the new one already selected. Reporting 0 then would wipe the page's new selection,
            // so 0 is sent only if nothing is selected.
            if (!CtlFrameListGetSelection(ListFrames(frame), &code)) FrameNotifyParent(frame, 7, 0, 0);
        }
        // Row notifications come wrapped in a note, so value2 must be tested before its code is
        // read.
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2 && ((const CtlFrameListItemNote *)n.value2)->code == 8)
            FrameNotifyParent(frame, 6, 0, 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        const u32 preview = FrameGetChild(frame, 0), view = FrameGetChild(frame, 1);
        const FrameVec2 p = FrameMeasure(preview, {s.clientWidth, s.clientHeight});
        // The preview is shown if it takes no more than half the height. As it asks for up to 150,
        // it needs a list at least 300 high: at 320 it is shown and the rows get 170, at 250 it is
        // hidden and they get the full 250.
        const bool show = p.y * 2 <= s.clientHeight;
        FrameShow(preview, show);
        if (show) FrameSetPosition(preview, {0, 0}, {s.clientWidth, p.y});
        const f32 bottom = show ? p.y : 0;
        FrameSetPosition(view, {0, bottom}, {s.clientWidth, s.clientHeight - bottom});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The page

struct HeroPage {
    // The hero whose unlock was sent and not yet answered, 0 for none. While it is set, Refresh
    // keeps the Unlock button disabled.
    u32 m_pendingHero = 0;
    // Hero id last reported by the list; 0 means nothing is selected.
    u32 m_selection = 0;
    std::vector<u32> unlocked; // a bit per hero id
};

// An id beyond the end of the vector counts as locked, so an empty set needs no setup. Hero 37 is
// bit 5 of word 1.
bool IsUnlocked(const HeroPage &p, u32 hero) {
    return hero / 32 < p.unlocked.size() && (p.unlocked[hero / 32] >> (hero % 32) & 1);
}
void SetUnlocked(HeroPage *p, u32 hero) {
    // Grows just far enough for the id and fills with 0, so the new heroes in between stay locked:
    // hero 37 in an empty set gives two words.
    if (hero / 32 >= p->unlocked.size()) p->unlocked.resize(hero / 32 + 1, 0);
    p->unlocked[hero / 32] |= 1u << (hero % 32);
}

// With no selection the result is all zeros, including a cost of 0 that any number of points would
// cover, so callers test m_selection before trusting the price.
HeroDef SelectedDef(u32 page, const HeroPage &p) {
    HeroDef def{};
    if (p.m_selection)
        FrameSendMessage(FrameGetChild(page, PAGE_CHILD_LIST), LIST_MSG_GET_DEF, (void *)(unsigned_ptr)p.m_selection,
                         &def);
    return def;
}

// Derives the cost line and the Unlock button from the selection, the pending hero, the unlocked
// bits and the points. It has to be called after a change to any of these, because nothing else
// updates the button.
void Refresh(u32 page, const HeroPage &p) {
    const u32 cost = FrameGetChild(page, PAGE_CHILD_COST);
    const HeroDef def = SelectedDef(page, p);
    if (!p.m_selection) {
        FrameShow(cost, 0);
    } else {
        const bool unlocked = IsUnlocked(p, def.heroId);
        CtlTextSetCodedText(cost, unlocked ? TextEncode(TEXT_UNLOCKED_LINE, {TextParamCoded(10, HeroName(def.heroId))})
                                           : TextEncode(TEXT_COST_LINE, {TextParamNumber(1, def.cost)}));
        const u32 color = unlocked ? COLOR_GREY : Points() < def.cost ? COLOR_SHORT : UI_COLOR_TEXT;
        CtlTextSetColor(cost, &color);
        FrameShow(cost, 1);
    }
    // Four conditions must hold: a hero is selected, no answer is awaited, the hero is still
    // locked and the points reach the price. The test for a pending hero is what prevents a second
    // request.
    FrameEnable(FrameGetChild(page, PAGE_CHILD_UNLOCK),
                p.m_selection && !p.m_pendingHero && !IsUnlocked(p, def.heroId) && Points() >= def.cost);
}

// Kept apart from Refresh because it can rebuild the model; it runs on a change of selection and
// not on a change of points.
void RefreshPreview(u32 page, const HeroPage &p) {
    const u32 preview = FrameGetChild(FrameGetChild(page, PAGE_CHILD_LIST), 0);
    if (!p.m_selection) {
        FrameSendMessage(preview, PREVIEW_MSG_HIDE, nullptr, nullptr);
        return;
    }
    const HeroDef def = SelectedDef(page, p);
    FrameSendMessage(preview, PREVIEW_MSG_SHOW, (void *)&def, nullptr);
}

void SetPoints(u32 page) {
    CtlTextSetCodedText(FrameGetChild(page, PAGE_CHILD_POINTS), TextEncode(TEXT_POINTS, {TextParamNumber(1, Points())}));
}

void Create(u32 page, const VnTabDesc *desc) {
    // The page works for one service only, since its requests and the answers it accepts are tied
    // to that value.
    ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_UNLOCK_HERO,
              "createParam.service == CHAR_TRANSACTION_UNLOCK_HERO");
    for (u32 msg : {UI_MSG_CHAR_STAT_CHANGED, UI_MSG_TRANSACTION_STARTED, UI_MSG_UNLOCK_HERO_RESULT,
                    UI_MSG_TRANSACTION_DONE})
        FrameRegisterMessage(page, msg);
    FrameCreate(page, 0x100, PAGE_CHILD_HELP, CtlTextMlProc, (void *)TextEncodeId(TEXT_HELP), nullptr);
    const u32 points = FrameCreate(page, 0x100, PAGE_CHILD_POINTS, CtlTextProc, nullptr, nullptr);
    const u32 color = UI_COLOR_TEXT_SELECTED;
    CtlTextSetColor(points, &color);
    // Needs the points child to exist, as SetPoints finds it by its code.
    SetPoints(page);
    const u32 cost = FrameCreate(page, 0x100, PAGE_CHILD_COST, CtlTextProc, nullptr, nullptr);
    FrameSetLayer(cost, 1);
    FrameCreate(page, 0, PAGE_CHILD_LIST, VnUnlockHeroListProc, nullptr, nullptr);
    FrameCreate(page, 0x20100, PAGE_CHILD_UNLOCK, UiCtlBtnProc, (void *)TextEncodeId(TEXT_UNLOCK), nullptr);
    FrameCreate(page, 0x20100, PAGE_CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CANCEL), nullptr);
}

// Works inward from both ends: help and points lower top, the buttons and the cost line raise
// bottom, and the list gets the rest. With a height of 460, help 32, points 16, buttons 24 and
// cost 16, top ends at 380 and bottom at 64, so the list is 316 high.
void Layout(u32 page, f32 width, f32 height) {
    if (width <= 0 || height <= 0) return;
    const f32 h = 16;
    f32 top = height;
    const u32 help = FrameGetChild(page, PAGE_CHILD_HELP);
    const FrameVec2 helpSize = FrameMeasure(help, {width, 0});
    top -= helpSize.y;
    FrameSetPosition(help, {0, top}, {width, helpSize.y});
    top -= h;
    const u32 points = FrameGetChild(page, PAGE_CHILD_POINTS);
    const FrameVec2 pointsSize = FrameMeasure(points, {width, 0});
    top -= pointsSize.y;
    FrameSetPosition(points, {width - pointsSize.x, top}, pointsSize);
    top -= h;
    const u32 cancel = FrameGetChild(page, PAGE_CHILD_CANCEL), unlock = FrameGetChild(page, PAGE_CHILD_UNLOCK);
    FrameVec2 c = FrameMeasure(cancel, {0, 0}), u = FrameMeasure(unlock, {0, 0});
    // Buttons are at least 100 wide. In a page 420 wide, two at the minimum start at 320 for
    // Cancel and 220 for Unlock.
    c.x = c.x < 100 ? 100 : c.x;
    u.x = u.x < 100 ? 100 : u.x;
    FrameSetPosition(cancel, {width - c.x, 0}, c);
    FrameSetPosition(unlock, {width - c.x - u.x, 0}, u);
    f32 bottom = (c.y > u.y ? c.y : u.y) + h / 2;
    const u32 cost = FrameGetChild(page, PAGE_CHILD_COST);
    const FrameVec2 costSize = FrameMeasure(cost, {width, 0});
    FrameSetPosition(cost, {width - costSize.x, bottom}, costSize);
    bottom += costSize.y + h;
    FrameSetPosition(FrameGetChild(page, PAGE_CHILD_LIST), {0, bottom}, {width, top > bottom ? top - bottom : 0});
}

i32 PageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    HeroPage *p = VnInstance<HeroPage>(hdr);
    const u32 page = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        VnInstanceMake<HeroPage>(hdr);
        Create(page, (const VnTabDesc *)VnCreateParam(data));
        // p was read before the instance was made, so the instance is fetched again. The refresh
        // follows Create because it needs the children.
        Refresh(page, *VnInstance<HeroPage>(hdr));
        return 0;
    case FRAME_MSG_DESTROY: VnInstanceFree<HeroPage>(hdr); break;
    case VnPageSwitched: return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        Layout(page, s.clientWidth, s.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {420, 460}; return 0;
    }
    if (!p) return FrameDefProc(hdr, data, out);
    switch (hdr.msgId) {
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == PAGE_CHILD_LIST && n.notifyId == 7) {
            // The selection must be stored before the two refreshes, since both read it; a value
            // of 0 hides the cost line and the preview.
            p->m_selection = n.value1;
            Refresh(page, *p);
            RefreshPreview(page, *p);
        } else if (n.childCode == PAGE_CHILD_LIST && n.notifyId == 6) {
            // A double click goes through the button instead of sending the request here, so the
            // click branch stays the one place that starts an unlock.
            FrameSendMessage(FrameGetChild(page, PAGE_CHILD_UNLOCK), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        } else if (n.childCode == PAGE_CHILD_UNLOCK && n.notifyId == BTN_NOTIFY_CLICK) {
            ASSERTMSG(!p->m_pendingHero, "!m_pendingHero");
            ASSERTMSG(p->m_selection, "m_selection");
            // The hero is remembered apart from the selection, because the player may select
            // another one before the answer arrives.
            p->m_pendingHero = p->m_selection;
            // The top byte 0x0E marks the answer as a hero unlock and the id fills the low bits:
            // hero 5 is sent as 0x0E000005.
            VnChar().charCliSendDialogAnswer(0x0E000000 | p->m_selection);
            Refresh(page, *p);
        } else if (n.childCode == PAGE_CHILD_CANCEL && n.notifyId == BTN_NOTIFY_CLICK) {
            FrameNotifyParent(page, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        }
        return 0;
    }
    case UI_MSG_UNLOCK_HERO_RESULT: {
        const GameMsgHeroUnlock &m = *(const GameMsgHeroUnlock *)data;
        // A null records pointer ends the loop at once, whatever the count says.
        for (u32 i = 0; m.records && i < m.count; ++i) {
            const u32 *record = (const u32 *)&m.records[i];
            if (record[0] >= HEROES) {
                LogPrintfA(2, "Unlock heroes: hero %u skipped", record[0]);
                continue;
            }
            // The page's bit is set from the same record word that the row copies, so the two
            // agree from the start.
            if (record[8] & HERO_FLAG_UNLOCKED) SetUnlocked(p, record[0]);
            FrameSendMessage(FrameGetChild(page, PAGE_CHILD_LIST), LIST_MSG_ADD, (void *)record, nullptr);
        }
        return 0;
    }
    case UI_MSG_CHAR_STAT_CHANGED:
        if (*(const u32 *)data == STAT_REWARD_POINTS) {
            SetPoints(page);
            Refresh(page, *p);
        }
        return 0;
    case UI_MSG_TRANSACTION_DONE:
        // The result names the service and not the hero, so the pending id tells which one was
        // unlocked; without one the message is ignored.
        if (((const UiMsgValue *)data)->value == CHAR_TRANSACTION_UNLOCK_HERO && p->m_pendingHero) {
            SetUnlocked(p, p->m_pendingHero);
            FrameSendMessage(FrameGetChild(page, PAGE_CHILD_LIST), LIST_MSG_SET_UNLOCKED,
                             (void *)(unsigned_ptr)p->m_pendingHero, nullptr);
            // Cleared after its last use above and before Refresh, which would otherwise leave the
            // button disabled.
            p->m_pendingHero = 0;
            Refresh(page, *p);
        }
        return 0;
    case UI_MSG_TRANSACTION_STARTED: {
        const GameMsgPair &refusal = *(const GameMsgPair *)data;
        // Handled as a refusal of the pending request: the hero stays locked, the button is worked
        // out again and the error is shown. Other services' messages are left alone.
        if (refusal.a != CHAR_TRANSACTION_UNLOCK_HERO || !p->m_pendingHero) return 0;
        p->m_pendingHero = 0;
        Refresh(page, *p);
        VnShowRefusal(page, PAGE_CHILD_ERROR, refusal.a, refusal.b);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

} // namespace

// The outside name for the file-local PageProc. The item page has a PageProc of its own, so both
// must stay in their unnamed namespaces.
i32 VnUnlockHeroPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return PageProc(hdr, data, out);
}
