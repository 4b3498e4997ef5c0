// The craft page: a crafter's items, each made by a formula from gold, skill points and amounts of materials
// by element. Every row shows what one craft costs and whether the player can afford it; the detail lets the
// player choose how many and sends the materials to use, smallest stacks first. The page keeps the element
// cache of the carried materials while it exists.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/constitem.h"
#include "game/item/cli/itcliapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uierror.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr u32 U32_MAX = 0xFFFFFFFFu;
constexpr u32 STAT_SKILL_POINTS = 13;
constexpr u32 ITEM_FLAG_SINGLE = 0x2, ITEM_FLAG_STACKED = 0x80000;
// MAX_STACKED bounds the count Craft will send and still fits the single byte it travels in.
constexpr u32 MAX_STACKED = 250, MAX_SINGLE = 10;
constexpr u32 CARRIED_BAGS = 5; // bag slots 0-4
constexpr u32 FORMULA_CELLS = 4;
constexpr u32 BTN_NOTIFY_CLICK = 6;
constexpr u32 SOUND_DONE = 144760;
constexpr u32 ELEMENT_ART = 174201, SKILL_POINT_ART = 174202;

constexpr u32 TEXT_CRAFT = 972, TEXT_EXIT = 967, TEXT_HELP = 975, TEXT_GOLD = 1043, TEXT_TOO_MANY = 976,
              TEXT_COUNT = 4, TEXT_AMOUNT = 2506, TEXT_SHORT = 974, TEXT_ENOUGH = 973, TEXT_NO_NAME = 3,
              TEXT_SKILL_POINTS = 69952;
constexpr u32 COLOR_SHORT = 0xFFFC423B, COLOR_ENOUGH = 0xFFFFEAB8;
constexpr u32 COLOR_SKILL_SHORT = 0xFFFF0000, COLOR_SKILL_ENOUGH = 0xFFFFFFFF;

enum : u32 {
    CHILD_CRAFT = 0,
    CHILD_EXIT = 1,
    CHILD_LIST = 2,
    CHILD_GOLD = 3,
    CHILD_DETAIL = 4,
    CHILD_HELP = 5,
    CHILD_GOLD_LABEL = 6,
    CHILD_ERROR = 7,
};
// The craft element's children beyond the item element's.
enum : u32 {
    ELEMENT_CHILD_FORMULA = 4,
    ELEMENT_CHILD_GOLD = 5,
    ELEMENT_CHILD_QUANTITY = 6,
    ELEMENT_CHILD_SKILL_POINT = 7,
};
enum : u32 {
    CELL_CHILD_COUNT = 0,
    CELL_CHILD_IMAGE = 1,
};
enum : u32 {
    SKILL_CHILD_TEXT = 0,
    SKILL_CHILD_IMAGE = 1,
};
constexpr u32 STYLE_COUNTS = 0x1000, STYLE_TIPS = 0x2000;

// One list of pictures shared by all cells; it is loaded when the cell class is registered and
// closed when the class is unregistered, not with a cell.
HFrameImageList s_elementImageList = nullptr;
HFrameImageList s_skillPointImageList = nullptr;
// The craft pages that exist; the first creates the element cache, the last destroys it.
std::vector<u32> s_craftPages;

// Amounts are multiplied in 64 bits and cut here for the 32-bit messages: 3,000,000,000 times 2
// becomes 4,294,967,295 instead of wrapping to 1,705,032,704.
u32 Saturate(u64 value) {
    return value > U32_MAX ? U32_MAX : (u32)value;
}

HFrameImageList LoadImages(u32 art, FrameImageDims image, FrameImageDims sheet, u32 count) {
    wchar path[3];
    MakeArchiveFilePath(art, path);
    return FrameImageListCreateFromArt(17, 7, 18, image, sheet, path, count);
}

// What one craft of an item takes, with its entries merged by element: a formula that names an element twice
// needs both amounts from the same stacks.
struct Recipe {
    // Null unless a formula was found. It can be set although GetRecipe returned false, and
    // ShowCosts relies on that to show gold and skill points.
    const ConstItemFormula *formula = nullptr;
    u32 multiplier = 0;
    u32 elements = 0;
    // Just the first elements entries of both arrays are filled; perCraft[i] belongs to element[i]
    // and already includes the multiplier.
    u32 element[FORMULA_CELLS]{};
    u64 perCraft[FORMULA_CELLS]{};
};

// False for an item the page cannot craft: no formula, no multiplier, or an entry that needs nothing.
bool GetRecipe(u32 item, Recipe *r) {
    *r = Recipe{};
    // Item 0 takes the value that the next test rejects, so an empty element needs no test by the
    // caller.
    const u32 formula = item ? VnItems().itemCliGetFormula(item) : ITEM_FORMULAS;
    if (formula >= ITEM_FORMULAS) return false;
    r->formula = ConstItemGetFormula(formula);
    r->multiplier = VnItems().itemCliGetFormulaArg(item);
    const u32 entries = std::min(r->formula->count, FORMULA_CELLS);
    for (u32 i = 0; i < entries; ++i) {
        const ConstItemMaterial &m = r->formula->materials[i];
        // Widened before multiplying so that two 32-bit factors cannot overflow.
        const u64 amount = (u64)r->multiplier * m.amount;
        // MaxCount divides by these amounts, so a zero must never get into perCraft.
        if (!amount) return false;
        u32 at = 0;
        while (at < r->elements && r->element[at] != m.element) ++at;
        // With multiplier 2 and the entries 10 of element 5, 3 of element 7 and 1 of element 5,
        // this ends with two elements: 5 at 20 + 2 = 22 and 7 at 6. The search stops at the end
        // when the element is new, which adds a slot.
        if (at == r->elements) r->element[r->elements++] = m.element;
        r->perCraft[at] += amount;
    }
    return true;
}

