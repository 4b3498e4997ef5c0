/*
 * Codes a model description into a chunk file and checks files and expanded ("bloated") streams
 * against the same description. Both sides pass through CodeChunks, which validates the counts and
 * packs normals, texture coordinates and rotations. The comparisons return an empty string on a
 * match, else a short text for the first difference found. Packed values are compared within
 * tolerances; most of the rest is written out again with the same writers and compared byte for
 * byte. The mesh makers at the end supply simple geometry for submodels.
 */
#include "tools/mdlgen/mdlgen.h"

#include "engine/gr/grfvf.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlfvf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace {

constexpr f32 NORMAL_TOLERANCE = 0.02f;     // a packed normal's z is weakest near the equator
// One step is about 1.53e-5, so an error of a whole step passes and one of two steps doesn't.
constexpr f32 TEXCOORD_TOLERANCE = 2.0e-5f; // 1/65535 steps
// One angle step is about 9.6e-5, which leaves room for roughly five steps across the three coded
// words.
constexpr f32 QUAT_TOLERANCE = 5.0e-4f;     // 2 pi / 65535 per angle

std::string Fail(const std::string &what) {
    return what;
}

// Checks the array sizes before it touches *s, then copies the plain fields and packs the rest. On
// false, *error says why and *s must not be used, as a range failure comes when it is partly
// filled.
bool CodeSubmodel(const MdlGenSubmodel &g, MdlSubmodel *s, std::string *error) {
    const u32 v = g.VertexCount();
    auto bad = [&](const char *what) {
        *error = std::string("submodel: ") + what;
        return false;
    };
    // The product is widened to size_t so that a large vertex count can't wrap in 32 bits.
    if (g.positions.size() != 3 * (size_t)v || g.normals.size() != 3 * (size_t)v) return bad("normals");
    // Coordinates lie set after set: the pairs of set 0 for the whole submodel, then those of set
    // 1.
    if (g.uvs.size() != 2 * (size_t)v * g.texSets) return bad("texture coordinates");
    // Flag and array must agree both ways: a set flag needs three floats per vertex, and a full
    // array needs its flag.
    if (((g.flags & MDL_SUBMODEL_FLAG_SECOND_VECTORS) != 0) != (g.secondVectors.size() == 3 * (size_t)v) ||
        ((g.flags & MDL_SUBMODEL_FLAG_THIRD_VECTORS) != 0) != (g.thirdVectors.size() == 3 * (size_t)v))
        return bad("vectors");
    *s = {};
    s->flags = g.flags;
    s->value = g.value;
    s->texSets = g.texSets;
    s->indices = g.indices;
    s->positions = g.positions;
    // Three floats become one packed word. An empty input gives an empty output, so optional
    // vectors need no test of their own.
    auto pack = [&](const std::vector<f32> &in, std::vector<u32> *out) {
        for (size_t i = 0; i + 2 < in.size(); i += 3)
            out->push_back(MdlPackNormal(in[i], in[i + 1], in[i + 2]));
    };
    pack(g.normals, &s->normals);
    pack(g.secondVectors, &s->secondVectors);
    pack(g.thirdVectors, &s->thirdVectors);
    // The sets are packed as one list of v * texSets pairs, so runs may cross from one set to the
    // next. Coordinates that the coding can't hold make the submodel fail.
    MdlTexRuns runs;
    if (!MdlPackTexCoords(g.uvs.data(), v * g.texSets, &runs)) return bad("texture coordinate range");
    s->uLengths = runs.uLengths;
    s->vLengths = runs.vLengths;
    s->uWhole = runs.uWhole;
    s->vWhole = runs.vWhole;
    s->fractions = runs.fractions;
    s->groupCounts = g.groupCounts;
    s->groupBytes = g.groupBytes;
    s->bones = g.bones;
    // A locked vertex is 12 bytes: the vertex, then its two keys. The comparisons read the same
    // offsets 0, 4 and 8.
    for (const MdlGenSubmodel::Locked &l : g.locked) {
        u8 record[12];
        MdlPutU32(record, l.vertex);
        MdlPutU32(record + 4, l.key0);
        MdlPutU32(record + 8, l.key1);
        s->locked.insert(s->locked.end(), record, record + 12);
    }
    return true;
}

// Translation and scale keys are kept as floats; rotations are coded. *n is filled before the key
// times are checked, so use it only when the result is true.
bool CodeNode(const MdlGenNode &g, MdlNode *n, std::string *error) {
    *n = {};
    memcpy(n->pivot, g.pivot, sizeof(n->pivot));
    n->flags = g.flags;
    if (g.translations.size() != 3 * g.translationTimes.size() ||
        g.scales.size() != 3 * g.scaleTimes.size() || g.rotations.size() != 4 * g.rotationTimes.size()) {
        *error = "node: key counts";
        return false;
    }
    n->translation = {g.translationTimes, g.translations};
    n->scale = {g.scaleTimes, g.scales};
    n->rotation.times = g.rotationTimes;
    // Four floats become three 16-bit words per key, with some loss. CompareNode therefore decodes
    // them and allows a tolerance.
    for (size_t k = 0; k < g.rotationTimes.size(); ++k) {
        u16 words[3];
        MdlQuatToRotationWords(&g.rotations[4 * k], words);
        n->rotation.words.insert(n->rotation.words.end(), words, words + 3);
    }
    // Equal neighbouring times are allowed: 0, 10, 10 passes and 0, 10, 9 fails. Lists of no or
    // one key pass, as the loop starts at the second.
    for (const std::vector<u32> *times : {&g.translationTimes, &g.rotationTimes, &g.scaleTimes})
        for (size_t k = 1; k < times->size(); ++k)
            if ((*times)[k] < (*times)[k - 1]) {
                *error = "node: key times decrease";
                return false;
            }
    return true;
}

// A name list in the versioned form of the chunk file. The bloated streams hold the other form,
// which MdlGenCompareBloated writes with false.
MdlBytes Versioned(const std::vector<std::u16string> &names) {
    MdlBytes out;
    MdlWriteStringList(names, true, &out);
    return out;
}

