// Account editing: the account's options by account type (changes of name, password and address lead to
// the account web page) and the content panel, which lists the account's campaigns, upgrades and features
// as the login reported them.
#include "base/core/assert.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/constchapter.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actapi.h"
#include "game/ui/account/actint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlwizard.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiinterfacestate.h"

namespace {

// The values double as bit numbers in the MASK_ constants further down, so a state must stay below
// 32. Values 2 to 11 are targets that open the account web page; they have no entry in s_looks and
// so must not become the current state.
enum : u32 {
    STATE_WEB_FIRST = 2,
    STATE_WEB_LAST = 11,
    STATE_MENU_DEFAULT = 15,
    STATE_CONTENT_BILLING = 16,
    STATE_MENU_TYPE_9 = 18,
    STATE_MENU_TYPES_4_13 = 19,
    STATE_MENU_TYPE_8 = 21,
    STATE_CONTENT = 22,
    STATE_CONTENT_NOTICE = 23,
};
constexpr u32 URL_ACCOUNT_PAGE = 17, URL_LUMENET = 34, URL_BILLING = 31;

} // namespace

// The notice style is tested before the account type is looked at, which lets ActEdit::OnCreate
// pass 0 as the type in that case. Types 10 and 12 skip the menu and start directly on content.
u32 ActEditStartState(u32 styles, u32 accountType) {
    if (styles & ACT_EDIT_STYLE_CONTENT_NOTICE) return STATE_CONTENT_NOTICE;
    switch (accountType) {
    case 4:
    case 13: return STATE_MENU_TYPES_4_13;
    case 8: return STATE_MENU_TYPE_8;
    case 9: return STATE_MENU_TYPE_9;
    case 10:
    case 12: return STATE_CONTENT_BILLING;
    default: return STATE_MENU_DEFAULT;
    }
}

// ---- The content panel.

i32 ActContentLineProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlTextProc; return 0;
    case FRAME_MSG_CREATE: return 0;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {3, 3, 3, 3}; return 0;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

