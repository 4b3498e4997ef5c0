// The deck builder window: its children, the profession list, the title and the attribute panel.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constdefs.h"
#include "game/const/programmer/constchar.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/deck/deck.h"
#include "game/ui/game/deck/deckint.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/hud/gmposse.h"
#include "game/ui/uimsg.h"

#include <algorithm>

namespace {

constexpr u32 TEXT_CAPTION = 44161, TEXT_PROFESSION_PAIR = 44162, TEXT_NONE = 3;
constexpr u32 TEXT_TITLE_DECK = 78942, TEXT_TITLE = 35886, TEXT_TITLE_AGENT = 51772;
constexpr u32 TEXT_ATTRIB_POINTS = 57737;
// Texts appended to a hero's profession so the text engine picks the hero's grammatical gender.
constexpr u32 TEXT_GENDER_MALE = 11, TEXT_GENDER_FEMALE = 10;
constexpr u32 CAPTION_COLOR = 0xFFFFEAB8;
constexpr u32 CAPTION_TEXT_STYLE = 8, CAPTION_FONT_VALUE = 16;
constexpr u32 PREF_FLAG_ATTRIB_LIST = 11, PREF_FLAG_ATTRIB_SEEN = 49;
// Bits 0 to 10 are set, so RebuildProfessions drops none of those professions from a hero's list
// for a missing bit.
constexpr u32 ALL_PROFESSIONS = 0x7FF;
constexpr u32 TEMPLATE_MENU_MSG_TYPE = 71, TEMPLATE_TYPE_SKILLS = 0;
constexpr i32 ACCEPT_TAKE_BACK = 5;
constexpr u32 DROP_FROM_OUTSIDE_BAR = 8; // a skill drag's hot key when it does not come from the bar

// Lives in the window frame's parameter from create to destroy. An agentId of 0 means nobody is
// shown.
struct Deck {
    u32 frameId;
    u32 agentId = 0;
};

// Holds the panel's own copy of the agent id, which DECK_MSG_SET_AGENT keeps in step with the
// window's. While it is 0 the caption reads TEXT_NONE.
struct AttribPanel {
    u32 frameId;
    u32 agentId = 0;
};

// The value travels in the data pointer itself and not behind it, so a receiver must cast the
// pointer back and must not read through it. A missing child is skipped.
void Send(u32 frameId, u32 code, u32 msg, u32 value) {
    if (const u32 child = FrameGetChild(frameId, code)) FrameSendMessage(child, msg, DeckValue(value), nullptr);
}

// ---- The profession list.

// Professions come from the server: one past the table is shown as none.
const TextCoded *ProfessionName(u32 profession) {
    return TextEncodeId(profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession) : TEXT_NONE);
}

