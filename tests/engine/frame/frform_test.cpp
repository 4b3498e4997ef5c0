// Form files and forms from code: reading (UTF-16 with a mark and narrow), the logged and skipped trouble,
// the placement arithmetic of every anchor, and forms applied to frames through the layout.
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "tests/testutil.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace frform_test {

namespace {

// Lines logged since the test began or last cleared it. Several tests compare its size or its
// whole content, so one unexpected message fails them.
std::vector<std::string> s_log;
void Sink(u32, const wchar *text) {
    std::string narrow;
    // Keeps the low byte of each unit, which is enough for the ASCII names and paths in these
    // tests.
    for (const wchar *c = text; *c; ++c) narrow += (char)*c;
    s_log.push_back(narrow);
}

// Fields are x, y, width, height, anchor letters and, for List, a default width and height. The
// keys cover the anchor cases: left and top, right and bottom, stretched both ways, none (Mid),
// lower-case letters and S.
const char *const LOGIN = "[Login]\r\nDefSize=640,480\r\nName=20,40,200,24,LT\r\nOk=550,446,80,24,RB\r\n"
                          "List=10,80,620,300,LRTB,100,50\r\nMid=300,200,40,20\r\nWide=100,10,100,20,lrt\r\n"
                          "Corner=5,6,30,10,ST\r\n";

void WriteNarrow(const std::string &path, const std::string &text) {
    // Binary mode keeps the line ends as given, and truncation lets a test reuse one file name.
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void WriteUtf16(const std::string &path, const std::string &text) {
    // The little-endian mark, then each character as its low byte and a zero byte. This holds for
    // ASCII text only.
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes.push_back(c);
        bytes.push_back(0);
    }
    WriteNarrow(path, bytes);
}

std::u16string Wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

// Two upper-case names with the same case-insensitive hash, found by counting up.
std::pair<std::string, std::string> Collision() {
    // Remembers the first name of each hash, so that a repeat yields both names, the earlier one
    // first. If the hash spreads evenly over 32 bits, a repeat is likely within some hundred
    // thousand names.
    std::map<u32, std::string> seen;
    for (u32 i = 0;; ++i) {
        std::string name = "K";
        // Writes i in base 26, lowest digit first: 0 gives K, 1 gives KB, 26 gives KAB. The last
        // letter added is a non-zero digit and so not A, which makes every name different; a
        // repeated hash is then a real collision.
        for (u32 v = i; v; v /= 26) name.push_back((char)('A' + v % 26));
        const u32 hash = StrHashI((const wchar *)Wide(name).c_str());
        auto [it, added] = seen.emplace(hash, name);
        if (!added) return {it->second, name};
    }
}

// Starts the frame system with the form part registered and an 800 x 600 screen, the parent size
// the layout tests count with. The sink goes in first and comes out last, so messages of startup
// and shutdown are caught too. Teardown also empties the form tables and the seam, which would
// otherwise carry over into the next test.
class FrameFormTest : public testing::Test {
protected:
    void SetUp() override {
        s_log.clear();
        LogSinkAdd(Sink);
        FrameFormRegisterPart();
        FrameCoreStartup(800, 600, 1);
    }
    void TearDown() override {
        FrameCoreShutdown();
        FrameFormReset();
        g_frameFormSeam.Register(nullptr);
        LogSinkRemove(Sink);
    }
    std::u16string Path(const std::string &name) { return Wide(m_dir.File(name)); }
    // Counts lines that contain the text; a line holding it twice counts once.
    u32 Logged(const std::string &text) {
        u32 count = 0;
        for (const std::string &line : s_log) count += line.find(text) != std::string::npos;
        return count;
    }
    // Looks up form and key by case-insensitive hash, so callers may spell them in any case. A
    // missing key fails the test but still has to return a reference, hence the first spec.
    const FrameCtlSpec &Spec(const char *form, const char *key) {
        const i32 index = FrameFormFind(StrHashI((const wchar *)Wide(form).c_str()));
        EXPECT_GE(index, 0);
        const FrameFormInfo &info = FrameFormAt((u32)index);
        const u32 hash = StrHashI((const wchar *)Wide(key).c_str());
        for (u32 i = 0; i < info.controlCount; ++i) {
            if (FrameCtlSpecAt(info.firstControl + i).key == hash) return FrameCtlSpecAt(info.firstControl + i);
        }
        ADD_FAILURE() << key;
        return FrameCtlSpecAt(0);
    }
    TestTempDir m_dir;
};

TEST_F(FrameFormTest, LoginFormInBothEncodings) {
    for (bool utf16 : {true, false}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "narrow");
        // Without this the second pass would find Login already there and log a clash, and the
        // check for an empty log would fail.
        FrameFormReset();
        const std::string path = m_dir.File(utf16 ? "wide.txt" : "narrow.txt");
        (utf16 ? WriteUtf16 : WriteNarrow)(path, LOGIN);
        EXPECT_TRUE(FrameFormReadFile((const wchar *)Wide(path).c_str()));
        ASSERT_EQ(FrameFormCount(), 1u);
        const FrameFormInfo &form = FrameFormAt(0);
        EXPECT_EQ(form.defWidth, 640);
        EXPECT_EQ(form.defHeight, 480);
        EXPECT_EQ(form.controlCount, 6);
        const FrameCtlSpec &list = Spec("login", "LIST");
        EXPECT_EQ(list.anchorFlags, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP | FORM_ANCHOR_BOTTOM);
        EXPECT_EQ(list.defWidth, 100);
        EXPECT_EQ(list.defHeight, 50);
        EXPECT_EQ(Spec("Login", "wide").anchorFlags, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP);
        EXPECT_EQ(s_log.size(), 0u);
    }
}

