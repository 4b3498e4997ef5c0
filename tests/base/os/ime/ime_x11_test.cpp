// The desktop's X input method on a virtual display of the test's own (Xvfb): a Korean input method
// server (uim-xim with its byeoru engine) composes what xdotool types, and the composition and the
// committed syllable reach the input layer as input-method records.
#include "base/core/heap.h"
#include "base/os/ime/ime.h"
#include "platform/ime/pimtest.h"
#include "platform/window/pwtest.h"
#include "tests/base/os/xvfb.h"

#include <gtest/gtest.h>

#ifdef TN_HAVE_X11
#include <X11/Xlib.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

namespace ime_x11_test {

namespace {

// Sets environment variables for the test's lifetime and puts the old values back.
class EnvironmentGuard {
public:
    void Set(const char *name, const std::string &value) {
        const char *old = getenv(name);
        m_saved.push_back({name, old ? old : "", old != nullptr});
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentGuard() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had) {
                setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                unsetenv(it->name.c_str());
            }
        }
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> m_saved;
};

// A child process that is ended (by its id) when the test ends.
class Child {
public:
    bool Spawn(const char *const *argv) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawnp(&m_pid, argv[0], &actions, nullptr, (char *const *)argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) m_pid = 0;
        return rc == 0;
    }
    ~Child() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status;
            waitpid(m_pid, &status, 0);
        }
    }

private:
    pid_t m_pid = 0;
};

#ifdef TN_HAVE_X11
// Waits, on the display's own events, until an input method server owns its selection "@server=NAME".
bool WaitForImServer(const char *name, i32 timeoutMs) {
    Display *display = XOpenDisplay(nullptr);
    if (!display) return false;
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, PropertyChangeMask);
    Atom selection = XInternAtom(display, (std::string("@server=") + name).c_str(), False);
    bool found = false;
    for (i32 waited = 0; !found && waited < timeoutMs; waited += 100) {
        XSync(display, False);
        found = XGetSelectionOwner(display, selection) != None;
        if (found) break;
        // The server announces itself by changing the root window's XIM_SERVERS property.
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 100);
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
        }
    }
    XCloseDisplay(display);
    return found;
}
#endif

struct Composition {
    std::vector<u32> head;
    std::u16string text;
};

