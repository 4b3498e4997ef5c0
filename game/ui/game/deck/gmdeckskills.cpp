// The deck builder's skills page: the list of the skills the shown agent may use beside its skill bar, or the
// read-only strip of the bar's skills with their captions; the sealed deck it draws from; the view toggle.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constsealeddeck.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/deck/deck.h"
#include "game/ui/game/deck/deckint.h"
#include "game/ui/game/gmskhelpers.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"

#include <algorithm>

namespace {

constexpr u32 TEXT_LITERAL = 8; // "%str1%"
constexpr u32 TEXT_EMPTY_LIST = 43670, TEXT_HINT = 43669, TEXT_HINT_DECK = 78941;
constexpr u32 TEXT_LIST_CAPTION = 44160, TEXT_NONE = 3, TEXT_SEALED_DECK = 82871;
constexpr u32 TEXT_STRIP_SKILL = 58889, TEXT_STRIP_EMPTY = 58888, TEXT_STRIP_EMPTY_DECK = 78940;
constexpr u32 CHANNEL_NOTICE = 10;
constexpr u32 PREF_FLAG_LIST_VIEW = 12, PREF_FLAG_POOL_FIRST = 73;
constexpr u32 PREF_VALUE_DECK_SEED = 34, PREF_VALUE_DECK_SIZE = 35;
constexpr u32 LIST_PREF_TYPE_DECK = 1, HINT_WATCH = 2;
constexpr u32 NOTIFY_CLICKED = 6, NOTIFY_LINK = 7;
// Skills a hero never lists from the account's unlocks.
constexpr u32 SKILLFLAG_HERO_EXCLUDED = 0x2000000 | SKILLFLAG_LIMIT_TWO;
// Either the flag bit or the map type is enough to make the page list linked skills in place of
// the plain ones, as Counterparts tests.
constexpr u32 MAP_FLAG_COUNTERPARTS = 0x40000, MAP_TYPE_COUNTERPARTS = 4;
// Bounds the index into deckBuilderHeroes, so it must not exceed the size of that array.
constexpr u32 SAVED_HEROES = 7;
// Slots run from 0 to 7. In the bar strip the slot number is also the child code of the slot's
// image.
constexpr u32 HOTKEYS = 8;
// The toggle's art: four 64 x 16 images of one 64 x 64 file.
constexpr u32 TOGGLE_ART = 277152;
constexpr float TOGGLE_WIDTH = 64, TOGGLE_HEIGHT = 12, TOGGLE_ART_LIFT = 5;
// One list is shared by all the toggles. It is made when their class is registered and closed when
// the class is unregistered, and is null outside that span.
HFrameImageList s_imageList;

// Kept in the page frame's parameter. A params.seed of 0 means that no sealed deck is in use, and
// then the controlled character's list comes from its inventory.
struct Page {
    u32 frameId;
    u32 agentId = 0;
    GmDeckParams params{};
};

// The strip's own copy of the shown agent, set by the page through DECK_MSG_SET_AGENT. At 0 all
// slots appear empty.
struct Strip {
    u32 frameId;
    u32 agentId = 0;
};

u32 Controlled() {
    return DeckChar().charCliAgentGetControlled();
}

bool Counterparts() {
    const MissionCliProcs &mission = *g_missionCliSeam.Get();
    return (mission.missionCliGetMapFlags() & MAP_FLAG_COUNTERPARTS) ||
           mission.missionCliGetMapType() == MAP_TYPE_COUNTERPARTS;
}

// ---- The bar strip.

const TextCoded *StripText(u32 agent, u32 hotkey, TArray<TextCoded> *text) {
    // Builds the caption of one slot in the caller's array and returns the result of the last
    // append. The colour tag opened here is closed by the final append, so both branches must stay
    // between the two.
    u32 skill = 0, copy = 0;
    if (agent) DeckChar().charCliSkillHotkeyGet(agent, hotkey, &skill, &copy);
    text->Clear();
    TextAppend(text, TEXT_LITERAL, {TextParamText(TEXT_PARAM_STR1, u"<c=#B0B0B0>")});
    // An id past the skill table is treated like an empty slot, which keeps ConstSkillGet within
    // its range.
    if (skill && skill < SKILLS) {
        // Both arrays are passed on by pointer, so they have to outlive the TextAppend call that
        // merges them into the caption.
        TArray<TextCoded> name, caption;
        TextAppend(&name, TEXT_LITERAL, {TextParamText(TEXT_PARAM_STR1, u"<c=@Label>")});
        TextAppendId(&name, ConstSkillGet(skill)->nameText);
        TextAppend(&name, TEXT_LITERAL, {TextParamText(TEXT_PARAM_STR1, u"</c>")});
        TextAppendCoded(&caption,
                        agent ? GmSkillGetDescriptionAtLevel(skill, GmSkillGetAttributeLevel(skill, agent))
                              : GmSkillGetDescription(skill));
        TextAppend(text, TEXT_STRIP_SKILL,
                   {TextParamCoded(10, name.Ptr()), TextParamCoded(11, caption.Ptr())});
    } else {
        TextAppendId(text, DeckIsDeckMap() ? TEXT_STRIP_EMPTY_DECK : TEXT_STRIP_EMPTY);
    }
    return TextAppend(text, TEXT_LITERAL, {TextParamText(TEXT_PARAM_STR1, u"</c>")});
}

// Updates the image and the caption of each slot from the bar. The agent goes to the image before
// the skill, and a slot without a usable skill is sent 0.
void RenewStrip(const Strip *strip) {
    for (u32 hotkey = 0; hotkey < HOTKEYS; ++hotkey) {
        u32 skill = 0, copy = 0;
        if (strip->agentId) DeckChar().charCliSkillHotkeyGet(strip->agentId, hotkey, &skill, &copy);
        if (const u32 image = FrameGetChild(strip->frameId, hotkey)) {
            FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_SET_AGENT, DeckValue(strip->agentId), nullptr);
            FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_SET_SKILL, DeckValue(skill < SKILLS ? skill : 0),
                             nullptr);
        }
        if (const u32 text = FrameGetChild(strip->frameId, DECK_STRIP_CHILD_TEXT_FIRST + hotkey)) {
            TArray<TextCoded> coded;
            CtlTextMlSetCodedText(text, StripText(strip->agentId, hotkey, &coded));
        }
    }
    // New captions can have other heights, which moves the rows below them.
    FrameInvalidatePosition(strip->frameId);
}