// The description's geometry and skeleton chunks with their coded parts.
bool CodeChunks(const MdlGenModel &m, MdlGeometry *geometry, MdlSkeleton *skeleton, std::string *error) {
    *geometry = m.geometry;
    // Submodels that came along in the copied geometry are dropped; those of the description take
    // their place.
    geometry->submodels.clear();
    for (const MdlGenSubmodel &g : m.submodels) {
        MdlSubmodel s;
        if (!CodeSubmodel(g, &s, error)) return false;
        geometry->submodels.push_back(std::move(s));
    }
    // The header must announce the section that was just filled. With no submodels the flags stay
    // as the description gave them.
    if (!m.submodels.empty()) geometry->header.sectionFlags |= MDL_GEOM_SECTION_SUBMODELS;
    *skeleton = m.skeleton;
    skeleton->nodes.clear();
    for (const MdlGenNode &g : m.nodes) {
        MdlNode n;
        if (!CodeNode(g, &n, error)) return false;
        skeleton->nodes.push_back(std::move(n));
    }
    // As for the submodels, the section bit follows from there being nodes.
    if (!m.nodes.empty()) skeleton->header.sectionFlags |= MDL_SKEL_SECTION_NODES;
    return true;
}

// Unit quaternions equal up to sign.
bool SameRotation(const f32 *a, const f32 *b) {
    // q and -q turn the same way, so the largest component difference is taken for both signs and
    // the smaller one counts. For (0, 0, 0, 1) and (0, 0, 0, -1), plus is 2 and minus is 0, which
    // passes.
    f32 plus = 0, minus = 0;
    for (u32 i = 0; i < 4; ++i) {
        plus = std::fmax(plus, std::fabs(a[i] - b[i]));
        minus = std::fmax(minus, std::fabs(a[i] + b[i]));
    }
    return std::fmin(plus, minus) <= QUAT_TOLERANCE;
}

// The comparison is negated so that a NaN on either side counts as a difference. Two empty lists
// are equal.
bool Near(const std::vector<f32> &a, const std::vector<f32> &b, f32 tolerance) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
    return true;
}

// The decoder reads a byte stream, so the words are first laid out as they would be in the file.
std::vector<f32> Unpack(const std::vector<u32> &packed) {
    MdlBytes bytes(4 * packed.size());
    for (size_t i = 0; i < packed.size(); ++i) MdlPutU32(bytes.data() + 4 * i, packed[i]);
    std::vector<f32> out(3 * packed.size());
    MdlUnpackNormals((u32)packed.size(), bytes.data(), out.data());
    return out;
}

// Takes a submodel as read from a file. Copied fields must be equal exactly; the packed ones are
// decoded first and compared within their tolerances.
std::string CompareSubmodel(const MdlGenSubmodel &g, const MdlSubmodel &s) {
    if (s.flags != g.flags || s.value != g.value || s.texSets != g.texSets) return "submodel head";
    if (s.indices != g.indices || s.positions != g.positions) return "submodel indices or positions";
    if (!Near(Unpack(s.normals), g.normals, NORMAL_TOLERANCE)) return "submodel normals";
    if (!Near(Unpack(s.secondVectors), g.secondVectors, NORMAL_TOLERANCE) ||
        !Near(Unpack(s.thirdVectors), g.thirdVectors, NORMAL_TOLERANCE))
        return "submodel vectors";
    // The decoder expects one stream: u lengths, v lengths, u whole parts, v whole parts, low byte
    // first. A length of 0x1234 becomes 0x34, 0x12.
    MdlBytes runs;
    for (const std::vector<u16> *v : {&s.uLengths, &s.vLengths})
        for (u16 x : *v) runs.insert(runs.end(), {(u8)x, (u8)(x >> 8)});
    // The whole parts are signed. They go through u16 before the shift, so -1 gives 0xFF, 0xFF.
    for (const std::vector<i16> *v : {&s.uWhole, &s.vWhole})
        for (i16 x : *v) runs.insert(runs.end(), {(u8)x, (u8)((u16)x >> 8)});
    MdlBytes fractions;
    for (u16 x : s.fractions) fractions.insert(fractions.end(), {(u8)x, (u8)(x >> 8)});
    std::vector<f32> uvs(g.uvs.size());
    // Counts the pairs of all sets together, as they were packed.
    const u32 pairs = (u32)(uvs.size() / 2);
    // A pair has two 16-bit fractions, hence four bytes. The size is tested first because the
    // decoder is given no length for the fractions.
    if (fractions.size() != 4 * (size_t)pairs ||
        !MdlUnpackTexCoords(runs.data(), (u32)s.uLengths.size(), (u32)s.vLengths.size(), fractions.data(),
                            pairs, uvs.data()) ||
        !Near(uvs, g.uvs, TEXCOORD_TOLERANCE))
        return "submodel texture coordinates";
    if (s.groupCounts != g.groupCounts || s.groupBytes != g.groupBytes || s.bones != g.bones)
        return "submodel groups";
    // Once the size matches, the 12-byte records below can be read without further range checks.
    if (s.locked.size() != 12 * g.locked.size()) return "submodel locked vertices";
    for (size_t i = 0; i < g.locked.size(); ++i) {
        const u8 *r = s.locked.data() + 12 * i;
        if (MdlGetU32(r) != g.locked[i].vertex || MdlGetU32(r + 4) != g.locked[i].key0 ||
            MdlGetU32(r + 8) != g.locked[i].key1)
            return "submodel locked vertices";
    }
    return "";
}

// The translation and scale floats were stored as they are and must match exactly, while rotations
// are compared after decoding.
std::string CompareNode(const MdlGenNode &g, const MdlNode &n) {
    if (memcmp(g.pivot, n.pivot, sizeof(g.pivot)) || g.flags != n.flags) return "node record";
    if (n.translation.times != g.translationTimes || n.translation.values != g.translations ||
        n.scale.times != g.scaleTimes || n.scale.values != g.scales)
        return "node translation or scale";
    // The word count is checked before the loop, which reads three words per key.
    if (n.rotation.times != g.rotationTimes || n.rotation.words.size() != 3 * g.rotationTimes.size())
        return "node rotation keys";
    for (size_t k = 0; k < g.rotationTimes.size(); ++k) {
        f32 q[4];
        MdlRotationWordsToQuat(&n.rotation.words[3 * k], q);
        if (!SameRotation(q, &g.rotations[4 * k])) return "node rotation " + std::to_string(k);
    }
    return "";
}

