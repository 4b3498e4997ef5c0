// The template codes: bit layout, encoders, decoders and their validation.
#include "game/mission/account/accttemplcode.h"

#include "base/core/assert.h"
#include "base/os/osstr.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "game/const/constattrib.h"
#include "game/const/constitempvp.h"
#include "game/const/constskill.h"
#include "game/const/tool/constitemcolor.h"

#include <cstring>

namespace {

// Packs skill and equipment templates into a bit stream and turns that stream into text and back,
// six bits per character. Encoding writes a header and body through a bit writer, flushes it, then
// maps the bytes to characters. Decoding narrows the wide text, rebuilds the bytes, checks the
// header and validates the body while filling the record. Writers assert their input, whereas
// readers accept arbitrary text and report a bad code by returning false. Readers and writers must
// keep the same field order, because nothing in the stream marks where a field begins.
constexpr char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The skill row's byte that allows a skill in templates (1).
constexpr u8 SKILL_TEMPLATE_ALLOWED = 1;
// The widths the equipment writer uses: the bit counts of 341 and 391.
constexpr u32 EQUIP_ITEM_INDEX_BITS = 9;
// Both widths are written into the code itself and must fit its 4-bit fields, so neither may
// exceed 15. Counts of 341 and 391 lie between 257 and 512, hence 9 bits.
constexpr u32 EQUIP_UNLOCK_ID_BITS = 9;

// Number of bits of m (m >= 1).
u32 BitCount(u32 m) {
    // The highest set bit's position is zero-based: for 10 it is 3, giving 4 bits. Callers start
    // their maximum at 1, so zero never arrives here.
    return MathHighBitPos(m) + 1;
}

// Inverse of s_alphabet, so the two must change together: 'c' gives 26 + 2 = 28. Any other
// character, the terminator included, gives -1, which ends the decoding loop.
s32 AlphabetIndex(char ch) {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return 26 + (ch - 'a');
    if (ch >= '0' && ch <= '9') return 52 + (ch - '0');
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return -1;
}

// The range test comes before the table lookup because decoded ids can be any number the code's
// width allows. A skill without a profession passes for every build; others must match one of the
// two professions.
bool SkillAllowed(u32 skill, u32 primary, u32 secondary) {
    if (skill >= SKILLS) return false;
    const ConstSkill *row = ConstSkillGet(skill);
    if (row->small[2] != SKILL_TEMPLATE_ALLOWED) return false;
    return row->profession == CHAR_PROFESSION_NONE || row->profession == primary ||
           row->profession == secondary;
}

void EncodeBytes(const TArray<u8> &bytes, TArray<wchar> *out) {
    TArray<char> text;
    AccountTemplateBitsToText(&text, bytes);
    // The text's count includes its terminator, so the wide copy is terminated as well.
    out->SetCount(text.Count());
    OsStrAnsiToWide(out->Ptr(), text.Ptr(), text.Count());
}

} // namespace

void AccountTemplateSkillWriteBits(CBitWriter *writer, const AccountTemplateSkillData &data) {
    ASSERT(data.profPrimary < CHAR_PROFESSIONS);
    ASSERT(data.profSecondary < CHAR_PROFESSIONS);
    ASSERT(data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS);
    // Each variable-width group takes its width from its largest value. The maximum starts at 1
    // because BitCount needs at least one set bit.
    u32 m = 1;
    if (data.profPrimary > m) m = data.profPrimary;
    if (data.profSecondary > m) m = data.profSecondary;
    u32 n = BitCount(m);
    // Profession fields are 4 + 2p bits wide, so an odd bit count rounds up: a value needing 7
    // bits gives p = (7 - 3) / 2 = 2, a field of 8 bits.
    u32 p = n < 5 ? 0 : (n - 3) / 2;
    m = 1;
    for (u32 i = 0; i < data.attribCount; ++i) {
        ASSERT(data.attrib[i] < CHAR_ATTRIBS);
        ASSERT(data.attribValue[i] <= 12);
        if (data.attrib[i] > m) m = data.attrib[i];
    }
    n = BitCount(m);
    // Attributes use 4 + a bits: a largest attribute of 44 needs 6 bits, so a = 2.
    u32 a = n >= 5 ? n - 4 : 0;
    m = 1;
    for (u32 skill : data.skill) {
        ASSERT(skill < SKILLS);
        if (skill > m) m = skill;
    }
    n = BitCount(m);
    // Skills use 8 + s bits: a largest id of 3000 needs 12 bits, so s = 4. One large id widens all
    // eight slots.
    u32 s = n >= 9 ? n - 8 : 0;
    // These limits are the sizes of the header fields: two bits for p, four each for a and s.
    ASSERT(p < 4 && a < 16 && s < 16);

    // With the lowest bits first, the type 14 and two version bits fill the first six bits, so a
    // skill code begins with the character at index 14, 'O'.
    writer->Write(4, ACCOUNT_TEMPLATE_CODE_SKILL);
    writer->Write(4, ACCOUNT_TEMPLATE_CODE_VERSION);
    writer->Write(2, p);
    writer->Write(4 + 2 * p, data.profPrimary);
    writer->Write(4 + 2 * p, data.profSecondary);
    writer->Write(4, data.attribCount);
    writer->Write(4, a);
    for (u32 i = 0; i < data.attribCount; ++i) {
        writer->Write(4 + a, data.attrib[i]);
        writer->Write(4, data.attribValue[i]);
    }
    writer->Write(4, s);
    // All eight slots are written, empty ones as 0, since the code carries no skill count.
    for (u32 skill : data.skill) writer->Write(8 + s, skill);
}

