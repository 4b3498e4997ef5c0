// The guild add-service page: the services this NPC sells to the player's guild, those the guild owns
// marked, the selected one in detail, bought for gold one at a time; a purchase is announced in the chat log.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/programmer/constguild.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

#include <algorithm>

namespace {

// The first number past the table, so it equals no service. Text answers it with the blank row 0
// and Price with 0.
constexpr u32 SERVICE_NONE = GUILD_SERVICES;
constexpr u32 STYLE_DETAIL = 0x1000;
constexpr u32 BTN_NOTIFY_CLICK = 6;
// A row sends one of these to its parent, the list, which hands it on to the page inside an item
// note. The page acts on ROW_NOTIFY_ACTIVATE, the double click.
constexpr u32 ROW_NOTIFY_PRESS = 7, ROW_NOTIFY_ACTIVATE = 8;
constexpr u32 TEXT_NONE = 100298, TEXT_EXPLAIN = 985, TEXT_BUY = 982, TEXT_EXIT = 967, TEXT_OWNED = 981,
              TEXT_TIP_OWNED = 984, TEXT_TIP_GOLD = 983, TEXT_BOUGHT = 1834;
constexpr u32 COLOR_NORMAL = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
constexpr u32 CHAT_CHANNEL_NOTICES = 10;
constexpr u32 ICON_ART = 175137;
constexpr f32 LINE = 16; // the line height of text style 0

enum : u32 {
    CHILD_EXPLAIN = 0,
    CHILD_BUY = 1,
    CHILD_CANCEL = 2,
    CHILD_LIST = 3,
    CHILD_DETAIL = 4,
    CHILD_ERROR = 5,
};
enum : u32 {
    ELEMENT_CHILD_ICON = 0,
    ELEMENT_CHILD_OWNED = 1,
    ELEMENT_CHILD_NAME = 2,
    ELEMENT_CHILD_DESC = 3,
    ELEMENT_CHILD_PRICE = 4,
    ELEMENT_CHILD_SELECTION = 5,
};
// The page itself sends the last two: both to the detail element when the selection changes, and
// SET_OWNED to a row once its service is bought. A flag or a service number travels in the data
// pointer itself, not behind it.
enum : u32 {
    ELEMENT_MSG_DESELECT = 70,
    ELEMENT_MSG_SELECT = 71,
    ELEMENT_MSG_SET_OWNED = 72,   // data: flag
    ELEMENT_MSG_SET_SERVICE = 73, // data: the service
};

struct ServiceText {
    u32 name, description;
    // The index into s_iconImageList. It is the service number less one up to service 11, but
    // services 12, 13 and 14 use 13, 11 and 12, so it can't be computed from the number.
    i32 icon; // -1: none
};
// Services 1 to 14; the others read no text and no icon.
constexpr ServiceText s_services[GUILD_SERVICES] = {
    {TEXT_NONE, TEXT_NONE, -1},
    {986, 987, 0},
    {988, 989, 1},
    {990, 991, 2},
    {992, 993, 3},
    {994, 995, 4},
    {996, 997, 5},
    {998, 999, 6},
    {1000, 1001, 7},
    {1002, 1003, 8},
    {1004, 1005, 9},
    {1006, 1007, 10},
    {79112, 79113, 13},
    {79114, 79115, 11},
    {79116, 79117, 12},
};

// Shared by all elements, made when the element class is registered and closed when it is
// unregistered. While it is null, elements keep their icon hidden.
HFrameImageList s_iconImageList = nullptr;

// A number past the table reads row 0, so the reference is valid for any input, SERVICE_NONE
// included.
const ServiceText &Text(u32 service) {
    return s_services[service < GUILD_SERVICES ? service : 0];
}

// Service 0 and numbers past the table cost 0 without a lookup. The second amount the lookup
// returns is not used.
u32 Price(u32 service) {
    u32 gold = 0, second = 0;
    if (service && service < GUILD_SERVICES) ConstGuildGetServiceCost(service, &gold, &second);
    return gold;
}

// ---- A service element (row or detail)

struct ServiceElement {
    // Starts at a value that no real service has, so the first ElementSetService gets past its
    // equality test and fills the children.
    u32 service = SERVICE_NONE;
    bool detail = false;
};

// The creation data of a list row. The detail element is created without it and is filled later by
// messages.
struct ServiceCreate {
    u32 service;
    u32 owned;
};

// The owned mark and the price exclude each other. ElementLayout gives room to whichever is shown,
// so the swap needs a new layout.
void ElementSetOwned(u32 frame, bool owned) {
    FrameShow(FrameGetChild(frame, ELEMENT_CHILD_OWNED), owned);
    FrameShow(FrameGetChild(frame, ELEMENT_CHILD_PRICE), !owned);
    FrameInvalidatePosition(frame);
}

void ElementSetService(u32 frame, ServiceElement *e, u32 service) {
    // Selecting the same service again does no work. The owned state is not compared or changed
    // here, so a caller must send it separately.
    if (service == e->service) return;
    e->service = service;
    const ServiceText &t = Text(service);
    const u32 icon = FrameGetChild(frame, ELEMENT_CHILD_ICON);
    if (t.icon >= 0 && s_iconImageList) {
        FrameSendMessage(icon, CTL_IMAGELIST_MSG_SET_INDEX, (void *)(unsigned_ptr)t.icon, nullptr);
        FrameShow(icon, 1);
    } else {
        FrameShow(icon, 0);
    }
    CtlTextSetCodedText(FrameGetChild(frame, ELEMENT_CHILD_NAME), TextEncodeId(t.name));
    FrameSendMessage(FrameGetChild(frame, ELEMENT_CHILD_PRICE), GM_GOLD_MSG_SET_AMOUNT,
                     (void *)(unsigned_ptr)Price(service), nullptr);
    // Only the detail element has this child. The text belongs to the page inside the view, not to
    // the view itself.
    if (const u32 view = FrameGetChild(frame, ELEMENT_CHILD_DESC))
        CtlTextSetCodedText(CtlViewGetPage(view), TextEncodeId(t.description));
}

void ElementSelect(u32 frame, bool selected) {
    const u32 color = selected ? COLOR_SELECTED : COLOR_NORMAL;
    CtlTextSetColor(FrameGetChild(frame, ELEMENT_CHILD_NAME), &color);
    // The detail element has no highlight, so there only the name's colour changes.
    if (const u32 highlight = FrameGetChild(frame, ELEMENT_CHILD_SELECTION))
        FrameSendMessage(highlight, GM_CTL_SELECTION_MSG_SELECTED, (void *)(unsigned_ptr)selected, nullptr);
}

// Builds the children first and applies the creation data last, because ElementSetService and
// ElementSetOwned find the children by code.
void ElementCreate(u32 frame, ServiceElement *e, const ServiceCreate *create) {
    e->detail = FrameTestStyles(frame, STYLE_DETAIL);
    const CtlImageListImage image{s_iconImageList, 0};
    const u32 icon = FrameCreate(frame, 0, ELEMENT_CHILD_ICON, CtlImageListProc, (void *)&image, nullptr);
    // Hidden until ElementSetService finds that the service has an icon.
    FrameShow(icon, 0);
    const u32 name = FrameCreate(frame, 0x20000, ELEMENT_CHILD_NAME, CtlTextProc, nullptr, nullptr);
    FrameSendMessage(name, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)64, nullptr);
    if (e->detail) FrameSetTextStyle(name, 7);
    const u32 owned = FrameCreate(frame, 0xA0100, ELEMENT_CHILD_OWNED, CtlTextProc,
                                  (void *)TextEncodeId(TEXT_OWNED), nullptr);
    FrameSetTextStyle(owned, 4);
    FrameShow(owned, 0);
    const u32 price = FrameCreate(frame, 0x20100, ELEMENT_CHILD_PRICE, GmGoldProc, nullptr, nullptr);
    FrameSetMouseFlags(price, 0, FRAME_MOUSE_DEFAULT);
    // This is where the two forms part: the detail gets a scrolling description, a row gets a
    // selection highlight. Later code tests whether the child exists, so creating both would
    // change how the element is laid out and selected.
    if (e->detail) {
        CtlViewFrameDesc content{0, CtlTextProc, nullptr};
        FrameCreate(frame, 0x20000, ELEMENT_CHILD_DESC, UiCtlViewProc, &content, nullptr);
    } else {
        const u32 highlight =
            FrameCreate(frame, 0, ELEMENT_CHILD_SELECTION, GmCtlSelectionProc, nullptr, nullptr);
        FrameSetLayer(highlight, -1);
    }
    ElementSelect(frame, false);
    if (create) {
        ElementSetService(frame, e, create->service);
        ElementSetOwned(frame, create->owned != 0);
    }
}

