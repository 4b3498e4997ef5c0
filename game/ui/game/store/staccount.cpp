// The payment account pages: the link page that chooses between logging in to an existing payment account
// and creating one, the personal-data page and the login-data page of a new account. Each validates as the
// user types, tells the store window its validity and fills the record the window sends.
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "game/const/programmer/consttime.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/uiart.h"
#include "net/gamelib/gmname.h"

#include <algorithm>

namespace {

constexpr u32 COLOUR_ENABLED = 0xFFF0F0F0, COLOUR_DISABLED = 0xFFA0A0A0;
constexpr float INDENT = 120;

u32 Child(u32 frameId, u32 code) {
    return FrameGetChild(frameId, code);
}

// The highlight takes child code 0, which is the code all three pages' stack functions use to
// stretch it over the whole page.
void Highlight(u32 frameId) {
    const u32 highlight = FrameCreate(frameId, 0, 0, UiCtlHighlightProc, nullptr, nullptr);
    FrameSetMouseFlags(highlight, 0, ~0u);
}

// The answer starts at 0, so a button that writes nothing back counts as not checked.
u32 Checked(u32 button) {
    u32 checked = 0;
    FrameSendMessage(button, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked;
}

// The edits fill their record's texts; a text is cut to its room.
void Text(u32 frameId, u32 code, wchar *out, u32 chars) {
    // The count passed on includes the terminator: a limit of 28 asks for 29. The cap at
    // STORE_ACCOUNT_CHARS keeps the copy inside one string of the record.
    StoreFormGetText(frameId, code, out, std::min(chars + 1, STORE_ACCOUNT_CHARS));
}

// Bit n belongs to panel firstPanel + n, which gets 0 when the bit is set and 1 when it is clear.
// The parent gets 1 only when the whole set is there: with bits 29 of 31, the second panel gets 1
// and the parent gets 0.
void Publish(u32 frameId, u32 bits, u32 all, u32 firstPanel, u32 panels) {
    for (u32 n = 0; n < panels; ++n)
        FrameSendMessage(Child(frameId, firstPanel + n), STORE_ERROR_PANEL_MSG_SET,
                         (void *)(unsigned_ptr)((bits >> n & 1) ? 0 : 1), nullptr);
    FrameNotifyParent(frameId, STORE_NOTIFY_CLICK, bits == all ? 1 : 0, 0);
}

} // namespace

// ---- Rules

u32 StoreAgeOn(const StoreDate &today, const StoreDate &birth) {
    // A birth year after today's would wrap the unsigned subtraction below, so it answers 0 first.
    if (today.year < birth.year) return 0;
    const u32 years = today.year - birth.year;
    const bool reached = birth.month < today.month || (birth.month == today.month && birth.day <= today.day);
    // One year comes off while this year's birthday is still ahead: born 2010-3-11, the age on
    // 2024-3-10 is 14 - 1 = 13. A birth later in the current year gives 0 instead of wrapping
    // below it.
    return reached ? years : (years ? years - 1 : 0);
}

// The text is compacted in place. The write position never passes the read position, so no
// character is overwritten before it has been read. "12a-3" becomes "12-3" and answers 3.
u32 StorePhoneDigits(wchar *text) {
    // Keeps digits, blanks and "()+-/Xx\"; answers the digits kept.
    u32 digits = 0, at = 0;
    for (u32 k = 0; text[k]; ++k) {
        const wchar c = text[k];
        const bool digit = c >= '0' && c <= '9';
        if (!digit && c != ' ' && c != '(' && c != ')' && c != '+' && c != '-' && c != '/' && c != 'X' && c != '\\' &&
            c != 'x')
            continue;
        digits += digit ? 1 : 0;
        text[at++] = c;
    }
    text[at] = 0;
    return digits;
}

bool StoreLoginNameIsValid(const wchar *name) {
    const wchar c = name[0];
    // Only the first character is checked for kind: "a1234" passes, while "1abcd" and "abcd" do
    // not. The name edit of the login-data page limits the other characters through its own
    // styles. An empty name gives a zero first character and fails on length.
    return StrLen(name) >= 5 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

bool StorePasswordIsValid(const wchar *password, const wchar *repeat) {
    // The two must be the same: a repetition that differs only in case would set a password the user did
    // not mean.
    if (StrCmp(password, repeat, 16) != 0) return false;
    const u32 length = StrLen(password);
    const auto letter = [](wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // At least eight characters and a letter in front are needed, and the loop then looks for one
    // character that is not a letter. "abcdefg1" passes, "abcdefgh" runs through the loop and
    // fails, "1abcdefg" fails here.
    if (length < 8 || !letter(password[0])) return false;
    for (u32 k = 1; k < length && k < 16; ++k)
        if (!letter(password[k])) return true;
    return false;
}

// ---- Link page

namespace {

enum : u32 { LINK_HIGHLIGHT = 0, LINK_LOGIN = 1, LINK_CREATE = 2, LINK_NAME = 3, LINK_PASSWORD = 4, LINK_PICTURE = 5,
             LINK_TEXT = 6 };

// Enables or disables both edits and recolours their labels to match. The colour is passed by
// address, not by value.
void LinkEdits(u32 f, bool on) {
    const u32 colour = on ? COLOUR_ENABLED : COLOUR_DISABLED;
    for (u32 code : {LINK_NAME, LINK_PASSWORD}) {
        FrameEnable(Child(f, code), on);
        FrameSendMessage(Child(f, code), UI_LABELED_EDIT_MSG_SET_LABEL_COLOR, (void *)&colour, nullptr);
    }
}

// Tells the parent whether both edits have text. Nothing else about the name or password is
// checked on this page, unlike for a new account.
void LinkValidate(u32 f) {
    const bool valid = StoreFormTextLength(f, LINK_NAME) && StoreFormTextLength(f, LINK_PASSWORD);
    FrameNotifyParent(f, STORE_NOTIFY_CLICK, valid ? 1 : 0, 0);
}

// Applies a change of the two choices. Only the login choice validates the edits, since the other
// one disables them.
void LinkChoose(u32 f, u32 radio) {
    if (radio == LINK_LOGIN) {
        FrameNotifyParent(f, STORE_NOTIFY_MORE, 1, 0);
        // The focus goes to the edit inside the labeled edit, not to the frame that also holds the
        // label.
        FrameActivate(FrameGetChild(Child(f, LINK_NAME), UI_LABELED_EDIT_CHILD_EDIT));
        LinkEdits(f, true);
        LinkValidate(f);
    } else {
        FrameNotifyParent(f, STORE_NOTIFY_MORE, 0, 0);
        LinkEdits(f, false);
        // Making the page itself active takes the focus away from the edits just disabled.
        FrameActivate(f);
    }
}

// Serves both measuring (place false) and placing (place true), so the height reported and the
// layout made come from the same rows. The result is the height used by both groups of rows.
float LinkStack(u32 f, const FrameRect &c, bool place) {
    const StoreFormRow rows[] = {{0, {LINK_PICTURE}, 1, 0}, {0, {LINK_TEXT}, 1, 0}, {0, {LINK_LOGIN}, 1, 0},
                                 {0, {LINK_CREATE}, 1, 0}};
    float used = StoreFormStack(f, rows, 4, c, place);
    const StoreFormRow edits[] = {{0, {LINK_NAME}, 1, 0}, {0, {LINK_PASSWORD}, 1, 0}};
    FrameRect rest = c;
    rest.x0 += INDENT;
    // Rows run down from y1, so lowering it by the height already used starts the edits under the
    // choices. If the first four rows take 220, the edits begin at c.y1 - 220, moved right by
    // INDENT.
    rest.y1 -= used;
    used += StoreFormStack(f, edits, 2, rest, place);
    if (place) FrameSetPosition(Child(f, LINK_HIGHLIGHT), {c.x0, c.y0}, {c.x1 - c.x0, c.y1 - c.y0});
    return used;
}

} // namespace

i32 StoreLinkProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 f = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CREATE: {
        Highlight(f);
        FrameCreate(f, 0x40300, LINK_LOGIN, UiCtlBtnProc, (void *)TextEncodeId(34852), nullptr);
        FrameCreate(f, 0x40300, LINK_CREATE, UiCtlBtnProc, (void *)TextEncodeId(34851), nullptr);
        StoreFormEdit(f, LINK_NAME, 0x302, 0, 34877, 64);
        StoreFormEdit(f, LINK_PASSWORD, 0x302, CTL_EDIT_STYLE_PASSWORD, 172, 16);
        StoreFormMakeSecret(f, LINK_PASSWORD);
        const u32 picture = FrameCreate(f, 0, LINK_PICTURE, CtlImgProc, nullptr, nullptr);
        // Without a material the picture frame stays empty but keeps its row. The handle is closed
        // here once the image control has been given it.
        if (HGrMaterial m = StoreMaterialFromFile(UiArtFile(200561), false)) {
            CtlImgSetImage(picture, m, {256, 128}, {1, 1}, {0, 0});
            HandleClose(m);
        }
        StoreFormLabel(f, LINK_TEXT, 0, 34850);
        // The edits start disabled, and choosing the login button enables them.
        LinkEdits(f, false);
        FrameRegisterMessage(f, STORE_MSG_LINK_PAGE_SHOWN);
        return 0;
    }
    // Here this message clears the typed password and leaves the name. The two new-account pages
    // answer the same message by filling a record.
    case STORE_PAGE_MSG_70: StoreFormSetText(f, LINK_PASSWORD, u""); return 0;
    case STORE_PAGE_MSG_71:
        if (out) {
            StoreLoginRecord &login = *(StoreLoginRecord *)out;
            // The counts include the terminator, so the record receives at most 36 characters of
            // name and 16 of password.
            StoreFormGetText(f, LINK_NAME, login.name, 37);
            StoreFormGetText(f, LINK_PASSWORD, login.password, 17);
        }
        return 0;
    case STORE_MSG_LINK_PAGE_SHOWN:
        // Brings the edits and the focus back in line with the button that is checked. When
        // neither is checked, nothing changes. Unlike LinkChoose, this sends no STORE_NOTIFY_MORE
        // to the parent.
        if (Checked(Child(f, LINK_CREATE))) {
            LinkEdits(f, false);
            FrameActivate(f);
        } else if (Checked(Child(f, LINK_LOGIN))) {
            LinkEdits(f, true);
            LinkValidate(f);
        }
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if ((n.childCode == LINK_LOGIN || n.childCode == LINK_CREATE) && n.notifyId == 7)
            LinkChoose(f, n.childCode);
        else if ((n.childCode == LINK_NAME || n.childCode == LINK_PASSWORD) && n.notifyId == CTL_EDIT_NOTIFY_CHANGE)
            LinkValidate(f);
        return 0;
    }
    // The same stack function handles the measuring below, which places nothing.
    case FRAME_MSG_SIZE: LinkStack(f, StoreSizeRect(data), true); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, LinkStack(f, {0, 0, m.availWidth, m.availHeight}, false)};
        return 0;
    }
    case FRAME_MSG_ADD_CONTENT: return 1;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Personal-data page

