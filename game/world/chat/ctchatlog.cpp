/*
 * Turns application events into chat lines and keeps recent lines in a ring. ChatOnAppEvent checks
 * an event's length and then encodes a notice for a channel or passes the event to its handler;
 * the ring itself is filled through ChatLogAddLine. A whisper is filtered on arrival and waits in
 * a queue until ChatLogSetReady, or goes directly to ChatLogReceiveWhisper, which decides on
 * acceptance, sound and partner list. ChatLogDump walks the ring from its oldest line and has the
 * decoded text written by ChatDumpWrite. The log exists from ChatInit to ChatShutdown.
 */
#include "game/world/chat/ctchatlog.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/install/install.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/cli/chcliapi.h"
#include "game/comm/commcli.h"
#include "game/const/programmer/constpref.h"
#include "game/gamemsg.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcevent.h"
#include "game/party/cli/pycliparty.h"
#include "game/pref/prapi.h"
#include "game/pref/prhooks.h"
#include "game/seam/sndseam.h"
#include "game/trade/cli/trdcliapi.h"
#include "game/world/chat/ctchatedit.h"
#include "game/world/chat/ctfilter.h"
#include "game/world/friend/friendapi.h"

#include <cstring>

namespace {

// Application event codes of the authentication client the log answers.
constexpr u32 EVENT_WHISPER = GC_EVENT_NOTICE_12;           // 45
constexpr u32 EVENT_NOTICE = GC_EVENT_NOTICE_TEXT;          // 46
constexpr u32 EVENT_AWAY_NOTICE = 47;                       // a flag
constexpr u32 EVENT_MESSAGE = GC_EVENT_MESSAGE_KEY;         // 48
constexpr u32 EVENT_MESSAGE_RESULT = 49;                    // a result, 40 bytes, a name
constexpr u32 EVENT_MESSAGE_COUNT = GC_EVENT_MESSAGE_COUNT; // 50

// Result codes of the notice event with a meaning of their own.
constexpr u32 NOTICE_WHISPER_SENT = 2;
constexpr u32 NOTICE_NAME_AWAY = 118;
constexpr u32 NOTICE_LOGIN_AGAIN = 123;
constexpr u32 NOTICE_LOG_OPEN = 231;

constexpr u32 CHANNEL_NOTICE = 10;
constexpr u32 CHANNEL_AWAY = 13;
constexpr u32 CHANNEL_WHISPER = 14;

constexpr u32 TEXT_SEPARATOR = 2;
constexpr u32 TEXT_WHISPER_LINE = 1645;
constexpr u32 TEXT_AWAY_NAME = 1917;
constexpr u32 TEXT_AWAY = 1925;
constexpr u32 TEXT_MESSAGE_FROM = 1891;
constexpr u32 TEXT_MESSAGE_SENT = 1890;
constexpr u32 TEXT_MESSAGE_COUNT = 1892;
constexpr u32 TEXT_MESSAGES_FULL = 1926;
// The count from which the extra line about full messages is posted.
constexpr u32 MESSAGES_FULL_COUNT = 30;
constexpr u32 TEXT_DUMP_WRITTEN = 37650;
constexpr u32 TEXT_DUMP_NO_NUMBER = 37651;

constexpr u32 PREF_FLAG_WHISPERS_FROM_FRIENDS = 85;
constexpr u32 WHISPER_SOUND_FILE = 152357;
constexpr u32 WHISPER_SOUND_FLAGS = 0x40;
// The length of the name field in a whisper event, so it also fixes where the text begins.
constexpr u32 WHISPER_NAME_CHARS = 20;
constexpr u32 NOTICE_TEXT_CHARS = 512;
constexpr u32 DUMP_NUMBERS = 1000;

// The line owns its text; FreeLine releases both.
struct ChatLine {
    u32 channel;
    u64 time;
    wchar *text;
};

struct ChatRecentWhisperer {
    u32 hash;
    wchar *name;
    u32 time;
};

struct ChatLog {
    // The slot the next line goes to. Once the ring is full, that is also the oldest line.
    u32 head = 0;
    // While 0, arriving whispers are queued instead of shown.
    u32 ready = 0;
    ChatLine *lines[CHAT_LOG_LINES] = {};
    // Oldest whisper first; looked up by the name's hash, then the name.
    TArray<ChatRecentWhisperer> whisperers{8};
};

// The name is stored in place, the text is a separate copy that must be freed after delivery or by
// EmptyQueue.
struct QueuedWhisper {
    wchar name[WHISPER_NAME_CHARS + 1];
    wchar *text;
};

ChatLog *s_log = nullptr;
// Kept outside the log, so that whispers can wait even while no log exists.
TArray<QueuedWhisper> s_whisperQueue{4};

void FreeLine(ChatLine *line) {
    if (!line) return;
    FREE(line->text);
    FREE(line);
}

void EmptyQueue() {
    for (u32 i = 0; i < s_whisperQueue.Count(); ++i) FREE(s_whisperQueue[i].text);
    s_whisperQueue.Clear();
}

void ChatLogCreate() {
    s_log = new ChatLog;
    EventRegisterHandler(EVENT_APP, ChatOnAppEvent, 0);
}

void ChatLogDestroy() {
    // Comes before the check for a log, because the queue can hold whispers without one.
    EmptyQueue();
    if (!s_log) return;
    EventUnregisterHandler(EVENT_APP, ChatOnAppEvent);
    for (ChatLine *&line : s_log->lines) FreeLine(line);
    for (u32 i = 0; i < s_log->whisperers.Count(); ++i) FREE(s_log->whisperers[i].name);
    delete s_log;
    s_log = nullptr;
}

void Post(u32 channel, const wchar *coded) {
    CommCliWriteChannel(channel, coded);
}

// A fixed-length text of an event, terminated.
template <u32 Chars> struct Fixed {
    wchar text[Chars + 1];
    explicit Fixed(const u8 *units) {
        memcpy(text, units, Chars * sizeof(wchar));
        text[Chars] = 0;
    }
};

// The whisper sound plays for a sender's first whisper and again after three minutes of that sender's
// silence (measured when the next whisper of anybody arrives).
void NoteWhisperer(const wchar *name) {
    TArray<ChatRecentWhisperer> &list = s_log->whisperers;
    const u32 now = TimeGetMs();
    // The list is ordered by time, so the walk can stop at the first sender still within the quiet
    // time. The signed difference keeps the test right when the millisecond counter wraps around
    // to 0.
    while (list.Count() && (i32)(list[0].time + CHAT_WHISPER_SOUND_QUIET_MS - now) <= 0) {
        FREE(list[0].name);
        list.DeleteOrdered(0);
    }
    const u32 hash = StrHash(name);
    ChatRecentWhisperer record = {};
    bool found = false;
    for (u32 i = 0; i < list.Count(); ++i) {
        // The hash rules out most names cheaply; the string comparison settles equal hashes.
        if (list[i].hash == hash && !StrCmp(list[i].name, name)) {
            // The record takes the name pointer with it before its place is deleted, so the string
            // is neither freed nor copied when it is added again at the end.
            record = list[i];
            list.DeleteOrdered(i);
            found = true;
            break;
        }
    }
    if (!found) {
        record.hash = hash;
        record.name = StrDup(name);
        wchar path[3];
        MakeArchiveFilePath(WHISPER_SOUND_FILE, path);
        g_gameSoundSeam.Get()->sndPlay(path, WHISPER_SOUND_FLAGS);
    }
    // A new time and a place at the end go together: they keep the list ordered for the expiry
    // walk above.
    record.time = now;
    list.Add(record);
}

// With the preference off everyone is accepted. With it on, a party member passes first, then the
// friend list decides by category: LOCAL_B entries pass only while they are the trade partner, and
// a name not on the list is refused.
bool AcceptedWhisper(const wchar *name) {
    if (!PrefGetFlag(PREF_FLAG_WHISPERS_FROM_FRIENDS)) return true;
    u32 index;
    if (u32 player = CharCliPlayerFindByName(name); player && PartyCliFindPlayer(0, player, &index))
        return true;
    const FriendData *entry = FriendFindByCharacterName(name);
    if (!entry) return false;
    switch (entry->category) {
    case FRIEND_CATEGORY_FRIEND:
    case FRIEND_CATEGORY_LOCAL_A: return true;
    case FRIEND_CATEGORY_LOCAL_B: return TradeCliIsPartnerName(name);
    default: return false;
    }
}

// A whisper: the filter may suppress the name or the text (dropped) or censor the text; the shown name is
// always the one received.
void OnWhisper(const u8 *payload, u32 bytes) {
    if (bytes < 4 + WHISPER_NAME_CHARS * sizeof(wchar)) {
        LogPrintfA(2, "ChatOnAppEvent (whisper, %u bytes): Too short", bytes);
        return;
    }
    const Fixed<WHISPER_NAME_CHARS> received(payload + 4);
    // After 4 bytes and a 40-byte name the rest is text: 54 bytes leave 10, or 5 units. An odd
    // last byte is dropped by the division.
    const u32 textUnits = (bytes - 4 - WHISPER_NAME_CHARS * (u32)sizeof(wchar)) / (u32)sizeof(wchar);
    TArray<wchar> text(textUnits + 1);
    for (u32 i = 0; i < textUnits; ++i) {
        wchar unit;
        memcpy(&unit, payload + 4 + WHISPER_NAME_CHARS * sizeof(wchar) + i * sizeof(wchar), sizeof(wchar));
        if (!unit) break;
        text.Add(unit);
    }
    text.Add(0);
    // The filter works on a copy, whose only use is to tell whether the name was emptied.
    Fixed<WHISPER_NAME_CHARS> name = received;
    const u32 level = PrefGetChatFilterLevel();
    ChatFilterApply(name.text, level);
    ChatFilterApply(text.Ptr(), level);
    if (!name.text[0] || !text[0]) return;
    if (!s_log || !s_log->ready) {
        QueuedWhisper queued = {};
        // The queue holds the received name and the already filtered text. Whether the sender is
        // accepted is decided only at delivery, with the preference and friend list of that
        // moment.
        memcpy(queued.name, received.text, sizeof(queued.name));
        queued.text = StrDup(text.Ptr());
        s_whisperQueue.Add(queued);
        return;
    }
    ChatLogReceiveWhisper(received.text, text.Ptr());
}

void OnNotice(const GcNoticeText &event) {
    const Fixed<NOTICE_TEXT_CHARS> name((const u8 *)event.text1), text((const u8 *)event.text2);
    const u32 textId = CommCliGetErrorText(event.a);
    // A code without a text ends here, before its special handling below.
    if (!textId) return;
    switch (event.a) {
    case NOTICE_NAME_AWAY:
        // Posts this line in addition to the general one after the switch.
        Post(CHANNEL_NOTICE, TextEncode(TEXT_AWAY_NAME, {TextParamText(TEXT_PARAM_STR1, name.text)}));
        ChatEditAddWhisperName(name.text);
        break;
    case NOTICE_WHISPER_SENT: ChatEditAddWhisperName(name.text); break;
    // Logs in again and returns, so no notice is posted for this code.
    case NOTICE_LOGIN_AGAIN: GcLogin(nullptr, nullptr, nullptr); return;
    case NOTICE_LOG_OPEN: {
        u32 words[3] = {0, 0, 1};
        FrameBroadcastMessage(UI_MSG_NOTICE_LOG, words, nullptr);
        break;
    }
    default: break;
    }
    Post(CHANNEL_NOTICE,
         TextEncode(textId, {TextParamNumber(1, event.b), TextParamText(TEXT_PARAM_STR1, name.text),
                             TextParamText(TEXT_PARAM_STR1 + 1, text.text)}));
}

// Payload values can lie at unaligned addresses, so they are copied out rather than read through a
// pointer.
u32 ReadU32(const u8 *payload) {
    u32 value;
    memcpy(&value, payload, 4);
    return value;
}

// The line ring's slot index relative to the oldest.
ChatLine *&Slot(u32 index) {
    return s_log->lines[(s_log->head + index) % CHAT_LOG_LINES];
}

} // namespace

