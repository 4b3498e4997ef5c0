// Installation and uninstallation. Every change an installation makes (the program folder, the program
// file, registry values, shortcuts, the uninstall entry) is one undoable operation in an ordered list:
// installing runs the list forwards and undoes what was done when a required step fails; uninstalling
// builds the same list for the recorded program and undoes all of it from the end. Machine-wide and
// per-user alternatives: the first machine-wide step that fails switches the rest to the per-user one.
//
// Here the shortcuts and the uninstall entry are freedesktop .desktop files (platform/shell): the
// machine's menu folder, the user's menu folder and the user's desktop. Game Explorer and Media Center
// entries cannot exist on this system; they are only ever removed.
#pragma once

#include "base/core/types.h"
#include "base/rtl/list.h"
#include "platform/registry/pregistry.h"

constexpr u32 IN_MAX_PATH = 260;

// Operation flags.
constexpr u32 INSTALL_OP_MACHINE = 1;      // machine-wide alternative
constexpr u32 INSTALL_OP_USER = 2;         // per-user alternative
constexpr u32 INSTALL_OP_OPTIONAL = 4;     // a failed Do does not stop the installation
constexpr u32 INSTALL_OP_NOTIFY_SHELL = 8; // the desktop hears of the shortcut's folder

class CInstallOp {
public:
    explicit CInstallOp(u32 flags) : m_flags(flags) {}
    virtual ~CInstallOp() { m_link.Unlink(); }
    // Non-zero on success.
    virtual int Do() = 0;
    virtual void Undo() = 0;
    u32 m_flags;
    TLink m_link;
};

// The list an installation runs: operations in the order appended; the list deletes what it holds.
class CInstallOpList {
public:
    ~CInstallOpList();
    void Append(CInstallOp *op);
    CInstallOp *Head() const { return m_list.Head(); }
    CInstallOp *Tail() const { return m_list.Tail(); }
    CInstallOp *Next(const CInstallOp *op) const { return m_list.Next(op); }
    CInstallOp *Prev(const CInstallOp *op) const { return m_list.Prev(op); }
    u32 Count() const;
    void DeleteAll();

private:
    TList<CInstallOp> m_list;
};

