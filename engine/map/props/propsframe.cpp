// The props' frame: gathering the props of visible cells near the eye, making model instances on first
// sight, animating them and fading the props that block the view of the camera's target.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "engine/map/props/props.h"
#include "engine/map/props/propsint.h"
#include "engine/map/props/propsseam.h"
#include "engine/services/postproc/postproc.h"

#include <cmath>

namespace {

// Animation speed factors: neighbouring props of one model do not sway in step.
constexpr f32 SPEED_FACTORS[7] = {1.00f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};
// The fade of a blocking prop: delay and the opacity it falls to.
constexpr f32 FADE_DELAY = 1.5f;
// Once the view is clear, the timer must climb to this value before opacity starts to rise.
constexpr f32 FADE_RETURN_DELAY = 0.5f;
constexpr f32 FADE_MIN_OPACITY = 0.2f;
// Props lower than this (model units) never block the view.
constexpr f32 BLOCKING_MIN_TOP = 36.0f;
constexpr u32 RENDER_TARGET_SCENE = 3;
// These index the texture array filled in CreateInstance, so they must stay below
// PROPS_BLIT_SLOTS.
constexpr u32 BLIT_TEXTURE = 3, BLIT_CUBE_MAP = 4, BLIT_SCENE = 5;

GrVec3 Gr(const MathVec3 &v) {
    return {v.x, v.y, v.z};
}

// Bits lie row by row, rowWords words to a row, lowest bit first. With rowWords 2, row 3 and
// column 37 are bit 5 of word 7 (3 * 2 + 1). A cell outside the window or a type without bits
// counts as not visible.
bool VisBit(const PropsVisWindow &window, u32 type, s32 column, s32 row) {
    if (column < 0 || row < 0 || (u32)row >= window.rows || (u32)column >= window.rowWords * 32) return false;
    const u32 *bits = window.bits[type];
    return bits && (bits[(u32)row * window.rowWords + (u32)column / 32] >> ((u32)column % 32) & 1);
}

// Runs on the first draw of a prop, from either pass of PropsAnimate. It gathers the textures,
// makes the instance, brings it to the state the prop has kept so far, and then corrects the
// prop's circle in the partition.
void CreateInstance(Props *props, Prop *prop) {
    PropModelData *model = prop->modelData;
    ASSERTMSG(model, "prop->modelData");
    HGrTexture textures[PROPS_BLIT_SLOTS] = {};
    if (prop->textureName) textures[BLIT_TEXTURE] = GrTextureLoad(prop->textureName, 0);
    // The model's blit slots take any texture handle; slot 4 is the cube map's.
    if (prop->flags & PROP_FLAG_CUBE_MAP)
        if (HGrTextureCube cube = MapIsCreated() ? MapGetNearestCubeMap(prop->position) : nullptr)
            textures[BLIT_CUBE_MAP] = (HGrTexture)HandleDuplicate(cube);
    // The render target's handle is borrowed, so a duplicate goes into the slot; the closing loop
    // below can then treat all slots alike.
    if (prop->flags & PROP_FLAG_SCENE_TEXTURE)
        if (HGrTexture target = PostProcGetRenderTarget(RENDER_TARGET_SCENE))
            textures[BLIT_SCENE] = (HGrTexture)HandleDuplicate(target);
    prop->model = ModelCreate(model->fileName, Gr(prop->position),
                              prop->flags & PROP_FLAG_MODEL_0X40 ? 0x40 : 0, textures);
    // A sequence chosen while there was no instance was only kept on the prop, so it is started
    // here.
    g_propsModelSeam.Get()->playSequence(prop->model, prop->sequence[0], prop->sequence[1]);
    PropsApplyTextureCustomisation(props, prop);
    if (prop->flags & (PROP_FLAG_FAR | PROP_FLAG_GLOBAL)) ModelSetImpostorDistance(prop->model, INFINITY);
    // A new instance has no previous mode, so the current one is passed. In mode 5 this sets
    // material 0 and then 2; in the normal mode the instance is left alone.
    PropsApplyViewMode(props, prop, props->visMode);
    for (HGrTexture texture : textures) HandleCloseSafe(texture);
    // The cylinder is measured once per model, by the first instance made from it, and shared
    // through modelData. It is read before ModelSetScale, so the stored values are unscaled and
    // users multiply by prop->scale themselves.
    if (!(model->flags & PROP_MODEL_CYLINDER_KNOWN)) {
        ModelGetBoundingCylinder(prop->model, 0, &model->radius, &model->top, &model->bottom);
        model->flags |= PROP_MODEL_CYLINDER_KNOWN;
        if (ModelGetClassFlags(prop->model) & 0x40) model->flags |= PROP_MODEL_CLASS_0X40;
    }
    ModelSetPositionUp(prop->model, Gr(prop->position), Gr(prop->forward), Gr(prop->up));
    if (prop->scale != 1.0f) ModelSetScale(prop->model, prop->scale);
    // The partition needs the size in the world: a model radius of 4 at scale 2 gives a circle of
    // 8. A radius of 0 would give the prop no extent, so the default is used instead.
    const f32 radius = model->radius * prop->scale;
    PartitionSetObjectCircle(&props->partition, prop, prop->position.x, prop->position.y,
                             radius > 0 ? radius : PROPS_DEFAULT_RADIUS);
    ModelSetRenderGroup(prop->model, 3);
}

// Tells whether the prop stands between eye and target, cheapest tests first: model class and
// height, then a flat circle test, then rays against the drawn models. The prop's grIndex and
// grCount must already describe this frame.
bool Blocks(Props *props, const Prop *prop) {
    const PropModelData *model = prop->modelData;
    if (model->flags & PROP_MODEL_CLASS_0X40 || model->top <= BLOCKING_MIN_TOP) return false;
    const MathVec3 &u = props->viewUnit;
    const f32 lengthSq = u.x * u.x + u.y * u.y + u.z * u.z;
    // The bounds are on the squared length, so lengths from about 0.89 to 1.10 pass. The ray test
    // below measures distance along this vector, which is only right when it is close to a unit
    // vector.
    if (lengthSq < 0.8f || lengthSq > 1.2f) {
        LogPrintfA(3, "Props: uVec=(%g,%g,%g) pos=(%g,%g,%g) dist=%g", u.x, u.y, u.z, props->eye.x,
                   props->eye.y, props->eye.z, props->viewDistance);
        FATAL("Props::UpdateOpacity");
    }
    f32 t0, t1;
    // Height is ignored here. eyeToTarget is not normalised, so the segment ends exactly at the
    // target.
    if (!MathSegmentCircleIntersect({prop->position.x, prop->position.y, model->radius},
                                    {props->eye.x, props->eye.y},
                                    {props->eyeToTarget.x, props->eyeToTarget.y}, &t0, &t1))
        return false;
    for (u32 i = 0; i < prop->grCount; ++i) {
        // Reset for each model, because the call receives a pointer and may overwrite the value.
        // Starting at viewDistance keeps surfaces beyond the target from counting.
        f32 distance = props->viewDistance;
        if (GrModelIntersectRay(props->grModels[prop->grIndex + i], Gr(props->eye), Gr(u), 0, &distance, 0))
            return true;
    }
    return false;
}

// A prop at rest has opacity 1 and a timer of 1.5. While it blocks, the timer runs down to 0 and
// then opacity falls by 2 a second, so 1 to 0.2 takes 0.4 seconds. Once clear, the timer climbs to
// 0.5, opacity rises by 4 a second, and reaching 1 rearms the timer.
void UpdateOpacity(Props *props, Prop *prop, f32 elapsed) {
    const f32 before = prop->opacity;
    // A frame whose eye stands on its target has no view to block.
    const bool blocking = !props->updatesSuspended && props->viewDistance > 0 && Blocks(props, prop);
    if (blocking) {
        if (prop->fadeTimer > 0) {
            prop->fadeTimer = prop->fadeTimer > elapsed ? prop->fadeTimer - elapsed : 0;
        } else {
            prop->opacity -= 2 * elapsed;
            if (prop->opacity < FADE_MIN_OPACITY) prop->opacity = FADE_MIN_OPACITY;
        }
    } else if (prop->opacity < 1.0f || prop->fadeTimer < FADE_DELAY) {
        // A short block that left the timer at 1.0 skips this wait and is rearmed at once, since
        // opacity is still 1. One that left it at 0.3 waits 0.2 seconds first.
        if (prop->fadeTimer < FADE_RETURN_DELAY) {
            prop->fadeTimer += elapsed;
            if (prop->fadeTimer > FADE_RETURN_DELAY) prop->fadeTimer = FADE_RETURN_DELAY;
        } else {
            prop->opacity += 4 * elapsed;
            if (prop->opacity >= 1.0f) {
                prop->opacity = 1.0f;
                prop->fadeTimer = FADE_DELAY;
            }
        }
    }
    // The instance is told only of changes. Opacity 0.2 becomes 51 and 1 becomes 255.
    if (prop->opacity != before) ModelSetOpacity(prop->model, (u32)std::lround(prop->opacity * 255.0f));
}

} // namespace

