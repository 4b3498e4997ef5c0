/*
 * Builds one ordered list of install steps and runs it both ways. InInstall calls Do from head to
 * tail and, when a step stops it, Undo from that step back to the head; InUninstall rebuilds the
 * list for the recorded program path and undoes it from the tail. Many steps come as a
 * machine-wide and a per-user alternative, and the first one tried settles which side the rest
 * use. InInit must run first, since it sets the strings, game name and registry folder that the
 * list and the registry readers share.
 */
#include "base/os/install/install.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/install/ospatch.h"
#include "base/os/osansi.h"
#include "base/os/ospath.h"
#include "base/os/osreg.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "platform/shell/pshell.h"
#include "platform/window/pwindow.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The caller's array, kept by pointer: it must stay valid until InReset.
const char *const *s_installStrings;
wchar s_gameName[IN_MAX_PATH];
u8 s_gameId[16];
// Empty until InInit has run; the asserts below use that as the sign of a missing InInit.
wchar s_registryFolder[IN_MAX_PATH];
wchar s_runningProgram[IN_MAX_PATH]; // set by tests; empty: the executable
InMessageProc s_messageProc;
void *s_messageParam;
InApplyProc s_applyProc;

const wchar KEY_VENDOR[] = u"Software\\Kestrova\\";
// Part of the registry key names, so it is fixed here and does not follow the game name from the
// strings; otherwise another language would look under another key.
const wchar PRODUCT_NAME[] = u"Tarnhollow";
const wchar KEY_UNINSTALL[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const wchar KEY_GAMEUX_MACHINE[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade";
const wchar KEY_GAMEUX_USER[] =
    u"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade";
// The value recording the highest folder the installation made for the program, so that uninstalling
// removes no folder that was there before.
const wchar VALUE_CREATED[] = u"Created";
// Log files the program itself writes beside its file; uninstalling deletes these, not every "*.log".
const wchar *const PROGRAM_LOG_FILES[] = {u"Kestrova.log", u"NetworkDiag.log"};

// Indexed by the IN_STR_ constants, so the order of the entries must follow them. The disk space
// text takes two unsigned numbers, the required megabytes first and then the available ones.
const char *const s_defaultStrings[IN_STRINGS] = {
    "Tarnhollow",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "/opt",
    "Tarnhollow Web Site",
    "Tarnhollow Support Web Site",
    "http://www.tarnhollow.com",
    "http://support.tarnhollow.com",
    "The location you've chosen to install Tarnhollow is on a disk that doesn't have enough free space.\n"
    "    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or free additional "
    "disk space to proceed with installation.",
    "Uninstall Successful",
};

void RunningProgram(wchar *dst, u32 chars) {
    if (s_runningProgram[0]) {
        StrCopy(dst, s_runningProgram, chars);
    } else {
        PathGetExecutable(dst, chars);
    }
}

bool Narrow(const wchar *path, char *dst, u32 bytes) {
    return OsPathToNarrow(path, dst, bytes);
}

// "<folder>/<name><ext>"; a '/' inside the name would change the folder, so it becomes '_'.
void EntryPath(wchar *dst, const wchar *folder, const wchar *name, const wchar *ext) {
    wchar file[IN_MAX_PATH];
    StrPrintf(file, IN_MAX_PATH, u"%s%s", name, ext);
    for (wchar *p = file; *p; ++p) {
        if (*p == '/' || *p == '\\') *p = '_';
    }
    PathCombine(dst, folder, file, IN_MAX_PATH);
}

// A missing path and a reparse point both count as no directory, so the removal walk in
// IInRemoveDirsUpTo stops at a link instead of following it.
bool IsDirectory(const wchar *path) {
    u32 attributes = OsGetFileAttributes(path);
    return attributes != OS_FILE_ATTRIBUTES_INVALID && (attributes & OS_FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & OS_FILE_ATTRIBUTE_REPARSE_POINT);
}

// Works in place and leaves at least one character, so "/opt//" becomes "/opt" while the root "/"
// stays as it is.
void StripSlash(wchar *path) {
    u32 n = StrLen(path);
    while (n > 1 && PathIsSlash(path[n - 1])) path[--n] = 0;
}

// The first three groups are stored low byte first and are printed reversed; the last eight bytes
// go out in order. Bytes 00 to 0F give {03020100-0504-0706-0809-0A0B0C0D0E0F}.
void GuidText(const u8 id[16], wchar *dst, u32 chars) {
    StrPrintf(dst, chars, u"{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id[3],
              id[2], id[1], id[0], id[5], id[4], id[7], id[6], id[8], id[9], id[10], id[11], id[12], id[13],
              id[14], id[15]);
}

// True for a step of the side that was not chosen. With nothing chosen yet no step is skipped, and
// a step that carries neither side's flag runs whatever was chosen.
bool Skipped(u32 chosen, u32 flags) {
    return ((chosen & INSTALL_OP_MACHINE) && (flags & INSTALL_OP_USER)) ||
           ((chosen & INSTALL_OP_USER) && (flags & INSTALL_OP_MACHINE));
}

// Any value but the machine's gives the user root, even the 0 that IInReadInstallValue reports for
// "not found", so a caller has to rule that out first.
PrKey RootOfHive(u32 hive) {
    return hive == IN_HIVE_MACHINE ? PR_ROOT_MACHINE : PR_ROOT_USER;
}

// The registry folder's string value in one hive.
void ReadValueInHive(u32 hive, const wchar *name, wchar *dst, u32 chars) {
    // Emptied first, so a missing key reads as an empty string.
    dst[0] = 0;
    if (OsRegKey key = OsRegOpenKey(RootOfHive(hive), s_registryFolder, OS_REG_READ)) {
        OsRegGetString(key, name, chars, dst);
        OsRegCloseKey(key);
    }
}

// Whether this process may write machine-wide settings: always here, except under a test's control.
bool s_canWriteMachineSettings = true;

} // namespace

// ---- directories

bool IInFindMissingTop(const wchar *path, wchar *top, u32 chars) {
    // Empty means that nothing is missing, or that the path is too long; IInRemoveDirsUpTo then
    // removes nothing.
    top[0] = 0;
    wchar prefix[IN_MAX_PATH];
    u32 n = StrLen(path);
    if (n >= IN_MAX_PATH) return false;
    // Tests the path at each separator and at its end, shortest prefix first. With "/opt" present
    // and "/opt/game/bin" asked for, "/opt" is found at i = 4 and "/opt/game" is missing at i = 9,
    // so that is the top. Starting at 1 keeps the empty prefix before a leading slash out of the
    // test.
    for (u32 i = 1; i <= n; ++i) {
        if (i < n && !PathIsSlash(path[i])) continue;
        // The size counts the terminator, so i + 1 copies the first i characters.
        StrCopy(prefix, path, i + 1 < IN_MAX_PATH ? i + 1 : IN_MAX_PATH);
        if (OsGetFileAttributes(prefix) == OS_FILE_ATTRIBUTES_INVALID) {
            StrCopy(top, prefix, chars);
            StripSlash(top);
            return true;
        }
    }
    return false;
}

// Removes path and then its parents, up to and including top. For "/opt/game/bin" with top
// "/opt/game" it removes "bin", then "game", and leaves "/opt" alone.
void IInRemoveDirsUpTo(const wchar *path, const wchar *top) {
    // No recorded top means that the folders were there before, or that nothing is known about
    // them, so they stay.
    if (!top || !top[0]) return;
    wchar dir[IN_MAX_PATH], limit[IN_MAX_PATH];
    StrCopy(dir, path, IN_MAX_PATH);
    StrCopy(limit, top, IN_MAX_PATH);
    StripSlash(dir);
    StripSlash(limit);
    // The prefix must end at a separator or at the end of dir: with the limit "/opt/game", the
    // folder "/opt/game2" matches the first nine characters but is rejected by the '2' that
    // follows.
    u32 limitLen = StrLen(limit);
    // Only folders at or below the recorded one.
    if (StrCmp(dir, limit, limitLen) != 0 || (dir[limitLen] && !PathIsSlash(dir[limitLen]))) return;
    for (;;) {
        // The first folder that is absent or cannot be removed ends the walk, so the parents of a
        // folder that stays are left too.
        if (!IsDirectory(dir) || !OsRemoveDirectory(dir)) return;
        // dir starts with the limit, so a length no greater than the limit's means the top itself
        // has just been removed.
        if (StrLen(dir) <= limitLen) return;
        wchar *slash = dir + StrLen(dir);
        while (slash > dir && !PathIsSlash(*slash)) --slash;
        if (slash == dir) return;
        *slash = 0;
    }
}

// ---- the operation list

CInstallOpList::~CInstallOpList() {
    DeleteAll();
}

void CInstallOpList::Append(CInstallOp *op) {
    // The list needs the distance from an operation's start to its link. It is measured on a real
    // object whenever the list is empty, before that object is linked.
    if (!m_list.Head()) m_list.SetLinkOffset((i32)((const char *)&op->m_link - (const char *)op));
    m_list.LinkTail(op);
}

u32 CInstallOpList::Count() const {
    u32 n = 0;
    for (CInstallOp *op = Head(); op; op = Next(op)) ++n;
    return n;
}

// The loop takes the head again after every delete, so it ends only because a destroyed operation
// leaves the list through its link.
void CInstallOpList::DeleteAll() {
    while (CInstallOp *op = m_list.Head()) delete op;
}

CInstallOpCreateDir::CInstallOpCreateDir(u32 flags, const wchar *path) : CInstallOp(flags) {
    StrCopy(m_path, path, IN_MAX_PATH);
    m_top[0] = 0;
}

// The missing top has to be looked up before the folder is made, since afterwards nothing would be
// missing. Success is judged by the folder being there, so one that already existed passes with an
// empty m_top.
int CInstallOpCreateDir::Do() {
    IInFindMissingTop(m_path, m_top, IN_MAX_PATH);
    PathCreateDirectory(m_path, PATH_CREATE_ALL);
    return IsDirectory(m_path);
}

void CInstallOpCreateDir::Undo() {
    IInRemoveDirsUpTo(m_path, m_top);
}

CInstallOpMakeDir::CInstallOpMakeDir(u32 flags, const wchar *path) : CInstallOp(flags) {
    StrCopy(m_path, path, IN_MAX_PATH);
}

// Unlike CInstallOpCreateDir::Do this does not note which folders were missing, so there is no
// record from which they could be removed again.
int CInstallOpMakeDir::Do() {
    PathCreateDirectory(m_path, PATH_CREATE_ALL);
    return IsDirectory(m_path);
}

CInstallOpDeleteFiles::CInstallOpDeleteFiles(u32 flags, const wchar *wildcardPath) : CInstallOp(flags) {
    StrCopy(m_path, wildcardPath, IN_MAX_PATH);
}

// The path may be a pattern. The matches are collected first and deleted afterwards; finding none
// is no error.
void CInstallOpDeleteFiles::Undo() {
    TArray<PathFindRecord> records;
    PathFindFiles(&records, m_path, PATH_FIND_FILES);
    for (u32 i = 0; i < records.Count(); ++i) OsDeleteFile(records[i].path);
}

// Takes a copy of the data, because a caller such as IInAddGameRegistration builds the text in a
// local buffer that is gone when Do runs. With 0 bytes no buffer is made and Do creates an empty
// file.
CInstallOpWriteFile::CInstallOpWriteFile(u32 flags, const wchar *path, const void *data, u32 bytes)
    : CInstallOp(flags), m_data(nullptr), m_bytes(bytes) {
    StrCopy(m_path, path, IN_MAX_PATH);
    if (bytes) {
        m_data = (u8 *)ALLOC(bytes);
        memcpy(m_data, data, bytes);
    }
}

CInstallOpWriteFile::~CInstallOpWriteFile() {
    FREE(m_data);
}

int CInstallOpWriteFile::Do() {
    int fd = OsCreateFile(m_path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        // An emptied path tells Undo that this step made nothing, so a file that could not be
        // opened is not deleted.
        m_path[0] = 0;
        return 0;
    }
    // The user's default permissions, never writable by everyone (a file that was there keeps its mode
    // through the truncation, so that is checked too).
    struct stat st;
    // The mask clears just the write bit for others and leaves the remaining permission bits: 0666
    // becomes 0664 and 0777 becomes 0775.
    if (fstat(fd, &st) == 0 && (st.st_mode & S_IWOTH)) fchmod(fd, st.st_mode & 07775);
    u32 done = 0;
    // write may take fewer bytes than asked, so the rest is offered again; an error or 0 ends the
    // loop.
    while (done < m_bytes) {
        ssize_t n = write(fd, m_data + done, m_bytes - done);
        if (n <= 0) break;
        done += (u32)n;
    }
    close(fd);
    // After a short write the path is kept, so Undo can delete the partial file.
    return done == m_bytes;
}

void CInstallOpWriteFile::Undo() {
    if (m_path[0]) OsDeleteFile(m_path);
}

// Keeps only the pointer, unlike CInstallOpWriteFile, so the image must stay valid until Do has
// run.
CInstallOpWriteImage::CInstallOpWriteImage(u32 flags, const wchar *path, const void *image, u32 bytes)
    : CInstallOp(flags), m_image(image), m_bytes(bytes) {
    StrCopy(m_path, path, IN_MAX_PATH);
}

int CInstallOpWriteImage::Do() {
    // A busy program file is moved aside to .000 ... .099 and the open tried once more.
    int fd = OsPatchOpenFile(m_path, true, 0);
    if (fd < 0) {
        m_path[0] = 0;
        return 0;
    }
    bool ok = true;
    for (u32 done = 0; ok && done < m_bytes;) {
        ssize_t n = write(fd, (const u8 *)m_image + done, m_bytes - done);
        if (n <= 0)
            ok = false;
        else
            done += (u32)n;
    }
    // Cutting to the new length drops the tail of a longer earlier file: 100 old bytes under a 60
    // byte image would otherwise leave 40 behind. fsync makes the step fail here if the data
    // cannot reach the disk, before the registry is pointed at the program.
    ok = ok && ftruncate(fd, m_bytes) == 0 && fsync(fd) == 0;
    struct stat st;
    if (fstat(fd, &st) == 0 && (st.st_mode & S_IWOTH)) fchmod(fd, st.st_mode & 07775);
    close(fd);
    return ok;
}

void CInstallOpWriteImage::Undo() {
    // A file that is already gone counts as deleted. errno has to be read straight after the
    // delete, before another call can change it.
    if (!m_path[0] || OsDeleteFile(m_path) || errno == ENOENT) return;
    // A running program file can be unlinked here, so a file that cannot be deleted stays: it is not ours
    // to take by force.
    char narrow[4 * IN_MAX_PATH];
    Narrow(m_path, narrow, sizeof(narrow));
    LogPrintfA(2, "Install: unable to delete '%s' [%u]", narrow, (unsigned)errno);
}

// The entry's file name carries its title: Do takes the title back from m_path by removing folder
// and extension, so "Play" is stored as "Play.desktop" and shown as "Play". A '/' in the name
// therefore shows as '_'.
CInstallOpShellLink::CInstallOpShellLink(u32 flags, const wchar *folder, const wchar *name,
                                         const wchar *target, const wchar *arguments)
    : CInstallOp(flags) {
    EntryPath(m_path, folder, name, u".desktop");
    StrCopy(m_target, target, IN_MAX_PATH);
    StrCopy(m_arguments, arguments ? arguments : u"", IN_MAX_PATH);
}

int CInstallOpShellLink::Do() {
    // A UTF-16 unit needs at most three bytes in UTF-8, so four per unit leaves room for the
    // terminator as well.
    char path[4 * IN_MAX_PATH], target[4 * IN_MAX_PATH], arguments[4 * IN_MAX_PATH], name[4 * IN_MAX_PATH];
    wchar wideName[IN_MAX_PATH];
    PathGetFileNameExt(wideName, m_path, IN_MAX_PATH);
    PathRemoveExt(wideName, wideName, IN_MAX_PATH);
    StrToUtf8(name, wideName, sizeof(name));
    StrToUtf8(arguments, m_arguments, sizeof(arguments));
    if (!Narrow(m_path, path, sizeof(path)) || !Narrow(m_target, target, sizeof(target)) ||
        !PsWriteShortcut(path, name, target, arguments)) {
        // A failed link has no file to take back, so Undo is switched off by the empty path.
        m_path[0] = 0;
        return 0;
    }
    if (m_flags & INSTALL_OP_NOTIFY_SHELL) {
        wchar folder[IN_MAX_PATH];
        char narrowFolder[4 * IN_MAX_PATH];
        PathGetDir(folder, m_path, IN_MAX_PATH);
        if (Narrow(folder, narrowFolder, sizeof(narrowFolder))) PsNotifyFolderChanged(narrowFolder);
    }
    return 1;
}

void CInstallOpShellLink::Undo() {
    if (m_path[0]) OsDeleteFile(m_path);
}

// The address stays narrow text and is handed on as it is; only the entry's path goes through the
// path conversion. The title comes from the file name, as for CInstallOpShellLink.
CInstallOpUrlLink::CInstallOpUrlLink(u32 flags, const wchar *folder, const wchar *name, const char *address)
    : CInstallOp(flags) {
    EntryPath(m_path, folder, name, u".desktop");
    StrCopyA(m_address, address ? address : "", IN_MAX_PATH);
}

int CInstallOpUrlLink::Do() {
    char path[4 * IN_MAX_PATH], name[4 * IN_MAX_PATH];
    wchar wideName[IN_MAX_PATH];
    PathGetFileNameExt(wideName, m_path, IN_MAX_PATH);
    PathRemoveExt(wideName, wideName, IN_MAX_PATH);
    StrToUtf8(name, wideName, sizeof(name));
    if (!Narrow(m_path, path, sizeof(path)) || !PsWriteUrlShortcut(path, name, m_address)) {
        m_path[0] = 0;
        return 0;
    }
    return 1;
}

void CInstallOpUrlLink::Undo() {
    if (m_path[0]) OsDeleteFile(m_path);
}

CInstallOpGameExplorer::CInstallOpGameExplorer(u32 flags, const u8 gameId[16], const wchar *programPath)
    : CInstallOp(flags) {
    memcpy(m_gameId, gameId, 16);
    StrCopy(m_programPath, programPath, IN_MAX_PATH);
}

// Needs just the id and nothing from an earlier Do, so it also works on the list that InUninstall
// builds.
void CInstallOpGameExplorer::Undo() {
    wchar id[128];
    char narrow[128];
    GuidText(m_gameId, id, arrsize(id));
    StrToUtf8(narrow, id, sizeof(narrow));
    PsRemoveGameExplorerEntry(narrow);
}

// A null or empty value name makes this a step that creates the key and stores no value.
CInstallOpRegString::CInstallOpRegString(u32 flags, PrKey root, const wchar *keyPath, const wchar *valueName,
                                         const wchar *data)
    : CInstallOp(flags), m_root(root) {
    StrCopy(m_keyPath, keyPath, IN_MAX_PATH);
    StrCopy(m_valueName, valueName ? valueName : u"", IN_MAX_PATH);
    StrCopy(m_data, data ? data : u"", arrsize(m_data));
}

CInstallOpRegString::~CInstallOpRegString() {
    if (m_key) OsRegCloseKey(m_key);
}

u32 CInstallOpRegString::SetValue() {
    // The size is in bytes and includes the terminator: "abc" is stored as 4 units of 2 bytes,
    // which is 8.
    return PrSetValue(m_key, m_valueName, PR_TYPE_SZ, m_data, (StrLen(m_data) + 1) * sizeof(wchar));
}

// The key stays open after Do so that Undo can delete the value through it; the destructor closes
// it.
int CInstallOpRegString::Do() {
    m_key = OsRegCreateKey(m_root, m_keyPath, OS_REG_ALL_ACCESS);
    if (!m_key) {
        // A key that could not be opened is not this step's to delete, so Undo must not see its
        // path.
        m_keyPath[0] = 0;
        return 0;
    }
    // A value that cannot be stored fails the step, so that a hive the user cannot change sends the
    // installation to the other alternative.
    if (m_valueName[0] && SetValue() != PR_OK) return 0;
    return 1;
}

// Takes back the value first and then the key. On uninstall Do has not run and m_key is null, so
// the value is left to the deletion of the key.
void CInstallOpRegString::Undo() {
    if (m_key && m_valueName[0]) OsRegDeleteValue(m_key, m_valueName);
    if (m_keyPath[0]) OsRegDeleteKey(m_root, m_keyPath);
}

// The base gets no text, as the number is kept here and written by this class's SetValue;
// creating, closing and deleting the key remain the base's work.
CInstallOpRegDword::CInstallOpRegDword(u32 flags, PrKey root, const wchar *keyPath, const wchar *valueName,
                                       u32 data)
    : CInstallOpRegString(flags, root, keyPath, valueName, nullptr), m_number(data) {}

u32 CInstallOpRegDword::SetValue() {
    return PrSetValue(m_key, m_valueName, PR_TYPE_DWORD, &m_number, sizeof(m_number));
}

// The recorded highest folder made for the program: taken from the folder step when the step runs.
class CInstallOpRegCreated : public CInstallOpRegString {
public:
    CInstallOpRegCreated(u32 flags, PrKey root, const CInstallOpCreateDir *dir)
        : CInstallOpRegString(flags, root, s_registryFolder, VALUE_CREATED, nullptr), m_dir(dir) {}
    int Do() override {
        // The folder step fills m_top in its own Do, so it must stand earlier in the same list.
        // The text is empty when the folder was already there, and uninstalling then leaves that
        // folder.
        StrCopy(m_data, m_dir->m_top, arrsize(m_data));
        return CInstallOpRegString::Do();
    }
    const CInstallOpCreateDir *m_dir;
};

// ---- strings and registry

const char *const *InGetDefaultStrings() {
    return s_defaultStrings;
}

// Must run once before the registry functions, and again only after InReset, which empties the
// registry folder that the first assert checks. The name and the id are copied; the string array
// is not.
void InInit(const char *const *strings, const u8 gameId[16]) {
    ASSERT(!s_registryFolder[0]);
    ASSERT(strings);
    s_installStrings = strings;
    StrFromUtf8(s_gameName, strings[IN_STR_GAME_NAME], IN_MAX_PATH);
    memcpy(s_gameId, gameId, 16);
    StrPrintf(s_registryFolder, IN_MAX_PATH, u"%s%s", KEY_VENDOR, PRODUCT_NAME);
}

// Puts back the state that InInit asserts. The message parameter and the game id may stay: the
// first is unused without a procedure and the second is overwritten by the next InInit.
void InReset() {
    s_installStrings = nullptr;
    s_gameName[0] = 0;
    s_registryFolder[0] = 0;
    s_runningProgram[0] = 0;
    s_messageProc = nullptr;
    s_applyProc = nullptr;
    s_canWriteMachineSettings = true;
}

void InSetRunningProgramPath(const wchar *path) {
    StrCopy(s_runningProgram, path ? path : u"", IN_MAX_PATH);
}

void InGetRunningProgramPath(wchar *dst, u32 chars) {
    RunningProgram(dst, chars);
}

const wchar *IInStrGetLocalizedGameName() {
    return s_gameName;
}

const char *InStrGet(u32 index) {
    ASSERTMSG(index < IN_STRINGS, "index < arrsize(s_installStrings)");
    ASSERT(s_installStrings);
    return s_installStrings[index];
}

// Returns dst so that the call can stand directly in an argument list.
wchar *InStrGetWide(u32 index, u32 chars, wchar *dst) {
    StrFromUtf8(dst, InStrGet(index), chars);
    return dst;
}

// The two arrays run in parallel: control controlIds[i] gets string stringIndexes[i].
void InStrSetDialogText(InDialogTextTarget *dialog, u32 count, const u8 *controlIds,
                        const u8 *stringIndexes) {
    for (u32 i = 0; i < count; ++i) dialog->SetControlText(controlIds[i], InStrGet(stringIndexes[i]));
}

const wchar *InGetRegistryFolder() {
    ASSERT(s_registryFolder[0]);
    return s_registryFolder;
}

// The user's hive wins over the machine's. An empty value counts as missing and the search goes
// on; when neither hive has one, dst is empty and hive is 0.
void IInReadInstallValue(u32 chars, wchar *dst, const wchar *keyPath, const wchar *valueName, u32 *hive) {
    dst[0] = 0;
    *hive = 0;
    if (OsRegKey key = OsRegOpenKey(OS_REG_USER, keyPath, OS_REG_READ)) {
        OsRegGetString(key, valueName, chars, dst);
        OsRegCloseKey(key);
        if (dst[0]) {
            *hive = IN_HIVE_USER;
            return;
        }
    }
    if (OsRegKey key = OsRegOpenKey(OS_REG_MACHINE, keyPath, OS_REG_READ)) {
        OsRegGetString(key, valueName, chars, dst);
        OsRegCloseKey(key);
        if (dst[0]) *hive = IN_HIVE_MACHINE;
    }
}

bool InGetInstallPath(u32 chars, wchar *dst) {
    ASSERT(s_registryFolder[0]);
    u32 hive;
    wchar path[IN_MAX_PATH];
    IInReadInstallValue(IN_MAX_PATH, path, s_registryFolder, u"Path", &hive);
    // A recorded path that cannot be converted is treated like no installation at all.
    if (!path[0] || !PathFromString(path, path, IN_MAX_PATH)) {
        dst[0] = 0;
        return false;
    }
    StrCopy(dst, path, chars);
    return true;
}

void InGetCdPath(wchar *dst, u32 chars) {
    ASSERT(s_registryFolder[0]);
    u32 hive;
    IInReadInstallValue(chars, dst, s_registryFolder, u"CD", &hive);
}

// Returns the length of the joined path, or 0 with dst empty when there is no documents folder.
u32 InGetUserDataPath(wchar *dst, u32 chars) {
    wchar docs[IN_MAX_PATH];
    if (!PathGetPersonalDir(docs, IN_MAX_PATH)) {
        dst[0] = 0;
        return 0;
    }
    PathCombine(dst, docs, s_gameName, chars);
    return StrLen(dst);
}

// Tells three cases apart: the stored number, with the user's before the machine's; 0 when a key
// exists without the value; and -1 when neither key opens. A user key without the value and no
// machine key gives 0.
int InGetTerritory() {
    ASSERT(s_registryFolder[0]);
    u32 value = 0;
    bool opened = false;
    if (OsRegKey key = OsRegOpenKey(OS_REG_USER, s_registryFolder, OS_REG_READ)) {
        opened = true;
        bool ok = OsRegGetDword(key, u"Territory", &value);
        OsRegCloseKey(key);
        if (ok) return (int)value;
    }
    if (OsRegKey key = OsRegOpenKey(OS_REG_MACHINE, s_registryFolder, OS_REG_READ)) {
        bool ok = OsRegGetDword(key, u"Territory", &value);
        OsRegCloseKey(key);
        return ok ? (int)value : 0;
    }
    return opened ? 0 : -1;
}

// Writes one value into the hive where the program's path is recorded, so that it ends up beside
// the rest of the installation. Without a usable recorded path nothing is written.
static void SetInstalledValue(CInstallOpRegString *(*make)(u32 flags, PrKey root)) {
    ASSERT(s_registryFolder[0]);
    u32 hive;
    wchar path[IN_MAX_PATH];
    IInReadInstallValue(IN_MAX_PATH, path, s_registryFolder, u"Path", &hive);
    if (!path[0] || !PathFromString(path, path, IN_MAX_PATH)) return;
    if (hive != IN_HIVE_MACHINE && hive != IN_HIVE_USER) return;
    // Deleting the operation only closes its key: the value stays.
    CInstallOpRegString *op =
        make(hive == IN_HIVE_MACHINE ? INSTALL_OP_MACHINE : INSTALL_OP_USER, RootOfHive(hive));
    op->Do();
    delete op;
}

// make is a plain function pointer, and a lambda converts to one only without captures, so the
// number and the name travel through these two variables. They must be set before
// SetInstalledValue is called.
static u32 s_pendingNumber;
static wchar s_pendingName[64];

void InUpdateRegistration(u32 territory) {
    s_pendingNumber = territory;
    SetInstalledValue([](u32 flags, PrKey root) -> CInstallOpRegString * {
        return NEW(CInstallOpRegDword)(flags, root, s_registryFolder, u"Territory", s_pendingNumber);
    });
}

// Chapter 3 is recorded as the value "Chapter 3" with the text "1".
void InRegisterChapter(int chapter) {
    StrPrintf(s_pendingName, arrsize(s_pendingName), u"%s %d", u"Chapter", chapter);
    SetInstalledValue([](u32 flags, PrKey root) -> CInstallOpRegString * {
        return NEW(CInstallOpRegString)(flags, root, s_registryFolder, s_pendingName, u"1");
    });
}

bool InCanWriteMachineSettings() {
    return s_canWriteMachineSettings;
}

void InSetCanWriteMachineSettings(bool can) {
    s_canWriteMachineSettings = can;
}

void InRelaunchElevated() {}

// ---- folders

bool IInGetFolderPath(u32 csidl, u32 chars, wchar *dst) {
    dst[0] = 0;
    u32 folder;
    // The create flag is taken off for the lookup and tested again below, so each folder needs one
    // case. An unlisted id gives false and an empty dst, on which the list builders leave out that
    // folder's steps.
    switch (csidl & ~IN_CSIDL_FLAG_CREATE) {
    case IN_CSIDL_COMMON_PROGRAMS: folder = PS_FOLDER_COMMON_PROGRAMS; break;
    case IN_CSIDL_PROGRAMS: folder = PS_FOLDER_PROGRAMS; break;
    case IN_CSIDL_COMMON_DESKTOPDIRECTORY: folder = PS_FOLDER_COMMON_DESKTOP; break;
    case IN_CSIDL_DESKTOPDIRECTORY: folder = PS_FOLDER_DESKTOP; break;
    case IN_CSIDL_COMMON_APPDATA: folder = PS_FOLDER_COMMON_APPDATA; break;
    case IN_CSIDL_LOCAL_APPDATA: folder = PS_FOLDER_LOCAL_APPDATA; break;
    case IN_CSIDL_PROGRAM_FILES: folder = PS_FOLDER_PROGRAM_FILES; break;
    case IN_CSIDL_PERSONAL: folder = PS_FOLDER_PERSONAL; break;
    default: return false;
    }
    char narrow[4 * IN_MAX_PATH];
    // With the create flag the place is enough: the operations that use it make the folder, so that
    // nothing is made before the installation runs.
    bool found = (csidl & IN_CSIDL_FLAG_CREATE) ? PsGetFolderPlace(folder, narrow, sizeof(narrow))
                                                : PsGetFolderPath(folder, false, narrow, sizeof(narrow));
    return found && OsPathFromNarrow(narrow, dst, chars) && dst[0];
}

// ---- building, running and undoing the list

static void AddRegString(CInstallOpList *list, const wchar *keyPath, const wchar *valueName,
                         const wchar *data) {
    // The machine's step comes first, so it is the one tried while nothing is chosen; if it fails,
    // the user's step right behind it takes over.
    list->Append(NEW(CInstallOpRegString)(INSTALL_OP_MACHINE, PR_ROOT_MACHINE, keyPath, valueName, data));
    list->Append(NEW(CInstallOpRegString)(INSTALL_OP_USER, PR_ROOT_USER, keyPath, valueName, data));
}

const u8 *InGetMediaCenterImage(u32 *bytes) {
    *bytes = 0;
    return nullptr;
}

// The name fills the title, the name and both picture files, and the path goes into Run. The
// pictures are named without a folder, so they must lie beside the text file, where
// IInAddGameRegistration puts them.
void InFormatMediaCenterText(char *dst, u32 chars, const char *name, const char *shortcutPath) {
    StrPrintfA(dst, chars,
               "<application\r\n"
               "\tTitle = \"%s\"\r\n"
               "\tID = \"\"\r\n"
               "\tRun = \"%s\"\r\n"
               "\tBGColor = \"RGB(0,0,0)\" \r\n"
               "\tName = \"%s\"\r\n"
               "\tCompanyName = \"Kestrova\"\r\n"
               "\tStartImage = \"%s.jpg\" \r\n"
               "\tThumbnailImage = \"%s.jpg\" \r\n"
               "\tSharedViewport = \"\"\r\n"
               "\tNowPlayingDirective = \"\"\r\n"
               ">\r\n"
               "    <capabilitiesRequired\r\n"
               "        directX=\"True\"\r\n"
               "        audio=\"False\"\r\n"
               "        video=\"False\"\r\n"
               "        intensiveRendering=\"True\"\r\n"
               "        console=\"False\"\r\n"
               "    />\r\n"
               "</application>\r\n",
               name, shortcutPath, name, name, name);
}

// The task folders are steps of the list like any other. In the list InUninstall builds, their
// m_top is empty, so undoing them deletes the links and leaves the folders.
void IInAddGameRegistration(CInstallOpList *list, const wchar *programPath, bool beforeVista) {
    wchar id[128];
    GuidText(s_gameId, id, arrsize(id));
    wchar programFolder[IN_MAX_PATH];
    PathGetDir(programFolder, programPath, IN_MAX_PATH);
    StripSlash(programFolder);

    static const struct {
        u32 csidl, flags;
    } explorerRows[] = {{IN_CSIDL_COMMON_APPDATA, 13}, {IN_CSIDL_LOCAL_APPDATA, 14}};
    for (auto &row : explorerRows) {
        wchar folder[IN_MAX_PATH];
        if (!IInGetFolderPath(row.csidl | IN_CSIDL_FLAG_CREATE, IN_MAX_PATH, folder)) continue;
        wchar base[IN_MAX_PATH], dir[IN_MAX_PATH];
        StrPrintf(base, IN_MAX_PATH, u"%s/Microsoft/Windows/GameExplorer/%s", folder, id);
        if (!beforeVista) list->Append(NEW(CInstallOpGameExplorer)(row.flags, s_gameId, programPath));
        StrPrintf(dir, IN_MAX_PATH, u"%s/PlayTasks/0/", base);
        list->Append(NEW(CInstallOpCreateDir)(row.flags, dir));
        list->Append(NEW(CInstallOpShellLink)(row.flags, dir, u"Play", programPath, nullptr));
        // Both links below reuse these buffers, which works because the operation copies its texts
        // when it is constructed.
        wchar name[IN_MAX_PATH], target[IN_MAX_PATH];
        StrPrintf(dir, IN_MAX_PATH, u"%s/SupportTasks/0/", base);
        list->Append(NEW(CInstallOpCreateDir)(row.flags, dir));
        list->Append(
            NEW(CInstallOpShellLink)(row.flags, dir, InStrGetWide(IN_STR_WEB_SITE_NAME, IN_MAX_PATH, name),
                                     InStrGetWide(IN_STR_WEB_SITE_ADDRESS, IN_MAX_PATH, target), nullptr));
        StrPrintf(dir, IN_MAX_PATH, u"%s/SupportTasks/1/", base);
        list->Append(NEW(CInstallOpCreateDir)(row.flags, dir));
        list->Append(
            NEW(CInstallOpShellLink)(row.flags, dir, InStrGetWide(IN_STR_SUPPORT_NAME, IN_MAX_PATH, name),
                                     InStrGetWide(IN_STR_SUPPORT_ADDRESS, IN_MAX_PATH, target), nullptr));
    }

    wchar mediaCenter[IN_MAX_PATH];
    if (PwGetSystemMetric(PW_SM_MEDIACENTER) &&
        IInGetFolderPath((beforeVista ? IN_CSIDL_COMMON_STARTMENU : IN_CSIDL_COMMON_APPDATA) |
                             IN_CSIDL_FLAG_CREATE,
                         IN_MAX_PATH, mediaCenter)) {
        wchar folder[IN_MAX_PATH];
        StrPrintf(folder, IN_MAX_PATH,
                  beforeVista ? u"%s/Programs/Accessories/Media Center/Media Center Programs"
                              : u"%s/Media Center Programs",
                  mediaCenter);
        wchar name[IN_MAX_PATH];
        InStrGetWide(IN_STR_GAME_NAME, IN_MAX_PATH, name);
        list->Append(NEW(CInstallOpCreateDir)(5, folder));
        list->Append(NEW(CInstallOpShellLink)(5, programFolder, name, programPath, u"-mce"));
        wchar shortcut[IN_MAX_PATH];
        // Must give the same path as the link step above, which builds it with EntryPath from the
        // same folder and name, because the text written below starts the program through that
        // link.
        EntryPath(shortcut, programFolder, name, u".desktop");
        char narrowShortcut[4 * IN_MAX_PATH], text[1024];
        Narrow(shortcut, narrowShortcut, sizeof(narrowShortcut));
        InFormatMediaCenterText(text, sizeof(text), InStrGet(IN_STR_GAME_NAME), narrowShortcut);
        wchar file[IN_MAX_PATH];
        StrPrintf(file, IN_MAX_PATH, u"%s/%s.mcl", folder, name);
        list->Append(NEW(CInstallOpWriteFile)(5, file, text, StrLenA(text)));
        u32 imageBytes;
        const u8 *image = InGetMediaCenterImage(&imageBytes);
        StrPrintf(file, IN_MAX_PATH, u"%s/%s.jpg", folder, name);
        list->Append(NEW(CInstallOpWriteFile)(5, file, image, imageBytes));
    }

    if (beforeVista) {
        wchar keyMachine[IN_MAX_PATH], keyUser[IN_MAX_PATH];
        StrPrintf(keyMachine, IN_MAX_PATH, u"%s\\%s", KEY_GAMEUX_MACHINE, id);
        StrPrintf(keyUser, IN_MAX_PATH, u"%s\\%s", KEY_GAMEUX_USER, id);
        // Written as separate pairs because the two hives use different key paths here, which
        // AddRegString cannot express.
        list->Append(NEW(CInstallOpRegString)(1, PR_ROOT_MACHINE, keyMachine, u"GDFBinaryPath", programPath));
        list->Append(
            NEW(CInstallOpRegString)(1, PR_ROOT_MACHINE, keyMachine, u"GameInstallPath", programFolder));
        list->Append(NEW(CInstallOpRegString)(2, PR_ROOT_USER, keyUser, u"GDFBinaryPath", programPath));
        list->Append(NEW(CInstallOpRegString)(2, PR_ROOT_USER, keyUser, u"GameInstallPath", programFolder));
    }
}

// The order matters in both directions. The folder comes first because the image is written into
// it and because InUninstall takes the head to be the folder step; in reverse it is undone last,
// after the files in it are deleted. The vendor key likewise stands before the product key below
// it.
void InBuildOperations(CInstallOpList *list, const wchar *programPath, const wchar *writePath,
                       const void *image, u32 bytes) {
    ASSERT(s_registryFolder[0]);
    wchar programFolder[IN_MAX_PATH], running[IN_MAX_PATH];
    PathGetDir(programFolder, programPath, IN_MAX_PATH);
    StripSlash(programFolder);
    RunningProgram(running, IN_MAX_PATH);

    auto *folderStep = NEW(CInstallOpCreateDir)(0, programFolder);
    list->Append(folderStep);
    list->Append(NEW(CInstallOpWriteImage)(0, writePath, image, bytes));
    AddRegString(list, KEY_VENDOR, nullptr, nullptr);
    AddRegString(list, s_registryFolder, u"Path", programPath);
    AddRegString(list, s_registryFolder, u"Src", running);
    // Only the pointer to the folder step is taken now; its m_top is read when the step runs. The
    // list owns both operations, so the pointer lives long enough.
    list->Append(NEW(CInstallOpRegCreated)(INSTALL_OP_MACHINE, PR_ROOT_MACHINE, folderStep));
    list->Append(NEW(CInstallOpRegCreated)(INSTALL_OP_USER, PR_ROOT_USER, folderStep));
    // With no image bytes, as InUninstall passes, the game registration is part of the list, so
    // its entries are taken back too.
    if (!bytes) IInAddGameRegistration(list, programPath, false);

    // Menu and desktop folders. There is no all-users desktop here, so that row finds no folder.
    static const struct {
        u32 csidl, flags;
        bool subFolder, web;
    } rows[] = {
        {IN_CSIDL_COMMON_PROGRAMS | IN_CSIDL_FLAG_CREATE, 5, true, true},
        {IN_CSIDL_PROGRAMS | IN_CSIDL_FLAG_CREATE, 6, true, true},
        {IN_CSIDL_COMMON_DESKTOPDIRECTORY | IN_CSIDL_FLAG_CREATE, 13, false, false},
        {IN_CSIDL_DESKTOPDIRECTORY | IN_CSIDL_FLAG_CREATE, 14, false, false},
    };
    for (auto &row : rows) {
        wchar folder[IN_MAX_PATH];
        if (!IInGetFolderPath(row.csidl, IN_MAX_PATH, folder)) continue;
        // Menu entries go into a folder with the game's name, while the desktop rows put the link
        // straight into the desktop folder.
        if (row.subFolder) PathCombine(folder, folder, s_gameName, IN_MAX_PATH);
        list->Append(NEW(CInstallOpMakeDir)(row.flags, folder));
        list->Append(NEW(CInstallOpShellLink)(row.flags, folder, s_gameName, programPath, nullptr));
        if (!row.web) continue;
        wchar name[IN_MAX_PATH];
        list->Append(NEW(CInstallOpUrlLink)(row.flags, folder,
                                            InStrGetWide(IN_STR_WEB_SITE_NAME, IN_MAX_PATH, name),
                                            InStrGet(IN_STR_WEB_SITE_ADDRESS)));
        list->Append(NEW(CInstallOpUrlLink)(row.flags, folder,
                                            InStrGetWide(IN_STR_SUPPORT_NAME, IN_MAX_PATH, name),
                                            InStrGet(IN_STR_SUPPORT_ADDRESS)));
        // The menu's uninstall entry: the desktop has no list of installed programs to read the registry's.
        StrPrintf(name, IN_MAX_PATH, u"Uninstall %s", s_gameName);
        list->Append(NEW(CInstallOpShellLink)(row.flags, folder, name, programPath, u"-uninstall"));
    }

    wchar key[IN_MAX_PATH], command[324];
    StrPrintf(key, IN_MAX_PATH, u"%s%s", KEY_UNINSTALL, PRODUCT_NAME);
    // The quotes keep a path with spaces together: "/opt/My Game/run" followed by -uninstall
    // remains a program and one argument.
    StrPrintf(command, arrsize(command), u"\"%s\" -uninstall", programPath);
    AddRegString(list, key, nullptr, nullptr);
    AddRegString(list, key, u"DisplayName", s_gameName);
    AddRegString(list, key, u"UninstallString", command);

    // Standing at the tail, these files are deleted first on uninstall, which lets the program
    // folder be empty by the time its own step is undone.
    if (!image) {
        wchar path[IN_MAX_PATH];
        PathSetExt(path, programPath, u".dat", IN_MAX_PATH);
        list->Append(NEW(CInstallOpDeleteFiles)(0, path));
        // The name InInstall writes to when it installs over the running program.
        PathSetExt(path, programPath, u".tmp", IN_MAX_PATH);
        list->Append(NEW(CInstallOpDeleteFiles)(0, path));
        for (const wchar *log : PROGRAM_LOG_FILES) {
            PathCombine(path, programFolder, log, IN_MAX_PATH);
            list->Append(NEW(CInstallOpDeleteFiles)(0, path));
        }
    }
}

// Starts with from itself, so a step that failed halfway is undone as well; a null from undoes
// nothing. Either way the list is emptied, which closes the registry keys the steps held open.
void IInUndoOperations(CInstallOpList *list, CInstallOp *from, u32 chosen) {
    for (CInstallOp *op = from; op; op = list->Prev(op)) {
        if (!Skipped(chosen, op->m_flags)) op->Undo();
    }
    list->DeleteAll();
}

bool InInstall(const void *image, u32 bytes, const wchar *programPath, int relaunchArg) {
    ASSERT(s_registryFolder[0]);
    wchar running[IN_MAX_PATH], writePath[IN_MAX_PATH];
    RunningProgram(running, IN_MAX_PATH);
    // The comparison ignores case. When the target is the running program, the image goes to the
    // same name with ".tmp" and the apply call gets that path, while the registry and the links
    // still name programPath.
    if (!StrCmpI(programPath, running)) {
        PathSetExt(writePath, programPath, u".tmp", IN_MAX_PATH);
    } else {
        StrCopy(writePath, programPath, IN_MAX_PATH);
    }
    CInstallOpList list;
    InBuildOperations(&list, programPath, writePath, image, bytes);
    u32 chosen = 0;
    CInstallOp *stopped = nullptr;
    // The first step with an alternative decides the side. If the machine's step succeeds, the
    // user's steps are skipped from there on; if it fails, the user's side is chosen and the
    // machine's steps are skipped.
    for (CInstallOp *op = list.Head(); op; op = list.Next(op)) {
        if (Skipped(chosen, op->m_flags)) continue;
        u32 alternative = op->m_flags & (INSTALL_OP_MACHINE | INSTALL_OP_USER);
        if (op->Do()) {
            chosen |= alternative;
            continue;
        }
        // Holds just while no side is chosen, so one failure is forgiven. Once a side is set, a
        // failing step stops the installation unless it is optional.
        if (alternative && !(chosen & (INSTALL_OP_MACHINE | INSTALL_OP_USER))) {
            chosen |= (alternative & INSTALL_OP_MACHINE) ? INSTALL_OP_USER : INSTALL_OP_MACHINE;
            continue;
        }
        if (op->m_flags & INSTALL_OP_OPTIONAL) continue;
        stopped = op;
        break;
    }
    // After a full run stopped is null, so this only frees the list, and it does so before the
    // apply call.
    IInUndoOperations(&list, stopped, chosen);
    if (stopped) return false;
    if (s_applyProc) {
        s_applyProc(image, bytes, writePath, relaunchArg);
    } else {
        OsPatchInstall(image, bytes, writePath, relaunchArg);
    }
    return true;
}

// Does nothing when no usable path is recorded. Otherwise the recorded path serves as both program
// and write path, so the list names the files of that installation.
void InUninstall() {
    ASSERT(s_registryFolder[0]);
    u32 hive;
    wchar path[IN_MAX_PATH];
    IInReadInstallValue(IN_MAX_PATH, path, s_registryFolder, u"Path", &hive);
    if (!path[0] || !PathFromString(path, path, IN_MAX_PATH) || !path[0]) return;
    CInstallOpList list;
    InBuildOperations(&list, path, path, nullptr, 0);
    // Folders are removed only up to the highest one the installation recorded as its own.
    auto *folderStep = (CInstallOpCreateDir *)list.Head();
    // Read before the undo below, which deletes the key holding the value. If it is missing, m_top
    // stays empty and the program folder is kept.
    ReadValueInHive(hive, VALUE_CREATED, folderStep->m_top, IN_MAX_PATH);
    // The hive is passed as the chosen side, so the IN_HIVE_ values must be the same bits as the
    // INSTALL_OP_ ones that Skipped tests. Steps of the other side are left alone.
    IInUndoOperations(&list, list.Tail(), hive);
    // The undo covers one side, so the program's key is deleted in both hives here, along with
    // values stored later such as the territory.
    OsRegDeleteKey(OS_REG_MACHINE, s_registryFolder);
    OsRegDeleteKey(OS_REG_USER, s_registryFolder);
    InMessageBox(InStrGet(IN_STR_UNINSTALLED), InStrGet(IN_STR_GAME_NAME));
}

void InSetApplyProc(InApplyProc proc) {
    s_applyProc = proc;
}

void InSetMessageProc(InMessageProc proc, void *param) {
    s_messageProc = proc;
    s_messageParam = param;
}

// False means that no procedure is set and the text has gone nowhere.
bool InMessageIntercepted(const char *text, const char *caption) {
    if (!s_messageProc) return false;
    s_messageProc(text, caption, s_messageParam);
    return true;
}
