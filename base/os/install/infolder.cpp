/*
 * Picks and checks the folder a program is installed into. InFolderGetInstallDir proposes a
 * folder, InFolderBrowseDialog lets the user change it, and InFolderValidate decides whether a
 * chosen one will do. Proposals built on a system folder and the user's choice are tested by
 * IInFolderPrepare, which really creates the folder and puts a file in it, and reports the topmost
 * folder that was missing. Its callers then hand that to IInRemoveDirsUpTo, so a check leaves no
 * new folders behind. The dialog draws its own controls and stays open until a folder passes or
 * the user gives up.
 */
#include "base/os/install/infolder.h"

#include "base/core/assert.h"
#include "base/os/install/install.h"
#include "base/os/osansi.h"
#include "base/os/ospath.h"
#include "base/os/osreg.h"
#include "base/os/oswindow.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Null means the real disk is asked, see FreeBytes.
InFreeSpaceProc s_freeSpaceProc;
bool s_forceWindow;
InFolderDialogTestProc s_dialogTestProc;
void *s_dialogTestParam;

constexpr u32 BYTES_PER_MB = 1000000;
// A program running under one of these names is the installer, so its own folder is not taken as
// the install folder.
const wchar *const SETUP_NAMES[] = {u"TnSetup", u"TnSetupFull"};

const OsWindowColor BLACK{0, 0, 0}, WHITE{255, 255, 255}, GREY{128, 128, 128}, FACE{212, 208, 200},
    SELECTED{51, 153, 255};

// Dialog units to pixels for the 8-point dialog face.
i32 DluX(i32 d) {
    // Integer division rounds down: the dialog width of 313 units gives 2191 / 4 = 547 pixels.
    return d * 7 / 4;
}
i32 DluY(i32 d) {
    return d * 13 / 8;
}

// Drops each '&' and cuts the text to bytes - 1 characters; bytes must be at least 1 because the
// terminator is written in any case.
void StripMnemonic(const char *text, char *out, u32 bytes) {
    u32 n = 0;
    for (; *text && n + 1 < bytes; ++text) {
        if (*text != '&') out[n++] = *text;
    }
    out[n] = 0;
}