void ChatInit() {
    // A second call keeps the log and its lines, but still resets the edit state.
    if (!s_log) ChatLogCreate();
    ChatEditInit();
}

void ChatShutdown() {
    ChatLogDestroy();
    ChatEditShutdown();
}

void ChatLogSetReady() {
    // The game screens make the log before the world is up; a world shown without them (a demonstration
    // tool's) has no log to make ready, and its whispers wait on.
    if (!s_log) return;
    s_log->ready = 1;
    // Whispers that came while the log waited, in their order; the queue is taken first so that nothing
    // they cause can change it under the walk.
    TArray<QueuedWhisper> queue(s_whisperQueue.Count() + 1);
    for (u32 i = 0; i < s_whisperQueue.Count(); ++i) queue.Add(s_whisperQueue[i]);
    // Clearing drops the records without freeing their texts, which now belong to the local queue
    // and are freed after each delivery.
    s_whisperQueue.Clear();
    for (u32 i = 0; i < queue.Count(); ++i) {
        ChatLogReceiveWhisper(queue[i].name, queue[i].text);
        FREE(queue[i].text);
    }
}

void ChatLogSetNotReady() {
    if (s_log) s_log->ready = 0;
}

void ChatLogAddLine(const wchar *codedText, u32 channel) {
    // One rule serves the languages usable for text and the channels the history records. A line without
    // text has nothing to show again or to write.
    if (!s_log || !g_prefLangSeam.Get()->langIsValidForText(channel) || !codedText || !codedText[0]) return;
    auto *line = (ChatLine *)ALLOC(sizeof(ChatLine));
    line->channel = channel;
    line->time = TimeGetFileTime();
    line->text = StrDup(codedText);
    ChatLine *&slot = s_log->lines[s_log->head];
    // In a full ring this drops the oldest line; a slot not used yet is null, which FreeLine
    // accepts.
    FreeLine(slot);
    slot = line;
    s_log->head = (s_log->head + 1) % CHAT_LOG_LINES;
}