// Positions count upwards from the bottom edge. The icon, name and price or owned mark share one
// horizontal band; in the detail element the band is the top 64 units and the description lies
// below it.
void ElementLayout(u32 frame, const ServiceElement &e, f32 width, f32 height) {
    const u32 icon = FrameGetChild(frame, ELEMENT_CHILD_ICON),
              name = FrameGetChild(frame, ELEMENT_CHILD_NAME),
              owned = FrameGetChild(frame, ELEMENT_CHILD_OWNED),
              price = FrameGetChild(frame, ELEMENT_CHILD_PRICE);
    if (const u32 highlight = FrameGetChild(frame, ELEMENT_CHILD_SELECTION))
        FrameSetPosition(highlight, {0, 0}, {width, height});
    // A row 36 high gets a band of 32 whose top is at 34, which leaves 2 units free above and
    // below. Its icon of 24 then starts at 34 - (32 + 24) / 2 = 6 and ends at 30, centred on the
    // row.
    const f32 band = e.detail ? 64 : height - 4, bandTop = e.detail ? height : height - 2;
    const f32 iconSize = e.detail ? 64 : 24;
    FrameSetPosition(icon, {4, bandTop - (band + iconSize) / 2}, {iconSize, iconSize});
    // left and right bound the space for the name: 32 from the left edge in a row, 78 in the
    // detail. The shown price or owned mark is placed at the right end and moves right inwards.
    f32 left = 4 + iconSize + (e.detail ? 10 : 4), right = width - 4;
    const FrameVec2 p = FrameMeasure(price, {0, 0});
    if (FrameIsShown(price)) {
        FrameSetPosition(price, {right - p.x, bandTop - (band + LINE) / 2}, {p.x, LINE});
        right -= p.x + 4;
    }
    if (FrameIsShown(owned)) {
        const FrameVec2 o = FrameMeasure(owned, {0, 0});
        FrameSetPosition(owned, {right - o.x, bandTop - band}, {o.x, band});
        right -= o.x + 4;
    }
    // The name is placed last because it takes what the others left, two lines high. Its width
    // stops at 0 when they have used up the row.
    FrameSetPosition(name, {left, bandTop - (band + 2 * LINE) / 2},
                     {right > left ? right - left : 0, 2 * LINE});
    if (const u32 desc = FrameGetChild(frame, ELEMENT_CHILD_DESC)) {
        // One line stays free between the band and the description: at a height of 150 the
        // description gets 150 - 64 - 16 = 70.
        const f32 top = height - band - LINE;
        FrameSetPosition(desc, {0, 0}, {width, top > 0 ? top : 0});
    }
}

