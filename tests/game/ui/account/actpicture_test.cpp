// The login frame drawn on the software device with the sample content's art and forms on a 1024 x 768
// screen: the logo at the top, the bar at the bottom, the login dialog in its place. Probe pixels against the
// sample art, and the whole picture against tests/game/ui/account/golden/login.tga (TN_UPDATE_GOLDENS=1
// writes it anew).
#include "base/os/install/install.h"
#include "base/services/url.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlview.h"
#include "game/net/cli/gcint.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "engine/frame/frint.h"
#include "engine/gr/img/imgfile.h"
#include "game/main/maincli.h"
#include "game/ui/account/actapi.h"
#include "platform/registry/pregistry.h"
#include "tests/game/ui/uilargescreen.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace actpicture_test {

namespace {

class ActPictureTest : public UiLargeScreenTest {
protected:
    void SetUp() override {
        // Forms place the screens' children.
        FrameFormRegisterPart();
        UiLargeScreenTest::SetUp();
        if (HasFatalFailure()) return;
        PrSetHiveFile(PR_ROOT_MACHINE, m_hives.File("machine.hive").c_str());
        PrSetHiveFile(PR_ROOT_USER, m_hives.File("user.hive").c_str());
        InReset();
        MainCliInitInstall();
        const std::string forms = m_hives.File("forms.txt");
        const std::vector<u8> bytes = UiContentFormFile();
        std::ofstream(forms, std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
        FrameLoadFormFile(std::u16string(forms.begin(), forms.end()).c_str());
    }
    void TearDown() override {
        if (m_frame && FrameIsValid(m_frame)) FrameDestroy(m_frame);
        UiLargeScreenTest::TearDown();
        FrameFormReset();
        g_frameFormSeam.Register(nullptr);
        InReset();
        PrSetHiveFile(PR_ROOT_MACHINE, nullptr);
        PrSetHiveFile(PR_ROOT_USER, nullptr);
    }

    // The picture against the golden file of the name (TN_UPDATE_GOLDENS=1 writes it).
    void CompareGolden(const std::vector<u32> &pixels, const std::string &name) {
        const std::string path = std::string(TN_ACT_GOLDEN_DIR) + "/" + name;
        const char *update = getenv("TN_UPDATE_GOLDENS");
        if (update && !strcmp(update, "1")) {
            const void *levels[1] = {pixels.data()};
            TArray<u8> bytes;
            ASSERT_TRUE(ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{SCREEN_WIDTH, SCREEN_HEIGHT}, 1,
                                    &bytes));
            std::filesystem::create_directories(TN_ACT_GOLDEN_DIR);
            std::ofstream(path, std::ios::binary).write((const char *)bytes.Ptr(), bytes.Count());
            GTEST_SKIP() << "wrote " << path;
        }
        const std::string file = TestReadFile(path);
        ASSERT_FALSE(file.empty()) << path << " (TN_UPDATE_GOLDENS=1 writes it)";
        u32 format = 0, levels = 0;
        ImgDims dims = {};
        ASSERT_TRUE(ImgTgaProbe(file.data(), (u32)file.size(), &format, &dims, &levels));
        ASSERT_EQ(dims.cx, SCREEN_WIDTH);
        ASSERT_EQ(dims.cy, SCREEN_HEIGHT);
        std::vector<u32> golden(SCREEN_WIDTH * SCREEN_HEIGHT);
        void *bits[1] = {golden.data()};
        ImgTgaRead(file.data(), (u32)file.size(), GR_FORMAT_ARGB8888, dims, 1, bits, nullptr);
        u32 off = 0;
        for (u32 i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
            off += (pixels[i] & 0xFFFFFF) != (golden[i] & 0xFFFFFF);
        EXPECT_EQ(off, 0u);
    }

    TestTempDir m_hives;
    u32 m_frame = 0;
};

TEST_F(ActPictureTest, TheLoginFrameWithTheSampleArt) {
    m_frame = FrameCreate(0, 128, 1, ActFrLoginProc, nullptr, nullptr);
    FrameSetPosition(m_frame, {0, 0}, {(float)SCREEN_WIDTH, (float)SCREEN_HEIGHT});
    FrameUpdatePositions();
    Decode();
    Picture();
    const std::vector<u32> pixels = Picture();
    // The bar: art 301210 (256 x 64, cells of 86 x 22) stretched across the width, 64 high at the bottom;
    // its top-left cell at the screen's left, 63 units up.
    const UiContentArt *bar = UiContentArtFind(301210);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(Near(At(pixels, 2, 62), UiContentArtPixel(*bar, 1, 1))) << std::hex << At(pixels, 2, 62);
    // The logo: art 134737 (512 x 128, cells of 128 x 64) centred at the top, its top edge 18 units below
    // the screen's.
    const UiContentArt *logo = UiContentArtFind(134737);
    ASSERT_TRUE(logo);
    for (auto [x, y] : {std::pair<u32, u32>{60, 30}, {300, 100}})
        EXPECT_TRUE(Near(At(pixels, 256 + x, SCREEN_HEIGHT - 18 - y), UiContentArtPixel(*logo, x, y)))
            << x << " " << y << " " << std::hex << At(pixels, 256 + x, SCREEN_HEIGHT - 18 - y);
    // The login dialog covers the middle of the screen with its frame art: not the clear colour.
    EXPECT_NE(At(pixels, 512, 400), 0xFF000000u);

    CompareGolden(pixels, "login.tga");
}

// ---- The account screens on the frame core: a parent that records its notifications and the web pages
// opened.
struct Heard {
    std::vector<u32> notes;
    std::vector<std::string> urls;
    std::vector<u32> offerFlagAtNote; // preference flag 37 when each note arrived
};
Heard s_heard;

i32 RecorderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: FrameRegisterMessage(hdr.frameId, UI_MSG_URL_OPEN); return 0;
    case FRAME_MSG_NOTIFY:
        // The screens' own notifications (the frame system's below 6 aside).
        if (((const FrameNotifyData *)data)->notifyId < 6) return 0;
        s_heard.notes.push_back(((const FrameNotifyData *)data)->notifyId);
        s_heard.offerFlagAtNote.push_back(PrefGetFlag(37));
        return 0;
    case UI_MSG_URL_OPEN: s_heard.urls.push_back(((const UiMsgUrl *)data)->url); return 0;
    default: break;
    }
    return FrameDefProc(hdr, data, out);
}

