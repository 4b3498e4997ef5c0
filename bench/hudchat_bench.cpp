// The chat log holding its 512 lines on the whole frame system (software device, hidden): a new line, which
// recycles the oldest item, alone and with the frame's work after it (its decode and the view's layout of
// every line), beside the yardstick of making and destroying one text label with a coded text.
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frint.h"
#include "engine/text/text.h"
#include "game/pref/prapi.h"
#include "game/ui/game/hud/gmchatlog.h"
#include "game/ui/uimsg.h"
#include "tools/hudbench/hudhost.h"
#include "tools/memtext.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr u32 kStringsPerFile = 1024;

// One string file: text 1 a blank (the line's prefix), text 8 its literal parameter.
MemTextFiles s_files;

class ChatWorld {
public:
    ChatWorld() {
        std::vector<u8> &file = s_files.files[u"chat"];
        for (u32 i = 0; i < kStringsPerFile; ++i) MemTextPutRecord(&file, i == 1 ? u" " : i == 8 ? u"%str1%" : u"");
        MemTextInstall(&s_files);
        m_world.CreateContext();
        TimeSetContextClock(0x1000000, 0);
        TextSetDownloadProc([](u32) {}, kStringsPerFile);
        const wchar *names[1] = {u"chat"};
        TextSetLanguageFiles(0, 1, names);
        m_world.Start(800, 600);
        PrefInit();
        m_host.Start();
        m_log = FrameCreate(m_host.View(), 0, 4, GmChatLogProc, nullptr, nullptr);
        FrameSetPosition(m_log, {0, 0}, {400, 300});
        for (u32 i = 0; i < CHAT_LOG_SIZE; ++i) Line();
        Frame();
    }
    static ChatWorld &Get() {
        static ChatWorld world;
        return world;
    }
    // A line of the usual length, each one different.
    void Line() {
        const std::u16string text = u"Selling a shield of the north, ask me about it " + Number(++m_lines);
        UiMsgChatMessage msg{0, TextEncode(8, {TextParamText(7, text.c_str())}), nullptr, nullptr, 0};
        FrameBroadcastMessage(UI_MSG_CHAT_MESSAGE, &msg, nullptr);
        TextReleaseBuffers();
    }
    // What a frame does after it: decodes, the log's timers (its layout request), positions.
    static void Frame() {
        TextCacheUpdate(16);
        FrameTimerAdvanceAll(1.0f / 60);
        FrameRectUpdatePass();
    }

private:
    static std::u16string Number(u32 n) {
        std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }
    UiBenchHost m_world;
    HudHost m_host;
    u32 m_log = 0, m_lines = 0;
};

void BM_ChatLogAddLineAt512(benchmark::State &state) {
    ChatWorld &world = ChatWorld::Get();
    for (auto _ : state) world.Line();
    state.SetItemsProcessed(state.iterations());
    ChatWorld::Frame();
}
BENCHMARK(BM_ChatLogAddLineAt512)->Unit(benchmark::kMicrosecond);

void BM_ChatLogAddLineAt512WithFrame(benchmark::State &state) {
    ChatWorld &world = ChatWorld::Get();
    for (auto _ : state) {
        world.Line();
        ChatWorld::Frame();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChatLogAddLineAt512WithFrame)->Unit(benchmark::kMicrosecond);

// The yardstick: one text label with a coded text, made, decoded, positioned and destroyed.
void BM_TextLabelCreate(benchmark::State &state) {
    ChatWorld::Get();
    for (auto _ : state) {
        const u32 label = FrameCreate(0, 0, 0x7ff0, CtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(label, TextEncode(8, {TextParamText(7, u"Selling a shield of the north")}));
        FrameSetPosition(label, {0, 0}, {400, 20});
        ChatWorld::Frame();
        FrameDestroy(label);
        TextReleaseBuffers();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextLabelCreate)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