// ---- The page

struct ServicePage {
    u32 frame = 0;
    // Bit n is set when the guild owns service n. It comes from the tab's second word and gains a
    // bit with each purchase made here.
    u32 owned = 0;
    // The service that was sent and not yet answered, or SERVICE_NONE. While it is set Buy stays
    // disabled, and an outcome message is taken only then.
    u32 m_pendingService = SERVICE_NONE;
};

u32 List(u32 page) {
    return CtlViewGetPage(FrameGetChild(page, CHILD_LIST));
}

// The rows are added with the service number as their code, so the code of the selected row is the
// service.
u32 Selection(u32 page) {
    u32 code = 0;
    return CtlFrameListGetSelection(List(page), &code) ? code : SERVICE_NONE;
}

bool Owned(const ServicePage &p, u32 service) {
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    return service < 32 && (p.owned >> service & 1);
}

void SetTip(u32 button, const TextCoded *text) {
    // The size is in bytes and includes the terminating zero.
    FrameSetTip(button, 0, UiTipTextProc, text, (StrLen(text) + 1) * (u32)sizeof(TextCoded));
}

// Sets Buy and its tip from the pending purchase, the selection, the owned services and the gold,
// in that order. It has to run again whenever one of them changes. The old tip is cleared first,
// so an enabled button, or one that waits or has no selection, shows none.
void ApplyBuyRule(const ServicePage &p) {
    const u32 button = FrameGetChild(p.frame, CHILD_BUY);
    const u32 selected = Selection(p.frame);
    FrameClearTip(button);
    if (p.m_pendingService != SERVICE_NONE || selected == SERVICE_NONE) return FrameEnable(button, 0);
    const TextCoded *name = TextEncodeId(Text(selected).name);
    if (Owned(p, selected)) {
        FrameEnable(button, 0);
        return SetTip(button, TextEncode(TEXT_TIP_OWNED, {TextParamCoded(10, name)}));
    }
    const u32 price = Price(selected), gold = VnItems().itemCliGetGold();
    // Gold equal to the price is enough. The difference can't wrap below zero here: with a price
    // of 500 and 300 in hand the tip names 200 as missing.
    if (gold < price) {
        FrameEnable(button, 0);
        const wchar *missing = VnItems().itemCliFormatGold(price - gold, 0);
        return SetTip(button, TextEncode(TEXT_TIP_GOLD, {TextParamCoded(10, name),
                                                         TextParamCoded(11, missing ? missing : u"")}));
    }
    FrameEnable(button, 1);
}

