// The chat window, its filters, edits, tip, state button and tab row.
#include "game/ui/game/hud/gmchat.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctleditac.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltextml.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"
#include "game/const/programmer/constpref.h"
#include "game/gamemsg.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/hud/gmchatlog.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "net/gamelib/gmchattext.h"

namespace {

// ---- Tables.

// Keys of the event system: the digit keys 1 to 5 and the apostrophe (with Shift they give the designators)
// and the chat command action.
constexpr u32 KEY_1 = 49, KEY_2 = 50, KEY_3 = 51, KEY_4 = 52, KEY_5 = 53, KEY_QUOTE = 3;
constexpr u32 KEY_ACTION_CHAT_COMMAND = 192;

struct TabRow {
    u32 channel;
    u32 caption, observerCaption; // text ids; 0: none
    // The tab is still added but disabled when its flag applies: tab 0 (channel 3) while
    // observing, tabs 1 and 2 (channels 0 and 9) when the window's guildFlag is 0.
    bool offObserving, offGuildless;
    u32 key;
    u32 color; // of the typed text
};
// The index of a row is the tab's code everywhere: the page code, the stored preference and the
// record's tab. Moving a row changes the meaning of stored values; the order on screen comes from
// s_tabOrder.
constexpr TabRow s_tabs[CHAT_TABS] = {
    {3, 722, 0, true, false, KEY_1, 0xFFFFFFFF},  {0, 16194, 0, false, true, KEY_5, 0xFFFFC060},
    {9, 723, 0, false, true, KEY_2, 0xFF00FF60},  {11, 725, 724, false, false, KEY_3, 0xFF80C0FF},
    {12, 726, 0, true, false, KEY_4, 0xFFFFC0C4}, {14, 727, 0, false, false, KEY_QUOTE, 0xFFE0E0E0},
};
// The order of the tab buttons.
constexpr u32 s_tabOrder[CHAT_TABS] = {0, 2, 3, 4, 1, 5};

// Filter boxes: the channel and caption of box i.
constexpr u32 FILTERS = 6;
constexpr u32 s_filterChannel[FILTERS] = {3, 9, 11, 12, 0, 6};
// Runs parallel to s_filterChannel: box 1 is channel 9 with text 717. Channel 6 has a box but no
// tab, and channel 14 has a tab but no box.
constexpr u32 s_filterCaption[FILTERS] = {718, 717, 720, 721, 27504, 716};
constexpr u32 FILTER_OBSERVER_CAPTION = 719; // box 2 while observing

// Preferences: the new player's hint (flag) and the flags whose change rebuilds the tabs.
constexpr u32 PREF_FLAG_NEW_PLAYER_HINT = 47;

// Texts.
constexpr u32 TEXT_NAME_HINT = 730;
constexpr u32 TEXT_WHISPER_HINT = 729;
constexpr u32 TEXT_NEW_PLAYER_HINT = 728;
constexpr u32 TEXT_TIP_UNKNOWN_CHARACTER = 715;
constexpr u32 TEXT_TIP_NOT_ALLOWED = 714;
constexpr u32 TEXT_TIP_NONE = 100298;
constexpr u32 TEXT_INSERT_TOO_LONG = 63457;
constexpr u32 CHANNEL_NOTICE = 7;

// Edit lengths, counted with the terminator.
constexpr u32 MESSAGE_CHARS = 121;
constexpr u32 URL_CHARS = 256;
// One more than a message: 120 characters, the designator before them and the terminator make 122.
constexpr u32 COMPOSED_CHARS = 122;
constexpr u32 NAME_CHARS = 20;

// Art of the state button (two images of 40 x 32 in 64 x 64) and of the tab buttons (nine parts of 32 x 32).
constexpr u32 ART_STATE_BUTTON = 143025;
constexpr u32 ART_TAB = 143026;
constexpr u32 ART_MODE = 7;
constexpr u32 LAYER_STATE_IMAGE = 5;
constexpr u32 LAYER_TAB = 7;

constexpr u32 STYLE_STATE_BUTTON = CTL_BTN_STYLE_CLICK_ON_DOWN;
constexpr u32 STYLE_EDIT_MESSAGE = 0x2020000;
constexpr u32 STYLE_EDIT_NAME = 0x492e000;
constexpr u32 STYLE_TIP = 288;
constexpr u32 STYLE_FILTER_BOX = CTL_BTN_STYLE_CHECK;

// The character that starts a composed text and tells its channel. 0 means the channel has none,
// which Compose treats as an error.
wchar Designator(u32 channel) {
    switch (channel) {
    case 0: return u'%';
    case 3: return u'!';
    case 9: return u'@';
    case 11: return u'#';
    case 12: return u'$';
    case 14: return u'"';
    }
    return 0;
}

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
bool IsBlank(wchar c) {
    return c == u' ' || (c >= 9 && c <= 13);
}

// CHAT_TABS is the answer for a key that belongs to no tab, so callers compare with it before
// indexing s_tabs.
u32 KeyToTab(u32 key) {
    for (u32 tab = 0; tab < CHAT_TABS; ++tab)
        if (s_tabs[tab].key == key) return tab;
    return CHAT_TABS;
}

// ---- The window's record.

struct ChatWindow {
    u32 frameId;
    // Set by the first chat text sent, so that Send writes the tab preference once per window.
    u32 tabStored = 0;
    u32 state = GM_CHAT_STATE_INITIAL;
    // CHAT_TABS means no tab yet; it holds until the first SetState in OnCreate, and s_tabs must
    // not be indexed before.
    u32 tab = CHAT_TABS;
    // The subclass slot in which SetState swaps the passive and the active procedure.
    u32 stateClass = 0;
    // The result of the last Validate. While it is not 0, Enter does not send.
    u32 failureFlags = 0;
    u32 guildFlag = 1;
};

ChatWindow *Window(const FrameMsgHdr &hdr) {
    ChatWindow *w = (ChatWindow *)*hdr.param;
    ASSERTMSG(w, "ptr");
    return w;
}

u32 Child(const ChatWindow *w, u32 code) {
    return FrameGetChild(w->frameId, code);
}

bool Observing() {
    return g_missionCliSeam.Get()->missionCliIsObserver() != 0;
}

bool InOutpost() {
    return g_missionCliSeam.Get()->missionCliGetMap() == MISSION_MAP_OUTPOST;
}

// Without an edit the buffer is an empty string, so callers can test its first character either
// way.
void EditText(u32 edit, wchar *buffer, u32 chars) {
    buffer[0] = 0;
    if (edit) CtlEditGetText(edit, chars, buffer);
}

bool EditEmpty(u32 edit) {
    return !edit || !CtlEditGetTextLength(edit);
}

void FocusAtEnd(u32 edit) {
    if (!edit) return;
    FrameSetKeyFocus(edit);
    const u32 length = CtlEditGetTextLength(edit);
    // Equal start and end select nothing and put the caret behind the last character.
    CtlEditSetSelection(edit, length, length);
}

// False also for CHAT_TABS and before the tab row exists, so callers can pass a tab they have not
// checked.
bool PageUsable(const ChatWindow *w, u32 tab) {
    const u32 tabs = Child(w, GM_CHAT_CHILD_TABS);
    return tabs && tab < CHAT_TABS && CtlPageGetPageFrame(tabs, (i32)tab) &&
           CtlPageIsPageEnabled(tabs, (i32)tab);
}

// The wanted tab wins if it is usable, otherwise the lowest usable code, which is not the leftmost
// button. Tabs 3 and 5 carry neither disabling flag, so a built row does not run into the fatal
// error.
u32 ChooseTab(const ChatWindow *w, u32 wanted) {
    if (PageUsable(w, wanted)) return wanted;
    for (u32 tab = 0; tab < CHAT_TABS; ++tab)
        if (PageUsable(w, tab)) return tab;
    FATAL("chosenTab != CHAT_TABS");
}

// The message edit's maximum: what is left of the composed text after the designator (and in the whisper
// tab the name and its comma).
void SetMessageMaximum(const ChatWindow *w) {
    const u32 edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE);
    u32 chars = MESSAGE_CHARS;
    if (w->tab == GM_CHAT_TAB_WHISPER) {
        const u32 name = Child(w, GM_CHAT_CHILD_EDIT_NAME);
        const u32 nameLength = name ? CtlEditGetTextLength(name) : 0;
        // The name's comma takes the 1. A name of 8 leaves 112, that is 111 characters and a
        // terminator; designator, name, comma and message then fill 1 + 8 + 1 + 111 and the
        // terminator, exactly COMPOSED_CHARS.
        chars = MESSAGE_CHARS - 1 - nameLength;
    }
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)chars, nullptr);
}

