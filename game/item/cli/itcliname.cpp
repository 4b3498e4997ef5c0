// The item name composer: names, counted names and description lines of items, built as coded strings from
// an item's base name, type, flags, value, quoted price and code words. Every index a code word carries is
// checked against its table; one out of range gives no text.
#include "base/core/heap.h"
#include "game/const/constattrib.h"
#include "game/const/constitem.h"
#include "game/const/constitempvp.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constchar.h"
#include "game/const/tool/constitemcolor.h"
#include "game/item/cli/itcliint.h"

#include <new>

using namespace ItemClient;

namespace {

using Buf = TArray<TextCoded>;

// Turns an item's code words into coded texts: a full name, a single name and a description.
// ItemNameCompose runs the context's one composer; Compose resets it, writes header lines, walks
// the words through Word, adds the trailer and finally calls Name. Word fills m_line and
// m_lineSuffix, and Flush moves them into one of three output buffers, which are joined at the
// end. ItemRecomposeCached stores the result for the usual flags in the item, and the getters
// return that or compose anew. Composed results live in the composer and last until the next
// composition.
constexpr u32 TEXT_NONE = 100298;
constexpr u32 NO_TEXT = 0;

// Composer flags.
constexpr u32 CF_COLOR2 = 0x1, CF_DAMAGE_PREFIX = 0x2, CF_COLORS = 0x4, CF_COUNTED = 0x8, CF_INSCRIPTION = 0x10,
              CF_PREFIX = 0x20, CF_SUFFIX = 0x40, CF_SKIP_CODE = 0x80, CF_QUOTED = 0x100, CF_SUFFIX_FORM2 = 0x200,
              CF_REQUIREMENT = 0x400, CF_TYPE = 0x800, CF_OMIT_PARTS = 0x1000, CF_DYE_NAME = 0x2000;

// Wrapper texts by line colour. Entry 2 is empty because Flush replaces colour 2 with the one from
// ItemColor before it looks here.
constexpr u32 s_colorText[9] = {2366, 2363, NO_TEXT, 2364, 2370, 2368, 2371, 65820, 71727};
// One table shared by four words at different offsets: word 611 reads at a, 615 at b + 2, 606 at a
// + 3 and 609 at a + 13, so moving an entry can affect several of them.
constexpr u32 s_shared[18] = {NO_TEXT, 2444,  2445,    2446,  2448,  2449,  2450,  2447,  74690,
                              74699,   NO_TEXT, 84431, 84432, 69416, 69417, 69418, 69419, 69420};

// Numbers without a text, such as 0, 13, 17, 18 and 22, give NO_TEXT, and words 11, 20 and 625
// then write nothing.
u32 KindWord(u32 arg) {
    switch (arg) {
    case 1: return 34036;
    case 2: return 931;
    case 3: return 956;
    case 4: return 948;
    case 5: return 946;
    case 6: return 950;
    case 7: return 936;
    case 8: return 940;
    case 9: return 32224;
    case 10: return 960;
    case 11: return 32222;
    case 12: return 952;
    case 14: return 911;
    case 15: return 944;
    case 16: return 942;
    case 19: return 923;
    case 20: return 938;
    case 21: return 958;
    case 23: return 32219;
    case 24: return 32220;
    case 25: return 954;
    case 26: return 38863;
    case 27: return 36382;
    case 28: return 18450;
    case 29: return 51773;
    default: return NO_TEXT;
    }
}

u32 Shared(u32 index) {
    return index < 18 ? s_shared[index] : NO_TEXT;
}

// Texts of the constant tables, NO_TEXT out of range.
u32 AttribName(u32 attribute) {
    return attribute < CHAR_ATTRIBS ? ConstAttribGetNameText(attribute) : NO_TEXT;
}
u32 DamageItemName(u32 damage) {
    return damage < CHAR_DAMAGE_TYPES ? ConstCharGetDamageItemName(damage) : NO_TEXT;
}
u32 DamagePrefixName(u32 damage) {
    return damage < CHAR_DAMAGE_TYPES ? ConstCharGetDamageName(damage) : NO_TEXT;
}
u32 KindName(u32 kind) {
    return kind < CHAR_KINDS ? ConstCharGetKindName(kind) : NO_TEXT;
}
u32 KindSlayingName(u32 kind) {
    return kind < CHAR_KINDS ? ConstCharGetKindSlayingName(kind) : NO_TEXT;
}
u32 ConditionName(u32 condition) {
    return condition < CHAR_CONDITIONS ? ConstCharGetConditionName(condition) : NO_TEXT;
}
u32 ColorName(u32 color) {
    return color < ITEM_COLORS ? ConstItemGetColorName(color) : NO_TEXT;
}
u32 DescriptionText(u32 description) {
    return description < ITEM_DESCRIPTIONS ? ConstItemGetDescriptionText(description) : NO_TEXT;
}
u32 ItemAttributeText(u32 attribute) {
    return attribute < ITEM_ATTRIBUTES ? ConstItemGetAttributeText(attribute) : NO_TEXT;
}
const ConstSkill *Skill(u32 skill) {
    return skill < SKILLS ? ConstSkillGet(skill) : nullptr;
}

// A coded text built in a buffer of its own: a text id and its parameters. Numbers take %num1%.., nested
// texts %str1%.. (coded), literal texts %str1%.. (literal). A missing nested text makes the whole text none.
class Coded {
public:
    Coded() = default;
    // Both NO_TEXT and TEXT_NONE mean there is no text, so an object made from either yields null
    // from Get whatever is added later.
    explicit Coded(u32 id) : m_id(id) { m_none = id == NO_TEXT || id == TEXT_NONE; }
    // Not copyable, since its parameters can refer to the m_nested buffers of this very object.
    Coded(const Coded &) = delete;
    Coded &operator=(const Coded &) = delete;
    Coded &Num(u32 n) {
        // A seventh number is dropped, as is a fourth literal. With 6 numbers, 3 coded texts and 3
        // literals at most, plus the end mark, 13 of the 16 parameter places can be used.
        if (m_nums < 6) m_params[m_count++] = TextParamNumber(TEXT_PARAM_NUM1 + m_nums++, n);
        return *this;
    }
    Coded &Text(const TextCoded *coded) {
        // A missing nested text or a fourth one turns the whole text to none, so no line appears
        // with a hole in it.
        if (!coded || !*coded || m_codeds >= 3) {
            m_none = true;
            return *this;
        }
        m_params[m_count++] = TextParamCoded(TEXT_PARAM_CODED1 + m_codeds++, coded);
        return *this;
    }
    Coded &Text(const Coded &nested) { return Text(nested.Get()); }
    Coded &Id(u32 id) {
        if (id == NO_TEXT || id == TEXT_NONE || m_nestedCount >= 3) {
            m_none = true;
            return *this;
        }
        // The encoded text is kept in a member buffer, because the outer text is encoded later, in
        // Get.
        Buf &nested = m_nested[m_nestedCount++];
        return Text(TextEncodeIdInto(&nested, id));
    }
    Coded &Literal(const wchar *text) {
        if (m_strs < 3) m_params[m_count++] = TextParamText(TEXT_PARAM_STR1 + m_strs++, text ? text : u"");
        return *this;
    }
    // The coded text, null when it is none.
    const TextCoded *Get() const {
        if (m_none) return nullptr;
        // Built once on the first call and then reused, so all parameters have to be added before
        // it. The pointer lasts no longer than this object.
        if (!m_built) {
            m_params[m_count] = TextParamEnd();
            TextEncodeInto(&m_out, m_id, m_params);
            m_built = true;
        }
        return m_out.Ptr();
    }
    bool None() const { return m_none; }

private:
    u32 m_id = NO_TEXT;
    bool m_none = true;
    mutable bool m_built = false;
    mutable TextParam m_params[16];
    u32 m_count = 0, m_nums = 0, m_codeds = 0, m_strs = 0, m_nestedCount = 0;
    Buf m_nested[3];
    mutable Buf m_out{32};
};

bool Empty(const Buf &buf) {
    return buf.Count() == 0;
}

// Clears first and then appends, so the text must not lie in the same buffer. Null or empty text
// leaves the buffer empty.
void Assign(Buf &buf, const TextCoded *coded) {
    buf.SetCount(0);
    if (coded && *coded) TextAppendCoded(&buf, coded);
}

// Reads A as a 10-bit signed number: 0x1FF is 511, 0x200 is -512 and 0x3FF is -1.
i32 SignedA(u32 word) {
    const u32 a = ItemCodeArgA(word);
    return (a & 0x200) ? (i32)a - 0x400 : (i32)a;
}

// Whether a coded string from the server can be used: a coded string, or one that starts with a literal
// part (checked behind a text id of its own).
bool ValidCoded(const TextCoded *text) {
    if (!text || !*text) return false;
    if (TextValidateCoded(text)) return true;
    if (*text != CONCAT_LITERAL) return false;
    TArray<TextCoded> joined;
    joined.Add((TextCoded)WORD_VALUE_BASE);
    for (const TextCoded *w = text; *w; ++w) joined.Add(*w);
    joined.Add(0);
    return TextValidateCoded(joined.Ptr());
}

// The parts a name-part word asks for.
enum NamePart : u32 { PART_NONE, PART_INSCRIPTION, PART_SUFFIX, PART_PREFIX };

} // namespace