// Returns the first chunk with the id, or null. The pointer goes into the given vector and holds
// only as long as that isn't changed.
const MdlChunkRef *FindChunk(const std::vector<MdlChunkRef> &chunks, u32 id) {
    for (const MdlChunkRef &c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

} // namespace

// Codes and checks everything before it writes, so *file keeps its old content on failure. A chunk
// appears only if its flag is set or its list isn't empty.
bool MdlGenBuild(const MdlGenModel &m, MdlBytes *file, std::string *error) {
    // Lets callers pass null for the error while the code below can still write to it.
    std::string ignored;
    if (!error) error = &ignored;
    MdlGeometry geometry;
    MdlSkeleton skeleton;
    if (!CodeChunks(m, &geometry, &skeleton, error)) return false;
    if (m.type != MDL_RIFF_TYPE_MODEL && m.type != MDL_RIFF_TYPE_MODEL_UI) {
        *error = "type";
        return false;
    }
    std::vector<std::pair<u32, MdlBytes>> chunks;
    // The returned pointer is good only until the next add, as growing the vector moves its
    // elements. Hence each result is used up within its own statement.
    auto add = [&](u32 id) -> MdlBytes * {
        chunks.emplace_back(id, MdlBytes());
        return &chunks.back().second;
    };
    // The order of these lines is the order of the chunks in the file, and MdlGenCompare reports a
    // file whose chunks are ordered differently.
    if (m.hasGeometry) MdlWriteGeometry(geometry, false, add(MDL_CHUNK_GEOMETRY));
    if (m.hasSkeleton) MdlWriteSkeleton(skeleton, false, add(MDL_CHUNK_SKELETON));
    if (m.hasCollisionRecords) MdlWriteCollisionRecords(m.collisionRecords, add(MDL_CHUNK_COLLISION));
    if (!m.textureNames.empty()) *add(MDL_CHUNK_TEXTURE_NAMES) = Versioned(m.textureNames);
    if (!m.soundNames.empty()) *add(MDL_CHUNK_SOUND_NAMES) = Versioned(m.soundNames);
    if (!m.animFiles.empty()) *add(MDL_CHUNK_ANIM_FILES) = Versioned(m.animFiles);
    if (m.hasOpaque) MdlWriteOpaque(m.opaque, add(MDL_CHUNK_OPAQUE));
    if (!m.hulls.empty()) MdlWriteHulls(m.hulls, add(MDL_CHUNK_HULLS));
    if (!m.geometryNames2.empty()) *add(MDL_CHUNK_GEOMETRY_NAMES2) = Versioned(m.geometryNames2);
    if (!m.skeletonNames2.empty()) *add(MDL_CHUNK_SKELETON_NAMES2) = Versioned(m.skeletonNames2);
    if (m.hasUiImage) MdlWriteUiImage(m.uiImage, add(MDL_CHUNK_UI_IMAGE));
    if (m.hasUiImage2) MdlWriteUiImage(m.uiImage2, add(MDL_CHUNK_UI_IMAGE2));
    file->clear();
    MdlBuildChunkFile(m.type, chunks, file);
    return true;
}

// Checks the type, then geometry and skeleton part by part, and lastly the remaining chunks
// against a fresh build. The lossy parts are the reason for not simply comparing whole files.
std::string MdlGenCompare(const MdlGenModel &m, const u8 *file, u32 bytes) {
    u32 type;
    std::vector<MdlChunkRef> chunks;
    if (!MdlListChunks(file, bytes, &type, &chunks)) return Fail("chunk file");
    if (type != m.type) return Fail("type");
    MdlGeometry expectedGeometry;
    MdlSkeleton expectedSkeleton;
    std::string error;
    // Codes the description again; an invalid description gives its own error text here instead of
    // a difference.
    if (!CodeChunks(m, &expectedGeometry, &expectedSkeleton, &error)) return error;

    const MdlChunkRef *geometry = FindChunk(chunks, MDL_CHUNK_GEOMETRY);
    // The two negations turn pointer and flag into comparable truth values, so both a missing and
    // an unexpected chunk are reported.
    if (!geometry != !m.hasGeometry) return "geometry chunk";
    if (geometry) {
        MdlGeometry read;
        MdlWalkResult walk;
        if (!MdlReadGeometry(geometry->data, geometry->bytes, false, &read, &walk))
            return std::string("geometry walk: ") + MdlGeomPartName(walk.part);
        // The counts must agree before the loop uses one index for both lists.
        if (read.submodels.size() != m.submodels.size()) return "submodel count";
        for (size_t i = 0; i < m.submodels.size(); ++i) {
            const std::string d = CompareSubmodel(m.submodels[i], read.submodels[i]);
            if (!d.empty()) return d + " " + std::to_string(i);
        }
        // The submodels have been compared with tolerance, so they are taken out on both sides.
        // What remains is written by the same writer and must match byte for byte, which covers
        // the other lists without a comparison for each.
        read.submodels.clear();
        expectedGeometry.submodels.clear();
        MdlBytes a, b;
        MdlWriteGeometry(read, false, &a);
        MdlWriteGeometry(expectedGeometry, false, &b);
        if (a != b) return "geometry lists";
    }
    const MdlChunkRef *skeleton = FindChunk(chunks, MDL_CHUNK_SKELETON);
    if (!skeleton != !m.hasSkeleton) return "skeleton chunk";
    if (skeleton) {
        MdlSkeleton read;
        MdlWalkResult walk;
        if (!MdlReadSkeleton(skeleton->data, skeleton->bytes, false, &read, &walk))
            return std::string("skeleton walk: ") + MdlSkelPartName(walk.part);
        // Same scheme as for the geometry: nodes one by one, then the remaining lists as bytes.
        if (read.nodes.size() != m.nodes.size()) return "node count";
        for (size_t i = 0; i < m.nodes.size(); ++i) {
            const std::string d = CompareNode(m.nodes[i], read.nodes[i]);
            if (!d.empty()) return d + " of node " + std::to_string(i);
        }
        read.nodes.clear();
        expectedSkeleton.nodes.clear();
        MdlBytes a, b;
        MdlWriteSkeleton(read, false, &a);
        MdlWriteSkeleton(expectedSkeleton, false, &b);
        if (a != b) return "skeleton lists";
    }
    // The other chunks: built again from the description, they must equal the file's.
    MdlBytes rebuilt;
    if (!MdlGenBuild(m, &rebuilt, &error)) return error;
    std::vector<MdlChunkRef> expected;
    MdlListChunks(rebuilt.data(), (u32)rebuilt.size(), &type, &expected);
    if (expected.size() != chunks.size()) return "chunk count";
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].id != expected[i].id) return "chunk order";
        // Geometry and skeleton have been compared above, and their packed values need not be the
        // same bits.
        if (chunks[i].id == MDL_CHUNK_GEOMETRY || chunks[i].id == MDL_CHUNK_SKELETON) continue;
        if (chunks[i].bytes != expected[i].bytes || memcmp(chunks[i].data, expected[i].data, chunks[i].bytes))
            return "chunk " + std::to_string(chunks[i].id);
    }
    return "";
}