// Rows of an image (a square of three lines and 4) and its caption, a line apart.
void StripLayout(u32 frameId, float width, bool place, FrameVec2 *size) {
    // Serves both measuring and placing, so the two cannot disagree. With place false it writes
    // the needed size to *size, and with place true it reads the full height from size->y and
    // positions the children.
    const float line = FrameGetTextHeight(frameId);
    // With a line of 12 the image is 40 square and the caption starts at 43. At width 243 the
    // caption is 200 wide, and if it needs a height of 52 the row is 52 high and the next starts
    // 64 below the top. In an area 500 high the first image sits at y 460 and its caption at 448.
    const float side = 3 * line + 4;
    float y = 0; // from the top down
    float total = 0;
    for (u32 hotkey = 0; hotkey < HOTKEYS; ++hotkey) {
        const u32 image = FrameGetChild(frameId, hotkey), text = FrameGetChild(frameId, DECK_STRIP_CHILD_TEXT_FIRST + hotkey);
        // Keeps the caption's width positive when the strip is narrower than the image and the
        // gap.
        const float textWidth = std::max(width - side - line / 4, 1.0f);
        const float textHeight = text ? FrameMeasure(text, {textWidth, 0}).y : 0;
        const float row = std::max(side, textHeight);
        // The space goes before each row but the first, so the total has no empty line at the end.
        if (hotkey) y += line;
        if (place) {
            // Rows are counted from the top down while frame positions are measured from the
            // bottom, so y is turned around against the full height.
            const float top = size->y - y;
            if (image) FrameSetPosition(image, {0, top - side}, {side, side});
            if (text) FrameSetPosition(text, {side + line / 4, top - textHeight}, {textWidth, textHeight});
        }
        y += row;
        total = y;
    }
    if (!place) *size = {width, total};
}

// ---- The skills page.

u32 List(const Page *page) {
    return FrameGetChild(page->frameId, DECK_PAGE_CHILD_SKILL_LIST);
}

// The saved list state of an agent: the controlled character's, or one of the first heroes'.
u32 *SavedState(u32 agent) {
    // Returns a pointer into the game view's context, or null if there is no context, no agent or
    // no slot. A hero's slot is its position in the enumeration, so positions 0 to 6 have one and
    // an eighth hero is not remembered.
    GmContext *context = g_gmViewPanelSeam.Get()->gmContextGet();
    if (!context || !agent) return nullptr;
    if (agent == Controlled()) return &context->deckBuilderPlayer;
    TArray<u32> heroes;
    DeckChar().charCliHeroEnum(&heroes);
    for (u32 i = 0; i < heroes.Count() && i < SAVED_HEROES; ++i)
        if (heroes[i] == agent) return &context->deckBuilderHeroes[i];
    return nullptr;
}

// Has to run while the list still holds this agent's entries and page->agentId still names that
// agent. With nothing selected the zeroed entry stores 0, which RestoreState reads as nothing to
// restore.
void SaveState(const Page *page) {
    const u32 list = List(page);
    u32 *state = SavedState(page->agentId);
    if (!list || !state) return;
    GmCtlSkListEntry selection{};
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    *state = selection.skillId;
}

// Selects by skill id, so it has to follow the filling of the list.
void RestoreState(const Page *page) {
    const u32 list = List(page);
    const u32 *state = SavedState(page->agentId);
    if (list && state && *state)
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, DeckValue(*state), nullptr);
}