std::string Url(u32 id) {
    char url[512];
    UrlFormat(id, sizeof(url), url);
    return url;
}

class ActScreenTest : public ActPictureTest {
protected:
    void SetUp() override {
        ActPictureTest::SetUp();
        if (HasFatalFailure()) return;
        s_heard = {};
        m_parent = FrameCreate(0, 0, 1, RecorderProc, nullptr, nullptr);
        FrameSetPosition(m_parent, {0, 0}, {(float)SCREEN_WIDTH, (float)SCREEN_HEIGHT});
    }
    void TearDown() override {
        if (m_parent && FrameIsValid(m_parent)) FrameDestroy(m_parent);
        GcAccount() = GcAccountState{};
        ActPictureTest::TearDown();
    }
    u32 Screen(FrameProc proc, u32 styles = 0) {
        m_frame = FrameCreate(m_parent, styles, 1, proc, nullptr, nullptr);
        FrameSetPosition(m_frame, {0, 0}, {(float)SCREEN_WIDTH, (float)SCREEN_HEIGHT});
        FrameUpdatePositions();
        return m_frame;
    }
    u32 Of(u32 code) const { return FrameGetChild(m_frame, code); }
    bool Shown(u32 code) const { return Of(code) && FrameIsShown(Of(code)); }
    void Click(u32 frameId) { FrameNotifyParent(frameId, 6, 0, 0); }
    // The account-creation screen's e-mail step.
    u32 EmailStep() {
        Screen(ActCreateProc);
        Click(FrameGetChild(Of(8), 3)); // the start panel's "create"
        EXPECT_TRUE(FrameIsEnabled(Of(10)));
        Click(Of(10));
        EXPECT_TRUE(Shown(4));
        EXPECT_FALSE(Shown(8));
        return Of(4);
    }
    // Types into an edit box of the e-mail panel, as the user's keys would, with its change notification.
    void Type(u32 panel, u32 code, const wchar *text) {
        const u32 edit = FrameGetChild(panel, code);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
    }
    u32 RuleImage(u32 panel, u32 rule) {
        u32 index = 0;
        CtlImageListGetImage(FrameGetChild(panel, 12 + rule), nullptr, &index);
        return index;
    }

