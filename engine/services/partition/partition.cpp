/*
 * Indexes objects by the grid cells their ground rectangles cover, so that an area can be searched
 * without walking every object. Placing an object clips its rectangle to the world, turns it into
 * a cell range and compares that with the range kept in the object's entry, so a small shift
 * changes only the tags at the edges. A search takes two steps: PartitionQueryCells leaves cells
 * in m_queryResults, then PartitionGatherObjects walks their tags. PartitionCreate must have run
 * before objects are placed or queried, and PartitionInit comes before it.
 */
#include "engine/services/partition/partition.h"

#include "base/core/assert.h"
#include "base/rtl/math.h"
#include "base/rtl/rtlmath.h"
#include "engine/services/mapvisdef.h"

#include <new>

namespace {

const char POOL_TAG[] = "Partition tags";

// Inverted ranges count as empty too: Clamp and the intersection in PartitionSetObjectRect can
// both produce them.
bool IsEmpty(const PartitionCellRect &r) {
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

PartitionCellRect RangeOf(const PartitionEntry *entry) {
    return {entry->range[0], entry->range[1], entry->range[2], entry->range[3]};
}

// Puts the entry back to its unplaced state, the owner's stamp included. The tags are left to the
// caller.
void ResetEntry(PartitionEntry *entry) {
    entry->range[0] = entry->range[1] = entry->range[2] = entry->range[3] = 0;
    entry->gatherStamp = (u32)-1;
    entry->ownerStamp = (u32)-1;
}

void FreeTag(Partition *partition, IPartition::Tag *tag) {
    tag->~Tag(); // the links leave both lists
    partition->m_tagPool.Free(tag);
}

// The rectangle clipped to the world; false when nothing is left.
bool ClipToWorld(const Partition *partition, const PartitionRect &rect, PartitionRect *clipped) {
    const PartitionRect &w = partition->m_worldRect;
    clipped->minX = rect.minX > w.minX ? rect.minX : w.minX;
    clipped->minY = rect.minY > w.minY ? rect.minY : w.minY;
    clipped->maxX = rect.maxX < w.maxX ? rect.maxX : w.maxX;
    clipped->maxY = rect.maxY < w.maxY ? rect.maxY : w.maxY;
    // The comparison is strict, so a rectangle without area, or one that only touches the world's
    // edge, counts as outside.
    return clipped->minX < clipped->maxX && clipped->minY < clipped->maxY;
}

// Cells of a rectangle that lies inside the world; rows count down from the world's maximum y.
PartitionCellRect CellsOf(const Partition *partition, const PartitionRect &r) {
    // With 4-tile cells (384 units) and a world whose minimum x is 0 and maximum y is 1536, x 100
    // to 400 gives columns 0 to 2 (floor 0.26, ceil 1.04) and y 1000 to 1200 gives rows 0 to 2
    // (floor 0.875, ceil 1.40). The rectangle's maximum y yields the first row because rows count
    // downwards.
    const f32 k = partition->m_invChunkSize;
    const f32 wx = partition->m_worldRect.minX, wy = partition->m_worldRect.maxY;
    return {MathFloorToUnsigned((r.minX - wx) * k), MathFloorToUnsigned((wy - r.maxY) * k),
            MathCeilToUnsigned((r.maxX - wx) * k), MathCeilToUnsigned((wy - r.minY) * k)};
}

// Needed because the grid size is rounded to whole cells. A world 2.4 cells wide has 2 columns,
// while CellsOf may return 3 as the end column. A range wholly past the edge comes out empty.
PartitionCellRect Clamp(const Partition *partition, PartitionCellRect r) {
    const PartitionCellRect &b = partition->m_cellBounds;
    if (r.x0 < b.x0) r.x0 = b.x0;
    if (r.y0 < b.y0) r.y0 = b.y0;
    if (r.x1 > b.x1) r.x1 = b.x1;
    if (r.y1 > b.y1) r.y1 = b.y1;
    return r;
}

// Strips without width or height are dropped here and in RemoveStrip, so PartitionSetObjectRect
// can pass all four sides of a range unchecked.
void AddStrip(Partition *partition, void *object, u32 x0, u32 y0, u32 x1, u32 y1) {
    if (x1 > x0 && y1 > y0) PartitionAddObjectTags(partition, object, {x0, y0, x1, y1});
}

void RemoveStrip(Partition *partition, PartitionEntry *entry, u32 x0, u32 y0, u32 x1, u32 y1) {
    if (x1 > x0 && y1 > y0) PartitionRemoveObjectTags(partition, entry, {x0, y0, x1, y1});
}

} // namespace

void PartitionInit(Partition *partition) {
    partition->m_created = 0;
    partition->m_dims = {0, 0};
    partition->m_invChunkSize = 0;
    partition->m_cellBounds = {0, 0, 0, 0};
    partition->m_worldRect = {};
    partition->m_cells.Clear();
    partition->m_queryResults.Clear();
    partition->m_queryResults.m_chunkSize = 64;
    // An owner whose PartitionEntry is not at the very start of the object must set the offset
    // after this call, since EntryOf adds it to the object's address.
    partition->m_entryOffset = 0;
    partition->m_gatherStamp = 0;
}

void PartitionCreate(Partition *partition, const PartitionRect &worldRect, u32 chunkTilesXy) {
    ASSERT(MathIsPow2(chunkTilesXy));
    ASSERT(chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY);
    ASSERT(chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS)));
    const f32 side = (f32)chunkTilesXy * PARTITION_TILE_SIZE;
    // On a rebuild the tags have to go while the old cells still exist, because PartitionRemoveAll
    // finds them through the cells.
    if (partition->m_created)
        PartitionRemoveAll(partition);
    else
        partition->m_created = 1;
    partition->m_worldRect = worldRect;
    partition->m_invChunkSize = 1.0f / side;
    const f32 k = partition->m_invChunkSize;
    // Rounded to nearest, since multiplying by the inverse can land just under a whole number and
    // cutting that off would lose a column.
    partition->m_dims.x = MathRoundToUnsigned((worldRect.maxX - worldRect.minX) * k);
    partition->m_dims.y = MathRoundToUnsigned((worldRect.maxY - worldRect.minY) * k);
    partition->m_cellBounds = {0, 0, partition->m_dims.x, partition->m_dims.y};
    // Tags keep column and row in a u8, and an entry keeps the exclusive end of its range in one,
    // so 255 is the largest size that fits.
    ASSERT(partition->m_dims.x < 256);
    ASSERT(partition->m_dims.y < 256);

    // Every cell is empty here (a rebuild removed every object first), so the array is made anew at
    // exactly the cell count.
    const u32 count = partition->m_dims.x * partition->m_dims.y;
    // The results point into m_cells, so they are dropped before the array is replaced.
    partition->m_queryResults.Truncate(0);
    partition->m_cells.Clear();
    if (count) partition->m_cells.SetAlloc(count, count);

    // Walks down from the world's maximum y, matching CellsOf: with a maximum y of 768 and a side
    // of 384, row 0 spans 384 to 768 and row 1 spans 0 to 384.
    f32 top = worldRect.maxY;
    for (u32 row = 0; row < partition->m_dims.y; ++row) {
        f32 left = worldRect.minX;
        for (u32 column = 0; column < partition->m_dims.x; ++column) {
            partition->CellAt(column, row)->rect = {left, top - side, left + side, top};
            left += side;
        }
        top -= side;
    }
}

