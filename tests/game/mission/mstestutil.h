// What the mission, account and guild client tests share: a fresh default archive, a live event context
// pumped by the test thread on the test clock (the clients' state lives in its property context), a frame
// that records the clients' broadcasts, recording tables for the game-server client, the download and the
// map, records of the game channel built field by field, and the log lines of severity 2.
#pragma once

#include "base/os/exe/exetime.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"
#include "engine/frame/frame.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/mission/account/acctcliapi.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/cli/mscliseam.h"
#include "game/param/paramtest.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/seam/avseam.h"
#include "game/seam/mapseam.h"
#include "game/world/guild/gucliapi.h"
#include "net/msg/msggamerecv.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace mstest {

// A broadcast: its message and the words of its record (pointers as they stand).
struct Broadcast {
    // One entry is added for each recorded message, in arrival order, so a test can check both the
    // order and the contents of what the clients announced.
    u32 msg;
    // Holds the leading words of the record, or the fields picked by hand for records that carry
    // pointers. It stays empty for a message that has neither a size in RecordWords nor a case in
    // RecorderProc.
    std::vector<u32> words;
    std::u16string text; // the first word's text for the text-carrying messages
};

// A call into the game-server client or the download.
struct Call {
    // The name the recording procedure gave itself, such as "send" or "download". Sends and Calls
    // match on it exactly.
    std::string what;
    std::vector<u32> words;
    std::vector<u8> bytes;
};

// These tables are shared by every fixture in the binary, so entries of an earlier test remain
// until Clear or a direct clear() drops them.
inline std::vector<Broadcast> s_broadcasts;
inline std::vector<Call> s_calls;
inline std::vector<std::string> s_log;
// Set by OnStart during the first pump of SetUp. InContext dereferences it, so it must be set
// before any client code runs through that helper.
inline EventContext *s_context;
// When false, RecorderProc leaves the record's accepted field as the sender set it, so a test can
// play a receiver that does not take the map.
inline bool s_acceptMapLoad;
inline bool s_tracking;
// The procedure the client last handed to the download table, or null once that same procedure was
// withdrawn. A test calls it to play the arrival of the files.
inline void (*s_doneProc)();
// The list the done procedure waits on: 1 until every file is stored, 0 until every file has arrived.
inline u32 s_doneList;

// This list is both what the recorder frame registers for and what RecorderProc filters on. A new
// message with plain words also needs its size in RecordWords, or it is recorded with no words.
constexpr u32 kRecordedMessages[] = {
    UI_MSG_ACCOUNT_UNLOCK_VALUE_SET,
    UI_MSG_AGENT_SEQ_C4,
    UI_MSG_PROMOTION_REMOVED,
    UI_MSG_PROMOTION_SHOWN,
    UI_MSG_NOTICE_LOG,
    UI_MSG_SHOW_LABEL,
    UI_MSG_PLAYER_FLAGS_CHANGED,
    UI_MSG_MISSION_MAP_LOADING,
    UI_MSG_MISSION_CHAR_CREATE_READY,
    UI_MSG_MISSION_CHAR_CREATE_DONE,
    UI_MSG_MAP_LOAD,
    UI_MSG_OPEN_CREDITS,
    UI_MSG_MISSION_98,
    UI_MSG_MISSION_DISCONNECT,
    UI_MSG_SHOW_BANNER_TEXT,
    UI_MSG_MISSION_A8,
    UI_MSG_DISTRICT_CHANGED,
    UI_MSG_GAME_CONNECTION_CLOSED,
    UI_MSG_GAME_TRANSFER_STARTED,
    UI_MSG_GAME_JOIN_RESULT,
    UI_MSG_MANIFEST_FILES_READY,
    UI_MSG_GUILD_DATA_CHANGED,
    UI_MSG_MISSION_CLOCK_REMOVED,
    UI_MSG_MISSION_CLOCK_CHANGED,
    UI_MSG_MISSION_OBJECTIVE_ADDED,
    UI_MSG_OBJECTIVE_REMOVED,
    UI_MSG_OBJECTIVE_UPDATED,
    UI_MSG_SCORE_CHANGED,
    UI_MSG_SCORE_REMOVED,
    UI_MSG_FEAT_CHANGED,
    UI_MSG_OBSERVE_MATCHES_CHANGED,
    UI_MSG_OBSERVE_10B,
    UI_MSG_TOURNAMENT_CHANGED,
    UI_MSG_TOURNAMENT_LIST,
    UI_MSG_PARTY_BATTLE_CHANGED,
    UI_MSG_MISSION_PROGRESS_TEXT,
};

