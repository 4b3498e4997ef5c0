// The skill list's sort methods (grouping strategies) and the menu buttons of its top row.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "game/const/constchapter.h"
#include "game/const/constskill.h"
#include "game/const/consttitle.h"
#include "game/const/programmer/constchar.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmskhelpers.h"
#include "game/ui/uiart.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

namespace {

// Maps a skill to a group key, sort key, title and entry comparison for a chosen sort method, and
// runs the drop menus that offer list settings. GmCtlSkListGetGroupingStrategy hands out a
// strategy function from a table. On the menu side, a mode message makes SkListMenu look up its
// item in the static tables and refresh its button; a later fill request adds that mode's entries,
// and a choice updates the button, then notifies the parent. GmCtlSkListMenuItemProc draws both
// button and entries from image lists shared by the whole class, which must be registered before
// anything is drawn.
constexpr u32 TEXT_NONE = 100298;
constexpr u32 TEXT_DISABLED_FILTER = 58762;
constexpr u32 TEXT_EMPTY = 3;
constexpr u32 PARAM_NUMBER = 1, PARAM_NESTED = 10;
constexpr u32 SKILLFLAG_TYPE_BIT = 1u << 23;

// The result is dereferenced at once, so the id must be one that ConstSkillGet can resolve.
const ConstSkill &Row(u32 skillId) {
    return *ConstSkillGet(skillId);
}

// Each output of a strategy is optional; a caller that needs just the group key can pass null for
// the rest.
void Put(u32 *out, u32 value) {
    if (out) *out = value;
}

// ---- Strategies, one per sort method.

void ByAttribute(u32 skillId, u32, u32 *key, u32 *sortKey, const TextCoded **title, CtlFrameListSortHandler *compare) {
    // The sort key ranks three bands: skills with a real attribute get 0, those tied to a title
    // get 1, and the remainder get 2. Groups within one band share a sort key and differ only in
    // their group key. The attribute is tested first, so it wins over a title.
    const ConstSkill &row = Row(skillId);
    Put(key, GmCtlSkListAttributeGroupKey(row.attribute, row.title));
    if (row.attribute < CHAR_ATTRIBS) {
        Put(sortKey, 0);
        if (title) *title = GmSkillGetAttributeName(skillId);
    } else if (row.title < TITLES) {
        Put(sortKey, 1);
        if (title) *title = TextEncodeId(ConstTitleGet(row.title)->nameText);
    } else {
        Put(sortKey, 2);
        if (title) *title = TextEncodeId(886);
    }
    if (compare) *compare = GmCtlSkListCompareEntries;
}

void ByCampaign(u32 skillId, u32, u32 *key, u32 *sortKey, const TextCoded **title, CtlFrameListSortHandler *compare) {
    const u32 campaign = Row(skillId).campaign;
    ASSERTMSG(campaign < 6, "campaign < CHAPTER_GROUPING_CHAPTER_TERM");
    Put(key, campaign);
    Put(sortKey, campaign);
    // Campaign 0 has its own text instead of a chapter label.
    if (title) *title = TextEncodeId(campaign ? ConstChapterGetLabelText(campaign) : 888);
    if (compare) *compare = GmCtlSkListCompareEntries;
}

void ByCost(u32 skillId, u32, u32 *key, u32 *sortKey, const TextCoded **title, CtlFrameListSortHandler *compare) {
    const ConstSkill &row = Row(skillId);
    const u32 energy = (u32)ConstSkillGetEnergyCost(row.energyCode);
    // The group key also carries the kind of cost in its high bits, so one number serves for
    // grouping, ordering and picking the title below.
    const u32 groupKey = GmCtlSkListCostGroupKey(energy, row.adrenaline);
    Put(key, groupKey);
    Put(sortKey, groupKey);
    if (title) {
        // Energy costs start at 0x20000 and adrenaline costs at 0x10000, so the tests must run
        // from the higher range down. For adrenaline, subtracting the base leaves the count to
        // display: 0x10004 shows 4.
        if (groupKey >= 0x20000 || energy)
            *title = TextEncode(58916, {TextParamNumber(PARAM_NUMBER, energy)});
        else if (groupKey >= 0x10000)
            *title = TextEncode(58915, {TextParamNumber(PARAM_NUMBER, groupKey - 0x10000)});
        else
            *title = TextEncode(892, {TextParamNumber(PARAM_NUMBER, 0)});
    }
    if (compare) *compare = GmCtlSkListCompareEntries;
}

void ByElite(u32 skillId, u32, u32 *key, u32 *sortKey, const TextCoded **title, CtlFrameListSortHandler *compare) {
    // Elite skills take 0 so that their key is the lower of the two.
    const u32 groupKey = (Row(skillId).flags & SKILLFLAG_ELITE) ? 0 : 1;
    Put(key, groupKey);
    Put(sortKey, groupKey);
    if (title) *title = TextEncodeId(groupKey ? 59870 : 59869);
    if (compare) *compare = GmCtlSkListCompareEntries;
}

// Groups by profession but ranks relative to the agent: 0 for no profession, 1 for the agent's
// primary, 2 for its secondary, 3 for any other. With agent id 0 there is nothing to compare with,
// so every skill that has a profession gets 4 and its title names the profession.
void ByProfession(u32 skillId, u32 agentId, u32 *key, u32 *sortKey, const TextCoded **title,
                  CtlFrameListSortHandler *compare) {
    const u32 profession = Row(skillId).profession;
    u32 order = 3;
    if (!profession)
        order = 0;
    else if (!agentId)
        order = 4;
    else if (profession == g_gameCharCliSeam.Get()->charCliAgentGetPrimaryProfession(agentId))
        order = 1;
    else if (profession == g_gameCharCliSeam.Get()->charCliAgentGetProfessionSecondary(agentId))
        order = 2;
    Put(key, profession);
    Put(sortKey, order);
    if (title) {
        // Indexed by order, so the entries must stay in step with the ranks 0 to 3 assigned above.
        static const u32 s_titles[4] = {57818, 57820, 57822, 57819};
        *title = order < 4 ? TextEncodeId(s_titles[order])
                           : TextEncode(57821, {TextParamCoded(PARAM_NESTED,
                                                               TextEncodeId(ConstCharGetProfessionName(profession)))});
    }
    if (compare) *compare = GmCtlSkListCompareEntries;
}

void ByRecharge(u32 skillId, u32, u32 *key, u32 *sortKey, const TextCoded **title, CtlFrameListSortHandler *compare) {
    const u32 recharge = Row(skillId).recharge;
    Put(key, recharge);
    Put(sortKey, recharge);
    if (title) {
        // Zero and the special marker are picked out first because neither should be printed as a
        // duration. The marker still goes into both keys as its raw value, so it is ordered by
        // that number.
        if (recharge == 0)
            *title = TextEncode(58917, {TextParamNumber(PARAM_NUMBER, 0)});
        else if (recharge == SKILL_RECHARGE_SPECIAL)
            *title = TextEncode(58918, {TextParamNumber(PARAM_NUMBER, 0)});
        else
            *title = TextEncode(58919, {TextParamNumber(PARAM_NUMBER, recharge)});
    }
    if (compare) *compare = GmCtlSkListCompareEntries;
}

// Packs the type and its subdivisions into one key: c from bit 28, d from bit 16, the type from
// bit 8, b in the low byte. Type 14 with comboProvided 1 and weaponRequired 8 gives 0x10080E0B;
// type 22 with profession 3 gives 0x40001603. The type and b must each stay below 256, or they
// spill into the next field.
u32 TypeKey(const ConstSkill &row) {
    // Type 16 is folded into type 10, so both produce 0x40000A0B and land in the same group.
    const u32 t = row.type == 16 ? 10 : row.type;
    u32 c = 4, d = 0, b = 11;
    if (row.type == 6) d = (row.flags & SKILLFLAG_TYPE_BIT) ? 1 : 0;
    if (row.type == 14) {
        c = row.comboProvided;
        d = row.weaponRequired;
    }
    if (row.type == 22) b = row.profession;
    return (c << 28) + (d << 16) + (t << 8) + b;
}

void ByType(u32 skillId, u32, u32 *key, u32 *sortKey, const TextCoded **title, CtlFrameListSortHandler *compare) {
    Put(key, TypeKey(Row(skillId)));
    // All type groups tie on the sort key, so it gives no order between them.
    Put(sortKey, 0);
    if (title) *title = GmSkillGetTypeName(skillId);
    if (compare) *compare = GmCtlSkListCompareEntries;
}

void ByActivation(u32 skillId, u32, u32 *key, u32 *sortKey, const TextCoded **title,
                  CtlFrameListSortHandler *compare) {
    const float activation = GmSkillGetActivationTime(skillId);
    // Seconds become whole milliseconds so that fractional times make exact integer keys: 0.75
    // becomes 750.
    const u32 groupKey = MathRoundToUnsigned(activation * 1000);
    Put(key, groupKey);
    Put(sortKey, groupKey);
    if (title)
        *title = activation > 0
                     ? TextEncode(58921, {TextParamCoded(PARAM_NESTED, GmSkillFormatFraction(activation))})
                     : TextEncodeId(58920);
    if (compare) *compare = GmCtlSkListCompareEntries;
}

// The position is the sort method number, so the order here must match the values 0 to 7 in
// s_sort.
const GmCtlSkListGroupingStrategy s_strategies[SKILL_LIST_SORT_METHODS] = {
    ByAttribute, ByCampaign, ByCost, ByElite, ByProfession, ByRecharge, ByType, ByActivation,
};

// ---- Menus

constexpr u32 MENU_MODES = 5;
// One past the last index of s_iconImage. It stands for no item until SetMode runs, and IconImage
// stops with FATAL if asked to draw it.
constexpr u32 ICON_NONE = 17;

// Ties a setting's value to its icon and texts. Rows are found by value, so their position in a
// table has no effect on what the menu shows.
struct MenuRow {
    u32 value;
    GmCtlSkListMenuItem item;
};
const MenuRow s_rarity[] = {{0, {0, 57738, 57739}}, {1, {1, 57740, 57741}}, {2, {2, 57742, 57743}}};
const MenuRow s_onOff[] = {{1, {3, 57747, 57748}}, {0, {4, 57749, 57750}}};
const MenuRow s_sort[] = {{0, {5, 901, 57811}},   {1, {6, 57812, 57813}}, {2, {7, 57814, 57815}},
                          {3, {2, 59867, 59868}}, {4, {8, 57816, 57817}}, {5, {9, 57823, 57824}},
                          {6, {10, 57825, 57826}}, {7, {11, 57827, 57828}}};
const MenuRow s_view[] = {{0, {12, 57753, 57754}}, {1, {13, 57755, 57756}}, {2, {14, 57751, 57752}}};
const MenuRow s_views[] = {{0, {16, 89072, 89073}}, {1, {15, 89070, 89071}}};

// Describes one menu. The order array holds values, not row indexes, in the sequence they are
// added to the menu; notification is the id sent to the parent on a choice. Each value in order
// needs a matching row, because the fill code uses the lookup result untested.
struct MenuMode {
    const MenuRow *rows;
    u32 count;
    const char *fault;
    u32 order[8];
    u32 orderCount;
    u32 notification;
};
// Indexed by mode minus 1. The last two modes share notification 9, so the parent receives a view
// choice the same way from either menu.
const MenuMode s_modes[MENU_MODES] = {
    {s_rarity, 3, "No valid case for switch variable 'rarityFilter'", {2, 1, 0}, 3, 6},
    {s_onOff, 2, "No valid case for switch variable 'rarityFilter'", {0, 1}, 2, 7},
    {s_sort, 8, "No valid case for switch variable 'sortMethod'", {0, 4, 6, 2, 7, 5, 3, 1}, 8, 8},
    {s_view, 3, "No valid case for switch variable 'viewMode'", {2, 1, 0}, 3, 9},
    {s_views, 2, "No valid case for switch variable 'viewMode'", {1, 0}, 2, 9},
};

// Modes count from 1, with 0 meaning not set. Returns null for a mode out of range or a value
// without a row.
const GmCtlSkListMenuItem *FindItem(u32 mode, u32 value) {
    if (mode < 1 || mode > MENU_MODES) return nullptr;
    const MenuMode &m = s_modes[mode - 1];
    for (u32 i = 0; i < m.count; ++i)
        if (m.rows[i].value == value) return &m.rows[i].item;
    return nullptr;
}

constexpr u32 MENU_CHILD_DROP = 0;
constexpr u32 MENU_DROP_STYLES = 640;

// Wraps a single drop menu child and keeps the current mode and item. Enabling, measuring and
// sizing are passed on to that child.
class SkListMenu : public UiCtlInstance {
public:
    void OnCreate(void *) override {
        UiCtlDropMenuParam param{GmCtlSkListMenuItemProc, &m_item.iconCode};
        FrameCreate(m_frameId, MENU_DROP_STYLES, MENU_CHILD_DROP, UiCtlDropMenuProc, &param, nullptr);
    }
    // The mode must be 1 to 5, since the fault text is read from its table row when the lookup
    // fails. An unknown value is fatal and leaves the current mode and item untouched.
    void SetMode(u32 mode, u32 value) {
        const GmCtlSkListMenuItem *item = FindItem(mode, value);
        if (!item) FATAL(s_modes[mode - 1].fault);
        m_mode = mode;
        m_item = *item;
        UpdateButton();
    }
    // Brings the button's art and tip in line with m_item and the enabled state, so it has to run
    // after either changes.
    void UpdateButton() {
        const u32 drop = FrameGetChild(m_frameId, MENU_CHILD_DROP);
        FrameSendMessage(drop, UI_DROP_MENU_MSG_SET_BUTTON_ART, (void *)(unsigned_ptr)m_item.iconCode,
                         nullptr);
        u32 button = 0;
        FrameSendMessage(drop, UI_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
        ASSERTMSG(button, "buttonFrameId");
        u32 tip = m_item.descriptionText;
        // A disabled menu hides the item's description. Modes 1 and 2 show a text for disabled
        // filters instead, the other modes TEXT_EMPTY.
        if (!FrameIsEnabled(drop)) tip = (m_mode == 1 || m_mode == 2) ? TEXT_DISABLED_FILTER : TEXT_EMPTY;
        const TextCoded *text = TextEncodeId(tip);
        FrameSetTip(button, 0, UiTipTextProc, text, StrBytes(text));
    }
    void OnEnable(void *data) override {
        // The child's state must change first, because UpdateButton reads it to choose the tip.
        FrameEnable(FrameGetChild(m_frameId, MENU_CHILD_DROP), data != nullptr);
        UpdateButton();
    }
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = FrameMeasure(FrameGetChild(m_frameId, MENU_CHILD_DROP), {measure.availWidth, measure.availHeight});
    }
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(m_frameId, MENU_CHILD_DROP), {0, 0}, {size.clientWidth, size.clientHeight});
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // Mode 0 has no table row, so notifications that arrive before SetMode are dropped.
        if (note.childCode != MENU_CHILD_DROP || m_mode < 1) return;
        const MenuMode &mode = s_modes[m_mode - 1];
        if (note.notifyId == UI_DROP_MENU_NOTIFY_FILL) {
            for (u32 i = 0; i < mode.orderCount; ++i) {
                const u32 value = mode.order[i];
                const GmCtlSkListMenuItem *item = FindItem(m_mode, value);
                // The icon code travels as a pointer-sized integer in the entry's parameter;
                // GmCtlSkListMenuItemProc turns it back into a number when the entry is created.
                UiCtlDropMenuEntry entry{value,
                                         {GmCtlSkListMenuItemProc, nullptr, (void *)(unsigned_ptr)item->iconCode,
                                          TextEncodeId(item->labelText)}};
                FrameSendMessage(note.childId, UI_DROP_MENU_MSG_ADD, &entry, nullptr);
                // Adding an entry sends a message that could end with this frame destroyed, so the
                // loop checks before going on.
                if (!FrameIsValid(m_frameId)) return;
            }
        } else if (note.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN) {
            const GmCtlSkListMenuItem *item = FindItem(m_mode, note.value1);
            if (!item) FATAL(mode.fault);
            m_item = *item;
            // The button is refreshed before the parent is told, so it already shows the new
            // choice when the parent reacts.
            UpdateButton();
            FrameNotifyParent(m_frameId, mode.notification, note.value1, 0);
        }
    }

