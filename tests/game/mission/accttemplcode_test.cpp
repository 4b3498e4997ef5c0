/*
 * Checks the text codes of skill and equipment templates in both directions. Records pass through
 * the encoders and back through the decoders, while RawCode packs chosen bit fields to reach
 * inputs that the encoders would not give. The decoders must accept a code whole or refuse it, and
 * the classifier must tell the two kinds apart. Attribute and skill ids are looked up in the
 * constant tables by property, so the cases don't rest on fixed ids.
 */
#include "base/rtl/bitstream.h"
#include "game/const/constattrib.h"
#include "game/const/constskill.h"
#include "game/mission/account/accttemplcode.h"
#include "game/mission/account/accttemplstore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace accttemplcode_test {

std::u16string Wide(const std::string &s) {
    // Widens byte by byte, which is right for ASCII only; the code texts and literals used here
    // are ASCII.
    return std::u16string(s.begin(), s.end());
}

// The code text of raw fields {width, value}, written without any of the encoders' checks.
std::u16string RawCode(const std::vector<std::pair<u32, u32>> &fields) {
    TArray<u8> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    for (auto [width, value] : fields) writer.Write(width, value);
    // Pushes out the last, partly filled byte; without it the final fields could be lacking from
    // the text.
    writer.Flush();
    TArray<char> text;
    AccountTemplateBitsToText(&text, bytes);
    return Wide(text.Ptr());
}

std::u16string SkillCode(const AccountTemplateSkillData &data) {
    TArray<wchar> out;
    AccountTemplateSkillEncode(data, &out);
    // The terminator is part of the encoder's output and is needed below, where the string is
    // built from a bare pointer.
    EXPECT_EQ(out[out.Count() - 1], 0);
    return out.Ptr();
}

std::u16string EquipCode(const AccountTemplateEquipData &data) {
    TArray<wchar> out;
    AccountTemplateEquipEncode(data, &out);
    return out.Ptr();
}

// Rows of the synthetic tables with the properties a case needs.
u32 Attrib(u32 profession, bool primary) {
    for (u32 id = 0; id < CHAR_ATTRIBS; ++id)
        if (ConstAttribGetProfession(id) == profession && ConstAttribIsPrimary(id) == primary) return id;
    // Reports the failure but lets the test go on with id 0, so the first message of a failing run
    // is the one to read.
    ADD_FAILURE() << "no attribute of profession " << profession;
    return 0;
}
// The search starts at 1 because 0 stands for an empty skill slot. A higher minId forces an id
// that needs more bits.
u32 Skill(u32 profession, bool allowed, u32 minId = 1) {
    for (u32 id = minId; id < SKILLS; ++id) {
        const ConstSkill *row = ConstSkillGet(id);
        if (row->profession == profession && (row->small[2] == 1) == allowed) return id;
    }
    ADD_FAILURE() << "no skill of profession " << profession;
    return 0;
}

TEST(TemplateCode, MinimalSkillCodeIsSixteenCharacters) {
    AccountTemplateSkillData data = {};
    data.profPrimary = 1;
    // The fields before the skills take 4+4+2+4+4+4+4+4 = 30 bits and eight skills of 8 bits take
    // 64. These 94 bits fill 12 bytes, which are 96 bits or 16 characters. The first character
    // holds the type 14, hence O; the second has the lowest profession bit at position 4, which is
    // 16, hence Q.
    EXPECT_EQ(SkillCode(data), u"OQAAAAAAAAAAAAAA");
    // Bytes to text: the lowest six bits of the first byte come first; no fill character.
    TArray<u8> bytes;
    // The low six bits of 0x3F are 63, a slash. Its two zero top bits and the low four of 0x01
    // make 1 << 2 = 4, an E. The last four bits are zero, an A.
    bytes.Add(0x3F);
    bytes.Add(0x01);
    TArray<char> text;
    AccountTemplateBitsToText(&text, bytes);
    EXPECT_STREQ(text.Ptr(), "/EA");
}