// Record sizes in words, for the messages whose records are words.
inline u32 RecordWords(u32 msg) {
    // The sizes bound a raw copy out of the sender's record, so a value larger than the real
    // record would read past its end.
    switch (msg) {
    case UI_MSG_ACCOUNT_UNLOCK_VALUE_SET: return 3;
    case UI_MSG_PROMOTION_REMOVED: return 1;
    case UI_MSG_PROMOTION_SHOWN: return 4;
    case UI_MSG_NOTICE_LOG: return 3;
    case UI_MSG_MISSION_CHAR_CREATE_DONE:
    case UI_MSG_OPEN_CREDITS:
    case UI_MSG_DISTRICT_CHANGED:
    case UI_MSG_GAME_CONNECTION_CLOSED:
    case UI_MSG_MISSION_OBJECTIVE_ADDED:
    case UI_MSG_OBJECTIVE_REMOVED:
    case UI_MSG_OBJECTIVE_UPDATED:
    case UI_MSG_SCORE_REMOVED: return 1;
    case UI_MSG_FEAT_CHANGED:
    case UI_MSG_TOURNAMENT_LIST: return 2;
    case UI_MSG_MISSION_98: return 2;
    case UI_MSG_MISSION_DISCONNECT:
    case UI_MSG_GAME_TRANSFER_STARTED: return 3;
    case UI_MSG_GAME_JOIN_RESULT: return 8;
    // Zero covers messages without a record as well as those whose record holds pointers or a
    // variable count. RecorderProc picks the fields of the latter itself.
    default: return 0;
    }
}

