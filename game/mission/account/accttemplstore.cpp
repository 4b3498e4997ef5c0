// The build-template store: records of the files and folders under the two type folders, and the files.
#include "game/mission/account/accttemplstore.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/install/install.h"
#include "base/os/ospath.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/idmgr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/mission/account/acctcliint.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

// Keeps records of the template files and folders below each type's folder in the user data path,
// and loads, saves, renames and deletes those files. Loading a type lists names only; a template's
// content is read on first use and then cached in its record. Records are found by id or by a hash
// of their name that ignores case. Saving writes the file first, then updates the record and cache
// and broadcasts a message, so listeners see finished state. The records live in the one store
// returned by Store().
constexpr u32 STATE_NOT_LOADED = 0;
constexpr u32 STATE_LOADING = 1;
constexpr u32 STATE_READY = 2;

// Indexed by template type, so the order must follow the type constants.
const wchar *const s_directory[ACCOUNT_TEMPLATE_TYPES] = {u"Templates/Skills", u"Templates/Equipment"};
constexpr wchar s_extension[] = u".txt";
// Characters dropped from names. The backslash is absent because it separates folders inside a
// name, while the dot is dropped so that a cleaned name holds no extension.
constexpr wchar s_removed[] = u".*:/<>|\"?";

// One folder below a type folder. The name is its path relative to that folder, with backslashes,
// and is owned by the record.
struct AccountTemplateDir {
    u32 id;
    wchar *name;
    u32 type;
    THashLink link;
};

// One template file. The name is the path relative to the type folder, without extension, and
// belongs to the record. Only the cache that matches type is used.
struct AccountTemplateRecord {
    u32 id;
    wchar *name;
    u32 store;
    u32 type;
    // The cache counts as loaded when its first field is not 0.
    AccountTemplateSkillData skill;
    AccountTemplateEquipData equip;
    THashLink link;
};

// The name's hash ignores case, which must agree with the StrCmpI in the lookups. Store and type
// are mixed in so that equal names of different kinds tend to separate; for store 0 and type 0 the
// result is the plain name hash.
u32 KeyHash(const wchar *name, u32 store, u32 type) {
    return StrHashI(name) ^ (store << 8) ^ (type * 0x9E3779B9u);
}

} // namespace

// The load state is kept per type, but both types share the id managers and hashes. Code that
// walks them must therefore test each record's type.
struct AccountTemplateStore {
    u32 m_state[ACCOUNT_TEMPLATE_TYPES] = {};
    TIdMgr<AccountTemplateDir> m_templateDirIdManager;
    THashDeclare<AccountTemplateDir, HashKeyNone, offsetof(AccountTemplateDir, link)> m_dirHash;
    TIdMgr<AccountTemplateRecord> m_templateIdManager;
    THashDeclare<AccountTemplateRecord, HashKeyNone, offsetof(AccountTemplateRecord, link)> m_templateHash;
};