// State of one composition, reset by Compose so that a single object can serve item after item.
// m_baseName and m_code are borrowed from the caller and must stay valid until Compose returns.
struct ItemNameComposer {
    u32 m_attribRequired = 0;
    // Comes from word 633 together with m_attribRequired, found before the walk; CHAR_ATTRIBS
    // means there was no such word.
    u32 m_attribRestrict = CHAR_ATTRIBS;
    const TextCoded *m_baseName = nullptr;
    u32 m_colorCurr = 1;
    u32 m_damage = ITEM_DAMAGE_NONE;
    u32 m_flags = 0;
    u32 m_inscriptionText = TEXT_NONE;
    u32 m_itemFlags = 0;
    u32 m_itemType = 0;
    u32 m_level = 0;
    // Scratch value passed from one word to a later one: the creature kind from word 8, the skill
    // from 600, or the amount from 579, which comes with m_skillAttrib.
    u32 m_kindOrSkill = 0;
    u32 m_skillAttrib = 0;
    u32 m_bufferCurr = 2;
    Buf m_lineSuffix{32};
    Buf m_namePrefix{32};
    Buf m_line{64};
    Buf m_output[3] = {Buf(256), Buf(256), Buf(256)};
    Buf m_nameSuffix{32};
    // Results and the state of the word walk.
    Buf m_fullName{64};
    Buf m_singleName{64};
    Buf m_description{256};
    const u32 *m_code = nullptr;
    u32 m_codeCount = 0;
    u32 m_prevPart = PART_NONE;  // the part the word before asked for
    bool m_prevCounted = false; // and whether it set that part
    u32 m_partSkip = 0;         // words still to skip after an omitted name part

    // ---- line building

    void Line(u32 buffer, u32 color, const TextCoded *text) {
        // A null text changes nothing, not even buffer and colour. Texts added before the next
        // Flush run together in m_line, and the last of them decides buffer and colour.
        if (!text) return;
        m_bufferCurr = buffer;
        m_colorCurr = color;
        TextAppendCoded(&m_line, text);
    }
    void Line(u32 buffer, u32 color, const Coded &text) { Line(buffer, color, text.Get()); }
    void Suffix(const TextCoded *text) {
        if (!text) return;
        // Text 2475 goes between suffixes when one line collects several.
        if (!Empty(m_lineSuffix)) TextAppendId(&m_lineSuffix, 2475);
        TextAppendCoded(&m_lineSuffix, text);
    }
    void Suffix(const Coded &text) { Suffix(text.Get()); }
    void SuffixId(u32 id) { Suffix(Coded(id)); }

    // The order of the tests matters: 0x10 together with 0x10000000 gives 7 and 0x10 alone gives 6
    // before the other bits are looked at.
    u32 ItemColor() const {
        const u32 f = m_itemFlags;
        if ((f & 0x10) && (f & 0x10000000)) return 7;
        if (f & 0x10) return 6;
        if (f & 0x400000) return 4;
        if (f & 0x20000) return 5;
        return 3;
    }

    // Closes the current line: wraps it in its colour, adds the suffix and appends both to the
    // buffer named by the last Line call. Text 2 separates it from a line already there.
    void Flush() {
        // Suffixes without a line stay pending and go with the next line that is written.
        if (Empty(m_line)) return;
        Buf &target = m_output[m_bufferCurr < 3 ? m_bufferCurr : 2];
        if (!Empty(target)) TextAppendId(&target, 2);
        u32 color = m_colorCurr;
        // CF_COLOR2 records that a line used the item's own colour. Name reads it later to choose
        // the name's wrapper, one reason why names are built after the walk.
        if (color == 2) {
            m_flags |= CF_COLOR2;
            color = ItemColor();
        }
        if (m_flags & CF_COLORS) {
            const u32 text = color < 9 ? s_colorText[color] : NO_TEXT;
            if (text == NO_TEXT) {
                ItemCliLogFault("line colour %u has no text", color);
                TextAppendCoded(&target, m_line.Ptr());
            } else {
                Coded wrapped(text);
                wrapped.Text(m_line.Ptr());
                TextAppendCoded(&target, wrapped.Get());
            }
        } else {
            TextAppendCoded(&target, m_line.Ptr());
        }
        if (!Empty(m_lineSuffix)) {
            Coded s(2472);
            s.Text(m_lineSuffix.Ptr());
            if (m_flags & CF_COLORS) {
                // Suffixes take 2366 as a rule; those holding a requirement take 2369 when the
                // caller set part flag 0x200.
                Coded wrapped((m_flags & CF_SUFFIX_FORM2) && (m_flags & CF_REQUIREMENT) ? 2369 : 2366);
                wrapped.Text(s);
                TextAppendCoded(&target, wrapped.Get());
            } else {
                TextAppendCoded(&target, s.Get());
            }
            m_flags &= ~CF_REQUIREMENT;
            m_lineSuffix.SetCount(0);
        }
        m_line.SetCount(0);
    }

    // Flag 0x10 without 0x10000000 bars prefix and suffix from the name; with both bits set they
    // are allowed.
    bool NamePartsAllowed() const { return (m_itemFlags & 0x10000010) != 0x10; }
    // Sets the name prefix or suffix, only while it is empty.
    void SetNamePart(Buf &part, const TextCoded *text) {
        if (!text || !NamePartsAllowed() || !Empty(part)) return;
        Assign(part, text);
    }
    // A follow-up word replaces the suffix its name-part word set (or sets it when still empty).
    void FollowSuffix(const TextCoded *text) {
        if (!text || m_prevPart != PART_SUFFIX || !NamePartsAllowed()) return;
        // m_prevCounted says that the word before set the suffix itself, so its plain text may be
        // replaced. A suffix from an earlier word is left alone.
        if (m_prevCounted || Empty(m_nameSuffix)) Assign(m_nameSuffix, text);
    }
    void FollowPrefix(const TextCoded *text) {
        if (!text || m_prevPart != PART_PREFIX || !NamePartsAllowed()) return;
        if (m_prevCounted || Empty(m_namePrefix)) Assign(m_namePrefix, text);
    }

    // Looks past the end of the group to the rest of the list. Words 556, 572 and 584 use it so
    // that of several equal words only the last writes its line.
    bool LaterHas(u32 index, u32 modifier) const {
        for (u32 i = index + 1; i < m_codeCount && m_code[i] < ITEM_CODE_TERMINATOR; ++i)
            if (ItemCodeModifier(m_code[i]) == modifier) return true;
        return false;
    }