// The tip's existence is itself the record that the list is empty. RenewTip keeps it so.
bool HasTip(const Page *page) {
    return FrameGetChild(page->frameId, DECK_PAGE_CHILD_EMPTY_TIP) != 0;
}

// Derives the visibility of the children from the list view preference, so it can be called after
// any change. Children that do not exist are skipped, and the toggle stays visible in both views.
void SetVisibility(const Page *page) {
    const u32 id = page->frameId;
    const bool listView = PrefGetFlag(PREF_FLAG_LIST_VIEW) != 0;
    auto show = [&](u32 code, bool on) {
        if (const u32 child = FrameGetChild(id, code)) FrameShow(child, on);
    };
    show(DECK_PAGE_CHILD_TOGGLE, true);
    show(DECK_PAGE_CHILD_SKILL_BAR, listView);
    show(DECK_PAGE_CHILD_HINT, listView);
    show(DECK_PAGE_CHILD_EMPTY_TIP, listView);
    // The tip takes the place of the list, so the list is hidden for as long as the tip exists.
    show(DECK_PAGE_CHILD_SKILL_LIST, listView && !HasTip(page));
    show(DECK_PAGE_CHILD_STRIP_VIEW, !listView);
    FrameInvalidatePosition(id);
}

// The tip over an empty list comes and goes with the list's entries.
void RenewTip(const Page *page) {
    // Starts at 1, so a page without a list counts as empty.
    u32 empty = 1;
    if (const u32 list = List(page)) FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
    const u32 tip = FrameGetChild(page->frameId, DECK_PAGE_CHILD_EMPTY_TIP);
    // Only a change of state creates or destroys the tip. Refilling an empty list therefore does
    // not make a second one.
    if (empty && !tip) {
        if (const u32 made = FrameCreate(page->frameId, 0x24100, DECK_PAGE_CHILD_EMPTY_TIP, CtlTextProc,
                                         (void *)TextEncodeId(TEXT_EMPTY_LIST), u"EmptyTip")) {
            FrameSubclass(made, UiCtlTipProc, 0);
            FrameSetLayer(made, 1);
        }
    } else if (!empty && tip) {
        // The tip goes before SetVisibility runs, because HasTip would otherwise keep the filled
        // list hidden.
        FrameDestroy(tip);
    }
    SetVisibility(page);
}

// Gathers the page's choices and the state of the map into one value for GmDeckListSkills.
// Professions, bar and inventory are not part of it, and that function reads them from the client.
GmDeckFillInput FillInput(const Page *page) {
    GmDeckFillInput input{};
    input.agentId = page->agentId;
    input.controlledId = Controlled();
    input.hero = DeckIsHero(page->agentId);
    input.deckMap = DeckIsDeckMap();
    input.counterparts = Counterparts();
    input.params = page->params;
    return input;
}

void AddEntry(u32 list, u32 skill) {
    const GmCtlSkListEntry entry{skill, 0};
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, (void *)&entry, nullptr);
}

// Rebuilds the whole list. The tip is renewed once all entries are in, since it asks the list
// whether it is empty, and the saved selection is restored last because the skill must be listed
// before it can be selected.
void Fill(const Page *page) {
    const u32 list = List(page);
    if (!list) return;
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
    TArray<u32> skills;
    GmDeckListSkills(FillInput(page), &skills);
    for (u32 i = 0; i < skills.Count(); ++i) AddEntry(list, skills[i]);
    RenewTip(page);
    RestoreState(page);
}

// Adds a single skill without clearing the list. It maps the skill to its counterpart just as a
// full fill does, so both ways give the same entry. A skill of 0 or past the table is ignored.
void AddOne(const Page *page, u32 skill) {
    const u32 list = List(page);
    if (!list || !skill || skill >= SKILLS) return;
    AddEntry(list, Counterparts() ? GmDeckCounterpart(skill) : skill);
    RenewTip(page);
}

