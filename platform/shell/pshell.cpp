#include "platform/shell/pshell.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

std::mutex s_lock;
std::string s_roots[PS_FOLDERS];
std::string s_opener;
PsOpenRecorder s_recorder;
void *s_recorderParam;

std::string Home() {
    const char *env = getenv("HOME");
    if (env && env[0] == '/') return env;
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    return "";
}

// "$HOME/..." or an absolute path; empty otherwise.
std::string ExpandUserDir(const std::string &value, const std::string &home) {
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
        return home.empty() ? "" : home + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
    return "";
}

// An XDG user folder: the environment, else user-dirs.dirs, else the fallback below the home folder.
std::string UserDir(const char *key, const char *fallback) {
    std::string home = Home();
    if (const char *env = getenv(key); env && *env) {
        std::string dir = ExpandUserDir(env, home);
        if (!dir.empty()) return dir;
    }
    const char *config = getenv("XDG_CONFIG_HOME");
    std::string file = config && config[0] == '/' ? std::string(config) + "/user-dirs.dirs"
                       : home.empty()             ? ""
                                                  : home + "/.config/user-dirs.dirs";
    if (!file.empty()) {
        if (FILE *f = fopen(file.c_str(), "re")) {
            char line[4096];
            std::string prefix = std::string(key) + "=\"";
            std::string found;
            while (fgets(line, sizeof(line), f)) {
                const char *p = line;
                while (*p == ' ' || *p == '\t') ++p;
                if (strncmp(p, prefix.c_str(), prefix.size())) continue;
                p += prefix.size();
                const char *close = strchr(p, '"');
                if (close) found = ExpandUserDir(std::string(p, (size_t)(close - p)), home);
            }
            fclose(f);
            if (!found.empty()) return found;
        }
    }
    return home.empty() ? "" : home + "/" + fallback;
}

std::string DefaultRoot(u32 folder) {
    switch (folder) {
    case PS_FOLDER_COMMON_PROGRAMS: return "/usr/share/applications";
    case PS_FOLDER_PROGRAMS: {
        const char *data = getenv("XDG_DATA_HOME");
        if (data && data[0] == '/') return std::string(data) + "/applications";
        std::string home = Home();
        return home.empty() ? "" : home + "/.local/share/applications";
    }
    case PS_FOLDER_DESKTOP: return UserDir("XDG_DESKTOP_DIR", "Desktop");
    case PS_FOLDER_PROGRAM_FILES: return "/opt";
    case PS_FOLDER_PERSONAL: return UserDir("XDG_DOCUMENTS_DIR", "Documents");
    default: return "";
    }
}

bool MakeDirs(const std::string &path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A value of a desktop entry: one line, no control characters.
std::string EntryValue(const char *text) {
    std::string out;
    for (const char *p = text ? text : ""; *p; ++p) out.push_back((u8)*p < 0x20 || *p == 0x7F ? ' ' : *p);
    return out;
}

// One argument of an Exec line: quoted, with the characters the format reserves escaped; '%' is doubled
// so that no field code is expanded.
std::string ExecArgument(const std::string &arg) {
    std::string out = "\"";
    for (char c : arg) {
        if ((u8)c < 0x20 || c == 0x7F) continue;
        // The quoting escape is itself written through the string escape of the file format: a quote
        // becomes \\" in the file and a backslash four backslashes.
        if (c == '"' || c == '`' || c == '$') out += "\\\\";
        if (c == '\\') {
            out += "\\\\\\\\";
            continue;
        }
        if (c == '%') out.push_back('%');
        out.push_back(c);
    }
    return out + "\"";
}

// Written whole under a temporary name and renamed into place; mode 0644.
bool WriteFileAtomically(const char *path, const std::string &text) {
    if (!path || !*path) return false;
    std::string temp = std::string(path) + ".tmp-" + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0644) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += (size_t)n;
    }
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path) != 0) ok = false;
    if (!ok) unlink(temp.c_str());
    return ok;
}

} // namespace

