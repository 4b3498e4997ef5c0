// The party search window's pages: the listed parties in a collapsible group per category, sorted by the
// requests exchanged and filtered by language; the account's heroes; the outpost's henchmen. Each page keeps
// its own selection and reports it to the window (7 with the id); a double click asks for the window's
// default action (6).
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/img/imgfmt.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/consthero.h"
#include "game/gamemsg.h"
#include "game/lang/langapi.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/hud/gmagentcaption.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/party/ptsearchutil.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <vector>

namespace {

// GcGetTerritory is compared with this value. The language filter works in this territory alone,
// and PartyRefresh picks a different pair of district texts there.
constexpr u32 TERRITORY_LANGUAGES = 2;
// Marks "no preference" in PtSearchCategoryPref, which asserts when a category leads to it.
constexpr u32 PREF_FLAGS_END = 94;
constexpr u32 TEXT_MEMBER = 1222;
constexpr u32 TEXT_CAPTION_ALL = 57884, TEXT_CAPTION_SOME = 57885;
constexpr u32 TEXT_IN_PARTY = 57760;
constexpr u32 COLOR_TEXT = 0xfff0f0f0, COLOR_SELECTED = 0xffffeab8, COLOR_GREY = 0xffa0a0a0;
constexpr u32 COLOR_SELECTED_GREY = 0xffb4b4b4;
// Both the party rows and the member rows report this height when measured, whatever their texts
// need; the texts are then centred in it.
constexpr float ROW_HEIGHT = 24;
// Columns of the header and the rows: the icon's inset, then leader, size, district and description.
constexpr float COLUMN_INSET = 38, COLUMN_LEADER = 200, COLUMN_SIZE = 50, COLUMN_DISTRICT = 60, COLUMN_GAP = 2;
// The request icons: three images of 32 x 16 in 128 x 16 art.
constexpr u32 ART_REQUEST_ICONS = 151344;
// An inclusive range. HeroesFill makes one pass over the heroes for each number in it, which
// groups the rows by primary profession.
constexpr u32 PROFESSIONS_FIRST = 1, PROFESSIONS_LAST = 10;

// Indexed by category, like s_categoryPrefs below, so the two tables must keep the same order.
const u32 s_categoryTexts[PT_SEARCH_CATEGORIES] = {57782, 57784, 57785, 57786, 57833};
// The preference flag of a category is set while its group is collapsed, so an unset flag means an
// open group.
const u32 s_categoryPrefs[PT_SEARCH_CATEGORIES] = {39, 40, 41, 42, 38};
// Size texts by row (0 room, 3 full, 6 too big) + variant (0 no second count, 1 tooltip, 2 row).
const u32 s_sizeTexts[9] = {52271, 57787, 57788, 52272, 57789, 57790, 52273, 57791, 57792};

// One list shared by the request icons of the party rows. PtSearchPartyProc makes it when its
// class is registered and closes it when the class is unregistered; the rows merely refer to it.
HFrameImageList s_imageList;

const UiPartyCliProcs &Party() {
    return PtParty();
}

// An id of 0 means no listing and gives null without asking the client. Other ids can give null
// too once the listing is gone, so callers have to test the result.
const PartySearchEntry *Entry(u32 searchId) {
    return searchId ? Party().partyCliSearchGetParty(searchId) : nullptr;
}

u32 OwnId() {
    return Party().partyCliSearchGetOwnId();
}

// Asks the client anew on each call. Sorting and filtering use this live answer, while a row draws
// from the copy in ListedParty::requests, which changes by message.
u32 RequestBitsOf(u32 searchId) {
    return (Party().partyCliSearchHasIncoming(searchId) ? PT_SEARCH_REQUEST_IN : 0) |
           (Party().partyCliSearchHasOutgoing(searchId) ? PT_SEARCH_REQUEST_OUT : 0);
}

// The two text controls take the colour through different messages, so the frame's class decides
// which one is sent. A frame of 0 is skipped, which lets callers pass the result of a child lookup
// directly.
void SetTextColor(u32 text, u32 color) {
    if (!text) return;
    if (FrameHasClass(text, CtlTextMlProc))
        FrameSendMessage(text, CTLTEXTML_MSG_SET_COLOR, &color, nullptr);
    else
        FrameSendMessage(text, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
}

void SetMl(u32 text, const TextCoded *coded) {
    if (text) CtlTextMlSetCodedText(text, coded);
}

// The scroll view's page: the frame list the view shows.
u32 ViewPage(u32 view) {
    // Starts at 0 so that a view that is missing or does not answer gives 0 rather than an
    // undefined frame.
    u32 page = 0;
    if (view) FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    return page;
}

// ---- A listed party (a row of a category group, or the listing's tooltip).

enum : u32 {
    PARTY_ICON = 0,
    PARTY_LEADER = 1,
    PARTY_STATUS = 2,
    PARTY_SIZE = 3,
    PARTY_DISTRICT = 4,
    PARTY_DESCRIPTION = 5,
    PARTY_HIGHLIGHT = 6,
};
// State behind one party frame, kept in the frame's parameter slot: allocated on create, deleted
// on destroy. It holds the listing's id and not a pointer to the entry, because the entry can
// vanish while the frame still exists.
struct ListedParty {
    u32 frameId;
    u32 state; // bit 0 selected
    // Copy of the request bits, taken from the client at creation and afterwards changed by
    // PT_SEARCH_PARTY_MSG_REQUESTS. The icon and the tooltip's status line are drawn from it.
    u32 requests;
    u32 m_searchId;
};

// One procedure serves both the row and its tooltip, and this style tells them apart. It also
// decides which children exist: the icon and the highlight belong to a row, the status line to a
// tooltip, so code for both kinds must expect a child lookup to give 0.
bool IsTip(const ListedParty *p) {
    return FrameTestStyles(p->frameId, PT_SEARCH_PARTY_STYLE_TIP) != 0;
}

u32 PartyChild(const ListedParty *p, u32 code) {
    return FrameGetChild(p->frameId, code);
}

// Looks the entry up again at each use. When the listing is gone this logs and returns null, and
// the callers then leave the frame's texts as they are.
const PartySearchEntry *PartyEntry(const ListedParty *p) {
    ASSERTMSG(p->m_searchId, "m_searchId");
    const PartySearchEntry *entry = Entry(p->m_searchId);
    if (!entry) LogPrintfA(2, "Party search: listing %u is gone", p->m_searchId);
    return entry;
}

// Picks the text by whether our party and the listed one fit together. With a map maximum of 8 and
// a listed size of 4, our 3 give 7 < 8 and row 0, our 4 give exactly 8 and row 3, our 5 give 9 and
// row 6. The variant is added to that: a nonzero value6 in a tooltip adds 1, so the first case
// reads s_sizeTexts[1]. Our own listing takes row 0 without the comparison, since we would be
// counted twice.
void PartySizeText(const ListedParty *p, const PartySearchEntry &e) {
    const bool tip = IsTip(p);
    const u32 own = PtPartySizeWithoutHenchmen(0), n = e.value5, m = PtMapGet().partyMax;
    const u32 row = e.searchId == OwnId() || own + n < m ? 0 : own + n == m ? 3 : 6;
    const u32 variant = e.value6 == 0 ? 0 : tip ? 1 : 2;
    const TextCoded *text = TextEncode(s_sizeTexts[row + variant], {TextParamNumber(1, n), TextParamNumber(2, m),
                                                                    TextParamNumber(3, e.value6)});
    if (tip) text = TextEncode(57778, {TextParamCoded(10, text)});
    SetMl(PartyChild(p, PARTY_SIZE), text);
}

// Shows the description, the hard mode mark, or both. With neither, the child is hidden and the
// function stops. Text 8 is therefore used just as a wrapper around an existing description,
// because a listing without one gets this far only with the hard bit set.
void PartyDescription(const ListedParty *p, const PartySearchEntry &e) {
    const u32 child = PartyChild(p, PARTY_DESCRIPTION);
    const bool tip = IsTip(p), hard = (e.value2 & 1) != 0;
    wchar description[PT_SEARCH_DESCRIPTION_CHARS + 1];
    PtSearchCopyDescription(e, description);
    const bool shown = *description || hard;
    // Hiding matters for the tooltip: both its measuring and its layout skip hidden children, so
    // an empty description leaves no gap.
    FrameShow(child, shown ? 1 : 0);
    if (!shown) return;
    u32 d = 8;
    if (e.searchId == OwnId())
        d = hard ? 64898 : 8;
    else if (hard)
        d = Party().partyCliIsHardMode() ? 64057 : 64056;
    const TextCoded *text = TextEncodeId(d);
    if (*description)
        text = TextEncode(d, {TextParamCoded(10, TextEncode(tip ? 57775 : 57736, {TextParamText(7, description)}))});
    SetMl(child, text);
}

// Image 0 stands for a request received, 1 for one sent and 2 for both. No request hides the icon.
// A tooltip has no icon child and returns at once.
void PartyRequestIcon(const ListedParty *p) {
    const u32 icon = PartyChild(p, PARTY_ICON);
    if (!icon) return;
    const u32 r = p->requests;
    if (!r) {
        FrameShow(icon, 0);
        return;
    }
    const u32 index = r == PT_SEARCH_REQUEST_IN ? 0 : r == PT_SEARCH_REQUEST_OUT ? 1 : 2;
    CtlImageListSetImage(icon, s_imageList, index);
    FrameShow(icon, 1);
}

// The tooltip's counterpart of the icon: the same request bits put into words with the listing's
// name. A row has no status child, so calls made for a row end at the first test.
void PartyStatus(const ListedParty *p, const PartySearchEntry &e) {
    const u32 status = PartyChild(p, PARTY_STATUS);
    if (!status) return;
    const u32 r = p->requests;
    FrameShow(status, r ? 1 : 0);
    if (!r) return;
    wchar name[PARTY_SEARCH_NAME_CHARS + 1];
    PtSearchCopyName(e, name);
    const u32 text = r == PT_SEARCH_REQUESTS_ALL ? 57772 : r == PT_SEARCH_REQUEST_IN ? 57770 : 57771;
    CtlTextSetCodedText(status, TextEncode(text, {TextParamText(7, name)}));
}

// Our own listing is grey and the others light, each with a brighter shade for the selected row.
// Whether a listing is ours is asked of the client here, so the rows need a refresh when the own
// listing changes.
void PartyColors(const ListedParty *p, const PartySearchEntry &e) {
    if (IsTip(p)) return;
    const bool own = e.searchId == OwnId(), selected = p->state & 1;
    const u32 color = selected ? (own ? COLOR_SELECTED_GREY : COLOR_SELECTED) : (own ? COLOR_GREY : COLOR_TEXT);
    for (u32 code : {PARTY_LEADER, PARTY_SIZE, PARTY_DISTRICT, PARTY_DESCRIPTION})
        SetTextColor(PartyChild(p, code), color);
    FrameSendMessage(PartyChild(p, PARTY_HIGHLIGHT), GM_CTL_SELECTION_MSG_SELECTED, PtValue(selected ? 1 : 0),
                     nullptr);
}

// The tooltip is built by this same procedure with the tip style, and gets the four bytes of the
// search id as its creation data; PartyCreate reads them back as a u32. The test at the top keeps
// a tooltip from setting a tooltip on itself.
void PartySetTip(const ListedParty *p) {
    if (IsTip(p)) return;
    FrameSetTip(p->frameId, PT_SEARCH_PARTY_STYLE_TIP, PtSearchPartyProc, &p->m_searchId, sizeof(u32));
}

// The whole row; with tip also the tooltip it sets.
void PartyRefresh(ListedParty *p, bool tip) {
    // If the entry is gone nothing is touched, not even the tooltip, and the row keeps its last
    // texts until it is removed.
    const PartySearchEntry *e = PartyEntry(p);
    if (!e) return;
    PartyColors(p, *e);
    PartySizeText(p, *e);
    // True when another party's listing is in our own district, which takes both the number and
    // the language to match: district 1 in a different language is a different place. Our own
    // listing is left out and gets the ordinary text.
    const bool same = e->searchId != OwnId() && e->district == PtMission().missionCliGetDistrict() &&
                      e->districtLanguage == PtMission().missionCliGetDistrictLanguage();
    const bool languages = GcGetTerritory() == TERRITORY_LANGUAGES;
    const u32 districtText = same ? (languages ? 57762 : 52270) : (languages ? 57761 : 52269);
    // The tooltip has room for the full name of the language; the narrow row column gets the short
    // one.
    const u32 language = IsTip(p) ? LangGetNameTextId(e->districtLanguage) : LangGetShortNameTextId(e->districtLanguage);
    const TextCoded *district =
        TextEncode(districtText, {TextParamCoded(10, TextEncodeId(language)), TextParamNumber(1, e->district)});
    if (IsTip(p)) district = TextEncode(57776, {TextParamCoded(10, district)});
    SetMl(PartyChild(p, PARTY_DISTRICT), district);
    PartyDescription(p, *e);
    PartyRequestIcon(p);
    wchar name[PARTY_SEARCH_NAME_CHARS + 1];
    PtSearchCopyName(*e, name);
    CtlTextSetCodedText(PartyChild(p, PARTY_LEADER),
                        TextEncode(TEXT_MEMBER, {TextParamCoded(10, GmEncodeProfessionLevel(e->primaryProfession,
                                                                                             e->secondaryProfession,
                                                                                             (i32)e->level)),
                                                 TextParamText(8, name)}));
    PartyStatus(p, *e);
    if (tip) PartySetTip(p);
}

// The creation data differs by kind: a tooltip gets a pointer to a search id, a row gets the
// message that announced the listing. Just the id is kept from either, so the message may live on
// the caller's stack, as it does in PartyListCreate.
void PartyCreate(ListedParty *p, void *data) {
    const u32 id = p->frameId;
    const bool tip = IsTip(p);
    if (tip) {
        const u32 *searchId = (const u32 *)PtCreateParam(data);
        p->m_searchId = searchId ? *searchId : 0;
    } else {
        const UiMsgPartySearchEntry *msg = (const UiMsgPartySearchEntry *)PtCreateParam(data);
        ASSERTMSG(msg && msg->entry, "party");
        p->m_searchId = msg->entry->searchId;
    }
    // Must be set before PartyRefresh below, which draws the icon and the status line from these
    // bits.
    p->requests = RequestBitsOf(p->m_searchId);
    if (!tip) {
        CtlImageListImage image{s_imageList, 0};
        // Created hidden with image 0 as a placeholder; PartyRequestIcon chooses the real image
        // and shows it if there is a request.
        FrameShow(FrameCreate(id, 0, PARTY_ICON, CtlImageListProc, &image, nullptr), 0);
        const u32 highlight = FrameCreate(id, 0, PARTY_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr);
        FrameSetLayer(highlight, -1);
    }
    const u32 leader = FrameCreate(id, 0x80300, PARTY_LEADER, CtlTextProc, nullptr, nullptr);
    if (tip) {
        FrameSetTextStyle(leader, 8);
        FrameCreate(id, 0x300, PARTY_STATUS, CtlTextProc, nullptr, nullptr);
    }
    const u32 styles = tip ? 0x2300 : 0x2300;
    FrameCreate(id, styles, PARTY_SIZE, CtlTextMlProc, nullptr, nullptr);
    FrameCreate(id, styles, PARTY_DISTRICT, CtlTextMlProc, nullptr, nullptr);
    const u32 description = FrameCreate(id, tip ? 0x300 : 0x2300, PARTY_DESCRIPTION, CtlTextMlProc, nullptr, nullptr);
    // Set before PartyRefresh gives the description its first text. The description is the child
    // whose notification 8 the procedure answers by running the chat filter over the text.
    FrameSendMessage(description, CTLTEXTML_MSG_SET_FILTER, PtValue(1), nullptr);
    // Clears the mouse flags of each child made above, as presses and hovering are handled by the
    // row's own procedure. The loop has to come after the last FrameCreate or a later child would
    // be missed.
    for (u32 child = FrameGetRelative(id, 1, 0); child; child = FrameGetRelative(id, 5, child))
        FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
    FrameRegisterMessage(id, UI_MSG_CUSTOMIZE_CHANGED);
    PartyRefresh(p, true);
}

// Places the texts of a row (the columns of the header) or stacks those of the tooltip.
void PartyLayout(const ListedParty *p, const FrameMsgSize &size) {
    const float w = size.clientWidth, h = size.clientHeight;
    if (IsTip(p)) {
        // The y axis points up, so stacking starts at the full height and subtracts. In a tooltip
        // 60 high, a leader line of 20 lands at y 40 and the next line of 20 at y 20.
        float y = h;
        for (u32 code : {PARTY_LEADER, PARTY_STATUS, PARTY_SIZE, PARTY_DISTRICT, PARTY_DESCRIPTION}) {
            const u32 child = PartyChild(p, code);
            // The same test as in FRAME_MSG_MEASURE. If the two differed, the stacked texts would
            // no longer fill the measured height.
            if (!child || !FrameIsShown(child)) continue;
            const float ch = FrameMeasure(child, {w, 0}).y;
            y -= ch;
            FrameSetPosition(child, {0, y}, {w, ch});
        }
        return;
    }
    FrameSetPosition(PartyChild(p, PARTY_HIGHLIGHT), {0, 0}, {w, h});
    FrameSetPosition(PartyChild(p, PARTY_ICON), {2, (h - 16) / 2}, {32, 16});
    // The columns follow from the widths and the gap of 2: leader at 38, size at 38 + 200 + 2 =
    // 240, district at 292, description at 354. PtSearchPartyListHeaderProc repeats this
    // calculation, so a change here must be made there too or the headings drift from the rows.
    float x = COLUMN_INSET;
    const float widths[] = {COLUMN_LEADER, COLUMN_SIZE, COLUMN_DISTRICT, 0};
    const u32 codes[] = {PARTY_LEADER, PARTY_SIZE, PARTY_DISTRICT, PARTY_DESCRIPTION};
    for (u32 i = 0; i < 4; ++i) {
        // A width of 0 marks the last column, which takes what is left: 246 in a row 600 wide, and
        // 0 when the row ends before the column starts.
        const float cw = widths[i] ? widths[i] : (w > x ? w - x : 0);
        const u32 child = PartyChild(p, codes[i]);
        const float ch = FrameMeasure(child, {cw, 0}).y;
        FrameSetPosition(child, {x, (h - ch) / 2}, {cw, ch});
        x += cw + COLUMN_GAP;
    }
}

// ---- A category group of the party page.

enum : u32 { GROUP_HEADER = 0, GROUP_LIST = 1 };
// State of one category group, owned by its frame. m_countTotal counts the listings held and
// m_countUnfiltered those not hidden by the filter, so the second never exceeds the first. Code
// that adds, removes, shows or hides a row has to adjust them together with the list.
struct Group {
    u32 frameId;
    u32 ownId;
    u32 m_countTotal;
    u32 m_countUnfiltered;
    u32 category;
};

u32 GroupList(const Group *g) {
    return FrameGetChild(g->frameId, GROUP_LIST);
}

// Shows both counts when some listings are hidden, say 3 and 5, and just the total when none are.
// It reads the counts as they stand, so it must be called after they have been brought up to date.
void GroupCaption(const Group *g) {
    const TextCoded *name = TextEncodeId(PtSearchCategoryText(g->category));
    const TextCoded *text =
        g->m_countUnfiltered < g->m_countTotal
            ? TextEncode(TEXT_CAPTION_SOME, {TextParamCoded(10, name), TextParamNumber(1, g->m_countUnfiltered),
                                             TextParamNumber(2, g->m_countTotal)})
            : TextEncode(TEXT_CAPTION_ALL, {TextParamCoded(10, name), TextParamNumber(1, g->m_countTotal)});
    FrameSendMessage(FrameGetChild(g->frameId, GROUP_HEADER), UI_GROUP_HEADER_MSG_SET_CAPTION, (void *)text, nullptr);
}

// The listings' order inside a group: requests both ways, then only ours, then only theirs, then the rest;
// by order key inside each class.
u32 RequestClass(u32 searchId) {
    // Goes by the client's live bits, not by the row's copy, so the order can be worked out before
    // the row has redrawn its icon.
    switch (RequestBitsOf(searchId)) {
    case PT_SEARCH_REQUESTS_ALL: return 0;
    case PT_SEARCH_REQUEST_OUT: return 1;
    case PT_SEARCH_REQUEST_IN: return 2;
    default: return 3;
    }
}

// Returns 1 when A belongs after B and 0 otherwise. The item codes are the search ids. For
// example, a listing we sent a request to (class 1) stays ahead of one that sent us a request
// (class 2), whatever their order keys.
i32 SortListings(u32 itemA, u32 itemB) {
    const u32 a = FrameGetChildCode(itemA), b = FrameGetChildCode(itemB);
    const u32 ca = RequestClass(a), cb = RequestClass(b);
    if (ca != cb) return ca > cb ? 1 : 0;
    const PartySearchEntry *ea = Entry(a), *eb = Entry(b);
    // A listing whose entry is gone sorts with key 0 instead of failing.
    const u32 ka = ea ? ea->sortValue : 0, kb = eb ? eb->sortValue : 0;
    if (ka != kb) return ka > kb ? 1 : 0;
    // Search ids differ between rows of a group, so this last comparison settles equal keys and
    // keeps the order from depending on how the rows were added.
    return a > b ? 1 : 0;
}

// Shows or hides a held entry by the filter, keeping the shown count.
void GroupApplyFilter(Group *g, u32 searchId) {
    // Compares what the filter wants with what the list shows and acts on a difference alone, so
    // repeated calls do not count a row twice. A listing whose entry is gone counts as one to
    // hide. The id must be held by the list.
    const u32 list = GroupList(g);
    const PartySearchEntry *e = Entry(searchId);
    const bool show = e && !PtSearchIsFiltered(*e);
    const bool shown = CtlFrameListIsItemShown(list, searchId) != 0;
    if (show == shown) return;
    CtlFrameListShowItem(list, searchId, show ? 1 : 0);
    if (show)
        ++g->m_countUnfiltered;
    else {
        ASSERTMSG(g->m_countUnfiltered, "m_countUnfiltered");
        --g->m_countUnfiltered;
    }
}

// With caption false the caption is left stale. That suits the first fill, where PartyListCreate
// later sends a refilter that writes each caption once instead of once per listing.
void GroupAdd(Group *g, const UiMsgPartySearchEntry *msg, bool caption) {
    ASSERTMSG(msg && msg->entry, "party");
    const u32 list = GroupList(g), id = msg->entry->searchId;
    if (CtlFrameListGetItemFrameId(list, id)) {
        // Listed already: the entry is refreshed in place.
        LogPrintfA(2, "Party search: listing %u added again", id);
        // The counts stay as they are for a repeated listing, except where the filter now gives a
        // different answer.
        FrameSendMessage(CtlFrameListGetItemFrameId(list, id), PT_SEARCH_PARTY_MSG_REFRESH, nullptr, nullptr);
        GroupApplyFilter(g, id);
    } else {
        // The search id becomes the item code, by which the rest of the group finds the row. The
        // message is passed on as creation data, and PartyCreate takes the id from it.
        CtlFrameListAddItem(list, 0, id, PtSearchPartyProc, const_cast<UiMsgPartySearchEntry *>(msg));
        ++g->m_countTotal;
        // A new row counts as shown unless it is hidden here, so exactly one of the two branches
        // applies and the shown count matches the list.
        if (PtSearchIsFiltered(*msg->entry))
            CtlFrameListShowItem(list, id, 0);
        else
            ++g->m_countUnfiltered;
    }
    if (caption) GroupCaption(g);
}

// Returns 0 and changes nothing for an id of 0 or a listing not held here. RemoveListing relies on
// that to try the groups one after another.
u32 GroupRemove(Group *g, u32 searchId) {
    const u32 list = GroupList(g);
    if (!searchId || !CtlFrameListGetItemFrameId(list, searchId)) return 0;
    // Must be read before the row is taken out, because afterwards the list can no longer tell
    // whether it had been counted as shown.
    const bool shown = CtlFrameListIsItemShown(list, searchId) != 0;
    CtlSendMsg72Value(list, searchId);
    ASSERTMSG(g->m_countTotal, "m_countTotal");
    --g->m_countTotal;
    if (shown) {
        ASSERTMSG(g->m_countUnfiltered, "m_countUnfiltered");
        --g->m_countUnfiltered;
    }
    GroupCaption(g);
    return 1;
}

// Walks the rows, asking for the one after the current code each time. The function called must
// leave the current row in the list, as the next step starts from its code.
void GroupForEach(const Group *g, void (*fn)(u32 item, const void *arg), const void *arg) {
    const u32 list = GroupList(g);
    u32 item = 0, code = 0;
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
        const u32 current = code;
        fn(item, arg);
        // Reset before the lookup so that the loop ends when the list finds no further row and
        // leaves the output alone.
        item = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, current, &item, &code);
    }
}

