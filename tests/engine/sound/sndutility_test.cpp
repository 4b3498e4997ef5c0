/*
 * Checks how category names pack into ids and how ini files fill the sound categories and reverb
 * presets. The fixture writes ini text to a temporary directory, a load call reads it into tables,
 * and the checks read those tables back by packed name or by preset index. Once a category file is
 * loaded, looking up an id that it lacks gives the default category, so a check of a category's
 * own name also shows that its section was read. The last test needs the kit's files and is built
 * only when their directory is defined.
 */
#include "engine/sound/sndutility.h"

#include "base/rtl/file.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndreverb.h"
#include "tests/engine/sound/sndtestfixture.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace sndutility_test {

// The id is 0x30000000 plus the letters as base-23 digits, the first letter lowest: "abc" is 0 + 1
// * 23 + 2 * 529 = 1081 = 0x439. Since a is digit 0, "a" packs like the empty name. Seven digits
// still fit a u32, as 0x30000000 + 23^7 is below 2^32.
TEST(SndCategoryIds, NamesPack) {
    const struct {
        const char *name;
        u32 id;
    } cases[] = {{"abc", 0x30000439},
                 {"", 0x30000000},
                 {"a", 0x30000000},
                 {"b", 0x30000001},
                 {"default", SND_CATEGORY_DEFAULT_ID},
                 {"music", SND_CATEGORY_MUSIC_ID},
                 // A capital is a byte of value 0 and weight 1.
                 {"Abc", 0x30000000 + 47}};
    for (const auto &c : cases) EXPECT_EQ(SndMakeCategoryId(c.name), c.id) << c.name;
    // Letters that share a symbol pack alike, and so do capitals; an eighth character is not used.
    EXPECT_EQ(SndMakeCategoryId("jam"), SndMakeCategoryId("kam"));
    // With one digit per letter, equal ids here mean that q pairs with v, and x with z in either
    // order.
    EXPECT_EQ(SndMakeCategoryId("qxz"), SndMakeCategoryId("vzx"));
    EXPECT_NE(SndMakeCategoryId("jam"), SndMakeCategoryId("lam"));
    // A capital adds 0 and does not move on to the next weight, so in "Abc" the b still has weight
    // 1 and the c 23: 1 + 46 = 47.
    EXPECT_EQ(SndMakeCategoryId("Jam"), SndMakeCategoryId("Bam"));
    EXPECT_EQ(SndMakeCategoryId("abcdefgh"), SndMakeCategoryId("abcdefg"));
}

class SndConfigTest : public SndTestFixture {
protected:
    std::u16string Write(const std::string &name, const std::string &text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a loader opens it.
        std::ofstream(m_dir.File(name), std::ios::binary) << text;
        // No separator is added, so WidePath has to end in one. Widening the name char by char
        // suits ASCII names only.
        return m_dir.WidePath() + std::u16string(name.begin(), name.end());
    }
    TestTempDir m_dir;
};