bool PsGetFolderPlace(u32 folder, char *dst, u32 bytes) {
    if (!dst || !bytes) return false;
    dst[0] = 0;
    if (folder >= PS_FOLDERS) return false;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        path = s_roots[folder].empty() ? DefaultRoot(folder) : s_roots[folder];
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || path[0] != '/' || path.size() >= bytes) return false;
    memcpy(dst, path.c_str(), path.size() + 1);
    return true;
}

bool PsGetFolderPath(u32 folder, bool create, char *dst, u32 bytes) {
    if (!PsGetFolderPlace(folder, dst, bytes)) return false;
    std::string path = dst;
    dst[0] = 0;
    struct stat st;
    if (create ? !MakeDirs(path) : stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    memcpy(dst, path.c_str(), path.size() + 1);
    return true;
}

void PsSetFolderRoot(u32 folder, const char *path) {
    if (folder >= PS_FOLDERS) return;
    std::lock_guard<std::mutex> lock(s_lock);
    s_roots[folder] = path ? path : "";
}

bool PsWriteShortcut(const char *path, const char *name, const char *target, const char *arguments) {
    if (!target || !*target) return false;
    std::string exec = ExecArgument(target);
    // The arguments are blank-separated words; each becomes one quoted argument.
    std::string word;
    for (const char *p = arguments ? arguments : "";; ++p) {
        if (*p && *p != ' ' && *p != '\t') {
            word.push_back(*p);
            continue;
        }
        if (!word.empty()) exec += " " + ExecArgument(word);
        word.clear();
        if (!*p) break;
    }
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + EntryValue(name) +
                       "\nExec=" + exec + "\nTerminal=false\nCategories=Game;\n";
    return WriteFileAtomically(path, text);
}

bool PsWriteUrlShortcut(const char *path, const char *name, const char *url) {
    if (!PsIsWebAddress(url)) return false;
    std::string text = "[Desktop Entry]\nType=Link\nVersion=1.0\nName=" + EntryValue(name) +
                       "\nURL=" + EntryValue(url) + "\n";
    return WriteFileAtomically(path, text);
}

void PsNotifyFolderChanged(const char *) {}

bool PsIsWebAddress(const char *url) {
    if (!url) return false;
    size_t scheme = strncasecmp(url, "http://", 7) == 0 ? 7 : strncasecmp(url, "https://", 8) == 0 ? 8 : 0;
    if (!scheme) return false;
    // A host must follow.
    if (!url[scheme] || url[scheme] == '/' || url[scheme] == '?' || url[scheme] == '#') return false;
    for (const char *p = url; *p; ++p) {
        if ((u8)*p <= 0x20 || *p == 0x7F) return false;
    }
    return true;
}

static bool OpenWithOpener(const char *url) {
    std::string opener;
    PsOpenRecorder recorder;
    void *param;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        opener = s_opener.empty() ? "xdg-open" : s_opener;
        recorder = s_recorder;
        param = s_recorderParam;
    }
    if (recorder) {
        recorder(url, param);
        return true;
    }
    char *argv[] = {opener.data(), const_cast<char *>(url), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // Nothing waits for the browser; a thread of its own collects the opener when it ends.
    std::thread([pid]() {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool PsOpenUrl(const char *url) {
    if (!PsIsWebAddress(url)) return false;
    return OpenWithOpener(url);
}

bool PsOpenFile(const char *path) {
    if (!path || path[0] != '/') return false;
    for (const char *p = path; *p; ++p) {
        if ((u8)*p < 0x20 || *p == 0x7F) return false;
    }
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return OpenWithOpener(path);
}

u32 PsRemoveGameExplorerEntry(const char *) {
    return PS_NOT_FOUND;
}

void PsTestSetOpener(const char *program) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_opener = program ? program : "";
}

void PsTestSetOpenRecorder(PsOpenRecorder recorder, void *param) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_recorder = recorder;
    s_recorderParam = param;
}
