// The Sight chunk's bloat: the props' and zones' placements, their models' sight solids (each model read
// once), the solids' corners for the placements' bounds, the k-d tree over the bounds, and the three records
// written in one depth-first walk of the tree.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/map/mapdef.h"
#include "engine/map/props/props.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/sight/stint.h"
#include "engine/model/model.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void NoZonePlacements(ZonesData *, TrnTerrain *, TArray<SightSourceRecord> *) {}

// Triples of planes whose normals are this independent meet in a corner; a corner lies this far outside a
// plane at most.
constexpr f32 SIGHT_MIN_DETERMINANT = 0.01f;
// Rounding puts a computed corner slightly off its own three planes; without this slack true
// corners would fail the test against them.
constexpr f32 SIGHT_CORNER_TOLERANCE = 0.01f;
constexpr f32 SIGHT_MIN_INVERTIBLE = 1e-8f;
// A node narrower than this on its axis is not split further: placements there stay in its list, however
// many stand at one spot.
constexpr f32 SIGHT_MIN_SPLIT_EXTENT = 1.0f;

struct Solid {
    u32 flags;
    std::vector<GrPlane> planes;
};

struct Model {
    std::u16string fileName;
    std::vector<Solid> solids;
    std::vector<MathVec3> corners; // of every solid, model space
    bool usable = false;
    u32 byteOffset = (u32)-1;
};

struct Placement {
    Model *model;
    f32 toWorld[12];
    i32 key;
    f32 bounds[4]; // minX, minY, maxX, maxY
    // Set when the placement's record is written; -1 until then, which lets a placement listed in
    // several nodes be stored once.
    u32 index = (u32)-1;
};

struct Node {
    f32 rect[4];
    u32 axis;
    f32 split;
    std::unique_ptr<Node> child[2]; // A (at or below the split), B (above)
    std::vector<Placement *> placements;
    u32 byteOffset = (u32)-1;
};

f32 Area(const f32 r[4]) {
    return (r[2] - r[0]) * (r[3] - r[1]);
}

void Insert(Node *node, Placement *p);

// A placement that straddles the split goes to both children. With a split of 50, bounds of 40 to
// 50 go to A, 50 to 60 to B and 45 to 55 to both. Only the split is compared, so bounds outside
// the map rectangle still find a side.
void Route(Node *node, Placement *p) {
    const u32 a = node->axis;
    if (p->bounds[a] >= node->split) {
        Insert(node->child[1].get(), p);
    } else if (p->bounds[a + 2] <= node->split) {
        Insert(node->child[0].get(), p);
    } else {
        Insert(node->child[0].get(), p);
        Insert(node->child[1].get(), p);
    }
}

void Split(Node *node) {
    const u32 a = node->axis, other = a ^ 1;
    // The cut leaves the extent on the other axis alone, so one middle value serves as the split
    // of both children.
    const f32 childSplit = (node->rect[other] + node->rect[other + 2]) * 0.5f;
    for (u32 k = 0; k < 2; ++k) {
        node->child[k] = std::make_unique<Node>();
        Node *child = node->child[k].get();
        memcpy(child->rect, node->rect, sizeof child->rect);
        child->rect[k ? a : a + 2] = node->split;
        child->axis = other;
        child->split = childSplit;
    }
    std::vector<Placement *> moved;
    // The list is emptied before routing, large placements included; from then on the node keeps
    // only those that Insert finds too large to pass down.
    moved.swap(node->placements);
    for (Placement *p : moved) Route(node, p);
}

// A node takes placements of any size until it is full; after that those of at most a quarter of
// its area go down, splitting it on first need. In a full node of 100 by 100 one of 50 by 50
// descends, while one of 60 by 50 stays, as large ones would straddle split after split and be
// listed over and over.
void Insert(Node *node, Placement *p) {
    const bool full = node->child[0] || node->placements.size() >= SIGHT_LEAF_PLACEMENTS;
    const bool splittable =
        node->child[0] || node->rect[node->axis + 2] - node->rect[node->axis] >= SIGHT_MIN_SPLIT_EXTENT;
    if (full && splittable && Area(p->bounds) <= Area(node->rect) * 0.25f) {
        if (!node->child[0]) Split(node);
        Route(node, p);
        return;
    }
    node->placements.push_back(p);
}

// Depth first: a node before its children, child B's subtree before child A's.
void Walk(Node *node, std::vector<Node *> *order) {
    // Parents precede children here, so the root is written at offset 0, where the query starts,
    // and child offsets grow as the loader demands.
    order->push_back(node);
    for (u32 k : {1u, 0u})
        if (node->child[k]) Walk(node->child[k].get(), order);
}