namespace {

enum : u32 {
    CONTENT_TEXT_MAJOR = 0,
    CONTENT_LIST_MAJOR = 1,
    CONTENT_TEXT_MINOR = 2,
    CONTENT_LIST_MINOR = 3,
    CONTENT_STORE = 5,
    CONTENT_BILLING = 6,
};
constexpr u32 TEXT_MAJOR = 126, TEXT_MINOR = 127, TEXT_FEATURE_AMOUNT = 120, TEXT_NO_CAMPAIGN_OWNED = 125,
              TEXT_MAJOR_EMPTY = 123, TEXT_MINOR_EMPTY = 124, TEXT_STORE = 53716, TEXT_BILLING = 59769;

// count is both the number handed to the next line and the test for an empty list, so lines have
// to be added through AddLine to keep it right.
struct ContentList {
    u32 list;
    u32 count;
};

void AddLine(ContentList *list, const TextCoded *text) {
    // The post-increment passes the count from before the addition: the first line gets 0, the
    // second 1, and so on.
    CtlFrameListAddItem(list->list, 0, list->count++, ActContentLineProc, (void *)text);
}

// A row is owned when at least one bit of its maskC is set in the second access mask: maskC 0x6
// against access 0x4 leaves 0x4, so it is owned. A maskC of 0 can never match and shows the
// not-owned text. The result is true for a row that is not owned, which is the sense in which
// OnCreate reads the walk's result.
bool AddRow(const ActContentRow &row, void *user) {
    auto *list = (ContentList *)user;
    const bool owned = (row.maskC & GcGetAccessMask2(0)) != 0;
    const TextCoded *chapter = TextEncodeId(ConstChapterGetTitleText(row.chapter));
    AddLine(list, TextEncode(owned ? row.textOwned : row.textNotOwned, {TextParamCoded(10, chapter)}));
    return !owned;
}

// Returns the page inside the view, not the view itself, because lines are added to the frame list
// that forms the page. The page must therefore be created before it is fetched.
u32 ScrollList(u32 parent, u32 code, const wchar *name) {
    const u32 view = FrameCreate(parent, 0x20000, code, UiCtlViewProc, nullptr, name);
    CtlViewCreatePage(view, 0, CtlFrameListProc, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 4);
    return CtlViewGetPage(view);
}

// The control is created without a parameter and receives its text by message afterwards.
u32 MarkedText(u32 parent, u32 code, u32 textId, const wchar *name) {
    const u32 id = FrameCreate(parent, 0, code, CtlTextMlProc, nullptr, name);
    FrameSendMessage(id, CTLTEXTML_MSG_SET_CODED_TEXT, (void *)TextEncodeId(textId), nullptr);
    return id;
}

// Both lists are filled once, in OnCreate. Nothing here reads ownership again, so a later change
// shows only when the panel is created anew.
class EdContent : public UiCtlInstance {
public:
    void OnCreate(void *) override {
        const u32 f = m_frameId;
        FrameSetTextStyle(FrameCreate(f, 0, CONTENT_TEXT_MAJOR, CtlTextProc, (void *)TextEncodeId(TEXT_MAJOR),
                                      u"TextMajor"),
                          8);
        ContentList major{ScrollList(f, CONTENT_LIST_MAJOR, u"ListMajor"), 0};
        FrameSetTextStyle(FrameCreate(f, 0, CONTENT_TEXT_MINOR, CtlTextProc, (void *)TextEncodeId(TEXT_MINOR),
                                      u"TextMinor"),
                          8);
        ContentList minor{ScrollList(f, CONTENT_LIST_MINOR, u"ListMinor"), 0};

        const u32 territory = GcGetHomeTerritory();
        const u64 mask1 = GcGetAccessMask(0), mask2 = GcGetAccessMask2(0);
        const u32 type = GcGetAccountType();
        // Walk 1 fills the major list, while walks 0 and 3 share the minor one, in that order and
        // ahead of the features. The result of walk 0 is not used.
        const bool campaignMissing = ActContentWalk(1, territory, mask1, mask2, type, AddRow, &major);
        ActContentWalk(0, territory, mask1, mask2, type, AddRow, &minor);
        const bool bonusMissing = ActContentWalk(3, territory, mask1, mask2, type, AddRow, &minor);
        // Feature rows are numbered from 1, so the upper bound is inclusive.
        for (u32 index = 1; index <= ACT_FEATURE_ROWS; ++index) {
            const ActFeatureRow *row = ActContentFeatureRow(index);
            const u32 amount = GcGetAccountFeature(row->featureId);
            // A row without a name text, or a feature whose amount is 0, produces no line and
            // leaves the count alone.
            if (!row->nameText || !amount) continue;
            const TextCoded *name = TextEncodeId(row->nameText);
            // With withAmount set, the name is nested as parameter 10 in text 120 beside the
            // number, so an amount of 3 passes 3 and the name; otherwise the bare name is the
            // line.
            AddLine(&minor, row->withAmount
                                ? TextEncode(TEXT_FEATURE_AMOUNT, {TextParamNumber(1, amount), TextParamCoded(10, name)})
                                : name);
        }
        if (bonusMissing && !campaignMissing) AddLine(&major, TextEncodeId(TEXT_NO_CAMPAIGN_OWNED));
        // The empty texts come last, since each line added before raises the count and so
        // suppresses them.
        if (!major.count) AddLine(&major, TextEncodeId(TEXT_MAJOR_EMPTY));
        if (!minor.count) AddLine(&minor, TextEncodeId(TEXT_MINOR_EMPTY));

        // The child code chosen here decides how OnNotify answers a click on the text.
        if (type == 10 || type == 12)
            MarkedText(f, CONTENT_BILLING, TEXT_BILLING, u"ChinaBilling");
        else
            MarkedText(f, CONTENT_STORE, TEXT_STORE, u"TextStore");
        FrameApplyForm(f, u"ActEdContent");
        FrameSubclass(f, ActPanelArtProc, 1);
    }

    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId != 7) return;
        // The store click is passed up as notification 6, which ActEdit forwards to its own parent
        // as 7. The billing link is opened here, with no help from the parent.
        if (n.childCode == CONTENT_STORE) FrameNotifyParent(m_frameId, 6, 0, 0);
        else if (n.childCode == CONTENT_BILLING) UiLaunchUrl(URL_BILLING);
    }
};

} // namespace

i32 ActEdContentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<EdContent>(hdr, data, out);
}

i32 ActEditTypeExplainProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // The text goes in as the base class's create parameter, so the create case below has only
        // style and art left to set.
        const FrameBaseClassData &query = *(const FrameBaseClassData *)data;
        *query.baseProc = CtlTextProc;
        *query.baseCreateParam = (void *)TextEncodeId(136);
        return 0;
    }
    case FRAME_MSG_CREATE:
        FrameSetTextStyle(hdr.frameId, 8);
        FrameSubclass(hdr.frameId, ActPanelArtProc, 8);
        return 0;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The screen.