// ---- bloated streams ----------------------------------------------------------------------------------
namespace {

// The offset counts bytes, not floats.
f32 VertexFloat(const MdlBytes &vertices, size_t offset) {
    return MdlGetF32(vertices.data() + offset);
}

// A reduced list: whole triangles of distinct vertices the full list uses, fewer than 90% of its indices,
// every locked vertex still used.
std::string CheckDetailList(const std::vector<u16> &full, const std::vector<u16> &list, u32 count,
                            const std::vector<MdlGenSubmodel::Locked> &locked) {
    // The limit is strict: of 300 full indices, a list of 267 passes and one of 270 fails. The
    // second part refuses a count that isn't whole triangles.
    if (list.size() != count || count % 3 || !((f32)count < 0.9f * (f32)full.size()))
        return "detail list size";
    // One flag for each value a 16-bit index can take, so list entries need no range check.
    std::vector<bool> before(0x10000, false), after(0x10000, false);
    for (u16 i : full) before[i] = true;
    for (size_t t = 0; t < list.size(); t += 3) {
        // A triangle that names a vertex twice has no area and should have been removed by the
        // reduction.
        if (list[t] == list[t + 1] || list[t + 1] == list[t + 2] || list[t] == list[t + 2])
            return "detail list triangle";
        for (u32 k = 0; k < 3; ++k) {
            if (!before[list[t + k]]) return "detail list vertex";
            after[list[t + k]] = true;
        }
    }
    // A locked vertex that the full list didn't use can't be lost, so it isn't demanded.
    for (const MdlGenSubmodel::Locked &l : locked)
        if (before[l.vertex] && !after[l.vertex]) return "detail list lost a locked vertex";
    return "";
}

// Works out the vertex format the description calls for, then reads the interleaved vertices by
// the offsets of that format and compares field by field. The index lists come last.
std::string CompareBloatedSubmodel(const MdlGenSubmodel &g, const MdlBloatedSubmodel &b, bool forceGroup) {
    const u32 v = g.VertexCount();
    // The expanded form keeps the low 16 bits of the value, so 0x12345 is expected as 0x2345, and
    // a single bit of the flags.
    if (b.value != (u16)g.value || b.flags != ((g.flags & MDL_SUBMODEL_FLAG_BLOATED_BIT0) ? 1 : 0))
        return "bloated submodel head";
    if (b.indices0 != g.indices) return "bloated submodel indices";
    const bool second = g.flags & MDL_SUBMODEL_FLAG_SECOND_VECTORS,
               third = g.flags & MDL_SUBMODEL_FLAG_THIRD_VECTORS;
    u32 format, stride;
    // Format and stride come from the description, not from the stream, so a wrong format is found
    // before vertices are read with it.
    MdlFvfBuild(true, second, third, forceGroup, g.texSets, (u32)g.groupCounts.size(), &format, &stride);
    if (b.format != format || b.vertexCount != v || b.vertices.size() != (size_t)v * stride)
        return "bloated submodel vertex format";
    const u32 fvf = MdlFvfToGrFvf(format);
    // A field starts where the fields before it end, so its offset is the size of the format cut
    // down to those earlier bits.
    const u32 normalAt = GrFvfGetSize(fvf & (GR_FVF_POSITION | GR_FVF_GROUP));
    const u32 tangentAt = GrFvfGetSize(fvf & 0xF), bitangentAt = GrFvfGetSize(fvf & 0x1F);
    const u32 texAt = GrFvfGetSize(fvf & 0xFF);
    // Vertices are stored group by group. Counts {2, 3} give groups 0, 0, 1, 1, 1. The bound on at
    // stops counts that add up to more than v, and vertices left over stay in group 0.
    std::vector<u32> group(v, 0);
    for (size_t k = 0, at = 0; k < g.groupCounts.size(); ++k)
        for (u32 n = 0; n < g.groupCounts[k] && at < v; ++n) group[at++] = (u32)k;
    // Compares three floats at a byte offset with the vector of vertex i. As in Near, the negated
    // test makes a NaN fail.
    auto vector = [&](size_t base, const std::vector<f32> &expected, u32 i) {
        for (u32 k = 0; k < 3; ++k)
            if (!(std::fabs(VertexFloat(b.vertices, base + 4 * k) - expected[3 * i + k]) <= NORMAL_TOLERANCE))
                return false;
        return true;
    };
    for (u32 i = 0; i < v; ++i) {
        const size_t at = (size_t)i * stride;
        // Positions aren't packed at any stage, so they must be equal exactly.
        for (u32 k = 0; k < 3; ++k)
            if (VertexFloat(b.vertices, at + 4 * k) != g.positions[3 * i + k])
                return "bloated submodel position";
        // The group word follows the three position floats, and exists only if the format has that
        // field.
        if ((fvf & GR_FVF_GROUP) && MdlGetU32(b.vertices.data() + at + 12) != group[i])
            return "bloated submodel vertex group";
        if (!vector(at + normalAt, g.normals, i)) return "bloated submodel normal";
        if (second && !vector(at + tangentAt, g.secondVectors, i)) return "bloated submodel second vector";
        if (third && !vector(at + bitangentAt, g.thirdVectors, i)) return "bloated submodel third vector";
        for (u32 set = 0; set < g.texSets; ++set)
            for (u32 k = 0; k < 2; ++k) {
                // The stream keeps the sets of a vertex side by side, 8 bytes apiece, while the
                // description keeps whole sets in turn. With v = 100, the second coordinate of
                // vertex 5 in set 1 is g.uvs[211].
                const f32 uv = VertexFloat(b.vertices, at + texAt + 8 * set + 4 * k);
                if (!(std::fabs(uv - g.uvs[2 * ((size_t)set * v + i) + k]) <= TEXCOORD_TOLERANCE))
                    return "bloated submodel texture coordinates";
            }
    }
    // The description's elements are widened to 32-bit words here, so the lists are converted
    // before they are compared.
    if (b.groups != std::vector<u32>(g.groupBytes.begin(), g.groupBytes.end()) ||
        b.bones != std::vector<u32>(g.bones.begin(), g.bones.end()))
        return "bloated submodel groups or bones";
    if (b.locked.size() != 12 * g.locked.size()) return "bloated submodel locked vertices";
    // Compares the vertex number, which is the first word of the record.
    for (size_t i = 0; i < g.locked.size(); ++i)
        if (MdlGetU32(b.locked.data() + 12 * i) != g.locked[i].vertex)
            return "bloated submodel locked vertices";
    const u32 n0 = (u32)g.indices.size();
    // An equal count means there is no reduced list to examine. Otherwise indices1 must be a
    // proper reduction of the full list.
    if (b.indexCount1 != n0) {
        const std::string d = CheckDetailList(g.indices, b.indices1, b.indexCount1, g.locked);
        if (!d.empty()) return "first " + d;
    }
    // Skipped when the count equals the first list's. When it is examined, the reduction is
    // measured against the full list, not against the first one.
    if (b.indexCount2 != b.indexCount1) {
        const std::string d = CheckDetailList(g.indices, b.indices2, b.indexCount2, g.locked);
        if (!d.empty()) return "second " + d;
    }
    return "";
}

// The expansion may renumber unlocked vertices, so the index lists are walked side by side to
// learn the renumbering. Weights and per-vertex values are then looked up through it. Springs and
// the transition mesh have no counterpart in the description, so they are tested for consistency.
// A vertex is 3 + 2 * texSets floats: 7 with two sets.
std::string CompareBloatedCloth(const MdlCloth &c, const MdlCloth &b) {
    const u32 v = c.VertexCount(), lock = c.lockCount, stride = 3 + 2 * (u32)c.texSets;
    if (b.wordsA != c.wordsA || b.wordsB != c.wordsB || b.value != c.value || b.parameter != c.parameter ||
        b.clothByte != c.clothByte || b.bend != c.bend || b.texSets != c.texSets || b.lockCount != lock ||
        b.VertexCount() != v || b.indices.size() != c.indices.size() || b.records36 != c.records36)
        return "bloated cloth head";
    // The no-transition bit is left out of the first comparison. It must be set exactly when the
    // source has it or when all vertices are locked, so that nothing is free to move.
    if ((b.flags | MDL_CLOTH_FLAG_NO_TRANSITION) != (c.flags | MDL_CLOTH_FLAG_NO_TRANSITION) ||
        ((c.flags & MDL_CLOTH_FLAG_NO_TRANSITION) || v == lock) !=
            ((b.flags & MDL_CLOTH_FLAG_NO_TRANSITION) != 0))
        return "bloated cloth flags";
    // The vertices may be numbered anew: each index must name the same vertex data as before.
    std::vector<u32> moved(v, ~0u);
    // Locked vertices keep their numbers, so their mapping is fixed in advance; ~0u marks a vertex
    // not met yet.
    for (u32 i = 0; i < lock; ++i) moved[i] = i;
    for (size_t i = 0; i < c.indices.size(); ++i) {
        const u32 from = c.indices[i], to = b.indices[i];
        // A vertex must get the same new number wherever it occurs, and no index may cross between
        // the locked range at the front and the unlocked one.
        if ((moved[from] != ~0u && moved[from] != to) || (from < lock) != (to < lock))
            return "bloated cloth numbering";
        moved[from] = to;
        for (u32 k = 0; k < stride; ++k)
            if (b.vertices[(size_t)to * stride + k] != c.vertices[(size_t)from * stride + k])
                return "bloated cloth vertex";
    }
    // With this flag the values belong to vertices and move with them; without it they keep their
    // places. A vertex that no index names has no known new number and is compared in place.
    const bool all = c.flags & MDL_CLOTH_FLAG_ALL_VERTICES;
    if (b.perVertex.size() != c.perVertex.size()) return "bloated cloth per-vertex list";
    for (u32 i = 0; i < c.perVertex.size(); ++i)
        if (b.perVertex[all && moved[i] != ~0u ? moved[i] : i] != c.perVertex[i])
            return "bloated cloth per-vertex list";
    if (!c.weightRecords.empty()) {
        // The sparse records become one float per unlocked vertex, so a vertex is found at its new
        // number minus lock. A weight of 51 is expected as 51 / 255.
        if (b.weights.size() != v - lock) return "bloated cloth weights";
        for (const MdlCloth::Weight &w : c.weightRecords)
            if (moved[w.vertex] == ~0u || b.weights[moved[w.vertex] - lock] != (f32)w.weight / 255.0f)
                return "bloated cloth weights";
    } else if (!b.weights.empty()) {
        return "bloated cloth weights";
    }
    // Checks a list of springs: two vertex numbers per length, both below count, and not both
    // locked. The rest length must be the distance between the two ends. An empty list fails.
    auto springs = [&](const std::vector<u16> &pairs, const std::vector<f32> &lengths, u32 count) {
        if (pairs.size() != 2 * lengths.size() || lengths.empty()) return false;
        for (size_t i = 0; i < lengths.size(); ++i) {
            const u16 a = pairs[2 * i], z = pairs[2 * i + 1];
            if (a >= count || z >= count || (a < lock && z < lock)) return false;
            f32 d = 0;
            for (u32 k = 0; k < 3; ++k) {
                const f32 e = b.vertices[(size_t)a * stride + k] - b.vertices[(size_t)z * stride + k];
                d += e * e;
            }
            // The allowance grows with the length, from 1e-4 near zero to 1.1e-3 at length 10.
            if (std::fabs(std::sqrt(d) - lengths[i]) > 1e-4f * (1 + lengths[i])) return false;
        }
        return true;
    };
    if (!springs(b.springs, b.restLengths, v)) return "bloated cloth springs";
    // Without a transition mesh its arrays must be empty, and there is nothing more to check.
    if (b.flags & MDL_CLOTH_FLAG_NO_TRANSITION) {
        if (!b.transitionSprings.empty() || !b.transitionIndices.empty() || !b.barycentricWeights.empty())
            return "bloated cloth without transition mesh";
        return "";
    }
    // The mesh uses the first m vertices of the cloth, so its triangles and springs may name only
    // those.
    const u32 m = b.transitionVertexCount;
    if (!m || m > v || b.transitionIndices.empty() || b.transitionIndices.size() % 3)
        return "bloated cloth transition mesh";
    for (u16 i : b.transitionIndices)
        if (i >= m) return "bloated cloth transition mesh";
    if (!springs(b.transitionSprings, b.transitionRestLengths, m)) return "bloated cloth transition springs";
    // The v - m vertices outside the mesh have three weights and three mesh vertices apiece: v =
    // 100 and m = 40 need 180 of both.
    if (b.barycentricWeights.size() != 3 * (size_t)(v - m) ||
        b.barycentricIndices.size() != 3 * (size_t)(v - m))
        return "bloated cloth barycentrics";
    for (size_t i = 0; i < b.barycentricIndices.size(); ++i)
        if (b.barycentricIndices[i] >= m) return "bloated cloth barycentric vertex";
    // The three weights of a vertex must add up to one, or the point they describe would be
    // scaled.
    for (size_t i = 0; i < b.barycentricWeights.size(); i += 3)
        if (std::fabs(b.barycentricWeights[i] + b.barycentricWeights[i + 1] + b.barycentricWeights[i + 2] -
                      1) > 1e-3f)
            return "bloated cloth barycentric weights";
    return "";
}

// Like CompareNode, except that rotations are already expanded to four floats per key and need no
// decoding here.
std::string CompareBloatedNode(const MdlGenNode &g, const MdlNode &n) {
    if (memcmp(g.pivot, n.pivot, sizeof(g.pivot)) || g.flags != n.flags) return "bloated node record";
    if (n.translation.times != g.translationTimes || n.translation.values != g.translations ||
        n.scale.times != g.scaleTimes || n.scale.values != g.scales)
        return "bloated node translation or scale";
    if (n.rotation.times != g.rotationTimes || n.rotation.quats.size() != 4 * g.rotationTimes.size())
        return "bloated node rotation keys";
    for (size_t k = 0; k < g.rotationTimes.size(); ++k)
        if (!SameRotation(&n.rotation.quats[4 * k], &g.rotations[4 * k]))
            return "bloated node rotation " + std::to_string(k);
    return "";
}

// The sound events as the bloat resolves them against the sequences (ordered by id).
std::vector<MdlSoundEvent> ResolvedEvents(const MdlSkeleton &s) {
    // Replaces an event's sequence id and variant by an index into the sequences, drops events
    // without a match and sorts the rest.
    std::vector<MdlSoundEvent> out;
    for (const MdlSoundEvent &e : s.soundEvents) {
        // Finds the first sequence with the id and steps on by the variant. With ids 5, 7, 7, 9,
        // id 7 and variant 1 give index 2; variant 2 lands on id 9, which is no match.
        size_t at = 0;
        while (at < s.sequences.size() && s.sequences[at].id < e.sequenceId) ++at;
        at += e.variant;
        MdlSoundEvent r = e;
        // Id and variant are used up once the index is known, so they are cleared.
        r.sequenceId = r.variant = 0;
        if (at < s.sequences.size() && s.sequences[at].id == e.sequenceId) {
            r.sequenceIndex = (u32)at;
        } else if (e.sequenceId == MDL_SOUND_AMBIENT_SEQUENCE_ID) {
            // An ambient event belongs to no sequence, so its time has no meaning and is set to
            // zero.
            r.sequenceIndex = MDL_SOUND_NO_SEQUENCE;
            r.time = 0;
        } else {
            // An event that names no existing sequence or variant is left out of the result.
            continue;
        }
        out.push_back(r);
    }
    // By sequence, then by time, taken as signed: 0xFFFFFFFF sorts before 0. The sort is stable,
    // so events with equal keys keep the order of the description.
    std::stable_sort(out.begin(), out.end(), [](const MdlSoundEvent &a, const MdlSoundEvent &b) {
        return a.sequenceIndex != b.sequenceIndex ? a.sequenceIndex < b.sequenceIndex
                                                  : (i32)a.time < (i32)b.time;
    });
    return out;
}

// The order counts too. The value is compared as four raw bytes, so it must match bit for bit.
bool SameEvents(const std::vector<MdlSoundEvent> &a, const std::vector<MdlSoundEvent> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].time != b[i].time || a[i].sequenceIndex != b[i].sequenceIndex ||
            a[i].pathIndex != b[i].pathIndex || memcmp(&a[i].value, &b[i].value, 4) ||
            memcmp(a[i].words, b[i].words, sizeof(a[i].words)))
            return false;
    return true;
}