namespace {

AccountTemplateStore *Store() {
    return AccountCliGetTemplateStore();
}

AccountTemplateDir *FindDir(AccountTemplateStore *s, const wchar *name, u32 type) {
    u32 hash = KeyHash(name, 0, type);
    // Different keys can share a hash, so each candidate is compared in full. Folders have no
    // store and are hashed with store 0.
    for (AccountTemplateDir *d = s->m_dirHash.FindHash(hash); d; d = s->m_dirHash.FindHashNext(d, hash))
        if (d->type == type && !StrCmpI(d->name, name)) return d;
    return nullptr;
}

// Returns null when there is no such template; Save relies on that to decide between updating a
// record and creating one.
AccountTemplateRecord *FindTemplate(AccountTemplateStore *s, const wchar *name, u32 store, u32 type) {
    u32 hash = KeyHash(name, store, type);
    for (AccountTemplateRecord *r = s->m_templateHash.FindHash(hash); r;
         r = s->m_templateHash.FindHashNext(r, hash))
        if (r->store == store && r->type == type && !StrCmpI(r->name, name)) return r;
    return nullptr;
}

// An id must belong to a live record. Ids kept after a delete, rename or unload are programming
// errors here.
AccountTemplateRecord *GetTemplate(u32 id) {
    AccountTemplateRecord *record = Store()->m_templateIdManager.Get(id);
    ASSERT(record);
    return record;
}

// Placement new on zeroed heap memory pairs with the explicit destructor and FREE in FreeDir. The
// name is copied, so callers may pass a local buffer.
AccountTemplateDir *NewDir(AccountTemplateStore *s, const wchar *name, u32 type) {
    auto *dir = new (ALLOCZERO(sizeof(AccountTemplateDir))) AccountTemplateDir();
    dir->name = StrDup(name);
    dir->type = type;
    dir->id = s->m_templateDirIdManager.New(dir);
    s->m_dirHash.Add(dir, KeyHash(name, 0, type));
    return dir;
}

// Both caches start zeroed, which marks the content as not yet read. The hash key must be built
// from the same three values that FindTemplate uses.
AccountTemplateRecord *NewTemplate(AccountTemplateStore *s, const wchar *name, u32 store, u32 type) {
    auto *record = new (ALLOCZERO(sizeof(AccountTemplateRecord))) AccountTemplateRecord();
    record->name = StrDup(name);
    record->store = store;
    record->type = type;
    record->id = s->m_templateIdManager.New(record);
    s->m_templateHash.Add(record, KeyHash(name, store, type));
    return record;
}

void FreeDir(AccountTemplateStore *s, AccountTemplateDir *dir) {
    // The hash and the id manager both refer to the record, so it leaves both before its memory
    // goes. The id is read from the record and must be used before FREE.
    s->m_dirHash.Unlink(dir);
    s->m_templateDirIdManager.Delete(dir->id);
    FREE(dir->name);
    dir->~AccountTemplateDir();
    FREE(dir);
}

// Frees the record only; the file on disk is untouched. Callers that still need the id must hold
// their own copy.
void FreeTemplate(AccountTemplateStore *s, AccountTemplateRecord *record) {
    s->m_templateHash.Unlink(record);
    s->m_templateIdManager.Delete(record->id);
    FREE(record->name);
    record->~AccountTemplateRecord();
    FREE(record);
}

void Broadcast(u32 msg, u32 value) {
    // The payload lives on this stack frame, so its address is good only until this function
    // returns.
    UiMsgValue payload = {value};
    FrameBroadcastMessage(msg, &payload, nullptr);
}

// Releases the type's records: directories silently, templates with UI_MSG_TEMPLATE_REMOVED when announce.
void ReleaseType(AccountTemplateStore *s, u32 type, bool announce) {
    // Ids double as indices into m_refArray. Slot 0 is reserved and other slots may be null, hence
    // the start at 1 and the null test.
    for (u32 id = 1; id < s->m_templateDirIdManager.Count(); ++id) {
        AccountTemplateDir *dir = s->m_templateDirIdManager.m_refArray[id];
        if (dir && dir->type == type) FreeDir(s, dir);
    }
    for (u32 id = 1; id < s->m_templateIdManager.Count(); ++id) {
        AccountTemplateRecord *record = s->m_templateIdManager.m_refArray[id];
        if (!record || record->type != type || record->store != ACCOUNT_TEMPLATE_STORE_LOCAL) continue;
        FreeTemplate(s, record);
        // The record is already gone, so listeners get an id they can no longer look up.
        if (announce) Broadcast(UI_MSG_TEMPLATE_REMOVED, id);
    }
    // Lets a later load list the folder again.
    s->m_state[type] = STATE_NOT_LOADED;
}

// The disk path of a name under the type folder: backslashes become '/'.
bool MakeFilePath(u32 type, const wchar *name, const wchar *ext, wchar *path) {
    AccountCliTemplateGetFolder(type, path);
    // An empty folder means that the user data path could not be found.
    if (!path[0]) return false;
    u32 len = StrLen(path);
    // Counts the added slash and leaves room for the terminator: a folder of 40 characters, a name
    // of 10 and ".txt" come to 55, so the buffer must hold at least 56.
    if (len + 1 + StrLen(name) + (ext ? StrLen(ext) : 0) >= ACCOUNT_TEMPLATE_PATH_CHARS) return false;
    path[len++] = '/';
    for (const wchar *c = name; *c; ++c) path[len++] = *c == '\\' ? '/' : *c;
    path[len] = 0;
    if (ext) StrCat(path, ext, ACCOUNT_TEMPLATE_PATH_CHARS);
    return true;
}

// The path of a found entry relative to the type folder, backslashes between its folders.
bool RelativeName(const wchar *folder, const wchar *path, wchar *dst, u32 chars) {
    u32 len = StrLen(folder);
    // The character after the prefix must be a slash; otherwise a sibling such as "Skills2" would
    // pass as lying inside "Skills".
    if (StrCmp(path, folder, len) || !PathIsSlash(path[len])) return false;
    const wchar *rel = path + len + 1;
    u32 i = 0;
    for (; rel[i] && i + 1 < chars; ++i) dst[i] = rel[i] == '/' ? '\\' : rel[i];
    dst[i] = 0;
    return true;
}

bool MatchesFilter(const wchar *name, const wchar *filter) {
    // Accepts a name when nothing after the filter's first occurrence contains a backslash, which
    // limits a listing to one folder level. With the filter "Bars\", "Bars\Mine" matches and
    // "Bars\Old\Mine" does not. An empty filter accepts just the names directly in the type
    // folder.
    const wchar *at = filter[0] ? StrStrI(name, filter) : name;
    if (!at) return false;
    return !StrChr(at + StrLen(filter), '\\');
}

bool ReadFileBytes(const wchar *path, TArray<u8> *bytes) {
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file) return false;
    u32 size = 0;
    const void *data = FileLockData(file, &size);
    // The bytes are copied because the locked data is given back before the function returns.
    bytes->Copy((const u8 *)data, size);
    FileUnlockData(file, data);
    HandleClose(file);
    return true;
}

