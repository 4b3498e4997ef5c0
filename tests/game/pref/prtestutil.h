// What the preference tests share: a fresh default archive, a live event context pumped by the test
// thread on the test clock, a frame that records the store's broadcasts, recording hooks for the
// modules the store calls into, and the log lines of severity 2.
#pragma once

#include "base/os/exe/exetime.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"
#include "engine/frame/frame.h"
#include "game/param/paramtest.h"
#include "game/pref/prapi.h"
#include "game/pref/prdata.h"
#include "game/pref/prhooks.h"
#include "game/pref/print.h"
#include "game/pref/prtest.h"
#include "game/seam/charseam.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace prtest {

// Puts the preference store on a test bench and collects what it emits. SetUp wires up an archive,
// an event context, a recorder frame, two seam tables and a log sink; the recorders append to the
// vectors below, which tests read after Init or Pump. Those vectors and s_context are globals
// shared by the tests of a process, so SetUp ends by clearing the vectors. Store calls go through
// InContext.
struct Broadcast {
    u32 msg;
    u32 pref;
    u32 value; // the index, flag or value; a window's flags
};

struct Sent {
    u32 ms; // test clock at the send
    std::vector<u8> blob;
};

inline std::vector<Broadcast> s_broadcasts;
inline std::vector<Sent> s_charSends;
inline std::vector<std::vector<u32>> s_remaps;
inline std::vector<std::string> s_log;
inline EventContext *s_context;

inline i32 RecorderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case UI_MSG_PREF_ENUM_CHANGED:
    case UI_MSG_PREF_FLAG_CHANGED:
    case UI_MSG_PREF_VALUE_CHANGED: {
        // These three messages share a layout of two words, the preference and then its value, so
        // one cast serves them all.
        const u32 *words = (const u32 *)data;
        s_broadcasts.push_back({hdr.msgId, words[0], words[1]});
        return 0;
    }
    case UI_MSG_PREF_WINDOW_CHANGED: {
        const auto *changed = (const PrefWindowChanged *)data;
        // The window comes by pointer; its flags are copied now, so later changes do not alter the
        // record.
        s_broadcasts.push_back({hdr.msgId, changed->pref, changed->window->flags});
        return 0;
    }
    default: return FrameCallBaseProc(hdr, data, out);
    }
}

inline void LogSink(u32 severity, const wchar *text) {
    if (severity != 2) return;
    std::string narrow;
    for (const wchar *c = text; *c; ++c) narrow += (char)*c;
    s_log.push_back(narrow);
}

// The store's calls into the frame system's keys and the character client, recorded.
inline const PrefFrameKeyProcs &RecordingKeys() {
    // Static because Register is given the table's address, which has to stay valid after SetUp
    // returns.
    static const PrefFrameKeyProcs s_procs = {
        [](u32 count, const u32 *table) { s_remaps.emplace_back(table, table + count); },
    };
    return s_procs;
}
inline const GameCharCliProcs &RecordingCharacter() {
    static const GameCharCliProcs s_procs = [] {
        // Starts from the seam's defaults so that the procedures not replaced here keep their
        // default behaviour.
        GameCharCliProcs procs = g_gameCharCliSeam.Defaults();
        procs.charCliSendPrefBlob = [](u32 count, const void *bytes) {
            s_charSends.push_back(
                {ExeTimeGetMs(), std::vector<u8>((const u8 *)bytes, (const u8 *)bytes + count)});
        };
        return procs;
    }();
    return s_procs;
}

inline void OnStart(const EventInfo *, const void *) {
    s_context = EventContextGetActive();
}

class PrefTest : public testing::Test {
public:
    // Runs the store's side in the context's thread state.
    static void InContext(const std::function<void()> &f) {
        // A failed ASSERT inside f leaves only f, so the context is still cleared below. Calls
        // must not nest: the inner one would leave null for the rest of the outer f.
        PropContextSet(s_context->property);
        f();
        PropContextSet(nullptr);
    }

protected:
    static constexpr u32 START_MS = 0x10000;

