// ctldemo list: a drop list above a page control whose two pages are list controls. The first list's rows
// and the drop list's items come in natural order (numbers by value, letters without regard to case): the
// rows sorted before they are added, the items by the drop list's own sort function.
#include "tools/ctldemo/ctldemo.h"

#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltextsel.h"
#include "tools/demohost/demohost.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The codes are how frames are found again: DropList() and Pages() look them up under s_scene each
// time, so no control's id is kept, and SceneProc tells the senders apart by them.
enum : u32 { CODE_SCENE = 0x5000, CODE_DROPLIST = 1, CODE_PAGES = 2 };
enum : i32 { PAGE_ROWS = 0, PAGE_MORE = 1 };

// Deliberately out of order. The natural order is Item 1, 2, 3, 10, 21, where a plain character
// comparison would put Item 10 before Item 2.
const char16_t *const s_rowNames[] = {u"Item 10", u"Item 2", u"Item 1", u"Item 21", u"Item 3"};
const char16_t *const s_moreNames[] = {u"Alder", u"Birch", u"Cedar"};
// Added in this order with the numbers 100 to 103; sorted they read Path, Road 1, Road 3, Road 12,
// so the first item is the one added with 103.
const char16_t *const s_choiceNames[] = {u"Road 12", u"Road 3", u"Road 1", u"Path"};

u32 s_scene;
bool s_walkOver; // what the controls report while the demo is taken down is not printed

u32 DropList() {
    return FrameGetChild(s_scene, CODE_DROPLIST);
}
u32 Pages() {
    return FrameGetChild(s_scene, CODE_PAGES);
}

const char *ChildName(u32 code) {
    switch (code) {
    case CODE_DROPLIST: return "droplist";
    case CODE_PAGES: return "pages";
    default: return "?";
    }
}

// The scene's frame: prints the notifications of its children.
i32 SceneProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY && hdr.frameId && !s_walkOver) {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.notifyId >= FRAME_NOTIFY_EX) {
            // Both the sender and the notification are checked before value2 is cast, because only
            // this pairing is known to carry a CtlPageForward there.
            if (note.childCode == CODE_PAGES && note.notifyId == CTL_PAGE_NOTIFY_FORWARD) {
                const CtlPageForward &forward = *(const CtlPageForward *)note.value2;
                printf("pages: page %d notifies %u %u\n", forward.pageCode, forward.notifyCode,
                       forward.value1);
            } else {
                printf("%s: notifies %u %u\n", ChildName(note.childCode), note.notifyId, note.value1);
            }
        }
    }
    // Printing does not consume a message: notifications go on to the default procedure like
    // everything else.
    return FrameDefProc(hdr, data, out);
}

// Answers 1 only when A belongs after B, and 0 for equal texts: Road 12 against Road 3 gives 1.
// The sort of the rows in Build asks the opposite question, whether A comes before B.
i32 NaturalAfter(const wchar *textA, u32, const wchar *textB, u32) {
    return CtlTextNaturalCompare(textA, textB) > 0;
}

void AddRows(u32 list, const std::vector<u32> &texts) {
    for (u32 text : texts) {
        CtlListItem item{};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        // Encoded right before the row is added, since the coded buffer lasts only until the next
        // encoding.
        item.text = (wchar *)CtlDemoCoded(text);
        CtlListAddRow(list, &item);
    }
}

void Build() {
    std::vector<const char16_t *> rows(std::begin(s_rowNames), std::end(s_rowNames));
    std::sort(rows.begin(), rows.end(),
              [](const char16_t *a, const char16_t *b) { return CtlTextNaturalCompare(a, b) < 0; });
    // Text ids are collected here rather than coded strings, which would overwrite one another
    // before the controls took them.
    std::vector<u32> rowTexts, moreTexts, choiceTexts;
    for (const char16_t *name : rows) rowTexts.push_back(CtlDemoAddText(name));
    for (const char16_t *name : s_moreNames) moreTexts.push_back(CtlDemoAddText(name));
    for (const char16_t *name : s_choiceNames) choiceTexts.push_back(CtlDemoAddText(name));
    const u32 rowsTab = CtlDemoAddText(u"Rows"), moreTab = CtlDemoAddText(u"More rows");

    s_scene = CtlDemoScene(CODE_SCENE, SceneProc);

    const u32 drop =
        FrameCreate(s_scene, CTL_STYLE_TAB_STOP, CODE_DROPLIST, CtlDropListProc, nullptr, nullptr);
    const FramePlacement dropPlace{FRAME_PLACE_LEFT | FRAME_PLACE_TOP, 40, 80, 280, 52}; // 52 below the top
    FrameSetPlacement(drop, &dropPlace);
    // The sort function is in place before the first item is added.
    CtlSendMsg82(drop, (const void *)NaturalAfter);
    for (u32 i = 0; i < choiceTexts.size(); ++i)
        CtlDropListAddItem(drop, CtlDemoCoded(choiceTexts[i]), 100 + i);
    CtlDropListSetSelection(drop, 0);

    const u32 pages = FrameCreate(s_scene, 0, CODE_PAGES, CtlPageProc, nullptr, nullptr);
    const FramePlacement pagesPlace{FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM | FRAME_PLACE_TOP, 40, 40, 440,
                                    120};
    FrameSetPlacement(pages, &pagesPlace); // from 40 above the bottom to 120 below the top
    const CtlPageItem rowsPage{CtlDemoCoded(rowsTab), CTL_STYLE_TAB_STOP, PAGE_ROWS, CtlListProc, nullptr};
    // The page is added before AddRows encodes anything, so the tab's coded text is still valid
    // when the page control reads it. For the same reason morePage is filled in only after these
    // rows are done.
    AddRows(CtlPageAddPage(pages, rowsPage), rowTexts);
    const CtlPageItem morePage{CtlDemoCoded(moreTab), CTL_STYLE_TAB_STOP, PAGE_MORE, CtlListProc, nullptr};
    AddRows(CtlPageAddPage(pages, morePage), moreTexts);
}