bool WriteFile(u32 type, const wchar *name, const TArray<char> &text, bool overwrite) {
    wchar path[ACCOUNT_TEMPLATE_PATH_CHARS];
    if (!MakeFilePath(type, name, s_extension, path) || !PathFromString(path, path, arrsize(path)))
        return false;
    // A name may include folders that do not exist yet, so they are created before the file is
    // opened.
    if (PathCreateDirectory(path, PATH_CREATE_ALL | PATH_CREATE_FILE_PATH) != PATH_CREATE_OK) return false;
    // Renaming passes overwrite as false, so an existing file makes it fail instead of being
    // replaced.
    if (!overwrite && PathFileExists(path)) return false;
    HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    if (!file) return false;
    FileWrite(file, text.Ptr(), text.Count() - 1); // the code characters alone
    HandleClose(file);
    // The store's file operations are synchronous: the file is complete before the caller goes on.
    ExeFileWaitClosed(path);
    // Success means that the file exists once it has been closed.
    return PathFileExists(path);
}

// The cache is loaded when its first field is set.
bool IsCached(const AccountTemplateRecord &record) {
    // A valid skill template has a nonzero primary profession, so one successful read is enough.
    // An equipment template without items is valid too but never looks cached, so its file is read
    // again on each load.
    return record.type == ACCOUNT_TEMPLATE_TYPE_SKILL ? record.skill.profPrimary != 0
                                                      : record.equip.itemCount != 0;
}

// Reads the record's file into its cache; the error on failure.
bool LoadCache(AccountTemplateRecord *record, u32 *error) {
    if (IsCached(*record)) return true;
    ASSERT(record->store == ACCOUNT_TEMPLATE_STORE_LOCAL);
    wchar path[ACCOUNT_TEMPLATE_PATH_CHARS];
    TArray<u8> file;
    if (!MakeFilePath(record->type, record->name, s_extension, path) || !ReadFileBytes(path, &file)) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    // File bytes carry no terminator, and the text decoder runs until it meets a character outside
    // the alphabet.
    file.Add(0);
    TArray<u8> bytes;
    AccountTemplateTextToBits(&bytes, (const char *)file.Ptr());
    CBitReader reader;
    reader.InitArray(bytes);
    bool ok = record->type == ACCOUNT_TEMPLATE_TYPE_SKILL
                  ? AccountTemplateSkillReadCode(&record->skill, &reader)
                  : AccountTemplateEquipReadCode(&record->equip, &reader);
    if (ok) return true;
    // A failed read can leave the first field set, for instance a primary profession followed by a
    // bad skill. Without clearing, the next call would take that for a loaded cache.
    memset(&record->skill, 0, sizeof(record->skill));
    memset(&record->equip, 0, sizeof(record->equip));
    *error = ACCOUNT_TEMPLATE_ERROR_CODE;
    return false;
}

