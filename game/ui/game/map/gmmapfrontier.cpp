/*
 * Builds a ribbon along the contour where a faction's influence balances that of all other control
 * points. Setters and control point changes only mark lines dirty; GmMapFrontierGetLine does the
 * work when a line is next asked for. It bounds the points, samples a grid, links the contour's
 * crossings of cell edges into chains, turns those into vertices and frees them. All lines share
 * the frontier's points, falloff, cell size and ramp, so changing one of these dirties every line.
 * The frontier owns its points, lines and ribbons until GmMapFrontierDestroy.
 */
#include "game/ui/game/map/gmmapfrontier.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "game/const/constmission.h"
#include "game/const/constworld.h"
#include "game/ui/game/map/gmmaphelpers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr float RIBBON_WIDTH = 32;    // map pixels from the contour outward
constexpr float U_WRAP = 1000;        // texture u is kept within -U_WRAP..U_WRAP
constexpr float MIN_DISTANCE = 1e-6f; // closer than this a point adds its weight but no gradient
constexpr u32 FRONTIER_FACTIONS = 2;

// A NaN on either side compares as not near, so the setters treat it as a change.
float Near(float a, float b, float tolerance) {
    return std::fabs(a - b) <= tolerance;
}

void MarkAllDirty(GmMapFrontier *frontier) {
    for (GmMapFrontierLine *line = frontier->lines.Head(); line; line = frontier->lines.Next(line))
        line->dirty = 1;
}

// A new line starts dirty, so its first GmMapFrontierGetLine builds the ribbon. The frontier keeps
// ownership of the returned line.
GmMapFrontierLine *FindOrCreateLine(GmMapFrontier *frontier, u32 faction) {
    if (GmMapFrontierLine *line = frontier->lines.Find(faction)) return line;
    GmMapFrontierLine *line = NEW(GmMapFrontierLine){};
    line->ribbon = NEW(GmMapFrontierRibbon);
    line->faction = faction;
    line->textureScale = 1.0f;
    line->dirty = 1;
    frontier->lines.Add(line, HashU32(faction));
    return line;
}

// The last sample of a raster column and the intercept handed up from the cell below.
struct RowCell {
    GmMapFrontierSample sample;
    GmMapFrontierIntercept *top;
};

// Interpolates linearly, with t = 0 at from and t = 1 at to. The position is passed in because one
// of its coordinates lies exactly on a grid line. GmMapFrontierFreeChains deletes the intercept.
GmMapFrontierIntercept *NewIntercept(const GmMapFrontierSample &from, const GmMapFrontierSample &to, float t,
                                     float x, float y) {
    GmMapFrontierIntercept *i = NEW(GmMapFrontierIntercept){};
    i->x = x;
    i->y = y;
    i->gradX = from.gradX + (to.gradX - from.gradX) * t;
    i->gradY = from.gradY + (to.gradY - from.gradY) * t;
    i->otherInfluence = from.otherInfluence + (to.otherInfluence - from.otherInfluence) * t;
    return i;
}

bool IsHead(const GmMapFrontierIntercept *i) {
    return !i->prev;
}
bool IsTail(const GmMapFrontierIntercept *i) {
    return !i->next;
}

// Joins the chain ends on a cell's bottom and left edges into one chain (or closes a ring).
void JoinEnds(GmMapFrontierIntercept *bottom, GmMapFrontierIntercept *left) {
    // An intercept without links is head and tail at once, so it can be joined on either side.
    // When the two ends belong to the same chain, this link or the next case's closes it into a
    // ring.
    if (IsTail(bottom) && !IsTail(left)) {
        ASSERT(IsHead(left));
        bottom->next = left;
        left->prev = bottom;
    } else if (IsTail(left) && !IsTail(bottom)) {
        ASSERT(IsHead(bottom));
        left->next = bottom;
        bottom->prev = left;
    } else if (IsTail(bottom)) {
        // Both tails: the bottom chain is appended reversed.
        GmMapFrontierIntercept *end = left;
        // Bottom chain A, B and left chain C, D become C, D, B, A. Each prev is read before it is
        // overwritten, as it is the only way back along the bottom chain.
        for (GmMapFrontierIntercept *cur = bottom; cur;) {
            GmMapFrontierIntercept *prev = cur->prev;
            cur->prev = end;
            cur->next = nullptr;
            end->next = cur;
            end = cur;
            cur = prev;
        }
    } else {
        // Both heads: the bottom chain is prepended reversed.
        GmMapFrontierIntercept *front = left;
        // Bottom chain A, B and left chain C, D become B, A, C, D. Reversing a chain does not move
        // the ribbon to the other side, since its offset comes from the gradient and not from the
        // chain's direction.
        for (GmMapFrontierIntercept *cur = bottom; cur;) {
            GmMapFrontierIntercept *next = cur->next;
            cur->next = front;
            cur->prev = nullptr;
            front->prev = cur;
            front = cur;
            cur = next;
        }
    }
}