void UpdateDetail(const ServicePage &p) {
    const u32 selected = Selection(p.frame);
    // With nothing selected the detail keeps showing the service it had.
    if (selected == SERVICE_NONE) return;
    const u32 detail = FrameGetChild(p.frame, CHILD_DETAIL);
    FrameSendMessage(detail, ELEMENT_MSG_SET_SERVICE, (void *)(unsigned_ptr)selected, nullptr);
    FrameSendMessage(detail, ELEMENT_MSG_SET_OWNED, (void *)(unsigned_ptr)Owned(p, selected), nullptr);
}

// Reads two words of the tab: the offered services and the owned ones, both as bit masks. The
// owned mask must be stored before the rows are made, since each row is told at creation whether
// it is owned.
void Create(u32 page, ServicePage *p, const VnTabDesc *desc) {
    ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_GUILD_ADD_SERVICE,
              "service.service == CHAR_TRANSACTION_GUILD_ADD_SERVICE");
    p->frame = page;
    p->owned = (u32)desc->words[1];
    FrameCreate(page, 0x100, CHILD_EXPLAIN, CtlTextProc, (void *)TextEncodeId(TEXT_EXPLAIN), nullptr);
    const u32 buy =
        FrameCreate(page, 0x20100, CHILD_BUY, UiCtlBtnProc, (void *)TextEncodeId(TEXT_BUY), nullptr);
    FrameSetTipPlacement(buy, 8, 1, {0, 0});
    FrameCreate(page, 0x20100, CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_EXIT), nullptr);
    CtlViewFrameDesc content{0x18000, CtlFrameListSelectableProc, nullptr};
    const u32 view = FrameCreate(page, 0x20000, CHILD_LIST, UiCtlViewProc, &content, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    FrameCreate(page, 0x1100, CHILD_DETAIL, VnGuildServiceProc, nullptr, nullptr);
    const u32 list = CtlViewGetPage(view);
    // Bit 0 and the bits past the table name no service.
    u32 offered = (u32)desc->words[0] & ((1u << GUILD_SERVICES) - 2);
    // Takes the lowest set bit and clears it until none is left, so the rows are added in rising
    // service order. A mask of 0x16 gives services 1, 2 and 4 while it shrinks to 0x14, 0x10 and
    // 0.
    while (offered) {
        const u32 service = MathLowBitPos(offered);
        offered &= offered - 1;
        ServiceCreate create{service, Owned(*p, service)};
        CtlFrameListAddItem(list, 0, service, VnGuildServiceProc, &create);
    }
    for (u32 msg : {UI_MSG_TRANSACTION_STARTED, UI_MSG_TRANSACTION_DONE, UI_MSG_GOLD_CHARACTER_CHANGED})
        FrameRegisterMessage(page, msg);
    // Brings the button and the detail in line with whatever selection the new list has.
    ApplyBuyRule(*p);
    UpdateDetail(*p);
}

// Repeats the tests of ApplyBuyRule against the current state, because the gold may have changed
// since the button was last set.
void Buy(ServicePage *p) {
    const u32 selected = Selection(p->frame);
    // The rule keeps Buy disabled otherwise.
    if (p->m_pendingService != SERVICE_NONE || selected == SERVICE_NONE || Owned(*p, selected)) return;
    const u32 price = Price(selected);
    if (price > VnItems().itemCliGetGold()) return;
    // Set before the request goes out: this disables Buy against a second click, and the answer
    // needs it to know what was bought.
    p->m_pendingService = selected;
    ApplyBuyRule(*p);
    VnChar().charCliSendOut50(selected, price, 0, nullptr);
}

