// Frame image lists: many small images of one fixed size packed into texture pages, with one or two
// texture layers and one material per page, drawn by frames as quads that share a few textures.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/frame/frint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"

namespace {

// Hands out indices for images of one size and turns each index into a page number and a cell on
// that page. Creation fixes the sizes and the first layer; after that the allocator supplies an
// index, the blit calls write pixels into its cell, and the image getter returns a material with
// the texture coordinates of the cell. Page textures and page materials are made on first use and
// then kept. Creating a page texture on either layer drops that page's material, so the next
// getter call builds one that includes it.
constexpr u32 LAYERS = 2;
constexpr u32 IMAGE_LIST_ACCESS_KEY = 0x6672696c; // 'fril'
constexpr u32 PAGE_TEXTURE_FLAGS = 112;
// Itself a power of two, so rounding an accepted image side up never goes past it: 300 becomes 512
// and 512 stays 512.
constexpr u32 MAX_PAGE = 512;

class CFrameImageList : public CRefObject {
public:
    // Slots may be null here, because the arrays grow to the highest page asked for and only the
    // requested slot is filled.
    ~CFrameImageList() override {
        for (u32 layer = 0; layer < LAYERS; ++layer) {
            for (u32 i = 0; i < m_pages[layer].Count(); ++i) HandleCloseSafe(m_pages[layer][i]);
        }
        for (u32 i = 0; i < m_materials.Count(); ++i) HandleCloseSafe(m_materials[i]);
    }
    u32 m_layerCount = 1;
    u32 m_format[LAYERS] = {};
    u32 m_operation[LAYERS] = {};
    u32 m_argument[LAYERS] = {};
    // Indexed by layer, then by page number. The two arrays can differ in length, and a null slot
    // is a page that layer has not needed yet.
    TArray<HGrTexture> m_pages[LAYERS] = {TArray<HGrTexture>{64}, TArray<HGrTexture>{64}};
    // One material per page, shared by both layers; null means it must be built at the next use.
    TArray<HGrMaterial> m_materials{64};
    FrameImageDims m_imgDims{0, 0};
    FrameImageDims m_pageDims{0, 0};
    // One past the highest index handed out so far. It does not go down when images are freed;
    // those indices wait in m_freeIndices.
    u32 m_nextIndex = 0;
    TArray<u32> m_freeIndices{64};
    u32 m_materialFlags = 0;
    u32 m_sortOrder = 0;

