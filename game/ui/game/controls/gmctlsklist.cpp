// The skill list control.
#include "game/ui/game/controls/gmctlsklist.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

namespace {

// Shows skills in groups inside a scrolling view, with menus for sorting and viewing above and an
// optional card for the selected skill. A grouping strategy, chosen by the sort method, turns a
// skill id and the user into a group key, and adding, removing, selecting and counting all find
// their group through it. It must therefore be set before the first entry, which OnCreate does.
// Menu choices are written to the preferences and take effect when the change message comes back.
// Open states are read from the shared skill list context, and its messages set them again later.
constexpr u32 VIEW_STYLES = 0x20000, LIST_STYLES = 0x8000, MENU_STYLES = 256, LABEL_STYLES = 0x80100;
constexpr u32 SCROLL_STEP = 64;
constexpr u32 PREF_FLAG_REFRESH = 53;
// Bits of m_refreshFlags: they choose which preference changes call Refresh.
constexpr u32 REFRESH_ON_FLAG = 0x1, REFRESH_ON_RARITY = 0x2;
constexpr u32 SORT_METHOD_PROFESSION = 4;
constexpr float CARD_HEIGHT = 145, CARD_GAP = 3, LIST_MIN = 60;
// The low three bits, which are the ones the card's SetFlags acts on with its masks 1 and 6.
constexpr u32 ENTRY_FLAGS_TO_CARD = 7;
constexpr u32 RESERVED_ENTRIES = 100;

// The frame list orders groups by sort key, then by title.
i32 GroupOrder(u32 groupA, u32 groupB) {
    u32 keyA = 0, keyB = 0;
    FrameSendMessage(groupA, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_KEY, nullptr, &keyA);
    FrameSendMessage(groupB, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_KEY, nullptr, &keyB);
    // The answer is 1 when A belongs after B and 0 when not, never negative: keys 2 and 1 give 1,
    // keys 1 and 2 give 0. Titles are fetched only for equal keys.
    if (keyA != keyB) return keyA > keyB;
    TArray<wchar> titleA, titleB;
    FrameSendMessage(groupA, GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE, nullptr, &titleA);
    FrameSendMessage(groupB, GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE, nullptr, &titleB);
    // A group without a title compares as an empty string, so StrCmp isn't handed the pointer of
    // an empty array.
    return StrCmp(titleA.Count() ? titleA.Ptr() : u"", titleB.Count() ? titleB.Ptr() : u"", -1) > 0;
}

// Entries live in the group frames, not here; this class keeps the settings that new groups need
// and finds groups by key. After any change of user, strategy or sort method, the groups must
// again match what the strategy gives, or Remove and Select would look in the wrong place.
class SkList : public UiCtlInstance {
public:
    u32 View() const { return FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_CHILD_VIEW); }
    u32 Card() const { return FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_CHILD_CARD); }
    // The style is the test for a card, not the child itself, so code that gets past it may use
    // Card() without a check.
    bool HasCard() const { return !FrameTestStyles(m_frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD); }
    // Gives 0 when no group has the key, which callers use as the test for a missing group.
    u32 Group(u32 key) const { return CtlFrameListGetItemFrameId(View(), key); }

    void OnCreate(void *) override {
        const u32 view = FrameCreate(m_frameId, VIEW_STYLES, GM_CTL_SKILL_LIST_CHILD_VIEW, UiCtlViewProc, nullptr,
                                     nullptr);
        CtlViewCreatePage(view, LIST_STYLES, CtlFrameListSelectableProc, nullptr);
        CtlViewSetScrollStep(view, SCROLL_STEP);
        CtlFrameListSetSortHandler(view, GroupOrder);
        FrameSubclass(view, UiCtlHighlightProc, 0);
        // On other maps this menu doesn't exist, and OnSize skips it.
        if (ConstMissionUsesSealedDeck(g_missionCliSeam.Get()->missionCliGetMapId())) {
            const u32 sealed = FrameCreate(m_frameId, MENU_STYLES, GM_CTL_SKILL_LIST_CHILD_SEALED_MENU,
                                           GmCtlSkListMenuProc, nullptr, nullptr);
            FrameSendMessage(sealed, GM_CTL_SKILL_LIST_MENU_MSG_TWO_VIEWS, nullptr, nullptr);
        }
        FrameCreate(m_frameId, MENU_STYLES, GM_CTL_SKILL_LIST_CHILD_SORT_MENU, GmCtlSkListMenuProc, nullptr, nullptr);
        FrameCreate(m_frameId, MENU_STYLES, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU, GmCtlSkListMenuProc, nullptr, nullptr);
        if (HasCard()) FrameCreate(m_frameId, 0, GM_CTL_SKILL_LIST_CHILD_CARD, GmCtlSkCardProc, nullptr, nullptr);
        FrameCreate(m_frameId, LABEL_STYLES, GM_CTL_SKILL_LIST_CHILD_LABEL, UiCtlTextProc, nullptr, nullptr);
        // Comes after the menus, since both setters send the value to a menu. The members start
        // one past the valid range, so these first calls get past the check for an unchanged
        // value, and the first one sets the strategy.
        SetSortMethod(PrefGetValue(PrefValue::SkillListSortMethod));
        SetViewMode(PrefGetValue(PrefValue::SkillListViewMode));
        for (u32 msg : {UI_MSG_ATTRIB_CHANGED, UI_MSG_AGENT_PROFESSIONS_SET, UI_MSG_PREF_FLAG_CHANGED,
                        UI_MSG_PREF_VALUE_CHANGED, UI_MSG_SKILL_LIST_CONTEXT})
            FrameRegisterMessage(m_frameId, msg);
    }

    // Visits every group in list order; the visit may not change the list.
    template <typename F> void ForEachGroup(F visit) const {
        const u32 view = View();
        u32 group = 0, key = 0;
        // The key is both the result and the place to go on from: each step asks for the item
        // after the last key. A zero group ends the walk, at once if the list is empty.
        CtlFrameListGetItem(view, CTL_FRAMELIST_FIRST, 0, &group, &key);
        while (group) {
            visit(group, key);
            CtlFrameListGetItem(view, CTL_FRAMELIST_AFTER, key, &group, &key);
        }
    }

    void SetSortMethod(u32 sortMethod) {
        ASSERTMSG(sortMethod < SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
        if (sortMethod == m_sortMethod) return;
        m_sortMethod = sortMethod;
        // The menu is told even when the groups stay as they are, so that it shows the chosen
        // method.
        FrameSendMessage(FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_CHILD_SORT_MENU),
                         GM_CTL_SKILL_LIST_MENU_MSG_SORT_METHOD, (void *)(unsigned_ptr)sortMethod, nullptr);
        const GmCtlSkListGroupingStrategy strategy = GmCtlSkListGetGroupingStrategy(sortMethod);
        // Two sort methods may share a strategy; the grouping is then already right and the refill
        // is saved.
        if (strategy == m_groupingStrategy) return;
        m_groupingStrategy = strategy;
        Regroup();
    }
    void SetViewMode(u32 viewMode) {
        ASSERTMSG(viewMode < SKILL_LIST_VIEW_MODES, "viewMode < SKILL_LIST_VIEW_MODES");
        if (viewMode == m_viewMode) return;
        // Kept for groups made later, which get it in Add; the groups already there are told
        // below.
        m_viewMode = viewMode;
        FrameSendMessage(FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU),
                         GM_CTL_SKILL_LIST_MENU_MSG_VIEW_MODE, (void *)(unsigned_ptr)viewMode, nullptr);
        ForEachGroup([&](u32 group, u32) {
            FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW_MODE, (void *)(unsigned_ptr)viewMode,
                             nullptr);
        });
    }

    // Puts an entry in its group and makes the group if it is the first with that key. The
    // strategy must be set.
    void Add(const GmCtlSkListEntry &entry) {
        ASSERTMSG(m_groupingStrategy, "m_groupingStrategy");
        u32 key = 0;
        // Outputs that aren't wanted are passed as null; here only the key is needed.
        m_groupingStrategy(entry.skillId, m_user, &key, nullptr, nullptr, nullptr);
        const u32 view = View();
        u32 group = Group(key);
        bool wasEmpty = false;
        if (!group) {
            // Has to be asked before the new group goes in, as the list can't be empty afterwards.
            wasEmpty = CtlFrameListIsEmpty(view);
            GmCtlSkListGroupParam param{};
            // Now the rest of the strategy's outputs are needed: the sort key and title that
            // GroupOrder asks the group for, and the compare function given to the group.
            m_groupingStrategy(entry.skillId, m_user, nullptr, &param.sortKey, &param.title, &param.compare);
            const u32 open = GmCtlSkListContext().GetGroupState(m_user, m_prefType, m_sortMethod, key);
            group = CtlFrameListAddItem(view, FrameTestStyles(m_frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD), key,
                                        GmCtlSkListGroupProc, &param);
            // If the group can't be made, the entry is dropped without a message.
            if (!group) return;
            FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_USER, (void *)(unsigned_ptr)m_user,
                             nullptr);
            FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW_MODE,
                             (void *)(unsigned_ptr)m_viewMode, nullptr);
            // During a refill the stored state isn't sent, and groups after the first are hidden:
            // with three groups, the first stays shown and the other two wait for Regroup.
            if (!m_regrouping)
                FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_OPEN, (void *)(unsigned_ptr)open,
                                 nullptr);
            else if (!wasEmpty)
                FrameShow(group, 0); // shown by Regroup once every entry is in
        }
        // Sent last, so the group already knows its user and view mode when the entry arrives.
        FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_ADD, (void *)&entry, nullptr);
        // The first group of an empty list takes the selection, once it has an entry to select.
        if (wasEmpty) CtlFrameListSetSelection(view, key);
    }
    // The skill must be in the list, since a missing group is an assertion and not a quiet return.
    // The key is worked out again, so it has to come out as it did in Add.
    void Remove(u32 skillId) {
        ASSERTMSG(m_groupingStrategy, "m_groupingStrategy");
        u32 key = 0;
        m_groupingStrategy(skillId, m_user, &key, nullptr, nullptr, nullptr);
        const u32 group = Group(key);
        ASSERTMSG(group, "groupFrameId");
        FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE, (void *)(unsigned_ptr)skillId, nullptr);
        // Asked after the removal, so a group that loses its last entry counts as empty here.
        u32 empty = 0;
        FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY, nullptr, &empty);
        if (empty) CtlSendMsg72Value(View(), key);
    }
    // Goes through the selected group to its selected entry. With no selection the entry stays
    // zeroed, so a skill id of 0 means none.
    GmCtlSkListEntry Selection() const {
        GmCtlSkListEntry entry{};
        u32 key = 0;
        if (CtlFrameListGetSelection(View(), &key))
            if (const u32 group = Group(key))
                FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }
    void ShowOnCard(u32 skillId, u32 flags) {
        if (!HasCard()) return;
        const u32 card = Card();
        FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, (void *)(unsigned_ptr)skillId, nullptr);
        // An emptied card keeps its old flags; they are sent again with the next skill.
        if (skillId) FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_FLAGS, (void *)(unsigned_ptr)flags, nullptr);
    }
    void Select(u32 skillId) {
        ASSERTMSG(m_groupingStrategy, "m_groupingStrategy");
        u32 key = 0;
        m_groupingStrategy(skillId, m_user, &key, nullptr, nullptr, nullptr);
        const u32 group = Group(key);
        if (group)
            FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_SKILL, (void *)(unsigned_ptr)skillId,
                             nullptr);
        // Selecting sends a notification that OnGroupNotify passes on to the parent, and the
        // parent may destroy the list while handling it.
        if (!FrameIsValid(m_frameId)) return;
        // The card gets what is really selected and not the requested skill: if no group has the
        // key, the old selection stands and is shown.
        const GmCtlSkListEntry selected = Selection();
        ShowOnCard(selected.skillId, selected.flags & ENTRY_FLAGS_TO_CARD);
    }
    // The groups are visited in list order and all get the same array to put their entries in. The
    // caller passes an empty array.
    void Entries(TArray<GmCtlSkListEntry> *entries) const {
        entries->Reserve(RESERVED_ENTRIES);
        ForEachGroup([&](u32 group, u32) {
            FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES, entries, nullptr);
        });
    }
    // Every entry added brings a new layout of the list, which measures every open group with all its
    // entries; the groups are filled closed and opened (to their stored states) once they are complete,
    // so that refilling the list costs a pass over the groups per entry, not over all the entries. They are
    // filled hidden as well, all but the first (which the selection takes), so that the layout passes them
    // by: a refill measures the first group per entry, not every group.
    void Regroup() {
        // The selection and the entries have to be copied out before the next step, which clears
        // the view and with it the groups that hold them.
        const GmCtlSkListEntry selected = Selection();
        TArray<GmCtlSkListEntry> entries;
        Entries(&entries);
        CtlSendMsg70(View());
        // Covers just the adding, so that groups made later by a plain Add get their stored state
        // at once.
        m_regrouping = true;
        for (u32 i = 0; i < entries.Count(); ++i) Add(entries[i]);
        m_regrouping = false;
        // All groups are shown again before their states are applied, including the first, which
        // was never hidden.
        ForEachGroup([](u32 group, u32) { FrameShow(group, 1); });
        ApplyStoredStates();
        // Without an earlier selection, the one that Add gave to the first group stays.
        if (!selected.skillId) return;
        Select(selected.skillId);
    }
    // A stored state belongs to a user, a preference type, a sort method and a group key, so this
    // has to run again when the user or the preference type changes.
    void ApplyStoredStates() {
        ForEachGroup([&](u32 group, u32 key) {
            const u32 open = GmCtlSkListContext().GetGroupState(m_user, m_prefType, m_sortMethod, key);
            FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_OPEN, (void *)(unsigned_ptr)open,
                             nullptr);
        });
    }
    void Refresh() const {
        TArray<GmCtlSkListEntry> entries;
        Entries(&entries);
        for (u32 i = 0; i < entries.Count(); ++i) ASSERTMSG(entries[i].skillId, "entry.skillId");
    }
    void SetUser(u32 agentId) {
        if (agentId == m_user) return;
        m_user = agentId;
        Refresh();
        // The card needs the agent as well, because its descriptions use that agent's attribute
        // level.
        if (HasCard())
            FrameSendMessage(Card(), GM_CTL_SKILL_CARD_MSG_SET_AGENT, (void *)(unsigned_ptr)agentId, nullptr);
        ForEachGroup([&](u32 group, u32) {
            FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_USER, (void *)(unsigned_ptr)agentId,
                             nullptr);
        });
        // Under this method the key depends on the user, so the same skills may now belong to
        // other groups. Under the others the groups stay and just their open states are read
        // again.
        if (m_sortMethod == SORT_METHOD_PROFESSION) Regroup();
        ApplyStoredStates();
    }

    // Sort and view choices are only stored here. The list itself changes when
    // UI_MSG_PREF_VALUE_CHANGED reaches OnUiMessage, so a choice made in one list reaches the
    // others that registered for that message. The sort menu reports with notification 8, the
    // other two with 9.
    void OnMenuNotify(const FrameNotifyData &note) {
        if (note.childCode == GM_CTL_SKILL_LIST_CHILD_SEALED_MENU && note.notifyId == 9) {
            UiMsgSealedDeckChosen msg{{PrefGetValue(PrefValue::SealedSeed), PrefGetValue(PrefValue::SealedCount),
                                       PrefGetFlag(PrefFlag::SealedC0), PrefGetFlag(PrefFlag::SealedC1),
                                       PrefGetFlag(PrefFlag::SealedC2), PrefGetFlag(PrefFlag::SealedC3),
                                       PrefGetFlag(PrefFlag::SealedC4), note.value1}};
            FrameBroadcastMessage(UI_MSG_SEALED_DECK_CHOSEN, &msg, nullptr);
        } else if (note.childCode == GM_CTL_SKILL_LIST_CHILD_SORT_MENU && note.notifyId == 8) {
            PrefSetValue(PrefValue::SkillListSortMethod, note.value1);
        } else if (note.childCode == GM_CTL_SKILL_LIST_CHILD_VIEW_MENU && note.notifyId == 9) {
            PrefSetValue(PrefValue::SkillListViewMode, note.value1);
        }
    }
    void OnGroupNotify(const CtlFrameListItemNote &item) {
        // The parent can destroy the list during a notification, so the id is kept in a local and
        // tested after calls that may lead there.
        const u32 frameId = m_frameId;
        switch (item.code) {
        // The selection is gone: the card is emptied and the parent gets a zeroed entry.
        case 8: {
            ShowOnCard(0, 0);
            const GmCtlSkListEntry none{};
            if (FrameIsValid(frameId)) FrameNotifyParent(frameId, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, 0, (unsigned_ptr)&none);
            break;
        }
        // This and the next case hand the values on unchanged, including the pointer in value2, so
        // the parent's answer lands directly with whoever asked.
        case 9: FrameNotifyParent(frameId, GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE, item.value1, item.value2); break;
        case 10: FrameNotifyParent(frameId, GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW, item.value1, item.value2); break;
        case 11:
            // With a stored state the group isn't opened or closed here. That happens when
            // UI_MSG_SKILL_LIST_CONTEXT brings the new state, and other lists with the same user,
            // preference type and sort method follow it as well.
            if (m_user && m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES &&
                SkillListContext::UserIndex(m_user) < SkillListContext::SKILL_LIST_USERS) {
                GmCtlSkListContext().ToggleGroupState(m_user, m_prefType, m_sortMethod, item.itemCode);
            } else {
                // Nothing stores the state of a list without a user or a namespace, nor of one whose agent
                // is no longer in the player's control: the group follows its header directly.
                u32 open = 0;
                FrameSendMessage(FrameGetChild(item.itemId, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER),
                                 UI_GROUP_HEADER_MSG_IS_OPEN, nullptr, &open);
                FrameSendMessage(item.itemId, GM_CTL_SKILL_LIST_GROUP_MSG_SET_OPEN,
                                 (void *)(unsigned_ptr)open, nullptr);
            }
            break;
        case 12: CtlSendMsg81(View(), item.itemCode); break;
        case 13: {
            // Copied first, because the note's pointer may not outlast the calls below.
            const GmCtlSkListEntry entry = *(const GmCtlSkListEntry *)item.value2;
            ASSERTMSG(entry.skillId, "selection.skillId");
            ShowOnCard(entry.skillId, entry.flags & ENTRY_FLAGS_TO_CARD);
            if (FrameIsValid(frameId)) FrameNotifyParent(frameId, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, entry.skillId,
                                                         (unsigned_ptr)&entry);
            break;
        }
        }
    }
    // The view measures its page again at the next position pass: groups came, went, opened or closed.
    void ContentChanged() const {
        // The check is needed because this runs right after notifications that may have destroyed
        // the list.
        if (FrameIsValid(m_frameId)) FrameInvalidatePosition(View());
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        switch (note.childCode) {
        case GM_CTL_SKILL_LIST_CHILD_VIEW:
            // The item note comes as a pointer in value2, so a zero there is skipped.
            if (note.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && note.value2) {
                OnGroupNotify(*(const CtlFrameListItemNote *)note.value2);
                ContentChanged();
            }
            break;
        case GM_CTL_SKILL_LIST_CHILD_SEALED_MENU:
        case GM_CTL_SKILL_LIST_CHILD_SORT_MENU:
        case GM_CTL_SKILL_LIST_CHILD_VIEW_MENU: OnMenuNotify(note); break;
        case GM_CTL_SKILL_LIST_CHILD_CARD:
            // The card's questions for the drag size and the permission to drag. Passing the
            // values through unchanged lets the parent write straight into the locals of the
            // card's OnMouseDown.
            if (note.notifyId == 6 || note.notifyId == 7)
                FrameNotifyParent(m_frameId, note.notifyId, note.value1, note.value2);
            break;
        }
    }
    // Lays out the menus along the top with the label in what they leave, then the card, and gives
    // the rest to the view.
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float w = size.clientWidth, h = size.clientHeight;
        // A frame without area has nothing to lay out; the children keep their places until a real
        // size comes.
        if (w == 0 || h == 0) return;
        FrameRect margins{0, 0, w, h};
        float top = 0;
        for (u32 code : {GM_CTL_SKILL_LIST_CHILD_VIEW_MENU, GM_CTL_SKILL_LIST_CHILD_SORT_MENU,
                         GM_CTL_SKILL_LIST_CHILD_SEALED_MENU}) {
            const u32 menu = FrameGetChild(m_frameId, code);
            if (!menu) continue;
            FrameMarginsParams params{};
            FrameMarginsPlace(menu, 152, &margins, &params);
            // The tallest menu sets the height of the whole row.
            top = std::max(top, params.outHeight);
        }
        FrameMarginsInset(4, 0x10, &margins);
        FrameMarginsPlace(FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_CHILD_LABEL), 20, &margins, nullptr);
        // The menus used up part of the margins, so the area below starts again from the full
        // size, less the row and a gap of 2.
        margins = {0, 0, w, h};
        FrameMarginsInset(top + 2, 0x10, &margins);
        if (HasCard()) {
            const u32 card = Card();
            const FrameRect before = margins;
            // An earlier, smaller size may have hidden the card, so it is shown again before
            // trying whether it fits.
            FrameShow(card, 1);
            FrameMarginsParams params{};
            params.inputMask = FrameMarginsParams::INPUT_HEIGHT;
            params.height = CARD_HEIGHT;
            FrameMarginsPlace(card, 289, &margins, &params);
            FrameMarginsInset(CARD_GAP, 0x1, &margins);
            // With 198 left below the menus, the card and its gap take 145 + 3 and leave 50, under
            // the minimum of 60: the card is hidden and the view gets all 198. With 378 left, 230
            // remain and the card stays.
            if (margins.y1 - margins.y0 < LIST_MIN) {
                FrameShow(card, 0);
                margins = before;
            }
        }
        FrameMarginsPlace(View(), 96, &margins, nullptr);
    }
    // Takes all the space offered, whatever the content; the view scrolls what doesn't fit.
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, measure.availHeight};
    }

    u32 m_user = 0;
    // All bits set, so both preference changes call Refresh until
    // GM_CTL_SKILL_LIST_MSG_SET_REFRESH narrows it.
    u32 m_refreshFlags = 0xFFFFFFFF;
    GmCtlSkListGroupingStrategy m_groupingStrategy = nullptr;
    // One past the last type means that none is set, and the states of the groups are then not
    // stored.
    u32 m_prefType = GM_CTL_SKILL_LIST_PREF_TYPES;
    // Out of range on purpose, like the view mode below, so that the first set is taken as a
    // change.
    u32 m_sortMethod = SKILL_LIST_SORT_METHODS;
    u32 m_viewMode = SKILL_LIST_VIEW_MODES;
    bool m_regrouping = false;
};