GrVec3 Cross(const GrPlane &a, const GrPlane &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Tries each triple of planes and keeps the meeting point if it lies within all planes of the
// solid. A corner shared by more than three planes can be stored repeatedly, which does no harm
// since the corners only feed the bounds. One solid without a corner makes the whole model
// unusable; this also rules out solids with no planes, which SightBuild asserts against.
void FindCorners(Model *model) {
    model->usable = !model->solids.empty();
    for (const Solid &solid : model->solids) {
        const std::vector<GrPlane> &pl = solid.planes;
        const size_t n = pl.size(), before = model->corners.size();
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                for (size_t k = j + 1; k < n; ++k) {
                    const GrVec3 jk = Cross(pl[j], pl[k]), ki = Cross(pl[k], pl[i]), ij = Cross(pl[i], pl[j]);
                    // The triple product of the normals: 1 or -1 for perpendicular unit normals, 0
                    // when two are parallel. The point follows by Cramer's rule: the planes {1, 0,
                    // 0, -2}, {0, 1, 0, -3} and {0, 0, 1, -4} give 1 and the corner (2, 3, 4).
                    const f32 det = pl[i].x * jk.x + pl[i].y * jk.y + pl[i].z * jk.z;
                    if (std::fabs(det) < SIGHT_MIN_DETERMINANT) continue;
                    const MathVec3 c = {(-pl[i].w * jk.x - pl[j].w * ki.x - pl[k].w * ij.x) / det,
                                        (-pl[i].w * jk.y - pl[j].w * ki.y - pl[k].w * ij.y) / det,
                                        (-pl[i].w * jk.z - pl[j].w * ki.z - pl[k].w * ij.z) / det};
                    bool inside = true;
                    for (const GrPlane &q : pl)
                        if (q.x * c.x + q.y * c.y + q.z * c.z + q.w > SIGHT_CORNER_TOLERANCE) inside = false;
                    if (inside) model->corners.push_back(c);
                }
        if (model->corners.size() == before) model->usable = false;
    }
}

// A file that does not open leaves the model unusable but still in SightBuild's list, so later
// placements with that name do not try it again.
void ReadModel(Model *model) {
    HFile file = ModelOpenCollisionFile((const wchar *)model->fileName.c_str(), nullptr);
    if (!file) return;
    TArray<u8> flags(8);
    TArray<u32> planeCounts(8);
    TArray<GrPlane> planes(32);
    ModelReadSightPlanes(file, &flags, &planeCounts, &planes);
    HandleClose(file);
    ASSERTMSG(flags.Count() == planeCounts.Count(), "flags.Count() == planeCounts.Count()");
    // The planes of the solids lie end to end: with counts of 6 and 4 the second solid takes
    // planes 6 to 9.
    u32 at = 0;
    for (u32 s = 0; s < flags.Count(); ++s) {
        Solid solid{flags[s] & (SIGHT_SOLID_STATE_1 | SIGHT_SOLID_STATE_2 | SIGHT_SOLID_CLASS_4 |
                                SIGHT_SOLID_CLASS_8),
                    {}};
        for (u32 p = 0; p < planeCounts[s]; ++p) solid.planes.push_back(planes[at + p]);
        at += planeCounts[s];
        model->solids.push_back(std::move(solid));
    }
    FindCorners(model);
}

// The inverse of an affine placement by cofactors; the placement itself when it cannot be inverted.
void Invert(const f32 m[12], f32 out[12]) {
    const f32 c00 = m[5] * m[10] - m[6] * m[9], c01 = m[6] * m[8] - m[4] * m[10],
              c02 = m[4] * m[9] - m[5] * m[8];
    const f32 det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    if (std::fabs(det) <= SIGHT_MIN_INVERTIBLE) {
        memcpy(out, m, 12 * sizeof(f32));
        return;
    }
    const f32 r[9] = {c00 / det, (m[2] * m[9] - m[1] * m[10]) / det, (m[1] * m[6] - m[2] * m[5]) / det,
                      c01 / det, (m[0] * m[10] - m[2] * m[8]) / det, (m[2] * m[4] - m[0] * m[6]) / det,
                      c02 / det, (m[1] * m[8] - m[0] * m[9]) / det,  (m[0] * m[5] - m[1] * m[4]) / det};
    for (u32 row = 0; row < 3; ++row) {
        out[row * 4 + 0] = r[row * 3 + 0];
        out[row * 4 + 1] = r[row * 3 + 1];
        out[row * 4 + 2] = r[row * 3 + 2];
        // Undoes the translation in model space. For a placement of scale 2 moved 10 along x, the
        // first row becomes 0.5, 0, 0, -5, which takes world x 14 back to 2.
        out[row * 4 + 3] = -(r[row * 3 + 0] * m[3] + r[row * 3 + 1] * m[7] + r[row * 3 + 2] * m[11]);
    }
}

void AppendTagged(u32 tag, const TArray<u8> &payload, TArray<u8> *buffer) {
    // The tag carries the length and must come first: ReadRecord takes that many bytes from right
    // behind it.
    MsChunkWriteTag(MAP_STAGE_BLOAT, tag, payload.Count(), nullptr, buffer);
    MsAppendBytes(buffer, payload.Ptr(), payload.Count());
}

} // namespace