void PartitionDestroy(Partition *partition) {
    partition->m_queryResults.Clear();
    // The list links live inside the tags, so the cell lists are emptied before the pool takes the
    // tag memory back.
    for (u32 i = 0; i < partition->m_cells.Count(); ++i) partition->m_cells[i].tags.UnlinkAll();
    partition->m_tagPool.FreeAll(POOL_TAG);
    partition->m_cells.Clear();
}

// Neither looks for tags already there nor writes the entry's range. The caller must pass cells
// inside the grid that the object does not cover yet, or the object would be listed twice in a
// cell.
void PartitionAddObjectTags(Partition *partition, void *object, const PartitionCellRect &range) {
    PartitionEntry *entry = partition->EntryOf(object);
    for (u32 row = range.y0; row < range.y1; ++row) {
        for (u32 column = range.x0; column < range.x1; ++column) {
            auto *tag = new (partition->m_tagPool.Alloc(sizeof(IPartition::Tag), POOL_TAG)) IPartition::Tag;
            tag->object = object;
            // The narrowing loses nothing because PartitionCreate asserts fewer than 256 columns
            // and rows.
            tag->column = (u8)column;
            tag->row = (u8)row;
            entry->tags.LinkTail(tag);
            partition->CellAt(column, row)->tags.LinkTail(tag);
        }
    }
}

