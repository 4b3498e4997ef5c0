// The login road end to end: the login frame on the frame core, the real account client, the login
// library's stand-in and both peers on loopback (tnpeer_portal checks the password and the secondary code,
// tnpeer_auth answers the login with the scripted account). A table of scripts runs each road from the typed
// credentials to the login frame's notification, a follow-up dialog or an error frame.
#include "base/os/install/install.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frint.h"
#include "game/const/consteula.h"
#include "game/main/maincli.h"
#include "game/param/paramtest.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/ui/account/actapi.h"
#include "game/ui/uierror.h"
#include "game/ui/uiseam.h"
#include "platform/registry/pregistry.h"
#include "tests/game/net/cli/gctest.h"
#include "tests/testutil.h"
#include "tools/peers/portal/peerportal.h"
#include "tools/uicontent/uicontent.h"

#include <optional>

namespace actroad_test {

using namespace gctest;

namespace {

// Plays a user at the login frame and watches what comes of it. The fixture prepares one account
// known to both peers; a test changes that account or the peers' configuration first, then
// StartRoad brings up the portal, the client and the frames, and LogIn, Press and hand-sent
// notifications act as the user. Pump runs until a condition holds. Results are read from s_notes,
// which ParentProc fills, from the child dialogs that are alive and from the messages the
// authentication peer received. Account creation uses the same fixture with an accounts file
// added.
constexpr u32 CHILD_LOGIN = ACT_FR_LOGIN_CHILD_DIALOG + DLG_LOGIN;
constexpr u32 CHILD_EULA = ACT_FR_LOGIN_CHILD_DIALOG + DLG_EULA;
constexpr u32 CHILD_MATRIX = ACT_FR_LOGIN_CHILD_DIALOG + DLG_MATRIX_CARD;
constexpr u32 CHILD_VALIDATION = ACT_FR_LOGIN_CHILD_DIALOG + DLG_VALIDATION_ERROR;
constexpr u32 CHILD_SECONDARY = ACT_FR_LOGIN_CHILD_DIALOG + DLG_SECONDARY_AUTH;
// SetUp reads this territory's licence row without a range check, so it has to be below
// EULA_TERRITORIES.
constexpr u32 HOME_TERRITORY = 2;

// One notification that reached the parent frame. The login record stays zeroed for codes other
// than 6.
struct Note {
    u32 code;
    GcLoginResult login; // notification 6's record
};
// ParentProc is a plain function with no fixture to hand, so the log is a static. SetUp empties
// it, and a test that logs in twice empties it in between.
std::vector<Note> s_notes;

// Stands above the login frame and the creation screen. Notifications are logged and answered with
// 0 here; the other messages take the default handling.
i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        Note note{n.notifyId, {}};
        // value2 carries the record's address as an integer. The record is copied so that tests
        // can read it after the notification has returned.
        if (n.notifyId == 6 && n.value2) memcpy(&note.login, (const void *)n.value2, sizeof(note.login));
        s_notes.push_back(note);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class ActRoadTest : public GcPeerTest {
protected:
    void SetUp() override {
        GcPeerTest::SetUp();
        PrSetHiveFile(PR_ROOT_MACHINE, m_dir.File("machine.hive").c_str());
        PrSetHiveFile(PR_ROOT_USER, m_dir.File("user.hive").c_str());
        InReset();
        MainCliInitInstall();
        s_notes.clear();
        m_tokenFile = m_dir.File("tokens.txt");
        // Both peers get the same path: the portal and the authentication peer share their tokens
        // through this file.
        m_portalShared->m_tokenFile = m_tokenFile;
        m_shared->m_config.tokenFile = m_tokenFile;
        tnpeer::AuthAccount account;
        account.email = u"demo@example";
        for (u8 k = 0; k < 16; ++k) {
            account.userId[k] = (u8)(0x10 + k);
            account.token[k] = (u8)(0xA0 + k);
            account.loginKey[k] = (u8)(0x30 + k);
        }
        account.territory = HOME_TERRITORY;
        // The login byte holds the licence version the account accepted. Setting it to the row's
        // count means the default account meets no licence dialog; tests that want one set it to
        // 0.
        account.loginByte = (u8)ConstEulaGet(HOME_TERRITORY)->count;
        tnpeer::AuthCharacter character;
        character.name = u"Demo Character";
        character.id[0] = 1;
        account.characters.push_back(character);
        m_shared->m_accounts.push_back(account);
        tnpeer::PortalAccount portal;
        portal.email = "demo@example";
        portal.password = "demo-password";
        portal.userId = account.userId;
        portal.token = account.token;
        portal.token[0] ^= 0xFF; // the auth peer knows the login only through the shared token file
        // push_back has already copied the account, so the changed token must go into the list's
        // element. Its first byte is now 0xA0 ^ 0xFF = 0x5F, the same in both peers' accounts.
        m_shared->m_accounts[0].token = portal.token;
        m_portalShared->m_accounts.push_back(portal);
        // Text buttons set cursors: the cursor module keeps the system cursors from the start.
        FrameCursorRegister();
        // The key module drops a frame's key focus when the frame goes.
        FrameKeyRegisterHooks();
        // The dialogs' titles go with their frames.
        FrameNonclientTextRegister();
        FrameCoreStartup(1024, 768, 1);
        InContext([&] {
            PrefTestReset();
            PrefInit();
            EventRegisterHandler(EVENT_APP, FrameOnAppEvent, 1);
            // The licence texts, as the start-up download leaves them in the archive.
            for (const auto &[id, bytes] : UiContentLicenceFiles()) {
                HFile file = FileOpenById(id, FILE_OPEN_WRITE, nullptr);
                ASSERT_NE(file, nullptr);
                FileWrite(file, bytes.data(), (u32)bytes.size());
                HandleClose(file);
            }
        });
    }
    // Takes things down in an order that matters: the frames first, while their hooks still stand,
    // then the hooks, then the client and the authentication peer, and the portal last.
    void TearDown() override {
        InContext([] {
            FrameCoreShutdown();
            EventUnregisterHandler(EVENT_APP, FrameOnAppEvent);
            PrefTestReset();
        });
        // The seams are cleared only after the core's shutdown, because frames that go down with
        // it still release their key focus and titles through these hooks.
        g_frameCursorPartSeam.Register(nullptr);
        g_frameCursorSeam.Register(nullptr);
        g_frameKeySeam.Register(nullptr);
        FrameKeyReset();
        g_frameNonClientSeam.Register(nullptr);
        GcPeerTest::TearDown();
        // The portal exists only if the test called StartRoad. Run occupies the thread until it
        // returns, so Stop has to come before join.
        if (m_portal) {
            m_portal->Stop();
            m_portalThread.join();
        }
        InReset();
        PrSetHiveFile(PR_ROOT_MACHINE, nullptr);
        PrSetHiveFile(PR_ROOT_USER, nullptr);
    }

    // The authentication peer's own record, not a copy, so changes belong before StartRoad. The
    // reference points into a vector: adding an account may invalidate it.
    tnpeer::AuthAccount &Account() { return m_shared->m_accounts[0]; }

    // Starts both peers, the account client and the login frame.
    void StartRoad() {
        m_portal = std::make_unique<tnpeer::PeerServer>(tnpeer::PortalPeerFactory(m_portalShared));
        std::string error;
        ASSERT_TRUE(m_portal->Listen(&error)) << error;
        m_portalThread = std::thread([this] { m_portal->Run(120000); });
        const std::string text = "-portal 127.0.0.1:" + std::to_string(m_portal->Port());
        ParamTestParse(std::u16string(text.begin(), text.end()).c_str());
        Start();
        InContext([&] {
            m_parent = FrameCreate(0, 0, 1, ParentProc, nullptr, nullptr);
            // The login frame is a child of m_parent, which is how its notifications arrive in
            // ParentProc.
            m_frame = FrameCreate(m_parent, 128, 0, ActFrLoginProc, nullptr, nullptr);
        });
    }

    // The frame tree is the process's: reading it needs no context (and so may stand inside InContext).
    u32 Child(u32 code) { return FrameGetChild(m_frame, code); }
    // A frame that is being destroyed counts as gone, so a test can check for a closed dialog
    // without waiting for its id to become invalid.
    bool Alive(u32 code) {
        const u32 id = Child(code);
        return id && FrameIsValid(id) && !FrameIsDestroying(id);
    }
    // The login control's page inside the dialog's host.
    u32 LoginPage() {
        u32 page = 0;
        InContext([&] {
            // The way down is the dialog, its child 1 (the host), that frame's child 0 (the page
            // control) and then whichever page is current.
            const u32 host = FrameGetChild(FrameGetChild(m_frame, CHILD_LOGIN), 1);
            const u32 pages = FrameGetChild(host, 0);
            page = CtlPageGetPageFrame(pages, CtlPageGetCurrent(pages));
        });
        return page;
    }
    // Types the account into the control and submits with the password.
    void LogIn(const wchar *account, const wchar *password) {
        // LoginPage enters the context itself, so it is called before InContext and not inside it.
        const u32 page = LoginPage();
        InContext([&] {
            CtlEditSetText(FrameGetChild(page, 1), account);
            // The password is not typed into an edit: its address travels as the submit message's
            // data. Only the account goes through the control.
            FrameSendMessage(FrameGetChild(m_frame, CHILD_LOGIN), ACT_FR_LOGIN_MSG_SUBMIT, (void *)password,
                             nullptr);
        });
    }
    // Imitates a click by sending the parent the notification a button would send. If the button
    // is not there, the assertion leaves the lambda before anything is sent, and the test is
    // marked as failed.
    void Press(u32 dialogCode, u32 buttonCode) {
        InContext([&] {
            const u32 button = FrameGetChild(FrameGetChild(m_frame, dialogCode), buttonCode);
            ASSERT_TRUE(button);
            FrameNotifyParent(button, FRAME_NOTIFY_EX, 0, 0);
        });
    }
    // Searches the whole log, so a code stays true once seen. To wait for a second notification of
    // the same code, clear s_notes first.
    bool Notified(u32 code) {
        for (const Note &n : s_notes)
            if (n.code == code) return true;
        return false;
    }
    // True once the authentication peer has received a message 13. The messages accumulate over
    // the test, so this does not turn false again at the next login.
    bool LoggedOut() { return !PeerMessages(13).empty(); }
    // The dialog is ready for another attempt: shown, enabled and without child 11, the
    // network-wait box.
    bool LoginDialogIdle() {
        bool idle = false;
        InContext([&] {
            const u32 dlg = FrameGetChild(m_frame, CHILD_LOGIN);
            idle = FrameIsShown(dlg) && FrameIsEnabled(dlg) && !FrameGetChild(dlg, 11);
        });
        return idle;
    }

    TestTempDir m_dir;
    std::string m_tokenFile;
    std::shared_ptr<tnpeer::PortalShared> m_portalShared = std::make_shared<tnpeer::PortalShared>();
    std::unique_ptr<tnpeer::PeerServer> m_portal;
    std::thread m_portalThread;
    // Both are 0 until StartRoad; the matrix card test uses that to start the road only once.
    u32 m_parent = 0, m_frame = 0;
};

// ---- The road to its end and the licence.
struct LicenceCase {
    const char *name;
    u32 territory; // the account's home territory
    bool accepted; // the account accepted the row's version already
    bool shown;    // the licence dialog opens
};

class ActRoadLicenceTest : public ActRoadTest, public testing::WithParamInterface<LicenceCase> {};

TEST_P(ActRoadLicenceTest, TheLicenceOpensUnlessAcceptedOrNoTerritory) {
    const LicenceCase &c = GetParam();
    Account().territory = c.territory;
    // The range check keeps a territory without a row, such as 0xFFFFFFFF, from reaching
    // ConstEulaGet.
    Account().loginByte =
        c.accepted && c.territory < EULA_TERRITORIES ? (u8)ConstEulaGet(c.territory)->count : 0;
    StartRoad();
    LogIn(u"demo@example", u"demo-password");
    // Waits for either outcome, so that the wrong one fails at the comparison below and not as a
    // timeout.
    ASSERT_TRUE(Pump([&] { return Notified(6) || Alive(CHILD_EULA); }));
    EXPECT_EQ(Alive(CHILD_EULA), c.shown);
    if (c.shown) {
        InContext([&] { EXPECT_FALSE(FrameIsShown(Child(CHILD_LOGIN))); });
        Press(CHILD_EULA, 2); // accept
        ASSERT_TRUE(Pump([&] { return Notified(6); }));
        ASSERT_TRUE(WaitPeerMessages(38, 1));
        // Message 38 reports the accepted version in one byte, hence the mask: a count of 258
        // would be expected as 2.
        EXPECT_EQ(PeerMessages(38)[0].fields[0].ints[0], ConstEulaGet(c.territory)->count & 0xFF);
        EXPECT_FALSE(Alive(CHILD_EULA));
    }
    ASSERT_TRUE(Notified(6));
    const GcLoginResult &login = s_notes.back().login;
    EXPECT_EQ(login.error, 0u);
    EXPECT_EQ(std::u16string(login.email), u"demo@example");
    EXPECT_EQ(0, memcmp(login.loginKey, Account().loginKey.data(), 16));
    // Once the login is handed over, the whole login frame stops taking input.
    InContext([&] { EXPECT_FALSE(FrameIsEnabled(m_frame)); });
}

// The last row shows that the territory decides before the version does: its login byte is 0, as
// in NotYetAccepted, yet 0xFFFFFFFF goes straight to notification 6.
INSTANTIATE_TEST_SUITE_P(Roads, ActRoadLicenceTest,
                         testing::Values(LicenceCase{"Accepted", HOME_TERRITORY, true, false},
                                         LicenceCase{"NotYetAccepted", HOME_TERRITORY, false, true},
                                         LicenceCase{"OtherTerritory", 0, false, true},
                                         LicenceCase{"NoTerritory", 0xFFFFFFFF, false, false}),
                         [](const testing::TestParamInfo<LicenceCase> &info) { return info.param.name; });

TEST_F(ActRoadTest, ADeclinedLicenceLogsOutAndReturnsToTheLoginDialog) {
    Account().loginByte = 0;
    StartRoad();
    LogIn(u"demo@example", u"demo-password");
    ASSERT_TRUE(Pump([&] { return Alive(CHILD_EULA); }));
    Press(CHILD_EULA, 3);
    // The logout has to travel to the peer and so is waited for. The dialogs are then checked as
    // they stand.
    ASSERT_TRUE(Pump([&] { return LoggedOut(); }));
    EXPECT_FALSE(Alive(CHILD_EULA));
    EXPECT_TRUE(LoginDialogIdle());
    EXPECT_FALSE(Notified(6));
}

// ---- Failed logins stay in the login dialog.
struct ErrorCase {
    const char *name;
    u32 error;            // the authentication server's refusal
    u32 errorChild;       // the dialog's error frame
    bool reenabledAtOnce; // the dialog takes input again without the error's dismissal
    // The client also ends the session with message 13. A row with false here makes no check on
    // logouts.
    bool logout;
};

class ActRoadErrorTest : public ActRoadTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ActRoadErrorTest, AFailedLoginShowsItsErrorInTheDialog) {
    const ErrorCase &c = GetParam();
    m_shared->m_config.loginErrors[u"demo@example"] = c.error;
    StartRoad();
    LogIn(u"demo@example", u"demo-password");
    u32 dialog = Child(CHILD_LOGIN);
    ASSERT_TRUE(Pump([&] {
        bool shown = false;
        InContext([&] { shown = FrameGetChild(dialog, c.errorChild) != 0; });
        return shown;
    }));
    InContext([&] {
        EXPECT_EQ(FrameIsEnabled(dialog), c.reenabledAtOnce);
        EXPECT_FALSE(FrameGetChild(dialog, 11)); // no network-wait box
    });
    if (c.logout) EXPECT_TRUE(Pump([&] { return LoggedOut(); }));
    EXPECT_FALSE(Notified(6));
}

// Errors 8 and 11 both open child 12 and leave the dialog disabled behind it, but only the row for
// 8 expects a logout. Error 3039 opens child 10 and leaves the dialog enabled.
INSTANTIATE_TEST_SUITE_P(Roads, ActRoadErrorTest,
                         testing::Values(ErrorCase{"LoggedOut", 8, 12, false, true},
                                         ErrorCase{"PseudoError", 3039, 10, true, false},
                                         ErrorCase{"Refused", 11, 12, false, false}),
                         [](const testing::TestParamInfo<ErrorCase> &info) { return info.param.name; });

// No login error is configured at the authentication peer, so the refusal comes from the portal's
// password check. It appears in the same child 12 as a server refusal.
TEST_F(ActRoadTest, AWrongPasswordIsRefusedByTheLoginServiceAndTheDialogStays) {
    StartRoad();
    LogIn(u"demo@example", u"wrong password");
    const u32 dialog = Child(CHILD_LOGIN);
    ASSERT_TRUE(Pump([&] {
        bool shown = false;
        InContext([&] { shown = FrameGetChild(dialog, 12) != 0; });
        return shown;
    }));
    EXPECT_FALSE(Notified(6));
}

TEST_F(ActRoadTest, ACancelledLoginReenablesTheDialogSilently) {
    // Error 1 is taken as a cancellation: the dialog becomes usable again and neither error frame,
    // 10 or 12, opens.
    m_shared->m_config.loginErrors[u"demo@example"] = 1;
    StartRoad();
    LogIn(u"demo@example", u"demo-password");
    ASSERT_TRUE(Pump([&] { return LoginDialogIdle(); }));
    InContext([&] {
        EXPECT_FALSE(FrameGetChild(Child(CHILD_LOGIN), 12));
        EXPECT_FALSE(FrameGetChild(Child(CHILD_LOGIN), 10));
    });
    EXPECT_FALSE(Notified(6));
}

// ---- E-mail validation comes before the licence; "continue" resumes with the licence.
TEST_F(ActRoadTest, AFailedEmailValidationComesFirstAndContinueResumesAtTheLicence) {
    // Three obstacles are set at once to test their order: the e-mail status, an unaccepted
    // licence and a matrix challenge. Continuing must reach the licence while the matrix card
    // still waits behind it.
    Account().emailStatus = NET_MAIL_VALIDATION_RETURNED;
    Account().loginByte = 0;
    Account().matrixCells = std::array<uint32_t, 3>{0, 8, 80};
    StartRoad();
    LogIn(u"demo@example", u"demo-password");
    ASSERT_TRUE(Pump([&] { return Alive(CHILD_VALIDATION) || Notified(6) || Alive(CHILD_EULA); }));
    ASSERT_TRUE(Alive(CHILD_VALIDATION));
    EXPECT_FALSE(Alive(CHILD_EULA));
    // Notification 8 is the dialog's "continue". The exchange of dialogs happens within this call,
    // so the checks below need no Pump.
    InContext([&] { FrameNotifyParent(Child(CHILD_VALIDATION), 8, 0, 0); });
    EXPECT_FALSE(Alive(CHILD_VALIDATION));
    EXPECT_TRUE(Alive(CHILD_EULA));
    EXPECT_FALSE(Alive(CHILD_MATRIX));
}

// ---- The matrix card.
TEST_F(ActRoadTest, TheMatrixCardAnswerEndsTheLoginOrCostsIt) {
    // These challenge values mark grid cells 11, 19 and 99 on the card, by the mapping that
    // actrules_test.cpp checks.
    Account().matrixCells = std::array<uint32_t, 3>{0, 8, 80};
    Account().matrixAnswer = u"123";
    // The wrong answer goes first because it leaves the login frame in use: the second pass logs
    // in again on the same frame and ends with the right answer.
    for (const wchar *answer : {u"999", u"123"}) {
        SCOPED_TRACE(answer[0] == u'1' ? "right answer" : "wrong answer");
        if (!m_frame) StartRoad();
        LogIn(u"demo@example", u"demo-password");
        ASSERT_TRUE(Pump([&] { return Alive(CHILD_MATRIX); }));
        InContext([&] { FrameNotifyParent(Child(CHILD_MATRIX), 7, 0, (unsigned_ptr)answer); });
        const bool right = answer[0] == '1';
        if (right) {
            ASSERT_TRUE(Pump([&] { return Notified(6); }));
            EXPECT_FALSE(Alive(CHILD_MATRIX));
            break;
        }
        // Child 7 is the error frame, and it hangs from the login frame itself, not from the
        // matrix dialog.
        ASSERT_TRUE(Pump([&] { return Alive(7); }));
        EXPECT_FALSE(Notified(6));
        // Dismissing the error costs the login.
        InContext([&] { FrameNotifyParent(Child(7), 6, 0, 0); });
        EXPECT_FALSE(Alive(CHILD_MATRIX));
        ASSERT_TRUE(Pump([&] { return LoggedOut(); }));
        EXPECT_TRUE(LoginDialogIdle());
    }
}

// ---- Secondary authentication.
TEST_F(ActRoadTest, TheSecondaryCodeLetsTheLoginGoOn) {
    // A code on the portal's account makes the login stop and ask for it. Edit 3 takes the code
    // and button 5 submits it; the login dialog stays hidden meanwhile.
    m_portalShared->m_accounts[0].secondaryCode = "424242";
    StartRoad();
    LogIn(u"demo@example", u"demo-password");
    ASSERT_TRUE(Pump([&] { return Alive(CHILD_SECONDARY); }));
    InContext([&] {
        EXPECT_FALSE(FrameIsShown(Child(CHILD_LOGIN)));
        const u32 dialog = Child(CHILD_SECONDARY);
        CtlEditSetText(FrameGetChild(dialog, 3), u"424242");
        FrameNotifyParent(FrameGetChild(dialog, 5), FRAME_NOTIFY_EX, 0, 0);
    });
    ASSERT_TRUE(Pump([&] { return Notified(6); }));
    EXPECT_FALSE(Alive(CHILD_SECONDARY));
}

// ---- A reply with error 14 asks for the password again without leaving the screen.
TEST_F(ActRoadTest, ErrorFourteenLogsInAgainInTheErrorFrame) {
    StartRoad();
    LogIn(u"demo@example", u"demo-password");
    ASSERT_TRUE(Pump([&] { return Notified(6); }));
    s_notes.clear();
    u32 box = 0;
    InContext([&] {
        ActRegister();
        GcLoginResult failed{};
        failed.error = 14;
        // Builds the error frame from a login event that carries error 14. For this error its
        // child 0 is a password dialog, which the class check below confirms before its children
        // are used.
        box = UiErrorShowFromEvent(m_parent, 30, GC_EVENT_LOGIN, &failed);
        const u32 auth = FrameGetChild(box, 0);
        ASSERT_TRUE(FrameHasClass(auth, ActDlgAuthProc));
        const u32 pages = FrameGetChild(FrameGetChild(auth, 1), 0);
        const u32 page = CtlPageGetPageFrame(pages, CtlPageGetCurrent(pages));
        // The account is the logged-in one, and fixed.
        wchar account[64];
        CtlEditGetText(FrameGetChild(page, 1), 64, account);
        EXPECT_EQ(std::u16string(account), u"demo@example");
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 1)));
        CtlEditSetText(FrameGetChild(page, 4), u"demo-password");
        FrameNotifyParent(FrameGetChild(auth, 2), FRAME_NOTIFY_EX, 0, 0);
    });
    // The error frame answers 7: logged in again.
    ASSERT_TRUE(Pump([&] { return Notified(7); }));
    // One message 56 from the first login and one from the second: the error frame really logged
    // in again with the server.
    EXPECT_EQ(PeerMessages(56).size(), 2u);
    // ActRegister was called by this test alone, and TearDown does not clear this seam, so it is
    // undone here.
    InContext([] { g_uiAccountSeam.Register(nullptr); });
}

