// A Korean X input method on a virtual display of the test's own: Xvfb, a Korean UTF-8 locale built into
// a temporary folder, and uim-xim with its byeoru engine registered on the display. Everything is put
// back (environment, processes, folder) when the session ends.
#pragma once

#include "tests/base/os/xvfb.h"

#ifdef TN_HAVE_X11
#include <X11/Xlib.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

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

class KoreanXimSession {
public:
    enum Result { READY, SKIP, FAIL };
    // SKIP (the reason printed) when a tool, the locale source or the display is missing.
    Result Start(std::string *why) {
#ifndef TN_HAVE_X11
        *why = "built without libX11: windows are headless";
        return SKIP;
#else
        if (access("/usr/share/i18n/locales/ko_KR", R_OK) != 0)
            return Skip(why, "the Korean locale's source (package locales) is not installed");
        for (const char *tool : {"uim-xim", "localedef"}) {
            if (!InPath(tool)) return Skip(why, std::string(tool) + " is not installed (packages uim-xim, uim-byeoru)");
        }
        if (access("/usr/share/uim/byeoru.scm", R_OK) != 0)
            return Skip(why, "the Korean engine of uim (package uim-byeoru) is not installed");
        char folderTemplate[] = "/tmp/tn-ime-x11-XXXXXX";
        if (!mkdtemp(folderTemplate)) return Fail(why, "no temporary folder");
        m_folder.path = folderTemplate;
        // A Korean UTF-8 locale of the test's own, so that the machine's locales stay as they are.
        const std::string &folder = m_folder.path;
        const std::string locale = folder + "/ko_KR.UTF-8";
        const char *localedef[] = {"localedef", "-i", "ko_KR", "-f", "UTF-8", locale.c_str(), nullptr};
        if (RunTool(localedef) > 1 || access((locale + "/LC_CTYPE").c_str(), R_OK) != 0)
            return Skip(why, "localedef could not build the Korean locale");
        if (!StartDisplayOrExplain(&m_display, {"Xvfb", "xdotool"}, why)) return SKIP;
        m_environment.Set("LOCPATH", folder);
        m_environment.Set("LC_ALL", "ko_KR.UTF-8");
        m_environment.Set("XMODIFIERS", "@im=uim");
        // The input method server keeps its settings and sockets under the test's folder.
        m_environment.Set("HOME", folder);
        m_environment.Set("XDG_RUNTIME_DIR", folder);
        m_environment.Set("XDG_CONFIG_HOME", folder);
        const char *serverArgv[] = {"uim-xim", "--engine=byeoru", nullptr};
        if (!m_server.Spawn(serverArgv)) return Fail(why, "uim-xim did not start");
        if (!WaitForImServer("uim", 15000)) return Fail(why, "uim-xim did not register on the display");
        return READY;
#endif
    }
private:
    static Result Skip(std::string *why, const std::string &reason) {
        *why = reason;
        printf("skipped: %s\n", reason.c_str());
        return SKIP;
    }
    static Result Fail(std::string *why, const std::string &reason) {
        *why = reason;
        return FAIL;
    }

    struct Folder {
        std::string path;
        ~Folder() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    };

    // Torn down in reverse: the server, the environment, the display, then the folder.
    Folder m_folder;
    VirtualDisplay m_display;
    EnvironmentGuard m_environment;
    Child m_server;
};

} // namespace
