// The trader pages: prices the server sets per request. The player picks an item, asks for a quote and may
// accept it; while a quote is asked for or held the server keeps an offer open, so every way out of that
// state withdraws it. The sell page also asks for the known prices of everything it shows, in batches.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/game/vendor/vnunlock.h"
#include "game/ui/uiapi.h"

namespace {

// A page starts in CREATING and becomes IDLE with its first withdrawal at the end of creation. A
// request leads to REQUESTING_QUOTE, the server's price to HAVE_QUOTE and accepting it to
// TRANSACTING. Each way back to IDLE goes through WithdrawState.
enum : u32 {
    STATE_CREATING,
    STATE_IDLE,
    STATE_REQUESTING_QUOTE,
    STATE_HAVE_QUOTE,
    // The quote has been accepted. WithdrawState sends no cancel from here, as it does from the
    // two states before.
    STATE_TRANSACTING,
};

// What the trader deals in (the record's first kind word).
enum : u32 {
    TRADER_KIND_DYES = 10,
    TRADER_KIND_MATERIALS = 11,
    TRADER_KIND_SCROLLS = 14,
    TRADER_KIND_TYPE31 = 31,
    TRADER_KIND_RUNES = 257,
    TRADER_KIND_RARE_MATERIALS = 258,
};

constexpr u32 TEXT_BUY = 964, TEXT_EXIT = 967, TEXT_GOLD = 1043, TEXT_SELL = 1045, TEXT_QUANTITY = 1044,
              TEXT_BUY_QUOTE = 1050, TEXT_BUY_HELP = 1051, TEXT_BUY_HELP_SCROLLS = 99907,
              TEXT_BUY_HELP_QUOTE = 1052, TEXT_BUY_PRICE = 1053, TEXT_BUY_UNKNOWN = 1054,
              TEXT_SELL_QUOTE = 1057, TEXT_SELL_HELP = 1058, TEXT_SELL_HELP_QUOTE = 1059,
              TEXT_SELL_PRICE = 1062, TEXT_SELL_UNKNOWN = 1063;
// COLOR_SHORT marks a stack too small for one trade unit.
constexpr u32 COLOR_GREY = 0xFFA0A0A0, COLOR_HEADING = 0xFFFFEAB8, COLOR_SHORT = 0xFFFC423B;
constexpr u32 ITEM_FLAG_STACKABLE = 0x80000;
constexpr u32 BTN_NOTIFY_CLICK = 6, PICKER_NOTIFY_CHECKED = 7;
constexpr u32 TIP_FLAGS_ALL = 255;

// Codes 3 to 13 are a run of eleven profession buttons; BuyNotify and the loops over the buttons
// depend on it having no gaps.
enum : u32 {
    BUY_CHILD_BACKGROUND = 0,
    BUY_CHILD_BUY = 1,
    BUY_CHILD_EXIT = 2,
    BUY_CHILD_FIRST_PROFESSION = 3,
    BUY_CHILD_LAST_PROFESSION = 13,
    BUY_CHILD_REQUEST = 14,
    BUY_CHILD_ERROR = 15,
    BUY_CHILD_GOLD = 16,
    BUY_CHILD_DETAIL = 17,
    BUY_CHILD_LIST = 18,
    BUY_CHILD_GOLD_LABEL = 19,
    BUY_CHILD_HELP = 20,
    BUY_CHILD_HELP_QUOTE = 21,
};
enum : u32 {
    SELL_CHILD_BACKGROUND = 0,
    SELL_CHILD_EXIT = 1,
    SELL_CHILD_REQUEST = 2,
    SELL_CHILD_SELL = 3,
    SELL_CHILD_ERROR = 4,
    SELL_CHILD_DETAIL = 5,
    SELL_CHILD_INVENTORY = 6,
    SELL_CHILD_HELP = 7,
    SELL_CHILD_HELP_QUOTE = 8,
};
// The detail element has just the gold child. Rows add the price label and the unknown text, and
// sell rows the quantity as well.
enum : u32 {
    ELEMENT_CHILD_GOLD = 4,
    ELEMENT_CHILD_PRICE_LABEL = 5,
    ELEMENT_CHILD_UNKNOWN = 6,
    ELEMENT_CHILD_QUANTITY = 7,
};

// The profession each picker of the buy page stands for, by child code from 3; created from 13 down.
constexpr u32 s_buttonProfession[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 0};
// Indexed like s_buttonProfession: code 3 is profBtn0 for profession 1, and code 13 is profBtn10
// for profession 0.
constexpr const wchar *s_buttonName[] = {u"profBtn0", u"profBtn1", u"profBtn2", u"profBtn3",
                                         u"profBtn4", u"profBtn5", u"profBtn6", u"profBtn7",
                                         u"profBtn8", u"profBtn9", u"profBtn10"};
// Codes 3 to 13 make 13 - 3 + 1 = 11 entries. The names use the same index and have to grow along
// with the professions.
static_assert(std::size(s_buttonProfession) == BUY_CHILD_LAST_PROFESSION - BUY_CHILD_FIRST_PROFESSION + 1);

u32 Child(u32 frame, u32 code) {
    return FrameGetChild(frame, code);
}

// Without a colour the text keeps the control's own.
u32 MakeText(u32 frame, u32 styles, u32 code, u32 text, const wchar *name, const u32 *color = nullptr) {
    const u32 label = FrameCreate(frame, styles, code, CtlTextProc, (void *)TextEncodeId(text), name);
    if (color) CtlTextSetColor(label, color);
    return label;
}

u32 MakeButton(u32 frame, u32 code, u32 text, const wchar *name) {
    return FrameCreate(frame, 0x20000, code, UiCtlBtnProc, (void *)TextEncodeId(text), name);
}

void MakeBackground(u32 page) {
    // The literal 0 is the background code of both the buy and the sell page.
    const u32 background = FrameCreate(page, 0, 0, UiCtlHighlightProc, nullptr, u"QuoteBackground");
    FrameSubclass(background, UiCtlHighlightProc, 2);
    FrameSetLayer(background, -1);
}

// Returns the view, not the list. The rows live in the page inside the view, which BuyList
// fetches.
u32 MakeList(u32 page, u32 code, const wchar *name) {
    CtlViewFrameDesc list{0x18000, CtlFrameListSelectableProc, nullptr};
    const u32 view = FrameCreate(page, 0x20000, code, UiCtlViewProc, &list, name);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    return view;
}

void PlayDone() {
    UiSoundCreate(VN_SOUND_TRANSACTION, nullptr);
}

// Element 0 is ignored, so callers can pass the result of a row lookup that found nothing. A price
// of 0 makes a row show its unknown text.
void SetPrice(u32 element, u32 price) {
    if (element) FrameSendMessage(element, VN_TRADE_ITEM_MSG_SET_PRICE, (void *)(unsigned_ptr)price, nullptr);
}

void SetCount(u32 element, u32 count) {
    if (element) FrameSendMessage(element, VnItemSetCount, (void *)(unsigned_ptr)count, nullptr);
}

// A record's trade unit; a unit of 0 from the server trades single items.
u32 TradeUnit(const VnTabDesc &desc) {
    // The record's first word is the trader kind, the second the unit.
    const u32 unit = (u32)desc.words[1];
    return unit ? unit : 1;
}

// ---- The elements

// What both trader elements share: the price shown (rows: unknown while 0).
class TradeItem : public VnItem {
public:
    // Takes the price message and passes everything else to OnElementMessage. Derived elements
    // override that hook and so keep the price handling.
    bool OnMessage(const FrameMsgHdr &hdr, void *data, void *out, i32 *result) override {
        if (hdr.msgId != VN_TRADE_ITEM_MSG_SET_PRICE) return OnElementMessage(hdr, data, out, result);
        const u32 price = (u32)(unsigned_ptr)data;
        const u32 gold = Child(m_frame, ELEMENT_CHILD_GOLD);
        if (gold) FrameSendMessage(gold, GM_GOLD_MSG_SET_AMOUNT, (void *)(unsigned_ptr)price, nullptr);
        // A row swaps between gold and the unknown text. The detail has no unknown text, so its
        // gold stays visible at 0 as well.
        if (!m_detail) {
            FrameShow(gold, price != 0);
            FrameShow(Child(m_frame, ELEMENT_CHILD_UNKNOWN), price == 0);
        }
        *result = 0;
        return true;
    }
    // Returning false reports the message as not handled.
    virtual bool OnElementMessage(const FrameMsgHdr &hdr, void *data, void *out, i32 *result) {
        (void)hdr, (void)data, (void)out, (void)result;
        return false;
    }
};

// Adds the price children to an element. A row starts with the gold hidden and the unknown text
// visible, the same look that a price of 0 gives.
void BuildPrice(u32 frame, bool detail, u32 goldStyle, u32 priceText, u32 unknownText) {
    const u32 gold = FrameCreate(frame, goldStyle, ELEMENT_CHILD_GOLD, GmGoldProc, nullptr, u"Gold");
    if (detail) return;
    FrameShow(gold, 0);
    MakeText(frame, 0x8000, ELEMENT_CHILD_PRICE_LABEL, priceText, u"TxtGoldLabel", &COLOR_GREY);
    MakeText(frame, 0x8000, ELEMENT_CHILD_UNKNOWN, unknownText, u"TxtGoldUnknown");
}

class TradeSellItem : public TradeItem {
public:
    // Runs the base refresh, then updates the unit label. Until m_built is set it stops after the
    // base part, because the price and quantity children do not exist yet.
    void Refresh(bool force) override {
        VnItem::Refresh(force);
        if (!m_built) return;
        // The form depends on whether the item stacks, so it is applied again on a forced refresh
        // and left alone for a mere change of count.
        if (force) FrameApplyForm(m_frame, Form());
        const u32 label = Child(m_frame, ELEMENT_CHILD_QUANTITY);
        // The detail element has no quantity child and ends here.
        if (!label) return;
        const u32 quantity = m_itemId ? VnItems().itemCliGetQuantity(m_itemId) : 0;
        // Counts whole units: a stack of 25 with a unit of 10 shows 2. The division relies on
        // m_unit being at least 1.
        const u32 units = quantity / m_unit;
        // For single items the label appears from two on. With larger units it is shown even at 0,
        // so a stack of 7 against a unit of 10 reads 0 in the short colour.
        const bool shown = m_unit > 1 || units > 1;
        FrameShow(label, shown);
        if (!shown) return;
        CtlTextSetCodedText(label, TextEncode(TEXT_QUANTITY, {TextParamNumber(1, units)}));
        const u32 color = quantity < m_unit ? COLOR_SHORT : COLOR_HEADING;
        CtlTextSetColor(label, &color);
    }
    // When items trade in units of two or more the tip is built for a stack of one unit instead of
    // the base tip.
    void SetTip() override {
        if (m_unit < 2) return VnItem::SetTip();
        const GmTipItemStackMsgCreate record{m_itemId, m_unit, TIP_FLAGS_ALL};
        FrameSetTip(m_frame, 0, GmTipItemStackProc, &record, sizeof(record));
    }
    bool OnElementMessage(const FrameMsgHdr &hdr, void *data, void *out, i32 *result) override {
        (void)out;
        if (hdr.msgId != VN_TRADE_ITEM_MSG_SET_UNIT) return false;
        const u32 unit = (u32)(unsigned_ptr)data;
        // A unit of 0 becomes 1, which keeps the division in Refresh valid.
        m_unit = unit ? unit : 1;
        // Both tip and label depend on the unit. The item itself has not changed, so the refresh
        // is not forced and the form stays.
        SetTip();
        Refresh(false);
        *result = 0;
        return true;
    }
    // Chooses the layout by role and item. A row without an item, or whose item data is not found,
    // uses the form for items that do not stack.
    const wchar *Form() const {
        if (m_detail) return u"VnTradeSell-Item-Detail";
        const UiItemData *data = m_itemId ? VnItems().itemCliGetData(m_itemId) : nullptr;
        return data && (data->flags & ITEM_FLAG_STACKABLE) ? u"VnTradeSell-Item"
                                                           : u"VnTradeSell-Item-NonStackable";
    }