// The flag is cleared by the first message sent, so the hint shows in outposts until the player
// has used the chat once.
bool HintWanted() {
    return InOutpost() && PrefGetFlag(PREF_FLAG_NEW_PLAYER_HINT);
}

void SetMessageHint(const ChatWindow *w) {
    const u32 edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE);
    u32 hint = 0;
    if (w->state != GM_CHAT_STATE_CLOSED && w->tab < CHAT_TABS) {
        if (w->tab == GM_CHAT_TAB_WHISPER)
            hint = TEXT_WHISPER_HINT;
        else if (HintWanted())
            hint = TEXT_NEW_PLAYER_HINT;
    }
    // A null text takes away a hint set for the previous tab or state, so the message is sent even
    // when there is no hint.
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_HINT, hint ? (void *)TextEncodeId(hint) : nullptr, nullptr);
    FrameSendMessage(edit, GM_CHAT_EDIT_MSG_REDRAW, nullptr, nullptr);
}

// ---- Validation.

void Validate(ChatWindow *w) {
    // Until SetState has chosen a tab there is no row, and so no channel, to check the text
    // against.
    if (w->tab >= CHAT_TABS) return;
    const u32 edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE);
    wchar text[COMPOSED_CHARS];
    EditText(edit, text, COMPOSED_CHARS);
    const u32 channel = s_tabs[w->tab].channel;
    bool unrestricted = true;
    // The mission client is asked for channels 3, 11 and 12 outside observing; in the other cases
    // the text counts as unrestricted.
    if ((channel == 3 || channel == 11 || channel == 12) && !Observing())
        unrestricted = g_missionCliSeam.Get()->missionCliChatTextUnrestricted() != 0;
    wchar copy[COMPOSED_CHARS];
    u32 flags = 0;
    GmChatTextValidate(copy, text, COMPOSED_CHARS, (u32)GcGetTerritory(), unrestricted, &flags);

    // Mark every character that the check changed, and those past the end of the copy.
    const u32 length = StrLen(text), copyLength = StrLen(copy);
    TArray<u32> marks;
    marks.SetCount(length);
    bool marked = false;
    for (u32 i = 0; i < length; ++i) {
        // If "abcd" comes back as "ab", the marks are 0, 0, 1, 1; a character replaced in place is
        // marked at its own position.
        marks[i] = i >= copyLength || text[i] != copy[i];
        marked |= marks[i] != 0;
    }
    // With nothing marked, a count of 0 is sent, which clears the marks of an earlier run. The
    // pointer leads into a local array, so it is good for the length of the message only.
    const CtlEditAttributes attributes =
        marked ? CtlEditAttributes{length, marks.Ptr()} : CtlEditAttributes{0, nullptr};
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_ATTRIBUTES, (void *)&attributes, nullptr);

    // The marks go out on each run, since the offending characters can move while the kind of
    // failure stays the same. The tip depends on the flags alone and is left as it is until they
    // change.
    if (flags == w->failureFlags) return;
    w->failureFlags = flags;
    // If both failures are set, the control character's tip wins.
    const u32 tip = (flags & CHAT_TEXT_FAIL_CONTROL)     ? TEXT_TIP_UNKNOWN_CHARACTER
                    : (flags & CHAT_TEXT_FAIL_TERRITORY) ? TEXT_TIP_NOT_ALLOWED
                                                         : TEXT_TIP_NONE;
    FrameSendMessage(edit, GM_CHAT_EDIT_MSG_TIP, (void *)(unsigned_ptr)tip, nullptr);
}

// ---- States and tabs.

void SetState(ChatWindow *w, u32 state, u32 tab) {
    // This is the one place that changes the record's state and tab, and it brings the children in
    // line with them. A call that changes neither ends here, which also stops the loop when
    // CtlPageSelect reports the same tab back through OnNotify.
    if (state == w->state && tab == w->tab) return;
    ASSERTMSG(state <= GM_CHAT_STATE_INPUT, "No valid case for switch variable 'state'");
    const u32 oldState = w->state, oldTab = w->tab;
    if (state != GM_CHAT_STATE_CLOSED) ASSERTMSG(tab < CHAT_TABS, "No valid case for switch variable 'tab'");
    // Stored before the children are touched, because SetMessageHint, SetMessageMaximum and
    // Validate below read the record and not the parameters.
    w->state = state;
    w->tab = tab;

    const bool open = state != GM_CHAT_STATE_CLOSED;
    const bool whisper = tab == GM_CHAT_TAB_WHISPER;
    FrameShow(Child(w, GM_CHAT_CHILD_FILTERS), state == GM_CHAT_STATE_FULL);
    FrameShow(Child(w, GM_CHAT_CHILD_EDIT_MESSAGE), open);
    FrameShow(Child(w, GM_CHAT_CHILD_EDIT_NAME), open && whisper);
    FrameShow(Child(w, GM_CHAT_CHILD_TABS), open);
    const u32 log = Child(w, GM_CHAT_CHILD_LOG);
    // The log stays visible in closed state too; only its expanded form belongs to the full state.
    // It was created hidden and first appears here.
    FrameShow(log, 1);
    FrameSendMessage(log, GM_CHAT_LOG_MSG_EXPAND, (void *)(unsigned_ptr)(state == GM_CHAT_STATE_FULL),
                     nullptr);
    // The two forms lay the edits out with and without the name edit. Closing keeps the form in
    // use, since both edits are hidden then.
    if (open) FrameApplyForm(w->frameId, whisper ? u"GmChat-NameAndMessage" : u"GmChat-MessageOnly");
    // Just the full state lets the window paint its background and take the mouse; the passive
    // procedure holds both back when closed or open for input alone.
    FrameSetClass(w->frameId, w->stateClass,
                  state == GM_CHAT_STATE_FULL ? GmChatActiveProc : GmChatPassiveProc, 0);
    FrameInvalidate(w->frameId);
    FrameInvalidatePosition(w->frameId);

    FrameSendMessage(Child(w, GM_CHAT_CHILD_STATE_BUTTON), GM_CHAT_BTN_MSG_STATE, (void *)(unsigned_ptr)state,
                     nullptr);
    FrameSendMessage(Child(w, GM_CHAT_CHILD_TABS), GM_CHAT_PAGE_MSG_STATE, (void *)(unsigned_ptr)state,
                     nullptr);

    // These three depend on the new tab: the hint text, the room the whisper name takes, and the
    // channel the text is checked for. Text already in the edit can so become invalid, or valid,
    // by a change of tab.
    SetMessageHint(w);
    SetMessageMaximum(w);
    Validate(w);
    if (tab != oldTab && tab < CHAT_TABS) CtlPageSelect(Child(w, GM_CHAT_CHILD_TABS), (i32)tab);

    if (state != GM_CHAT_STATE_INITIAL && state != oldState) PrefSetValue(PrefValue::ChatState, state);
    // The first call, with oldTab still CHAT_TABS, applies the tab found at creation and does not
    // store it. Otherwise a fallback, such as tab 0 for a whisper tab without a name, would
    // replace the player's stored choice.
    if (oldTab != CHAT_TABS && tab != oldTab) PrefSetValue(PrefValue::ChatTab, tab);
}

