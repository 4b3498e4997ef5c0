// The list control on the whole frame system: rows, selection, keys, wheel and texts, and its layout
// with the game metrics (borders 4, 2, 4, 2 and gaps 2) as well as the zero defaults, read back through
// hit tests and pictures of the software device.
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/gr/grtex.h"
#include "tests/engine/controls/ctltestutil.h"

#include <algorithm>
#include <string>

namespace ctllist_test {

namespace {

using Notes_t = std::vector<std::pair<u32, u32>>;

// The game skin's metrics.
i32 GameSkinProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *((FrameBaseClassData *)data)->baseProc = CtlListProc;
        return 0;
    }
    if (hdr.msgId == CTL_LIST_MSG_METRICS) {
        *(CtlListMetrics *)out = {nullptr, 4, 2, 4, 2, 2, 2};
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

class CtlListTest : public CtlFrameTest {
protected:
    void SetUp() override {
        CtlFrameTest::SetUp();
        std::vector<std::u16string> texts;
        for (u32 i = 0; i < 40; ++i) texts.push_back(u"row " + std::u16string(1, (char16_t)('A' + i % 26)));
        Strings(texts);
        m_style = TestTextStyle(1, u"list12", 12);
    }
    // A list of the game skin (or the plain list) at a rect of the parent, with the 12-unit text style.
    u32 List(u32 parent, FrameRect rect, bool skin = true, u32 styles = 0, CtlListCreate *create = nullptr) {
        u32 id = FrameCreate(parent, styles, 5, skin ? GameSkinProc : CtlListProc, create, nullptr);
        FrameSetTextStyle(id, m_style);
        FrameSetPosition(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameUpdatePositions();
        return id;
    }
    static void Row(u32 list, u32 stringId, u32 state = 0, i32 index = -1) {
        CtlListItem item{};
        item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_STATE | CtlListItem::FIELD_VALUE;
        item.text = (wchar *)Coded(stringId);
        item.state = state;
        item.value = 100 + stringId;
        if (index >= 0) {
            item.fieldMask |= CtlListItem::FIELD_INDEX;
            item.index = index;
        }
        CtlListAddRow(list, &item);
    }
    static void Rows(u32 list, u32 count) {
        for (u32 i = 0; i < count; ++i) Row(list, i);
    }
    static void Wheel(float x, float y, i32 delta) {
        FrameMouseEvent evt{(u32)delta, 0, x / (float)WIDTH, y / (float)HEIGHT, 0, 0};
        FrameMouseOnWheel(evt);
    }
    i32 m_style = -1;
};

TEST_F(CtlListTest, CreatedWithoutParameterHasOneFullColumn) {
    u32 parent = Parent();
    u32 list = List(parent, {10, 10, 210, 110}, false);
    CtlListItem two[2] = {};
    two[0].fieldMask = two[1].fieldMask = CtlListItem::FIELD_VALUE;
    two[0].value = 7;
    two[1].value = 8;
    CtlListAddRow(list, two); // the second record is not read
    EXPECT_EQ(CtlListGetRowCount(list), 1u);
    CtlListItem read{};
    read.fieldMask = CtlListItem::FIELD_VALUE;
    read.index = 0;
    read.column = 1; // one column: taken as 0
    CtlListGetItem(list, &read);
    EXPECT_EQ(read.value, 7u);
}

TEST_F(CtlListTest, RowsSelectionAndNotifications) {
    struct Case {
        const char *name;
        void (*act)(u32 list);
        i32 selection;
        Notes_t notes;
    };
    const Case cases[] = {
        // Insert at 0 moves the selection 2 -> 3 without a notification.
        {"insert at 0", [](u32 list) { Row(list, 9, 0, 0); }, 3, {}},
        // The selected last row of five goes; row 3 is disabled: row 2 is selected and told.
        {"delete selected last",
         [](u32 list) {
             CtlListSetSelection(list, 4);
             CtlListDeleteRow(list, -1);
         },
         2,
         {{CTL_LIST_NOTIFY_ROW_REMOVED, 4}, {CTL_LIST_NOTIFY_SELECT, 2}}},
        // A row below the selection leaves it; a row above moves it down silently.
        {"delete above", [](u32 list) { CtlListDeleteRow(list, 0); }, 1, {{CTL_LIST_NOTIFY_ROW_REMOVED, 0}}},
        // Down steps over the disabled row 3 to row 4.
        {"down over disabled",
         [](u32) {
             Key(CTL_KEY_DOWN);
         },
         4,
         {{CTL_LIST_NOTIFY_SELECT, 4}}},
        // Any other key re-tells the selection.
        {"other key", [](u32) { Key('Q'); }, 2, {{CTL_LIST_NOTIFY_SELECT, 2}}},
        {"move row", [](u32 list) { CtlListMoveRow(list, 2, 4); }, 4, {}},
        {"move across", [](u32 list) { CtlListMoveRow(list, 0, 3); }, 1, {}},
        {"clear",
         [](u32 list) { CtlListClear(list); },
         -1,
         {{7, 4}, {7, 3}, {7, 2}, {7, 1}, {7, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        u32 parent = Parent();
        u32 list = List(parent, {10, 10, 210, 200});
        for (u32 i = 0; i < 5; ++i) Row(list, i, i == 3 ? CTL_LIST_ITEM_STATE_DISABLED : 0);
        Decode();
        CtlListSetSelection(list, 2);
        FrameSetKeyFocus(list);
        RecordNotes(parent);
        c.act(list);
        EXPECT_EQ(CtlListGetSelection(list), c.selection);
        EXPECT_EQ(Notes(list), c.notes);
        FrameDestroy(parent);
    }
}

TEST_F(CtlListTest, DownWithoutSelectionAndNoSelectStyle) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 list = List(parent, {10, 10, 210, 200});
    for (u32 i = 0; i < 3; ++i) Row(list, i, CTL_LIST_ITEM_STATE_DISABLED);
    FrameSetKeyFocus(list);
    Key(CTL_KEY_DOWN);
    EXPECT_EQ(Notes(list), (Notes_t{{CTL_LIST_NOTIFY_SELECT, (u32)-1}}));
    Row(list, 3);
    s_notes.clear();
    Key(CTL_KEY_DOWN);
    EXPECT_EQ(Notes(list), (Notes_t{{CTL_LIST_NOTIFY_SELECT, 3}}));
    // Setting a disabled row selects nothing.
    CtlListSetSelection(list, 1);
    EXPECT_EQ(CtlListGetSelection(list), -1);

    u32 quiet = List(parent, {300, 10, 390, 200}, true, CTL_LIST_STYLE_NO_SELECT);
    Rows(quiet, 3);
    Decode();
    Render();
    s_notes.clear();
    FrameSetKeyFocus(quiet);
    Key(CTL_KEY_DOWN);
    Click(320, 190);
    for (const auto &n : Notes(quiet)) EXPECT_NE(n.first, CTL_LIST_NOTIFY_SELECT);
    EXPECT_EQ(CtlListGetSelection(quiet), -1);
}

TEST_F(CtlListTest, PendingTextIsNeitherFoundNorRead) {
    m_files.files[FileName(0, 0)].ready = false;
    u32 parent = Parent();
    u32 list = List(parent, {10, 10, 210, 200});
    Row(list, 1);
    CtlListItem find{};
    find.fieldMask = CtlListItem::FIELD_TEXT;
    find.text = (wchar *)Coded(1);
    EXPECT_EQ(CtlListFindItem(list, &find), -1);
    wchar buffer[16] = u"junk";
    CtlListItem read{};
    read.fieldMask = CtlListItem::FIELD_TEXT;
    read.index = 0;
    read.text = buffer;
    read.textChars = 16;
    CtlListGetItem(list, &read);
    EXPECT_EQ(std::u16string(buffer), u"");
    m_files.files[FileName(0, 0)].ready = true;
    Decode();
    EXPECT_EQ(CtlListFindItem(list, &find), 0);
    CtlListGetItem(list, &read);
    EXPECT_EQ(std::u16string(buffer), u"row B");
    // By value and beyond the rows.
    CtlListItem byValue{};
    byValue.fieldMask = CtlListItem::FIELD_VALUE;
    byValue.value = 101;
    EXPECT_EQ(CtlListFindItem(list, &byValue), 0);
    read.index = 5;
    CtlListGetItem(list, &read);
    EXPECT_EQ(read.index, -1);
}

TEST_F(CtlListTest, SevenRowsInAHundredWithTheGameMetrics) {
    u32 parent = Parent();
    u32 list = List(parent, {0, 0, 200, 100});
    Rows(list, 10);
    Decode();
    Render();
    // Content height 96: rows of 12 with gaps of 2, from the top: row k spans [86 - 14k, 98 - 14k), its hit
    // area reaching up over the gap above it.
    const float x = 10;
    EXPECT_EQ(CtlListHitTest(list, {x, 97}).row, 0);
    EXPECT_EQ(CtlListHitTest(list, {x, 85}).row, 1); // on the gap above row 1
    EXPECT_EQ(CtlListHitTest(list, {x, 72}).row, 1);
    EXPECT_EQ(CtlListHitTest(list, {x, 2}).row, 6);
    EXPECT_EQ(CtlListHitTest(list, {x, 1}).row, -1); // an eighth row would need 110
    EXPECT_EQ(CtlListHitTest(list, {2, 50}).row, -1); // the left border
    // The scroll bar is there: 10 rows do not fit.
    u32 bar = FrameGetChild(list, 0);
    EXPECT_TRUE(FrameIsShown(bar));
    CtlScrollRange range{};
    CtlScrollGetRange(&range, bar);
    EXPECT_EQ(range.max, 9);
}

TEST_F(CtlListTest, SeparatorRowAndZeroMetrics) {
    u32 parent = Parent();
    u32 list = List(parent, {0, 0, 200, 100}, false);
    Row(list, 0);
    CtlListItem empty{};
    CtlListAddRow(list, &empty); // no text: a separator, 3 tall
    Row(list, 2);
    Decode();
    Render(0xFF0000FF);
    // No borders, no gaps: row 0 at [88, 100), the separator [85, 88), row 2 [73, 85).
    EXPECT_EQ(CtlListHitTest(list, {5, 99}).row, 0);
    EXPECT_EQ(CtlListHitTest(list, {5, 86}).row, 1);
    EXPECT_EQ(CtlListHitTest(list, {5, 84}).row, 2);
    EXPECT_EQ(CtlListHitTest(list, {5, 72}).row, -1);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(list, 0))); // everything fits: no bar
    // The separator's black line lies one unit above its bottom edge.
    const std::vector<u32> pixels = ReadPixels();
    EXPECT_EQ(PixelAt(pixels, 100, 86), 0xFF000000u);
    EXPECT_PRED2(Near, PixelAt(pixels, 100, 85), 0xFF0000FFu);
    EXPECT_PRED2(Near, PixelAt(pixels, 100, 87), 0xFF0000FFu);
}

TEST_F(CtlListTest, WheelScrollsOneRowWhateverTheDelta) {
    u32 parent = Parent();
    u32 list = List(parent, {0, 0, 200, 100});
    Rows(list, 20);
    Decode();
    Render();
    CtlListScrollTo(list, 5);
    EXPECT_EQ(CtlListGetFirstRow(list), 5);
    Move(50, 50);
    Wheel(50, 50, 3);
    EXPECT_EQ(CtlListGetFirstRow(list), 4);
    Wheel(50, 50, -120);
    EXPECT_EQ(CtlListGetFirstRow(list), 5);
    CtlListScrollTo(list, 19); // clamped to the last page
    Render();
    const i32 last = CtlListGetFirstRow(list);
    EXPECT_LT(last, 19);
    EXPECT_EQ(CtlScrollGetPos(FrameGetChild(list, 0)), last);
    // The scroll bar's step notifications move the offset.
    FrameNotifyParent(FrameGetChild(list, 0), CTL_SCROLL_NOTIFY_STEP_BACK, 0, 0);
    EXPECT_EQ(CtlListGetFirstRow(list), last - 1);
    FrameNotifyParent(FrameGetChild(list, 0), CTL_SCROLL_NOTIFY_POSITION, 2, 0);
    EXPECT_EQ(CtlListGetFirstRow(list), 2);
}

TEST_F(CtlListTest, ClickSelectsPressesAndActivates) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 list = List(parent, {0, 0, 200, 100});
    Rows(list, 3);
    Decode();
    Render();
    Click(20, 80); // row 1: [72, 86)
    EXPECT_EQ(CtlListGetSelection(list), 1);
    Notes_t codes;
    for (const auto &n : Notes(list))
        if (n.first < CTL_LIST_NOTIFY_CELL_ENTER)
            codes.push_back({n.first, n.first == CTL_LIST_NOTIFY_SELECT ? n.second : 0});
    EXPECT_EQ(codes, (Notes_t{{CTL_LIST_NOTIFY_SELECT, 1}, {CTL_LIST_NOTIFY_PRESS, 0}, {CTL_LIST_NOTIFY_ACTIVATE, 0}}));
}

TEST_F(CtlListTest, SelectionBandPicture) {
    u32 parent = Parent();
    u32 list = List(parent, {0, 0, 200, 100});
    Rows(list, 3);
    Decode();
    CtlListSetSelection(list, 1);
    Move(300, 250);
    Render();
    const std::vector<u32> pixels = ReadPixels();
    // The band of the root procedure's layer 4 over row 1 ([72, 84)), the width of the content.
    EXPECT_PRED2(Near, PixelAt(pixels, 150, 78), 0xFF808080u);
    EXPECT_PRED2(Near, PixelAt(pixels, 190, 78), 0xFF808080u);
    EXPECT_EQ(PixelAt(pixels, 150, 90), 0xFF000000u); // row 0 unselected
    EXPECT_EQ(PixelAt(pixels, 2, 78), 0xFF000000u);   // the left border
}

TEST_F(CtlListTest, LanguageChangeDecodesAgain) {
    // Decoded texts find their cells by request id; a language change asks again with new ids.
    u32 parent = Parent();
    u32 list = List(parent, {0, 0, 200, 100});
    Rows(list, 2);
    Decode();
    FrameSetLanguage(0, 1);
    Decode();
    wchar buffer[16] = {};
    CtlListItem read{};
    read.fieldMask = CtlListItem::FIELD_TEXT;
    read.index = 1;
    read.text = buffer;
    read.textChars = 16;
    CtlListGetItem(list, &read);
    EXPECT_EQ(std::u16string(buffer), u"row B");
}

TEST_F(CtlListTest, ImagesThatFitTheCellWidth) {
    // Three images of a 12-unit image list in a cell 30 wide with text height 12: two squares fit.
    HFrameImageList images = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {12, 12}, 0);
    std::vector<u32> red(16 * 16, 0xFFFF0000);
    const void *bits = red.data();
    HGrTexture solid = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, {16, 16}, 1, GR_TEXTURE_BLIT_SOURCE);
    for (u32 i = 0; i < 3; ++i) FrameImageListDrawTexture(images, FrameImageListAllocImage(images), solid, {0, 0}, 0, 0);
    u32 parent = Parent();
    u32 list = List(parent, {0, 0, 30, 100}, false);
    CtlListSetImageList(list, images);
    HandleClose(images);
    HandleClose(solid);
    u32 indexes[3] = {0, 1, 2};
    CtlListItem item{};
    item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_IMAGES;
    item.text = (wchar *)Coded(1);
    item.imageCount = 3;
    item.images = indexes;
    CtlListAddRow(list, &item);
    Decode();
    Move(300, 250);
    Render(0xFF0000FF);
    const std::vector<u32> pixels = ReadPixels();
    // The row's top is the list's top (no borders): the squares span [88, 100) upward.
    EXPECT_PRED2(Near, PixelAt(pixels, 6, 94), 0xFFFF0000u);
    EXPECT_PRED2(Near, PixelAt(pixels, 18, 94), 0xFFFF0000u);
    EXPECT_PRED2(Near, PixelAt(pixels, 27, 94), 0xFF0000FFu); // no third square
    EXPECT_PRED2(Near, PixelAt(pixels, 6, 87), 0xFF0000FFu); // below the squares
}