void OnNotify(ServicePage *p, const FrameNotifyData &n) {
    switch (n.childCode) {
    case CHILD_BUY:
        if (n.notifyId == BTN_NOTIFY_CLICK) Buy(p);
        break;
    case CHILD_CANCEL:
        // The page can't close the window itself; the page control forwards this to VnFrameProc,
        // which destroys it.
        if (n.notifyId == BTN_NOTIFY_CLICK) FrameNotifyParent(p->frame, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        break;
    case CHILD_LIST:
        // Losing the selection counts too, since Buy must then be disabled.
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED || n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            ApplyBuyRule(*p);
            UpdateDetail(*p);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2) {
            const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
            // A double click on a row presses Buy rather than calling the purchase directly, so it
            // takes the same path as a click on the button.
            if (note.code == ROW_NOTIFY_ACTIVATE)
                FrameSendMessage(FrameGetChild(p->frame, CHILD_BUY), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        }
        break;
    }
}

void OnMessage(ServicePage *p, u32 msgId, const void *data) {
    switch (msgId) {
    // The message tells the kind of transaction but not the service, so the service comes from
    // m_pendingService. Without a pending purchase the message is ignored.
    case UI_MSG_TRANSACTION_DONE: {
        if (!data || ((const UiMsgValue *)data)->value != CHAR_TRANSACTION_GUILD_ADD_SERVICE) break;
        const u32 service = p->m_pendingService;
        if (service == SERVICE_NONE) break;
        if (const u32 row = CtlFrameListGetItemFrameId(List(p->frame), service))
            FrameSendMessage(row, ELEMENT_MSG_SET_OWNED, (void *)1, nullptr);
        g_uiCommCliSeam.Get()->commCliWriteChannel(
            CHAT_CHANNEL_NOTICES,
            TextEncode(TEXT_BOUGHT, {TextParamCoded(10, TextEncodeId(Text(service).name))}));
        // The owned bit and the pending field must both be updated before the calls below, which
        // read them. With the purchase still pending, ApplyBuyRule would disable Buy without the
        // tip that says the service is owned.
        p->owned |= 1u << service;
        p->m_pendingService = SERVICE_NONE;
        // The player may have selected another row while waiting; the detail then shows that one
        // and needs no change.
        if (Selection(p->frame) == service) UpdateDetail(*p);
        ApplyBuyRule(*p);
        break;
    }
    // Carries a refusal: the kind and the result code. Ending the wait first lets ApplyBuyRule
    // enable Buy again for another try.
    case UI_MSG_TRANSACTION_STARTED: {
        if (!data) break;
        const GameMsgPair &refusal = *(const GameMsgPair *)data;
        if (refusal.a != CHAR_TRANSACTION_GUILD_ADD_SERVICE || p->m_pendingService == SERVICE_NONE) break;
        p->m_pendingService = SERVICE_NONE;
        ApplyBuyRule(*p);
        VnShowRefusal(p->frame, CHILD_ERROR, refusal.a, refusal.b);
        break;
    }
    // The selected service may have become affordable, or no longer be so, and the missing amount
    // in the tip changes as well.
    case UI_MSG_GOLD_CHARACTER_CHANGED: ApplyBuyRule(*p); break;
    }
}

// Counts upwards from the bottom: the explanation at the top, the buttons at the bottom right, the
// detail above them and the list in what is left. At 420 by 420, with a text 32 high and buttons
// 24 high, top is 372 and bottom is 48, which leaves 324 for the list and the detail.
void Layout(u32 page, f32 width, f32 height) {
    if (width <= 0 || height <= 0) return;
    const u32 explain = FrameGetChild(page, CHILD_EXPLAIN);
    const FrameVec2 text = FrameMeasure(explain, {width, 0});
    FrameSetPosition(explain, {0, height - text.y}, {width, text.y});
    const f32 top = height - text.y - LINE;
    const u32 cancel = FrameGetChild(page, CHILD_CANCEL), buy = FrameGetChild(page, CHILD_BUY);
    FrameVec2 c = FrameMeasure(cancel, {0, 0}), b = FrameMeasure(buy, {0, 0});
    c.x = std::max(c.x, 120.0f);
    b.x = std::max(b.x, 120.0f);
    FrameSetPosition(cancel, {width - c.x, 0}, c);
    FrameSetPosition(buy, {width - c.x - b.x, 0}, b);
    // Twice the height of the taller button, so a gap of one button height stays above the
    // buttons.
    f32 bottom = 2 * std::max(c.y, b.y);
    const f32 area = top > bottom ? top - bottom : 0;
    const u32 detail = FrameGetChild(page, CHILD_DETAIL);
    const FrameVec2 d = FrameMeasure(detail, {width, 0});
    // The detail may take at most half of the area, or it is hidden and the list gets everything.
    // Its 150 units fit in half of 324, so the list keeps 174; with an area below 300 the detail
    // goes.
    const bool fits = d.y <= area / 2;
    FrameShow(detail, fits);
    if (fits) {
        FrameSetPosition(detail, {0, bottom}, {width, d.y});
        bottom += d.y;
    }
    FrameSetPosition(FrameGetChild(page, CHILD_LIST), {0, bottom}, {width, top > bottom ? top - bottom : 0});
}

} // namespace