    u32 PerRow() const { return m_pageDims.x / m_imgDims.x; }
    // Whole cells only: a 256 x 128 page of 64 x 32 images holds 4 * 4 = 16. The result must not
    // be zero, since PageOf and PosOf divide by it; the size checks in both create functions
    // ensure that.
    u32 PerPage() const { return PerRow() * (m_pageDims.y / m_imgDims.y); }
    u32 PageOf(u32 index) const { return index / PerPage(); }
    // Cells run left to right, then down. With 64 x 32 images on a 256 x 128 page, index 22 is on
    // page 1 with n = 6, so column 2, row 1, at (128, 32).
    FrameImagePos PosOf(u32 index) const {
        const u32 n = index % PerPage();
        FrameImagePos pos{(n % PerRow()) * m_imgDims.x, (n / PerRow()) * m_imgDims.y};
        ASSERTMSG(pos.x < m_pageDims.x, "pos->x < m_pageDims.x");
        ASSERTMSG(pos.y < m_pageDims.y, "pos->y < m_pageDims.y");
        return pos;
    }
    // Asserts that the index was handed out and is not free at the moment. It scans the whole free
    // list, so its cost grows with the number of freed images.
    void FrameImageListCheckIndex(u32 index) const {
        ASSERTMSG(index < m_nextIndex, "index < m_nextIndex");
        for (u32 i = 0; i < m_freeIndices.Count(); ++i) ASSERTMSG(index != m_freeIndices[i], "index != *ptr");
    }
    // The page may lie beyond the end of m_materials, which grows only when a material is asked
    // for.
    void ReleaseMaterial(u32 page) {
        if (page < m_materials.Count() && m_materials[page]) {
            HandleClose(m_materials[page]);
            m_materials[page] = nullptr;
        }
    }
    // Creates the page's texture on this layer if it is missing. The handle returned is the list's
    // own, not a duplicate, so the caller must not close it.
    HGrTexture GetPage(u32 index, u32 layer, FrameImagePos *pos) {
        const u32 page = PageOf(index);
        TArray<HGrTexture> &pages = m_pages[layer];
        if (page >= pages.Count()) {
            const u32 old = pages.Count();
            pages.SetCount(page + 1);
            // The null test below relies on new slots being zero. Asking for page 3 with one page
            // present sets the count to 4 and clears slots 1 to 3.
            pages.ZeroRange(old, page + 1 - old);
        }
        if (!pages[page]) {
            pages[page] = GrTextureCreateEmpty(m_format[layer], {m_pageDims.x, m_pageDims.y}, 0,
                                               PAGE_TEXTURE_FLAGS);
            // The page's material names the old set of textures: the next use builds it anew.
            ReleaseMaterial(page);
        }
        *pos = PosOf(index);
        return pages[page];
    }
    // The bounds test comes first because this layer's array may be shorter than the other's.
    bool HasPage(u32 page, u32 layer) const { return page < m_pages[layer].Count() && m_pages[layer][page]; }
    HGrMaterial FrameImageListGetPageMaterial(u32 index, FrameVec2 *texDims, FrameVec2 *texPos) {
        const float pw = (float)m_pageDims.x, ph = (float)m_pageDims.y;
        // Coordinates run from the centre of the cell's first texel to the centre of its last,
        // which keeps filtering from reaching into neighbours. A 64 wide image at x 128 on a 256
        // wide page gets position 128.5 / 256 and extent 63 / 256.
        const FrameImagePos pos = PosOf(index);
        *texDims = {(float)m_imgDims.x / pw - 2 * 0.5f / pw, (float)m_imgDims.y / ph - 2 * 0.5f / ph};
        *texPos = {(float)pos.x / pw + 0.5f / pw, (float)pos.y / ph + 0.5f / ph};
        const u32 page = PageOf(index);
        // A material needs a texture on its first layer: an image never drawn into shows an empty page.
        if (!HasPage(page, 0)) {
            FrameImagePos ignored;
            // Must come before the material lookup below, as creating a texture releases the
            // page's material.
            GetPage(index, 0, &ignored);
        }
        if (page >= m_materials.Count()) {
            const u32 old = m_materials.Count();
            m_materials.SetCount(page + 1);
            m_materials.ZeroRange(old, page + 1 - old);
        }
        if (!m_materials[page]) {
            HGrTexture textures[LAYERS];
            u32 ops[LAYERS], args[LAYERS];
            // Counts the layers really present, so the arrays stay packed when the second layer
            // has no texture for this page.
            u32 count = 0;
            for (u32 layer = 0; layer < m_layerCount; ++layer) {
                if (!HasPage(page, layer)) continue;
                textures[count] = m_pages[layer][page];
                ops[count] = m_operation[layer];
                args[count] = m_argument[layer];
                ++count;
            }
            // The 0x3e0 bits are added whatever the caller set, so m_materialFlags can add bits
            // but not clear these.
            m_materials[page] = GrMaterialCreate(count, textures, ops, args, nullptr, nullptr,
                                                 m_materialFlags | 0x3e0, m_sortOrder);
        }
        // The caller gets a handle of its own to close, while the cached one stays with the list.
        return (HGrMaterial)HandleDuplicate(m_materials[page]);
    }
};

// The access key must be the one given to HandleCreate in NewList; the cast rests on that match.
CFrameImageList *Lookup(HFrameImageList list) {
    return (CFrameImageList *)HandleGetObject(list, IMAGE_LIST_ACCESS_KEY);
}

// Checks nothing itself: callers must already have made sure that a page has room for at least one
// image.
HFrameImageList NewList(u32 format, u32 operation, u32 argument, FrameImageDims imgDims, FrameImageDims pageDims) {
    CFrameImageList *list = NEW(CFrameImageList);
    list->m_format[0] = format;
    list->m_operation[0] = operation;
    // FrameImageListAddLayer adds the same offset, since the material builder passes both layers'
    // arguments on unchanged.
    list->m_argument[0] = argument + 0x180;
    list->m_imgDims = imgDims;
    list->m_pageDims = pageDims;
    return (HFrameImageList)HandleCreate(list, "HFrameImageList", IMAGE_LIST_ACCESS_KEY, nullptr, nullptr);
}

// Gives 1 for 0, 128 for 100 and 128 for 128. The value must not exceed 2^31, or p would shift to
// 0 and the loop would not end.
u32 RoundUpPow2(u32 v) {
    u32 p = 1;
    while (p < v) p <<= 1;
    return p;
}

} // namespace