TEST_F(ActRoadTest, TheRememberedAccountAndTheCharacterName) {
    InContext([] {
        PrefSetFlag(45, 1);
        // The old name is planted so that the empty string found later proves the login cleared
        // it. With flag 45 set, string 0 must then hold the account.
        PrefSetString(2, u"Old Name");
    });
    StartRoad();
    LogIn(u"demo@example", u"demo-password");
    ASSERT_TRUE(Pump([&] { return Notified(6); }));
    InContext([] {
        EXPECT_EQ(std::u16string(PrefGetString(0)), u"demo@example");
        EXPECT_EQ(std::u16string(PrefGetString(2)), u"");
        PrefSetFlag(45, 0);
    });
}

// ---- Account creation against tnpeer_auth, then a login of the new account through tnpeer_portal.
class ActCreateRoadTest : public ActRoadTest {
protected:
    void SetUp() override {
        ActRoadTest::SetUp();
        m_accounts = m_dir.File("accounts");
        // Both peers use one accounts file, so an account created at the authentication peer can
        // afterwards log in through the portal.
        m_shared->m_config.accountsFile = m_accounts;
        m_portalShared->m_accountsFile = m_accounts;
    }
    // The creation screen beside the login frame, on its e-mail step with the entries typed.
    void OpenAndFill(const wchar *email, const wchar *password) {
        InContext([&] {
            m_create = FrameCreate(m_parent, 0, 1, ActCreateProc, nullptr, nullptr);
            // Two notifications 6 lead to the e-mail step: first from child 3 of frame 8, then
            // from button 10. Only then is the entry panel expected as child 4.
            FrameNotifyParent(FrameGetChild(FrameGetChild(m_create, 8), 3), 6, 0, 0);
            FrameNotifyParent(FrameGetChild(m_create, 10), 6, 0, 0);
            const u32 panel = FrameGetChild(m_create, 4);
            ASSERT_TRUE(panel);
            for (auto [code, text] : {std::pair<u32, const wchar *>{4, email}, {6, email}, {8, password}, {10, password}}) {
                const u32 edit = FrameGetChild(panel, code);
                CtlEditSetText(edit, text);
                FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
            }
            ASSERT_TRUE(FrameIsEnabled(FrameGetChild(m_create, 7)));
            FrameNotifyParent(FrameGetChild(m_create, 7), 6, 0, 0);
            EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_create, 7)));
            EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_create, 4)));
            EXPECT_TRUE(FrameGetChild(m_create, 15)); // the network-wait box
        });
    }
    // Returns the child's id, or 0 if it is absent or already being destroyed.
    u32 CreateChild(u32 code) {
        u32 child = 0;
        InContext([&] { child = FrameGetChild(m_create, code); });
        return child && FrameIsValid(child) && !FrameIsDestroying(child) ? child : 0;
    }
    void Dismiss(u32 code) {
        InContext([&] { FrameNotifyParent(FrameGetChild(m_create, code), 6, 0, 0); });
    }
    // The reverse of the state OpenAndFill leaves: no wait box 15, and both the button 7 and the
    // panel 4 enabled.
    bool StepEnabledAgain() {
        bool enabled = false;
        InContext([&] {
            enabled = !FrameGetChild(m_create, 15) && FrameIsEnabled(FrameGetChild(m_create, 7)) &&
                      FrameIsEnabled(FrameGetChild(m_create, 4));
        });
        return enabled;
    }

    std::string m_accounts;
    u32 m_create = 0;
};