void RebuildTabs(ChatWindow *w) {
    // Captions and disabled tabs depend on observing and on guildFlag, so the whole row is
    // destroyed and built again. The current page and the visibility are read from the old row
    // first and carried over.
    u32 page = CHAT_TABS, shown = 1;
    if (const u32 old = Child(w, GM_CHAT_CHILD_TABS)) {
        const i32 current = CtlPageGetCurrent(old);
        // A negative answer means no current page; CHAT_TABS stands for it, and PageUsable rejects
        // that below.
        page = current >= 0 ? (u32)current : CHAT_TABS;
        shown = FrameIsShown(old);
        FrameDestroy(old);
    }
    const u32 tabs = FrameCreate(w->frameId, 0, GM_CHAT_CHILD_TABS, GmChatPageProc, nullptr, u"Tabs");
    FrameSetLayer(tabs, -1);
    FrameApplyForm(w->frameId, u"GmChat");
    const bool observing = Observing();
    for (u32 code : s_tabOrder) {
        const TabRow &row = s_tabs[code];
        const u32 caption = observing && row.observerCaption ? row.observerCaption : row.caption;
        // The page code is the row's index and not the button's position: the second button has
        // code 2.
        CtlPageAddPage(tabs, {TextEncodeId(caption), 0, (i32)code, nullptr, nullptr});
        if ((row.offObserving && observing) || (row.offGuildless && !w->guildFlag))
            CtlPageDisablePage(tabs, (i32)code);
    }
    if (PageUsable(w, page)) CtlPageSelect(tabs, (i32)page);
    FrameShow(tabs, shown);
    FrameSendMessage(tabs, GM_CHAT_PAGE_MSG_STATE, (void *)(unsigned_ptr)w->state, nullptr);
    // In OnCreate the state is still INITIAL, and OnCreate picks the tab itself after this call.
    if (w->state != GM_CHAT_STATE_INITIAL) {
        // The current tab may have gone: SetState compares with the tab kept, so force the choice.
        const u32 tab = ChooseTab(w, w->tab);
        if (tab != w->tab) {
            SetState(w, w->state, tab);
        } else {
            CtlPageSelect(tabs, (i32)tab);
        }
    }
}

// A closed window opens for input alone; one that is already full stays full.
u32 OpenState(const ChatWindow *w) {
    return w->state == GM_CHAT_STATE_CLOSED ? GM_CHAT_STATE_INPUT : w->state;
}

void SetEditText(u32 edit, const wchar *text) {
    CtlEditSetText(edit, text);
}

void Whisper(ChatWindow *w, const wchar *name) {
    // With a name, the name edit takes it and the message edit gets the focus. With null or an
    // empty name, a name already in the edit is kept, then the last whisper name is tried, and if
    // there is none the focus goes to the name edit.
    if (!PageUsable(w, GM_CHAT_TAB_WHISPER)) return;
    SetState(w, OpenState(w), GM_CHAT_TAB_WHISPER);
    const u32 message = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE), nameEdit = Child(w, GM_CHAT_CHILD_EDIT_NAME);
    SetEditText(message, u"");
    if (name && *name) {
        wchar copy[NAME_CHARS];
        g_uiChatSeam.Get()->chatCopyCharacterName(copy, name, NAME_CHARS);
        SetEditText(nameEdit, copy);
        // The room for the message depends on the name's length, so this has to follow the new
        // name.
        SetMessageMaximum(w);
        FocusAtEnd(message);
        return;
    }
    if (EditEmpty(nameEdit)) {
        if (const wchar *last = g_uiChatSeam.Get()->chatEditGetLastWhisperName()) {
            SetEditText(nameEdit, last);
            SetMessageMaximum(w);
            FocusAtEnd(message);
        } else {
            FocusAtEnd(nameEdit);
        }
        return;
    }
    FocusAtEnd(message);
}

void SelectTab(ChatWindow *w, u32 tab) {
    if (!PageUsable(w, tab)) return;
    if (tab == GM_CHAT_TAB_WHISPER) {
        // Whisper has its own rules for the focus; null leaves the name that stands in the edit.
        Whisper(w, nullptr);
        return;
    }
    SetState(w, OpenState(w), tab);
    const u32 message = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE);
    // Drops what was typed for the old tab, including a designator typed by hand.
    SetEditText(message, u"");
    FocusAtEnd(message);
}

// ---- Sending.

// The outgoing text: the message as typed when it names its own channel or command, else the tab's
// designator (and in the whisper tab the name and a comma) before it.
void Compose(const ChatWindow *w, const wchar *message, wchar *out) {
    static const wchar s_own[] = u"!\"#$%/@";
    // The list is the six designators and the slash. In tab 0 the text "hi" becomes "!hi", while
    // "@hi" goes out as typed, on the channel of "@" and not of the tab.
    if (message[0] && StrChr(s_own, message[0])) {
        StrCopy(out, message, COMPOSED_CHARS);
        return;
    }
    const u32 channel = w->tab < CHAT_TABS ? s_tabs[w->tab].channel : COMM_TYPES;
    ASSERTMSG(channel != COMM_TYPES, "COMM_TYPES != commType");
    const wchar designator = Designator(channel);
    ASSERTMSG(designator, "commDesignator");
    out[0] = designator;
    out[1] = 0;
    // The whisper form is the quote, the name, a comma and the message: the name Abc and the text
    // hi give a quote followed by Abc,hi.
    if (w->tab == GM_CHAT_TAB_WHISPER) {
        wchar name[NAME_CHARS];
        EditText(Child(w, GM_CHAT_CHILD_EDIT_NAME), name, NAME_CHARS);
        StrCat(out, name, COMPOSED_CHARS);
        StrCat(out, u",", COMPOSED_CHARS);
    }
    StrCat(out, message, COMPOSED_CHARS);
}

