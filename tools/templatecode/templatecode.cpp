// templatecode: build-template codes to their fields and back, checked against the constant tables.
//
//   templatecode decode CODE
//   templatecode encode skill PRIMARY SECONDARY [ATTRIB:POINTS,...|-] [SKILL,...|-]
//   templatecode encode equip [SLOT:ITEM:DYE[:UNLOCK/UNLOCK/UNLOCK]]...
//
// decode prints "skill primary=P secondary=S attribs=ID:POINTS,... skills=ID,..." (eight skills, 0 for an
// empty slot) or "equip items=SLOT:ITEM:DYE:UNLOCK/...;..." and exits 0; a text that is no valid template
// prints "invalid template code" to stderr and exits 1. encode prints the code of a template that decodes
// back valid, else says why on stderr and exits 1 (2 for bad arguments).
#include "base/rtl/prop.h"
#include "game/const/constdefs.h"
#include "game/const/constitempvp.h"
#include "game/mission/account/accttemplcode.h"
#include "tools/toolargs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage() {
    fprintf(stderr, "usage: templatecode decode CODE\n"
                    "       templatecode encode skill PRIMARY SECONDARY [ATTRIB:POINTS,...|-] [SKILL,...|-]\n"
                    "       templatecode encode equip [SLOT:ITEM:DYE[:UNLOCK/UNLOCK/UNLOCK]]...\n");
    return 2;
}

// An empty text or "-" gives no parts, which lets "-" hold the place of a list left out. Otherwise
// there is one part more than there are separators, and empty ones are kept: "1,,3" gives "1", ""
// and "3".
std::vector<std::string> Split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    if (text.empty() || text == "-") return parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        // Without a further separator the count is far too large, and substr cuts it at the end of
        // the text.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool Number(const std::string &text, u32 max, u32 *out) {
    return ToolParseNumber(text.c_str(), 0, max, out);
}

// Widens byte by byte through unsigned char, so that a byte above 0x7F is not sign-extended into a
// different unit.
std::u16string Wide(const char *text) {
    std::u16string out;
    for (const char *c = text; *c; ++c) out += (char16_t)(unsigned char)*c;
    return out;
}

// Stops at the terminating zero, not at the array's count, so the code must be zero-terminated.
void PrintCode(const TArray<wchar> &code) {
    for (u32 i = 0; code[i]; ++i) putchar((char)code[i]);
    putchar('\n');
}

// Tries the text as a skill template first and as an equipment template only if that fails.
// Printing waits for a successful decode, so a bad code leaves standard output empty.
int Decode(const char *text) {
    std::u16string code = Wide(text);
    AccountTemplateSkillData skill;
    AccountTemplateEquipData equip;
    if (AccountTemplateSkillDecode((const wchar *)code.c_str(), &skill, nullptr)) {
        printf("skill primary=%u secondary=%u attribs=", skill.profPrimary, skill.profSecondary);
        for (u32 i = 0; i < skill.attribCount; ++i)
            printf("%s%u:%u", i ? "," : "", skill.attrib[i], skill.attribValue[i]);
        printf(" skills=");
        // All slots are printed, unlike the attributes, so a skill's position in the list is its
        // slot.
        for (u32 i = 0; i < ACCOUNT_TEMPLATE_SKILLS; ++i) printf("%s%u", i ? "," : "", skill.skill[i]);
        printf("\n");
        return 0;
    }
    if (AccountTemplateEquipDecode((const wchar *)code.c_str(), &equip, nullptr)) {
        printf("equip items=");
        for (u32 i = 0; i < equip.itemCount; ++i) {
            const AccountTemplateEquipItem &item = equip.item[i];
            printf("%s%u:%u:%u", i ? ";" : "", item.equipSlot, item.pvpItemIndex, item.dyeColor);
            // A colon comes before the first unlock and slashes between the others, as encode
            // reads them: 2:15:4:7/9 has two unlocks, while 2:15:4 has none.
            for (u32 u = 0; u < item.unlockCount; ++u) printf("%c%u", u ? '/' : ':', item.unlockId[u]);
        }
        printf("\n");
        return 0;
    }
    fprintf(stderr, "invalid template code\n");
    return 1;
}