bool UsesElement(const Recipe &r, u32 element) {
    // Looks no further than elements, since the unused slots hold 0 and would pass for element 0.
    for (u32 i = 0; i < r.elements; ++i)
        if (r.element[i] == element) return true;
    return false;
}

u32 SkillPoints() {
    // The stat is signed; a negative one cast as it is would become a huge number of points.
    const i32 points = VnChar().charCliStatGet(STAT_SKILL_POINTS);
    return points > 0 ? (u32)points : 0;
}

// How many of an item the player can craft now.
u32 MaxCount(u32 item) {
    Recipe r;
    if (!GetRecipe(item, &r)) return 0;
    // Starts without a limit and lets each cost that applies lower it. For a stacked item with
    // 1000 gold at 100 each, 5 skill points at 1 each and 250 of an element at 100 each, the
    // limits are 10, 5 and 2, so the answer is 2. A gold or skill cost of zero is skipped, which
    // also avoids dividing by it.
    u32 max = U32_MAX;
    if (r.formula->cost) max = VnItems().itemCliGetGold() / r.formula->cost;
    // The formula's flags field is used as the skill points one craft costs, here and in
    // ShowCosts.
    if (r.formula->flags) max = std::min(max, SkillPoints() / r.formula->flags);
    for (u32 i = 0; i < r.elements; ++i)
        max = (u32)std::min<u64>(max, VnElementCacheGetTotal(r.element[i]) / r.perCraft[i]);
    const UiItemData *data = VnItems().itemCliGetData(item);
    const u32 flags = data ? data->flags : 0;
    if (flags & ITEM_FLAG_SINGLE) return 1;
    return std::min(max, flags & ITEM_FLAG_STACKED ? MAX_STACKED : MAX_SINGLE);
}

FrameVec2 Measured(u32 frame, f32 width = 0) {
    return frame && FrameIsShown(frame) ? FrameMeasure(frame, {width, 0}) : FrameVec2{0, 0};
}

// Copies the text so that the pointer stays good as long as the caller's string is unchanged,
// however long the result of TextEncode lasts. Null becomes an empty text.
const wchar *Keep(std::u16string *keep, const wchar *text) {
    keep->assign(text ? text : u"");
    return keep->c_str();
}

void SetTipText(u32 frame, u32 styles, const wchar *text) {
    // The size is in bytes and includes the terminator: three letters make 4 characters, 8 bytes.
    FrameSetTip(frame, styles, UiTipTextProc, text, (StrLen(text) + 1) * (u32)sizeof(wchar));
}

// ---- The craft element

class CraftItem : public VnItem {
public:
    void Refresh(bool force) override {
        VnItem::Refresh(force);
        // The base sets the item before the element's own children exist.
        if (FrameGetChild(m_frame, ELEMENT_CHILD_FORMULA)) Update(force);
    }

