/*
 * Turns a skill's constant row into the coded texts and numbers that skill panels show, and
 * decides whether the current map lets the skill be used. A full caption is built from the inside
 * out: three scaled numbers go into the description, which is then nested with the type caption
 * and the attribute or title line. The type caption is picked by switches over the row's fields,
 * after the concise preference and the caller have taken flag bits away. Map, character and title
 * data are read through two client seams during the call.
 */
#include "game/ui/game/gmskhelpers.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "game/const/constattrib.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/constskill.h"
#include "game/const/consttitle.h"
#include "game/const/programmer/constsealeddeck.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"

namespace {

// Also a signal: GmSkillGetTypeTextId returns it for a skill without a type caption, and
// GmSkillGetDescriptionText then picks the caption without a type.
constexpr u32 TEXT_EMPTY = 1;
constexpr u32 TEXT_FALLBACK = 3;
constexpr u32 TEXT_NUMBER = 4;
constexpr u32 TEXT_LITERAL = 8;
constexpr u32 TEXT_RANGE = 859;
constexpr u32 TEXT_CAPTION = 876;
constexpr u32 TEXT_CAPTION_UNTYPED = 877;
constexpr u32 TEXT_ATTRIBUTE_LINE = 878;
constexpr u32 TEXT_TITLE_LINE = 97702;

constexpr u32 TYPE_ATTACK = 14;
constexpr u32 TYPE_GLOBAL = 22;
constexpr u32 TYPE_DECK = 29;
constexpr u32 TITLE_GLOBAL = 40;
constexpr u32 SKILLFLAG_SECOND_CAPTION = 0x800000;
constexpr u32 SKILLFLAG_BARRED = 0x80000 | 0x2000000;
constexpr u32 MAP_FLAG_BARS_SKILLS = 0x40000;
constexpr u32 MAP_TYPE_LEVELLED = 1;
constexpr u32 MAP_LEVEL_FULL = 20;
constexpr u32 LEVELS_PLAIN = 12;
constexpr u32 LEVELS_TITLE = 15;
constexpr u32 TITLE_LEVEL_MAX = 15;

// Indexed by the quarters left over: 1, 2 and 3 give the signs for one quarter, one half and three
// quarters, and 0 means no sign.
const wchar FRACTION_WCHAR_LUT[4] = {0, 0x00BC, 0x00BD, 0x00BE};

bool Elite(u32 flags) {
    return flags & SKILLFLAG_ELITE;
}
bool Half(u32 flags) {
    return flags & SKILLFLAG_HALF_RANGE;
}
bool Touch(u32 flags) {
    return flags & SKILLFLAG_TOUCH;
}

void NeverElite(u32 flags) {
    ASSERTMSG(!Elite(flags), "!(skillFlags & SKILLFLAG_ELITE)");
}
void NeverHalfOrTouch(u32 flags) {
    ASSERTMSG(!Half(flags), "!(skillFlags & SKILLFLAG_HALF_RANGE)");
    ASSERTMSG(!Touch(flags), "!(skillFlags & SKILLFLAG_TOUCH)");
}
// "X +E": one more when elite; never half range or touch.
u32 PlusElite(u32 flags, u32 id) {
    NeverHalfOrTouch(flags);
    // Relies on the two text ids being neighbours, so 911 becomes 912 for an elite skill; other
    // pairs have to be written out.
    return Elite(flags) ? id + 1 : id;
}
// Captions of the types that tell touch and half range apart: {plain, half, elite, elite half, touch,
// elite touch}.
u32 RangeCaption(u32 flags, const u32 (&ids)[6]) {
    ASSERTMSG(!(Half(flags) && Touch(flags)),
              "!((skillFlags & SKILLFLAG_HALF_RANGE) && (skillFlags & SKILLFLAG_TOUCH))");
    if (Touch(flags)) return Elite(flags) ? ids[5] : ids[4];
    // Elite and half range form a two-bit index into the first four ids: elite half range is 2 + 1
    // = 3, which for type 4 is 71977.
    return ids[(Elite(flags) ? 2 : 0) + (Half(flags) ? 1 : 0)];
}

// Without a combo state the weapon mask alone decides; with a state of 1 to 3, masks 8 and 185
// have a caption. Other pairs are logged with the skill id and get the fallback, so callers still
// have a text to encode.
u32 AttackCaption(const ConstSkill *row, u32 skillId, u32 flags) {
    const u32 combo = row->comboProvided;
    const u32 mask = row->weaponRequired;
    if (combo == 0) {
        switch (mask) {
        case 255: return PlusElite(flags, 911);
        case 1: return PlusElite(flags, 913);
        case 2:
            ASSERTMSG(!Touch(flags), "!(skillFlags & SKILLFLAG_TOUCH)");
            return Elite(flags) ? (Half(flags) ? 71973 : 916) : (Half(flags) ? 64883 : 915);
        case 16: return PlusElite(flags, 917);
        case 32: return PlusElite(flags, 36630);
        case 64:
            ASSERTMSG(!Half(flags), "!(skillFlags & SKILLFLAG_HALF_RANGE)");
            return Elite(flags) ? (Touch(flags) ? 71974 : 36633) : (Touch(flags) ? 71975 : 36632);
        case 70: return PlusElite(flags, 40705);
        case 128: return PlusElite(flags, 921);
        case 185: return PlusElite(flags, 919);
        default:
            LogPrintfA(2,
                       "There is no string to describe an attack skill with attackCompat flags of 0x%04x. "
                       "(skill %u)",
                       mask, skillId);
            return TEXT_FALLBACK;
        }
    }
    // Entry 0 is filler, since combo 0 has returned above; the test for at most 3 keeps the index
    // inside the table. Combo 2 with mask 8 gives 929, or 930 when elite.
    static const u32 comboCaptions[4] = {0, 927, 929, 925};
    if (combo <= 3 && mask == 8) return PlusElite(flags, comboCaptions[combo]);
    if (combo <= 3 && mask == 185) return PlusElite(flags, 919);
    LogPrintfA(2,
               "There is no string to describe an attack skill that provides combo state %u and has "
               "attackCompat flags of 0x%04x. (skill %u)",
               combo, mask, skillId);
    return TEXT_FALLBACK;
}

u32 GlobalCaption(const ConstSkill *row, u32 skillId, u32 flags) {
    if (row->title == TITLE_GLOBAL) return Elite(flags) ? 73527 : 73526;
    if (row->profession == 2) return Elite(flags) ? 933 : 932;
    if (row->profession == 8) return Elite(flags) ? 935 : 934;
    LogPrintfA(2,
               "There is no string to describe a global skill that is associated with profession %u and "
               "title %u. (skill %u)",
               (u32)row->profession, (u32)row->title, skillId);
    return TEXT_FALLBACK;
}

// Types 14, 17, 18 and 22 have no case because GmSkillGetTypeTextId handles them first, and type
// 29 gets here only outside deck mode.
u32 TypeCaption(const ConstSkill *row, u32 skillId, u32 flags) {
    switch (row->type) {
    case 1:
        NeverElite(flags);
        NeverHalfOrTouch(flags);
        return 34036;
    case 2:
        NeverElite(flags);
        NeverHalfOrTouch(flags);
        return 931;
    case 3: return PlusElite(flags, 956);
    case 4: return RangeCaption(flags, {948, 64890, 949, 71977, 64891, 64889});
    case 5: return RangeCaption(flags, {946, 64887, 947, 71976, 64888, 64886});
    case 6: {
        ASSERTMSG(!Half(flags), "!(skillFlags & SKILLFLAG_HALF_RANGE)");
        // The elite id, 92312, lies below the plain one, 92313, so PlusElite can't serve this
        // pair.
        const bool second = flags & SKILLFLAG_SECOND_CAPTION;
        if (Elite(flags)) return second ? 92312 : 951;
        return second ? 92313 : 950;
    }
    case 7: return RangeCaption(flags, {936, 82819, 937, 82818, 64885, 64884});
    case 8: return PlusElite(flags, 940);
    case 9: return PlusElite(flags, 32224);
    case 10: return RangeCaption(flags, {960, 71979, 961, 71978, 64895, 64894});
    case 11: return PlusElite(flags, 32222);
    case 12: return PlusElite(flags, 952);
    case 13:
        NeverElite(flags);
        NeverHalfOrTouch(flags);
        return 52243;
    case 15: return PlusElite(flags, 944);
    case 16: return PlusElite(flags, 942);
    case 19: return PlusElite(flags, 923);
    case 20: return PlusElite(flags, 938);
    case 21: return PlusElite(flags, 958);
    case 23: NeverElite(flags); return 32219;
    case 24: return PlusElite(flags, 32220);
    case 25: return PlusElite(flags, 954);
    case 26: NeverHalfOrTouch(flags); return Elite(flags) ? 39729 : 38863;
    case 27: return PlusElite(flags, 36382);
    case 28: return PlusElite(flags, 18450);
    case 29: NeverElite(flags); return 51773;
    default: LogPrintfA(2, "There is no string to describe skill %u's type.", skillId); return TEXT_FALLBACK;
    }
}

} // namespace