void SetAgent(Page *page, u32 agent) {
    // The page lists skills of the controlled character and its heroes only (the skill list keeps its
    // memories for no one else).
    if (agent && agent != Controlled() && DeckChar().charCliHeroIndexByAgent(agent) == (u32)-1) {
        LogPrintfA(2, "Deck builder: agent %u is neither the controlled character nor a hero", agent);
        // Going on with 0 empties the page, where returning early would leave the previous agent's
        // skills on view.
        agent = 0;
    }
    // The test comes after the agent may have been replaced by 0, so an unlisted agent causes no
    // refill on a page that is already empty.
    if (agent == page->agentId) return;
    // The selection is saved before agentId changes, because SaveState picks its slot by
    // page->agentId and the list still shows the old agent.
    SaveState(page);
    page->agentId = agent;
    // The strip is a page inside the view control, so it is reached through the view and not as a
    // direct child.
    if (const u32 view = FrameGetChild(page->frameId, DECK_PAGE_CHILD_STRIP_VIEW))
        if (const u32 strip = CtlViewGetPage(view))
            FrameSendMessage(strip, DECK_MSG_SET_AGENT, DeckValue(agent), nullptr);
    if (const u32 bar = FrameGetChild(page->frameId, DECK_PAGE_CHILD_SKILL_BAR))
        FrameSendMessage(bar, GM_SKILL_BAR_MSG_SET_AGENT, DeckValue(agent), nullptr);
    if (const u32 list = List(page)) {
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_USER, DeckValue(agent), nullptr);
        // The name can be null, for agent 0 or when the client returns none, and the label then
        // uses TEXT_NONE.
        const TextCoded *name = agent ? DeckChar().charCliAgentGetName(agent) : nullptr;
        const TextCoded *caption =
            TextEncode(TEXT_LIST_CAPTION, {TextParamCoded(10, name ? name : TextEncodeId(TEXT_NONE))});
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_LABEL, (void *)caption, nullptr);
    }
    // The fill comes last, since it reads the new page->agentId and ends by restoring that agent's
    // selection.
    Fill(page);
}

// Sets up the page before any agent is known. The window sends DECK_MSG_SET_AGENT later, and
// SetAgent then fills the list properly.
void OnCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    Page *page = new Page{hdr.frameId};
    *hdr.param = page;
    const u32 id = hdr.frameId;
    const MissionCliProcs &mission = *g_missionCliSeam.Get();
    // On maps with a sealed deck the last choice is read back from the preferences. showAll is not
    // among them and stays 0, so the deck starts out filtered by profession. On other maps the
    // parameters remain zero.
    if (ConstMissionUsesSealedDeck(mission.missionCliGetMapId())) {
        page->params.seed = PrefGetValue(PREF_VALUE_DECK_SEED);
        page->params.size = PrefGetValue(PREF_VALUE_DECK_SIZE);
        for (u32 i = 0; i < 5; ++i) page->params.pools[i] = PrefGetFlag(PREF_FLAG_POOL_FIRST + i);
    }
    if (page->params.seed)
        g_uiCommCliSeam.Get()->commCliWriteChannel(CHANNEL_NOTICE, TextEncodeId(TEXT_SEALED_DECK));
    if (const u32 toggle =
            FrameCreate(id, 0x100, DECK_PAGE_CHILD_TOGGLE, GmDeckViewToggleProc, nullptr, u"ViewToggle")) {
        FrameSetLayer(toggle, 1);
        // Checked means the bar strip, so the state is the opposite of the list view preference.
        FrameSendMessage(toggle, CTL_BTN_MSG_SET_CHECKED, DeckValue(!PrefGetFlag(PREF_FLAG_LIST_VIEW)),
                         nullptr);
    }
    if (const u32 view =
            FrameCreate(id, 0x20000, DECK_PAGE_CHILD_STRIP_VIEW, UiCtlViewProc, nullptr, u"BarStrip"))
        CtlViewCreatePage(view, 0, GmDeckBarStripProc, nullptr);
    FrameCreate(id, 0x11100, DECK_PAGE_CHILD_SKILL_BAR, GmSkillBarProc, nullptr, u"SkillBar");
    if (const u32 list =
            FrameCreate(id, 0x1100, DECK_PAGE_CHILD_SKILL_LIST, GmCtlSkListProc, nullptr, u"SkillList"))
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, DeckValue(LIST_PREF_TYPE_DECK), nullptr);
    // The agent is still 0, so nothing is listed and this call leaves the empty tip in place.
    Fill(page);
    if (DeckMapKind() == MISSION_MAP_GAME) {
        if (const u32 hint =
                FrameCreate(id, 0x24100, DECK_PAGE_CHILD_HINT, UiCtlTextShyProc,
                            (void *)TextEncodeId(DeckIsDeckMap() ? TEXT_HINT_DECK : TEXT_HINT), u"Hint")) {
            FrameSubclass(hint, UiCtlTipProc, 0);
            FrameSetLayer(hint, 1);
            FrameSendMessage(hint, UI_TEXT_SHY_MSG_WATCH, DeckValue(HINT_WATCH), nullptr);
        }
    } else if (const u32 hint = FrameGetChild(id, DECK_PAGE_CHILD_HINT)) {
        FrameDestroy(hint);
    }
    // Needed again after Fill, because the hint was not there yet when Fill set the visibility.
    SetVisibility(page);
    for (u32 msg : {UI_MSG_PREF_FLAG_CHANGED, UI_MSG_SKILL_BAR_LOCKED, UI_MSG_SEALED_DECK_CHOSEN,
                    UI_MSG_AGENT_PROFESSIONS_SET, UI_MSG_SKILL_BAR_CHANGED, UI_MSG_SKILLS_KNOWN_CHANGED,
                    UI_MSG_UNLOCKED_SKILLS_REPLACED, UI_MSG_SKILL_COPIED, UI_MSG_UNLOCK_BLURB_SKILL,
                    UI_MSG_SKILL_COPY_REMOVED})
        FrameRegisterMessage(id, msg);
}