// Collects the ids first and applies the filter afterwards, so that rows are not shown or hidden
// in the middle of the walk.
void GroupRefilter(Group *g) {
    std::vector<u32> ids;
    GroupForEach(g, [](u32 item, const void *arg) { ((std::vector<u32> *)arg)->push_back(FrameGetChildCode(item)); },
                 &ids);
    for (u32 id : ids) GroupApplyFilter(g, id);
    GroupCaption(g);
}

// Returns 1 for a message it handled and 0 for others, which the procedure then passes to the
// default handling.
i32 GroupMessage(Group *g, u32 msgId, void *data, void *out) {
    const u32 list = GroupList(g);
    switch (msgId) {
    case PT_SEARCH_GROUP_MSG_ADD:
    case PT_SEARCH_GROUP_MSG_ADD_FILLING:
        GroupAdd(g, (const UiMsgPartySearchEntry *)data, msgId == PT_SEARCH_GROUP_MSG_ADD);
        return 1;
    case PT_SEARCH_GROUP_MSG_OWN_LISTING: {
        // Sets nothing and clears both request bits. The rows do not look at the search id in it,
        // so one structure serves the whole group.
        const PtSearchRequestBits none{0, 1, 0, PT_SEARCH_REQUESTS_ALL};
        GroupForEach(g, [](u32 item, const void *arg) { FrameSendMessage(item, PT_SEARCH_PARTY_MSG_REQUESTS, const_cast<void *>(arg), nullptr); },
                     &none);
        g->ownId = (u32)(unsigned_ptr)data;
        // A full refresh is needed because the own listing decides a row's colour, its size text,
        // its hard mode text and whether its district is marked as ours.
        GroupForEach(g, [](u32 item, const void *) { FrameSendMessage(item, PT_SEARCH_PARTY_MSG_REFRESH, nullptr, nullptr); },
                     nullptr);
        return 1;
    }
    case PT_SEARCH_GROUP_MSG_OWN_SIZE:
        GroupForEach(g, [](u32 item, const void *) { FrameSendMessage(item, PT_SEARCH_PARTY_MSG_SIZE, nullptr, nullptr); },
                     nullptr);
        return 1;
    case PT_SEARCH_GROUP_MSG_SORT:
        CtlFrameListSetSortHandler(list, SortListings);
        CtlFrameListSort(list);
        return 1;
    case PT_SEARCH_GROUP_MSG_SHOWN_COUNT:
        ASSERTMSG(out, "countUnfiltered");
        *(u32 *)out = g->m_countUnfiltered;
        return 1;
    case PT_SEARCH_GROUP_MSG_REMOVE: {
        const u32 removed = GroupRemove(g, (u32)(unsigned_ptr)data);
        if (out) *(u32 *)out = removed;
        return 1;
    }
    case PT_SEARCH_GROUP_MSG_SELECT_FIRST: {
        // Stays 0 when the filter leaves no row shown; then nothing is selected and the answer is
        // 0. Setting the selection makes the list notify, which the page silences with its quiet
        // flag.
        u32 item = 0, code = 0;
        CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        if (item) CtlFrameListSetSelection(list, code);
        if (out) *(u32 *)out = item ? code : 0;
        return 1;
    }
    case PT_SEARCH_GROUP_MSG_REQUESTS: {
        const PtSearchRequestBits &bits = *(const PtSearchRequestBits *)data;
        const u32 item = CtlFrameListGetItemFrameId(list, bits.searchId);
        if (!item) {
            LogPrintfA(2, "Party search: no row of listing %u for its requests", bits.searchId);
            return 1;
        }
        // The row first updates its bits, then the list is told of the change, and the filter and
        // caption follow. The filter has to run because requests override the language: a hidden
        // listing appears as soon as a request is exchanged with it.
        FrameSendMessage(item, PT_SEARCH_PARTY_MSG_REQUESTS, data, nullptr);
        CtlSendMsg81(list, bits.searchId);
        GroupApplyFilter(g, bits.searchId);
        GroupCaption(g);
        return 1;
    }
    case PT_SEARCH_GROUP_MSG_SELECT: {
        const u32 id = (u32)(unsigned_ptr)data;
        // Selects a row that is held and shown; anything else clears the selection. The page makes
        // use of this by sending 0 to the group that loses the selection.
        if (id && CtlFrameListGetItemFrameId(list, id) && CtlFrameListIsItemShown(list, id))
            CtlFrameListSetSelection(list, id);
        else
            CtlFrameListClearSelection(list);
        return 1;
    }
    case PT_SEARCH_GROUP_MSG_CHANGED_ALL:
        GroupForEach(g, [](u32 item, const void *arg) { FrameSendMessage(item, PT_SEARCH_PARTY_MSG_CHANGED, const_cast<void *>(arg), nullptr); },
                     data);
        return 1;
    case PT_SEARCH_GROUP_MSG_REFILTER: GroupRefilter(g); return 1;
    case PT_SEARCH_GROUP_MSG_CHANGED: {
        // Two words: the search id and the mask of what changed. The answer tells whether this
        // group holds the listing, by which OnListingChanged notices that a listing has changed
        // its category.
        const u32 *change = (const u32 *)data;
        const u32 item = CtlFrameListGetItemFrameId(list, change[0]);
        if (item) {
            FrameSendMessage(item, PT_SEARCH_PARTY_MSG_CHANGED, PtValue(change[1]), nullptr);
            GroupApplyFilter(g, change[0]);
            GroupCaption(g);
        }
        if (out) *(u32 *)out = item ? 1 : 0;
        return 1;
    }
    }
    return 0;
}