void LinkToEnd(GmMapFrontierIntercept *end, GmMapFrontierIntercept *added) {
    if (IsTail(end)) {
        end->next = added;
        added->prev = end;
    } else {
        added->next = end;
        end->prev = added;
    }
}

// Left and bottom come from cells already visited and may carry links; right and top were just
// made for this cell and must have none.
void GmMapFrontierLinkIntercepts(GmMapFrontierIntercept *left, GmMapFrontierIntercept *bottom,
                                 GmMapFrontierIntercept *right, GmMapFrontierIntercept *top) {
    ASSERT(!right || !(right->prev || right->next));
    ASSERT(!top || !(top->prev || top->next));
    // With crossings on all four edges the contour could be paired in two ways. Bottom always goes
    // with left and top with right, so the two pieces do not cross.
    if (bottom && left) {
        JoinEnds(bottom, left);
        if (right && top) {
            top->next = right;
            right->prev = top;
        }
        return;
    }
    GmMapFrontierIntercept *end = bottom ? bottom : left;
    if (end) {
        GmMapFrontierIntercept *added = top ? top : right;
        if (added) LinkToEnd(end, added);
        // A cell whose corners touch zero can carry three intercepts: the third joins the new one.
        if (top && right) LinkToEnd(top, right);
        return;
    }
    if (right && top) {
        top->next = right;
        right->prev = top;
    }
}

// The chain's head, or for a ring its intercept of lowest address.
GmMapFrontierIntercept *CanonicalOf(GmMapFrontierIntercept *hook) {
    GmMapFrontierIntercept *best = hook;
    // Walking back either reaches a head or returns to the hook, which marks a ring. Picking the
    // lowest address makes every hook on one ring agree on the same intercept.
    for (GmMapFrontierIntercept *cur = hook->prev; cur; cur = cur->prev) {
        if (cur == hook) return best; // a ring
        best = std::min(best, cur);
        if (!cur->prev) return cur;
    }
    return hook->prev ? best : hook;
}

// One hook per chain: each hook becomes its chain's head or its ring's canonical intercept.
void GmMapFrontierDedupChains(TArray<GmMapFrontierIntercept *> *chainHooks) {
    ASSERT(chainHooks);
    for (u32 i = 0; i < chainHooks->Count(); ++i) (*chainHooks)[i] = CanonicalOf((*chainHooks)[i]);
    // std::unique drops only adjacent equals, so the hooks must be sorted first. A duplicate left
    // here would draw its chain twice and delete it twice. The order is by address and carries no
    // meaning.
    std::sort(chainHooks->Ptr(), chainHooks->Term());
    GmMapFrontierIntercept **end = std::unique(chainHooks->Ptr(), chainHooks->Term());
    chainHooks->Truncate((u32)(end - chainHooks->Ptr()));
}

// With the ramp from 0.17 to 0.18, an influence midway between them gives 127. If both ends are
// equal, one of the two tests returns first and the division is not reached.
u32 AlphaOf(const GmMapFrontier *frontier, float influence) {
    if (influence <= frontier->rampLow) return 0;
    if (influence >= frontier->rampHigh) return 255;
    return (u32)std::floor((influence - frontier->rampLow) / (frontier->rampHigh - frontier->rampLow) * 255);
}

} // namespace

u32 GmMapFrontierFactionCount(u32 world) {
    return world == GM_MAP_CONTESTED_WORLD ? FRONTIER_FACTIONS : 0;
}

