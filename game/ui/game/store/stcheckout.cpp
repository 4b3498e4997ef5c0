// The checkout page: the cart, a card form and a billing address form, a subtotal the server prices and
// keeps up to date, the validity the store window's order button follows, and the order record the window
// sends. Ten minutes without input end the checkout.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "game/const/programmer/consttime.h"
#include "game/net/cli/gcevent.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/uiart.h"
#include "game/ui/uierror.h"

#include <algorithm>
#include <cstring>

namespace {

// The one-second wait serves twice: after a busy reply in OnAppEvent, and after STORE_PAGE_MSG_71,
// which asks for a new price.
constexpr float SUBTOTAL_RETRY_SECONDS = 1, INACTIVITY_SECONDS = 600;
constexpr u32 TIMER_SUBTOTAL = 0, TIMER_INACTIVITY = 1;
// The one reply error that leads to another request instead of an error display.
constexpr u32 SUBTOTAL_BUSY = 34;
constexpr u32 CHILD_CART = 0, CHILD_CARD = 1, CHILD_ADDRESS = 2, CHILD_SUMMARY = 3, CHILD_NOTE = 4,
              CHILD_SUBTOTAL_ERROR = 6;
constexpr u32 TEXT_NOTE = 37711;
// The number 70 has two meanings: it empties the card form but makes the address form fill an
// order. The message must therefore go to the right child, as FillOrder and PurchaseResult do.
constexpr u32 FORM_MSG_RESET = 70, FORM_MSG_FILL = 71, FORM_MSG_OPTIONS = 72, ADDRESS_MSG_FILL = 70;
constexpr u32 COLOUR_WHITE = 0xFFFFFFFF;

// Card form children.
enum : u32 {
    CARD_NAME = 0, CARD_NUMBER = 1, CARD_CODE = 2, CARD_FIELD3 = 3, CARD_FIELD4 = 4, CARD_FIELD5 = 5,
    CARD_ISSUE = 6, CARD_TITLE = 7, CARD_EXPIRY_LABEL = 8, CARD_VALUE = 9, CARD_START_LABEL = 10,
    CARD_EXPIRY_MONTH = 11, CARD_EXPIRY_YEAR = 12, CARD_START_MONTH = 13, CARD_START_YEAR = 14,
    CARD_NO_START = 15, CARD_LOGO = 16, CARD_PICTURE = 17, CARD_OPTIONS = 18,
};
// CARD_TYPES is the highest accepted type, not a bound one past the end, so range checks use > and
// not >=. Name texts start at type 1: type 2 reads text 34854 + 2 - 1 = 34855.
constexpr u32 NET_SHOP_CARD_INVALID = 0, CARD_TYPES = 13, CARD_TYPE_NAME_FIRST = 34854, TEXT_STORED_CARD = 34866, TEXT_STORED_VALUE = 36099;
constexpr u32 ART_CARD_LOGO = 200550, ART_CARD_PICTURE = 296977;
// Address form children.
enum : u32 {
    ADDR_LINE1 = 0, ADDR_LINE2 = 1, ADDR_CITY = 2, ADDR_OTHER_STATE = 3, ADDR_OTHER_COUNTRY = 4, ADDR_POSTAL = 5,
    ADDR_TITLE = 6, ADDR_COUNTRY_LABEL = 7, ADDR_STATE_LABEL = 8, ADDR_COUNTRY = 9, ADDR_STATE = 10,
};
// The order record's strings, in the order the purchase request takes them.
enum : u32 {
    ORDER_NAME = 0, ORDER_ADDRESS, ORDER_CITY, ORDER_STATE, ORDER_COUNTRY, ORDER_NUMBER, ORDER_POSTAL, ORDER_EXPIRY,
    ORDER_OTHER_STATE, ORDER_OTHER_COUNTRY, ORDER_FIELD3, ORDER_FIELD4, ORDER_FIELD5, ORDER_CODE,
};
// Indexes into the order record's values. CardFill writes the issue and start entries for types 8
// and 9 alone and leaves them as they came for other types.
enum : u32 { ORDER_TYPE = 0, ORDER_ISSUE, ORDER_START_MONTH, ORDER_START_YEAR };

u32 Child(u32 frameId, u32 code) {
    return FrameGetChild(frameId, code);
}

void Show(u32 frameId, std::initializer_list<u32> codes, u32 show) {
    for (u32 code : codes) FrameShow(Child(frameId, code), show);
}

// The number a year list's entry reads as.
u32 ListYear(u32 list) {
    const i32 selection = CtlDropListGetSelection(list);
    if (selection < 0) return 0;
    wchar text[16];
    CtlDropListGetItemText(list, (u32)selection, 16, text);
    u32 year = 0;
    // Reading stops at the first character that is not a digit, and a text without leading digits
    // gives 0, the same result as no selection.
    for (const wchar *p = text; *p >= '0' && *p <= '9'; ++p) year = year * 10 + (u32)(*p - '0');
    return year;
}

// No selection counts as entry 0. Month callers add 1, so entry 2 becomes month 3, and a list
// without a selection gives month 1.
u32 ListIndex(u32 list) {
    const i32 selection = CtlDropListGetSelection(list);
    return selection < 0 ? 0 : (u32)selection;
}

// Entries are added in calendar order from month 1, which is what lets the readers turn an index
// into a month by adding 1.
void FillMonths(u32 list) {
    for (u32 month = 1; month <= 12; ++month) CtlDropListAddItem(list, ConstTimeGetMonthName(month, false), month);
}

// Adds both ends of the range, and nothing when first is above last. ListYear takes the year back
// from the entry's text and not from its value, so the text has to begin with the digits.
void FillYears(u32 list, u32 first, u32 last) {
    for (u32 year = first; year <= last; ++year) {
        wchar text[16];
        StrPrintf(text, 16, u"%u", year);
        TArray<TextCoded> coded{32};
        CtlDropListAddItem(list, TextEncodeInto(&coded, 8, {TextParamText(TEXT_PARAM_STR1, text)}), year);
    }
}

void CopyText(wchar *dst, const wchar *src, u32 room) {
    StrCopy(dst, src, std::min(room, STORE_RECORD_CHARS));
}

} // namespace