    u32 m_unit = 1;
    // Set by VnTradeSellItemProc once all children exist.
    bool m_built = false;
};

// ---- What both pages share

// The price list's entry i; a shorter price list leaves the rest unknown.
u32 QuotedPrice(const GameMsgLists &quote, u32 i) {
    return quote.second && i < quote.secondCount ? quote.second[i] : 0;
}

// The part of a page's state that the quote helpers work on, shared by the buy and sell pages.
struct TraderPage {
    u32 kind = 0; // the service kind: 12 or 13
    u32 traderKind = 0;
    // Number of items one trade covers, at least 1.
    u32 unit = 1;
    u32 m_state = STATE_CREATING;
    // The item being quoted or traded, 0 when idle. Answers from the server are matched against
    // it.
    u32 m_quoteItemId = 0;
    // The server's price for m_quoteItemId, set when the quote arrives and cleared with it.
    u32 price = 0;
};

// Leaves a requested or held quote: the server is told, the page is idle again (a transaction under way
// only forgets its quote).
void WithdrawState(TraderPage *p) {
    // The cancel is sent while the state still says that an offer is open. On an idle page the
    // whole function does nothing, so repeated calls do not send a second cancel.
    if (p->m_state == STATE_REQUESTING_QUOTE || p->m_state == STATE_HAVE_QUOTE)
        VnChar().charCliTransactCancel(p->kind);
    if (p->m_state != STATE_IDLE) {
        p->m_state = STATE_IDLE;
        p->m_quoteItemId = 0;
        p->price = 0;
    }
}

// Tells the server as WithdrawState does, but leaves state and child frames untouched, since the
// page is going away.
void CancelOnDestroy(const TraderPage &p) {
    if (p.m_state == STATE_REQUESTING_QUOTE || p.m_state == STATE_HAVE_QUOTE)
        VnChar().charCliTransactCancel(p.kind);
}

// These are the same four messages that IsQuoteMessage accepts; a message added to one belongs in
// the other too.
void SubscribeQuotes(u32 page) {
    for (u32 msg :
         {UI_MSG_TRANSACTION_STARTED, UI_MSG_TRADER_QUOTE, UI_MSG_TRANSACTION_DONE, UI_MSG_TRADER_QUOTE_DONE})
        FrameRegisterMessage(page, msg);
}

// Shows the held quote in the detail: the item, the trade unit as its count and the price.
void ShowQuote(u32 page, u32 detailCode, u32 requestCode, u32 helpCode, const TraderPage &p) {
    // The detail takes the place of the request button and the help text. Undoing this is split
    // up: ClearDetail restores the help, and the page's withdraw function shows the request
    // button.
    const u32 detail = Child(page, detailCode);
    const u32 info = p.m_quoteItemId;
    FrameSendMessage(detail, VnItemSetInfo, (void *)&info, nullptr);
    // The price covers one trade unit, so the unit is shown as the count and not the size of the
    // stack.
    SetCount(detail, p.unit);
    SetPrice(detail, p.price);
    FrameShow(Child(page, requestCode), 0);
    FrameShow(Child(page, helpCode), 0);
    FrameShow(detail, 1);
}

void ClearDetail(u32 page, u32 detailCode, u32 helpCode) {
    const u32 detail = Child(page, detailCode);
    FrameSendMessage(detail, VnItemClear, nullptr, nullptr);
    FrameShow(detail, 0);
    FrameShow(Child(page, helpCode), 1);
}

void ShowRefusal(u32 page, u32 code, const TraderPage &p, u32 resultCode) {
    VnShowRefusal(page, code, p.kind, resultCode);
}

// ---- The buy page

struct TradeBuyPage : TraderPage {
    // True for the rune trader, where each new list is filtered by profession.
    bool professionButtons = false;
};

u32 BuyList(u32 page) {
    return CtlViewGetPage(Child(page, BUY_CHILD_LIST));
}

bool BuyHasSelection(u32 page) {
    // The code is needed for the call but not used; the return value tells whether a row is
    // selected.
    u32 code = 0;
    return CtlFrameListGetSelection(BuyList(page), &code) != 0;
}

// Drops the quote and puts the page back to its idle look. It also works on an idle page, so
// creation, new lists and page switches use it as a plain reset.
void BuyWithdraw(u32 page, TradeBuyPage *p) {
    WithdrawState(p);
    FrameEnable(Child(page, BUY_CHILD_BUY), 0);
    const u32 request = Child(page, BUY_CHILD_REQUEST);
    FrameShow(request, 1);
    // A new quote can be asked for right away if a row is still selected.
    FrameEnable(request, BuyHasSelection(page));
    ClearDetail(page, BUY_CHILD_DETAIL, BUY_CHILD_HELP_QUOTE);
}

// Shows the rows of profession p: of that profession, or for 0 those of none or any.
void BuyFilter(u32 page, u32 profession) {
    const u32 list = BuyList(page);
    u32 frame = 0, code = 0;
    // A row's code is its item id, which is why the walk can pass the code straight to the item
    // lookup.
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &frame, &code);
    while (frame) {
        const u32 own = VnItems().itemCliGetProfession(code);
        // Profession 0 shows the items whose profession is 0 or 11; any other choice needs an
        // exact match.
        const bool shown = profession ? own == profession : own == 0 || own == 11;
        CtlFrameListShowItem(list, code, shown);
        // The call writes the next row's code into code, so the current one is copied first to
        // serve as the starting point.
        const u32 sibling = code;
        // Reset so that a call which finds no further row ends the loop.
        frame = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, sibling, &frame, &code);
    }
}