// Handles the messages registered in OnCreate. They go out to other lists too, so those about an
// agent are compared with this list's user first.
i32 OnUiMessage(const FrameMsgHdr &hdr, void *data) {
    SkList *list = UiCtlInstanceFromMsg<SkList>(hdr);
    switch (hdr.msgId) {
    case UI_MSG_ATTRIB_CHANGED: {
        const UiMsgAttribChanged &msg = *(const UiMsgAttribChanged *)data;
        if (msg.agentId == list->m_user && PrefGetFlag(PREF_FLAG_REFRESH)) list->Refresh();
        break;
    }
    case UI_MSG_AGENT_PROFESSIONS_SET:
        // The professions decide the groups under this sort method alone, so other methods ignore
        // the change.
        if (*(const u32 *)data == list->m_user && list->m_sortMethod == SORT_METHOD_PROFESSION) list->Regroup();
        break;
    case UI_MSG_PREF_FLAG_CHANGED:
        if (((const PrefFlagChanged *)data)->pref == PREF_FLAG_REFRESH && (list->m_refreshFlags & REFRESH_ON_FLAG))
            list->Refresh();
        break;
    case UI_MSG_PREF_VALUE_CHANGED: {
        const PrefValueChanged &msg = *(const PrefValueChanged *)data;
        if (msg.pref == PrefValue::SkillListFilterRarity && (list->m_refreshFlags & REFRESH_ON_RARITY)) list->Refresh();
        else if (msg.pref == PrefValue::SkillListSortMethod) list->SetSortMethod(msg.value);
        else if (msg.pref == PrefValue::SkillListViewMode) list->SetViewMode(msg.value);
        break;
    }
    case UI_MSG_SKILL_LIST_CONTEXT: {
        const UiMsgSkillListContext &msg = *(const UiMsgSkillListContext *)data;
        // All three have to match, since another list may show the same agent under another
        // preference type or sort method with its own states.
        if (msg.agentId != list->m_user || msg.prefType != list->m_prefType || msg.sortMethod != list->m_sortMethod)
            break;
        // The state may be for a group that this list doesn't have at the moment.
        if (const u32 group = list->Group(msg.groupKey))
            FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_OPEN, (void *)(unsigned_ptr)msg.state,
                             nullptr);
        break;
    }
    }
    list->ContentChanged();
    return 0;
}

} // namespace