// ---- The party page.

enum : u32 { PAGE_HEADER = 0, PAGE_VIEW = 1 };
// State of the party page, owned by its frame. The page keeps one selection across separate lists,
// so it stores the category beside the id in order to clear the old group when the selection
// moves. With no selection the id is 0 and the category is PT_SEARCH_CATEGORY_NONE.
struct PartyList {
    u32 frameId;
    u32 selection;
    u32 category; // of the selection; PT_SEARCH_CATEGORY_NONE when none
    bool quiet;   // selecting: the groups' echoes are not the user's
};

u32 Groups(const PartyList *l) {
    return ViewPage(FrameGetChild(l->frameId, PAGE_VIEW));
}

// Groups are found by item code, which is their category, so the order in which they are displayed
// does not matter here. A category out of range gives 0.
u32 GroupFrame(const PartyList *l, u32 category) {
    return category < PT_SEARCH_CATEGORIES ? CtlFrameListGetItemFrameId(Groups(l), category) : 0;
}

// Hides a group, header included, when the filter leaves it no row to show. It must follow
// whatever may change a group's shown count; the group itself does not tell the page.
void ShowGroupByCount(const PartyList *l, u32 category) {
    const u32 group = GroupFrame(l, category);
    ASSERTMSG(group, "categoryFrame");
    u32 count = 0;
    FrameSendMessage(group, PT_SEARCH_GROUP_MSG_SHOWN_COUNT, nullptr, &count);
    CtlFrameListShowItem(Groups(l), category, count ? 1 : 0);
}