bool Inside(const PwRect &r, i32 x, i32 y) {
    // Right and bottom edges are outside, so a click on the border of two list rows belongs to one
    // row only.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

u64 FreeBytes(const wchar *path) {
    return s_freeSpaceProc ? s_freeSpaceProc(path) : OsGetDiskFreeSpace(path);
}

// The folder dialog: the location field, the folders below the folder being looked at, OK and Cancel.
class FolderDialog : public OsWindowOwner, public InDialogTextTarget {
public:
    // The buffer supplies the proposal and is written again only by Ok, so cancelling leaves it as
    // it was.
    FolderDialog(u32 chars, wchar *buffer) : m_chars(chars), m_buffer(buffer) {
        StrCopy(m_edit, buffer, MAX_PATH);
        StrCopy(m_start, buffer, MAX_PATH);
    }

    // Returns 1 for OK, 0 for cancel and -1 when no window could be made. Window and font must
    // exist before ShowFolder, which paints.
    int Run() {
        char title[256];
        StripMnemonic(InStrGet(IN_STR_DIALOG_TITLE), title, sizeof(title));
        m_window = OsWindowCreate(this, title, (u32)DluX(313), (u32)DluY(178), 1);
        if (!m_window) return -1;
        OsWindowCenter(m_window);
        m_font = OsWindowAddFont(m_window, -12, 0, 0);
        // The two arrays run in parallel and share one count, so they must stay the same length.
        static const u8 ids[] = {0, 1, 2, 101, 102}, strings[] = {3, 6, 7, 1, 2};
        InStrSetDialogText(this, arrsize(ids), ids, strings);
        ShowFolder(StartFolder());
        // Runs before the loop, so a test can drive the window and even settle the result before
        // any message is waited for.
        if (s_dialogTestProc) s_dialogTestProc(m_window, s_dialogTestParam);
        // A closed window or a failed message call also ends the loop; m_result is then still 0
        // and counts as cancel.
        while (!m_result && PwIsWindow(m_window) && OsWindowProcessMessages(1)) {
        }
        OsWindowDestroy(m_window);
        return m_result == 1 ? 1 : 0;
    }

    void SetControlText(u32 controlId, const char *text) override {
        switch (controlId) {
        case 0: PwSetWindowText(m_window, text); break;
        case 1: StripMnemonic(text, m_ok, sizeof(m_ok)); break;
        case 2: StripMnemonic(text, m_cancel, sizeof(m_cancel)); break;
        case 101: StripMnemonic(text, m_location, sizeof(m_location)); break;
        case 102: StripMnemonic(text, m_folders, sizeof(m_folders)); break;
        default: break;
        }
    }

    void Input(const OsInputMsg *msg) override {
        if (msg->type == OS_INPUT_BUTTON_DOWN && msg->value == 0) Click(msg->x, msg->y, msg->flag);
        // Enter (13) acts as OK and Escape (27) as Cancel; everything else goes to the location
        // field.
        switch (u32 ch = OsWindowTypedCharacter(msg)) {
        case 0: break;
        case 13: Ok(); break;
        case 27: m_result = 2; break;
        default: Typed(ch); break;
        }
        if (msg->type == OS_INPUT_WHEEL) {
            // The division comes first, so less than a whole wheel step moves nothing; a value of
            // -PW_WHEEL_DELTA scrolls three rows down.
            i32 rows = -(i32)msg->value / PW_WHEEL_DELTA * 3;
            // The last page stays full: with 30 names and 12 visible rows the top row stops at 18,
            // and a list that fits stays at 0.
            m_top = std::clamp(m_top + rows, 0, std::max(0, (i32)m_names.size() - VisibleRows()));
            Redraw();
        }
    }

    void Paint(u8 *pixels, u32 width) override {
        // Must be the same height that Run gives the window, since the fills take it as the size
        // of the pixel buffer.
        u32 height = (u32)DluY(178);
        PwRect r = Rect(6, 6, 244, 8);
        OsWindowDrawText(m_window, m_font, BLACK, &r, 0, m_location, nullptr);
        r = Rect(6, 36, 244, 8);
        OsWindowDrawText(m_window, m_font, BLACK, &r, 0, m_folders, nullptr);
        r = EditRect();
        OsWindowFillRect(pixels, width, height, r, GREY);
        OsWindowFillRect(pixels, width, height, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, WHITE);
        // A UTF-16 unit needs at most three bytes in UTF-8, so a full path fits.
        char text[4 * MAX_PATH];
        StrToUtf8(text, m_edit, sizeof(text));
        PwRect inner{r.left + 3, r.top, r.right - 3, r.bottom};
        // The end of a long path stays in sight.
        const char *shown = text;
        while (*shown && OsWindowTextWidth(m_window, m_font, shown) > inner.right - inner.left) ++shown;
        OsWindowDrawText(m_window, m_font, BLACK, &inner, OS_TEXT_VCENTER, shown, nullptr);
        r = ListRect();
        OsWindowFillRect(pixels, width, height, r, GREY);
        OsWindowFillRect(pixels, width, height, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, WHITE);
        for (i32 row = 0; row < VisibleRows() && m_top + row < (i32)m_names.size(); ++row) {
            PwRect line = RowRect(row);
            bool selected = m_top + row == m_selected;
            if (selected) OsWindowFillRect(pixels, width, height, line, SELECTED);
            PwRect label{line.left + 4, line.top, line.right - 2, line.bottom};
            OsWindowDrawText(m_window, m_font, selected ? WHITE : BLACK, &label, OS_TEXT_VCENTER,
                             m_names[(size_t)(m_top + row)].c_str(), nullptr);
        }
        PaintButton(pixels, width, height, OkRect(), m_ok, true);
        PaintButton(pixels, width, height, CancelRect(), m_cancel, false);
    }

private:
    static constexpr i32 ROW_HEIGHT = 16;
    u32 m_chars;
    wchar *m_buffer;
    wchar m_edit[MAX_PATH];
    // The proposal as it was on opening; choosing ".." puts it back into the location field.
    wchar m_start[MAX_PATH];
    wchar m_folder[MAX_PATH] = {}; // the folder whose sub-folders the list shows
    // UTF-8, with ".." at index 0 unless the list shows the root.
    std::vector<std::string> m_names;
    // Both are indices into m_names and go stale when the list is refilled; -1 means nothing is
    // chosen.
    i32 m_selected = -1, m_top = 0;
    PwWindow m_window = nullptr;
    u32 m_font = 0;
    int m_result = 0; // 1 OK, 2 Cancel
    char m_ok[64] = "", m_cancel[64] = "", m_location[128] = "", m_folders[128] = "";

    static PwRect Rect(i32 x, i32 y, i32 cx, i32 cy) {
        // Both edges are converted, not the size, so rectangles that touch in dialog units touch
        // in pixels. The 50-unit OK button runs from 449 to 537, 88 pixels, where DluX(50) alone
        // gives 87.
        return PwRect{DluX(x), DluY(y), DluX(x + cx), DluY(y + cy)};
    }
    static PwRect EditRect() { return Rect(6, 17, 244, 14); }
    static PwRect ListRect() { return Rect(6, 47, 244, 127); }
    static PwRect OkRect() { return Rect(257, 4, 50, 14); }
    static PwRect CancelRect() { return Rect(257, 22, 50, 14); }
    static i32 VisibleRows() {
        PwRect r = ListRect();
        // The 4 is the two-pixel margin above and below that RowRect leaves. The list is 282 - 76
        // = 206 pixels high, so 202 / 16 = 12 rows fit.
        return (r.bottom - r.top - 4) / ROW_HEIGHT;
    }
    static PwRect RowRect(i32 row) {
        PwRect r = ListRect();
        return PwRect{r.left + 2, r.top + 2 + row * ROW_HEIGHT, r.right - 2,
                      r.top + 2 + (row + 1) * ROW_HEIGHT};
    }

    void PaintButton(u8 *pixels, u32 width, u32 height, PwRect r, const char *text, bool isDefault) {
        OsWindowFillRect(pixels, width, height, r, isDefault ? BLACK : GREY);
        OsWindowFillRect(pixels, width, height, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, FACE);
        OsWindowDrawText(m_window, m_font, BLACK, &r, OS_TEXT_CENTER | OS_TEXT_VCENTER, text, nullptr);
    }

    void Redraw() {
        if (m_window) OsWindowPaint(m_window);
    }

    // The nearest existing folder at or above the start path's folder.
    void StartFolderOf(wchar *folder) {
        // The proposal's last part is taken off first, as it is usually the game's own folder and
        // need not exist yet.
        PathGetDir(folder, m_start, MAX_PATH);
        while (folder[0]) {
            u32 attributes = OsGetFileAttributes(folder);
            if (attributes != OS_FILE_ATTRIBUTES_INVALID && (attributes & OS_FILE_ATTRIBUTE_DIRECTORY))
                return;
            // Trailing slashes go before the parent is taken; the bound of 1 keeps a lone "/" from
            // becoming empty.
            u32 n = StrLen(folder);
            while (n > 1 && PathIsSlash(folder[n - 1])) folder[--n] = 0;
            wchar parent[MAX_PATH];
            PathGetDir(parent, folder, MAX_PATH);
            // A folder that is its own parent cannot be climbed further, and without this test the
            // loop would not end.
            if (!StrCmp(parent, folder)) break;
            StrCopy(folder, parent, MAX_PATH);
        }
        if (!folder[0]) StrCopy(folder, u"/", MAX_PATH);
    }
    std::u16string StartFolder() {
        wchar folder[MAX_PATH];
        StartFolderOf(folder);
        return folder;
    }

    void ShowFolder(const std::u16string &folder) {
        StrCopy(m_folder, folder.c_str(), MAX_PATH);
        m_names.clear();
        m_selected = -1;
        m_top = 0;
        bool root = !StrCmp(m_folder, u"/");
        std::vector<std::string> found;
        OsFindData data;
        // A folder that cannot be read gives an empty list, still with ".." so the user can go
        // back up.
        if (OsFindHandle *find = OsFindFirstFile(m_folder, &data)) {
            do {
                // The test for a leading dot also drops "." and ".." from the search, so the ".."
                // added below is the only one.
                if (!(data.attributes & OS_FILE_ATTRIBUTE_DIRECTORY) ||
                    (data.attributes & OS_FILE_ATTRIBUTE_HIDDEN) || data.name[0] == '.')
                    continue;
                char name[4 * 260];
                StrToUtf8(name, data.name, sizeof(name));
                found.push_back(name);
            } while (OsFindNextFile(find, &data));
            OsFindClose(find);
        }
        // Sorted by bytes, so capitals come before small letters. ".." is added after the sort to
        // stay on top.
        std::sort(found.begin(), found.end());
        if (!root) m_names.push_back("..");
        m_names.insert(m_names.end(), found.begin(), found.end());
        Redraw();
    }

    // Choosing "games" while "/opt" is shown puts "/opt/games/" plus the game name in the location
    // field. The list itself does not move; that is left to Open.
    void Select(i32 index) {
        m_selected = index;
        const std::string &name = m_names[(size_t)index];
        wchar wideName[MAX_PATH], path[MAX_PATH];
        StrFromUtf8(wideName, name.c_str(), MAX_PATH);
        if (name == "..") {
            StrCopy(m_edit, m_start, MAX_PATH);
        } else {
            PathCombine(path, m_folder, wideName, MAX_PATH);
            PathCombine(m_edit, path, IInStrGetLocalizedGameName(), MAX_PATH);
        }
        Redraw();
    }

    // Shows another folder but leaves the location field alone. The path is built completely
    // before ShowFolder, which clears m_names and overwrites m_folder.
    void Open(i32 index) {
        wchar wideName[MAX_PATH], path[MAX_PATH];
        StrFromUtf8(wideName, m_names[(size_t)index].c_str(), MAX_PATH);
        if (m_names[(size_t)index] == "..") {
            u32 n = StrLen(m_folder);
            while (n > 1 && PathIsSlash(m_folder[n - 1])) m_folder[--n] = 0;
            PathGetDir(path, m_folder, MAX_PATH);
        } else {
            PathCombine(path, m_folder, wideName, MAX_PATH);
        }
        ShowFolder(path);
    }

    void Click(i32 x, i32 y, u32 flag) {
        if (Inside(OkRect(), x, y)) return Ok();
        if (Inside(CancelRect(), x, y)) {
            m_result = 2;
            return;
        }
        // Same bounds as the loop in Paint, so only rows that are drawn react. After a folder is
        // opened nothing is chosen, and the next single click selects again.
        for (i32 row = 0; row < VisibleRows() && m_top + row < (i32)m_names.size(); ++row) {
            if (!Inside(RowRect(row), x, y)) continue;
            // A second click on the chosen folder (or a double click) opens it.
            if (m_top + row == m_selected || (flag & OS_INPUT_FLAG_DOUBLE_CLICK)) {
                Open(m_top + row);
            } else {
                Select(m_top + row);
            }
            return;
        }
    }

    void Typed(u32 ch) {
        u32 n = StrLen(m_edit);
        if (ch == 8) {
            if (n) m_edit[n - 1] = 0;
        } else if (ch >= 32 && ch != 127 && n + 1 < MAX_PATH) {
            m_edit[n] = (wchar)ch;
            m_edit[n + 1] = 0;
        }
        Redraw();
    }

    void Ok() {
        // Validation rewrites the path it is given, so it works on a copy and the typed text stays
        // for correction. On failure m_result remains 0 and the dialog goes on.
        wchar text[MAX_PATH];
        StrCopy(text, m_edit, MAX_PATH);
        if (!InFolderValidate(m_window, MAX_PATH, text)) return;
        StrCopy(m_buffer, text, m_chars);
        m_result = 1;
    }
};

} // namespace