// Positions and sizes for a parent of 800 x 600: spec name, control size C, position, size.
TEST_F(FrameFormTest, PlacementArithmetic) {
    WriteNarrow(m_dir.File("forms.txt"), LOGIN);
    FrameFormReadFile((const wchar *)Path("forms.txt").c_str());
    struct Case {
        const char *key;
        FrameFormIVec parent, control, pos, size;
    };
    // The parent is 160 wider and 120 taller than the 640 x 480 design. Right and bottom anchors
    // move by all of it: Ok goes from 550,446 to 710,566. Anchors on both sides stretch: List
    // grows from 620 x 300 to 780 x 420. No anchors keep the distance to the centre, half of it:
    // Mid goes from 300,200 to 380,260. In the 500 wide parent Wide would be 100 - 140 = -40 wide,
    // so it is held at 1.
    const Case cases[] = {
        {"Name", {800, 600}, {200, 24}, {20, 40}, {200, 24}},
        {"Ok", {800, 600}, {80, 24}, {710, 566}, {80, 24}},
        {"List", {800, 600}, {780, 420}, {10, 80}, {780, 420}},
        {"Mid", {800, 600}, {40, 20}, {380, 260}, {40, 20}},
        {"Wide", {800, 600}, {260, 20}, {100, 10}, {260, 20}},
        // A parent narrower than the design by more than the control's width leaves it 1 wide.
        {"Wide", {500, 600}, {1, 20}, {100, 10}, {1, 20}},
        {"List", {300, 100}, {1, 1}, {10, 80}, {280, 1}},
        // Smaller than the design: the gaps to the right and bottom edges stay.
        {"Ok", {320, 240}, {80, 24}, {230, 206}, {80, 24}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const FrameCtlSpec &spec = Spec("Login", c.key);
        const FrameFormIVec pos = FrameFormSpecPos(spec, {640, 480}, {0, 0}, c.parent, c.control);
        const FrameFormIVec size = FrameFormSpecSize(spec, {640, 480}, c.parent);
        EXPECT_EQ(pos.x, c.pos.x);
        EXPECT_EQ(pos.y, c.pos.y);
        EXPECT_EQ(size.x, c.size.x);
        EXPECT_EQ(size.y, c.size.y);
    }
    // S: the place on the screen stays whatever the parent: the parent's screen offset is taken off.
    const FrameFormIVec s = FrameFormSpecPos(Spec("Login", "Corner"), {640, 480}, {100, 50}, {800, 600}, {30, 10});
    // Corner has no left or right anchor, so S works on the centred x: 85 on the screen, less the
    // parent's 100, gives -15.
    EXPECT_EQ(s.x, (15 - 320 - 15 + 400 + 5) - 100); // centred, then made relative to the parent
    EXPECT_EQ(s.y, 6 - 50);
}

// The form applied to the root's children through the layout: rects in the y-up UI.
TEST_F(FrameFormTest, AppliedFormPlacesTheNamedChildren) {
    WriteUtf16(m_dir.File("forms.txt"), LOGIN);
    FrameLoadFormFile((const wchar *)Path("forms.txt").c_str());
    const u32 ok = FrameCreate(0, 0, 1, nullptr, nullptr, u"Ok");
    const u32 list = FrameCreate(0, 0, 2, nullptr, nullptr, u"list");
    const u32 other = FrameCreate(0, 0, 3, nullptr, nullptr, u"Other");
    // Id 0 is the root, whose children are matched by name without regard to case; Other has no
    // entry in the form.
    FrameApplyForm(0, u"LOGIN");
    FrameUpdatePositions();
    const FrameRect okRect = FrameGetFrameRect(ok);
    EXPECT_EQ(okRect.x0, 710);
    EXPECT_EQ(okRect.x1, 790);
    // The form counts y down from the top and the UI counts up from the bottom, so Ok's top edge
    // at 566 becomes 34 and its bottom edge 10.
    EXPECT_EQ(okRect.y1, 600 - 566);
    EXPECT_EQ(okRect.y0, 600 - 566 - 24);
    const FrameRect listRect = FrameGetFrameRect(list);
    EXPECT_EQ(listRect.x0, 10);
    EXPECT_EQ(listRect.x1 - listRect.x0, 780);
    EXPECT_EQ(listRect.y1, 600 - 80);
    EXPECT_EQ(listRect.y1 - listRect.y0, 420);
    // -1 marks a frame without a form entry; its default size from the form then reads as 0.
    EXPECT_EQ(FrameFromId(other)->m_ctlSpec, -1);
    EXPECT_EQ(FrameFormGetDefSize(FrameGetRoot()).x, 640);
    EXPECT_EQ(FrameFormGetCtlDefSize(FrameFromId(list)).y, 50);
    EXPECT_EQ(FrameFormGetCtlDefSize(FrameFromId(other)).x, 0);
    // The default size of a frame without its own comes from its form entry.
    EXPECT_EQ(FrameGetDefSize(list), 100u | 50u << 16);
}

TEST_F(FrameFormTest, FormsFromCode) {
    const u32 child = FrameCreate(0, 0, 7, nullptr, nullptr, nullptr);
    // The first field matches the child's id 7, since these children have no names; position and
    // size follow.
    const FormControlRecord records[] = {{7, 10, 20, 30, 40, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0}};
    const u16 defSize[2] = {640, 480};
    FrameRegisterForm(0, u"Code", defSize, 1, records);
    ASSERT_EQ(FrameFromId(child)->m_ctlSpec, 0);
    // Registration from code adds FORM_ANCHOR_CODE to the record's own flags.
    EXPECT_EQ(FrameCtlSpecAt(0).anchorFlags, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP | FORM_ANCHOR_CODE);
    // A second form of the same name is ignored, but applied.
    const u32 second = FrameCreate(0, 0, 8, nullptr, nullptr, nullptr);
    const FormControlRecord others[] = {{8, 1, 2, 3, 4, 0, 0, 0}};
    FrameRegisterForm(0, u"CODE", defSize, 1, others);
    EXPECT_EQ(FrameCtlSpecCount(), 1u);
    // The form kept under this name is the first one, which has no record for id 8, so the new
    // child stays without an entry.
    EXPECT_EQ(FrameFromId(second)->m_ctlSpec, -1);
    FrameUpdatePositions();
    const FrameRect rect = FrameGetFrameRect(child);
    EXPECT_EQ(rect.x0, 10);
    EXPECT_EQ(rect.y1, 600 - 20);
    // Unlike a repeated form in a file, a repeated form from code logs nothing.
    EXPECT_EQ(s_log.size(), 0u);
}

// Trouble in form files is logged and skipped: text of the file, messages expected.
TEST_F(FrameFormTest, TroubleIsLoggedAndSkipped) {
    const auto [a, b] = Collision();
    struct Case {
        const char *what;
        std::string text;
        std::vector<std::string> messages;
        u32 forms, specs;
    };
    // A direction without a left or top anchor needs the design size, unless S is set. So Right
    // lacks both width and height, Bottom only height, and Both, with no letters, lacks both;
    // their specs are stored all the same. Of two names with one hash the first stays and the
    // message names the second; a refused form's controls are dropped with it.
    const Case cases[] = {
        {"keys with one hash", "[F]\nDefSize=10,10\n" + a + "=1,1,1,1,LT\n" + b + "=2,2,2,2,LT\n",
         {"Frame: Control key '" + b + "' in form 'F' hashes to the same value as another key in the same section."},
         1, 1},
        {"forms with one hash", "[" + a + "]\nX=1,1,1,1,LT\n[" + b + "]\nY=1,1,1,1,LT\n",
         {"Frame: Form '" + b + "' hashes to same value as an existing form."}, 1, 1},
        {"no design size", "[G]\nRight=1,1,1,1,R\nBottom=1,1,1,1,LB\nBoth=1,1,1,1,\n",
         {"Control 'Right' in form 'G' requires a non-zero 'DefSize' width value",
          "Control 'Right' in form 'G' requires a non-zero 'DefSize' height value",
          "Control 'Bottom' in form 'G' requires a non-zero 'DefSize' height value",
          "Control 'Both' in form 'G' requires a non-zero 'DefSize' width value",
          "Control 'Both' in form 'G' requires a non-zero 'DefSize' height value"},
         1, 3},
        {"left, top and screen need none", "[H]\nA=1,1,1,1,LT\nB=1,1,1,1,BRS\n", {}, 1, 2},
        {"missing fields count 0", "[J]\nDefSize=10,10\nA=5\n", {}, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The expected counts are totals of the tables, so each case must start from empty ones.
        FrameFormReset();
        s_log.clear();
        WriteNarrow(m_dir.File("f.txt"), c.text);
        FrameFormReadFile((const wchar *)Path("f.txt").c_str());
        // Whole lines in their order, so an extra or reordered message fails as well.
        EXPECT_EQ(s_log, c.messages);
        EXPECT_EQ(FrameFormCount(), c.forms);
        EXPECT_EQ(FrameCtlSpecCount(), c.specs);
    }
    // Reading a file twice reports every form of it.
    FrameFormReset();
    s_log.clear();
    WriteNarrow(m_dir.File("two.txt"), "[P]\nA=1,1,1,1,LT\n[Q]\nB=1,1,1,1,LT\n");
    FrameFormReadFile((const wchar *)Path("two.txt").c_str());
    FrameFormReadFile((const wchar *)Path("two.txt").c_str());
    // One message each for P and Q, all from the second read, which adds no forms.
    EXPECT_EQ(Logged("hashes to same value as an existing form"), 2u);
    EXPECT_EQ(FrameFormCount(), 2u);
}

TEST_F(FrameFormTest, UnreadableFilesAreLoggedByPathOrFileId) {
    EXPECT_FALSE(FrameFormReadFile(u"/nonexistent/forms.txt"));
    EXPECT_EQ(Logged("Frame: Failed to load form file /nonexistent/forms.txt"), 1u);
    wchar archivePath[3];
    // A path made from a file id has no readable name, so the message shows the id instead, as six
    // hex digits: 0x1234 becomes 0x001234.
    MakeArchiveFilePath(0x1234, archivePath);
    EXPECT_FALSE(FrameFormReadFile(archivePath));
    EXPECT_EQ(Logged("Frame: Failed to load form file 0x001234"), 1u);
}

} // namespace

} // namespace frform_test