// Saving with the code already written into bytes; the record's cache is set by the caller's copy.
AccountTemplateRecord *Save(u32 store, u32 type, const wchar *name, const TArray<u8> &bytes, bool overwrite,
                            u32 *error, bool *created) {
    ASSERT(store < ACCOUNT_TEMPLATE_STORES && type < ACCOUNT_TEMPLATE_TYPES);
    wchar clean[ACCOUNT_TEMPLATE_PATH_CHARS];
    // The cleaned form is used from here on, so the stored name can differ from the one passed in.
    if (!name || !AccountTemplateCleanName(clean, name, arrsize(clean))) {
        *error = ACCOUNT_TEMPLATE_ERROR_NAME;
        return nullptr;
    }
    AccountTemplateStore *s = Store();
    // An existing record keeps its spelling, so that a name differing by case writes the same file.
    AccountTemplateRecord *record = FindTemplate(s, clean, store, type);
    TArray<char> text;
    AccountTemplateBitsToText(&text, bytes);
    // The file is written before any record is made, so a failed write leaves the store as it was.
    if (!WriteFile(type, record ? record->name : clean, text, overwrite)) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return nullptr;
    }
    *created = !record;
    return record ? record : NewTemplate(s, clean, store, type);
}

// Shared by both types: the write function and the cache member must belong to the same kind of
// data as type. The name is cleaned and the file written by Save; the cache and the message follow
// here.
template <typename Data>
bool SaveData(u32 store, u32 type, const wchar *name, const Data &data, bool overwrite, u32 *error,
              void (*write)(CBitWriter *, const Data &), Data AccountTemplateRecord::*cache) {
    u32 local;
    if (!error) error = &local;
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    TArray<u8> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    write(&writer, data);
    // The bit writers do not flush, so without this the last bits would be missing from the file.
    writer.Flush();
    bool created = false;
    AccountTemplateRecord *record = Save(store, type, name, bytes, overwrite, error, &created);
    if (!record) return false;
    // The cache is set before the broadcast, so a listener that loads this id gets the new data.
    record->*cache = data;
    Broadcast(created ? UI_MSG_TEMPLATE_ADDED : UI_MSG_TEMPLATE_CHANGED, record->id);
    return true;
}

template <typename Data>
bool LoadData(u32 templateId, u32 type, Data *data, u32 *error, Data AccountTemplateRecord::*cache) {
    u32 local;
    if (!error) error = &local;
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    // The caller's record stays zeroed when loading fails.
    memset(data, 0, sizeof(*data));
    AccountTemplateRecord *record = GetTemplate(templateId);
    // Asking for one kind of data with an id of the other kind is a programming error.
    ASSERT(record->type == type);
    if (!LoadCache(record, error)) return false;
    *data = record->*cache;
    return true;
}

