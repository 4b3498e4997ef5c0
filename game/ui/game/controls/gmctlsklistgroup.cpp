// The skill list's groups (a collapsible header over a list of entries) and entries (one skill as a large
// icon, a small icon or a row with its name and figures), and the rows' selection highlight.
#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmskhelpers.h"
#include "game/ui/uiart.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>

namespace {

// Shows one group of the skill list as an optional header over a frame list, and each skill in it
// as an entry frame. Class messages go down from the group to its list and entries; notifications
// come up from the entries through the list, and the group passes them to its parent under other
// numbers. An entry has no children until it receives a view mode, which then decides its size,
// its layout and which child shows hover and selection. In the two icon modes the grid functions
// at the end arrange and measure the group's list. The group caches list heights, so changes that
// affect entry sizes must run inside a ListChange.
constexpr u32 TEXT_HEADER = 59833;
constexpr u32 TEXT_TAG_903 = 903, TEXT_TAG_904 = 904, TEXT_NAME_AND_TAG = 31485;
constexpr u32 HEADER_STYLES = 768, LIST_STYLES = 0x8300;
constexpr u32 MOUSE_ALL = 0xFFFFFFFF;
constexpr float INDENT = 10;
// The same bit as GM_CTL_SKILL_LIST_STYLE_NO_CARD, which the group hands on to its entries when it
// adds them.
constexpr u32 ENTRY_STYLE_NO_SELECTED_LOOK = 0x1000;

// Entry children.
enum : u32 {
    ENTRY_CHILD_HIGHLIGHT = 0,
    ENTRY_CHILD_IMAGE = 1,
    // The codes 2 to 5 follow the order of the kinds from GmCtlSkillFigureKinds, because BuildRow
    // creates figure i as ENTRY_CHILD_COST + i.
    ENTRY_CHILD_COST = 2,
    ENTRY_CHILD_ACTIVATION = 3,
    ENTRY_CHILD_RECHARGE = 4,
    ENTRY_CHILD_UPKEEP = 5,
    ENTRY_CHILD_NAME = 6,
    ENTRY_CHILD_TAG = 7,
};
constexpr float ROW_HEIGHT = 26, ICON_LARGE = 84, ICON_SMALL = 44, COLUMN_MIN = 35;

bool HasTitle(const TArray<TextCoded> &title) {
    // A stored title includes its terminator, so an empty one has count 1 and is told apart by its
    // first element.
    return title.Count() && title[0] != TERM_FINAL;
}

// ---- Group

class SkListGroup : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        const auto *param = *(const GmCtlSkListGroupParam *const *)data;
        ASSERTMSG(param, "msg.createParam");
        m_sortKey = param->sortKey;
        // The title may lie in the thread's text buffers, which are reused, so it is copied here
        // with its terminator for later captions.
        if (param->title) m_title.AddCount(param->title, StrLen(param->title) + 1);
        // Without a title there is no header, so Header() may return 0 and its users test for
        // that.
        if (HasTitle(m_title)) FrameCreate(m_frameId, HEADER_STYLES, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER,
                                           UiCtlGroupHeaderProc, nullptr, nullptr);
        // The list starts hidden to agree with m_open = 0; SetOpen(0) on a new group therefore has
        // nothing to do.
        const u32 list = FrameCreate(m_frameId, LIST_STYLES | FRAME_STYLE_HIDDEN, GM_CTL_SKILL_LIST_GROUP_CHILD_LIST,
                                     CtlFrameListSelectableProc, nullptr, nullptr);
        CtlFrameListSetSortHandler(list, param->compare);
        UpdateHeader();
    }
    // Renumbers what the children report. Header 6 goes up as 11 and header 7 with value 0 as 12;
    // the list's deselection becomes 8, its selection 7 and then 13 with the entry. Drag questions
    // 8 and 9 of an entry become 9 and 10, with their value pointers passed through so that the
    // owner's answer reaches the entry.
    void OnNotify(void *data) override {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode == GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER) {
            if (note.notifyId == 6) FrameNotifyParent(m_frameId, 11, 0, 0);
            else if (note.notifyId == 7 && note.value1 == 0) FrameNotifyParent(m_frameId, 12, 0, 0);
            return;
        }
        if (note.childCode != GM_CTL_SKILL_LIST_GROUP_CHILD_LIST) return;
        const u32 list = note.childId;
        switch (note.notifyId) {
        case CTL_FRAMELIST_NOTIFY_DESELECTED: FrameNotifyParent(m_frameId, 8, 0, 0); break;
        case CTL_FRAMELIST_NOTIFY_SELECTED: {
            const u32 item = CtlFrameListGetItemFrameId(list, note.value1);
            ASSERTMSG(item, "itemFrameId");
            // A local copy, so the pointer sent with 13 stays good even if the handler of 7
            // removes the item. It is valid only during the notification.
            GmCtlSkListEntry entry{};
            FrameSendMessage(item, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
            // The parent's handler may destroy this group, so the id is kept in a local and tested
            // before the second notification.
            const u32 frameId = m_frameId;
            FrameNotifyParent(frameId, 7, 0, 0);
            if (FrameIsValid(frameId)) FrameNotifyParent(frameId, 13, entry.skillId, (unsigned_ptr)&entry);
            break;
        }
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            // The item's code 10 means its first name decode arrived. It goes back to the list
            // with the item code, as names are what entries are compared by, and the parent does
            // not hear of it.
            const CtlFrameListItemNote &item = *(const CtlFrameListItemNote *)note.value2;
            if (item.code == 8) FrameNotifyParent(m_frameId, 9, item.value1, item.value2);
            else if (item.code == 9) FrameNotifyParent(m_frameId, 10, item.value1, item.value2);
            else if (item.code == 10) CtlSendMsg81(list, item.itemCode);
            break;
        }
        }
    }
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
        const u32 header = Header();
        if (header) FrameMarginsPlace(header, 0x130, &margins, nullptr);
        const u32 list = List();
        // A hidden list is left unplaced; SetOpen invalidates the position when it is shown.
        if (FrameIsShown(list)) {
            if (header) FrameMarginsInset(INDENT, 0x4, &margins);
            FrameMarginsPlace(list, 0x60, &margins, nullptr);
        }
    }
    // The header's height at the offered width, plus the shown list's (indented under a header), each
    // measured at its own height.
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const float w = measure.availWidth;
        float height = 0;
        const u32 header = Header();
        if (header) height += FrameMeasure(header, {w, 0}).y;
        const u32 list = List();
        // The width has to match what OnSize leaves the list: under a header, 200 offered means
        // 190 for the list. Widths under 10 are clamped to 0.
        if (FrameIsShown(list)) height += ListHeight(list, header ? std::max(w - INDENT, 0.0f) : w);
        *measure.size = {w, height};
    }
    // Every entry added anywhere in the skill list measures every group again (list items update their
    // parent at once, up to the view). The entries' sizes follow only from the view mode and the width, and
    // only this group adds, removes or switches them, so the list's height is kept from one change of its
    // own to the next: a fill then costs a pass over the groups per entry, not over all the entries. While
    // a change is under way (its own updates measure the list) nothing is kept. Two widths are kept: the
    // view measures its page without and then with its scroll bar.
    float ListHeight(u32 list, float width) {
        if (m_listChanging) return FrameMeasure(list, {width, 0}).y;
        // An exact float comparison is enough, because a hit needs the very same offered width and
        // a miss only costs a measure.
        for (const KeptHeight &kept : m_listHeights)
            if (kept.valid && kept.width == width) return kept.height;
        KeptHeight &slot = m_listHeights[m_listHeightNext];
        // The two slots are filled in turn, so a third width replaces the older of the two.
        m_listHeightNext = (m_listHeightNext + 1) % LIST_HEIGHTS_KEPT;
        slot = {true, width, FrameMeasure(list, {width, 0}).y};
        return slot.height;
    }
    void ForgetListHeights() {
        for (KeptHeight &kept : m_listHeights) kept.valid = false;
    }
    // Marks a change to the list for the length of a scope. Heights are dropped at both ends, so
    // the first measure after the scope is a fresh one. The counter lets scopes nest, and the
    // group must outlive the object.
    class ListChange {
    public:
        explicit ListChange(SkListGroup *group) : m_group(group) {
            ++group->m_listChanging;
            group->ForgetListHeights();
        }
        ~ListChange() {
            --m_group->m_listChanging;
            m_group->ForgetListHeights();
        }
        ListChange(const ListChange &) = delete;
        ListChange &operator=(const ListChange &) = delete;

    private:
        SkListGroup *m_group;
    };

    u32 Header() const { return FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER); }
    u32 List() const { return FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_GROUP_CHILD_LIST); }
    // The caption shows m_entryCount, so callers change the count first.
    void UpdateHeader() {
        const u32 header = Header();
        if (!header) return;
        const TextCoded *text = TextEncode(TEXT_HEADER, {TextParamCoded(10, m_title.Ptr()),
                                                         TextParamNumber(1, m_entryCount)});
        FrameSendMessage(header, UI_GROUP_HEADER_MSG_SET_CAPTION, (void *)text, nullptr);
    }
    // Copies of a skill use the indexes 0, 1, 2 and so on without gaps, so the first missing code
    // ends the count. With two copies of skill 5, codes 5 and 65541 are found, 131077 is not, and
    // the result is 2.
    u32 CopyCount(u32 skillId) const {
        u32 copies = 0;
        while (CtlFrameListGetItemFrameId(List(), GmCtlSkListItemCode(skillId, copies))) ++copies;
        return copies;
    }
    void Add(const GmCtlSkListEntry *entry) {
        ASSERTMSG(entry, "entry");
        const u32 copy = CopyCount(entry->skillId);
        // Both halves of the item code have 16 bits; a larger skill id would run into the copy
        // index and match another skill's code.
        ASSERTMSG(entry->skillId < (1u << 16), "skillId < (1 << 16)");
        ASSERTMSG(copy < (1u << 16), "copyIndex < (1 << 16)");
        {
            // The scope closes before the caption is updated, so a measure caused by the header
            // can keep the list's height again.
            const ListChange change(this);
            const u32 item = CtlFrameListAddItem(List(), FrameTestStyles(m_frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD),
                                                 GmCtlSkListItemCode(entry->skillId, copy), GmCtlSkListEntryProc,
                                                 (void *)entry);
            if (item) {
                // A new entry starts with user 0 and no view mode, so it is brought up to the
                // group's current values here.
                FrameSendMessage(item, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_USER, (void *)(unsigned_ptr)m_user,
                                 nullptr);
                // The entry stops with a fatal error on the value for no mode, which is what a new
                // group holds, so the group must get SET_VIEW_MODE before its first ADD.
                FrameSendMessage(item, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW_MODE,
                                 (void *)(unsigned_ptr)m_viewMode, nullptr);
            }
        }
        ++m_entryCount;
        UpdateHeader();
    }
    void Remove(u32 skillId) {
        const u32 copies = CopyCount(skillId);
        ASSERTMSG(copies, "skillCopyCount");
        {
            const ListChange change(this);
            // Takes the copy with the highest index, the one added last, which keeps the remaining
            // indexes free of gaps for CopyCount. Of codes 5 and 65541, the second goes.
            CtlSendMsg72Value(List(), GmCtlSkListItemCode(skillId, copies - 1));
        }
        ASSERTMSG(m_entryCount, "m_entryCount");
        --m_entryCount;
        UpdateHeader();
    }
    void ForEachItem(void (*visit)(u32 item, void *param), void *param) const {
        const u32 list = List();
        u32 item = 0, code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            u32 next = 0, nextCode = 0;
            // The next item is looked up before the visit, so the visitor may even remove the item
            // it is given.
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &next, &nextCode);
            visit(item, param);
            item = next;
            code = nextCode;
        }
    }
    // The agent is stored as well as sent, because Add passes it to entries that come later.
    void SetUser(u32 agentId) {
        if (agentId == m_user) return;
        m_user = agentId;
        ForEachItem([](u32 item,
                       void *p) { FrameSendMessage(item, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_USER, p, nullptr); },
                    (void *)(unsigned_ptr)agentId);
    }
    void SetViewMode(u32 viewMode) {
        if (viewMode == m_viewMode) return;
        m_viewMode = viewMode;
        // Each entry updates its position as it switches, which measures the list while old and
        // new sizes are mixed; the change scope keeps those heights out of the cache.
        const ListChange change(this);
        ForEachItem(
            [](u32 item, void *p) {
                FrameSendMessage(item, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW_MODE, p, nullptr);
            },
            (void *)(unsigned_ptr)viewMode);
        const u32 list = List();
        // Both icon modes use the grid; the row mode passes null for both handlers. They are set
        // after all entries have switched, because the grid takes the first item's size for the
        // whole list.
        const bool grid = viewMode == 0 || viewMode == 1;
        CtlSendMsg82(list, grid ? (const void *)GmCtlSkListGridLayout : nullptr);
        CtlFrameListSetMeasureHandler(list, grid ? GmCtlSkListGridMeasure : nullptr);
    }
    // Expects 0 or 1, as the message handler makes it, because it compares with the stored value.
    // The parent is not notified.
    void SetOpen(u32 open) {
        if (open == m_open) return;
        m_open = open;
        if (const u32 header = Header())
            FrameSendMessage(header, UI_GROUP_HEADER_MSG_SET_OPEN, (void *)(unsigned_ptr)open, nullptr);
        FrameShow(List(), open);
        // The group's own height changes with the list's visibility, so its place is worked out
        // again at once. The kept list heights stay valid, since no entry changed.
        FrameInvalidatePosition(m_frameId);
        FrameUpdatePosition(m_frameId);
    }

    u32 m_user = 0;
    TArray<TextCoded> m_title{128};
    u32 m_entryCount = 0;
    u32 m_open = 0;
    u32 m_sortKey = (u32)-1;
    // No mode yet, so the first SET_VIEW_MODE is never taken for a repeat.
    u32 m_viewMode = SKILL_LIST_VIEW_MODES;
    struct KeptHeight {
        bool valid;
        float width;
        float height;
    };
    static constexpr u32 LIST_HEIGHTS_KEPT = 2;
    // Above 0 while a ListChange is alive; ListHeight then measures directly.
    u32 m_listChanging = 0;
    KeptHeight m_listHeights[LIST_HEIGHTS_KEPT] = {};
    u32 m_listHeightNext = 0;
};