// Walks the object's own tags, so the cost depends on how many cells it covers and not on how
// crowded they are. While some tags remain, the entry's range is left as it was and the caller
// must update it.
void PartitionRemoveObjectTags(Partition *partition, PartitionEntry *entry, const PartitionCellRect &range) {
    IPartition::Tag *tag = entry->tags.Head();
    while (tag) {
        // Fetched before the tag can be freed, since its link goes with it.
        IPartition::Tag *next = entry->tags.Next(tag);
        if (tag->column >= range.x0 && tag->column < range.x1 && tag->row >= range.y0 && tag->row < range.y1)
            FreeTag(partition, tag);
        tag = next;
    }
    if (!entry->tags.Head()) ResetEntry(entry);
}

// Does no harm to an object that is not placed: its tag list is empty and the entry is merely
// reset.
void PartitionRemoveObject(Partition *partition, void *object) {
    ASSERTMSG(partition->m_created, "m_created");
    PartitionEntry *entry = partition->EntryOf(object);
    ResetEntry(entry);
    while (IPartition::Tag *tag = entry->tags.Head()) FreeTag(partition, tag);
}

// The partition keeps no list of objects, so it reaches them through the cells' tags. An object
// covering several cells has its entry reset once per tag, with the same outcome. The objects must
// still exist, because their entries are written.
void PartitionRemoveAll(Partition *partition) {
    for (u32 i = 0; i < partition->m_cells.Count(); ++i) {
        PartitionCell &cell = partition->m_cells[i];
        while (IPartition::Tag *tag = cell.tags.Head()) {
            ResetEntry(partition->EntryOf(tag->object));
            FreeTag(partition, tag);
        }
    }
}

PartitionCellRect PartitionGetCellRect(const Partition *partition, const PartitionRect &rect) {
    PartitionRect clipped;
    if (!ClipToWorld(partition, rect, &clipped)) return {0, 0, 0, 0};
    return CellsOf(partition, clipped);
}

// Moves the object from its old range to the new one. A rectangle outside the world removes it.
void PartitionSetObjectRect(Partition *partition, void *object, const PartitionRect &rect) {
    ASSERTMSG(partition->m_created, "m_created");
    PartitionRect clipped;
    if (!ClipToWorld(partition, rect, &clipped)) {
        PartitionRemoveObject(partition, object);
        return;
    }
    PartitionEntry *entry = partition->EntryOf(object);
    const PartitionCellRect n = Clamp(partition, CellsOf(partition, clipped));
    const PartitionCellRect o = RangeOf(entry);
    // Movement within the same cells ends here without touching a tag.
    if (n.x0 == o.x0 && n.y0 == o.y0 && n.x1 == o.x1 && n.y1 == o.y1) return;

    // The cells common to both ranges. For an unplaced object the old range is all zero, so this
    // comes out empty and the plain add below is taken.
    PartitionCellRect i = {n.x0 > o.x0 ? n.x0 : o.x0, n.y0 > o.y0 ? n.y0 : o.y0, n.x1 < o.x1 ? n.x1 : o.x1,
                           n.y1 < o.y1 ? n.y1 : o.y1};
    const bool oInsideN = o.x0 >= n.x0 && o.y0 >= n.y0 && o.x1 <= n.x1 && o.y1 <= n.y1;
    if (!IsEmpty(i) && !oInsideN) {
        // Only the cells that leave or enter the range change.
        RemoveStrip(partition, entry, o.x0, o.y0, i.x0, o.y1);
        // The side strips take the full height and the middle ones only the common width, so no
        // cell is handled twice. Going from {2,2,5,5} to {3,3,6,6} keeps the 4 cells of {3,3,5,5},
        // removes 3 + 2 and adds 3 + 2. The kept cells also stop the removals from emptying the
        // tag list and resetting the entry.
        RemoveStrip(partition, entry, i.x1, o.y0, o.x1, o.y1);
        RemoveStrip(partition, entry, i.x0, o.y0, i.x1, i.y0);
        RemoveStrip(partition, entry, i.x0, i.y1, i.x1, o.y1);
        AddStrip(partition, object, n.x0, n.y0, i.x0, n.y1);
        AddStrip(partition, object, i.x1, n.y0, n.x1, n.y1);
        AddStrip(partition, object, i.x0, n.y0, i.x1, i.y0);
        AddStrip(partition, object, i.x0, i.y1, i.x1, n.y1);
    } else {
        // Ranges that do not meet, or a new range enclosing the old, are laid anew. This resets
        // both stamps, ownerStamp included, which the strip path leaves alone.
        if (!IsEmpty(o)) PartitionRemoveObject(partition, object);
        AddStrip(partition, object, n.x0, n.y0, n.x1, n.y1);
    }
    // Clamping can leave nothing of a rectangle lying in the part of the world beyond the last
    // whole cell.
    if (IsEmpty(n)) {
        entry->range[0] = entry->range[1] = entry->range[2] = entry->range[3] = 0;
    } else {
        entry->range[0] = (u8)n.x0;
        entry->range[1] = (u8)n.y0;
        entry->range[2] = (u8)n.x1;
        entry->range[3] = (u8)n.y1;
    }
}