// Start with *index at 0 and call until null is returned; each call leaves the index behind the
// line it found. The text still belongs to the log and lasts until its slot is reused. Finish the
// walk before adding lines, since each one moves head and so shifts what an index means.
const wchar *ChatLogEnumLines(u32 *index, u32 *channel, u64 *time) {
    ASSERT(index && channel);
    if (s_log) {
        for (; *index < CHAT_LOG_LINES; ++*index) {
            const ChatLine *line = Slot(*index);
            if (!line) continue;
            ++*index;
            *channel = line->channel;
            if (time) *time = line->time;
            return line->text;
        }
    }
    *channel = COMM_TYPES;
    if (time) *time = 0;
    return nullptr;
}

// Gives the number of the preference flag that hides a channel; channels 1 and 11 share one.
// PREF_FLAGS stands for a channel that has none, and ChatChannelIsHidden must not look that value
// up.
u32 ChatChannelGetPref(u32 channel) {
    ASSERTMSG(channel < COMM_TYPES, "commType < COMM_TYPES");
    switch (channel) {
    case 0: return 4;
    case 1:
    case 11: return 9;
    case 3: return 8;
    case 6: return 6;
    case 9: return 7;
    case 12: return 10;
    default: return PREF_FLAGS;
    }
}

u32 ChatChannelIsHidden(u32 channel) {
    const u32 pref = ChatChannelGetPref(channel);
    return pref == PREF_FLAGS ? 0 : PrefGetFlag(pref);
}

