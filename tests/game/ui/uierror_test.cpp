/*
 * Checks the texts that error codes, bans and whole completion records turn into, and the code
 * number reported with them. The fixture installs fake client hooks and a text context, and each
 * test either asks for a text by code or fills a record and passes it through FromEvent, which
 * decodes the result. The address of the last connection attempt comes from one shared variable
 * that a fake hook hands out, so a test sets it before the event that should see it. The text
 * context must be current while texts are built and decoded.
 */
#include "base/os/exe/exeaddr.h"
#include "game/net/cli/gcevent.h"
#include "game/ui/uierror.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/uiseamtestutil.h"
#include "tests/game/ui/uitexttest.h"

#include <cstring>

namespace uitest {
namespace uierror_test {
namespace {

// Kept outside the fixture so that the address hook, a lambda that captures nothing, can read it.
ExeAddr s_lastAddress;

ExeAddr Address(const wchar *text) {
    ExeAddr a;
    EXPECT_TRUE(ExeAddrFromString(&a, text, 6112));
    return a;
}

class UiErrorTextTest : public testing::Test {
protected:
    void SetUp() override {
        // The variable outlives a test, so it is zeroed here; a left-over address would add a line
        // to the lost-connection texts.
        memset(&s_lastAddress, 0, sizeof(s_lastAddress));
        m_hooks = UiSeamFakes();
        m_hooks.mission.missionCliGetServerAddress = [](ExeAddr *a) { *a = s_lastAddress; };
        m_hooks.Register();
        PropContextSet(m_text.Context());
    }
    void TearDown() override {
        // The context belongs to m_text, which goes with the fixture, so it must stop being
        // current first.
        PropContextSet(nullptr);
        UiSeamFakes::Reset();
    }
    // Builds the text for a record and decodes it at once; code receives the number shown to the
    // user, which for some store errors is not the record's own code.
    static std::string FromEvent(u32 kind, const void *record, u32 *code) {
        return UiTextFixture::Decode(UiErrorTextFromEvent(kind, record, code));
    }
    UiTextFixture m_text;
    UiSeamFakes m_hooks;
};

TEST_F(UiErrorTextTest, CodesPickTheirTexts) {
    // Different codes may share a text, as 3 and 241 do. Code 248 has no text of its own here and
    // reads like 0.
    const struct {
        u32 code;
        const char *text;
    } cases[] = {
        {0, "An unknown error occurred."},
        {3, "The request failed. Please try again."},
        {241, "The request failed. Please try again."},
        {5, "The game server cannot be reached."},
        {58, "The server cannot be reached. Please check your network connection."},
        {128, "This account needs attention. Please see the support pages."},
        {167, "Please check the account's security settings."},
        {247, "The login service is not available."},
        {248, "An unknown error occurred."},
    };
    for (const auto &c : cases) EXPECT_EQ(UiTextFixture::Decode(UiErrorTextForCode(c.code)), c.text) << c.code;
}

TEST_F(UiErrorTextTest, BansByLengthAndKind) {
    // Minutes are rounded up to hours: 90 gives 2 and 1 gives 1. 0 minutes names no length, while
    // 600000 and 0xFFFFFFFF count as closed for good. The kind picks the reason: 5 and 7 have
    // their own closing texts, 3 the general one, and 25 puts the hours in brackets.
    const struct {
        u32 minutes, kind;
        const char *text;
    } cases[] = {
        {0, 1, "This account is suspended."},
        {90, 1, "This account is suspended for 2 hours."},
        {1, 3, "This account is suspended for 1 hours."},
        {600000, 5, "This account is closed for trading game items for money."},
        {600000, 3, "This account is closed."},
        {60, 25, "This account is suspended for a payment dispute. (1 hours)"},
        {0xFFFFFFFF, 7, "This account is closed for cheating."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UiTextFixture::Decode(UiErrorTextBan(c.minutes, c.kind)), c.text) << c.minutes << " " << c.kind;
}

// A failed login: the ban, the library's status words only when the first is not 0, the server address.
TEST_F(UiErrorTextTest, LoginRecords) {
    GcLoginResult login = {};
    // Error 45 takes its text from the ban fields, banA being the minutes and banB the kind, so 90
    // and 1 read like the same row of the ban table.
    login.error = 45;
    login.banA = 90;
    login.banB = 1;
    u32 code = 0;
    EXPECT_EQ(FromEvent(GC_EVENT_LOGIN, &login, &code), "This account is suspended for 2 hours.");
    EXPECT_EQ(code, 45u);
    // The words are stored as u16 but not all shown alike: the first and last come out signed, as
    // -5 and -3, while the third stays 65535.
    login.portalStatus[0] = (u16)-5;
    login.portalStatus[1] = 1;
    login.portalStatus[2] = 65535;
    login.portalStatus[3] = (u16)-3;
    EXPECT_EQ(FromEvent(GC_EVENT_LOGIN, &login, &code), "This account is suspended for 2 hours.\n\n[-5:1:65535:-3]");
    // Clearing the record removes the ban and the status words, which would otherwise show up in
    // the next texts.
    login = {};
    login.error = 8;
    login.territory = 2;
    login.gameServer = Address(u"10.0.0.9:6112");
    // The territory text shows the address, which is not added again.
    EXPECT_EQ(FromEvent(GC_EVENT_LOGIN, &login, &code),
              "This account belongs to the Europe territory (server 10.0.0.9:6112). Please choose a server region "
              "of your own territory.");
    // This text has no address in it, so the server line is added below; the record still holds
    // the address set above.
    login.error = 21;
    const char16_t email[] = u"who@example.com";
    // The array's size includes its terminator, so the copied address ends properly.
    memcpy(login.email, email, sizeof(email));
    EXPECT_EQ(FromEvent(GC_EVENT_LOGIN, &login, &code),
              "No account is known for who@example.com.\nServer: 10.0.0.9:6112");
}

// Names and e-mail addresses are read within their fields even when the server filled them to the end.
TEST_F(UiErrorTextTest, StringsStayWithinTheirFields) {
    GcRenameResult rename;
    rename.error = 25;
    // Both names are filled to the last character with no terminator. Exactly 20 'x' must come
    // out; a 'y' would mean that the read ran on or took the wrong name.
    for (wchar &c : rename.newName) c = u'x';
    for (wchar &c : rename.oldName) c = u'y';
    u32 code = 0;
    EXPECT_EQ(FromEvent(GC_EVENT_RENAME, &rename, &code), "The name " + std::string(20, 'x') + " is already taken.");
    // Code 232 has a text only for the paid rename; the plain rename event with the same record
    // falls back to the unknown error.
    rename.error = 232;
    EXPECT_EQ(FromEvent(GC_EVENT_RENAME, &rename, &code), "An unknown error occurred.");
    EXPECT_EQ(FromEvent(GC_EVENT_PAID_RENAME, &rename, &code), "The name " + std::string(20, 'x') + " is reserved.");
}

TEST_F(UiErrorTextTest, StoreErrorsCombineCodeAndReason) {
    // For 175 and 179 the shown number is code * 10000 + sub, so 175 and 1090 give 1751090, even
    // when the reason has no text, as with 1500. Codes 173 and 176 are shown alone, and 176
    // ignores its sub value.
    const struct {
        u32 kind, code, sub, shown;
        const char *text;
    } cases[] = {
        {GC_EVENT_STORE_RESULT, 175, 1090, 1751090, "The store refused the request (reason 39377)."},
        {GC_EVENT_STORE_PURCHASE, 179, 1001, 1791001, "The store refused the request (reason 39379)."},
        {GC_EVENT_STORE_SUBTOTAL, 175, 1500, 1751500, "An unknown error occurred."},
        {GC_EVENT_STORE_RESULT, 173, 0, 173, "The store is not available now."},
        {GC_EVENT_STORE_RESULT, 176, 1090, 176, "An unknown error occurred."},
    };
    for (const auto &c : cases) {
        // The record is just two words, the code and then the reason.
        const u32 record[2] = {c.code, c.sub};
        u32 code = 0;
        EXPECT_EQ(FromEvent(c.kind, record, &code), c.text) << c.code << " " << c.sub;
        EXPECT_EQ(code, c.shown);
    }
}

// A lost connection shows the last attempt's address too, unless it is the same.
TEST_F(UiErrorTextTest, LostConnectionShowsTheLastAddressOnce) {
    GcJoinResult join = {};
    join.error = 7;
    join.gameServer = Address(u"10.0.0.9:6112");
    u32 code = 0;
    EXPECT_EQ(FromEvent(GC_EVENT_JOIN_GAME, &join, &code),
              "The connection to the server was lost.\nServer: 10.0.0.9:6112");
    // Equal addresses are shown once, so the text is the same as with no last attempt.
    s_lastAddress = join.gameServer;
    EXPECT_EQ(FromEvent(GC_EVENT_JOIN_GAME, &join, &code),
              "The connection to the server was lost.\nServer: 10.0.0.9:6112");
    s_lastAddress = Address(u"10.0.0.7:6113");
    EXPECT_EQ(FromEvent(GC_EVENT_JOIN_GAME, &join, &code),
              "The connection to the server was lost.\nServer: 10.0.0.9:6112\nLast attempt: 10.0.0.7:6113");
    // With no server address in the record, the last attempt moves up into the server line instead
    // of getting a line of its own.
    join.gameServer = {};
    EXPECT_EQ(FromEvent(GC_EVENT_JOIN_GAME, &join, &code),
              "The connection to the server was lost.\nServer: 10.0.0.7:6113");
    join.error = 5; // other codes never look at the last attempt
    EXPECT_EQ(FromEvent(GC_EVENT_JOIN_GAME, &join, &code), "The game server cannot be reached.");
}

} // namespace
} // namespace uierror_test
} // namespace uitest