TEST_F(ActCreateRoadTest, ACreatedAccountIsAcknowledgedFinishesAndLogsInAtOnce) {
    StartRoad();
    OpenAndFill(u"new.player@example.com", u"fresh-password");
    ASSERT_TRUE(Pump([&] { return CreateChild(18) != 0; }));
    EXPECT_FALSE(CreateChild(15));
    EXPECT_FALSE(Notified(6));
    Dismiss(18);
    // Dismissing the acknowledgement, child 18, finishes the screen with notification 6 and a
    // logout, so the new account has to log in on its own below.
    ASSERT_TRUE(Pump([&] { return Notified(6) && LoggedOut(); }));
    InContext([&] {
        if (FrameIsValid(m_create)) FrameDestroy(m_create);
    });
    // The creation screen has already left a 6 in the log; without this the wait after the licence
    // would end at once.
    s_notes.clear();
    LogIn(u"new.player@example.com", u"fresh-password");
    // A new account has accepted no licence yet.
    ASSERT_TRUE(Pump([&] { return Alive(CHILD_EULA); }));
    Press(CHILD_EULA, 2);
    ASSERT_TRUE(Pump([&] { return Notified(6); }));
    const GcLoginResult &login = s_notes.back().login;
    EXPECT_EQ(login.error, 0u);
    EXPECT_EQ(std::u16string(login.email), u"new.player@example.com");
}