// Checks the button of the player's primary profession and filters to it.
void BuyCheckOwnProfession(u32 page) {
    const GameCharCliProcs &chars = VnChar();
    const u32 own = chars.charCliAgentGetPrimaryProfession(chars.charCliAgentGetControlled());
    for (u32 code = BUY_CHILD_LAST_PROFESSION; code >= BUY_CHILD_FIRST_PROFESSION; --code) {
        if (s_buttonProfession[code - BUY_CHILD_FIRST_PROFESSION] != own) continue;
        FrameSendMessage(Child(page, code), CTL_BTN_MSG_SET_CHECKED, (void *)1, nullptr);
        break;
    }
    // Filters directly instead of relying on the button's notice, so freshly added rows are sorted
    // out even if that button was checked before.
    BuyFilter(page, own);
}

// Sets the kind first, as cancelling and matching server messages depend on it, then builds the
// children. The descriptor must be for the buy service.
void BuyCreate(u32 page, TradeBuyPage *p, const VnTabDesc *desc) {
    ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_TRADE_BUY, "service == CHAR_TRANSACTION_TRADE_BUY");
    p->kind = CHAR_TRANSACTION_TRADE_BUY;
    p->traderKind = (u32)desc->words[0];
    p->unit = TradeUnit(*desc);
    MakeBackground(page);
    MakeButton(page, BUY_CHILD_BUY, TEXT_BUY, u"BtnBuy");
    MakeButton(page, BUY_CHILD_EXIT, TEXT_EXIT, u"BtnExit");
    if (p->traderKind == TRADER_KIND_RUNES) {
        // Remembered because the list arrives later and BuyQuoteList has to know whether buttons
        // exist.
        p->professionButtons = true;
        // The first button created starts the radio group.
        for (u32 code = BUY_CHILD_LAST_PROFESSION; code >= BUY_CHILD_FIRST_PROFESSION; --code) {
            const u32 i = code - BUY_CHILD_FIRST_PROFESSION;
            const u32 button = FrameCreate(page, code == BUY_CHILD_LAST_PROFESSION ? 0xC0100 : 0x40100, code,
                                           VnProfessionButtonProc, nullptr, s_buttonName[i]);
            // The button keeps the profession, and BuyNotify asks it back when it is checked.
            FrameSendMessage(button, VN_PICKER_MSG_SET, (void *)(unsigned_ptr)s_buttonProfession[i], nullptr);
        }
    }
    MakeButton(page, BUY_CHILD_REQUEST, TEXT_BUY_QUOTE, u"BtnRequestQuote");
    FrameCreate(page, 0xC000, BUY_CHILD_GOLD, GmGoldProc, nullptr, u"GoldInv");
    FrameCreate(page, VN_ITEM_STYLE_DETAIL, BUY_CHILD_DETAIL, VnTradeBuyItemProc, nullptr, u"ItemDetail");
    MakeList(page, BUY_CHILD_LIST, u"ListItems");
    MakeText(page, 0x28000, BUY_CHILD_GOLD_LABEL, TEXT_GOLD, u"TxtGoldLabel", &COLOR_HEADING);
    MakeText(page, 0, BUY_CHILD_HELP,
             p->traderKind == TRADER_KIND_SCROLLS ? TEXT_BUY_HELP_SCROLLS : TEXT_BUY_HELP, u"TxtHelp");
    MakeText(page, 0, BUY_CHILD_HELP_QUOTE, TEXT_BUY_HELP_QUOTE, u"TxtHelpQuote");
    FrameApplyForm(page, u"VnTradeBuy");
    // Needs the children made above. It moves the page from CREATING to IDLE without a message to
    // the server, as no quote is open yet.
    BuyWithdraw(page, p);
    SubscribeQuotes(page);
    FrameRegisterMessage(page, UI_MSG_GOLD_CHARACTER_CHANGED);
}

