// The marked-up text control on a 6 KB text of paragraphs with bold, coloured and anchor runs, breaks and
// list items: its measure pass (FRAME_MSG_MEASURE through FrameMeasure) and its size pass (FRAME_MSG_SIZE,
// which rebuilds the anchor buttons), beside FrameMeasureText of the same text without its tags, all in a
// 400-unit width with the built-in font. Reported as characters of text per second.
//
// The text reaches the control as a coded string decoded by the text engine from a string file held in
// memory (the test helpers' file access).
//
// The edit control: a keystroke into a multi-line edit holding 65,534 characters (a character typed or
// deleted, then the paint that lays the whole text out again), and the paint of a single-line edit, each
// beside one FrameMeasureText of the same text in the same width. Reported as keystrokes or paints per
// second.
#include "bench/uibenchhost.h"
#include "base/rtl/time.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "tests/engine/text/txtestutil.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr float WIDTH = 400;

struct Texts {
    std::u16string marked, plain;
};

// Paragraphs until the marked-up text passes 6 KB.
Texts MakeTexts() {
    Texts t;
    const char16_t *words[] = {u"quest ", u"reward ", u"the ", u"village ", u"of ", u"Ascalon ", u"beyond ",
                               u"mountains ", u"and ", u"a ", u"merchant ", u"offers "};
    u32 n = 0;
    while (t.marked.size() * sizeof(char16_t) < 6 * 1024) {
        for (u32 i = 0; i < 24; ++i, ++n) {
            std::u16string word = words[n % 12];
            switch (n % 9) {
            case 2:
                t.marked += u"<b>" + word + u"</b>";
                break;
            case 5:
                t.marked += u"<c=@ItemRare>" + word + u"</c>";
                break;
            case 7:
                t.marked += u"<a=" + std::u16string(1, u'1' + (char16_t)(n % 8)) + u">" + word + u"</a>";
                break;
            default: t.marked += word;
            }
            t.plain += word;
        }
        t.marked += n % 48 ? u"<br>" : u"<p>";
        t.plain += n % 48 ? u"\n" : u"\n\n";
    }
    return t;
}

struct Setup {
    Setup() {
        const Texts texts = MakeTexts();
        marked = texts.marked;
        plain = texts.plain;
        s_testFiles = &files;
        TextFileAccessSet(&s_testFileAccess);
        host.CreateContext();
        TimeSetContextClock(0x1000000, 0);
        TextSetDownloadProc([](u32) {}, 1024);
        const wchar *names[1] = {u"L0F0"};
        TextSetLanguageFiles(0, 1, names);
        files.files[u"L0F0"].data = TestStringFile({TestPlainRecord(marked)}, 1024);
        host.Start(1024, 768);
        control = FrameCreate(0, 0, 1, CtlTextMlProc, (void *)TextEncodeId(0), nullptr);
        TextCacheUpdate(100);
        FrameSetPosition(control, {0, 0}, {WIDTH, 100000});
        FrameUpdatePositions();

        // Lines of words up to 65,534 characters: the longest text an edit holds by default.
        const char16_t *words[] = {u"quest ", u"reward ", u"village ", u"of ", u"merchant ", u"offers "};
        for (u32 n = 0; editText.size() < 65534; ++n) editText += n % 13 == 12 ? u"\n" : words[n % 6];
        editText.resize(65534);
        lineText = u"someone.with.a.long.address@mail.example.com and a remark";
        multiLine = FrameCreate(0, CTL_EDIT_STYLE_MULTILINE, 2, CtlEditProc, nullptr, nullptr);
        FrameSetPosition(multiLine, {0, 0}, {WIDTH + 8, 300});
        singleLine = FrameCreate(0, 0, 3, CtlEditProc, nullptr, nullptr);
        FrameSetPosition(singleLine, {0, 400}, {WIDTH + 8, 30});
        FrameUpdatePositions();
        CtlEditSetText(multiLine, editText.c_str());
        CtlEditSetText(singleLine, lineText.c_str());
        Update();
    }
    // The frame system's update: positions, then the content of the frames marked for painting.
    static void Update() {
        FrameUpdatePositions();
        FrameContentUpdate(1.0f / 60);
    }
    std::u16string editText, lineText;
    u32 multiLine = 0, singleLine = 0;
    std::u16string marked, plain;
    TestFiles files;
    u32 control = 0;
    // Last, so that the frame system and the device end before the texts they read.
    UiBenchHost host;
};