// Clears the list and fills it again from the agent's current professions, then selects the
// current secondary. It runs when the shown agent changes and when a profession message names that
// agent. With no agent the list stays empty and ends up disabled.
void RebuildProfessions(const Deck *deck) {
    const u32 list = FrameGetChild(deck->frameId, DECK_CHILD_PROFESSIONS);
    if (!list) return;
    FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    const u32 agent = deck->agentId;
    if (agent) {
        const bool hero = DeckIsHero(agent);
        const u32 p = DeckChar().charCliAgentGetPrimaryProfession(agent);
        const u32 s = DeckChar().charCliAgentGetProfessionSecondary(agent);
        // A hero gets the full mask, while any other agent is limited to the secondary professions
        // whose bits the client reports for it.
        const u32 bits = hero ? ALL_PROFESSIONS : DeckChar().charCliAgentGetSecondaryProfessionBits(agent);
        // The professions come from the server: a pair the client should never hold is logged, not fatal.
        if (p == s && p) LogPrintfA(2, "Deck builder: agent %u has profession %u twice", agent, p);
        // Used for heroes alone. Male stands when the hero has no account record to read the
        // appearance from.
        u32 gender = TEXT_GENDER_MALE;
        if (const CharHeroData *data = hero ? DeckHeroData(agent) : nullptr)
            gender = (data->appearance & 1) ? TEXT_GENDER_FEMALE : TEXT_GENDER_MALE; // appearance bit 0: sex
        for (u32 v = 0; v < CHAR_PROFESSIONS; ++v) {
            // The current secondary gets a row even if it is 0 or its bit is clear, so that the
            // selection below can find it. Any other value must be nonzero, differ from the
            // primary and have its bit set. With p = 1, s = 3 and bits 0x16 (bits 1, 2 and 4) the
            // rows are 2, 3 and 4: 0 and 1 are skipped, and 3 is kept without its bit.
            if (v != s && (!v || v == p || !(bits & (1u << v)))) continue;
            // The item's value is the profession index, which OnNotify later sends on. The v = 0
            // row exists only when there is no secondary, so it names the primary alone, or
            // nothing if that is 0 too.
            const TextCoded *text =
                v   ? TextEncode(TEXT_PROFESSION_PAIR,
                                 {TextParamCoded(10, ProfessionName(p)), TextParamCoded(11, ProfessionName(v))})
                : p ? ProfessionName(p)
                    : TextEncodeId(TEXT_NONE);
            if (hero) text = TextConcatId(text, gender);
            CtlDropListAddItem(list, text, v);
        }
        const u32 count = CtlDropListGetCount(list);
        i32 entry = -1;
        // The row is looked up by its stored value, because skipped professions make the row
        // number differ from the profession index.
        for (u32 i = count; i-- > 0;)
            if (CtlDropListGetItemValue(list, i) == s) {
                entry = (i32)i;
                break;
            }
        // A secondary at or past CHAR_PROFESSIONS is never reached by the loop above, so it has no
        // row. It is logged and nothing gets selected.
        if (entry < 0)
            LogPrintfA(2, "Deck builder: agent %u has no listed secondary profession %u", agent, s);
        else
            FrameSendMessage(list, CTL_DROPLIST_MSG_SET_SELECTION, DeckValue((u32)entry), nullptr);
    }
    // A single row leaves nothing to choose, and the choice is offered in outposts alone. This
    // also runs without an agent, where the cleared list has no rows.
    FrameEnable(list, DeckMapKind() == MISSION_MAP_OUTPOST && CtlDropListGetCount(list) > 1);
}

// ---- Showing an agent.

void SetTitle(const Deck *deck) {
    const TextCoded *title = TextEncodeId(DeckIsDeckMap() ? TEXT_TITLE_DECK : TEXT_TITLE);
    const u32 roster = FrameGetChild(deck->frameId, DECK_CHILD_ROSTER);
    // The roster is created hidden on deck maps, and while it is hidden the title stays plain,
    // without the agent's name.
    if (deck->agentId && roster && FrameIsShown(roster)) {
        const TextCoded *name = DeckChar().charCliAgentGetName(deck->agentId);
        title = TextEncode(TEXT_TITLE_AGENT, {TextParamCoded(10, title),
                                              TextParamCoded(11, name ? name : TextEncodeId(TEXT_NONE))});
    }
    FrameSetTitle(deck->frameId, title);
}

// Stores the agent first, because RebuildProfessions and SetTitle read it from the record. The
// children are told next, and the broadcast goes out last, when the window already agrees with it.
void ShowAgent(Deck *deck, u32 agent, bool force) {
    // OnCreate passes force because a new record already holds 0. Without it an empty roster
    // selection would return here, leaving the title unset and the broadcast unsent.
    if (agent == deck->agentId && !force) return;
    deck->agentId = agent;
    for (u32 code : {DECK_CHILD_ATTRIB_PANEL, DECK_CHILD_SKILLS_PAGE, DECK_CHILD_TEMPLATE_MENU})
        Send(deck->frameId, code, DECK_MSG_SET_AGENT, agent);
    RebuildProfessions(deck);
    SetTitle(deck);
    // Listeners receive a pointer to the id, unlike the children above, which get the id in the
    // pointer itself.
    u32 shown = agent;
    FrameBroadcastMessage(UI_MSG_DECK_BUILDER_18B, &shown, nullptr);
}