// Replaces the whole stock list with the server's. A requested or held quote is withdrawn first,
// because the row it belongs to is about to be removed.
void BuyQuoteList(u32 page, TradeBuyPage *p, const GameMsgLists &quote) {
    BuyWithdraw(page, p);
    const u32 list = BuyList(page);
    FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    // A null item list leaves the page with an empty stock.
    for (u32 i = 0; quote.first && i < quote.count; ++i) {
        // A copy, because the row's create parameter is passed by address.
        u32 record = quote.first[i];
        // A repeated item keeps its first row.
        if (!record || CtlFrameListGetItemFrameId(list, record)) continue;
        const u32 row = CtlFrameListAddItem(list, 0, record, VnTradeBuyItemProc, &record);
        SetCount(row, p->unit);
        // The price is taken at the entry's index, not at the number of rows added, so skipped
        // entries do not shift the prices after them.
        SetPrice(row, QuotedPrice(quote, i));
    }
    // The rows were added without regard to profession, so the filter has to run again.
    if (p->professionButtons) BuyCheckOwnProfession(page);
}

// Gold equal to the price is enough. It must run again when either the quote or the player's gold
// changes.
void BuyEnableBuy(u32 page, const TradeBuyPage &p) {
    FrameEnable(Child(page, BUY_CHILD_BUY),
                p.m_state == STATE_HAVE_QUOTE && VnItems().itemCliGetGold() >= p.price);
}

// Asks for the price of the selected row. Outside IDLE it does nothing, which keeps the page to
// one open quote.
void BuyRequest(u32 page, TradeBuyPage *p) {
    u32 item = 0;
    if (p->m_state != STATE_IDLE || !CtlFrameListGetSelection(BuyList(page), &item) || !item) return;
    // The item goes into the last list, the one for items the player receives; the sell page puts
    // its item into the first. The second argument is 0 for a real quote and 1 for a question
    // about known prices.
    VnChar().charCliTransactQuote(p->kind, 0, 0, 0, nullptr, 0, 1, &item);
    FrameEnable(Child(page, BUY_CHILD_REQUEST), 0);
    p->m_quoteItemId = item;
    p->m_state = STATE_REQUESTING_QUOTE;
}

