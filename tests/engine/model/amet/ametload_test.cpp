/*
 * Builds sample effects tables of both kinds, those with archive file ids and those with paths,
 * and checks which ones the validator and the loader accept and what the texture conversion makes
 * of their layer words. Target, Record and Entry follow a table's self-relative offsets, so that a
 * test can find a single word to change or to read. The load test takes a table through a real
 * file and converts it only after a successful load, because the conversion rewrites the loaded
 * buffer in place. The last test checks the code conversions on single values, without a table.
 */
#include "engine/gr/grmatdef.h"
#include "engine/model/amet/ametformat.h"
#include "engine/model/amet/ametload.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdltexconv.h"
#include "tests/testutil.h"
#include "tools/mdlgen/ametgen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace ametload_test {

using Bytes = std::vector<u8>;

// The field's target in a built table.
u32 Target(const Bytes &b, u32 field) {
    // Offsets count from the field that holds them, not from the start of the table: a word of
    // 0x20 at 0x10 leads to 0x30. The u32 sum wraps, so a target that lies before its field works
    // too.
    return field + MdlGetU32(b.data() + field);
}
u32 Record(const Bytes &b, u32 effect) {
    // Two hops: the header word leads to a list of 4-byte offsets, and each of these counts from
    // its own place in the list.
    return Target(b, Target(b, AMET_OFS_EFFECT_RECORDS) + 4 * effect);
}
u32 Entry(const Bytes &b, u32 effect, u32 material) {
    // The list has one offset per effect, but the entries behind it lie side by side, so the
    // material is a plain multiple of the entry size.
    return Target(b, Target(b, AMET_OFS_ENTRY_TABLES) + 4 * effect) + AMET_ENTRY_BYTES * material;
}