    // A negative value switches the text and is shown without its sign: -5 with 2436 and 2430
    // gives text 2430 with 5.
    void SignedLine(u32 buffer, u32 color, u32 plus, u32 minus, u32 param, i32 value) {
        Coded text(value >= 0 ? plus : minus);
        text.Id(param).Num((u32)(value >= 0 ? value : -value));
        Line(buffer, color, text);
    }
    void IdNumLine(u32 buffer, u32 color, u32 id, u32 param, u32 n) {
        Coded text(id);
        text.Id(param).Num(n);
        Line(buffer, color, text);
    }

    // Uses the attribute and amount that Compose took from word 633, wherever that stood in the
    // list. Without the word m_attribRestrict is CHAR_ATTRIBS and the call only logs.
    void RequirementSuffix() {
        if (m_attribRestrict >= CHAR_ATTRIBS) {
            ItemCliLogFault("requirement attribute %u", m_attribRestrict);
            return;
        }
        Coded s(2473);
        s.Id(AttribName(m_attribRestrict)).Num(m_attribRequired);
        Suffix(s);
        m_flags |= CF_REQUIREMENT;
    }

    // Types 4, 13 and 16 get n, 7 gets 3n and 19 gets 2n on one line, left for a later Flush.
    // Other types get three lines with a suffix each: n = 5 gives 15, 10 and 5.
    void ArmourTriple(Coded &(*make)(Coded &, u32), u32 textId, u32 n) {
        auto line = [&](u32 value) {
            Coded text(textId);
            make(text, value);
            Line(1, 2, text);
        };
        switch (m_itemType) {
        case 4:
        case 13:
        case 16: line(n); break;
        case 7: line(3 * n); break;
        case 19: line(2 * n); break;
        default:
            line(3 * n);
            SuffixId(51815);
            Flush();
            line(2 * n);
            SuffixId(51816);
            Flush();
            line(n);
            SuffixId(51817);
            Flush();
            break;
        }
    }

    // A damage type set earlier by word 587 adds its name to the line, in colour 2 if it also
    // became the name prefix. The line is flushed here, so word 634 can call this several times in
    // a row.
    void DamageLine(u32 a, u32 b, u32 attribText) {
        if (m_damage == ITEM_DAMAGE_NONE) {
            Coded text(2440);
            text.Id(2382).Num(a).Num(b);
            Line(0, 1, text);
        } else {
            Coded text(2441);
            text.Id(2382).Id(DamageItemName(m_damage)).Num(a).Num(b);
            Line(0, (m_flags & CF_DAMAGE_PREFIX) ? 2 : 1, text);
        }
        Coded s(2473);
        s.Id(attribText).Num(m_attribRequired);
        Suffix(s);
        m_flags |= CF_REQUIREMENT;
        Flush();
    }

    void SkillLine(u32 skillId, u32 rank) {
        const ConstSkill *skill = Skill(skillId);
        if (!skill) return;
        if (m_prevPart == PART_SUFFIX) {
            Coded name(skill->nameText);
            // Ranks 1 to 3 have texts 2394 to 2396 to join to the skill name; rank 4 puts the bare
            // name in the suffix.
            if (rank >= 1 && rank <= 3) {
                Coded joined(2443);
                joined.Id(skill->nameText).Id(2393 + rank);
                FollowSuffix(joined.Get());
            } else {
                FollowSuffix(name.Get());
            }
        }
        if (skill->flags & 0x10000) SuffixId(2481);
        if (skill->flags & 0x20000) SuffixId(2482);
        // Maps ranks to skill levels with whole-number division: 1, 2, 3 and 4 give 0, 8, 15 and
        // 23. Rank 0 is handled apart, as the unsigned subtraction would wrap.
        const u32 level = rank ? (15 * rank - 14) / 2 : 0;
        Coded text(skill->descriptionText);
        text.Num(ConstSkillScaleValue(level, skill->value1Level0, skill->value1Level15));
        Line(1, 2, text);
        Flush();
    }

    void Word(u32 index, u32 groupStart);
    void Compose(const TextCoded *baseName, u32 count, u32 type, u32 level, u32 partFlags, u32 itemFlags, u32 value,
                 u32 quotedPrice, u32 codeCount, const u32 *code);
    void Name(u32 count, Buf *out);
};