void OnNotify(Page *page, const FrameNotifyData &n) {
    switch (n.childCode) {
    case DECK_PAGE_CHILD_TOGGLE:
        // Only the preference is flipped. The page changes its view when UI_MSG_PREF_FLAG_CHANGED
        // comes back, so a change made elsewhere, such as a link in the strip, takes the same
        // path.
        if (n.notifyId == NOTIFY_CLICKED) PrefSetFlag(PREF_FLAG_LIST_VIEW, !PrefGetFlag(PREF_FLAG_LIST_VIEW));
        break;
    case DECK_PAGE_CHILD_SKILL_LIST:
        // Once the list is gone its selection can no longer be read, so it is saved at this point.
        if (n.notifyId == FRAME_NOTIFY_DESTROYING) {
            SaveState(page);
        } else if (n.notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE) {
            // value2 carries a pointer to the size, which the skill bar fills in. The dragged icon
            // thereby gets the size of the bar's icons.
            ASSERTMSG(n.value2, "dragModelDims");
            if (const u32 bar = FrameGetChild(page->frameId, DECK_PAGE_CHILD_SKILL_BAR))
                FrameSendMessage(bar, GM_SKILL_BAR_MSG_GET_ICON_SIZE, nullptr, (void *)n.value2);
        } else if (n.notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW) {
            // value2 is the address of the answer. Outside an outpost it is left as the list set
            // it.
            if (n.value2 && DeckMapKind() == MISSION_MAP_OUTPOST) *(u32 *)n.value2 = 1;
        }
        break;
    }
}

// The margins shrink with each child placed. A child that lies over another copies its placement,
// so the one beneath must be placed first.
void OnSize(const FrameMsgHdr &hdr, const FrameMsgSize &size) {
    const u32 id = hdr.frameId;
    FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
    // Returns 0 for a child that is missing or hidden, so the callers leave it out of the layout.
    auto child = [&](u32 code) {
        const u32 c = FrameGetChild(id, code);
        return c && FrameIsShown(c) ? c : 0u;
    };
    auto laidOver = [&](u32 code, u32 under) {
        if (const u32 c = child(code))
            if (const u32 u = FrameGetChild(id, under)) {
                FramePlacement placement{};
                FrameGetPlacement(u, &placement);
                FrameSetPlacement(c, &placement);
            }
    };
    if (PrefGetFlag(PREF_FLAG_LIST_VIEW)) {
        if (const u32 bar = child(DECK_PAGE_CHILD_SKILL_BAR))
            FrameMarginsPlace(bar, 0x103, &margins, nullptr);
        laidOver(DECK_PAGE_CHILD_HINT, DECK_PAGE_CHILD_SKILL_BAR);
        if (const u32 toggle = child(DECK_PAGE_CHILD_TOGGLE))
            FrameMarginsPlace(toggle, 0x103, &margins, nullptr);
        FrameMarginsInset(2, 0x1, &margins);
        // The list is fetched without asking whether it is shown. While the tip is up the list is
        // hidden, yet the tip takes its placement from the list on the next step.
        if (const u32 list = FrameGetChild(id, DECK_PAGE_CHILD_SKILL_LIST))
            FrameMarginsPlace(list, 0x60, &margins, nullptr);
        laidOver(DECK_PAGE_CHILD_EMPTY_TIP, DECK_PAGE_CHILD_SKILL_LIST);
    } else {
        if (const u32 toggle = child(DECK_PAGE_CHILD_TOGGLE))
            FrameMarginsPlace(toggle, 0x112, &margins, nullptr);
        FrameMarginsInset(4, 0x10, &margins);
        if (const u32 view = child(DECK_PAGE_CHILD_STRIP_VIEW))
            FrameMarginsPlace(view, 0x60, &margins, nullptr);
    }
}

// Decides whether a message changes what GmDeckListSkills would return for the shown agent. The
// first word of the data is taken as an agent id, but only in the cases that compare it.
bool Refills(const Page *page, u32 msg, const void *data) {
    const u32 agent = page->agentId;
    const u32 word = data ? *(const u32 *)data : 0;
    switch (msg) {
    // A hero's list is filtered by its professions, so it is out of date as soon as they change.
    case UI_MSG_AGENT_PROFESSIONS_SET: return data && word == agent && DeckIsHero(agent);
    // The list is drawn from the bar on deck maps alone, so elsewhere a change of the bar does not
    // refill it.
    case UI_MSG_SKILL_BAR_CHANGED: return data && word == agent && DeckIsDeckMap();
    // The first test matters when no character is controlled, as both ids could then be 0 and
    // compare equal.
    case UI_MSG_SKILLS_KNOWN_CHANGED: return agent && agent == Controlled();
    case UI_MSG_UNLOCKED_SKILLS_REPLACED: return DeckIsHero(agent);
    }
    return false;
}

} // namespace