void ChatLogReceiveWhisper(const wchar *name, const wchar *text) {
    // A refused sender leaves no trace: no sound, no entry among the whisper partners, no line.
    if (!AcceptedWhisper(name)) return;
    // The sender list is part of the log, so without a log the sound is skipped but the whisper is
    // still shown.
    if (s_log) NoteWhisperer(name);
    ChatEditAddWhisperName(name);
    Post(CHANNEL_WHISPER, TextEncode(TEXT_WHISPER_LINE, {TextParamText(TEXT_PARAM_STR1, name),
                                                         TextParamText(TEXT_PARAM_STR1 + 1, text)}));
}

void ChatOnAppEvent(const EventInfo *info, const void *data) {
    u32 head[3];
    if (info->bytes < sizeof(head)) return;
    memcpy(head, data, sizeof(head));
    const u32 code = head[0];
    // The third header word gives the payload length but is limited to what really arrived: in a
    // 40-byte event a stated 100 becomes 28. The cases below test their minimum against this
    // value, so they stay within the data.
    const u32 bytes = head[2] <= info->bytes - sizeof(head) ? head[2] : info->bytes - (u32)sizeof(head);
    const u8 *payload = (const u8 *)data + sizeof(head);
    switch (code) {
    case EVENT_WHISPER: OnWhisper(payload, bytes); break;
    case EVENT_NOTICE: {
        if (bytes < sizeof(GcNoticeText)) break;
        GcNoticeText event;
        memcpy(&event, payload, sizeof(event));
        OnNotice(event);
        break;
    }
    case EVENT_AWAY_NOTICE:
        if (bytes >= 4 && ReadU32(payload)) Post(CHANNEL_AWAY, TextEncodeId(TEXT_AWAY));
        break;
    case EVENT_MESSAGE: {
        if (bytes < 16) break;
        GcMessageInfo message;
        // The first 16 payload bytes serve as the key; if no message is found for it, nothing is
        // posted.
        if (GcGetMessage(payload, &message)) {
            const Fixed<GC_NAME_CHARS> name((const u8 *)message.name1);
            Post(CHANNEL_NOTICE, TextEncode(TEXT_MESSAGE_FROM, {TextParamText(TEXT_PARAM_STR1, name.text)}));
        }
        break;
    }
    case EVENT_MESSAGE_RESULT: {
        if (bytes < 44) break;
        const u32 result = ReadU32(payload);
        // Result 0 means the message was sent; other results use their error text, and one without
        // a text is passed over.
        const u32 textId = result ? CommCliGetErrorText(result) : TEXT_MESSAGE_SENT;
        if (!textId) break;
        // The name follows 4 bytes of result and 40 bytes not read here, so 54 bytes leave room
        // for 5 units. It ends at the first zero or at the end of the payload.
        const u32 units = (bytes - 44) / (u32)sizeof(wchar);
        TArray<wchar> name(units + 1);
        for (u32 i = 0; i < units; ++i) {
            wchar unit;
            memcpy(&unit, payload + 44 + i * sizeof(wchar), sizeof(wchar));
            if (!unit) break;
            name.Add(unit);
        }
        name.Add(0);
        Post(CHANNEL_NOTICE, TextEncode(textId, {TextParamText(TEXT_PARAM_STR1, name.Ptr())}));
        break;
    }
    case EVENT_MESSAGE_COUNT: {
        if (bytes < 4) break;
        const u32 count = ReadU32(payload);
        Post(CHANNEL_NOTICE, TextEncode(TEXT_MESSAGE_COUNT, {TextParamNumber(1, count)}));
        // The count line comes in either case; from 30 on the second line follows it.
        if (count >= MESSAGES_FULL_COUNT) Post(CHANNEL_NOTICE, TextEncodeId(TEXT_MESSAGES_FULL));
        break;
    }
    default: break;
    }
}