// Builds the children, lets the roster settle which agent is shown, and then passes that agent on
// through ShowAgent. The children must exist by then, since Send skips those that do not. A null
// agentParam or an id of 0 leaves the roster's own selection alone.
void OnCreate(const FrameMsgHdr &hdr, const u32 *agentParam) {
    // A second create on the same frame would overwrite the first record and leak it.
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    // The record goes into the parameter before any child is created, because FRAME_MSG_NOTIFY is
    // ignored while the parameter is null and a child may notify early.
    Deck *deck = new Deck{hdr.frameId};
    *hdr.param = deck;
    const u32 id = hdr.frameId;
    FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);
    // On deck maps only the skills page shows.
    const u32 hidden = DeckIsDeckMap() ? FRAME_STYLE_HIDDEN : 0;
    if (const u32 panel = FrameCreate(id, 0x100 | hidden, DECK_CHILD_ATTRIB_PANEL, GmDeckAttribPanelProc,
                                      nullptr, u"AttribPanel"))
        FrameSubclass(panel, UiCtlHighlightProc, 0);
    FrameCreate(id, 0x100 | hidden, DECK_CHILD_PROFESSIONS, UiCtlDropListProc, nullptr, u"Professions");
    FrameCreate(id, 0x300 | hidden, DECK_CHILD_BORDER, UiCtlBorderProc, nullptr, u"Border");
    if (const u32 caption = FrameCreate(id, 0x100 | hidden, DECK_CHILD_CAPTION, CtlTextProc,
                                        (void *)TextEncodeId(TEXT_CAPTION), u"Caption")) {
        // The colour is passed by address, whereas the text flags below are passed as the value
        // itself.
        const u32 color = CAPTION_COLOR;
        FrameSendMessage(caption, CTLTEXT_MSG_SET_COLOR, (void *)&color, nullptr);
        FrameSendMessage(caption, CTLTEXT_MSG_SET_TEXT_FLAGS, DeckValue(CAPTION_FONT_VALUE), nullptr);
        FrameSetTextStyle(caption, CAPTION_TEXT_STYLE);
    }
    FrameCreate(id, 0x100 | hidden, DECK_CHILD_ROSTER, GmPosseRosterProc, nullptr, u"Roster");
    FrameCreate(id, 0x100, DECK_CHILD_SKILLS_PAGE, GmDeckSkillsPageProc, nullptr, u"SkillsPage");
    if (const u32 menu = FrameCreate(id, 0x100 | hidden, DECK_CHILD_TEMPLATE_MENU,
                                     g_gmViewPanelSeam.Get()->templatesStorageMenuProc, nullptr, u"SaveLoad"))
        FrameSendMessage(menu, TEMPLATE_MENU_MSG_TYPE, DeckValue(TEMPLATE_TYPE_SKILLS), nullptr);
    // The roster is first asked to select the wanted agent and then asked what it holds, so the
    // window follows the roster's answer even if that differs from the request. Without a roster
    // the selection stays 0.
    const u32 roster = FrameGetChild(id, DECK_CHILD_ROSTER);
    if (agentParam && *agentParam && roster)
        FrameSendMessage(roster, POSSE_MSG_SELECT, DeckValue(*agentParam), nullptr);
    u32 selected = 0;
    if (roster) FrameSendMessage(roster, POSSE_MSG_GET_SELECTED, nullptr, &selected);
    ShowAgent(deck, selected, true);
    const u32 panel = FrameGetChild(id, DECK_CHILD_ATTRIB_PANEL);
    if (panel && FrameIsShown(panel)) PrefSetFlag(PREF_FLAG_ATTRIB_SEEN, 0);
    for (u32 msg : {UI_MSG_PROFESSION_SECONDARY_BITS, UI_MSG_AGENT_PROFESSIONS_SET, UI_MSG_DECK_BUILDER_18C})
        FrameRegisterMessage(id, msg);
}

// The profession branch only sends the request. The list itself is rebuilt later, when
// UI_MSG_AGENT_PROFESSIONS_SET arrives for the shown agent.
void OnNotify(Deck *deck, const FrameNotifyData &n) {
    if (n.childCode == DECK_CHILD_PROFESSIONS && n.notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
        const u32 list = FrameGetChild(deck->frameId, DECK_CHILD_PROFESSIONS);
        // value1 is a row number, so it is checked against the list as it stands now before the
        // row's value is read.
        if (!list || n.value1 >= CtlDropListGetCount(list) || !deck->agentId) return;
        DeckChar().charCliSendSecondProfession(deck->agentId, CtlDropListGetItemValue(list, n.value1));
    } else if (n.childCode == DECK_CHILD_ROSTER && n.notifyId == POSSE_NOTIFY_SELECTED) {
        ShowAgent(deck, n.value1, false);
    }
}

// ---- Layout.