    bool OnMessage(const FrameMsgHdr &hdr, void *data, void *out, i32 *result) override {
        *result = 0;
        switch (hdr.msgId) {
        case VN_ITEM_MSG_GET_QUANTITY:
            ASSERTMSG(out, "quantity");
            *(u32 *)out = Quantity();
            return true;
        case VN_CRAFT_ITEM_MSG_ELEMENT_CHANGED: {
            const u32 element = (u32)(unsigned_ptr)data;
            Recipe r;
            // GetRecipe has to come first in the test because it fills r for UsesElement.
            // VN_CRAFT_ELEMENT_ANY skips both, for changes whose element is not known.
            if (m_itemId &&
                (element == VN_CRAFT_ELEMENT_ANY || (GetRecipe(m_itemId, &r) && UsesElement(r, element))))
                Update(false);
            return true;
        }
        case UI_MSG_CHAR_STAT_CHANGED:
            if (m_itemId && data && *(const u32 *)data == STAT_SKILL_POINTS) Update(false);
            return true;
        case UI_MSG_GOLD_CHARACTER_CHANGED:
            if (m_itemId && m_detail) Update(false);
            return true;
        case FRAME_MSG_NOTIFY: {
            const FrameNotifyData &n = *(const FrameNotifyData *)data;
            if (n.childCode != ELEMENT_CHILD_QUANTITY || n.notifyId != VN_QUANTITY_NOTIFY_CHANGED)
                return false;
            // Just the shown costs follow the number chosen; what can be crafted does not depend
            // on it, so Update is not needed. A value of 0 is priced as 1.
            ShowCosts(n.value1 ? n.value1 : 1);
            return true;
        }
        case FRAME_MSG_SIZE: Layout(*(const FrameMsgSize *)data); return true;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
            *m.size = {m.availWidth, m_detail ? DETAIL_HEIGHT : RowHeight(m.availWidth)};
            return true;
        }
        }
        return false;
    }

    u32 Quantity() const {
        if (!m_detail) return 1;
        const u32 value = VnQuantityGetValue(FrameGetChild(m_frame, ELEMENT_CHILD_QUANTITY));
        return value ? value : 1;
    }

    // Recomputes how many can be made, then the costs, then the craftable state, which it passes
    // on when it changed. With force the quantity goes back to 1 and the state is passed on even
    // if it is the same; without it the number already chosen is read back.
    void Update(bool force) {
        const u32 max = MaxCount(m_itemId);
        Recipe r;
        if (force && m_itemId && !GetRecipe(m_itemId, &r))
            LogPrintfA(2, "Craft page: item %u has no usable formula", m_itemId);
        u32 quantity = 1;
        if (m_detail) {
            const u32 control = FrameGetChild(m_frame, ELEMENT_CHILD_QUANTITY);
            VnQuantitySetMax(control, max);
            FrameShow(control, max > 1);
            if (force)
                VnQuantitySetValue(control, 1);
            else
                quantity = Quantity();
        }
        ShowCosts(quantity);
        const u32 craftable = max != 0;
        // Skips the redraw and the notice when the amounts changed but the answer to whether one
        // can be made did not.
        if (!force && craftable == m_craftable) return;
        m_craftable = craftable;
        if (const u32 image = FrameGetChild(m_frame, VN_ITEM_CHILD_IMAGE)) FrameInvalidate(image);
        // The page sets its Craft button from this. It also turns the button off by itself on a
        // deselection, so a forced update has to report even an unchanged state.
        if (m_detail) FrameNotifyParent(m_frame, VN_CRAFT_ITEM_NOTIFY_CRAFTABLE, craftable, 0);
    }

    void ShowCosts(u32 quantity) {
        Recipe r;
        // A recipe can be unusable and still have a formula: gold and skill points are then shown,
        // while the material cells are hidden by passing a null formula.
        const bool usable = GetRecipe(m_itemId, &r);
        const u32 goldCost = r.formula ? r.formula->cost : 0, skillCost = r.formula ? r.formula->flags : 0;
        // The amount travels in the pointer argument itself, so it is cut to 32 bits; 250 crafts
        // at 100 gold send 25,000.
        FrameSendMessage(FrameGetChild(m_frame, ELEMENT_CHILD_GOLD), GM_GOLD_MSG_SET_AMOUNT,
                         (void *)(unsigned_ptr)Saturate((u64)goldCost * quantity), nullptr);
        const u32 skill = FrameGetChild(m_frame, ELEMENT_CHILD_SKILL_POINT);
        FrameShow(skill, skillCost != 0);
        if (skillCost)
            FrameSendMessage(skill, VN_CRAFT_COST_MSG_SET,
                             (void *)(unsigned_ptr)Saturate((u64)skillCost * quantity), nullptr);
        const VnCraftFormulaShow show{usable ? r.formula : nullptr, r.multiplier, quantity};
        FrameSendMessage(FrameGetChild(m_frame, ELEMENT_CHILD_FORMULA), VN_CRAFT_COST_MSG_SET, (void *)&show,
                         nullptr);
        FrameInvalidatePosition(m_frame);
    }

    // At least two lines, and one more than the wrapped name: with 12 to a line, a name of two
    // lines gives max(24, 36) = 36. The name is measured at half the width because the costs take
    // up the right side.
    f32 RowHeight(f32 width) const {
        const f32 line = FrameGetTextHeight(m_frame);
        const f32 name = Measured(FrameGetChild(m_frame, VN_ITEM_CHILD_NAME), width / 2).y;
        return std::max(2 * line, name + line);
    }

    void Layout(const FrameMsgSize &s) {
        const f32 w = s.clientWidth, h = s.clientHeight;
        if (w <= 0 || h <= 0) return;
        const u32 f = m_frame;
        const f32 line = FrameGetTextHeight(f);
        const u32 gold = FrameGetChild(f, ELEMENT_CHILD_GOLD),
                  formula = FrameGetChild(f, ELEMENT_CHILD_FORMULA),
                  skill = FrameGetChild(f, ELEMENT_CHILD_SKILL_POINT),
                  image = FrameGetChild(f, VN_ITEM_CHILD_IMAGE), name = FrameGetChild(f, VN_ITEM_CHILD_NAME);
        const FrameVec2 fs = Measured(formula), ss = Measured(skill);
        if (!m_detail) {
            if (const u32 selection = FrameGetChild(f, VN_ITEM_CHILD_SELECTION))
                FrameSetPosition(selection, {2, 2}, {std::max(0.0f, w - 4), std::max(0.0f, h - 4)});
            // A row fills from the right: gold, formula, skill points, and the name gets the rest.
            // In a row 400 wide with 12 to a line, a formula of 60 and a skill cost of 30, right
            // goes 318, 252, 222, and the name runs from 28 for 190.
            f32 right = w - 2 - GOLD_WIDTH;
            FrameSetPosition(gold, {right, (h - GOLD_HEIGHT) / 2}, {GOLD_WIDTH, GOLD_HEIGHT});
            right -= line / 2 + fs.x;
            FrameSetPosition(formula, {right, (h - fs.y) / 2}, fs);
            if (ss.x) {
                right -= ss.x;
                FrameSetPosition(skill, {right, (h - ss.y) / 2}, ss);
            }
            FrameSetPosition(image, {4, (h - ROW_IMAGE_HEIGHT) / 2}, {ROW_IMAGE_WIDTH, ROW_IMAGE_HEIGHT});
            const f32 left = 4 + ROW_IMAGE_WIDTH + 4;
            FrameSetPosition(name, {left, 2}, {std::max(0.0f, right - 4 - left), std::max(0.0f, h - 4)});
            return;
        }
        // The costs along the lower edge with the quantity at the left; the item's image and name above,
        // the description below the name.
        const f32 band = std::max({QUANTITY_COLUMN, fs.y, ss.y, GOLD_HEIGHT});
        // y grows upward, so the band of costs begins at 0. It is at least 48 high, and at that
        // height the quantity sits at (48 - 32) / 2 = 8.
        FrameSetPosition(FrameGetChild(f, ELEMENT_CHILD_QUANTITY), {0, (band - QUANTITY_HEIGHT) / 2},
                         {QUANTITY_WIDTH, QUANTITY_HEIGHT});
        f32 right = w - GOLD_WIDTH;
        FrameSetPosition(gold, {right, (band - GOLD_HEIGHT) / 2}, {GOLD_WIDTH, GOLD_HEIGHT});
        right -= line / 2 + fs.x;
        FrameSetPosition(formula, {right, (band - fs.y) / 2}, fs);
        if (ss.x) FrameSetPosition(skill, {right - ss.x - line / 2, (band - ss.y) / 2}, ss);
        FrameSetPosition(image, {0, h - DETAIL_IMAGE_HEIGHT}, {DETAIL_IMAGE_WIDTH, DETAIL_IMAGE_HEIGHT});
        const f32 left = DETAIL_IMAGE_WIDTH + 4, nameHeight = 2 * line;
        FrameSetPosition(name, {left, h - nameHeight}, {std::max(0.0f, w - left), nameHeight});
        if (const u32 desc = FrameGetChild(f, VN_ITEM_CHILD_DESC)) {
            // In a detail 155 high with a band of 48 and 12 to a line, top is 155 - 48 - 2 = 105
            // and bottom 50, so the description gets 55. The clamps keep its size from going
            // negative in a smaller frame.
            const f32 top = h - std::max(nameHeight, DETAIL_IMAGE_HEIGHT) - 2, bottom = band + 2;
            FrameSetPosition(desc, {left, bottom}, {std::max(0.0f, w - left), std::max(0.0f, top - bottom)});
        }
    }

    static constexpr f32 GOLD_WIDTH = 80, GOLD_HEIGHT = 14, ROW_IMAGE_WIDTH = 20, ROW_IMAGE_HEIGHT = 24;
    static constexpr f32 DETAIL_HEIGHT = 155, DETAIL_IMAGE_WIDTH = 39, DETAIL_IMAGE_HEIGHT = 48;
    static constexpr f32 QUANTITY_WIDTH = 76, QUANTITY_HEIGHT = 32, QUANTITY_COLUMN = 48;

    // Last state Update settled on, 0 or 1, kept so that the next call can tell a change.
    u32 m_craftable = 0;
};

