// The skeleton bloat's joins of animation files, the merge of their sequences and the resolution of sound
// events.
#include "base/os/ospath.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbytes.h"
#include "tests/engine/model/mdlbloattest.h"
#include "tests/engine/model/mdltestlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace mdlbloatjoin_test {

// Start times in the sequence lists below are ticks, so 5 * SECOND places a sequence five seconds
// into its file's time line.
constexpr u32 SECOND = MDL_TICKS_PER_SECOND;

// The bloated skeleton of a stream, read back.
MdlSkeleton BloatedSkeleton(const MdlBytes &stream) {
    const MdlBytes chunk = MdlTestChunk(stream, MDL_CHUNK_BLOATED_SKELETON);
    MdlSkeleton s;
    // A failed read is reported but does not stop the test; the caller then compares whatever s
    // holds.
    EXPECT_TRUE(MdlReadSkeleton(chunk.data(), (u32)chunk.size(), true, &s));
    return s;
}

// The names of the joined animation files in join order. A stream without the lineage chunk gives
// an empty list, which the tests below read as "nothing was joined".
std::vector<std::u16string> Lineage(const MdlBytes &stream) {
    const MdlBytes chunk = MdlTestChunk(stream, MDL_CHUNK_BLOATED_LINEAGE);
    std::vector<std::u16string> names;
    if (!chunk.empty()) EXPECT_TRUE(MdlReadStringList(chunk.data(), (u32)chunk.size(), false, &names));
    return names;
}

// The part of a sequence that the merge decides or must preserve. skelIndex is 0 for the model
// itself and n for the n-th joined file. The markers run from firstMarker up to but not including
// markerEnd, so {0, 2} covers markers 0 and 1 and {2, 2} covers none.
struct Seq {
    u32 skelIndex, id, start, firstMarker, markerEnd;
    bool operator==(const Seq &o) const {
        return skelIndex == o.skelIndex && id == o.id && start == o.start && firstMarker == o.firstMarker &&
               markerEnd == o.markerEnd;
    }
};
// Found by gtest through the namespace of Seq, so a failed comparison prints the fields instead of
// raw bytes.
std::ostream &operator<<(std::ostream &out, const Seq &s) {
    return out << "{" << s.skelIndex << ", " << s.id << ", " << s.start << ", " << s.firstMarker << ", "
               << s.markerEnd << "}";
}
// Keeps the order of the skeleton, because the merged order is itself under test.
std::vector<Seq> Sequences(const MdlSkeleton &s) {
    std::vector<Seq> out;
    for (const MdlSequence &q : s.sequences)
        out.push_back({q.skelIndex, q.id, q.start, q.firstMarker, q.markerEnd});
    return out;
}

// An animation file for the strip with the sequences given.
MdlGenModel Anim(std::vector<MdlSequence> sequences) {
    // Everything but the sequences stays as in the preset, so the node count and both signatures
    // still fit the strip and the file joins.
    MdlGenModel m = MdlTestPreset("anim_ok");
    m.skeleton.sequences = std::move(sequences);
    return m;
}