// Decides from the lengths and selections alone; the card number's digits are not examined. The
// tests run from general to specific, so each later line can rely on the earlier ones: type 13
// passes before any text is required, and type 12 is settled before the date rules.
bool StoreCardIsValid(const StoreCardInput &card) {
    if (!card.selected || card.type == NET_SHOP_CARD_INVALID || card.type > CARD_TYPES) return false;
    if (card.type == 13) return true;
    if (!card.nameChars || !card.numberChars) return false;
    // Types 4 and 5 need a four-character code, the others that get this far need three.
    if (card.codeChars < (card.type == 4 || card.type == 5 ? 4u : 3u)) return false;
    if (card.type == 12) return card.field3Chars && card.field4Chars && card.field5Chars;
    if (card.type != 8 && card.type != 9) return true;
    // The no-start-date box counts for type 8 alone. Type 9 does not show the box, so its state
    // must not excuse a type 9 card from the date test.
    if (card.type == 8 && card.noStartDate) return true;
    // The start must lie strictly before the expiry. Start 3/2024 with expiry 4/2024 passes, while
    // 3/2024 with 3/2024 fails because equal years need a smaller month.
    return card.startYear < card.expiryYear ||
           (card.startYear == card.expiryYear && card.startMonth < card.expiryMonth);
}

// Guards the fixed-size copy and the loops over the reply. Extra bytes after the structure are
// accepted, fewer are not, and the count must stay below NET_SHOP_CARDS, so a reply with exactly
// that many options is refused.
bool StoreSubtotalIsSound(const void *bytes, u32 count) {
    if (!bytes || count < sizeof(GcStoreSubtotalResult)) return false;
    // The bytes are copied out before they are read, so the buffer needs no particular alignment.
    GcStoreSubtotalResult reply;
    memcpy(&reply, bytes, sizeof(reply));
    return reply.c < NET_SHOP_CURS && reply.count < NET_SHOP_CARDS;
}

// ---- Card form

