// The book window: the one book context, the page information every view reads, the book art, and the
// window that opens a book item in the view of its type and carries the views' requests to the item client.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctldef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/sound/sndmain.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/panels/bk.h"
#include "game/ui/uiart.h"
#include "game/ui/uiseam.h"

#include <bit>

namespace {

// The single context behind every accessor here: BkMainProc creates it with the window and frees
// it on destroy, and Open fills it. References taken through BkContextGet are dead once the window
// frame has been destroyed.
BkContext *s_context;

const UiItemCliProcs &Items() {
    return *g_uiItemCliSeam.Get();
}

} // namespace

void BkContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = NEWZERO(BkContext);
    // The zeroed block would read as book 0 of type 0, both usable indexes, so these fields get
    // their own none values until Open succeeds.
    s_context->book = BK_NO_BOOK;
    s_context->bookDef.bookType = BK_TYPE_NONE;
}

void BkContextDestroy() {
    FREE(s_context);
    s_context = nullptr;
}

BkContext *BkContextGet() {
    ASSERTMSG(s_context, "s_context");
    return s_context;
}

bool BkContextExists() {
    return s_context != nullptr;
}

u32 BkUtilGetPageDefCount() {
    const BkBookDef &def = BkContextGet()->bookDef;
    return def.pageStart ? (u32)(def.pageTerm - def.pageStart) : 0;
}

// Pages count from 1 and bits from 0, so mask 0x5 means pages 1 and 3 are bound. The range test
// comes first because a shift by a negative amount or by 32 and more is undefined.
bool BkPageIsBound(i32 page) {
    return page > 0 && page <= 32 && (BkContextGet()->bookDef.pageMask >> (page - 1) & 1);
}

namespace {

// Turns a 1-based page number into its row. The caller must already have ruled out the contents
// page; a page outside the open book is an assert, not a null result.
const ConstItemPageDef *PageDef(i32 page) {
    const BkBookDef &def = BkContextGet()->bookDef;
    const u32 pageIndexConst = (u32)(page - 1);
    ASSERTMSG(def.pageStart && pageIndexConst + def.pageStart < def.pageTerm,
              "pageIndexConst + bookDef.pageStart < bookDef.pageTerm");
    return def.pageStart + pageIndexConst;
}

u32 LooseItem(const ConstItemPageDef &pageDef) {
    // An item definition of all ones marks a page that has no item to look for; zero stands for no
    // item.
    if (pageDef.itemDef == (u32)-1) return 0;
    return Items().itemCliInventoryFindNext(pageDef.itemDef, 0);
}

} // namespace

// Clears info first, so what is not found stays empty. The contents page gets only its number and
// present, taken from pageCount, which is zero until a book is opened. The item client counts
// pages from 0, hence page - 1 for the texts.
void BkUtilGetPageInfo(i32 page, BkPageInfo *info) {
    *info = {};
    info->page = page;
    const BkContext &context = *BkContextGet();
    if (page <= PAGE_INDEX_TOC) {
        info->present = context.bookDef.pageCount;
        return;
    }
    info->pageDef = PageDef(page);
    info->looseItem = LooseItem(*info->pageDef);
    info->present = BkPageIsBound(page);
    ItemBookPage texts{};
    if (Items().itemCliGetBookPage(context.itemId, (u32)(page - 1), &texts)) {
        info->title = texts.texts[0];
        info->absentTitle = texts.texts[1];
        info->body = texts.texts[2];
        info->extra = texts.texts[3];
    }
}

u32 BkUtilGetPageItem(i32 page) {
    if (page <= PAGE_INDEX_TOC) return 0;
    return LooseItem(*PageDef(page));
}

// The reverse of PageDef: the first row with the item's definition wins, and row index 2 gives
// page 3. A zero or unknown item, no open book or no match all give -1.
i32 BkUtilGetPageForItem(u32 itemId) {
    u32 def = 0;
    if (!itemId || !Items().itemCliGetItemDef(itemId, &def)) return -1;
    const BkBookDef &bookDef = BkContextGet()->bookDef;
    for (const ConstItemPageDef *p = bookDef.pageStart; p && p < bookDef.pageTerm; ++p)
        if (p->itemDef == def) return (i32)(p - bookDef.pageStart) + 1;
    return -1;
}