// The command word after the "/" and the rest after the blanks that follow it.
bool SplitCommand(const wchar *message, wchar *word, u32 wordChars, const wchar **rest) {
    // "/wiki  fire" gives the word "wiki" and the rest "fire"; a bare "/" gives an empty word. The
    // rest points into the message and lives no longer than it does.
    if (message[0] != u'/') return false;
    const wchar *p = message + 1;
    u32 n = 0;
    while (*p && !IsBlank(*p)) {
        // A word too long for the buffer is cut, but the scan goes on to its end, so the rest
        // still begins after the whole word.
        if (n + 1 < wordChars) word[n++] = *p;
        ++p;
    }
    word[n] = 0;
    while (IsBlank(*p)) ++p;
    *rest = p;
    return true;
}

bool RunGmCommand(const wchar *message) {
    // False means not handled, and Send then tries the common commands and after them plain chat.
    // A game master's mistyped command therefore goes on along that path.
    if (!g_missionCliSeam.Get()->missionCliIsGameMaster()) return false;
    wchar word[COMPOSED_CHARS];
    const wchar *rest;
    if (!SplitCommand(message, word, COMPOSED_CHARS, &rest)) return false;
    if (!StrCmpI(word, u".chatDump")) {
        g_uiChatSeam.Get()->chatLogDump();
        return true;
    }
    if (!StrCmpI(word, u".examine")) {
        // Needs a manual target and nothing after the word; otherwise the text is treated as not a
        // command.
        if (*rest || !g_uiAvSeam.Get()->avGetManualTarget()) return false;
        FrameBroadcastMessage(UI_MSG_EXAMINE_AGENT, nullptr, nullptr);
        return true;
    }
    if (!StrCmpI(word, u".toggleexamine")) {
        FrameBroadcastMessage(UI_MSG_TOGGLE_EXAMINE_MODE, nullptr, nullptr);
        return true;
    }
    return false;
}

enum : u32 { COMMAND_WIKI, COMMAND_REPORT, COMMAND_HELP, COMMAND_NONE };
struct CommandWord {
    const wchar *word;
    u32 command;
};
// The help words of several languages work side by side; the client's language is not asked. Case
// does not matter in the comparison.
const CommandWord s_commands[] = {
    {u"wiki", COMMAND_WIKI},
    {u"report", COMMAND_REPORT},
    {u"help", COMMAND_HELP},
    {u"\uB3C4\uC6C0", COMMAND_HELP},
    {u"\uB3C4\uC6C0\uC918", COMMAND_HELP},
    {u"aide", COMMAND_HELP},
    {u"hilfe", COMMAND_HELP},
    {u"aiuto", COMMAND_HELP},
    {u"ayuda", COMMAND_HELP},
    {u"\u5E6B\u52A9", COMMAND_HELP},
    {u"\u5E2E\u52A9", COMMAND_HELP},
    {u"\u30D8\u30EB\u30D7", COMMAND_HELP},
    {u"pomoc", COMMAND_HELP},
};

bool RunCommand(const ChatWindow *w, const wchar *message) {
    wchar word[COMPOSED_CHARS];
    const wchar *rest;
    if (!SplitCommand(message, word, COMPOSED_CHARS, &rest)) return false;
    u32 command = COMMAND_NONE;
    for (const CommandWord &c : s_commands)
        if (!StrCmpI(word, c.word)) command = c.command;
    switch (command) {
    case COMMAND_WIKI: {
        // One percent-encoded web address, whatever the text holds.
        char url[URL_CHARS];
        // Without a search term the plain address is opened, so "/wiki" alone works too.
        if (*rest)
            UrlFormatWikiSearch(rest, URL_CHARS, url);
        else
            UrlFormat(URL_ID_WIKI_SEARCH, URL_CHARS, url);
        UiLaunchUrlText(url);
        return true;
    }
    case COMMAND_REPORT: {
        // Reports the name in the name edit, so it works in the whisper tab alone. Text after the
        // word, another tab or an empty name makes this no command, and the line is then sent as
        // chat.
        if (*rest || w->tab != GM_CHAT_TAB_WHISPER) return false;
        wchar name[NAME_CHARS];
        EditText(Child(w, GM_CHAT_CHILD_EDIT_NAME), name, NAME_CHARS);
        if (!name[0]) return false;
        // The message points to the name in this function's frame, so a receiver has to copy what
        // it keeps during the broadcast.
        GameMsgOpenVote vote{0, name};
        FrameBroadcastMessage(UI_MSG_OPEN_VOTE, &vote, nullptr);
        return true;
    }
    case COMMAND_HELP: FrameBroadcastMessage(UI_MSG_OPEN_HELP_GUIDE, nullptr, nullptr); return true;
    }
    return false;
}

void Send(ChatWindow *w) {
    wchar message[COMPOSED_CHARS], composed[COMPOSED_CHARS];
    EditText(Child(w, GM_CHAT_CHILD_EDIT_MESSAGE), message, COMPOSED_CHARS);
    if (!message[0]) return;
    Compose(w, message, composed);
    // Skips the designator, or the slash of a command: "!" followed by blanks, or a lone "@", has
    // nothing to say and is not sent.
    const wchar *rest = composed + 1;
    while (IsBlank(*rest)) ++rest;
    if (!*rest) return;
    // The history gets the text as typed, without the tab's designator, and before the commands
    // run, so that a command can be recalled as well.
    g_uiChatSeam.Get()->chatEditAddHistory(message);
    // A handled command stays in the client. Whatever both functions refuse goes to the comm
    // client.
    if (!RunGmCommand(message) && !RunCommand(w, message)) {
        u32 target = 0;
        // Only a slash text carries a target, and only while a manual target is set; plain chat
        // goes with 0.
        if (message[0] == u'/' && g_uiAvSeam.Get()->avGetManualTarget())
            target = g_uiAvSeam.Get()->avGetTarget();
        // SetState does not store the tab chosen at creation, so a player who never switches tabs
        // gets it stored here.
        if (!w->tabStored) {
            PrefSetValue(PrefValue::ChatTab, w->tab);
            w->tabStored = 1;
        }
        g_uiCommCliSeam.Get()->commCliSendChat(composed, target);
    }
    // A handled command counts as well. The edit's hint is removed by hand because SetMessageHint
    // runs just on a change of state or tab.
    if (HintWanted()) {
        PrefSetFlag(PREF_FLAG_NEW_PLAYER_HINT, 0);
        FrameSendMessage(Child(w, GM_CHAT_CHILD_EDIT_MESSAGE), CTL_EDIT_MSG_SET_HINT, nullptr, nullptr);
    }
}

