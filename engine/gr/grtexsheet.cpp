// Texture sheets: one texture handed out in rectangles by a binary tree of rectangles that splits free
// leaves to fit requests exactly and merges free siblings on release.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgmem.h"

namespace {

constexpr u32 RECORD_GROWTH = 64;

} // namespace

// The rectangle packer. Nodes come from a pool of fixed-size nodes; the leaves always tile the sheet.
class CIGrRectangleSheet {
public:
    // Children come in pairs: both are null in a leaf and both are set in a split node. Only a
    // leaf can be used. x1 and y1 lie just past the last column and row, so a size is a plain
    // difference.
    struct Node {
        static constexpr u32 GUARD_VALUE = 0xC4EE1C4E;
        u32 guardValue;
        Node *parent;
        Node *child[2];
        bool used;
        u32 x0, y0, x1, y1;
    };

    explicit CIGrRectangleSheet(const ImgDims &dims) : m_width(dims.cx), m_height(dims.cy) {
        m_freeTexels = (u64)dims.cx * dims.cy;
        m_root = NewNode(nullptr, 0, 0, dims.cx, dims.cy);
    }
    ~CIGrRectangleSheet() {
        FreeTree(m_root);
        for (u32 i = 0; i < m_pool.Count(); ++i) delete m_pool[i];
    }

    // Walks down to a free leaf that can hold w by h and cuts it until a piece matches exactly.
    // With probe the cuts still happen but the leaf stays unused, so the caller must pass it to
    // FreeNode to merge them again. Lowering m_freeTexels is also left to the caller. A failed
    // search leaves the tree as it was, because once a leaf is big enough its first child is too.
    Node *Find(u32 w, u32 h, Node *node, bool probe) {
        Check(node);
        if (node->child[0]) {
            ASSERTMSG(node->child[1], "node->child[1]");
            // Trying a first child of exactly the wanted height before its sibling fills strips of
            // equal height; otherwise the remainder in child[1] goes first.
            u32 first = h == node->child[0]->y1 - node->child[0]->y0 ? 0 : 1;
            if (Node *found = Find(w, h, node->child[first], probe)) return found;
            return Find(w, h, node->child[1 - first], probe);
        }
        for (;;) {
            if (node->used) return nullptr;
            u32 width = node->x1 - node->x0, height = node->y1 - node->y0;
            if (w > width || h > height) return nullptr;
            if (w == width && h == height) {
                if (!probe) node->used = true;
                return node;
            }
            // Two cuts at most are needed. On an empty 256 by 256 sheet, a 64 by 32 request cuts
            // the root at y 32; the strip above then has the right height, so it is cut at x 64,
            // and the piece from 0,0 to 64,32 fits. A side that already matches is not cut, which
            // avoids an empty sibling.
            bool vertical = h == height || (node->parent && node->parent->child[0] == node && w != width);
            if (vertical) {
                node->child[0] = NewNode(node, node->x0, node->y0, node->x0 + w, node->y1);
                node->child[1] = NewNode(node, node->x0 + w, node->y0, node->x1, node->y1);
            } else {
                node->child[0] = NewNode(node, node->x0, node->y0, node->x1, node->y0 + h);
                node->child[1] = NewNode(node, node->x0, node->y0 + h, node->x1, node->y1);
            }
            node = node->child[0];
        }
    }

    // Climbs as long as the sibling is a free leaf too, turning the parent back into a leaf.
    // Merged parents have used false, so their area is not added a second time, and a leaf that
    // was merely probed adds nothing.
    void FreeNode(Node *node) {
        for (;;) {
            Check(node);
            ASSERTMSG(!node->child[0] && !node->child[1], "!node->child[0] && !node->child[1]");
            if (node->used) {
                m_freeTexels += (u64)(node->x1 - node->x0) * (node->y1 - node->y0);
                ASSERTMSG(m_freeTexels <= (u64)m_width * m_height, "m_freeTexels <= rootWidth * rootHeight");
            }
            node->used = false;
            Node *parent = node->parent;
            if (!parent) return;
            Node *sibling = parent->child[0] == node ? parent->child[1] : parent->child[0];
            Check(sibling);
            if (sibling->child[0] || sibling->used) return;
            Release(parent->child[0]);
            Release(parent->child[1]);
            parent->child[0] = parent->child[1] = nullptr;
            node = parent;
        }
    }

