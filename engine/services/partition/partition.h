// Spatial partition: the map's ground rectangle cut into square cells of a power-of-two number of tiles,
// each cell listing the objects whose ground rectangle overlaps it. Owners place objects by rectangle or
// circle, move them by placing them again and remove them; queries list the non-empty cells of a range
// and gather the distinct objects in them. One partition holds one kind of object, each carrying a
// PartitionEntry at the same offset. Single-threaded: the thread that owns the map calls everything.
//
// Cells are addressed by column and row: column 0 starts at the world rectangle's minimum x, row 0 is the
// strip at its MAXIMUM y and rows grow toward minimum y. Cell ranges are half-open {x0, y0, x1, y1}.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/pool.h"

#include <cstddef>

// World units on a side of a map tile.
constexpr f32 PARTITION_TILE_SIZE = 96.0f;

struct PartitionRect {
    f32 minX, minY, maxX, maxY;
};
struct PartitionCellRect {
    u32 x0, y0, x1, y1;
};

class IPartition {
public:
    // One per object and covered cell, linked into both the object's and the cell's list.
    struct Tag {
        void *object;
        u8 column;
        u8 row;
        TLink objectLink;
        TLink cellLink;
    };
};

// Kept inside every placed object. Not placed: no tags, range all zero, both stamps -1.
struct PartitionEntry {
    TListDeclare<IPartition::Tag, offsetof(IPartition::Tag, objectLink)> tags;
    u8 range[4] = {0, 0, 0, 0}; // x0, y0, x1, y1
    u32 gatherStamp = (u32)-1;
    u32 ownerStamp = (u32)-1; // reserved for the owner
};

struct PartitionCell {
    TListDeclare<IPartition::Tag, offsetof(IPartition::Tag, cellLink)> tags;
    PartitionRect rect{};
    u32 ownerWord = 0; // the owner's, untouched by the partition
};

struct Partition {
    u32 m_created = 0;
    struct {
        u32 x, y;
    } m_dims{0, 0};
    f32 m_invChunkSize = 0;
    PartitionCellRect m_cellBounds{0, 0, 0, 0};
    PartitionRect m_worldRect{};
    TArray<PartitionCell> m_cells{1};
    CPool m_tagPool;
    u32 m_entryOffset = 0;
    TArray<PartitionCell *> m_queryResults{64};
    u32 m_gatherStamp = 0;

    bool IsCreated() const { return m_created != 0; }
    PartitionEntry *EntryOf(void *object) const { return (PartitionEntry *)((u8 *)object + m_entryOffset); }
    PartitionCell *CellAt(u32 column, u32 row) { return &m_cells[row * m_dims.x + column]; }
};

void PartitionInit(Partition *partition);
// Builds the grid of chunkTilesXy x chunkTilesXy-tile cells over the rectangle; a created partition first
// loses every object. chunkTilesXy is a power of two from 2 to 32.
void PartitionCreate(Partition *partition, const PartitionRect &worldRect, u32 chunkTilesXy);
// Releases everything; objects still placed keep stale entries, so owners remove them first.
void PartitionDestroy(Partition *partition);
void PartitionSetObjectRect(Partition *partition, void *object, const PartitionRect &rect);
void PartitionSetObjectCircle(Partition *partition, void *object, f32 x, f32 y, f32 radius);
void PartitionRemoveObject(Partition *partition, void *object);
void PartitionRemoveAll(Partition *partition);
// The cells a world rectangle covers, clamped to nothing; all zero when it misses the world rectangle.
PartitionCellRect PartitionGetCellRect(const Partition *partition, const PartitionRect &rect);
// Fills the query results with the non-empty cells of the range, row by row.
void PartitionQueryCells(Partition *partition, const PartitionCellRect &range);
// Appends each distinct object of the queried cells once, in order of first meeting.
void PartitionGatherObjects(Partition *partition, TArray<void *> *objects);
// Maps a cell range onto the visibility window whose origin block is given, at visibility level L (at
// L = log2(chunkTilesXy) - 1 one visibility bit covers one cell).
PartitionCellRect PartitionCellRectToVisWindow(const PartitionCellRect &range, i32 originBlockX,
                                               i32 originBlockY, u32 level);

void PartitionAddObjectTags(Partition *partition, void *object, const PartitionCellRect &range);
void PartitionRemoveObjectTags(Partition *partition, PartitionEntry *entry, const PartitionCellRect &range);
