/*
 * Keeps one chat edit state for the whole program and builds the completion names from it. Sent
 * lines go into a bounded history that a cursor walks both ways, whisper partners into a short
 * list with the latest in front. BuildNameSet joins those partners with party, friend and guild
 * names into one zero-separated array and broadcasts it when it differs from the one before. It
 * works only while the state is active, so ChatEditActivate must come before names can be
 * collected. Neither ChatEditInit nor ChatEditShutdown changes that flag.
 */
#include "game/world/chat/ctchatedit.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/cli/chcliapi.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/net/cli/gcevent.h"
#include "game/party/cli/pycliparty.h"
#include "game/world/friend/friendapi.h"
#include "game/world/guild/gucliapi.h"
#include "game/world/guild/gucliapi.h"

#include <cstring>

namespace {

constexpr u32 TEXT_LITERAL_NAME = 8; // "%str1%"
constexpr u32 WHISPER_NAME_COMPARE = 20;
constexpr u32 PARTY_PLAYER_PRESENT = 0x1;
constexpr u32 NAME_CHARS = 64;

struct WhisperName {
    TLink link;
    TArray<wchar> name{128};
};

struct EditState {
    // An empty fragment still holds its terminator, so its count is never 0 when GetFragment
    // checks it.
    EditState() {
        fragmentMessage.Add(0);
        fragmentWhisperName.Add(0);
    }
    bool active = false;
    // The strings are owned here: copied with StrDup, and freed when they fall out or in ClearAll.
    TArray<wchar *> history{CHAT_EDIT_HISTORY_MAX}; // oldest first
    i32 cursor = -1; // out of the list, or the place before history[cursor] (at the end: the count)
    // Not owned: it points at one of the history's strings, or is null.
    const wchar *last = nullptr; // the latest added line
    TListDeclare<WhisperName, offsetof(WhisperName, link)> names;
    u32 nameCount = 0;
    TArray<wchar> fragmentMessage{16}, fragmentWhisperName{16};
    u32 messageFocus = 0, whisperFocus = 0;
    TArray<wchar> nameSet{64};
};

// Built on first use, so callers need no start-up order among static objects.
EditState &State() {
    static EditState s_state;
    return s_state;
}

// The line before the cursor; null when the cursor is out of the list or at its front.
const wchar *BeforeCursor(const EditState &s) {
    return s.cursor > 0 ? s.history[(u32)s.cursor - 1] : nullptr;
}

// Places the cursor just after last, or at the end without one.
void PlaceCursor(EditState &s) {
    // With lines A, B, C and last at B the cursor becomes 2: the previous line is then B and the
    // next one C. An empty history gives 0, which yields no line either way.
    s.cursor = (i32)s.history.Count();
    for (u32 i = 0; s.last && i < s.history.Count(); ++i)
        if (s.history[i] == s.last) s.cursor = (i32)i + 1;
}

// The stored count includes the terminator. The text must not point into the array itself, which
// is emptied before the copy.
void SetText(TArray<wchar> *array, const wchar *text) {
    array->Clear();
    for (; *text; ++text) array->Add(*text);
    array->Add(0);
}

// Stores the name as coded text, not as plain characters, and closes it with a zero that separates
// it from the following name.
void AppendName(TArray<wchar> *set, const wchar *name) {
    const TextCoded *coded = TextEncode(TEXT_LITERAL_NAME, {TextParamText(TEXT_PARAM_STR1, name)});
    for (const wchar *c = coded; *c; ++c) set->Add(*c);
    set->Add(0);
}

// Collects into a local array first, so the old set is still there to compare with. Partners come
// first, then party, friends and guild; a name known from two sources appears twice. The player's
// own name is left out, by text or, in the party, by player id.
void BuildNameSet() {
    EditState &s = State();
    if (!s.active) return;
    TArray<wchar> set{64};
    const wchar *own = GuildCliGetMyName();
    if (!own) own = u"";
    for (WhisperName *node = s.names.Head(); node; node = s.names.Next(node))
        if (StrCmp(node->name.Ptr(), own)) AppendName(&set, node->name.Ptr());
    const u32 me = MissionCliGetPlayerId();
    for (u32 i = 0, n = PartyCliGetPlayerCount(0); i < n; ++i) {
        const PartyPlayer *player = PartyCliGetPlayer(0, i);
        if (!player || !(player->status & PARTY_PLAYER_PRESENT) || player->playerId == me) continue;
        const wchar *plain = CharCliPlayerGetNamePlain(player->playerId);
        if (!plain) continue;
        wchar name[NAME_CHARS];
        // Party names can carry a suffix, which is cut off before the name is offered.
        ChatCopyCharacterName(name, plain, NAME_CHARS);
        AppendName(&set, name);
    }
    u32 index = 0;
    while (const FriendData *entry = FriendEnum(&index))
        if (entry->status != 0 && StrCmp(entry->characterName, own)) AppendName(&set, entry->characterName);
    u32 cursor = 0;
    while (const GuildMember *member = GuildCliGetMemberNext(&cursor))
        if (member->memberValue3 && StrCmp(member->name2, own)) AppendName(&set, member->name2);
    // Comparing the counts first keeps memcmp within both arrays.
    const bool changed = set.Count() != s.nameSet.Count() ||
                         (set.Count() && memcmp(set.Ptr(), s.nameSet.Ptr(), set.Count() * sizeof(wchar)));
    const bool any = set.Count() || s.nameSet.Count();
    // The new set is in place before the broadcast, so a receiver that calls ChatEditGetNameSet
    // from its handler already reads the new names.
    s.nameSet.Clear();
    for (u32 i = 0; i < set.Count(); ++i) s.nameSet.Add(set[i]);
    if (any && changed) FrameBroadcastMessage(UI_MSG_CHAT_NAME_SET_CHANGED, s.nameSet.Ptr(), nullptr);
}

// Leaves the fragments without even a terminator, so a caller must give them a text again before
// GetFragment may run. The name set is not touched; that is left to BuildNameSet.
void ClearAll(EditState &s) {
    while (WhisperName *node = s.names.Head()) {
        s.names.Unlink(node);
        delete node;
    }
    s.nameCount = 0;
    s.cursor = -1;
    for (u32 i = 0; i < s.history.Count(); ++i) FREE(s.history[i]);
    s.history.Clear();
    s.last = nullptr;
    s.fragmentMessage.Clear();
    s.fragmentWhisperName.Clear();
}

} // namespace