TEST(TemplateCode, SkillCodesRoundTripOrFailAsAWhole) {
    const u32 prim = 3, sec = 5, third = 7;
    AccountTemplateSkillData base = {};
    base.profPrimary = prim;
    base.profSecondary = sec;
    base.attribCount = 2;
    base.attrib[0] = Attrib(prim, true);
    base.attribValue[0] = 12;
    base.attrib[1] = Attrib(sec, false);
    base.attribValue[1] = 9;
    base.skill[0] = Skill(sec, true);
    base.skill[3] = Skill(0, true);
    base.skill[7] = Skill(prim, true);

    struct Case {
        const char *name;
        void (*change)(AccountTemplateSkillData *);
        bool valid;
    };
    // Static, because the changes are plain function pointers: their lambdas can't capture, but
    // may use static locals.
    static u32 s_third, s_secPrimary, s_notAllowed, s_thirdSkill;
    s_third = Attrib(third, false);
    s_secPrimary = Attrib(sec, true);
    s_notAllowed = Skill(0, false);
    s_thirdSkill = Skill(third, true);
    // Each bad row breaks one rule of the base record. Attributes and skills must belong to the
    // primary or secondary profession, or for skills to profession 0, and a primary attribute is
    // allowed for the primary profession only. Without a secondary, the base's second attribute
    // and first skill have no owner.
    const Case cases[] = {
        {"as built", [](AccountTemplateSkillData *) {}, true},
        {"no secondary, its attribute", [](AccountTemplateSkillData *d) { d->profSecondary = 0; }, false},
        {"third profession's attribute", [](AccountTemplateSkillData *d) { d->attrib[1] = s_third; }, false},
        {"secondary's primary attribute", [](AccountTemplateSkillData *d) { d->attrib[1] = s_secPrimary; },
         false},
        {"skill not for templates", [](AccountTemplateSkillData *d) { d->skill[2] = s_notAllowed; }, false},
        {"third profession's skill", [](AccountTemplateSkillData *d) { d->skill[5] = s_thirdSkill; }, false},
        {"no primary", [](AccountTemplateSkillData *d) { d->profPrimary = 0; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccountTemplateSkillData data = base;
        c.change(&data);
        AccountTemplateSkillData out;
        // Filled with junk, and the error preset to 77, so the test sees that a failed decode
        // clears the whole record and that a good one writes the error too.
        memset(&out, 0xAB, sizeof(out));
        u32 error = 77;
        // The encoder writes the bad records without complaint; refusing them is left to the
        // decoder.
        EXPECT_EQ(AccountTemplateSkillDecode(SkillCode(data).c_str(), &out, &error), c.valid);
        if (c.valid) {
            EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
            EXPECT_EQ(memcmp(&out, &data, sizeof(out)), 0);
        } else {
            AccountTemplateSkillData zero = {};
            EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_CODE);
            EXPECT_EQ(memcmp(&out, &zero, sizeof(out)), 0);
        }
    }
}

TEST(TemplateCode, TextAndHeaderRules) {
    AccountTemplateSkillData skill = {};
    skill.profPrimary = 2;
    skill.skill[4] = Skill(0, true);
    AccountTemplateEquipData equip = {};
    equip.itemCount = 1;
    // Index 339, unlock 389 and dye 13 are the highest values the decoder takes, so this item also
    // tries the upper limits.
    equip.item[0] = {2, 339, 3, {0, 200, 389}, 13};
    const std::u16string skillCode = SkillCode(skill), equipCode = EquipCode(equip);
    // A skill body behind nibble 1 (no version field) is an equipment body to the classifier.
    const std::u16string attribTwelve = RawCode({{4, 14}, {4, 0}, {2, 0}, {4, 2}, {4, 0}, {4, 12}, {4, 0}});
    struct Case {
        std::u16string code;
        bool skillOk, equipOk;
        u32 classified;
    };
    // The classifier answers 0 for a skill code, 1 for equipment and 2 for neither. A space or a
    // full stop ends the code and what follows is ignored, but a leading space leaves no code at
    // all. The shortened codes fail because fields run past the end of the text.
    const Case cases[] = {
        {skillCode, true, false, 0},
        {equipCode, false, true, 1},
        {skillCode + u" trailing words", true, false, 0},
        {skillCode + u".AAAA", true, false, 0},
        {u" " + skillCode, false, false, 2},
        {u"", false, false, 2},
        {skillCode.substr(0, skillCode.size() - 3), false, false, 2},
        {equipCode.substr(0, equipCode.size() - 2), false, false, 2},
        {attribTwelve, false, false, 2},
        // Version 1 fails every reader. Without a type nibble both readers take the body as theirs (here an
        // equipment code of no items too); the classifier takes it as a skill.
        {RawCode({{4, 14}, {4, 1}, {2, 0}, {4, 2}}), false, false, 2},
        {RawCode({{4, 2},
                  {2, 0},
                  {4, 2},
                  {4, 0},
                  {4, 0},
                  {4, 0},
                  {4, 0},
                  {8, 0},
                  {8, 0},
                  {8, 0},
                  {8, 0},
                  {8, 0},
                  {8, 0},
                  {8, 0},
                  {8, 0}}),
         true, true, 0},
        {RawCode({{4, 1}, {4, 9}, {4, 9}, {3, 1}, {3, 0}, {9, 5}, {2, 0}, {4, 0}}), false, true, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        AccountTemplateSkillData s;
        AccountTemplateEquipData e;
        EXPECT_EQ(AccountTemplateSkillDecode(c.code.c_str(), &s, nullptr), c.skillOk);
        EXPECT_EQ(AccountTemplateEquipDecode(c.code.c_str(), &e, nullptr), c.equipOk);
        EXPECT_EQ(AccountCliTemplateClassifyCode(c.code.c_str()), c.classified);
    }
}

TEST(TemplateCode, EquipmentItemLimits) {
    // One item with raw fields: slot, item index, unlock count, dye, unlock ids (9 bits each).
    auto code = [](u32 index, u32 count, u32 dye, std::vector<u32> unlocks) {
        // The type 15, version 0, the two nines that match the 9-bit index and unlock ids, and an
        // item count of 1. With three unlocks the code is 19 + 18 + 27 = 64 bits.
        std::vector<std::pair<u32, u32>> f = {{4, 15}, {4, 0}, {4, 9}, {4, 9}, {3, 1}};
        f.insert(f.end(), {{3, 6}, {9, index}, {2, count}, {4, dye}});
        for (u32 u : unlocks) f.push_back({9, u});
        return RawCode(f);
    };
    struct Case {
        const char *name;
        std::u16string code;
        bool valid;
    };
    // The limits are tried from both sides: index 339 passes and 340 fails, unlock 389 passes and
    // 390 fails. Dye 0 passes, 1 fails, 13 passes and 14 fails, so the valid dyes are not one
    // unbroken range from 0.
    const Case cases[] = {
        {"three upgrades", code(12, 3, 0, {0, 100, 389}), true},
        {"dye 13", code(12, 0, 13, {}), true},
        {"dye 1", code(12, 0, 1, {}), false},
        {"dye 14", code(12, 0, 14, {}), false},
        {"item index 340", code(340, 0, 0, {}), false},
        {"item index 339", code(339, 0, 0, {}), true},
        {"unlock 390", code(5, 1, 0, {390}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccountTemplateEquipData data;
        EXPECT_EQ(AccountTemplateEquipDecode(c.code.c_str(), &data, nullptr), c.valid);
        if (c.valid) EXPECT_EQ(data.item[0].equipSlot, 6u);
    }
}

TEST(TemplateCode, WideSkillIdsWidenTheSkillField) {
    AccountTemplateSkillData data = {};
    data.profPrimary = 4;
    // An id from 2048 up doesn't fit in 11 bits.
    data.skill[1] = Skill(0, true, 2048);
    const std::u16string code = SkillCode(data);
    TArray<u8> bytes;
    AccountTemplateWideTextToBits(&bytes, code.c_str());
    CBitReader reader;
    reader.InitArray(bytes);
    // Header, p, professions, count, a: then s.
    for (u32 w : {4u, 4u, 2u, 4u, 4u, 4u, 4u}) reader.Read(w);
    // The width is stored less 8, so 4 means 12 bits. One width serves all eight slots, which is
    // why the empty slot 0 also takes 12 bits.
    EXPECT_EQ(reader.Read(4), 4u);
    EXPECT_EQ(reader.Read(12), 0u);
    EXPECT_EQ(reader.Read(12), data.skill[1]);
    AccountTemplateSkillData out;
    ASSERT_TRUE(AccountTemplateSkillDecode(code.c_str(), &out, nullptr));
    EXPECT_EQ(out.skill[1], data.skill[1]);
}

TEST(TemplateCode, UnusedSecondaryIsCleared) {
    const u32 sec = 6;
    AccountTemplateSkillData data = {};
    data.profPrimary = 1;
    data.profSecondary = sec;
    EXPECT_FALSE(AccountTemplateSkillUsesSecondary(data));
    data.skill[7] = Skill(sec, true);
    EXPECT_TRUE(AccountTemplateSkillUsesSecondary(data));
    data.skill[7] = 0;
    // One attribute is enough to use the secondary, even at value 0.
    data.attribCount = 1;
    data.attrib[0] = Attrib(sec, false);
    EXPECT_TRUE(AccountTemplateSkillUsesSecondary(data));
    // The only attribute now belongs to the primary profession, so nothing needs the secondary and
    // it is set to 0.
    data.attrib[0] = Attrib(1, false);
    AccountTemplateSkillClearUnusedSecondary(&data);
    EXPECT_EQ(data.profSecondary, 0u);
}

} // namespace accttemplcode_test