GmMapFrontier *GmMapFrontierCreate() {
    GmMapFrontier *frontier = NEW(GmMapFrontier){};
    // The link offsets must be set before anything is added to either table.
    frontier->controlPoints.SetLinkOffset((i32)offsetof(GmMapFrontierControlPoint, hashLink));
    frontier->lines.SetLinkOffset((i32)offsetof(GmMapFrontierLine, hashLink));
    frontier->cellSize = 100;
    GmMapFrontierSetFalloff(frontier, 1, 0, 1000, 0);
    return frontier;
}

// Worlds other than the contested one get no lines here, but their falloff, cell size, ramp and
// control points are still set.
void GmMapFrontierSetUp(GmMapFrontier *frontier, u32 world) {
    for (u32 faction = 0; faction < GmMapFrontierFactionCount(world); ++faction)
        FindOrCreateLine(frontier, faction)->textureScale = 0.5f;
    GmMapFrontierSetFalloff(frontier, 20, 500, 1000, 0);
    GmMapFrontierSetCellSize(frontier, 25);
    GmMapFrontierSetRamp(frontier, 0.17f, 0.18f);
    GmMapFrontierReloadControlPoints(frontier, world);
}

void GmMapFrontierDestroy(GmMapFrontier *frontier) {
    while (GmMapFrontierControlPoint *point = frontier->controlPoints.Head()) delete point;
    // Each pass takes the head again, so deleting a line has to unlink it from the table for the
    // loop to end. The ribbon goes first because it is reached through the line.
    while (GmMapFrontierLine *line = frontier->lines.Head()) {
        delete line->ribbon;
        delete line;
    }
    delete frontier;
}

// Defines a weight that falls as 1 / (d / nearDistance + 1) up to start, then in a straight line
// to 0 at end. For 20, 500 and 1000 it is 1 at the point, 1/2 at 20, 1/26 at 500 and 1/52 at 750.
// nearDistance must not be 0.
void GmMapFrontierSetFalloff(GmMapFrontier *frontier, float nearDistance, float start, float end,
                             float bias) {
    ASSERT(start < end);
    float k = 1 / nearDistance;
    if (Near(k, frontier->nearScale, 0.01f) && Near(start, frontier->falloffStartDistance, 0.01f) &&
        Near(end, frontier->falloffEndDistance, 0.01f) && Near(bias, frontier->bias, 0.0001f))
        return;
    frontier->nearScale = k;
    frontier->falloffStartDistance = start;
    frontier->falloffEndDistance = end;
    frontier->bias = bias;
    frontier->endSquared = end * end;
    // nearWeight is the first curve's value at start, and the straight part begins there, so the
    // weight has no jump. Storing endSlope lets the sampler compute that part as endSlope - d *
    // slope.
    frontier->nearWeight = 1 / (start * k + 1);
    frontier->slope = frontier->nearWeight / (end - start);
    frontier->endSlope = end * frontier->slope;
    MarkAllDirty(frontier);
}

// The size divides the raster's extent in GmMapFrontierRasterBounds, so it must be positive.
// Halving it roughly quadruples the samples taken per line.
void GmMapFrontierSetCellSize(GmMapFrontier *frontier, float cellSize) {
    if (Near(cellSize, frontier->cellSize, 0.01f)) return;
    frontier->cellSize = cellSize;
    MarkAllDirty(frontier);
}

void GmMapFrontierSetRamp(GmMapFrontier *frontier, float low, float high) {
    if (Near(low, frontier->rampLow, 0.01f) && Near(high, frontier->rampHigh, 0.01f)) return;
    frontier->rampLow = low;
    frontier->rampHigh = high;
    MarkAllDirty(frontier);
}

// There is one point per mapId. An existing point is changed in place, which needs no new hashing
// because its key stays the same.
void GmMapFrontierSetControlPoint(GmMapFrontier *frontier, u32 mapId, u32 faction, float x, float y) {
    GmMapFrontierControlPoint *point = frontier->controlPoints.Find(mapId);
    if (!point) {
        point = NEW(GmMapFrontierControlPoint){};
        point->mapId = mapId;
        point->faction = faction;
        point->x = x;
        point->y = y;
        frontier->controlPoints.Add(point, HashU32(mapId));
        MarkAllDirty(frontier);
        return;
    }
    if (point->faction == faction && Near(point->x, x, 0.001f) && Near(point->y, y, 0.001f)) return;
    point->faction = faction;
    point->x = x;
    point->y = y;
    MarkAllDirty(frontier);
}