    u32 m_parent = 0;
};

TEST_F(ActScreenTest, TheEmailStepWithItsRuleIcons) {
    const u32 panel = EmailStep();
    Type(panel, 4, u"player@example.com");
    Type(panel, 6, u"player@example.com");
    Type(panel, 8, u"short");
    FrameUpdatePositions();
    // Art arrives over a few frames: draw until two pictures agree.
    std::vector<u32> pixels = Picture(), previous;
    for (u32 k = 0; k < 8 && pixels != previous; ++k) {
        Decode();
        previous = std::move(pixels);
        pixels = Picture();
    }
    ASSERT_EQ(pixels, previous);
    CompareGolden(pixels, "create_email.tga");
}

TEST_F(ActScreenTest, EveryEditReevaluatesAllRulesAndTheCreateButtonFollowsThem) {
    const u32 panel = EmailStep();
    EXPECT_FALSE(FrameIsEnabled(Of(7)));
    const struct {
        u32 edit;
        const wchar *text;
        u32 images[4];
        bool create;
    } steps[] = {
        {4, u"player@example.com", {1, 3, 3, 3}, false},
        {6, u"player@example.com", {1, 1, 3, 3}, false},
        {8, u"123456", {1, 1, 3, 3}, false},   // six characters are too few
        {8, u"1234567", {1, 1, 1, 3}, false},  // seven are enough
        {10, u"1234567", {1, 1, 1, 1}, true},
        {4, u"player@example", {3, 3, 1, 1}, false}, // no dot after the '@': the confirmation goes too
        {4, u"player@example.com", {1, 1, 1, 1}, true},
        {6, u"Player@example.com", {1, 3, 1, 1}, false}, // letter case counts
    };
    for (const auto &step : steps) {
        Type(panel, step.edit, step.text);
        for (u32 rule = 0; rule < 4; ++rule)
            EXPECT_EQ(RuleImage(panel, rule), step.images[rule]) << (&step - steps) << " rule " << rule;
        EXPECT_EQ(FrameIsEnabled(Of(7)), step.create) << (&step - steps);
    }
    // Back to the start step and forward again: the panel keeps its entries.
    Click(Of(12));
    EXPECT_TRUE(Shown(8));
    EXPECT_FALSE(Shown(4));
    EXPECT_TRUE(s_heard.notes.empty());
    // Cancel on the start step finishes: the parent hears 6.
    Click(Of(6));
    EXPECT_EQ(s_heard.notes, (std::vector<u32>{6}));
}

TEST_F(ActScreenTest, TheMenuOfAccountType8HasNoNameButtonAndKeysLeadToTheContent) {
    GcAccount().accountType = 8;
    GcAccount().homeTerritory = 0xFFFFFFFF;
    GcAccount().features = {1u | 3u << 16, 4u | 0u << 16};
    Screen(ActEditProc);
    EXPECT_FALSE(Of(18));
    for (u32 code : {17u, 19u, 20u, 21u, 23u}) EXPECT_TRUE(Shown(code)) << code;
    EXPECT_FALSE(FrameIsEnabled(Of(10)));
    // Another button, then "next": the web page, and the screen stays.
    Click(Of(21));
    ASSERT_TRUE(FrameIsEnabled(Of(10)));
    Click(Of(10));
    EXPECT_EQ(s_heard.urls, (std::vector<std::string>{Url(17)}));
    EXPECT_TRUE(Shown(19));
    EXPECT_FALSE(Of(24));
    // The keys, then "next": the content.
    Click(Of(19));
    Click(Of(10));
    EXPECT_EQ(s_heard.urls.size(), 1u);
    ASSERT_TRUE(Shown(24));
    EXPECT_FALSE(Shown(19));
    EXPECT_FALSE(Shown(10));
    // No access bits and territory -1: no campaign or upgrade line, the "no campaign" line, and of the
    // features only the one with an amount.
    const auto items = [&](u32 code) {
        const u32 list = CtlViewGetPage(FrameGetChild(Of(24), code));
        u32 count = 0;
        while (FrameGetChild(list, count)) ++count;
        return count;
    };
    EXPECT_EQ(items(1), 1u);
    EXPECT_EQ(items(3), 1u);
    EXPECT_TRUE(FrameGetChild(Of(24), 5));
    // The store link: the parent hears 7; Escape closes: the parent hears 6.
    FrameNotifyParent(FrameGetChild(Of(24), 5), 7, 1, 0);
    EXPECT_EQ(s_heard.notes, (std::vector<u32>{7}));
    FrameKeyMsg escape{CTL_KEY_ESCAPE, 0, 0};
    SendSystem(m_frame, FRAME_MSG_KEY_DOWN, &escape);
    EXPECT_EQ(s_heard.notes, (std::vector<u32>{7, 6}));
}