// ---- Entry

class SkListEntry : public UiCtlInstance {
public:
    // Stores the skill and starts decoding its name, but creates no children; those come with the
    // first view mode.
    void OnCreate(void *data) override {
        const auto *entry = *(const GmCtlSkListEntry *const *)data;
        ASSERTMSG(entry, "msg.createParam");
        m_skillId = entry->skillId;
        m_flags = entry->flags;
        ASSERTMSG(m_skillId, "m_skillId");
        // The 0 comes back as the string's param and marks this as the first decode.
        FrameDecodeString(m_frameId, TextEncodeId(ConstSkillGet(m_skillId)->nameText), 0);
        SetTip();
        // A language change must decode the name again; OnDestroy takes the registration back.
        FrameRegisterMessage(m_frameId, FRAME_MSG_LANGUAGE);
    }
    void OnDestroy() override { FrameUnregisterMessage(m_frameId, FRAME_MSG_LANGUAGE); }
    void OnString(void *data) override {
        const FrameStringMsgData &string = *(const FrameStringMsgData *)data;
        // The old name goes first, so a null text leaves the name empty; otherwise it is stored
        // with its terminator.
        m_name.Truncate(0);
        if (string.text) m_name.AddCount(string.text, StrLen(string.text) + 1);
        UpdateName();
        // Tells the group that the name is there. A decode after a language change carries the
        // language value instead, and a non-zero one is not reported.
        if (string.param == 0) FrameNotifyParent(m_frameId, 10, 0, 0);
    }
    void OnLanguage(void *data) override {
        const FrameLanguageMsgData &language = *(const FrameLanguageMsgData *)data;
        FrameDecodeString(m_frameId, TextEncodeId(ConstSkillGet(m_skillId)->nameText), language.value);
    }
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        if (m_viewMode == 2)
            RowLayout(size.clientWidth, size.clientHeight);
        else if (m_viewMode < 2) {
            FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
            FrameMarginsInset(2, 29, &margins);
            FrameMarginsPlace(FrameGetChild(m_frameId, ENTRY_CHILD_IMAGE), 96, &margins, nullptr);
        }
    }
    // Within one mode the sizes do not depend on the skill, which is what lets the grid measure a
    // single item and the group keep its list height. Without a mode the entry takes no room.
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        switch (m_viewMode) {
        case 0: *measure.size = {ICON_LARGE, ICON_LARGE}; break;
        case 1: *measure.size = {ICON_SMALL, ICON_SMALL}; break;
        case 2: *measure.size = {measure.availWidth, ROW_HEIGHT}; break;
        default: *measure.size = {0, 0}; break;
        }
    }
    // The side a row's tip opens to depends on where the row lies on the screen, so it is chosen
    // again after each move.
    void OnMoved(void *) override { PlaceTip(); }
    // Hover arrives as a null or non-null pointer. Icons show it on the image, rows on the
    // highlight behind them.
    void OnMouseHover(void *data) override {
        const u32 value = data ? 1 : 0;
        if (m_viewMode < 2)
            FrameSendMessage(FrameGetChild(m_frameId, ENTRY_CHILD_IMAGE), GM_CTL_SKIMAGE_MSG_HOVER,
                             (void *)(unsigned_ptr)value, nullptr);
        else if (m_viewMode == 2)
            FrameSendMessage(FrameGetChild(m_frameId, ENTRY_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_HIGHLIGHT,
                             (void *)(unsigned_ptr)value, nullptr);
    }
    // Reports the press, then asks the owner whether a drag is allowed and how large its image
    // should be. Only button 0 counts.
    void OnMouseDown(void *data) override {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0) return;
        // Each notification below may destroy this entry, so the id lives in a local and is tested
        // before any member is used again.
        const u32 frameId = m_frameId;
        FrameNotifyParent(frameId, 7, 0, 0);
        if (!FrameIsValid(frameId)) return;
        // Starts at 0, so without an owner that answers there is no drag.
        u32 allow = 0;
        FrameNotifyParent(frameId, 9, 0, (unsigned_ptr)&allow);
        if (!FrameIsValid(frameId) || !allow) return;
        // The size used when the owner leaves it alone; half of it, 28 by 28, then puts the
        // image's centre under the pointer.
        FrameVec2 size{56, 56};
        FrameNotifyParent(frameId, 8, 0, (unsigned_ptr)&size);
        if (!FrameIsValid(frameId)) return;
        const u32 drag = FrameCreateDragFrame(0, GmCtlSkImageProc, nullptr, size, {size.x / 2, size.y / 2});
        // The drag image gets the same setup as the entry's own, so it looks alike, including the
        // unusable and desaturated states.
        if (drag) SetupImage(drag);
        const GmCtlSkListDragPayload payload{m_skillId, m_user, GM_CTL_SKILL_DRAG_KIND};
        FrameDragBegin(frameId, 0, 0, GM_CTL_SKILL_DRAG_KIND, &payload, sizeof(payload));
    }

    void SetTip() {
        const FrameProc tip = g_uiGameViewSeam.Get()->gmTipSkillProc;
        if (!tip) return;
        // The parameter holds the user, so the tip is set anew whenever it changes: user 0 gives
        // {skill, 0, 1, 0, 0}, user 12 gives {skill, 0, 0, 12, 0}.
        const GmTipSkillParam param{m_skillId, 0, m_user ? 0u : 1u, m_user, 0};
        FrameSetTip(m_frameId, 0, tip, &param, sizeof(param));
    }
    void PlaceTip() {
        if (m_viewMode < 2) {
            FrameSetTipPlacement(m_frameId, 12, 3, {0, 0});
            return;
        }
        FrameVec2 size{0, 0};
        FrameGetLayout(m_frameId, nullptr, &size, nullptr, nullptr);
        const u32 root = FrameGetRootId();
        // The row's centre is mapped to the root frame and compared with half the root's width. In
        // a root 1600 wide, a centre at 900 takes the first placement, one at exactly 800 the
        // second.
        const FrameVec2 centre = FrameMapPoint(m_frameId, {size.x / 2, size.y / 2}, root);
        FrameVec2 rootSize{0, 0};
        FrameGetLayout(root, nullptr, &rootSize, nullptr, nullptr);
        if (centre.x > rootSize.x / 2)
            FrameSetTipPlacement(m_frameId, 3, 12, {0, 0});
        else
            FrameSetTipPlacement(m_frameId, 5, 10, {0, 0});
    }
    void SetupImage(u32 image) {
        FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_UNUSABLE,
                         (void *)(unsigned_ptr)(GmSkillIsUsableHere(m_skillId) ? 0 : 1), nullptr);
        // Bit 1 is GM_CTL_SKILL_LIST_ENTRY_DESATURATED.
        FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_DESATURATED, (void *)(unsigned_ptr)(m_flags & 1), nullptr);
        FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_SET_SKILL, (void *)(unsigned_ptr)m_skillId, nullptr);
    }
    u32 TagText() const {
        // Answers 904 even for an entry without a tag, so callers test the two tag flags first.
        return (m_flags & GM_CTL_SKILL_LIST_ENTRY_TAG_903) ? TEXT_TAG_903 : TEXT_TAG_904;
    }
    // A tag gets a label of its own only on a desaturated entry. Flags 3 give a plain name and a
    // tag label in place of the figures; flags 2 give the figures and a name with the tag in it.
    bool HasTagLabel() const { return (m_flags & 6) && (m_flags & 1); }
    void UpdateName() {
        const u32 label = FrameGetChild(m_frameId, ENTRY_CHILD_NAME);
        // The name label exists in row mode only; in the other modes the stored name waits for
        // BuildRow.
        if (!label) return;
        // A row can be built before the name is decoded and then shows an empty name until
        // OnString.
        const wchar *name = m_name.Count() ? m_name.Ptr() : u"";
        if (!(m_flags & 6) || (m_flags & 1)) {
            CtlTextSetText(label, name);
            return;
        }
        CtlTextSetCodedText(label, TextEncode(TEXT_NAME_AND_TAG, {TextParamText(7, name),
                                                                  TextParamCoded(11, TextEncodeId(TagText()))}));
    }
    // Replaces all children, since the modes need different ones. SetupImage has to run again
    // because the new image knows nothing of the skill.
    void Build() {
        FrameDestroyChildren(m_frameId);
        if (m_viewMode == 2) BuildRow();
        const u32 image = FrameCreate(m_frameId, 0, ENTRY_CHILD_IMAGE, GmCtlSkImageProc, nullptr, nullptr);
        FrameSetMouseFlags(image, 0, MOUSE_ALL);
        SetupImage(image);
    }
    void BuildRow() {
        const u32 highlight = FrameCreate(m_frameId, 0, ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr);
        // The layer below the other children, so the highlight is drawn behind the image and
        // texts.
        FrameSetLayer(highlight, -1);
        const ConstSkill &row = *ConstSkillGet(m_skillId);
        const u32 name = FrameCreate(m_frameId, 0x80100, ENTRY_CHILD_NAME, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(name, 0);
        // The first flag wins over elite when a skill has both; 0 leaves the label's own colour.
        const u32 color = (row.flags & 0x2000000) ? 0xFFB932E6 : (row.flags & SKILLFLAG_ELITE) ? 0xFFE6B932 : 0;
        if (color) CtlTextSetColor(name, &color);
        if (HasTagLabel()) {
            const u32 tag = FrameCreate(m_frameId, 0x88100, ENTRY_CHILD_TAG, CtlTextProc, (void *)TextEncodeId(TagText()),
                                        nullptr);
            FrameSetTextStyle(tag, 2);
        } else {
            u32 kinds[4];
            GmCtlSkillFigureKinds(m_skillId, kinds);
            for (u32 i = 0; i < 4; ++i) {
                // Kind 0 means the skill has no such figure; its child is not created, and
                // RowLayout copes with the gap.
                if (!kinds[i]) continue;
                GmCtlSkStatParam param{m_skillId, kinds[i]};
                const u32 stat = FrameCreate(m_frameId, 256, ENTRY_CHILD_COST + i, GmCtlSkStatProc, &param, nullptr);
                FrameSetMouseFlags(stat, 0, MOUSE_ALL);
            }
        }
        // After a switch of view mode the name is usually decoded already and no new string will
        // come, so the new label is filled here.
        UpdateName();
    }
    // Gives out the row piece by piece: image first, then the tag or the figures from the far
    // side, and the name last in what remains. Each placement narrows the margins for the next, so
    // the order of the steps fixes the columns.
    void RowLayout(float w, float h) {
        FrameRect margins{0, 0, w, h};
        FrameMarginsInset(1, 0x1, &margins);
        FrameMarginsPlace(FrameGetChild(m_frameId, ENTRY_CHILD_HIGHLIGHT), 96, &margins, nullptr);
        FrameMarginsInset(1, 0x4, &margins);
        // The image is a square as high as the remaining row less 2, clamped so that a very low
        // row gives 0 and no negative size.
        const float side = std::max(margins.y1 - margins.y0 - 2, 0.0f);
        FrameMarginsParams exact{};
        exact.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
        exact.width = exact.height = side;
        FrameMarginsPlace(FrameGetChild(m_frameId, ENTRY_CHILD_IMAGE), 134, &margins, &exact);
        FrameMarginsInset(2, 0x8, &margins);
        if (const u32 tag = FrameGetChild(m_frameId, ENTRY_CHILD_TAG)) {
            // The tag sits 8 lower, but the name gets its own inset of 8 further down, so this
            // edge is put back in between.
            const float top = margins.y1;
            FrameMarginsInset(8, 0x10, &margins);
            FrameMarginsPlace(tag, 152, &margins, nullptr);
            margins.y1 = top;
        } else {
            // Recharge is placed first and so lies outermost. A skill with only a cost leaves two
            // empty columns of 35, which puts its cost 70 further in, in line with the costs of
            // other rows as long as their figures fit 35. A missing upkeep leaves its room to the
            // name.
            for (u32 code : {ENTRY_CHILD_RECHARGE, ENTRY_CHILD_ACTIVATION, ENTRY_CHILD_COST, ENTRY_CHILD_UPKEEP}) {
                const u32 child = FrameGetChild(m_frameId, code);
                if (!child) {
                    // A missing cost, activation or recharge keeps its column.
                    if (code != ENTRY_CHILD_UPKEEP) FrameMarginsInset(COLUMN_MIN, 0x8, &margins);
                    continue;
                }
                FrameMarginsParams column{};
                column.inputMask = FrameMarginsParams::INPUT_WIDTH_MAX; // the larger of 35 and its own width
                column.width = COLUMN_MIN;
                FrameMarginsPlace(child, 138, &margins, &column);
            }
        }
        FrameMarginsInset(3, 0x4, &margins);
        FrameMarginsInset(5, 0x8, &margins);
        FrameMarginsInset(8, 0x10, &margins);
        FrameMarginsPlace(FrameGetChild(m_frameId, ENTRY_CHILD_NAME), 148, &margins, nullptr);
    }

    u32 m_skillId = 0;
    u32 m_flags = 0;
    u32 m_user = 0;
    // The decoded name with its terminator; count 0 until the first string arrives.
    TArray<wchar> m_name{128};
    u32 m_viewMode = SKILL_LIST_VIEW_MODES;
};

