// Build templates and their text form, the template code: a skill template (professions, attribute points,
// the eight skills of a bar) or an equipment template (up to seven PvP items with their upgrades), packed
// into a bit stream and written with the 64 characters of the alphabet, lowest bits first. Users paste
// these codes into chat and the template dialogs; the build-template store keeps them in text files.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/bitstream.h"

// Errors reported by the codec and the store. An operation sets NONE first and overwrites it on failure.
constexpr u32 ACCOUNT_TEMPLATE_ERROR_CODE = 0; // not a valid template code
constexpr u32 ACCOUNT_TEMPLATE_ERROR_NAME = 1; // invalid template name
constexpr u32 ACCOUNT_TEMPLATE_ERROR_FILE = 2; // file could not be read or written
constexpr u32 ACCOUNT_TEMPLATE_ERROR_NONE = 3;

// Type nibbles at the head of a code; the code version follows them.
constexpr u32 ACCOUNT_TEMPLATE_CODE_SKILL = 14;
constexpr u32 ACCOUNT_TEMPLATE_CODE_EQUIP = 15;
constexpr u32 ACCOUNT_TEMPLATE_CODE_VERSION = 0;

constexpr u32 ACCOUNT_TEMPLATE_ATTRIBS = 12;
constexpr u32 ACCOUNT_TEMPLATE_SKILLS = 8;
constexpr u32 ACCOUNT_TEMPLATE_ITEMS = 7;
constexpr u32 ACCOUNT_TEMPLATE_ITEM_UNLOCKS = 3;

struct AccountTemplateSkillData {
    u32 profPrimary;   // 1-10 in a valid code
    u32 profSecondary; // 0-10
    u32 attribCount;   // 0-11
    u32 attrib[ACCOUNT_TEMPLATE_ATTRIBS];
    u32 attribValue[ACCOUNT_TEMPLATE_ATTRIBS]; // 0-12, parallel to attrib
    u32 skill[ACCOUNT_TEMPLATE_SKILLS];        // 0 = empty slot
};

struct AccountTemplateEquipItem {
    u32 equipSlot;
    u32 pvpItemIndex; // < ITEM_PVP_ITEM_COUNT
    u32 unlockCount;  // 0-3
    u32 unlockId[ACCOUNT_TEMPLATE_ITEM_UNLOCKS];
    u32 dyeColor; // below ITEM_COLORS and not 1
};

struct AccountTemplateEquipData {
    u32 itemCount; // 0-7
    AccountTemplateEquipItem item[ACCOUNT_TEMPLATE_ITEMS];
};

// Encoders: the code text with its terminator (out's count includes it). Out-of-range values are
// programming errors (asserted): callers validate first.
void AccountTemplateSkillEncode(const AccountTemplateSkillData &data, TArray<wchar> *out);
void AccountTemplateEquipEncode(const AccountTemplateEquipData &data, TArray<wchar> *out);
// Decoders: true and the record for a valid code of that kind; false, a cleared record and
// ACCOUNT_TEMPLATE_ERROR_CODE otherwise. error may be null.
bool AccountTemplateSkillDecode(const wchar *code, AccountTemplateSkillData *data, u32 *error);
bool AccountTemplateEquipDecode(const wchar *code, AccountTemplateEquipData *data, u32 *error);

// A whole code, header included, into a bit writer (not flushed).
void AccountTemplateSkillWriteBits(CBitWriter *writer, const AccountTemplateSkillData &data);
void AccountTemplateEquipWriteBits(CBitWriter *writer, const AccountTemplateEquipData &data);
// Header and body; true only for a valid template. The record is filled as read either way.
bool AccountTemplateSkillReadCode(AccountTemplateSkillData *data, CBitReader *reader);
bool AccountTemplateEquipReadCode(AccountTemplateEquipData *data, CBitReader *reader);
// The body alone, validated.
bool AccountTemplateSkillReadBits(AccountTemplateSkillData *data, CBitReader *reader);
bool AccountTemplateEquipReadBits(AccountTemplateEquipData *data, CBitReader *reader);
// 0: a valid skill template (skill filled); 1: a valid equipment template (equip filled); 2: neither.
u32 AccountTemplateClassifyCode(CBitReader *reader, AccountTemplateSkillData *skill,
                                AccountTemplateEquipData *equip);

// Code text to bytes: each character's alphabet index as 6 bits, up to the first character outside the
// alphabet (the terminator included). out is replaced.
void AccountTemplateTextToBits(TArray<u8> *out, const char *text);
// The wide form: narrowed first.
void AccountTemplateWideTextToBits(TArray<u8> *out, const wchar *text);
// Bytes to code text: ceil(8n/6) characters and a terminator (out's count includes it). out is replaced.
void AccountTemplateBitsToText(TArray<char> *out, const TArray<u8> &bytes);

// Whether a secondary profession is set and at least one listed attribute or skill belongs to it.
bool AccountTemplateSkillUsesSecondary(const AccountTemplateSkillData &data);
void AccountTemplateSkillClearUnusedSecondary(AccountTemplateSkillData *data);