// Runs after the base element has been created. The formula child is also the sign by which
// Refresh knows that the element's own children exist.
void BuildCraftElement(u32 frame) {
    FrameRegisterMessage(frame, UI_MSG_GOLD_CHARACTER_CHANGED);
    FrameRegisterMessage(frame, UI_MSG_CHAR_STAT_CHANGED);
    FrameCreate(frame, 0x20300, ELEMENT_CHILD_GOLD, GmGoldProc, nullptr, u"Gold");
    FrameCreate(frame, 0x3300, ELEMENT_CHILD_FORMULA, VnCraftFormulaProc, nullptr, u"Formula");
    FrameCreate(frame, 0x301, ELEMENT_CHILD_SKILL_POINT, VnSkillPointCostProc, nullptr, u"SkillPoint");
    if (FrameTestStyles(frame, VN_ITEM_STYLE_DETAIL))
        FrameCreate(frame, 0x301, ELEMENT_CHILD_QUANTITY, VnQuantityProc, nullptr, u"QuantityEdit");
}

// ---- The page

struct CraftPage {
    u32 frame = 0;
    // Carries FLAG_TRANSACTION_ISSUED from Craft to VnOutcomeHandle, which gets its address.
    u32 m_flags = 0;
};
const VnOutcome s_craftOutcome{CHAR_TRANSACTION_CRAFT, CHILD_ERROR, SOUND_DONE};

u32 Child(u32 frame, u32 code) {
    return FrameGetChild(frame, code);
}

// Tells the detail and every row of every craft page that an element's total changed.
void BroadcastElement(u32 element) {
    // Visits all pages, not just the one that had the message, because the shared cache reports a
    // change once and the other pages will see none.
    for (u32 page : s_craftPages) {
        FrameSendMessage(Child(page, CHILD_DETAIL), VN_CRAFT_ITEM_MSG_ELEMENT_CHANGED,
                         (void *)(unsigned_ptr)element, nullptr);
        const u32 list = CtlViewGetPage(Child(page, CHILD_LIST));
        u32 row = 0, code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &row, &code);
        while (row) {
            FrameSendMessage(row, VN_CRAFT_ITEM_MSG_ELEMENT_CHANGED, (void *)(unsigned_ptr)element, nullptr);
            // code is both the place to go on from and the output, so its value is copied before
            // the call.
            const u32 sibling = code;
            row = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, sibling, &row, &code);
        }
    }
}