// A parent drawing and measuring the cells of an owner-drawn list: 20 units a row, a quad of its own.
i32 OwnerParent(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId != FRAME_MSG_NOTIFY) return FrameCallBaseProc(hdr, data, out);
    const FrameNotifyData &n = *(const FrameNotifyData *)data;
    if (n.notifyId == CTL_LIST_NOTIFY_MEASURE_CELL) {
        const CtlListMeasureRequest &r = *(const CtlListMeasureRequest *)n.value2;
        *r.size = {r.availWidth, 20};
    } else if (n.notifyId == CTL_LIST_NOTIFY_DRAW_CELL) {
        const CtlListDrawRequest &r = *(const CtlListDrawRequest *)n.value2;
        HGrMaterial material = GrMaterialCreateSolidColorFlags(r.row ? 0xFF00FF00 : 0xFFFF00FF, 0x3E0, 0);
        HGrModel model = nullptr;
        FrameAddTexture(n.childId, {r.rect.x0, r.rect.y0, r.rect.x1, r.rect.y1 - 1}, material, {1, 1}, {0, 0}, 6,
                        &model);
        HandleClose(material);
        r.models->Add(model);
    }
    return FrameCallBaseProc(hdr, data, out);
}

TEST_F(CtlListTest, OwnerDrawnCellsAndHeaderRow) {
    u32 parent = Make(0, OwnerParent, {0, 0, 400, 300});
    CtlListItem header{};
    header.fieldMask = CtlListItem::FIELD_VALUE;
    header.value = 9;
    CtlListCreate create{1, nullptr, &header};
    u32 list = List(parent, {0, 0, 100, 100}, false, CTL_LIST_STYLE_OWNER_DRAW | CTL_LIST_STYLE_HEADER, &create);
    EXPECT_EQ(header.state, CTL_LIST_ITEM_STATE_DISABLED); // the header record is made a disabled row 0
    Rows(list, 8);
    Move(300, 250);
    Render(0xFF0000FF);
    // The header row [80, 100) stays; rows 1.. follow it, 20 each: four fit in 100.
    EXPECT_EQ(CtlListHitTest(list, {5, 90}).row, 0);
    EXPECT_EQ(CtlListHitTest(list, {5, 70}).row, 1);
    EXPECT_EQ(CtlListHitTest(list, {5, 5}).row, 4);
    CtlListScrollTo(list, 2);
    Render(0xFF0000FF);
    EXPECT_EQ(CtlListHitTest(list, {5, 90}).row, 0);
    EXPECT_EQ(CtlListHitTest(list, {5, 70}).row, 3);
    const std::vector<u32> pixels = ReadPixels();
    EXPECT_PRED2(Near, PixelAt(pixels, 10, 90), 0xFFFF00FFu);
    EXPECT_PRED2(Near, PixelAt(pixels, 10, 70), 0xFF00FF00u);
    // The header is never selected and never scrolls.
    CtlListSetSelection(list, 3);
    FrameSetKeyFocus(list);
    Key(CTL_KEY_UP);
    Key(CTL_KEY_UP);
    Key(CTL_KEY_UP);
    EXPECT_EQ(CtlListGetSelection(list), 1);
}