const wchar *BkUtilGetBookName() {
    const wchar *name = nullptr;
    Items().itemCliGetNameAndDetail(BkContextGet()->itemId, 0, 1, 0, &name, nullptr);
    return name;
}

const wchar *BkUtilGetPageTitle(const BkPageInfo &info) {
    if (info.page == PAGE_INDEX_TOC) return TextEncodeId(BK_TOC_TITLE_TEXT);
    if (!info.present && info.absentTitle && *info.absentTitle) return info.absentTitle;
    return info.title;
}

void BkPlaySound(u32 fileId) {
    SndPlay(UiArtFile(fileId), 0);
}

// ---- Art.
namespace {

const BkArtInfo s_artFiles[ART_FILES] = {
    {332762, 256, 512, 0x2}, {329763, 128, 512, 0x2}, {335309, 64, 64, 0x2},   {329742, 256, 512, 0x1},
    {329744, 256, 512, 0x1}, {329765, 128, 128, 0x1}, {329746, 256, 512, 0x3}, {329768, 512, 512, 0x8},
    {332766, 128, 512, 0x1}, {332768, 128, 512, 0x1}, {332770, 64, 64, 0x1},
};
constexpr u32 ART_TEXTURE_FLAGS = 48, ART_CORNER = 10;

struct BkArtManager {
    HGrMaterial m_materials[ART_FILES];
};
BkArtManager *s_artManager;

// Nulls each slot after closing it, so a second call closes nothing twice. The manager itself
// stays allocated for BkArtCreate to reuse.
void CloseMaterials() {
    if (!s_artManager) return;
    for (HGrMaterial &material : s_artManager->m_materials) {
        if (material) HandleClose(material);
        material = nullptr;
    }
}

} // namespace

const BkArtInfo &BkArtGetInfo(u32 file) {
    ASSERTMSG(file < ART_FILES, "file < ART_FILES");
    return s_artFiles[file];
}

// Replaces the loaded art with what one book type needs. Bit bookType of typeMask selects a file:
// 0x3 is loaded for types 0 and 1, 0x8 for type 3 alone. Skipped files and failed loads leave null
// slots, which BkArtIsLoaded reports as not loaded.
void BkArtCreate(u32 bookType) {
    CloseMaterials();
    if (!s_artManager) s_artManager = NEWZERO(BkArtManager);
    for (u32 file = 0; file < ART_FILES; ++file) {
        if (!(s_artFiles[file].typeMask >> bookType & 1)) continue;
        HGrTexture texture = GrTextureLoad(UiArtFile(s_artFiles[file].fileId), ART_TEXTURE_FLAGS);
        if (!texture) continue;
        const u32 op = 7, flags = 0x180;
        s_artManager->m_materials[file] =
            GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 992, 0);
        HandleClose(texture);
    }
}

void BkArtDestroy() {
    CloseMaterials();
    FREE(s_artManager);
    s_artManager = nullptr;
}

bool BkArtIsLoaded(u32 file) {
    return s_artManager && file < ART_FILES && s_artManager->m_materials[file];
}

// Hands out a duplicate the caller must close, as BkArtAddCorner does; the manager keeps its own
// handle. A file that is not loaded asserts, so test BkArtIsLoaded first.
HGrMaterial BkArtGetMaterial(u32 file) {
    ASSERTMSG(s_artManager, "s_artManager");
    ASSERTMSG(file < arrsize(s_artManager->m_materials), "file < arrsize(m_materials)");
    ASSERTMSG(s_artManager->m_materials[file], "m_materials[file]");
    return (HGrMaterial)HandleDuplicate(s_artManager->m_materials[file]);
}

FrameVec2 BkArtGetSize(u32 file) {
    const BkArtInfo &info = BkArtGetInfo(file);
    return {(float)info.width, (float)info.height};
}

// Both corners are 64 by 64, the size listed for art file 10. For a rect from x 0 to 200 the left
// one spans -4 to 60 and the right one 136 to 200.
FrameRect BkArtCornerRect(u32 side, const FrameRect &rect) {
    const float y0 = rect.y0 + 2, y1 = rect.y0 + 66;
    if (side == 0) return {rect.x0 - 4, y0, rect.x0 + 60, y1};
    return {rect.x1 - 64, y0, rect.x1, y1};
}

