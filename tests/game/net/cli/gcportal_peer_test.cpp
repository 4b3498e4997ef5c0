// The login road end to end: GcLogin through the login library's stand-in to tnpeer_portal, its game
// token shared with tnpeer_auth, and the login request on the authentication server.
#include "game/param/paramtest.h"
#include "tests/game/net/cli/gctest.h"
#include "tests/testutil.h"
#include "tools/peers/portal/peerportal.h"

namespace gcportal_peer_test {

using namespace gctest;

namespace {

// Runs a portal peer on its own thread beside the authentication peer and follows GcLogin through
// both. The portal is asked first; the token it gives reaches the authentication peer through a
// token file whose path both share. Tests change the portal's shared state first, then call
// StartWithPortal, which brings up the portal, parses the command line and starts the client. The
// result is read from the login event and from the list of commands the portal received.
class GcPortalTest : public GcPeerTest {
protected:
    void SetUp() override {
        GcPeerTest::SetUp();
        m_tokenFile = m_dir.File("tokens.txt");
        m_portalShared->m_tokenFile = m_tokenFile;
        m_shared->m_config.tokenFile = m_tokenFile;
        // Flipping all bits of the first byte makes this token differ from the portal's whatever
        // its value, while the user id stays the same in both accounts.
        tnpeer::AuthAccount account = DemoAccount();
        account.token[0] ^= 0xFF; // only the portal's token file lets the login in
        m_shared->m_accounts.push_back(account);
        tnpeer::PortalAccount portal;
        portal.email = "player@example";
        portal.password = "right password";
        portal.userId = DemoAccount().userId;
        portal.token = DemoAccount().token;
        m_portalShared->m_accounts.push_back(portal);
    }
    void TearDown() override {
        // The base teardown runs while the portal is still up. The thread is joined after Stop,
        // because destroying a joinable std::thread ends the process.
        GcPeerTest::TearDown();
        if (m_portal) {
            m_portal->Stop();
            m_portalThread.join();
        }
    }
    // Starts the portal peer and the client with "-portal" naming it (or the given text).
    void StartWithPortal(const std::string &portalText = "") {
        // Listening comes before the thread and the client start: the port must be known for the
        // command line, and an early connect then finds an open socket.
        m_portal = std::make_unique<tnpeer::PeerServer>(tnpeer::PortalPeerFactory(m_portalShared));
        std::string error;
        ASSERT_TRUE(m_portal->Listen(&error)) << error;
        m_portalThread = std::thread([this] { m_portal->Run(120000); });
        std::string text = portalText.empty() ? "127.0.0.1:" + std::to_string(m_portal->Port()) : portalText;
        std::u16string line = u"-portal " + std::u16string(text.begin(), text.end());
        // Has to come before Start, so that the client finds the parameter when it comes up.
        ParamTestParse(line.c_str());
        Start();
    }
    std::vector<std::string> PortalReceived() {
        // The portal's thread fills the list while the test reads, so a copy is taken under the
        // lock.
        std::lock_guard<std::mutex> lock(m_portalShared->m_lock);
        return m_portalShared->m_received;
    }