void ChatEditActivate() {
    // The flag is set first, as BuildNameSet returns at once while it is off.
    State().active = true;
    BuildNameSet();
}

// The names stay as they are; until the next activation rebuilds and new whisper partners are
// ignored.
void ChatEditDeactivate() {
    State().active = false;
}

void ChatEditInit() {
    EditState &s = State();
    ClearAll(s);
    BuildNameSet();
    // Removing the handler first keeps a repeated start from registering it twice.
    EventUnregisterHandler(EVENT_APP, ChatEditOnAppEvent);
    EventRegisterHandler(EVENT_APP, ChatEditOnAppEvent, 0);
    SetText(&s.fragmentMessage, u"");
    SetText(&s.fragmentWhisperName, u"");
    s.messageFocus = s.whisperFocus = 0;
}

void ChatEditShutdown() {
    EditState &s = State();
    ClearAll(s);
    BuildNameSet();
    SetText(&s.fragmentMessage, u"");
    SetText(&s.fragmentWhisperName, u"");
    s.messageFocus = s.whisperFocus = 0;
    EventUnregisterHandler(EVENT_APP, ChatEditOnAppEvent);
}

void ChatEditAddHistory(const wchar *text) {
    ASSERT(text && text[0]);
    EditState &s = State();
    // last becomes the line before the cursor: a recalled line sent unchanged stays the one recalled first.
    s.last = BeforeCursor(s);
    if (s.last && !StrCmp(s.last, text)) return;
    // Copied before the oldest line is freed below, so the text may itself be a line of the
    // history.
    wchar *entry = StrDup(text);
    s.history.Add(entry);
    if (s.history.Count() > CHAT_EDIT_HISTORY_MAX) {
        FREE(s.history[0]);
        s.history.DeleteOrdered(0);
        if (s.cursor > 0) --s.cursor; // the cursor stays between the same lines
    }
    // This also replaces a pointer that may have named the line just freed.
    s.last = entry;
}

// The first call after a reset returns the line at last, or the newest one without it; later calls
// step back one line each. At the oldest line the cursor stops at 1 and that line is returned
// again.
const wchar *ChatEditHistoryPrev() {
    EditState &s = State();
    if (s.cursor < 0)
        PlaceCursor(s);
    else if (s.cursor > 1)
        --s.cursor; // the line before the cursor has one before it
    return BeforeCursor(s);
}

const wchar *ChatEditHistoryNext() {
    EditState &s = State();
    if (s.cursor < 0) PlaceCursor(s);
    if ((u32)s.cursor >= s.history.Count()) return nullptr;
    // Returns the line after the cursor and steps over it. If the previous call recalled A of A,
    // B, C, the cursor is 1, so this returns B and leaves it at 2.
    return s.history[(u32)s.cursor++];
}