Setup &Get() {
    static Setup s_setup;
    return s_setup;
}

void BM_TextMlMeasure(benchmark::State &state) {
    Setup &setup = Get();
    for (auto _ : state) benchmark::DoNotOptimize(FrameMeasure(setup.control, {WIDTH, 0}));
    state.SetItemsProcessed(state.iterations() * (int64_t)setup.marked.size());
    state.counters["bytes"] = (double)(setup.marked.size() * sizeof(char16_t));
}
BENCHMARK(BM_TextMlMeasure);

void BM_TextMlSize(benchmark::State &state) {
    Setup &setup = Get();
    float width = WIDTH;
    for (auto _ : state) {
        // A size change rebuilds the anchor buttons.
        width = width == WIDTH ? WIDTH + 1 : WIDTH;
        FrameSetPosition(setup.control, {0, 0}, {width, 100000});
        FrameUpdatePositions();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)setup.marked.size());
    u32 buttons = 0;
    for (u32 c = FrameGetRelative(setup.control, 1, 0); c; c = FrameGetRelative(setup.control, 5, c)) ++buttons;
    state.counters["anchor_buttons"] = buttons;
}
BENCHMARK(BM_TextMlSize);

void BM_PlainMeasureText(benchmark::State &state) {
    Setup &setup = Get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(FrameMeasureText(FrameGetRootId(), setup.plain.c_str(), (u32)-1,
                                                  {0, 0, WIDTH, 100000}, 0, -1, 0, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)setup.plain.size());
}
BENCHMARK(BM_PlainMeasureText);

// One keystroke into the full multi-line edit: a character deleted or typed at the end, then the paint.
void BM_EditKeystroke(benchmark::State &state) {
    Setup &setup = Get();
    FrameSetKeyFocus(setup.multiLine);
    // The runs before left the text full or one short of it.
    const u32 length = CtlEditGetTextLength(setup.multiLine);
    CtlEditSetSelection(setup.multiLine, length, length);
    Setup::Update();
    bool typed = length == (u32)setup.editText.size();
    for (auto _ : state) {
        if (typed) {
            FrameKeyOnDown(18, 0, 0); // Backspace
            FrameKeyOnUp(18, 0, 0);
        } else {
            FrameKeyOnDown(65, 0, 0);
            FrameKeyOnChar(FrameCharMsg{u'x', 0, 0});
            FrameKeyOnUp(65, 0, 0);
        }
        typed = !typed;
        Setup::Update();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["chars"] = (double)CtlEditGetTextLength(setup.multiLine);
    FrameSetKeyFocus(0);
}
BENCHMARK(BM_EditKeystroke);

// FrameMeasureText of the multi-line edit's text in its text area's width, asking for the lines.
void BM_EditMeasureMultiLineText(benchmark::State &state) {
    Setup &setup = Get();
    TArray<FrameTextLine> lines{1024};
    for (auto _ : state) {
        lines.Truncate(0);
        FrameTextParams params{FRAME_TEXT_PARAM_LINE_DATA, nullptr, nullptr, &lines, nullptr};
        benchmark::DoNotOptimize(FrameMeasureText(setup.multiLine, setup.editText.c_str(),
                                                  (u32)setup.editText.size(), {0, -4000000, WIDTH, 0}, 0, -1,
                                                  0, &params));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["lines"] = (double)lines.Count();
}
BENCHMARK(BM_EditMeasureMultiLineText);

// The single-line edit's paint, with the caret inside the text and a selection.
void BM_EditPaintLine(benchmark::State &state) {
    Setup &setup = Get();
    CtlEditSetSelection(setup.singleLine, 30, 12);
    for (auto _ : state) {
        FrameInvalidate(setup.singleLine);
        Setup::Update();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EditPaintLine);

void BM_EditMeasureLineText(benchmark::State &state) {
    Setup &setup = Get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(FrameMeasureText(setup.singleLine, setup.lineText.c_str(), (u32)-1,
                                                  {0, 0, 100000, 30}, FRAME_TEXT_SINGLE_LINE, -1, 0, nullptr));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EditMeasureLineText);

} // namespace

BENCHMARK_MAIN();