// A point inside a row of a list, found by the list's own hit test.
bool RowPoint(u32 list, i32 row, FrameVec2 *point) {
    // The rectangle gives both the height to scan and the offset that turns list coordinates into
    // the UI positions the scripted mouse takes.
    const FrameRect r = FrameGetFrameRect(list);
    for (float y = r.y1 - r.y0 - 2; y > 1; y -= 1) { // list coordinates, from the top down
        // The first hit is at the row's upper edge, so the point is moved 2 down into the row.
        // With the list's bottom at 200 and a hit at y 60, the point's y is 258.
        if (CtlListHitTest(list, {20, y}).row == row) {
            *point = {r.x0 + 20, r.y0 + y - 2};
            return true;
        }
    }
    // The row was not hit anywhere in the scan; the point is left as it was and callers skip the
    // click.
    return false;
}

void PrintRows(const char *name, u32 list) {
    const u32 rows = CtlListGetRowCount(list);
    for (u32 row = 0; row < rows; ++row) {
        // Cleared for each row, so no text of the previous row can carry over.
        wchar text[64] = {};
        CtlListItem item{};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        item.index = (i32)row;
        item.text = text;
        item.textChars = 64;
        CtlListGetItem(list, &item);
        printf("%s row %u: %s\n", name, row, DemoHostNarrow(text).c_str());
    }
}

// Spreads a click over three drawn frames: move, press, release. The caller passes the same start
// each time; with start 12 the press falls on frame 13. Other frames do nothing.
void Click(u32 drawn, u32 start, FrameVec2 point) {
    if (drawn == start) CtlDemoMouseMove(point);
    if (drawn == start + 1) CtlDemoMouseButton(point, true);
    if (drawn == start + 2) CtlDemoMouseButton(point, false);
}

// The drawn frame number is the script's only state. Numbers without a case, such as 4, 8 and 11,
// are idle frames between the actions.
bool Step(u32 drawn) {
    const u32 pages = Pages(), drop = DropList();
    const u32 rowsList = CtlPageGetPageFrame(pages, PAGE_ROWS);
    FrameVec2 point{};
    switch (drawn) {
    case 3: {
        PrintRows("rows", rowsList);
        const u32 count = CtlDropListGetCount(drop);
        for (u32 i = 0; i < count; ++i) {
            wchar text[64] = {};
            CtlDropListGetItemText(drop, i, 64, text);
            printf("droplist item %u: %s\n", i, DemoHostNarrow(text).c_str());
        }
        break;
    }
    case 5:
    case 6:
    case 7:
        // Row 2 counts from zero in the sorted list, so this is Item 3. The point is searched anew
        // on each of the three frames.
        if (RowPoint(rowsList, 2, &point)) Click(drawn, 5, point);
        break;
    case 9: CtlDemoKey(CTLDEMO_SCAN_DOWN, true); break;
    case 10: CtlDemoKey(CTLDEMO_SCAN_DOWN, false); break;
    case 12:
    case 13:
    // The child clicked has the complement of the page code, ~1 or 0xFFFFFFFE, unlike the page's
    // own frame, which is asked for by the plain code.
    case 14: Click(drawn, 12, CtlDemoCentre(FrameGetChild(pages, (u32) ~(u32)PAGE_MORE))); break;
    case 16:
    case 17:
    case 18: Click(drawn, 16, CtlDemoCentre(drop)); break;
    case 20:
    case 21:
    case 22: {
        // Looked up only now, after the click of frames 16 to 18 on the drop list. If there is no
        // such child the click is skipped and the walk goes on; otherwise row 3 is Road 12, the
        // last in natural order.
        const u32 opened = FrameGetChild(drop, CTL_LIST);
        if (opened && RowPoint(opened, 3, &point)) Click(drawn, 20, point);
        break;
    }
    case 24: {
        printf("page shown: %d\n", CtlPageGetCurrent(pages));
        printf("droplist selection: %d\n", CtlDropListGetSelection(drop));
        s_walkOver = true;
        return false;
    }
    default: break;
    }
    return true;
}

} // namespace

// The scene needs no content beyond the texts Build adds, so start, stop and texts keep their null
// defaults.
const CtlDemoMode g_ctlDemoList = {
    "list",  "a drop list and a page control of sorted lists; headless: the notifications of a scripted walk",
    Build,   Step,
    nullptr,
};