HFrameImageList FrameImageListCreate(u32 format, u32 operation, u32 argument, FrameImageDims imgDims, u32) {
    // A page must hold at least one image: a zero size or one above the largest page would leave pages
    // without room for an image and divide by zero.
    if (!CHECKMSG_REPORT(imgDims.x, "imgDims.x") || !CHECKMSG_REPORT(imgDims.y, "imgDims.y") ||
        !CHECKMSG_REPORT(imgDims.x <= MAX_PAGE, "imgDims.x <= 512") ||
        !CHECKMSG_REPORT(imgDims.y <= MAX_PAGE, "imgDims.y <= 512"))
        return nullptr;
    // No texture is made yet. An image of 100 x 30 gets pages of 128 x 32.
    return NewList(format, operation, argument, imgDims, {RoundUpPow2(imgDims.x), RoundUpPow2(imgDims.y)});
}

HFrameImageList FrameImageListCreateFromArt(u32 format, u32 operation, u32 argument, FrameImageDims imgDims,
                                            FrameImageDims artDims, const wchar *artFilename, u32 imageCount) {
    if (!CHECKMSG_REPORT(artFilename, "artFilename") || !CHECKMSG_REPORT(imgDims.x, "imgDims.x") ||
        !CHECKMSG_REPORT(imgDims.y, "imgDims.y") || !CHECKMSG_REPORT(artDims.x >= imgDims.x, "artDims.x >= imgDims.x") ||
        !CHECKMSG_REPORT(artDims.y >= imgDims.y, "artDims.y >= imgDims.y"))
        return nullptr;
    HFrameImageList handle = NewList(format, operation, argument, imgDims, artDims);
    CFrameImageList *list = Lookup(handle);
    // Indices 0 to imageCount - 1 are valid at once without being allocated; the allocator
    // continues from imageCount.
    list->m_nextIndex = imageCount;
    // The loaded art takes slot 0, so GetPage finds it there for the first PerPage() indices
    // instead of creating an empty texture.
    list->m_pages[0].Add(GrTextureLoad(artFilename, 0x70));
    return handle;
}

// Existing images have no texture on the new layer until something is drawn there; that first draw
// also makes the page's material be rebuilt with both layers.
void FrameImageListAddLayer(HFrameImageList imgList, u32 format, u32 operation, u32 argument) {
    if (!CHECKMSG_REPORT(imgList, "imgList")) return;
    CFrameImageList *list = Lookup(imgList);
    ASSERTMSG(list->m_layerCount < LAYERS, "layer < LAYERS");
    const u32 layer = list->m_layerCount++;
    list->m_format[layer] = format;
    list->m_operation[layer] = operation;
    list->m_argument[layer] = argument + 0x180;
}

// Applies to materials built from now on. A page whose material is already cached keeps the old
// flags and order until that material is released.
void FrameImageListSetMaterialFlags(HFrameImageList imgList, u32 materialFlags, u32 sortOrder) {
    if (!CHECKMSG_REPORT(imgList, "imgList")) return;
    CFrameImageList *list = Lookup(imgList);
    list->m_materialFlags = materialFlags;
    list->m_sortOrder = sortOrder;
}