// For tests where further lines may be logged; the others compare the whole log and so also catch
// extra lines.
bool HasLine(const std::vector<std::string> &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Animation files have to be shipped before Strip is called: it bloats the strip at once, and the
// join looks for the bloated streams of the named files at that moment.
class MdlBloatJoinTest : public MdlArchiveTest {
protected:
    // The strip naming the animation files, bloated as file id.
    MdlBytes Strip(u32 fileId, const std::vector<u32> &animIds, bool *ok = nullptr) {
        // The names go in as given, so the order of animIds sets the skeleton indices. The stream
        // is returned even when the bloat fails; a caller that cares passes ok.
        MdlGenModel strip = MdlTestPreset("strip");
        for (u32 id : animIds) strip.animFiles.push_back(ArchiveName(id));
        const bool bloated = Ship(fileId, MdlTestBuild(strip));
        if (ok) *ok = bloated;
        return Stream(fileId, MDL_STREAM_MODEL);
    }
};

// The merged list is ordered by id. A file supplies all variants of an id or none of them, and a
// sequence without markers gets an empty range at the running marker count: 0 before sequence 0x10
// and 2 after it.
TEST_F(MdlBloatJoinTest, SequencesOfAnIdComeFromTheFirstFileThatHasIt) {
    ASSERT_TRUE(Ship(0x401, MdlTestBuild(MdlTestPreset("anim_ok"))));
    // Id 7 is repeated here with a start of five seconds, so a pick from the wrong file would show
    // in the start time. Id 0x40 exists only in this file and must arrive with skeleton index 2.
    ASSERT_TRUE(Ship(0x402, MdlTestBuild(Anim({{0, 7, 5 * SECOND, 6 * SECOND, 0, 0, 1, 0},
                                               {0, 0x40, 6 * SECOND, 7 * SECOND, 0, 0, 1, 0}}))));
    MdlTestLog log;
    bool ok;
    const MdlBytes stream = Strip(0x400, {0x401, 0x402}, &ok);
    EXPECT_TRUE(ok);
    // The message is evaluated only when the expectation fails, which means there is at least one
    // line to index.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0];
    const MdlSkeleton s = BloatedSkeleton(stream);
    // Both variants of 7 from the first file in its order; the strip's 0x10 keeps its two markers.
    EXPECT_EQ(Sequences(s), (std::vector<Seq>{{1, 7, 0, 0, 0},
                                              {1, 7, SECOND, 0, 0},
                                              {0, 0x10, 0, 0, 2},
                                              {0, 0x20, 2 * SECOND, 2, 2},
                                              {1, 0x30, 2 * SECOND, 2, 2},
                                              {2, 0x40, 6 * SECOND, 2, 2}}));
    // Asserted rather than expected, since the next line indexes the second marker.
    ASSERT_EQ(s.markers.size(), 2u);
    EXPECT_EQ(s.markers[1].time, 150000u);
    EXPECT_EQ(Lineage(stream), (std::vector<std::u16string>{ArchiveName(0x401), ArchiveName(0x402)}));
    // The step of sequence 0x10 follows it to position 2; the ambient hum belongs to none and comes last.
    ASSERT_EQ(s.soundEvents.size(), 2u);
    EXPECT_EQ(s.soundEvents[0].sequenceIndex, 2u);
    EXPECT_EQ(s.soundEvents[0].time, 100000u);
    EXPECT_EQ(s.soundEvents[1].sequenceIndex, MDL_SOUND_NO_SEQUENCE);
    EXPECT_EQ(s.soundEvents[1].time, 0u);
    EXPECT_EQ(s.soundEvents[1].pathIndex, 1u);
}

// Each case spoils one property of a file that would otherwise join. The refusal logs a reason and
// then the file, but the strip's own bloat still succeeds, without lineage and with its own
// sequences.
TEST_F(MdlBloatJoinTest, AFileThatDoesNotFitIsNotJoined) {
    MdlGenModel fewerNodes = MdlTestPreset("anim_ok");
    fewerNodes.nodes.resize(2);
    MdlGenModel otherVis = MdlTestPreset("anim_ok");
    // Flipping the lowest bit makes the signature differ whatever value the preset has.
    otherVis.skeleton.header.visSignature ^= 1;
    MdlGenModel noSkeleton = MdlTestPreset("anim_ok");
    // Geometry takes the skeleton's place, so the file still ships by itself and only the join
    // finds nothing to parse.
    noSkeleton.hasSkeleton = false;
    noSkeleton.hasGeometry = true;
    // Such a file bloats on its own, as the ASSERT on Ship below shows; id 0 is refused only when
    // the file is joined to another model.
    MdlGenModel idZero = Anim({{0, 0, 0, SECOND, 0, 0, 1, 0}});
    struct Case {
        const char *what;
        MdlGenModel anim;
        const char *reason;
    };
    const Case cases[] = {
        {"model signature", MdlTestPreset("anim_badsig"), "2 MdlBloat: Model signatures differ"},
        {"node count", fewerNodes, "2 MdlBloat: Animation counts differ"},
        {"visibility signature", otherVis, "2 MdlBloat: Vis signatures differ"},
        {"no skeleton", noSkeleton, "2 MdlBloat: Parse error"},
        {"sequence id 0", idZero, "2 MdlBloat: Parse error"},
    };
    u32 id = 0x420;
    for (const Case &c : cases) {
        // One archive serves the whole loop, so each case takes a fresh pair of ids: the first
        // uses 0x422 for the strip and 0x423 for the animation file, the last 0x42A and 0x42B.
        id += 2;
        ASSERT_TRUE(Ship(id + 1, MdlTestBuild(c.anim))) << c.what;
        // Opened after the animation file has shipped, so that the exact comparison below covers
        // the lines of the strip's bloat alone.
        MdlTestLog log;
        bool ok;
        const MdlBytes stream = Strip(id, {id + 1}, &ok);
        EXPECT_TRUE(ok) << c.what;
        char label[16];
        // The width of 8 counts the 0x prefix, so 0x423 becomes 0x000423. With the terminator that
        // is 9 bytes of the 16.
        snprintf(label, sizeof(label), "%#08x", id + 1);
        EXPECT_EQ(log.Lines(),
                  (std::vector<std::string>{c.reason, std::string("2 failed to combine skeleton ") + label}))
            << c.what;
        EXPECT_TRUE(Lineage(stream).empty()) << c.what;
        // The strip keeps its own sequences in file order.
        EXPECT_EQ(Sequences(BloatedSkeleton(stream)),
                  (std::vector<Seq>{{0, 0x10, 0, 0, 2}, {0, 0x20, 2 * SECOND, 2, 2}}))
            << c.what;
    }
}

// Names that cannot be used are logged and skipped one by one; the model still bloats and its
// lineage stays empty.
TEST_F(MdlBloatJoinTest, NamesTheModelMayNotUse) {
    MdlTestLog log;
    MdlGenModel strip = MdlTestPreset("strip");
    // A loose name in an archive model, and an archive file that has no bloated stream.
    strip.animFiles = {u"walk.mdl", ArchiveName(0x441)};
    EXPECT_TRUE(Ship(0x440, MdlTestBuild(strip)));
    const std::vector<std::string> lines = log.Lines();
    EXPECT_TRUE(
        HasLine(lines, "2 MdlBloat: animation file 'walk.mdl' of an archive file is not in the archive"));
    EXPECT_TRUE(HasLine(lines, "2 MdlBloat: unable to find anim file 0x441"));
    EXPECT_TRUE(Lineage(Stream(0x440, MDL_STREAM_MODEL)).empty());
}

// The walk goes from 0x450 to 0x451 (skeleton 1) and on to 0x452 (skeleton 2). Both names in 0x452
// lead back to files already taking part, the model itself included, so the walk ends there.
TEST_F(MdlBloatJoinTest, ACycleOfFilesJoinsEachOnce) {
    // 0x451 names 0x452, which names 0x451 and the model 0x450.
    MdlGenModel a = MdlTestPreset("anim_ok"), b = Anim({{0, 0x50, 0, SECOND, 0, 0, 1, 0}});
    a.animFiles = {ArchiveName(0x452)};
    b.animFiles = {ArchiveName(0x451), ArchiveName(0x450)};
    // Ships while the files it names are not yet in the archive. That does not fail its bloat, and
    // it leaves 0x452 in place for the files that follow.
    ASSERT_TRUE(Ship(0x452, MdlTestBuild(b)));
    ASSERT_TRUE(Ship(0x451, MdlTestBuild(a)));
    MdlTestLog log;
    const MdlBytes stream = Strip(0x450, {0x451});
    EXPECT_EQ(Lineage(stream), (std::vector<std::u16string>{ArchiveName(0x451), ArchiveName(0x452)}));
    const std::vector<std::string> lines = log.Lines();
    EXPECT_TRUE(HasLine(lines, "2 MdlBloat: anim file 0x000451 takes part already"));
    EXPECT_TRUE(HasLine(lines, "2 MdlBloat: anim file 0x000450 takes part already"));
    // 0x50 is the highest id of the merge, so it is last; index 2 shows that a file named only by
    // another animation file is joined too.
    EXPECT_EQ(Sequences(BloatedSkeleton(stream)).back(), (Seq{2, 0x50, 0, 2, 2}));
}

TEST_F(MdlBloatJoinTest, AFileListCutShortJoinsWhatItHolds) {
    ASSERT_TRUE(Ship(0x461, MdlTestBuild(MdlTestPreset("anim_ok"))));
    const std::u16string name = ArchiveName(0x461);
    // The second word promises three names. What follows holds one complete name and the first
    // unit of another, so reading has to stop after 1 of 3.
    MdlBytes list = MdlTestWords({1, 3});
    // Adding u'\0' as a character appends a real terminating unit; adding the literal u"\0" would
    // append nothing. Each unit is stored low byte first.
    for (char16_t unit : name + u'\0' + name.substr(0, 1))
        list.insert(list.end(), {(u8)unit, (u8)(unit >> 8)});
    MdlGenModel strip = MdlTestPreset("strip");
    MdlBytes shipped = MdlTestBuild(strip);
    std::vector<std::pair<u32, MdlBytes>> chunks;
    // The chunks are taken from a regular build and put together by hand, because the list has to
    // be written in a form that does not match its count.
    for (u32 id : {MDL_CHUNK_GEOMETRY, MDL_CHUNK_SKELETON}) chunks.push_back({id, MdlTestChunk(shipped, id)});
    chunks.push_back({MDL_CHUNK_ANIM_FILES, list});
    MdlTestLog log;
    EXPECT_TRUE(Ship(0x460, MdlTestFile(MDL_RIFF_TYPE_MODEL, chunks)));
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"2 MdlBloat: the animation files of 0x000460 end after 1 of 3 names"});
    // The complete name is still used; the cut costs only the names after it.
    EXPECT_EQ(Lineage(Stream(0x460, MDL_STREAM_MODEL)).size(), 1u);
}