// ---- Keys and notifications.

void Escape(ChatWindow *w) {
    // Also runs after each Enter in the message edit, which is why sending from the input state
    // closes the window again, while the full state stays open.
    const u32 edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE);
    SetEditText(edit, u"");
    // The next Up key then starts from the newest entry again and not from where the last recall
    // stopped.
    g_uiChatSeam.Get()->chatEditHistoryReset();
    if (FrameHasKeyFocus(edit)) FrameSetKeyFocus(0);
    if (w->state == GM_CHAT_STATE_INPUT) SetState(w, GM_CHAT_STATE_CLOSED, w->tab);
}

void EscapeName(ChatWindow *w) {
    // Unlike Escape this leaves both texts alone, so a half-typed message survives.
    if (FrameHasKeyFocus(Child(w, GM_CHAT_CHILD_EDIT_NAME))) FrameSetKeyFocus(0);
    if (w->state == GM_CHAT_STATE_INPUT) SetState(w, GM_CHAT_STATE_CLOSED, w->tab);
}

// A tab key with Shift on an empty edit switches the tab; the character of the press then comes to the
// window, which drops it instead of typing the designator.
bool ShiftTabKey(ChatWindow *w, u32 edit, const FrameKeyMsg &key) {
    const u32 tab = KeyToTab(key.key);
    if (tab >= CHAT_TABS || !(key.modifiers & FRAME_MODIFIER_SHIFT) || !EditEmpty(edit)) return false;
    SelectTab(w, tab);
    // Catches the character that follows this key press; the window's character message drops it
    // and ends the registration.
    FrameRegisterAnyKey(w->frameId, FRAME_KEY_PRIORITY | FRAME_KEY_IGNORE_MODIFIERS);
    return true;
}

void RecallHistory(ChatWindow *w, const wchar *text) {
    // Null means there is no entry in that direction, and the edit keeps its text.
    if (!text) return;
    SetEditText(Child(w, GM_CHAT_CHILD_EDIT_MESSAGE), text);
    Validate(w);
}

void OnMessageKey(ChatWindow *w, const FrameKeyMsg &key) {
    const u32 edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE);
    switch (key.key) {
    case CTL_KEY_ESCAPE: Escape(w); return;
    case CTL_KEY_ENTER:
    case CTL_KEY_PAD_ENTER:
        // A text that failed the check stays in the edit with its marks and tip; the player has to
        // change it before it can be sent.
        if (w->failureFlags) return;
        Send(w);
        Escape(w);
        return;
    case CTL_KEY_TAB: FocusAtEnd(Child(w, GM_CHAT_CHILD_EDIT_NAME)); return;
    case CTL_KEY_UP: RecallHistory(w, g_uiChatSeam.Get()->chatEditHistoryPrev()); return;
    case CTL_KEY_DOWN: RecallHistory(w, g_uiChatSeam.Get()->chatEditHistoryNext()); return;
    }
    ShiftTabKey(w, edit, key);
}

void OnNameKey(ChatWindow *w, const FrameKeyMsg &key) {
    const u32 edit = Child(w, GM_CHAT_CHILD_EDIT_NAME);
    switch (key.key) {
    case CTL_KEY_ESCAPE: EscapeName(w); return;
    case CTL_KEY_ENTER:
    case CTL_KEY_PAD_ENTER:
        // Enter goes on to the message once there is a name. With an empty name it leaves the chat
        // like Escape.
        if (EditEmpty(edit))
            EscapeName(w);
        else
            FocusAtEnd(Child(w, GM_CHAT_CHILD_EDIT_MESSAGE));
        return;
    case CTL_KEY_TAB: FocusAtEnd(Child(w, GM_CHAT_CHILD_EDIT_MESSAGE)); return;
    }
    ShiftTabKey(w, edit, key);
}

void SaveFragment(u32 edit, bool message) {
    wchar text[COMPOSED_CHARS];
    // Called from the edit's destroying notice, when its text can still be read. RestoreFragment
    // puts the text and the focus back when a window is created again.
    EditText(edit, text, COMPOSED_CHARS);
    const u32 focus = FrameHasKeyFocus(edit) ? 1 : 0;
    if (message)
        g_uiChatSeam.Get()->chatEditSetMessageFragment(text, focus);
    else
        g_uiChatSeam.Get()->chatEditSetWhisperFragment(text, focus);
}

void OnNotify(ChatWindow *w, const FrameNotifyData &n, void *out) {
    switch (n.childCode) {
    case GM_CHAT_CHILD_STATE_BUTTON:
        if (n.notifyId != FRAME_NOTIFY_EX) return;
        // A click on the button leads from closed to full and from full or input to closed; it
        // does not lead to the input state. INITIAL cannot occur once OnCreate has run.
        switch (w->state) {
        case GM_CHAT_STATE_CLOSED: SetState(w, GM_CHAT_STATE_FULL, w->tab); return;
        case GM_CHAT_STATE_FULL:
        case GM_CHAT_STATE_INPUT: SetState(w, GM_CHAT_STATE_CLOSED, w->tab); return;
        }
        FATAL("No valid case for switch variable 'm_state'");
    case GM_CHAT_CHILD_EDIT_MESSAGE:
        switch (n.notifyId) {
        case FRAME_NOTIFY_DESTROYING: SaveFragment(n.childId, true); return;
        case CTL_EDIT_NOTIFY_CHANGE: Validate(w); return;
        case GM_CHAT_NOTIFY_TEXT_COLOR: {
            u32 color;
            // White is used while the check fails and for a command, since a text with a slash
            // does not belong to the tab's channel. Otherwise the tab's own colour is given.
            if (w->failureFlags) {
                color = 0xFFFFFFFF;
            } else {
                // Two elements hold the first character and the terminator, which is enough to see
                // the slash.
                wchar first[2];
                EditText(n.childId, first, 2);
                ASSERTMSG(w->tab < CHAT_TABS, "No valid case for switch variable 'm_tab'");
                color = first[0] == u'/' ? 0xFFFFFFFF : s_tabs[w->tab].color;
            }
            *(u32 *)n.value2 = color;
            return;
        }
        case GM_CHAT_NOTIFY_KEY: OnMessageKey(w, *(const FrameKeyMsg *)n.value2); return;
        }
        return;
    case GM_CHAT_CHILD_EDIT_NAME:
        switch (n.notifyId) {
        case FRAME_NOTIFY_DESTROYING: SaveFragment(n.childId, false); return;
        case CTL_EDIT_NOTIFY_CHANGE:
            // A longer name leaves less room for the message, so the maximum is set again before
            // the check.
            SetMessageMaximum(w);
            Validate(w);
            return;
        case GM_CHAT_NOTIFY_KEY: OnNameKey(w, *(const FrameKeyMsg *)n.value2); return;
        }
        return;
    case GM_CHAT_CHILD_LOG:
        if (n.notifyId == GM_CHAT_LOG_NOTIFY_NAME) Whisper(w, (const wchar *)n.value2);
        return;
    case GM_CHAT_CHILD_TABS: {
        if (n.notifyId != CTL_PAGE_NOTIFY_SELECT) return;
        ASSERTMSG(n.value1 < CHAT_TABS, "pageCode < CHAT_TABS");
        // The page has already switched by itself; this brings the record and the other children
        // after it.
        SetState(w, w->state, n.value1);
        const u32 name = Child(w, GM_CHAT_CHILD_EDIT_NAME);
        // A whisper without a name has to start at the name; otherwise the message can be typed at
        // once.
        FocusAtEnd(n.value1 == GM_CHAT_TAB_WHISPER && EditEmpty(name) ? name
                                                                      : Child(w, GM_CHAT_CHILD_EDIT_MESSAGE));
        return;
    }
    }
    (void)out;
}