TEST_F(ActCreateRoadTest, AServerErrorShowsTheEventsErrorAndReturnsToTheStepEnabled) {
    // The account is copied before the list grows, since Account() refers into that list.
    tnpeer::AuthAccount taken = Account();
    taken.email = u"taken@example.com";
    m_shared->m_accounts.push_back(taken);
    StartRoad();
    OpenAndFill(u"taken@example.com", u"fresh-password");
    ASSERT_TRUE(Pump([&] { return CreateChild(17) != 0; }));
    EXPECT_FALSE(CreateChild(18));
    // While the error, child 17, is open the step stays disabled; dismissing it is what enables
    // the step again.
    EXPECT_FALSE(StepEnabledAgain());
    Dismiss(17);
    EXPECT_TRUE(StepEnabledAgain());
    EXPECT_FALSE(Notified(6));
}

TEST_F(ActCreateRoadTest, CancellingTheWaitReenablesTheStep) {
    m_shared->m_config.replaceWith[57] = {}; // the server keeps the request
    StartRoad();
    OpenAndFill(u"new.player@example.com", u"fresh-password");
    // The request must have reached the peer before the cancel; with no reply configured, the wait
    // box stays open until then. Notification 7 from the box is the cancel.
    ASSERT_TRUE(WaitPeerMessages(57, 1));
    InContext([&] { FrameNotifyParent(FrameGetChild(m_create, 15), 7, 0, 0); });
    ASSERT_TRUE(Pump([&] { return StepEnabledAgain(); }));
    EXPECT_FALSE(CreateChild(17));
    EXPECT_FALSE(CreateChild(18));
    EXPECT_FALSE(Notified(6));
}

} // namespace

} // namespace actroad_test