namespace {

// One payment option from the server. A value of -1 means that nothing is stored for it, and type
// 0 marks an empty slot.
struct CardSlot {
    u32 type;
    i32 value;
};

// State of one card form, owned by its frame from create to destroy. m_cardData is indexed by the
// option's position in the reply, which differs from its position in the list as soon as an option
// is left out.
struct CardForm {
    u32 frameId;
    CardSlot m_cardData[NET_SHOP_CARDS];
    u32 valid;
};

CardForm *CardOf(u32 frameId) {
    CardForm *form = nullptr;
    FrameSendMessage(frameId, STORE_CARD_MSG_GET, nullptr, &form);
    return form;
}

// The slot of the selected list entry (entries carry their slots as values), or -1.
i32 SelectedSlot(u32 frameId) {
    const u32 list = Child(frameId, CARD_OPTIONS);
    const i32 selection = CtlDropListGetSelection(list);
    if (selection < 0 || (u32)selection >= CtlDropListGetCount(list)) return -1;
    const u32 slot = CtlDropListGetItemValue(list, (u32)selection);
    // CardOptions writes these values from its bounded loop index, so a larger one means that
    // something else filled the list.
    ASSERTMSG(slot < NET_SHOP_CARDS, "selection < arrsize(m_cardData)");
    return (i32)slot;
}

void ValueLabel(CardForm *form, i32 slot) {
    const u32 label = Child(form->frameId, CARD_VALUE);
    // Without a selection an empty slot stands in, so the array is never indexed with -1.
    const CardSlot card = slot >= 0 ? form->m_cardData[slot] : CardSlot{0, -1};
    if (card.type == 13) {
        FrameShow(label, 0);
        FrameSendMessage(label, CTLTEXT_MSG_SET_CODED_TEXT,
                         (void *)TextEncode(TEXT_STORED_VALUE, {TextParamNumber(TEXT_PARAM_NUM1, (u32)card.value)}),
                         nullptr);
    } else {
        FrameShow(label, 1);
        FrameSendMessage(label, CTLTEXT_MSG_SET_CODED_TEXT, (void *)TextEncodeId(1), nullptr);
    }
}

// Gathers the form's present state into a StoreCardInput, lets StoreCardIsValid judge it and
// reports the result to the parent. It reports on every call, changed or not: the page restarts
// its inactivity timer on each report, while SetBit there drops repeats of the same state.
void StoreCardFormValidate(CardForm *form) {
    const u32 f = form->frameId;
    const i32 slot = SelectedSlot(f);
    StoreCardInput input{};
    input.selected = slot >= 0;
    input.type = slot >= 0 ? form->m_cardData[slot].type : 0;
    input.nameChars = StoreFormTextLength(f, CARD_NAME);
    input.numberChars = StoreFormTextLength(f, CARD_NUMBER);
    input.codeChars = StoreFormTextLength(f, CARD_CODE);
    input.field3Chars = StoreFormTextLength(f, CARD_FIELD3);
    input.field4Chars = StoreFormTextLength(f, CARD_FIELD4);
    input.field5Chars = StoreFormTextLength(f, CARD_FIELD5);
    u32 checked = 0;
    FrameSendMessage(Child(f, CARD_NO_START), CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    input.noStartDate = checked != 0;
    // List positions become months from 1 to 12, so both dates are compared in the same terms.
    input.startMonth = ListIndex(Child(f, CARD_START_MONTH)) + 1;
    input.startYear = ListYear(Child(f, CARD_START_YEAR));
    input.expiryMonth = ListIndex(Child(f, CARD_EXPIRY_MONTH)) + 1;
    input.expiryYear = ListYear(Child(f, CARD_EXPIRY_YEAR));
    form->valid = StoreCardIsValid(input) ? 1 : 0;
    FrameNotifyParent(f, STORE_NOTIFY_CLICK, form->valid, 0);
}

// Lays the form out for the option in the given slot; -1 acts as type 0 and hides all the card
// fields. Types 1 to 12 share name, number and code, type 12 swaps the expiry for its three extra
// fields, and types 8 and 9 add the issue and start rows. Validation runs here as well, since the
// same texts can be valid for one type and not for another.
void StoreCardFormSelect(CardForm *form, i32 slot) {
    const u32 f = form->frameId;
    const u32 type = slot >= 0 ? form->m_cardData[slot].type : 0;
    const bool common = type >= 1 && type <= 12, dated = type == 8 || type == 9;
    Show(f, {CARD_NAME, CARD_NUMBER, CARD_CODE}, common);
    Show(f, {CARD_EXPIRY_LABEL, CARD_EXPIRY_MONTH, CARD_EXPIRY_YEAR}, type >= 1 && type <= 11);
    Show(f, {CARD_FIELD3, CARD_FIELD4, CARD_FIELD5}, type == 12);
    Show(f, {CARD_ISSUE, CARD_START_LABEL, CARD_START_MONTH, CARD_START_YEAR}, dated);
    Show(f, {CARD_NO_START, CARD_PICTURE}, type == 8);
    ValueLabel(form, slot);
    FrameActivate(Child(f, type == 13 ? CARD_NAME : CARD_NUMBER));
    StoreCardFormValidate(form);
    // The set of visible rows has just changed, so their positions have to be worked out again.
    FrameInvalidatePosition(f);
}

// Empties the option list along with the fields. That matters for what follows: CardOptions fills
// the list only when it has no entries, so the next subtotal reply can bring a fresh set. The
// cardholder name is kept. The parent is not told about validity from here, which is why
// PurchaseResult clears the card bit itself.
void StoreCardFormReset(CardForm *form) {
    const u32 f = form->frameId;
    FrameSendMessage(Child(f, CARD_OPTIONS), CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    for (u32 code : {CARD_NUMBER, CARD_CODE, CARD_FIELD5, CARD_FIELD4, CARD_FIELD3, CARD_ISSUE})
        StoreFormSetText(f, code, u"");
    // Entry 0 exists only once CardCreate has filled the month and year lists, so the reset has to
    // come after that.
    for (u32 code : {CARD_EXPIRY_MONTH, CARD_EXPIRY_YEAR, CARD_START_MONTH, CARD_START_YEAR})
        CtlDropListSetSelection(Child(f, code), 0);
    Show(f, {CARD_NAME, CARD_NUMBER, CARD_CODE, CARD_EXPIRY_MONTH, CARD_EXPIRY_YEAR, CARD_EXPIRY_LABEL}, 1);
    Show(f, {CARD_FIELD3, CARD_FIELD4, CARD_FIELD5, CARD_ISSUE, CARD_START_LABEL, CARD_START_MONTH, CARD_START_YEAR,
             CARD_NO_START, CARD_PICTURE},
         0);
    ValueLabel(form, 0);
    FrameInvalidatePosition(f);
}

// The options of a subtotal reply: option i's type and stored value. Types 3 and 5 and types out of range
// get no entry; the entries carry their slots.
void CardOptions(CardForm *form, const GcStoreSubtotalResult &reply) {
    const u32 f = form->frameId, list = Child(f, CARD_OPTIONS);
    // Replies arrive again whenever the cart is priced. A list that already has entries is left
    // alone, so a later reply does not undo the user's choice or change the visible fields while
    // they type.
    if (CtlDropListGetCount(list)) return;
    FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    i32 stored = -1;
    u32 entries = 0;
    for (u32 i = 0; i < reply.count && i < NET_SHOP_CARDS; ++i) {
        const u32 type = reply.second[i];
        // The slot is recorded even when the option gets no entry below, which keeps slot numbers
        // equal to reply positions.
        form->m_cardData[i] = {type, (i32)reply.first[i]};
        if (type == NET_SHOP_CARD_INVALID || type > CARD_TYPES || type == 3 || type == 5) continue;
        const TextCoded *name = TextEncodeId(CARD_TYPE_NAME_FIRST + type - 1);
        if ((i32)reply.first[i] != -1) {
            TArray<TextCoded> coded{64};
            CtlDropListAddItem(list, TextEncodeInto(&coded, TEXT_STORED_CARD, {TextParamCoded(TEXT_PARAM_CODED1, name)}), i);
            // Remembers the list position of the first stored card, not its slot. With types 1, 3,
            // 2 and values -1, 5, 7, type 3 is left out, so slot 2 becomes entry 1: stored is 1,
            // and SelectedSlot later answers 2.
            if (stored < 0) stored = (i32)entries;
        } else {
            CtlDropListAddItem(list, name, i);
        }
        ++entries;
    }
    // A stored card is preferred over the first entry. With no entries nothing is selected, and
    // the call below then hides the fields and reports the form as invalid.
    if (entries) CtlDropListSetSelection(list, stored >= 0 ? stored : 0);
    FrameEnable(list, 1);
    StoreCardFormSelect(form, SelectedSlot(f));
}

// Copies the card part into the caller's order record. It writes only what the chosen type uses
// and clears nothing, so the other entries keep what the record held before. With no option
// selected it leaves the record untouched.
void CardFill(CardForm *form, StoreOrderRecord *order) {
    const u32 f = form->frameId;
    const i32 slot = SelectedSlot(f);
    ASSERTMSG(slot < (i32)NET_SHOP_CARDS, "cardIndex < arrsize(m_cardData)");
    if (slot < 0) return;
    const u32 type = form->m_cardData[slot].type;
    order->values[ORDER_TYPE] = type;
    StoreFormGetText(f, CARD_NUMBER, order->strings[ORDER_NUMBER], STORE_RECORD_CHARS);
    // The room of 6 covers the edit's limit of 4 characters and the terminator.
    StoreFormGetText(f, CARD_CODE, order->strings[ORDER_CODE], 6);
    if (type != 12) {
        const u32 month = ListIndex(Child(f, CARD_EXPIRY_MONTH)) + 1;
        wchar year[16] = {};
        const i32 selection = CtlDropListGetSelection(Child(f, CARD_EXPIRY_YEAR));
        if (selection >= 0) CtlDropListGetItemText(Child(f, CARD_EXPIRY_YEAR), (u32)selection, 16, year);
        // The month is padded to two digits and the year is taken as the list shows it: entry 2
        // with the year 2027 gives 03/2027.
        StrPrintf(order->strings[ORDER_EXPIRY], STORE_RECORD_CHARS, u"%02u/%s", month, year);
    }
    StoreFormGetText(f, CARD_NAME, order->strings[ORDER_NAME], STORE_RECORD_CHARS);
    if (type == 8 || type == 9) {
        wchar issue[33];
        StoreFormGetText(f, CARD_ISSUE, issue, 33);
        u32 value = 0;
        for (const wchar *p = issue; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (u32)(*p - '0');
        order->values[ORDER_ISSUE] = value;
        u32 checked = 0;
        FrameSendMessage(Child(f, CARD_NO_START), CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
        // A type 8 card with the box ticked sends no start date, so both start values stay as they
        // came. Type 9 sends its start date whatever the hidden box says.
        if (!(type == 8 && checked)) {
            order->values[ORDER_START_MONTH] = ListIndex(Child(f, CARD_START_MONTH)) + 1;
            // Unlike the expiry, the start year goes out as two digits: 2021 becomes 21.
            order->values[ORDER_START_YEAR] = ListYear(Child(f, CARD_START_YEAR)) % 100;
        }
    }
    if (type == 12) {
        StoreFormGetText(f, CARD_FIELD3, order->strings[ORDER_FIELD3], STORE_RECORD_CHARS);
        StoreFormGetText(f, CARD_FIELD4, order->strings[ORDER_FIELD4], STORE_RECORD_CHARS);
        StoreFormGetText(f, CARD_FIELD5, order->strings[ORDER_FIELD5], 10);
    }
}

// Builds the children and ends with a reset that puts them into their starting state. The reset
// addresses edits, lists and labels by their codes, so it must stay last.
void CardCreate(CardForm *form) {
    const u32 f = form->frameId;
    const StoreDate today = StoreToday();
    StoreFormEdit(f, CARD_NAME, 0, CTL_EDIT_STYLE_ENABLE_IME, 34879, 64);
    StoreFormEdit(f, CARD_NUMBER, 0, CTL_EDIT_STYLE_NUMERIC, 34882, 19);
    StoreFormEdit(f, CARD_CODE, 0, CTL_EDIT_STYLE_NUMERIC, 34884, 4);
    StoreFormEdit(f, CARD_FIELD3, 0, 0, 43664, 64);
    StoreFormEdit(f, CARD_FIELD4, 0, 0, 43663, 64);
    StoreFormEdit(f, CARD_FIELD5, 0, CTL_EDIT_STYLE_NUMERIC, 43662, 8);
    StoreFormEdit(f, CARD_ISSUE, 0, CTL_EDIT_STYLE_NUMERIC, 43665, 32);
    // Card numbers and security codes are secrets: their edits wipe what they held.
    for (u32 code : {CARD_NUMBER, CARD_CODE}) StoreFormMakeSecret(f, code);
    FrameSetTextStyle(StoreFormLabel(f, CARD_TITLE, 0, 40462), 7);
    StoreFormLabel(f, CARD_EXPIRY_LABEL, 0x8000, 34886);
    StoreFormLabel(f, CARD_VALUE, 0, 1);
    StoreFormLabel(f, CARD_START_LABEL, 0x8000, 43666);
    const u32 expiryMonth = StoreFormDropList(f, CARD_EXPIRY_MONTH, 0);
    FillMonths(expiryMonth);
    CtlDropListSetListHeight(expiryMonth, 160);
    // The current year and the next twenty, 21 entries in all.
    FillYears(StoreFormDropList(f, CARD_EXPIRY_YEAR, 0), today.year, today.year + 20);
    FillMonths(StoreFormDropList(f, CARD_START_MONTH, 0x1301));
    // The upper end is held at 2000 or later, so a clock set before 2000 still leaves one entry to
    // select.
    FillYears(StoreFormDropList(f, CARD_START_YEAR, 0x1301), 2000, std::max(today.year, 2000u));
    FrameCreate(f, 0x8301, CARD_NO_START, UiCtlBtnProc, (void *)TextEncodeId(44249), nullptr);
    const u32 logo = FrameCreate(f, 0, CARD_LOGO, CtlImgProc, nullptr, nullptr);
    if (HGrMaterial m = StoreMaterialFromFile(UiArtFile(ART_CARD_LOGO), false)) {
        CtlImgSetImage(logo, m, {128, 32}, {1, 1}, {0, 0});
        HandleClose(m);
    }
    const u32 picture = FrameCreate(f, 0, CARD_PICTURE, CtlImgProc, nullptr, nullptr);
    if (HGrMaterial m = StoreMaterialFromFile(UiArtFile(ART_CARD_PICTURE), false)) {
        // The size and the texture extent belong together: 48/64 = 0.75 and 29/64 = 0.453125, the
        // part of a 64 by 64 texture that the picture fills. Change one and the other must follow.
        CtlImgSetImage(picture, m, {48, 29}, {0.75f, 0.453125f}, {0, 0});
        HandleClose(m);
    }
    StoreFormDropList(f, CARD_OPTIONS, 0x1302);
    StoreCardFormReset(form);
}

// The rows of the card form; the type-12 fields and the start-date group take turns in one height.
float CardStack(u32 f, const FrameRect &c, bool place, bool measureAll) {
    const StoreFormRow top[] = {
        {0, {CARD_TITLE}, 1, 0},        {0, {CARD_VALUE}, 1, 0},
        {0, {CARD_NAME}, 1, 0},         {0, {CARD_OPTIONS, CARD_PICTURE}, 2, 0},
        {0, {CARD_NUMBER}, 1, 0},       {0, {CARD_CODE, CARD_LOGO}, 2, 0},
        {CARD_EXPIRY_LABEL + 1, {CARD_EXPIRY_MONTH, CARD_EXPIRY_YEAR}, 2, 0},
    };
    const StoreFormRow fields12[] = {{0, {CARD_FIELD3}, 1, 0}, {0, {CARD_FIELD5}, 1, 0}, {0, {CARD_FIELD4}, 1, 0}};
    const StoreFormRow dated[] = {
        {CARD_START_LABEL + 1, {CARD_START_MONTH, CARD_START_YEAR, CARD_NO_START}, 3, 0},
        {0, {CARD_ISSUE}, 1, 0},
    };
    if (measureAll) {
        // Every row as if shown: the height does not follow the card type.
        const float line = FrameGetTextHeight(f);
        float rows = 0;
        // The first field stands for the whole row, and half a text line is added as spacing. With
        // a line of 16 and fields 20 high a row takes 28, so the seven rows here take 196.
        for (const StoreFormRow &row : top) rows += std::max(line, row.count ? FrameMeasure(Child(f, row.fields[0]), {c.x1 - c.x0, 0}).y : 0) + line * 0.5f;
        float a = 0, b = 0;
        for (const StoreFormRow &row : fields12) a += std::max(line, FrameMeasure(Child(f, row.fields[0]), {c.x1 - c.x0, 0}).y) + line * 0.5f;
        for (const StoreFormRow &row : dated) b += std::max(line, FrameMeasure(Child(f, row.fields[0]), {c.x1 - c.x0, 0}).y) + line * 0.5f;
        // Only the taller group counts, since no type shows both. In the same example the groups
        // take 84 and 56, which makes the form 196 + 84 = 280 high.
        return rows + std::max(a, b);
    }
    float used = StoreFormStack(f, top, sizeof(top) / sizeof(top[0]), c, place);
    FrameRect rest = c;
    // y1 is the top edge and y grows upwards, so each group starts below the height used so far. A
    // group that is hidden should add nothing to that height, or the next one would start too low.
    rest.y1 -= used;
    used += StoreFormStack(f, fields12, 3, rest, place);
    rest.y1 = c.y1 - used;
    used += StoreFormStack(f, dated, 2, rest, place);
    return used;
}

} // namespace

// Message entry of the card form. The page talks to it through the FORM_MSG numbers: options
// arrive in data, while the order to fill is passed in out. Its own children report through
// FRAME_MSG_NOTIFY, and each change that matters ends in a validation.
i32 StoreCardFormProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        CardForm *form = CtlInstance<CardForm>::Create(hdr);
        form->frameId = hdr.frameId;
        // The slots must be set before CardCreate, whose closing reset already reads slot 0 for
        // the value label.
        for (CardSlot &slot : form->m_cardData) slot = {0, -1};
        CardCreate(form);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<CardForm>::Destroy(hdr); return 0;
    case STORE_CARD_MSG_GET:
        if (out) *(CardForm **)out = CtlInstance<CardForm>::Ptr(hdr);
        return 0;
    case FORM_MSG_RESET: StoreCardFormReset(CtlInstance<CardForm>::Ptr(hdr)); return 0;
    case FORM_MSG_FILL:
        if (out) CardFill(CtlInstance<CardForm>::Ptr(hdr), (StoreOrderRecord *)out);
        return 0;
    case FORM_MSG_OPTIONS:
        if (data) CardOptions(CtlInstance<CardForm>::Ptr(hdr), *(const GcStoreSubtotalResult *)data);
        return 0;
    case FRAME_MSG_NOTIFY: {
        CardForm *form = CtlInstance<CardForm>::Ptr(hdr);
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Tested before the general list case below, because a new option changes which fields are
        // visible and not just whether they are valid.
        if (n.childCode == CARD_OPTIONS && n.notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            StoreCardFormSelect(form, SelectedSlot(hdr.frameId));
        } else if (n.childCode == CARD_NO_START && (n.notifyId == 7 || n.notifyId == 8)) {
            // Notification 8 enables the start lists and 7 disables them. The form is then
            // validated again, as the box decides whether a type 8 card needs a start date.
            FrameEnable(Child(hdr.frameId, CARD_START_MONTH), n.notifyId == 8);
            FrameEnable(Child(hdr.frameId, CARD_START_YEAR), n.notifyId == 8);
            StoreCardFormValidate(form);
        } else if (n.notifyId == CTL_EDIT_NOTIFY_CHANGE || n.notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            StoreCardFormValidate(form);
        }
        return 0;
    }
    case FRAME_MSG_SIZE: CardStack(hdr.frameId, StoreSizeRect(data), true, false); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth,
                         CardStack(hdr.frameId, {0, 0, measure.availWidth, measure.availHeight}, false, true)};
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// ---- Billing address form

namespace {

// State of one address form. The two codes mirror the list selections, so visibility, validation
// and the order work from them without asking the lists again.
struct AddressForm {
    u32 frameId;
    u32 country, state; // the selected codes as list values
};

// Derives the visible fields from the two codes. The state list belongs to US, the free state text
// to US with the state Ot, and the free country text to the country Ot. Validation and AddressFill
// ask which of these fields are shown, so this must run after a code changes and before either of
// them.
void AddressVisibility(AddressForm *form) {
    const u32 f = form->frameId;
    const bool us = form->country == StoreCodeValue(u"US"), other = form->country == StoreCodeValue(u"Ot");
    Show(f, {ADDR_STATE_LABEL, ADDR_STATE}, us);
    FrameShow(Child(f, ADDR_OTHER_STATE), us && form->state == StoreCodeValue(u"Ot"));
    FrameShow(Child(f, ADDR_OTHER_COUNTRY), other);
    FrameInvalidatePosition(f);
}

void StoreAddressFormValidate(AddressForm *form) {
    const u32 f = form->frameId;
    bool valid = StoreFormTextLength(f, ADDR_LINE1) && StoreFormTextLength(f, ADDR_CITY) &&
                 StoreFormTextLength(f, ADDR_POSTAL);
    if (FrameIsShown(Child(f, ADDR_OTHER_STATE))) valid = valid && StoreFormTextLength(f, ADDR_OTHER_STATE);
    // With the free country field on show, the typed name takes the place of a list choice.
    // Otherwise the list must hold a real code: both 0 and the __ entry are turned down.
    if (FrameIsShown(Child(f, ADDR_OTHER_COUNTRY)))
        valid = valid && StoreFormTextLength(f, ADDR_OTHER_COUNTRY);
    else
        valid = valid && form->country && form->country != StoreCodeValue(u"__");
    FrameNotifyParent(f, STORE_NOTIFY_CLICK, valid ? 1 : 0, 0);
}

// Both codes are passed by address, so filling the lists can also set them. Callers run
// AddressVisibility afterwards for that reason.
void AddressLists(AddressForm *form) {
    StoreFillCodeLists(Child(form->frameId, ADDR_COUNTRY), Child(form->frameId, ADDR_STATE), &form->country, &form->state);
}

// Writes the address part of the order. The rooms given to StoreFormGetText are one above the
// edits' limits, such as 29 for a city of 28 characters, to leave space for the terminator.
void AddressFill(AddressForm *form, StoreOrderRecord *order) {
    const u32 f = form->frameId;
    // Line 1, and line 2 after a line feed when it has one, 63 characters in all.
    wchar line1[33], line2[33];
    StoreFormGetText(f, ADDR_LINE1, line1, 33);
    StoreFormGetText(f, ADDR_LINE2, line2, 33);
    wchar *address = order->strings[ORDER_ADDRESS];
    StrCopy(address, line1, STORE_RECORD_CHARS);
    if (line2[0]) {
        const u32 length = StrLen(address);
        if (length + 1 < STORE_RECORD_CHARS) {
            address[length] = 10;
            StrCopy(address + length + 1, line2, STORE_RECORD_CHARS - length - 1);
        }
    }
    StoreFormGetText(f, ADDR_CITY, order->strings[ORDER_CITY], 29);
    const bool us = form->country == StoreCodeValue(u"US");
    // Outside the US the state is sent as Ot whatever state code the form still holds from an
    // earlier choice.
    StoreCodeText(us ? form->state : StoreCodeValue(u"Ot"), order->strings[ORDER_STATE]);
    if (FrameIsShown(Child(f, ADDR_OTHER_STATE))) StoreFormGetText(f, ADDR_OTHER_STATE, order->strings[ORDER_OTHER_STATE], 29);
    StoreCodeText(form->country, order->strings[ORDER_COUNTRY]);
    if (FrameIsShown(Child(f, ADDR_OTHER_COUNTRY)))
        StoreFormGetText(f, ADDR_OTHER_COUNTRY, order->strings[ORDER_OTHER_COUNTRY], 29);
    StoreFormGetText(f, ADDR_POSTAL, order->strings[ORDER_POSTAL], 13);
}

// Works like CardStack, but there are no alternative groups: measuring counts all nine rows,
// hidden ones too, so the height stays the same when the country changes. With a line of 16 and
// fields 20 high that is 9 * 28 = 252.
float AddressStack(u32 f, const FrameRect &c, bool place, bool measureAll) {
    const StoreFormRow rows[] = {
        {0, {ADDR_TITLE}, 1, 0},
        {0, {ADDR_LINE1}, 1, 0},
        {0, {ADDR_LINE2}, 1, 0},
        {ADDR_COUNTRY_LABEL + 1, {ADDR_COUNTRY}, 1, 0},
        {0, {ADDR_OTHER_COUNTRY}, 1, 0},
        {ADDR_STATE_LABEL + 1, {ADDR_STATE}, 1, 0},
        {0, {ADDR_OTHER_STATE}, 1, 0},
        {0, {ADDR_CITY}, 1, 0},
        {0, {ADDR_POSTAL}, 1, 0},
    };
    if (measureAll) {
        // The title, the six edits and the two lists.
        const float line = FrameGetTextHeight(f);
        float used = 0;
        for (const StoreFormRow &row : rows)
            used += std::max(line, FrameMeasure(Child(f, row.fields[0]), {c.x1 - c.x0, 0}).y) + line * 0.5f;
        return used;
    }
    return StoreFormStack(f, rows, sizeof(rows) / sizeof(rows[0]), c, place);
}

} // namespace

// Message entry of the address form. A list selection first updates the stored code and the
// visibility, then falls through to the validation; an edit change goes straight to it, and other
// notifications are ignored.
i32 StoreAddressFormProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        AddressForm *form = CtlInstance<AddressForm>::Create(hdr);
        form->frameId = hdr.frameId;
        const u32 f = hdr.frameId;
        StoreFormEdit(f, ADDR_LINE1, 0, CTL_EDIT_STYLE_ENABLE_IME, 34872, 32);
        StoreFormEdit(f, ADDR_LINE2, 0, CTL_EDIT_STYLE_ENABLE_IME, 1, 32);
        StoreFormEdit(f, ADDR_CITY, 0, CTL_EDIT_STYLE_ENABLE_IME, 36095, 28);
        StoreFormEdit(f, ADDR_OTHER_STATE, 0, CTL_EDIT_STYLE_ENABLE_IME, 40399, 28);
        StoreFormEdit(f, ADDR_OTHER_COUNTRY, 0, CTL_EDIT_STYLE_ENABLE_IME, 40399, 28);
        StoreFormEdit(f, ADDR_POSTAL, 0, 0, 34887, 12);
        for (u32 code : {ADDR_LINE1, ADDR_LINE2}) StoreFormMakeSecret(f, code);
        FrameSetTextStyle(StoreFormLabel(f, ADDR_TITLE, 0, 40461), 7);
        StoreFormLabel(f, ADDR_COUNTRY_LABEL, 0x8000, 36097);
        StoreFormLabel(f, ADDR_STATE_LABEL, 0x8000, 36096);
        StoreFormDropList(f, ADDR_COUNTRY, 0);
        StoreFormDropList(f, ADDR_STATE, 0x1301);
        // The lists must exist before they are filled, and the visibility needs the codes that
        // come with the filling.
        AddressLists(form);
        AddressVisibility(form);
        FrameRegisterMessage(f, FRAME_MSG_LANGUAGE);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<AddressForm>::Destroy(hdr); return 0;
    case FRAME_MSG_LANGUAGE: {
        AddressForm *form = CtlInstance<AddressForm>::Ptr(hdr);
        AddressLists(form);
        AddressVisibility(form);
        // Leaves the switch instead of returning, so the default procedure gets the language
        // change too.
        break;
    }
    case ADDRESS_MSG_FILL:
        if (out) AddressFill(CtlInstance<AddressForm>::Ptr(hdr), (StoreOrderRecord *)out);
        return 0;
    case FRAME_MSG_NOTIFY: {
        AddressForm *form = CtlInstance<AddressForm>::Ptr(hdr);
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == ADDR_COUNTRY && n.notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            form->country = StoreDropListValue(n.childId);
            AddressVisibility(form);
        } else if (n.childCode == ADDR_STATE && n.notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            form->state = StoreDropListValue(n.childId);
            AddressVisibility(form);
        } else if (n.notifyId != CTL_EDIT_NOTIFY_CHANGE) {
            return 0;
        }
        StoreAddressFormValidate(form);
        return 0;
    }
    case FRAME_MSG_SIZE: AddressStack(hdr.frameId, StoreSizeRect(data), true, false); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth,
                         AddressStack(hdr.frameId, {0, 0, measure.availWidth, measure.availHeight}, false, true)};
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// ---- The page

namespace {

// Holds the four conditions for an order as bits and passes prices between the server and its
// children. Cart, card, address and subtotal each own one bit, and the parent hears about changes
// through SetBit. Requests leave from the timer or the error child, replies come back as app
// events.
class StoreCheckoutPage : public UiCtlInstance {
public:
    void OnCreate(void *) override;
    void OnAppEvent(void *data) override;
    void OnNotify(void *data) override;
    void OnSize(void *data) override;
    void OnTimer(void *data) override;
    void OnEnable(void *) override {}

