// The props' geometric answers: a prop layer's surface under a point, the cheap bounding-cylinder test, the
// test against a prop's drawn models and the nearest gathered prop a ray meets. Only props drawn at least
// once have a model instance to answer with.
#include "base/core/assert.h"
#include "engine/gr/grmodel.h"
#include "engine/map/props/props.h"

#include <cmath>

namespace {

Prop *PropAt(Props *props, u32 propIndex) {
    ASSERTMSG(props, "props");
    ASSERTMSG(propIndex < props->propArray.Count(), "propIndex < props->propArray.Count()");
    return props->propArray[propIndex];
}

} // namespace

bool PropsQueryAltitude(Props *props, u32 propIndex, u32 layer, const MathVec3 &point, f32 radius,
                        f32 *altitude) {
    ASSERTMSG(altitude, "altitude");
    Prop *prop = PropAt(props, propIndex);
    *altitude = 0;
    if (!prop->model) return false;
    // The model casts downward from high above the given point (12000 units), so the first surface of the
    // layer above the terrain is found.
    f32 height = 0;
    if (!ModelQueryAltitude(prop->model, {point.x, point.y, point.z}, layer + 1, radius, &height))
        return false;
    *altitude = height;
    return true;
}

bool PropIntersectBounds(Props *props, u32 propIndex, const MathVec3 &start, const MathVec3 &direction,
                         f32 *dist) {
    ASSERTMSG(dist, "dist");
    const Prop *prop = PropAt(props, propIndex);
    if (*dist < 0.1f) return false;
    const PropModelData *model = prop->modelData;
    const f32 upper = prop->position.z - prop->scale * model->top;
    const f32 lower = prop->position.z - prop->scale * model->bottom;
    const MathVec3 d = {direction.x * *dist, direction.y * *dist, direction.z * *dist};
    f32 t0, t1;
    if (!MathSegmentCircleIntersect({prop->position.x, prop->position.y, model->radius * prop->scale},
                                    {start.x, start.y}, {d.x, d.y}, &t0, &t1))
        return false;
    const f32 z0 = start.z + t0 * d.z, z1 = start.z + t1 * d.z;
    if ((z0 <= upper && z1 <= upper) || (z0 >= lower && z1 >= lower)) return false;
    *dist = t0 * std::sqrt(d.x * d.x + d.y * d.y);
    return true;
}

bool PropIntersectModels(Props *props, u32 propIndex, const MathVec3 &start, const MathVec3 &direction,
                         f32 *dist) {
    ASSERTMSG(dist, "dist");
    const Prop *prop = PropAt(props, propIndex);
    if (!prop->model || !prop->grCount || prop->lastStamp != props->updateStamp) return false;
    ASSERTMSG(prop->grIndex + prop->grCount <= props->grModels.Count(),
              "prop->grIndex + prop->grCount <= props->grModels.Count()");
    bool hit = false;
    for (u32 i = 0; i < prop->grCount; ++i)
        if (GrModelIntersectRay(props->grModels[prop->grIndex + i], {start.x, start.y, start.z},
                                {direction.x, direction.y, direction.z}, 0, dist, 0))
            hit = true;
    return hit;
}

bool PropsIntersectRay(Props *props, const MathVec3 &start, const MathVec3 &direction, f32 *dist,
                       u32 *propIndex, u32 *propLayer) {
    ASSERTMSG(props, "props");
    ASSERTMSG(propIndex, "propIndex");
    ASSERTMSG(propLayer, "propLayer");
    *propIndex = 0;
    *propLayer = 0;
    bool found = false;
    for (u32 i = 0; i < props->mainList.Count(); ++i) {
        const Prop *prop = props->mainList[i];
        if (!prop->model) continue;
        u32 layer = 0;
        if (ModelIntersectRay(prop->model, {start.x, start.y, start.z},
                              {direction.x, direction.y, direction.z}, 0, dist, &layer)) {
            *propIndex = prop->propIndex;
            *propLayer = layer;
            found = true;
        }
    }
    return found;
}