struct SelectionRecord {
    u32 frameId;
    // Bit 1 is the hover highlight, bit 2 the selection; they are set independently and painted
    // together.
    u32 state;
};

void SetBit(const FrameMsgHdr &hdr, u32 bit, bool on) {
    SelectionRecord *record = CtlInstance<SelectionRecord>::Ptr(hdr);
    const u32 next = on ? record->state | bit : record->state & ~bit;
    // Repeated messages with the same flag cause no repaint.
    if (next == record->state) return;
    record->state = next;
    FrameInvalidate(hdr.frameId);
}

} // namespace

// Handles the group's class messages itself and leaves the rest to the instance's frame procedure,
// which calls the On methods of SkListGroup.
i32 GmCtlSkListGroupProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId >= GM_CTL_SKILL_LIST_GROUP_MSG_DESELECT &&
        hdr.msgId <= GM_CTL_SKILL_LIST_GROUP_MSG_SET_OPEN) {
        SkListGroup *group = UiCtlInstanceFromMsg<SkListGroup>(hdr);
        const u32 list = group->List();
        switch (hdr.msgId) {
        case GM_CTL_SKILL_LIST_GROUP_MSG_DESELECT: CtlFrameListClearSelection(list); return 0;
        case GM_CTL_SKILL_LIST_GROUP_MSG_SELECT: {
            u32 code = 0;
            // An existing selection is left as it is, so selecting the group again does not jump
            // back to its first entry.
            if (CtlFrameListGetSelection(list, &code)) return 0;
            // In an empty list this stays 0, which is no entry's code because skill ids are
            // non-zero, so the lookup below finds nothing.
            u32 first = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, nullptr, &first);
            if (CtlFrameListGetItemFrameId(list, first)) CtlFrameListSetSelection(list, first);
            return 0;
        }
        case GM_CTL_SKILL_LIST_GROUP_MSG_ADD: group->Add((const GmCtlSkListEntry *)data); return 0;
        case GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE: group->Remove((u32)(unsigned_ptr)data); return 0;
        case GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY:
            ASSERTMSG(out, "isEmpty");
            *(u32 *)out = CtlFrameListIsEmpty(list);
            return 0;
        case GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE: {
            ASSERTMSG(out, "title");
            auto *title = (TArray<wchar> *)out;
            // Emptied before the header is asked, so a group without a header answers with an
            // empty title.
            title->Truncate(0);
            if (const u32 header = group->Header())
                FrameSendMessage(header, UI_GROUP_HEADER_MSG_GET_NAME, nullptr, title);
            return 0;
        }
        case GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION: {
            ASSERTMSG(out, "entry");
            auto *entry = (GmCtlSkListEntry *)out;
            *entry = {};
            u32 code = 0;
            if (CtlFrameListGetSelection(list, &code))
                FrameSendMessage(CtlFrameListGetItemFrameId(list, code),
                                 GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, entry);
            return 0;
        }
        case GM_CTL_SKILL_LIST_GROUP_MSG_COPY_COUNT: {
            ASSERTMSG(out, "copyCount");
            *(u32 *)out = group->CopyCount((u32)(unsigned_ptr)data);
            return 0;
        }
        case GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES:
            ASSERTMSG(data, "entries");
            group->ForEachItem(
                [](u32 item, void *p) {
                    // Entries are appended in list order and the array is not cleared, so a caller
                    // can gather several groups into one.
                    GmCtlSkListEntry entry{};
                    FrameSendMessage(item, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
                    ((TArray<GmCtlSkListEntry> *)p)->Add(entry);
                },
                data);
            return 0;
        case GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_KEY:
            ASSERTMSG(out, "sortKey");
            *(u32 *)out = group->m_sortKey;
            return 0;
        case GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_SKILL: {
            const u32 skillId = (u32)(unsigned_ptr)data;
            ASSERTMSG(skillId < (1u << 16), "skillId < (1 << 16)");
            const u32 code = GmCtlSkListItemCode(skillId, 0);
            // A skill that is not in this group changes nothing and sends no notification.
            if (!CtlFrameListGetItemFrameId(list, code)) return 0;
            CtlFrameListSetSelection(list, code);
            // Setting the selection can reach handlers outside the group, so the frame is tested
            // before the parent is told.
            if (FrameIsValid(hdr.frameId)) FrameNotifyParent(hdr.frameId, 7, 0, 0);
            return 0;
        }
        case GM_CTL_SKILL_LIST_GROUP_MSG_SET_USER: group->SetUser((u32)(unsigned_ptr)data); return 0;
        case GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW_MODE: group->SetViewMode((u32)(unsigned_ptr)data); return 0;
        // Turns any non-zero value into 1, because SetOpen compares with the stored state.
        case GM_CTL_SKILL_LIST_GROUP_MSG_SET_OPEN: group->SetOpen((u32)(unsigned_ptr)data ? 1 : 0); return 0;
        }
    }
    return UiCtlInstanceFrameProc<SkListGroup>(hdr, data, out);
}