namespace {

// The codes from NEW_PANELS on are taken by five error panels, 23 to 27, though only the first has
// a name. A child added later must not use one of them.
enum : u32 {
    NEW_HIGHLIGHT = 0, NEW_COUNTRY = 1, NEW_MONTH = 2, NEW_DAY = 3, NEW_YEAR = 4, NEW_STATE = 5, NEW_OPTION1 = 6,
    NEW_OPTION2 = 7, NEW_FIRST = 8, NEW_LAST = 9, NEW_LINE1 = 10, NEW_LINE2 = 11, NEW_CITY = 12, NEW_POSTAL = 13,
    NEW_OTHER_STATE = 14, NEW_PHONE = 15, NEW_EMAIL = 16, NEW_COUNTRY_LABEL = 17, NEW_BIRTH_LABEL = 18,
    NEW_LABEL19 = 19, NEW_LABEL20 = 20, NEW_LABEL21 = 21, NEW_STATE_LABEL = 22, NEW_PANELS = 23,
};
// The bit order is also the order of the error panels and of their texts in NewCreate. Bit 4, the
// address, is the third bit and so drives panel NEW_PANELS + 2. A new rule needs its bit, panel
// and text at the same place in all three.
constexpr u32 NEW_BIT_NAME = 1, NEW_BIT_AGE = 2, NEW_BIT_ADDRESS = 4, NEW_BIT_PHONE = 8, NEW_BIT_EMAIL = 16,
              NEW_VALID = 31;
constexpr u32 PHONE_CHARS = 20, ADULT_AGE = 13;

// The page's state between messages. country and state hold code values comparable with
// StoreCodeValue, and bits holds the rules that were met when last computed.
struct NewPage {
    u32 frameId;
    u32 country, state;
    u32 bits;
};

NewPage *NewOf(const FrameMsgHdr &hdr) {
    return CtlInstance<NewPage>::Ptr(hdr);
}

// Builds the date from list positions, not item values, so it depends on NewCreate filling the
// lists without gaps from 1900, month 1 and day 1. Positions 90, 4 and 11 give 1990-5-12. A
// negative position counts as the first item.
StoreDate Birth(u32 f) {
    const i32 y = CtlDropListGetSelection(Child(f, NEW_YEAR)), m = CtlDropListGetSelection(Child(f, NEW_MONTH)),
              d = CtlDropListGetSelection(Child(f, NEW_DAY));
    return {1900 + (u32)std::max(y, 0), 1 + (u32)std::max(m, 0), 1 + (u32)std::max(d, 0)};
}

// The state list shows only for the US, and the free state text only when that list is also on its
// "Ot" entry. The layout is then invalidated because the shown children may have changed.
void NewVisibility(NewPage *page) {
    const u32 f = page->frameId;
    const bool us = page->country == StoreCodeValue(u"US");
    FrameShow(Child(f, NEW_STATE), us);
    FrameShow(Child(f, NEW_STATE_LABEL), us);
    FrameShow(Child(f, NEW_OTHER_STATE), us && page->state == StoreCodeValue(u"Ot"));
    FrameInvalidatePosition(f);
}

// Changes one rule's bit and leaves the others as they were.
void NewBit(NewPage *page, u32 bit, bool on) {
    page->bits = on ? page->bits | bit : page->bits & ~bit;
}

// Recomputes only the rules named in which, so typing in one edit does not repeat the checks of
// the others. The remaining bits keep their last result, and all of them are published at the end.
void NewRecompute(NewPage *page, u32 which) {
    const u32 f = page->frameId;
    if (which & NEW_BIT_NAME) NewBit(page, NEW_BIT_NAME, StoreFormTextLength(f, NEW_FIRST) && StoreFormTextLength(f, NEW_LAST));
    if (which & NEW_BIT_AGE) NewBit(page, NEW_BIT_AGE, StoreAgeOn(StoreToday(), Birth(f)) >= ADULT_AGE);
    if (which & NEW_BIT_ADDRESS) {
        // The second address line is left out because it is optional. The country must be a real
        // choice: neither 0 nor the "__" entry counts.
        bool valid = StoreFormTextLength(f, NEW_LINE1) && StoreFormTextLength(f, NEW_CITY) &&
                     StoreFormTextLength(f, NEW_POSTAL) && page->country && page->country != StoreCodeValue(u"__");
        // The free state text is required only while shown, so callers must run NewVisibility
        // first when the country or state changes.
        if (FrameIsShown(Child(f, NEW_OTHER_STATE))) valid = valid && StoreFormTextLength(f, NEW_OTHER_STATE);
        NewBit(page, NEW_BIT_ADDRESS, valid);
    }
    if (which & NEW_BIT_PHONE) {
        wchar phone[PHONE_CHARS + 1], kept[PHONE_CHARS + 1];
        StoreFormGetText(f, NEW_PHONE, phone, PHONE_CHARS + 1);
        // The filter works on a copy so that the edit is rewritten only if something was removed.
        // "555-1234 ext" becomes "555-1234 x" in the edit, and its 7 digits are below the 9
        // needed.
        StrCopy(kept, phone, PHONE_CHARS + 1);
        const u32 digits = StorePhoneDigits(kept);
        if (StrCmp(kept, phone) != 0) StoreFormSetText(f, NEW_PHONE, kept);
        NewBit(page, NEW_BIT_PHONE, digits >= 9);
    }
    if (which & NEW_BIT_EMAIL) {
        wchar email[65], copy[65];
        StoreFormGetText(f, NEW_EMAIL, email, 65);
        // A result of 0 counts as a valid address. The copy is not used afterwards.
        NewBit(page, NEW_BIT_EMAIL, GmEmailValidate(copy, email, 64, 0) == 0);
    }
    Publish(f, page->bits, NEW_VALID, NEW_PANELS, 5);
}

// The addresses of country and state go along with the two lists, so filling the lists can also
// set the page's values. Both callers run NewVisibility afterwards for that reason.
void NewLists(NewPage *page) {
    StoreFillCodeLists(Child(page->frameId, NEW_COUNTRY), Child(page->frameId, NEW_STATE), &page->country, &page->state);
}

// Writes this page's share of the record. The login name, password, question, answer and second
// option come from LoginFill, so a complete record needs both pages.
void NewFill(NewPage *page, StoreNewAccountRecord *record) {
    const u32 f = page->frameId;
    const StoreDate birth = Birth(f);
    record->values[STORE_ACCOUNT_YEAR] = birth.year;
    record->values[STORE_ACCOUNT_MONTH] = birth.month;
    record->values[STORE_ACCOUNT_DAY] = birth.day;
    record->values[STORE_ACCOUNT_OPTION1] = Checked(Child(f, NEW_OPTION1));
    wchar(*s)[STORE_ACCOUNT_CHARS] = record->strings;
    Text(f, NEW_FIRST, s[STORE_ACCOUNT_FIRST], 28);
    Text(f, NEW_LAST, s[STORE_ACCOUNT_LAST], 28);
    Text(f, NEW_LINE1, s[STORE_ACCOUNT_LINE1], 32);
    Text(f, NEW_LINE2, s[STORE_ACCOUNT_LINE2], 32);
    Text(f, NEW_CITY, s[STORE_ACCOUNT_CITY], 28);
    const bool us = page->country == StoreCodeValue(u"US");
    // Outside the US the state is stored as "Ot", whatever the hidden state list last held.
    StoreCodeText(us ? page->state : StoreCodeValue(u"Ot"), s[STORE_ACCOUNT_STATE]);
    // While the free state text is hidden, its string in the record is not written at all.
    if (FrameIsShown(Child(f, NEW_OTHER_STATE))) Text(f, NEW_OTHER_STATE, s[STORE_ACCOUNT_OTHER_STATE], 32);
    StoreCodeText(page->country, s[STORE_ACCOUNT_COUNTRY]);
    s[STORE_ACCOUNT_OTHER_COUNTRY][0] = 0;
    Text(f, NEW_POSTAL, s[STORE_ACCOUNT_POSTAL], 12);
    Text(f, NEW_PHONE, s[STORE_ACCOUNT_PHONE], 20);
    Text(f, NEW_EMAIL, s[STORE_ACCOUNT_EMAIL], 64);
}

float NewStack(u32 f, const FrameRect &c, bool place) {
    // A row starts with its label's code plus one, so that 0 can mean no label: NEW_COUNTRY_LABEL
    // is 17 and is given as 18. Then come its children from left to right and their number. An
    // error panel stands last in the row of the edits or lists it judges.
    const StoreFormRow rows[] = {
        {0, {NEW_LABEL20}, 1, 0},
        {0, {NEW_FIRST, NEW_LAST, NEW_PANELS}, 3, 0},
        {0, {NEW_LABEL19}, 1, 0},
        {NEW_BIRTH_LABEL + 1, {NEW_MONTH, NEW_DAY, NEW_YEAR, NEW_PANELS + 1}, 4, 0},
        {0, {NEW_LABEL21}, 1, 0},
        {0, {NEW_OPTION1, NEW_OPTION2}, 2, 0},
        {0, {NEW_LINE1}, 1, 0},
        {0, {NEW_LINE2}, 1, 0},
        {0, {NEW_CITY}, 1, 0},
        {NEW_COUNTRY_LABEL + 1, {NEW_COUNTRY, NEW_PANELS + 2}, 2, 0},
        {NEW_STATE_LABEL + 1, {NEW_STATE}, 1, 0},
        {0, {NEW_POSTAL}, 1, 0},
        {0, {NEW_OTHER_STATE}, 1, 0},
        {0, {NEW_PHONE, NEW_PANELS + 3}, 2, 0},
        {0, {NEW_EMAIL, NEW_PANELS + 4}, 2, 0},
    };
    const float used = StoreFormStack(f, rows, sizeof(rows) / sizeof(rows[0]), c, place);
    if (place) FrameSetPosition(Child(f, NEW_HIGHLIGHT), {c.x0, c.y0}, {c.x1 - c.x0, c.y1 - c.y0});
    return used;
}

// Creates the children before anything reads them: the lists must exist before NewLists fills
// them, and the state controls before NewVisibility shows or hides them.
void NewCreate(NewPage *page) {
    const u32 f = page->frameId;
    const StoreDate today = StoreToday();
    Highlight(f);
    StoreFormDropList(f, NEW_COUNTRY, 0);
    const u32 month = StoreFormDropList(f, NEW_MONTH, 0);
    // Birth reads the position in this list, so the months must be added in order from the first.
    // The same holds for the days and years below.
    for (u32 m = 1; m <= 12; ++m) CtlDropListAddItem(month, ConstTimeGetMonthName(m, false), m);
    const u32 day = StoreFormDropList(f, NEW_DAY, 0);
    for (u32 d = 1; d <= 31; ++d) CtlDropListAddItem(day, TextEncode(4, {TextParamNumber(TEXT_PARAM_NUM1, d)}), d);
    // Birth years from 1900 to thirteen years ago.
    const u32 year = StoreFormDropList(f, NEW_YEAR, 0);
    // In 2024 the last year offered is 2011. Someone born late in that year can still be under
    // ADULT_AGE, so the age rule checks month and day as well.
    for (u32 y = 1900; y + ADULT_AGE <= today.year; ++y) {
        wchar text[16];
        StrPrintf(text, 16, u"%u", y);
        CtlDropListAddItem(year, TextEncode(8, {TextParamText(TEXT_PARAM_STR1, text)}), y);
    }
    StoreFormDropList(f, NEW_STATE, 0x1301);
    FrameCreate(f, 0x40000, NEW_OPTION1, UiCtlBtnProc, (void *)TextEncodeId(420), nullptr);
    FrameCreate(f, 0x40000, NEW_OPTION2, UiCtlBtnProc, (void *)TextEncodeId(421), nullptr);
    StoreFormEdit(f, NEW_FIRST, 0, CTL_EDIT_STYLE_ENABLE_IME, 34867, 28);
    StoreFormEdit(f, NEW_LAST, 0, CTL_EDIT_STYLE_ENABLE_IME, 34868, 28);
    StoreFormEdit(f, NEW_LINE1, 0, CTL_EDIT_STYLE_ENABLE_IME, 34872, 32);
    StoreFormEdit(f, NEW_LINE2, 0, CTL_EDIT_STYLE_ENABLE_IME, 1, 32);
    StoreFormEdit(f, NEW_CITY, 0, CTL_EDIT_STYLE_ENABLE_IME, 36095, 28);
    StoreFormEdit(f, NEW_POSTAL, 0, 0, 34887, 12);
    StoreFormEdit(f, NEW_OTHER_STATE, 1, CTL_EDIT_STYLE_ENABLE_IME, 40399, 32);
    StoreFormEdit(f, NEW_PHONE, 0, 0, 34874, 18);
    StoreFormEdit(f, NEW_EMAIL, 0, 0, 34876, 50);
    // This needs the two edits created above.
    for (u32 code : {NEW_LINE1, NEW_LINE2}) StoreFormMakeSecret(f, code);
    StoreFormLabel(f, NEW_COUNTRY_LABEL, 0x8000, 36097);
    StoreFormLabel(f, NEW_BIRTH_LABEL, 0x8000, 34871);
    StoreFormLabel(f, NEW_LABEL19, 0, 40398);
    StoreFormLabel(f, NEW_LABEL20, 0, 34873);
    StoreFormLabel(f, NEW_LABEL21, 0x8000, 34875);
    StoreFormLabel(f, NEW_STATE_LABEL, 0x8001, 36096);
    // In the order of the NEW_BIT values: name, age, address, phone and e-mail.
    const u32 texts[5] = {41043, 44248, 41046, 41045, 41044};
    for (u32 n = 0; n < 5; ++n)
        FrameCreate(f, 0, NEW_PANELS + n, StoreErrorPanelProc, (void *)(unsigned_ptr)texts[n], nullptr);
    NewLists(page);
    NewVisibility(page);
    FrameRegisterMessage(f, FRAME_MSG_APP_EVENT);
    FrameRegisterMessage(f, FRAME_MSG_LANGUAGE);
}

} // namespace