TEST_F(MdlBloatJoinTest, MarkersPastIndex255DropThatFilesPart) {
    // Both sequences refer to the same 200 markers. Shared, they would fit beside the strip's two
    // (202), but each sequence needs its own run in the merge, and 200 + 200 = 400 goes past 255.
    MdlGenModel many = Anim({{0, 7, 0, SECOND, 0, 200, 1, 0}, {0, 8, 0, SECOND, 0, 200, 1, 0}});
    many.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_MARKERS;
    // The index runs to 199, so the cast to u8 loses nothing.
    for (u32 i = 0; i < 200; ++i) many.skeleton.markers.push_back({i * 100, (u8)i});
    ASSERT_TRUE(Ship(0x471, MdlTestBuild(many)));
    ASSERT_TRUE(Ship(0x472, MdlTestBuild(Anim({{0, 9, 0, SECOND, 0, 0, 1, 0}}))));
    MdlTestLog log;
    const MdlBytes stream = Strip(0x470, {0x471, 0x472});
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"2 MdlBloat: the markers of 0x000471 do not fit the combined "
                                       "skeleton; its sequences are left out"});
    // Both sequences of 0x471 are gone, although 7 alone would have fitted, and none of its
    // markers remain: sequence 9 starts at marker 0. The file keeps skeleton index 1 and its place
    // in the lineage, so 0x472 stays at index 2.
    EXPECT_EQ(Sequences(BloatedSkeleton(stream)),
              (std::vector<Seq>{{2, 9, 0, 0, 0}, {0, 0x10, 0, 0, 2}, {0, 0x20, 2 * SECOND, 2, 2}}));
    EXPECT_EQ(Lineage(stream).size(), 2u);
}