// Each case breaks one thing in a table that is otherwise accepted, so the refusal can be traced
// to that change.
TEST(AmetLoad, TablesTheLoaderRefuses) {
    using Change = std::function<void(Bytes *)>;
    auto put = [](Bytes *b, u32 at, u32 value) { MdlPutU32(b->data() + at, value); };
    // The size word is refused when it equals the length of the buffer, so a valid one holds
    // something else. Slot -4 is refused although the samples' own slots -1 and -3 pass.
    const std::pair<const char *, Change> cases[] = {
        {"12 bytes", [](Bytes *b) { b->resize(12); }},
        {"no magic", [&](Bytes *b) { put(b, AMET_OFS_MAGIC, 0x54454D42); }},
        {"version 2", [&](Bytes *b) { put(b, AMET_OFS_VERSION, 2); }},
        {"size word at the byte count", [&](Bytes *b) { put(b, AMET_OFS_SIZE, (u32)b->size()); }},
        {"a header cut short", [](Bytes *b) { b->resize(AMET_HEADER_BYTES - 4); }},
        {"texType 3", [&](Bytes *b) { put(b, Target(*b, Record(*b, 0) + AMET_RECORD_OFS_TEX_TYPE) + 4, 3); }},
        {"a colour past the colours",
         [&](Bytes *b) { put(b, Target(*b, Record(*b, 0) + AMET_RECORD_OFS_TEX_INDEX), 2); }},
        {"a texture past the textures",
         [&](Bytes *b) { put(b, Target(*b, Record(*b, 1) + AMET_RECORD_OFS_TEX_INDEX), 2); }},
        {"slot -4",
         [&](Bytes *b) { put(b, Target(*b, Record(*b, 0) + AMET_RECORD_OFS_TEX_SLOTS), (u32)-4); }},
        {"layers past the end", [&](Bytes *b) { put(b, Record(*b, 0) + AMET_RECORD_OFS_LAYER_COUNT, 1000); }},
        {"an offset past the end", [&](Bytes *b) { put(b, AMET_OFS_COLORS, 0x10000); }},
        {"a record past the end",
         [&](Bytes *b) { put(b, Target(*b, AMET_OFS_EFFECT_RECORDS), (u32)b->size()); }},
        {"more effects than keys", [&](Bytes *b) { put(b, AMET_OFS_EFFECT_COUNT, 0x40000000); }},
        {"entry texture kind 5",
         [&](Bytes *b) { put(b, Target(*b, Entry(*b, 0, 0) + AMET_ENTRY_OFS_TEX_KINDS), 5); }},
        {"entry table texture past the textures",
         [&](Bytes *b) { put(b, Target(*b, Entry(*b, 0, 0) + AMET_ENTRY_OFS_TEX_VALUES), 2); }},
        {"entry constant name past the names",
         [&](Bytes *b) { put(b, Target(*b, Entry(*b, 0, 0) + AMET_ENTRY_OFS_PARAM_NAMES), 2); }},
        {"entry parameter kind 2",
         [&](Bytes *b) { put(b, Target(*b, Entry(*b, 0, 0) + AMET_ENTRY_OFS_PARAM_KINDS), 2); }},
        {"entry constant value past the values",
         [&](Bytes *b) { put(b, Target(*b, Entry(*b, 0, 0) + AMET_ENTRY_OFS_PARAM_VALUES), 2); }},
        {"a constant name without its end",
         [&](Bytes *b) {
             // Takes the second name's offset and points it at the last byte, since field + (size
             // - 1 - field) = size - 1. With 'x' stored there, the name reaches the end of the
             // table without a terminating zero.
             const u32 field = Target(*b, AMET_OFS_CONST_NAMES) + 4;
             put(b, field, (u32)b->size() - 1 - field);
             (*b)[b->size() - 1] = 'x';
         }},
        {"stage codes over the header",
         [&](Bytes *b) {
             // The difference wraps and leads back to the effect count in the header. Stage codes
             // are converted where they lie, so accepting this table would let the conversion
             // overwrite its header.
             const u32 field = Record(*b, 0) + AMET_RECORD_OFS_STAGES;
             put(b, field, (u32)(AMET_OFS_EFFECT_COUNT - field));
         }},
        {"two records sharing their flag words",
         [&](Bytes *b) {
             // Leads the flag words of both records to one place. Conversion in place would then
             // meet the same words twice and read converted flags as file codes.
             const u32 from = Record(*b, 1) + AMET_RECORD_OFS_TEX_FLAGS;
             put(b, from, Target(*b, Record(*b, 0) + AMET_RECORD_OFS_TEX_FLAGS) - from);
         }},
    };
    for (bool archive : {true, false}) {
        const Bytes good = AmetGenBuild(AmetGenSample(archive));
        // The untouched table has to pass, or the refusals below would prove nothing.
        EXPECT_TRUE(AmetValidate(good.data(), (u32)good.size())) << archive;
        for (const auto &[what, change] : cases) {
            // A fresh copy per case keeps the changes from adding up; some of them shorten the
            // table.
            Bytes bad = good;
            change(&bad);
            EXPECT_FALSE(AmetValidate(bad.data(), (u32)bad.size()))
                << what << (archive ? " (archive)" : " (paths)");
        }
    }
    // A path table's entry names a path that does not end.
    Bytes paths = AmetGenBuild(AmetGenSample(false));
    // The unended name again, now in 16-bit characters: the path starts at size - 2, and the
    // non-zero byte put there keeps the last character from being a terminator.
    const u32 field = Entry(paths, 0, 0) + AMET_ENTRY_OFS_MATERIAL;
    MdlPutU32(paths.data() + field, (u32)paths.size() - 2 - field);
    paths[paths.size() - 2] = 'x';
    EXPECT_FALSE(AmetValidate(paths.data(), (u32)paths.size()));
}

