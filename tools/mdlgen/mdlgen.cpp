#include "tools/mdlgen/mdlgen.h"

#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlformat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr f32 NORMAL_TOLERANCE = 0.02f;     // a packed normal's z is weakest near the equator
constexpr f32 TEXCOORD_TOLERANCE = 2.0e-5f; // 1/65535 steps
constexpr f32 QUAT_TOLERANCE = 5.0e-4f;     // 2 pi / 65535 per angle

std::string Fail(const std::string &what) {
    return what;
}

bool CodeSubmodel(const MdlGenSubmodel &g, MdlSubmodel *s, std::string *error) {
    const u32 v = g.VertexCount();
    auto bad = [&](const char *what) {
        *error = std::string("submodel: ") + what;
        return false;
    };
    if (g.positions.size() != 3 * (size_t)v || g.normals.size() != 3 * (size_t)v) return bad("normals");
    if (g.uvs.size() != 2 * (size_t)v * g.texSets) return bad("texture coordinates");
    if (((g.flags & MDL_SUBMODEL_FLAG_SECOND_VECTORS) != 0) != (g.secondVectors.size() == 3 * (size_t)v) ||
        ((g.flags & MDL_SUBMODEL_FLAG_THIRD_VECTORS) != 0) != (g.thirdVectors.size() == 3 * (size_t)v))
        return bad("vectors");
    *s = {};
    s->flags = g.flags;
    s->value = g.value;
    s->texSets = g.texSets;
    s->indices = g.indices;
    s->positions = g.positions;
    auto pack = [&](const std::vector<f32> &in, std::vector<u32> *out) {
        for (size_t i = 0; i + 2 < in.size(); i += 3)
            out->push_back(MdlPackNormal(in[i], in[i + 1], in[i + 2]));
    };
    pack(g.normals, &s->normals);
    pack(g.secondVectors, &s->secondVectors);
    pack(g.thirdVectors, &s->thirdVectors);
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
    for (const MdlGenSubmodel::Locked &l : g.locked) {
        u8 record[12];
        MdlPutU32(record, l.vertex);
        MdlPutU32(record + 4, l.key0);
        MdlPutU32(record + 8, l.key1);
        s->locked.insert(s->locked.end(), record, record + 12);
    }
    return true;
}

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
    for (size_t k = 0; k < g.rotationTimes.size(); ++k) {
        u16 words[3];
        MdlQuatToRotationWords(&g.rotations[4 * k], words);
        n->rotation.words.insert(n->rotation.words.end(), words, words + 3);
    }
    for (const std::vector<u32> *times : {&g.translationTimes, &g.rotationTimes, &g.scaleTimes})
        for (size_t k = 1; k < times->size(); ++k)
            if ((*times)[k] < (*times)[k - 1]) {
                *error = "node: key times decrease";
                return false;
            }
    return true;
}

MdlBytes Versioned(const std::vector<std::u16string> &names) {
    MdlBytes out;
    MdlWriteStringList(names, true, &out);
    return out;
}

// The description's geometry and skeleton chunks with their coded parts.
bool CodeChunks(const MdlGenModel &m, MdlGeometry *geometry, MdlSkeleton *skeleton, std::string *error) {
    *geometry = m.geometry;
    geometry->submodels.clear();
    for (const MdlGenSubmodel &g : m.submodels) {
        MdlSubmodel s;
        if (!CodeSubmodel(g, &s, error)) return false;
        geometry->submodels.push_back(std::move(s));
    }
    if (!m.submodels.empty()) geometry->header.sectionFlags |= MDL_GEOM_SECTION_SUBMODELS;
    *skeleton = m.skeleton;
    skeleton->nodes.clear();
    for (const MdlGenNode &g : m.nodes) {
        MdlNode n;
        if (!CodeNode(g, &n, error)) return false;
        skeleton->nodes.push_back(std::move(n));
    }
    if (!m.nodes.empty()) skeleton->header.sectionFlags |= MDL_SKEL_SECTION_NODES;
    return true;
}

// Unit quaternions equal up to sign.
bool SameRotation(const f32 *a, const f32 *b) {
    f32 plus = 0, minus = 0;
    for (u32 i = 0; i < 4; ++i) {
        plus = std::fmax(plus, std::fabs(a[i] - b[i]));
        minus = std::fmax(minus, std::fabs(a[i] + b[i]));
    }
    return std::fmin(plus, minus) <= QUAT_TOLERANCE;
}