// Creates every directory along the path; Undo removes it and each parent that has become empty, up to
// (and including) the highest directory this installation made, never above it.
class CInstallOpCreateDir : public CInstallOp {
public:
    CInstallOpCreateDir(u32 flags, const wchar *path);
    int Do() override;
    void Undo() override;
    wchar m_path[IN_MAX_PATH];
    wchar m_top[IN_MAX_PATH]; // the highest directory Do made (or the installation recorded); "" none
};
// As CInstallOpCreateDir, but never removed.
class CInstallOpMakeDir : public CInstallOp {
public:
    CInstallOpMakeDir(u32 flags, const wchar *path);
    int Do() override;
    void Undo() override {}
    wchar m_path[IN_MAX_PATH];
};
// Nothing to do; Undo deletes the files the wildcard path matches.
class CInstallOpDeleteFiles : public CInstallOp {
public:
    CInstallOpDeleteFiles(u32 flags, const wchar *wildcardPath);
    int Do() override { return 1; }
    void Undo() override;
    wchar m_path[IN_MAX_PATH];
};
// A new file with the bytes (copied); Undo deletes it.
class CInstallOpWriteFile : public CInstallOp {
public:
    CInstallOpWriteFile(u32 flags, const wchar *path, const void *data, u32 bytes);
    ~CInstallOpWriteFile() override;
    int Do() override;
    void Undo() override;
    wchar m_path[IN_MAX_PATH];
    u8 *m_data;
    u32 m_bytes;
};
// The program image (not copied: the caller keeps it); a busy file is moved aside first.
class CInstallOpWriteImage : public CInstallOp {
public:
    CInstallOpWriteImage(u32 flags, const wchar *path, const void *image, u32 bytes);
    int Do() override;
    void Undo() override;
    wchar m_path[IN_MAX_PATH];
    const void *m_image;
    u32 m_bytes;
};
// A menu or desktop entry "<folder>/<name>.desktop" starting target with the arguments.
class CInstallOpShellLink : public CInstallOp {
public:
    CInstallOpShellLink(u32 flags, const wchar *folder, const wchar *name, const wchar *target,
                        const wchar *arguments);
    int Do() override;
    void Undo() override;
    wchar m_path[IN_MAX_PATH];
    wchar m_target[IN_MAX_PATH];
    wchar m_arguments[IN_MAX_PATH];
};
// An entry "<folder>/<name>.desktop" opening a web address.
class CInstallOpUrlLink : public CInstallOp {
public:
    CInstallOpUrlLink(u32 flags, const wchar *folder, const wchar *name, const char *address);
    int Do() override;
    void Undo() override;
    wchar m_path[IN_MAX_PATH];
    char m_address[IN_MAX_PATH];
};
// Nothing to do; Undo removes the game's Game Explorer entry.
class CInstallOpGameExplorer : public CInstallOp {
public:
    CInstallOpGameExplorer(u32 flags, const u8 gameId[16], const wchar *programPath);
    int Do() override { return 1; }
    void Undo() override;
    u8 m_gameId[16];
    wchar m_programPath[IN_MAX_PATH];
};
// A registry key (and a string value when the name is not empty). Undo deletes the value, then the key
// when it has no sub-keys.
class CInstallOpRegString : public CInstallOp {
public:
    CInstallOpRegString(u32 flags, PrKey root, const wchar *keyPath, const wchar *valueName,
                        const wchar *data);
    ~CInstallOpRegString() override;
    int Do() override;
    void Undo() override;
    PrKey m_root;
    PrKey m_key = nullptr;
    wchar m_keyPath[IN_MAX_PATH];
    wchar m_valueName[IN_MAX_PATH];
    wchar m_data[2 * IN_MAX_PATH];

protected:
    virtual u32 SetValue();
};
class CInstallOpRegDword : public CInstallOpRegString {
public:
    CInstallOpRegDword(u32 flags, PrKey root, const wchar *keyPath, const wchar *valueName, u32 data);
    u32 m_number;

protected:
    u32 SetValue() override;
};

// Install strings: 15 narrow texts in the user's language.
constexpr u32 IN_STRINGS = 15;
enum : u32 {
    IN_STR_GAME_NAME = 0,
    IN_STR_LOCATION = 1,
    IN_STR_FOLDERS = 2,
    IN_STR_DIALOG_TITLE = 3,
    IN_STR_INVALID_FOLDER = 4,
    IN_STR_CANNOT_CREATE = 5,
    IN_STR_OK = 6,
    IN_STR_CANCEL = 7,
    IN_STR_PROGRAM_FILES = 8,
    IN_STR_WEB_SITE_NAME = 9,
    IN_STR_SUPPORT_NAME = 10,
    IN_STR_WEB_SITE_ADDRESS = 11,
    IN_STR_SUPPORT_ADDRESS = 12,
    IN_STR_NO_SPACE = 13,
    IN_STR_UNINSTALLED = 14,
};
// The English texts the start-up hands to InInit when it has nothing better.
const char *const *InGetDefaultStrings();

// Once at start-up, before anything else here: the 15 strings (kept by pointer) and the game's id.
void InInit(const char *const *strings, const u8 gameId[16]);
// Back to the state before InInit (tests).
void InReset();
const wchar *IInStrGetLocalizedGameName();
const char *InStrGet(u32 index);
wchar *InStrGetWide(u32 index, u32 chars, wchar *dst);
// A dialog that shows texts in controls; control id 0 is the dialog itself.
class InDialogTextTarget {
public:
    virtual ~InDialogTextTarget() = default;
    virtual void SetControlText(u32 controlId, const char *text) = 0;
};
void InStrSetDialogText(InDialogTextTarget *dialog, u32 count, const u8 *controlIds, const u8 *stringIndexes);