TEST(AmetLoad, LoadsAFileAndConvertsItsLayers) {
    TestTempDir dir;
    const Bytes table = AmetGenBuild(AmetGenSample(true));
    const std::string path = dir.File("effects.amet");
    std::ofstream(path, std::ios::binary).write((const char *)table.data(), (std::streamsize)table.size());
    const std::u16string wide(path.begin(), path.end());
    TArray<u8> buffer;
    // Starting from a non-null value shows that the loader sets the pointer itself.
    const u8 *data = (const u8 *)1;
    ASSERT_TRUE(AmetLoad(wide.c_str(), &buffer, &data));
    EXPECT_EQ(data, buffer.Ptr());
    AmetConvertTextures(buffer.Ptr());
    // Layer 0 of effect 0: stage 1, flags 0x1 | 0x4, slot -1; layer 1: stage 6, no flags; effect 1's layer:
    // stage 8, flags 0x8 | 0x2, slot -3.
    const Bytes converted(buffer.Ptr(), buffer.Ptr() + buffer.Count());
    // A record keeps its layers as parallel arrays: field picks the array, index the layer in it.
    auto layer = [&](u32 effect, u32 field, u32 index) {
        return MdlGetU32(converted.data() + Target(converted, Record(converted, effect) + field) + 4 * index);
    };
    EXPECT_EQ(layer(0, AMET_RECORD_OFS_STAGES, 0), (u32)GR_TEXOP_ADD);
    EXPECT_EQ(layer(0, AMET_RECORD_OFS_STAGES, 1), (u32)GR_TEXOP_MODULATE);
    EXPECT_EQ(layer(1, AMET_RECORD_OFS_STAGES, 0), (u32)GR_TEXOP_CUTOUT);
    EXPECT_EQ(layer(0, AMET_RECORD_OFS_TEX_FLAGS, 0), GR_TEXFLAG_OP_ARG_ADD | GR_TEXFLAG_ARG_COLOR_FACTOR);
    EXPECT_EQ(layer(0, AMET_RECORD_OFS_TEX_FLAGS, 1), 0u);
    EXPECT_EQ(layer(1, AMET_RECORD_OFS_TEX_FLAGS, 0),
              GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_VERTEX);
    // Slots come through the conversion as they were, negative ones included.
    EXPECT_EQ((i32)layer(0, AMET_RECORD_OFS_TEX_SLOTS, 0), -1);
    EXPECT_EQ((i32)layer(1, AMET_RECORD_OFS_TEX_SLOTS, 0), -3);
    // The converted table still validates, and the parts not converted are unchanged.
    EXPECT_TRUE(AmetValidate(converted.data(), (u32)converted.size()));
    EXPECT_EQ(layer(0, AMET_RECORD_OFS_TEX_TYPE, 1), AMET_TEX_NONE);

    // A missing file, and a file too short, leave the pointer null.
    TArray<u8> other;
    // The pointer still leads into the first buffer here, so the null checked next must come from
    // this failed call.
    EXPECT_FALSE(AmetLoad(u"/nonexistent/effects.amet", &other, &data));
    EXPECT_EQ(data, nullptr);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write((const char *)table.data(), 12);
    TArray<u8> shortTable;
    data = (const u8 *)1;
    EXPECT_FALSE(AmetLoad(wide.c_str(), &shortTable, &data));
    EXPECT_EQ(data, nullptr);
}

TEST(MdlTexConv, FileCodesIntoTheCoresCodes) {
    // Codes 13 and 0xFFFFFFFF lie past the last known code, 12, and fall back to the plain load.
    const std::pair<u32, u32> stages[] = {
        {0, GR_TEXOP_LOAD},         {1, GR_TEXOP_ADD},         {5, GR_TEXOP_BLEND_INV_ALPHA},
        {7, GR_TEXOP_MODULATE_2X},  {12, GR_TEXOP_ADD_SMOOTH}, {13, GR_TEXOP_LOAD},
        {0xFFFFFFFF, GR_TEXOP_LOAD}};
    for (const auto &[code, op] : stages) EXPECT_EQ(MdlConvertTextureStage(code), op) << code;
    // An operation and its argument survive only as a pair. With 0x1 | 0x10 the operation goes for
    // want of an argument, and 0x10 goes as well, which leaves 0. Bits 0x200 and 0x400 keep their
    // values.
    const std::pair<u32, u32> flags[] = {
        {0x1 | 0x4, GR_TEXFLAG_OP_ARG_ADD | GR_TEXFLAG_ARG_COLOR_FACTOR},
        {0x2 | 0x800, GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_ALPHA_FACTOR},
        {0x1, 0},             // an operation argument without an argument
        {0x4 | 0x1000, 0},    // arguments without an operation
        {0x1 | 0x2 | 0x4, 0}, // both operations cancel, then the argument goes
        {0x1 | 0x4 | 0x8, 0}, // both colour arguments cancel, then the operation goes
        {0x80 | 0x100 | 0x40, GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V | GR_TEXFLAG_TRANSFORM},
        {0x1 | 0x4 | 0x10 | 0x20 | 0x8000, GR_TEXFLAG_OP_ARG_ADD | GR_TEXFLAG_ARG_COLOR_FACTOR |
                                               GR_TEXFLAG_TEXTURE_IDENTITY | GR_TEXFLAG_HIGH_ALPHA_REF |
                                               GR_TEXFLAG_MIP_LINEAR},
        // No texture without an argument to take the colour from: the layer samples its texture.
        {0x10 | 0x20 | 0x8000, GR_TEXFLAG_HIGH_ALPHA_REF | GR_TEXFLAG_MIP_LINEAR},
        {0x1 | 0x10, 0},
        {0x2000 | 0x4000 | 0x200 | 0x400, GR_TEXFLAG_LOD_BIAS_UP | GR_TEXFLAG_LOD_BIAS_DOWN | 0x200 | 0x400},
    };
    for (const auto &[file, core] : flags) EXPECT_EQ(MdlConvertTextureFlags(file), core) << std::hex << file;
    for (i32 slot : {-3, -2, -1, 0, 5, 127}) EXPECT_EQ(MdlConvertTexArray(slot), slot);
}

} // namespace ametload_test