TEST_F(CtlListTest, HoverEntersAndLeavesCells) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 list = List(parent, {0, 0, 200, 100});
    Rows(list, 3);
    Decode();
    Render();
    Move(20, 92); // row 0
    Move(20, 80); // row 1
    Move(300, 250);
    std::vector<u32> codes;
    for (const auto &n : Notes(list)) codes.push_back(n.first);
    EXPECT_EQ(codes, (std::vector<u32>{CTL_LIST_NOTIFY_CELL_ENTER, CTL_LIST_NOTIFY_CELL_LEAVE,
                                       CTL_LIST_NOTIFY_CELL_ENTER, CTL_LIST_NOTIFY_CELL_LEAVE}));
}

TEST_F(CtlListTest, RowsStackFromTheBottom) {
    u32 parent = Parent();
    u32 list = List(parent, {0, 0, 200, 100}, false, CTL_LIST_STYLE_ORIGIN_BOTTOM);
    Rows(list, 20);
    Decode();
    Render();
    const float line = FrameGetTextHeight(list);
    EXPECT_EQ(CtlListHitTest(list, {5, 1}).row, 0);
    EXPECT_EQ(CtlListHitTest(list, {5, line + 1}).row, 1);
    // The wheel and the bar are mirrored: +3 scrolls forward, and the bar's position counts from the end.
    CtlListScrollTo(list, 5);
    Move(50, 50);
    Wheel(50, 50, 3);
    EXPECT_EQ(CtlListGetFirstRow(list), 6);
    u32 bar = FrameGetChild(list, 0);
    const i32 pageRows = (i32)(100 / line);
    EXPECT_EQ(CtlScrollGetPos(bar), 20 - pageRows - 6);
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_STEP_FORWARD, 0, 0);
    EXPECT_EQ(CtlListGetFirstRow(list), 5);
}