// Accepts the held quote at exactly the price the server gave. Moving to TRANSACTING makes a
// second click fall out at the first test.
void BuyAccept(u32 page, TradeBuyPage *p) {
    if (p->m_state != STATE_HAVE_QUOTE || !p->m_quoteItemId) return;
    // The price stands in front as what the player gives. SellAccept passes it behind the item, as
    // what the player gets.
    VnChar().charCliTransactItems(p->kind, p->price, 0, nullptr, nullptr, 0, 1, &p->m_quoteItemId, nullptr);
    p->m_state = STATE_TRANSACTING;
    FrameEnable(Child(page, BUY_CHILD_BUY), 0);
}

void BuyNotify(u32 page, TradeBuyPage *p, const FrameNotifyData &n) {
    // The profession buttons are handled as a range and return here, so the switch below does not
    // see them.
    if (n.childCode >= BUY_CHILD_FIRST_PROFESSION && n.childCode <= BUY_CHILD_LAST_PROFESSION) {
        if (n.notifyId != PICKER_NOTIFY_CHECKED) return;
        u32 profession = 0;
        FrameSendMessage(n.childId, VN_PICKER_MSG_GET, nullptr, &profession);
        BuyFilter(page, profession);
        return;
    }
    switch (n.childCode) {
    case BUY_CHILD_REQUEST:
        if (n.notifyId == BTN_NOTIFY_CLICK) BuyRequest(page, p);
        break;
    case BUY_CHILD_BUY:
        if (n.notifyId == BTN_NOTIFY_CLICK) BuyAccept(page, p);
        break;
    case BUY_CHILD_EXIT:
        if (n.notifyId == BTN_NOTIFY_CLICK) FrameNotifyParent(page, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        break;
    case BUY_CHILD_LIST:
        // Selecting the quoted row again keeps the quote. While a purchase is under way nothing is
        // withdrawn, and the request button stays disabled because the state is not IDLE.
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // Another row than the quoted one gives up the quote.
            if ((p->m_state == STATE_REQUESTING_QUOTE || p->m_state == STATE_HAVE_QUOTE) &&
                n.value1 != p->m_quoteItemId)
                BuyWithdraw(page, p);
            FrameEnable(Child(page, BUY_CHILD_REQUEST), p->m_state == STATE_IDLE);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // Losing the selection gives up a quote but must not forget a purchase already sent.
            if (p->m_state != STATE_TRANSACTING) BuyWithdraw(page, p);
        }
        break;
    }
}

// Handles messages from the game. All cases but the gold change read data, so the caller passes it
// non-null for those.
void BuyMessage(u32 page, TradeBuyPage *p, u32 msgId, const void *data) {
    switch (msgId) {
    case UI_MSG_TRADER_QUOTE: {
        const GameMsgLists &quote = *(const GameMsgLists *)data;
        // The same message serves other services, so the kind is checked first.
        if (quote.kind == p->kind) BuyQuoteList(page, p, quote);
        break;
    }
    case UI_MSG_TRADER_QUOTE_DONE: {
        const GameMsgPair &done = *(const GameMsgPair *)data;
        // An answer that arrives after its request was withdrawn, or that names another item, is
        // dropped here.
        if (p->m_state != STATE_REQUESTING_QUOTE || done.a != p->m_quoteItemId) break;
        p->m_state = STATE_HAVE_QUOTE;
        // Stored before the two calls below, which both read it.
        p->price = done.b;
        ShowQuote(page, BUY_CHILD_DETAIL, BUY_CHILD_REQUEST, BUY_CHILD_HELP_QUOTE, *p);
        BuyEnableBuy(page, *p);
        break;
    }
    case UI_MSG_GOLD_CHARACTER_CHANGED:
        // With other states there is no price to compare the gold with, and the button is already
        // off.
        if (p->m_state == STATE_HAVE_QUOTE) BuyEnableBuy(page, *p);
        break;
    case UI_MSG_TRANSACTION_DONE:
        if (((const UiMsgValue *)data)->value != p->kind || p->m_state != STATE_TRANSACTING) break;
        // A newer list may have dropped the row: the purchase still went through.
        SetPrice(CtlFrameListGetItemFrameId(BuyList(page), p->m_quoteItemId), p->price);
        BuyWithdraw(page, p);
        PlayDone();
        break;
    case UI_MSG_TRANSACTION_STARTED: {
        const GameMsgPair &refusal = *(const GameMsgPair *)data;
        // Handled as a refusal, with the service in a and the result code in b. It counts only
        // while an answer is awaited.
        if (refusal.a != p->kind || (p->m_state != STATE_TRANSACTING && p->m_state != STATE_REQUESTING_QUOTE))
            break;
        // Removes an earlier error text, so the new one can use the same child code.
        if (const u32 old = Child(page, BUY_CHILD_ERROR)) FrameDestroy(old);
        // The trader no longer has the item.
        if (refusal.b == 10 && p->m_state == STATE_REQUESTING_QUOTE) {
            const u32 list = BuyList(page);
            if (CtlFrameListGetItemFrameId(list, p->m_quoteItemId)) CtlSendMsg72Value(list, p->m_quoteItemId);
        }
        ShowRefusal(page, BUY_CHILD_ERROR, *p, refusal.b);
        // After a refused request the state is still REQUESTING_QUOTE, so this also sends the
        // cancel. After a refused purchase it just resets the page.
        BuyWithdraw(page, p);
        break;
    }
    }
}

// ---- The sell page

struct TradeSellPage : TraderPage {
    TArray<u32> pending{64}; // items whose known price is still to be asked for
    // Kept apart from m_quoteItemId, because the selection may move on while a sale is still under
    // way.
    u32 m_selectedItemId = 0;
};

// Returns 0 when the inventory view has no row for the item; SetPrice accepts that.
u32 SellRow(u32 page, u32 item) {
    u32 row = 0;
    FrameSendMessage(Child(page, SELL_CHILD_INVENTORY), VnPlayerInventoryGetItemFrame,
                     (void *)(unsigned_ptr)item, &row);
    return row;
}

// A trade needs a full unit: with a unit of 10, a stack of 9 cannot be offered. Item 0 means no
// selection and gives false.
bool SellCovers(const TraderPage &p, u32 item) {
    return item && VnItems().itemCliGetQuantity(item) >= p.unit;
}