TEST_F(SndConfigTest, CategoryFileSetsTheCategories) {
    const std::u16string path = Write("cat.ini", "[default]\nMinSounds=2\nMaxSounds=6\n"
                                                 "[fires]\nVolume=-300\nEffects=-500\nSoundType=1\n3DMode=2\n"
                                                 "[ambloop]\nMute=1\n"
                                                 "[toolongname]\nVolume=-1\n"
                                                 "[odd]\nSoundType=9\n3DMode=5\n");
    SndLoadCategories(path.c_str());
    EXPECT_EQ(Logged(u"Category name 'toolongname' is longer than seven characters").size(), 1u);
    // One line is for SoundType=9 and one for 3DMode=5; both values fall back to 0 below.
    EXPECT_EQ(Logged(u"'odd'").size(), 2u);
    CSndCategory *fires = SndFindCategory(SndMakeCategoryId("fires"));
    EXPECT_STREQ(fires->GetName(), "fires");
    EXPECT_EQ(fires->GetVolume(), -300);
    EXPECT_EQ(fires->GetEffects(), -500);
    EXPECT_EQ(fires->GetSoundType(), 1u);
    EXPECT_EQ(fires->Get3dMode(), 2u);
    // Keys left out take their defaults: 4 to 8 voices, no reverb send.
    EXPECT_EQ(fires->GetLimit(), 8);
    CSndCategory *odd = SndFindCategory(SndMakeCategoryId("odd"));
    EXPECT_EQ(odd->GetSoundType(), 0u);
    EXPECT_EQ(odd->Get3dMode(), 0u);
    EXPECT_EQ(odd->GetEffects(), -10000);
    // Mute wins over the default maximum of 8 voices.
    EXPECT_EQ(SndFindCategory(SndMakeCategoryId("ambloop"))->GetLimit(), 0);
    // An id without a section is the default category.
    EXPECT_EQ(SndFindCategory(SndMakeCategoryId("speech")), SndFindCategory(SND_CATEGORY_DEFAULT_ID));
    // Right after loading, the limit stands at the section's MaxSounds, before any headroom
    // update.
    EXPECT_EQ(SndFindCategory(SND_CATEGORY_DEFAULT_ID)->GetLimit(), 6);
    // A category made later (a request naming an id the file lacks) has every limit 0.
    EXPECT_EQ(SndGetCategory(SndMakeCategoryId("speech"))->GetLimit(), 0);
}

TEST_F(SndConfigTest, LimitsFollowTheHeadroom) {
    SndLoadCategories(Write("cat.ini", "[skills]\nMinSounds=4\nMaxSounds=8\n").c_str());
    CSndCategory *skills = SndFindCategory(SndMakeCategoryId("skills"));
    const struct {
        float headroom;
        i32 limit;
    } steps[] = {{1.0f, 8}, {0.8f, 8}, {0.6f, 6}, {0.7f, 6}, {0.0f, 4}, {0.5f, 6}};
    // The steps share one category and each starts from the limit the last one left, so their
    // order is part of the test. No single rounding of a straight line from 4 to 8 fits them:
    // headroom 0.8 would give 7.2 and must stay 8, while 0.6 would give 6.4 and must be 6.
    for (const auto &step : steps) {
        SndUpdateCategoryLimit(skills, step.headroom);
        EXPECT_EQ(skills->GetLimit(), step.limit) << step.headroom;
    }
}

TEST_F(SndConfigTest, SoloSilencesTheOthers) {
    SndLoadCategories(Write("cat.ini", "[speech]\nSolo=1\nMinSounds=1\nMaxSounds=3\n[feet]\n").c_str());
    SndUpdateCategoryLimits();
    EXPECT_EQ(SndFindCategory(SndMakeCategoryId("speech"))->GetLimit(), 3);
    // Without the solo, this empty section would have the default limit of 8.
    EXPECT_EQ(SndFindCategory(SndMakeCategoryId("feet"))->GetLimit(), 0);
    // For the rest of the run, whichever file comes later.
    SndLoadCategories(Write("cat2.ini", "[woosh]\nMinSounds=2\n").c_str());
    // SndUpdateCategoryLimits is not called again, so loading alone has to apply the solo kept
    // from the first file.
    EXPECT_EQ(SndFindCategory(SndMakeCategoryId("woosh"))->GetLimit(), 0);
}

TEST_F(SndConfigTest, WithoutAFileCategoriesAreMadeOnUse) {
    const struct {
        const wchar *path;
        const char16_t *logged;
    } cases[] = {{nullptr, nullptr}, {u"", nullptr}, {u"/nonexistent/cat.ini", u"/nonexistent/cat.ini"}};
    // Null, empty and unopenable paths must all leave the categories usable; only the last has a
    // log line to look for.
    for (const auto &c : cases) {
        SndLoadCategories(c.path);
        CSndCategory *category = SndFindCategory(SndMakeCategoryId("feet"));
        EXPECT_EQ(category->m_minSounds, 4);
        EXPECT_EQ(category->GetLimit(), 8);
        // Here the maximum is 12 and the limit starts below it, unlike a section of a loaded file,
        // whose default maximum is 8.
        EXPECT_EQ(category->m_maxSounds, 12);
        if (c.logged)
            EXPECT_EQ(Logged(u"Sound: Failed to load category init file /nonexistent/cat.ini").size(), 1u);
        // Removes the category just made, so that the next path does not find it.
        SndDeleteCategories();
    }
    wchar archivePath[3];
    MakeArchiveFilePath(175192, archivePath);
    SndLoadCategories(archivePath);
    // The log names an archive path by its file number in hex: 175192 is 0x02ac58.
    EXPECT_EQ(Logged(u"Sound: Failed to load category init file 0x02ac58").size(), 1u);
}