void SendGroups(const PartyList *l, u32 msg, void *data) {
    for (u32 c = 0; c < PT_SEARCH_CATEGORIES; ++c) FrameSendMessage(GroupFrame(l, c), msg, data, nullptr);
}

// The groups have to recount first, as the second step decides their visibility by the new counts.
void Refilter(const PartyList *l) {
    SendGroups(l, PT_SEARCH_GROUP_MSG_REFILTER, nullptr);
    for (u32 c = 0; c < PT_SEARCH_CATEGORIES; ++c) ShowGroupByCount(l, c);
}

// Moves the selection, for example from a listing in category 1 to listing 42 in category 3: group
// 3 selects 42, then group 1 is cleared. Both lists notify the page about it, and without the
// quiet flag the clearing of group 1 would come back as a selection of 0 and overwrite 42. An id
// of 0 just clears.
void Select(PartyList *l, u32 category, u32 searchId) {
    l->quiet = true;
    if (category < PT_SEARCH_CATEGORIES)
        FrameSendMessage(GroupFrame(l, category), PT_SEARCH_GROUP_MSG_SELECT, PtValue(searchId), nullptr);
    if (l->category != category && l->category < PT_SEARCH_CATEGORIES)
        FrameSendMessage(GroupFrame(l, l->category), PT_SEARCH_GROUP_MSG_SELECT, PtValue(0), nullptr);
    l->quiet = false;
    l->selection = searchId;
    l->category = searchId ? category : PT_SEARCH_CATEGORY_NONE;
}

// False means that the message had no entry or an unknown category and nothing was added. Callers
// test this before they read the entry or update the group.
bool AddListing(const PartyList *l, const UiMsgPartySearchEntry *msg, u32 groupMsg) {
    if (!msg || !msg->entry) return false;
    const u32 category = msg->entry->searchType;
    if (category >= PT_SEARCH_CATEGORIES) {
        LogPrintfA(2, "Party search: listing %u has the unknown category %u", msg->entry->searchId, category);
        return false;
    }
    FrameSendMessage(GroupFrame(l, category), groupMsg, const_cast<UiMsgPartySearchEntry *>(msg), nullptr);
    return true;
}

// Removes a listing from the group that holds it; the group's category, or none.
u32 RemoveListing(const PartyList *l, u32 searchId) {
    // Tries the groups in turn instead of reading the category from the entry, because the entry
    // may be gone or may already carry a new category.
    for (u32 c = 0; c < PT_SEARCH_CATEGORIES; ++c) {
        u32 removed = 0;
        FrameSendMessage(GroupFrame(l, c), PT_SEARCH_GROUP_MSG_REMOVE, PtValue(searchId), &removed);
        if (removed) {
            ShowGroupByCount(l, c);
            return c;
        }
    }
    return PT_SEARCH_CATEGORY_NONE;
}