void GmMapFrontierRemoveControlPoint(GmMapFrontier *frontier, u32 mapId) {
    if (GmMapFrontierControlPoint *point = frontier->controlPoints.Find(mapId)) delete point;
    // This runs even when mapId has no point, so every call forces a rebuild of each line at its
    // next use.
    MarkAllDirty(frontier);
}

void GmMapFrontierReloadControlPoints(GmMapFrontier *frontier, u32 world) {
    if (world >= WORLD_MISSION_LISTS) return;
    u32 count = 0;
    const u32 *maps = ConstMissionGetWorldMissions(world, &count);
    for (u32 i = 0; i < count; ++i) {
        const ConstMissionClientData *row = GmMapGetRow(maps[i]);
        // A row with a zero coordinate is passed over entirely; a point it already has is neither
        // moved nor removed.
        if (!row->x || !row->y) continue;
        u32 faction = GmMapGetLocationFaction(maps[i]);
        // A map held by no faction loses its point. Otherwise the point is added or updated with y
        // negated, which matches the fog mesh's vertices.
        if (faction == GM_MAP_FACTION_NONE)
            GmMapFrontierRemoveControlPoint(frontier, maps[i]);
        else
            GmMapFrontierSetControlPoint(frontier, maps[i], faction, (float)row->x, -(float)row->y);
    }
}

// Sums the weights of the faction's own points in group 0 and of everyone else's in group 1. The
// value is positive where the faction dominates, negative where the others do, and the contour
// lies at zero.
GmMapFrontierSample GmMapFrontierSampleAt(const GmMapFrontier *f, u32 faction, float x, float y) {
    float sum[2] = {}, gx[2] = {}, gy[2] = {};
    for (GmMapFrontierControlPoint *p = f->controlPoints.Head(); p; p = f->controlPoints.Next(p)) {
        float dx = x - p->x, dy = y - p->y, d2 = dx * dx + dy * dy;
        // The straight part of the falloff reaches 0 at this distance, so skipping farther points
        // causes no step and saves the square root.
        if (d2 >= f->endSquared) continue;
        float d = std::sqrt(d2), w, g;
        if (d < f->falloffStartDistance) {
            w = 1 / (d * f->nearScale + 1);
            // g is the weight's rate of fall divided by d, so dx * g and dy * g point away from
            // the control point. Almost on top of the point there is no direction and the division
            // would blow up, so only the weight counts.
            g = d < MIN_DISTANCE ? 0 : f->nearScale * w * w / d;
        } else {
            w = f->endSlope - d * f->slope;
            g = f->slope / d;
        }
        u32 group = p->faction == faction ? 0 : 1;
        sum[group] += w;
        gx[group] += dx * g;
        gy[group] += dy * g;
    }
    // Each sum is squashed into 0 up to but excluding 1, so many points on one side cannot grow
    // the value without limit. Sums of 1 and 3 give 0.5 - 0.75 = -0.25 before the bias.
    float da = 1 - 1 / (sum[0] + 1), db = 1 - 1 / (sum[1] + 1);
    GmMapFrontierSample s;
    s.value = da - db - f->bias;
    s.gradX = gx[0] / (sum[0] + 1) - gx[1] / (sum[1] + 1);
    s.gradY = gy[0] / (sum[0] + 1) - gy[1] / (sum[1] + 1);
    s.otherInfluence = sum[1];
    return s;
}

// Grows the box by the falloff's end around every point, since a point has no influence beyond
// that. One point with an end of 1000 and a cell size of 25 gives 80 x 80 cells. Without points
// both counts are 0.
GmMapFrontierBounds GmMapFrontierRasterBounds(const GmMapFrontier *f, u32 *nx, u32 *ny) {
    GmMapFrontierBounds b = {};
    *nx = *ny = 0;
    GmMapFrontierControlPoint *first = f->controlPoints.Head();
    if (!first) return b;
    float e = std::isnan(f->falloffEndDistance) ? 1000.0f : f->falloffEndDistance;
    b = {first->x, first->y, first->x, first->y};
    for (GmMapFrontierControlPoint *p = first; p; p = f->controlPoints.Next(p)) {
        ASSERT(!std::isnan(p->x));
        ASSERT(!std::isnan(p->y));
        b.minX = std::min(b.minX, p->x - e);
        b.maxX = std::max(b.maxX, p->x + e);
        b.minY = std::min(b.minY, p->y - e);
        b.maxY = std::max(b.maxY, p->y + e);
    }
    float width = b.maxX - b.minX, height = b.maxY - b.minY;
    if (std::isnan(width) || std::isnan(height))
        LogPrintfA(0, "NaN from CalculateRasterBounds: %g, %g, %g, %g, %g, %g", b.minX, b.maxX, b.maxY,
                   b.minY, width, height);
    *nx = (u32)std::ceil(width / f->cellSize);
    *ny = (u32)std::ceil(height / f->cellSize);
    return b;
}