// The counterpart of the id 0 case above: there the animation file is refused and the model
// survives, here the model's own skeleton holds the id and its bloat fails without a skeleton
// chunk.
TEST_F(MdlBloatJoinTest, SequenceIdZeroOfAJoiningModelFailsItsSkeleton) {
    ASSERT_TRUE(Ship(0x481, MdlTestBuild(MdlTestPreset("anim_ok"))));
    MdlGenModel strip = MdlTestPreset("strip");
    strip.skeleton.sequences.insert(strip.skeleton.sequences.begin(), {0, 0, 0, SECOND, 0, 0, 1, 0});
    strip.animFiles = {ArchiveName(0x481)};
    MdlTestLog log;
    EXPECT_FALSE(Ship(0x480, MdlTestBuild(strip)));
    EXPECT_TRUE(MdlTestChunk(Stream(0x480, MDL_STREAM_MODEL), MDL_CHUNK_BLOATED_SKELETON).empty());
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // rest of the line open. at() throws on an empty log instead of reading past its end.
    EXPECT_EQ(log.Lines().at(0).rfind("2 Model Decomp failed on '0x000480' chunk 3001", 0), 0u);
}

TEST_F(MdlBloatJoinTest, The257thSkeletonIsNotJoined) {
    // One bloated animation file under 256 ids.
    const MdlTestBloated anim = MdlTestBloatInMemory(MdlTestBuild(MdlTestPreset("anim_ok")));
    // Automatic commits are off while the 256 streams are written and on again before the strip
    // ships and looks for them.
    ArchiveSetAutoCommit(nullptr, false);
    MdlGenModel strip = MdlTestPreset("strip");
    for (u32 i = 0; i < 256; ++i) {
        // Only the bloated stream is stored. The join does not need the shipped stream 0 of an
        // animation file.
        Put(0x1001 + i, MDL_STREAM_MODEL, anim.model);
        strip.animFiles.push_back(ArchiveName(0x1001 + i));
    }
    ArchiveSetAutoCommit(nullptr, true);
    MdlTestLog log;
    EXPECT_TRUE(Ship(0x1000, MdlTestBuild(strip)));
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"2 MdlBloat: 0x001000 joins more than 255 skeletons; the rest "
                                       "are not joined"});
    const MdlBytes stream = Stream(0x1000, MDL_STREAM_MODEL);
    // The strip itself is skeleton 0, so 255 files fill the indices up to 255 and the last of the
    // 256 names, 0x1100, is left out.
    EXPECT_EQ(Lineage(stream).size(), 255u);
    // Sequences 7 and 0x30 come from the first of the copies.
    for (const Seq &s : Sequences(BloatedSkeleton(stream))) EXPECT_LE(s.skelIndex, 1u);
}