i32 StoreCreateNewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = CtlDefDlgProc;
        *base.styles |= 0x1000;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        NewPage *page = CtlInstance<NewPage>::Create(hdr);
        page->frameId = hdr.frameId;
        NewCreate(page);
        // The full mask computes all five rules once, so the panels and the parent have a result
        // before the user types. It has to follow NewCreate, because it reads the edits.
        NewRecompute(page, NEW_VALID);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<NewPage>::Destroy(hdr); return 0;
    case STORE_PAGE_MSG_70:
        if (out) NewFill(NewOf(hdr), (StoreNewAccountRecord *)out);
        return 0;
    case FRAME_MSG_ENABLE:
        // Only enabling, with non-zero data, sets the visibility again. Both cases go on to the
        // base procedure.
        if ((unsigned_ptr)data) NewVisibility(NewOf(hdr));
        break;
    case FRAME_MSG_LANGUAGE:
        // The lists are filled again for the new language. The chosen values may change with that,
        // so the visibility follows.
        NewLists(NewOf(hdr));
        NewVisibility(NewOf(hdr));
        break;
    case FRAME_MSG_APP_EVENT: return 0;
    case FRAME_MSG_NOTIFY: {
        NewPage *page = NewOf(hdr);
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        const bool selected = n.notifyId == CTL_DROPLIST_NOTIFY_SELECT, changed = n.notifyId == CTL_EDIT_NOTIFY_CHANGE;
        switch (n.childCode) {
        case NEW_COUNTRY:
            if (!selected) break;
            page->country = StoreDropListValue(n.childId);
            // Visibility goes before the check because the address rule asks whether the free
            // state text is shown. In the other order it would judge by the previous country.
            NewVisibility(page);
            NewRecompute(page, NEW_BIT_ADDRESS);
            break;
        case NEW_STATE:
            if (!selected) break;
            page->state = StoreDropListValue(n.childId);
            // Moving to or from "Ot" shows or hides the free state text, so the order matters here
            // too.
            NewVisibility(page);
            NewRecompute(page, NEW_BIT_ADDRESS);
            break;
        case NEW_MONTH:
        case NEW_DAY:
        case NEW_YEAR:
            if (selected) NewRecompute(page, NEW_BIT_AGE | NEW_BIT_ADDRESS);
            break;
        case NEW_FIRST:
        case NEW_LAST:
            if (changed) NewRecompute(page, NEW_BIT_NAME);
            break;
        case NEW_LINE1:
        case NEW_LINE2:
        case NEW_CITY:
        case NEW_POSTAL:
        case NEW_OTHER_STATE:
            if (changed) NewRecompute(page, NEW_BIT_ADDRESS);
            break;
        case NEW_PHONE:
            if (changed) NewRecompute(page, NEW_BIT_PHONE);
            break;
        case NEW_EMAIL:
            if (changed) NewRecompute(page, NEW_BIT_EMAIL);
            break;
        default: break;
        }
        return 0;
    }
    case STORE_ACCOUNT_MSG_GET_BITS:
        // The stored bits are returned without a new check.
        if (out) *(u32 *)out = NewOf(hdr)->bits;
        return 0;
    case FRAME_MSG_SIZE: NewStack(hdr.frameId, StoreSizeRect(data), true); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, NewStack(hdr.frameId, {0, 0, m.availWidth, m.availHeight}, false)};
        return 0;
    }
    case FRAME_MSG_ADD_CONTENT: return 1;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Login-data page