void Place(u32 frameId, u32 code, u32 flags, FrameRect *margins) {
    // A hidden child is not placed and leaves the margins untouched, so the next one takes its
    // room.
    const u32 child = FrameGetChild(frameId, code);
    if (child && FrameIsShown(child)) FrameMarginsPlace(child, flags, margins, nullptr);
}

// A child that does not exist counts as hidden.
bool Shown(u32 frameId, u32 code) {
    const u32 child = FrameGetChild(frameId, code);
    return child && FrameIsShown(child);
}

// One rectangle, margins, starts as the whole client area and shrinks as each piece is placed, so
// the order of the steps is the layout. The skills page comes last and takes what is left, which
// is the whole area when the other children are hidden.
void OnSize(const FrameMsgHdr &hdr, const FrameMsgSize &size) {
    const u32 id = hdr.frameId;
    FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
    const bool roster = Shown(id, DECK_CHILD_ROSTER), border = Shown(id, DECK_CHILD_BORDER);
    if (roster || border) {
        Place(id, DECK_CHILD_ROSTER, 0x130, &margins);
        // The gap of 3 is needed only between two visible neighbours.
        if (roster && border) FrameMarginsInset(3, 0x10, &margins);
        Place(id, DECK_CHILD_BORDER, 0x130, &margins);
    }
    // The row of the template menu, the caption and the profession list, centred on the tallest of them.
    const u32 row[3] = {DECK_CHILD_TEMPLATE_MENU, DECK_CHILD_CAPTION, DECK_CHILD_PROFESSIONS};
    FrameVec2 sizes[3] = {};
    float height = 0;
    bool any = false;
    for (u32 i = 0; i < 3; ++i)
        if (Shown(id, row[i])) {
            sizes[i] = FrameMeasureUnbounded(FrameGetChild(id, row[i]));
            height = std::max(height, sizes[i].y);
            any = true;
        }
    if (any) {
        // The y axis points up, so the row fills the top of the remaining area. With y1 = 500 and
        // heights of 20, 30 and 24, height is 30 and y is 470, and the item 20 high is centred at
        // 475.
        const float y = margins.y1 - height;
        float x = margins.x0 + 1;
        // Each gap goes in front of its item and is skipped along with a hidden item. With x0 = 0,
        // a menu 40 wide and a caption 60 wide, the menu starts at 1, the caption at 51 and the
        // profession list at 116.
        const float gaps[3] = {0, 10, 5};
        for (u32 i = 0; i < 3; ++i) {
            if (!Shown(id, row[i])) continue;
            x += gaps[i];
            float width = sizes[i].x;
            // The profession list stretches to the right edge. The tiny minimum keeps its width
            // above zero when the items before it already fill the window.
            if (row[i] == DECK_CHILD_PROFESSIONS) width = std::max(margins.x1 - x, 0.000001f);
            FrameSetPosition(FrameGetChild(id, row[i]), {x, y + (height - sizes[i].y) / 2}, {width, sizes[i].y});
            x += width;
        }
        // Takes the row off the remaining area, so the attribute panel and the skills page start
        // below it.
        FrameMarginsInset(height, 0x10, &margins);
    }
    if (Shown(id, DECK_CHILD_ATTRIB_PANEL)) {
        Place(id, DECK_CHILD_ATTRIB_PANEL, 0x130, &margins);
        FrameMarginsInset(6, 0x10, &margins);
    }
    Place(id, DECK_CHILD_SKILLS_PAGE, 0x60, &margins);
}

// ---- The attribute panel.

void SetAttribCaption(const AttribPanel *panel) {
    const u32 header = FrameGetChild(panel->frameId, DECK_ATTRIB_CHILD_HEADER);
    if (!header) return;
    const u32 agent = panel->agentId;
    // Negative counts are raised to 0 before the cast, since -1 as a u32 would be shown as
    // 4294967295.
    const TextCoded *caption =
        agent ? TextEncode(
                    TEXT_ATTRIB_POINTS,
                    {TextParamNumber(1, (u32)std::max(0, DeckChar().charCliAgentGetAttributePoints(agent))),
                     TextParamNumber(2, (u32)std::max(0, DeckChar().charCliAgentGetAttributePointsTotal(agent)))})
              : TextEncodeId(TEXT_NONE);
    FrameSendMessage(header, UI_GROUP_HEADER_MSG_SET_CAPTION, (void *)caption, nullptr);
}