// A list skin that starts a drag when pressed.
i32 DragSourceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *((FrameBaseClassData *)data)->baseProc = CtlListProc;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_MOUSE_DOWN) {
        static const u32 payload[1] = {5};
        FrameDragBegin(hdr.frameId, 0, 0, 42, payload, sizeof(payload));
    }
    return FrameCallBaseProc(hdr, data, out);
}

TEST_F(CtlListTest, DragNotificationsCarryTheRowUnderThePoint) {
    u32 parent = Parent();
    struct Seen {
        u32 list, code;
        i32 row;
        u32 value;
    };
    static std::vector<Seen> seen;
    seen.clear();
    frinput::g_behaviour[parent] = [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId != FRAME_MSG_NOTIFY) return 0;
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId < CTL_LIST_NOTIFY_DRAG_END || n.notifyId > CTL_LIST_NOTIFY_DRAG_OVER) return 0;
        const CtlListDragNotify &drag = *(const CtlListDragNotify *)n.value2;
        seen.push_back({n.childId, n.notifyId, drag.row, drag.value});
        // The parent accepts the drop over a row of the target.
        if (n.notifyId == CTL_LIST_NOTIFY_DRAG_OVER && drag.row >= 0)
            *((const FrameDragTargetMsg *)drag.msgData)->accept = 1;
        return 0;
    };
    u32 source = FrameCreate(parent, 0, 1, DragSourceProc, nullptr, nullptr);
    FrameSetTextStyle(source, m_style);
    FrameSetPosition(source, {0, 0}, {150, 100});
    u32 target = List(parent, {200, 0, 350, 100});
    FrameSetMouseFlags(target, FRAME_MOUSE_DROP, 0);
    Rows(source, 3);
    Rows(target, 3);
    Decode();
    Render();
    Move(20, 92);
    Down(20, 92);   // row 0 of the source
    Move(220, 80, 1); // row 1 of the target
    Up(220, 80);
    std::vector<u32> codes;
    for (const Seen &s : seen) {
        codes.push_back(s.code);
        if (s.list == target) {
            EXPECT_EQ(s.row, 1);
            EXPECT_EQ(s.value, 101u);
        }
    }
    EXPECT_NE(std::find(codes.begin(), codes.end(), CTL_LIST_NOTIFY_DRAG_MOVE), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), CTL_LIST_NOTIFY_DRAG_OVER), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), CTL_LIST_NOTIFY_DROP), codes.end());
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), CTL_LIST_NOTIFY_DRAG_END);
}

} // namespace

} // namespace ctllist_test