// Gives back the linked skill, or the skill itself when the id is 0 or past the table, the link is
// past the table or SKILLFLAG_NO_LINK is set. Skill 100 linked to 250, both within the table,
// gives 250, or 100 if the flag is set. A caller can thus use the result without checking for
// failure.
u32 GmDeckCounterpart(u32 skillId) {
    if (!skillId || skillId >= SKILLS) return skillId;
    const ConstSkill &row = *ConstSkillGet(skillId);
    return row.linkedSkill < SKILLS && !(row.flags & SKILLFLAG_NO_LINK) ? row.linkedSkill : skillId;
}

// Picks one source and returns: the bar on a deck map, then the sealed deck, then the inventory of
// the controlled character, then the account's unlocks for a hero. The order matters, as a deck
// map wins over the rest and a seed wins over the inventory. The output is cleared first, so an
// agent with no source gets an empty list.
void GmDeckListSkills(const GmDeckFillInput &in, TArray<u32> *skills) {
    skills->Clear();
    const u32 agent = in.agentId;
    if (!agent) return;
    const GameCharCliProcs &c = DeckChar();
    auto listed = [&](u32 skill) { return in.counterparts ? GmDeckCounterpart(skill) : skill; };
    if (in.deckMap) {
        // Slots are taken from 7 down to 0, so skills in slots 0 and 2 come out with slot 2 first.
        // They are added as they are, without the counterpart mapping.
        for (u32 hotkey = HOTKEYS; hotkey-- > 0;) {
            u32 skill = 0, copy = 0;
            c.charCliSkillHotkeyGet(agent, hotkey, &skill, &copy);
            if (skill && skill < SKILLS) skills->Add(skill);
        }
        return;
    }
    const u32 primary = c.charCliAgentGetPrimaryProfession(agent);
    const u32 secondary = c.charCliAgentGetProfessionSecondary(agent);
    if (agent == in.controlledId && in.params.seed) {
        TArray<u32> deck;
        ConstSealedDeckBuild(&deck, in.params.seed, in.params.size, SEALED_DECK_PROFESSION_ALL, false);
        // showAll lifts the profession filter, except for a deck of more than 1000 skills, which
        // is filtered regardless.
        const bool filter = !in.params.showAll || deck.Count() > 1000;
        for (u32 i = 0; i < deck.Count(); ++i) {
            const u32 skill = deck[i];
            if (!skill || skill >= SKILLS) continue;
            const ConstSkill &row = *ConstSkillGet(skill);
            const bool elite = (row.flags & SKILLFLAG_ELITE) != 0;
            // Skills without a profession and those of the primary pass, and the secondary adds
            // its skills that are not elite. With primary 1 and secondary 3, an ordinary skill of
            // 3 stays, an elite one of 3 is dropped, and any skill of 5 is dropped.
            if (filter && row.profession && row.profession != primary &&
                (elite || row.profession != secondary))
                continue;
            skills->Add(listed(skill));
        }
        return;
    }
    if (agent == in.controlledId) {
        u32 position = 0, skill = 0, copies = 0;
        while (c.charCliSkillInventoryEnum(&position, &skill, &copies)) {
            if (!skill || skill >= SKILLS) continue;
            // Each copy gets its own entry, so a skill held three times is listed three times.
            for (u32 i = 0; i < copies; ++i) skills->Add(listed(skill));
        }
        return;
    }
    if (in.hero) {
        const CBitArray *unlocked = nullptr;
        g_uiAccountCliSeam.Get()->accountCliGetUnlockedSkills(&unlocked);
        // The pointer stays null when the account's unlocks are not available. The list is then
        // left empty and the case is logged.
        if (!unlocked) {
            LogPrintfA(2, "Deck builder: the account's unlocked skills are not known");
            return;
        }
        for (u32 skill = 1; skill < SKILLS; ++skill) {
            if (!unlocked->TestBit(skill)) continue;
            const ConstSkill &row = *ConstSkillGet(skill);
            // A skill without a profession passes. Unlike the sealed deck filter, this one makes
            // no exception for elite skills of the secondary.
            if (row.profession && row.profession != primary && row.profession != secondary) continue;
            // A row has to hold TITLES in its title field to pass, so skills bound to a particular
            // title are left out.
            if (row.title != TITLES || (row.flags & SKILLFLAG_HERO_EXCLUDED)) continue;
            skills->Add(listed(skill));
        }
        return;
    }
    // The roster offers only the controlled character and its heroes.
    LogPrintfA(2, "Deck builder: agent %u is neither the controlled character nor a hero", agent);
}

// Gives the index of one of the four images: 0 for neither state, 1 for mouse over, 2 for pressed
// and 3 for both.
u32 GmDeckViewToggleImage(bool mouseOver, bool pressed) {
    return 3 - (mouseOver ? 0 : 1) - (pressed ? 0 : 2);
}

