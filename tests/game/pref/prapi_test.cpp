/*
 * Exercises a preference store from the outside: how setters clamp, broadcast and mark a storage
 * location dirty, when dirty locations are written, and what a later start reads back. A typical
 * test starts the store with Init, makes its changes inside InContext, lets Pump run the timers,
 * and then looks at the dirty state, the stored profile or the lists of recorded broadcasts, log
 * lines, sends and key remaps. Those lists also pick up what the start itself causes, so tests
 * that count entries call Clear after Init. PrefTestReset followed by another Init plays a
 * restart, with the saved profile still in place.
 */
#include "game/const/programmer/constkey.h"
#include "game/main/mainhooks.h"
#include "game/net/cli/gcint.h"
#include "tests/game/pref/prtestutil.h"

#include <cstring>

namespace prapi_test {

using namespace prtest;

namespace {

// Marks the rows whose setter must stay silent.
constexpr u32 NO_BROADCAST = 0xFFFFFFFF;

// One row of the setter table. The setter and getter run in the same context block, and the
// results are compared after it.
struct SetterCase {
    const char *name;
    std::function<void()> set;
    std::function<u32()> get;
    // What the getter returns, which can differ from the broadcast word: an enum getter gives the
    // value while its broadcast carries the index.
    u32 expected;
    bool dirty;          // the local location became dirty
    u32 broadcastMsg;    // the one broadcast expected, or NO_BROADCAST
    u32 broadcastValue;  // its value word
    const char *logLine; // the severity-2 line expected, or null
};

TEST_F(PrefTest, SettersClampMapIgnoreSameValuesAndBroadcast) {
    // A number too large falls to the minimum, not to the maximum: VolMusic 150 gives 0 and
    // CameraFov 120 gives 50. Enum values are looked up in a list: UiScale 2 is found at index 3,
    // while 5 is not in it and selects index 0, whose value is 0xFFFFFFFF. Value setters broadcast
    // even when nothing changed, but flag and string setters stay silent then.
    const SetterCase cases[] = {
        {"VolMusic 150 becomes the minimum", [] { PrefSetValue(PrefValue::VolMusic, 150); },
         [] { return PrefGetValue(PrefValue::VolMusic); }, 0, true, UI_MSG_PREF_VALUE_CHANGED, 0,
         "Pref: Client value out of range (pref: 27, value: 150, clamped: 0)"},
        {"CameraFov 40 becomes 50", [] { PrefSetValue(PrefValue::CameraFov, 40); },
         [] { return PrefGetValue(PrefValue::CameraFov); }, 50, true, UI_MSG_PREF_VALUE_CHANGED, 50, nullptr},
        {"CameraFov 120 becomes the minimum too", [] { PrefSetValue(PrefValue::CameraFov, 120); },
         [] { return PrefGetValue(PrefValue::CameraFov); }, 50, true, UI_MSG_PREF_VALUE_CHANGED, 50, nullptr},
        {"ScreenSizeX 320 becomes 640", [] { PrefSetValue(PrefValue::ScreenSizeX, 320); },
         [] { return PrefGetValue(PrefValue::ScreenSizeX); }, 640, true, UI_MSG_PREF_VALUE_CHANGED, 640,
         nullptr},
        {"the same value broadcasts but stays clean", [] { PrefSetValue(PrefValue::VolMusic, 75); },
         [] { return PrefGetValue(PrefValue::VolMusic); }, 75, false, UI_MSG_PREF_VALUE_CHANGED, 75, nullptr},
        {"flag 2 on a set flag is no change", [] { PrefSetFlag(PrefFlag::EmailAddress, 2); },
         [] { return PrefGetFlag(PrefFlag::EmailAddress); }, 1, false, NO_BROADCAST, 0, nullptr},
        {"a flag change is stored as given", [] { PrefSetFlag(PrefFlag::SoundEax, 2); },
         [] { return PrefGetFlag(PrefFlag::SoundEax); }, 2, true, UI_MSG_PREF_FLAG_CHANGED, 2, nullptr},
        {"UiScale 5 selects index 0", [] { PrefSetEnum(PrefEnum::UiScale, 5); },
         [] { return PrefGetEnum(PrefEnum::UiScale); }, 0xFFFFFFFF, true, UI_MSG_PREF_ENUM_CHANGED, 0,
         nullptr},
        {"an enum value selects its index", [] { PrefSetEnum(PrefEnum::UiScale, 2); },
         [] { return PrefGetEnum(PrefEnum::UiScale); }, 2, true, UI_MSG_PREF_ENUM_CHANGED, 3, nullptr},
        {"a string compared ignoring case is no change", [] { PrefSetString(PrefString::Email, u""); },
         [] { return StrLen(PrefGetString(PrefString::Email)); }, 0, false, NO_BROADCAST, 0, nullptr},
        {"a string change is dirty and not broadcast", [] { PrefSetString(PrefString::Email, u"a@b"); },
         [] { return StrLen(PrefGetString(PrefString::Email)); }, 3, true, NO_BROADCAST, 0, nullptr},
    };
    for (const SetterCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh store; otherwise the dirty state and value left by one row would
        // decide the result of the next.
        PrefTestReset();
        Init();
        Clear();
        u32 got = 0;
        InContext([&] {
            c.set();
            got = c.get();
        });
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(PrefTestIsDirty(PREF_LOCATION_LOCAL), c.dirty);
        if (c.broadcastMsg == NO_BROADCAST) {
            EXPECT_TRUE(s_broadcasts.empty());
        } else {
            // An assertion rather than an expectation, because the next lines read element 0. A
            // failure here also ends the remaining rows.
            ASSERT_EQ(s_broadcasts.size(), 1u);
            EXPECT_EQ(s_broadcasts[0].msg, c.broadcastMsg);
            EXPECT_EQ(s_broadcasts[0].value, c.broadcastValue);
        }
        if (c.logLine)
            EXPECT_EQ(s_log, std::vector<std::string>{c.logLine});
        else
            EXPECT_TRUE(s_log.empty());
    }
}

// Some values have an internal number and a different stored one, paired in a table. The override
// list holds stored numbers, and a value enters it when it leaves its default.
TEST_F(PrefTest, AMappedValueKeepsItsStoredNumberInTheOverrideList) {
    Init();
    // Room for four entries of two words each, the key and then the stored number.
    u32 pairs[8];
    // The default view mode 2 is stored as 2 and the party sort 1 as 0.
    ASSERT_EQ(PrefTestGetOverrides(pairs, 4), 1u);
    EXPECT_EQ(pairs[0], 27u);
    EXPECT_EQ(pairs[1], 0u);
    InContext([] { PrefSetValue(PrefValue::SkillListSortMethod, 3); });
    // Internal value 3 is stored as 7, so the new entry is the pair 25, 7, placed before key 27.
    ASSERT_EQ(PrefTestGetOverrides(pairs, 4), 2u);
    EXPECT_EQ(pairs[0], 25u); // in key order
    EXPECT_EQ(pairs[1], 7u);
    EXPECT_EQ(pairs[2], 27u);
    EXPECT_EQ(PrefIntGetStoredValue(PrefValue::SkillListSortMethod), 7u);
    InContext([] { PrefSetValue(PrefValue::SkillListSortMethod, 0); });
    // 0 is the default of this value, so going back to it takes the entry out again.
    EXPECT_EQ(PrefTestGetOverrides(pairs, 4), 1u);
    // A stored number loads through its pair; one of no pair takes the first pair's internal value.
    InContext([] { PrefIntLoadValue(PrefValue::SkillListSortMethod, 7); });
    EXPECT_EQ(PrefGetValue(PrefValue::SkillListSortMethod), 3u);
    InContext([] { PrefIntLoadValue(PrefValue::SkillListSortMethod, 99); });
    EXPECT_EQ(PrefGetValue(PrefValue::SkillListSortMethod), 0u);
}

// The kind of a change decides its delay, which is shorter for a setting than for a window.
enum ChangeKind { SETTING, WINDOW };

struct FlushCase {
    const char *name;
    ChangeKind first;
    ChangeKind second;
    // 0 means that there is no second change.
    u32 secondAtMs; // after the first change
    u32 flushAtMs;  // after the first change
};

// The character location holds both kinds: flags (3 s) and window 93 (30 s).
TEST_F(PrefTest, OneWritePerBurstAtTheDelayOfItsFirstChange) {
    // In the last row the flag comes 5 s after the window move, when its 3 s counted from the
    // first change are already over, so the write is due at 5000. In the row before it the write
    // is expected at 4000, which is 3 s after the window move.
    const FlushCase cases[] = {
        {"a flag alone", SETTING, SETTING, 0, 3000},
        {"a second flag 1 s later keeps 3 s after the first", SETTING, SETTING, 1000, 3000},
        {"a second window move 20 s later keeps 30 s after the first", WINDOW, WINDOW, 20000, 30000},
        {"a window move keeps the shorter delay of a flag", SETTING, WINDOW, 1000, 4000},
        {"a flag more than 3 s after a window move flushes at once", WINDOW, SETTING, 5000, 5000},
    };
    for (const FlushCase &c : cases) {
        SCOPED_TRACE(c.name);
        PrefTestReset();
        Init();
        Clear();
        // Counts the changes so that each window move gets a new position, 10 and then 20; a
        // repeated position would be no change.
        u32 step = 0;
        auto change = [&](ChangeKind kind) {
            ++step;
            InContext([&] {
                if (kind == SETTING) {
                    // Toggles the flag, since setting the value it already has would not make the
                    // location dirty.
                    PrefSetFlag(11, PrefGetFlag(11) ? 0 : 1);
                } else {
                    PrefWindow window{PREF_WINDOW_SHOWN, 10.0f * step, 20, 300, 400};
                    PrefSetWindow(93, window);
                }
            });
        };
        u32 start = ExeTimeGetMs();
        change(c.first);
        Pump(c.secondAtMs);
        if (c.secondAtMs) change(c.second);
        // Together with the first pump this runs to 40 s past the expected write, longer than
        // either delay, so a second write would show up. With a change at 1000 and a write at 3000
        // it pumps 1000 and then 42000.
        Pump(c.flushAtMs + 40000 - c.secondAtMs);
        ASSERT_EQ(s_charSends.size(), 1u);
        u32 at = s_charSends[0].ms - start;
        EXPECT_GE(at, c.flushAtMs);
        // The timer may run up to 10 ms late.
        EXPECT_LE(at, c.flushAtMs + 10);
        EXPECT_FALSE(PrefTestIsDirty(PREF_LOCATION_CHAR));
    }
}

TEST_F(PrefTest, TheLocalProfileIsWrittenAfterItsDelayAndReadAtTheNextStart) {
    Init();
    InContext([] {
        PrefSetValue(PrefValue::VolMusic, 10);
        PrefSetEnum(PrefEnum::UiScale, 1);
        PrefSetString(PrefString::Email, u"me@example");
        PrefSetFlag(PrefFlag::Windowed, 0);
        // The account location is written to the authentication server, not here.
        PrefSetFlag(0, 1);
    });
    // Just short of the 3 s delay, so nothing may be in the file yet; the 200 ms below carry the
    // clock past it.
    Pump(2900);
    EXPECT_EQ(Stored(u"VolMusic"), "");
    Pump(200);
    EXPECT_FALSE(PrefTestIsDirty(PREF_LOCATION_LOCAL));
    // No login here: the account client cannot take the blob yet, so the account stays unsaved.
    EXPECT_TRUE(PrefTestIsDirty(PREF_LOCATION_ACCT));
    EXPECT_EQ(Stored(u"VolMusic"), "10");
    EXPECT_EQ(Stored(u"UiScale"), "2"); // the index
    EXPECT_EQ(Stored(u"Email"), "me@example");
    EXPECT_EQ(Stored(u"Windowed"), "0");
    EXPECT_EQ(Stored(u"AutoTournPartySort"), ""); // an account value

    // The second start has only the file to go by, since the values in memory are dropped.
    PrefTestReset();
    Init();
    InContext([] {
        EXPECT_EQ(PrefGetValue(PrefValue::VolMusic), 10u);
        EXPECT_EQ(PrefGetEnum(PrefEnum::UiScale), 1u);
        EXPECT_EQ(std::u16string(PrefGetString(PrefString::Email)), u"me@example");
        EXPECT_EQ(PrefGetFlag(PrefFlag::Windowed), 0u);
        // The change to flag 0 belonged to the account and was never saved, so the default is
        // back.
        EXPECT_EQ(PrefGetFlag(0), 0u);
    });
    EXPECT_FALSE(PrefTestIsDirty(PREF_LOCATION_LOCAL));
}

// The profile is written directly, past the clamping of the setters and before the store starts,
// so that loading alone has to cope with the bad numbers.
TEST_F(PrefTest, ADamagedProfileIsClampedAndNeverIndexesPastAnEnum) {
    InContext([] {
        HProfile profile = ProfileCreate();
        ProfileSetUnsigned(profile, u"Prefs", u"UiScale", 9, 0);
        ProfileSetUnsigned(profile, u"Prefs", u"CameraFov", 500, 0);
        ProfileSetUnsigned(profile, u"Prefs", u"ScreenSizeY", 100, 0);
        wchar path[3];
        MakeArchiveFilePath(3, path);
        ASSERT_TRUE(ProfileSave(profile, path));
        HandleClose(profile);
    });
    Init();
    InContext([] {
        // Stored index 9 is past the end of the enum's list and falls back to index 0, whose value
        // is this one.
        EXPECT_EQ(PrefGetEnum(PrefEnum::UiScale), 0xFFFFFFFFu); // index 0
        EXPECT_EQ(PrefGetValue(PrefValue::CameraFov), 50u);
        EXPECT_EQ(PrefGetValue(PrefValue::ScreenSizeY), 480u);
    });
    EXPECT_TRUE(s_log.empty()); // clamped silently on load
    // A corrected number does not count as a change, so the load does not cause a write.
    EXPECT_FALSE(PrefTestIsDirty(PREF_LOCATION_LOCAL));
}

TEST_F(PrefTest, PrefResetLocalKeepsTheDefaultsAndTheFirstChangeWritesThemOverTheFile) {
    Init();
    InContext([] {
        PrefSetValue(PrefValue::VolMusic, 10);
        // Writes at once, without waiting for the timer, so that the file holds 10 before the
        // restart.
        PrefFlushLocalNow();
    });
    EXPECT_EQ(Stored(u"VolMusic"), "10");
    PrefTestReset();
    // The parameter has to be parsed before Init, which decides whether the file is read.
    ParamTestParse(u"-prefresetlocal");
    Init();
    InContext([] {
        EXPECT_EQ(PrefGetValue(PrefValue::VolMusic), 75u);
        PrefSetValue(PrefValue::VolUi, 50);
    });
    Pump(3100);
    // Only VolUi was changed, yet the 10 in the file is replaced too: the write puts out the
    // default that the store holds for VolMusic.
    EXPECT_EQ(Stored(u"VolMusic"), "75");
    EXPECT_EQ(Stored(u"VolUi"), "50");
}

TEST_F(PrefTest, PlaybackNeverWritesAnything) {
    Init();
    // The context plays back a record while the changes come; a playback context ends with its stream,
    // so the flag is taken off again before the pump runs the timers.
    InContext([] {
        s_context->flags |= EVENT_CONTEXT_PLAYBACK;
        // Flag 11 is on by default, so this is a real change that would normally make the
        // character location dirty.
        PrefSetFlag(11, 0);
        PrefSetValue(PrefValue::VolMusic, 10);
        PrefSetWindowVisible(93, 0);
        PrefFlushLocalNow();
        s_context->flags &= ~EVENT_CONTEXT_PLAYBACK;
    });
    EXPECT_FALSE(PrefTestIsDirty(PREF_LOCATION_CHAR));
    EXPECT_FALSE(PrefTestIsDirty(PREF_LOCATION_LOCAL));
    // Longer than the 30 s delay of windows, so a timer of either kind would have fired by now.
    Pump(31000);
    EXPECT_TRUE(s_charSends.empty());
    EXPECT_EQ(Stored(u"VolMusic"), "");
    // The change itself is held and shown.
    InContext([] { EXPECT_EQ(PrefGetValue(PrefValue::VolMusic), 10u); });
}

TEST_F(PrefTest, DefaultsFollowTheirTables) {
    // Keeps a stored profile from hiding the defaults.
    ParamTestParse(u"-prefresetlocal");
    Init();
    InContext([] {
        EXPECT_EQ(PrefGetValue(PrefValue::AutoTournPartySort), 1u);
        EXPECT_EQ(PrefGetValue(PrefValue::SkillListViewMode), 2u);
        EXPECT_EQ(PrefGetValue(PrefValue::DistrictLastVisitedLanguage), 18u);
        EXPECT_EQ(PrefGetValue(PrefValue::DistrictLastVisitedTerritory), 7u);
        EXPECT_EQ(PrefGetValue(PrefValue::ScreenSizeX), 1024u);
        EXPECT_EQ(PrefGetValue(PrefValue::ScreenBorderless), 2u);
        EXPECT_EQ(PrefGetValue(PrefValue::VolMaster), 100u);
        EXPECT_EQ(PrefGetValue(PrefValue::CameraRotationSpeed), 100u);
        EXPECT_EQ(PrefGetEnum(PrefEnum::ShaderQuality), 3u);
        EXPECT_EQ(PrefGetEnum(PrefEnum::UiScale), 0u);
        EXPECT_EQ(PrefGetFlag(18), 1u);
        EXPECT_EQ(PrefGetFlag(11), 1u);
        EXPECT_EQ(PrefGetFlag(49), 0u);
        EXPECT_EQ(PrefGetFlag(PrefFlag::VerticalSync), 1u);
        // Compares the whole table, four bytes for each binding.
        EXPECT_EQ(memcmp(PrefGetKeyBindings(), ConstKeyGetDefaultBindings(), CONST_KEY_BINDINGS * 4), 0);
        PrefWindow window;
        PrefGetWindow(50, &window);
        EXPECT_EQ(window.flags, 3u);
        PrefGetWindow(51, &window);
        EXPECT_EQ(window.flags, 2u);
        // The recommended settings match the rules for the adapter the start finds.
        PrefGraphicsDefaults recommended;
        // The expected values are computed here instead of written down, so the test holds on
        // whatever adapter the machine has.
        PrefComputeGraphicsDefaults(0, &recommended);
        EXPECT_EQ(PrefGetEnum(PrefEnum::Reflections), recommended.reflections);
        EXPECT_EQ(PrefGetEnum(PrefEnum::TerrainQuality), recommended.terrainQuality);
        EXPECT_EQ(PrefGetEnum(PrefEnum::ShadowQuality), recommended.shadowQuality);
        EXPECT_EQ(PrefGetFlag(PrefFlag::PostProcess), recommended.postProcess);
        EXPECT_EQ(PrefGetValue(PrefValue::TextureLod), recommended.textureLod);
    });
    // The account defaults passed the bindings to the frame system.
    ASSERT_FALSE(s_remaps.empty());
    // The last remap is the one in effect, and it has to carry the full table.
    EXPECT_EQ(s_remaps.back().size(), CONST_KEY_BINDINGS);
    // Nothing the defaults wrote is dirty.
    for (u32 location = 0; location < PREF_LOCATION_COUNT; ++location)
        EXPECT_FALSE(PrefTestIsDirty(location));
}

struct GraphicsCase {
    u32 caps, memoryMb, a, b;
    PrefGraphicsDefaults expected; // forceFiltering, postProcess, reflections, shadow, terrain, texture
};

TEST_F(PrefTest, RecommendedGraphicsFollowCapsMemoryAndQualityLevels) {
    // The second and third rows differ only in memory: going from 16 to 32 MB raises reflections
    // from 0 to 2 and brings the texture number from 1 down to 0. The last row has only 20 MB but
    // gets texture 0 as well, because the two quality levels also count.
    const GraphicsCase cases[] = {
        {0, 0, 1, 1, {0, 0, 0, 1, 1, 2}},
        {0x100, 16, 1, 1, {0, 0, 0, 1, 2, 1}},
        {0x100, 32, 1, 1, {0, 0, 2, 1, 2, 0}},
        {0x100 | 0x8000, 64, 1, 2, {0, 0, 3, 2, 3, 0}},
        {0x100 | 0x808000, 64, 1, 0, {0, 1, 1, 1, 3, 0}},
        {0x808000, 256, 2, 1, {1, 1, 0, 2, 1, 0}},
        {0x100, 20, 0, 0, {0, 0, 0, 1, 1, 0}},
    };
    for (const GraphicsCase &c : cases) {
        PrefGraphicsDefaults got;
        // The shift turns megabytes into bytes: 16 becomes 16777216.
        PrefRecommendGraphics(c.caps, c.memoryMb << 20, c.a, c.b, &got);
        SCOPED_TRACE(testing::Message() << "caps " << std::hex << c.caps << std::dec << " mb " << c.memoryMb);
        EXPECT_EQ(got.forceFiltering, c.expected.forceFiltering);
        EXPECT_EQ(got.postProcess, c.expected.postProcess);
        EXPECT_EQ(got.reflections, c.expected.reflections);
        EXPECT_EQ(got.shadowQuality, c.expected.shadowQuality);
        EXPECT_EQ(got.terrainQuality, c.expected.terrainQuality);
        EXPECT_EQ(got.textureLod, c.expected.textureLod);
    }
}

TEST_F(PrefTest, WindowsCompareByRoundedPositionsAndConvertToPlacements) {
    Init();
    PrefWindow a{PREF_WINDOW_SHOWN | PREF_WINDOW_ANCHOR_X1 | PREF_WINDOW_ANCHOR_Y2, 10.2f, 20, 300, 400.4f};
    PrefWindow b = a;
    // 9.8 and the original 10.2 both round to 10, so the windows are equal; 10.6 below rounds to
    // 11 and makes them differ.
    b.x1 = 9.8f;
    EXPECT_EQ(PrefWindowEqual(a, b), 1u);
    b.x1 = 10.6f;
    EXPECT_EQ(PrefWindowEqual(a, b), 0u);
    FramePlacement placement;
    PrefWindowToPosition(a, &placement);
    EXPECT_EQ(placement.flags, 2u | 4u);
    EXPECT_EQ(placement.x0, a.x1);
    // The vertical edges swap places: y0 of a placement is y2 of a window, and y1 is y1. The way
    // back below keeps the same pairing, so 1, 2, 3, 4 land in x1, y2, x2, y1.
    EXPECT_EQ(placement.y0, a.y2);
    EXPECT_EQ(placement.x1, a.x2);
    EXPECT_EQ(placement.y1, a.y1);
    InContext([&] {
        // A placement has no shown flag. Window 3 is stored as shown first, and the converted
        // window below is shown as well.
        PrefSetWindow(3, a);
        PrefWindow back;
        FramePlacement moved{1 | 8 | 16, 1, 2, 3, 4};
        PrefWindowFromPosition(3, moved, &back);
        EXPECT_EQ(back.flags, PREF_WINDOW_SHOWN | PREF_WINDOW_DEFAULT_PLACEMENT | PREF_WINDOW_ANCHOR_X2 |
                                  PREF_WINDOW_ANCHOR_Y1);
        EXPECT_EQ(back.x1, 1.0f);
        EXPECT_EQ(back.y2, 2.0f);
        EXPECT_EQ(back.x2, 3.0f);
        EXPECT_EQ(back.y1, 4.0f);
        EXPECT_EQ(PrefIsWindowDefault(3), 0u);
        PrefResetWindow(3);
        EXPECT_EQ(PrefIsWindowDefault(3), 1u);
        EXPECT_EQ(PrefIsWindowVisible(3), 1u);
    });
    // Window 3 is kept with the account, unlike window 93, which belongs to the character.
    EXPECT_TRUE(PrefTestIsDirty(PREF_LOCATION_ACCT));
}

// Three levels need two flags. ChatFilterLevel2 is set for level 2 only, and the other flag tells
// level 1 from 0.
TEST_F(PrefTest, ChatFilterLevelIsTwoFlags) {
    Init();
    InContext([] {
        EXPECT_EQ(PrefGetChatFilterLevel(), 1u);
        PrefSetChatFilterLevel(2);
        EXPECT_EQ(PrefGetFlag(PrefFlag::ChatFilterLevel2), 1u);
        EXPECT_EQ(PrefGetChatFilterLevel(), 2u);
        PrefSetChatFilterLevel(0);
        EXPECT_EQ(PrefGetFlag(PrefFlag::ChatFilterLevel2), 0u);
        EXPECT_EQ(PrefGetChatFilterLevel(), 0u);
    });
}

TEST_F(PrefTest, KeyBindingsMarkTheAccountAndReachTheFrameSystem) {
    Init();
    // The start already sent the default bindings to the frame system, and that remap must not be
    // counted.
    Clear();
    std::vector<u32> keys(PrefGetKeyBindings(), PrefGetKeyBindings() + CONST_KEY_BINDINGS);
    InContext([&] { PrefSetKeyBindings(CONST_KEY_BINDINGS, keys.data()); });
    EXPECT_TRUE(s_remaps.empty()); // no change
    keys[4] = 200;
    InContext([&] { PrefSetKeyBindings(CONST_KEY_BINDINGS, keys.data()); });
    // One changed key sends the whole table again, once.
    ASSERT_EQ(s_remaps.size(), 1u);
    EXPECT_EQ(s_remaps[0][4], 200u);
    EXPECT_TRUE(PrefTestIsDirty(PREF_LOCATION_ACCT));
}

TEST_F(PrefTest, AnAccountWriteTheClientCannotTakeYetIsTriedAgain) {
    Init();
    Clear();
    GcAccountState &account = GcAccount();
    account.authDataError = NET_PENDING; // the login's blob has not arrived
    std::vector<u32> keys(PrefGetKeyBindings(), PrefGetKeyBindings() + CONST_KEY_BINDINGS);
    keys[4] = 200;
    InContext([&] { PrefSetKeyBindings(CONST_KEY_BINDINGS, keys.data()); });
    // The write came due in this time but could not be handed over, so the location must stay
    // dirty or the change would be lost.
    Pump(3500);
    EXPECT_TRUE(PrefTestIsDirty(PREF_LOCATION_ACCT));
    // The blob arrived with what the store holds now: the next try is taken without a request.
    TArray<u8> blob(64);
    // Built after the key change, so the blob already contains the 200 and matches the store;
    // nothing is left to send.
    InContext([&] { PrefDataBuild(PREF_LOCATION_ACCT, &blob); });
    account.authDataError = 0;
    account.prefs.assign(blob.Ptr(), blob.Ptr() + blob.Count());
    Pump(3500);
    EXPECT_FALSE(PrefTestIsDirty(PREF_LOCATION_ACCT));
    // The account state outlives this test, so it goes back to having no blob and a pending login.
    account.prefs.clear();
    account.authDataError = NET_PENDING;
}

// Covers a pending flag, value and window at once. Dropping the timers alone would leave the
// changed values in memory, so the defaults have to return as well.
TEST_F(PrefTest, ResetFlushTimersDropsPendingServerWritesAndRestoresTheirDefaults) {
    Init();
    InContext([] {
        PrefSetFlag(11, 0);
        PrefSetValue(PrefValue::SkillListSortMethod, 5);
        PrefSetWindow(7, PrefWindow{0, 1, 2, 3, 4});
        PrefResetFlushTimers();
    });
    EXPECT_FALSE(PrefTestIsDirty(PREF_LOCATION_CHAR));
    EXPECT_FALSE(PrefTestIsDirty(PREF_LOCATION_ACCT));
    Pump(31000);
    EXPECT_TRUE(s_charSends.empty());
    InContext([] {
        EXPECT_EQ(PrefGetFlag(11), 1u);
        EXPECT_EQ(PrefGetValue(PrefValue::SkillListSortMethod), 0u);
        EXPECT_EQ(PrefIsWindowDefault(7), 1u);
    });
}

// Runs the store through the hook table that PrefRegister fills in; prefInit takes the place of
// Init here.
TEST_F(PrefTest, TheStartReadsTheStoreOnceRegistered) {
    PrefRegister();
    const MainPrefProcs *hooks = g_mainPrefSeam.Get();
    InContext([&] {
        hooks->prefInit();
        PrefSetValue(PrefValue::VolUi, 33);
        EXPECT_EQ(hooks->prefGetValue(PrefValue::VolUi), 33u);
        EXPECT_EQ(hooks->prefGetFlag(PrefFlag::Windowed), 1u);
        EXPECT_EQ(hooks->prefGetEnum(PrefEnum::ShaderQuality), 3u);
        hooks->prefFlushLocalNow();
    });
    // The seam is global, so the hooks are taken out again before other tests run.
    g_mainPrefSeam.Register(nullptr);
    // Already in the file without any pump, because the flush hook writes at once.
    EXPECT_EQ(Stored(u"VolUi"), "33");
    EXPECT_FALSE(PrefTestIsDirty(PREF_LOCATION_LOCAL));
}

TEST_F(PrefTest, MisuseIsAnAssertion) {
    // Has to come before Init, since it checks that reading from a store not yet started asserts.
    TestExpectAssertion([] { PrefGetFlag(0); }, "s_initialized");
    Init();
    // PREF_VALUES is the number of values and so the first index that is not valid.
    TestExpectAssertion([] { PrefGetValue(PREF_VALUES); }, "pref < PREF_VALUES");
    // The bindings are replaced only as a full table, so a count of 3 is refused.
    TestExpectAssertion([] { PrefSetKeyBindings(3, PrefGetKeyBindings()); }, "count == KEYS");
    // Data with a length of 0 asserts; a null pointer with length 0 meets the condition.
    TestExpectAssertion([] { PrefSetAccountData(0, "x"); }, "bytes || !data");
}

} // namespace

} // namespace prapi_test