TEST_F(SndConfigTest, ReverbPresetsFillFromTheDefaults) {
    EXPECT_FALSE(SndLoadReverbPresets(nullptr));
    EXPECT_FALSE(SndLoadReverbPresets(u"/nonexistent/eax.ini"));
    EXPECT_EQ(Logged(u"Sound: Failed to load eax init file /nonexistent/eax.ini").size(), 1u);
    const std::u16string path = Write("eax.ini", "[cave]\nDecayTime=2.5\n"
                                                 "[hall]\nRoomEffect=-200\nReflectionsPan=0.5,-0.25,1\n"
                                                 "EchoTime=0.1\nReverb=1500\n"
                                                 "[plain]\n");
    ASSERT_TRUE(SndLoadReverbPresets(path.c_str()));
    // Asserted because the checks below index presets 0 to 2, which are numbered in file order.
    ASSERT_EQ(SndReverbGetPresetCount(), 3u);
    SndReverbProperties cave = SndReverbDefault();
    cave.decayTime = 2.5f;
    // Comparing all the bytes shows that the fields other than decayTime kept their defaults,
    // without listing them.
    EXPECT_EQ(memcmp(&SndReverbGetPreset(0), &cave, sizeof(cave)), 0);
    const SndReverbProperties &hall = SndReverbGetPreset(1);
    EXPECT_EQ(hall.room, -200);
    EXPECT_EQ(hall.reflectionsPan[0], 0.5f);
    EXPECT_EQ(hall.reflectionsPan[1], -0.25f);
    EXPECT_EQ(hall.reflectionsPan[2], 1.0f);
    // 0.1 has no exact float, so the parser must round it as the compiler does; the pan values
    // above are exact.
    EXPECT_EQ(hall.echoTime, 0.1f);
    EXPECT_EQ(hall.reverb, 1500);
    // A section without keys still counts as a preset.
    EXPECT_EQ(memcmp(&SndReverbGetPreset(2), &SndReverbDefault(), sizeof(SndReverbProperties)), 0);
}

#ifdef TN_SOUND_KIT_DIR
// The kit's files: every category of the game master's table and the music, and presets that parse.
TEST_F(SndConfigTest, KitFilesLoad) {
    const std::string kit = TN_SOUND_KIT_DIR;
    const std::u16string categories(kit.begin(), kit.end());
    SndLoadCategories((categories + u"/175192").c_str());
    EXPECT_TRUE(Logged(u"Sound:").empty());
    u32 count = 0;
    SndDistanceCategory *rows = SndGetDistanceCategories(&count);
    for (u32 i = 0; i < count; ++i) {
        CSndCategory *category = SndFindCategory(rows[i].nameHash);
        // If the section were missing, the lookup would give the default category and the names
        // would differ.
        EXPECT_STREQ(category->GetName(), rows[i].name);
        EXPECT_GT(category->GetLimit(), 0) << rows[i].name;
    }
    CSndCategory *music = SndFindCategory(SND_CATEGORY_MUSIC_ID);
    EXPECT_STREQ(music->GetName(), "music");
    EXPECT_EQ(music->GetSoundType(), SND_TYPE_MUSIC);
    EXPECT_TRUE(SndLoadReverbPresets((categories + u"/175191").c_str()));
    EXPECT_GE(SndReverbGetPresetCount(), 2u);
}
#endif

} // namespace sndutility_test