void GmSkillFormatScaledValue(TArray<TextCoded> *buffer, u32 lowestLevel, u32 highestLevel, u32 a, u32 b) {
    buffer->Truncate(0);
    const u32 lo = ConstSkillScaleValue(lowestLevel, a, b);
    const u32 hi = ConstSkillScaleValue(highestLevel, a, b);
    // The colour tells that the value depends on the level, not that a range is printed: a single
    // level still gives one coloured number if a and b differ. Both tags hang on this flag, so
    // they stay paired.
    const bool scales = a != b;
    if (scales) TextAppend(buffer, TEXT_LITERAL, {TextParamText(TEXT_PARAM_STR1, u"<c=#8fff8f>")});
    if (lo == hi)
        TextAppend(buffer, TEXT_NUMBER, {TextParamNumber(TEXT_PARAM_NUM1, lo)});
    else
        TextAppend(buffer, TEXT_RANGE,
                   {TextParamNumber(TEXT_PARAM_NUM1, lo), TextParamNumber(TEXT_PARAM_NUM1 + 1, hi)});
    if (scales) TextAppend(buffer, TEXT_LITERAL, {TextParamText(TEXT_PARAM_STR1, u"</c>")});
}

u32 GmSkillGetAttackTypeTextId(u32 skillId, u32 flags) {
    return AttackCaption(ConstSkillGet(skillId), skillId, flags);
}