// Translates one word into a line, suffixes, a name part or state for later words. The flush is
// mostly left to Compose at the group's end, so the words of a group build one line together.
// Branches that write several lines flush between them.
void ItemNameComposer::Word(u32 index, u32 groupStart) {
    const u32 w = m_code[index];
    const u32 mod = ItemCodeModifier(w), a = ItemCodeArgA(w), b = ItemCodeArgB(w), f = ItemCodeArgFull(w);
    const u32 prevPart = m_prevPart;
    // The part the word before asked for is seen by this word only.
    auto done = [&] {
        m_prevPart = PART_NONE;
        m_prevCounted = false;
    };
    auto line12 = [&](u32 id, u32 p, u32 n) { IdNumLine(1, 2, id, p, n); };
    switch (mod) {
    case 1:
    case 14: {
        if (a >= CHAR_ATTRIBS) ItemCliLogFault("attribute %u", a);
        Coded s(mod == 1 ? 2473 : 2483);
        s.Id(AttribName(a)).Num(b);
        Suffix(s);
        m_flags |= CF_REQUIREMENT;
        break;
    }
    case 3: SuffixId(2477); break;
    case 4: SuffixId(2480); break;
    case 9: SuffixId(2484); break;
    case 10: SuffixId(2496); break;
    case 12: SuffixId(2489); break;
    case 13: SuffixId(2495); break;
    case 17: SuffixId(2490); break;
    case 18: SuffixId(52062); break;
    case 19: SuffixId(52064); break;
    case 5: {
        Coded s(2476);
        if (a > 13)
            s.Id(3);
        else
            s.Id(DamageItemName(a));
        Suffix(s);
        break;
    }
    case 6:
        if (w & 0x80000000) {
            Coded s(2473);
            s.Id(2390).Num(a);
            Suffix(s);
            m_flags |= CF_REQUIREMENT;
        } else {
            IdNumLine(2, 0, 2474, 2389, a);
        }
        break;
    case 7:
    case 595: {
        if (m_flags & CF_OMIT_PARTS) {
            m_partSkip = 1; // this word and the next leave no trace
            done();
            return;
        }
        // Bits 1 to 16 hold the attribute text number, bit 0 marks a suffix and bit 17 an
        // inscription; neither means a prefix. Low bits 0x15 give number 10 as a suffix.
        const u32 textId = ItemAttributeText((w >> 1) & 0xFFFF);
        const bool exists = textId != NO_TEXT && textId != TEXT_NONE;
        u32 part;
        bool counted = false;
        if (w & 0x20000) {
            part = PART_INSCRIPTION;
            // The first word for a part claims it, even if its text is missing or the name already
            // has one. Later words for that part then change nothing, and counted stays false for
            // them.
            if (!(m_flags & CF_INSCRIPTION)) {
                counted = true;
                m_flags |= CF_INSCRIPTION;
                m_inscriptionText = exists ? textId : TEXT_NONE;
                // A component shows its inscription as its name instead, in Name, so no line is
                // written here.
                if (m_itemType != ITEM_TYPE_COMPONENT && exists) {
                    Coded text(56261);
                    text.Id(textId);
                    Line(1, 2, text);
                    Flush();
                }
            }
        } else if (w & 0x1) {
            part = PART_SUFFIX;
            if (!(m_flags & CF_SUFFIX)) {
                m_flags |= CF_SUFFIX;
                if (exists && Empty(m_nameSuffix) && NamePartsAllowed()) {
                    counted = true;
                    SetNamePart(m_nameSuffix, Coded(textId).Get());
                }
            }
        } else {
            part = PART_PREFIX;
            if (!(m_flags & CF_PREFIX)) {
                m_flags |= CF_PREFIX;
                if (exists && Empty(m_namePrefix) && NamePartsAllowed()) {
                    counted = true;
                    SetNamePart(m_namePrefix, Coded(textId).Get());
                }
            }
        }
        // Returns without calling done, so the next word can refine this part through FollowSuffix
        // or FollowPrefix.
        m_prevPart = part;
        m_prevCounted = counted;
        return;
    }
    case 8: {
        if (a > 11) ItemCliLogFault("creature kind %u", a);
        Coded s(2479);
        s.Id(KindName(a));
        Suffix(s);
        m_kindOrSkill = a;
        break;
    }
    case 11:
    case 20:
        if (KindWord(a) != NO_TEXT) {
            Coded s(mod == 11 ? 52124 : 52125);
            s.Id(KindWord(a));
            Suffix(s);
            m_flags |= CF_REQUIREMENT;
        }
        break;
    case 15: Suffix(Coded(27726).Num(a).Get()); break;
    case 16: {
        Coded s(31874);
        s.Num(a);
        Suffix(s);
        break;
    }
    case 513:
    case 514:
        SuffixId(mod == 513 ? 2484 : 2485);
        line12(2430, 2372, b);
        break;
    case 515:
    // The line shows the distance from 100: a = 75 is written as 25.
    case 516: line12(2431, mod == 515 ? 2374 : 2375, 100 - a); break;
    case 517:
    case 518: line12(2431, mod == 517 ? 2379 : 2380, b); break;
    case 519: {
        Coded s(2439);
        s.Id(2376).Num(a);
        Suffix(s);
        line12(2430, 56143, b);
        break;
    }
    case 520:
    case 521:
    case 522:
        SuffixId(mod == 520 ? 2487 : mod == 521 ? 2488 : 2490);
        line12(2430, 56143, b);
        break;
    case 523:
    case 524:
    case 525:
    case 526: line12(2430, mod == 523 ? 2383 : mod == 524 ? 2385 : mod == 525 ? 2386 : 2387, b); break;
    case 527:
    case 558:
    case 563:
    case 565:
    case 613:
    case 619: {
        const u32 param = mod == 527 ? 2372 : mod == 558 ? 2072 : mod == 563 ? 2069 : mod == 565 ? 2070
                          : mod == 613 ? 2071 : 56143;
        SignedLine(1, 2, 2436, 2430, param, SignedA(w));
        break;
    }
    case 528: line12(2436, 2372, b); break;
    case 529: {
        Coded s(2476);
        s.Id(DamageItemName(a));
        Suffix(s);
        line12(2436, 2372, b);
        break;
    }
    case 530:
    case 531:
    case 533:
    case 534:
    case 535:
    case 536:
    case 537:
    case 540: {
        const u32 id = mod <= 531 ? 2477 : mod <= 534 ? 2480 : mod == 535 ? 2484 : mod == 536 ? 2485
                       : mod == 537 ? 2487 : 2488;
        SuffixId(id);
        line12(2436, 2372, b);
        break;
    }
    case 532: {
        Coded s(2479);
        s.Id(KindName(a));
        Suffix(s);
        line12(2436, 2372, b);
        break;
    }
    case 538:
    case 539: {
        Coded s(mod == 538 ? 2492 : 2491);
        s.Id(2386).Num(a);
        Suffix(s);
        line12(2436, 2372, b);
        break;
    }
    case 541: IdNumLine(1, 2, 2437, 2374, a); break;
    case 542:
    case 543: {
        if (prevPart == PART_SUFFIX && b >= 1 && b <= 3) {
            Coded joined(2443);
            joined.Id(AttribName(a)).Id(2393 + b);
            FollowSuffix(joined.Get());
        }
        SuffixId(mod == 542 ? 2482 : 2481);
        Coded text(2436);
        text.Id(AttribName(a)).Num(b);
        Line(1, 2, text);
        break;
    }
    case 544: {
        Coded s(2439);
        s.Id(2376).Num(a);
        Suffix(s);
        Coded text(2432);
        text.Id(2375);
        Line(1, 2, text);
        break;
    }
    case 545:
    case 569: {
        Coded s(2439);
        s.Id(2376).Num(a);
        Suffix(s);
        Coded text(2433);
        text.Id(mod == 545 ? 2375 : 2392).Id(AttribName(b));
        Line(1, 2, text);
        break;
    }
    case 546:
    case 548:
        // Expects word 8, then the suffix word, then this one: m_kindOrSkill holds the kind from
        // two words back. The groupStart test keeps the index from reaching into the group before.
        if (prevPart == PART_SUFFIX && index >= groupStart + 2 && ItemCodeModifier(m_code[index - 2]) == 8)
            FollowSuffix(Coded(KindSlayingName(m_kindOrSkill)).Get());
        if (mod == 546)
            SignedLine(1, 2, 2436, 2430, 2382, SignedA(w));
        else
            SignedLine(1, 2, 2437, 2431, 2382, SignedA(w));
        break;
    case 547: line12(2437, 2380, b); break;
    case 549:
    case 550:
    case 553:
    case 554:
        SuffixId(mod == 549 ? 2478 : mod == 550 ? 2487 : mod == 553 ? 2488 : 2490);
        line12(2437, 2380, b);
        break;
    case 551:
    case 552: {
        Coded s(mod == 551 ? 2492 : 2491);
        s.Id(2386).Num(a);
        Suffix(s);
        line12(2437, 2380, b);
        break;
    }
    case 555: Line(1, 2, Coded(2466).Num(b)); break;
    case 556:
        if (!LaterHas(index, 556)) SignedLine(0, 1, 2436, 2430, 2071, SignedA(w));
        break;
    case 557: line12(2436, 2383, b); break;
    case 559:
    case 562:
        SuffixId(mod == 559 ? 2487 : 2488);
        line12(2436, 2383, b);
        break;
    case 560:
    case 561: {
        Coded s(mod == 560 ? 2492 : 2491);
        s.Id(2386).Num(a);
        Suffix(s);
        line12(2436, 2383, b);
        break;
    }
    case 564: line12(2436, 2386, a); break;
    case 566:
    case 567:
    case 568:
        SuffixId(mod == 566 ? 2487 : mod == 567 ? 2488 : 2490);
        line12(2436, 2386, a);
        break;
    case 570: {
        Coded s(2439);
        s.Id(2376).Num(a);
        Suffix(s);
        Coded text(2432);
        text.Id(2392);
        if (b == 1)
            Line(0, 1, text);
        else
            Line(1, 2, text);
        break;
    }
    case 571:
    case 602: {
        Coded s(2439);
        s.Id(2376).Num(b);
        Suffix(s);
        Line(1, 2, Coded(mod == 571 ? 2465 : 2467).Get());
        break;
    }
    case 572:
        if (!LaterHas(index, 572)) IdNumLine(0, 1, 2438, 2372, a);
        break;
    case 573:
        if (m_level) {
            // Scales from b at level 0 towards a at level 20: with b = 10, a = 30 and level 5 it
            // is 10 + 100 / 20 = 15. Level 0 means no level was given, and the whole range is
            // shown instead.
            const u32 scaled = b + (u32)((u32)(m_level * (u32)(a - b)) / 20u);
            IdNumLine(0, 1, 2438, 2372, scaled);
        } else {
            Coded text(2440);
            text.Id(2372).Num(b).Num(a);
            Line(0, 1, text);
        }
        SuffixId(51163);
        break;
    case 574: line12(2437, 2373, b); break;
    case 575: {
        Coded s(2439);
        s.Id(2376).Num(a);
        Suffix(s);
        line12(2437, 2373, b);
        break;
    }
    case 577: {
        if (prevPart == PART_SUFFIX) FollowSuffix(Coded(AttribName(a)).Get());
        Suffix(Coded(2497).Num(b).Get());
        Coded text(2436);
        text.Id(AttribName(a)).Num(1);
        Line(1, 2, text);
        break;
    }
    case 578: {
        const ConstSkill *skill = Skill(f);
        if (!skill) break;
        if (prevPart == PART_SUFFIX) FollowSuffix(Coded(skill->nameText).Get());
        Coded s(2494);
        s.Id(skill->nameText);
        Suffix(s);
        Coded text(2436);
        // Attribute and amount come from word 579, which has to stand before this one.
        text.Id(AttribName(m_skillAttrib)).Num(m_kindOrSkill);
        Line(1, 2, text);
        break;
    }
    case 579:
        m_kindOrSkill = b;
        m_skillAttrib = a;
        break;
    case 580: Line(0, 1, Coded(2464).Num(a)); break;
    case 581: IdNumLine(1, 0, 2438, 2377, f); break;
    case 582:
    case 583: {
        SuffixId(2481);
        const ConstSkill *skill = Skill(f);
        if (!skill) break;
        Coded text(mod == 582 ? 2468 : 2471);
        text.Id(skill->nameText);
        Line(1, 2, text);
        break;
    }
    case 584:
        if (!LaterHas(index, 584)) {
            if (m_damage == ITEM_DAMAGE_NONE) {
                Coded text(2440);
                text.Id(2382).Num(b).Num(a);
                Line(0, 1, text);
            } else {
                Coded text(2441);
                text.Id(2382).Id(DamageItemName(m_damage)).Num(b).Num(a);
                Line(0, (m_flags & CF_DAMAGE_PREFIX) ? 2 : 1, text);
            }
            // The prefix colouring is used up by this line; later damage lines go back to colour
            // 1.
            m_flags &= ~CF_DAMAGE_PREFIX;
        }
        break;
    case 585:
        // Only the part above 100 is shown: 120 gives 20, and 100 or less gives no line.
        if (a > 100) IdNumLine(1, 1, 2437, 2380, a - 100);
        break;
    case 587:
        // Has to precede the damage words 584 and 634, which read m_damage.
        m_damage = a;
        if (prevPart == PART_PREFIX && DamagePrefixName(a) != NO_TEXT) {
            FollowPrefix(Coded(DamagePrefixName(a)).Get());
            m_flags |= CF_DAMAGE_PREFIX;
        }
        if (m_itemType == ITEM_TYPE_COMPONENT) {
            Coded text(2443);
            text.Id(2380).Id(DamageItemName(a));
            Line(1, 2, text);
        }
        break;
    case 589: {
        if (a >= ITEM_COLORS) {
            ItemCliLogFault("dye colour %u", a);
            break;
        }
        // Colour 0 writes nothing. The others can serve as name suffix, and CF_DYE_NAME makes Name
        // pick its dye forms; colour 1 also gets a line.
        if (a) {
            if (NamePartsAllowed() && Empty(m_nameSuffix)) Assign(m_nameSuffix, Coded(ColorName(a)).Get());
            m_flags |= CF_DYE_NAME;
        }
        if (a == 1) {
            Coded text(2442);
            text.Id(2378).Id(ColorName(a));
            Line(0, 1, text);
        }
        break;
    }
    case 593: line12(2438, 2384, b); break;
    case 594: line12(2438, 2388, a); break;
    case 596: line12(2439, 2391, b); break;
    case 600:
        // The skill waits for word 601, which brings the rank; without one it is shown at rank 1.
        if (LaterHas(index, 601))
            m_kindOrSkill = f;
        else
            SkillLine(f, 1);
        break;
    // The rank is f + 1, held to 4: f = 0 gives 1, f = 7 gives 4.
    case 601: SkillLine(m_kindOrSkill, f + 1 <= 4 ? f + 1 : 4); break;
    // One word carries both: the skill in the low 16 bits and the rank less one in bits 16 and 17.
    case 638: SkillLine(w & 0xFFFF, ((w >> 16) & 0x3) + 1); break;
    case 603: {
        const u32 name = ItemCliTypeGetNameText(a);
        if (a >= ITEM_TYPES || name == TEXT_NONE) break;
        Coded text(37404);
        if (m_itemType == ITEM_TYPE_COMPONENT && (m_itemFlags & 0x4000000)) {
            Coded wrapped(56363);
            wrapped.Id(name);
            text.Text(wrapped);
        } else {
            text.Id(name);
        }
        Line(2, 0, text);
        break;
    }
    case 606:
        // Shown only when the caller asked for type lines with part flag 0x20.
        if ((m_flags & CF_TYPE) && Shared(a + 3) != NO_TEXT) Line(2, 0, Coded(Shared(a + 3)).Get());
        break;
    case 607: Line(1, 2, Coded(2470).Get()); break;
    case 608: Line(1, 2, Coded(2469).Get()); break;
    case 610: Line(1, 1, Coded(2505).Get()); break;
    case 609:
        if (m_itemType == 5 && Shared(a + 13) != NO_TEXT) {
            Coded text(69415);
            text.Id(Shared(a + 13));
            Line(2, 0, text);
        }
        break;
    case 611:
        if (Shared(a) != NO_TEXT) Line(2, 0, Coded(Shared(a)).Get());
        break;
    case 615:
        if (Shared(b + 2) != NO_TEXT) Line(2, 1, Coded(Shared(b + 2)).Num(a));
        break;
    case 620:
    case 621: {
        const u32 n = mod == 620 ? b : a;
        if (mod == 620)
            ArmourTriple([](Coded &t, u32 v) -> Coded & { return t.Id(2383).Num(v); }, 2436, n);
        else
            ArmourTriple([](Coded &t, u32 v) -> Coded & { return t.Id(2386).Num(v); }, 2436, n);
        break;
    }
    case 622:
    case 623:
    case 626: {
        // Word 623 steps through 1, 2, 3 and the other two through 1, 3, 5, with one line for each
        // step.
        const u32 ns[3] = {1, mod == 623 ? 2u : 3u, mod == 623 ? 3u : 5u};
        const u32 sid = mod == 622 ? 27726 : mod == 623 ? 31874 : 52063;
        for (u32 n : ns) {
            IdNumLine(1, 2, 2436, 2372, a);
            Suffix(Coded(sid).Num(n).Get());
            Flush();
        }
        break;
    }
    case 624:
        // Four lines with the same amount a and requirement b, differing in the name; each is
        // flushed so that the next can start.
        for (u32 t : {2094u, 2096u, 2100u, 2102u}) {
            IdNumLine(1, 2, 2436, 2372, a);
            Coded s(2473);
            s.Id(t).Num(b);
            Suffix(s);
            Flush();
        }
        break;
    case 625:
        if (KindWord(b) != NO_TEXT)
            for (u32 n = 1; n <= 4; ++n) {
                IdNumLine(1, 2, 2436, 2372, a);
                Coded s(52126);
                s.Id(KindWord(b)).Num(n);
                Suffix(s);
                Flush();
            }
        break;
    case 627:
        // Four lines with the same amount a, the suffix counting down from 80 to 20.
        for (u32 n : {80u, 60u, 40u, 20u}) {
            IdNumLine(1, 2, 2436, 2372, a);
            Coded s(2491);
            s.Id(2386).Num(n);
            Suffix(s);
            Flush();
        }
        break;
    case 628:
        SuffixId(53730);
        IdNumLine(1, 2, 2436, 2372, a);
        break;
    case 629:
    case 646: {
        const u32 damage = DamageItemName(b);
        if (damage == NO_TEXT) break;
        // ArmourTriple takes a plain function pointer, so the lambda cannot capture. The damage
        // text reaches it through this variable, thread_local to keep threads apart.
        static thread_local u32 s_damage;
        s_damage = damage;
        ArmourTriple([](Coded &t, u32 v) -> Coded & { return t.Id(s_damage).Num(v); }, 53729, a);
        break;
    }
    case 631:
        // 9 stands for no condition, and either one being 9 drops both lines.
        if (b != 9 && a != 9) {
            SuffixId(2482);
            Line(1, 2, Coded(2471).Id(ConditionName(b)).Get());
            Flush();
            SuffixId(2482);
            Coded text(2471);
            text.Id(ConditionName(a));
            Line(1, 2, text);
        }
        break;
    case 632: {
        const u32 text = DescriptionText(f);
        if (text != NO_TEXT) Line(2, 0, Coded(text).Get());
        break;
    }
    case 634: {
        // Restriction numbers 45 to 50 stand for groups of attributes, one row of texts each, with
        // 0 as filler. Number 46 writes four damage lines, one per attribute, all with the same
        // range.
        static constexpr u32 groups[6][5] = {{2104, 2078, 2092, 2098, 2146}, {2078, 2080, 2082, 2084, 0},
                                             {2092, 2086, 2090, 2088, 0},    {2098, 2094, 2096, 2100, 2102},
                                             {2104, 2106, 2110, 2108, 0},    {2144, 2148, 2150, 2146, 0}};
        const u32 attr = m_attribRestrict;
        if (attr >= 45 && attr <= 50) {
            for (u32 t : groups[attr - 45])
                if (t) DamageLine(b, a, t);
        } else {
            DamageLine(b, a, AttribName(attr));
        }
        m_flags &= ~CF_DAMAGE_PREFIX;
        break;
    }
    case 635:
        IdNumLine(0, 1, 2438, 2372, a);
        RequirementSuffix();
        break;
    case 636:
        // Of the group numbers only 45 is spelled out here, as five lines that differ in the
        // attribute.
        if (m_attribRestrict == 45) {
            for (u32 t : {2104u, 2078u, 2092u, 2098u, 2146u}) {
                SignedLine(0, 1, 2436, 2430, 2071, SignedA(w));
                Coded s(2473);
                s.Id(t).Num(m_attribRequired);
                Suffix(s);
                m_flags |= CF_REQUIREMENT;
                Flush();
            }
        } else {
            SignedLine(0, 1, 2436, 2430, 2071, SignedA(w));
            RequirementSuffix();
        }
        break;
    case 637:
        SignedLine(0, 1, 2436, 2430, 2069, SignedA(w));
        RequirementSuffix();
        break;
    case 639: line12(2430, 56143, a); break;
    case 640:
    case 642: {
        Coded s(2439);
        s.Id(2376).Num(a);
        Suffix(s);
        const u32 id = mod == 640 ? 2375 : 2392;
        // CHAR_ATTRIBS means no restriction, so a text without an attribute name is used.
        if (m_attribRestrict == CHAR_ATTRIBS) {
            Coded text(56260);
            text.Id(id);
            Line(1, 2, text);
        } else {
            Coded text(2433);
            text.Id(id).Id(AttribName(m_attribRestrict));
            Line(1, 2, text);
        }
        break;
    }
    case 641:
        SignedLine(1, 2, 2436, 2430, 2372, SignedA(w));
        RequirementSuffix();
        break;
    case 643: {
        Coded s(2439);
        s.Id(2376).Num(a);
        Suffix(s);
        Coded text(2436);
        text.Id(m_attribRestrict == CHAR_ATTRIBS ? 56454 : AttribName(m_attribRestrict)).Num(1);
        Line(1, 2, text);
        break;
    }
    case 644: {
        SuffixId(2481);
        u32 attrText = 56454;
        // The attribute is borrowed from the first later word 542, so that both lines name the
        // same one; without it text 56454 is used.
        for (u32 i = index + 1; i < m_codeCount && m_code[i] < ITEM_CODE_TERMINATOR; ++i)
            if (ItemCodeModifier(m_code[i]) == 542) {
                attrText = AttribName(ItemCodeArgA(m_code[i]));
                break;
            }
        Coded text(2436);
        text.Id(attrText).Num(b);
        Line(1, 2, text);
        break;
    }
    case 645:
        if (a != 9) {
            SuffixId(2481);
            Coded text(2471);
            text.Id(ConditionName(a));
            Line(1, 2, text);
        }
        break;
    case 649: {
        // The full argument is read as an 18-bit signed number: 0x3FFFB is -5.
        const i32 value = (f & 0x20000) ? (i32)f - 0x40000 : (i32)f;
        SignedLine(1, 2, 2436, 2430, 2069, value);
        break;
    }
    default: break;
    }
    done();
}