namespace {

// These codes are also indexes into s_editRows, and CHILD_ROWS is one more than the highest of
// them.
enum : u32 {
    CHILD_BOTTOM_BAR = 3,
    CHILD_BTN_NEXT = 10,
    CHILD_TITLE = 13,
    CHILD_TYPE_EXPLAIN = 17,
    CHILD_ACCOUNT_NAME = 18,
    CHILD_KEYS = 19,
    CHILD_PASSWORD = 20,
    CHILD_ADDRESS = 21,
    CHILD_LUMENET = 23,
    CHILD_CONTENT = 24,
    CHILD_ROWS = 25,
};
constexpr u32 MASK_ALL = 0xFFFFFFFF;
// Bit n stands for state n: states 15, 18, 19 and 21 give 0x2C8000.
constexpr u32 MASK_MENUS = 1u << STATE_MENU_DEFAULT | 1u << STATE_MENU_TYPE_9 | 1u << STATE_MENU_TYPES_4_13 |
                           1u << STATE_MENU_TYPE_8;
constexpr u32 MASK_CONTENT = 1u << STATE_CONTENT_BILLING | 1u << STATE_CONTENT | 1u << STATE_CONTENT_NOTICE;

constexpr u32 TYPE_BUTTON = 0x40000;
// The four buttons differ only in the last template argument.
constexpr FrameProc ActTypeAccountNameProc = ActBasedProc<UiCtlBtnProc, TYPE_BUTTON, 137>;
constexpr FrameProc ActTypeKeysProc = ActBasedProc<UiCtlBtnProc, TYPE_BUTTON, 139>;
constexpr FrameProc ActTypePasswordProc = ActBasedProc<UiCtlBtnProc, TYPE_BUTTON, 140>;
constexpr FrameProc ActTypeAddressProc = ActBasedProc<UiCtlBtnProc, TYPE_BUTTON, 138>;

i32 ActLumenetExplainProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlTextMlProc; return 0;
    case FRAME_MSG_CREATE:
        FrameSendMessage(hdr.frameId, CTLTEXTML_MSG_SET_CODED_TEXT, (void *)TextEncodeId(41047), nullptr);
        return 0;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// The position of a row is its child code, so the empty rows must stay: removing one would shift
// every later child away from its CHILD_ constant. The third field is the mask of states a row
// belongs to; the account name button has state 15 alone.
const ActChildRow s_editRows[CHILD_ROWS] = {
    {},
    {},
    {},
    {u"BottomBar", ActBottomBarProc, MASK_ALL, -1, 0, false},
    {},
    {},
    {},
    {},
    {},
    {},
    {u"BtnNext", UiBtnNextProc, MASK_MENUS, 1, ACT_ROW_NEXT_ENABLED, false},
    {},
    {},
    {u"TopBarText", CharCreateTitleProc, MASK_ALL, 1, 0, false},
    {},
    {},
    {},
    {u"TypeExplainText", ActEditTypeExplainProc, MASK_MENUS, -1, 0, true},
    {u"TypeAccountNameBtn", ActTypeAccountNameProc, 1u << STATE_MENU_DEFAULT, 0, 0, false},
    {u"TypeKeysBtn", ActTypeKeysProc, MASK_MENUS, 0, 0, false},
    {u"TypePasswordBtn", ActTypePasswordProc, MASK_MENUS, 0, 0, false},
    {u"TypeAddressBtn", ActTypeAddressProc, MASK_MENUS, 0, 0, false},
    {},
    {u"LumenetExplain", ActLumenetExplainProc, MASK_MENUS, 1, 0, false},
    {u"Content", ActEdContentProc, MASK_CONTENT, 0, 0, true},
};

struct StateLook {
    u32 state, title;
    const wchar *form;
};
// A new state that can become current needs an entry here, or the assertion in Update fails, and
// its bit in the masks of the rows it should show.
const StateLook s_looks[] = {
    {STATE_MENU_DEFAULT, 149, u"ActEdit-TypeDefault"}, {STATE_CONTENT_BILLING, 47370, u"ActEdit-Base"},
    {STATE_MENU_TYPE_9, 151, u"ActEdit-TypeBVCoin"},   {STATE_MENU_TYPES_4_13, 150, u"ActEdit-TypeBVCoin"},
    {STATE_MENU_TYPE_8, 153, u"ActEdit-TypeLumenet"},  {STATE_CONTENT, 154, u"ActEdit-Base"},
    {STATE_CONTENT_NOTICE, 154, u"ActEdit-Base"},
};

// The menu buttons only record a next state; the Next button then acts on it, either opening a web
// page or moving the screen on.
class ActEdit : public UiCtlInstance {
public:
    UiInterfaceState m_state{ACT_EDIT_STATES};