    // Area of the unused leaves together. FreeNode raises it and CIGrTextureSheet::Allocate lowers
    // it; being a sum, it does not tell whether a single leaf is big enough.
    u64 m_freeTexels;
    u32 m_width, m_height;
    Node *m_root;

private:
    static void Check(const Node *node) {
        ASSERTMSG(node->guardValue == Node::GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
    }
    Node *NewNode(Node *parent, u32 x0, u32 y0, u32 x1, u32 y1) {
        Node *node = m_free.Count() ? m_free.Pop() : nullptr;
        if (!node) {
            node = NEW(Node)();
            m_pool.Add(node);
        }
        *node = {Node::GUARD_VALUE, parent, {nullptr, nullptr}, false, x0, y0, x1, y1};
        return node;
    }
    // Zeroing the guard makes Check fail on a pointer kept to a released node, until NewNode hands
    // that node out again.
    void Release(Node *node) {
        node->guardValue = 0;
        m_free.Add(node);
    }
    void FreeTree(Node *node) {
        Check(node);
        if (node->child[0]) {
            FreeTree(node->child[0]);
            FreeTree(node->child[1]);
        }
        Release(node);
    }

    TArray<Node *> m_pool; // every node made
    TArray<Node *> m_free;
};

// Callback parameter that leads from a cell texture back to its leaf. A null sheet means the sheet
// died first; node then points to freed memory and must not be read.
struct GrTextureSheetRecord {
    CIGrRectangleSheet::Node *node;
    CIGrTextureSheet *sheet;
};

class CIGrTextureSheet : public CRefObject {
public:
    CIGrTextureSheet(const ImgDims &dims, u32 format, u32 flags)
        : m_flags(flags), m_format(format), m_packer(dims) {}
    ~CIGrTextureSheet() override {
        if (m_texture) m_texture->Release();
        for (u32 i = 0; i < m_freeRecords.Count(); ++i) delete m_freeRecords[i];
        // Records of living cells are still held by their release callbacks, so they are cut loose
        // here and CellReleased deletes them later.
        for (u32 i = 0; i < m_allocations.Count(); ++i) m_allocations[i]->sheet = nullptr;
    }

    // Builds the sheet-wide texture on first use and keeps one reference until the destructor; the
    // caller gets a borrowed pointer.
    CIGrTexture *GetTexture() {
        if (m_texture) return m_texture;
        auto *data = NEW(CIGrTexture2dData)(m_flags | GR_TEXTURE_ENABLE_MODIFICATION);
        m_texture = NEW(CIGrTexture)(data, false);
        m_texture->AddRef();
        data->m_format = m_format;
        data->m_dims = {m_packer.m_width, m_packer.m_height};
        data->m_levels = data->CalcLevels(data->m_dims, 0);
        if ((data->m_flags & GR_TEXTURE_CURSOR) && (m_packer.m_width != 32 || m_packer.m_height != 32))
            LogPrintfA(2, "Cursor dimensions must be %ux%u", 32u, 32u);
        data->m_ready = true;
        data->MarkDeviceStale();
        return m_texture;
    }

    // Reserves a leaf, copies an image into it if bits are given, and returns a new texture that
    // shares the sheet's data; rect tells where the cell lies. When nothing fits, it returns null
    // and leaves rect alone. No reference is added here: the callers register a handle or call
    // AddRef.
    CIGrTexture *Allocate(const ImgDims &dims, ImgRect *rect, const void *const *bits, u32 format,
                          const ImgDims &imageDims, u32 levels) {
        if (m_packer.m_freeTexels < (u64)dims.cx * dims.cy) return nullptr;
        CIGrRectangleSheet::Node *node = m_packer.Find(dims.cx, dims.cy, m_packer.m_root, false);
        if (!node) return nullptr;
        m_packer.m_freeTexels -= (u64)dims.cx * dims.cy;
        ASSERTMSG(rect, "rect");
        *rect = {node->x0, node->y0, node->x1, node->y1};
        CIGrTexture *sheetTexture = GetTexture();
        auto *data = (CIGrTexture2dData *)sheetTexture->m_data;
        if (bits) {
            ASSERTMSG(dims.cx <= imageDims.cx && dims.cy <= imageDims.cy,
                      "dataDims.x <= dims.x && dataDims.y <= dims.y");
            if (data->m_flags & GR_TEXTURE_NO_MIP_LEVELS) ASSERTMSG(levels == 1, "!mipLevels || levels == 1");
            // The first image allocates memory for the whole sheet, so the whole device copy is
            // marked stale; later images mark just their own rectangle.
            bool existed = data->m_bits != nullptr;
            if (!existed) {
                ASSERT(data->m_ready);
                data->m_bits = ImgAlloc(data->m_format, data->m_dims, data->m_levels, nullptr);
            }
            // An image with 9 levels going into a sheet with 5 copies 5.
            u32 count = levels < data->m_levels ? levels : data->m_levels;
            u32 passes = 1;
            ImgBltRect(data->m_bits, nullptr, data->m_format, {node->x0, node->y0}, data->m_dims, nullptr,
                       bits, nullptr, format, {0, 0, dims.cx, dims.cy}, imageDims, nullptr, count, 0,
                       &passes);
            if (passes > 1) GrPerfReportSlowConversion("ProcessBlt()", data->m_format, format, 0);
            if (existed)
                data->AddDirtyRect(node->x0, node->y0, node->x1, node->y1);
            else
                data->MarkDeviceStale();
        }
        GrTextureSheetRecord *record =
            m_freeRecords.Count() ? m_freeRecords.Pop() : NEW(GrTextureSheetRecord)();
        record->node = node;
        record->sheet = this;
        m_allocations.Add(record);
        auto *cell = NEW(CIGrTexture)(data, false);
        IGrTextureSetReleaseCallback(cell, CellReleased, record);
        return cell;
    }