const wchar *ChatEditGetLastEntry() {
    const EditState &s = State();
    return s.history.Count() ? s.history[s.history.Count() - 1] : nullptr;
}

void ChatEditHistoryReset() {
    State().cursor = -1;
}

void ChatEditAddWhisperName(const wchar *name) {
    EditState &s = State();
    if (!s.active) return;
    for (WhisperName *node = s.names.Head(); node; node = s.names.Next(node)) {
        // A non-zero result means a different name; at most 20 characters are compared. A known
        // partner only moves to the front, and the set is not rebuilt for that.
        if (StrCmp(node->name.Ptr(), name, WHISPER_NAME_COMPARE)) continue;
        s.names.Unlink(node);
        s.names.LinkHead(node);
        return;
    }
    WhisperName *node;
    if (s.nameCount == CHAT_EDIT_WHISPER_NAMES_MAX) {
        // The list is full, so its last node, the partner longest unused, is given the new name
        // instead of a ninth node being made.
        node = s.names.Tail();
    } else {
        node = new WhisperName();
        s.names.LinkHead(node);
        ++s.nameCount;
    }
    SetText(&node->name, name);
    BuildNameSet();
    s.names.Unlink(node);
    s.names.LinkHead(node);
}

const wchar *ChatEditGetLastWhisperName() {
    WhisperName *node = State().names.Head();
    return node ? node->name.Ptr() : nullptr;
}

namespace {
// The copy includes the terminator, so the caller's array can be read as a string.
void GetFragment(const TArray<wchar> &fragment, u32 focus, const char *what, TArray<wchar> *text,
                 u32 *hadFocus) {
    ASSERTMSG(fragment.Count(), what);
    text->Clear();
    for (u32 i = 0; i < fragment.Count(); ++i) text->Add(fragment[i]);
    *hadFocus = focus;
}
} // namespace

void ChatEditGetMessageFragment(TArray<wchar> *text, u32 *hadFocus) {
    EditState &s = State();
    GetFragment(s.fragmentMessage, s.messageFocus, "s_fragmentMessage.Count()", text, hadFocus);
}
void ChatEditSetMessageFragment(const wchar *text, u32 hadFocus) {
    SetText(&State().fragmentMessage, text);
    State().messageFocus = hadFocus;
}
void ChatEditGetWhisperFragment(TArray<wchar> *text, u32 *hadFocus) {
    EditState &s = State();
    GetFragment(s.fragmentWhisperName, s.whisperFocus, "s_fragmentWhisperName.Count()", text, hadFocus);
}
void ChatEditSetWhisperFragment(const wchar *text, u32 hadFocus) {
    SetText(&State().fragmentWhisperName, text);
    State().whisperFocus = hadFocus;
}

void ChatEditGetNameSet(TArray<wchar> *names) {
    const TArray<wchar> &set = State().nameSet;
    names->Clear();
    for (u32 i = 0; i < set.Count(); ++i) names->Add(set[i]);
}

void ChatEditRefreshNames() {
    BuildNameSet();
}

void ChatEditOnAppEvent(const EventInfo *info, const void *data) {
    u32 code;
    if (info->bytes < sizeof(code)) return;
    // Copied out because the event data need not be aligned for a u32.
    memcpy(&code, data, sizeof(code));
    if (code == GC_EVENT_ADD_FRIEND || code == GC_EVENT_NOTICE_11) BuildNameSet();
}

// Copies word by word and stops at a word that begins with a bracket: "Aria Stone (2)" gives "Aria
// Stone". A bracket inside a word does not stop it. The result is cut to destChars - 1 characters
// and terminated in every case.
void ChatCopyCharacterName(wchar *dest, const wchar *source, u32 destChars) {
    ASSERT(dest && source && destChars);
    auto space = [](wchar c) { return c == u' ' || (c >= 0x9 && c <= 0xD); };
    u32 written = 0;
    const wchar *at = source;
    for (;;) {
        const wchar *word = at;
        while (space(*word)) ++word;
        if (!*word || *word == u'(' || *word == u'[') break;
        const wchar *end = word;
        while (*end && !space(*end)) ++end;
        // Starts at the gap before the word, so inner spaces are kept, while those before a
        // dropped suffix or at the end are not.
        for (const wchar *c = at; c < end && written + 1 < destChars; ++c) dest[written++] = *c;
        at = end;
    }
    dest[written] = 0;
}