// Handles the entry's class messages, first of all the selection and view mode sent by the group
// and its list, and passes other messages on to SkListEntry.
i32 GmCtlSkListEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId >= GM_CTL_SKILL_LIST_ENTRY_MSG_DESELECT &&
        hdr.msgId <= GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW_MODE) {
        SkListEntry *entry = UiCtlInstanceFromMsg<SkListEntry>(hdr);
        const u32 image = FrameGetChild(hdr.frameId, ENTRY_CHILD_IMAGE);
        const u32 highlight = FrameGetChild(hdr.frameId, ENTRY_CHILD_HIGHLIGHT);
        switch (hdr.msgId) {
        case GM_CTL_SKILL_LIST_ENTRY_MSG_DESELECT:
        case GM_CTL_SKILL_LIST_ENTRY_MSG_SELECT: {
            // The style suppresses only the selected look; a deselect still goes through.
            if (hdr.msgId == GM_CTL_SKILL_LIST_ENTRY_MSG_SELECT &&
                FrameTestStyles(hdr.frameId, ENTRY_STYLE_NO_SELECTED_LOOK))
                return 0;
            void *on = (void *)(unsigned_ptr)(hdr.msgId == GM_CTL_SKILL_LIST_ENTRY_MSG_SELECT ? 1 : 0);
            if (entry->m_viewMode < 2)
                FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_SELECTED, on, nullptr);
            else if (entry->m_viewMode == 2)
                FrameSendMessage(highlight, GM_CTL_SELECTION_MSG_SELECTED, on, nullptr);
            return 0;
        }
        case GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME: {
            ASSERTMSG(out, "decodedText");
            auto *text = (TArray<wchar> *)out;
            text->Truncate(0);
            // Copies the terminator too. Before the name is decoded the caller gets an empty
            // array.
            if (entry->m_name.Count()) text->AddCount(entry->m_name.Ptr(), entry->m_name.Count());
            return 0;
        }
        case GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY:
            ASSERTMSG(out, "entry");
            *(GmCtlSkListEntry *)out = {entry->m_skillId, entry->m_flags};
            return 0;
        case GM_CTL_SKILL_LIST_ENTRY_MSG_SET_USER: {
            const u32 agentId = (u32)(unsigned_ptr)data;
            if (agentId == entry->m_user) return 0;
            entry->m_user = agentId;
            entry->SetTip();
            return 0;
        }
        case GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW_MODE: {
            const u32 viewMode = (u32)(unsigned_ptr)data;
            // An entry cannot go back to having no mode, so 3 and above end here.
            if (viewMode >= SKILL_LIST_VIEW_MODES) FATAL("No valid case for switch variable 'm_viewMode'");
            if (viewMode == entry->m_viewMode) return 0;
            entry->m_viewMode = viewMode;
            // The children come first, as the layout below places them; the tip placement differs
            // between icons and rows. The position is then updated at once because the entry's
            // size has changed.
            entry->Build();
            entry->PlaceTip();
            FrameInvalidatePosition(hdr.frameId);
            FrameUpdatePosition(hdr.frameId);
            return 0;
        }
        }
    }
    // Removes the image frame made in OnMouseDown; the message then continues to the normal
    // handling.
    if (hdr.msgId == FRAME_MSG_DRAG_END) FrameDestroyDragFrame();
    return UiCtlInstanceFrameProc<SkListEntry>(hdr, data, out);
}