// A chunk that is present exactly when expected is not empty, holding expected.
std::string CompareChunk(const std::vector<MdlChunkRef> &chunks, u32 id, const MdlBytes &expected) {
    const MdlChunkRef *c = FindChunk(chunks, id);
    // An empty expectation stands for no chunk, so presence and content need no separate
    // arguments.
    if (!c != expected.empty()) return "chunk " + std::to_string(id) + (c ? " present" : " missing");
    if (c && (c->bytes != expected.size() || memcmp(c->data, expected.data(), c->bytes)))
        return "chunk " + std::to_string(id);
    return "";
}

} // namespace

// Checks the two streams made from one model: geometry, skeleton, names and opaque data in the
// first, collision data in the second. The scheme is that of MdlGenCompare, with the expanded
// readers and writers.
std::string MdlGenCompareBloated(const MdlGenModel &m, const u8 *modelStream, u32 modelBytes,
                                 const u8 *collisionStream, u32 collisionBytes) {
    u32 type, collisionType;
    std::vector<MdlChunkRef> chunks, collision;
    if (!MdlListChunks(modelStream, modelBytes, &type, &chunks) || type != m.type) return "model stream";
    // The collision stream has the plain model type, even when the model itself is of the UI type.
    if (!MdlListChunks(collisionStream, collisionBytes, &collisionType, &collision) ||
        collisionType != MDL_RIFF_TYPE_MODEL)
        return "collision stream";
    MdlGeometry expectedGeometry;
    MdlSkeleton expectedSkeleton;
    std::string error;
    if (!CodeChunks(m, &expectedGeometry, &expectedSkeleton, &error)) return error;

    const MdlChunkRef *geometry = FindChunk(chunks, MDL_CHUNK_BLOATED_GEOMETRY);
    if (!geometry != !m.hasGeometry) return "bloated geometry chunk";
    if (geometry) {
        MdlGeometry read;
        MdlWalkResult walk;
        if (!MdlReadGeometry(geometry->data, geometry->bytes, true, &read, &walk))
            return std::string("bloated geometry walk: ") + MdlGeomPartName(walk.part);
        if (read.bloatedSubmodels.size() != m.submodels.size() ||
            read.cloths.size() != m.geometry.cloths.size())
            return "bloated submodel or cloth count";
        // This section bit of the description asks for a vertex group in the format, so the
        // expected format has to take it into account.
        const bool forceGroup = m.geometry.header.sectionFlags & MDL_GEOM_SECTION_SUBMODEL_INPUT;
        for (size_t i = 0; i < m.submodels.size(); ++i) {
            const std::string d =
                CompareBloatedSubmodel(m.submodels[i], read.bloatedSubmodels[i], forceGroup);
            if (!d.empty()) return d + " " + std::to_string(i);
        }
        for (size_t i = 0; i < read.cloths.size(); ++i) {
            const std::string d = CompareBloatedCloth(m.geometry.cloths[i], read.cloths[i]);
            if (!d.empty()) return d + " " + std::to_string(i);
        }
        // Submodels and cloths have been compared above in their expanded forms. They are removed
        // on both sides, since the description holds them in the compact form.
        read.bloatedSubmodels.clear();
        read.cloths.clear();
        expectedGeometry.submodels.clear();
        expectedGeometry.cloths.clear();
        MdlBytes a, b;
        MdlWriteGeometry(read, true, &a);
        MdlWriteGeometry(expectedGeometry, true, &b);
        if (a != b) return "bloated geometry lists";
    }
    const MdlChunkRef *skeleton = FindChunk(chunks, MDL_CHUNK_BLOATED_SKELETON);
    if (!skeleton != !m.hasSkeleton) return "bloated skeleton chunk";
    if (skeleton) {
        MdlSkeleton read;
        MdlWalkResult walk;
        if (!MdlReadSkeleton(skeleton->data, skeleton->bytes, true, &read, &walk))
            return std::string("bloated skeleton walk: ") + MdlSkelPartName(walk.part);
        if (read.nodes.size() != m.nodes.size()) return "bloated node count";
        for (size_t i = 0; i < m.nodes.size(); ++i) {
            const std::string d = CompareBloatedNode(m.nodes[i], read.nodes[i]);
            if (!d.empty()) return d + " of node " + std::to_string(i);
        }
        // Events are compared after resolving, then removed with the nodes so that the byte
        // comparison below sees just the lists that expansion leaves alone.
        if (!SameEvents(read.soundEvents, ResolvedEvents(expectedSkeleton))) return "bloated sound events";
        read.nodes.clear();
        read.soundEvents.clear();
        expectedSkeleton.nodes.clear();
        expectedSkeleton.soundEvents.clear();
        MdlBytes a, b;
        MdlWriteSkeleton(read, true, &a);
        MdlWriteSkeleton(expectedSkeleton, true, &b);
        if (a != b) return "bloated skeleton lists";
    }
    // The description has no means to express joins, so this chunk must be absent.
    if (FindChunk(chunks, MDL_CHUNK_BLOATED_LINEAGE)) return "lineage of a model without joins";
    const std::pair<u32, const std::vector<std::u16string> *> lists[] = {
        {MDL_CHUNK_BLOATED_TEXTURE_NAMES, &m.textureNames},
        {MDL_CHUNK_BLOATED_SOUND_NAMES, &m.soundNames},
        {MDL_CHUNK_BLOATED_GEOMETRY_NAMES2, &m.geometryNames2},
        {MDL_CHUNK_BLOATED_SKELETON_NAMES2, &m.skeletonNames2}};
    // Names are expected in the unversioned form. An empty list leaves expected empty, and
    // CompareChunk then demands that the chunk is absent.
    for (const auto &[id, names] : lists) {
        MdlBytes expected;
        if (!names->empty()) MdlWriteStringList(*names, false, &expected);
        const std::string d = CompareChunk(chunks, id, expected);
        if (!d.empty()) return d;
    }
    // A buffer left empty means that its chunk must be missing, so parts the description lacks are
    // checked as well.
    MdlBytes opaque, records, hulls, cylinders, classFlags;
    if (m.hasOpaque) MdlWriteOpaque(m.opaque, &opaque);
    if (m.hasCollisionRecords) MdlWriteCollisionRecords(m.collisionRecords, &records);
    if (!m.hulls.empty()) MdlWriteHulls(m.hulls, &hulls);
    // The cylinders are described with the skeleton but expected in the collision stream.
    if (m.hasSkeleton && !m.skeleton.cylinders.empty()) MdlWriteCylinders(m.skeleton.cylinders, &cylinders);
    // Flags of an absent geometry or skeleton count as 0.
    MdlWriteClassFlags(m.hasGeometry ? m.geometry.header.classFlags : 0,
                       m.hasSkeleton ? m.skeleton.header.classFlags : 0, &classFlags);
    // Each row pairs an expected buffer with its stream and chunk id; the opaque chunk alone
    // belongs to the model stream.
    for (const auto &[list, id, bytes] :
         {std::tuple{&chunks, MDL_CHUNK_BLOATED_OPAQUE, &opaque},
          std::tuple{&collision, MDL_CHUNK_BLOATED_COLLISION, &records},
          std::tuple{&collision, MDL_CHUNK_BLOATED_HULLS, &hulls},
          std::tuple{&collision, MDL_CHUNK_BLOATED_CYLINDERS, &cylinders},
          std::tuple{&collision, MDL_CHUNK_BLOATED_CLASS_FLAGS, &classFlags}}) {
        const std::string d = CompareChunk(*list, id, *bytes);
        if (!d.empty()) return d;
    }
    return "";
}