void ListFolder(AccountTemplateStore *s, u32 type) {
    wchar folder[ACCOUNT_TEMPLATE_PATH_CHARS], pattern[ACCOUNT_TEMPLATE_PATH_CHARS];
    AccountCliTemplateGetFolder(type, folder);
    // Without a user data path nothing is listed, yet the load still completes and the type
    // becomes ready with no records.
    if (!folder[0]) return;
    wchar rel[ACCOUNT_TEMPLATE_PATH_CHARS], clean[ACCOUNT_TEMPLATE_PATH_CHARS];

    TArray<PathFindRecord> found;
    PathMake(pattern, arrsize(pattern), nullptr, folder, u"*", nullptr);
    PathFindFiles(&found, pattern, PATH_FIND_DIRECTORIES | PATH_FIND_RECURSE);
    for (u32 i = 0; i < found.Count(); ++i) {
        const PathFindRecord &entry = found[i];
        // Hidden and system folders get no record of their own.
        if (!(entry.kind & PATH_KIND_DIRECTORY) || (entry.kind & (PATH_KIND_HIDDEN | PATH_KIND_SYSTEM)))
            continue;
        if (!RelativeName(folder, entry.path, rel, arrsize(rel))) continue;
        if (!AccountTemplateCleanName(clean, rel, arrsize(clean))) continue;
        // Two folders can end up with the same cleaned name, case aside; one record serves both.
        if (!FindDir(s, clean, type)) NewDir(s, clean, type);
    }

    found.SetCount(0);
    PathMake(pattern, arrsize(pattern), nullptr, folder, u"*", s_extension);
    PathFindFiles(&found, pattern, PATH_FIND_FILES | PATH_FIND_RECURSE);
    for (u32 i = 0; i < found.Count(); ++i) {
        const PathFindRecord &entry = found[i];
        if (!(entry.kind & PATH_KIND_FILE) || (entry.kind & (PATH_KIND_HIDDEN | PATH_KIND_SYSTEM))) continue;
        if (!RelativeName(folder, entry.path, rel, arrsize(rel))) continue;
        u32 len = StrLen(rel), extLen = StrLen(s_extension);
        // The extension is compared without case and must follow at least one character: ".txt"
        // alone has length 4 and is skipped.
        if (len <= extLen || StrCmpI(rel + len - extLen, s_extension)) continue;
        // Cuts the extension off: "Mine.txt" has 8 characters, so index 8 - 4 = 4 becomes the
        // terminator and "Mine" remains.
        rel[len - extLen] = 0;
        if (!AccountTemplateCleanName(clean, rel, arrsize(clean))) continue;
        // Lookup ignores case, so two records with such names could not be told apart; the first
        // one listed is kept.
        if (FindTemplate(s, clean, ACCOUNT_TEMPLATE_STORE_LOCAL, type)) {
            LogPrintfA(1, "Template file ignored: another file has its name but for case");
            continue;
        }
        NewTemplate(s, clean, ACCOUNT_TEMPLATE_STORE_LOCAL, type);
    }
}

} // namespace

// The caller owns the result and must pass it to AccountTemplateStoreDestroy, which matches this
// way of allocating it.
AccountTemplateStore *AccountTemplateStoreCreate() {
    auto *store = new (ALLOCZERO(sizeof(AccountTemplateStore))) AccountTemplateStore();
    // Id 0 is never handed out.
    store->m_templateDirIdManager.m_refArray.Add(nullptr);
    // The enumerators use 0 both to start and to signal the end, so no template may have that id
    // either.
    store->m_templateIdManager.m_refArray.Add(nullptr);
    return store;
}

void AccountTemplateStoreDestroy(AccountTemplateStore *store) {
    if (!store) return;
    // Records go first, while the hashes and id managers they are linked into still exist. No
    // removal messages are sent.
    for (u32 type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type) ReleaseType(store, type, false);
    store->~AccountTemplateStore();
    FREE(store);
}

// Builds the name used for records and files and returns false when nothing usable remains.
// Leading blanks and dots are skipped, control and forbidden characters dropped and trailing
// blanks trimmed: " Bars\My: build. " becomes "Bars\My build". Longer names are cut to chars - 1.
bool AccountTemplateCleanName(wchar *dst, const wchar *src, u32 chars) {
    ASSERT(chars);
    while (*src && *src <= 32) ++src;
    while (*src == '.') ++src;
    u32 n = 0;
    for (; *src && n + 1 < chars; ++src) {
        if (*src < 32 || StrChr(s_removed, *src)) continue;
        dst[n++] = *src;
    }
    while (n && dst[n - 1] <= 32) --n;
    dst[n] = 0;
    // A name must not begin or end with a separator, since that would leave an empty folder or
    // file name.
    if (!n || dst[0] == '\\' || dst[n - 1] == '\\') return false;
    // Adjacent separators mean an empty part. Dots are already gone, so "Bars\..\Mine" has become
    // "Bars\\Mine" and is refused.
    for (u32 i = 1; i < n; ++i)
        if (dst[i] == '\\' && dst[i - 1] == '\\') return false;
    return true;
}