void AccountTemplateEquipWriteBits(CBitWriter *writer, const AccountTemplateEquipData &data) {
    ASSERT(data.itemCount <= ACCOUNT_TEMPLATE_ITEMS);
    writer->Write(4, ACCOUNT_TEMPLATE_CODE_EQUIP);
    writer->Write(4, ACCOUNT_TEMPLATE_CODE_VERSION);
    // The reader takes both widths from here instead of assuming them, so they must equal the
    // widths used for the items below.
    writer->Write(4, EQUIP_ITEM_INDEX_BITS);
    writer->Write(4, EQUIP_UNLOCK_ID_BITS);
    writer->Write(3, data.itemCount);
    for (u32 i = 0; i < data.itemCount; ++i) {
        const AccountTemplateEquipItem &item = data.item[i];
        ASSERT(item.equipSlot < 8);
        ASSERT(item.pvpItemIndex < ITEM_PVP_ITEM_COUNT);
        ASSERT(item.unlockCount <= ACCOUNT_TEMPLATE_ITEM_UNLOCKS);
        ASSERT(item.dyeColor < ITEM_COLORS);
        writer->Write(3, item.equipSlot);
        writer->Write(EQUIP_ITEM_INDEX_BITS, item.pvpItemIndex);
        writer->Write(2, item.unlockCount);
        writer->Write(4, item.dyeColor);
        for (u32 u = 0; u < item.unlockCount; ++u) {
            ASSERT(item.unlockId[u] < ITEM_PVP_UNLOCK_COUNT);
            writer->Write(EQUIP_UNLOCK_ID_BITS, item.unlockId[u]);
        }
    }
}

// Expects the header to be consumed already. Values are stored as they are read, even after one
// has failed, so on false the record holds unchecked data.
bool AccountTemplateSkillReadBits(AccountTemplateSkillData *data, CBitReader *reader) {
    u32 p = reader->Read(2);
    data->profPrimary = reader->Read(4 + 2 * p);
    data->profSecondary = reader->Read(4 + 2 * p);
    data->attribCount = reader->Read(4);
    u32 a = reader->Read(4);
    bool valid = data->profPrimary != CHAR_PROFESSION_NONE && data->profPrimary < CHAR_PROFESSIONS &&
                 data->profSecondary < CHAR_PROFESSIONS && data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS;
    // The 4-bit count can reach 15 while the arrays hold 12 entries. The clamp keeps the writes
    // inside them; a count of 12 or more has already made the code invalid.
    u32 entries = data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data->attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    for (u32 i = 0; i < entries; ++i) {
        u32 attrib = reader->Read(4 + a);
        u32 value = reader->Read(4);
        data->attrib[i] = attrib;
        data->attribValue[i] = value;
        if (value > 12 || attrib >= CHAR_ATTRIBS) valid = false;
        // Stops the attribute lookup from receiving an out-of-range index. Reading goes on, so the
        // remaining fields are still filled.
        if (!valid) continue;
        u32 profession = ConstAttribGetProfession(attrib);
        if (profession == CHAR_PROFESSION_ANY ||
            (profession != data->profPrimary && profession != data->profSecondary))
            valid = false;
        else if (ConstAttribIsPrimary(attrib) && profession != data->profPrimary)
            valid = false;
    }
    u32 s = reader->Read(4);
    for (u32 &skill : data->skill) {
        skill = reader->Read(8 + s);
        // Skill 0 is an empty slot and skips the check.
        if (skill && !SkillAllowed(skill, data->profPrimary, data->profSecondary)) valid = false;
    }
    // Values that all pass are not enough: the reader must also have finished without an error.
    return valid && !reader->m_error;
}