i32 GmDeckSkillsPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnCreate(hdr); return 0;
    case FRAME_MSG_DESTROY:
        // The selection is saved before the record is deleted, as SaveState needs its frame and
        // agent ids.
        if (Page *page = (Page *)*hdr.param) SaveState(page);
        delete (Page *)*hdr.param;
        *hdr.param = nullptr;
        break;
    case DECK_MSG_SET_AGENT: SetAgent(DeckRecord<Page>(hdr), (u32)(unsigned_ptr)data); return 0;
    case DECK_PAGE_MSG_GET_PARAMS:
        if (out) *(GmDeckParams *)out = DeckRecord<Page>(hdr)->params;
        return 0;
    case FRAME_MSG_NOTIFY:
        if (*hdr.param) OnNotify((Page *)*hdr.param, *(const FrameNotifyData *)data);
        return 0;
    case FRAME_MSG_SIZE: OnSize(hdr, *(const FrameMsgSize *)data); return 0;
    case UI_MSG_PREF_FLAG_CHANGED: {
        const PrefFlagChanged *change = (const PrefFlagChanged *)data;
        if (!change || change->pref != PREF_FLAG_LIST_VIEW) return 0;
        Page *page = DeckRecord<Page>(hdr);
        // The button takes the value from the message, while SetVisibility reads the preference
        // again, so the new value must already be stored when this message is sent.
        if (const u32 toggle = FrameGetChild(hdr.frameId, DECK_PAGE_CHILD_TOGGLE))
            FrameSendMessage(toggle, CTL_BTN_MSG_SET_CHECKED, DeckValue(!change->value), nullptr);
        SetVisibility(page);
        return 0;
    }
    case UI_MSG_SKILL_BAR_LOCKED: {
        Page *page = DeckRecord<Page>(hdr);
        // Starts a deck from the seed in the message, with the standard size and all pools on.
        // Without data the seed becomes 0, and the list goes back to the inventory. showAll keeps
        // its earlier value.
        page->params.seed = data ? *(const u32 *)data : 0;
        page->params.size = SEALED_DECK_SIZE;
        for (u32 &pool : page->params.pools) pool = 1;
        Fill(page);
        return 0;
    }
    case UI_MSG_SEALED_DECK_CHOSEN: {
        if (!data) return 0;
        Page *page = DeckRecord<Page>(hdr);
        // The words are the seed, the size, the five pool switches at 2 to 6 and showAll at 7.
        const UiMsgSealedDeckChosen &chosen = *(const UiMsgSealedDeckChosen *)data;
        page->params.seed = chosen.words[0];
        page->params.size = chosen.words[1];
        for (u32 i = 0; i < 5; ++i) page->params.pools[i] = chosen.words[2 + i];
        page->params.showAll = chosen.words[7];
        Fill(page);
        return 0;
    }
    case UI_MSG_AGENT_PROFESSIONS_SET:
    case UI_MSG_SKILL_BAR_CHANGED:
    case UI_MSG_SKILLS_KNOWN_CHANGED:
    case UI_MSG_UNLOCKED_SKILLS_REPLACED: {
        Page *page = DeckRecord<Page>(hdr);
        // These four messages share one path, and Refills sorts out those that do not affect the
        // shown agent.
        if (Refills(page, hdr.msgId, data)) Fill(page);
        return 0;
    }
    case UI_MSG_SKILL_COPIED: {
        Page *page = DeckRecord<Page>(hdr);
        // A copy gained by the controlled character is appended only while that character is the
        // one shown. The test for 0 keeps a page without an agent from matching.
        if (data && page->agentId && page->agentId == Controlled()) AddOne(page, *(const u32 *)data);
        return 0;
    }
    case UI_MSG_UNLOCK_BLURB_SKILL: {
        Page *page = DeckRecord<Page>(hdr);
        // Unlocks belong to the account, so they extend the list of whichever hero is shown,
        // whereas the controlled character's list does not draw on them.
        if (data && DeckIsHero(page->agentId)) AddOne(page, ((const UiMsgUnlockBlurbSkill *)data)->skill);
        return 0;
    }
    case UI_MSG_SKILL_COPY_REMOVED: {
        Page *page = DeckRecord<Page>(hdr);
        if (!data || !page->agentId || page->agentId != Controlled()) return 0;
        if (const u32 list = List(page))
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE, DeckValue(*(const u32 *)data), nullptr);
        // The entry removed may have been the last one, in which case the tip has to appear.
        RenewTip(page);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Shows the bar as eight rows of image and caption. The children are created once and RenewStrip