bool Near(const std::vector<f32> &a, const std::vector<f32> &b, f32 tolerance) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
    return true;
}

std::vector<f32> Unpack(const std::vector<u32> &packed) {
    MdlBytes bytes(4 * packed.size());
    for (size_t i = 0; i < packed.size(); ++i) MdlPutU32(bytes.data() + 4 * i, packed[i]);
    std::vector<f32> out(3 * packed.size());
    MdlUnpackNormals((u32)packed.size(), bytes.data(), out.data());
    return out;
}

std::string CompareSubmodel(const MdlGenSubmodel &g, const MdlSubmodel &s) {
    if (s.flags != g.flags || s.value != g.value || s.texSets != g.texSets) return "submodel head";
    if (s.indices != g.indices || s.positions != g.positions) return "submodel indices or positions";
    if (!Near(Unpack(s.normals), g.normals, NORMAL_TOLERANCE)) return "submodel normals";
    if (!Near(Unpack(s.secondVectors), g.secondVectors, NORMAL_TOLERANCE) ||
        !Near(Unpack(s.thirdVectors), g.thirdVectors, NORMAL_TOLERANCE))
        return "submodel vectors";
    MdlBytes runs;
    for (const std::vector<u16> *v : {&s.uLengths, &s.vLengths})
        for (u16 x : *v) runs.insert(runs.end(), {(u8)x, (u8)(x >> 8)});
    for (const std::vector<i16> *v : {&s.uWhole, &s.vWhole})
        for (i16 x : *v) runs.insert(runs.end(), {(u8)x, (u8)((u16)x >> 8)});
    MdlBytes fractions;
    for (u16 x : s.fractions) fractions.insert(fractions.end(), {(u8)x, (u8)(x >> 8)});
    std::vector<f32> uvs(g.uvs.size());
    const u32 pairs = (u32)(uvs.size() / 2);
    if (fractions.size() != 4 * (size_t)pairs ||
        !MdlUnpackTexCoords(runs.data(), (u32)s.uLengths.size(), (u32)s.vLengths.size(), fractions.data(),
                            pairs, uvs.data()) ||
        !Near(uvs, g.uvs, TEXCOORD_TOLERANCE))
        return "submodel texture coordinates";
    if (s.groupCounts != g.groupCounts || s.groupBytes != g.groupBytes || s.bones != g.bones)
        return "submodel groups";
    if (s.locked.size() != 12 * g.locked.size()) return "submodel locked vertices";
    for (size_t i = 0; i < g.locked.size(); ++i) {
        const u8 *r = s.locked.data() + 12 * i;
        if (MdlGetU32(r) != g.locked[i].vertex || MdlGetU32(r + 4) != g.locked[i].key0 ||
            MdlGetU32(r + 8) != g.locked[i].key1)
            return "submodel locked vertices";
    }
    return "";
}

std::string CompareNode(const MdlGenNode &g, const MdlNode &n) {
    if (memcmp(g.pivot, n.pivot, sizeof(g.pivot)) || g.flags != n.flags) return "node record";
    if (n.translation.times != g.translationTimes || n.translation.values != g.translations ||
        n.scale.times != g.scaleTimes || n.scale.values != g.scales)
        return "node translation or scale";
    if (n.rotation.times != g.rotationTimes || n.rotation.words.size() != 3 * g.rotationTimes.size())
        return "node rotation keys";
    for (size_t k = 0; k < g.rotationTimes.size(); ++k) {
        f32 q[4];
        MdlRotationWordsToQuat(&n.rotation.words[3 * k], q);
        if (!SameRotation(q, &g.rotations[4 * k])) return "node rotation " + std::to_string(k);
    }
    return "";
}