namespace {

// LOGIN_PANELS starts three error panels, codes 11 to 13. The codes from LOGIN_NAME to
// LOGIN_ANSWER must stay consecutive, because the notification handler tests them as a range.
enum : u32 {
    LOGIN_HIGHLIGHT = 0, LOGIN_OPTION2 = 1, LOGIN_NAME = 2, LOGIN_PASSWORD = 3, LOGIN_REPEAT = 4, LOGIN_QUESTION = 5,
    LOGIN_ANSWER = 6, LOGIN_LABEL7 = 7, LOGIN_LABEL8 = 8, LOGIN_LABEL9 = 9, LOGIN_LABEL10 = 10, LOGIN_PANELS = 11,
};
// Bit n goes with panel LOGIN_PANELS + n, as on the personal-data page.
constexpr u32 LOGIN_BIT_NAME = 1, LOGIN_BIT_PASSWORD = 2, LOGIN_BIT_QUESTION = 4, LOGIN_VALID = 7;

struct LoginPage {
    u32 frameId;
    u32 bits;
};

// Computes all three rules at every change, since the password rule depends on two edits at once.
// The bits are built from 0, so no earlier result survives.
void LoginRecompute(LoginPage *page) {
    const u32 f = page->frameId;
    wchar name[13], password[17], repeat[17];
    StoreFormGetText(f, LOGIN_NAME, name, 13);
    StoreFormGetText(f, LOGIN_PASSWORD, password, 17);
    StoreFormGetText(f, LOGIN_REPEAT, repeat, 17);
    u32 bits = 0;
    if (StoreLoginNameIsValid(name)) bits |= LOGIN_BIT_NAME;
    if (StorePasswordIsValid(password, repeat)) bits |= LOGIN_BIT_PASSWORD;
    // Both local copies are wiped as soon as the rule has been checked, so the typed passwords do
    // not stay on the stack.
    StoreWipe(password, sizeof(password));
    StoreWipe(repeat, sizeof(repeat));
    // The question needs three characters or more, while one is enough for the answer.
    if (StoreFormTextLength(f, LOGIN_QUESTION) >= 3 && StoreFormTextLength(f, LOGIN_ANSWER)) bits |= LOGIN_BIT_QUESTION;
    page->bits = bits;
    // While disabled, the page keeps its bits up to date but sends nothing, so it does not change
    // the validity the parent holds. The bits can still be fetched with
    // STORE_ACCOUNT_MSG_GET_BITS.
    if (FrameIsEnabled(f)) Publish(f, bits, LOGIN_VALID, LOGIN_PANELS, 3);
}

// Adds the login share to the record. The repeated password is not copied, as it serves only the
// comparison in LoginRecompute.
void LoginFill(LoginPage *page, StoreNewAccountRecord *record) {
    const u32 f = page->frameId;
    wchar(*s)[STORE_ACCOUNT_CHARS] = record->strings;
    Text(f, LOGIN_NAME, s[STORE_ACCOUNT_LOGIN], 36);
    Text(f, LOGIN_PASSWORD, s[STORE_ACCOUNT_PASSWORD], 16);
    Text(f, LOGIN_QUESTION, s[STORE_ACCOUNT_QUESTION], 256);
    Text(f, LOGIN_ANSWER, s[STORE_ACCOUNT_ANSWER], 32);
    record->values[STORE_ACCOUNT_OPTION2] = Checked(Child(f, LOGIN_OPTION2));
}

float LoginStack(u32 f, const FrameRect &c, bool place) {
    // The repetition has no panel of its own, because a mismatch clears the password bit and shows
    // beside the first password.
    const StoreFormRow rows[] = {
        {0, {LOGIN_LABEL8}, 1, 0},
        {0, {LOGIN_LABEL9}, 1, 0},
        {0, {LOGIN_LABEL10}, 1, 0},
        {0, {LOGIN_NAME, LOGIN_PANELS}, 2, 0},
        {0, {LOGIN_PASSWORD, LOGIN_PANELS + 1}, 2, 0},
        {0, {LOGIN_REPEAT}, 1, 0},
        {0, {LOGIN_QUESTION, LOGIN_PANELS + 2}, 2, 0},
        {0, {LOGIN_ANSWER}, 1, 0},
        {0, {LOGIN_LABEL7}, 1, 0},
        {0, {LOGIN_OPTION2}, 1, 0},
    };
    const float used = StoreFormStack(f, rows, sizeof(rows) / sizeof(rows[0]), c, place);
    if (place) FrameSetPosition(Child(f, LOGIN_HIGHLIGHT), {c.x0, c.y0}, {c.x1 - c.x0, c.y1 - c.y0});
    return used;
}

} // namespace