void InMessageBox(const char *text, const char *caption) {
    // An interceptor that takes the message suppresses both the window and the printed form.
    if (InMessageIntercepted(text, caption)) return;
    if (!PwHasDisplay()) {
        LogPrintfA(1, "%s: %s", caption, text);
        fprintf(stderr, "%s: %s\n", caption, text);
        return;
    }
    char ok[64];
    StripMnemonic(InStrGet(IN_STR_OK), ok, sizeof(ok));
    OsWindowMessageBox(caption, text, ok, nullptr, nullptr);
}

// Returns 0 or a system error number. scratch and top need MAX_PATH characters each; scratch gets
// the converted path, or stays empty when nothing was attempted, and path is replaced only on
// success. Folders made here are left standing, so the caller must remove them with scratch and
// top.
u32 IInFolderPrepare(u32 chars, wchar *path, wchar *scratch, wchar *top) {
    if (top) top[0] = 0;
    if (!path[0]) {
        scratch[0] = 0;
        return ENOENT;
    }
    if (!PathFromString(scratch, path, MAX_PATH)) {
        // The fallback keeps a failure that left errno at 0 from being returned as success.
        u32 error = errno ? (u32)errno : EINVAL;
        scratch[0] = 0;
        return error;
    }
    wchar made[MAX_PATH];
    // Must come before the creation, because afterwards no folder is missing and there would be
    // nothing to tell the new ones from the old.
    IInFindMissingTop(scratch, made, MAX_PATH);
    u32 error = PathCreateDirectory(scratch, PATH_CREATE_ALL | PATH_CREATE_SYSTEM_ERROR);
    // Set even when the creation failed, so a chain made only in part can still be removed.
    if (top) StrCopy(top, made, MAX_PATH);
    if (error) return error;
    // The folder must take a file: one is made and gone again at once.
    wchar probe[MAX_PATH];
    PathCombine(probe, scratch, u"_temp$.dat", MAX_PATH);
    // O_EXCL makes the call fail on a file of that name already there, instead of opening it and
    // then deleting it.
    int fd = OsCreateFile(probe, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return (u32)errno;
    OsDeleteFile(probe);
    close(fd);
    StrCopy(path, scratch, chars);
    return 0;
}

// Appends the game name to folder in place, so the caller's buffer is changed even when the result
// is false. An empty folder fails at once.
bool IInFolderTryDefault(u32 chars, wchar *folder) {
    if (!folder[0]) return false;
    PathCombine(folder, folder, IInStrGetLocalizedGameName(), chars);
    wchar scratch[MAX_PATH], top[MAX_PATH];
    u32 error = IInFolderPrepare(chars, folder, scratch, top);
    if (scratch[0]) IInRemoveDirsUpTo(scratch, top);
    return error == 0;
}

// Tries in turn the recorded install path, the running program's folder unless it is the
// installer, the two system folders, the registry entry and finally the root. The first that
// serves wins.
void InFolderGetInstallDir(u32 chars, wchar *dst) {
    ASSERT(chars);
    ASSERT(dst);
    ASSERTMSG(*IInStrGetLocalizedGameName(), "*IInStrGetLocalizedGameName()");
    wchar path[MAX_PATH];
    if (InGetInstallPath(MAX_PATH, path)) {
        PathGetDir(dst, path, chars);
        return;
    }
    wchar running[MAX_PATH], name[MAX_PATH];
    InGetRunningProgramPath(running, MAX_PATH);
    PathGetFileNameExt(name, running, MAX_PATH);
    bool setup = false;
    for (const wchar *setupName : SETUP_NAMES) setup |= !StrCmp(name, setupName);
    if (!setup) {
        PathGetDir(dst, running, chars);
        return;
    }
    for (u32 csidl : {IN_CSIDL_PROGRAM_FILES, IN_CSIDL_PERSONAL}) {
        // The place is enough: a folder still missing is made by the preparation (and removed again).
        if (IInGetFolderPath(csidl | IN_CSIDL_FLAG_CREATE, MAX_PATH, path) &&
            IInFolderTryDefault(MAX_PATH, path)) {
            StrCopy(dst, path, chars);
            return;
        }
    }
    // The buffer still holds the last rejected candidate; cleared, a missing registry key leads to
    // a quick refusal and not to a second try of that folder.
    path[0] = 0;
    if (OsRegKey key =
            OsRegOpenKey(OS_REG_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion", OS_REG_READ)) {
        OsRegGetString(key, u"ProgramFilesDir", MAX_PATH, path);
        OsRegCloseKey(key);
    }
    if (IInFolderTryDefault(MAX_PATH, path)) {
        StrCopy(dst, path, chars);
        return;
    }
    // The last resort is returned without a trial, so it may still fail in InFolderValidate.
    PathCombine(dst, u"/", IInStrGetLocalizedGameName(), chars);
}

// True when the folder can be made, takes a file and has the required space; otherwise the reason
// is shown first. The path may come back in converted form even when only the space was short.
bool InFolderValidate(PwWindow owner, u32 chars, wchar *path) {
    wchar scratch[MAX_PATH], top[MAX_PATH];
    u32 error = IInFolderPrepare(chars, path, scratch, top);
    char message[1024] = "";
    if (error) {
        wchar system[256];
        char systemText[512];
        OsFormatSystemError(error, arrsize(system), system);
        StrToUtf8(systemText, system, sizeof(systemText));
        StrPrintfA(message, sizeof(message), "%s %s (%u)",
                   InStrGet(error == ENOENT ? IN_STR_INVALID_FOLDER : IN_STR_CANNOT_CREATE), systemText,
                   error);
    } else {
        // Asked while the folder still exists, before the clean-up. Whole decimal megabytes are
        // compared: 1,999,999 bytes count as 1.
        u64 available = FreeBytes(scratch) / BYTES_PER_MB;
        if (available < IN_FOLDER_REQUIRED_MB)
            StrPrintfA(message, sizeof(message), InStrGet(IN_STR_NO_SPACE), IN_FOLDER_REQUIRED_MB,
                       (u32)available);
    }
    // Only the folders this check made go again.
    if (scratch[0]) IInRemoveDirsUpTo(scratch, top);
    // An empty message is the sign of success. The trial folders are already gone when the box
    // opens.
    if (!message[0]) return true;
    InMessageBox(message, InStrGet(IN_STR_INVALID_FOLDER));
    return false;
}

bool InFolderBrowseDialog(u32 chars, wchar *path) {
    wchar buffer[MAX_PATH];
    StrCopy(buffer, path, MAX_PATH);
    // Tests can force the window even where no display is reported.
    if (!s_forceWindow && !PwHasDisplay()) {
        // Nobody to ask: the folder named by the setting (else the proposal) is taken when it passes.
        if (const char *env = getenv("TN_INSTALL_DIR"); env && *env) StrFromUtf8(buffer, env, MAX_PATH);
        if (!InFolderValidate(nullptr, MAX_PATH, buffer)) return false;
        StrCopy(path, buffer, chars);
        return true;
    }
    // The dialog works on a full-length buffer; the caller's path, which may be shorter, is
    // written only after OK.
    FolderDialog dialog(MAX_PATH, buffer);
    int result = dialog.Run();
    ASSERTMSG(result != -1, "result != -1");
    // Covers cancel and, where the assertion does not stop the program, a window that could not be
    // made.
    if (result != 1) return false;
    StrCopy(path, buffer, chars);
    return true;
}

void InFolderSetFreeSpaceProc(InFreeSpaceProc proc) {
    s_freeSpaceProc = proc;
}

// The settings hold for each later dialog until they are set again; a null proc turns the callback
// off.
void InFolderSetDialogTestControl(bool forceWindow, InFolderDialogTestProc proc, void *param) {
    s_forceWindow = forceWindow;
    s_dialogTestProc = proc;
    s_dialogTestParam = param;
}