// Takes flag bits away before the choice, so the guards in the caption functions see only what is
// left. An elite half-range skill of type 4 gives 71977 with the concise preference, 949 without
// it and 948 when plain is set.
u32 GmSkillGetTypeTextId(u32 skillId, u32 plain) {
    const ConstSkill *row = ConstSkillGet(skillId);
    if (row->type == 17 || row->type == 18) return TEXT_EMPTY;
    if (row->type == TYPE_DECK && g_missionCliSeam.Get()->missionCliIsMapDeckMode()) return TEXT_EMPTY;
    u32 flags = row->flags;
    if (plain) flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE);
    // The touch and half-range captions go with concise descriptions only.
    if (!PrefGetFlag(GM_SKILL_PREF_CONCISE)) flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE);
    if (row->type == TYPE_ATTACK) return AttackCaption(row, skillId, flags);
    if (row->type == TYPE_GLOBAL) return GlobalCaption(row, skillId, flags);
    return TypeCaption(row, skillId, flags);
}

// Each inner text is encoded into an array of its own, because the next text built in the thread's
// buffer ends the life of the one before. Only the outermost text is returned from that buffer,
// built while the arrays it nests are still alive.
const TextCoded *GmSkillGetDescriptionText(u32 skillId, u32 lowestLevel, u32 highestLevel, u32 concise) {
    const ConstSkill *row = ConstSkillGet(skillId);
    TArray<TextCoded> first, second, third, attribute, description, type;
    GmSkillFormatScaledValue(&first, lowestLevel, highestLevel, row->value1Level0, row->value1Level15);
    GmSkillFormatScaledValue(&second, lowestLevel, highestLevel, row->value2Level0, row->value2Level15);
    GmSkillFormatScaledValue(&third, lowestLevel, highestLevel, row->value3Level0, row->value3Level15);
    // TITLES here means no linked title, and CHAR_ATTRIBS no attribute. Type 8 gets an empty line
    // even with an attribute.
    if (row->title == TITLES) {
        if (row->attribute == CHAR_ATTRIBS || row->type == 8) {
            TextEncodeIdInto(&attribute, TEXT_EMPTY);
        } else {
            TArray<TextCoded> name;
            TextEncodeIdInto(&name, ConstAttribGetNameText(row->attribute));
            TextEncodeInto(&attribute, TEXT_ATTRIBUTE_LINE, {TextParamCoded(TEXT_PARAM_CODED1, name.Ptr())});
        }
    } else {
        TArray<TextCoded> name;
        TextEncodeIdInto(&name, ConstTitleGet(row->title)->nameText);
        TextEncodeInto(&attribute, TEXT_TITLE_LINE, {TextParamCoded(TEXT_PARAM_CODED1, name.Ptr())});
    }
    TextEncodeInto(&description, concise ? row->conciseText : row->descriptionText,
                   {TextParamCoded(TEXT_PARAM_CODED1, first.Ptr()),
                    TextParamCoded(TEXT_PARAM_CODED1 + 1, second.Ptr()),
                    TextParamCoded(TEXT_PARAM_CODED1 + 2, third.Ptr())});
    const u32 typeText = GmSkillGetTypeTextId(skillId, 0);
    if (typeText == TEXT_EMPTY)
        return TextEncode(TEXT_CAPTION_UNTYPED, {TextParamCoded(TEXT_PARAM_CODED1, description.Ptr()),
                                                 TextParamCoded(TEXT_PARAM_CODED1 + 1, attribute.Ptr())});
    TextEncodeIdInto(&type, typeText);
    return TextEncode(TEXT_CAPTION, {TextParamCoded(TEXT_PARAM_CODED1, type.Ptr()),
                                     TextParamCoded(TEXT_PARAM_CODED1 + 1, description.Ptr()),
                                     TextParamCoded(TEXT_PARAM_CODED1 + 2, attribute.Ptr())});
}

