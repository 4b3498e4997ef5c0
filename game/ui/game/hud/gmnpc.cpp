/*
 * Runs the dialogue window for a character or a gadget: spoken text, a list of pickable entries
 * and a row of buttons. Three frame procs nest, with the window holding a view, the view holding
 * the page and the page holding its entries. Dialogue records and link lists reach the page, which
 * creates entries or passes button records up to the window. A pick travels up as a notification
 * to the page, while a button's answer goes down to it from the window. The page alone decides
 * what is sent, and sends at most one answer in its lifetime.
 */
#include "game/ui/game/hud/gmnpc.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/gmtipskill.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr u32 STYLE_NAME = 0x300, STYLE_VIEW = 0x20300, STYLE_BUTTON = 0x20300;
constexpr u32 STYLE_SPOKEN = CTLTEXTML_STYLE_LINK_LIST | 0x300, STYLE_ENTRY_TEXT = 0x300;
constexpr i32 TEXT_STYLE_NAME = 8, TEXT_STYLE_ENTRY = 3, TEXT_STYLE_ENTRY_FOCUSED = 5;
constexpr u32 TEXT_LITERAL = 8;
// Values of the opening record's source. They decide which table names the speaker in WindowCreate
// and which call carries the answer in SendAnswer.
constexpr u32 MODE_GADGET = 0, MODE_CHARACTER = 1;
constexpr u32 ICON_NONE = 0, ICON_LARGE = 1, ICON_SMALL = 2, ICON_SKILL = 3;
constexpr f32 ENTRY_GAP = 4, ICON_GAP = 4, SKILL_SIZE = 32, NO_ICON_HEIGHT = 16;
constexpr f32 BUTTON_MIN_WIDTH = 100, WINDOW_MIN_WIDTH = 272, VIEW_MAX_HEIGHT = 350;
constexpr u32 ART_MODE = 7;
constexpr u32 LAYER_BACKGROUND = 0;
// Bits of Entry::state. Focus selects the background art and text style, pressed selects the
// shifted insets, and the two are set and cleared independently.
constexpr u32 STATE_FOCUSED = 0x1, STATE_PRESSED = 0x2;
constexpr u32 ANSWERED = 0x1;
constexpr u32 URL_CHARS = 512;
constexpr u32 RELATION_FIRST_CHILD = 1, RELATION_NEXT = 5;

// Shared by the whole entry class: created when the class registers and closed when it
// unregisters, so single entries must not close them.
HFrameImageList s_iconLargeImageList;
HFrameImageList s_iconSmallImageList;

struct Page {
    u32 frameId;
    // The first server entry created, 0 until there is one. Link entries never set it.
    u32 firstEntry;
    u32 flags; // ANSWERED
    u32 mode;
    // The answer held back while a web page is being opened. It has meaning only while webUrl is
    // not empty.
    u32 webAnswer;
    // The address this page asked the root to open; results about any other address are not ours.
    char webUrl[URL_CHARS];
};

struct Entry {
    u32 frameId;
    // Copied from the record's kind, a and b. What extra means depends on kind: a skill id for
    // NPC_KIND_SKILL, a URL id for NPC_KIND_WEB.
    u32 kind, answer, extra;
    u32 state; // STATE_*
};