// updates them in place.
i32 GmDeckBarStripProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        Strip *strip = new Strip{hdr.frameId};
        *hdr.param = strip;
        for (u32 hotkey = 0; hotkey < HOTKEYS; ++hotkey) {
            // The image's code is the slot number and the caption's is offset by
            // DECK_STRIP_CHILD_TEXT_FIRST. RenewStrip and StripLayout find the children by these
            // same codes.
            FrameCreate(hdr.frameId, 0x300, hotkey, GmCtlSkImageProc, nullptr, nullptr);
            FrameCreate(hdr.frameId, 0x300, DECK_STRIP_CHILD_TEXT_FIRST + hotkey, CtlTextMlProc, nullptr,
                        nullptr);
        }
        RenewStrip(strip);
        for (u32 msg : {UI_MSG_ATTRIB_CHANGED, UI_MSG_SKILL_BAR_CHANGED, UI_MSG_TITLE_CHANGED,
                        UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterMessage(hdr.frameId, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete (Strip *)*hdr.param;
        *hdr.param = nullptr;
        break;
    case DECK_MSG_SET_AGENT: {
        Strip *strip = DeckRecord<Strip>(hdr);
        strip->agentId = (u32)(unsigned_ptr)data;
        RenewStrip(strip);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // A click on link 1 in one of the eight captions turns the list view on. The page reacts
        // to the preference change and hides this strip.
        if (n.childCode >= DECK_STRIP_CHILD_TEXT_FIRST &&
            n.childCode < DECK_STRIP_CHILD_TEXT_FIRST + HOTKEYS && n.notifyId == NOTIFY_LINK && n.value1 == 1)
            PrefSetFlag(PREF_FLAG_LIST_VIEW, 1);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // The client height goes in as the area's y, which StripLayout needs to place the rows
        // from the top.
        FrameVec2 area{size.clientWidth, size.clientHeight};
        StripLayout(hdr.frameId, size.clientWidth, true, &area);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        StripLayout(hdr.frameId, measure.availWidth, false, measure.size);
        return 0;
    }
    case UI_MSG_ATTRIB_CHANGED:
    case UI_MSG_SKILL_BAR_CHANGED: {
        Strip *strip = DeckRecord<Strip>(hdr);
        // The message begins with an agent id. Changes to other agents are ignored, and a strip
        // without an agent has nothing to renew.
        if (data && strip->agentId && *(const u32 *)data == strip->agentId) RenewStrip(strip);
        return 0;
    }
    case UI_MSG_TITLE_CHANGED: RenewStrip(DeckRecord<Strip>(hdr)); return 0;
    case UI_MSG_PREF_FLAG_CHANGED:
        // This preference affects the wording of the skill descriptions, so the captions are built
        // again. Other preferences are ignored.
        if (data && ((const PrefFlagChanged *)data)->pref == GM_SKILL_PREF_CONCISE)
            RenewStrip(DeckRecord<Strip>(hdr));
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmDeckViewToggleProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const FrameBaseClassData &base = *(const FrameBaseClassData *)data;
        *base.baseProc = UiCtlBtnProc;
        // The styles pointer may be null. The bits are added to those already set, so styles given
        // by the creator are kept.
        if (base.styles) *base.styles |= CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_CLICK_ON_DOWN;
        return 0;
    }
    case FRAME_MSG_CLASS_REGISTER:
        // Registration has to come once before each unregistration. A second one in a row would
        // overwrite the handle and leak the list.
        ASSERTMSG(!s_imageList, "!s_imageList");
        s_imageList = FrameImageListCreateFromArt(19, 7, 26, {64, 16}, {64, 64}, UiArtFile(TOGGLE_ART), 4);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERTMSG(s_imageList, "s_imageList");
        HandleCloseSafe(s_imageList);
        s_imageList = nullptr;
        return 0;
    // Without insets the whole frame is left to the image.
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 0, 0}; return 0;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {TOGGLE_WIDTH, TOGGLE_HEIGHT}; return 0;
    case FRAME_MSG_ADD_CONTENT: return 1; // the face is painted from the art
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // The image belongs to one paint layer, so passes without that bit draw nothing. The
        // handle is tested as well, since there is nothing to draw without the art.
        if (!(paint.layers & 1) || !s_imageList) return 0;
        // Pressed here stands for the checked state, which lasts after the mouse button is
        // released.
        u32 pressed = 0;
        FrameSendMessage(hdr.frameId, CTL_BTN_MSG_IS_CHECKED, nullptr, &pressed);
        // The y axis points up, so adding 5 to both edges lifts the art without resizing it. A
        // frame from 0 to 12 gets its image drawn from 5 to 17.
        const FrameRect rect{paint.frame.x0, paint.frame.y0 + TOGGLE_ART_LIFT, paint.frame.x1,
                             paint.frame.y1 + TOGGLE_ART_LIFT};
        FrameAddImage(hdr.frameId, rect, s_imageList,
                      GmDeckViewToggleImage(FrameIsMouseOver(hdr.frameId), pressed != 0), 0, nullptr);
        return 0;
    }
    // The image depends on whether the mouse is over the button, so movement calls for a repaint.
    // The message still goes on to the base button.
    case FRAME_MSG_MOUSE_HOVER:
    case FRAME_MSG_MOUSE_MOVE: FrameInvalidate(hdr.frameId); break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