void InsertText(ChatWindow *w, const wchar *text) {
    if (!text) return;
    if (w->state == GM_CHAT_STATE_CLOSED) SetState(w, GM_CHAT_STATE_FULL, w->tab);
    const u32 edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE);
    const u32 length = CtlEditGetTextLength(edit), adding = StrLen(text);
    // The text goes in whole or not at all: 100 characters take 20 more, because 120 is below 121,
    // but not 21, which gives the notice below instead of a cut text.
    if (length + adding < MESSAGE_CHARS) {
        wchar buffer[MESSAGE_CHARS];
        EditText(edit, buffer, MESSAGE_CHARS);
        StrCat(buffer, text, MESSAGE_CHARS);
        SetEditText(edit, buffer);
        SetMessageMaximum(w);
        Validate(w);
        return;
    }
    g_uiCommCliSeam.Get()->commCliWriteChannel(CHANNEL_NOTICE, TextEncodeId(TEXT_INSERT_TOO_LONG));
}

void RestoreFragment(ChatWindow *w, u32 edit, bool message) {
    TArray<wchar> fragment;
    u32 hadFocus = 0;
    if (message)
        g_uiChatSeam.Get()->chatEditGetMessageFragment(&fragment, &hadFocus);
    else
        g_uiChatSeam.Get()->chatEditGetWhisperFragment(&fragment, &hadFocus);
    // Even an empty fragment has to hold its terminator, otherwise the read of the first element
    // below would be out of range.
    ASSERTMSG(fragment.Count(), message ? "fragmentMessage.Count()" : "fragmentWhisperName.Count()");
    if (fragment[0]) {
        // Makes sure that the array ends as a string before its pointer is used as one.
        fragment.Top() = 0;
        SetEditText(edit, fragment.Ptr());
        if (hadFocus) FocusAtEnd(edit);
        return;
    }
    // Only the name has a fallback: the name whispered to last.
    if (!message) {
        if (const wchar *last = g_uiChatSeam.Get()->chatEditGetLastWhisperName()) SetEditText(edit, last);
    }
    (void)w;
}

void SetNameCandidates(u32 nameEdit, const wchar *names, u32 chars) {
    CtlEditAutoCompleteSetCandidates(nameEdit, names, chars);
}

void OnCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ChatWindow *w = NEW(ChatWindow);
    *hdr.param = w;
    // Set before anything else, because Child and the other helpers find the children through it.
    w->frameId = hdr.frameId;
    const u32 frame = hdr.frameId;

    FrameCreate(frame, STYLE_STATE_BUTTON, GM_CHAT_CHILD_STATE_BUTTON, GmChatBtnProc, nullptr,
                u"BtnStateSwitch");
    const u32 message = FrameCreate(frame, STYLE_EDIT_MESSAGE, GM_CHAT_CHILD_EDIT_MESSAGE, UiCtlEditProc,
                                    nullptr, u"EditMessage");
    // Puts GmChatEditProc over the edit's own procedure, so the window hears of a key before the
    // edit acts on it.
    FrameSubclass(message, GmChatEditProc, 0);
    const u32 name = FrameCreate(frame, STYLE_EDIT_NAME, GM_CHAT_CHILD_EDIT_NAME, UiCtlEditAutoCompleteProc,
                                 nullptr, u"EditName");
    FrameSubclass(name, GmChatEditProc, 0);
    FrameSendMessage(name, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)NAME_CHARS, nullptr);
    FrameSendMessage(name, CTL_EDIT_MSG_SET_HINT, (void *)TextEncodeId(TEXT_NAME_HINT), nullptr);
    FrameCreate(frame, 0, GM_CHAT_CHILD_FILTERS, GmChatFiltersProc, nullptr, u"Filters");
    const u32 log = FrameCreate(frame, FRAME_STYLE_HIDDEN, GM_CHAT_CHILD_LOG, GmChatLogProc, nullptr, u"Log");
    FrameSetLayer(log, -1);
    FrameApplyForm(frame, u"GmChat");

    // The texts come back before a tab is chosen, because the choice below asks whether the name
    // edit is empty.
    RestoreFragment(w, message, true);
    RestoreFragment(w, name, false);

    RebuildTabs(w);
    FrameSubclass(frame, UiCtlHighlightProc, UI_HIGHLIGHT_ART_4);
    // An empty slot on top of the highlight class. SetState fills it, so it has to exist before
    // the first call there.
    w->stateClass = FrameSubclass(frame, nullptr, 0);

    u32 state = PrefGetValue(PrefValue::ChatState);
    // INITIAL is not a state to restore; it and larger stored values become closed.
    if (state >= GM_CHAT_STATE_INITIAL) state = GM_CHAT_STATE_CLOSED;
    u32 tab = PrefGetValue(PrefValue::ChatTab);
    // A whisper tab that comes back without a name would have nobody to send to, so tab 0 is tried
    // instead.
    if (tab == GM_CHAT_TAB_WHISPER && EditEmpty(name)) tab = 0;
    tab = ChooseTab(w, tab);
    // The hint stands in the message edit, which a closed window hides, so the window opens for
    // input to show it.
    if (state == GM_CHAT_STATE_CLOSED && HintWanted()) state = GM_CHAT_STATE_INPUT;
    // The record still holds INITIAL and CHAT_TABS, so this call passes the early return and sets
    // up the children.
    SetState(w, state, tab);

    TArray<wchar> names;
    g_uiChatSeam.Get()->chatEditGetNameSet(&names);
    SetNameCandidates(name, names.Ptr(), names.Count());

    // Registered on the window with Shift, so the tab keys also work while no edit has the focus;
    // in an edit, ShiftTabKey handles them.
    for (u32 key : {KEY_QUOTE, KEY_4, KEY_3, KEY_2, KEY_5, KEY_1})
        FrameRegisterKey(frame, key, FRAME_KEY_SHIFT);
    FrameRegisterKey(frame, KEY_ACTION_CHAT_COMMAND, FRAME_KEY_IGNORE_MODIFIERS);
    for (u32 msg : {UI_MSG_CHAT_NAME_SET_CHANGED, UI_MSG_GUILD_CHANGED, UI_MSG_GUILD_DATA_CHANGED,
                    UI_MSG_PREF_FLAG_CHANGED, UI_MSG_CHAT_INSERT_TEXT})
        FrameRegisterMessage(frame, msg);
}

