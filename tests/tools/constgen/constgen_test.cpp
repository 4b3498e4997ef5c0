// The constant-table generator run as a program: the build's tables, its refusals of broken data files,
// and the rows and decks it shows.
#include "game/const/programmer/constsealeddeck.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace constgen_test {

namespace {

// What one run of the generator left behind. The exit code stays -1 when the program couldn't be
// started or didn't exit normally, a value that none of the tests expects.
struct Outcome {
    int exitCode = -1;
    std::string output; // standard output and error
};

// Runs the generator through the shell and waits for it to end. Standard error is merged into the
// output, so the tests can look for refusals and listings in one string.
Outcome Constgen(const std::string &arguments) {
    Outcome run;
    std::string command = std::string(TN_CONSTGEN) + " " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Reads until the pipe is empty before closing it; a child with more output than the pipe
    // holds would otherwise block or be cut off.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    int status = pclose(pipe);
    // The exit status means something only after a normal exit; a run ended by a signal counts as
    // -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A folder that can't be opened gives an empty list, the same as an empty folder. The refusal test
// relies on this, as the output folder may never have been made.
std::vector<std::string> FilesIn(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    // readdir gives names in no fixed order; sorting lets two folders be compared as lists.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A copy of the data files with one text replaced (it must occur once), or one file left out.
std::string BrokenCopy(const TestTempDir &dir, const std::string &file, const std::string &from,
                       const std::string &to, bool remove) {
    for (const std::string &name : FilesIn(TN_CONST_DATA_DIR)) {
        std::string text = TestReadFile(std::string(TN_CONST_DATA_DIR) + "/" + name);
        if (name == file) {
            // Leaves the file out before its text is searched, so a removal case can keep its from
            // and to texts empty.
            if (remove) continue;
            size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << "\"" << from << "\" is not in " << file;
            // If the first search found nothing, at + 1 wraps round to 0 and this search finds
            // nothing either, so only the check above reports the missing text.
            EXPECT_EQ(text.find(from, at + 1), std::string::npos)
                << "\"" << from << "\" is in " << file << " twice";
            // The checks above don't stop the function, so a missing text must not reach replace,
            // which would throw for a position past the end.
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        WriteFile(dir.File(name), text);
    }
    return dir.Path();
}

TEST(Constgen, TheDataFilesAreSoundAndGiveTheBuildsTables) {
    TestTempDir dir;
    Outcome run = Constgen("--data " + std::string(TN_CONST_DATA_DIR) + " --out " + dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The same data and seed give the same files, byte for byte.
    std::vector<std::string> built = FilesIn(TN_CONST_GEN_DIR);
    // Comparing the name lists first catches a missing or an extra file, which the loop over the
    // built names alone could miss.
    ASSERT_EQ(FilesIn(dir.Path()), built);
    // Compared as a plain truth value, so that a difference prints the file's name and not two
    // whole tables.
    for (const std::string &name : built)
        EXPECT_TRUE(TestReadFile(dir.File(name)) == TestReadFile(std::string(TN_CONST_GEN_DIR) + "/" + name))
            << name;
    // Every generated file says that its data is synthetic; the listing names the ids the rows use.
    for (const std::string &name : built)
        EXPECT_NE(TestReadFile(dir.File(name)).find("ynthetic"), std::string::npos);
    std::string ids = TestReadFile(dir.File("constids.txt"));
    EXPECT_NE(ids.find("\ntext 2078 s_attrib\n"), std::string::npos);
    // The space after the number keeps a longer id that begins with the same digits from matching.
    EXPECT_NE(ids.find("\nfile 381408 "), std::string::npos);
    EXPECT_EQ(ids.find("text 100298 "), std::string::npos) << "the no-text id is no text";
}

// One way to break the data: in the named file, from is replaced by to, and the generator must
// refuse with a message that contains why. With remove set the whole file is left out, and from
// and to aren't used.
struct Broken {
    const char *name;
    const char *file;
    const char *from;
    const char *to;
    const char *why; // in the refusal
    bool remove = false;
};

// Each case changes one place, so that the data no longer agrees with itself or with a fixed
// expectation of the generator. In SkillCount, for example, the stated count drops to 3432 while
// the 3433 rows stay, and the refusal names both numbers. In EnergyCodes the value 200 is taken
// out, which leaves 18 values where 19 are due.
const Broken BROKEN[] = {
    {"SkillCount", "skill.txt", "count skill 3433", "count skill 3432", "skill has 3433 rows, not 3432"},
    {"MissionCount", "mission.txt", "count mission 877", "count mission 878",
     "mission has 877 rows, not 878"},
    {"EffectCount", "account.txt", "count effect 2077", "count effect 2000", "effect has 2077 rows"},
    {"NoMapSentinel", "common.txt", "none map 877", "none map 876", "the map that stands for none is 877"},
    {"EnergyCodes", "skill.txt", " 135 200 -1", " 135 -1", "'energy' has 18 values, not 19"},
    {"LastEnergyCode", "skill.txt", " 200 -1", " 200 0", "the last energy code costs -1"},
    {"PoolSize", "skill.txt", "pool 4 100 5", "pool 4 99 5", "profession 4's pool value 1 is 100"},
    {"DeckCount", "skill.txt", "pool 9 68 0 0 15 17 3", "pool 9 68 0 0 15 16 3",
     "profession 9's pool value 5"},
    {"SealedMaps", "mission.txt", " 835 836", " 835", "sealed decks are played on maps 796 and 823 to 836"},
    {"WorldMaps", "mission.txt", "worldmaps 1 15", "worldmaps 1 16", "world 1 lists 15 maps"},
    {"TileGrid", "mission.txt", "tiles 0 512 32 8", "tiles 0 511 32 8", "fill a 512-tile grid"},
    {"ManifestSize", "account.txt", "manifest 1 3659", "manifest 1 3660", "manifest 1 lists 3659 files"},
    {"ProgramFile", "account.txt", "exefile 381408", "exefile 381409", "the program's file id is 381408"},
    {"AttributeCount", "char.txt", "10 10 10 10 11 11", "10 10 10 11 11",
     "'attribprof' has 50 values, not 51"},
    {"ColourCells", "char.txt", "hairinfo 0 2 8 7", "hairinfo 0 2 9 7", "follow one another"},
    {"DyeColours", "item.txt", "colors 14", "colors 15", "there are 14 colours and 50 materials"},
    {"PlainFields", "item.txt", "plainfield 12 2", "plainfield 13 2", "plain colour fields overlap"},
    {"ItemNameDefaults", "startup.txt", "itemname 4 5", "itemname 3 5",
     "rows 3, 14 and 23 keep the defaults"},
    {"CineTriples", "startup.txt", "cine 24 : 3 10 0", "cine 24 : 3 10", "parameters come in triples"},
    {"NotANumber", "account.txt", "count aura 44", "count aura 4x4", "'4x4' is not a number"},
    {"MissingFile", "common.txt", "", "", "the data file common.txt is missing", true},
};

// Test names show the case's name, not its bytes.
void PrintTo(const Broken &broken, std::ostream *out) {
    *out << broken.name;
}

class ConstgenRefuses : public testing::TestWithParam<Broken> {};

// Copies the data with one fault, runs the generator on the copy and checks the exit code, the
// refusal's prefix and its reason. Checking the reason matters: a run refused for some other fault
// would also exit with 1.
TEST_P(ConstgenRefuses, ABrokenCopyOfTheData) {
    const Broken &b = GetParam();
    TestTempDir dir;
    std::string data = BrokenCopy(dir, b.file, b.from, b.to, b.remove);
    Outcome run = Constgen("--data " + data + " --out " + dir.File("out"));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("constgen: refused: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(b.why), std::string::npos) << run.output;
    // A refused run writes nothing.
    EXPECT_TRUE(FilesIn(dir.File("out")).empty());
}

// The case's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Constgen, ConstgenRefuses, testing::ValuesIn(BROKEN),
                         [](const testing::TestParamInfo<Broken> &info) {
                             return std::string(info.param.name);
                         });

TEST(Constgen, ShowsARowAndADeck) {
    Outcome row = Constgen("--show skill 2");
    ASSERT_EQ(row.exitCode, 0) << row.output;
    EXPECT_NE(row.output.find("s_skill[2]"), std::string::npos) << row.output;
    EXPECT_NE(row.output.find("  id                 2\n"), std::string::npos) << row.output;
    EXPECT_NE(row.output.find("descriptionText"), std::string::npos) << row.output;
    // The skill table has 3433 rows, numbered from 0, so 3433 is the first number past its end.
    EXPECT_EQ(Constgen("--show s_skill 3433").exitCode, 1);

    Outcome deck = Constgen("--deck 7 1234");
    ASSERT_EQ(deck.exitCode, 0) << deck.output;
    TArray<u32> expected;
    // Builds the same deck in this process, with seed 1234 for profession 7, so the expected
    // skills come from the library's own routine and not from a list kept here.
    ConstSealedDeckBuild(&expected, 1234, SEALED_DECK_SIZE, 7, false);
    std::ostringstream skills;
    for (u32 i = 0; i < expected.Count(); ++i) skills << (i ? " " : "") << expected[i];
    // The line breaks on both sides require the skills to fill a whole line, in the same order and
    // with nothing added.
    EXPECT_NE(deck.output.find("\n" + skills.str() + "\n"), std::string::npos) << deck.output;
    // The 17 main and 3 extra skills add up to the 20 shown.
    EXPECT_NE(deck.output.find("(main 17, extra 3): 20 skills"), std::string::npos) << deck.output;
}

// Exit code 2 is for a command line that can't be used: no arguments, two modes at once, a deck
// number out of range or not a number, a missing row number, an unknown option. Code 1 is for a
// proper command line whose work fails, as with the data folder that doesn't exist.
TEST(Constgen, RefusesWrongArguments) {
    for (const char *arguments :
         {"", "--check --show skill 1", "--deck 12 5", "--deck x 5", "--show skill", "--frob"})
        EXPECT_EQ(Constgen(arguments).exitCode, 2) << arguments;
    EXPECT_EQ(Constgen("--data /nonexistent --check").exitCode, 1);
}

} // namespace

} // namespace constgen_test