void BkArtAddCorner(u32 frameId, u32 side, const FrameRect &rect) {
    if (!BkArtIsLoaded(ART_CORNER)) return;
    HGrMaterial material = BkArtGetMaterial(ART_CORNER);
    // The left corner is the right one mirrored.
    const FrameVec2 size = side == 0 ? FrameVec2{-1, 1} : FrameVec2{1, 1};
    const FrameVec2 pos = side == 0 ? FrameVec2{1, 0} : FrameVec2{0, 0};
    FrameAddTexture(frameId, BkArtCornerRect(side, rect), material, size, pos, 1, nullptr);
    HandleClose(material);
}

// ---- The window.
namespace {

constexpr u32 BOOK_VIEW_STYLE = 512;
constexpr u32 CLOSE_KEY = CTL_KEY_ESCAPE;
constexpr u32 SOUND_FLAGS = 4;

const FrameProc s_bookProc[] = {BkBookProc, BkTomeProc, BkAlbumProc, BkNoteProc};

void PlayBookSound(u32 soundFileId) {
    if (!soundFileId) return;
    const u32 agent = g_gameCharCliSeam.Get()->charCliAgentGetControlled();
    g_uiAvSeam.Get()->avPlayCharSound(agent, UiArtFile(soundFileId), SOUND_FLAGS);
}

// Serves a request to open (toggle true) and a refresh of the shown item (toggle false). Asking to
// open the item already shown closes the window, without the sound. The context is filled before
// the view is created or messaged because the views read their data from it.
void Open(u32 frame, u32 itemId, bool toggle, u32 soundFileId) {
    const u32 book = Items().itemCliGetBook(itemId);
    // The message comes from the server: an item that is no book opens nothing.
    if (book >= ITEM_BOOKS || ConstItemGetBook(book)->bookType >= arrsize(s_bookProc)) {
        LogPrintfA(2, "Book window: item %u is no book", itemId);
        return;
    }
    BkContext &context = *BkContextGet();
    if (toggle && context.itemId == itemId && context.book != BK_NO_BOOK) {
        FrameClose(frame);
        return;
    }
    PlayBookSound(soundFileId);
    const ConstItemBook &row = *ConstItemGetBook(book);
    context.itemId = itemId;
    context.book = book;
    BkBookDef &def = context.bookDef;
    def.flags = row.flags;
    def.coverFileId = row.coverFileId;
    def.introTextId = row.introTextId;
    def.bookType = row.bookType;
    def.pageStart = row.pageStart;
    def.pageTerm = row.pageTerm;
    const u32 pages = (u32)(row.pageTerm - row.pageStart);
    // One extra for the contents page. With five page rows pageCount is 6, and OnNotify accepts
    // pages 1 to 5.
    def.pageCount = pages + 1;
    // The mask comes from the server: bits past the book's pages are dropped.
    const u32 mask = Items().itemCliGetBookPageMask(itemId);
    // Five pages keep the bits of 0x1F, so a mask of 0x65 is cut to 0x05. From 32 pages on the
    // shift would be undefined and no bit is spare, so the mask is taken whole.
    def.pageMask = pages >= 32 ? mask : mask & ((1u << pages) - 1);
    if (def.pageMask != mask) LogPrintfA(2, "Book window: page mask 0x%x cut to %u pages", mask, pages);
    ASSERTMSG((u32)std::popcount(def.pageMask) <= def.pageCount,
              "MathBitCount(context->bookDef.pageMask) <= context->bookDef.pageCount");

    ASSERTMSG(def.bookType < arrsize(s_bookProc), "bookType < arrsize(s_bookProc)");
    const FrameProc proc = s_bookProc[def.bookType];
    u32 view = FrameGetChild(frame, BK_CHILD_VIEW);
    // A view of the right class is kept and only messaged; one of another class is destroyed first
    // because the new view takes the same child code.
    if (!view || !FrameHasClass(view, proc)) {
        if (view) FrameDestroy(view);
        view = FrameCreate(frame, BOOK_VIEW_STYLE, BK_CHILD_VIEW, proc, nullptr, nullptr);
    }
    FrameSendMessage(view, toggle ? BK_MSG_OPEN : BK_MSG_RELOAD, nullptr, nullptr);
    FrameInvalidatePosition(frame);
}

void SendToView(u32 frame, u32 msg) {
    if (const u32 view = FrameGetChild(frame, BK_CHILD_VIEW)) FrameSendMessage(view, msg, nullptr, nullptr);
}

void OnNotify(u32 frame, const FrameNotifyData &n) {
    const BkContext &context = *BkContextGet();
    switch (n.notifyId) {
    case BK_NOTIFY_CLOSE: FrameClose(frame); break;
    case BK_NOTIFY_ACTION: Items().itemCliBookAction(context.itemId); break;
    case BK_NOTIFY_TAKE_PAGE:
    case BK_NOTIFY_BIND_PAGE: {
        const i32 pageIndex = (i32)n.value1;
        ASSERTMSG(pageIndex != PAGE_INDEX_TOC, "pageIndex != PAGE_INDEX_TOC");
        ASSERTMSG(pageIndex > 0 && (u32)pageIndex < context.bookDef.pageCount,
                  "pageIndex < context->bookDef.pageCount");
        if (n.notifyId == BK_NOTIFY_TAKE_PAGE) {
            Items().itemCliBookRemovePage(context.itemId, (u32)(pageIndex - 1), -1, (u32)-1);
        } else if (const u32 item = BkUtilGetPageItem(pageIndex)) {
            // Reached only when a loose item for the page is in the inventory; otherwise a bind
            // request does nothing.
            Items().itemCliBookInsertPage(context.itemId, item, (u32)(pageIndex - 1));
        }
        break;
    }
    }
}

void RegisterCloseKey(u32 frame) {
    UiCtlDlgRegisterCloseKey(frame, 1, 1);
}

} // namespace