    // Inside the class this one hides the free function of the same name, so one argument is
    // enough.
    u32 Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    // Keeps the parent's view in step with m_bits, which is why changes go through here. The
    // parent gets 1 only when the whole set is present and 0 after any other change; setting a bit
    // to the value it already has sends nothing.
    void SetBit(u32 bit, bool on) {
        const u32 bits = on ? m_bits | bit : m_bits & ~bit;
        if (bits == m_bits) return;
        m_bits = bits;
        FrameNotifyParent(m_frameId, STORE_NOTIFY_CLICK, m_bits == STORE_CHECKOUT_ALL ? 1 : 0, 0);
    }
    void StoreCheckoutRequestSubtotal();
    void FillOrder(StoreOrderRecord *order);
    void PurchaseResult(u32 success);

    // Starts with no condition met. The subtotal bit is switched on in one place only, by a sound
    // reply in OnAppEvent.
    u32 m_bits = 0;
};

void StoreCheckoutPage::OnCreate(void *) {
    const u32 f = m_frameId;
    FrameSubclass(FrameCreate(f, 0x300, CHILD_CARD, StoreCardFormProc, nullptr, nullptr), StorePanelBackgroundProc, 0);
    FrameCreate(f, 0x1300, CHILD_CART, StoreCartListProc, nullptr, nullptr);
    FrameSubclass(FrameCreate(f, 0x300, CHILD_SUMMARY, StoreOrderSummaryProc, nullptr, nullptr),
                  StorePanelBackgroundProc, 0);
    FrameSubclass(FrameCreate(f, 0x300, CHILD_ADDRESS, StoreAddressFormProc, nullptr, nullptr),
                  StorePanelBackgroundProc, 0);
    const u32 note = StoreFormLabel(f, CHILD_NOTE, 0x300, TEXT_NOTE);
    FrameSendMessage(note, CTLTEXT_MSG_SET_COLOR, (void *)&COLOUR_WHITE, nullptr);
    // Both registrations are needed: subtotal replies arrive as app events, and the purchase
    // result as a message of its own.
    FrameRegisterMessage(f, FRAME_MSG_APP_EVENT);
    FrameRegisterMessage(f, STORE_MSG_PURCHASE_RESULT);
    SetBit(STORE_CHECKOUT_SUBTOTAL, false);
    // A delay of 0 sends the first request through OnTimer, after the page has been created, and
    // not from within its creation.
    FrameTimerSet(f, TIMER_SUBTOTAL, 0);
}

// Turns the cart into parallel arrays of product codes and quantities and asks the server to price
// them. The answer comes later through OnAppEvent. Without a cart nothing is sent and no bit
// changes.
void StoreCheckoutPage::StoreCheckoutRequestSubtotal() {
    const StoreShopCart *cart = StoreGetCart();
    if (!cart) return;
    u32 codes[GC_STORE_ITEMS_MAX], quantities[GC_STORE_ITEMS_MAX], count = 0;
    bool blocked = false;
    for (u32 k = 0; k < cart->lines.Count(); ++k) {
        // A line without a quantity holds back the order but not the price. Quantities 2, 0, 1
        // send two lines and leave the cart bit off.
        if (!cart->lines[k].quantity) {
            blocked = true;
            continue;
        }
        // Stops writing at the end of the arrays but keeps looping, so a later line with quantity
        // 0 is still noticed.
        if (count == GC_STORE_ITEMS_MAX) continue;
        codes[count] = StoreItemGetProductCode(cart->lines[k].row->id);
        quantities[count++] = cart->lines[k].quantity;
    }
    SetBit(STORE_CHECKOUT_CART, !blocked);
    if (count) {
        StoreGetRequests().subtotal(count, codes, quantities);
        return;
    }
    // With nothing to price, the summary gets an all-zero result in the cart's currency instead of
    // a server reply. The subtotal bit is not set on this path.
    GcStoreSubtotalResult local{};
    local.c = cart->currency;
    FrameSendMessage(Child(CHILD_SUMMARY), STORE_SUMMARY_MSG_SET, &local, nullptr);
}

// Handles a subtotal reply in three ways: busy asks again, an error or unsound data shows a
// message, and a sound reply updates the children. Other app events are ignored.
void StoreCheckoutPage::OnAppEvent(void *data) {
    const FrameAppEventData &event = *(const FrameAppEventData *)data;
    if (event.code != GC_EVENT_STORE_SUBTOTAL) return;
    // Missing data counts as zero bytes, so the length tests below also cover a null pointer. A
    // reply too short for its leading error word is treated as a bad reply.
    const u32 bytes = event.data ? event.bytes : 0;
    const u32 error = bytes >= 4 ? ReadError((const u8 *)event.data) : STORE_ERROR_BAD_REPLY;
    // The subtotal bit stays off during the wait, so the order cannot be sent on a price that is
    // not there yet.
    if (error == SUBTOTAL_BUSY) {
        SetBit(STORE_CHECKOUT_SUBTOTAL, false);
        FrameTimerSet(m_frameId, TIMER_SUBTOTAL, SUBTOTAL_RETRY_SECONDS);
        return;
    }
    // The error test comes first, as a refusal may be shorter than a full result. The record
    // handed on holds two words: the error, and the word after it, or 0 if the reply ends before
    // byte 8.
    if (error || !StoreSubtotalIsSound(event.data, bytes)) {
        // A refusal, or a reply that breaks its layout or limits: nothing of it is applied.
        u32 record[2] = {error ? error : STORE_ERROR_BAD_REPLY, bytes >= 8 ? ReadError((const u8 *)event.data + 4) : 0};
        // The new message uses the same child code, so an earlier one has to go first.
        if (const u32 old = Child(CHILD_SUBTOTAL_ERROR)) FrameDestroy(old);
        UiErrorShowFromEvent(m_frameId, CHILD_SUBTOTAL_ERROR, GC_EVENT_STORE_SUBTOTAL, record);
        return;
    }
    GcStoreSubtotalResult reply;
    memcpy(&reply, event.data, sizeof(reply));
    SetBit(STORE_CHECKOUT_SUBTOTAL, true);
    FrameSendMessage(Child(CHILD_SUMMARY), STORE_SUMMARY_MSG_SET, &reply, nullptr);
    // On the first reply this fills the option list and validates the card form, whose report
    // comes back through OnNotify and starts the inactivity timer.
    FrameSendMessage(Child(CHILD_CARD), FORM_MSG_OPTIONS, &reply, nullptr);
}

void StoreCheckoutPage::OnNotify(void *data) {
    const FrameNotifyData &n = *(const FrameNotifyData *)data;
    switch (n.childCode) {
    case CHILD_CARD:
    case CHILD_ADDRESS:
        if (n.notifyId != STORE_NOTIFY_CLICK) break;
        SetBit(n.childCode == CHILD_CARD ? STORE_CHECKOUT_CARD : STORE_CHECKOUT_ADDRESS, n.value1 != 0);
        // Restarted on each validity report, even an unchanged one, so typing that makes no
        // difference to the result still counts as activity.
        FrameTimerSet(m_frameId, TIMER_INACTIVITY, INACTIVITY_SECONDS);
        break;
    case CHILD_SUBTOTAL_ERROR:
        // The error display asks for another try this way, and the request is built from the cart
        // as it is now.
        if (n.notifyId == STORE_NOTIFY_MORE) StoreCheckoutRequestSubtotal();
        break;
    default: break;
    }
}

// The page does not close itself when the inactivity time runs out; it notifies the parent and
// leaves the rest to it.
void StoreCheckoutPage::OnTimer(void *data) {
    const FrameMsgTimer &timer = *(const FrameMsgTimer *)data;
    if (timer.code == TIMER_SUBTOTAL)
        StoreCheckoutRequestSubtotal();
    else if (timer.code == TIMER_INACTIVITY)
        FrameNotifyParent(m_frameId, STORE_NOTIFY_MORE, 0, 0);
}

// Fills the caller's record in three steps: order data from the cart, then the card, then the
// address. The bits are not checked here, so the caller has to know that the order is complete.
void StoreCheckoutPage::FillOrder(StoreOrderRecord *order) {
    if (const StoreShopCart *cart = StoreGetCart()) StoreOrderFromCart(cart, order);
    FrameSendMessage(Child(CHILD_CARD), FORM_MSG_FILL, nullptr, order);
    FrameSendMessage(Child(CHILD_ADDRESS), ADDRESS_MSG_FILL, nullptr, order);
    // The cart is locked so that it cannot change while the purchase is under way. PurchaseResult
    // unlocks it, whatever the outcome.
    FrameEnable(Child(CHILD_CART), 0);
    FrameTimerSet(m_frameId, TIMER_INACTIVITY, INACTIVITY_SECONDS);
}

// After a failure only the cart is unlocked and the entered data stays for another attempt. After
// a success the card data is wiped and two bits are cleared, so the same order cannot go out again
// at once; the address remains.
void StoreCheckoutPage::PurchaseResult(u32 success) {
    FrameEnable(Child(CHILD_CART), 1);
    if (!success) return;
    FrameSendMessage(Child(CHILD_CARD), FORM_MSG_RESET, nullptr, nullptr);
    // Cleared after the reset, so that this has the last word over reports the reset's changes may
    // cause.
    SetBit(STORE_CHECKOUT_CARD, false);
    SetBit(STORE_CHECKOUT_CART, false);
}

// Card form at the top left, address form at the top right, the note below at the left, the summary
// below at the right, the cart list in the rest at the left.
void StoreCheckoutPage::OnSize(void *data) {
    const FrameRect c = StoreSizeRect(data);
    // One text height is the gap used throughout. A width of 820 with a gap of 20 gives two
    // columns of 400, the right one starting at 420. The lower limit of 1 keeps a very narrow page
    // from producing a negative width.
    const float t = FrameGetTextHeight(m_frameId), column = std::max((c.x1 - c.x0 - t) / 2, 1.0f);
    const u32 card = Child(CHILD_CARD), address = Child(CHILD_ADDRESS);
    // Both forms get the taller height, so their lower edges line up. As neither measurement
    // depends on the chosen card type or country, the parts below do not move when those change.
    const float formHeight = std::max(FrameMeasure(card, {column, 0}).y, FrameMeasure(address, {column, 0}).y);
    // Positions are lower left corners, so the layout works down from y1 by subtracting heights.
    // With y1 at 700 and forms 280 high they start at 420, and a note of 40 then sits at 420 - 20
    // - 40 = 360.
    float y = c.y1 - formHeight;
    FrameSetPosition(card, {c.x0, y}, {column, formHeight});
    FrameSetPosition(address, {c.x0 + column + t, y}, {column, formHeight});
    y -= t;
    const u32 note = Child(CHILD_NOTE), summary = Child(CHILD_SUMMARY);
    const FrameVec2 noteSize = FrameMeasure(note, {column, 0});
    FrameSetPosition(note, {c.x0, y - noteSize.y}, {column, noteSize.y});
    const FrameVec2 sum = FrameMeasure(summary, {column, 0});
    const float summaryTop = y - t;
    FrameSetPosition(summary, {c.x0 + column + t, summaryTop - sum.y}, {column, sum.y});
    const float cartTop = y - noteSize.y - t;
    // The cart takes what is left between the bottom and the note, and keeps a height of at least
    // 1 when the page is too low for everything.
    FrameSetPosition(Child(CHILD_CART), {c.x0, c.y0}, {column, std::max(cartTop - c.y0, 1.0f)});
}

} // namespace

// Handles the messages the store window sends to the page and leaves the rest to
// UiCtlInstanceFrameProc, which drives the class's On methods. The private messages first test
// that param points to an instance, so they do nothing when there is no page object.
i32 StoreCheckoutProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case STORE_PAGE_MSG_70:
        if (hdr.param && *hdr.param && out) UiCtlInstanceFromMsg<StoreCheckoutPage>(hdr)->FillOrder((StoreOrderRecord *)out);
        return 0;
    case STORE_PAGE_MSG_71:
        if (hdr.param && *hdr.param) {
            StoreCheckoutPage *page = UiCtlInstanceFromMsg<StoreCheckoutPage>(hdr);
            // The shown price no longer counts, so the order is held back at once while the new
            // request waits a second. Another such message sets the same timer again, so quick
            // changes to the cart do not each need their own request.
            page->SetBit(STORE_CHECKOUT_SUBTOTAL, false);
            FrameTimerSet(hdr.frameId, TIMER_SUBTOTAL, SUBTOTAL_RETRY_SECONDS);
        }
        return 0;
    case STORE_MSG_PURCHASE_RESULT:
        // A message without data counts as a failed purchase, which keeps what the user entered.
        if (hdr.param && *hdr.param) UiCtlInstanceFromMsg<StoreCheckoutPage>(hdr)->PurchaseResult(data ? *(const u32 *)data : 0);
        return 0;
    case STORE_CHECKOUT_MSG_GET_BITS:
        if (hdr.param && *hdr.param && out) *(u32 *)out = UiCtlInstanceFromMsg<StoreCheckoutPage>(hdr)->m_bits;
        return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    default: break;
    }
    return UiCtlInstanceFrameProc<StoreCheckoutPage>(hdr, data, out);
}