// Fills mainList and reflectionList for the PropsAnimate calls that follow, and stores the eye and
// view vector that the fading reads. No instance is made here.
void PropsGather(Props *props, const MathVec3 &eye, const MathVec3 &target, f32 distanceLimit,
                 const PropsVisWindow &window) {
    ASSERTMSG(props, "props");
    // 1.
    props->eye = eye;
    props->eyeToTarget = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const MathVec3 &v = props->eyeToTarget;
    props->viewDistance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // With the eye on the target there is no direction to divide out, so viewUnit keeps its former
    // value; UpdateOpacity tests viewDistance before it uses the vector.
    if (props->viewDistance > 0)
        props->viewUnit = {v.x / props->viewDistance, v.y / props->viewDistance, v.z / props->viewDistance};
    // 2.
    const f32 reach = props->drawDistance < distanceLimit ? props->drawDistance : distanceLimit;
    // Rounded up so that a partly reached cell counts: a reach of 2.5 cells gives a radius of 3.
    const s32 radius = (s32)std::ceil(reach / PROPS_CELL_SIZE);
    // 3.
    props->mainList.Clear();
    props->reflectionList.Clear();
    Partition &partition = props->partition;
    const PartitionRect &world = partition.m_worldRect;
    // An eye outside the world is moved to its edge, which keeps the cell numbers below from going
    // negative.
    const f32 ex = std::fmin(std::fmax(eye.x, world.minX), world.maxX);
    const f32 ey = std::fmin(std::fmax(eye.y, world.minY), world.maxY);
    const PartitionCellRect &bounds = partition.m_cellBounds;
    // An eye exactly on maxX would land one past the last column, hence the limit of x1 - 1.
    const s32 eyeX = std::min((s32)((ex - world.minX) * partition.m_invChunkSize), (s32)bounds.x1 - 1);
    // Rows count downward from maxY, so a larger y gives a smaller row.
    const s32 eyeY = std::min((s32)((world.maxY - ey) * partition.m_invChunkSize), (s32)bounds.y1 - 1);
    const s32 x0 = std::max(eyeX - radius, (s32)bounds.x0), y0 = std::max(eyeY - radius, (s32)bounds.y0);
    const s32 x1 = std::min(eyeX + radius, (s32)bounds.x1), y1 = std::min(eyeY + radius, (s32)bounds.y1);
    // 4.
    const u32 stamp = ++partition.m_gatherStamp;
    const s32 tilesPerCell = (s32)PROPS_CELL_TILES;
    for (s32 row = y0; row < y1; ++row)
        for (s32 column = x0; column < x1; ++column) {
            PartitionCell *cell = partition.CellAt((u32)column, (u32)row);
            if (!cell->tags.Head()) continue;
            // The window starts at a tile and not at the world's edge, so its origin is converted
            // to cells and subtracted. Were a cell 4 tiles wide, firstTileX 40 would put column 12
            // at window column 2. VisBit turns down negative results.
            const s32 vx = column - window.firstTileX / tilesPerCell;
            const s32 vy = row - window.firstTileY / tilesPerCell;
            const bool seen = VisBit(window, MAP_VIS_TYPE_SEEN, vx, vy);
            const bool water = VisBit(window, MAP_VIS_TYPE_WATER, vx, vy);
            if (!seen && !water) continue;
            for (IPartition::Tag *tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
                Prop *prop = (Prop *)tag->object;
                // The two lists are filled independently, so a prop in a cell that is both seen
                // and water goes into both.
                if (seen && prop->entry.gatherStamp != stamp) {
                    prop->entry.gatherStamp = stamp;
                    props->mainList.Add(prop);
                }
                if (water && prop->entry.ownerStamp != stamp) {
                    prop->entry.ownerStamp = stamp;
                    props->reflectionList.Add(prop);
                }
            }
        }
    // 5. A global prop is drawn at any distance; one whose cell was gathered is not listed twice.
    for (u32 i = 0; i < props->globalProps.Count(); ++i) {
        Prop *prop = props->globalProps[i];
        if (prop->entry.gatherStamp != stamp) props->mainList.Add(prop);
        if (prop->entry.ownerStamp != stamp) props->reflectionList.Add(prop);
        // Both stamps are set only after both tests, since each test needs the value left by the
        // cell loop.
        prop->entry.gatherStamp = prop->entry.ownerStamp = stamp;
    }
}