bool AccountTemplateEquipReadBits(AccountTemplateEquipData *data, CBitReader *reader) {
    // The index and unlock widths come from the code, 0 to 15 bits each, so codes with widths
    // other than the writer's 9 can be read too.
    u32 wi = reader->Read(4);
    u32 wu = reader->Read(4);
    data->itemCount = reader->Read(3);
    bool valid = true;
    // The 3-bit item count cannot exceed 7 and the 2-bit unlock count cannot exceed 3. Those are
    // the array sizes, so neither loop needs a clamp.
    for (u32 i = 0; i < data->itemCount; ++i) {
        AccountTemplateEquipItem &item = data->item[i];
        item.equipSlot = reader->Read(3);
        item.pvpItemIndex = reader->Read(wi);
        item.unlockCount = reader->Read(2);
        item.dyeColor = reader->Read(4);
        // Dye color 1 is refused although it lies below ITEM_COLORS.
        if (item.pvpItemIndex >= ITEM_PVP_ITEM_COUNT || item.unlockCount > ACCOUNT_TEMPLATE_ITEM_UNLOCKS ||
            item.dyeColor >= ITEM_COLORS || item.dyeColor == 1)
            valid = false;
        for (u32 u = 0; u < item.unlockCount; ++u) {
            item.unlockId[u] = reader->Read(wu);
            if (item.unlockId[u] >= ITEM_PVP_UNLOCK_COUNT) valid = false;
        }
    }
    return valid && !reader->m_error;
}

bool AccountTemplateSkillReadCode(AccountTemplateSkillData *data, CBitReader *reader) {
    u32 h = reader->Read(4);
    if (h == ACCOUNT_TEMPLATE_CODE_EQUIP) return false;
    // The version nibble is consumed only after type 14. Any other first nibble except 15 is
    // followed directly by the body, with no version.
    if (h == ACCOUNT_TEMPLATE_CODE_SKILL && reader->Read(4) != ACCOUNT_TEMPLATE_CODE_VERSION) return false;
    return AccountTemplateSkillReadBits(data, reader);
}

bool AccountTemplateEquipReadCode(AccountTemplateEquipData *data, CBitReader *reader) {
    u32 h = reader->Read(4);
    if (h == ACCOUNT_TEMPLATE_CODE_SKILL) return false;
    // As for skills, a version follows only the type nibble 15; without that nibble the body
    // starts at once.
    if (h == ACCOUNT_TEMPLATE_CODE_EQUIP && reader->Read(4) != ACCOUNT_TEMPLATE_CODE_VERSION) return false;
    return AccountTemplateEquipReadBits(data, reader);
}

u32 AccountTemplateClassifyCode(CBitReader *reader, AccountTemplateSkillData *skill,
                                AccountTemplateEquipData *equip) {
    u32 h = reader->Read(4);
    // Without a version, a first nibble of 1 selects the equipment body and other values the skill
    // body. Types 14 and 15 override this once their version has matched.
    bool equipBody = h == 1;
    if (h == ACCOUNT_TEMPLATE_CODE_SKILL || h == ACCOUNT_TEMPLATE_CODE_EQUIP) {
        if (reader->Read(4) != ACCOUNT_TEMPLATE_CODE_VERSION) return 2;
        equipBody = h == ACCOUNT_TEMPLATE_CODE_EQUIP;
    }
    if (equipBody) return AccountTemplateEquipReadBits(equip, reader) ? 1 : 2;
    return AccountTemplateSkillReadBits(skill, reader) ? 0 : 2;
}