i32 VnGuildServiceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    ServiceElement *e = VnInstance<ServiceElement>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        // A second registration without an unregister between them would lose the first image
        // list.
        ASSERTMSG(!s_iconImageList, "!s_iconImageList");
        wchar path[3];
        MakeArchiveFilePath(ICON_ART, path);
        s_iconImageList = FrameImageListCreateFromArt(17, 7, 18, {64, 64}, {256, 256}, path, 14);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_iconImageList);
        // Cleared so that the class can be registered again without failing the assertion above.
        s_iconImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        ElementCreate(hdr.frameId, VnInstanceMake<ServiceElement>(hdr),
                      (const ServiceCreate *)VnCreateParam(data));
        return 0;
    case FRAME_MSG_DESTROY: VnInstanceFree<ServiceElement>(hdr); break;
    case ELEMENT_MSG_DESELECT:
    case ELEMENT_MSG_SELECT: ElementSelect(hdr.frameId, hdr.msgId == ELEMENT_MSG_SELECT); return 0;
    // Any non-null pointer means owned.
    case ELEMENT_MSG_SET_OWNED: ElementSetOwned(hdr.frameId, data != nullptr); return 0;
    case ELEMENT_MSG_SET_SERVICE:
        if (e) ElementSetService(hdr.frameId, e, (u32)(unsigned_ptr)data);
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // Only the press of button 0 counts, not its release. Bit 0 of doubleClick tells a double
        // click from a plain press.
        if (mouse.button == 0 && mouse.buttonState)
            FrameNotifyParent(hdr.frameId, mouse.doubleClick & 1 ? ROW_NOTIFY_ACTIVATE : ROW_NOTIFY_PRESS, 0,
                              0);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER:
        if (const u32 highlight = FrameGetChild(hdr.frameId, ELEMENT_CHILD_SELECTION))
            FrameSendMessage(highlight, GM_CTL_SELECTION_MSG_HIGHLIGHT,
                             (void *)(unsigned_ptr)(*(const u32 *)data != 0), nullptr);
        break;
    case FRAME_MSG_GET_INSETS:
        // Rows and the detail differ here: a row asks for insets of 2, the detail for none.
        if (out) *(FrameInsets *)out = e && !e->detail ? FrameInsets{0, 2, 0, 2} : FrameInsets{0, 0, 0, 0};
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        if (e) ElementLayout(hdr.frameId, *e, s.clientWidth, s.clientHeight);
        return 0;
    }
    // Takes the full width offered. A row is max(24, 32) + 4 = 36 high, room for the two lines of
    // its name; the detail is 150, which the half-area test in Layout works with.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, e && e->detail ? 150.0f : std::max(24.0f, 2 * LINE) + 4};
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnGuildAddServicePageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    ServicePage *p = VnInstance<ServicePage>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // The record is made here, so p, read at the top, is not used in this case.
        Create(hdr.frameId, VnInstanceMake<ServicePage>(hdr), (const VnTabDesc *)VnCreateParam(data));
        return 0;
    case FRAME_MSG_DESTROY: VnInstanceFree<ServicePage>(hdr); break;
    case FRAME_MSG_NOTIFY:
        if (p) OnNotify(p, *(const FrameNotifyData *)data);
        return 0;
    case VnPageSwitched: return 0;
    case UI_MSG_TRANSACTION_DONE:
    case UI_MSG_TRANSACTION_STARTED:
    case UI_MSG_GOLD_CHARACTER_CHANGED:
        if (p) OnMessage(p, hdr.msgId, data);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        Layout(hdr.frameId, s.clientWidth, s.clientHeight);
        return 0;
    }
    // A fixed wish; the real size arrives with FRAME_MSG_SIZE.
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {420, 420}; return 0;
    }
    return FrameDefProc(hdr, data, out);
}