// Freed indices are reused before new ones are made. Nothing clears the cell, so a reused index
// still shows the earlier pixels until it is drawn over.
u32 FrameImageListAllocImage(HFrameImageList imgList) {
    if (!CHECKMSG_REPORT(imgList, "imgList")) return 0;
    CFrameImageList *list = Lookup(imgList);
    if (list->m_freeIndices.Count()) return list->m_freeIndices.Pop();
    return list->m_nextIndex++;
}

void FrameImageListFreeImage(HFrameImageList imgList, u32 index) {
    if (!CHECKMSG_REPORT(imgList, "imgList")) return;
    CFrameImageList *list = Lookup(imgList);
    // Checking before adding catches a double free, which would put the index in the list twice
    // and hand one cell to two owners.
    list->FrameImageListCheckIndex(index);
    list->m_freeIndices.Add(index);
}

HGrMaterial FrameImageListGetImage(HFrameImageList imgList, u32 index, FrameVec2 *texDims, FrameVec2 *texPos) {
    if (!CHECKMSG_REPORT(imgList, "imgList")) return nullptr;
    ASSERTMSG(texDims, "texDims");
    ASSERTMSG(texPos, "texPos");
    CFrameImageList *list = Lookup(imgList);
    list->FrameImageListCheckIndex(index);
    return list->FrameImageListGetPageMaterial(index, texDims, texPos);
}

FrameImageDims FrameImageListGetImageDims(HFrameImageList imgList) {
    // A null list is a quiet case here, answered with a zero size and no report.
    if (!imgList) return {0, 0};
    return Lookup(imgList)->m_imgDims;
}

// The image with its layers composed into a new ARGB 8888 texture of the image size rounded up to powers of
// two: the first layer copied, the second blended over it.
HGrTexture FrameImageListRender(CFrameImageList *list, u32 index, FrameVec2 *size, FrameVec2 *pos) {
    // For an image 100 wide the texture is 128 wide, the position 0.5 / 128 and the extent 99 /
    // 128, again from texel centre to texel centre.
    const ImgDims dims{RoundUpPow2(list->m_imgDims.x), RoundUpPow2(list->m_imgDims.y)};
    HGrTexture result = GrTextureCreateEmpty(0, dims, 0, PAGE_TEXTURE_FLAGS);
    *pos = {0.5f / (float)dims.cx, 0.5f / (float)dims.cy};
    *size = {(float)(list->m_imgDims.x - 1) / (float)dims.cx, (float)(list->m_imgDims.y - 1) / (float)dims.cy};
    const u32 page = list->PageOf(index);
    const FrameImagePos at = list->PosOf(index);
    for (u32 layer = 0; layer < list->m_layerCount; ++layer) {
        // Rendering does not create pages: a layer never drawn into is passed over.
        if (!list->HasPage(page, layer)) continue;
        // The cell is cut out into a texture of the result's size first, because the blit onto the
        // result names no source rectangle.
        HGrTexture scratch = GrTextureCreateEmpty(0, dims, 0, PAGE_TEXTURE_FLAGS);
        GrTextureBltRect(scratch, {0, 0}, list->m_pages[layer][page],
                         {at.x, at.y, at.x + list->m_imgDims.x, at.y + list->m_imgDims.y}, 0, 0);
        GrTextureBlt(result, {0, 0}, scratch, layer ? 1 : 0);
        HandleClose(scratch);
    }
    return result;
}

// Each call makes a new texture that the caller must close; the list keeps no reference to it.
HGrTexture FrameImageListRenderImage(HFrameImageList imgList, u32 index, FrameVec2 *size, FrameVec2 *pos) {
    if (!CHECKMSG_REPORT(imgList, "imgList")) return nullptr;
    ASSERTMSG(size, "imgDims");
    ASSERTMSG(pos, "imgPos");
    CFrameImageList *list = Lookup(imgList);
    list->FrameImageListCheckIndex(index);
    return FrameImageListRender(list, index, size, pos);
}