// argv starts at PRIMARY here. The data begins zeroed, so skills that are not given stay 0, the
// empty slot.
int EncodeSkill(int argc, char **argv) {
    if (argc < 2 || argc > 4) return Usage();
    AccountTemplateSkillData data = {};
    if (!Number(argv[0], CHAR_PROFESSIONS - 1, &data.profPrimary) ||
        !Number(argv[1], CHAR_PROFESSIONS - 1, &data.profSecondary))
        return Usage();
    std::vector<std::string> attribs = argc > 2 ? Split(argv[2], ',') : std::vector<std::string>{};
    std::vector<std::string> skills = argc > 3 ? Split(argv[3], ',') : std::vector<std::string>{};
    // Must come before the loops, which write into fixed arrays by list position. The skills may
    // fill their array, but the attributes must stay one below ACCOUNT_TEMPLATE_ATTRIBS.
    if (attribs.size() >= ACCOUNT_TEMPLATE_ATTRIBS || skills.size() > ACCOUNT_TEMPLATE_SKILLS) return Usage();
    data.attribCount = (u32)attribs.size();
    for (size_t i = 0; i < attribs.size(); ++i) {
        std::vector<std::string> pair = Split(attribs[i], ':');
        // An attribute is exactly ID:POINTS with at most 12 points, so "5:12" passes, while "5"
        // and "5:1:2" get the usage text.
        if (pair.size() != 2 || !Number(pair[0], CHAR_ATTRIBS - 1, &data.attrib[i]) ||
            !Number(pair[1], 12, &data.attribValue[i]))
            return Usage();
    }
    for (size_t i = 0; i < skills.size(); ++i)
        if (!Number(skills[i], SKILLS - 1, &data.skill[i])) return Usage();
    TArray<wchar> code;
    AccountTemplateSkillEncode(data, &code);
    AccountTemplateSkillData check;
    // The checks above cover each number alone. Whether they fit together is found by decoding the
    // new code again, and a refusal there exits with 1, not the 2 of bad arguments.
    if (!AccountTemplateSkillDecode(code.Ptr(), &check, nullptr)) {
        fprintf(stderr, "not a valid skill template (professions, attributes or skills do not fit)\n");
        return 1;
    }
    PrintCode(code);
    return 0;
}

int EncodeEquip(int argc, char **argv) {
    // Keeps the loop within the item array. No items at all is accepted and encodes an empty list.
    if (argc > (int)ACCOUNT_TEMPLATE_ITEMS) return Usage();
    AccountTemplateEquipData data = {};
    data.itemCount = (u32)argc;
    for (int i = 0; i < argc; ++i) {
        AccountTemplateEquipItem &item = data.item[i];
        std::vector<std::string> parts = Split(argv[i], ':');
        // Slots run up to 7 and dyes up to 13. Dye 1 passes this range test; it is left to the
        // decoding below to refuse it.
        if (parts.size() < 3 || parts.size() > 4 || !Number(parts[0], 7, &item.equipSlot) ||
            !Number(parts[1], ITEM_PVP_ITEM_COUNT - 1, &item.pvpItemIndex) || !Number(parts[2], 13, &item.dyeColor))
            return Usage();
        // A missing fourth part and a "-" both mean no unlocks.
        std::vector<std::string> unlocks = parts.size() == 4 ? Split(parts[3], '/') : std::vector<std::string>{};
        if (unlocks.size() > ACCOUNT_TEMPLATE_ITEM_UNLOCKS) return Usage();
        item.unlockCount = (u32)unlocks.size();
        for (size_t u = 0; u < unlocks.size(); ++u)
            if (!Number(unlocks[u], ITEM_PVP_UNLOCK_COUNT - 1, &item.unlockId[u])) return Usage();
    }
    TArray<wchar> code;
    AccountTemplateEquipEncode(data, &code);
    AccountTemplateEquipData check;
    // As with skills, the code is printed only if it decodes again.
    if (!AccountTemplateEquipDecode(code.Ptr(), &check, nullptr)) {
        fprintf(stderr, "not a valid equipment template (dye 1 is not a colour)\n");
        return 1;
    }
    PrintCode(code);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Guarantees that argv[2] exists for the comparisons below and that argc - 3 is not negative.
    if (argc < 3) return Usage();
    PropContext *context = PropContextCreate(0);
    // The context is made current before any template or table is used. The branches store their
    // result instead of returning, so that every path reaches the teardown.
    PropContextSet(context);
    int result;
    if (!strcmp(argv[1], "decode") && argc == 3)
        result = Decode(argv[2]);
    else if (!strcmp(argv[1], "encode") && !strcmp(argv[2], "skill"))
        result = EncodeSkill(argc - 3, argv + 3);
    else if (!strcmp(argv[1], "encode") && !strcmp(argv[2], "equip"))
        result = EncodeEquip(argc - 3, argv + 3);
    else
        result = Usage();
    // Cleared first, so that the current context never points at a destroyed one.
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return result;
}