const MdlChunkRef *FindChunk(const std::vector<MdlChunkRef> &chunks, u32 id) {
    for (const MdlChunkRef &c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

} // namespace

bool MdlGenBuild(const MdlGenModel &m, MdlBytes *file, std::string *error) {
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
    auto add = [&](u32 id) -> MdlBytes * {
        chunks.emplace_back(id, MdlBytes());
        return &chunks.back().second;
    };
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

std::string MdlGenCompare(const MdlGenModel &m, const u8 *file, u32 bytes) {
    u32 type;
    std::vector<MdlChunkRef> chunks;
    if (!MdlListChunks(file, bytes, &type, &chunks)) return Fail("chunk file");
    if (type != m.type) return Fail("type");
    MdlGeometry expectedGeometry;
    MdlSkeleton expectedSkeleton;
    std::string error;
    if (!CodeChunks(m, &expectedGeometry, &expectedSkeleton, &error)) return error;

    const MdlChunkRef *geometry = FindChunk(chunks, MDL_CHUNK_GEOMETRY);
    if (!geometry != !m.hasGeometry) return "geometry chunk";
    if (geometry) {
        MdlGeometry read;
        MdlWalkResult walk;
        if (!MdlReadGeometry(geometry->data, geometry->bytes, false, &read, &walk))
            return std::string("geometry walk: ") + MdlGeomPartName(walk.part);
        if (read.submodels.size() != m.submodels.size()) return "submodel count";
        for (size_t i = 0; i < m.submodels.size(); ++i) {
            const std::string d = CompareSubmodel(m.submodels[i], read.submodels[i]);
            if (!d.empty()) return d + " " + std::to_string(i);
        }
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
        if (chunks[i].id == MDL_CHUNK_GEOMETRY || chunks[i].id == MDL_CHUNK_SKELETON) continue;
        if (chunks[i].bytes != expected[i].bytes || memcmp(chunks[i].data, expected[i].data, chunks[i].bytes))
            return "chunk " + std::to_string(chunks[i].id);
    }
    return "";
}

// ---- meshes -------------------------------------------------------------------------------------------
MdlGenMesh MdlGenGrid(u32 cells, f32 side) {
    MdlGenMesh m;
    const u32 row = cells + 1;
    for (u32 y = 0; y <= cells; ++y)
        for (u32 x = 0; x <= cells; ++x) {
            const f32 u = (f32)x / (f32)cells, v = (f32)y / (f32)cells;
            m.positions.insert(m.positions.end(), {(u - 0.5f) * side, (v - 0.5f) * side, 0});
            m.normals.insert(m.normals.end(), {0, 0, -1});
            m.uvs.insert(m.uvs.end(), {u, v});
        }
    for (u32 y = 0; y < cells; ++y)
        for (u32 x = 0; x < cells; ++x) {
            const u16 a = (u16)(y * row + x), b = (u16)(a + 1), c = (u16)(a + row), d = (u16)(c + 1);
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    return m;
}

MdlGenMesh MdlGenSphere(u32 rings, u32 segments, f32 radius) {
    MdlGenMesh m;
    const f32 pi = 3.14159265358979f;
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
            const u32 wrapped = s == segments ? 0 : s;
            add(pi * (f32)r / (f32)rings, 2 * pi * (f32)wrapped / (f32)segments, (f32)s / (f32)segments,
                (f32)r / (f32)rings);
        }
    add(pi, 0, 0.5f, 1);
    const u16 south = (u16)(m.VertexCount() - 1);
    auto at = [&](u32 r, u32 s) { return (u16)(1 + (r - 1) * row + s); };
    for (u32 s = 0; s < segments; ++s) m.indices.insert(m.indices.end(), {0, at(1, s + 1), at(1, s)});
    for (u32 r = 1; r + 1 < rings; ++r)
        for (u32 s = 0; s < segments; ++s)
            m.indices.insert(m.indices.end(), {at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r, s),
                                               at(r + 1, s + 1), at(r + 1, s)});
    for (u32 s = 0; s < segments; ++s)
        m.indices.insert(m.indices.end(), {at(rings - 1, s), at(rings - 1, s + 1), south});
    return m;
}

MdlGenMesh MdlGenBox(const f32 lo[3], const f32 hi[3]) {
    MdlGenMesh m;
    // Per face: the axis of its normal, the side and two tangent axes.
    for (u32 axis = 0; axis < 3; ++axis)
        for (u32 side = 0; side < 2; ++side) {
            const u32 a = (axis + 1) % 3, b = (axis + 2) % 3;
            const u16 first = (u16)m.VertexCount();
            for (u32 corner = 0; corner < 4; ++corner) {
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