i32 BkMainProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        BkContextCreate();
        for (u32 msg : {UI_MSG_BAG_CHANGED, UI_MSG_ITEM_MOVED, UI_MSG_BOOK_CHANGED, UI_MSG_ITEM_CHANGED,
                        UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterMessage(frame, msg);
        RegisterCloseKey(frame);
        FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
        return 0;
    case FRAME_MSG_DESTROY:
        BkArtDestroy();
        BkContextDestroy();
        break;
    case BK_MSG_OPEN:
        if (data) {
            const u32 *words = (const u32 *)data;
            Open(frame, words[0], true, words[1]);
        }
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == BK_CHILD_VIEW) OnNotify(frame, n);
        return 0;
    }
    case FRAME_MSG_KEY_DOWN:
        if (data && ((const FrameKeyMsg *)data)->key == CLOSE_KEY) {
            FrameClose(frame);
            return 1;
        }
        break;
    case UI_MSG_BAG_CHANGED: SendToView(frame, BK_MSG_INVENTORY); return 0;
    case UI_MSG_ITEM_MOVED:
        // The second word is an item id. If the open book itself moved, the window closes; another
        // item's move can change which loose pages are at hand, so the view is told.
        if (data && ((const u32 *)data)[1] == BkContextGet()->itemId)
            FrameClose(frame);
        else
            SendToView(frame, BK_MSG_INVENTORY);
        return 0;
    case UI_MSG_BOOK_CHANGED:
        // The data here is a sound file id, not an item; null data plays nothing.
        PlayBookSound(data ? *(const u32 *)data : 0);
        FrameClose(frame);
        return 0;
    case UI_MSG_ITEM_CHANGED:
        // Only a change to the shown item refreshes it. The BK_NO_BOOK test keeps the zero item id
        // of a fresh context from matching.
        if (data && *(const u32 *)data == BkContextGet()->itemId && BkContextGet()->book != BK_NO_BOOK)
            Open(frame, BkContextGet()->itemId, false, 0);
        return 0;
    case UI_MSG_PREF_FLAG_CHANGED:
        if (data && *(const u32 *)data == UI_PREF_FLAG_ESCAPE_NO_CLOSE) RegisterCloseKey(frame);
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // The window takes the size of its view; until one exists the default procedure answers.
        if (const u32 view = FrameGetChild(frame, BK_CHILD_VIEW)) {
            *measure.size = FrameMeasure(view, {measure.availWidth, measure.availHeight});
            return 1;
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        if (const u32 view = FrameGetChild(frame, BK_CHILD_VIEW))
            FrameSetPosition(view, {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