void AccountTemplateTextToBits(TArray<u8> *out, const char *text) {
    out->SetCount(0);
    CBitWriter writer;
    writer.Init(out);
    for (; *text; ++text) {
        s32 index = AlphabetIndex(*text);
        // Trailing spaces or line breaks simply end the code.
        if (index < 0) break;
        writer.Write(6, (u32)index);
    }
    // Pushes out the last partial byte: two characters carry 12 bits and need two bytes.
    writer.Flush();
}

void AccountTemplateWideTextToBits(TArray<u8> *out, const wchar *text) {
    // A UTF-16 unit narrows to at most three bytes.
    TArray<char> narrow;
    narrow.SetCount(3 * StrLen(text) + 1);
    OsStrWideToAnsi(narrow.Ptr(), text, narrow.Count());
    AccountTemplateTextToBits(out, narrow.Ptr());
}

void AccountTemplateBitsToText(TArray<char> *out, const TArray<u8> &bytes) {
    out->SetCount(0);
    CBitReader reader;
    // Six bits always index one of the 64 characters. A single byte gives two characters, the
    // second carrying the two bits left over.
    reader.InitArray(bytes);
    while (!reader.IsEnd()) out->Add(s_alphabet[reader.Read(6)]);
    out->Add(0);
}

void AccountTemplateSkillEncode(const AccountTemplateSkillData &data, TArray<wchar> *out) {
    TArray<u8> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    AccountTemplateSkillWriteBits(&writer, data);
    // The bit writers leave the stream unflushed, so the last bits must be pushed out before the
    // bytes are converted.
    writer.Flush();
    EncodeBytes(bytes, out);
}

void AccountTemplateEquipEncode(const AccountTemplateEquipData &data, TArray<wchar> *out) {
    TArray<u8> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    AccountTemplateEquipWriteBits(&writer, data);
    writer.Flush();
    EncodeBytes(bytes, out);
}

bool AccountTemplateSkillDecode(const wchar *code, AccountTemplateSkillData *data, u32 *error) {
    u32 local;
    if (!error) error = &local;
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    // Entries beyond the counts read stay zero.
    memset(data, 0, sizeof(*data));
    TArray<u8> bytes;
    AccountTemplateWideTextToBits(&bytes, code);
    CBitReader reader;
    reader.InitArray(bytes);
    if (AccountTemplateSkillReadCode(data, &reader)) return true;
    // A failed read leaves partial values behind, so the record is cleared again before returning.
    memset(data, 0, sizeof(*data));
    *error = ACCOUNT_TEMPLATE_ERROR_CODE;
    return false;
}

bool AccountTemplateEquipDecode(const wchar *code, AccountTemplateEquipData *data, u32 *error) {
    u32 local;
    if (!error) error = &local;
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    // Entries beyond the counts read stay zero.
    memset(data, 0, sizeof(*data));
    TArray<u8> bytes;
    AccountTemplateWideTextToBits(&bytes, code);
    CBitReader reader;
    reader.InitArray(bytes);
    if (AccountTemplateEquipReadCode(data, &reader)) return true;
    // Items read before the failure must not reach the caller.
    memset(data, 0, sizeof(*data));
    *error = ACCOUNT_TEMPLATE_ERROR_CODE;
    return false;
}

bool AccountTemplateSkillUsesSecondary(const AccountTemplateSkillData &data) {
    if (data.profSecondary == CHAR_PROFESSION_NONE) return false;
    // The record may come from a failed read with a count of up to 15, so it is clamped to the
    // array size. The range tests below guard the table lookups in the same way.
    u32 count = data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data.attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    for (u32 i = count; i-- > 0;)
        if (data.attrib[i] < CHAR_ATTRIBS && ConstAttribGetProfession(data.attrib[i]) == data.profSecondary)
            return true;
    for (u32 i = ACCOUNT_TEMPLATE_SKILLS; i-- > 0;)
        if (data.skill[i] < SKILLS && ConstSkillGet(data.skill[i])->profession == data.profSecondary)
            return true;
    return false;
}

// The professions' other fields stay as they are; only a secondary that no listed attribute or
// skill belongs to is reset.
void AccountTemplateSkillClearUnusedSecondary(AccountTemplateSkillData *data) {
    if (!AccountTemplateSkillUsesSecondary(*data)) data->profSecondary = CHAR_PROFESSION_NONE;
}