constinit TSeam<SightZonesProcs> g_sightZonesSeam{SightZonesProcs{NoZonePlacements}};

// Works in passes because each record needs numbers from another: nodes name placement indexes,
// placements name model offsets. The tree is filled first, then models, placements and nodes are
// written to buffers of their own in that order.
void SightBuild(const f32 mapRect[4], u32 count, const SightSourceRecord *sources, TArray<u8> *buffer) {
    // 2. Models shared by file name.
    std::vector<std::unique_ptr<Model>> models;
    // The tree and the placements hold raw pointers, so the objects live behind unique_ptr and
    // keep their address when the vectors grow.
    std::vector<std::unique_ptr<Placement>> placements;
    Node root;
    memcpy(root.rect, mapRect, sizeof root.rect);
    root.axis = 0;
    root.split = (mapRect[0] + mapRect[2]) * 0.5f;
    for (u32 i = 0; i < count; ++i) {
        const SightSourceRecord &source = sources[i];
        Model *model = nullptr;
        for (const std::unique_ptr<Model> &m : models)
            if (!StrCmpI((const wchar *)m->fileName.c_str(), source.modelName)) model = m.get();
        if (!model) {
            models.push_back(std::make_unique<Model>());
            model = models.back().get();
            model->fileName = (const char16_t *)source.modelName;
            ReadModel(model);
        }
        if (!model->usable) continue;
        // 3., 5. The placement's transform and bounds.
        auto p = std::make_unique<Placement>();
        p->model = model;
        p->key = source.key;
        ModelGetPlacementMatrix({source.position.x, source.position.y, source.position.z},
                                {source.forward.x, source.forward.y, source.forward.z},
                                {source.up.x, source.up.y, source.up.z}, source.scale, p->toWorld,
                                p->toWorld + 4, p->toWorld + 8);
        const f32 *m = p->toWorld;
        // Inverted bounds let the first corner set all four sides; a usable model has at least one
        // corner, so none stays infinite.
        p->bounds[0] = p->bounds[1] = INFINITY;
        p->bounds[2] = p->bounds[3] = -INFINITY;
        // The corners come from all solids, whatever their state flags, so switching a placement's
        // state never needs a change to the tree.
        for (const MathVec3 &c : model->corners) {
            const f32 x = m[0] * c.x + m[1] * c.y + m[2] * c.z + m[3];
            const f32 y = m[4] * c.x + m[5] * c.y + m[6] * c.z + m[7];
            p->bounds[0] = std::fmin(p->bounds[0], x);
            p->bounds[1] = std::fmin(p->bounds[1], y);
            p->bounds[2] = std::fmax(p->bounds[2], x);
            p->bounds[3] = std::fmax(p->bounds[3], y);
        }
        // 6.
        Insert(&root, p.get());
        placements.push_back(std::move(p));
    }
    // 7. Models, placements and nodes in the order of one walk.
    std::vector<Node *> order;
    Walk(&root, &order);
    TArray<u8> modelBytes(256), placementBytes(256), nodeBytes(256);
    for (Node *node : order)
        for (Placement *p : node->placements) {
            Model *model = p->model;
            if (model->byteOffset != (u32)-1) continue;
            ASSERTMSG(model->solids.size(), "model.solids.Count()");
            model->byteOffset = modelBytes.Count();
            MsAppendU32(&modelBytes, (u32)model->solids.size());
            // Kept as a byte position and not as a pointer, since appending can move the buffer.
            // For a first model of two solids the offsets lie at 4 and 8 and the first solid at
            // 12; with 6 planes it takes 104 bytes, so the second lands at 116.
            const u32 offsets = modelBytes.Count();
            for (size_t s = 0; s < model->solids.size(); ++s) MsAppendU32(&modelBytes, 0);
            for (size_t s = 0; s < model->solids.size(); ++s) {
                const Solid &solid = model->solids[s];
                ASSERTMSG(solid.planes.size(), "solid.planes.Count()");
                MsPutU32(modelBytes.Ptr() + offsets + 4 * s, modelBytes.Count());
                MsAppendU32(&modelBytes, solid.flags);
                MsAppendU32(&modelBytes, (u32)solid.planes.size());
                for (const GrPlane &plane : solid.planes)
                    for (f32 v : {plane.x, plane.y, plane.z, plane.w}) MsAppendF32(&modelBytes, v);
            }
        }
    u32 written = 0;
    for (Node *node : order)
        for (Placement *p : node->placements) {
            if (p->index != (u32)-1) continue;
            ASSERTMSG(placementBytes.Count() % sizeof(StPlacement) == 0,
                      "buffer->Count() % sizeof(StPlacement) == 0");
            ASSERTMSG(p->model->byteOffset != (u32)-1, "placement.model->byteOffset != (unsigned)-1");
            p->index = written++;
            StPlacement stored;
            stored.modelOffset = p->model->byteOffset;
            Invert(p->toWorld, stored.m);
            stored.key = p->key;
            MsAppendBytes(&placementBytes, &stored, sizeof stored);
        }
    for (Node *node : order) {
        node->byteOffset = nodeBytes.Count();
        // Child offsets are not known yet, so zeros hold their place until the last pass. Zero can
        // mean no child because the root sits there. A node with two placements takes 16 + 8 = 24
        // bytes.
        MsAppendU32(&nodeBytes, 0);
        MsAppendU32(&nodeBytes, 0);
        MsAppendF32(&nodeBytes, node->split);
        MsAppendU32(&nodeBytes, (u32)node->placements.size());
        for (Placement *p : node->placements) {
            ASSERTMSG(p->index != (u32)-1, "node.models[i]->index != (unsigned)-1");
            MsAppendU32(&nodeBytes, p->index);
        }
    }
    for (Node *node : order)
        for (u32 k = 0; k < 2; ++k) {
            const Node *child = node->child[k].get();
            if (!child) continue;
            ASSERTMSG(child->byteOffset != (u32)-1, "node->byteOffset != (unsigned)-1");
            MsPutU32(nodeBytes.Ptr() + node->byteOffset + 4 * k, child->byteOffset);
        }
    // The loader asks for the tags in this fixed order, the reverse of the order the bytes were
    // made in.
    AppendTagged(SIGHT_TAG_NODES, nodeBytes, buffer);
    AppendTagged(SIGHT_TAG_PLACEMENTS, placementBytes, buffer);
    AppendTagged(SIGHT_TAG_MODELS, modelBytes, buffer);
}