// Registry: the program's folder under "Software\Kestrova\", user hive first, then the machine's.
const wchar *InGetRegistryFolder();
bool InGetInstallPath(u32 chars, wchar *dst);
void InGetCdPath(wchar *dst, u32 chars);
u32 InGetUserDataPath(wchar *dst, u32 chars);
int InGetTerritory();
void InUpdateRegistration(u32 territory);
void InRegisterChapter(int chapter);
// Hives as IInReadInstallValue reports them.
constexpr u32 IN_HIVE_MACHINE = 1, IN_HIVE_USER = 2;
void IInReadInstallValue(u32 chars, wchar *dst, const wchar *keyPath, const wchar *valueName, u32 *hive);

// Whether installation may go on in this process. This system has no elevation to ask for: the
// per-user alternative covers a user who cannot write machine-wide settings, so the answer is yes.
bool InCanWriteMachineSettings();
void InRelaunchElevated();
// Test control: the answer of InCanWriteMachineSettings (yes again after InReset).
void InSetCanWriteMachineSettings(bool can);

// Installs the program (image of bytes) as programPath and hands the image to the self-update, which
// starts it with relaunchArg as its image flag. False when a required step failed (all undone).
bool InInstall(const void *image, u32 bytes, const wchar *programPath, int relaunchArg);
// Undoes what the registry records as installed and says so.
void InUninstall();
void InBuildOperations(CInstallOpList *list, const wchar *programPath, const wchar *writePath,
                       const void *image, u32 bytes);
void IInAddGameRegistration(CInstallOpList *list, const wchar *programPath, bool beforeVista);
void IInUndoOperations(CInstallOpList *list, CInstallOp *from, u32 chosen);

// Shell folders by their system numbers; with IN_CSIDL_FLAG_CREATE the place is given even when the folder
// is still missing (the operations make it).
constexpr u32 IN_CSIDL_PERSONAL = 0x05, IN_CSIDL_PROGRAMS = 0x02, IN_CSIDL_DESKTOPDIRECTORY = 0x10,
              IN_CSIDL_COMMON_STARTMENU = 0x16, IN_CSIDL_COMMON_PROGRAMS = 0x17,
              IN_CSIDL_COMMON_DESKTOPDIRECTORY = 0x19, IN_CSIDL_LOCAL_APPDATA = 0x1C,
              IN_CSIDL_COMMON_APPDATA = 0x23, IN_CSIDL_PROGRAM_FILES = 0x26, IN_CSIDL_FLAG_CREATE = 0x8000;
bool IInGetFolderPath(u32 csidl, u32 chars, wchar *dst);
// The Media Center picture: none is built in, since Media Center entries are never made here.
const u8 *InGetMediaCenterImage(u32 *bytes);
// The narrow Media Center description for a name and a shortcut path.
void InFormatMediaCenterText(char *dst, u32 chars, const char *name, const char *shortcutPath);

// Messages: a box with OK on a display; without one the text goes to the log and to standard error.
void InMessageBox(const char *text, const char *caption);
// Test control: messages go to the procedure instead.
using InMessageProc = void (*)(const char *text, const char *caption, void *param);
void InSetMessageProc(InMessageProc proc, void *param);
// Test control: the running program's path as the installation sees it (null: the executable).
void InSetRunningProgramPath(const wchar *path);
void InGetRunningProgramPath(wchar *dst, u32 chars);
// Whether a test procedure took the message (used by the message box).
bool InMessageIntercepted(const char *text, const char *caption);
// Directories: the highest missing folder along a path (false when nothing is missing), and removal of
// a folder and its parents while they are empty, never above top (nothing when top is empty or not an
// ancestor).
bool IInFindMissingTop(const wchar *path, wchar *top, u32 chars);
void IInRemoveDirsUpTo(const wchar *path, const wchar *top);
// Test control: the hand-over to the self-update (null: OsPatchInstall).
using InApplyProc = void (*)(const void *image, u32 bytes, const wchar *writePath, int relaunchArg);
void InSetApplyProc(InApplyProc proc);