    void SetUp() override {
        // One directory and counter serve the whole process: tests open pref1.dat, pref2.dat and
        // so on, each its own file.
        static TestTempDir s_dir;
        static u32 s_serial;
        std::string path = s_dir.File("pref" + std::to_string(++s_serial) + ".dat");
        std::u16string wide(path.begin(), path.end());
        u32 error = 0;
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        ParamTestReset();
        EventTestSetManualPump(true);
        EventTestReset();
        ExeTimeTestClockSet(START_MS);
        // Cleared first so that the check below proves this context's OnStart ran, not that an
        // earlier test left its pointer.
        s_context = nullptr;
        EventContextCreate(OnStart, 0, nullptr, nullptr);
        EventIdleProc(ExeTimeGetMs(), 1);
        ASSERT_TRUE(s_context);
        FrameCoreStartup(800, 600, 1);
        u32 recorder = FrameCreate(0, 0, 1, RecorderProc, nullptr, nullptr);
        for (u32 msg : {UI_MSG_PREF_ENUM_CHANGED, UI_MSG_PREF_FLAG_CHANGED, UI_MSG_PREF_VALUE_CHANGED,
                        UI_MSG_PREF_WINDOW_CHANGED})
            FrameRegisterMessage(recorder, msg);
        g_prefFrameKeySeam.Register(&RecordingKeys());
        g_gameCharCliSeam.Register(&RecordingCharacter());
        LogSinkAdd(LogSink);
        PrefTestReset();
        Clear();
    }

    void TearDown() override {
        // The log sink and seam tables go first, so nothing the reset below does is recorded
        // through them.
        LogSinkRemove(LogSink);
        g_prefFrameKeySeam.Register(nullptr);
        g_gameCharCliSeam.Register(nullptr);
        PrefTestReset();
        FrameCoreShutdown();
        // A test may already have ended its context; if not, the quit is followed by one more pump
        // to carry it out.
        if (EventTestContextCount()) {
            EventQuitAll();
            EventIdleProc(ExeTimeGetMs(), 1);
        }
        EventTestReset();
        EventTestSetManualPump(false);
        ExeTimeTestClockClear();
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        ExeFileWaitAllClosed();
    }

    static void Clear() {
        s_broadcasts.clear();
        s_charSends.clear();
        s_remaps.clear();
        s_log.clear();
    }

    static void Init() {
        InContext([] { PrefInit(); });
    }

    // Pumps the context for ms of test clock in steps of 10 ms.
    static void Pump(u32 ms) {
        // The clock moves before each pump, so work due at the new time can run in that step. ms
        // is rounded up to whole steps: 25 advances by 30, and 0 does nothing.
        for (u32 t = 0; t < ms; t += 10) {
            ExeTimeTestClockAdvance(10);
            EventIdleProc(ExeTimeGetMs(), 1);
        }
    }

    // Takes an absolute clock reading such as Sent.ms: 0x101F4 gives 500. A reading before
    // START_MS would wrap.
    static u32 Elapsed(u32 ms) { return ms - START_MS; }

    // The local profile as the next start reads it; "" when the key or the file is missing.
    static std::string Stored(const wchar *name) {
        std::string out;
        InContext([&] {
            wchar path[3];
            MakeArchiveFilePath(3, path);
            // A new profile is loaded from the file, so the result shows what was saved and not
            // what the store holds in memory. The text is copied out before the handle closes.
            HProfile profile = ProfileCreate();
            if (ProfileAddFile(profile, path)) {
                const wchar *text = ProfileGetString(profile, u"Prefs", name, u"", 0);
                for (const wchar *c = text; *c; ++c) out += (char)*c;
            }
            HandleClose(profile);
        });
        return out;
    }

    HArchive m_archive = nullptr;
};

} // namespace prtest