// Builds a name from the parts the walk left behind. Unless an inscription takes its place, an
// empty base name leaves out empty, and ItemNameCompose then reports null.
void ItemNameComposer::Name(u32 count, Buf *out) {
    out->SetCount(0);
    const bool prefix = !Empty(m_namePrefix), suffix = !Empty(m_nameSuffix);
    const bool dye = m_flags & CF_DYE_NAME;
    Coded name;
    const TextCoded *plain = nullptr;
    auto base = [&](Coded &text) -> Coded & { return text.Text(m_baseName); };
    // A component with an inscription is named by that alone; count, prefix and suffix are
    // ignored.
    if (m_itemType == ITEM_TYPE_COMPONENT && m_inscriptionText != TEXT_NONE) {
        new (&name) Coded(56261);
        name.Id(m_inscriptionText);
    } else if (count > 1 || (m_flags & CF_COUNTED)) {
        new (&name) Coded(prefix && suffix ? (dye ? 2360 : 2359) : prefix ? 2358 : suffix ? (dye ? 2362 : 2361) : 2357);
        name.Num(count);
        base(name);
        // Base, prefix and suffix are added in this order and numbered as they come, so the suffix
        // is the second nested text without a prefix and the third with one. The text ids above
        // are chosen to match.
        if (prefix) name.Text(m_namePrefix.Ptr());
        if (suffix) name.Text(m_nameSuffix.Ptr());
    } else if (prefix || suffix) {
        new (&name) Coded(prefix && suffix ? (dye ? 2354 : 2353) : prefix ? 2352 : (dye ? 2356 : 2355));
        base(name);
        if (prefix) name.Text(m_namePrefix.Ptr());
        if (suffix) name.Text(m_nameSuffix.Ptr());
    } else {
        plain = m_baseName;
    }
    const TextCoded *text = plain ? plain : name.Get();
    if (!text || !*text) return;
    if (m_flags & CF_COLORS) {
        // The item's flags decide first; without a deciding flag, 2367 is taken if some line used
        // colour 2, else 2365.
        const u32 f = m_itemFlags;
        const u32 id = (f & 0x10) && (f & 0x10000000) ? 65820
                       : (f & 0x10)                   ? 2371
                       : (f & 0x20000)                ? 2368
                       : (f & 0x400000)               ? 2370
                       : (m_flags & CF_COLOR2)        ? 2367
                                                      : 2365;
        Coded wrapped(id);
        wrapped.Text(text);
        TextAppendCoded(out, wrapped.Get());
    } else {
        TextAppendCoded(out, text);
    }
    // Appended behind the colour wrapper, and to both names alike.
    if (m_flags & CF_QUOTED) TextAppendId(out, 71729);
}

