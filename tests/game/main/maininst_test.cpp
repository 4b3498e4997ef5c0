/*
 * These tests pin down when the installation check lets a start go on (1) or ends it (0), and when
 * it puts the question to the chooser window. Each test registers a place or leaves it out, sets
 * the path the program claims to run from, scripts the chooser's answer and calls MainInstCheck.
 * The recorded hook calls then show whether the chooser was asked and with which arguments.
 */
#include "game/main/maininst.h"

#include "base/os/install/install.h"
#include "base/os/osreg.h"
#include "tests/game/main/maintestutil.h"

#include <sys/stat.h>

namespace maininst_test {

namespace {

class MainInstTest : public MainTest {
protected:
    void SetUp() override {
        MainTest::SetUp();
        MainCliInitInstall();
        // The lambda captures nothing, so it can only reach a static list; that list outlives a
        // test and is emptied for the next one.
        InSetMessageProc([](const char *text, const char *, void *) { s_messages.push_back(text); }, nullptr);
        s_messages.clear();
        // Only the folders are made. No program file exists at either path, which the
        // run-the-registered-copy case below depends on.
        ASSERT_EQ(mkdir(m_dir.File("registered").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(m_dir.File("elsewhere").c_str(), 0755), 0);
        m_registered = m_dir.File("registered/tarnhollow");
        m_elsewhere = m_dir.File("elsewhere/tarnhollow");
    }
    void RunFrom(const std::string &path) { InSetRunningProgramPath(MainWide(path).c_str()); }
    bool Registered() {
        OsRegKey key = OsRegOpenKey(OS_REG_USER, REG_FOLDER, OS_REG_READ);
        if (key) OsRegCloseKey(key);
        return key != nullptr;
    }

    static inline std::vector<std::string> s_messages;
    std::string m_registered, m_elsewhere;
};

TEST_F(MainInstTest, NotRegisteredDecidesNothing) {
    RunFrom(m_elsewhere);
    EXPECT_EQ(MainInstCheck(0), 1u);
    EXPECT_EQ(MainInstIsLocationValid(), 0u);
    EXPECT_TRUE(MainHookRecorder::Take().empty());
}

TEST_F(MainInstTest, StartedFromTheRegisteredPlaceOrBesideTheArchive) {
    Register(m_registered);
    RunFrom(m_registered);
    EXPECT_EQ(MainInstCheck(0), 1u);
    EXPECT_EQ(MainInstIsLocationValid(), 1u);

    // The second scenario runs in the same test, so the first one's result is reset before the
    // check runs again.
    MainInstTestReset();
    WriteFile(m_dir.File("elsewhere/Tn.dat"));
    RunFrom(m_elsewhere);
    EXPECT_EQ(MainInstCheck(0), 1u);
    EXPECT_EQ(MainInstIsLocationValid(), 1u);
    EXPECT_TRUE(MainHookRecorder::Take().empty());
}

TEST_F(MainInstTest, ElsewhereWithoutTheArchiveTheChooserDecides) {
    Register(m_registered);
    RunFrom(m_elsewhere);
    // The last number repeats the argument given to MainInstCheck, 1 here; the middle one is 1
    // only under -uninstall.
    std::string splash = "DownloadRunSplash(" + m_registered + ",0,1)";

    // Reinstall at the registered place: go on, the location is not valid.
    MainHookRecorder::answers.downloadRunSplash = 1;
    EXPECT_EQ(MainInstCheck(1), 1u);
    EXPECT_EQ(MainInstIsLocationValid(), 0u);
    EXPECT_EQ(MainHookRecorder::Take(), std::vector<std::string>{splash});

    // The window was closed.
    MainHookRecorder::answers.downloadRunSplash = 3;
    EXPECT_EQ(MainInstCheck(1), 0u);
    EXPECT_EQ(MainHookRecorder::Take(), std::vector<std::string>{splash});

    // Run the registered copy, which is not there: go on from here.
    MainHookRecorder::answers.downloadRunSplash = 0;
    EXPECT_EQ(MainInstCheck(1), 1u);
    EXPECT_EQ(MainHookRecorder::Take(), std::vector<std::string>{splash});
    EXPECT_TRUE(Registered());
}

TEST_F(MainInstTest, UninstallAlwaysAsksTheChooserWhichUninstalls) {
    Register(m_registered);
    RunFrom(m_registered);
    // Started from the registered place the check would pass without a question, as shown above;
    // the flag alone brings up the chooser.
    ParamTestParse(u"-uninstall");
    MainHookRecorder::answers.downloadRunSplash = 2;
    EXPECT_EQ(MainInstCheck(0), 0u);
    EXPECT_EQ(MainHookRecorder::Take(),
              std::vector<std::string>{"DownloadRunSplash(" + m_registered + ",1,0)"});
    EXPECT_FALSE(Registered());
    EXPECT_EQ(s_messages, std::vector<std::string>{"Uninstall Successful"});
}

TEST_F(MainInstTest, WithoutMachineRightsTheStartStopsWithoutAsking) {
    Register(m_registered);
    RunFrom(m_elsewhere);
    // Choice 0 would be pointless here: the check ends before the chooser is called.
    InSetCanWriteMachineSettings(false);
    EXPECT_EQ(MainInstCheck(0), 0u);
    EXPECT_TRUE(MainHookRecorder::Take().empty());
    // Not needed, the rights do not matter.
    RunFrom(m_registered);
    EXPECT_EQ(MainInstCheck(0), 1u);
}

TEST_F(MainInstTest, AnUpdateImageDecidesNothing) {
    Register(m_registered);
    // The .tmp ending outranks both the foreign folder and -uninstall, each of which would
    // otherwise bring up the chooser.
    RunFrom(m_elsewhere + ".tmp");
    ParamTestParse(u"-uninstall");
    EXPECT_EQ(MainInstCheck(0), 1u);
    EXPECT_EQ(MainInstIsLocationValid(), 0u);
    EXPECT_TRUE(MainHookRecorder::Take().empty());
}

TEST_F(MainInstTest, AnUnknownChoiceIsAnInternalError) {
    Register(m_registered);
    RunFrom(m_elsewhere);
    // The choices 0 to 3 are handled; 4 is the first value past them.
    MainHookRecorder::answers.downloadRunSplash = 4;
    TestExpectAssertion([] { MainInstCheck(0); }, "No valid case for switch variable 'inst'");
}

} // namespace

} // namespace maininst_test