// The cache must exist before the rows are added, because they ask it for totals when they
// refresh. The page enters the list at once, so a second page finds it filled and shares the
// cache.
void Create(u32 page, CraftPage *p, const VnTabDesc *desc) {
    ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_CRAFT,
              "createParam.service == CHAR_TRANSACTION_CRAFT");
    p->frame = page;
    if (s_craftPages.empty()) VnElementCacheCreate();
    s_craftPages.push_back(page);
    VnOutcomeSubscribe(page);
    for (u32 msg : {UI_MSG_BAG_CHANGED, UI_MSG_ITEM_MOVED, UI_MSG_ITEM_CHANGED})
        FrameRegisterMessage(page, msg);
    FrameCreate(page, 0x20002, CHILD_CRAFT, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CRAFT), u"BtnCraft");
    FrameCreate(page, 0x20000, CHILD_EXIT, UiCtlBtnProc, (void *)TextEncodeId(TEXT_EXIT), u"BtnExit");
    CtlViewFrameDesc list{0x18000, CtlFrameListSelectableProc, nullptr};
    const u32 view = FrameCreate(page, 0x20000, CHILD_LIST, UiCtlViewProc, &list, u"ListItems");
    FrameSubclass(view, UiCtlHighlightProc, 0);
    FrameCreate(page, 0xC000, CHILD_GOLD, GmGoldProc, nullptr, u"GoldInv");
    const u32 detail = FrameCreate(page, 0x1001, CHILD_DETAIL, VnCraftItemProc, nullptr, u"Detail");
    FrameCreate(page, 0x40000, CHILD_HELP, CtlTextProc, (void *)TextEncodeId(TEXT_HELP), u"TxtHelp");
    const u32 label = FrameCreate(page, 0x10000, CHILD_GOLD_LABEL, CtlTextProc,
                                  (void *)TextEncodeId(TEXT_GOLD), u"TxtGold");
    const u32 color = UI_COLOR_TEXT_SELECTED;
    CtlTextSetColor(label, &color);
    FrameApplyForm(page, u"VnCraft");
    // Nothing is selected yet: the detail is hidden and the button off until a selection makes the
    // detail report a craftable item.
    FrameShow(detail, 0);
    FrameEnable(Child(page, CHILD_CRAFT), 0);
    const u32 listFrame = CtlViewGetPage(view);
    for (u32 i = 0; desc->buy.ids && i < desc->buy.count; ++i) {
        u32 record = desc->buy.ids[i];
        // Rows are keyed by item id and looked up by it on selection; ids of 0 are skipped.
        if (!record || CtlFrameListGetItemFrameId(listFrame, record))
            continue; // a repeat keeps its first row
        CtlFrameListAddItem(listFrame, 0, record, VnCraftItemProc, &record);
    }
}

void Destroy(CraftPage *p) {
    auto it = std::find(s_craftPages.begin(), s_craftPages.end(), p->frame);
    // A page that never entered the list must not bring down the cache others still use.
    if (it == s_craftPages.end()) return;
    s_craftPages.erase(it);
    if (s_craftPages.empty()) VnElementCacheDestroy();
}

// Gathers stacks for the materials of the item in the detail and sends one request. Whole stacks
// are named without amounts, and the quantity tells how many to make.
void Craft(CraftPage *p) {
    const u32 detail = Child(p->frame, CHILD_DETAIL);
    u32 item = 0, quantity = 0;
    FrameSendMessage(detail, VnItemGetItemId, nullptr, &item);
    ASSERTMSG(item, "itemId");
    FrameSendMessage(detail, VN_ITEM_MSG_GET_QUANTITY, nullptr, &quantity);
    Recipe r;
    // The button is disabled for an item the page cannot craft; nothing goes out for one all the same.
    if (!GetRecipe(item, &r) || !quantity || quantity > MAX_STACKED) {
        LogPrintfA(2, "Craft page: item %u cannot be crafted", item);
        return;
    }
    const u64 gold = (u64)quantity * r.formula->cost;
    u32 given[VN_TRANSACT_ITEM_MAX];
    u32 count = 0;
    for (u32 i = 0; i < r.elements; ++i) {
        const u64 needed = r.perCraft[i] * quantity;
        u64 taken = 0;
        i32 cursor = 0;
        // Making 3 at 100 each needs 300: stacks of 50, 80 and 250 bring taken to 50, 130 and 380,
        // and all three are named. The surplus is not trimmed here because the stacks go without
        // amounts.
        while (taken < needed) {
            const u32 stack = VnElementCacheNextItem(r.element[i], &cursor);
            if (!stack) break;
            taken += VnItems().itemCliGetQuantity(stack);
            // Tested before the write below, so given never overflows; a request that would need
            // more is dropped as a whole.
            if (count == VN_TRANSACT_ITEM_MAX) {
                // More stacks than a transaction carries.
                if (const u32 old = Child(p->frame, CHILD_ERROR)) FrameDestroy(old);
                UiErrorShowText(p->frame, CHILD_ERROR, TextEncodeId(TEXT_TOO_MANY), 0, 0);
                return;
            }
            given[count++] = stack;
        }
    }
    // One item is asked for, so one count goes along; it is at most MAX_STACKED here and fits a
    // byte.
    const u8 quantities[1] = {(u8)quantity};
    VnChar().charCliTransactItems(CHAR_TRANSACTION_CRAFT, Saturate(gold), count, given, nullptr, 0, 1, &item,
                                  quantities);
    p->m_flags |= FLAG_TRANSACTION_ISSUED;
}

