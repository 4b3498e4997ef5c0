// The debug views of an instance: the material view (normal, mip-level colours, complexity colour) and the
// effect model, a second graphics model drawn with the instance that shows its collision hulls, path data,
// vertex normals, bone counts, bounding cylinders, markers or a reference pole. The geosets a view builds
// from the geometry are kept with the geometry (MdlDebugGeosets) and released with it.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grvec.h"
#include "engine/model/mdlbuild.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdltex.h"
#include "engine/model/model.h"

#include <cmath>

namespace {

// One bit per kind of geoset, kept in the geometry's tried word. Most loaders set their bit before
// opening the file, so a missing file or empty data is not tried again for each instance.
constexpr u32 TRIED_HULLS = 0x1, TRIED_WALLS = 0x2, TRIED_FLAT = 0x4, TRIED_NORMALS = 0x8, TRIED_BONES = 0x10;
// The square a hull's plane starts as, half its side.
constexpr f32 HULL_EXTENT = 100000;
// Half the thickness of a clipping plane: points within this distance count as lying on it, which
// keeps rounding from making tiny extra edges.
constexpr f32 CLIP_EPSILON = 1e-8f;
// The hull vertex: position, normal and two zero floats.
constexpr u32 HULL_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;
// Must describe BoneVertex byte for byte: position 12, group 4, colour 4, together 20 bytes.
constexpr u32 BONE_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE;
constexpr u32 CYLINDER_RINGS = 30;
// The effect model's debug tag: the model file's archive id with these high bits.
constexpr u32 EFFECT_MODEL_TAG = 0xD0000000;
constexpr u32 MODEL_FLAG_EFFECT_MODEL_MADE = 0x4000000;

// A zero vector comes back unchanged instead of being divided by zero, so the result is not of
// unit length in every case.
GrVec3 Normalized(const GrVec3 &v) {
    const f32 length = std::sqrt(GrVec3Dot(v, v));
    return length > 0 ? v / length : v;
}

// The array is handed to GrGeosetCreate as raw vertices, so the order and the 32 bytes per vertex
// must stay in step with HULL_FVF.
struct HullVertex {
    GrVec3 position, normal;
    f32 u, v;
};

// Initializes the model textures on first use, so a debug view can ask for a built-in material at
// any time.
MdlTexBuiltins Builtins() {
    if (!ModelTexIsInitialized()) ModelTexInitialize();
    return ModelTexGetBuiltins();
}

// Leaves the top byte zero for the caller's alpha; each part must fit in a byte or it spills into
// its neighbour.
u32 Rgb(u32 r, u32 g, u32 b) {
    return r << 16 | g << 8 | b;
}

// The colour of a hull by its flags.
u32 HullColor(u32 flags) {
    // Hulls without flags are opaque black, the others translucent. The order of the tests
    // matters: 0x1 wins over everything, and the exact 0xC must come before the test for 0x4.
    // Flags 0xC give 0x60CF6060, 0x5 gives 0x6000FF00, and flags with none of the low four bits
    // stay black.
    u32 color = flags ? 0x60000000 : 0xFF000000;
    if (flags & 0x1)
        color |= Rgb(0, 0xFF, 0);
    else if (flags & 0x2)
        color |= Rgb(0, 0, 0xFF);
    else if (flags == 0xC)
        color |= Rgb(0xCF, 0x60, 0x60);
    else if (flags & 0x4)
        color |= Rgb(0xFF, 0xFF, 0);
    else if (flags & 0x8)
        color |= Rgb(0, 0xFF, 0xFF);
    return color;
}

// The caller closes the handle; a null result means there is no collision file to read.
HFile OpenCollision(const CModel *m) {
    return ModelOpenCollisionFile(m->m_skel->FileName(), nullptr);
}

// Builds one geoset and one colour per hull, once per geometry. An entry can stay null when its
// planes make no hull, and Parts::Add skips it.
void ModelLoadCollisionHulls(CModel *m) {
    MdlDebugGeosets &d = m->m_geom->m_contents.debug;
    if (d.tried & TRIED_HULLS) return;
    d.tried |= TRIED_HULLS;
    HFile file = OpenCollision(m);
    if (!file) return;
    TArray<u8> flags{8};
    TArray<u32> counts{8};
    TArray<GrPlane> planes{32};
    ModelReadSightPlanes(file, &flags, &counts, &planes);
    HandleClose(file);
    if (!flags.Count()) return;
    d.m_collisionHulls.count = flags.Count();
    d.m_collisionHulls.geosets = (HGrGeoset *)ALLOCZERO(sizeof(HGrGeoset) * d.m_collisionHulls.count);
    d.m_collisionHulls.colors = (u32 *)ALLOCZERO(sizeof(u32) * d.m_collisionHulls.count);
    // The planes of all hulls lie in one array, cut up by the counts: with counts 6 and 5, hull 0
    // takes planes 0 to 5 and hull 1 planes 6 to 10.
    u32 first = 0;
    for (u32 h = 0; h < d.m_collisionHulls.count; ++h) {
        d.m_collisionHulls.geosets[h] = ModelHullGeosetCreate(planes.Ptr() + first, counts[h]);
        d.m_collisionHulls.colors[h] = HullColor(flags[h]);
        first += counts[h];
    }
}

// The path records of the collision data: byte 1 flags, byte 2 kind, x, y, z at bytes 4, 8 and 12.
struct PathRecord {
    u32 flags, kind;
    GrVec3 p;
};
constexpr u32 PATH_POINT = 0x1;
constexpr u32 MODEL_FLAG_COLLISION_END = 0x2;

// False for a missing file and also for data without records, so after true the list has at least
// one entry, as WalkPath requires.
bool ReadPathRecords(CModel *m, TArray<PathRecord> *out) {
    HFile file = OpenCollision(m);
    if (!file) return false;
    TArray<ModelCollisionRecord> records{16};
    ModelReadCollisionInfo(file, nullptr, nullptr, &records, nullptr);
    HandleClose(file);
    for (u32 i = 0; i < records.Count(); ++i) {
        const u8 *r = records[i].bytes;
        PathRecord p;
        p.flags = r[1];
        p.kind = r[2];
        memcpy(&p.p, r + 4, sizeof p.p);
        out->Add(p);
    }
    return out->Count() != 0;
}

// Geosets under construction: position-only vertices and their triangles.
struct Mesh {
    TArray<GrVec3> vertices{16};
    TArray<u16> indices{24};
    // The values in tri pick among the four corners, a as 0 to e as 3, and are shifted by the
    // vertices already present. The order of the corners must therefore suit the index pattern
    // passed with them.
    void Quad(const GrVec3 &a, const GrVec3 &b, const GrVec3 &c, const GrVec3 &e, const u16 (&tri)[6]) {
        const u16 base = (u16)vertices.Count();
        for (const GrVec3 *v : {&a, &b, &c, &e}) vertices.Add(*v);
        for (u16 k : tri) indices.Add((u16)(base + k));
    }
    HGrGeoset Create() const {
        // A null geoset stands for nothing to show and is skipped when the parts are collected.
        if (!vertices.Count()) return nullptr;
        return GrGeosetCreate(vertices.Count(), GR_FVF_POSITION, vertices.Ptr(), indices.Count(),
                              indices.Ptr(), 0);
    }
};

// Walks the records: a point advances one record; any other record starts a segment to the next, which
// advances two records when the next one ends its chain. A chain left open ends the walk (logged).
template <typename Point, typename Segment>
void WalkPath(const CModel *m, const TArray<PathRecord> &records, Point point, Segment segment) {
    // The list must not be empty: a count of 0 would wrap last to the largest u32 and the loop
    // would read past the array.
    const u32 last = records.Count() - 1;
    for (u32 i = 0; i <= last;) {
        const PathRecord &r = records[i];
        if (r.flags & PATH_POINT) {
            point(r);
            ++i;
            continue;
        }
        // A segment needs a record after it, and a record that ends a chain cannot start one.
        // Stopping here keeps records[i + 1] within the list.
        if (i == last || (r.flags & MODEL_FLAG_COLLISION_END)) {
            LogPrintf(2, u"Model: a path chain of model file '%s' is not ended at record %u",
                      m->m_skel->FileName(), i);
            return;
        }
        const PathRecord &next = records[i + 1];
        segment(r, next);
        // For A, B, C(end), D, E(end) the segments are AB, BC and DE: after BC the walk jumps over
        // C, so no segment joins C to D.
        i += (next.flags & MODEL_FLAG_COLLISION_END) ? 2 : 1;
    }
}

// Draws each path segment as an upright quad. Kind 0 spans z - 100 to z + 100 in the first mesh,
// other kinds z - 25 to z in the second; up is -z, so the latter stand on the path.
void ModelLoadPathWallGeosets(CModel *m) {
    MdlDebugGeosets &d = m->m_geom->m_contents.debug;
    if (d.tried & TRIED_WALLS) return;
    d.tried |= TRIED_WALLS;
    TArray<PathRecord> records{16};
    if (!ReadPathRecords(m, &records)) return;
    Mesh meshes[2];
    static const u16 tri[6] = {0, 1, 2, 0, 2, 3};
    WalkPath(
        m, records, [](const PathRecord &) {},
        [&](const PathRecord &a, const PathRecord &b) {
            const bool wide = a.kind == 0;
            const f32 low = wide ? 100.0f : 25.0f, high = wide ? 100.0f : 0.0f;
            meshes[wide ? 0 : 1].Quad({a.p.x, a.p.y, a.p.z - low}, {a.p.x, a.p.y, a.p.z + high},
                                      {b.p.x, b.p.y, b.p.z + high}, {b.p.x, b.p.y, b.p.z - low}, tri);
        });
    for (u32 k = 0; k < 2; ++k) d.m_pathGeosets[k] = meshes[k].Create();
}

// Draws the same records lying flat: kind 0 segments as strips in mesh 0, other segments in mesh 1
// and single points as squares of side 40 in mesh 2.
void ModelLoadPathFlatGeosets(CModel *m) {
    MdlDebugGeosets &d = m->m_geom->m_contents.debug;
    if (d.tried & TRIED_FLAT) return;
    d.tried |= TRIED_FLAT;
    TArray<PathRecord> records{16};
    if (!ReadPathRecords(m, &records)) return;
    Mesh meshes[3];
    // The square's corners go round its edge, so it splits along 0-2. The strip's corners come in
    // pairs, two at each end of the segment, so its triangles share the edge 1-2.
    static const u16 square[6] = {0, 1, 2, 0, 2, 3}, strip[6] = {0, 1, 2, 1, 2, 3};
    WalkPath(
        m, records,
        [&](const PathRecord &r) {
            const f32 x = r.p.x, y = r.p.y, z = r.p.z;
            meshes[2].Quad({x - 20, y - 20, z}, {x + 20, y - 20, z}, {x + 20, y + 20, z}, {x - 20, y + 20, z},
                           square);
        },
        [&](const PathRecord &a, const PathRecord &b) {
            const bool wide = a.kind == 0;
            // Height is left out so that the strip's width stays horizontal. A segment straight up
            // or down gets a zero direction and its strip collapses to no width.
            const GrVec3 dir = Normalized({b.p.x - a.p.x, b.p.y - a.p.y, 0});
            const f32 s = wide ? 10.0f : 5.0f;
            // Turns the direction by a quarter to get the sideways offset: direction (1, 0) with s
            // = 10 gives (0, 10), a strip 20 units wide.
            const f32 sx = -dir.y * s, sy = dir.x * s;
            meshes[wide ? 0 : 1].Quad({a.p.x - sx, a.p.y - sy, a.p.z}, {a.p.x + sx, a.p.y + sy, a.p.z},
                                      {b.p.x - sx, b.p.y - sy, b.p.z}, {b.p.x + sx, b.p.y + sy, b.p.z},
                                      strip);
        });
    for (u32 k = 0; k < 3; ++k) d.m_pathFlatGeosets[k] = meshes[k].Create();
}

// Adds up the sizes of the present fields below the wanted bit. Position, group and normal put the
// normal at 16; without the group it is at 12. The caller must check that the field itself is
// present, as the offset is computed either way.
const GrVec3 *VectorAt(const u8 *vertex, u32 fvf, u32 field) {
    // Fields lie in increasing bit order: position 12, group 4, normal 12, diffuse 4, tangent 12, ...
    static const u32 sizes[6] = {12, 4, 12, 4, 12, 12};
    u32 offset = 0;
    for (u32 bit = 0; bit < 6 && (1u << bit) < field; ++bit)
        if (fvf & (1u << bit)) offset += sizes[bit];
    return (const GrVec3 *)(vertex + offset);
}

// The normal lines of a geoset: per vertex and direction it carries, the vertex and a copy moved 4 units
// along the direction, drawn as the triangle (start, end, end); the format and groups stay the geoset's.
HGrGeoset NormalLines(HGrGeoset source) {
    const CIGrGeosetData *g = IGrGeosetGetObject(source)->m_data;
    const u32 fvf = g->m_vertexFvf;
    if (!(fvf & GR_FVF_POSITION)) return nullptr;
    // The first direction is counted even when the format has no normal; it is then drawn as (0,
    // 0, -1).
    const u32 dirs = 1 + ((fvf & GR_FVF_TANGENT) ? 1 : 0) + ((fvf & GR_FVF_BITANGENT) ? 1 : 0);
    // Each direction needs two vertices, so 100 vertices with tangent and bitangent give 100 * 3 *
    // 2 = 600. A geoset over the limit gets no lines at all rather than a part of them.
    const u32 count = g->m_vertexCount * dirs * 2;
    if (!count || count > GR_GEOSET_MAX_VERTICES) return nullptr;
    const u32 stride = g->m_stride;
    TArray<u8> vertices{256};
    vertices.SetCount(count * stride);
    TArray<u16> indices{256};
    u32 out = 0;
    for (u32 v = 0; v < g->m_vertexCount; ++v) {
        const u8 *src = g->m_vertex.Ptr() + v * stride;
        for (u32 k = 0; k < dirs; ++k) {
            GrVec3 dir = {0, 0, -1};
            if (k == 0 && (fvf & GR_FVF_NORMAL)) dir = *VectorAt(src, fvf, GR_FVF_NORMAL);
            // Slot 1 holds the tangent, or the bitangent when there is no tangent. Slot 2 is
            // reached just when the format has both.
            if (k == 1) dir = *VectorAt(src, fvf, (fvf & GR_FVF_TANGENT) ? GR_FVF_TANGENT : GR_FVF_BITANGENT);
            if (k == 2) dir = *VectorAt(src, fvf, GR_FVF_BITANGENT);
            u8 *start = vertices.Ptr() + out * stride;
            // Both ends start as the full source vertex, so they share its group and move with the
            // same transforms; afterwards just the end's position, the first field, is changed.
            memcpy(start, src, stride);
            memcpy(start + stride, src, stride);
            GrVec3 *end = (GrVec3 *)(start + stride);
            *end = *end + dir * 4.0f;
            indices.Add((u16)out);
            indices.Add((u16)(out + 1));
            indices.Add((u16)(out + 1));
            out += 2;
        }
    }
    const u32 *groupTransforms = g->m_groupTransformCount.Ptr();
    return GrGeosetCreateGrouped(count, fvf, vertices.Ptr(), indices.Count(), indices.Ptr(), g->m_groupCount,
                                 groupTransforms, g->m_transformIndex.Count(), g->m_transformIndex.Ptr(), 0);
}

// The bone counts of a geoset: each vertex coloured by the transforms of its group (1 white, 2 red, 3 green,
// 4 blue), with the geoset's indices and groups.
HGrGeoset BoneCounts(HGrGeoset source) {
    const CIGrGeosetData *g = IGrGeosetGetObject(source)->m_data;
    const u32 fvf = g->m_vertexFvf;
    if (!(fvf & GR_FVF_POSITION) || !g->m_vertexCount) return nullptr;
    // Entry 0 doubles as the fallback: a count of 0 or above 4 is shown white like a count of 1.
    static const u32 colors[5] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    struct BoneVertex {
        GrVec3 position;
        u32 group, color;
    };
    TArray<BoneVertex> vertices{256};
    vertices.SetCount(g->m_vertexCount);
    for (u32 v = 0; v < g->m_vertexCount; ++v) {
        const u8 *src = g->m_vertex.Ptr() + v * g->m_stride;
        BoneVertex &out = vertices[v];
        memcpy(&out.position, src, sizeof out.position);
        out.group = 0;
        if (fvf & GR_FVF_GROUP) memcpy(&out.group, src + 12, 4);
        // The group number is the low byte of the word. A vertex without a group, or with a number
        // outside the table, is handled without reading past the table: format without groups
        // means group 0, and a number too high counts as one bone.
        const u32 group = out.group & 0xFF;
        const u32 bones = group < g->m_groupTransformCount.Count() ? g->m_groupTransformCount[group] : 1;
        out.color = colors[bones < 5 ? bones : 0];
    }
    return GrGeosetCreateGrouped(g->m_vertexCount, BONE_FVF, vertices.Ptr(), g->m_index.Count(),
                                 g->m_index.Ptr(), g->m_groupCount, g->m_groupTransformCount.Ptr(),
                                 g->m_transformIndex.Count(), g->m_transformIndex.Ptr(), 0);
}

// Makes an array parallel to the submodels, with null where no geoset could be built. Unlike the
// file loaders it leaves the tried bit clear while the geometry has no submodel geosets, so a
// later call can still succeed.
void LoadSubmodelLines(CModel *m, bool bones) {
    MdlGeomContents &c = m->m_geom->m_contents;
    MdlDebugGeosets &d = c.debug;
    const u32 bit = bones ? TRIED_BONES : TRIED_NORMALS;
    if ((d.tried & bit) || !c.submodels.count || !c.submodelGeosets) return;
    d.tried |= bit;
    HGrGeoset *out = (HGrGeoset *)ALLOCZERO(sizeof(HGrGeoset) * c.submodels.count);
    for (u32 i = 0; i < c.submodels.count; ++i) {
        // The table holds three geosets per submodel, and the first of each three is used:
        // submodel 2 is at index 6.
        HGrGeoset g = c.submodelGeosets[3 * i];
        if (g) out[i] = bones ? BoneCounts(g) : NormalLines(g);
    }
    (bones ? d.m_boneCountGeosets : d.m_normalGeosets) = out;
}

// The parts of an effect model before it is made.
struct Parts {
    TArray<const void *> geosets{16};
    TArray<HGrMaterial> materials{16};
    TArray<u32> colors{16};
    bool useColors = false;
    // A null geoset is left out of all three arrays, which keeps them the same length and
    // index-aligned. The handles are borrowed; whoever made them closes them.
    void Add(const void *geoset, HGrMaterial material, u32 color = 0xFFFFFFFF) {
        if (!geoset) return;
        geosets.Add(geoset);
        materials.Add(material);
        colors.Add(color);
    }
    HGrModel Create() const {
        ASSERTMSG(geosets.Count() == materials.Count(), "geosets.Count()==materials.Count()");
        ASSERTMSG(geosets.Count() == colors.Count(), "geosets.Count()==colors.Count()");
        if (!geosets.Count()) return nullptr;
        // Colours reach the model just when useColors is set; otherwise the ones collected are
        // ignored.
        return GrModelCreate(geosets.Count(), geosets.Ptr(), materials.Ptr(), nullptr,
                             useColors ? colors.Ptr() : nullptr);
    }
};

void AddHulls(CModel *m, Parts *parts) {
    ModelLoadCollisionHulls(m);
    const MdlDebugGeosets &d = m->m_geom->m_contents.debug;
    const HGrMaterial white = Builtins().mtlWhiteView;
    for (u32 h = 0; h < d.m_collisionHulls.count; ++h)
        parts->Add(d.m_collisionHulls.geosets[h], white, d.m_collisionHulls.colors[h]);
    // This switches colours on for the whole model. Parts added earlier, such as the collision
    // geosets of type 3, then use the default 0xFFFFFFFF.
    parts->useColors = true;
}

void AddCollision(CModel *m, Parts *parts) {
    const MdlGeomContents &c = m->m_geom->m_contents;
    const MdlTexBuiltins b = Builtins();
    for (u32 i = 0; i < c.collisionCount; ++i) parts->Add(c.collisionGeosets[i], b.mtlBlue60);
    ModelLoadPathWallGeosets(m);
    parts->Add(c.debug.m_pathGeosets[0], b.mtlRed60);
    parts->Add(c.debug.m_pathGeosets[1], b.mtlGreen60);
}

// The instance again with its submodels shown by the line geosets; its effects with their own materials.
void AddInstanceLines(CModel *m, bool bones, Parts *parts) {
    // The parts take their materials from the opaque set, so an instance that is not built or has
    // no set adds nothing.
    if (!(m->m_flags & MODEL_FLAG_BUILT) || !m->m_iOpaqueMtls) return;
    LoadSubmodelLines(m, bones);
    const MdlGeomContents &c = m->m_geom->m_contents;
    const HGrGeoset *lines = bones ? c.debug.m_boneCountGeosets : c.debug.m_normalGeosets;
    const HGrMaterial lineMaterial = bones ? Builtins().mtlMissing : Builtins().mtlLines;
    TArray<u32> indices{16};
    MdlComponentMaterials(m, &indices);
    const CModelMtls *set = m->m_iOpaqueMtls;
    // An index beyond the set gets the missing-material built-in instead of reading past the
    // array.
    auto material = [&](u32 component) {
        const u32 index = indices[component];
        return index < set->m_count ? set->m_mtls[index].mtl : Builtins().mtlMissing;
    };
    // One counter runs through submodels, clouds, cloths, lightnings and streaks, because indices
    // has one entry per component in this order. A new kind of part must take the same place in
    // both.
    u32 component = 0;
    for (u32 i = 0; i < m->SubmodelCount(); ++i, ++component) {
        // A submodel whose lines could not be built is shown as itself with its normal material.
        if (lines && lines[i])
            parts->Add(lines[i], lineMaterial);
        else
            parts->Add(c.submodelGeosets[3 * i], material(component));
    }
    for (u32 i = 0; i < m->m_clouds.Count(); ++i, ++component)
        parts->Add(m->m_clouds[i], material(component));
    for (u32 i = 0; i < m->m_iCloths.Count(); ++i, ++component)
        parts->Add(m->m_iCloths[i], material(component));
    for (u32 i = 0; i < m->m_lightnings.Count(); ++i, ++component)
        parts->Add(m->m_lightnings[i], material(component));
    for (u32 i = 0; i < m->m_streaks.Count(); ++i, ++component)
        parts->Add(m->m_streaks[i], material(component));
}

// The cylinder's model from height 0 or -top to -top, 0 or -bottom (the world's up is -z), its transform 0
// the identity.
HGrModel ModelCreateCylinderModel(const MdlBoundCylinder &cylinder) {
    // Heights change sign because up is -z. Top 80 with bottom 20 gives -80 to -20, top 80 with
    // bottom 0 or less gives -80 to 0, and top -80 gives 0 to 80, so the lower limit is never
    // above the upper one unless bottom exceeds top.
    GrVec2 range;
    if (cylinder.top < 0)
        range = {0, -cylinder.top};
    else if (cylinder.bottom <= 0)
        range = {-cylinder.top, 0};
    else
        range = {-cylinder.top, -cylinder.bottom};
    HGrMaterial material = GrMaterialCreateSolidColor(0x80808080);
    HGrModel model = GrModelCreateCylinder({0, 0, 0}, cylinder.radius, range, CYLINDER_RINGS, material);
    HandleClose(material);
    ASSERTMSG(model, "m_grEffectModel");
    // GrModelSetTransform takes no matrix, so the identity is put on the world stack around the
    // call; the pop gives the caller its own world transform back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

// A translucent yellow cylinder of radius 100 around the origin, 10000 units long, so it can be
// seen from far off.
HGrModel PoleModel() {
    HGrMaterial material = GrMaterialCreateSolidColorFlags(0xA8FFFF00, 0x100, 0);
    HGrModel model = GrModelCreateCylinder({0, 0, 0}, 100, {-5000, 5000}, CYLINDER_RINGS, material);
    HandleClose(material);
    return model;
}

// The markers of the skeleton (its sound events: a count, the ids, then 18-byte records with the range at
// byte 8 and the position at bytes 12, 14 and 16): a box at each and a cylinder of its range below it.
HGrModel ModelCreateMarkerModel(const CModelSkel *skel) {
    const MdlSkelContents &s = skel->m_contents;
    if (!s.soundEventCount) return nullptr;
    HGrMaterial boxMaterial = GrMaterialCreateSolidColorFlags(0xA80000FF, 0x180, 0);
    HGrMaterial rangeMaterial = GrMaterialCreateSolidColorFlags(0x7F00FF00, 0x140, 0);
    // soundBlock starts at the ids, 4 bytes each: with 3 events the records begin at byte 12.
    const u8 *events = s.soundBlock + 4 * s.soundEventCount;
    TArray<HGrGeoset> made{16};
    Parts parts;
    for (u32 i = 0; i < s.soundEventCount; ++i) {
        const u8 *e = events + MDL_RESOLVED_SOUND_EVENT_BYTES * i;
        // The coordinates are signed 16-bit numbers. Without the step through i16, 0xFFFF would
        // become 65535 instead of -1.
        const GrVec3 p = {(f32)(i16)MdlGetU16(e + 12), (f32)(i16)MdlGetU16(e + 14),
                          (f32)(i16)MdlGetU16(e + 16)};
        f32 range = MdlGetF32(e + 8);
        // A stored range of 0 means none was given, and a cylinder of radius 0 would not show, so
        // 1080 is used.
        if (range == 0) range = 1080;
        HGrGeoset box = GrGeosetCreateBox({p.x - 5, p.y - 5, p.z - 5}, {p.x + 5, p.y + 5, p.z + 5});
        // The centre's z is 0 because the height range already contains p.z; giving it in both
        // would count it twice.
        HGrGeoset cylinder = GrGeosetCreateCylinder({p.x, p.y, 0}, range, {p.z - 50, p.z}, CYLINDER_RINGS);
        parts.Add(box, boxMaterial);
        parts.Add(cylinder, rangeMaterial);
        for (HGrGeoset g : {box, cylinder})
            if (g) made.Add(g);
    }
    HGrModel model = parts.Create();
    // The handles made in the loop belong to this function, as Parts does not close them. They
    // must stay open until Create has run.
    for (u32 i = 0; i < made.Count(); ++i) HandleClose(made[i]);
    HandleClose(boxMaterial);
    HandleClose(rangeMaterial);
    return model;
}

} // namespace

// The scale runs white at 0, green at 5, yellow at 10 and red at 15 and above, in steps of 51 per
// count: 3 gives 0xFF66FF66, 7 gives 0xFF66FF00 and 12 gives 0xFFFF9900.
u32 MdlComplexityColor(u32 n) {
    if (n > 15) n = 15;
    if (n <= 5) {
        const u32 c = (u32)(255.0f - 51.0f * (f32)n);
        return 0xFF000000 | c << 16 | 0xFF00 | c;
    }
    if (n <= 10) {
        const u32 c = (u32)(51.0f * (f32)(n - 5));
        return 0xFF000000 | c << 16 | 0xFF00;
    }
    const u32 c = (u32)(255.0f - 51.0f * (f32)(n - 10));
    return 0xFFFF0000 | c << 8;
}

// Cuts the polygon in place and keeps the side where n . x + w is positive or about zero. The
// corners must be in order around a convex polygon for the result to be one polygon again.
void ModelClipPolygon(TArray<GrVec3> *polygon, const GrPlane &plane) {
    const GrVec3 n = {plane.x, plane.y, plane.z};
    const u32 count = polygon->Count();
    TArray<f32> s{16};
    TArray<i32> side{16};
    u32 front = 0, behind = 0;
    for (u32 i = 0; i < count; ++i) {
        const f32 d = GrVec3Dot(n, (*polygon)[i]) + plane.w;
        s.Add(d);
        side.Add(d > CLIP_EPSILON ? 1 : d >= -CLIP_EPSILON ? 0 : -1);
        front += side[i] == 1;
        behind += side[i] == -1;
    }
    // Nothing behind means nothing to cut, which also leaves a polygon lying wholly in the plane
    // unchanged. With points behind and none in front, at most an edge or corner touches the
    // plane, and the polygon becomes empty.
    if (!behind) return;
    if (!front) {
        polygon->SetCount(0);
        return;
    }
    TArray<GrVec3> out{16};
    for (u32 i = 0; i < count; ++i) {
        const GrVec3 &p = (*polygon)[i];
        if (side[i] >= 0) out.Add(p);
        const u32 j = (i + 1) % count;
        // A cut point is added just where an edge goes from strictly in front to strictly behind
        // or back; a corner on the plane has already been kept and would otherwise appear twice.
        // Distances 3 and -1 give t = 3 / 4, and the divisor cannot be zero as the signs differ.
        if (side[i] != 0 && side[j] != 0 && side[j] != side[i]) {
            const f32 t = s[i] / (s[i] - s[j]);
            out.Add(p + ((*polygon)[j] - p) * t);
        }
    }
    polygon->SetCount(out.Count());
    memcpy(polygon->Ptr(), out.Ptr(), sizeof(GrVec3) * out.Count());
}

// Each plane gives one face: a huge square on the plane is cut by all the other planes, and what
// remains is the face. Normals point out of the hull, so inside means n . x + w <= 0.
HGrGeoset ModelHullGeosetCreate(const GrPlane *planes, u32 count) {
    TArray<HullVertex> vertices{32};
    TArray<u16> indices{48};
    TArray<GrVec3> polygon{16};
    for (u32 i = 0; i < count; ++i) {
        const GrVec3 n = {planes[i].x, planes[i].y, planes[i].z};
        // The point of the plane nearest the origin: normal (0, 0, 1) with w = -50 gives (0, 0,
        // 50).
        const GrVec3 p = n * -planes[i].w;
        // A normal that is not of unit length puts p off its plane: the hull cannot be shown.
        if (std::fabs(GrVec3Dot(n, p) + planes[i].w) >= 1e-2f || std::fabs(GrVec3Dot(n, n) - 1) >= 1e-2f) {
            LogPrintf(2, u"Model: a hull plane is not of unit length; the hull is not shown");
            return nullptr;
        }
        // The helper axis must not be nearly parallel to the normal, or the cross product would
        // shrink towards zero and leave no usable direction for the square's sides.
        const GrVec3 ref = std::fabs(n.z) > 0.95f ? GrVec3{1, 0, 0} : GrVec3{0, 0, -1};
        const GrVec3 u = Normalized(GrVec3Cross(ref, n)), v = Normalized(GrVec3Cross(n, u));
        const f32 s = HULL_EXTENT;
        polygon.SetCount(0);
        for (const GrVec3 &corner :
             {p + u * s - v * s, p + u * s + v * s, p - u * s + v * s, p - u * s - v * s})
            polygon.Add(corner);
        for (u32 j = 0; j < count && polygon.Count(); ++j) {
            // The polygon lies in its own plane, where rounding over such large coordinates could
            // cut parts of it away.
            if (j == i) continue;
            // Points with n_j . x + d_j <= 0 stay: those in front of or on the reversed plane.
            ModelClipPolygon(&polygon, {-planes[j].x, -planes[j].y, -planes[j].z, -planes[j].w});
        }
        const u32 k = polygon.Count();
        // A plane that adds nothing to the hull ends with fewer than three corners; just that face
        // is left out. The same happens to a face that would pass the vertex limit.
        if (k < 3 || vertices.Count() + k > GR_GEOSET_MAX_VERTICES) continue;
        const u16 base = (u16)vertices.Count();
        for (u32 q = 0; q < k; ++q) vertices.Add({polygon[q], n, 0, 0});
        // The face is convex, so a fan from its first corner covers it: four corners give (0, 1,
        // 2) and (0, 2, 3).
        for (u32 q = 2; q < k; ++q) {
            indices.Add(base);
            indices.Add((u16)(base + q - 1));
            indices.Add((u16)(base + q));
        }
    }
    if (!vertices.Count()) return nullptr;
    return GrGeosetCreate(vertices.Count(), HULL_FVF, vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
}

// A mode above 2 changes nothing and returns false. For an instance that is not built or has no
// opaque set, no materials are acquired, but the mode is still stored.
bool CModel::SetMaterialView(u32 mode) {
    CModel *m = this;
    if (mode > 2) return false;
    if ((m->m_flags & MODEL_FLAG_BUILT) && m->m_iOpaqueMtls) {
        const u32 key = mode == 0 ? m->EffectKey() : mode == 1 ? MDL_KEY_MIP_VIEW : MDL_KEY_WHITE_VIEW;
        ModelMtlsAcquire(m->m_geom, key, m->m_blitTexs, m->TransformSlot(), &m->m_iOpaqueMtls, &m->m_flags);
        if (mode == 2 && m->m_grModel) {
            const MdlGeomContents &c = m->m_geom->m_contents;
            // All parts get one colour, chosen by the total number of parts in the geometry: 4
            // submodels, 1 cloud and 2 cloths make 7.
            const u32 color = MdlComplexityColor(c.submodels.count + c.cloudCount + c.cloths.count +
                                                 c.lightningCount + c.streakEmitterCount);
            for (u32 i = 0; i < c.submodels.count; ++i) GrModelSetSubmodelColor(m->m_grModel, i, color);
            for (u32 j = 0; j < m->m_iCloths.Count(); ++j)
                GrModelSetSubmodelColor(m->m_grModel, c.submodels.count + m->m_clouds.Count() + j, color);
        }
    }
    if (mode == 2) m->m_flags |= MODEL_FLAG_OPAQUE_VIEW;
    m->m_materialView = mode;
    m->ApplyMaterials();
    return true;
}

// The previous effect model must have been closed and its handle cleared. False means an unknown
// type; a known type with nothing to show returns true and leaves the handle null.
bool CModel::CreateEffectModel(u32 type) {
    CModel *m = this;
    ASSERTMSG(!m->m_grEffectModel, "!m_grEffectModel");
    if (type < 1 || type > 10) return false;
    const MdlGeomContents &c = m->m_geom->m_contents;
    HGrModel model = nullptr;
    Parts parts;
    switch (type) {
    case 1: AddHulls(m, &parts); break;
    case 2:
    case 3:
        // The collision parts go in first and the hulls after them, into the same model.
        AddCollision(m, &parts);
        if (type == 3) AddHulls(m, &parts);
        break;
    case 4: {
        ModelLoadPathFlatGeosets(m);
        const MdlTexBuiltins b = Builtins();
        parts.Add(c.debug.m_pathFlatGeosets[0], b.mtlRed);
        parts.Add(c.debug.m_pathFlatGeosets[1], b.mtlGreen);
        parts.Add(c.debug.m_pathFlatGeosets[2], b.mtlWhite);
        break;
    }
    case 5:
    case 6: AddInstanceLines(m, type == 6, &parts); break;
    case 7:
    // Types 7 and 8 select the skeleton's cylinders 0 and 1.
    case 8: model = ModelCreateCylinderModel(m->m_skel->m_contents.cylinders[type - 7]); break;
    case 9:
        if (c.lightCount) model = PoleModel();
        break;
    // The range check above leaves just type 10 for this branch.
    default: model = ModelCreateMarkerModel(m->m_skel); break;
    }
    if (!model) model = parts.Create();
    if (!model) return true;
    m->m_grEffectModel = model;
    m->m_flags |= MODEL_FLAG_EFFECT_MODEL_MADE;
    // These two types show geosets that keep the instance's transform groups; the other types are
    // built without them.
    if (type == 5 || type == 6) m->m_flags |= MODEL_FLAG_EFFECT_MODEL_BONES;
    u8 stream;
    GrModelSetDebugTag(model, ExtractArchiveFileId(m->m_skel->FileName(), &stream) | EFFECT_MODEL_TAG);
    return true;
}

bool CModel::ChangeMaterialView(u32 mode) {
    if (mode == 2) m_flags &= ~MODEL_FLAG_OPAQUE_VIEW;
    const bool changed = SetMaterialView(mode);
    if (m_materialView == 2) m_flags |= MODEL_FLAG_OPAQUE_VIEW;
    return changed;
}

// Type 0 removes the effect model. A type can be set without a model behind it, when there was
// nothing to show.
void CModel::SetEffectModel(u32 type) {
    if (m_effectModelType) {
        HandleCloseSafe(m_grEffectModel);
        // The handle must be null before CreateEffectModel runs, which asserts it.
        m_grEffectModel = nullptr;
    }
    m_flags &= ~MODEL_FLAG_EFFECT_MODEL_BONES;
    m_effectModelType = type;
    if (type) CreateEffectModel(type);
}

// Makes the current type's model again from the instance's present parts and materials. Geosets
// cached with the geometry are reused, since their tried bits stay set.
void CModel::RebuildEffectModel() {
    if (!m_effectModelType) return;
    HandleCloseSafe(m_grEffectModel);
    m_grEffectModel = nullptr;
    m_flags &= ~MODEL_FLAG_EFFECT_MODEL_BONES;
    CreateEffectModel(m_effectModelType);
}