// Works in two passes: the words are first copied by the size table, then the switch replaces them
// or adds the text for records that need reading field by field. Texts are copied at once, so an
// entry does not depend on the sender's buffers after the call.
inline i32 RecorderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    for (u32 msg : kRecordedMessages) {
        if (hdr.msgId != msg) continue;
        Broadcast b{msg, {}, {}};
        // A message may come without a record. It is still stored, with empty words, for the
        // messages that have no case below.
        if (data) {
            u32 n = RecordWords(msg);
            b.words.assign((const u32 *)data, (const u32 *)data + n);
        }
        switch (msg) {
        case UI_MSG_SHOW_LABEL: {
            const auto *label = (const UiMsgShowLabel *)data;
            b.text = label->text;
            b.words = {label->colour};
            break;
        }
        case UI_MSG_SHOW_BANNER_TEXT:
        case UI_MSG_MISSION_A8:
        case UI_MSG_AGENT_SEQ_C4: b.text = ((const UiMsgTextPointer *)data)->text; break;
        case UI_MSG_MAP_LOAD: {
            const auto *load = (const UiMsgMapLoad *)data;
            u32 facing;
            // Copies the four bytes as they are, so the words keep the exact bit pattern and a
            // test can compare it without any numeric conversion.
            memcpy(&facing, &load->facing, 4);
            b.words = {load->mapId, load->mapKind, facing, load->spawnValue};
            b.text = load->path;
            // Writes through the pointer inside the record, which is how the answer gets back to
            // the sender while the broadcast is still running.
            if (s_acceptMapLoad) *load->accepted = 1;
            break;
        }
        case UI_MSG_MISSION_CLOCK_CHANGED: {
            const auto *clock = (const UiMsgMissionClock *)data;
            b.words = {clock->bit0, clock->bit1};
            b.text = clock->caption;
            break;
        }
        case UI_MSG_SCORE_CHANGED: {
            const auto *score = (const UiMsgScoreChanged *)data;
            b.words = {score->index, score->score->flags, score->score->value};
            // The text may be null here, and building a string from a null pointer is undefined.
            // The entry's text then stays empty.
            if (score->score->text) b.text = score->score->text;
            break;
        }
        case UI_MSG_MISSION_PROGRESS_TEXT: {
            const auto *notice = (const UiMsgMissionProgressText *)data;
            b.words = {notice->flags, notice->extra, notice->seconds};
            if (notice->text) b.text = notice->text;
            break;
        }
        case UI_MSG_MANIFEST_FILES_READY: {
            const auto *ready = (const UiMsgManifestFilesReady *)data;
            // The record holds a pointer and a count, so the words become the file ids themselves:
            // three ids give three words.
            b.words.assign(ready->fileIds, ready->fileIds + ready->count);
            break;
        }
        }
        s_broadcasts.push_back(b);
        // A recorded message ends here and is not passed to the base procedure. Only messages
        // outside the list reach the call below.
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

inline void LogSink(u32 severity, const wchar *text) {
    if (severity != 2) return;
    std::string narrow;
    // Keeps the low byte of each character, which is exact for ASCII. U+0141, for example, would
    // be stored as 0x41, the letter A.
    for (const wchar *c = text; *c; ++c) narrow += (char)*c;
    s_log.push_back(narrow);
}

// Takes both vectors by value and moves them into the entry, so callers can pass temporaries or
// braces and the table owns its data.
inline void Record(const char *what, std::vector<u32> words, std::vector<u8> bytes = {}) {
    s_calls.push_back({what, std::move(words), std::move(bytes)});
}

// The table is a function static, so the pointer given to the seam stays valid for the whole run
// and the same table serves each test.
inline const MissionGcProcs &RecordingGc() {
    static const MissionGcProcs procs = {
        [](u32 bytes, const void *record) {
            // Rounds up to whole words: a record of 10 bytes gives 3 words, the last one half
            // zero. The exact 10 bytes are kept beside them for tests that compare bytes.
            std::vector<u32> words((bytes + 3) / 4);
            memcpy(words.data(), record, bytes);
            Record("send", words, std::vector<u8>((const u8 *)record, (const u8 *)record + bytes));
        },
        [](u32 count, const unsigned_ptr *words) {
            // Only the known-mission mask goes as an argument list: {144, byte count, bytes}.
            std::vector<u8> mask((const u8 *)words[2], (const u8 *)words[2] + words[1]);
            // Stored as a "send" like the others, so Sends(144) finds it. Its only word after the
            // id is the byte count, and the mask itself is in the entry's bytes.
            Record("send", {(u32)words[0], (u32)words[1]}, mask);
            (void)count;
        },
        [](u32 gameType, u32 mapId, u32 value12, i32 territory, const wchar *, const u8 *, const u8 *,
           u32 value20) {
            // The three pointer arguments are not recorded, so the territory is word 3 and value20
            // is word 4.
            Record("enterMap", {gameType, mapId, value12, (u32)territory, value20});
        },
        [] { Record("enterDefaultMap", {}); },
        [](u32 a, u32 b, const ExeAddr &address, u32 c, u32 d, u32 e) {
            // Only the address field of the endpoint is kept, as word 2 between the first two
            // values and the last three.
            Record("joinGame", {a, b, address.address, c, d, e});
        },
        [] { Record("gameLeave", {}); },
        [](u32 kind) { Record("cancel", {kind}); },
        [](i32 territory) { Record("setTerritory", {(u32)territory}); },
        [](float, u32 value) { Record("setServerLoad", {value}); },
        [](u8 guid[16]) {
            // Fills a fixed pattern, 0xA0 up to 0xAF, so that a record carrying the id can be
            // compared byte for byte.
            for (u32 i = 0; i < 16; ++i) guid[i] = (u8)(0xA0 + i);
        },
    };
    return procs;
}

inline const MissionDownloadProcs &RecordingDownload() {
    static const MissionDownloadProcs procs = {
        [](u32 count, const u32 *ids, u32 flags) -> u32 {
            // The flags come first and the ids follow: flags 1 with ids 5 and 6 is recorded as 1,
            // 5, 6.
            std::vector<u32> words{flags};
            words.insert(words.end(), ids, ids + count);
            Record("download", words);
            return 0;
        },
        [] { Record("cancelAll", {}); },
        [](void (*proc)(), u32 list) {
            s_doneProc = proc;
            s_doneList = list;
        },
        [](void (*proc)()) {
            // Withdrawing a procedure that is not the current one changes nothing, so a late
            // withdrawal cannot drop a newer registration.
            if (s_doneProc == proc) s_doneProc = nullptr;
        },
        [] { return s_tracking; },
    };
    return procs;
}

// The sends of a message id, each as its words after the id.
inline std::vector<std::vector<u32>> Sends(u32 id) {
    // Strips the id from each match: a send with the words 138, 7 is returned by Sends(138) as
    // just 7. The order of the calls is kept.
    std::vector<std::vector<u32>> out;
    for (const Call &c : s_calls)
        if (c.what == "send" && c.words[0] == id) out.emplace_back(c.words.begin() + 1, c.words.end());
    return out;
}
inline std::vector<Call> Calls(const std::string &what) {
    std::vector<Call> out;
    for (const Call &c : s_calls)
        if (c.what == what) out.push_back(c);
    return out;
}
inline std::vector<Broadcast> Broadcasts(u32 msg) {
    std::vector<Broadcast> out;
    for (const Broadcast &b : s_broadcasts)
        if (b.msg == msg) out.push_back(b);
    return out;
}

// A receive record of the game channel, field by field in the record form.
class Rec {
public:
    // The id is always the first four bytes, which is where Receive reads it back to choose the
    // handler.
    explicit Rec(u32 id) { U32(id); }
    Rec &U32(u32 v) {
        Append(&v, 4);
        return *this;
    }
    Rec &F32(float v) {
        Append(&v, 4);
        return *this;
    }
    Rec &Str(u32 room, const std::u16string &text) {
        // The field takes its full room whatever the text's length, so the fields after it keep
        // their offsets. One place is kept for the terminator: "Hello" in a room of 4 becomes H,
        // e, l and a zero.
        std::vector<char16_t> field(room, 0);
        for (size_t i = 0; i < text.size() && i + 1 < room; ++i) field[i] = text[i];
        Append(field.data(), room * 2);
        return *this;
    }
    Rec &Bytes(const std::vector<u8> &bytes) {
        Append(bytes.data(), (u32)bytes.size());
        return *this;
    }
    // A count field with its room of data.
    Rec &Counted(const std::vector<u8> &bytes, u32 room) {
        // The count is the real length while the data is padded to the room. Two bytes in a room
        // of 4 take 8 bytes in all: the count 2, the two bytes and two zeros. The room must be at
        // least the byte count, because the copy is not cut to it.
        U32((u32)bytes.size());
        std::vector<u8> field(room, 0);
        memcpy(field.data(), bytes.data(), bytes.size());
        return Bytes(field);
    }
    // The pointer is into the growing vector, so adding another field can invalidate it. Finish
    // the record before taking it.
    const void *Data() const { return m_bytes.data(); }

private:
    void Append(const void *p, u32 n) { m_bytes.insert(m_bytes.end(), (const u8 *)p, (const u8 *)p + n); }
    std::vector<u8> m_bytes;
};

// Runs inside the new context, the one moment the test can learn which context it was given.
inline void OnStart(const EventInfo *, const void *) {
    s_context = EventContextGetActive();
}

// SetUp builds the layers from the bottom up: archive, parameters, event context, preferences,
// frames, seams and then the clients. TearDown disconnects the client first, while all of these
// still stand.
class ClientTest : public testing::Test {
public:
    // Runs f in the context's thread state, where the clients keep their records.
    static void InContext(const std::function<void()> &f) {
        // The previous property context is not restored: the call ends with none set. A nested
        // call would therefore leave the rest of the outer function without a context.
        PropContextSet(s_context->property);
        f();
        PropContextSet(nullptr);
    }

protected:
    static constexpr u32 START_MS = 0x10000;

    void SetUp() override {
        static TestTempDir s_dir;
        // The serial gives each test its own archive file in the shared directory (mission1.dat,
        // mission2.dat and so on), so no test opens the data of another.
        static u32 s_serial;
        std::string path = s_dir.File("mission" + std::to_string(++s_serial) + ".dat");
        std::u16string wide(path.begin(), path.end());
        u32 error = 0;
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        ParamTestReset();
        PrefTestReset();
        // Manual pumping comes before the context is created, so its events are handled on the
        // test thread when a test calls EventIdleProc.
        EventTestSetManualPump(true);
        EventTestReset();
        ExeTimeTestClockSet(START_MS);
        // Cleared so that the assertion below proves OnStart ran in this test and did not find the
        // context of the one before.
        s_context = nullptr;
        EventContextCreate(OnStart, 0, nullptr, nullptr);
        // Creating the context does not yet give the test its pointer; this pump delivers the
        // start event to OnStart.
        EventIdleProc(ExeTimeGetMs(), 1);
        ASSERT_TRUE(s_context);
        InContext([] { PrefInit(); });
        FrameCoreStartup(800, 600, 1);
        u32 recorder = FrameCreate(0, 0, 1, RecorderProc, nullptr, nullptr);
        for (u32 msg : kRecordedMessages) FrameRegisterMessage(recorder, msg);
        // The recorders are in place before the clients register, so a call made during
        // registration already lands in the tables.
        g_missionGcSeam.Register(&RecordingGc());
        g_missionDownloadSeam.Register(&RecordingDownload());
        LogSinkAdd(LogSink);
        MissionCliRegister();
        GuildCliRegister();
        s_acceptMapLoad = false;
        s_tracking = false;
        s_doneProc = nullptr;
        s_doneList = 0;
        // Drops whatever the setup itself recorded, so a test's counts start at zero.
        Clear();
    }

    void TearDown() override {
        // Must come first: the client needs its context, and what it calls or broadcasts while
        // disconnecting still meets the recorders and the frame core.
        InContext([] { MissionCliDisconnect(); });
        LogSinkRemove(LogSink);
        g_missionGcSeam.Register(nullptr);
        g_missionDownloadSeam.Register(nullptr);
        // Empties the seams filled by the clients as well as those a test may have filled, so the
        // next test starts with none registered.
        g_missionGuildCliSeam.Register(nullptr);
        g_gameMapSeam.Register(nullptr);
        g_msCliApiRecvSeam.Register(nullptr);
        g_missionCliRecvSeam.Register(nullptr);
        g_accountCliRecvSeam.Register(nullptr);
        g_msnScoreRecvSeam.Register(nullptr);
        g_msnTeamRecvSeam.Register(nullptr);
        g_missionCliSeam.Register(nullptr);
        g_guildCliRecvSeam.Register(nullptr);
        g_guCliAllianceRecvSeam.Register(nullptr);
        g_guCliApiRecvSeam.Register(nullptr);
        PrefTestReset();
        FrameCoreShutdown();
        if (EventTestContextCount()) {
            // Quitting only asks the contexts to end; the pump after it lets them do so before the
            // event system is reset.
            EventQuitAll();
            EventIdleProc(ExeTimeGetMs(), 1);
        }
        EventTestReset();
        EventTestSetManualPump(false);
        ExeTimeTestClockClear();
        // The default is withdrawn before the handle closes, so no lookup can go to a closed
        // archive.
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        ExeFileWaitAllClosed();
    }

    static void Clear() {
        s_broadcasts.clear();
        s_calls.clear();
        s_log.clear();
    }

    // Hands a record to the mission client's handler of its id (either of its two hook tables).
    static void Receive(const Rec &rec) {
        // The handler runs in the context, as it would for a record from the network. An unknown
        // id fails the test with its number instead of calling a null pointer.
        InContext([&] {
            u32 id;
            memcpy(&id, rec.Data(), 4);
            MsgHandler handler = Handler(id);
            ASSERT_NE(handler, nullptr) << id;
            EXPECT_EQ(handler(rec.Data(), nullptr), 1u);
        });
    }

    // Looks the handler up in four tables: the api, cli, account and score ones. They are read at
    // each call, so this works only between the clients' registration and TearDown.
    static MsgHandler Handler(u32 id) {
        const MsCliApiRecvProcs *api = g_msCliApiRecvSeam.Get();
        const MissionCliRecvProcs *cli = g_missionCliRecvSeam.Get();
        const AccountCliRecvProcs *account = g_accountCliRecvSeam.Get();
        const MsnScoreRecvProcs *score = g_msnScoreRecvSeam.Get();
        switch (id) {
        // Case labels are decimal and field names hexadecimal: 366 is 0x16e. Check both forms when
        // adding an id.
        case 366: return api->msg0x16e;
        case 367: return api->msg0x16f;
        case 368: return api->msg0x170;
        case 369: return api->msg0x171;
        case 370: return api->msg0x172;
        case 371: return api->msg0x173;
        case 372: return api->msg0x174;
        case 373: return api->msg0x175;
        case 374: return api->msg0x176;
        case 375: return api->msg0x177;
        case 376: return api->msg0x178;
        case 381: return api->msg0x17d;
        case 382: return api->msg0x17e;
        case 383: return api->msg0x17f;
        case 384: return api->msg0x180;
        case 385: return api->msg0x181;
        case 401: return api->msg0x191;
        case 402: return api->msg0x192;
        case 398: return api->msg0x18e;
        // Two ids share one handler: 411 is 0x19b and 467 is 0x1d3.
        case 411:
        case 467: return api->msg0x19b_0x1d3;
        case 410: return api->msg0x19a;
        case 412: return api->msg0x19c;
        case 413: return api->msg0x19d;
        case 415: return api->msg0x19f;
        case 416: return api->msg0x1a0;
        case 417: return api->msg0x1a1;
        case 418: return api->msg0x1a2;
        case 421: return score->msg0x1a5;
        case 422: return cli->msg0x1a6;
        case 423: return cli->msg0x1a7;
        case 424: return cli->msg0x1a8;
        case 425: return cli->msg0x1a9;
        case 15: return account->msg0x0f;
        case 19: return account->msg0x13;
        case 20: return account->msg0x14;
        case 21: return account->msg0x15;
        case 22: return account->msg0x16;
        case 365: return api->msg0x16d;
        case 377: return api->msg0x179;
        case 378: return api->msg0x17a;
        case 380: return api->msg0x17c;
        case 386: return api->msg0x182;
        case 387: return api->msg0x183;
        case 388: return api->msg0x184;
        case 392: return api->msg0x188;
        case 393: return api->msg0x189;
        case 397: return api->msg0x18d;
        case 400: return api->msg0x190;
        case 403: return api->msg0x193;
        case 404: return api->msg0x194;
        case 405: return api->msg0x195;
        case 406: return api->msg0x196;
        case 407: return api->msg0x197;
        case 408: return api->msg0x198;
        case 414: return api->msg0x19e;
        case 419: return cli->msg0x1a3;
        case 420: return cli->msg0x1a4;
        case 426: return cli->msg0x1aa;
        case 430: return cli->msg0x1ae;
        case 431: return cli->msg0x1af;
        }
        return nullptr;
    }

    // Posts an application event of the game-server client and pumps it to the handlers.
    template <typename T> static void PostGcEvent(u32 code, const T &payload) {
        // The payload is handed over as raw bytes of its own size, so T should be a plain struct.
        // It outlives the pump below, which runs before this returns.
        ASSERT_TRUE(EventPost(s_context, 0, code, &payload, sizeof(payload)));
        EventIdleProc(ExeTimeGetMs(), 1);
    }

    // The context's real time (100-ns units since 1601), as the clients read it.
    static void SetFileTime(u64 fileTime) {
        // Writes the clock in the context's time slot, which is separate from the millisecond test
        // clock; setting one does not move the other.
        InContext([&] { ((TimeContextClock *)PropGet(PROP_SLOT_TIME))->realTime = fileTime; });
    }
    static u64 GetFileTime() {
        u64 t = 0;
        InContext([&] { t = TimeGetFileTime(); });
        return t;
    }

    static Rec Instance(u32 id, u32 player, u32 map, u32 kind, u32 observing) {
        Rec rec(id);
        // Six words follow the id: player, map, kind, the fixed values 3 and 2, and the observing
        // flag. That makes 28 bytes, and a caller can append more fields to the returned record.
        rec.U32(player).U32(map).U32(kind).U32(3).U32(2).U32(observing);
        return rec;
    }

    // Opened by SetUp and owned by the fixture until TearDown closes it.
    HArchive m_archive = nullptr;
};

} // namespace mstest