    u32 CanFit(const ImgDims &dims) {
        u64 area = (u64)dims.cx * dims.cy;
        if (m_packer.m_freeTexels < area) return 0;
        // A request for a quarter of the sheet or more is answered from the free total without a
        // search: on 256 by 256, 128 by 128 is 16384 texels, and four times that reaches 65536.
        if (area * 4 >= (u64)m_packer.m_width * m_packer.m_height) return 1;
        CIGrRectangleSheet::Node *node = m_packer.Find(dims.cx, dims.cy, m_packer.m_root, true);
        if (!node) return 0;
        m_packer.FreeNode(node);
        return 1;
    }

    // Runs when a cell texture goes away. With the sheet alive, the leaf is freed and the record
    // kept for a later Allocate. The order of m_allocations carries no meaning, so an unordered
    // delete will do.
    static void CellReleased(CIGrTexture *, void *param) {
        auto *record = (GrTextureSheetRecord *)param;
        CIGrTextureSheet *sheet = record->sheet;
        if (!sheet) {
            delete record;
            return;
        }
        for (u32 i = 0; i < sheet->m_allocations.Count(); ++i) {
            if (sheet->m_allocations[i] == record) {
                sheet->m_allocations.DeleteUnordered(i);
                break;
            }
        }
        sheet->m_packer.FreeNode(record->node);
        sheet->m_freeRecords.Add(record);
    }

    u32 m_flags;
    u32 m_format;
    CIGrRectangleSheet m_packer;
    TArray<GrTextureSheetRecord *> m_allocations;
    TArray<GrTextureSheetRecord *> m_freeRecords{RECORD_GROWTH};
    CIGrTexture *m_texture = nullptr;
};

namespace {

CIGrTextureSheet *SheetOf(HGrTextureSheet sheet) {
    auto *ptr = (CIGrTextureSheet *)HandleGetObject(sheet, GR_TEXTURE_SHEET_ACCESS_KEY);
    ASSERT(ptr);
    return ptr;
}

} // namespace

HGrTextureSheet GrTextureSheetCreate(const ImgDims &dims) {
    ASSERT(PropIsInteractive());
    auto *sheet = NEW(CIGrTextureSheet)(dims, GR_FORMAT_ARGB8888, 0x10110);
    return (HGrTextureSheet)HandleCreate(sheet, "HGrTextureSheet", GR_TEXTURE_SHEET_ACCESS_KEY, nullptr,
                                         nullptr);
}

CIGrTextureSheet *IGrTextureSheetCreate(const ImgDims &dims, u32 format, u32 flags) {
    auto *sheet = NEW(CIGrTextureSheet)(dims, format, flags);
    sheet->AddRef();
    return sheet;
}

void IGrTextureSheetDestroy(CIGrTextureSheet *sheet) {
    if (sheet) sheet->Release();
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet) {
    return GrTextureRegisterHandle(SheetOf(sheet)->GetTexture());
}

// Reserves space without pixels: with null bits Allocate skips the copy, so the format and level
// count passed here are not read.
HGrTexture GrTextureSheetAllocate(HGrTextureSheet sheet, const ImgDims &dims, ImgRect *rect) {
    CIGrTexture *cell = SheetOf(sheet)->Allocate(dims, rect, nullptr, GR_FORMATS, dims, 0);
    return cell ? GrTextureRegisterHandle(cell) : nullptr;
}

CIGrTexture *IGrTextureSheetAllocate(CIGrTextureSheet *sheet, const ImgDims &cellDims,
                                     const void *const *bits, u32 format, const ImgDims &imageDims,
                                     u32 levels, ImgRect *rect) {
    ASSERT(sheet);
    CIGrTexture *cell = sheet->Allocate(cellDims, rect, bits, format, imageDims, levels);
    if (cell) cell->AddRef();
    return cell;
}

u32 GrTextureSheetCanFit(HGrTextureSheet sheet, const ImgDims &dims) {
    return SheetOf(sheet)->CanFit(dims);
}

// The rectangle from 0,0 to 64,32 on a 256 by 256 sheet gives x from 0 to 0.25 and y from 0.875 to
// 1.
GrViewport GrTextureSheetViewport(HGrTextureSheet sheet, const ImgRect &rect) {
    const CIGrRectangleSheet &packer = SheetOf(sheet)->m_packer;
    const f32 w = (f32)packer.m_width, h = (f32)packer.m_height;
    // Viewports count rows from the target's bottom; the sheet's rows run from its top.
    return {(f32)rect.x0 / w, (f32)(packer.m_height - rect.y1) / h, (f32)rect.x1 / w,
            (f32)(packer.m_height - rect.y0) / h};
}

u32 GrTextureSheetIsFull(HGrTextureSheet sheet) {
    return SheetOf(sheet)->m_packer.m_freeTexels == 0;
}

u64 GrTextureSheetFreeTexels(CIGrTextureSheet *sheet) {
    return sheet->m_packer.m_freeTexels;
}