void OnKeyDown(ChatWindow *w, const FrameKeyMsg &key) {
    if (key.key == KEY_ACTION_CHAT_COMMAND) {
        SetState(w, OpenState(w), w->tab);
        const u32 edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE);
        // Types the slash for the player and replaces whatever stood in the edit; the caret goes
        // behind it.
        SetEditText(edit, u"/");
        FocusAtEnd(edit);
        return;
    }
    const u32 tab = KeyToTab(key.key);
    if (tab < CHAT_TABS) SelectTab(w, tab);
}

} // namespace

i32 GmChatProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnCreate(hdr); return 0;
    // The open window's background is the highlight art its paint adds; closed, the scene shows through.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_DESTROY:
        // Window asserts that the record exists, so notices from the children, such as those that
        // save the fragments, have to arrive before it is deleted.
        if (*hdr.param) {
            delete (ChatWindow *)*hdr.param;
            *hdr.param = nullptr;
        }
        return 0;
    // Drops the character of the key that ShiftTabKey used and ends its catch-all registration, so
    // the next character reaches the edit again.
    case FRAME_MSG_CHAR: FrameUnregisterAnyKey(hdr.frameId); return 1;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, measure.availHeight};
        return 1;
    }
    case FRAME_MSG_KEY_DOWN: OnKeyDown(Window(hdr), *(const FrameKeyMsg *)data); return 1;
    case FRAME_MSG_NOTIFY: OnNotify(Window(hdr), *(const FrameNotifyData *)data, out); return 0;
    case GM_CHAT_MSG_CLOSE: {
        ChatWindow *w = Window(hdr);
        SetState(w, GM_CHAT_STATE_CLOSED, w->tab);
        return 0;
    }
    case GM_CHAT_MSG_FOCUS: {
        ChatWindow *w = Window(hdr);
        const u32 name = Child(w, GM_CHAT_CHILD_EDIT_NAME), message = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE);
        // The empty name comes first because a whisper cannot go out without it. With both edits
        // hidden, the focus stays where it is.
        if (FrameIsShown(name) && EditEmpty(name))
            FocusAtEnd(name);
        else if (FrameIsShown(message))
            FocusAtEnd(message);
        return 0;
    }
    case GM_CHAT_MSG_IS_CLOSED: *(u32 *)out = Window(hdr)->state == GM_CHAT_STATE_CLOSED ? 1 : 0; return 0;
    case GM_CHAT_MSG_OPEN_FULL:
    case GM_CHAT_MSG_OPEN_INPUT: {
        ChatWindow *w = Window(hdr);
        // A window that is already open keeps its state: asking for input does not shrink a full
        // window, and asking for full does not grow an input one.
        if (w->state == GM_CHAT_STATE_CLOSED)
            SetState(w, hdr.msgId == GM_CHAT_MSG_OPEN_FULL ? GM_CHAT_STATE_FULL : GM_CHAT_STATE_INPUT,
                     w->tab);
        return 0;
    }
    case GM_CHAT_MSG_WHISPER: Whisper(Window(hdr), (const wchar *)data); return 0;
    case GM_CHAT_MSG_QUERY: {
        const ChatWindow *w = Window(hdr);
        *(GmChatStatus *)out = {w->state, w->tab, w->failureFlags, w->guildFlag};
        return 0;
    }
    case UI_MSG_CHAT_NAME_SET_CHANGED: {
        const GameMsgNameSet &set = *(const GameMsgNameSet *)data;
        SetNameCandidates(Child(Window(hdr), GM_CHAT_CHILD_EDIT_NAME), set.names, set.chars);
        return 0;
    }
    case UI_MSG_GUILD_CHANGED:
    case UI_MSG_GUILD_DATA_CHANGED: {
        ChatWindow *w = Window(hdr);
        // The first message sets the flag and the second clears it; the rebuild then enables or
        // disables tabs 1 and 2 accordingly.
        w->guildFlag = hdr.msgId == UI_MSG_GUILD_CHANGED ? 1 : 0;
        RebuildTabs(w);
        return 0;
    }
    case UI_MSG_PREF_FLAG_CHANGED: {
        const u32 pref = ((const PrefFlagChanged *)data)->pref;
        if (pref == 4 || (pref >= 7 && pref <= 10)) RebuildTabs(Window(hdr));
        return 0;
    }
    case UI_MSG_CHAT_INSERT_TEXT:
        InsertText(Window(hdr), ((const UiMsgChatInsertText *)data)->text);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The filters.