// ---- loose files

TEST(MdlBloatLoose, NamesInsideTheModelsFolderOnly) {
    TestTempDir dir;
    const std::string models = dir.File("models");
    // -p creates the models folder and its anim folder in one step; the quotes keep a path with
    // spaces in one piece.
    ASSERT_EQ(system(("mkdir -p '" + models + "/anim'").c_str()), 0);
    const MdlTestBloated anim = MdlTestBloatInMemory(MdlTestBuild(MdlTestPreset("anim_ok")));
    // The same valid bytes are stored inside and outside the folder, so only the location can
    // explain why one is refused.
    for (const std::string &path : {models + "/anim/ok.mdl", dir.File("outside.mdl")})
        std::ofstream(path, std::ios::binary)
            .write((const char *)anim.model.data(), (std::streamsize)anim.model.size());
    MdlGenModel strip = MdlTestPreset("strip");
    // In order: a file that joins, one above the model's folder, an absolute path, and the first
    // file again by a detour. The last is recognised as a repeat, so names are compared after
    // their .. parts are resolved.
    strip.animFiles = {u"anim/ok.mdl", u"../outside.mdl", u"/etc/passwd", u"anim/../anim/ok.mdl"};
    const std::string modelPath = models + "/strip.mdl";
    const std::u16string name(modelPath.begin(), modelPath.end());
    MdlTestLog log;
    // The loose names are resolved against the folder of the path passed here, so this is the
    // strip's full path rather than the helper's default archive name.
    const MdlTestBloated b = MdlTestBloatInMemory(MdlTestBuild(strip), name.c_str());
    EXPECT_TRUE(b.ok);
    EXPECT_EQ(Lineage(b.model), std::vector<std::u16string>{u"./anim/ok.mdl"});
    const std::string okFull = models + "/anim/ok.mdl";
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{
                  "2 MdlBloat: animation file '../outside.mdl' lies outside the folder of its model",
                  "2 MdlBloat: animation file '/etc/passwd' is not a relative path",
                  "2 MdlBloat: anim file " + okFull + " takes part already"}));
}

// ---- sound events