bool SightBloat(const f32 mapRect[4], Props *props, ZonesData *zones, TrnTerrain *terrain, u32 stripDataLength,
                const void *stripData, MsProgress *progress, TArray<u8> *buffer) {
    ASSERTMSG(stripData || !stripDataLength, "stripData || !stripDataLength");
    ASSERTMSG(buffer, "buffer");
    const u8 *cursor = (const u8 *)stripData, *end = cursor + stripDataLength;
    if (!stripData || stripDataLength < 8 || MsReadU32(cursor) != SIGHT_MAGIC ||
        MsReadU32(cursor + 4) != SIGHT_VERSION)
        return false;
    MsAppendBytes(buffer, cursor, 8);
    cursor += 8;
    // 1. The props (those the builder is not to skip), then the zones.
    TArray<SightSourceRecord> sources(128);
    if (props) {
        TArray<PropsSightRecord> list(128);
        PropsListForSight(props, &list);
        for (u32 i = 0; i < list.Count(); ++i) {
            const PropsSightRecord &r = list[i];
            // Tests bit 0x80 as the sign of the byte: flags of 0x80 become -128 and are skipped,
            // 0x7F stays 127 and is kept.
            if ((i8)(u8)r.flags < 0) continue;
            sources.Add({r.modelName, r.position, r.forward, r.up, r.scale, (i32)r.key});
        }
    }
    if (zones) g_sightZonesSeam.Get()->exportPlacements(zones, terrain, &sources);
    SightBuild(mapRect, sources.Count(), sources.Ptr(), buffer);
    // Read after the build, so on a false return the buffer already holds the header and the three
    // records.
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &cursor, end, MS_CHUNK_TAG_END, nullptr)) return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, buffer);
    if (progress) MsProgressSet(progress, 1.0f);
    return true;
}