void OnNotify(CraftPage *p, const FrameNotifyData &n) {
    const u32 page = p->frame;
    switch (n.childCode) {
    case CHILD_CRAFT:
        if (n.notifyId == BTN_NOTIFY_CLICK) Craft(p);
        break;
    case CHILD_EXIT:
        if (n.notifyId == BTN_NOTIFY_CLICK) FrameNotifyParent(page, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        break;
    case CHILD_LIST: {
        const u32 detail = Child(page, CHILD_DETAIL);
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            const u32 row = CtlFrameListGetItemFrameId(CtlViewGetPage(n.childId), n.value1);
            u32 info = 0;
            if (row) FrameSendMessage(row, VnItemGetInfo, nullptr, &info);
            FrameSendMessage(detail, VnItemSetInfo, &info, nullptr);
            FrameShow(detail, 1);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            FrameSendMessage(detail, VnItemClear, nullptr, nullptr);
            FrameShow(detail, 0);
            // Clearing the detail leaves nothing to craft, so the button is turned off here rather
            // than waiting for a notice.
            FrameEnable(Child(page, CHILD_CRAFT), 0);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2) {
            const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
            // Goes through the button, so a row and the button end in the same call to Craft.
            if (note.code == VN_ITEM_NOTIFY_ACTIVATE)
                FrameSendMessage(Child(page, CHILD_CRAFT), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        }
        break;
    }
    case CHILD_DETAIL:
        if (n.notifyId == VN_CRAFT_ITEM_NOTIFY_CRAFTABLE) FrameEnable(Child(page, CHILD_CRAFT), n.value1);
        break;
    }
}

// The cache follows the carried bags; a change reaches the rows once, whichever page saw it first.
void OnMaterial(u32 msgId, const u32 *words) {
    // Works on the shared cache, not on one page. With two pages open both get the message: the
    // first call changes the cache and broadcasts, the second finds changed at 0 and does nothing.
    // The element defaults to VN_CRAFT_ELEMENT_ANY, which makes rows recompute without comparing
    // elements.
    u32 item = 0, changed = 0, element = VN_CRAFT_ELEMENT_ANY;
    switch (msgId) {
    case UI_MSG_BAG_CHANGED: // {inventory, item, bag slot, slot}
        // Items in other slots, from 5 up, stay out of the cache.
        if (words[2] >= CARRIED_BAGS) return;
        item = words[1];
        changed = VnElementCacheAddItem(item);
        break;
    case UI_MSG_ITEM_MOVED: // {inventory, item, bag slot, slot}: the item left a bag
        if (words[2] >= CARRIED_BAGS) return;
        item = words[1];
        changed = VnElementCacheRemoveItem(item);
        break;
    case UI_MSG_ITEM_CHANGED:
        item = words[0];
        changed = VnElementCacheUpdateItem(item);
        break;
    }
    // A stack that left may be gone from the client with its element: every row looks again.
    if (changed && msgId != UI_MSG_ITEM_MOVED) element = VnItems().itemCliGetElement(item);
    if (changed) BroadcastElement(element);
}

// ---- The formula display and its cells

struct Cell {
    u32 frame = 0;
    bool counts = false;
};

// Turns an element into its picture's index, which is the same number but for 38 and 40, whose
// pictures are exchanged. Values from VN_CRAFT_ELEMENT_ANY up have no picture and give -1, on
// which CellSet hides the image.
i32 CellImage(u32 element) {
    if (element == 38) return 40;
    if (element == 40) return 38;
    return element < VN_CRAFT_ELEMENT_ANY ? (i32)element : -1;
}

void CellSet(Cell *c, const VnCraftCellShow &show) {
    const u32 image = FrameGetChild(c->frame, CELL_CHILD_IMAGE);
    const i32 index = CellImage(show.element);
    FrameShow(image, index >= 0);
    if (index >= 0)
        FrameSendMessage(image, CTL_IMAGELIST_MSG_SET_INDEX, (void *)(unsigned_ptr)index, nullptr);
    const bool short_ = show.available < show.needed;
    if (const u32 count = FrameGetChild(c->frame, CELL_CHILD_COUNT)) {
        CtlTextSetCodedText(count, TextEncode(TEXT_COUNT, {TextParamNumber(1, show.needed)}));
        const u32 color = short_ ? COLOR_SHORT : COLOR_ENOUGH;
        CtlTextSetColor(count, &color);
    }
    if (FrameTestStyles(c->frame, STYLE_TIPS)) {
        const TextCoded *name = ItemCliGetElementName(show.element);
        // Kept in a string of its own because it becomes a parameter of a second TextEncode below.
        std::u16string label;
        Keep(&label, TextEncode(TEXT_AMOUNT, {TextParamCoded(10, name ? name : TextEncodeId(TEXT_NO_NAME)),
                                              TextParamNumber(1, show.needed)}));
        // Needing 300 with 120 at hand reads as short by 180. The subtraction is done just in the
        // short case, where it cannot wrap; equal amounts are enough.
        const wchar *tip = short_ ? TextEncode(TEXT_SHORT, {TextParamCoded(10, label.c_str()),
                                                            TextParamNumber(1, show.needed - show.available)})
                                  : TextEncode(TEXT_ENOUGH, {TextParamCoded(10, label.c_str())});
        SetTipText(c->frame, 0, tip);
    }
    FrameInvalidatePosition(c->frame);
}

FrameVec2 CellTextSize(u32 frame) {
    return Measured(FrameGetChild(frame, CELL_CHILD_COUNT));
}

} // namespace