    void OnCreate(void *) override {
        const u32 styles = FrameTestStyles(m_frameId, ACT_EDIT_STYLE_CONTENT_NOTICE);
        // With the notice style set, the account type is not queried at all.
        m_state.Init(ACT_EDIT_STATES, ActEditStartState(styles, styles ? 0 : GcGetAccountType()));
        FrameRegisterKey(m_frameId, CTL_KEY_ESCAPE, 0);
        Update();
    }

    // Must follow each change of m_state, since title, form and children are derived from it. It
    // needs an initialised state, hence its place after Init in OnCreate.
    void Update() {
        const StateLook *look = nullptr;
        for (const StateLook &l : s_looks)
            if (l.state == (u32)m_state.GetState()) look = &l;
        ASSERTMSG(look, "a state the screen shows");
        ActCreateUpdate(m_frameId, m_state, s_editRows, CHILD_ROWS, CHILD_TITLE, look->title, look->form);
    }

    u32 State() const { return (u32)m_state.GetState(); }

    // The current state stays as it is, so the menu and its title remain while the choice is
    // pending.
    void SetNext(u32 next) {
        m_state.SetNextState((i32)next);
        Update();
    }

    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        const u32 s = State();
        switch (n.childCode) {
        case CHILD_ACCOUNT_NAME:
            if (n.notifyId == 6) SetNext(11);
            break;
        case CHILD_PASSWORD:
            // All three results lie in the web range. For account type 13 the state is 19, so the
            // choice is 6, and Next opens the account page.
            if (n.notifyId == 6) SetNext(s == STATE_MENU_TYPE_9 ? 7 : s == STATE_MENU_TYPES_4_13 ? 6 : 3);
            break;
        case CHILD_ADDRESS:
            // States 18 and 19 give the same targets as for the password; state 21 has its own,
            // 10, and the default menu gives 2.
            if (n.notifyId == 6)
                SetNext(s == STATE_MENU_TYPE_9 ? 7 : s == STATE_MENU_TYPES_4_13 ? 6 : s == STATE_MENU_TYPE_8 ? 10 : 2);
            break;
        case CHILD_KEYS:
            // State 22 lies outside the web range, so Next really enters it.
            if (n.notifyId == 6) SetNext(STATE_CONTENT);
            break;
        case CHILD_BTN_NEXT: {
            if (n.notifyId != 6) break;
            const i32 next = m_state.GetNextState();
            // A negative value means nothing has been chosen yet.
            if (next < 0) break;
            // A web target is launched without GoNext, so the menu stays current and the choice is
            // kept for another press.
            if (next >= (i32)STATE_WEB_FIRST && next <= (i32)STATE_WEB_LAST) {
                UiLaunchUrl(URL_ACCOUNT_PAGE);
                break;
            }
            m_state.GoNext();
            // After GoNext the lookup finds the new state: from 15 with 22 chosen, the title
            // becomes 154 and the form ActEdit-Base.
            Update();
            break;
        }
        case CHILD_LUMENET:
            if (n.notifyId == 7 && n.value1 == 1) UiLaunchUrl(URL_LUMENET);
            break;
        case CHILD_CONTENT:
            // Renumbered to 7 because 6 from this screen already tells the parent to close it.
            if (n.notifyId == 6) FrameNotifyParent(m_frameId, 7, 0, 0);
            break;
        default: break;
        }
    }
};

} // namespace

i32 ActEditProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->styles |= 0x80; return 0;
    case FRAME_MSG_KEY_DOWN: {
        // Escape closes the screen: its parent hears notification 6 and destroys it.
        const FrameKeyMsg &key = *(const FrameKeyMsg *)data;
        if (key.key == CTL_KEY_ESCAPE) {
            FrameNotifyParent(hdr.frameId, 6, 0, 0);
            // Escape ends here and does not reach the instance; other keys fall through to it.
            return 1;
        }
        break;
    }
    default: break;
    }
    return UiCtlInstanceFrameProc<ActEdit>(hdr, data, out);
}