const TextCoded *GmSkillGetDescription(u32 skillId) {
    const u32 highest = ConstSkillGet(skillId)->title == TITLES ? LEVELS_PLAIN : LEVELS_TITLE;
    return GmSkillGetDescriptionText(skillId, 0, highest, PrefGetFlag(GM_SKILL_PREF_CONCISE));
}

const TextCoded *GmSkillGetDescriptionAtLevel(u32 skillId, u32 level) {
    return GmSkillGetDescriptionText(skillId, level, level, PrefGetFlag(GM_SKILL_PREF_CONCISE));
}

const TextCoded *GmSkillGetTypeName(u32 skillId) {
    return TextEncodeId(GmSkillGetTypeTextId(skillId, 1));
}

const TextCoded *GmSkillGetAttributeName(u32 skillId) {
    const u32 attribute = ConstSkillGet(skillId)->attribute;
    return TextEncodeId(attribute == CHAR_ATTRIBS ? TEXT_EMPTY : ConstAttribGetNameText(attribute));
}

// Finds the level from one of two sources: the agent's attribute or, for a title-linked skill, the
// controlled character's title track. A case with no usable level gives 0, so callers need no
// error path.
u32 GmSkillGetAttributeLevel(u32 skillId, u32 agentId) {
    ASSERTMSG(skillId, "skillId");
    ASSERTMSG(agentId, "agentId");
    const ConstSkill *row = ConstSkillGet(skillId);
    const GameCharCliProcs *character = g_gameCharCliSeam.Get();
    if (row->title == TITLES) {
        if (row->attribute == CHAR_ATTRIBS) return 0;
        const i32 level = character->charCliAgentGetAttribute(agentId, row->attribute);
        // A negative level would turn into a huge number in the cast, so it becomes 0 first.
        return level < 0 ? 0 : (u32)level;
    }
    if (character->charCliHeroGetByAgent(agentId)) return 0;
    // Title tracks are the controlled character's; a card or tooltip may outlive the server's change of the
    // controlled character, and another agent's titles are unknown.
    if (character->charCliAgentGetControlled() != agentId) {
        LogPrintfA(2, "Skill %u: agent %u is not the controlled character; title level 0.", skillId, agentId);
        return 0;
    }
    CharCliTitleTrack track;
    if (!character->charCliTitleFind(row->title, &track)) return 0;
    // A tier that is not rank-based comes from the server; it gives no level rather than a fault.
    if (track.tierFlags & 1) {
        LogPrintfA(2, "Title %u: the current tier is not rank-based (flags 0x%x); attribute level 0.", row->title,
                   track.tierFlags);
        return 0;
    }
    // The divisor comes from the server; a zero one gives no level rather than a fault.
    if (!track.rankDivisor) return 0;
    // Half the divisor already reaches the cap: with a divisor of 10, rank 3 gives 9, rank 5 gives
    // 15, and rank 6 gives 18, cut to 15. The product is 64 bits wide so a large rank can't
    // overflow it.
    const u64 level = (u64)track.tierRank * 30 / track.rankDivisor;
    return level > TITLE_LEVEL_MAX ? TITLE_LEVEL_MAX : (u32)level;
}