void GmMapFrontierTraceChains(const GmMapFrontier *f, u32 faction, const GmMapFrontierBounds &bounds, u32 nx,
                              u32 ny, TArray<GmMapFrontierIntercept *> *chainHooks) {
    ASSERT(chainHooks);
    const float cell = f->cellSize;
    TArray<RowCell> row;
    row.SetCount(nx + 1);
    // Zero samples stand for the raster's lowest row and leftmost column. A product with 0 is
    // never negative, so no crossing is found against them.
    for (u32 i = 0; i <= nx; ++i) row[i] = {};
    for (u32 j = 1; j <= ny; ++j) {
        float y = bounds.minY + j * cell;
        GmMapFrontierIntercept *left = nullptr; // the right intercept of the cell to the left
        for (u32 i = 1; i <= nx; ++i) {
            float x = bounds.minX + i * cell;
            GmMapFrontierSample s = GmMapFrontierSampleAt(f, faction, x, y);
            // One row of storage is enough: entry i still holds the row below, while entry i - 1
            // was already replaced with this row's sample.
            const GmMapFrontierSample &below = row[i].sample, &beside = row[i - 1].sample;
            GmMapFrontierIntercept *right = nullptr, *top = nullptr;
            // Only a strict change of sign counts as a crossing. Values of -1 below and 3 here
            // give t = 0.25, which places the intercept 0.75 of a cell under this sample.
            if (below.value * s.value < 0) {
                float t = below.value / (below.value - s.value);
                right = NewIntercept(below, s, t, x, y - (1 - t) * cell);
            }
            if (beside.value * s.value < 0) {
                float t = beside.value / (beside.value - s.value);
                top = NewIntercept(beside, s, t, x - (1 - t) * cell, y);
            }
            // row[i].top is still the top edge of the cell below, which is this cell's bottom
            // edge, so the call must come before it is overwritten.
            GmMapFrontierLinkIntercepts(left, row[i].top, right, top);
            // One hook is enough for the cell, because the linking step has joined top and right
            // whenever both exist.
            if (top || right) chainHooks->Add(top ? top : right);
            left = right;
            row[i].sample = s;
            row[i].top = top;
        }
    }
    // This waits until the whole raster is linked, since later cells can still join chains and
    // change their heads.
    GmMapFrontierDedupChains(chainHooks);
}

bool GmMapFrontierIsRing(const GmMapFrontierIntercept *hook) {
    for (const GmMapFrontierIntercept *cur = hook->next; cur; cur = cur->next)
        if (cur == hook) return true;
    return false;
}

void GmMapFrontierFreeChains(TArray<GmMapFrontierIntercept *> *chains) {
    for (u32 c = 0; c < chains->Count(); ++c) {
        GmMapFrontierIntercept *head = (*chains)[c];
        // Open chains arrive as their heads, so only a ring has a prev here. Without the cut the
        // walk would come back to intercepts already deleted.
        if (head->prev) head->prev->next = nullptr; // open a ring
        for (GmMapFrontierIntercept *cur = head; cur;) {
            GmMapFrontierIntercept *next = cur->next;
            delete cur;
            cur = next;
        }
    }
    chains->Truncate(0);
}

