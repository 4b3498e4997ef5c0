// The book window: a book item's pages shown by one of four views (the page-turning book, the tome with one
// bound page, the album of pictures, the note), the book context they all read, the per-page information
// and the book art. The window turns the views' requests into the item client's book requests.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/const/constitem.h"
#include "game/item/cli/itcliapi.h"

constexpr i32 PAGE_INDEX_TOC = 0; // the table of contents; pages are 1 .. n
constexpr u32 BK_NO_BOOK = ITEM_BOOKS;
constexpr u32 BK_TYPE_NONE = 4;
constexpr u32 BK_NO_TEXT = 100298;
constexpr u32 BK_TOC_TITLE_TEXT = 71972;

// Class messages of the window (from the game view) and of the book views (from the window).
enum : u32 {
    BK_MSG_OPEN = 70,      // window: {item id, sound file id}; view: the book was opened
    BK_MSG_RELOAD = 71,    // view: the same book was reloaded
    BK_MSG_INVENTORY = 72, // view: the inventory changed
};
// Notifications of the book views to the window.
enum : u32 {
    BK_NOTIFY_CLOSE = 6,
    BK_NOTIFY_ACTION = 7,
    BK_NOTIFY_TAKE_PAGE = 8, // value: page
    BK_NOTIFY_BIND_PAGE = 9, // value: page
};

struct BkBookDef {
    u32 flags;
    u32 coverFileId;
    u32 introTextId;
    u32 bookType;
    u32 pageCount; // page definitions + 1 (the table of contents)
    u32 pageMask;  // bit i - 1: page i is bound
    const ConstItemPageDef *pageStart, *pageTerm;
};
struct BkContext {
    u32 itemId;
    u32 book;
    BkBookDef bookDef;
};
void BkContextCreate();
void BkContextDestroy();
BkContext *BkContextGet();
// Whether a context exists (the window is open).
bool BkContextExists();

// What a view shows of page p (0: the contents).
struct BkPageInfo {
    i32 page;
    u32 looseItem;                                   // the player's first loose item of the page, 0: none
    u32 present;                                     // p = 0: the page count; p > 0: the page is bound
    const wchar *title, *absentTitle, *body, *extra; // coded; null when missing
    const ConstItemPageDef *pageDef;                 // null for p = 0
};
void BkUtilGetPageInfo(i32 page, BkPageInfo *info);
u32 BkUtilGetPageItem(i32 page);
// The 1-based page of the book whose definition an item is, or -1.
i32 BkUtilGetPageForItem(u32 itemId);
const wchar *BkUtilGetBookName();
const wchar *BkUtilGetPageTitle(const BkPageInfo &info);
u32 BkUtilGetPageDefCount();
bool BkPageIsBound(i32 page);

// The art of the book views.
constexpr u32 ART_FILES = 11;
struct BkArtInfo {
    u32 fileId;
    u32 width, height;
    u32 typeMask; // bit t: loaded for book type t
};
const BkArtInfo &BkArtGetInfo(u32 file);
void BkArtCreate(u32 bookType);
void BkArtDestroy();
// A new reference the caller closes.
HGrMaterial BkArtGetMaterial(u32 file);
FrameVec2 BkArtGetSize(u32 file);
bool BkArtIsLoaded(u32 file);
// The page-corner mark at the lower corner of a page: side 0 left (mirrored), 1 right.
void BkArtAddCorner(u32 frameId, u32 side, const FrameRect &rect);
// The art rectangle of the corner mark for a side and a page rectangle.
FrameRect BkArtCornerRect(u32 side, const FrameRect &rect);

// Sounds of the book views (archive file ids).
constexpr u32 BK_SOUND_TURN = 332789, BK_SOUND_TURN_SLOW = 332785, BK_SOUND_RIFFLE = 332791;
void BkPlaySound(u32 fileId);