i32 GmChatFiltersProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Only the check boxes draw.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_CREATE: {
        const bool observing = Observing();
        for (u32 box = FILTERS; box--;) {
            const u32 caption = box == 2 && observing ? FILTER_OBSERVER_CAPTION : s_filterCaption[box];
            const u32 id = FrameCreate(hdr.frameId, STYLE_FILTER_BOX, box, UiCtlBtnProc,
                                       (void *)TextEncodeId(caption), nullptr);
            // The client answers whether a channel is hidden while the box shows whether it is
            // visible, hence the inversion: hidden gives an unchecked box.
            const u32 hidden = g_uiChatSeam.Get()->chatChannelIsHidden(s_filterChannel[box]);
            FrameSendMessage(id, CTL_BTN_MSG_SET_CHECKED, (void *)(unsigned_ptr)(hidden ? 0 : 1), nullptr);
        }
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode >= FILTERS || (n.notifyId != 7 && n.notifyId != 8)) break;
        const u32 pref = g_uiChatSeam.Get()->chatChannelGetPref(s_filterChannel[n.childCode]);
        ASSERTMSG(pref != PREF_FLAGS, "PREF_FLAGS != prefFilterFlag");
        // Notification 8 sets the channel's preference flag and 7 clears it.
        PrefSetFlag(pref, n.notifyId == 8 ? 1 : 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
        for (u32 box = 0; box < FILTERS; ++box) {
            FrameMarginsParams params{};
            params.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
            // The boxes share the width evenly: 600 gives 100 to each of the six. The same margins
            // rectangle is handed from one placement to the next, so the order of the boxes
            // matters.
            params.width = size.clientWidth / FILTERS;
            params.height = size.clientHeight;
            FrameMarginsPlace(FrameGetChild(hdr.frameId, box), 148, &margins, &params);
        }
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The edits, their tip, the button and the tabs.

i32 GmChatEditProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_KEY_DOWN: {
        const FrameKeyMsg &key = *(const FrameKeyMsg *)data;
        const u32 id = hdr.frameId;
        // The window sees the key first, and its reaction may destroy this edit. The id is then no
        // longer valid and the base class must not be called; otherwise the key still goes on to
        // it.
        FrameNotifyParent(id, GM_CHAT_NOTIFY_KEY, key.key, (unsigned_ptr)&key);
        if (!FrameIsValid(id)) return 1;
        break;
    }
    case CTL_EDIT_MSG_DRAW_TEXT: {
        u32 color = 0;
        FrameNotifyParent(hdr.frameId, GM_CHAT_NOTIFY_TEXT_COLOR, 0, (unsigned_ptr)&color);
        // 0 means the parent gave no colour, and the base class draws the text its own way.
        if (!color) break;
        const FrameTextMsgData &text = *(const FrameTextMsgData *)data;
        FrameAddText(hdr.frameId, text.text, text.textStyle, text.rect, text.value1, FRAME_TEXT_STYLE_DEFAULT,
                     text.value2, color, (FrameTextParams *)text.data, (TArray<HGrModel> *)text.models, 6);
        return 0;
    }
    case GM_CHAT_EDIT_MSG_REDRAW: FrameInvalidate(hdr.frameId); return 0;
    case GM_CHAT_EDIT_MSG_TIP: {
        const u32 textId = (u32)(unsigned_ptr)data;
        u32 tip = FrameGetChild(hdr.frameId, GM_CHAT_CHILD_TIP);
        // TEXT_TIP_NONE is the request to remove the tip and is not shown as a text.
        if (textId == TEXT_TIP_NONE) {
            if (tip) FrameDestroy(tip);
            return 0;
        }
        // An existing tip is reused and just gets the new text. Its size may change with it, so
        // the position is invalidated below; the size message does the placing.
        if (!tip)
            tip = FrameCreate(hdr.frameId, STYLE_TIP, GM_CHAT_CHILD_TIP, GmChatTipProc, nullptr, nullptr);
        CtlTextMlSetCodedText(tip, TextEncodeId(textId));
        FrameInvalidatePosition(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const u32 tip = FrameGetChild(hdr.frameId, GM_CHAT_CHILD_TIP);
        if (!tip) break;
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const FrameVec2 tipSize = FrameMeasureUnbounded(tip);
        const FrameVec2 centre =
            FrameMapPoint(hdr.frameId, {size.clientWidth / 2, size.clientHeight / 2}, FrameGetRootId());
        const FrameVec2 screen = FrameGetScreenSize();
        // The tip goes to the side facing the middle of the screen. For an edit 200 wide in the
        // half with the smaller x it starts at 200, just past the edit; in the other half a tip
        // 150 wide starts at -150.
        const float x = centre.x < screen.x / 2 ? size.clientWidth : -tipSize.x;
        const float y = centre.y < screen.y / 2 ? size.clientHeight : -tipSize.y;
        FrameSetPosition(tip, {x, y}, tipSize);
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmChatTipProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlTextMlProc; return 0;
    case FRAME_MSG_CREATE: FrameSubclass(hdr.frameId, UiCtlTipProc, 0); return 0;
    case FRAME_MSG_MEASURE: {
        // The message is const, so the limit is put into a copy: 900 available becomes 400, while
        // 300 stays as it is.
        FrameMsgMeasure measure = *(const FrameMsgMeasure *)data;
        if (measure.availWidth > 400) measure.availWidth = 400;
        return FrameCallBaseProc(hdr, &measure, out);
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

namespace {
// Shared by the buttons of the class: made when the class is registered and closed when it is
// unregistered, not per button.
HFrameImageList s_stateImages; // 40 x 32 images: 0 closed, 1 open
}

i32 GmChatBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlBtnProc; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_stateImages, "!s_imageList");
        s_stateImages = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {40, 32}, {64, 64},
                                                    UiArtFile(ART_STATE_BUTTON), 2);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_stateImages);
        s_stateImages = nullptr;
        return 0;
    case FRAME_MSG_CREATE: FrameSetUserData(hdr.frameId, GM_CHAT_STATE_INITIAL); return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 0, 0}; return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const u32 state = FrameGetUserData(hdr.frameId);
        // Nothing is drawn until the window has sent its first state. Full and input share the
        // open image.
        if ((paint.layers & (1u << LAYER_STATE_IMAGE)) && state != GM_CHAT_STATE_INITIAL)
            FrameAddImage(hdr.frameId, paint.client, s_stateImages, state == GM_CHAT_STATE_CLOSED ? 0 : 1,
                          LAYER_STATE_IMAGE, nullptr);
        break;
    }
    case GM_CHAT_BTN_MSG_STATE: {
        const u32 state = (u32)(unsigned_ptr)data;
        if (state != FrameGetUserData(hdr.frameId)) {
            FrameSetUserData(hdr.frameId, state);
            FrameInvalidate(hdr.frameId);
        }
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmChatPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlPageProc; return 0;
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        FrameSetUserData(hdr.frameId, GM_CHAT_STATE_INITIAL);
        return 0;
    case CTL_PAGE_MSG_METRICS: {
        // The base class fills in the metrics first and then just the tab's procedure is replaced;
        // the other way round the base could overwrite it.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        ((CtlPageMetrics *)out)->tabProc = GmChatTabBtnProc;
        return result;
    }
    case GM_CHAT_PAGE_MSG_STATE: {
        const u32 state = (u32)(unsigned_ptr)data;
        if (state != FrameGetUserData(hdr.frameId)) {
            FrameSetUserData(hdr.frameId, state);
            FrameInvalidate(hdr.frameId);
        }
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmChatTabBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        // Holds back one piece of default content, kind 0 on layer 0; other content is left to the
        // base class.
        if (add.kind != 0 || add.layer != 0) break;
        return 1;
    }
    case FRAME_MSG_PAINT: {
        // The chosen tab's art.
        const FramePaintData &paint = *(const FramePaintData *)data;
        // The art is drawn for the checked tab alone; the others show what the base class adds.
        if ((paint.layers & (1u << LAYER_TAB)) && CtlBtnIsChecked(hdr.frameId) == 1)
            FrameAddArtGrid(hdr.frameId, paint.frame, UiArtFile(ART_TAB), {32, 32}, ART_MODE, 0, LAYER_TAB,
                            nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 0, 0}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmChatPassiveProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Ends the message before the classes below see it, so the highlight art is not drawn behind a
    // closed or input window.
    case FRAME_MSG_PAINT: return 0;
    case FRAME_MSG_HIT_TEST:
    // Reports no hit, so the mouse does not land on the window's own area.
    case FRAME_MSG_NC_HIT_TEST: *((FrameMsgHitTest *)data)->result = 0; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmChatActiveProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Changes nothing. It takes the place of the passive procedure in the slot, and painting and
    // hit tests then reach the classes below.
    return FrameCallBaseProc(hdr, data, out);
}

u32 GmChatIsCallKeyDown() {
    if (g_missionCliSeam.Get()->missionCliIsObserver()) return 0;
    u32 index = 0, osKey = 0;
    // An action can be bound to more than one key, and one that is held is enough. The enumerator
    // keeps its place in index, which has to start at 0.
    while (FrameKeyEnumOsKeys(GM_CHAT_KEY_PARTY_CALL, &index, &osKey))
        if (FrameIsKeyDown(osKey)) return 1;
    return 0;
}

GmChatStatus GmChatGetStatus(u32 frameId) {
    // Zeroed first, so a frame that does not answer the query gives zeros and not leftover memory.
    GmChatStatus status{};
    FrameSendMessage(frameId, GM_CHAT_MSG_QUERY, nullptr, &status);
    return status;
}
