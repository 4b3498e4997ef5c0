// The build-template store of the account client: every template is a text file holding its template code
// under the user's data folder ("Templates/Skills", "Templates/Equipment"), mirrored in memory as template
// records with numeric ids, and the sub-folders as directory records. A name's backslashes name sub-folders
// ('/' on disk); names compare case-insensitively. Event-pump thread only; file operations are synchronous.
#pragma once

#include "base/core/types.h"
#include "game/mission/account/accttemplcode.h"

constexpr u32 ACCOUNT_TEMPLATE_TYPE_SKILL = 0;
constexpr u32 ACCOUNT_TEMPLATE_TYPE_EQUIP = 1;
constexpr u32 ACCOUNT_TEMPLATE_TYPES = 2;
constexpr u32 ACCOUNT_TEMPLATE_STORE_LOCAL = 0;
constexpr u32 ACCOUNT_TEMPLATE_STORES = 1;
// Characters of a path the store builds, the terminator included.
constexpr u32 ACCOUNT_TEMPLATE_PATH_CHARS = 260;

// The codec as the account client offers it; the decoders accept a null error.
void AccountCliTemplateSkillEncode(const AccountTemplateSkillData &data, TArray<wchar> *out);
bool AccountCliTemplateSkillDecode(const wchar *code, AccountTemplateSkillData *data, u32 *error);
void AccountCliTemplateEquipEncode(const AccountTemplateEquipData &data, TArray<wchar> *out);
bool AccountCliTemplateEquipDecode(const wchar *code, AccountTemplateEquipData *data, u32 *error);
void AccountCliTemplateSkillClearUnusedSecondary(AccountTemplateSkillData *data);
bool AccountCliTemplateSkillUsesSecondary(const AccountTemplateSkillData &data);
// AccountTemplateClassifyCode on the text: 0 skill, 1 equipment, 2 neither.
u32 AccountCliTemplateClassifyCode(const wchar *code);

// Lists the type's folders and files once (no file is read) and broadcasts UI_MSG_TEMPLATE_STORE_READY;
// nothing when the type is loading or ready.
void AccountCliTemplateLoad(u32 type);
// Releases the type's directory records (silently) and template records (UI_MSG_TEMPLATE_REMOVED each).
void AccountCliTemplateUnload(u32 type);
bool AccountCliTemplateIsReady(u32 type);
// Next matching id after *id (0 starts) in ascending order: the name contains the filter with no backslash
// behind its first occurrence, so "" lists the top of the type folder and "A\\" what lies directly in A.
// At the end *id becomes 0 and the result is false.
bool AccountCliTemplateDirEnum(u32 type, const wchar *filter, u32 *id);
bool AccountCliTemplateEnum(u32 type, const wchar *filter, u32 *id);
// The directory's path relative to the type folder (backslashes between its folders).
const wchar *AccountCliTemplateDirGetName(u32 dirId);
// The template's name behind its last backslash, and its whole name relative to the type folder.
const wchar *AccountCliTemplateGetName(u32 templateId);
const wchar *AccountCliTemplateGetPath(u32 templateId);
u32 AccountCliTemplateGetType(u32 templateId);
u32 AccountCliTemplateGetStore(u32 templateId);
// The user data folder joined with the type folder (path has ACCOUNT_TEMPLATE_PATH_CHARS characters).
void AccountCliTemplateGetFolder(u32 type, wchar *path);
// The template's data, read from its file on the first request. error may be null.
bool AccountCliTemplateSkillLoad(u32 templateId, AccountTemplateSkillData *data, u32 *error);
bool AccountCliTemplateEquipLoad(u32 templateId, AccountTemplateEquipData *data, u32 *error);
// Writes or overwrites the template file; UI_MSG_TEMPLATE_ADDED for a new record, else
// UI_MSG_TEMPLATE_CHANGED. error may be null.
bool AccountCliTemplateSkillSave(u32 store, const wchar *name, const AccountTemplateSkillData &data,
                                 u32 *error);
bool AccountCliTemplateEquipSave(u32 store, const wchar *name, const AccountTemplateEquipData &data,
                                 u32 *error);
// Loads the template, saves it under the new name (which must not exist yet), then deletes the old one.
void AccountCliTemplateRename(u32 templateId, const wchar *newName, u32 *error);
// Deletes the file and the record (UI_MSG_TEMPLATE_REMOVED); the record stays when the file cannot go.
bool AccountCliTemplateDelete(u32 templateId, u32 *error);

// The name as the store keeps it: leading blanks and full stops and trailing blanks dropped, control
// characters and .*:/<>|"? removed, cut to chars - 1 characters. False when the result is not a usable name
// (empty, an empty folder part or a leading backslash).
bool AccountTemplateCleanName(wchar *dst, const wchar *src, u32 chars);

// The store's part of the account client's context.
struct AccountTemplateStore;
AccountTemplateStore *AccountTemplateStoreCreate();
// Frees every record of both types without messages.
void AccountTemplateStoreDestroy(AccountTemplateStore *store);
