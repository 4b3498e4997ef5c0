// The tables: the values the data files give, checked against what the tables are known to hold, and
// synthetic rows that keep every stated rule.
#include "tools/constgen/cgmodel.h"

#include <cstring>
#include <map>
#include <set>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace cg {

namespace {

// What the tables are known to hold: a data file that differs is refused.
const std::map<std::string, u32> EXPECTED_COUNTS = {
    {"skill", 3433},
    {"mission", 877},
    {"pvpitem", 340},
    {"pvpunlock", 390},
    {"itemattribute", 549},
    {"itemdescription", 355},
    {"itembook", 33},
    {"itemelement", 41},
    {"itemformula", 1498},
    {"startertype", 6},
    {"costumebody", 23},
    {"costumehat", 59},
    {"accountfeature", 132},
    {"tabardpattern", 32},
    {"effect", 2077},
    {"aura", 44},
    {"glow", 11},
    {"npcbang", 8},
    {"streak", 12},
    {"feat", 13},
    {"soundenv", 23},
    {"eula", 7},
    {"credits", 209},
    {"cinestatement", 95},
    {"itemnamepart", 46},
};
// For skills, maps and effects the number that stands for none equals the table's row count, one
// past the last valid id, and BuildSkills, BuildMissions and BuildAccount each check that.
// Attribute 51 and title 48 also serve as the exact lengths of the lists read from the data, so
// ids 0 to 50 and 0 to 47 are real ones. A changed count has to be changed here as well as in
// EXPECTED_COUNTS.
const std::map<std::string, u32> EXPECTED_NONE = {{"text", 100298}, {"skill", 3433},   {"map", 877},
                                                  {"effect", 2077}, {"attribute", 51}, {"title", 48}};
// Profession: main, guaranteed-pick and extra pool sizes, main and extra counts of a deck of 20.
const u32 EXPECTED_POOLS[10][6] = {
    {102, 0, 0, 36, 17, 3}, {102, 0, 0, 35, 19, 4}, {104, 0, 0, 35, 16, 4}, {100, 5, 0, 34, 20, 5},
    {101, 0, 0, 32, 20, 5}, {107, 0, 0, 35, 20, 5}, {69, 9, 5, 24, 17, 3},  {65, 19, 0, 25, 16, 4},
    {68, 0, 0, 15, 17, 3},  {67, 0, 0, 15, 17, 3},
};
// This list and the all-skill maps below are compared as whole vectors, so the same ids in another
// order are refused too.
const std::vector<u32> EXPECTED_SEALED_MAPS = {796, 823, 824, 825, 826, 827, 828, 829,
                                               830, 831, 832, 833, 834, 835, 836};
const std::vector<u32> EXPECTED_ALL_SKILL_MAPS = {721, 722, 723, 724, 725};
// Indexed by manifest number, 0 to 2. The last one holds only 109 ids, which bounds how many files
// the data may force into it.
const std::vector<u32> EXPECTED_MANIFESTS = {4711, 3659, 109};
// Indexed by world. The six counts add up to 875 of the 877 maps, and they must never exceed the
// map count, because BuildMissions cuts these many ids off one shuffled list without another
// bounds test.
const std::vector<u32> EXPECTED_WORLD_MAPS = {362, 15, 168, 183, 123, 24};
constexpr u32 EXPECTED_EXE_FILE = 381408;
// Professions run from 0 to 10. Number 0 is the one given to common skills, and it has no fixed
// skills or pools of its own, so the sealed-deck loops that read data start at 1.
constexpr u32 PROFESSIONS = 11;
// One past the last profession: it marks an attribute that belongs to no single profession. No
// skill is drawn with it, but arrays indexed by an attribute's profession need PROFESSIONS + 1
// entries.
constexpr u32 ANY_PROFESSION = 11;

// These stay 0 until BuildCommon has matched them against the data file. Every later builder reads
// them, so none may run first: AttribProfessions, for example, would expect a line of 0 values
// instead of 51.
u32 NONE_TEXT, NONE_SKILL, NONE_MAP, NONE_EFFECT, NONE_ATTRIB, NONE_TITLE;

// The count of a table: the data file's "count" line, which must be what the table is known to hold.
u32 Count(const DataFile &file, const std::string &table) {
    // The first line that names the table decides and later ones are not looked at. The table name
    // must also be a key of EXPECTED_COUNTS, since at() throws std::out_of_range for a name it
    // does not hold.
    for (const Line *line : file.All("count")) {
        if (line->tokens.empty() || line->tokens[0] != table) continue;
        line->Expect(2);
        u32 count = line->U(1);
        if (count != EXPECTED_COUNTS.at(table))
            line->Refuse(table + " has " + std::to_string(EXPECTED_COUNTS.at(table)) + " rows, not " +
                         std::to_string(count));
        return count;
    }
    throw Refusal(file.Path() + ": no 'count " + table + "' line");
}

// Reads the single line stored under the key, demands exactly this many values on it and returns
// them all as unsigned numbers. Values that index something are still to be range-checked by the
// caller.
std::vector<u32> List(const DataFile &file, const std::string &key, u32 count) {
    return file.One(key).Expect(count).Us();
}

// For rules about the generator's own results, where no data line can be blamed; a bad value in a
// data file goes through Line::Refuse instead. Both end the run with an exception, so code after a
// Check may rely on its condition.
void Check(bool ok, const std::string &why) {
    if (!ok) throw Refusal("generated rows break a rule: " + why);
}

std::string Sym(const std::string &base, u32 index) {
    return base + std::to_string(index);
}

// ---- common ----

void BuildCommon(Model &m) {
    const DataFile &f = m.D("common");
    // The seed has to be in place before any Rng is made. Each Rng is built from it and a name,
    // which gives every group of tables its own sequence: an added draw in one group leaves the
    // random values of the others alone, though text and file ids still come from counters in the
    // model.
    m.m_seed = f.One("seed").Expect(1).U(0);
    for (const auto &[name, value] : EXPECTED_NONE) {
        const Line *found = nullptr;
        // The loop does not stop at a match, so of several lines with the same name the last one
        // counts.
        for (const Line *line : f.All("none"))
            if (!line->tokens.empty() && line->tokens[0] == name) found = line;
        if (!found) throw Refusal(f.Path() + ": no 'none " + name + "' line");
        if (found->Expect(2).U(1) != value)
            found->Refuse("the " + name + " that stands for none is " + std::to_string(value));
    }
    // Reached only when every name was found with its known value, so the constants can be copied
    // without another test.
    NONE_TEXT = EXPECTED_NONE.at("text");
    NONE_SKILL = EXPECTED_NONE.at("skill");
    NONE_MAP = EXPECTED_NONE.at("map");
    NONE_EFFECT = EXPECTED_NONE.at("effect");
    NONE_ATTRIB = EXPECTED_NONE.at("attribute");
    NONE_TITLE = EXPECTED_NONE.at("title");
}

// ---- attributes (needed by the skills) ----

std::vector<u32> AttribProfessions(const Model &m) {
    // The number that stands for no attribute is also the number of attributes, so the line must
    // hold one profession for each of attributes 0 to 50, in id order.
    const Line &line = m.D("char").One("attribprof").Expect(NONE_ATTRIB);
    std::vector<u32> prof = line.Us();
    // Refusing 0 matters to BuildSkills: profession 0 then owns no attribute, and its skills take
    // none. The upper bound of 11 is the any-profession mark, which is a valid index into an array
    // of 12 lists.
    for (u32 p : prof)
        if (p < 1 || p > ANY_PROFESSION) line.Refuse("an attribute's profession is 1 to 11");
    return prof;
}

// ---- skills and sealed decks ----

// The flags (elite 0x4, touch 0x2, half range 0x8) the skill captions allow with a type; touch and half
// range never together.
u32 SkillFlagsOfType(u32 type, u32 weaponRequired, u32 flags) {
    constexpr u32 E = 0x4, T = 0x2, H = 0x8;
    // Types that have no case below keep all three flags; the cases only take flags away.
    u32 allowed = E | T | H;
    switch (type) {
    case 1: case 2: case 13: allowed = 0; break;
    case 3: case 8: case 9: case 11: case 12: case 15: case 16: case 19: case 20: case 21: case 24: case 25:
    case 26: case 27: case 28: allowed = E; break;
    case 6: allowed = E | T; break;
    case 23: case 29: allowed = T | H; break;
    // The weapon is compared as a whole value, not tested as a bit mask: exactly 2 permits half
    // range, exactly 64 permits touch, and any other value leaves elite alone. The caller draws at
    // most one weapon bit, so the two permissions do not meet.
    case 14: allowed = E | (weaponRequired == 2 ? H : 0) | (weaponRequired == 64 ? T : 0); break;
    default: break;
    }
    // Only the three caption flags can be cleared; others, such as the variant flag, pass through.
    // Type 6 with flags 0x40000E allows 0x6, so 0x8 is removed and 0x400006 remains.
    flags &= ~((E | T | H) & ~allowed);
    // Touch wins when both survive the type's own rule: type 23 with 0xA ends as 0x2.
    if ((flags & T) && (flags & H)) flags &= ~H;
    return flags;
}

// Paired skills: a variant row (flag 0x400000) and its base row (without the flag) name each other as their
// linked skill; no other row links anywhere. A drawn link stands where it makes such a pair; a variant whose
// draw names no free base takes the next free base of its profession (or stops being a variant when none is
// left), and a link that pairs nothing is dropped.
void PairSkillVariants(std::vector<Row> &rows, const std::vector<u32> &professions, u32 none) {
    constexpr u32 VARIANT = 0x400000;
    // Finds a value in a row by its name and returns a reference, so that the same lambda both
    // reads and writes it. The numbers are stored as doubles, hence the casts to u32 wherever bits
    // are tested.
    auto field = [&](u32 skill, const char *name) -> double & {
        for (Val &v : rows[skill].m_vals)
            if (!strcmp(v.name, name)) return v.num;
        // Check(false) throws, so the static double after it is never handed out; it only gives
        // the lambda something to return by reference.
        Check(false, "a skill row has its linked skill and flags");
        static double missing;
        return missing;
    };
    const u32 skills = (u32)rows.size();
    auto variant = [&](u32 s) { return ((u32)field(s, "flags") & VARIANT) != 0; };
    std::vector<bool> paired(skills, false);
    // Both directions are written together with both marks. This keeps the rule that the two rows
    // of a pair name each other, and that no row belongs to two pairs.
    auto pair = [&](u32 v, u32 base) {
        field(v, "linkedSkill") = base;
        field(base, "linkedSkill") = v;
        paired[v] = paired[base] = true;
    };
    // The range test has to come first: a link that stands for none equals the row count and would
    // otherwise index past the last row.
    auto freeBase = [&](u32 s) { return s < skills && !variant(s) && !paired[s]; };
    // First pass: drawn links are honoured in id order, from whichever end of the pair names the
    // other. When two variants name the same base, the one met first gets it and the other is left
    // for the second pass.
    for (u32 s = 0; s < skills; ++s) {
        if (paired[s]) continue;
        const u32 link = (u32)field(s, "linkedSkill");
        if (variant(s) && link != s && freeBase(link))
            pair(s, link);
        else if (!variant(s) && link < skills && variant(link) && !paired[link])
            pair(link, s);
    }
    // Second pass, for the variants still alone. It starts only after every usable drawn link has
    // been honoured, so the search cannot take a base that some later row had asked for.
    for (u32 s = 0; s < skills; ++s) {
        if (paired[s] || !variant(s)) continue;
        // The row count means that no base was found; as no row has that number, it also serves as
        // the condition that ends the search at the first hit.
        u32 base = skills;
        for (u32 k = 1; k < skills && base == skills; ++k) {
            // The search goes forward from the variant and wraps round, so with 3433 rows the one
            // after 3432 is 0. Counting k from 1 keeps the variant from trying itself.
            const u32 candidate = (s + k) % skills;
            if (freeBase(candidate) && professions[candidate] == professions[s]) base = candidate;
        }
        // A variant without a base loses its flag and from then on counts as a free base itself.
        // If variants 10 and 20 were the only rows of a profession, 10 would lose the flag, and 20
        // would then wrap round, find 10 and pair with it.
        if (base < skills)
            pair(s, base);
        else
            field(s, "flags") = (u32)field(s, "flags") & ~VARIANT;
    }
    // Has to come last: any drawn link that paired nothing is still in its row until here, and
    // demoted variants need their link cleared too.
    for (u32 s = 0; s < skills; ++s)
        if (!paired[s]) field(s, "linkedSkill") = none;
}

void BuildSkills(Model &m) {
    const DataFile &f = m.D("skill");
    const u32 skills = Count(f, "skill");
    const u32 effects = EXPECTED_COUNTS.at("effect");
    // PairSkillVariants and the drawn rows both use this equality: a link to none is recognised
    // because it lies just outside the table.
    Check(skills == NONE_SKILL, "the skill count is the skill that stands for none");
    const Line &energyLine = f.One("energy").Expect(19);
    std::vector<double> energy = energyLine.Nums();
    if (energy.back() != -1) energyLine.Refuse("the last energy code costs -1");
    Table &energyTable = m.Add("constskill", "s32", "s_energyTable", true);
    for (double v : energy) PushRow(energyTable.rows, Row().N("value", v));
    m.Scalars("constskill", "u32", "s_skillTypeExempt", List(f, "typeexempt", 4));

    // Fixed and common skills keep their professions.
    std::map<u32, u32> forced;
    std::vector<u32> attribProf = AttribProfessions(m);
    for (u32 p = 1; p < PROFESSIONS; ++p) {
        const Line &line = f.Find("fixed", p);
        std::vector<u32> fixed = line.Us(1);
        if (fixed.empty()) line.Refuse("a profession's fixed skills are listed (3433 = none)");
        for (u32 s : fixed) {
            // The value 3433 passes because it stands for an empty place in the list. It stays in
            // the stored list, but as no such row exists it forces nothing.
            if (s > skills) line.Refuse("a fixed skill is a skill id");
            if (s < skills) forced[s] = p;
        }
        m.m_sealed[p].fixed = fixed;
    }
    m.m_sealedCommon = List(f, "common", 2);
    // Written after the fixed skills, so a skill that is on both lists ends up with profession 0.
    for (u32 s : m.m_sealedCommon) forced[s] = 0;

    // The order of the draws is part of the result: a draw that is added, removed or made
    // conditional changes every skill row after it. The code therefore prefers to draw first and
    // override the value afterwards.
    Rng rng(m.m_seed, "skill");
    std::vector<u32> perSkillValues;
    for (u32 i = 0; i < 288; ++i) perSkillValues.push_back(1000 + i * 7);
    const std::vector<double> activations = {1.0, 2.0, 0.25, 0.75, 0.5, 3.0};
    const std::vector<u32> recharges = {0, 4, 5, 8, 10, 12, 15, 20, 25, 30, 45, 60};
    std::vector<u32> professions(skills);
    // One list more than there are professions, because attributes of any profession land in list
    // 11. Skills draw professions 0 to 10, so that list is filled but not picked from.
    std::vector<u32> ownAttribs[PROFESSIONS + 1];
    for (u32 a = 0; a < attribProf.size(); ++a) ownAttribs[attribProf[a]].push_back(a);
    const std::vector<u32> sacrifices = {5, 10, 15, 17, 33}, adrenalines = {80, 100, 120, 150, 200},
                           ranges = {150, 240, 1000};
    Table &table = m.Add("constskill", "ConstSkill", "s_skill");
    table.rows.reserve(skills);
    for (u32 i = 0; i < skills; ++i) {
        // A forced skill takes no draw here, so changing the fixed or common lists also shifts the
        // random values of the rows that follow.
        u32 prof = forced.count(i) ? forced[i] : rng.Below(PROFESSIONS);
        // Remembered by skill id for two later steps: variants may only pair with a base of the
        // same profession, and each sealed pool takes skills of its own profession.
        professions[i] = prof;
        const std::vector<u32> &own = ownAttribs[prof];
        // The test for an empty list protects Pick and, since it comes first, also saves the draw.
        // Profession 0 goes this way each time.
        u32 attribute = own.empty() || rng.Chance(15) ? NONE_ATTRIB : rng.Pick(own);
        u32 title = rng.Chance(90) ? NONE_TITLE : rng.Chance(30) ? 5 + rng.Below(2) : rng.Below(NONE_TITLE);
        // A skill that scales with a title's rank has no attribute.
        if (title != NONE_TITLE) attribute = NONE_ATTRIB;
        u32 flags = 0;
        if (rng.Chance(12)) flags |= 0x4;
        if (rng.Chance(4)) flags |= 0x10;
        if (rng.Chance(6)) flags |= 0x80000;
        if (rng.Chance(5)) flags |= 0x400000;
        if (rng.Chance(8)) flags |= 0x2;
        if (rng.Chance(5)) flags |= 0x8;
        // The level 15 value is the level 0 value plus a draw, so it is never the smaller one. The
        // mark 0x20000 replaces v1 only after v1b was computed; the row then stores 0 for both the
        // level 15 value and the health sacrifice.
        u32 v1 = rng.Below(60), v1b = v1 + rng.Below(120);
        if (rng.Chance(3)) v1 = 0x20000;
        // Three consecutive ids are taken at once: the name, then the description at name + 1,
        // then the concise text at name + 2. The first offset is checked once all rows are built.
        u32 name = m.NewTexts(3);
        Row row;
        row.m_vals.reserve(48);
        // The calls in this chain draw from the random sequence in the order they are written,
        // which C++17 guarantees for chained calls, so moving a field changes the values. The
        // linked skill stored here is only a proposal that PairSkillVariants later keeps, replaces
        // or drops.
        row.N("id", i)
            .N("value", rng.Pick(perSkillValues))
            .N("campaign", rng.Below(6))
            .N("type", rng.Below(30))
            .H("flags", flags)
            .H("comboRequired", rng.Chance(10) ? 1u << rng.Below(5) : 0)
            .H("flags1", rng.Chance(5) ? 1u << rng.Below(32) : 0)
            .H("flags2", rng.Chance(5) ? 1u << rng.Below(32) : 0)
            .H("bits", rng.Chance(5) ? 1u << rng.Below(32) : 0)
            .H("weaponRequired", rng.Chance(10) ? 1u << rng.Below(12) : 0)
            .N("profession", prof)
            .N("attribute", attribute)
            .N("title", title)
            .N("linkedSkill", rng.Chance(8) ? rng.Below(skills) : NONE_SKILL)
            .N("comboProvided", rng.Chance(10) ? 1 + rng.Below(3) : 0)
            .A("small", {(double)rng.Below(4), 0, (double)rng.Below(3)});
        // Costs as the skill controls rely on: adrenaline skills cost no energy, and a skill with an energy
        // upkeep sacrifices no health (the draws stay in the same order).
        const u32 value99 = rng.Chance(85) ? 99 : 5 + 5 * rng.Below(4);
        const u32 energyCode = rng.Below((u32)energy.size());
        const u32 sacrifice = rng.Chance(90) ? 0 : rng.Pick(sacrifices);
        const u32 adrenaline = rng.Chance(85) ? 0 : rng.Pick(adrenalines);
        row.N("value99", value99)
            .N("energyCode", adrenaline ? 0 : energyCode)
            .N("healthSacrifice", v1 == 0x20000 ? 0 : sacrifice)
            .N("adrenaline", adrenaline)
            .F("activation", rng.Pick(activations))
            .F("value075", rng.Chance(90) ? 0.75 : 0.0)
            .N("value1Level0", v1)
            .N("value1Level15", v1 == 0x20000 ? 0 : v1b)
            .H("recharge", rng.Chance(3) ? 0x7FFFFFFF : rng.Pick(recharges))
            .A("values", {0, rng.Chance(10) ? (double)rng.Below(100) : 0})
            .N("target", rng.Below(8));
        u32 v2 = rng.Below(50), v3 = rng.Below(30);
        row.N("value2Level0", v2)
            .N("value2Level15", v2 + rng.Below(80))
            .N("value3Level0", v3)
            .N("value3Level15", v3 + rng.Below(40));
        row.A("ranges", {rng.Chance(80) ? 0.0 : (double)rng.Pick(ranges), 0.0}, Kind::Float);
        std::vector<double> fx;
        fx.reserve(6);
        for (u32 k = 0; k < 6; ++k) fx.push_back(rng.Chance(70) ? NONE_EFFECT : rng.Below(effects));
        row.A("effects", fx)
            .Fi("icon", m.NewFile())
            .Fi("icon2", rng.Chance(5) ? m.NewFile() : 0)
            .T("nameText", name)
            .T("conciseText", name + 2)
            .T("descriptionText", name + 1);
        // The skill captions name elite, touch and half-range skills only for the types that have such
        // captions: the flags a type never combines with are cleared (after every draw, so that no other
        // value moves).
        for (Val &v : row.m_vals) {
            if (!strcmp(v.name, "flags"))
                v.num = SkillFlagsOfType((u32)row.Num("type"), (u32)row.Num("weaponRequired"), (u32)v.num);
        }
        PushRow(table.rows, row);
    }
    // Needs the complete table, because a link can point forwards as well as backwards and a free
    // base is looked for among all rows.
    PairSkillVariants(table.rows, professions, NONE_SKILL);
    for (u32 i = 0; i < skills; ++i) {
        const Row &row = table.rows[i];
        Check(row.Num("id") == i, "a skill's id is its row");
        Check(row.Num("descriptionText") == row.Num("nameText") + 1, "a skill's description is its name + 1");
        Check(row.Num("energyCode") < energy.size(), "energy codes index the energy table");
    }

    // Pools: skills of the profession that are neither fixed nor common, each used once.
    Rng pools(m.m_seed, "sealed");
    for (u32 p = 1; p < PROFESSIONS; ++p) {
        const Line &line = f.Find("pool", p).Expect(7);
        // The line holds the profession and six values; Us(1) skips the profession. Values 0 to 3
        // are the sizes of the main pool, the two pick pools and the extra pool, and values 4 and
        // 5 are the main and extra counts.
        std::vector<u32> v = line.Us(1);
        for (u32 k = 0; k < 6; ++k)
            if (v[k] != EXPECTED_POOLS[p - 1][k])
                line.Refuse("profession " + std::to_string(p) + "'s pool value " + std::to_string(k + 1) +
                            " is " + std::to_string(EXPECTED_POOLS[p - 1][k]));
        std::vector<u32> candidates;
        for (u32 s = 0; s < skills; ++s)
            if (professions[s] == p && !forced.count(s)) candidates.push_back(s);
        pools.Shuffle(candidates);
        // Take does not look at the end of the list, so the four sizes together must fit. For
        // profession 6 that is 107 + 0 + 0 + 35 = 142 candidates.
        Check(candidates.size() >= v[0] + v[1] + v[2] + v[3], "enough skills for the pools");
        SealedPools &sp = m.m_sealed[p];
        // Cuts the next n skills off the shuffled list and moves the position on, so no skill gets
        // into two pools. Profession 7 with sizes 69, 9, 5 and 24 uses places 0-68, 69-77, 78-82
        // and 83-106. Sorting happens after the cut and so affects only the order inside a pool.
        auto take = [&](std::vector<u32> &pool, u32 n, u32 &at) {
            pool.assign(candidates.begin() + at, candidates.begin() + at + n);
            std::sort(pool.begin(), pool.end());
            at += n;
        };
        u32 at = 0;
        take(sp.main, v[0], at);
        take(sp.pick[0], v[1], at);
        take(sp.pick[1], v[2], at);
        take(sp.extra, v[3], at);
        sp.mainCount = v[4];
        sp.extraCount = v[5];
    }
    // Returns the initializer text for a pool and, as a side effect, adds the array that the text
    // names. An empty pool adds no array and becomes a null pointer with count 0.
    auto pool = [&](const std::vector<u32> &skillsOf, const std::string &sym) {
        if (skillsOf.empty()) return std::string("{nullptr, 0}");
        m.Scalars("constskill", "u32", sym, skillsOf);
        return "{" + sym + ", " + std::to_string(skillsOf.size()) + "}";
    };
    Table *rows = nullptr;
    // The rows are kept aside while the arrays they refer to are added; the table itself is added
    // last, after everything it names.
    std::vector<Row> sealedRows;
    // Starts at 0 although nothing was read for profession 0, so that a row's number is its
    // profession. Row 0 gets null pointers for its lists.
    for (u32 p = 0; p < PROFESSIONS; ++p) {
        SealedPools &sp = m.m_sealed[p];
        Row row;
        if (sp.fixed.empty()) {
            row.R("fixed", "nullptr").N("fixedCount", 0);
        } else {
            m.Scalars("constskill", "u32", Sym("s_sealedFixed", p), sp.fixed);
            row.R("fixed", Sym("s_sealedFixed", p)).N("fixedCount", (double)sp.fixed.size());
        }
        row.R("main", pool(sp.main, Sym("s_sealedMain", p)))
            .R("pick", "{" + pool(sp.pick[0], Sym("s_sealedPickA", p)) + ", " +
                           pool(sp.pick[1], Sym("s_sealedPickB", p)) + "}")
            .R("extra", pool(sp.extra, Sym("s_sealedExtra", p)))
            .N("mainCount", sp.mainCount)
            .N("extraCount", sp.extraCount);
        sealedRows.push_back(std::move(row));
    }
    m.Scalars("constskill", "u32", "s_sealedCommon", m.m_sealedCommon);
    rows = &m.Add("constskill", "ConstSealedDeckProfession", "s_sealedDeck");
    rows->rows = std::move(sealedRows);
}

// ---- missions, worlds, world map, chapters, observer and tournament texts ----

void BuildMissions(Model &m) {
    const DataFile &f = m.D("mission");
    const u32 missions = Count(f, "mission");
    Check(missions == NONE_MAP, "the map count is the map that stands for none");

    // Worlds.
    Rng wrng(m.m_seed, "world");
    std::vector<std::vector<u32>> worlds;
    Table &worldTable = m.Add("constworld", "ConstWorldData", "s_worldData");
    for (u32 w = 0; w < 9; ++w) {
        // The line is the world number and eleven values: the chunk grid, the parchment grid, the
        // tile size, the satellite grid, then left, top, width and height. The vector is kept in
        // worlds because the tile check and the map positions below need it.
        std::vector<u32> v = f.Find("world", w).Expect(12).Us(1);
        if (v[4] != 512) f.Find("world", w).Refuse("world-map tiles are 512 pixels");
        worlds.push_back(v);
        Row row;
        row.N("value", wrng.Below(16))
            .N("chunkCX", v[0])
            .N("chunkCY", v[1])
            .N("parchmentCX", v[2])
            .N("parchmentCY", v[3])
            .N("tileSize", v[4])
            .N("satelliteCX", v[5])
            .N("satelliteCY", v[6])
            .N("left", v[7])
            .N("top", v[8])
            .N("width", v[9])
            .N("height", v[10]);
        PushRow(worldTable.rows, row);
    }
    // The loop above already found a line for each of worlds 0 to 8, so a different total means a
    // surplus line and the tenth one can be blamed.
    if (f.All("world").size() != 9) f.All("world")[9]->Refuse("there are 9 worlds");

    // World-map tiles of worlds 0 to 6; a layer holds one file per tile of its grid.
    Rng trng(m.m_seed, "tiles");
    Table *layers = nullptr;
    std::vector<Row> layerRows;
    const char *layerNames[3] = {"Chunk", "Parchment", "Satellite"};
    for (u32 w = 0; w < 7; ++w) {
        const Line &line = f.Find("tiles", w).Expect(4);
        std::vector<u32> counts = line.Us(1);
        const std::vector<u32> &v = worlds[w];
        // Each layer's tile count must be columns times rows of the grid on the world's own line.
        // A mismatch is refused against the tiles line, even if the world line is the one that was
        // edited.
        u32 grid[3] = {v[0] * v[1], v[2] * v[3], v[5] * v[6]};
        Row row;
        for (u32 l = 0; l < 3; ++l) {
            if (counts[l] != grid[l])
                line.Refuse(std::string(layerNames[l]) + " tiles of world " + std::to_string(w) + " fill a " +
                            std::to_string(grid[l]) + "-tile grid");
            std::vector<u32> files;
            // A tile without a picture keeps its place as file 0, so a tile's position in the list
            // still gives its place in the grid. Such a tile takes no new file id.
            for (u32 t = 0; t < counts[l]; ++t) files.push_back(trng.Chance(4) ? 0 : m.NewFile());
            std::string sym = "s_worldMap" + std::string(layerNames[l]) + std::to_string(w);
            m.Scalars("constworldmap", "u32", sym, files, Kind::File);
            row.R(layerNames[l], "{" + std::to_string(counts[l]) + ", " + sym + "}");
        }
        layerRows.push_back(std::move(row));
    }
    layers = &m.Add("constworldmap", "ConstWorldMapLayers", "s_worldMapFiles");
    layers->rows = std::move(layerRows);

    // Which world lists each map.
    Rng rng(m.m_seed, "mission");
    // A shuffled list of all map ids that is cut into consecutive pieces, one for each world. This
    // way no map can be listed by two worlds.
    std::vector<u32> order(missions);
    std::iota(order.begin(), order.end(), 0);
    rng.Shuffle(order);
    // The lists cover 875 of the 877 maps. The two left at the end of the shuffled order keep
    // world 0 in their own row, although no list names them.
    std::vector<u32> worldOf(missions, 0);
    std::vector<std::vector<u32>> lists(6);
    u32 at = 0;
    for (u32 w = 0; w < 6; ++w) {
        const Line &line = f.Find("worldmaps", w).Expect(2);
        u32 count = line.U(1);
        if (count != EXPECTED_WORLD_MAPS[w])
            line.Refuse("world " + std::to_string(w) + " lists " + std::to_string(EXPECTED_WORLD_MAPS[w]) +
                        " maps");
        for (u32 k = 0; k < count; ++k) worldOf[order[at + k]] = w;
        lists[w].assign(order.begin() + at, order.begin() + at + count);
        std::sort(lists[w].begin(), lists[w].end());
        at += count;
    }
    std::vector<Row> worldRows;
    for (u32 w = 0; w < 6; ++w) {
        m.Scalars("constmission", "u32", Sym("s_worldMissionList", w), lists[w]);
        PushRow(worldRows, Row().N("count", (double)lists[w].size()).R("maps", Sym("s_worldMissionList", w)));
    }

    const std::vector<u32> sizes = {1, 2, 4, 6, 8}, mins = {1, 2, 4, 5, 8};
    Table &table = m.Add("constmission", "ConstMissionClientData", "s_missionClientData");
    // Exactly one map, drawn before the rows, gets party value 0; the others all have 1.
    u32 oddPartyValue = rng.Below(missions);
    for (u32 i = 0; i < missions; ++i) {
        // The bounds of the map's own world. The position drawn from them below lies between left
        // and left + width - 1, and likewise for the height.
        const std::vector<u32> &wd = worlds[worldOf[i]];
        u32 flags = 0;
        for (u32 bit : {0x100u, 0x40000u, 0x80000u, 0x1u, 0x20u})
            if (rng.Chance(10)) flags |= bit;
        // The flag 0x8000000 and a real successor go together: a map without the flag holds the
        // number that stands for none.
        u32 successor = NONE_MAP;
        if (rng.Chance(5)) {
            flags |= 0x8000000;
            successor = rng.Below(missions);
        }
        u32 partyMax = rng.Pick(sizes), partyMin = 1, playerMax = 1;
        // Each round draws a minimum and a player maximum and keeps only those that do not exceed
        // the party maximum, so the last fitting draw wins. With a maximum of 4, the minimum draws
        // 5, 2, 8, 1 leave 1. Both start at 1, which fits every size, and all eight draws are made
        // whatever is kept.
        for (u32 tries = 0; tries < 4; ++tries) {
            u32 v = rng.Pick(mins);
            if (v <= partyMax) partyMin = v;
            v = rng.Pick(sizes);
            if (v <= partyMax) playerMax = v;
        }
        u32 x = wd[7] + rng.Below(wd[9]), y = wd[8] + rng.Below(wd[10]);
        std::vector<double> r1(4, 0), r2(4, 0);
        // The coordinates are unsigned, so a subtraction below 0 would wrap to a huge number; the
        // lower edges are held at 0 instead. With x = 12 and dx = 20 the rectangle runs from 0 to
        // 32.
        auto rect = [&](u32 dx, u32 dy) {
            return std::vector<double>{(double)(x > dx ? x - dx : 0), (double)(y > dy ? y - dy : 0),
                                       (double)(x + dx), (double)(y + dy)};
        };
        if (rng.Chance(50)) r1 = rect(20, 20);
        if (rng.Chance(20)) r2 = rect(40, 10);
        // The usual range is 1 to 20. Otherwise the minimum is drawn from 1 to 20 and the maximum
        // gets what is left: a minimum of 18 adds 0 to 2, and one of 20 adds 0. The maximum
        // therefore never drops below the minimum or passes 20.
        bool usualLevels = rng.Chance(85);
        u32 levelMin = usualLevels ? 1 : 1 + rng.Below(20);
        u32 name = m.NewTexts(2);
        PushRow(table.rows,
                Row()
                    .N("chapter", rng.Below(6))
                    .N("world", worldOf[i])
                    .N("loadingArt", rng.Below(28))
                    .N("kind", rng.Below(21))
                    .H("flags", flags)
                    .Fi("iconFile", rng.Chance(20) ? 0 : m.NewFile())
                    .N("partyMin", partyMin)
                    .N("partyMax", partyMax)
                    .N("partyValue", i == oddPartyValue ? 0 : 1)
                    .N("playerMax", playerMax)
                    .N("sideThreshold", rng.Chance(90) ? 0 : 1 + rng.Below(10))
                    .N("side", rng.Pick(std::vector<u32>{0, 1, 4}))
                    .N("levelMin", levelMin)
                    .N("levelMax", usualLevels ? 20 : levelMin + rng.Below(21 - levelMin))
                    .N("value1440", rng.Chance(90) ? 1440 : 60 * rng.Below(24))
                    .N("successor", successor)
                    .N("x", x)
                    .N("y", y)
                    .A("rect1", r1)
                    .A("rect2", r2)
                    .Fi("imageFile", rng.Chance(30) ? 0 : m.NewFile())
                    .A("values", {rng.Chance(90) ? 0.0 : rng.Below(9), rng.Chance(90) ? 0.0 : rng.Below(9)})
                    .T("nameText", name)
                    .T("descriptionText", name + 1));
    }
    m.Add("constmission", "ConstWorldMissions", "s_worldMissions").rows = std::move(worldRows);

    // Chapters.
    std::vector<Row> chapterRows;
    for (u32 c = 0; c < 6; ++c) {
        const Line &line = f.Find("chapter", c);
        std::vector<u32> v = line.Us(1);
        // Three maps and at least one list entry, so the emitted list array has no zero length.
        if (v.size() < 4) line.Refuse("a chapter has three maps and a list");
        // The comparison lets 877 through on purpose, since that is the number for no map.
        for (u32 k = 0; k < 3; ++k)
            if (v[k] > missions) line.Refuse("a chapter's map is a map id or 877");
        std::vector<u32> list(v.begin() + 3, v.end());
        m.Scalars("constmission", "u32", Sym("s_chapterList", c), list);
        PushRow(chapterRows, Row()
                                 .A("maps", {(double)v[0], (double)v[1], (double)v[2]})
                                 .N("count", (double)list.size())
                                 .R("list", Sym("s_chapterList", c)));
    }
    m.Add("constmission", "ConstMissionChapterData", "s_missionChapterData").rows = std::move(chapterRows);

    std::vector<u32> sealedMaps = f.One("sealedmaps").Us(), allSkillMaps = f.One("allskillmaps").Us();
    if (sealedMaps != EXPECTED_SEALED_MAPS)
        f.One("sealedmaps").Refuse("sealed decks are played on maps 796 and 823 to 836");
    if (allSkillMaps != EXPECTED_ALL_SKILL_MAPS)
        f.One("allskillmaps").Refuse("maps 721 to 725 allow every skill");
    m.Scalars("constmission", "u32", "s_sealedDeckMaps", sealedMaps);
    m.Scalars("constmission", "u32", "s_allSkillMaps", allSkillMaps);

    Table &texts = m.Add("constchapter", "ConstChapterText", "s_chapterText");
    for (u32 c = 0; c < 6; ++c) {
        std::vector<u32> v = f.Find("chaptertext", c).Expect(4).Us(1);
        PushRow(
            texts.rows,
            Row().T("title", m.GivenText(v[0])).T("label", m.GivenText(v[1])).T("name", m.GivenText(v[2])));
    }
    m.Scalars("constobserve", "u32", "s_categoryName", List(f, "category", 10), Kind::Text);
    m.Scalars("constobserve", "u32", "s_gameTypeName", List(f, "gametype", 24), Kind::Text);
    m.Scalars("constobserve", "u32", "s_gameTypeNameHigh", List(f, "gametypehigh", 3), Kind::Text);
    m.Scalars("consttournament", "u32", "s_ticketName", List(f, "ticket", 32), Kind::Text);
    m.Scalars("consttournament", "u32", "s_entryText", List(f, "entrytext", 6), Kind::Text);
}

// ---- attributes, professions, appearance, titles, heroes, colours ----

std::vector<double> Cell(Rng &rng, u32 b0, u32 b1, u32 b3, u32 b4) {
    // Each value fits a byte: with the largest bases in use, 104, 30, 20 and 90, the ranges end at
    // 151, 77, 67 and 185, and the middle value covers 0 to 255. A braced list is evaluated from
    // left to right, so the five draws have a fixed order.
    return {(double)(b0 + rng.Below(48)), (double)(b1 + rng.Below(48)), (double)rng.Below(256),
            (double)(b3 + rng.Below(48)), (double)(b4 + rng.Below(96))};
}

void BuildColorCells(Model &m, const std::string &what, const std::string &file) {
    const DataFile &f = m.D("char");
    const u32 cells = f.One(what + "cells").Expect(1).U(0);
    Rng rng(m.m_seed, what);
    // {first, count} by race and profession; the races' cells follow one another without gaps.
    std::vector<double> info(4 * PROFESSIONS * 2, 0);
    // The running end of the cells handed out so far. Each line must start exactly there, which
    // rules out gaps and overlaps at once and also forces the lines into cell order.
    u32 next = 0;
    for (const Line *line : f.All(what + "info")) {
        std::vector<u32> v = line->Expect(4).Us();
        if (v[0] >= 4 || v[1] >= PROFESSIONS) line->Refuse("race < 4 and profession < 11");
        if (v[2] != next) line->Refuse("the cells of the races and professions follow one another");
        next = v[2] + v[3];
        // Race and profession are flattened with two numbers for each pair: race 1, profession 2
        // is (1 * 11 + 2) * 2 = 26 for the first cell and 27 for the count. A pair without a line
        // keeps {0, 0}.
        info[(v[0] * PROFESSIONS + v[1]) * 2] = v[2];
        info[(v[0] * PROFESSIONS + v[1]) * 2 + 1] = v[3];
    }
    // Together with the check on each line this proves that the pairs cover every cell exactly
    // once.
    if (next != cells)
        throw Refusal(f.Path() + ": the " + what + " cells of all races are " + std::to_string(cells));
    Table &infoTable = m.Add(file, "ConstColorInfo", "s_" + what + "ColorInfo");
    for (u32 k = 0; k < 4 * PROFESSIONS; ++k)
        PushRow(infoTable.rows, Row().N("first", info[2 * k]).N("count", info[2 * k + 1]));
    // Both sexes get a table of the same length, so one info row serves either of them; the flags
    // further down are likewise shared, one entry per cell.
    for (u32 sex = 0; sex < 2; ++sex) {
        Table &t = m.Add(file, "ConstColorCell", "s_" + what + "Color" + std::to_string(sex));
        for (u32 i = 0; i < cells; ++i) PushRow(t.rows, Row().A("b", Cell(rng, 104, 20, 20, 80)));
    }
    std::vector<u32> flags;
    for (u32 i = 0; i < cells; ++i) flags.push_back(rng.Chance(20) ? 1u << rng.Below(4) : 0);
    m.Scalars(file, "u32", "s_" + what + "ColorFlags", flags);
}

void BuildChar(Model &m) {
    const DataFile &f = m.D("char");
    Rng rng(m.m_seed, "char");

    // Attributes: row i is attribute i; each profession's first attribute is its primary one.
    std::vector<u32> prof = AttribProfessions(m);
    std::vector<u32> row0 = f.One("attrib0").Expect(3).Us();
    Table &attrib = m.Add("constattrib", "ConstAttrib", "s_attrib");
    // Professions already met. The insert succeeds only the first time, and that makes the
    // attribute primary. Attributes of any profession are tested before the insert and so are
    // never primary.
    std::set<u32> seen;
    for (u32 i = 0; i < prof.size(); ++i) {
        bool primary = prof[i] != ANY_PROFESSION && seen.insert(prof[i]).second;
        // Attribute 0 has its texts from the data and takes no new ids; each of the others takes
        // two, the name and the description right after it.
        u32 name = i == 0 ? m.GivenText(row0[0]) : m.NewTexts(2);
        u32 description = i == 0 ? m.GivenText(row0[1]) : name + 1;
        // The data states for attribute 0 whether it is primary. The rule used for the whole table
        // must give the same answer there.
        if (i == 0 && primary != (row0[2] == 1))
            f.One("attrib0").Refuse("attribute 0 is its profession's primary");
        PushRow(attrib.rows, Row()
                                 .N("profession", prof[i])
                                 .N("id", i)
                                 .T("nameText", name)
                                 .T("descriptionText", description)
                                 .N("primary", primary ? 1 : 0));
    }

    struct TextList {
        const char *key, *sym;
        u32 count;
        Kind kind;
    };
    const TextList lists[] = {{"profession", "s_charProfession", 11, Kind::Text},
                              {"professionabbrev", "s_charProfessionAbbrev", 11, Kind::Text},
                              {"professioninfo", "s_charProfessionInfo", 11, Kind::Text},
                              {"professionchapter", "s_profChapter", 11, Kind::Num},
                              {"condition", "s_charCondition", 9, Kind::Text},
                              {"damage", "s_charDamage", 14, Kind::Text},
                              {"damageitem", "s_charDamageItem", 14, Kind::Text},
                              {"faction", "s_charFaction", 4, Kind::Text},
                              {"kind", "s_charKind", 12, Kind::Text},
                              {"kindslaying", "s_charKindSlaying", 12, Kind::Text},
                              {"medal", "s_charMissionMedal", 4, Kind::Text},
                              {"rotationa", "s_rotationA", 9, Kind::Num},
                              {"rotationb", "s_rotationB", 6, Kind::Num}};
    // List demands the stated length for each entry, so the size of each emitted array is fixed
    // here and not by the data file.
    for (const TextList &l : lists) m.Scalars("constchar", "u32", l.sym, List(f, l.key, l.count), l.kind);
    if (List(f, "medal", 4)[0] != NONE_TEXT) f.One("medal").Refuse("medal 0 is none");

    // Appearance choices [appearance][chapter][sex][profession 1..10].
    std::vector<double> counts(8 * 3 * 2 * 10, 0);
    std::set<std::vector<u32>> given;
    for (const Line *line : f.All("appearance")) {
        std::vector<u32> v = line->Expect(13).Us();
        if (!(v[0] <= 2 || v[0] == 7) || v[1] > 2 || v[2] > 2)
            line->Refuse("appearance 0, 1, 2 or 7; chapter 0 to 2");
        // A third number of 2 on the line stands for both sexes, so one line may fill two places.
        // The set holds each filled combination, which catches a line for both sexes that meets
        // one for a single sex.
        for (u32 sex = 0; sex < 2; ++sex) {
            if (v[2] != 2 && v[2] != sex) continue;
            if (!given.insert({v[0], v[1], sex}).second) line->Refuse("appearance counts given twice");
            for (u32 p = 0; p < 10; ++p) counts[((v[0] * 3 + v[1]) * 2 + sex) * 10 + p] = v[3 + p];
        }
    }
    // No combination can be given twice or lie outside the allowed numbers, so reaching 24 proves
    // that every one is there.
    if (given.size() != 4 * 3 * 2)
        throw Refusal(f.Path() + ": appearance counts of 4 properties, 3 chapters, 2 sexes");
    PushRow(m.Add("constchar", "ConstAppearanceCounts", "s_appearanceCount").rows,
            Row().A("counts", counts, Kind::Num, {8, 3, 2, 10}));
    m.Scalars("constchar", "u8", "s_hairColorCount", List(f, "haircolorcount", 10));
    m.Scalars("constchar", "u8", "s_skinColorCount", List(f, "skincolorcount", 10));
    std::vector<u32> styles = f.Find("hairstylecount", 0).Expect(11).Us(1);
    for (u32 v : f.Find("hairstylecount", 1).Expect(11).Us(1)) styles.push_back(v);
    m.Scalars("constchar", "u8", "s_hairStyleCount", styles);

    // Chapter-1 hair colour choices: one per choice the chapter offers.
    std::vector<double> perm(6 * 16, 0);
    for (u32 p = 1; p <= 6; ++p) {
        const Line &line = f.Find("haircolor1", p);
        std::vector<u32> v = line.Us(1);
        // The index picks appearance 1, chapter 1, sex 0 out of the counts above, which is 80 + p
        // - 1. This step therefore has to follow the appearance lines. Places of a row beyond the
        // offered choices stay 0.
        if (v.size() != counts[((1 * 3 + 1) * 2 + 0) * 10 + p - 1])
            line.Refuse("one stored value per chapter-1 hair colour choice");
        for (u32 k = 0; k < v.size(); ++k) perm[(p - 1) * 16 + k] = v[k];
    }
    PushRow(m.Add("constchar", "ConstHairColorChoices", "s_hairColorChapter1").rows,
            Row().A("values", perm, Kind::Num, {6, 16}));
    m.Scalars("constchar", "u8", "s_hairColorChapter2", List(f, "haircolor2", 6));
    m.Scalars("constchar", "u8", "s_skinColorChapter1", List(f, "skincolor1", 12));
    m.Scalars("constchar", "u8", "s_skinColorChapter2", List(f, "skincolor2", 6));

    // Titles.
    std::vector<u32> titles = List(f, "title", NONE_TITLE);
    Table &title = m.Add("consttitle", "ConstTitleClientData", "s_titleClientData");
    for (u32 i = 0; i < titles.size(); ++i)
        PushRow(title.rows, Row().N("id", i).T("nameText", m.GivenText(titles[i])));

    // Heroes.
    std::vector<u32> costs = List(f, "herocost", 38);
    u32 heroFile = m.GivenFile(f.One("herofile").Expect(1).U(0));
    // The line holds the first mercenary's number and eight texts. Hero 28 reads value 1 and hero
    // 35 reads value 8.
    const Line &merc = f.One("mercenary").Expect(9);
    if (merc.U(0) != 28) merc.Refuse("the mercenary heroes are 28 to 35");
    Table &hero = m.Add("consthero", "ConstHeroClientData", "s_heroClientData");
    for (u32 i = 0; i < 38; ++i) {
        u32 a, b, c;
        // Row 0 is the empty hero: no texts, no file and, as checked after the loop, no cost. Only
        // the heroes that are neither this one nor mercenaries take new text ids.
        if (i == 0) {
            a = b = c = NONE_TEXT;
        } else if (i >= 28 && i < 36) {
            a = b = c = m.GivenText(merc.U(1 + i - 28));
        } else {
            a = m.NewTexts(3);
            b = a + 1;
            c = a + 2;
        }
        PushRow(hero.rows, Row()
                               .N("id", i)
                               .N("unlockCost", costs[i])
                               .Fi("file", i ? heroFile : 0)
                               .T("nameText", a)
                               .A("texts", {(double)b, (double)c}, Kind::Text));
    }
    if (costs[0] != 0) merc.Refuse("hero 0 is empty");

    BuildColorCells(m, "hair", "constcolorhair");
    BuildColorCells(m, "skin", "constcolorskin");

    // Guild colours: colour 0 as given, the others synthetic.
    std::vector<double> g0 = f.One("guildcolor0").Expect(6).Nums();
    Table &guild = m.Add("constcolor", "ConstColorGuildData", "s_guildColor");
    for (u32 c = 0; c < 16; ++c) {
        std::vector<double> v = g0;
        if (c) {
            // The draws are rounded to two decimals. A shift value lies between 0.2 and 1.44, the
            // low value between -0.49 and 0, and the high value between 0 and 0.49. Colour 0 keeps
            // the given numbers and takes no draw.
            for (u32 k = 0; k < 4; ++k) v[k] = std::round((0.2 + rng.Below(100) / 80.0) * 100) / 100;
            v[4] = -std::round(rng.Below(50)) / 100;
            v[5] = std::round(rng.Below(50)) / 100;
        }
        PushRow(guild.rows,
                Row().A("shift", {v[0], v[1], v[2], v[3]}, Kind::Float).F("low", v[4]).F("high", v[5]));
    }
    Table &team = m.Add("constcolor", "ConstColorTeam", "s_teamColor");
    for (u32 t = 1; t <= 7; ++t) {
        std::vector<u32> v = f.Find("team", t).Expect(4).Us(1);
        std::vector<double> shift;
        // The first of the five values is an offset around zero, -0.5 to 0.49; the other four lie
        // around one, from 0.5 to 1.49.
        for (u32 k = 0; k < 5; ++k)
            shift.push_back(
                std::round((k == 0 ? rng.Below(100) / 100.0 - 0.5 : 0.5 + rng.Below(100) / 100.0) * 100) /
                100);
        PushRow(team.rows, Row()
                               .H("argb", v[0])
                               .H("lightArgb", v[1])
                               .T("nameText", m.GivenText(v[2]))
                               .A("shift", shift, Kind::Float, {1, 5}));
    }
}

// ---- items ----

void BuildItems(Model &m) {
    const DataFile &f = m.D("item");
    Rng rng(m.m_seed, "item");

    // PvP items and unlocks with their modifier lists.
    std::vector<u32> itemMods, unlockMods;
    std::vector<Row> items, unlocks;
    const u32 pvpItems = Count(f, "pvpitem"), pvpUnlocks = Count(f, "pvpunlock");
    for (u32 i = 0; i < pvpItems; ++i) {
        u32 n = rng.Below(5);
        // The offset is taken before the row's words are added, so it is where they begin. A row
        // with n modifiers adds 2 * n words; one without any gets a null pointer, and its count of
        // 0 says the same.
        std::string at = n ? "s_pvpItemModifiers + " + std::to_string(itemMods.size()) : "nullptr";
        for (u32 k = 0; k < 2 * n; ++k) itemMods.push_back(rng.Next());
        PushRow(items, Row()
                           .N("key", 100 + 3 * i)
                           .T("nameText", m.NewTexts(1))
                           .N("value1", rng.Below(17))
                           .N("value2", rng.Below(20))
                           .N("profession", rng.Below(12))
                           .N("value3", rng.Pick(std::vector<u32>{0, 2, 3}))
                           .H("properties", rng.Next())
                           .N("count", n)
                           .R("modifiers", at));
    }
    for (u32 i = 0; i < pvpUnlocks; ++i) {
        // Unlock rows carry no count, so their lists need an end mark, and even an empty list
        // points to one.
        std::string at = "s_pvpUnlockModifiers + " + std::to_string(unlockMods.size());
        // Setting bit 0 keeps every drawn word different from 0, so that nothing inside the list
        // can be taken for the two zero words that end it.
        for (u32 k = 0, n = rng.Below(4); k < 2 * n; ++k) unlockMods.push_back(rng.Next() | 1);
        unlockMods.push_back(0);
        unlockMods.push_back(0);
        // The unlock numbers form two runs: rows 0 to 199 get 10000 to 10199, and from row 200 on
        // they continue at 15000, since 14800 + 200 = 15000.
        PushRow(unlocks, Row()
                             .Fi("imageFile", m.NewFile())
                             .T("nameText", m.NewTexts(1))
                             .N("value1", rng.Below(100))
                             .N("value2", rng.Pick(std::vector<u32>{0, 2, 3}))
                             .H("properties", rng.Next())
                             .N("value3", rng.Below(3))
                             .N("profession", rng.Below(12))
                             .N("unlock", (i < 200 ? 10000 : 15000 - 200) + i)
                             .N("value4", rng.Chance(50) ? 3 : 5)
                             .R("modifiers", at));
    }
    m.Scalars("constitempvp", "u32", "s_pvpItemModifiers", itemMods, Kind::Hex);
    m.Add("constitempvp", "ConstItemPvpItem", "s_pvpItem").rows = std::move(items);
    m.Scalars("constitempvp", "u32", "s_pvpUnlockModifiers", unlockMods, Kind::Hex);
    m.Add("constitempvp", "ConstItemPvpUnlock", "s_pvpUnlock").rows = std::move(unlocks);

    auto texts = [&](u32 count) {
        std::vector<u32> v;
        for (u32 i = 0; i < count; ++i) v.push_back(m.NewTexts(1));
        return v;
    };
    m.Scalars("constitem", "u32", "s_itemAttribute", texts(Count(f, "itemattribute")), Kind::Text);
    m.Scalars("constitem", "u32", "s_itemDescription", texts(Count(f, "itemdescription")), Kind::Text);

    // Books: the data gives each row's view type (4: an empty row), flags, page count and the few intro
    // texts and cover pictures; the page definitions are synthetic, each page's loose item definition
    // unique.
    const u32 books = Count(f, "itembook"), noTitle = f.One("booknointro").Expect(1).U(0);
    if (noTitle > books) f.One("booknointro").Refuse("more books without an intro text than books");
    const std::vector<u32> bookTypes = List(f, "booktype", books), bookFlags = List(f, "bookflags", books),
                           bookPages = List(f, "bookpages", books);
    // Filled from the data by book number. As the map holds one entry per book and every key is
    // below the book count, the subtraction in the check below cannot go under 0.
    std::map<u32, std::pair<u32, u32>> bookCovers; // book -> {intro text, cover file}
    for (const Line *line : f.All("bookcover")) {
        line->Expect(3);
        if (line->U(0) >= books) line->Refuse("no such book");
        bookCovers[line->U(0)] = {m.GivenText(line->U(1)), m.GivenFile(line->U(2))};
    }
    if (books - bookCovers.size() != noTitle) f.One("booknointro").Refuse("the covers leave another count");
    const u32 pageDefCount = f.One("bookpagedefs").Expect(1).U(0);
    // The draws and ids the tables after this one were made with when the books held text lists: spent as
    // they were, so that every later table keeps its ids. The page pictures take ids of a block of their own.
    for (u32 i = 0; i < books; ++i) {
        for (u32 k = 0; k < 3; ++k) rng.Below(10);
        if (i >= noTitle) m.NewTexts(1);
        if (!rng.Chance(50)) m.NewFile();
        for (u32 k = 0; k < 2; ++k) {
            if (rng.Chance(30)) continue;
            for (u32 n = 1 + rng.Below(6); n; --n) m.NewTexts(1);
        }
    }
    Rng pageRng(m.m_seed, "itempagedef");
    // Page pictures are numbered by the page's place in the whole table, so a page without a
    // picture leaves its number unused. None of them moves the counter that the later tables take
    // their file ids from.
    constexpr u32 PAGE_PICTURE_FIRST = 390000;
    Table &pageDefs = m.Add("constitem", "ConstItemPageDef", "s_itemPageDef");
    std::vector<Row> bookRows;
    for (u32 i = 0; i < books; ++i) {
        const bool empty = bookTypes[i] == 4;
        if (bookTypes[i] > 4) f.One("booktype").Refuse("a book type above 4");
        // Type 4 and a page count of 0 must come together. A used book without pages, or an empty
        // row with some, would contradict its own page range.
        if (empty != (bookPages[i] == 0)) f.One("bookpages").Refuse("an empty row has no pages, a used one has");
        if (bookPages[i] > 18) f.One("bookpages").Refuse("more pages than the item client keeps");
        const auto cover = bookCovers.find(i);
        Row row;
        // An empty row holds the book count, 33, as its number, which is no book's row.
        row.N("book", empty ? books : i)
            .N("bookType", bookTypes[i])
            .H("flags", bookFlags[i])
            .T("introTextId", cover == bookCovers.end() ? NONE_TEXT : cover->second.first)
            .Fi("coverFileId", cover == bookCovers.end() ? 0 : cover->second.second);
        // Start and term form a half-open range in the one page table: term is the place after the
        // last page and also where the next book starts. A first book with 3 pages gets + 0 and +
        // 3. An empty row has the same value in both.
        const std::string first = "s_itemPageDef + " + std::to_string(pageDefs.rows.size());
        for (u32 p = 0; p < bookPages[i]; ++p) {
            // Flags: bit 0 a composite picture, bit 1 a small one, bit 2 the page comes out again. A page of
            // the first book keeps a large file picture that comes out, so the open book always shows one;
            // every page of a tome has a picture (its slot shows it).
            u32 flags = pageRng.Below(8);
            if (i == 0 && p == 0) flags = 4;
            const bool picture = (i == 0 && p == 0) || bookTypes[i] == 1;
            // Chance stands first in the condition, so it draws for every page, even where a
            // picture is required anyway.
            const u32 file = pageRng.Chance(85) || picture
                                 ? m.GivenFile(PAGE_PICTURE_FIRST + (u32)pageDefs.rows.size())
                                 : 0;
            PushRow(pageDefs.rows, Row()
                                       .N("itemDef", 30000 + (double)pageDefs.rows.size())
                                       .N("index", p)
                                       .H("flags", flags)
                                       .Fi("fileId", file));
        }
        const std::string term = "s_itemPageDef + " + std::to_string(pageDefs.rows.size());
        PushRow(bookRows, row.R("pageStart", first).R("pageTerm", term));
    }
    // The total comes from the data as a cross-check: a change to one book's page count is refused
    // until this number is changed as well.
    if (pageDefs.rows.size() != pageDefCount) f.One("bookpagedefs").Refuse("the pages add up to another count");
    m.Add("constitem", "ConstItemBook", "s_itemBook").rows = std::move(bookRows);

    // Elements: name, flags (0-3; flag 2 keeps the element out of the material storage) and the place in the
    // material storage. The shown elements take the places 0, 1, ... in the order of a drawn key, so that
    // the places are not the elements' own order; the others have place 41 (none).
    const u32 elements = Count(f, "itemelement");
    Table &element = m.Add("constitem", "ConstItemElement", "s_itemElement");
    // Texts, flags and keys are collected first, because an element's place depends on the keys of
    // all the others.
    std::vector<u32> elementText(elements), elementFlags(elements), elementKey(elements);
    for (u32 i = 0; i < elements; ++i) {
        elementText[i] = m.NewTexts(1);
        elementFlags[i] = rng.Below(4);
        elementKey[i] = rng.Below(1000);
    }
    std::vector<u32> byKey;
    for (u32 i = 0; i < elements; ++i)
        if (!(elementFlags[i] & 2)) byKey.push_back(i);
    // A stable sort leaves elements with equal keys in their own order, so the result does not
    // depend on the library's sorting method.
    std::stable_sort(byKey.begin(), byKey.end(), [&](u32 a, u32 b) { return elementKey[a] < elementKey[b]; });
    // Every element starts with the place 41, and only the shown ones are given another. If
    // elements 0, 2 and 3 were shown with keys 700, 100 and 400, the sorted order would be 2, 3, 0
    // and their places 2, 0 and 1.
    std::vector<u32> place(elements, elements);
    for (u32 p = 0; p < byKey.size(); ++p) place[byKey[p]] = p;
    for (u32 i = 0; i < elements; ++i)
        PushRow(element.rows,
                Row().T("nameText", elementText[i]).N("value", elementFlags[i]).N("position", place[i]));

    Table &materials = m.Add("constitem", "ConstItemMaterial", "s_itemMaterials");
    std::vector<Row> formulas;
    for (u32 i = 0, n = Count(f, "itemformula"); i < n; ++i) {
        // Each formula has one to four materials, so its pointer into the shared material array
        // refers to at least one row.
        u32 count = 1 + rng.Below(4);
        std::string at = "s_itemMaterials + " + std::to_string(materials.rows.size());
        for (u32 k = 0; k < count; ++k)
            PushRow(materials.rows, Row()
                                        .N("element", rng.Below(elements))
                                        .N("amount", 1 + rng.Below(50))
                                        .A("values", {(double)(rng.Below(4) * 5), 1.0}, Kind::Float));
        PushRow(formulas, Row()
                              .F("value", rng.Pick(std::vector<u32>{50, 100, 150, 200}))
                              .N("cost", rng.Pick(std::vector<u32>{10, 100, 1000, 5000, 15000}))
                              .H("flags", rng.Chance(90) ? 0 : 1u << rng.Below(8))
                              .N("count", count)
                              .R("materials", at));
    }
    m.Add("constitem", "ConstItemFormula", "s_itemFormula").rows = std::move(formulas);

    // Starter items [chapter 1..5][type][profession] and their second values.
    const u32 types = Count(f, "startertype");
    std::vector<u32> starter, second;
    // One running index over 5 chapters, 6 types and 11 professions, 330 in all. An item's number
    // is 30000 plus its place, and 0 means there is no item there. Both arrays are filled in the
    // same round, so they share the index.
    for (u32 i = 0; i < 5 * types * PROFESSIONS; ++i) {
        starter.push_back(rng.Chance(15) ? 0 : 30000 + i);
        second.push_back(rng.Below(4));
    }
    m.Scalars("constitem", "u32", "s_starterItem", starter);
    m.Scalars("constitem", "u32", "s_starterSecond", second);

    // Dye colours: a cell per material and colour (colour 0, none, leaves a colour as it is).
    const u32 colors = f.One("colors").Expect(1).U(0), materialCount = f.One("materials").Expect(1).U(0);
    if (colors != 14 || materialCount != 50) f.One("colors").Refuse("there are 14 colours and 50 materials");
    Table &cells = m.Add("constitemcolor", "ConstColorCell", "s_itemColorMaterial");
    // The cells of one material lie together, so a colour is found at material * 14 + colour.
    // Colour 0 gets fixed values and takes no draws.
    for (u32 mat = 0; mat < materialCount; ++mat)
        for (u32 c = 0; c < colors; ++c)
            PushRow(cells.rows,
                    Row().A("b", c ? Cell(rng, 104, 30, 20, 90) : std::vector<double>{128, 64, 0, 64, 128}));
    m.Scalars("constitemcolor", "u32", "s_itemColorName", List(f, "colorname", colors), Kind::Text);
    std::vector<u32> creation = List(f, "creationcolor", 8);
    for (u32 c : creation)
        if (c == 0 || c >= colors) f.One("creationcolor").Refuse("creation colours are dye colours 1 to 13");
    m.Scalars("constitemcolor", "u32", "s_creationColor", creation);
    Table &fields = m.Add("constitemcolor", "ConstPlainColorField", "s_plainColorField");
    u32 covered = 0;
    for (const Line *line : f.All("plainfield")) {
        std::vector<double> v = line->Expect(4).Nums();
        // The bits the field occupies: shift 5 and width 6 give 0x3F << 5 = 0x7E0. Refusing a mask
        // that touches the covered bits, and then requiring all 16 bits after the loop, proves
        // that the fields fill the word without gap or overlap.
        u32 mask = ((1u << (u32)v[1]) - 1) << (u32)v[0];
        if (covered & mask) line->Refuse("plain colour fields overlap");
        covered |= mask;
        PushRow(fields.rows, Row().N("shift", v[0]).N("bits", v[1]).F("min", v[2]).F("max", v[3]));
    }
    if (fields.rows.size() != 5 || covered != 0xFFFF)
        throw Refusal(f.Path() + ": five plain colour fields fill 16 bits");
    if (f.One("plainidentity").Expect(1).U(0) != 57400)
        f.One("plainidentity").Refuse("the plain identity is 57400");

    // Costumes.
    const u32 entry = f.One("costumeentry").Expect(1).U(0);
    // The sets whose look hides the head (body set 15) or the face (hat sets 10, 12, 13, 16, 17) are named,
    // in the first profession's column, by the pieces the player composite knows by id.
    const std::pair<u32, u32> headHidingBody = {15, 2801};
    const std::pair<u32, u32> faceHidingHats[] = {{10, 2784}, {12, 2795}, {13, 2804}, {16, 3548}, {17, 3668}};
    Table &body = m.Add("constcostume", "ConstCostumeBody", "s_costumeBody");
    for (u32 s = 0, n = Count(f, "costumebody"); s < n; ++s) {
        std::vector<double> parts;
        // Each body set has a block of 100 numbers, of which 11 * 4 = 44 are used, so no two sets
        // share one. With 23 sets they end at 42243, well below the hats, which start at 50000.
        for (u32 p = 0; p < PROFESSIONS * 4; ++p) parts.push_back(40000 + s * 100 + p);
        if (s + 1 == headHidingBody.first) parts[0] = headHidingBody.second;
        PushRow(body.rows, Row()
                               .N("entry", rng.Chance(85) ? entry : rng.Below(100))
                               .A("items", parts, Kind::Num, {PROFESSIONS, 4}));
    }
    Table &hat = m.Add("constcostume", "ConstCostumeHat", "s_costumeHat");
    for (u32 s = 0, n = Count(f, "costumehat"); s < n; ++s) {
        std::vector<double> parts;
        for (u32 p = 0; p < PROFESSIONS; ++p) parts.push_back(50000 + s * 100 + p);
        for (const auto &[set, item] : faceHidingHats)
            if (s + 1 == set) parts[0] = item;
        PushRow(hat.rows, Row().N("entry", rng.Chance(85) ? entry : rng.Below(100)).A("items", parts));
    }
}

// ---- account, store, guild, composite, looks, licence, credits, manifests ----

void BuildAccount(Model &m) {
    const DataFile &f = m.D("account");
    Rng rng(m.m_seed, "account");

    // A feature without a line keeps the text that stands for none; a later line for the same
    // feature replaces an earlier one.
    std::vector<u32> features(Count(f, "accountfeature"), NONE_TEXT);
    for (const Line *line : f.All("featuretext")) {
        std::vector<u32> v = line->Expect(2).Us();
        if (v[0] >= features.size()) line->Refuse("a feature below 132");
        features[v[0]] = v[1];
    }
    m.Scalars("constaccount", "u32", "s_accountFeatureText", features, Kind::Text);
    Table &promo = m.Add("constaccount", "ConstAccountPromotion", "s_accountPromotion");
    for (const Line *line : f.All("promotion")) {
        std::vector<u32> v = line->Expect(3).Us();
        PushRow(promo.rows,
                Row().T("titleText", m.GivenText(v[0])).N("value", v[1]).T("bodyText", m.GivenText(v[2])));
    }
    if (promo.rows.size() != 10) throw Refusal(f.Path() + ": there are 10 promotions");

    // Store: the category of each row comes from the category lists; the remaining fields keep the counts
    // the store is known to have.
    std::vector<int> category(100, -1);
    for (const Line *line : f.All("storecategory")) {
        std::vector<u32> v = line->Us();
        for (u32 k = 1; k < v.size(); ++k) {
            if (v[k] >= 100 || category[v[k]] != -1) line->Refuse("each store row is in one category");
            category[v[k]] = (int)v[0];
        }
    }
    for (int c : category)
        if (c < 0) throw Refusal(f.Path() + ": every store row has a category");
    // Locales: each named row starts six rows that take locales 1 to 6 in turn.
    std::vector<u32> locale(100, 0), maxQuantity(100, 1), kind(100, 4);
    for (u32 first : f.One("storelocalesix").Us()) {
        // Six rows are filled from the named one on, so 94 is the last possible start.
        if (first + 6 > 100) f.One("storelocalesix").Refuse("six rows below 100");
        for (u32 k = 0; k < 6; ++k) locale[first + k] = 1 + k;
    }
    for (const Line *line : f.All("storemax")) {
        std::vector<u32> v = line->Us();
        // The limit of 255 is needed because the maximum is later packed into a single byte of the
        // category word.
        if (v.size() < 2 || v[0] == 0 || v[0] > 255) line->Refuse("a maximum of 1 to 255 and its rows");
        for (u32 k = 1; k < v.size(); ++k) maxQuantity.at(v[k]) = v[0];
    }
    for (const Line *line : f.All("storekind")) {
        std::vector<u32> v = line->Us();
        if (v.empty() || v[0] > 3) line->Refuse("a kind of 0 to 3 and its rows");
        for (u32 k = 1; k < v.size(); ++k) {
            if (v[k] >= 100 || kind[v[k]] != 4) line->Refuse("each store row has one kind");
            kind[v[k]] = v[0];
        }
    }
    for (u32 k : kind)
        if (k > 3) throw Refusal(f.Path() + ": every store row has a kind");
    // Rows whose texts and files are given: name, title, description, first file, second file, picture.
    std::map<u32, std::vector<u32>> known;
    for (const Line *line : f.All("storerow")) {
        std::vector<u32> v = line->Expect(7).Us();
        if (v[0] >= 100 || known.count(v[0])) line->Refuse("one line per store row below 100");
        known[v[0]] = std::vector<u32>(v.begin() + 1, v.end());
    }
    // The rows whose second file and picture are 0: the known rows' own, the rest chosen from the others.
    // Every row's random draws and synthetic ids are taken as when all rows were synthetic (three shuffles
    // of the hundred rows, then per row a discount chance, a value and a kind; three texts and up to three
    // files), so the tables built after the store keep their contents whatever rows are given.
    auto shuffled = [&] {
        std::vector<u32> order(100);
        std::iota(order.begin(), order.end(), 0);
        rng.Shuffle(order);
        return order;
    };
    const std::vector<u32> valueOrder = shuffled();
    // The last 30 rows of the first shuffle. Membership only decides whether a row makes one extra
    // draw, whose result is not used.
    const std::set<u32> drawsValue(valueOrder.begin() + 70, valueOrder.end());
    // The count in the data is the total number of rows with a 0 in this column. The known rows'
    // own zeros are taken off, and the rest is chosen in shuffled order among the other rows. With
    // a count of 60 and 4 zeros in 10 known rows, 56 of the other 90 are chosen, and synthetic
    // becomes 40.
    auto rowsWith = [&](const char *key, u32 column, u32 *synthetic) {
        const std::vector<u32> order = shuffled();
        u32 given = 0;
        for (u32 i = 0; i < 100; ++i)
            if (known.count(i)) given += known[i][column] == 0;
        const u32 count = f.One(key).Expect(1).U(0);
        // Tested before count - given is used for choosing, because that unsigned difference would
        // wrap. The second half makes sure there are enough rows left to choose from.
        if (count < given || count - given > 100 - known.size()) f.One(key).Refuse("a count the known rows allow");
        std::set<u32> chosen;
        for (u32 i = 0; i < 100 && chosen.size() < count - given; ++i)
            if (!known.count(order[i])) chosen.insert(order[i]);
        *synthetic = 100 - count;
        return chosen;
    };
    u32 files2 = 0, files4 = 0;
    // The two calls each shuffle once, so their order, second file before picture, is part of the
    // random sequence.
    std::set<u32> zeroFile2 = rowsWith("storezerofile2", 4, &files2), zeroFile4 = rowsWith("storezerofile4", 5, &files4);
    // The number of file ids a fully synthetic store would take: one for each row, plus those for
    // second files and pictures that are not 0. Every id really taken in the loop is counted off,
    // and the rest is spent after it.
    u32 newFiles = 100 + files2 + files4;
    u32 file3 = m.GivenFile(f.One("storefile3").Expect(1).U(0));
    Table &store = m.Add("conststore", "ConstStoreItem", "s_store");
    for (u32 i = 0; i < 100; ++i) {
        u32 name, title, description, f1, f2, f4;
        // The results of these draws are dropped. They are made for each row, known or not, and in
        // this order, to keep the random sequence in step.
        if (rng.Chance(30)) rng.Below(4);
        if (drawsValue.count(i)) rng.Below(5000);
        rng.Below(4);
        if (known.count(i)) {
            // The three text ids are spent without being used, so the rows after a known one keep
            // theirs.
            m.NewTexts(3);
            const std::vector<u32> &v = known[i];
            name = m.GivenText(v[0]);
            title = m.GivenText(v[1]);
            description = m.GivenText(v[2]);
            f1 = m.GivenFile(v[3]);
            f2 = v[4] ? m.GivenFile(v[4]) : 0;
            f4 = v[5] ? m.GivenFile(v[5]) : 0;
        } else {
            u32 text = m.NewTexts(3);
            name = text;
            title = text + 1;
            description = text + 2;
            f1 = m.NewFile();
            f2 = zeroFile2.count(i) ? 0 : m.NewFile();
            f4 = zeroFile4.count(i) ? 0 : m.NewFile();
            newFiles -= 1 + (f2 != 0) + (f4 != 0);
        }
        // The category word: byte 0 the category, byte 1 the most units one purchase may hold.
        PushRow(store.rows, Row()
                                .N("id", i)
                                .H("category", (u32)category[i] | maxQuantity[i] << 8)
                                .N("value", locale[i])
                                .T("nameText", name)
                                .T("secondText", title)
                                .N("displayKind", kind[i])
                                .T("thirdText", description)
                                .A("files", {(double)f1, (double)f2, (double)file3, (double)f4}, Kind::File));
    }
    // Spends the file ids that the known rows did not need. The tabard patterns and all later
    // tables thus start from the same id whatever rows are given.
    for (; newFiles; --newFiles) m.NewFile();

    // Guild.
    std::vector<u32> emblems = f.One("emblems").Expect(2).Us();
    if (emblems[0] != 174 || emblems[1] != 172)
        f.One("emblems").Refuse("174 emblems, 172 of them selectable");
    std::vector<u32> first = f.One("emblemfirst").Us();
    if (first.empty()) f.One("emblemfirst").Refuse("the first emblems are given");
    for (u32 file : first) m.GivenFile(file);
    std::vector<u32> emblemFiles;
    // The first emblems are taken from the data; the rest continue from the last given id in steps
    // of two. If three were given and the last was 500, emblem 3 would be 502 and emblem 4 would
    // be 504.
    for (u32 i = 0; i < emblems[0]; ++i)
        emblemFiles.push_back(i < first.size() ? first[i] : first.back() + 2 * (i - (u32)first.size() + 1));
    m.Scalars("constguild", "u32", "s_guildEmblem", emblemFiles, Kind::File);
    Table &tabard = m.Add("constguild", "ConstGuildTabardBase", "s_tabardBase");
    for (const Line *line : f.All("tabardbase")) {
        std::vector<u32> v = line->Expect(2).Us();
        PushRow(tabard.rows, Row().Fi("file", m.GivenFile(v[0])).Fi("secondFile", m.GivenFile(v[1])));
    }
    if (tabard.rows.size() != 9) throw Refusal(f.Path() + ": there are 9 tabard bases");
    std::vector<u32> patterns;
    for (u32 i = 0, n = Count(f, "tabardpattern"); i < n; ++i) patterns.push_back(m.NewFile());
    m.Scalars("constguild", "u32", "s_tabardPattern", patterns, Kind::File);
    m.Scalars("constguild", "u32", "s_guildServiceCost", List(f, "servicecost", 15));

    // Composite blits: where each component of a composed character is painted in the body's skin (0) and
    // main (1) textures, as rectangles {x0, y0, x1, y1}. Every profession uses this layout; for sex 1 the
    // face's region of the main texture belongs to the hair. The emblem texture (2) takes no component: the
    // tabard is composed into it whole.
    struct Rect {
        u32 x0, y0, x1, y1;
    };
    // Indexed by texture, 0 or 1, then by component, 0 to 7. A component may have two rectangles,
    // and component 7 has none in either texture.
    const std::vector<Rect> layout[2][8] = {
        {{{0, 0, 256, 128}},
         {{0, 0, 256, 128}},
         {{0, 0, 256, 128}},
         {{256, 128, 512, 256}, {384, 0, 512, 128}},
         {{256, 0, 384, 128}},
         {{128, 128, 256, 256}},
         {{0, 128, 128, 256}},
         {}},
        {{{384, 448, 512, 512}},
         {{256, 448, 384, 512}},
         {{256, 256, 512, 384}, {256, 384, 512, 448}},
         {{0, 0, 256, 256}, {256, 0, 512, 128}},
         {{256, 128, 512, 256}},
         {{0, 256, 256, 384}},
         {{0, 384, 256, 512}},
         {}},
    };
    auto regions = [&](u32 sex, u32 blit, u32 component) {
        std::vector<Rect> out;
        // Must come before the layout is indexed, because that array has only two textures while
        // the caller asks for six.
        if (blit > 1) return out;
        if (sex == 1 && blit == 1 && component == 0) return out;
        out = layout[blit][component];
        // For sex 1 the rectangle {384, 448, 512, 512} moves from component 0 to component 2, so
        // component 2 has three rectangles there. The total number of rows stays the same.
        if (sex == 1 && blit == 1 && component == 2) out.push_back(layout[1][0][0]);
        return out;
    };
    std::vector<u32> dims = List(f, "blitdims", 12);
    std::vector<Row> sets;
    for (u32 p = 0; p < PROFESSIONS; ++p) {
        for (u32 sex = 0; sex < 2; ++sex) {
            for (u32 b = 0; b < 6; ++b) {
                u32 w = dims[2 * b], h = dims[2 * b + 1];
                // Nine running totals for eight components: component c owns rows offsets[c] up to
                // but not including offsets[c + 1]. Texture 0 gives 0, 1, 2, 3, 5, 6, 7, 8, 8,
                // where the step of two belongs to component 3 and the equal pair at the end to
                // the empty component 7.
                std::vector<double> offsets = {0};
                // The number in the name is also the row's place in the set table: profession 1,
                // sex 1, texture 1 is (1 * 2 + 1) * 6 + 1 = 19.
                std::string sym = "s_compositeBlits" + std::to_string((p * 2 + sex) * 6 + b);
                // Built as a local table and moved into the model only if it has rows. An empty
                // set refers to nullptr instead, and its offsets are all 0.
                Table blits{"constcomposite", "ConstCompositeBlit", sym, false, {}};
                for (u32 c = 0; c < 8; ++c) {
                    // The generator's draws stay as they were, so that the tables after these keep their
                    // rows.
                    for (u32 n = w ? rng.Below(3) : 0; n; --n) {
                        const u32 bw = 16 << rng.Below(3), bh = 16 << rng.Below(3);
                        rng.Below((w - bw) / 16 + 1);
                        rng.Below((h - bh) / 16 + 1);
                    }
                    for (const Rect &r : regions(sex, b, c))
                        PushRow(
                            blits.rows,
                            Row().N("x", r.x0).N("y", r.y0).N("width", r.x1 - r.x0).N("height", r.y1 - r.y0));
                    offsets.push_back((double)blits.rows.size());
                }
                if (blits.rows.empty()) {
                    sym = "nullptr";
                } else {
                    m.m_tables.push_back(std::move(blits));
                }
                PushRow(sets, Row().R("blits", sym).A("offsets", offsets));
            }
        }
    }
    m.Add("constcomposite", "ConstCompositeBlitSet", "s_compositeBlitSets").rows = std::move(sets);
    m.Scalars("constcomposite", "u32", "s_components", List(f, "component", 20));
    m.Scalars("constcomposite", "u32", "s_dims", dims);
    m.Scalars("constcomposite", "u32", "s_format", List(f, "blitformat", 6));

    // Looks.
    const u32 usual = f.One("effectpacked").Expect(1).U(0);
    Table &effect = m.Add("consteffect", "ConstEffect", "s_effect");
    for (u32 i = 0, n = Count(f, "effect"); i < n; ++i)
        PushRow(effect.rows, Row()
                                 .N("index", i)
                                 .Fi("modelFile", rng.Chance(10) ? 0 : m.NewFile())
                                 .Fi("altModelFile", rng.Chance(95) ? 0 : m.NewFile())
                                 .H("packed", rng.Chance(85) ? usual : rng.Next()));
    // An effect reference equal to the count means none, and the skill rows were already filled on
    // that assumption.
    Check(effect.rows.size() == NONE_EFFECT, "the effect count is the effect that stands for none");
    Table &aura = m.Add("constaura", "ConstAura", "s_aura");
    for (u32 i = 0, n = Count(f, "aura"); i < n; ++i)
        PushRow(aura.rows, Row().N("index", i).Fi("file", m.NewFile()).H("packed", rng.Next()));
    Table &glow = m.Add("constglow", "ConstGlow", "s_glow");
    for (u32 i = 0, n = Count(f, "glow"); i < n; ++i)
        PushRow(glow.rows, Row().N("index", i).H("color", 0xFF000000u | (rng.Next() & 0xFFFFFF)));
    Table &bang = m.Add("constnpcbang", "ConstNpcBang", "s_npcBang");
    for (u32 i = 0, n = Count(f, "npcbang"); i < n; ++i)
        PushRow(bang.rows, Row()
                               .N("index", i)
                               .Fi("fileOrText", m.NewFile())
                               .A("files", {(double)m.NewFile(), (double)m.NewFile()}, Kind::File));
    const double streakValue = f.One("streakvalue").Expect(1).Num(0);
    Table &streak = m.Add("conststreak", "ConstStreakClass", "s_streakClass");
    // A streak class: its segment count (0 in class 0, which draws nothing; 128 in the others), its fade
    // time, its texture (0: a solid colour) and its hue shift bytes (hue in hundredths of a turn, saturation
    // and value in percent) under its alpha in the top byte. The draws keep the table's random sequence.
    for (u32 i = 0, n = Count(f, "streak"); i < n; ++i) {
        const u32 shade = rng.Below(16);
        const double fade = rng.Chance(80) ? streakValue : 0.05 * (1 + rng.Below(6));
        const u32 hue = rng.Below(100), saturation = rng.Below(100);
        // The signed shifts are cut to their low byte before they are joined. Hue 30, saturation
        // 50 and shade 10 give -20, 50 % 41 - 20 = -11 and 2, which are the bytes EC, F5 and 02;
        // the alpha is 160 + 60 = DC, so the word is 0xDC02F5EC. The largest alpha is 250, so it
        // still fits its byte.
        const u32 shift = ((u32)((int)hue - 50) & 0xFF) | ((u32)((int)(saturation % 41) - 20) & 0xFF) << 8 |
                          ((u32)((int)shade - 8) & 0xFF) << 16 | (160u + 6u * shade) << 24;
        PushRow(streak.rows, Row()
                                 .H("flags", i == 0 ? 0u : 128u)
                                 .F("value", fade)
                                 .A("values", {0.0, (double)shift}, Kind::Hex));
    }
    Table &feat = m.Add("constfeat", "ConstFeat", "s_featData");
    for (u32 i = 0, n = Count(f, "feat"); i < n; ++i)
        PushRow(feat.rows, Row()
                               .N("index", i)
                               .N("value", rng.Below(50))
                               .T("nameText", m.NewTexts(1))
                               .N("value2", rng.Below(50)));
    Table &sound = m.Add("constsound", "ConstSoundEnvironment", "s_soundEnvironment");
    for (u32 i = 0, n = Count(f, "soundenv"); i < n; ++i)
        PushRow(sound.rows, Row().N("kind", rng.Below(4)).N("value", rng.Below(26)));

    const u32 columns = f.One("eulacolumns").Expect(1).U(0);
    if (columns != 11) f.One("eulacolumns").Refuse("licence rows have 11 language columns");
    Table &eula = m.Add("consteula", "ConstEula", "s_eula");
    for (u32 t = 0, n = Count(f, "eula"); t < n; ++t) {
        // At least one language is present, and the used columns come first without gaps; those
        // after them hold the text that stands for none and take no text id.
        u32 count = 1 + rng.Below(columns);
        std::vector<double> refs;
        for (u32 k = 0; k < columns; ++k) refs.push_back(k < count ? m.NewTexts(1) : NONE_TEXT);
        PushRow(eula.rows, Row().N("territory", t).N("count", count).A("refs", refs, Kind::Text));
    }

    // Credits, sorted by category, with one category of the range left empty.
    const u32 categories = f.One("creditcategories").Expect(1).U(0);
    // Lies between 1 and categories - 2, so the empty category is neither the first nor the last.
    // The range needs at least three categories.
    u32 empty = 1 + rng.Below(categories - 2);
    std::vector<u32> creditCategory;
    for (u32 i = 0, n = Count(f, "credits"); i < n; ++i) {
        // Draws from one category fewer and moves everything from the empty one upwards by one.
        // With 10 categories and 4 empty, a draw of 3 stays 3, 4 becomes 5 and 8 becomes 9.
        u32 c = rng.Below(categories - 1);
        creditCategory.push_back(c >= empty ? c + 1 : c);
    }
    std::sort(creditCategory.begin(), creditCategory.end());
    Table &credits = m.Add("constcredits", "ConstCredit", "s_credits");
    for (u32 c : creditCategory) {
        std::vector<double> t;
        // The first text is always there; the short-circuit means it takes no draw for that
        // decision. The other three may each be none.
        for (u32 k = 0; k < 4; ++k) t.push_back(k == 0 || rng.Chance(50) ? m.NewTexts(1) : NONE_TEXT);
        PushRow(credits.rows, Row().N("category", c).A("texts", t, Kind::Text));
    }

    // Manifests: sorted lists of distinct file ids.
    for (u32 k = 0; k < 3; ++k) {
        const Line &line = f.Find("manifest", k).Expect(2);
        if (line.U(1) != EXPECTED_MANIFESTS[k])
            line.Refuse("manifest " + std::to_string(k) + " lists " + std::to_string(EXPECTED_MANIFESTS[k]) +
                        " files");
        // A set drops repeated draws and keeps the ids sorted. The loop after it therefore runs
        // until enough distinct ids are there, not for a fixed number of draws.
        std::set<u32> ids;
        while (ids.size() < line.U(1)) ids.insert(1 + rng.Below(400000));
        // Files a manifest always lists (those the interface reads at start, before it could wait for a
        // download) take the places of the largest drawn ids, so the count and the draws stay as they are.
        std::set<u32> given;
        for (const Line *g : f.All("manifestfile")) {
            if (g->Count() < 2) g->Refuse("a manifest and at least one file id");
            if (g->U(0) != k) continue;
            for (u32 id : g->Us(1)) given.insert(id);
        }
        // The books' pictures and covers, which the book window shows as soon as it opens.
        if (k == 0) {
            // Reads the finished book tables back from the model, so BuildItems has to run before
            // this builder. File 0 means no picture and is left out.
            for (const char *table : {"s_itemPageDef", "s_itemBook"})
                if (const Table *t = m.Find(table))
                    for (const Row &row : t->rows) {
                        const u32 id = (u32)row.Num(std::string(table) == "s_itemBook" ? "coverFileId" : "fileId");
                        if (id) given.insert(id);
                    }
        }
        for (u32 id : given) {
            if (ids.count(id)) continue;
            // Walks back from the end to the largest id that is not itself required, removes it
            // and inserts the required one, which keeps the size. From {5, 9, 40} with 7 and 40
            // required, 40 is passed over, 9 goes and {5, 7, 40} remains. The required ids must
            // not outnumber the manifest, or the walk would find nothing to remove.
            auto last = ids.end();
            while (given.count(*std::prev(last))) --last;
            ids.erase(std::prev(last));
            ids.insert(id);
        }
        std::vector<u32> list(ids.begin(), ids.end());
        Check(std::is_sorted(list.begin(), list.end()), "manifests are sorted");
        m.Scalars("constmanifest", "u32", Sym("s_manifest", k), list, Kind::File);
    }
    // Manifests 0 to 2 were each found in the loop above, so another total means a surplus line
    // and the fourth one exists.
    if (f.All("manifest").size() != 3) f.All("manifest")[3]->Refuse("there are 3 manifests");
    u32 exe = m.GivenFile(f.One("exefile").Expect(1).U(0));
    if (exe != EXPECTED_EXE_FILE) f.One("exefile").Refuse("the program's file id is 381408");
    m.Scalars("constmanifest", "u32", "s_exeFileId", {exe}, Kind::File);
}

// ---- cinematic parameter lists and item-name parts ----

void BuildStartup(Model &m) {
    const DataFile &f = m.D("startup");
    const u32 statements = Count(f, "cinestatement");
    std::vector<u32> prefix = f.One("cineprefix").Expect(12).Us(), end = f.One("cineend").Expect(3).Us();
    // One entry per statement number, holding the name of its list. Statement 0 and any that no
    // line names keep the null pointer.
    std::vector<std::string> lists(statements, "nullptr");
    for (const Line *line : f.All("cine")) {
        // The tokens before the colon name statements and those after it are parameters. An empty
        // line reaches the end at once and is refused before its first token is read.
        u32 colon = 0;
        while (colon < line->Count() && line->tokens[colon] != ":") ++colon;
        if (colon == line->Count()) line->Refuse("statements, ':', then triples");
        bool bare = line->tokens[0] == "bare";
        // An ordinary list is the twelve common values, the line's own triples and the three
        // closing values; a bare one leaves out the common start. Two triples on the line thus
        // give 4 + 2 + 1 = 7 rows, or 3 when bare.
        std::vector<u32> triples = bare ? std::vector<u32>() : prefix;
        for (u32 k = colon + 1; k < line->Count(); ++k) triples.push_back(line->U(k));
        // Tested before the closing values are added. The common start is four whole triples and
        // the end is one, so only the line's own values can break the rule.
        if (triples.size() % 3) line->Refuse("parameters come in triples");
        triples.insert(triples.end(), end.begin(), end.end());
        // Skips the word bare if it is there. Each statement on the line gets its own copy of the
        // rows under its own name, even though the contents are the same.
        for (u32 k = bare ? 1 : 0; k < colon; ++k) {
            u32 s = line->U(k);
            if (s == 0 || s >= statements) line->Refuse("statements 1 to 94 have lists");
            if (lists[s] != "nullptr") line->Refuse("statement " + std::to_string(s) + " listed twice");
            Table &t = m.Add("constcine", "ConstCineParam", Sym("s_cineParams", s));
            for (u32 i = 0; i < triples.size(); i += 3)
                PushRow(t.rows, Row().N("a", triples[i]).N("b", triples[i + 1]).N("c", triples[i + 2]));
            lists[s] = t.name;
        }
    }
    // Added after the lists it points to. Its index is the statement number, so the entries must
    // stay in that order.
    Table &table = m.Add("constcine", "const ConstCineParam *const", "s_cineParams", true);
    for (const std::string &sym : lists) PushRow(table.rows, Row().R("list", sym));

    const u32 parts = Count(f, "itemnamepart");
    std::vector<u32> def = f.One("itemnamedefault").Expect(4).Us();
    PushRow(m.Add("constitemname", "ConstItemNamePart", "s_itemNameDefault").rows,
            Row().N("kind", def[0]).T("text", def[1]).H("value", def[2]).N("flags", def[3]));
    // Each row carries its own row number, so the lines may come in any order and rows that keep
    // the default can simply be absent.
    Table &rows = m.Add("constitemname", "ConstItemNameRow", "s_itemNameRows");
    std::set<u32> seen;
    for (const Line *line : f.All("itemname")) {
        std::vector<u32> v = line->Expect(5).Us();
        if (v[0] >= parts || !seen.insert(v[0]).second)
            line->Refuse("each item-name row below 46 is set once");
        if (v[1] > 9) line->Refuse("item-name kinds are 0 to 9");
        PushRow(rows.rows, Row()
                               .N("row", v[0])
                               .N("kind", v[1])
                               .T("text", m.GivenText(v[2]))
                               .H("value", v[3])
                               .N("flags", v[4]));
    }
    for (u32 kept : {3u, 14u, 23u})
        if (seen.count(kept)) throw Refusal(f.Path() + ": item-name rows 3, 14 and 23 keep the defaults");
}

} // namespace

// The order matters. BuildCommon sets the seed and the numbers for none that all the others read,
// and BuildAccount looks up the book tables that BuildItems adds. The builders also share the
// model's counters for new text and file ids, so swapping two of them would renumber the ids in
// their tables.
void Model::BuildTables() {
    BuildCommon(*this);
    BuildSkills(*this);
    BuildMissions(*this);
    BuildChar(*this);
    BuildItems(*this);
    BuildAccount(*this);
    BuildStartup(*this);
}

} // namespace cg