void FrameImageListBlit(HFrameImageList imgList, u32 index, FrameImageDims offset, HGrTexture source,
                        const u32 sourceRect[4], u32 blendValue, u32 flags) {
    if (!CHECKMSG_REPORT(imgList, "imgList")) return;
    CFrameImageList *list = Lookup(imgList);
    list->FrameImageListCheckIndex(index);
    // Bit 1 of the flags picks the layer and bit 0 goes on to the blit: flags 3 means layer 1 with
    // 1 passed on, flags 2 means layer 1 with 0.
    const u32 layer = (flags >> 1) & 1;
    ASSERTMSG(layer < list->m_layerCount, "layer < LAYERS");
    FrameImagePos pos;
    HGrTexture page = list->GetPage(index, layer, &pos);
    // The offset counts from the cell's corner. Nothing here clips to the cell, so offset plus
    // rectangle size must stay within the image size to spare the neighbours.
    GrTextureBltRect(page, {pos.x + offset.x, pos.y + offset.y}, source,
                     {sourceRect[0], sourceRect[1], sourceRect[2], sourceRect[3]}, blendValue, flags & 1);
}

void FrameImageListDrawTexture(HFrameImageList imgList, u32 index, HGrTexture source, FrameImageDims sourcePos,
                               u32 blendValue, u32 flags) {
    // Needed although FrameImageListBlit checks too, as the image size is read from the list
    // before that call.
    if (!CHECKMSG_REPORT(imgList, "imgList")) return;
    const FrameImageDims dims = Lookup(imgList)->m_imgDims;
    const u32 rect[4] = {sourcePos.x, sourcePos.y, sourcePos.x + dims.x, sourcePos.y + dims.y};
    FrameImageListBlit(imgList, index, {0, 0}, source, rect, blendValue, flags);
}

// Reads the source's first layer only; the flags choose the layer written in the destination, as
// in FrameImageListBlit. Sizes must match because the source size sets the rectangle copied.
void FrameImageListCopyImage(HFrameImageList dstList, u32 dstIndex, HFrameImageList srcList, u32 srcIndex,
                             u32 flags) {
    if (!CHECKMSG_REPORT(dstList, "dstList") || !CHECKMSG_REPORT(srcList, "srcList")) return;
    CFrameImageList *dst = Lookup(dstList);
    CFrameImageList *src = Lookup(srcList);
    ASSERTMSG(dst->m_imgDims.x == src->m_imgDims.x && dst->m_imgDims.y == src->m_imgDims.y,
              "m_imgDims == srcList.m_imgDims");
    src->FrameImageListCheckIndex(srcIndex);
    FrameImagePos srcPos;
    // A source page never drawn into is created empty here. The handle is held by value, so a copy
    // within one list is not upset if the blit grows the page array.
    HGrTexture srcPage = src->GetPage(srcIndex, 0, &srcPos);
    const u32 rect[4] = {srcPos.x, srcPos.y, srcPos.x + src->m_imgDims.x, srcPos.y + src->m_imgDims.y};
    FrameImageListBlit(dstList, dstIndex, {0, 0}, srcPage, rect, 0, flags);
}

u32 FrameImageListGetPageCount(HFrameImageList imgList, u32 layer) {
    // Counts slots, including null ones for pages not yet created on this layer.
    return Lookup(imgList)->m_pages[layer].Count();
}

FrameImageDims FrameImageListGetPageDims(HFrameImageList imgList) {
    return Lookup(imgList)->m_pageDims;
}

HGrTexture FrameImageListGetPage(HFrameImageList imgList, u32 index, u32 layer, FrameImagePos *pos) {
    // The index is not checked against the allocated ones, and a missing page is created by the
    // call.
    return Lookup(imgList)->GetPage(index, layer, pos);
}