// The steps depend on each other: flags come before lines, word 633 before the walk, and the walk
// before Name, which reads prefix, suffix, inscription and CF_COLOR2.
void ItemNameComposer::Compose(const TextCoded *baseName, u32 count, u32 type, u32 level, u32 partFlags,
                               u32 itemFlags, u32 value, u32 quotedPrice, u32 codeCount, const u32 *code) {
    // Reset.
    m_attribRestrict = CHAR_ATTRIBS;
    m_attribRequired = 0;
    m_colorCurr = 1;
    m_damage = ITEM_DAMAGE_NONE;
    m_inscriptionText = TEXT_NONE;
    m_bufferCurr = 2;
    m_kindOrSkill = m_skillAttrib = 0;
    m_flags = 0;
    for (Buf *buf : {&m_lineSuffix, &m_namePrefix, &m_line, &m_output[0], &m_output[1], &m_output[2],
                     &m_nameSuffix, &m_fullName, &m_singleName, &m_description})
        buf->SetCount(0);
    m_prevPart = PART_NONE;
    m_prevCounted = false;
    m_partSkip = 0;
    if (!baseName || !*baseName) ItemCliLogFault("a name composed without a base name");
    // Unusable text is replaced by an empty string, so nothing below has to handle a null base
    // name.
    m_baseName = ValidCoded(baseName) ? baseName : u"";
    m_itemFlags = itemFlags;
    m_itemType = type;
    m_level = level;
    m_code = code;
    m_codeCount = code ? codeCount : 0;
    if (partFlags & 0x1) m_flags |= CF_COLORS;
    if (partFlags & 0x200) m_flags |= CF_SUFFIX_FORM2;
    if (partFlags & 0x400) m_flags |= CF_COUNTED;
    if (partFlags & 0x100) m_flags |= CF_OMIT_PARTS;
    // Header.
    if ((partFlags & 0x8) && quotedPrice) m_flags |= CF_QUOTED;
    if (partFlags & 0x20) m_flags |= CF_TYPE;
    if (itemFlags & 0x800000) {
        Line(1, 2, Coded(2453).Get());
        Flush();
    }
    if ((itemFlags & 0xC000000) == 0x8000000) {
        Line(2, 2, Coded(55327).Get());
        Flush();
    }
    if ((itemFlags & 0x2) && (itemFlags & 0x4000) && type != 0) {
        Line(2, 1, Coded(70534).Get());
        Flush();
    }
    // Part flag 0x40 adds a line for some types at the top, in buffer 0; flag 0x20 does the like
    // at the bottom through CF_TYPE.
    if (partFlags & 0x40) {
        u32 id = NO_TEXT;
        switch (type) {
        case 0:
        case 17: id = 2461; break;
        case 8: id = 2454; break;
        case 11:
            if (!(itemFlags & 0x20000) && !(itemFlags & 0x100)) id = (itemFlags & 0x20) ? 2458 : 2457;
            break;
        case 21: id = 2460; break;
        default: break;
        }
        if (id != NO_TEXT) Line(0, 1, Coded(id).Get());
    }
    // Type 17 shows none of its code words.
    if (type == 17) m_flags |= CF_SKIP_CODE;
    Flush();
    if ((itemFlags & ITEM_FLAG_TWO_HANDED) && type != 5) {
        Line(2, 0, Coded(type == 32 ? 2451 : 2452).Get());
        Flush();
    }
    // Read ahead because words can need the attribute before 633 comes up in the walk. With
    // several such words the last one counts.
    for (u32 i = 0; i < m_codeCount && code[i] < ITEM_CODE_TERMINATOR; ++i)
        if (ItemCodeModifier(code[i]) == 633) {
            m_attribRequired = ItemCodeArgB(code[i]);
            m_attribRestrict = ItemCodeArgA(code[i]);
        }
    // The code words, group by group.
    if (!(m_flags & CF_SKIP_CODE)) {
        u32 groupStart = 0;
        for (u32 i = 0; i < m_codeCount; ++i) {
            const u32 w = code[i];
            // Bit 0x40000 hides a word from the text, but its group end bit below still counts.
            const bool skipped = w >= ITEM_CODE_TERMINATOR || (w & 0x40000);
            if (!skipped) {
                if (m_partSkip) {
                    // Hidden words do not use up the skip that an omitted name part asks for.
                    --m_partSkip;
                } else {
                    Word(i, groupStart);
                }
            }
            // Bit 0x80000 ends a group, and its collected line is written then. A list without a
            // terminator still gets its last line through the final test.
            if (w >= ITEM_CODE_TERMINATOR || (w & 0x80000) || i + 1 == m_codeCount) {
                Flush();
                groupStart = i + 1;
            }
        }
    }
    // Trailer.
    if ((partFlags & 0x80) && value && type != ITEM_TYPE_GOLD && type != ITEM_TYPE_BAG &&
        (itemFlags & ITEM_FLAG_VALUE_SHOWN)) {
        Buf gold;
        // The value is per piece: 3 items worth 250 give 750.
        Assign(gold, ItemCliFormatGold(count * value, 1));
        Coded text(2442);
        text.Id(2393).Text(gold.Ptr());
        Line(2, 0, text);
        Flush();
    }
    if (m_flags & CF_QUOTED) {
        Buf gold;
        Assign(gold, ItemCliFormatGold(quotedPrice, 1));
        Coded text(2442);
        text.Id(71728).Text(gold.Ptr());
        Line(2, 8, text);
        Flush();
    }
    if (m_flags & CF_TYPE) {
        u32 id = NO_TEXT;
        switch (type) {
        case 0:
        case 17: id = 2462; break;
        case 8: id = 2455; break;
        case 10: id = 2456; break;
        case 14: id = 2459; break;
        case 31: id = 2463; break;
        case 33: id = 771; break;
        case 34: id = 770; break;
        default: break;
        }
        if (id != NO_TEXT) Line(2, 0, Coded(id).Get());
        Flush();
    }
    // For gold the value takes the place of the count in the full name, so a value of 250 is named
    // as 250 pieces.
    Name(type == ITEM_TYPE_GOLD ? value : count, &m_fullName);
    Name(1, &m_singleName);
    // Buffers are joined in the order 0, 1, 2, whatever order the words came in, with text 2
    // between them.
    for (Buf &out : m_output) {
        if (Empty(out)) continue;
        if (!Empty(m_description)) TextAppendId(&m_description, 2);
        TextAppendCoded(&m_description, out.Ptr());
    }
}