// ---- The page-turning book's pager.
constexpr u32 PAGE_ELEMENTS = 6;
constexpr u32 BK_DRAG_NONE = 6;
constexpr u32 BK_DIR_BACK = 0, BK_DIR_FORWARD = 1, BK_DIR_NONE = 2;
constexpr float BK_BOOK_WIDTH = 512, BK_BOOK_HEIGHT = 450;
struct BkPager {
    float smoothing = 0.15f;
    float angle = 0, target = 0, velocity = 0;
    u32 flags = 0; // bit 0: the page sound on every page of a multi-page turn
    u32 direction = BK_DIR_NONE;
    u32 dragZone = BK_DRAG_NONE;
    FrameVec2 dragStart{0, 0};
    u32 pressMs = 0;
    i32 backPage = -1;
    u32 m_pageCount = 0;
    i32 m_pageFront = -1;
    i32 m_pageTarget = -1;
};
u32 BkPagerHotZone(FrameVec2 point);
// Snaps to the contents (a book opened).
void BkPagerOpen(BkPager *pager, u32 pageCount);
// The spring and the page stepping of one clock tick.
void BkPagerTick(BkPager *pager, float seconds);
void BkPagerPress(BkPager *pager, FrameVec2 point, u32 nowMs);
void BkPagerMove(BkPager *pager, FrameVec2 point);
void BkPagerRelease(BkPager *pager, FrameVec2 point, u32 nowMs);
void BkPagerGoTo(BkPager *pager, i32 page, bool animated);
void BkPagerFarJump(BkPager *pager, i32 page);

// ---- Procedures.
i32 BkMainProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkBookProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkSheetProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkFoldShadowProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkFoldShadowProc2(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkTomeProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkTomePageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkTocCipherProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkTocCipherSlotProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkAlbumProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkAlbumGridProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkAlbumSlotProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkNoteProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkNotePageProc(const FrameMsgHdr &hdr, void *data, void *out);
// Pages.
i32 BkTextTitleProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkTextNumberProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkTextSmallProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkTextMlProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkViewProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkScrollProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkPaperProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkPageHolderProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkPagePictureProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkIconButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkLeftPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkRightPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkTocProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 BkTocEntryProc(const FrameMsgHdr &hdr, void *data, void *out);

// Child codes and class messages the views share.
constexpr u32 BK_CHILD_VIEW = 0; // the window's book view
constexpr u32 BK_HOLDER_MSG_REPLACE = 0x7FFFFFFF;
struct BkHolderReplace {
    u32 style;
    FrameProc proc;
    void *createParam;
};
enum : u32 {
    BK_PAPER_MSG_SIDE = 70,
    BK_PAPER_MSG_STYLE = 71,
    BK_PAGE_MSG_FILL = 72,   // {page} or, for the contents, BkTocRange
    BK_ENTRY_MSG_FILL = 70,  // {page}
    BK_PICTURE_MSG_SET = 70, // BkPictureSet
    BK_ICON_MSG_STATE = 81,
    BK_ICON_MSG_ROW = 82,
    BK_SHEET_MSG_FOLD = 70, // BkFold
    BK_SHEET_MSG_PAGE = 71, // {page}
    BK_SHADOW_MSG_MIRROR = 70,
    BK_TOME_PAGE_MSG_ENABLE = 73,
};
struct BkTocRange {
    u32 first, end, side;
};
struct BkPictureSet {
    u32 kind; // 0 a composite UI texture, else a texture file
    u32 fileId;
    u32 sizeMode; // 0: 64 x 64, 1: 240 x 330, else empty
    u32 dim;
};
struct BkFold {
    float angle;
    u32 front;
    u32 direction;
};
// Children of a sheet.
enum : u32 {
    BK_SHEET_LEFT = 0,
    BK_SHEET_RIGHT = 1,
    BK_SHEET_SHADOW = 2,
    BK_SHEET_SHADOW2 = 3,
    BK_SHEET_TOC_LEFT = 4,
    BK_SHEET_TOC_RIGHT = 5,
};
// Children of the page-turning book.
enum : u32 { BK_BOOK_SHEET0 = 0, BK_BOOK_SHEET1 = 1, BK_BOOK_CLOSE = 2, BK_BOOK_CONTENTS = 3 };
// The book's pager (null for another frame).
BkPager *BkBookGetPager(u32 bookFrame);
// The page a sheet shows (-1: none).
i32 BkSheetGetPage(u32 sheetFrame);
// The tome's state: its dropped item (-1 none), shown page and openness.
struct BkTomeState {
    i32 droppedItem;
    u32 shownPage;
    u32 open;
    float openness;
};
bool BkTomeGetState(u32 tomeFrame, BkTomeState *state);
// The children of the tome.
enum : u32 { BK_TOME_CLOSE = 0, BK_TOME_MODEL = 1, BK_TOME_ASSIGN = 2, BK_TOME_BOUND = 3, BK_TOME_SPINE = 4 };
constexpr u32 BK_TOME_MODEL_FILE = 329762, BK_TOME_SEQUENCE = 810560450;
constexpr u32 BK_DRAG_KIND_PAGE = 1, BK_DRAG_KIND_ITEM = 5;