void GmMapFrontierBuildGeometry(const GmMapFrontier *f, GmMapFrontierLine *line,
                                const TArray<GmMapFrontierIntercept *> &chains) {
    line->ribbon->vertices.Truncate(0);
    line->ribbon->indices.Truncate(0);
    line->ribbon->vertices.Reserve(100 * chains.Count());
    // ix, iy is on the contour, ox, oy lies a ribbon's width away and mx, my is halfway between
    // them.
    struct Point {
        float ix, iy, ox, oy, mx, my;
        u32 alpha;
    };
    auto pointOf = [f](const GmMapFrontierIntercept *i) {
        float len = std::sqrt(i->gradX * i->gradX + i->gradY * i->gradY);
        // The gradient points away from the faction's own points, so the negative width puts the
        // outer edge on the faction's own side. A zero gradient leaves both edges on the contour.
        float nx = len > 0 ? i->gradX / len * -RIBBON_WIDTH : 0,
              ny = len > 0 ? i->gradY / len * -RIBBON_WIDTH : 0;
        return Point{
            i->x, i->y, i->x + nx, i->y + ny, i->x + nx / 2, i->y + ny / 2, AlphaOf(f, i->otherInfluence)};
    };
    auto emit = [line](float x, float y, u32 alpha, float u, float v) {
        line->ribbon->vertices.Add({x, y, 0, alpha << 24 | 0xFFFFFF, u, v});
    };
    for (u32 c = 0; c < chains.Count(); ++c) {
        const GmMapFrontierIntercept *head = chains[c];
        ASSERT(head);
        float u = 0;
        bool newStrip = true;
        for (const GmMapFrontierIntercept *i1 = head; i1->next;) {
            const GmMapFrontierIntercept *i2 = i1->next;
            Point p1 = pointOf(i1), p2 = pointOf(i2);
            // Shifting by a whole number of texture repeats keeps the pattern in phase: 1003.5
            // becomes 3.5. A new strip is needed because the vertices already emitted carry the
            // old u.
            if (u > U_WRAP || u < -U_WRAP) {
                u += u > U_WRAP ? -U_WRAP : U_WRAP;
                newStrip = true;
            }
            float across = std::hypot((p1.ox + p2.ox) / 2 - (p1.ix + p2.ix) / 2,
                                      (p1.oy + p2.oy) / 2 - (p1.iy + p2.iy) / 2);
            float along = std::hypot(p2.mx - p1.mx, p2.my - p1.my);
            // Length is measured along the ribbon's middle in units of its width, which keeps the
            // texture's proportions. A step of 16 across a width of 32 at scale 0.5 adds 0.25. A
            // collapsed segment adds nothing.
            float next = across > 0 ? u + along / across * line->textureScale : u;
            // A segment transparent at both ends emits nothing, yet u still advances below, so the
            // pattern does not depend on which parts are visible.
            if (!p1.alpha && !p2.alpha) {
                newStrip = true;
            } else {
                if (newStrip) {
                    emit(p1.ox, p1.oy, p1.alpha, u, 1);
                    emit(p1.ix, p1.iy, p1.alpha, u, 0);
                    newStrip = false;
                }
                emit(p2.ox, p2.oy, p2.alpha, next, 1);
                emit(p2.ix, p2.iy, p2.alpha, next, 0);
                // The last four vertices are the pair at p1 and the pair at p2, so consecutive
                // segments share a pair and add only two vertices each.
                u32 n = line->ribbon->vertices.Count();
                ASSERT(n >= 4);
                for (u32 k : {n - 4, n - 3, n - 2, n - 2, n - 3, n - 1}) line->ribbon->indices.Add((u16)k);
            }
            u = next;
            i1 = i2;
            // On a ring this stops after the segment that leads back to the head; an open chain
            // stops at its tail through the loop's condition.
            if (i1 == head) break;
        }
    }
}

GmMapFrontierLine *GmMapFrontierGetLine(GmMapFrontier *frontier, u32 faction) {
    GmMapFrontierLine *line = FindOrCreateLine(frontier, faction);
    if (!line->dirty) return line;
    // Clearing here covers the case without control points, where the build is skipped and the old
    // ribbon would otherwise remain.
    line->ribbon->vertices.Truncate(0);
    line->ribbon->indices.Truncate(0);
    if (frontier->controlPoints.Head()) {
        u32 nx, ny;
        GmMapFrontierBounds bounds = GmMapFrontierRasterBounds(frontier, &nx, &ny);
        TArray<GmMapFrontierIntercept *> chains;
        GmMapFrontierTraceChains(frontier, faction, bounds, nx, ny, &chains);
        GmMapFrontierBuildGeometry(frontier, line, chains);
        // The geometry holds copies of the intercepts' values, so the chains can go once it is
        // built.
        GmMapFrontierFreeChains(&chains);
    }
    line->dirty = 0;
    return line;
}