float GmSkillGetActivationTime(u32 skillId) {
    return ConstSkillGet(skillId)->activation;
}

// The order of the checks matters: the map's bars come before the permission for all skills, so a
// barred skill stays barred on a map that allows all. After that either the sealed deck or the
// campaign decides. Skill id 0 counts as usable without a lookup.
bool GmSkillIsUsableHere(u32 skillId) {
    if (!skillId) return true;
    const ConstSkill *row = ConstSkillGet(skillId);
    const MissionCliProcs *mission = g_missionCliSeam.Get();
    const GameCharCliProcs *character = g_gameCharCliSeam.Get();
    const u32 mapId = mission->missionCliGetMapId();
    const bool elite = row->flags & SKILLFLAG_ELITE;
    // Outside a map (the map id that stands for none) no map's rules bar a skill.
    if (mapId < MISSIONS) {
        const ConstMissionClientData *map = ConstMissionGetClientData(mapId);
        if ((row->flags & SKILLFLAG_BARRED) && (map->flags & MAP_FLAG_BARS_SKILLS)) return false;
        // On a map of this type an elite skill needs a level cap of exactly 20; a cap of 15 bars
        // it.
        if (elite && mission->missionCliGetMapType() == MAP_TYPE_LEVELLED && map->levelMax != MAP_LEVEL_FULL)
            return false;
    }
    if (ConstMissionAllowsAllSkills(mapId)) return true;
    const u32 seed = PrefGetValue(GM_SKILL_PREF_DECK_SEED);
    if (ConstMissionUsesSealedDeck(mapId) && seed) {
        u32 tested = skillId;
        // A skill with this flag is looked up in the deck as its linked skill, if it has one,
        // while the profession and elite values still come from its own row.
        if ((row->flags & SKILLFLAG_NO_LINK) && row->linkedSkill != SKILLS) tested = row->linkedSkill;
        if (elite && row->profession !=
                         character->charCliAgentGetPrimaryProfession(character->charCliAgentGetControlled()))
            return false;
        // The deck may hold the skill under its own profession or under 0, so a hit in either
        // lookup is enough.
        return ConstSealedDeckHasSkill(tested, seed, row->profession, elite) ||
               ConstSealedDeckHasSkill(tested, seed, 0, elite);
    }
    if (!row->campaign) return true;
    const u32 mask = mission->missionCliIsPvpRules() || character->charCliIsPvpCharacter()
                         ? mission->missionCliGetChapterAccessMaskPvp()
                         : mission->missionCliGetChapterAccessMask();
    // Campaign 3 tests the bit worth 8. The remainder keeps the shift below 32, since a wider
    // shift of a 32-bit value is undefined.
    return mask & (1u << (row->campaign % 32));
}

// Shows quarters: 2.5 is ten quarters, so 2 and the half sign; 0.75 is an empty text and the
// three-quarter sign. Zero gives just an empty text, not a 0.
const TextCoded *GmSkillFormatFraction(float value) {
    ASSERTMSG(value >= 0, "value >= 0");
    u32 q = MathRoundToUnsigned(value * 4);
    // A small positive value, such as 0.1, rounds to no quarters and would look like zero, so it
    // is raised to one quarter.
    if (value > 0 && !q) q = 1;
    const u32 whole = q / 4;
    const TextCoded *text =
        whole ? TextEncode(TEXT_NUMBER, {TextParamNumber(TEXT_PARAM_NUM1, whole)}) : TextEncodeId(TEXT_EMPTY);
    const wchar fraction = FRACTION_WCHAR_LUT[q % 4];
    if (!fraction) return text;
    const wchar literal[2] = {fraction, 0};
    return TextConcatEncode(text, TEXT_LITERAL, {TextParamText(TEXT_PARAM_STR1, literal)});
}