TEST(ImeX11, AKoreanInputMethodComposesASyllableIntoTheInputLayer) {
#ifndef TN_HAVE_X11
    GTEST_SKIP() << "built without libX11: windows are headless";
#else
    const char *localeSource = "/usr/share/i18n/locales/ko_KR";
    if (access(localeSource, R_OK) != 0) {
        printf("skipped: the Korean locale's source (package locales) is not installed\n");
        GTEST_SKIP() << "no Korean locale source";
    }
    for (const char *tool : {"uim-xim", "localedef"}) {
        if (!InPath(tool)) {
            printf("skipped: %s is not installed (packages uim-xim, uim-byeoru)\n", tool);
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    if (access("/usr/share/uim/byeoru.scm", R_OK) != 0) {
        printf("skipped: the Korean engine of uim (package uim-byeoru) is not installed\n");
        GTEST_SKIP() << "uim-byeoru is not installed";
    }
    char folderTemplate[] = "/tmp/tn-ime-x11-XXXXXX";
    ASSERT_TRUE(mkdtemp(folderTemplate));
    std::string folder = folderTemplate;
    struct Cleanup {
        std::string m_path;
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove_all(m_path, ec);
        }
    } cleanup{folder};

    // A Korean UTF-8 locale of the test's own, so that the machine's locales stay as they are.
    std::string locale = folder + "/ko_KR.UTF-8";
    const char *localedef[] = {"localedef", "-i", "ko_KR", "-f", "UTF-8", locale.c_str(), nullptr};
    if (RunTool(localedef) > 1 || access((locale + "/LC_CTYPE").c_str(), R_OK) != 0) {
        printf("skipped: localedef could not build the Korean locale\n");
        GTEST_SKIP() << "no Korean locale";
    }

    VirtualDisplay display;
    std::string why;
    if (!StartDisplayOrExplain(&display, {"Xvfb", "xdotool"}, &why)) GTEST_SKIP() << why;

    EnvironmentGuard environment;
    environment.Set("LOCPATH", folder);
    environment.Set("LC_ALL", "ko_KR.UTF-8");
    environment.Set("XMODIFIERS", "@im=uim");
    // The input method server keeps its settings and sockets under the test's folder.
    environment.Set("HOME", folder);
    environment.Set("XDG_RUNTIME_DIR", folder);
    environment.Set("XDG_CONFIG_HOME", folder);
    Child server;
    const char *serverArgv[] = {"uim-xim", "--engine=byeoru", nullptr};
    ASSERT_TRUE(server.Spawn(serverArgv));
    ASSERT_TRUE(WaitForImServer("uim", 15000)) << "uim-xim did not register on the display";

    PwTestReset();
    ASSERT_TRUE(PwTestResetBackend());
    PimTestReset();
    PwClass windowClass{"TnImeX11Game", OsInputGameWindowProc, 0, 0};
    PwRegisterClass(&windowClass);
    PwWindow window = PwCreateWindow("TnImeX11Game", "tn-ime-x11-test", PW_STYLE_VISIBLE | PW_STYLE_POPUP, 20,
                                     20, 200, 100, nullptr);
    ASSERT_TRUE(window);
    ASSERT_TRUE(PwTestIsX11());
    ASSERT_TRUE(PwTestWaitShown(window, 10000));

    ImeInit();
    ImeAttachWindow(window);
    ImeEnable(window);
    EXPECT_EQ(PwImeLanguage(), 0x0412u);

    // Pumps the window and the input layer until done says so; false when that does not happen.
    auto pumpUntil = [](auto done) {
        for (int i = 0; i < 200; ++i) {
            PwWaitMessage(100);
            int quit;
            while (OsInputPumpWindows(&quit)) {
            }
            OsInputMsg msg;
            bool finished = false;
            while (OsInputGetNext(&msg)) {
                finished |= done(msg);
                if (msg.data) MemFree(msg.data);
            }
            if (finished) return true;
        }
        return false;
    };
    auto compositionOf = [](const OsInputMsg &msg, Composition *c) {
        if (msg.type != OS_INPUT_IME_COMPOSITION || !msg.data) return false;
        ImeCompositionHeader h;
        memcpy(&h, msg.data, sizeof(h));
        c->head.assign((const u32 *)msg.data, (const u32 *)msg.data + 8);
        c->text.assign((const char16_t *)((const u8 *)msg.data + sizeof(h)), h.textBytes / 2);
        return true;
    };

    // Shift+Space turns the Korean mode on; g and k are the jamo of 하 on the two-set layout. The
    // syllable stays composed until the next key, so the composition the input layer reports is the last
    // one.
    // Attaching the input method tells the window its language first.
    EXPECT_TRUE(pumpUntil([](const OsInputMsg &msg) {
        return msg.type == OS_INPUT_IME_STATE && msg.flag == IME_LANG_KOR;
    })) << "no status record with the Korean language";
    EXPECT_EQ(ImeGetLanguage(), IME_LANG_KOR);

    Composition composed;
    const char *compose[] = {"xdotool", "key", "shift+space", "g", "k", nullptr};
    ASSERT_EQ(RunTool(compose), 0);
    EXPECT_TRUE(pumpUntil([&](const OsInputMsg &msg) {
        Composition c;
        if (!compositionOf(msg, &c) || c.text != std::u16string(u"하") + u'\0') return false;
        composed = c;
        return true;
    })) << "the composed syllable did not reach the input layer";
    // start 0, end 1, cursor 1, composing, single character, no clauses, 4 text bytes, no clause bytes
    EXPECT_EQ(composed.head, (std::vector<u32>{0, 1, 1, 1, 1, 0, 4, 0}));

    // Space commits it: the syllable is the edit text and nothing is composed any more.
    const char *commit[] = {"xdotool", "key", "space", nullptr};
    ASSERT_EQ(RunTool(commit), 0);
    Composition result;
    EXPECT_TRUE(pumpUntil([&](const OsInputMsg &msg) {
        Composition c;
        if (!compositionOf(msg, &c) || c.head[3] != 0) return false;
        result = c;
        return true;
    })) << "the committed syllable did not reach the input layer";
    EXPECT_EQ(result.text, std::u16string(u"하") + u'\0');
    EXPECT_EQ(result.head[0], 1u);
    EXPECT_EQ(result.head[1], 1u);

    ImeDisable(window);
    ImeShutdown(window);
    PwDestroyWindow(window);
    int quit;
    while (OsInputPumpWindows(&quit)) {
    }
    OsInputMsg msg;
    while (OsInputGetNext(&msg)) {
        if (msg.data) MemFree(msg.data);
    }
    EXPECT_TRUE(PwTestResetBackend());
    PwTestReset();
    PimTestReset();
#endif
}

} // namespace

} // namespace ime_x11_test