// Pairs with ItemNameComposerDestroy: ALLOC and placement new here, destructor call and FREE
// there, so plain delete must not be used.
ItemNameComposer *ItemNameComposerCreate() {
    return new (ALLOC(sizeof(ItemNameComposer))) ItemNameComposer();
}

void ItemNameComposerDestroy(ItemNameComposer *composer) {
    if (!composer) return;
    composer->~ItemNameComposer();
    FREE(composer);
}

// The results point into the shared composer's buffers and are overwritten by the next call, so
// copy what has to last. Result pointers may be null when not wanted; an empty result is given
// back as null.
void ItemNameCompose(const TextCoded *baseName, u32 count, u32 type, u32 level, u32 partFlags, u32 itemFlags,
                     u32 value, u32 quotedPrice, u32 codeCount, const u32 *code, const TextCoded **fullName,
                     const TextCoded **singleName, const TextCoded **description) {
    ItemNameComposer *c = ItemCliGetContext()->nameComposer;
    // The level is capped at 20, the top of the scale in word 573.
    c->Compose(baseName, count, type, level > 20 ? 20 : level, partFlags, itemFlags, value, quotedPrice, codeCount,
               code);
    if (fullName) *fullName = c->m_fullName.Count() ? c->m_fullName.Ptr() : nullptr;
    if (singleName) *singleName = c->m_singleName.Count() ? c->m_singleName.Ptr() : nullptr;
    if (description) *description = c->m_description.Count() ? c->m_description.Ptr() : nullptr;
}

// ---- item names

void ItemRecomposeCached(CItem *item, bool keepSingle) {
    const TextCoded *full = nullptr, *single = nullptr, *description = nullptr;
    // Part flags 255 and level 0 define the cached form. The getters below test whether a request
    // matches it, so the two have to change together.
    ItemNameCompose(item->m_baseName, item->m_quantity, item->m_data.type, 0, 255, item->m_data.flags,
                    item->m_data.value, item->m_quotedPrice, item->m_codeCount, item->m_code, &full, &single,
                    &description);
    FREE(item->m_fullName);
    item->m_fullName = ItemCliStrDup(full);
    if (!keepSingle) {
        FREE(item->m_singleName);
        item->m_singleName = ItemCliStrDup(single);
    }
    FREE(item->m_detailText);
    item->m_detailText = ItemCliStrDup(description);
}