i32 GmCtlSkListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case UI_MSG_ATTRIB_CHANGED:
    case UI_MSG_AGENT_PROFESSIONS_SET:
    case UI_MSG_PREF_FLAG_CHANGED:
    case UI_MSG_PREF_VALUE_CHANGED:
    case UI_MSG_SKILL_LIST_CONTEXT: return OnUiMessage(hdr, data);
    }
    // The list's own messages are taken as one unbroken range from CLEAR to SET_LABEL. A new one
    // has to lie inside it and get a case below; the rest, creation included, goes to the instance
    // class, which is why the list is fetched after this.
    if (hdr.msgId < GM_CTL_SKILL_LIST_MSG_CLEAR || hdr.msgId > GM_CTL_SKILL_LIST_MSG_SET_LABEL)
        return UiCtlInstanceFrameProc<SkList>(hdr, data, out);
    SkList *list = UiCtlInstanceFromMsg<SkList>(hdr);
    switch (hdr.msgId) {
    case GM_CTL_SKILL_LIST_MSG_CLEAR: CtlSendMsg70(list->View()); break;
    case GM_CTL_SKILL_LIST_MSG_ADD: {
        const auto *entry = (const GmCtlSkListEntry *)data;
        ASSERTMSG(entry, "entry");
        // Skill ids come from the servers: one out of the table is refused, not shown.
        if (!entry->skillId || entry->skillId >= SKILLS) {
            LogPrintfA(2, "Skill list: entry with skill id %u refused", entry->skillId);
            break;
        }
        list->Add(*entry);
        break;
    }
    case GM_CTL_SKILL_LIST_MSG_REMOVE: list->Remove((u32)(unsigned_ptr)data); break;
    case GM_CTL_SKILL_LIST_MSG_IS_EMPTY:
        ASSERTMSG(out, "isEmpty");
        *(u32 *)out = CtlFrameListIsEmpty(list->View());
        break;
    case GM_CTL_SKILL_LIST_MSG_GET_SELECTION:
        ASSERTMSG(out, "selection");
        *(GmCtlSkListEntry *)out = list->Selection();
        break;
    case GM_CTL_SKILL_LIST_MSG_COPY_COUNT: {
        ASSERTMSG(list->m_groupingStrategy, "m_groupingStrategy");
        ASSERTMSG(out, "copyCount");
        const u32 skillId = (u32)(unsigned_ptr)data;
        // A skill whose group doesn't exist counts as 0 copies.
        u32 key = 0, copies = 0;
        list->m_groupingStrategy(skillId, list->m_user, &key, nullptr, nullptr, nullptr);
        if (const u32 group = list->Group(key))
            FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_COPY_COUNT, data, &copies);
        *(u32 *)out = copies;
        break;
    }
    case GM_CTL_SKILL_LIST_MSG_SELECT: list->Select((u32)(unsigned_ptr)data); break;
    case GM_CTL_SKILL_LIST_MSG_SET_USER: list->SetUser((u32)(unsigned_ptr)data); break;
    case GM_CTL_SKILL_LIST_MSG_SET_REFRESH: {
        const u32 flags = (u32)(unsigned_ptr)data;
        if (flags == list->m_refreshFlags) break;
        list->m_refreshFlags = flags;
        list->Refresh();
        break;
    }
    case GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE: {
        const u32 prefType = (u32)(unsigned_ptr)data;
        if (prefType == list->m_prefType) break;
        list->m_prefType = prefType;
        // The states are stored apart for each type, so the groups take those of the new one.
        list->ApplyStoredStates();
        break;
    }
    case GM_CTL_SKILL_LIST_MSG_SET_LABEL:
        CtlTextSetCodedText(FrameGetChild(hdr.frameId, GM_CTL_SKILL_LIST_CHILD_LABEL), (const wchar *)data);
        break;
    }
    // Reached after a refused entry or a plain query as well; the cost is one more measuring of
    // the view.
    list->ContentChanged();
    return 0;
}
