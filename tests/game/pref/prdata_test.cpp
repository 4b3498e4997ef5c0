/*
 * Checks the preference blob format from both sides: what PrefDataBuild writes for the account and
 * character locations, and what PrefDataRead accepts. Blobs are a 16-bit version followed by
 * tagged sections with 16-bit body lengths; helpers take built blobs apart or assemble hand-made
 * ones, so that exact bytes can be compared. Reads and store access run through InContext, and
 * results are checked through the preference getters, the recorded broadcasts and key remaps, and
 * the dirty state. Later tests run old layouts through the upgrade functions and send random
 * stores through both blobs and back.
 */
#include "base/rtl/bitstream.h"
#include "game/const/programmer/constkey.h"
#include "game/pref/prconst.h"
#include "tests/game/pref/prtestutil.h"

#include <cstring>
#include <map>
#include <random>

namespace prdata_test {

using namespace prtest;

namespace {

using Bytes = std::vector<u8>;

Bytes Build(u32 location) {
    TArray<u8> blob;
    PrefDataBuild(location, &blob);
    return Bytes(blob.Ptr(), blob.Ptr() + blob.Count());
}

// The sections of a current blob by tag, walked by their body lengths.
std::map<u8, Bytes> Sections(const Bytes &blob) {
    // The length is not checked against the blob before the body is sliced, so pass only
    // well-formed blobs, such as those from Build. A repeated tag would replace the earlier body.
    std::map<u8, Bytes> out;
    size_t at = 2;
    while (at + 3 <= blob.size()) {
        u32 length = blob[at + 1] | blob[at + 2] << 8;
        out[blob[at]] = Bytes(blob.begin() + (long)at + 3, blob.begin() + (long)(at + 3 + length));
        at += 3 + length;
    }
    // Fewer than three leftover bytes end the loop without being read; this comparison reports
    // them.
    EXPECT_EQ(at, blob.size());
    return out;
}

// The packed records of a window body by key: header and pairs.
std::map<u32, Bytes> WindowRecords(const Bytes &body) {
    // The body is a byte n, then n mask bytes with one bit per key, then the records of the
    // present keys in ascending order. A record has no length of its own, so reaching key 49 means
    // sizing each present record before it.
    std::map<u32, Bytes> out;
    u32 n = body[0];
    size_t at = 1 + n;
    for (u32 key = 0; key < 8 * n; ++key) {
        if (!((body[1 + key / 8] >> (key % 8)) & 1)) continue;
        u8 header = body[at];
        // 0x20 marks a short horizontal pair and 0x40 a short vertical one. A short pair takes one
        // byte per number, a long pair two: header 0x60 gives 1 + 2 + 2 = 5 bytes, header 0x40
        // gives 1 + 4 + 2 = 7.
        size_t size = 1 + (header & 0x20 ? 2 : 4) + (header & 0x40 ? 2 : 4);
        out[key] = Bytes(body.begin() + (long)at, body.begin() + (long)(at + size));
        at += size;
    }
    EXPECT_EQ(at, body.size());
    return out;
}

// Low byte first, the order Sections uses to put lengths together: 200 becomes 0xC8, 0x00.
void Put16(Bytes *b, u32 v) {
    b->push_back((u8)v);
    b->push_back((u8)(v >> 8));
}

// A section with its body length.
void Section(Bytes *b, u8 tag, const Bytes &body) {
    // The length field has 16 bits, so a body must stay below 65536 bytes for its length to be
    // right.
    b->push_back(tag);
    Put16(b, (u32)body.size());
    b->insert(b->end(), body.begin(), body.end());
}

Bytes Version(u32 version) {
    Bytes b;
    Put16(&b, version);
    return b;
}

// The blob goes in as it is, with no check here, so malformed bytes reach the reader. An empty
// blob is passed as size 0 with a null pointer.
void Read(u32 location, const Bytes &blob) {
    PrefTest::InContext(
        [&] { PrefDataRead(location, (u32)blob.size(), blob.empty() ? nullptr : blob.data()); });
}

class PrefDataTest : public PrefTest {
protected:
    void SetUp() override {
        PrefTest::SetUp();
        // The parameter is parsed before Init, so it is already in place when the preferences
        // start up.
        ParamTestParse(u"-prefresetlocal");
        Init();
        Clear();
    }
};

TEST_F(PrefDataTest, AnEmptyBlobOrANewerVersionChangesNothing) {
    Bytes newer = Build(PREF_LOCATION_ACCT); // flag 0 clear
    // Changing the low version byte is enough to make the blob newer than version 8. Its flag 0 is
    // clear while the store's is about to be set, so applying it by mistake would show as flag 0
    // going back to 0.
    newer[0] = 9;
    InContext([] { PrefSetFlag(0, 1); });
    Clear();
    Read(PREF_LOCATION_ACCT, {});
    InContext([] { PrefSetAccountData(0, nullptr); });
    Read(PREF_LOCATION_ACCT, newer);
    // One byte is too short for the two-byte version, even though its value is the current one.
    Read(PREF_LOCATION_ACCT, Bytes{8});
    EXPECT_TRUE(s_broadcasts.empty());
    InContext([] { EXPECT_EQ(PrefGetFlag(0), 1u); });
}

TEST_F(PrefDataTest, AVersionSevenBlobIsReadAndThenWindow55ReturnsToItsDefault) {
    InContext([] {
        PrefSetWindow(55, PrefWindow{PREF_WINDOW_SHOWN, 5, 6, 7, 8});
        PrefSetWindow(56, PrefWindow{PREF_WINDOW_SHOWN, 5, 6, 7, 8});
        PrefSetFlag(0, 1);
    });
    Bytes blob = Build(PREF_LOCATION_ACCT);
    // The sections stay as built for version 8. Windows 55 and 56 were given identical contents,
    // so their different outcomes below come from the version alone.
    blob[0] = 7;
    InContext([] { PrefResetFlushTimers(); });
    Read(PREF_LOCATION_ACCT, blob);
    InContext([] {
        EXPECT_EQ(PrefGetFlag(0), 1u);
        EXPECT_EQ(PrefIsWindowDefault(55), 1u);
        EXPECT_EQ(PrefIsWindowDefault(56), 0u);
    });
    // Returning window 55 to its default during the read must not mark the account for writing.
    EXPECT_FALSE(PrefTestIsDirty(PREF_LOCATION_ACCT));
}

TEST_F(PrefDataTest, ValuesTakeTheNarrowestOfFourWidths) {
    // Each pair is a value and its width code w, which stands for 4 << w bits: 4, 8, 16 or 32. The
    // top bit of the 4, 8 and 16 bit widths stays unused, so 7 fits in 4 bits but 8 already takes
    // 8, and 40000 takes 32 although 16 bits could hold it.
    const u32 cases[][2] = {{5, 0}, {7, 0}, {8, 1}, {100, 1}, {127, 1}, {1000, 2}, {32767, 2}, {40000, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c[0]);
        // Value 3 (key 29) follows the keys 24 to 27 in the stream.
        InContext([&] { PrefSetValue(PrefValue::DistrictLastVisitedLanguage, c[0]); });
        Bytes v = Sections(Build(PREF_LOCATION_ACCT))['v'];
        // Eight mask bytes follow the count byte, so the bit stream starts at offset 9.
        ASSERT_EQ(v[0], 8u);
        CBitReader reader;
        reader.Init(v.data() + 9, (u32)v.size() - 9);
        u32 w = 0, value = 0;
        // Entries have no offsets, so each present value before key 29 has to be decoded to find
        // where the next one starts.
        for (u32 key = 0; key < 64; ++key) {
            if (!((v[1 + key / 8] >> (key % 8)) & 1)) continue;
            w = reader.Read(2);
            value = reader.Read(4u << w);
            if (key == 29) break;
        }
        EXPECT_EQ(w, c[1]);
        EXPECT_EQ(value, c[0]);
    }
}

TEST_F(PrefDataTest, WindowRecordsPackShortOrLongAndReadBack) {
    // A window to store, the header byte and pair bytes expected in its record, and the window
    // expected after reading that record. The last differs from the first where a negative extent
    // was raised to 0: with x1 = -200 and x2 = 100 the sum is -100, stored as 0, and x2 comes back
    // as 0 + 200 = 200.
    struct Case {
        PrefWindow window;
        u8 header;
        Bytes pairs;
        PrefWindow back;
    };
    const Case cases[] = {
        // No anchor: position x1, extent x1 + x2.
        {{0, 10, 20, 200, 30}, 0x60, {10, 210, 20, 50}, {0, 10, 20, 200, 30}},
        // x1 = -200 makes the horizontal pair long.
        {{0, -200, 20, 100, 30}, 0x40, {0x38, 0xFF, 0, 0, 20, 50}, {0, -200, 20, 200, 30}},
        // Anchored at x1 and y2: extents x2 - x1 and y1 - y2; a negative extent becomes 0.
        {{PREF_WINDOW_SHOWN | PREF_WINDOW_ANCHOR_X1 | PREF_WINDOW_ANCHOR_Y2, 10, 50, 40, 20},
         0x01 | 0x02 | 0x10 | 0x60,
         {10, 30, 20, 30},
         {PREF_WINDOW_SHOWN | PREF_WINDOW_ANCHOR_X1 | PREF_WINDOW_ANCHOR_Y2, 10, 50, 40, 20}},
        {{PREF_WINDOW_ANCHOR_X2, 10, 0, 40, 0},
         0x08 | 0x60,
         {40, 0, 0, 0},
         {PREF_WINDOW_ANCHOR_X2, 40, 0, 40, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window.x1);
        InContext([&] {
            PrefResetFlushTimers();
            PrefSetWindow(0, c.window); // key 49
        });
        Bytes w = Sections(Build(PREF_LOCATION_ACCT))['w'];
        // Masks grow in 4-byte words: key 102 lies in the fourth word, hence 16 bytes.
        ASSERT_EQ(w[0], 16u); // the hidden windows reach key 102
        Bytes record = WindowRecords(w)[49];
        ASSERT_EQ(record.size(), 1 + c.pairs.size());
        EXPECT_EQ(record[0], c.header);
        EXPECT_EQ(Bytes(record.begin() + 1, record.end()), c.pairs);

        // The new blob carries just the window section, so nothing else in it can affect the
        // result.
        Bytes blob = Version(8);
        Section(&blob, 'w', w);
        InContext([] { PrefResetFlushTimers(); });
        Read(PREF_LOCATION_ACCT, blob);
        PrefWindow got;
        InContext([&] { PrefGetWindow(0, &got); });
        EXPECT_EQ(got.flags, c.back.flags);
        EXPECT_EQ(got.x1, c.back.x1);
        EXPECT_EQ(got.x2, c.back.x2);
        EXPECT_EQ(got.y1, c.back.y1);
        EXPECT_EQ(got.y2, c.back.y2);
    }
}

TEST_F(PrefDataTest, AKeyIndexOf117EndsTheReadWithTheBindingsBeforeIt) {
    Bytes keys;
    Put16(&keys, 3);
    // The upper half of each number is the binding index and the lower half the key. The bad index
    // sits in the middle, so the test sees both the binding kept before it and the one lost after
    // it.
    for (u32 pair : {4u << 16 | 200, 117u << 16 | 201, 5u << 16 | 202}) {
        Put16(&keys, pair >> 16);
        Put16(&keys, pair & 0xFFFF);
    }
    // The body is a count of 16, a 16-byte mask of present keys and a 16-byte mask of their
    // values, 33 bytes in all. Key 72 is bit 0 of mask byte 9, at offsets 10 and 26.
    Bytes flags = {16};
    flags.resize(33);
    flags[1 + 72 / 8] = 1;  // key 72 present: flag 0 of the account
    flags[17 + 72 / 8] = 1; // and set
    Bytes blob = Version(8);
    Section(&blob, 'K', keys);
    Section(&blob, 'f', flags);
    Read(PREF_LOCATION_ACCT, blob);
    InContext([] {
        EXPECT_EQ(PrefGetKeyBindings()[4], 200u);
        EXPECT_EQ(PrefGetKeyBindings()[5], ConstKeyGetDefaultBindings()[5]);
        EXPECT_EQ(PrefGetFlag(0), 0u); // not read
    });
    // Bindings taken before the bad index are still announced, although the read as a whole
    // stopped.
    ASSERT_FALSE(s_remaps.empty());
    EXPECT_EQ(s_remaps.back()[4], 200u);

    // A character blob's bindings are read and dropped; the read goes on.
    Bytes charFlags = {8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; // key 0: no character flag
    Bytes charBlob = Version(5);
    Bytes one;
    Put16(&one, 1);
    Put16(&one, 6);
    Put16(&one, 150);
    Section(&charBlob, 'K', one);
    // Only the presence bit is set; the value mask stays zero, which means present and cleared.
    // The flag section follows the bindings to show that dropping them does not end the read.
    charFlags[1 + 6 / 8] |= 1 << 6; // key 6: flag 48, cleared
    Section(&charBlob, 'f', charFlags);
    Read(PREF_LOCATION_CHAR, charBlob);
    InContext([] {
        EXPECT_EQ(PrefGetKeyBindings()[6], ConstKeyGetDefaultBindings()[6]);
        EXPECT_EQ(PrefGetFlag(48), 0u);
    });
}

TEST_F(PrefDataTest, FlagMasksAreWholeWordsUpToTheHighestKey) {
    Bytes f = Sections(Build(PREF_LOCATION_CHAR))['f'];
    // Key 58 lies in the second 32-bit word, so each mask has 8 bytes and the body is 1 + 8 + 8 =
    // 17.
    ASSERT_EQ(f[0], 8u); // character keys 6..58
    EXPECT_EQ(f.size(), 17u);
    Bytes a = Sections(Build(PREF_LOCATION_ACCT))['f'];
    EXPECT_EQ(a[0], 16u); // account keys up to 101
    // The character blob: no bindings, strings or values of its own; window 93 (key 94), hidden by
    // default, is written.
    Bytes blob = Build(PREF_LOCATION_CHAR);
    std::map<u8, Bytes> sections = Sections(blob);
    EXPECT_EQ(sections.count('K'), 0u);
    EXPECT_TRUE(sections['s'].empty());
    EXPECT_EQ(sections['v'], Bytes{0});
    // Key 94 lies in the third word, which makes 12 mask bytes.
    EXPECT_EQ(sections['w'][0], 12u);
    EXPECT_EQ(WindowRecords(sections['w']).count(94), 1u);
    // The version takes 2 bytes; with their 3-byte heads the flags take 20, the strings 3, the
    // values 4 and the windows 3 + 1 + 12 + 5 = 21.
    EXPECT_EQ(blob.size(), 50u);
    // At its largest, with both pairs of window 93 long.
    InContext([] { PrefSetWindow(93, PrefWindow{0, 300, 300, 600, 600}); });
    // 300 does not fit in one byte, so each of the two pairs grows from 2 to 4 bytes.
    EXPECT_EQ(Build(PREF_LOCATION_CHAR).size(), 54u);
}

TEST_F(PrefDataTest, ServerBytesStayInsideTheBlob) {
    // A string without a terminator ends after its characters.
    Bytes strings = {3};
    for (wchar c : {u'a', u'b', u'c'}) Put16(&strings, c);
    Bytes blob = Version(8);
    Section(&blob, 's', strings);
    Read(PREF_LOCATION_ACCT, blob);
    InContext([] { EXPECT_EQ(std::u16string(PrefGetString(PrefString::SlotOrder)), u"abc"); });

    // A string whose count runs past the end is not read, and neither is what follows.
    Bytes cut = Version(8);
    // The count claims 200 characters, or 400 bytes, but the body has 2. The string read just
    // before has to survive.
    Section(&cut, 's', Bytes{200, 'x', 0});
    Read(PREF_LOCATION_ACCT, cut);
    InContext([] { EXPECT_EQ(std::u16string(PrefGetString(PrefString::SlotOrder)), u"abc"); });

    // Keys outside both key ranges become "no key".
    Bytes keys;
    Put16(&keys, 3);
    // Index in the upper half, key in the lower: 120 and 0xFFFF are rejected one by one without
    // ending the read, and 297 after them is still accepted.
    for (u32 pair : {0u << 16 | 120, 1u << 16 | 0xFFFF, 2u << 16 | 297}) {
        Put16(&keys, pair >> 16);
        Put16(&keys, pair & 0xFFFF);
    }
    Bytes keyBlob = Version(8);
    Section(&keyBlob, 'K', keys);
    Read(PREF_LOCATION_ACCT, keyBlob);
    InContext([] {
        EXPECT_EQ(PrefGetKeyBindings()[0], CONST_KEY_NONE);
        EXPECT_EQ(PrefGetKeyBindings()[1], CONST_KEY_NONE);
        EXPECT_EQ(PrefGetKeyBindings()[2], 297u);
    });

    // A value stream that ends early fails the section; the values read before it stay.
    Bytes values = {8, 0, 0, 0, 0x20, 0, 0, 0, 0}; // key 29 only
    // Bits are taken from the low end, so 0x1 yields w = 1 and leaves six zero bits. Had those
    // been accepted as a value, the preference would read 0 rather than keep 18.
    values.push_back(0x1);                         // w = 1, then 6 of the 8 bits
    Bytes valueBlob = Version(8);
    Section(&valueBlob, 'v', values);
    Read(PREF_LOCATION_ACCT, valueBlob);
    InContext([] { EXPECT_EQ(PrefGetValue(PrefValue::DistrictLastVisitedLanguage), 18u); });

    // An unknown tag is skipped by its length; one past the end ends the read.
    Bytes unknown = Version(8);
    Section(&unknown, 'z', Bytes{1, 2, 3});
    // The count of 2 includes the terminator: 'q' and a zero character.
    Section(&unknown, 's', Bytes{2, 'q', 0, 0, 0});
    Read(PREF_LOCATION_ACCT, unknown);
    InContext([] { EXPECT_EQ(std::u16string(PrefGetString(PrefString::SlotOrder)), u"q"); });
    Bytes pastEnd = Version(8);
    pastEnd.push_back('z');
    Put16(&pastEnd, 100);
    // The declared 100 bytes do not exist. There is nothing to compare afterwards; the read just
    // has to return.
    Read(PREF_LOCATION_ACCT, pastEnd);
}

TEST_F(PrefDataTest, LongStringsAreCutToWhatTheCountByteHolds) {
    std::u16string longText(255, u'x');
    InContext([&] { PrefSetString(PrefString::SlotOrder, longText.c_str()); });
    Bytes s = Sections(Build(PREF_LOCATION_ACCT))['s'];
    // The count includes the terminator, so 255 characters would need 256. The text is cut to 254
    // characters plus the zero, which is why the last character is checked for 0 and the text read
    // back has length 254.
    ASSERT_EQ(s[0], 255u);
    EXPECT_EQ(s.size(), 1u + 2 * 255);
    EXPECT_EQ(s[s.size() - 2], 0u);
    InContext([] { PrefResetFlushTimers(); });
    Bytes blob = Version(8);
    Section(&blob, 's', s);
    Read(PREF_LOCATION_ACCT, blob);
    InContext([] { EXPECT_EQ(StrLen(PrefGetString(PrefString::SlotOrder)), 254u); });
}

TEST_F(PrefDataTest, OldBlobsAreBroughtUpToDateStageByStage) {
    // Account version 1: flags {u16 bits} and short bindings without lengths.
    Bytes v1 = Version(1);
    v1.push_back('f');
    Put16(&v1, 0x0008);
    v1.push_back('k');
    v1.push_back(1);
    v1.push_back(5);
    v1.push_back(130);
    TArray<u8> out;
    // The return value is the version reached, so success shows as the current version and a
    // failure as the one where the upgrade stopped.
    EXPECT_EQ(PrefAccountUpgrade((u32)v1.size(), v1.data(), &out), PREF_ACCOUNT_VERSION);
    Bytes expected = Version(8);
    // The first mask, 0x78, makes keys 3 to 6 present; the second, 0x48, sets keys 3 and 6. Key 3
    // comes from the old bits 0x0008.
    Section(&expected, 'f', Bytes{2, 0x78, 0x00, 0x48, 0x00});
    Section(&expected, 'k', Bytes{1, 5, 130});
    EXPECT_EQ(Bytes(out.Ptr(), out.Ptr() + out.Count()), expected);
    Read(PREF_LOCATION_ACCT, v1);
    InContext([] {
        EXPECT_EQ(PrefGetFlag(23), 1u); // key 3
        EXPECT_EQ(PrefGetFlag(47), 0u); // key 4
        EXPECT_EQ(PrefGetKeyBindings()[5], 130u);
    });

    // Account version 3: windows get their lengths and the windows 44..72 are hidden.
    Bytes v3 = Version(3);
    v3.push_back('w');
    Bytes w = {8, 0, 0, 0, 0, 0, 0, 0, 0};
    w[1 + 17 / 8] |= 1 << (17 % 8); // key 17: window 55
    w.insert(w.end(), {0x61, 1, 2, 3, 4});
    v3.insert(v3.end(), w.begin(), w.end());
    EXPECT_EQ(PrefAccountUpgrade((u32)v3.size(), v3.data(), &out), PREF_ACCOUNT_VERSION);
    // The record header follows the count byte and 8 mask bytes. Going from 0x61 to 0x60 clears
    // the shown bit and leaves the placement bytes as they were.
    w[9] = 0x60;
    Bytes expected3 = Version(8);
    Section(&expected3, 'w', w);
    EXPECT_EQ(Bytes(out.Ptr(), out.Ptr() + out.Count()), expected3);
    // A tag the old layout does not know fails the upgrade, and the blob is ignored.
    Bytes bad = Version(2);
    bad.push_back('v');
    EXPECT_EQ(PrefAccountUpgrade((u32)bad.size(), bad.data(), &out), 2u);

    // Character version 2: {flags byte, key pairs}, through 3 and 4; bindings are dropped at 5.
    Bytes c2 = Version(2);
    c2.insert(c2.end(), {0x5, 3, 130});
    EXPECT_EQ(PrefCharacterUpgrade((u32)c2.size(), c2.data(), &out), PREF_CHARACTER_VERSION);
    Bytes expectedC = Version(5);
    // Both masks are 0x28: keys 3 and 5 are present and set. The pair 3, 130 leaves no section
    // behind.
    Section(&expectedC, 'f', Bytes{2, 0x28, 0, 0x28, 0});
    EXPECT_EQ(Bytes(out.Ptr(), out.Ptr() + out.Count()), expectedC);
    Bytes c1 = Version(1);
    c1.push_back(0);
    // No upgrade starts from character version 1, so the version comes back unchanged.
    EXPECT_EQ(PrefCharacterUpgrade((u32)c1.size(), c1.data(), &out), 1u);
}

// Random positions of one axis whose extent is not negative, as the panels keep them.
template <typename Pick>
void RandomAxis(u32 flags, u32 anchorLo, u32 anchorHi, float *lo, float *hi, Pick &pick) {
    // The extent has to be 0 or more because a negative one is stored as 0 and would not survive
    // the trip. It is measured as the record does: away from the anchored side, or as lo + hi
    // without an anchor, so a = -200 and extent = 100 give hi = 300. Whole numbers this small are
    // exact in a float, which allows plain equality later.
    int a = (int)pick(3000) - 1000, extent = (int)pick(2000);
    if (flags & anchorLo) {
        *lo = (float)a;
        *hi = (float)(a + extent);
    } else if (flags & anchorHi) {
        *hi = (float)a;
        *lo = (float)(a + extent);
    } else {
        *lo = (float)a;
        *hi = (float)(extent - a);
    }
}

// Every preference of a location set at random survives its blob.
TEST_F(PrefDataTest, RandomStoresRoundTripThroughTheirBlobs) {
    // The fixed seed repeats the same stores on each run, so a failure can be reproduced.
    std::mt19937 random(4711);
    auto pick = [&](u32 n) { return (u32)(random() % n); };
    for (u32 round = 0; round < 40; ++round) {
        std::vector<u32> flags(PREF_FLAGS), values(PREF_VALUES);
        std::vector<PrefWindow> windows(PREF_WINDOWS);
        std::vector<u32> keys(CONST_KEY_BINDINGS);
        std::u16string slots;
        InContext([&] {
            PrefResetFlushTimers();
            for (u32 i = 0; i < PREF_FLAGS; ++i)
                if (s_prefFlagInfo[i].location != PREF_LOCATION_LOCAL) PrefSetFlag(i, pick(2));
            for (u32 i = 0; i < PREF_VALUES; ++i) {
                if (s_prefValueInfo[i].location != PREF_LOCATION_ACCT) continue;
                u32 widths[] = {7, 127, 32767, 0xFFFFFFFF};
                // A value with a mapping table must take one of the table's internal values;
                // others are drawn up to a limit of one of the four widths. The 1ull makes the sum
                // 64-bit: in 32 bits 0xFFFFFFFF + 1 would wrap to 0 and the remainder would divide
                // by zero.
                PrefSetValue(i,
                             s_prefValueInfo[i].mapping
                                 ? s_prefValueInfo[i].mapping[pick(s_prefValueInfo[i].mappingCount)].internal
                                 : random() % (widths[pick(4)] + 1ull));
            }
            for (u32 i = 0; i < PREF_WINDOWS; ++i) {
                if (i == PREF_WINDOW_KEPT_NOWHERE || pick(3) == 0) continue;
                // Bit 0 and the four anchor bits 2 to 5 are random; bit 1 stays clear, so a window
                // set here has a placement of its own.
                PrefWindow window{pick(2) | (pick(16) << 2), 0, 0, 0, 0};
                RandomAxis(window.flags, PREF_WINDOW_ANCHOR_X1, PREF_WINDOW_ANCHOR_X2, &window.x1, &window.x2,
                           pick);
                RandomAxis(window.flags, PREF_WINDOW_ANCHOR_Y1, PREF_WINDOW_ANCHOR_Y2, &window.y1, &window.y2,
                           pick);
                PrefSetWindow(i, window);
            }
            for (u32 k = 0; k < CONST_KEY_BINDINGS; ++k)
                keys[k] = pick(2) ? ConstKeyGetDefaultBindings()[k] : pick(116);
            PrefSetKeyBindings(CONST_KEY_BINDINGS, keys.data());
            for (u32 n = pick(40); n; --n) slots += (char16_t)(u'a' + pick(26));
            PrefSetString(PrefString::SlotOrder, slots.c_str());
            // The expected state is read back from the store, so preferences skipped above are
            // compared as well.
            for (u32 i = 0; i < PREF_FLAGS; ++i) flags[i] = PrefGetFlag(i);
            for (u32 i = 0; i < PREF_VALUES; ++i) values[i] = PrefGetValue(i);
            for (u32 i = 0; i < PREF_WINDOWS; ++i) PrefGetWindow(i, &windows[i]);
        });
        // Both blobs are built before either is applied, so they describe the same store.
        Bytes account = Build(PREF_LOCATION_ACCT), character = Build(PREF_LOCATION_CHAR);
        ASSERT_LE(account.size(), 2002u);
        ASSERT_LE(character.size(), 54u);
        InContext([&] {
            PrefResetFlushTimers();
            PrefSetAccountData((u32)account.size(), account.data());
            PrefSetCharacterData((u32)character.size(), character.data());
            for (u32 i = 0; i < PREF_FLAGS; ++i)
                ASSERT_EQ(PrefGetFlag(i) != 0, flags[i] != 0) << "flag " << i;
            for (u32 i = 0; i < PREF_VALUES; ++i) ASSERT_EQ(PrefGetValue(i), values[i]) << "value " << i;
            EXPECT_EQ(std::u16string(PrefGetString(PrefString::SlotOrder)), slots);
            EXPECT_EQ(memcmp(PrefGetKeyBindings(), keys.data(), keys.size() * 4), 0);
            for (u32 i = 0; i < PREF_WINDOWS; ++i) {
                if (i == PREF_WINDOW_KEPT_NOWHERE) continue;
                PrefWindow got, written = windows[i];
                PrefGetWindow(i, &got);
                // Window 93 is hidden before its blob is read; default placement is not stored.
                if ((written.flags & 3) == 3) {
                    // With both low bits set, the window was shown at its default placement. No
                    // record is expected for it, so after the read it should still count as
                    // default.
                    if (i != 93) EXPECT_EQ(PrefIsWindowDefault(i), 1u) << "window " << i;
                    continue;
                }
                // A window that was hidden at its default placement comes back without the
                // placement bit, so the bit is removed from the expected flags.
                written.flags &= ~PREF_WINDOW_DEFAULT_PLACEMENT;
                EXPECT_EQ(got.flags, written.flags) << "window " << i;
                EXPECT_EQ(got.x1, written.x1) << "window " << i;
                EXPECT_EQ(got.y1, written.y1) << "window " << i;
                EXPECT_EQ(got.x2, written.x2) << "window " << i;
                EXPECT_EQ(got.y2, written.y2) << "window " << i;
            }
        });
        // Applying a blob must not mark the account as changed, or data just received would count
        // as waiting to be written.
        EXPECT_FALSE(PrefTestIsDirty(PREF_LOCATION_ACCT));
    }
}

} // namespace

} // namespace prdata_test