private:
    u32 m_mode = 0;
    GmCtlSkListMenuItem m_item{ICON_NONE, TEXT_NONE, TEXT_NONE};
};

// ---- Menu items

HFrameImageList sm_backgroundImageList;
// The three lists are shared by all items, created when the class is registered and closed when it
// is unregistered.
HFrameImageList sm_iconImageList;
HFrameImageList sm_highlightImageList;

// Gives the first image of each icon code's pair. The highest pair, 34 and 35, ends exactly at the
// 36 images requested for the icon list.
const u32 s_iconImage[17] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};

// Kind 4 takes the second image of a pair and kind 5 the first: code 3 gives 10 or 9. When
// disabled, both kinds share one image, 6 for codes 3 and 4 or 11 for codes 0 to 2. Higher codes
// have no disabled image and are fatal in that state.
u32 IconImage(u32 kind, u32 code, bool enabled) {
    if (!enabled) {
        if (code == 3 || code == 4) return 6;
        if (code <= 2) return 11;
        FATAL("No valid case for switch variable 'skillMenuIconIndex'");
    }
    if (code > 16) FATAL("No valid case for switch variable 'skillMenuIconIndex'");
    return s_iconImage[code] + (kind == 4 ? 1 : 0);
}

} // namespace

GmCtlSkListGroupingStrategy GmCtlSkListGetGroupingStrategy(u32 sortMethod) {
    ASSERTMSG(sortMethod < SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
    return s_strategies[sortMethod];
}

// Energy takes precedence over adrenaline, and 0 means neither. Adrenaline is rounded up to steps
// of 25: 80 gives (80 + 24) / 25 = 4, so the key is 0x10004, while 10 energy gives 0x2000A. The
// ranges stay apart as long as each amount is below 0x10000.
u32 GmCtlSkListCostGroupKey(u32 energy, u32 adrenaline) {
    if (energy) return 0x20000 + energy;
    if (adrenaline) return 0x10000 + (adrenaline + 24) / 25;
    return 0;
}


// Compares entries by the names they return. The result is 1 when A sorts after B and 0 otherwise,
// equal names included, so it is not a three-way comparison.
i32 GmCtlSkListCompareEntries(u32 itemA, u32 itemB) {
    TArray<wchar> a, b;
    FrameSendMessage(itemA, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME, nullptr, &a);
    FrameSendMessage(itemB, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME, nullptr, &b);
    return StrCmp(a.Count() ? a.Ptr() : u"", b.Count() ? b.Ptr() : u"", -1) > 0;
}

// The return value tells whether the pair exists. The item is written only on success and may be
// null for a plain test.
bool GmCtlSkListMenuGetItem(u32 mode, u32 value, GmCtlSkListMenuItem *item) {
    const GmCtlSkListMenuItem *found = FindItem(mode, value);
    if (found && item) *item = *found;
    return found != nullptr;
}

i32 GmCtlSkListMenuProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId >= GM_CTL_SKILL_LIST_MENU_MSG_RARITY_FILTER &&
        hdr.msgId <= GM_CTL_SKILL_LIST_MENU_MSG_TWO_VIEWS) {
        // The message ids must be consecutive and in the order of s_modes, since the offset from
        // the first one selects the mode.
        const u32 mode = hdr.msgId - GM_CTL_SKILL_LIST_MENU_MSG_RARITY_FILTER + 1;
        // Mode 5 ignores the message data and starts on value 0; the other modes take their value
        // from the data pointer itself, not from memory it points to.
        UiCtlInstanceFromMsg<SkListMenu>(hdr)->SetMode(mode, mode == 5 ? 0 : (u32)(unsigned_ptr)data);
        return 0;
    }
    return UiCtlInstanceFrameProc<SkListMenu>(hdr, data, out);
}