// The preference decides whether the list is open, and both the list and the header's arrow state
// are set from it. A click on the header only changes the preference, and the resulting
// UI_MSG_PREF_FLAG_CHANGED leads back here.
void ShowAttribList(const AttribPanel *panel) {
    const u32 open = PrefGetFlag(PREF_FLAG_ATTRIB_LIST);
    if (const u32 list = FrameGetChild(panel->frameId, DECK_ATTRIB_CHILD_LIST)) FrameShow(list, open);
    if (const u32 header = FrameGetChild(panel->frameId, DECK_ATTRIB_CHILD_HEADER))
        FrameSendMessage(header, UI_GROUP_HEADER_MSG_SET_OPEN, DeckValue(open), nullptr);
    // The window places the panel by its measured height.
    if (const u32 parent = FrameGetParent(panel->frameId)) FrameInvalidatePosition(parent);
    FrameInvalidatePosition(panel->frameId);
}

// The header is placed first so that the list gets the space it leaves. A closed list is hidden
// and Place skips it.
i32 AttribPanelSize(const FrameMsgHdr &hdr, const FrameMsgSize &size) {
    FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
    Place(hdr.frameId, DECK_ATTRIB_CHILD_HEADER, 0x130, &margins);
    Place(hdr.frameId, DECK_ATTRIB_CHILD_LIST, 0x114, &margins);
    return 0;
}

// Heights add up and the width is the largest of the parts, but at least the width on offer. At
// 200 wide, a header 20 high and an open list 150 high and no wider give 200 by 170, and closing
// the list gives 200 by 20.
void AttribPanelMeasure(const FrameMsgHdr &hdr, const FrameMsgMeasure &measure) {
    FrameVec2 total{measure.availWidth, 0};
    for (u32 code : {DECK_ATTRIB_CHILD_HEADER, DECK_ATTRIB_CHILD_LIST})
        if (Shown(hdr.frameId, code)) {
            const FrameVec2 part = FrameMeasure(FrameGetChild(hdr.frameId, code), {measure.availWidth, 0});
            total.y += part.y;
            total.x = std::max(total.x, part.x);
        }
    *measure.size = total;
}

} // namespace

// ---- Shared with the skills page.

void *DeckValue(u32 value) {
    // Widened through unsigned_ptr so that the value survives the trip where pointers are larger
    // than 32 bits. Receivers narrow it back the same way.
    return (void *)(unsigned_ptr)value;
}

u32 DeckMapKind() {
    return g_missionCliSeam.Get()->missionCliGetMap();
}

bool DeckIsDeckMap() {
    return g_missionCliSeam.Get()->missionCliIsMapDeckMode() != 0;
}

// Agent 0 is answered here without asking the character client.
bool DeckIsHero(u32 agentId) {
    return agentId && DeckChar().charCliHeroGetByAgent(agentId) != 0;
}

// Walks the records one after another. The cursor starts at 0 and carries the position between
// calls, and a null record ends the search.
const CharHeroData *DeckHeroData(u32 agentId) {
    u32 cursor = 0;
    while (const CharHeroData *data = DeckChar().charCliHeroDataEnum(&cursor))
        if (data->agent == agentId) return data;
    return nullptr;
}