namespace {

// The description with the custom-name and extra lines the part flags ask for, in the composer's buffer.
const TextCoded *ExtraLines(const CItem *item, u32 partFlags, const TextCoded *description) {
    // These lines are not part of the cache: Compose ignores part flags 0x4 and 0x10, and the
    // lines are added here on each request.
    const bool custom = (partFlags & 0x4) && item->m_customName;
    const bool extra = (partFlags & 0x10) && (item->m_data.flags & ITEM_FLAG_EXTRA_LINE);
    if (!custom && !extra) return description;
    Buf &out = ItemCliGetContext()->nameComposer->m_description;
    // A cached description is copied into the buffer first, so the item's own text is not altered.
    // One already composed there is extended in place, since Assign would clear it.
    if (description != out.Ptr()) Assign(out, description);
    if (custom) {
        if (out.Count()) TextAppendId(&out, 2);
        Coded line(2503);
        line.Literal(item->m_customName);
        TextAppendCoded(&out, line.Get());
    }
    if (extra) {
        if (out.Count()) TextAppendId(&out, 2);
        TextAppendId(&out, 77462);
    }
    return out.Ptr();
}

} // namespace

const TextCoded *ItemCliGetName(u32 itemId, u32 partFlags, u32 count) {
    const CItem *item = ItemGetDetailed(itemId, "name");
    if (!item) return nullptr;
    // Flags 0x1 and 0x2 with no count ask for the coloured full name at the item's own quantity,
    // which is cached.
    if ((partFlags & 3) == 3 && count == 0) return item->m_fullName;
    const TextCoded *full = nullptr, *single = nullptr;
    ItemNameCompose(item->m_baseName, count ? count : item->m_quantity, item->m_data.type, 0, partFlags,
                    item->m_data.flags, item->m_data.value, item->m_quotedPrice, item->m_codeCount, item->m_code,
                    &full, &single, nullptr);
    return (partFlags & 0x2) ? full : single;
}

void ItemCliGetNameAndDetail(u32 itemId, u32 partFlags, u32 count, u32 level, const TextCoded **name,
                             const TextCoded **description) {
    *name = nullptr;
    if (description) *description = nullptr;
    const CItem *item = ItemGetDetailed(itemId, "name and detail");
    if (!item) return;
    const TextCoded *desc;
    // Flag 0x2 is left out of the test because it only chooses between two cached names. A count
    // or a level has to be composed, as the cache covers neither.
    if ((partFlags & 0xFD) == 0xFD && count == 0 && level == 0) {
        *name = (partFlags & 0x2) ? item->m_fullName : item->m_singleName;
        desc = item->m_detailText;
    } else {
        const TextCoded *full = nullptr, *single = nullptr;
        ItemNameCompose(item->m_baseName, count ? count : item->m_quantity, item->m_data.type, level, partFlags,
                        item->m_data.flags, item->m_data.value, item->m_quotedPrice, item->m_codeCount,
                        item->m_code, &full, &single, &desc);
        *name = (partFlags & 0x2) ? full : single;
    }
    if (description) *description = ExtraLines(item, partFlags, desc);
}

void ItemCliGetNameAndDetailBasic(u32 itemId, u32 partFlags, u32 count, const TextCoded **name,
                                  const TextCoded **description) {
    ItemCliGetNameAndDetail(itemId, partFlags, count, 0, name, description);
}

const TextCoded *ItemCliGetDetail(u32 itemId, u32 partFlags, u32 level) {
    const CItem *item = ItemGetDetailed(itemId, "detail");
    if (!item) return nullptr;
    const TextCoded *desc;
    // A level forces a new composition, since the cached text is made at level 0.
    if (level == 0 && (partFlags & 0xE5) == 0xE5) {
        desc = item->m_detailText;
    } else {
        ItemNameCompose(item->m_baseName, item->m_quantity, item->m_data.type, level, partFlags, item->m_data.flags,
                        item->m_data.value, item->m_quotedPrice, item->m_codeCount, item->m_code, nullptr, nullptr,
                        &desc);
    }
    return ExtraLines(item, partFlags, desc);
}

// 1000 gold make 1 platinum: 2500 gives 2 and 500, 3000 gives platinum alone, and 0 gives the gold
// text with 0. flag only chooses between two texts for the mixed case.
const TextCoded *ItemCliFormatGold(u32 amount, u32 flag) {
    const u32 platinum = amount / 1000, gold = amount % 1000;
    if (!platinum) return TextEncode(2498, {TextParamNumber(TEXT_PARAM_NUM1, gold)});
    if (gold)
        return TextEncode(flag ? 2500 : 2501,
                          {TextParamNumber(TEXT_PARAM_NUM1, platinum), TextParamNumber(TEXT_PARAM_NUM1 + 1, gold)});
    return TextEncode(2499, {TextParamNumber(TEXT_PARAM_NUM1, platinum)});
}

// Null for a number out of range, which includes the ITEM_ELEMENTS that ItemCliGetElement returns
// for none.
const TextCoded *ItemCliGetElementName(u32 element) {
    if (element >= ITEM_ELEMENTS) return nullptr;
    return TextEncodeId(ConstItemGetElement(element)->nameText);
}

namespace {

// A PvP item row's code words: its modifier list, two words per entry.
void RowWords(const u32 *modifiers, u32 pairs, TArray<u32> *words) {
    // The row counts entries, so 3 entries give 6 words. A null list gives none.
    words->SetCount(0);
    for (u32 i = 0; modifiers && i < 2 * pairs; ++i) words->Add(modifiers[i]);
}

} // namespace

// Composes from a constant row instead of an item, with a count of 1 and no value or price, so no
// gold line appears. The single name is the one returned.
void ItemCliGetPvpItemName(u32 pvpItemIndex, u32 partFlags, const TextCoded **name, const TextCoded **description) {
    *name = nullptr;
    if (description) *description = nullptr;
    if (pvpItemIndex >= ITEM_PVP_ITEM_COUNT) return;
    const ConstItemPvpItem *row = ConstItemPvpGetItem(pvpItemIndex);
    TArray<u32> words;
    RowWords(row->modifiers, row->count, &words);
    // The base name may go out of scope afterwards, because the results lie in the composer's
    // buffers.
    Buf base;
    TextEncodeIdInto(&base, row->nameText);
    ItemNameCompose(base.Ptr(), 1, row->value1, 0, partFlags, row->properties & ~1u, 0, 0, words.Count(),
                    words.Ptr(), nullptr, name, description);
}

// Takes the code words from the caller, while the row gives name and properties. The type is fixed
// to component, so an inscription word supplies the name.
void ItemCliGetPvpUnlockName(u32 unlockIndex, u32 partFlags, u32 codeCount, const u32 *code, const TextCoded **name,
                             const TextCoded **description) {
    *name = nullptr;
    if (description) *description = nullptr;
    if (unlockIndex >= ITEM_PVP_UNLOCK_COUNT) return;
    const ConstItemPvpUnlock *row = ConstItemPvpGetUnlock(unlockIndex);
    Buf base;
    TextEncodeIdInto(&base, row->nameText);
    ItemNameCompose(base.Ptr(), 1, ITEM_TYPE_COMPONENT, 0, partFlags, row->properties & ~1u, 0, 0, codeCount, code,
                    nullptr, name, description);
}

// Word 633 settles it and returns true. A word 1 before it only fills the outputs, and without 633
// the call returns false although they may be set. If neither word is there, they stay
// CHAR_ATTRIBS and 0.
bool ItemCliPvpItemGetAttribute(u32 pvpItemIndex, u32 *attribute, u32 *rank) {
    *attribute = CHAR_ATTRIBS;
    *rank = 0;
    if (pvpItemIndex >= ITEM_PVP_ITEM_COUNT) return false;
    const ConstItemPvpItem *row = ConstItemPvpGetItem(pvpItemIndex);
    for (u32 i = 0; row->modifiers && i < 2 * row->count; ++i) {
        const u32 w = row->modifiers[i];
        if (w >= ITEM_CODE_TERMINATOR) break;
        if (ItemCodeModifier(w) == 633) {
            *attribute = ItemCodeArgA(w);
            *rank = ItemCodeArgB(w);
            return true;
        }
        if (ItemCodeModifier(w) == 1) {
            *attribute = ItemCodeArgA(w);
            *rank = ItemCodeArgB(w);
        }
    }
    return false;
}