// This and the next five functions forward to the codec and do not touch the store.
void AccountCliTemplateSkillEncode(const AccountTemplateSkillData &data, TArray<wchar> *out) {
    AccountTemplateSkillEncode(data, out);
}
bool AccountCliTemplateSkillDecode(const wchar *code, AccountTemplateSkillData *data, u32 *error) {
    return AccountTemplateSkillDecode(code, data, error);
}
void AccountCliTemplateEquipEncode(const AccountTemplateEquipData &data, TArray<wchar> *out) {
    AccountTemplateEquipEncode(data, out);
}
bool AccountCliTemplateEquipDecode(const wchar *code, AccountTemplateEquipData *data, u32 *error) {
    return AccountTemplateEquipDecode(code, data, error);
}
void AccountCliTemplateSkillClearUnusedSecondary(AccountTemplateSkillData *data) {
    AccountTemplateSkillClearUnusedSecondary(data);
}
bool AccountCliTemplateSkillUsesSecondary(const AccountTemplateSkillData &data) {
    return AccountTemplateSkillUsesSecondary(data);
}

u32 AccountCliTemplateClassifyCode(const wchar *code) {
    TArray<u8> bytes;
    AccountTemplateWideTextToBits(&bytes, code);
    CBitReader reader;
    reader.InitArray(bytes);
    // Classifying needs somewhere to read the values into; both records are dropped and only the
    // kind is returned.
    AccountTemplateSkillData skill = {};
    AccountTemplateEquipData equip = {};
    return AccountTemplateClassifyCode(&reader, &skill, &equip);
}

void AccountCliTemplateLoad(u32 type) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    AccountTemplateStore *s = Store();
    if (s->m_state[type] != STATE_NOT_LOADED) return;
    // Set before listing, so a call made while the type is loading returns at once.
    s->m_state[type] = STATE_LOADING;
    ListFolder(s, type);
    // Ready is set before the message, so listeners can enumerate straight away. Later calls
    // return early without a message; files added on disk show up only after an unload and a new
    // load.
    s->m_state[type] = STATE_READY;
    Broadcast(UI_MSG_TEMPLATE_STORE_READY, type);
}

void AccountCliTemplateUnload(u32 type) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    // The state is reset after the removal messages, so a type that was ready still reports ready
    // while they are sent.
    ReleaseType(Store(), type, true);
}

bool AccountCliTemplateIsReady(u32 type) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    return Store()->m_state[type] == STATE_READY;
}

// Steps through the folders by id: start with *id at 0 and pass the result back in. If ids 1 and 3
// match, successive calls give 1, then 3, then false with *id back at 0.
bool AccountCliTemplateDirEnum(u32 type, const wchar *filter, u32 *id) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    const TIdMgr<AccountTemplateDir> &ids = Store()->m_templateDirIdManager;
    for (u32 next = *id + 1; next < ids.Count(); ++next) {
        const AccountTemplateDir *dir = ids.m_refArray[next];
        if (dir && dir->type == type && MatchesFilter(dir->name, filter)) {
            *id = next;
            return true;
        }
    }
    *id = 0;
    return false;
}

// Works like the folder enumeration but returns templates of the local store alone. Nothing is
// kept between calls except *id, so the caller may delete the template it was just given and
// continue from that id.
bool AccountCliTemplateEnum(u32 type, const wchar *filter, u32 *id) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    const TIdMgr<AccountTemplateRecord> &ids = Store()->m_templateIdManager;
    for (u32 next = *id + 1; next < ids.Count(); ++next) {
        const AccountTemplateRecord *record = ids.m_refArray[next];
        if (record && record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL &&
            MatchesFilter(record->name, filter)) {
            *id = next;
            return true;
        }
    }
    *id = 0;
    return false;
}

// The pointer belongs to the folder record and dies with it, for instance on unload.
const wchar *AccountCliTemplateDirGetName(u32 dirId) {
    AccountTemplateDir *dir = Store()->m_templateDirIdManager.Get(dirId);
    ASSERT(dir);
    return dir->name;
}

const wchar *AccountCliTemplateGetName(u32 templateId) {
    const wchar *name = GetTemplate(templateId)->name;
    // Points into the record's own name, past the last separator: "Bars\Mine" gives "Mine".
    const wchar *slash = StrRChr(name, '\\');
    return slash ? slash + 1 : name;
}

// Gives the whole relative name, folders included and without extension. The record owns it.
const wchar *AccountCliTemplateGetPath(u32 templateId) {
    return GetTemplate(templateId)->name;
}