// Drops the quote and shows the idle look again. The request button comes back enabled if the
// selected stack covers one unit.
void SellWithdraw(u32 page, TradeSellPage *p) {
    WithdrawState(p);
    const u32 request = Child(page, SELL_CHILD_REQUEST);
    FrameShow(request, 1);
    FrameEnable(request, p->m_state == STATE_IDLE && SellCovers(*p, p->m_selectedItemId));
    FrameEnable(Child(page, SELL_CHILD_SELL), 0);
    ClearDetail(page, SELL_CHILD_DETAIL, SELL_CHILD_HELP_QUOTE);
}

void SellWithdrawDone(u32 page, TradeSellPage *p) {
    SellWithdraw(page, p);
    PlayDone();
}

// Asks for the known prices of the pending items, at most a transaction's count at a time, from the end.
void SellSendPending(TradeSellPage *p) {
    while (p->pending.Count()) {
        // If the limit were 16, 40 pending items would go out as entries 24 to 39, then 8 to 23,
        // then 0 to 7.
        const u32 n = p->pending.Count() < VN_TRANSACT_ITEM_MAX ? p->pending.Count() : VN_TRANSACT_ITEM_MAX;
        const u32 first = p->pending.Count() - n;
        // The pointer leads into the pending array, so the entries are cut off after the call and
        // not before.
        VnChar().charCliTransactQuote(p->kind, 1, 0, n, p->pending.Ptr() + first, 0, 0, nullptr);
        p->pending.Truncate(first);
    }
}

// Builds the page while the state is CREATING, during which SellRowAdded and the selection notice
// hold back. The descriptor must be for the sell service.
void SellCreate(u32 page, TradeSellPage *p, const VnTabDesc *desc) {
    ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_TRADE_SELL, "service == CHAR_TRANSACTION_TRADE_SELL");
    p->kind = CHAR_TRANSACTION_TRADE_SELL;
    p->traderKind = (u32)desc->words[0];
    p->unit = TradeUnit(*desc);
    MakeBackground(page);
    MakeButton(page, SELL_CHILD_EXIT, TEXT_EXIT, u"BtnExit");
    MakeButton(page, SELL_CHILD_REQUEST, TEXT_SELL_QUOTE, u"BtnRequestQuote");
    MakeButton(page, SELL_CHILD_SELL, TEXT_SELL, u"BtnSell");
    FrameCreate(page, VN_ITEM_STYLE_DETAIL, SELL_CHILD_DETAIL, VnTradeSellItemProc, nullptr, u"ItemDetail");
    // The detail gets the unit here; rows get theirs in SellRowAdded.
    FrameSendMessage(Child(page, SELL_CHILD_DETAIL), VN_TRADE_ITEM_MSG_SET_UNIT,
                     (void *)(unsigned_ptr)p->unit, nullptr);
    // The view fills itself, each row announced to the page.
    VnPlayerInventoryCreate inventory{0, VnTradeSellFilter, p->traderKind, VnTradeSellItemProc};
    FrameCreate(page, 0, SELL_CHILD_INVENTORY, VnPlayerInventoryProc, &inventory, u"PlayerInventory");
    MakeText(page, 0, SELL_CHILD_HELP, TEXT_SELL_HELP, u"TxtHelp");
    MakeText(page, 0, SELL_CHILD_HELP_QUOTE, TEXT_SELL_HELP_QUOTE, u"TxtHelpQuote");
    FrameApplyForm(page, u"VnTradeSell");
    // Sends what was queued while the page was being created. With nothing queued it does nothing.
    SellSendPending(p);
    // Makes the page idle; from here on SellRowAdded sends each price question at once.
    SellWithdraw(page, p);
    SubscribeQuotes(page);
    FrameRegisterMessage(page, UI_MSG_ITEM_MOVED);
    FrameRegisterMessage(page, UI_MSG_ITEM_CHANGED);
}

// Prepares a row the view has announced and asks for its price.
void SellRowAdded(u32 page, TradeSellPage *p, u32 item) {
    const u32 inventory = Child(page, SELL_CHILD_INVENTORY);
    // During creation the view announces rows before the page holds it.
    const u32 row = inventory ? SellRow(page, item) : 0;
    if (!row) return;
    SetCount(row, p->unit);
    // The unit decides the row's label, its tip and whether the stack counts as too small.
    FrameSendMessage(row, VN_TRADE_ITEM_MSG_SET_UNIT, (void *)(unsigned_ptr)p->unit, nullptr);
    u32 shown = 0;
    // Rows the trader does not deal in get their unit but no price question.
    FrameSendMessage(inventory, VnPlayerInventoryIsItemShown, (void *)(unsigned_ptr)item, &shown);
    if (!shown) return;
    p->pending.Add(item);
    if (p->m_state != STATE_CREATING) SellSendPending(p);
}

// Asks for a quote on the selected item. Like BuyRequest it works only from IDLE, so one quote is
// open at a time.
void SellRequest(u32 page, TradeSellPage *p) {
    if (p->m_state != STATE_IDLE || !p->m_selectedItemId) return;
    VnChar().charCliTransactQuote(p->kind, 0, 0, 1, &p->m_selectedItemId, 0, 0, nullptr);
    FrameEnable(Child(page, SELL_CHILD_REQUEST), 0);
    // Copied now, so that a later selection does not change which item the answer is matched with.
    p->m_quoteItemId = p->m_selectedItemId;
    p->m_state = STATE_REQUESTING_QUOTE;
}

// Sells at the quoted price. The item is passed by the address of m_quoteItemId, which keeps its
// value until the page is withdrawn.
void SellAccept(u32 page, TradeSellPage *p) {
    if (p->m_state != STATE_HAVE_QUOTE || !p->m_quoteItemId) return;
    VnChar().charCliTransactItems(p->kind, 0, 1, &p->m_quoteItemId, nullptr, p->price, 0, nullptr, nullptr);
    p->m_state = STATE_TRANSACTING;
    FrameEnable(Child(page, SELL_CHILD_SELL), 0);
}