// Builds the page in a fixed order: empty groups, then the listings, then sorting, filtering with
// captions, and at last the first selection, which needs the final order and visibility.
void PartyListCreate(PartyList *l) {
    const u32 id = l->frameId;
    FrameCreate(id, 0, PAGE_HEADER, PtSearchPartyListHeaderProc, nullptr, nullptr);
    CtlViewFrameDesc content{0x4000, CtlFrameListProc, nullptr};
    const u32 view = FrameCreate(id, 0x20000, PAGE_VIEW, UiCtlViewProc, &content, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    const u32 groups = Groups(l);
    // The order array sets just the display order. Each group starts hidden and appears when
    // ShowGroupByCount finds a row to show in it.
    for (u32 category : PT_SEARCH_CATEGORY_ORDER) {
        CtlFrameListAddItem(groups, 0, category, PtSearchPartyCategoryProc, PtValue(category));
        CtlFrameListShowItem(groups, category, 0);
    }
    u32 cursor = 0;
    while (const PartySearchEntry *e = Party().partyCliSearchGetNext(&cursor)) {
        // Lives for one turn of the loop, which is enough because the row copies the id out of it
        // while being created.
        const UiMsgPartySearchEntry msg{e, 0};
        AddListing(l, &msg, PT_SEARCH_GROUP_MSG_ADD_FILLING);
    }
    for (u32 c = 0; c < PT_SEARCH_CATEGORIES; ++c) ShowGroupByCount(l, c);
    SendGroups(l, PT_SEARCH_GROUP_MSG_SORT, nullptr);
    SendGroups(l, PT_SEARCH_GROUP_MSG_REFILTER, nullptr);
    // Goes through the categories by number and takes the first shown row of the first visible
    // group. Quiet is set so that this opening choice is not reported as the user's; the window
    // can ask for it with PT_SEARCH_LIST_MSG_GET_SELECTION.
    for (u32 c = 0; c < PT_SEARCH_CATEGORIES; ++c) {
        if (!CtlFrameListIsItemShown(groups, c)) continue;
        u32 first = 0;
        l->quiet = true;
        FrameSendMessage(GroupFrame(l, c), PT_SEARCH_GROUP_MSG_SELECT_FIRST, nullptr, &first);
        l->quiet = false;
        if (first) {
            l->selection = first;
            l->category = c;
            break;
        }
    }
    // Registered after the fill: what exists already comes from the enumeration above, and later
    // changes come by these messages.
    for (u32 msg : {UI_MSG_PARTY_SEARCH_ADDED, UI_MSG_PARTY_SEARCH_STARTED, UI_MSG_PARTY_SEARCH_ENTRY_REMOVED,
                    UI_MSG_PARTY_SEARCH_ENTRY_CHANGED, UI_MSG_PARTY_SEARCH_REQUEST_RECEIVED,
                    UI_MSG_PARTY_SEARCH_REQUEST_ENDED, UI_MSG_PARTY_SEARCH_REQUEST_SENT})
        FrameRegisterMessage(id, msg);
}

void OnListingChanged(PartyList *l, const UiMsgPartySearchEntry *msg) {
    if (!msg || !msg->entry) return;
    const PartySearchEntry &e = *msg->entry;
    const bool own = e.searchId && e.searchId == OwnId();
    // Set to 1 by the group that has the listing's present category if it holds the row. It stays
    // 0 for a new listing, one that changed its category and one with an unknown category.
    u32 held = 0;
    if (e.searchType < PT_SEARCH_CATEGORIES) {
        const u32 change[2] = {e.searchId, msg->mask};
        FrameSendMessage(GroupFrame(l, e.searchType), PT_SEARCH_GROUP_MSG_CHANGED, (void *)change, &held);
    }
    // A listing not held where it belongs is removed from whichever group has it and added to the
    // right one. Our own listing is also taken out and added anew when mask bit 4 is set, even if
    // it stays in its group.
    if ((own && (msg->mask & 4)) || !held) {
        // Noted before the removal, since taking out the selected row can make its list report a
        // selection of 0, which PartyListNotify stores.
        const bool selected = l->selection == e.searchId;
        RemoveListing(l, e.searchId);
        if (AddListing(l, msg, PT_SEARCH_GROUP_MSG_ADD)) ShowGroupByCount(l, e.searchType);
        if (selected && l->selection != e.searchId) {
            // The listing moved to another group: the selection follows it.
            Select(l, e.searchType, e.searchId);
            FrameNotifyParent(l->frameId, 7, l->selection, 0);
        }
    } else if (e.searchType < PT_SEARCH_CATEGORIES) {
        // The listing stayed in its group, but the change may have altered the filter's answer and
        // with it the number of rows shown.
        ShowGroupByCount(l, e.searchType);
    }
    // A change of our own listing under bit 2 makes the rows of the other parties rewrite their
    // descriptions too; 2 is the same mask bit in PT_SEARCH_PARTY_MSG_CHANGED.
    if (own && (msg->mask & 2)) SendGroups(l, PT_SEARCH_GROUP_MSG_CHANGED_ALL, PtValue(2));
}

// The clear bits are taken away before the set bits are added. A received request adds its bit to
// one already sent and gives both; an ended request clears the two together.
void OnRequests(PartyList *l, u32 searchId, u32 set, u32 clear) {
    const PartySearchEntry *e = Entry(searchId);
    if (!e || e->searchType >= PT_SEARCH_CATEGORIES) {
        LogPrintfA(2, "Party search: requests of an unknown listing %u", searchId);
        return;
    }
    PtSearchRequestBits bits{searchId, 1, set, clear};
    FrameSendMessage(GroupFrame(l, e->searchType), PT_SEARCH_GROUP_MSG_REQUESTS, &bits, nullptr);
    // A request can bring a filtered listing into view, or its end can hide it again, so the group
    // may have to appear or vanish.
    ShowGroupByCount(l, e->searchType);
}

i32 PartyListMessage(PartyList *l, u32 msgId, void *data, void *out) {
    switch (msgId) {
    case PT_SEARCH_LIST_MSG_GET_SELECTION:
        ASSERTMSG(out, "selection");
        *(u32 *)out = l->selection;
        return 1;
    case PT_SEARCH_LIST_MSG_OWN_SIZE: SendGroups(l, PT_SEARCH_GROUP_MSG_OWN_SIZE, data); return 1;
    case PT_SEARCH_LIST_MSG_REFILTER: Refilter(l); return 1;
    case UI_MSG_PARTY_SEARCH_ADDED: {
        const UiMsgPartySearchEntry *msg = (const UiMsgPartySearchEntry *)data;
        // Reading msg->entry is allowed here because AddListing returns true only for a message
        // that has one.
        if (AddListing(l, msg, PT_SEARCH_GROUP_MSG_ADD)) ShowGroupByCount(l, msg->entry->searchType);
        return 1;
    }
    // The rows drop their request bits and learn the new own listing before the filter runs again
    // over each group.
    case UI_MSG_PARTY_SEARCH_STARTED: SendGroups(l, PT_SEARCH_GROUP_MSG_OWN_LISTING, PtValue(OwnId())); Refilter(l); return 1;
    case UI_MSG_PARTY_SEARCH_ENTRY_REMOVED:
        if (data) RemoveListing(l, ((const UiMsgValue *)data)->value);
        return 1;
    case UI_MSG_PARTY_SEARCH_ENTRY_CHANGED: OnListingChanged(l, (const UiMsgPartySearchEntry *)data); return 1;
    case UI_MSG_PARTY_SEARCH_REQUEST_RECEIVED:
        if (data) OnRequests(l, ((const UiMsgValue *)data)->value, PT_SEARCH_REQUEST_IN, 0);
        return 1;
    case UI_MSG_PARTY_SEARCH_REQUEST_ENDED:
        if (data) OnRequests(l, ((const UiMsgValue *)data)->value, 0, PT_SEARCH_REQUESTS_ALL);
        return 1;
    case UI_MSG_PARTY_SEARCH_REQUEST_SENT:
        if (data) OnRequests(l, ((const UiMsgValue *)data)->value, PT_SEARCH_REQUEST_OUT, 0);
        return 1;
    }
    return 0;
}

// Last stage of a click. The row notifies its list, the list selects it, the group turns that into
// 7 with the search id, and this function stores it and reports it to the window. A double click
// travels the same way as 8 from the row and as 6 from the group on.
void PartyListNotify(PartyList *l, const FrameNotifyData &n) {
    if (n.childCode != PAGE_VIEW || l->quiet || n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n.value2) return;
    // The groups' notifications come through their list and the view: the group's code is its category.
    const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
    if (note.code == 6) {
        FrameNotifyParent(l->frameId, 6, 0, 0);
    } else if (note.code == 7) {
        // Goes through Select rather than storing the id directly, so that a click in one group
        // also clears the selection in the group that had it before.
        Select(l, note.itemCode, note.value1);
        FrameNotifyParent(l->frameId, 7, note.value1, 0);
    }
}

// ---- The hero and henchman pages and rows.

enum : u32 { MEMBER_NAME = 0, MEMBER_LABEL = 1, MEMBER_HIGHLIGHT = 2 };
enum : u32 { MEMBERS_VIEW = 0 };

u32 Members(u32 page) {
    return ViewPage(FrameGetChild(page, MEMBERS_VIEW));
}

// The row's user data holds its whole state: bit 0 means in the party, bit 1 selected. A member
// already in the party is greyed and gets its label shown, so a row with value 3 has the selected
// grey and a visible label.
void MemberColors(u32 row) {
    const u32 state = FrameGetUserData(row);
    const bool in = state & 1, selected = state & 2;
    SetTextColor(FrameGetChild(row, MEMBER_NAME),
                 selected ? (in ? COLOR_SELECTED_GREY : COLOR_SELECTED) : (in ? COLOR_GREY : COLOR_TEXT));
    SetTextColor(FrameGetChild(row, MEMBER_LABEL), selected ? COLOR_SELECTED_GREY : COLOR_GREY);
    FrameShow(FrameGetChild(row, MEMBER_LABEL), in ? 1 : 0);
    FrameSendMessage(FrameGetChild(row, MEMBER_HIGHLIGHT), GM_CTL_SELECTION_MSG_SELECTED, PtValue(selected ? 1 : 0),
                     nullptr);
}

// Shared by the hero and henchman rows, which differ just in the function that makes the name. The
// name is encoded once at creation and not updated later. The state fits into the frame's user
// data, so there is nothing to free on destroy.
i32 MemberRowProc(const FrameMsgHdr &hdr, void *data, void *out, const TextCoded *(*nameOf)(u32 id)) {
    const u32 row = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 id = (u32)PtCreateParam(data);
        const u32 highlight = FrameCreate(row, 0, MEMBER_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr);
        FrameSetLayer(highlight, -1);
        FrameCreate(row, 0x80000, MEMBER_NAME, CtlTextProc, (void *)nameOf(id), nullptr);
        FrameCreate(row, 0x80000, MEMBER_LABEL, CtlTextProc, (void *)TextEncodeId(TEXT_IN_PARTY), nullptr);
        for (u32 code : {MEMBER_HIGHLIGHT, MEMBER_NAME, MEMBER_LABEL})
            FrameSetMouseFlags(FrameGetChild(row, code), 0, 0xFFFFFFFF);
        // Has to come before MemberColors, which reads the user data.
        FrameSetUserData(row, 0);
        MemberColors(row);
        return 0;
    }
    case PT_SEARCH_MEMBER_MSG_DESELECT:
    case PT_SEARCH_MEMBER_MSG_SELECT:
        // Replaces bit 1 and keeps bit 0, so selecting a row does not lose its mark as a party
        // member. The case below does the reverse.
        FrameSetUserData(row, (FrameGetUserData(row) & ~2u) | (hdr.msgId == PT_SEARCH_MEMBER_MSG_SELECT ? 2 : 0));
        MemberColors(row);
        return 0;
    case PT_SEARCH_MEMBER_MSG_IN_PARTY:
        FrameSetUserData(row, (FrameGetUserData(row) & ~1u) | (data ? 1 : 0));
        MemberColors(row);
        // The label has just appeared or vanished, which changes the width left for the name, so
        // the row must be laid out again.
        FrameInvalidatePosition(row);
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // Presses with another button or with a modifier held are swallowed here without
        // selecting.
        if (mouse.button != 0 || mouse.modifiers) return 0;
        FrameNotifyParent(row, 7, 0, 0);
        if (mouse.doubleClick) FrameNotifyParent(row, 8, 0, 0);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER:
        FrameSendMessage(FrameGetChild(row, MEMBER_HIGHLIGHT), GM_CTL_SELECTION_MSG_HIGHLIGHT, data, nullptr);
        break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const u32 label = FrameGetChild(row, MEMBER_LABEL), name = FrameGetChild(row, MEMBER_NAME);
        FrameSetPosition(FrameGetChild(row, MEMBER_HIGHLIGHT), {0, 0}, {size.clientWidth, size.clientHeight});
        // The label sits at the right edge with a gap of 4, and the name gets the rest from x = 4.
        // In a row 200 wide with a label of 50, right becomes 146, the label starts at 150 and the
        // name is 142 wide; without the label the name is 196 wide.
        float right = size.clientWidth;
        if (FrameIsShown(label)) {
            const FrameVec2 l = FrameMeasureUnbounded(label);
            right -= l.x + 4;
            FrameSetPosition(label, {right + 4, (size.clientHeight - l.y) / 2}, l);
        }
        const float nh = FrameMeasure(name, {right - 4, 0}).y;
        FrameSetPosition(name, {4, (size.clientHeight - nh) / 2}, {right > 4 ? right - 4 : 0, nh});
        break;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {((const FrameMsgMeasure *)data)->availWidth, ROW_HEIGHT}; return 1;
    }
    return FrameDefProc(hdr, data, out);
}