// ---- meshes -------------------------------------------------------------------------------------------
MdlGenMesh MdlGenGrid(u32 cells, f32 side) {
    // A square in the plane z = 0, centred on the origin, with (cells + 1) squared vertices. cells
    // must be at least 1, as it divides, and at most 255, as the indices have 16 bits.
    MdlGenMesh m;
    const u32 row = cells + 1;
    for (u32 y = 0; y <= cells; ++y)
        for (u32 x = 0; x <= cells; ++x) {
            const f32 u = (f32)x / (f32)cells, v = (f32)y / (f32)cells;
            // With side 4, x and y run from -2 to 2 while u and v run from 0 to 1.
            m.positions.insert(m.positions.end(), {(u - 0.5f) * side, (v - 0.5f) * side, 0});
            m.normals.insert(m.normals.end(), {0, 0, -1});
            m.uvs.insert(m.uvs.end(), {u, v});
        }
    for (u32 y = 0; y < cells; ++y)
        for (u32 x = 0; x < cells; ++x) {
            // The corners of one cell, split along the diagonal from a to d. With two cells a
            // side, row is 3, and the cell at x = 1, y = 0 gives (1, 2, 5) and (1, 5, 4).
            const u16 a = (u16)(y * row + x), b = (u16)(a + 1), c = (u16)(a + row), d = (u16)(c + 1);
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    return m;
}

// One vertex at either pole and rings - 1 rings of segments + 1 vertices between them: 4 rings of
// 6 segments give 23 vertices and 36 triangles. rings must be at least 2, so that there is a ring
// to join the poles to, and the vertices must fit 16-bit indices.
MdlGenMesh MdlGenSphere(u32 rings, u32 segments, f32 radius) {
    MdlGenMesh m;
    const f32 pi = 3.14159265358979f;
    // theta runs down from the +z pole and phi around the axis. The unit direction serves as the
    // normal and, scaled, as the position.
    auto add = [&](f32 theta, f32 phi, f32 u, f32 v) {
        const f32 n[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
        m.positions.insert(m.positions.end(), {n[0] * radius, n[1] * radius, n[2] * radius});
        m.normals.insert(m.normals.end(), {n[0], n[1], n[2]});
        m.uvs.insert(m.uvs.end(), {u, v});
    };
    add(0, 0, 0.5f, 0);
    const u32 row = segments + 1; // the seam column is repeated at u = 1
    for (u32 r = 1; r < rings; ++r)
        for (u32 s = 0; s <= segments; ++s) {
            // The repeated column uses angle 0 rather than 2 pi, so both seam columns get
            // identical positions; rounding would otherwise leave a tiny gap.
            const u32 wrapped = s == segments ? 0 : s;
            add(pi * (f32)r / (f32)rings, 2 * pi * (f32)wrapped / (f32)segments, (f32)s / (f32)segments,
                (f32)r / (f32)rings);
        }
    add(pi, 0, 0.5f, 1);
    const u16 south = (u16)(m.VertexCount() - 1);
    // Ring r counts from 1, after the north pole at index 0. With 6 segments, at(2, 3) is 1 + 7 +
    // 3 = 11.
    auto at = [&](u32 r, u32 s) { return (u16)(1 + (r - 1) * row + s); };
    for (u32 s = 0; s < segments; ++s) m.indices.insert(m.indices.end(), {0, at(1, s + 1), at(1, s)});
    // Two triangles for each quad between neighbouring rings; with rings = 2 there are none and
    // the pole fans meet.
    for (u32 r = 1; r + 1 < rings; ++r)
        for (u32 s = 0; s < segments; ++s)
            m.indices.insert(m.indices.end(), {at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r, s),
                                               at(r + 1, s + 1), at(r + 1, s)});
    for (u32 s = 0; s < segments; ++s)
        m.indices.insert(m.indices.end(), {at(rings - 1, s), at(rings - 1, s + 1), south});
    return m;
}

// Each face has its own four vertices, 24 in all, because normals and texture coordinates differ
// between faces at a shared corner. lo must lie below hi on each axis for the normals to point
// outward.
MdlGenMesh MdlGenBox(const f32 lo[3], const f32 hi[3]) {
    MdlGenMesh m;
    // Per face: the axis of its normal, the side and two tangent axes.
    for (u32 axis = 0; axis < 3; ++axis)
        for (u32 side = 0; side < 2; ++side) {
            // The axes are taken in cyclic order, so a cross b points along the positive axis. For
            // axis 1, a is 2 and b is 0.
            const u32 a = (axis + 1) % 3, b = (axis + 2) % 3;
            // Taken before the corners are added, so it is the index of the face's first vertex.
            const u16 first = (u16)m.VertexCount();
            for (u32 corner = 0; corner < 4; ++corner) {
                // Goes around the face as (0, 0), (1, 0), (1, 1), (0, 1), which lets the indices
                // split it along the diagonal from corner 0 to corner 2.
                const u32 ca = corner == 1 || corner == 2, cb = corner >= 2;
                f32 p[3];
                p[axis] = side ? hi[axis] : lo[axis];
                p[a] = ca ? hi[a] : lo[a];
                p[b] = cb ? hi[b] : lo[b];
                f32 n[3] = {0, 0, 0};
                n[axis] = side ? 1.0f : -1.0f;
                m.positions.insert(m.positions.end(), p, p + 3);
                m.normals.insert(m.normals.end(), n, n + 3);
                m.uvs.insert(m.uvs.end(), {(f32)ca, (f32)cb});
            }
            // Outward winding: counter-clockwise seen from outside for the positive side.
            if (side)
                m.indices.insert(m.indices.end(), {first, (u16)(first + 1), (u16)(first + 2), first,
                                                   (u16)(first + 2), (u16)(first + 3)});
            else
                m.indices.insert(m.indices.end(), {first, (u16)(first + 2), (u16)(first + 1), first,
                                                   (u16)(first + 3), (u16)(first + 2)});
        }
    return m;
}

// Puts the whole mesh into a single vertex group with bone 0, and with one texture set. The group
// count has 16 bits, so the mesh may have at most 65535 vertices; a grid of 255 cells has one too
// many.
MdlGenSubmodel MdlGenSubmodelFromMesh(const MdlGenMesh &mesh, u32 material) {
    MdlGenSubmodel s;
    s.value = material;
    s.texSets = 1;
    s.positions = mesh.positions;
    s.normals = mesh.normals;
    s.uvs = mesh.uvs;
    s.indices = mesh.indices;
    s.groupCounts = {(u16)mesh.VertexCount()};
    s.groupBytes = {1};
    s.bones = {0};
    return s;
}