    TestTempDir m_dir;
    std::string m_tokenFile;
    // Created with the fixture rather than with the server, so tests can set it up before the
    // portal runs.
    std::shared_ptr<tnpeer::PortalShared> m_portalShared = std::make_shared<tnpeer::PortalShared>();
    std::unique_ptr<tnpeer::PeerServer> m_portal;
    std::thread m_portalThread;
};

TEST_F(GcPortalTest, ALoginThroughTheLibraryEndsWithTheCharacters) {
    StartWithPortal();
    InContext([] { GcLogin(u"player@example", u"right password", u"Second Hero"); });
    const PostedEvent *login = WaitEvent(GC_EVENT_LOGIN);
    ASSERT_TRUE(login);
    auto result = login->As<GcLoginResult>();
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(std::u16string(result.email), u"player@example");
    EXPECT_EQ(std::u16string(result.characterName), u"Second Hero");
    InContext([] {
        EXPECT_EQ(GcGetCharacterCount(), 2u);
        EXPECT_EQ(std::u16string(GcGetCurrentCharacterName()), u"Second Hero");
    });
    EXPECT_EQ(PortalReceived(), (std::vector<std::string>{"LOGIN", "LIST", "TOKEN"}));
    // A name was given: no message 14 {1}.
    EXPECT_TRUE(PeerMessages(14).empty());
}

TEST_F(GcPortalTest, ANullPasswordAsksOnlyForAToken) {
    StartWithPortal();
    InContext([] { GcLogin(u"player@example", u"right password", nullptr); });
    ASSERT_TRUE(WaitEvent(GC_EVENT_LOGIN));
    // Without this the second wait would find the first login's event. It also invalidates
    // pointers into the old events.
    Events().clear();
    InContext([] { GcLogin(u"player@example", nullptr, nullptr); });
    const PostedEvent *again = WaitEvent(GC_EVENT_LOGIN);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->As<u32>(), 0u);
    // The portal's list is not cleared, so the first login's three commands still lead; the second
    // login adds just one TOKEN.
    EXPECT_EQ(PortalReceived(), (std::vector<std::string>{"LOGIN", "LIST", "TOKEN", "TOKEN"}));
}

struct RoadCase {
    const char *name;
    uint16_t loginStatus;
    // Exactly one game account lets the login go on; none and two each have their own error.
    std::vector<std::string> gameAccounts;
    // A further notification code from the portal; the rows that want none hold 0xFFFFFFFF.
    uint32_t extraCode;
    u32 error;
    bool email; // the account e-mail at +4
};

class GcPortalRoadTest : public GcPortalTest, public testing::WithParamInterface<RoadCase> {};

TEST_P(GcPortalRoadTest, FailuresOfTheLibraryEndTheLoginWithTheirError) {
    const RoadCase &c = GetParam();
    // Set before the portal's thread exists, so no lock is needed.
    m_portalShared->m_loginStatus = c.loginStatus;
    m_portalShared->m_details[0] = 1;
    m_portalShared->m_details[1] = 2;
    m_portalShared->m_details[2] = 3;
    m_portalShared->m_accounts[0].gameAccounts = c.gameAccounts;
    m_portalShared->m_extraCode = c.extraCode;
    StartWithPortal();
    InContext([] { GcLogin(u"player@example", u"right password", u"First Hero"); });
    const PostedEvent *login = WaitEvent(GC_EVENT_LOGIN);
    ASSERT_TRUE(login);
    auto result = login->As<GcLoginResult>();
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(std::u16string(result.email), c.email ? u"player@example" : u"");
    if (c.loginStatus) {
        // The status comes first, then the three details: for Status42 the words are 42, 1, 2, 3.
        const u16 words[4] = {c.loginStatus, 1, 2, 3};
        EXPECT_EQ(0, memcmp(result.portalStatus, words, sizeof(words)));
    }
}

// Status 42 is turned into an error of its own, while 17 comes through unchanged as the login's
// error. Only the row without a game account expects the e-mail in the result.
INSTANTIATE_TEST_SUITE_P(
    Road, GcPortalRoadTest,
    testing::Values(
        RoadCase{"Status42", 42, {"game"}, 0xFFFFFFFF, GC_ERROR_PORTAL_STATUS_42, false},
        RoadCase{"OtherStatus", 17, {"game"}, 0xFFFFFFFF, 17, false},
        RoadCase{"NoGameAccount", 0, {}, 0xFFFFFFFF, GC_ERROR_PORTAL_NO_ACCOUNT, true},
        RoadCase{"TwoGameAccounts", 0, {"one", "two"}, 0xFFFFFFFF, GC_ERROR_PORTAL_TOO_MANY_ACCOUNTS, false},
        RoadCase{"UnexpectedNotification", 0, {"game"}, 9, GC_ERROR_PORTAL_UNEXPECTED, false}),
    [](const testing::TestParamInfo<RoadCase> &info) { return std::string(info.param.name); });

TEST_F(GcPortalTest, WithoutALoadedLibraryEveryLoginFailsWith248) {
    // The portal still runs, but the client gets this text instead of its address, so the empty
    // command list below shows that the login failed without reaching it.
    StartWithPortal("not an address");
    InContext([] { GcLogin(u"player@example", u"right password", nullptr); });
    const PostedEvent *login = WaitEvent(GC_EVENT_LOGIN);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->As<u32>(), GC_ERROR_PORTAL_NOT_LOADED);
    EXPECT_TRUE(PortalReceived().empty());
}

} // namespace

} // namespace gcportal_peer_test