TEST_F(ActScreenTest, TheContentNoticeListsEveryRowTheAccountQualifiesFor) {
    GcAccount().accountType = 10; // the billing text instead of the store's
    GcAccount().homeTerritory = 1;
    GcAccount().accessMask1 = 0x1;
    GcAccount().accessMask2 = 0x40 | 0x80 | 0x10000000 | 0x1000000000000000;
    Screen(ActEditProc, 0x4000);
    ASSERT_TRUE(Shown(24));
    EXPECT_FALSE(Of(10));
    const auto items = [&](u32 code) {
        const u32 list = CtlViewGetPage(FrameGetChild(Of(24), code));
        u32 count = 0;
        while (FrameGetChild(list, count)) ++count;
        return count;
    };
    // Campaign row 0; upgrade groups of every territory and of territory 1 (7 each) and bonus row 0.
    EXPECT_EQ(items(1), 1u);
    EXPECT_EQ(items(3), 15u);
    EXPECT_TRUE(FrameGetChild(Of(24), 6));
    EXPECT_FALSE(FrameGetChild(Of(24), 5));
}

const TextCoded *LongDescription(u32 skillId, u32 flags) {
    static const std::u16string text = [] {
        std::u16string t;
        for (int k = 0; k < 30; ++k) t += u"Deals damage to the foe. ";
        return t;
    }();
    return TextEncode(8, {TextParamText(7, text.c_str())});
}

TEST_F(ActScreenTest, TheOfferStoresTheChoiceClearsItselfBeforeTheNoteAndMeasuresItsTextsAt400) {
    UiGameViewProcs view = g_uiGameViewSeam.Defaults();
    view.gmApiGetSkillDescription = LongDescription;
    g_uiGameViewSeam.Register(&view);
    PrefTestReset();
    PrefInit();
    for (const bool concise : {true, false}) {
        s_heard = {};
        PrefSetFlag(37, 1);
        PrefSetFlag(50, concise ? 0 : 1);
        m_frame = FrameCreate(m_parent, 0, 7, ActDlgConciseSkillTextOfferProc, nullptr, nullptr);
        // The buttons are narrow; the long descriptions wrap at 400, and the texts fill the dialog.
        const FrameVec2 size = FrameMeasure(m_frame, {0, 0});
        FrameSetPosition(m_frame, {100, 100}, size);
        FrameUpdatePositions();
        for (u32 code : {3u, 4u}) {
            const FrameRect rect = FrameGetClientRect(FrameGetChild(m_frame, code));
            EXPECT_GT(rect.x1 - rect.x0, 360.f) << code;
            EXPECT_LE(rect.x1 - rect.x0, 400.f) << code;
        }
        Click(FrameGetChild(m_frame, concise ? 0 : 1));
        EXPECT_EQ(s_heard.notes, (std::vector<u32>{concise ? 6u : 7u}));
        EXPECT_EQ(s_heard.offerFlagAtNote, (std::vector<u32>{0}));
        EXPECT_EQ(PrefGetFlag(50), concise ? 1u : 0u);
        EXPECT_FALSE(FrameIsValid(m_frame) && !FrameIsDestroying(m_frame));
    }
    PrefTestReset();
    g_uiGameViewSeam.Register(nullptr);
}

} // namespace

} // namespace actpicture_test