void SellNotify(u32 page, TradeSellPage *p, const FrameNotifyData &n) {
    switch (n.childCode) {
    case SELL_CHILD_REQUEST:
        if (n.notifyId == BTN_NOTIFY_CLICK) SellRequest(page, p);
        break;
    case SELL_CHILD_SELL:
        if (n.notifyId == BTN_NOTIFY_CLICK) SellAccept(page, p);
        break;
    case SELL_CHILD_EXIT:
        if (n.notifyId == BTN_NOTIFY_CLICK) FrameNotifyParent(page, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        break;
    case SELL_CHILD_INVENTORY:
        if (n.notifyId == VN_INVENTORY_NOTIFY_ADDED) {
            SellRowAdded(page, p, n.value1);
        } else if (n.notifyId == VN_INVENTORY_NOTIFY_SELECTION) {
            // The second value points to the item's info, whose first word is the id; null means
            // that nothing is selected.
            const u32 *info = (const u32 *)n.value2;
            p->m_selectedItemId = info ? *info : 0;
            // Each new selection gives up the quote, even for the same item. During CREATING a
            // withdrawal would make the page idle before all its children exist, and during a sale
            // it would forget the item being sold.
            if (p->m_state != STATE_TRANSACTING && p->m_state != STATE_CREATING) SellWithdraw(page, p);
        }
        break;
    }
}

void SellMessage(u32 page, TradeSellPage *p, u32 msgId, const void *data) {
    switch (msgId) {
    case UI_MSG_TRADER_QUOTE: {
        const GameMsgLists &quote = *(const GameMsgLists *)data;
        if (quote.kind != p->kind || !quote.first) break;
        // Updates prices in place, unlike the buy page, whose list is rebuilt. Items without a row
        // are skipped, and an item without a price shows as unknown.
        for (u32 i = 0; i < quote.count; ++i)
            if (const u32 row = quote.first[i] ? SellRow(page, quote.first[i]) : 0)
                SetPrice(row, QuotedPrice(quote, i));
        break;
    }
    case UI_MSG_TRADER_QUOTE_DONE: {
        const GameMsgPair &done = *(const GameMsgPair *)data;
        if (p->m_state != STATE_REQUESTING_QUOTE || done.a != p->m_quoteItemId) break;
        // A row that left the view withdrew the quote already; without it there is nothing to hold.
        if (!SellRow(page, p->m_quoteItemId)) return SellWithdraw(page, p);
        p->m_state = STATE_HAVE_QUOTE;
        p->price = done.b;
        ShowQuote(page, SELL_CHILD_DETAIL, SELL_CHILD_REQUEST, SELL_CHILD_HELP_QUOTE, *p);
        // Needs no gold check, since the player receives the money.
        FrameEnable(Child(page, SELL_CHILD_SELL), 1);
        break;
    }
    case UI_MSG_TRANSACTION_DONE:
        // A sale can also be recognised by the item leaving or shrinking below. Whichever message
        // comes first makes the page idle, so the later one fails this test and the sound plays
        // once.
        if (((const UiMsgValue *)data)->value != p->kind || p->m_state != STATE_TRANSACTING) break;
        // Written before the withdrawal clears the item id and price.
        SetPrice(SellRow(page, p->m_quoteItemId), p->price);
        SellWithdrawDone(page, p);
        break;
    case UI_MSG_TRANSACTION_STARTED: {
        const GameMsgPair &refusal = *(const GameMsgPair *)data;
        if (refusal.a != p->kind || (p->m_state != STATE_TRANSACTING && p->m_state != STATE_REQUESTING_QUOTE))
            break;
        // The error child is replaced, not stacked, on repeated refusals.
        if (const u32 old = Child(page, SELL_CHILD_ERROR)) FrameDestroy(old);
        ShowRefusal(page, SELL_CHILD_ERROR, *p, refusal.b);
        SellWithdraw(page, p);
        break;
    }
    case UI_MSG_ITEM_MOVED: { // the item left a bag: {inventory, item, bag slot, slot}
        const u32 item = ((const u32 *)data)[1];
        // The quoted item is gone. During a sale that means success, otherwise the offer has lost
        // its item and is withdrawn.
        if (item && item == p->m_quoteItemId) {
            if (p->m_state == STATE_TRANSACTING)
                SellWithdrawDone(page, p); // the sale went through
            else if (p->m_state == STATE_HAVE_QUOTE || p->m_state == STATE_REQUESTING_QUOTE)
                SellWithdraw(page, p);
        }
        // An item that has left needs no price question. The removal does not keep the order,
        // which is fine here because the batches do not depend on it.
        for (u32 i = 0; i < p->pending.Count(); ++i)
            if (p->pending[i] == item) {
                p->pending.DeleteUnordered(i);
                break;
            }
        break;
    }
    case UI_MSG_ITEM_CHANGED: {
        const u32 item = *(const u32 *)data;
        // An idle page just checks whether the selected stack still covers a unit.
        if (p->m_state == STATE_IDLE) {
            if (item && item == p->m_selectedItemId)
                FrameEnable(Child(page, SELL_CHILD_REQUEST), SellCovers(*p, item));
        } else if (item && item == p->m_quoteItemId && !SellCovers(*p, item)) {
            if (p->m_state == STATE_TRANSACTING)
                SellWithdrawDone(page, p);
            else if (p->m_state == STATE_HAVE_QUOTE || p->m_state == STATE_REQUESTING_QUOTE)
                SellWithdraw(page, p);
        }
        break;
    }
    }
}

// Lists the messages whose handlers read data; the page procedures pass them on only with data
// present.
bool IsQuoteMessage(u32 msgId) {
    switch (msgId) {
    case UI_MSG_TRADER_QUOTE:
    case UI_MSG_TRADER_QUOTE_DONE:
    case UI_MSG_TRANSACTION_DONE:
    case UI_MSG_TRANSACTION_STARTED: return true;
    }
    return false;
}

} // namespace