// Uses the bounding square, so cells at its corners may list an object whose circle does not reach
// them.
void PartitionSetObjectCircle(Partition *partition, void *object, f32 x, f32 y, f32 radius) {
    PartitionSetObjectRect(partition, object, {x - radius, y - radius, x + radius, y + radius});
}

// Replaces the previous results. They point to cells and not to objects, so a later gather sees
// the tags as they are at that moment.
void PartitionQueryCells(Partition *partition, const PartitionCellRect &range) {
    ASSERTMSG(partition->m_created, "m_created");
    const PartitionCellRect r = Clamp(partition, range);
    partition->m_queryResults.Truncate(0);
    if (IsEmpty(r)) return;
    for (u32 row = r.y0; row < r.y1; ++row) {
        for (u32 column = r.x0; column < r.x1; ++column) {
            PartitionCell *cell = partition->CellAt(column, row);
            if (cell->tags.Head()) partition->m_queryResults.Add(cell);
        }
    }
}

void PartitionGatherObjects(Partition *partition, TArray<void *> *objects) {
    // A fresh stamp marks the objects met in this gather, so duplicates from neighbouring cells
    // are skipped without searching the output or clearing marks afterwards.
    const u32 stamp = ++partition->m_gatherStamp;
    for (u32 i = 0; i < partition->m_queryResults.Count(); ++i) {
        PartitionCell *cell = partition->m_queryResults[i];
        for (IPartition::Tag *tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
            PartitionEntry *entry = partition->EntryOf(tag->object);
            if (entry->gatherStamp == stamp) continue;
            entry->gatherStamp = stamp;
            // The caller's array is appended to and not emptied first.
            objects->Add(tag->object);
        }
    }
}

PartitionCellRect PartitionCellRectToVisWindow(const PartitionCellRect &range, i32 originBlockX,
                                               i32 originBlockY, u32 level) {
    // A visibility block is 32 tiles; the window's first block lies 12 blocks before the origin block.
    ASSERT(level <= 4);
    // A block is 1 << shift cells wide: 1 at level 4, 16 at level 0.
    const u32 shift = 4 - level;
    const i32 lowMask = (1 << shift) - 1;
    auto nearCorner = [&](u32 v, i32 block) {
        // Keeps the position inside the block and moves the block. At level 3, cell 31 with origin
        // block 10 gives 1 + (15 - 10 + 12) * 2 = 35. It multiplies instead of shifting because
        // the block difference can be negative.
        i32 moved = ((i32)v & lowMask) + ((((i32)v >> shift) - block + 12) * (1 << shift));
        return moved < 0 ? 0 : moved;
    };
    const i32 x0 = nearCorner(range.x0, originBlockX), y0 = nearCorner(range.y0, originBlockY);
    // The far corner moves by the same distance as the near one, which keeps the range's size.
    return {(u32)x0, (u32)y0, (u32)((i32)range.x1 + x0 - (i32)range.x0),
            (u32)((i32)range.y1 + y0 - (i32)range.y0)};
}