// Keeps two flags per frame and paints the selection art from them; messages other than its own
// two also go to the base procedure.
i32 GmCtlSelectionProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        CtlInstance<SelectionRecord>::Create(hdr)->frameId = hdr.frameId;
        FrameSetMouseFlags(hdr.frameId, 0, MOUSE_ALL);
        break;
    case FRAME_MSG_DESTROY: CtlInstance<SelectionRecord>::Destroy(hdr); break;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & 1)) break;
        const u32 state = CtlInstance<SelectionRecord>::Ptr(hdr)->state;
        UiArtDrawSelection(hdr.frameId, paint.client, 0, state & 2, state & 1, nullptr);
        break;
    }
    // The flag travels in the data pointer, where null means off.
    case GM_CTL_SELECTION_MSG_HIGHLIGHT: SetBit(hdr, 1, data != nullptr); return 0;
    case GM_CTL_SELECTION_MSG_SELECTED: SetBit(hdr, 2, data != nullptr); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

void GmCtlSkListGridLayout(const TArray<u32> &items, const FrameMsgSize &size) {
    if (!items.Count()) return;
    // The first item stands for all, which holds because a group's entries share one view mode.
    const FrameVec2 item = FrameMeasureUnbounded(items[0]);
    if (item.x <= 0 || item.y <= 0) return;
    const float w = size.clientWidth, h = size.clientHeight;
    // At least one column, even in a list narrower than an item. A width of 300 with items of 84
    // gives 3 columns.
    const u32 columns = std::max(1u, (u32)std::floor(w / item.x));
    // Centres the block of full columns: 300 less 3 x 84 leaves 48, so 24 on either side.
    const float margin = (w - columns * item.x) / 2;
    FrameRect margins{margin, 0, w - margin, h};
    FrameMarginsParams exact{};
    exact.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
    exact.width = item.x;
    exact.height = item.y;
    // One pass per row; a short last row starts at the same edge as the full ones.
    for (u32 i = 0; i < items.Count(); i += columns) {
        const float x0 = margins.x0, x1 = margins.x1;
        for (u32 j = i; j < std::min(items.Count(), i + columns); ++j) {
            FrameMarginsParams params = exact;
            FrameMarginsPlace(items[j], 148, &margins, &params);
        }
        // Placing the items used up the row's width, so both sides are restored before moving down
        // by one item height.
        margins.x0 = x0;
        margins.x1 = x1;
        FrameMarginsInset(item.y, 0x10, &margins);
    }
}

void GmCtlSkListGridMeasure(const TArray<u32> &items, const FrameMsgMeasure &measure) {
    if (!items.Count()) {
        *measure.size = {0, 0};
        return;
    }
    const FrameVec2 item = FrameMeasureUnbounded(items[0]);
    // Has to count columns as GmCtlSkListGridLayout does, or the height would not fit the rows
    // laid out. The test for 0 avoids a division by zero.
    const u32 columns = item.x > 0 ? std::max(1u, (u32)std::floor(measure.availWidth / item.x)) : 1;
    // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, so with items of 84 the size is
    // 252 x 252.
    const u32 rows = (items.Count() + columns - 1) / columns;
    *measure.size = {item.x * columns, rows * item.y};
}