i32 GmCtlSkListMenuItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlToggleBtnProc; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // A second registration without an unregister between would overwrite handles that are
        // still open.
        ASSERTMSG(!sm_backgroundImageList, "!sm_backgroundImageList");
        sm_backgroundImageList = FrameImageListCreateFromArt(19, 7, 18, {24, 24}, {64, 64}, UiArtFile(0x4789E), 3);
        sm_iconImageList = FrameImageListCreateFromArt(19, 7, 18, {24, 24}, {256, 128}, UiArtFile(0x43AA4), 36);
        sm_highlightImageList =
            FrameImageListCreateFromArt(21, 14, 0x100000, {32, 32}, {32, 32}, UiArtFile(0x2543C), 1);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(sm_backgroundImageList);
        HandleCloseSafe(sm_iconImageList);
        HandleCloseSafe(sm_highlightImageList);
        // Clearing the handles lets the assertion pass if the class is registered again.
        sm_backgroundImageList = sm_iconImageList = sm_highlightImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        // As an entry of the opened list the item's parameter is the menu entry's; its icon code is the
        // toggle's art.
        const u32 parent = FrameGetParent(hdr.frameId);
        // Only entries of the opened list carry this parameter. The menu's own button has a
        // different parent and gets its art from SkListMenu::UpdateButton.
        if (FrameHasClass(parent, CtlFrameListProc)) {
            const auto *param = *(const UiCtlDropMenuEntryParam *const *)data;
            FrameSendMessage(hdr.frameId, UI_TOGGLE_MSG_ART, (void *)(unsigned_ptr)(u32)(unsigned_ptr)param->iconParam,
                             nullptr);
        }
        return result;
    }
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        const bool enabled = FrameIsEnabled(hdr.frameId);
        HGrModel *model = (HGrModel *)add.model;
        switch (add.kind) {
        case 1:
        case 2:
            // Image 0 is the disabled background for both kinds; when enabled, kind 1 uses image 2
            // and kind 2 uses image 1.
            FrameAddImage(hdr.frameId, add.rect, sm_backgroundImageList, !enabled ? 0 : add.kind == 1 ? 2 : 1,
                          add.layer, model);
            return 1;
        case 3: FrameAddImage(hdr.frameId, add.rect, sm_highlightImageList, 0, add.layer, model); return 1;
        case 4:
        case 5:
            FrameAddImage(hdr.frameId, add.rect, sm_iconImageList, IconImage(add.kind, add.value, enabled),
                          add.layer, model);
            return 1;
        }
        break;
    }
    case FRAME_MSG_ENABLE: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        // Background and icon images depend on the enabled state, so the frame must be redrawn.
        // The check covers the base handler having destroyed it.
        if (FrameIsValid(hdr.frameId)) FrameInvalidate(hdr.frameId);
        return result;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {23, 23}; return 0;
    case FRAME_MSG_MOUSE_UP: {
        // In the opened list a release over the item chooses it.
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        const i32 result = FrameCallBaseProc(hdr, data, out);
        // Only button 0 released over the item counts. Validity is tested after the base handler
        // has run and before the parent is looked up, as the frame may be gone by then.
        if (mouse.button == 0 && mouse.over && FrameIsValid(hdr.frameId) &&
            FrameHasClass(FrameGetParent(hdr.frameId), CtlFrameListProc))
            FrameNotifyParent(hdr.frameId, 6, 0, 0);
        return result;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