i32 VnCraftElementImage(u32 element) {
    return CellImage(element);
}

i32 VnCraftElementCellProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Cell *c = VnInstance<Cell>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // Loaded once for the class, so it is there before the first cell's create message uses
        // it.
        ASSERTMSG(!s_elementImageList, "!s_elementImageList");
        s_elementImageList = LoadImages(ELEMENT_ART, {16, 16}, {128, 128}, VN_CRAFT_ELEMENT_ANY);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_elementImageList);
        s_elementImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        c = VnInstanceMake<Cell>(hdr);
        c->frame = hdr.frameId;
        c->counts = FrameTestStyles(hdr.frameId, STYLE_COUNTS);
        if (c->counts) {
            const u32 count =
                FrameCreate(hdr.frameId, 0x20300, CELL_CHILD_COUNT, CtlTextProc, nullptr, nullptr);
            // The tip hangs on the cell's frame, so the count gives up the mouse and the cell
            // takes it below when it has tips.
            FrameSetMouseFlags(count, 0, FRAME_MOUSE_DEFAULT);
        }
        const CtlImageListImage image{s_elementImageList, 0};
        FrameCreate(hdr.frameId, 0x300, CELL_CHILD_IMAGE, CtlImageListProc, (void *)&image, nullptr);
        if (FrameTestStyles(hdr.frameId, STYLE_TIPS)) {
            FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DEFAULT, 0);
            FrameSetTipPlacement(hdr.frameId, 10, 3, {0, 0});
        } else {
            FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_DEFAULT);
        }
        return 0;
    }
    case FRAME_MSG_DESTROY: VnInstanceFree<Cell>(hdr); break;
    case VN_CRAFT_COST_MSG_SET:
        if (c && data) CellSet(c, *(const VnCraftCellShow *)data);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        // The picture is a square of at most 16 at the right edge; the text gets what is left of
        // it, less a gap of 1.
        const f32 side = std::min(s.clientHeight, 16.0f);
        const f32 textWidth = std::max(0.0f, s.clientWidth - side);
        FrameSetPosition(FrameGetChild(hdr.frameId, CELL_CHILD_IMAGE),
                         {textWidth, (s.clientHeight - side) / 2}, {side, side});
        if (const u32 count = FrameGetChild(hdr.frameId, CELL_CHILD_COUNT))
            FrameSetPosition(count, {0, 0}, {std::max(0.0f, textWidth - 1), s.clientHeight});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // A text 20 wide gives 20 + 1 + 16 = 37; with no text the gap goes too and the cell is 16
        // wide.
        const FrameVec2 text = CellTextSize(hdr.frameId);
        *((const FrameMsgMeasure *)data)->size = {text.x + (text.x ? 1 : 0) + 16, std::max(text.y, 16.0f)};
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnCraftFormulaProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 styles = 0x301 | (FrameTestStyles(hdr.frameId, STYLE_COUNTS) ? STYLE_COUNTS : 0) |
                           (FrameTestStyles(hdr.frameId, STYLE_TIPS) ? STYLE_TIPS : 0);
        // Made once with their index as child code and hidden until a formula needs them; later
        // formulas reuse them.
        for (u32 i = 0; i < FORMULA_CELLS; ++i)
            FrameShow(FrameCreate(hdr.frameId, styles, i, VnCraftElementCellProc, nullptr, nullptr), 0);
        FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_DEFAULT);
        return 0;
    }
    case VN_CRAFT_COST_MSG_SET: {
        const VnCraftFormulaShow &show = *(const VnCraftFormulaShow *)data;
        const u32 entries = show.formula ? std::min(show.formula->count, FORMULA_CELLS) : 0;
        for (u32 i = 0; i < FORMULA_CELLS; ++i) {
            const u32 cell = FrameGetChild(hdr.frameId, i);
            FrameShow(cell, i < entries);
            if (i >= entries) continue;
            // Entry i goes to cell i as the formula lists it; the merging done in GetRecipe is not
            // repeated here.
            const ConstItemMaterial &m = show.formula->materials[i];
            const VnCraftCellShow cellShow{m.element,
                                           Saturate((u64)m.amount * show.multiplier * show.quantity),
                                           VnElementCacheGetTotal(m.element)};
            FrameSendMessage(cell, VN_CRAFT_COST_MSG_SET, (void *)&cellShow, nullptr);
        }
        FrameInvalidatePosition(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        f32 right = s.clientWidth;
        // From the last cell to the first, so that they stand in formula order against the right
        // edge. The decrement in the test ends the loop at 0 before the unsigned index is used
        // again.
        for (u32 i = FORMULA_CELLS; i-- > 0;) {
            const u32 cell = FrameGetChild(hdr.frameId, i);
            const FrameVec2 size = Measured(cell);
            if (!size.x) continue;
            right -= size.x;
            FrameSetPosition(cell, {right, (s.clientHeight - size.y) / 2}, size);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        FrameVec2 total{0, 0};
        for (u32 i = 0; i < FORMULA_CELLS; ++i) {
            const FrameVec2 size = Measured(FrameGetChild(hdr.frameId, i));
            total.x += size.x;
            total.y = std::max(total.y, size.y);
        }
        *((const FrameMsgMeasure *)data)->size = total;
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnSkillPointCostProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_skillPointImageList, "!s_skillPointImageList");
        s_skillPointImageList = LoadImages(SKILL_POINT_ART, {16, 16}, {16, 16}, 1);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_skillPointImageList);
        s_skillPointImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        const u32 text = FrameCreate(hdr.frameId, 0x300, SKILL_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_DEFAULT);
        const CtlImageListImage image{s_skillPointImageList, 0};
        FrameCreate(hdr.frameId, 0x300, SKILL_CHILD_IMAGE, CtlImageListProc, (void *)&image, nullptr);
        FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DEFAULT, 0);
        return 0;
    }
    case VN_CRAFT_COST_MSG_SET: {
        // data is the cost itself, not a pointer to it.
        const u32 cost = (u32)(unsigned_ptr)data, available = SkillPoints();
        const u32 text = FrameGetChild(hdr.frameId, SKILL_CHILD_TEXT);
        CtlTextMlSetCodedText(text, TextEncode(TEXT_COUNT, {TextParamNumber(1, cost)}));
        const bool short_ = cost > available;
        const u32 color = short_ ? COLOR_SKILL_SHORT : COLOR_SKILL_ENOUGH;
        FrameSendMessage(text, CTLTEXTML_MSG_SET_COLOR, (void *)&color, nullptr);
        std::u16string label;
        Keep(&label, TextEncode(TEXT_AMOUNT, {TextParamNumber(1, cost),
                                              TextParamCoded(10, TextEncodeId(TEXT_SKILL_POINTS))}));
        const wchar *tip = short_ ? TextEncode(TEXT_SHORT, {TextParamCoded(10, label.c_str()),
                                                            TextParamNumber(1, cost - available)})
                                  : TextEncode(TEXT_ENOUGH, {TextParamCoded(10, label.c_str())});
        SetTipText(hdr.frameId, UI_TIP_STYLE_NARROW, tip);
        FrameInvalidatePosition(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        const f32 side = std::min(s.clientHeight, 16.0f);
        const f32 textWidth = std::max(0.0f, s.clientWidth - side);
        FrameSetPosition(FrameGetChild(hdr.frameId, SKILL_CHILD_IMAGE),
                         {textWidth, (s.clientHeight - side) / 2}, {side, side});
        FrameSetPosition(FrameGetChild(hdr.frameId, SKILL_CHILD_TEXT), {0, 0}, {textWidth, s.clientHeight});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The 17 added below is the picture's 16 and a gap of 1, kept even when the text is empty.
        const FrameVec2 text = Measured(FrameGetChild(hdr.frameId, SKILL_CHILD_TEXT));
        *((const FrameMsgMeasure *)data)->size = {text.x + 17, std::max(text.y, 16.0f)};
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnCraftItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The base handles create first and may refresh before the element's own children exist;
    // CraftItem::Refresh skips its part then, and the call below makes up for it once they do.
    const i32 result = VnItemDispatch(
        hdr, data, out, []() -> VnItem * { return new CraftItem; }, nullptr, nullptr);
    if (hdr.msgId == FRAME_MSG_CREATE) {
        BuildCraftElement(hdr.frameId);
        if (VnItem *item = VnInstance<VnItem>(hdr); item && item->m_itemId) item->Refresh(true);
    }
    return result;
}

i32 VnCraftPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    CraftPage *p = VnInstance<CraftPage>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr.frameId, VnInstanceMake<CraftPage>(hdr), (const VnTabDesc *)VnCreateParam(data));
        return 0;
    case FRAME_MSG_DESTROY:
        // Has to come before the instance is freed, since Destroy finds the page by p->frame.
        if (p) Destroy(p);
        VnInstanceFree<CraftPage>(hdr);
        break;
    case FRAME_MSG_NOTIFY:
        if (p) OnNotify(p, *(const FrameNotifyData *)data);
        return 0;
    case VnPageSwitched: return 0;
    case UI_MSG_BAG_CHANGED:
    case UI_MSG_ITEM_MOVED:
    case UI_MSG_ITEM_CHANGED:
        if (p && data) OnMaterial(hdr.msgId, (const u32 *)data);
        return 0;
    default:
        // The messages subscribed through VnOutcomeSubscribe arrive here; what VnOutcomeHandle
        // does not claim goes to the default handler.
        if (p && VnOutcomeHandle(hdr.frameId, s_craftOutcome, &p->m_flags, hdr.msgId, data)) return 0;
    }
    return FrameDefProc(hdr, data, out);
}