void ChatLogDump() {
    if (!s_log) return;
    TArray<TextCoded> buffer(256);
    for (u32 i = 0; i < CHAT_LOG_LINES; ++i) {
        const ChatLine *line = Slot(i);
        // Whether a channel is hidden is asked at dump time, so a line recorded earlier is left
        // out if its channel is hidden now.
        if (!line || ChatChannelIsHidden(line->channel)) continue;
        TextAppendCoded(&buffer, line->text);
        TextAppendId(&buffer, TEXT_SEPARATOR);
        TextAppendId(&buffer, TEXT_SEPARATOR);
    }
    // With nothing to show, no decoding starts and so no file is made.
    if (!buffer.Count()) return;
    // ChatDumpWrite is passed as the callback that receives the decoded text.
    TextDecode(buffer.Ptr(), ChatDumpWrite, nullptr);
}

void ChatDumpWrite(void *, const wchar *text) {
    wchar path[CHAT_DUMP_PATH_CHARS];
    switch (ChatDumpMakePath(path)) {
    case 1: return;
    case 2:
        // In this case path still holds the directory, which is what the notice names.
        Post(CHANNEL_NOTICE, TextEncode(TEXT_DUMP_NO_NUMBER, {TextParamText(TEXT_PARAM_STR1, path)}));
        return;
    default: break;
    }
    TArray<wchar> contents(StrLen(text) + 16);
    for (const wchar *c = text; *c; ++c) {
        // Each line feed gets a carriage return before it, so "a\nb" is stored as a, CR, LF, b.
        if (*c == u'\n') contents.Add(u'\r');
        contents.Add(*c);
    }
    contents.Add(0);
    // Little-endian units, as the file format asks, whatever the machine.
    TArray<u8> bytes(contents.Count() * 2);
    for (u32 i = 0; i < contents.Count(); ++i) {
        // Low byte first: the unit 0x20AC is written as AC 20.
        bytes.Add((u8)(contents[i] & 0xFF));
        bytes.Add((u8)(contents[i] >> 8));
    }
    HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    if (!file) return;
    FileWrite(file, bytes.Ptr(), bytes.Count());
    HandleClose(file);
    Post(CHANNEL_NOTICE, TextEncode(TEXT_DUMP_WRITTEN, {TextParamText(TEXT_PARAM_STR1, path)}));
}