// The hero must be known to the client, or the assertion stops here. The callers see to it by
// taking the ids from the hero data or from the message that announces it.
const TextCoded *HeroName(u32 hero) {
    const CharHeroData *data = PtSearchHeroData(hero);
    ASSERTMSG(data, "charHeroData");
    return PtHeroText(*data);
}

// A name the client cannot supply becomes an empty text, so the row is still created with
// profession and level.
const TextCoded *HenchmanName(u32 agent) {
    const wchar *name = PtChar().charCliAgentGetName(agent);
    return TextEncode(TEXT_MEMBER, {TextParamCoded(10, GmEncodeAgentProfessionLevel(agent, true)),
                                    TextParamCoded(11, name ? name : u"")});
}

// Does nothing when the id has no row, so party messages about members not listed on this page
// need no test beforehand.
void MarkRow(u32 list, u32 id, bool in) {
    if (const u32 row = CtlFrameListGetItemFrameId(list, id))
        FrameSendMessage(row, PT_SEARCH_MEMBER_MSG_IN_PARTY, PtValue(in ? 1 : 0), nullptr);
}

void MarkAll(u32 list, bool in) {
    u32 item = 0, code = 0;
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
        FrameSendMessage(item, PT_SEARCH_MEMBER_MSG_IN_PARTY, PtValue(in ? 1 : 0), nullptr);
        // The code is copied because the same variable receives the next one while the list still
        // needs the old one.
        const u32 current = code;
        item = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, current, &item, &code);
    }
}

// Clears the marks first and then sets those of the active heroes, so the result does not depend
// on what was marked before. The client lists active heroes by agent, while the rows are keyed by
// hero, hence the translation.
void MarkHeroes(u32 list) {
    MarkAll(list, false);
    TArray<u32> agents;
    PtChar().charCliHeroEnum(&agents);
    for (u32 i = 0; i < agents.Count(); ++i) {
        const u32 hero = PtChar().charCliHeroGetByAgent(agents[i]);
        if (!CtlFrameListGetItemFrameId(list, hero)) {
            LogPrintfA(2, "Party search: the active hero %u has no row", hero);
            continue;
        }
        MarkRow(list, hero, true);
    }
}

void MarkHenchmen(u32 list) {
    MarkAll(list, false);
    // The henchmen of party 0 are read by index until the client returns null.
    for (u32 i = 0; const PartyHenchman *h = Party().partyCliGetHenchman(0, i); ++i) MarkRow(list, h->agentId, true);
}

// Ignores an id of 0 and one that already has a row, so an announcement that arrives twice does
// not give two rows.
void AddRow(u32 list, u32 id, FrameProc proc) {
    if (!id || CtlFrameListGetItemFrameId(list, id)) return;
    CtlFrameListAddItem(list, 0, id, proc, PtValue(id));
}

// The list inside the view handles the selection itself, so these pages need no state of their own
// like PartyList.
void MembersCreate(u32 page) {
    CtlViewFrameDesc content{0x1c000, CtlFrameListSelectableProc, nullptr};
    const u32 view = FrameCreate(page, 0x20000, MEMBERS_VIEW, UiCtlViewProc, &content, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 0);
}

void HeroesFill(u32 page) {
    const u32 list = Members(page);
    // Rows come out by primary profession, and within one profession in the client's order: heroes
    // with professions 3, 1 and 3 are added as 1, 3, 3. The cursor restarts at 0 for each pass.
    for (u32 profession = PROFESSIONS_FIRST; profession <= PROFESSIONS_LAST; ++profession) {
        u32 cursor = 0;
        while (const CharHeroData *h = PtChar().charCliHeroDataEnum(&cursor))
            if (h->profPrimary == profession) AddRow(list, h->hero, PtSearchHeroProc);
    }
    MarkHeroes(list);
}

void HenchmenFill(u32 page) {
    const u32 list = Members(page);
    // The enumeration takes the previous id and gives the next; 0 both starts and ends it.
    for (u32 agent = PtChar().charCliKnownIdEnum(0); agent; agent = PtChar().charCliKnownIdEnum(agent))
        AddRow(list, agent, PtSearchHenchmanProc);
    MarkHenchmen(list);
}