// Most handled messages return directly. Destroy falls out of the switch instead, so the base
// procedure sees it after the record is gone.
i32 GmDeckBuilderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // The create data points to the opener's parameter, which is itself a pointer to an agent id,
    // hence the extra dereference.
    case FRAME_MSG_CREATE: OnCreate(hdr, *(const u32 **)data); return 0;
    case FRAME_MSG_DESTROY: {
        // An id of 0 tells listeners that nobody is shown any more. It is sent before the record
        // is deleted, so a listener that asks back with DECK_MSG_GET_AGENT still finds one.
        u32 none = 0;
        FrameBroadcastMessage(UI_MSG_DECK_BUILDER_18B, &none, nullptr);
        delete (Deck *)*hdr.param;
        *hdr.param = nullptr;
        break;
    }
    case FRAME_MSG_NOTIFY:
        // A notification that comes before the record is stored or after it is cleared is dropped,
        // where DeckRecord would assert.
        if (*hdr.param) OnNotify((Deck *)*hdr.param, *(const FrameNotifyData *)data);
        return 0;
    case FRAME_MSG_SIZE: OnSize(hdr, *(const FrameMsgSize *)data); return 0;
    case FRAME_MSG_DRAG_OVER: {
        // The kind is tested before the payload is read, because only this kind is known to hold a
        // third word. When a test fails, *drag.accept keeps the value it came with.
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        // A skill dragged off the bar is taken back when dropped on the window in an outpost.
        if (drag.kind == GM_CTL_SKILL_DRAG_KIND && drag.payload && drag.accept &&
            ((const u32 *)drag.payload)[2] != DROP_FROM_OUTSIDE_BAR && DeckMapKind() == MISSION_MAP_OUTPOST)
            *drag.accept = ACCEPT_TAKE_BACK;
        return 0;
    }
    case DECK_MSG_GET_AGENT:
        if (out) *(u32 *)out = DeckRecord<Deck>(hdr)->agentId;
        return 0;
    case UI_MSG_PROFESSION_SECONDARY_BITS:
    case UI_MSG_AGENT_PROFESSIONS_SET: {
        Deck *deck = DeckRecord<Deck>(hdr);
        // The message data begins with an agent id, and changes to agents other than the shown one
        // are ignored.
        if (data && *(const u32 *)data == deck->agentId) RebuildProfessions(deck);
        return 0;
    }
    case UI_MSG_DECK_BUILDER_18C:
        // The skill bar asks whose skills the window shows; a window going away shows nobody's.
        if (out && !FrameIsDestroying(hdr.frameId)) *(u32 *)out = DeckRecord<Deck>(hdr)->agentId;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmDeckAttribPanelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        AttribPanel *panel = new AttribPanel{hdr.frameId};
        *hdr.param = panel;
        FrameCreate(hdr.frameId, 0x1300, DECK_ATTRIB_CHILD_LIST, g_gmViewPanelSeam.Get()->attribListProc,
                    nullptr, u"AttribList");
        FrameCreate(hdr.frameId, 0x300, DECK_ATTRIB_CHILD_HEADER, UiCtlGroupHeaderProc, nullptr, u"Header");
        // The agent is still 0 here, so the caption starts as TEXT_NONE until the window sends
        // DECK_MSG_SET_AGENT.
        SetAttribCaption(panel);
        ShowAttribList(panel);
        for (u32 msg :
             {UI_MSG_PREF_FLAG_CHANGED, UI_MSG_ATTRIB_POINTS_CHANGED, UI_MSG_ATTRIB_POINTS_TOTAL_CHANGED})
            FrameRegisterMessage(hdr.frameId, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete (AttribPanel *)*hdr.param;
        *hdr.param = nullptr;
        break;
    case DECK_MSG_SET_AGENT: {
        AttribPanel *panel = DeckRecord<AttribPanel>(hdr);
        // The id is in the pointer itself. The same data is handed on unchanged to the attribute
        // list, which takes the same message.
        panel->agentId = (u32)(unsigned_ptr)data;
        SetAttribCaption(panel);
        if (const u32 list = FrameGetChild(hdr.frameId, DECK_ATTRIB_CHILD_LIST))
            FrameSendMessage(list, DECK_MSG_SET_AGENT, data, nullptr);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Nothing is opened or closed here, since ShowAttribList does that once the preference
        // change is announced.
        if (*hdr.param && n.childCode == DECK_ATTRIB_CHILD_HEADER && n.notifyId == FRAME_NOTIFY_EX)
            PrefSetFlag(PREF_FLAG_ATTRIB_LIST, n.value1 != 0);
        return 0;
    }
    case FRAME_MSG_SIZE: return AttribPanelSize(hdr, *(const FrameMsgSize *)data);
    case FRAME_MSG_MEASURE: AttribPanelMeasure(hdr, *(const FrameMsgMeasure *)data); return 0;
    case UI_MSG_PREF_FLAG_CHANGED:
        if (data && ((const PrefFlagChanged *)data)->pref == PREF_FLAG_ATTRIB_LIST)
            ShowAttribList(DeckRecord<AttribPanel>(hdr));
        return 0;
    case UI_MSG_ATTRIB_POINTS_CHANGED:
    case UI_MSG_ATTRIB_POINTS_TOTAL_CHANGED: {
        AttribPanel *panel = DeckRecord<AttribPanel>(hdr);
        // The first value of the pair is the agent, so points gained by somebody else do not touch
        // the caption.
        if (data && panel->agentId && ((const GameMsgPair *)data)->a == panel->agentId)
            SetAttribCaption(panel);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