// Returns 0 with the full file path, 1 when the directory cannot be made, or 2 when all numbers
// from 1 to 999 are taken. It only picks a name; the file is created by the caller.
u32 ChatDumpMakePath(wchar path[CHAT_DUMP_PATH_CHARS]) {
    InGetUserDataPath(path, CHAT_DUMP_PATH_CHARS);
    PathCombine(path, path, u"ChatDumps", CHAT_DUMP_PATH_CHARS);
    const u32 created = PathCreateDirectory(path, PATH_CREATE_ALL);
    if (created != PATH_CREATE_OK && created != PATH_CREATE_EXISTS) return 1;
    wchar pattern[CHAT_DUMP_PATH_CHARS];
    PathCombine(pattern, path, u"tn???.txt", CHAT_DUMP_PATH_CHARS);
    TArray<PathFindRecord> found(8);
    PathFindFiles(&found, pattern, PATH_FIND_FILES);
    // Sets only element 0, the rest become false; number 0 thus counts as taken.
    bool used[DUMP_NUMBERS] = {true};
    u32 max = 0;
    for (u32 i = 0; i < found.Count(); ++i) {
        wchar name[CHAT_DUMP_PATH_CHARS];
        PathGetFileNameExt(name, found[i].path, CHAT_DUMP_PATH_CHARS);
        const wchar *dot = StrRChr(name, u'.');
        const u32 stem = dot ? (u32)(dot - name) : StrLen(name);
        // A shorter stem has no three characters to read, and the unsigned subtraction below would
        // wrap.
        if (stem < 3) continue;
        // Takes the last three characters before the dot: "tn012.txt" has a stem of 5, so "012" is
        // read and gives 12.
        wchar digits[4] = {name[stem - 3], name[stem - 2], name[stem - 1], 0};
        const u32 number = StrToUnsigned(digits, nullptr, 10);
        if (number >= DUMP_NUMBERS) continue;
        used[number] = true;
        if (number > max) max = number;
    }
    // Normally one above the highest number, leaving gaps alone: tn003 and tn007 lead to tn008.
    u32 number = max + 1;
    if (number >= DUMP_NUMBERS) {
        // Reached once tn999 exists; then the lowest free number is taken, so 1, 2 and 999 in use
        // give 3.
        number = 1;
        while (number < DUMP_NUMBERS && used[number]) ++number;
        if (number >= DUMP_NUMBERS) return 2;
    }
    wchar file[16];
    StrPrintf(file, 16, u"tn%03u.txt", number);
    PathCombine(path, path, file, CHAT_DUMP_PATH_CHARS);
    return 0;
}