// Collects the ids before returning, so a caller may destroy the frames while it walks the result.
// Frames already being destroyed are skipped, otherwise replaced links would still take up room in
// the layout.
std::vector<u32> Children(u32 frameId, u32 code) {
    std::vector<u32> ids;
    for (u32 child = FrameGetRelative(frameId, RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelative(frameId, RELATION_NEXT, child))
        if (FrameGetChildCode(child) == code && !FrameIsDestroying(child)) ids.push_back(child);
    return ids;
}

// ---- Window.

void WindowCreate(const FrameMsgHdr &hdr, const UiMsgOpenNpcInteract *record) {
    ASSERTMSG(record, "msg.createParam");
    const u32 frameId = hdr.frameId;
    // A source that is neither mode gives a null name. No name child is made then, and WindowSize
    // and WindowMeasure both cope with its absence.
    const wchar *name =
        record->source == MODE_GADGET      ? g_uiGadgetCliSeam.Get()->gadgetCliGetName(record->value)
        : record->source == MODE_CHARACTER ? g_gameCharCliSeam.Get()->charCliAgentGetName(record->value)
                                           : nullptr;
    if (name) {
        const u32 id = FrameCreate(frameId, STYLE_NAME, NPC_CHILD_NAME, CtlTextProc, (void *)name, nullptr);
        FrameSetTextStyle(id, TEXT_STYLE_NAME);
    }
    // The record is passed on through the view, so it becomes the page's own creation parameter in
    // PageCreate.
    const CtlViewFrameDesc page{0, NpcInteractPageProc, (void *)record};
    FrameCreate(frameId, STYLE_VIEW, NPC_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
    FrameSetGamepadFlags(frameId, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
}

void WindowAddButton(u32 frameId, const UiMsgNpcDialog &entry) {
    const u32 id =
        FrameCreate(frameId, STYLE_BUTTON, NPC_CHILD_BUTTON, UiCtlBtnProc, (void *)entry.text, nullptr);
    if (!id) return;
    // The answer is kept as the button's user data. WindowOnNotify reads it back on a click, so no
    // separate button list is needed.
    FrameSetUserData(id, entry.a);
    // The new button can widen the row or raise its height, which moves the view, so the window
    // has to be laid out again.
    FrameInvalidatePosition(frameId);
}

void WindowOnNotify(u32 frameId, const FrameNotifyData &notify) {
    // A button's answer ends in SendAnswer directly. It does not pass through PagePick, so the
    // close and web cases there do not apply to buttons.
    if (notify.childCode == NPC_CHILD_BUTTON && notify.notifyId == FRAME_NOTIFY_EX) {
        FrameSendMessage(FrameGetChild(frameId, NPC_CHILD_VIEW), NPC_PAGE_MSG_ANSWER,
                         (void *)(unsigned_ptr)FrameGetUserData(notify.childId), nullptr);
    } else if (notify.childCode == NPC_CHILD_VIEW) {
        if (notify.notifyId == NPC_NOTIFY_CLOSE)
            FrameClose(frameId);
        else if (notify.notifyId == NPC_NOTIFY_ADD_BUTTON && notify.value2)
            WindowAddButton(frameId, *(const UiMsgNpcDialog *)notify.value2);
    }
}

FrameVec2 Natural(u32 id) {
    return id ? FrameMeasureUnbounded(id) : FrameVec2{0, 0};
}

// Places the name at the top, the buttons along the bottom and the view in between, with y growing
// upwards from the bottom edge. One text height is left free between name and view. WindowMeasure
// adds up the same parts, so a change to the spacing here has to be made there too.
void WindowSize(u32 frameId, f32 w, f32 h) {
    const f32 t = FrameGetTextHeight(frameId);
    f32 top = h;
    if (const u32 name = FrameGetChild(frameId, NPC_CHILD_NAME)) {
        const f32 nameHeight = FrameMeasure(name, {w, 0}).y;
        FrameSetPosition(name, {0, h - nameHeight}, {w, nameHeight});
        top = h - nameHeight;
    }
    f32 right = w, tallest = 0;
    // Buttons fill the row from the right edge in creation order. In a width of 300, buttons of
    // natural width 80 and 120 get x 200 with width 100, then x 80 with width 120.
    for (u32 button : Children(frameId, NPC_CHILD_BUTTON)) {
        const FrameVec2 size = Natural(button);
        const f32 bw = std::max(BUTTON_MIN_WIDTH, size.x);
        FrameSetPosition(button, {right - bw, 0}, {bw, size.y});
        right -= bw;
        tallest = std::max(tallest, size.y);
    }
    if (const u32 view = FrameGetChild(frameId, NPC_CHILD_VIEW))
        FrameSetPosition(view, {0, tallest}, {w, std::max(0.0f, top - t - tallest)});
}

FrameVec2 WindowMeasure(u32 frameId) {
    const f32 t = FrameGetTextHeight(frameId);
    f32 buttons = 0, tallest = 0;
    for (u32 button : Children(frameId, NPC_CHILD_BUTTON)) {
        const FrameVec2 size = Natural(button);
        buttons += std::max(BUTTON_MIN_WIDTH, size.x);
        tallest = std::max(tallest, size.y);
    }
    // Buttons can push the window past its minimum: natural widths 80 and 190 count as 100 + 190 =
    // 290, which beats 272. The width is settled first because the heights of the name and the
    // view are measured against it.
    const f32 w = std::max(WINDOW_MIN_WIDTH, buttons);
    const u32 name = FrameGetChild(frameId, NPC_CHILD_NAME);
    const f32 nameHeight = name ? FrameMeasure(name, {w, 0}).y : 0;
    const u32 view = FrameGetChild(frameId, NPC_CHILD_VIEW);
    // The view is offered at most VIEW_MAX_HEIGHT, whereas the name and the button row are added
    // at their full height.
    const f32 viewHeight = view ? FrameMeasure(view, {w, VIEW_MAX_HEIGHT}).y : 0;
    return {w, tallest + nameHeight + t + viewHeight};
}

// ---- Page.

Page *PageOf(const FrameMsgHdr &hdr) {
    return CtlInstance<Page>::Ptr(hdr);
}

// The one place where an answer leaves the window. ANSWERED is set before sending and never
// cleared, so later picks, button clicks or URL results send nothing more.
void SendAnswer(Page *page, u32 answer) {
    if (page->flags & ANSWERED) return;
    page->flags |= ANSWERED;
    const GameCharCliProcs &chars = *g_gameCharCliSeam.Get();
    if (page->mode == MODE_CHARACTER)
        chars.charCliSendDialogAnswer(answer);
    else if (page->mode == MODE_GADGET)
        chars.charCliSendNpcInteract(answer);
}

void PageCreate(const FrameMsgHdr &hdr, const UiMsgOpenNpcInteract *record) {
    ASSERTMSG(record, "msg.createParam");
    Page *page = CtlInstance<Page>::Create(hdr);
    page->frameId = hdr.frameId;
    page->mode = record->source;
    // The text comes from the server: an empty one shows an empty page.
    const u32 text = FrameCreate(hdr.frameId, STYLE_SPOKEN, NPC_PAGE_CHILD_TEXT, CtlTextMlProc,
                                 (void *)(record->text && record->text[0] ? record->text : nullptr), nullptr);
    const u32 color = NPC_TEXT_COLOR;
    FrameSendMessage(text, CTLTEXTML_MSG_SET_COLOR, (void *)&color, nullptr);
    // Dialogue records and URL results are messages the page must register for. Without this,
    // PageAddEntry and PageOnUrl would never run from NpcInteractPageProc.
    for (u32 msg : {UI_MSG_NPC_DIALOG_CHANGED, UI_MSG_URL_LAUNCHED, UI_MSG_URL_DECLINED})
        FrameRegisterMessage(hdr.frameId, msg);
}

void PageAddEntry(Page *page, const UiMsgNpcDialog &entry) {
    // Buttons belong to the window's bottom row, not the scrolled page. The window gets a pointer
    // to the caller's record and reads it while handling the notification.
    if (entry.kind == NPC_KIND_BUTTON) {
        FrameNotifyParent(page->frameId, NPC_NOTIFY_ADD_BUTTON, 0, (unsigned_ptr)&entry);
        return;
    }
    const u32 id =
        FrameCreate(page->frameId, 0, NPC_PAGE_CHILD_ENTRY, NpcInteractEntryProc, (void *)&entry, nullptr);
    if (!id) return;
    FrameSetUserData(id, entry.a);
    // Gamepad focus begins only once, with the first server entry. Later entries leave the
    // player's current focus alone.
    if (!page->firstEntry) {
        page->firstEntry = id;
        FrameGamepadFocusBegin(page->frameId);
    }
    FrameInvalidatePosition(page->frameId);
}

// Replaces the whole set of link entries with the list just reported by the spoken text; an empty
// list simply removes them.
void PageSetLinks(Page *page, const CtlTextMlAnchorList &links) {
    for (u32 id : Children(page->frameId, NPC_PAGE_CHILD_LINK)) FrameDestroy(id);
    for (u32 i = 0; i < links.count; ++i) {
        const CtlTextMlAnchor &link = links.anchors[i];
        const TextCoded *text =
            TextEncode(TEXT_LITERAL, {TextParamText(TEXT_PARAM_STR1, link.text ? link.text : u"")});
        // The link's value serves as the answer and also picks the kind, so a value of 127 gives
        // kind 26. The extra field is 0, so PagePick never takes the web branch for a link.
        const UiMsgNpcDialog entry{NpcInteractLinkKind(link.value), text, link.value, 0};
        const u32 id =
            FrameCreate(page->frameId, 0, NPC_PAGE_CHILD_LINK, NpcInteractEntryProc, (void *)&entry, nullptr);
        if (id) FrameSetUserData(id, link.value);
    }
    FrameInvalidatePosition(page->frameId);
}

// Closing is tested first and sends no answer. A web entry waits for the URL result before
// answering, and one whose extra is 0 is answered at once like an ordinary entry.
void PagePick(Page *page, const NpcInteractPick &pick) {
    if (pick.answer == NPC_ANSWER_CLOSE) {
        FrameNotifyParent(page->frameId, NPC_NOTIFY_CLOSE, 0, 0);
        return;
    }
    if (pick.kind == NPC_KIND_WEB && pick.extra) {
        // An answered page opens no more web pages, since the answer tied to the page could not be
        // sent any longer.
        if (page->flags & ANSWERED) return;
        // The link id comes from the server: one the table lacks opens nothing.
        char url[URL_CHARS] = {};
        if (pick.extra < URL_IDS) UrlFormat(pick.extra, URL_CHARS, url);
        // The buffer starts zeroed, so an id at or past URL_IDS, which skips UrlFormat, ends here.
        // The page stays unanswered and the player can pick something else.
        if (!url[0]) {
            LogPrintfA(2, "NPC window: link %u names no page; nothing opened", pick.extra);
            return;
        }
        // Answer and address are stored before the launch, so that even a result raised during
        // that call would find them. A second web pick overwrites both, after which a result for a
        // different, earlier address is ignored.
        page->webAnswer = pick.answer;
        memcpy(page->webUrl, url, sizeof(url));
        UiLaunchUrl(pick.extra);
        return;
    }
    SendAnswer(page, pick.answer);
}

// The root's answer about a page it was asked to open: only ours counts; an opened page sends the stored
// answer, a declined one drops it so that the player may pick again.
void PageOnUrl(Page *page, u32 msg, const UiMsgUrl *url) {
    // An empty webUrl means that no request is pending. The address is compared because these
    // messages can also concern pages opened from elsewhere.
    if (!page->webUrl[0] || !url || !url->url || strcmp(url->url, page->webUrl) != 0) return;
    const u32 answer = page->webAnswer;
    // Clearing the request first means a repeated result for the same address no longer matches.
    page->webAnswer = 0;
    page->webUrl[0] = 0;
    if (msg == UI_MSG_URL_LAUNCHED) SendAnswer(page, answer);
}

// Entries in their shown order: the first server entry, the link entries, the other server entries.
std::vector<u32> PageEntries(u32 frameId) {
    const std::vector<u32> server = Children(frameId, NPC_PAGE_CHILD_ENTRY);
    const std::vector<u32> links = Children(frameId, NPC_PAGE_CHILD_LINK);
    std::vector<u32> order;
    if (!server.empty()) order.push_back(server[0]);
    order.insert(order.end(), links.begin(), links.end());
    // The size test keeps begin() + 1 valid when there are no server entries. With server entries
    // A, B, C and links L1, L2 the order is A, L1, L2, B, C.
    if (server.size() > 1) order.insert(order.end(), server.begin() + 1, server.end());
    return order;
}

// Serves both measuring and placing, so the two cannot drift apart. With place false nothing moves
// and h has no effect; the result is the height used. For h 200, text 40, text height 10 and
// entries of 20 and 30, the entries land at y 130 and 96 and the result is 104.
f32 PageLayout(u32 frameId, f32 w, f32 h, bool place) {
    const f32 t = FrameGetTextHeight(frameId);
    f32 used = 0;
    if (const u32 text = FrameGetChild(frameId, NPC_PAGE_CHILD_TEXT)) {
        const f32 th = FrameMeasure(text, {w, 0}).y;
        if (place) FrameSetPosition(text, {0, h - th}, {w, th});
        used += th;
    }
    used += t;
    // Entries are capped in width and centred, while the spoken text takes the full width. The
    // height has to be measured at the capped width, because that is where the text wraps.
    const f32 ew = std::min(w, NPC_ENTRY_MAX_WIDTH);
    bool first = true;
    for (u32 entry : PageEntries(frameId)) {
        if (!first) used += ENTRY_GAP;
        first = false;
        const f32 eh = FrameMeasure(entry, {ew, 0}).y;
        if (place) FrameSetPosition(entry, {(w - ew) / 2, h - used - eh}, {ew, eh});
        used += eh;
    }
    return used;
}

// ---- Entry.

Entry *EntryOf(const FrameMsgHdr &hdr) {
    return CtlInstance<Entry>::Ptr(hdr);
}

void EntryCreate(const FrameMsgHdr &hdr, const UiMsgNpcDialog *record) {
    ASSERTMSG(record, "msg.createParam");
    Entry *entry = CtlInstance<Entry>::Create(hdr);
    entry->frameId = hdr.frameId;
    entry->kind = record->kind;
    entry->answer = record->a;
    entry->extra = record->b;
    u32 index = 0;
    // The kind alone decides which child is made: a skill image, a list icon or none. EntryIcon
    // later finds out which by looking for the child.
    const u32 icon = NpcInteractIcon(record->kind, &index);
    if (icon == ICON_SKILL) {
        const u32 id = FrameCreate(hdr.frameId, 0, NPC_ENTRY_CHILD_SKILL, GmCtlSkImageProc, nullptr, nullptr);
        FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_SET_SKILL, (void *)(unsigned_ptr)record->b, nullptr);
        FrameSetMouseFlags(id, 0, (u32)-1);
        // The skill comes from the server: one the table lacks shows the empty skill and no tooltip.
        if (record->b && record->b < SKILLS) {
            const TipSkillMsgCreate tip{record->b, 0, 1, 0, 0};
            FrameSetTip(hdr.frameId, 0, GmTipSkillProc, &tip, sizeof(tip));
            FrameSetTipPlacement(hdr.frameId, 10, 3, {0, 0});
        }
    } else if (icon != ICON_NONE) {
        CtlImageListImage image{icon == ICON_LARGE ? s_iconLargeImageList : s_iconSmallImageList, index};
        const u32 id = FrameCreate(hdr.frameId, 0, NPC_ENTRY_CHILD_ICON, CtlImageListProc, &image, nullptr);
        FrameSetMouseFlags(id, 0, (u32)-1);
    }
    const u32 text = FrameCreate(hdr.frameId, STYLE_ENTRY_TEXT, NPC_ENTRY_CHILD_TEXT, CtlTextMlProc,
                                 (void *)record->text, nullptr);
    FrameSetTextStyle(text, TEXT_STYLE_ENTRY);
    // As with the icons, all mouse flags are cleared on the child, leaving presses to the entry
    // itself, which handles mouse down and up.
    FrameSetMouseFlags(text, 0, (u32)-1);
}

// Returns the icon child and its width, or 0 and a width of 0. A skill image has the fixed
// SKILL_SIZE, while a list icon uses its natural width.
u32 EntryIcon(u32 frameId, f32 *size) {
    if (const u32 skill = FrameGetChild(frameId, NPC_ENTRY_CHILD_SKILL)) {
        *size = SKILL_SIZE;
        return skill;
    }
    if (const u32 icon = FrameGetChild(frameId, NPC_ENTRY_CHILD_ICON)) {
        *size = Natural(icon).x;
        return icon;
    }
    *size = 0;
    return 0;
}

void EntryPick(Entry *entry) {
    // The pick lives on the stack, so whoever handles the notification must finish with it before
    // returning, as PagePick does.
    const NpcInteractPick pick{entry->kind, entry->answer, entry->extra};
    FrameNotifyParent(entry->frameId, NPC_ENTRY_NOTIFY_PICK, 0, (unsigned_ptr)&pick);
}

void EntrySetFocus(Entry *entry, bool focused) {
    entry->state = focused ? entry->state | STATE_FOCUSED : entry->state & ~STATE_FOCUSED;
    // The skill image shows focus through its hover look. Entries of other kinds have no such
    // child and change only their text style and background.
    if (const u32 skill = FrameGetChild(entry->frameId, NPC_ENTRY_CHILD_SKILL))
        FrameSendMessage(skill, GM_CTL_SKIMAGE_MSG_HOVER, (void *)(unsigned_ptr)focused, nullptr);
    FrameSetTextStyle(FrameGetChild(entry->frameId, NPC_ENTRY_CHILD_TEXT),
                      focused ? TEXT_STYLE_ENTRY_FOCUSED : TEXT_STYLE_ENTRY);
    FrameInvalidate(entry->frameId);
}

} // namespace

// Gives a link entry a kind, and through NpcInteractIcon an icon: answer 130 becomes kind 21,
// which is cell 6 of the small list. Unlisted answers share kind 11.
u32 NpcInteractLinkKind(u32 answer) {
    switch (answer) {
    case 127: return 26;
    case NPC_ANSWER_CLOSE: return 15;
    case 130: return 21;
    default: return 11;
    }
}

// Returns the ICON_* list and writes the cell within it. The index is written on every path, so
// the pointer must be valid. An unlisted kind yields ICON_NONE and 0, and its entry is drawn
// without an icon.
u32 NpcInteractIcon(u32 kind, u32 *index) {
    struct Icon {
        u32 kind, list, index;
    };
    // Several kinds may share a cell, as 3 and 17 do. Each index must stay below 32, the number of
    // cells in either image list.
    static constexpr Icon s_icons[] = {
        {0, ICON_LARGE, 20},  {1, ICON_LARGE, 12},  {2, ICON_LARGE, 14},  {3, ICON_LARGE, 2},
        {17, ICON_LARGE, 2},  {4, ICON_LARGE, 16},  {5, ICON_LARGE, 8},   {6, ICON_LARGE, 10},
        {7, ICON_LARGE, 6},   {8, ICON_LARGE, 22},  {9, ICON_LARGE, 18},  {10, ICON_LARGE, 24},
        {16, ICON_LARGE, 0},  {23, ICON_LARGE, 4},  {11, ICON_SMALL, 0},  {13, ICON_SMALL, 10},
        {24, ICON_SMALL, 10}, {14, ICON_SMALL, 12}, {25, ICON_SMALL, 12}, {15, ICON_SMALL, 2},
        {18, ICON_SMALL, 4},  {19, ICON_SMALL, 20}, {20, ICON_SMALL, 18}, {21, ICON_SMALL, 6},
        {22, ICON_SMALL, 8},  {26, ICON_SMALL, 14}, {28, ICON_SMALL, 16}, {NPC_KIND_SKILL, ICON_SKILL, 0},
    };
    *index = 0;
    for (const Icon &icon : s_icons)
        if (icon.kind == kind) {
            *index = icon.index;
            return icon.list;
        }
    return ICON_NONE;
}

i32 NPCInteractProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CREATE: WindowCreate(hdr, *(const UiMsgOpenNpcInteract **)data); break;
    case FRAME_MSG_NOTIFY: WindowOnNotify(hdr.frameId, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        WindowSize(hdr.frameId, size.clientWidth, size.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The base proc runs first because its size is then overwritten with the window's own
        // measurement.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        *((const FrameMsgMeasure *)data)->size = WindowMeasure(hdr.frameId);
        return result;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 NpcInteractPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: PageCreate(hdr, *(const UiMsgOpenNpcInteract **)data); break;
    case FRAME_MSG_DESTROY: CtlInstance<Page>::Destroy(hdr); break;
    case NPC_PAGE_MSG_ANSWER: SendAnswer(PageOf(hdr), (u32)(unsigned_ptr)data); return 0;
    case UI_MSG_NPC_DIALOG_CHANGED:
        if (data) PageAddEntry(PageOf(hdr), *(const UiMsgNpcDialog *)data);
        return 0;
    case UI_MSG_URL_LAUNCHED:
    case UI_MSG_URL_DECLINED: PageOnUrl(PageOf(hdr), hdr.msgId, (const UiMsgUrl *)data); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        // The text child reports its links with the general notification code, so the child code
        // is what tells a link list from an entry's pick.
        if (notify.childCode == NPC_PAGE_CHILD_TEXT && notify.notifyId == FRAME_NOTIFY_EX && notify.value2)
            PageSetLinks(PageOf(hdr), *(const CtlTextMlAnchorList *)notify.value2);
        else if ((notify.childCode == NPC_PAGE_CHILD_ENTRY || notify.childCode == NPC_PAGE_CHILD_LINK) &&
                 notify.notifyId == NPC_ENTRY_NOTIFY_PICK && notify.value2)
            PagePick(PageOf(hdr), *(const NpcInteractPick *)notify.value2);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        PageLayout(hdr.frameId, size.clientWidth, size.clientHeight, true);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, PageLayout(hdr.frameId, measure.availWidth, 0, false)};
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 NpcInteractEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_iconLargeImageList, "!s_iconLargeImageList");
        ASSERTMSG(!s_iconSmallImageList, "!s_iconSmallImageList");
        // Cells of 32 x 32 in a 256 x 128 sheet give 8 x 4 = 32 images. The small list has the
        // same count, from 16 x 16 cells in 128 x 64.
        s_iconLargeImageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {32, 32},
                                                           {256, 128}, UiArtFile(NPC_ART_ICONS_LARGE), 32);
        s_iconSmallImageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {16, 16},
                                                           {128, 64}, UiArtFile(NPC_ART_ICONS_SMALL), 32);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_iconLargeImageList);
        HandleCloseSafe(s_iconSmallImageList);
        // Back to null so that the asserts hold if the class is registered again.
        s_iconLargeImageList = s_iconSmallImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: EntryCreate(hdr, *(const UiMsgNpcDialog **)data); break;
    case FRAME_MSG_DESTROY: CtlInstance<Entry>::Destroy(hdr); break;
    // The pressed insets add up to the same total as the resting ones, so the content shifts by
    // one unit while the entry keeps its size.
    case FRAME_MSG_GET_INSETS:
        *(FrameInsets *)out =
            (EntryOf(hdr)->state & STATE_PRESSED) ? FrameInsets{5, 3, 3, 5} : FrameInsets{4, 4, 4, 4};
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button == 0 && mouse.buttonState) {
            EntryOf(hdr)->state |= STATE_PRESSED;
            // The pressed state changes the insets, so the children must be placed again, not just
            // repainted.
            FrameInvalidatePosition(hdr.frameId);
        }
        return 0;
    }
    case FRAME_MSG_MOUSE_UP: {
        Entry *entry = EntryOf(hdr);
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // A release counts only if the press began on this entry; a button released after being
        // pressed elsewhere picks nothing.
        if (mouse.button != 0 || !(entry->state & STATE_PRESSED)) return 0;
        entry->state &= ~STATE_PRESSED;
        FrameInvalidatePosition(hdr.frameId);
        // This comes last because a pick can close the whole window through PagePick and
        // WindowOnNotify; entry is not used afterwards.
        EntryPick(entry);
        return 0;
    }
    case FRAME_MSG_GAMEPAD_FOCUS_BUTTON:
        if (((const FrameGamepadFocusButtonMsg *)data)->action == 1) {
            EntryPick(EntryOf(hdr));
            // Reports the press as handled. Other actions leave out untouched and go on to the
            // base proc.
            if (out) *(i32 *)out = 1;
            return 0;
        }
        break;
    case FRAME_MSG_GAMEPAD_FOCUS: {
        const u32 focus = ((const FrameGamepadFocusMsg *)data)->newId;
        // Focus on a frame inside the entry counts as focus on the entry, and a newId of 0 means
        // that nothing is focused.
        EntrySetFocus(EntryOf(hdr), focus && (focus == hdr.frameId || FrameIsAncestor(hdr.frameId, focus)));
        break;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & (1u << LAYER_BACKGROUND))
            FrameAddArtGrid(
                hdr.frameId, paint.frame,
                UiArtFile((EntryOf(hdr)->state & STATE_FOCUSED) ? NPC_ART_ENTRY_FOCUSED : NPC_ART_ENTRY),
                {32, 32}, ART_MODE, 0, LAYER_BACKGROUND, nullptr);
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        f32 iconSize = 0;
        f32 x = 0;
        if (const u32 icon = EntryIcon(hdr.frameId, &iconSize)) {
            const f32 ih = FrameGetChild(hdr.frameId, NPC_ENTRY_CHILD_SKILL) ? SKILL_SIZE : Natural(icon).y;
            FrameSetPosition(icon, {0, (size.clientHeight - ih) / 2}, {iconSize, ih});
            x = iconSize + ICON_GAP;
        }
        if (const u32 text = FrameGetChild(hdr.frameId, NPC_ENTRY_CHILD_TEXT)) {
            const f32 tw = std::max(0.0f, size.clientWidth - x);
            // Capping the text at the client height keeps the centring offset from going negative
            // when the entry is shorter than its text.
            const f32 th = std::min(size.clientHeight, FrameMeasure(text, {tw, 0}).y);
            FrameSetPosition(text, {x, (size.clientHeight - th) / 2}, {tw, th});
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const FrameInsets insets = FrameGetInsets(hdr.frameId);
        // Insets and icon come off the offered width before the text is measured. With 200 offered
        // and a skill icon, 200 - 8 leaves 192, and 32 + 4 for icon and gap leaves 156 for the
        // text. Text 16 high then gives a height of 32 + 8 = 40.
        const f32 inner = std::max(0.0f, measure.availWidth - insets.x0 - insets.x1);
        f32 iconSize = 0;
        const u32 icon = EntryIcon(hdr.frameId, &iconSize);
        const f32 iconHeight =
            icon ? (FrameGetChild(hdr.frameId, NPC_ENTRY_CHILD_SKILL) ? SKILL_SIZE : Natural(icon).y)
                 : NO_ICON_HEIGHT;
        const f32 used = icon ? iconSize + ICON_GAP : 0;
        const u32 text = FrameGetChild(hdr.frameId, NPC_ENTRY_CHILD_TEXT);
        const FrameVec2 ts = text ? FrameMeasure(text, {std::max(0.0f, inner - used), 0}) : FrameVec2{0, 0};
        *measure.size = {used + ts.x + insets.x0 + insets.x1,
                         std::max(iconHeight, ts.y) + insets.y0 + insets.y1};
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