TEST(MdlBloatSound, EventsResolveToSequencePositions) {
    // Sequences 5, 5 and 9 (ids ordered), each 23 bytes.
    MdlBytes sequences;
    for (u32 id : {5u, 5u, 9u}) {
        MdlBytes r(MDL_BLOATED_SEQUENCE_BYTES, 0);
        // The id sits at byte 1 of the record. The variant of an event counts the records of equal
        // id: 5:0 is position 0, 5:1 is position 1 and 9:0 is position 2.
        MdlPutU32(r.data() + 1, id);
        sequences.insert(sequences.end(), r.begin(), r.end());
    }
    struct Event {
        u32 time, sequenceId, variant, pathIndex;
    };
    // pathIndex is different in each row and so identifies an event after sorting. Rows 6 and 7
    // have no match, an unknown id and a third variant of 5, so 7 - 2 = 5 events remain.
    // 0xFFFFFFFB is -5 as a signed time and must come before 20.
    const Event events[] = {
        {30, 5, 1, 1},
        {10, 9, 0, 2},
        {20, 5, 0, 3},
        {0xFFFFFFFB, 5, 0, 4},
        {77, MDL_SOUND_AMBIENT_SEQUENCE_ID, 0, 5},
        {40, 6, 0, 6},
        {50, 5, 2, 7},
    };
    MdlBytes wide;
    for (const Event &e : events) {
        // The wide layout: time at 0, sequence id at 4, variant at 8, a one-byte path index at 10,
        // floats from 11 and two last bytes at 19, which makes 21. The bytes not set here stay
        // zero.
        MdlBytes r(MDL_SOUND_EVENT_WIDE_BYTES, 0);
        MdlPutU32(r.data(), e.time);
        MdlPutU32(r.data() + 4, e.sequenceId);
        MdlPutU16(r.data() + 8, e.variant);
        r[10] = (u8)e.pathIndex;
        MdlPutF32(r.data() + 11, 0.5f);
        MdlPutU16(r.data() + 19, 0xBEEF);
        wide.insert(wide.end(), r.begin(), r.end());
    }
    // A filler value that shows at the end of the output whether the items were carried over.
    const MdlBytes items(2 * MDL_SOUND_ITEM_BYTES, 0xAB);
    MdlTestLog log;
    TArray<u8> out;
    u32 kept;
    MdlResolveSoundEvents(u"\x01FF\x0100", 3, sequences.data(), 7, wide.data(), 2, items.data(), &out, &kept);
    // The loop below indexes five events, so a different count has to end the test here.
    ASSERT_EQ(kept, 5u);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"2 Model (0x000100): Sound effect missing sequence 6:0",
                                        "2 Model (0x000100): Sound effect missing sequence 5:2"}));
    // The output is one u32 sequence index per event, then the event records, then the items
    // unchanged.
    ASSERT_EQ(out.Count(), 5 * (4 + MDL_RESOLVED_SOUND_EVENT_BYTES) + 2 * MDL_SOUND_ITEM_BYTES);
    // By sequence index, then by signed time; the ambient event has time 0.
    const u32 expected[5][3] = {{0, 0xFFFFFFFB, 4}, {0, 20, 3}, {1, 30, 1}, {2, 10, 2}, {0x10000, 0, 5}};
    for (u32 i = 0; i < 5; ++i) {
        // The records start behind all five indices, at byte 20. In them the path index is a full
        // u32 at offset 4, which moves the float to 8 and the last two bytes to 16.
        const u8 *e = out.Ptr() + 4 * 5 + MDL_RESOLVED_SOUND_EVENT_BYTES * i;
        EXPECT_EQ(MdlGetU32(out.Ptr() + 4 * i), expected[i][0]) << i;
        EXPECT_EQ(MdlGetU32(e), expected[i][1]) << i;
        EXPECT_EQ(MdlGetU32(e + 4), expected[i][2]) << i;
        EXPECT_EQ(MdlGetF32(e + 8), 0.5f);
        EXPECT_EQ(MdlGetU16(e + 16), 0xBEEFu);
    }
    EXPECT_EQ(out.Ptr()[out.Count() - 1], 0xAB);
}

TEST(MdlBloatSound, WideEventsAndEmptyKeyBlocksReadBack) {
    // 21-byte events (head bit 16) are resolved as they stand; a node without keys has a 6-byte key block.
    MdlGenModel strip = MdlTestPreset("strip");
    strip.skeleton.soundEventsWide = true;
    strip.skeleton.soundEvents[0].variant = 0;
    const MdlTestBloated b = MdlTestBloatInMemory(MdlTestBuild(strip));
    ASSERT_TRUE(b.ok);
    // The comparison returns a description of the first difference, so on failure the text itself
    // appears in the test output; an empty string means equal.
    EXPECT_EQ(MdlGenCompareBloated(strip, b.model.data(), (u32)b.model.size(), b.collision.data(),
                                   (u32)b.collision.size()),
              "");
    struct NodeBytes : IMdlSkelVisitor {
        u32 bytes = 0;
        // Keeps only the size of the node section; returning true lets the walk go on.
        bool Section(u32 part, u32, u32 size) override {
            if (part == MDL_SKEL_PART_NODES) bytes = size;
            return true;
        }
    } nodes;
    const MdlBytes chunk = MdlTestChunk(MdlTestBloatInMemory(MdlTestBuild(MdlTestPreset("box"))).model,
                                        MDL_CHUNK_BLOATED_SKELETON);
    ASSERT_TRUE(MdlWalkSkeleton(chunk.data(), (u32)chunk.size(), true, &nodes).ok);
    // The section holds a single node record and the 6 bytes of its empty key block.
    EXPECT_EQ(nodes.bytes, MDL_BLOATED_NODE_BYTES + 6);
}

} // namespace mdlbloatjoin_test