// Returns true for an item to leave out, the reverse of the local shown. An item without data and
// a trader kind not listed here are both left out.
bool VnTradeSellFilter(u32 item, u32 traderKind) {
    const UiItemCliProcs &items = VnItems();
    const UiItemData *data = items.itemCliGetData(item);
    if (!data) return true;
    const u32 type = data->itemType, flags = data->flags;
    bool shown = false;
    switch (traderKind) {
    case TRADER_KIND_DYES: {
        // Dye items whose colour value is 0, 1 or 14 are not offered.
        const u32 dye = items.itemCliGetDyeColors(item, nullptr);
        shown = type == 10 && !(flags & 0x100) && dye != 0 && dye != 1 && dye != 14;
        break;
    }
    // Flag 0x20 separates the two material traders: items of type 11 with it belong here, those
    // without it to the rare material trader. Flag 0x100 keeps an item out of both.
    case TRADER_KIND_MATERIALS: shown = type == 11 && !(flags & 0x100) && (flags & 0x20); break;
    case TRADER_KIND_SCROLLS: shown = type == 14; break;
    case TRADER_KIND_TYPE31: shown = type == 31; break;
    case TRADER_KIND_RUNES:
        shown = type == 8 && items.itemCliGetComponentTargetType(item) == 0 && !(flags & 0x800000);
        break;
    case TRADER_KIND_RARE_MATERIALS: shown = type == 11 && !(flags & (0x100 | 0x20 | 0x20000)); break;
    }
    return !shown;
}

// The dispatch runs first so that the element exists; on creation the price children and the
// trader's own form are then added to it.
i32 VnTradeBuyItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const i32 result = VnItemDispatch(
        hdr, data, out, []() -> VnItem * { return new TradeItem; }, u"VnItem", u"VnItem-Detail");
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const bool detail = FrameTestStyles(hdr.frameId, VN_ITEM_STYLE_DETAIL);
        BuildPrice(hdr.frameId, detail, detail ? 0x20000 : 0, TEXT_BUY_PRICE, TEXT_BUY_UNKNOWN);
        FrameApplyForm(hdr.frameId, detail ? u"VnTradeBuy-Item-Detail" : u"VnTradeBuy-Item");
        // An item given at creation was set before these children and this form existed, so the
        // element is refreshed once more.
        if (VnItem *item = VnInstance<VnItem>(hdr); item && item->m_itemId) item->Refresh(true);
    }
    return result;
}

// Same order as for buy elements, with a quantity child for rows. The page's detail and the
// inventory view's rows both use it.
i32 VnTradeSellItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const i32 result = VnItemDispatch(
        hdr, data, out, []() -> VnItem * { return new TradeSellItem; }, u"VnItem", u"VnItem-Detail");
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const bool detail = FrameTestStyles(hdr.frameId, VN_ITEM_STYLE_DETAIL);
        BuildPrice(hdr.frameId, detail, 0, TEXT_SELL_PRICE, TEXT_SELL_UNKNOWN);
        if (!detail)
            FrameCreate(hdr.frameId, 0x20000, ELEMENT_CHILD_QUANTITY, CtlTextProc, nullptr, u"TxtQuantity");
        // The cast holds because the factory above makes nothing but TradeSellItem.
        TradeSellItem *item = (TradeSellItem *)VnInstance<VnItem>(hdr);
        // Must be set before the refresh, which would otherwise stop after the base part and leave
        // form and label undone.
        item->m_built = true;
        item->Refresh(true);
    }
    return result;
}

i32 VnTradeBuyPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    TradeBuyPage *p = VnInstance<TradeBuyPage>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        BuyCreate(hdr.frameId, VnInstanceMake<TradeBuyPage>(hdr), (const VnTabDesc *)VnCreateParam(data));
        return 0;
    case FRAME_MSG_DESTROY:
        // Cancelling reads the state, so it must come before the instance is freed.
        if (p) CancelOnDestroy(*p);
        VnInstanceFree<TradeBuyPage>(hdr);
        break;
    case FRAME_MSG_NOTIFY:
        if (p) BuyNotify(hdr.frameId, p, *(const FrameNotifyData *)data);
        return 0;
    case VnPageSwitched:
        // A page the player switches away from must not keep an offer open.
        if (p) BuyWithdraw(hdr.frameId, p);
        return 0;
    // Passed on without looking at data, because its case does not read it.
    case UI_MSG_GOLD_CHARACTER_CHANGED:
        if (p) BuyMessage(hdr.frameId, p, hdr.msgId, data);
        return 0;
    default:
        // Messages without page state or data go to the default procedure instead of a handler
        // that would read them.
        if (p && data && IsQuoteMessage(hdr.msgId)) {
            BuyMessage(hdr.frameId, p, hdr.msgId, data);
            return 0;
        }
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnTradeSellPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    TradeSellPage *p = VnInstance<TradeSellPage>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        SellCreate(hdr.frameId, VnInstanceMake<TradeSellPage>(hdr), (const VnTabDesc *)VnCreateParam(data));
        return 0;
    case FRAME_MSG_DESTROY:
        // As on the buy page, an open offer is cancelled while the state can still be read.
        if (p) CancelOnDestroy(*p);
        VnInstanceFree<TradeSellPage>(hdr);
        break;
    case FRAME_MSG_NOTIFY:
        if (p) SellNotify(hdr.frameId, p, *(const FrameNotifyData *)data);
        return 0;
    case VnPageSwitched:
        if (p) SellWithdraw(hdr.frameId, p);
        return 0;
    // Both handlers read the item id from data, so a message without it is dropped here.
    case UI_MSG_ITEM_MOVED:
    case UI_MSG_ITEM_CHANGED:
        if (p && data) SellMessage(hdr.frameId, p, hdr.msgId, data);
        return 0;
    default:
        if (p && data && IsQuoteMessage(hdr.msgId)) {
            SellMessage(hdr.frameId, p, hdr.msgId, data);
            return 0;
        }
    }
    return FrameDefProc(hdr, data, out);
}