// Procedure of the hero page and the henchman page. The flag chooses how the page is filled, which
// messages it registers for and how it treats them; selection, notifications and layout are the
// same for both.
i32 MembersProc(const FrameMsgHdr &hdr, void *data, void *out, bool heroes) {
    const u32 page = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        MembersCreate(page);
        if (heroes) {
            HeroesFill(page);
            for (u32 msg : {UI_MSG_HERO_ACTIVATED, UI_MSG_HERO_DEACTIVATED, UI_MSG_HERO_DATA_ADDED,
                            UI_MSG_PARTY_CLIENT_STARTED})
                FrameRegisterMessage(page, msg);
        } else {
            HenchmenFill(page);
            for (u32 msg : {UI_MSG_HENCHMAN_LIST_CHANGED, UI_MSG_AGENT_KNOWN_REMOVED, UI_MSG_PARTY_MEMBER_ADDED,
                            UI_MSG_PARTY_MEMBER_REMOVED, UI_MSG_PARTY_MEMBER_CHANGED, UI_MSG_PARTY_CLIENT_STARTED})
                FrameRegisterMessage(page, msg);
        }
        return 0;
    case PT_SEARCH_LIST_MSG_GET_SELECTION: {
        ASSERTMSG(out, "selection");
        u32 code = 0;
        *(u32 *)out = CtlFrameListGetSelection(Members(page), &code) ? code : 0;
        return 0;
    }
    case PT_SEARCH_LIST_MSG_OWN_SIZE: return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode != MEMBERS_VIEW) return 0;
        // The row's 8 for a double click becomes the window's 6. A lost selection is reported as 7
        // with 0 and a new one as 7 with the id.
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2 && ((const CtlFrameListItemNote *)n.value2)->code == 8)
            FrameNotifyParent(page, 6, 0, 0);
        else if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED)
            FrameNotifyParent(page, 7, 0, 0);
        else if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
            FrameNotifyParent(page, 7, n.value1, 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(page, MEMBERS_VIEW), {0, 0}, {size.clientWidth, size.clientHeight});
        break;
    }
    }
    if (hdr.msgId >= PT_UI_MSG_FIRST) {
        const u32 list = Members(page);
        // The simple messages begin with the id they concern, so their first word is read here in
        // advance. The party member messages have another layout and are cast to their own types
        // below.
        const u32 value = data ? *(const u32 *)data : 0;
        if (heroes) {
            switch (hdr.msgId) {
            case UI_MSG_HERO_ACTIVATED: MarkRow(list, value, true); break;
            case UI_MSG_HERO_DEACTIVATED: MarkRow(list, value, false); break;
            case UI_MSG_HERO_DATA_ADDED:
                AddRow(list, value, PtSearchHeroProc);
                // A new row starts unmarked, so the marks are worked out again in case the hero is
                // already active.
                MarkHeroes(list);
                break;
            case UI_MSG_PARTY_CLIENT_STARTED: MarkHeroes(list); break;
            }
        } else {
            switch (hdr.msgId) {
            case UI_MSG_HENCHMAN_LIST_CHANGED: AddRow(list, value, PtSearchHenchmanProc); break;
            case UI_MSG_AGENT_KNOWN_REMOVED:
                if (!CtlFrameListGetItemFrameId(list, value)) {
                    LogPrintfA(2, "Party search: henchman %u has no row to remove", value);
                    break;
                }
                CtlSendMsg72Value(list, value);
                break;
            case UI_MSG_PARTY_MEMBER_ADDED:
                if (PtMessageParty(data) == 0 && ((const UiMsgPartyHenchman *)data)->henchman)
                    MarkRow(list, ((const UiMsgPartyHenchman *)data)->henchman->agentId, true);
                break;
            case UI_MSG_PARTY_MEMBER_REMOVED:
                if (PtMessageParty(data) == 0) MarkRow(list, ((const UiMsgPartyValue *)data)->value, false);
                break;
            case UI_MSG_PARTY_MEMBER_CHANGED:
                if (PtMessageParty(data) == 0) MarkAll(list, false);
                break;
            case UI_MSG_PARTY_CLIENT_STARTED: MarkHenchmen(list); break;
            }
        }
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

} // namespace

// ---- Shared helpers.

u32 PtSearchCategoryText(u32 category) {
    // An unknown category gets the same fallback text that PtHeroText uses for a hero without a
    // name.
    return category < PT_SEARCH_CATEGORIES ? s_categoryTexts[category] : 100298;
}

// The category must be a valid one: any other gives the end marker and trips the assertion.
u32 PtSearchCategoryPref(u32 category) {
    const u32 pref = category < PT_SEARCH_CATEGORIES ? s_categoryPrefs[category] : PREF_FLAGS_END;
    ASSERTMSG(pref != PREF_FLAGS_END, "prefFlag != PREF_FLAGS");
    return pref;
}

// Copies up to the first zero or to the limit, whichever comes first, so the source may fill its
// field without a terminator. The array reference in the signature makes the compiler demand a
// buffer with room for the zero added at the end. PtSearchCopyName works likewise.
void PtSearchCopyDescription(const PartySearchEntry &entry, wchar (&text)[PT_SEARCH_DESCRIPTION_CHARS + 1]) {
    u32 i = 0;
    for (; i < PT_SEARCH_DESCRIPTION_CHARS && entry.message[i]; ++i) text[i] = entry.message[i];
    text[i] = 0;
}

void PtSearchCopyName(const PartySearchEntry &entry, wchar (&name)[PARTY_SEARCH_NAME_CHARS + 1]) {
    u32 i = 0;
    for (; i < PARTY_SEARCH_NAME_CHARS && entry.name[i]; ++i) name[i] = entry.name[i];
    name[i] = 0;
}

// A listing is hidden when the territory uses the language filter, no request has been exchanged
// with it, the user has not asked for all languages and its district language differs from ours.
// If one of these fails it is shown, so a pending request does not disappear from the list.
bool PtSearchIsFiltered(const PartySearchEntry &entry) {
    return GcGetTerritory() == TERRITORY_LANGUAGES && !RequestBitsOf(entry.searchId) &&
           !PrefGetFlag(PT_SEARCH_PREF_ALL_LANGUAGES) &&
           entry.districtLanguage != PtMission().missionCliGetDistrictLanguage();
}

// A maximum of exactly 1 rules a map out, as does type 4. Other values pass, 0 included.
bool PtSearchMapAllowsParties(const PtMap &map) {
    return map.type != 4 && map.partyMax != 1 && map.playerMax != 1;
}

// Searches the hero data from the start on each call and returns null for an unknown hero. The
// result points to the client's own data.
const CharHeroData *PtSearchHeroData(u32 hero) {
    u32 cursor = 0;
    while (const CharHeroData *h = PtChar().charCliHeroDataEnum(&cursor))
        if (h->hero == hero) return h;
    return nullptr;
}

const TextCoded *PtHeroText(const CharHeroData &data) {
    const TextCoded *professions = GmEncodeProfessionLevel(data.profPrimary, data.profSecondary, (i32)data.level);
    // A name in the hero's data comes first; otherwise the constant table supplies one. The two go
    // into different parameters, because the first is plain text and the second coded text.
    if (data.name[0]) return TextEncode(TEXT_MEMBER, {TextParamCoded(10, professions), TextParamText(8, data.name)});
    // The range test must come before the lookup, which is made with the hero number itself.
    const ConstHeroClientData *row = data.hero < HEROES ? ConstHeroGet(data.hero) : nullptr;
    return TextEncode(TEXT_MEMBER, {TextParamCoded(10, professions),
                                    TextParamCoded(11, TextEncodeId(row ? row->nameText : 100298))});
}

bool PtSearchHeroInParty(u32 hero) {
    TArray<u32> agents;
    PtChar().charCliHeroEnum(&agents);
    for (u32 i = 0; i < agents.Count(); ++i)
        if (PtChar().charCliHeroGetByAgent(agents[i]) == hero) return true;
    return false;
}

// ---- The procedures.

i32 PtSearchPartyListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The slot holds the page's state. It is still null when messages arrive before creation and
    // null again after destroy, which the default case below tests for.
    PartyList *l = hdr.param ? (PartyList *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        l = new PartyList{hdr.frameId, 0, PT_SEARCH_CATEGORY_NONE, false};
        *hdr.param = l;
        PartyListCreate(l);
        return 0;
    case FRAME_MSG_DESTROY:
        delete l;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_NOTIFY: PartyListNotify(l, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const u32 header = FrameGetChild(hdr.frameId, PAGE_HEADER);
        const float hh = FrameMeasure(header, {size.clientWidth, 0}).y;
        // With y pointing up, the header's place at the top is the height minus its own; the view
        // fills the rest from 0.
        FrameSetPosition(header, {0, size.clientHeight - hh}, {size.clientWidth, hh});
        FrameSetPosition(FrameGetChild(hdr.frameId, PAGE_VIEW), {0, 0},
                         {size.clientWidth, size.clientHeight > hh ? size.clientHeight - hh : 0});
        break;
    }
    default:
        if (l && PartyListMessage(l, hdr.msgId, data, out)) return 0;
        break;
    }
    return FrameDefProc(hdr, data, out);
}

i32 PtSearchPartyListHeaderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 header = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameSetTextStyle(header, 3);
        FrameCreate(header, 0, 0, UiCtlBorderProc, nullptr, nullptr);
        // The border takes child code 0, so the four headings use codes 1 to 4 and the consecutive
        // texts 47766 to 47769, in the order of the row columns.
        const u32 styles[4] = {0x82000, 0x84000, 0x84000, 0x82000};
        for (u32 i = 0; i < 4; ++i) {
            const u32 text = FrameCreate(header, styles[i], i + 1, CtlTextProc, (void *)TextEncodeId(47766 + i), nullptr);
            FrameSetTextStyle(text, 3);
        }
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(header, 0), {0, 0}, {size.clientWidth, size.clientHeight});
        float x = COLUMN_INSET;
        // The same widths and gap as in PartyLayout, which keeps the headings above their columns.
        const float widths[] = {COLUMN_LEADER, COLUMN_SIZE, COLUMN_DISTRICT, 0};
        for (u32 i = 0; i < 4; ++i) {
            const float w = widths[i] ? widths[i] : (size.clientWidth > x ? size.clientWidth - x : 0);
            const u32 text = FrameGetChild(header, i + 1);
            const float h = FrameMeasure(text, {w, 0}).y;
            FrameSetPosition(text, {x, (size.clientHeight - h) / 2}, {w, h});
            x += w + COLUMN_GAP;
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, FrameGetTextHeight(header) + 6};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 PtSearchPartyCategoryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Group *g = hdr.param ? (Group *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The category arrives as the value itself and not as a pointer to it, matching the
        // PtValue in PartyListCreate.
        const u32 category = (u32)PtCreateParam(data);
        g = new Group{hdr.frameId, OwnId(), 0, 0, category};
        *hdr.param = g;
        const u32 header = FrameCreate(hdr.frameId, 0x300, GROUP_HEADER, UiCtlGroupHeaderProc,
                                       (void *)TextEncodeId(PtSearchCategoryText(category)), nullptr);
        const u32 list = FrameCreate(hdr.frameId, 0x4200, GROUP_LIST, CtlFrameListSelectableProc, nullptr, nullptr);
        FrameSetMouseFlags(list, 0, 0xFFFFFFFF);
        // The preference records "collapsed", hence the negation; a group whose flag was not set
        // starts open.
        const bool open = !PrefGetFlag(PtSearchCategoryPref(category));
        FrameSendMessage(header, UI_GROUP_HEADER_MSG_SET_OPEN, PtValue(open ? 1 : 0), nullptr);
        FrameShow(list, open ? 1 : 0);
        GroupCaption(g);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete g;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == GROUP_HEADER && n.notifyId == 6) {
            // The header reports its new state, nonzero for open, and the flag is stored inverted
            // to match its meaning at creation.
            PrefSetFlag(PtSearchCategoryPref(g->category), n.value1 ? 0 : 1);
            FrameShow(GroupList(g), n.value1 ? 1 : 0);
            // Opening or closing changes the height that this group measures, so the layout has to
            // be done again.
            FrameInvalidatePosition(hdr.frameId);
        } else if (n.childCode == GROUP_LIST) {
            // Translates the list's notifications for the page: a row's 8 becomes 6, a lost
            // selection 7 with 0, a new one 7 with the search id.
            if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2 &&
                ((const CtlFrameListItemNote *)n.value2)->code == 8)
                FrameNotifyParent(hdr.frameId, 6, 0, 0);
            else if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED)
                FrameNotifyParent(hdr.frameId, 7, 0, 0);
            else if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
                FrameNotifyParent(hdr.frameId, 7, n.value1, 0);
        }
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const u32 header = FrameGetChild(hdr.frameId, GROUP_HEADER), list = GroupList(g);
        const float hh = FrameMeasure(header, {size.clientWidth, 0}).y;
        FrameSetPosition(header, {0, size.clientHeight - hh}, {size.clientWidth, hh});
        if (FrameIsShown(list)) {
            const float lh = size.clientHeight > hh ? size.clientHeight - hh : 0;
            FrameSetPosition(list, {0, 0}, {size.clientWidth, lh});
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        const u32 list = GroupList(g);
        float h = FrameMeasure(FrameGetChild(hdr.frameId, GROUP_HEADER), {m.availWidth, 0}).y;
        // A collapsed group is as high as its header. An open one adds the height of its list, the
        // same two parts that FRAME_MSG_SIZE places.
        if (FrameIsShown(list)) h += FrameMeasure(list, {m.availWidth, 0}).y;
        *m.size = {m.availWidth, h};
        return 1;
    }
    default:
        // Lets through just the range of control messages between FRAME_MSG_EX and the game's
        // interface messages, and only while the group's state exists.
        if (g && hdr.msgId >= FRAME_MSG_EX && hdr.msgId < PT_UI_MSG_FIRST && GroupMessage(g, hdr.msgId, data, out)) return 0;
        break;
    }
    return FrameDefProc(hdr, data, out);
}

i32 PtSearchPartyProc(const FrameMsgHdr &hdr, void *data, void *out) {
    ListedParty *p = hdr.param ? (ListedParty *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // Makes the shared images once for the class, before a row refers to them; the test avoids
        // making a second list over an existing one.
        if (!s_imageList)
            s_imageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, {32, 16}, {128, 16},
                                                      UiArtFile(ART_REQUEST_ICONS), 3);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_imageList);
        // Cleared so that registering the class again makes a new list instead of using the closed
        // one.
        s_imageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        p = new ListedParty{hdr.frameId, 0, 0, 0};
        *hdr.param = p;
        PartyCreate(p, data);
        return 0;
    case FRAME_MSG_DESTROY:
        delete p;
        *hdr.param = nullptr;
        return 0;
    case PT_SEARCH_PARTY_MSG_DESELECT:
    case PT_SEARCH_PARTY_MSG_SELECT:
        // The state is stored even when the entry is gone; just the colouring is skipped then.
        p->state = hdr.msgId == PT_SEARCH_PARTY_MSG_SELECT ? 1 : 0;
        if (const PartySearchEntry *e = PartyEntry(p)) PartyColors(p, *e);
        return 0;
    case PT_SEARCH_PARTY_MSG_SIZE:
        if (const PartySearchEntry *e = PartyEntry(p)) PartySizeText(p, *e);
        return 0;
    case PT_SEARCH_PARTY_MSG_REFRESH: PartyRefresh(p, true); return 0;
    case PT_SEARCH_PARTY_MSG_REQUESTS: {
        const PtSearchRequestBits &bits = *(const PtSearchRequestBits *)data;
        // Clearing comes before setting, so a bit named in both ends up set. If the result equals
        // the old bits, the row returns without redrawing or setting its tooltip again.
        const u32 requests = (p->requests & ~bits.clear) | bits.set;
        if (requests == p->requests) return 0;
        p->requests = requests;
        PartyRequestIcon(p);
        if (const PartySearchEntry *e = PartyEntry(p)) PartyStatus(p, *e);
        // The tooltip works out its own request bits when it is created, so it is set anew after
        // they change.
        PartySetTip(p);
        return 0;
    }
    case PT_SEARCH_PARTY_MSG_CHANGED: {
        const u32 mask = (u32)(unsigned_ptr)data;
        const PartySearchEntry *e = PartyEntry(p);
        if (!e) return 0;
        // A mask of 0 asks for the whole row, though without setting the tooltip again. Otherwise
        // bit 0 stands for the sizes and bit 1 for the description, and both may be set.
        if (mask == 0) PartyRefresh(p, false);
        if (mask & 1) PartySizeText(p, *e);
        if (mask & 2) PartyDescription(p, *e);
        return 0;
    }
    case UI_MSG_CUSTOMIZE_CHANGED:
        FrameSendMessage(PartyChild(p, PARTY_DESCRIPTION), CTLTEXTML_MSG_REFILTER, nullptr, nullptr);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == PARTY_DESCRIPTION && n.notifyId == 8 && n.value2) {
            TArray<wchar> *text = (TArray<wchar> *)n.value2;
            // The filter works in place on the buffer that came with the notification, at the
            // user's filter level. An empty text is skipped.
            if (text->Count()) g_uiChatSeam.Get()->chatFilterApply(text->Ptr(), PrefGetChatFilterLevel());
        }
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        if (IsTip(p)) break;
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0 || mouse.modifiers) return 0;
        // Selection comes first, so when a double click goes on to ask for the default action, the
        // window already knows the row it applies to.
        FrameNotifyParent(hdr.frameId, 7, 0, 0);
        if (mouse.doubleClick) FrameNotifyParent(hdr.frameId, 8, 0, 0);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER:
        if (!IsTip(p))
            FrameSendMessage(PartyChild(p, PARTY_HIGHLIGHT), GM_CTL_SELECTION_MSG_HIGHLIGHT, data, nullptr);
        break;
    case FRAME_MSG_MOVED:
        if (!IsTip(p)) {
            const FrameRect rect = FrameGetViewRect(hdr.frameId);
            const FrameRect screen = FrameGetViewRect(0);
            // Compares the centre of the row with the centre of the screen and picks the tooltip's
            // placement by the half it is in. A row from 900 to 1300 on a screen 1920 wide has its
            // centre at 1100, beyond 960, and takes the first placement.
            if ((rect.x0 + rect.x1) / 2 > (screen.x0 + screen.x1) / 2)
                FrameSetTipPlacement(hdr.frameId, 3, 12, {0, 0});
            else
                FrameSetTipPlacement(hdr.frameId, 5, 10, {0, 0});
        }
        break;
    case FRAME_MSG_SIZE: PartyLayout(p, *(const FrameMsgSize *)data); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        if (!IsTip(p)) {
            *m.size = {m.availWidth, ROW_HEIGHT};
            return 1;
        }
        // A tooltip takes the width it is offered but at most 400. The texts are measured at that
        // width, since wrapping decides their height.
        const float w = m.availWidth < 400 ? m.availWidth : 400;
        float h = 0;
        for (u32 code : {PARTY_LEADER, PARTY_STATUS, PARTY_SIZE, PARTY_DISTRICT, PARTY_DESCRIPTION}) {
            const u32 child = PartyChild(p, code);
            if (child && FrameIsShown(child)) h += FrameMeasure(child, {w, 0}).y;
        }
        *m.size = {w, h};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 PtSearchHeroListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return MembersProc(hdr, data, out, true);
}

i32 PtSearchHenchmanListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return MembersProc(hdr, data, out, false);
}

i32 PtSearchHeroProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return MemberRowProc(hdr, data, out, HeroName);
}

i32 PtSearchHenchmanProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return MemberRowProc(hdr, data, out, HenchmanName);
}