u32 AccountCliTemplateGetType(u32 templateId) {
    return GetTemplate(templateId)->type;
}

u32 AccountCliTemplateGetStore(u32 templateId) {
    return GetTemplate(templateId)->store;
}

// The buffer must hold ACCOUNT_TEMPLATE_PATH_CHARS characters. Failure is reported as an empty
// string, which callers have to test before building a path.
void AccountCliTemplateGetFolder(u32 type, wchar *path) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    wchar userData[ACCOUNT_TEMPLATE_PATH_CHARS];
    if (!InGetUserDataPath(userData, arrsize(userData))) {
        path[0] = 0;
        return;
    }
    PathCombine(path, userData, s_directory[type], ACCOUNT_TEMPLATE_PATH_CHARS);
}

bool AccountCliTemplateSkillLoad(u32 templateId, AccountTemplateSkillData *data, u32 *error) {
    return LoadData(templateId, ACCOUNT_TEMPLATE_TYPE_SKILL, data, error, &AccountTemplateRecord::skill);
}

bool AccountCliTemplateEquipLoad(u32 templateId, AccountTemplateEquipData *data, u32 *error) {
    return LoadData(templateId, ACCOUNT_TEMPLATE_TYPE_EQUIP, data, error, &AccountTemplateRecord::equip);
}

// Saving under an existing name replaces that file and keeps the template's id; renaming is the
// operation that refuses to overwrite.
bool AccountCliTemplateSkillSave(u32 store, const wchar *name, const AccountTemplateSkillData &data,
                                 u32 *error) {
    return SaveData(store, ACCOUNT_TEMPLATE_TYPE_SKILL, name, data, true, error,
                    AccountTemplateSkillWriteBits, &AccountTemplateRecord::skill);
}

bool AccountCliTemplateEquipSave(u32 store, const wchar *name, const AccountTemplateEquipData &data,
                                 u32 *error) {
    return SaveData(store, ACCOUNT_TEMPLATE_TYPE_EQUIP, name, data, true, error,
                    AccountTemplateEquipWriteBits, &AccountTemplateRecord::equip);
}

// Saves a copy under the new name and then deletes the old template, so the renamed template has a
// new id. Listeners see an added message followed by a removed one. The outcome is reported
// through error alone.
void AccountCliTemplateRename(u32 templateId, const wchar *newName, u32 *error) {
    ASSERT(templateId && newName);
    u32 local;
    if (!error) error = &local;
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    AccountTemplateRecord *record = GetTemplate(templateId);
    // The data is loaded first: renaming an unread template would write an empty one and delete the real one.
    if (!LoadCache(record, error)) return;
    // An existing target file makes this fail with the file error and leaves the original in
    // place. That includes a change of case only, because the lookup finds the same record and its
    // file. The cache can be passed by reference since the old record lives until the delete
    // below.
    bool saved = record->type == ACCOUNT_TEMPLATE_TYPE_SKILL
                     ? SaveData(record->store, record->type, newName, record->skill, false, error,
                                AccountTemplateSkillWriteBits, &AccountTemplateRecord::skill)
                     : SaveData(record->store, record->type, newName, record->equip, false, error,
                                AccountTemplateEquipWriteBits, &AccountTemplateRecord::equip);
    // If the old file cannot be deleted, both templates remain and error holds the file error.
    if (saved) AccountCliTemplateDelete(templateId, error);
}

bool AccountCliTemplateDelete(u32 templateId, u32 *error) {
    u32 local;
    if (!error) error = &local;
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    AccountTemplateRecord *record = GetTemplate(templateId);
    if (record->store == ACCOUNT_TEMPLATE_STORE_LOCAL) {
        wchar path[ACCOUNT_TEMPLATE_PATH_CHARS];
        // The file goes first: if that fails the record stays, so the store keeps listing a
        // template that is still on disk.
        if (!MakeFilePath(record->type, record->name, s_extension, path) || !PathDeleteFile(path)) {
            *error = ACCOUNT_TEMPLATE_ERROR_FILE;
            return false;
        }
    }
    FreeTemplate(Store(), record);
    // Uses the caller's id because the record has just been freed.
    Broadcast(UI_MSG_TEMPLATE_REMOVED, templateId);
    return true;
}