i32 StoreCreateLoginProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 f = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = CtlDefDlgProc;
        *base.styles |= 0x1000;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        LoginPage *page = CtlInstance<LoginPage>::Create(hdr);
        page->frameId = f;
        Highlight(f);
        FrameCreate(f, 0x8300, LOGIN_OPTION2, UiCtlBtnProc, (void *)TextEncodeId(40397), nullptr);
        // The limit of 12 matches the 13-character buffer in LoginRecompute, which includes the
        // terminator. Raising the limit means enlarging that buffer as well.
        StoreFormEdit(f, LOGIN_NAME, 0, CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC, 34877, 12);
        StoreFormEdit(f, LOGIN_PASSWORD, 0, CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_NO_WHITESPACE, 34878, 13);
        StoreFormEdit(f, LOGIN_REPEAT, 0, CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_NO_WHITESPACE, 36098, 13);
        StoreFormEdit(f, LOGIN_QUESTION, 0, CTL_EDIT_STYLE_ENABLE_IME, 34869, 256);
        StoreFormEdit(f, LOGIN_ANSWER, 0, CTL_EDIT_STYLE_ENABLE_IME, 34870, 32);
        for (u32 code : {LOGIN_PASSWORD, LOGIN_REPEAT, LOGIN_ANSWER}) StoreFormMakeSecret(f, code);
        StoreFormLabel(f, LOGIN_LABEL7, 0x8000, 40396);
        StoreFormLabel(f, LOGIN_LABEL8, 0, 34873);
        StoreFormLabel(f, LOGIN_LABEL9, 0, 40395);
        StoreFormLabel(f, LOGIN_LABEL10, 0, 40394);
        // In the order of the LOGIN_BIT values: name, password, question.
        const u32 texts[3] = {36300, 36301, 36302};
        for (u32 n = 0; n < 3; ++n)
            FrameCreate(f, 0, LOGIN_PANELS + n, StoreErrorPanelProc, (void *)(unsigned_ptr)texts[n], nullptr);
        FrameRegisterMessage(f, FRAME_MSG_APP_EVENT);
        // This comes last because it reads the edits and sends to the panels created above.
        LoginRecompute(page);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<LoginPage>::Destroy(hdr); return 0;
    case STORE_PAGE_MSG_70:
        // With no record given, the message is answered without doing anything.
        if (out) LoginFill(CtlInstance<LoginPage>::Ptr(hdr), (StoreNewAccountRecord *)out);
        return 0;
    case STORE_ACCOUNT_MSG_GET_BITS:
        if (out) *(u32 *)out = CtlInstance<LoginPage>::Ptr(hdr)->bits;
        return 0;
    case FRAME_MSG_APP_EVENT: return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The range covers the five edits, codes 2 to 6. The option button is outside it, since no
        // rule depends on it; LoginFill reads it when the record is filled.
        if (n.childCode >= LOGIN_NAME && n.childCode <= LOGIN_ANSWER && n.notifyId == CTL_EDIT_NOTIFY_CHANGE)
            LoginRecompute(CtlInstance<LoginPage>::Ptr(hdr));
        return 0;
    }
    case FRAME_MSG_SIZE: LoginStack(f, StoreSizeRect(data), true); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, LoginStack(f, {0, 0, m.availWidth, m.availHeight}, false)};
        return 0;
    }
    case FRAME_MSG_ADD_CONTENT: return 1;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