// Wraps the current visibility bits in a window and passes it to PropsGather, which does the work
// on whatever window it is given.
void PropsUpdate(Props *props, const MathVec3 &eye, const MathVec3 &target, f32 distanceLimit) {
    const MapVisView view = MapVisGetView();
    const u32 level = PROPS_VIS_LEVEL;
    PropsVisWindow window{view.firstTileX, view.firstTileY, {}, MapVisLevelWords(level), MAP_CY >> level};
    for (u32 type = 0; type < MAP_VIS_TYPES; ++type) {
        const u32 *end = nullptr;
        const u32 *bits = MapVisGetLevel(type, level, &end);
        // A level with fewer words than the window needs is replaced by null, which VisBit reads
        // as nothing visible, so the bits are not read past their end.
        window.bits[type] = (u32)(end - bits) >= window.rowWords * window.rows ? bits : nullptr;
    }
    PropsGather(props, eye, target, distanceLimit, window);
}

// Draws the lists of the last PropsGather, appending to the caller's arrays. Pass 1 is the
// reflection and any other value the main view. Whichever pass reaches a prop first in a frame
// advances its animation; lastFrame makes the other use a step of 0.
void PropsAnimate(Props *props, u32 pass, f32 elapsed, u32 frameNumber, TArray<HGrModel> *models,
                  TArray<HGrModel> *extraModels) {
    ASSERTMSG(props, "props");
    ASSERTMSG(models, "models");
    // 1. Props that show the scene image follow post-processing's render target.
    HGrTexture target = PostProcGetRenderTarget(RENDER_TARGET_SCENE);
    // Only existing instances need the new target. A prop without one takes the current target in
    // CreateInstance.
    if (target != props->lastRenderTarget) {
        props->lastRenderTarget = target;
        for (u32 i = 0; i < props->propArray.Count(); ++i) {
            Prop *prop = props->propArray[i];
            if (prop->model && (prop->flags & PROP_FLAG_SCENE_TEXTURE))
                ModelSetBlitTexture(prop->model, BLIT_SCENE, target);
        }
    }
    const PropsModelProcs *model = g_propsModelSeam.Get();
    // 2. The reflection.
    if (pass == 1) {
        for (u32 i = 0; i < props->reflectionList.Count(); ++i) {
            Prop *prop = props->reflectionList[i];
            if (!prop->model) CreateInstance(props, prop);
            model->render(prop->model, prop->lastFrame == frameNumber ? 0 : elapsed, models,
                          PROPS_RENDER_REFLECTION);
            prop->lastFrame = frameNumber;
        }
        return;
    }
    // 3. The main view.
    props->updateStamp += 1;
    props->grModels.Clear();
    for (u32 i = 0; i < props->mainList.Count(); ++i) {
        Prop *prop = props->mainList[i];
        if (!prop->model) CreateInstance(props, prop);
        const u32 first = props->grModels.Count();
        // The factor shifts with both frame and list position: frame 10 and position 3 give index
        // 6, so 1.03. A prop that keeps its position gets each factor once in seven frames, 1.03
        // on average.
        const f32 step = prop->lastFrame == frameNumber ? 0 : elapsed * SPEED_FACTORS[(frameNumber + i) % 7];
        model->render(prop->model, step, &props->grModels, PROPS_RENDER_MAIN);
        // The range has to be stored before UpdateOpacity, because Blocks traces rays against
        // exactly these models.
        prop->grIndex = first;
        prop->grCount = props->grModels.Count() - first;
        prop->lastFrame = frameNumber;
        prop->lastStamp = props->updateStamp;
        UpdateOpacity(props, prop, elapsed);
        models->AddCount(props->grModels.Ptr() + first, prop->grCount);
        if (extraModels && (prop->flags & PROP_FLAG_SCENE_TEXTURE))
            extraModels->AddCount(props->grModels.Ptr() + first, prop->grCount);
    }
}
