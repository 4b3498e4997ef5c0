// The tournament page's party list: the parties of one instance in up to two collapsible categories by how
// far the tournament has come, listed as the pairs that meet (each pair on one band) or in arrival order,
// under a header naming the columns sequence, name, score, record and state.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"
#include "game/const/constmissioncli.h"
#include "game/mission/cli/mscliapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/panels/atn.h"
#include "game/ui/uiart.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr u32 NO_TEXT = 100298;
constexpr u32 TEXT_EMPTY_REGISTRATION = 61758, TEXT_EMPTY = 61759, TEXT_ACTIVE = 73507,
              TEXT_ALL_RUNNING = 73509, TEXT_ALL = 73508, TEXT_NAME_TAG = 2654, TEXT_NAME = 8,
              TEXT_NUMBERED = 61757, TEXT_UNNUMBERED = 64873, TEXT_SEQUENCE = 4, TEXT_NO_SEQUENCE = 63455,
              TEXT_RECORD = 59857, TEXT_SCORE = 59855;
constexpr u32 COLOR_TEXT = 0xFFF0F0F0, COLOR_GREY = 0xFFA0A0A0;
constexpr u32 ART_BAND = 294240;
// When both parties of a pair have this state, AtnCollectRows splits the pair and lists them
// singly.
constexpr u32 PARTY_STATE_DONE = 5;
// ROW_HEIGHT is both the measured height of a row and the distance the band reaches down in
// RowPaint; the two must stay equal for the band to cover the opponent's row.
constexpr float ROW_HEIGHT = 32, INSET = 4, GAP = 2, SEQUENCE_WIDTH = 40, STATE_WIDTH = 100,
                RECORD_WIDTH = 80, SCORE_WIDTH = 80;

const MissionCliProcs &Mission() {
    return *g_missionCliSeam.Get();
}
void *Value(unsigned_ptr value) {
    return (void *)value;
}

const MissionCliTournMatch *Party(u32 tournId, u32 instance, u32 index) {
    return Mission().missionCliTournamentGetMatch(tournId, instance, index);
}

// Counts by asking for one index after another until the first null, so parties are expected at
// consecutive indices from 0.
u32 PartyCount(u32 tournId, u32 instance) {
    u32 n = 0;
    while (Party(tournId, instance, n)) ++n;
    return n;
}

// ---- The list

struct PartyList {
    u32 frameId;
    u32 instance;
    // Taken from the record at each rebuild; it chooses the categories and the text shown when
    // there are no parties.
    u32 viewState;
    // 0 lists the pairs and any other value the plain order. It is read when the list is rebuilt.
    u32 sortMode;
    u32 tournId;
};

u32 View(const PartyList *l) {
    return FrameGetChild(l->frameId, ATN_PARTIES_VIEW);
}
// The page inside the view is the frame list that holds the categories, one item for each, with
// the category number as its code.
u32 Categories(const PartyList *l) {
    return CtlViewGetPage(View(l));
}

struct AddContext {
    PartyList *list;
};

// The callback handed to AtnCollectRows. A category frame is made when its first row arrives, so a
// category without rows never shows a header.
void AddRow(void *user, const AtnPartyRow &row) {
    const PartyList *l = ((AddContext *)user)->list;
    const u32 categories = Categories(l);
    u32 category = CtlFrameListGetItemFrameId(categories, row.category);
    if (!category) {
        category = CtlFrameListAddItem(categories, 0, row.category, AtnPartyCategoryProc, nullptr);
        const u32 setup[2] = {row.category, row.viewState};
        // Setup comes before the first row: it stores the category number that the collapse
        // handling needs and decides whether the rows are visible.
        FrameSendMessage(category, ATN_CATEGORY_MSG_SETUP, const_cast<u32 *>(setup), nullptr);
    }
    // The row description lives only as long as the collector's call. That is enough, since the
    // row frame copies its texts and its slot while this message is handled.
    FrameSendMessage(category, ATN_CATEGORY_MSG_ADD, const_cast<AtnPartyRow *>(&row), nullptr);
}

// Throws away the rows and builds them again from the current record and sort mode. With no
// tournament set it stops after emptying the list. Otherwise either the view or the empty text
// ends up shown.
void Rebuild(PartyList *l) {
    CtlSendMsg70(Categories(l));
    if (!l->tournId) return;
    const u32 count = PartyCount(l->tournId, l->instance);
    const MissionCliTournament *r = Mission().missionCliTournamentGet(l->tournId);
    if (!r) {
        // The tournament page notices a tournament gone and leaves; the list shows nothing meanwhile.
        LogPrintfA(2, "AtnPartyList: tournament %u is gone", l->tournId);
        FrameShow(View(l), 0);
        FrameShow(FrameGetChild(l->frameId, ATN_PARTIES_EMPTY), 1);
        return;
    }
    l->viewState = AtnGetViewState(*r);
    // During registration the rows show nothing but names, so there are no columns for the header
    // to name.
    CtlViewShowHeader(View(l), count && l->viewState != ATN_VIEW_REGISTRATION ? 1 : 0);
    AddContext ctx{l};
    if (count) {
        // Category 0 has no header and holds everyone, 1 the active parties and 2 all of them.
        // Registration passes 1 as the sort mode to force the plain order, whatever the user
        // chose.
        switch (l->viewState) {
        case ATN_VIEW_REGISTRATION:
            AtnCollectRows(l->tournId, l->instance, 0, l->viewState, 1, AddRow, &ctx);
            break;
        case ATN_VIEW_NOT_STARTED:
            AtnCollectRows(l->tournId, l->instance, 1, l->viewState, l->sortMode, AddRow, &ctx);
            break;
        case ATN_VIEW_RUNNING:
            AtnCollectRows(l->tournId, l->instance, 1, l->viewState, l->sortMode, AddRow, &ctx);
            // While rounds are played the full list follows the active one, so an active party
            // appears in both. Only the active category follows the chosen sort mode; the full one
            // stays in plain order.
            AtnCollectRows(l->tournId, l->instance, 2, l->viewState, 1, AddRow, &ctx);
            break;
        case ATN_VIEW_FINISHED:
            AtnCollectRows(l->tournId, l->instance, 2, l->viewState, l->sortMode, AddRow, &ctx);
            break;
        }
    }
    FrameShow(View(l), count ? 1 : 0);
    const u32 empty = FrameGetChild(l->frameId, ATN_PARTIES_EMPTY);
    FrameShow(empty, count ? 0 : 1);
    // The empty text depends on the view state, so it is set anew at each rebuild.
    FrameSendMessage(
        empty, CTLTEXT_MSG_SET_CODED_TEXT,
        (void *)TextEncodeId(l->viewState != ATN_VIEW_REGISTRATION ? TEXT_EMPTY : TEXT_EMPTY_REGISTRATION),
        nullptr);
    FrameInvalidatePosition(View(l));
}

void Set(PartyList *l, const u32 *set) {
    l->tournId = set[0];
    l->instance = set[1];
    // The old rows belong to another instance and go at once. The new ones come only with the
    // rebuild message.
    CtlSendMsg70(Categories(l));
    // A tournament the table lacks (a battle's id the server never listed) leaves the header as it was.
    if (const MissionCliTournament *r = Mission().missionCliTournamentGet(l->tournId))
        FrameSendMessage(CtlViewGetHeader(View(l)), ATN_HEADER_MSG_TYPE, Value(r->type), nullptr);
    else
        LogPrintfA(2, "AtnPartyList: tournament %u is not in the table", l->tournId);
}

// ---- Columns shared by the header and the rows: from the left the sequence, from the right state, record
// and score, the name filling the rest; hidden columns take no room.
void PlaceColumns(u32 frame, const u32 codes[5], float width, float height, float insetX, float insetY) {
    const u32 sequence = FrameGetChild(frame, codes[0]), name = FrameGetChild(frame, codes[1]);
    const u32 score = FrameGetChild(frame, codes[2]), record = FrameGetChild(frame, codes[3]);
    const u32 state = FrameGetChild(frame, codes[4]);
    const float h = std::max(0.0f, height - 2 * insetY);
    float left = insetX, right = width - insetX;
    // A column counts only if it exists and is shown. Hidden ones also give up their gap, so in
    // registration the name takes the full width.
    auto shown = [](u32 f) { return f && FrameIsShown(f); };
    if (shown(sequence)) {
        FrameSetPosition(sequence, {left, insetY}, {SEQUENCE_WIDTH, h});
        left += SEQUENCE_WIDTH + GAP;
    }
    const struct {
        u32 frame;
        float width;
    } fromRight[3] = {{state, STATE_WIDTH}, {record, RECORD_WIDTH}, {score, SCORE_WIDTH}};
    for (const auto &c : fromRight) {
        if (!shown(c.frame)) continue;
        FrameSetPosition(c.frame, {right - c.width, insetY}, {c.width, h});
        right -= c.width + GAP;
    }
    // Placed last, as its width is what the others leave; a narrow frame gives zero and never a
    // negative width.
    if (name) FrameSetPosition(name, {left, insetY}, {std::max(0.0f, right - left), h});
}

// ---- A row

const u32 s_rowColumns[5] = {ATN_ROW_SEQUENCE, ATN_ROW_NAME, ATN_ROW_SCORE, ATN_ROW_RECORD, ATN_ROW_STATE};

// Maps a party's state to its text id. State 0, state 11 and anything above 13 fall through to
// NO_TEXT.
u32 StateText(u32 state) {
    switch (state) {
    case 1: return 61760;
    case 2: return 61761;
    case 3: return 61762;
    case 4: return 61763;
    case 5: return 63121;
    case 6: return 63126;
    case 7: return 61764;
    case 8: return 61765;
    case 9: return 63123;
    case 10: return 63122;
    case 12: return 63125;
    case 13: return 63247;
    }
    return NO_TEXT;
}

void RowFill(u32 row, const AtnPartyRow &r) {
    // The slot is all that the row keeps of its description. Painting and insets read it later,
    // when the description no longer exists.
    FrameSetUserData(row, r.slot);
    const MissionCliTournMatch &party = *r.party;
    // One character more than the limits, which leaves room for the terminator.
    wchar name[MISSION_TOURNAMENT_NAME_CHARS + 1], tag[MISSION_TOURNAMENT_TAG_CHARS + 1];
    StrCopy(name, party.name, MISSION_TOURNAMENT_NAME_CHARS + 1);
    StrCopy(tag, party.tag, MISSION_TOURNAMENT_TAG_CHARS + 1);
    const TextCoded *text = tag[0]
                                ? TextEncode(TEXT_NAME_TAG, {TextParamText(7, name), TextParamText(8, tag)})
                                : TextEncode(TEXT_NAME, {TextParamText(7, name)});
    // The name, with its tag if it has one, is wrapped as a parameter of a second text. A number
    // of 0 means none: the wrapped text is then used without a number, and in registration the
    // plain name stays.
    if (party.number)
        text = TextEncode(TEXT_NUMBERED, {TextParamCoded(10, text), TextParamNumber(1, party.number)});
    else if (r.viewState != ATN_VIEW_REGISTRATION)
        text = TextEncode(TEXT_UNNUMBERED, {TextParamCoded(10, text)});
    CtlTextSetCodedText(FrameGetChild(row, ATN_ROW_NAME), text);
    // In a running tournament the full list is grey, which sets it apart from the active parties
    // above it, who appear there again.
    const u32 color = r.viewState == ATN_VIEW_RUNNING && r.category == 2 ? COLOR_GREY : COLOR_TEXT;
    // Both loops walk the child codes in order. They need the name before the sequence, and
    // sequence through state in one run; the second loop leaves the name out because it stays
    // visible in every state.
    for (u32 code = ATN_ROW_NAME; code <= ATN_ROW_STATE; ++code)
        FrameSendMessage(FrameGetChild(row, code), CTLTEXT_MSG_SET_COLOR, const_cast<u32 *>(&color), nullptr);
    const bool columns = r.viewState != ATN_VIEW_REGISTRATION;
    for (u32 code = ATN_ROW_SEQUENCE; code <= ATN_ROW_STATE; ++code)
        FrameShow(FrameGetChild(row, code), columns ? 1 : 0);
    if (columns) {
        CtlTextSetCodedText(FrameGetChild(row, ATN_ROW_SEQUENCE),
                            party.sequence ? TextEncode(TEXT_SEQUENCE, {TextParamNumber(1, party.sequence)})
                                           : TextEncodeId(TEXT_NO_SEQUENCE));
        // Score values 1-6: the second set for the active category, the first otherwise.
        const bool second = r.category == 1;
        // The last two values are taken in swapped order: v[4] comes from m15 or m9 and v[5] from
        // m14 or m8. An added field has to keep both sets in the same order.
        const u32 v[6] = {second ? party.m10 : party.m4, second ? party.m11 : party.m5,
                          second ? party.m12 : party.m6, second ? party.m13 : party.m7,
                          second ? party.m15 : party.m9, second ? party.m14 : party.m8};
        // The first and fourth values are shown as one sum. With m10 to m13 at 3, 1, 0 and 2, an
        // active row gets the numbers 5, 1 and 0.
        CtlTextSetCodedText(FrameGetChild(row, ATN_ROW_RECORD),
                            TextEncode(TEXT_RECORD, {TextParamNumber(1, v[0] + v[3]),
                                                     TextParamNumber(2, v[1]), TextParamNumber(3, v[2])}));
        // At least three digits; a value past 999 prints whole.
        char digits[16];
        // A value of 7 becomes 007. The largest u32 has ten digits, so sixteen characters hold any
        // value with its terminator.
        std::snprintf(digits, sizeof(digits), "%03u", v[4]);
        wchar score[16];
        u32 i = 0;
        // The digits are plain ASCII, so widening them one by one gives the wide text that the
        // parameter takes.
        for (; digits[i]; ++i) score[i] = (wchar)digits[i];
        score[i] = 0;
        CtlTextSetCodedText(FrameGetChild(row, ATN_ROW_SCORE),
                            TextEncode(TEXT_SCORE, {TextParamNumber(1, v[5]), TextParamText(7, score)}));
        CtlTextSetCodedText(FrameGetChild(row, ATN_ROW_STATE), TextEncodeId(StateText(party.state)));
    }
    // Showing or hiding columns changes where the name goes, so the row needs a new layout as well
    // as a repaint.
    FrameInvalidatePosition(row);
    FrameInvalidate(row);
}

void RowPaint(u32 row, const FramePaintData &paint) {
    const u32 slot = FrameGetUserData(row);
    // Only the upper row of a pair paints, and it paints for both. Slots 1 and 3 are the lower
    // rows, and a party standing alone has no band.
    if (slot != 0 && slot != 2) return;
    const float w = paint.width, h = paint.height;
    // The band runs from the row's top down across the opponent's row below it.
    if (paint.layers & 1)
        AtnAddSolidQuad(row, {INSET, -ROW_HEIGHT, w - INSET, h}, slot == 0 ? 0x40FFFFFFu : 0x20FFFFFFu, 0);
    if (paint.layers & 4)
        FrameAddArt(row, {0, -ROW_HEIGHT, 48, h - 3}, UiArtFile(ART_BAND), {64, 64}, {16, 0}, {48, 64}, 0, 0,
                    2, nullptr);
}

// ---- A category

u32 Rows(u32 category) {
    return FrameGetChild(category, ATN_CATEGORY_ROWS);
}
u32 Header(u32 category) {
    return FrameGetChild(category, ATN_CATEGORY_HEADER);
}

// Names the flag that remembers a collapsed category. PREF_FLAGS, one past the valid flags, means
// that the category has none.
u32 CategoryPref(u32 category) {
    if (category == 1) return ATN_PREF_ACTIVE_COLLAPSED;
    if (category == 2) return ATN_PREF_ALL_COLLAPSED;
    return PREF_FLAGS;
}

void CategorySetup(u32 frame, u32 category, u32 viewState) {
    // Kept so that a later click on the header can find the preference of this category.
    FrameSetUserData(frame, category);
    const u32 header = Header(frame), rows = Rows(frame);
    // Category 0 cannot be collapsed: it has no header to click and its rows are always shown.
    if (category == 0) {
        FrameShow(header, 0);
        FrameShow(rows, 1);
        FrameInvalidatePosition(frame);
        return;
    }
    FrameShow(header, 1);
    FrameSendMessage(header, UI_GROUP_HEADER_MSG_SET_CAPTION,
                     (void *)AtnGetCategoryCaption(viewState, category), nullptr);
    const u32 pref = CategoryPref(category);
    // The flag stores collapsed, the opposite of open. Reading it here keeps a category closed
    // across rebuilds, although its frame is made anew each time. A category without a flag starts
    // open.
    const bool open = pref < PREF_FLAGS ? !PrefGetFlag(pref) : true;
    FrameSendMessage(header, UI_GROUP_HEADER_MSG_SET_OPEN, Value(open ? 1 : 0), nullptr);
    FrameShow(rows, open ? 1 : 0);
    FrameInvalidatePosition(frame);
}

// One walk serves both measuring and placing, so the two cannot disagree. It stacks from the top:
// with height 200, a header of 20 and rows of 64, the header goes to y 180 and the rows to 116,
// and 84 is returned. The height is ignored when place is false.
float CategoryStack(u32 frame, float width, bool place, float height) {
    const u32 header = Header(frame), rows = Rows(frame);
    float used = 0;
    if (FrameIsShown(header)) {
        const float hh = FrameMeasure(header, {width, 0}).y;
        if (place) FrameSetPosition(header, {0, height - hh}, {width, hh});
        used += hh;
    }
    // Collapsed rows are hidden and add nothing, which shrinks the category to its header.
    if (FrameIsShown(rows)) {
        const float rh = FrameMeasure(rows, {width, 0}).y;
        if (place) FrameSetPosition(rows, {0, height - used - rh}, {width, rh});
        used += rh;
    }
    return used;
}

// ---- The header

const u32 s_headerColumns[5] = {1, 2, 3, 4, 5};

// Child 2 is the name column. Type 1 has its own caption and tip; any other type restores the pair
// the header was created with.
void HeaderSetType(u32 header, u32 type) {
    const u32 name = FrameGetChild(header, 2);
    CtlTextSetCodedText(name, TextEncodeId(type == 1 ? 59849 : 59850));
    const TextCoded *tip = TextEncodeId(type == 1 ? 61749 : 61750);
    FrameSetTip(name, 0, UiTipTextProc, tip, StrBytes(tip));
    FrameSetTipPlacement(name, 10, 3, {0, 0});
}

} // namespace

// Builds a texture and a material for each call and adds the quad to the frame. If either cannot
// be made, nothing is drawn.
void AtnAddSolidQuad(u32 frameId, const FrameRect &rect, u32 argb, u32 layer) {
    // A small texture of the one colour stretched over the rectangle (the frame system draws outlines only).
    constexpr u32 SIDE = 4;
    const ImgDims dims = {SIDE, SIDE};
    void **image = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    u32 *pixels = (u32 *)image[0];
    for (u32 i = 0; i < SIDE * SIDE; ++i) pixels[i] = argb;
    HGrTexture texture = GrTextureCreate(image, GR_FORMAT_ARGB8888, dims, 1, 0x30);
    // The pixels are freed before the texture is tested, so a failed creation leaves nothing
    // allocated.
    GrImageFree(image);
    if (!texture) return;
    // Blended by its alpha, drawn filled.
    const u32 op = 7, texFlags = 0x312;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 992, 0);
    // Each handle is closed once the next object has been made from it, before that result is
    // tested, so no path leaves one open.
    HandleClose(texture);
    if (!material) return;
    FrameAddTexture(frameId, rect, material, {1, 1}, {0, 0}, layer, nullptr);
    HandleClose(material);
}

const TextCoded *AtnGetCategoryCaption(u32 viewState, u32 category) {
    switch (category) {
    case 1: return TextEncodeId(TEXT_ACTIVE);
    // While rounds are played the full list stands below the active one and takes a different
    // caption from the one it has when it is the only category.
    case 2: return TextEncodeId(viewState == ATN_VIEW_RUNNING ? TEXT_ALL_RUNNING : TEXT_ALL);
    }
    return TextEncodeId(NO_TEXT);
}

// Calls add once for each row, in display order, and touches no frames itself. In pair order, if
// parties 0 and 2 name each other, 1 and 3 do too and 4 has no opponent, the rows come as 0, 2, 1,
// 3, 4 with the slots 0, 1, 2, 3 and alone.
void AtnCollectRows(u32 tournId, u32 instance, u32 category, u32 viewState, u32 sortMode,
                    void (*add)(void *user, const AtnPartyRow &row), void *user) {
    if (sortMode != 0) {
        for (u32 i = 0;; ++i) {
            const MissionCliTournMatch *p = Party(tournId, instance, i);
            if (!p) break;
            if (category == 1 && !p->active) continue;
            add(user, {category, viewState, ATN_SLOT_ALONE, p});
        }
        return;
    }
    const u32 count = PartyCount(tournId, instance);
    // done marks parties already listed as half of a pair, so the opponent is not listed again
    // when its own index comes up. alone collects the rest for the second pass.
    std::vector<bool> done(count), alone(count);
    u32 slot = 0;
    for (u32 i = 0; i < count; ++i) {
        const MissionCliTournMatch *p = Party(tournId, instance, i);
        // The active test applies to the party that leads to the pair. Its opponent is listed with
        // it even when not active itself, so a pair is never torn apart.
        if ((category == 1 && !p->active) || done[i]) continue;
        const i32 o = p->opponent;
        // A negative opponent means none. An index beyond the count is treated the same way, which
        // also keeps the lookups in done within range.
        const MissionCliTournMatch *q = o >= 0 && (u32)o < count ? Party(tournId, instance, (u32)o) : nullptr;
        // A party naming itself, one whose opponent does not name it back, and a pair both done stand alone.
        if (!q || (u32)o == i || q->opponent != (i32)i ||
            (p->state == PARTY_STATE_DONE && q->state == PARTY_STATE_DONE) || done[(u32)o]) {
            alone[i] = true;
            continue;
        }
        // The two rows are added directly one after the other, because the band painted by the
        // first covers whatever row comes next.
        add(user, {category, viewState, slot, p});
        add(user, {category, viewState, slot + 1, q});
        done[i] = done[(u32)o] = true;
        // The upper slot alternates between 0 and 2, which gives the bands their alternating
        // strength.
        slot = slot == 0 ? 2 : 0;
    }
    // Parties without a pair follow after all the pairs, in their stored order.
    for (u32 i = 0; i < count; ++i) {
        if (!alone[i]) continue;
        const MissionCliTournMatch *p = Party(tournId, instance, i);
        ASSERTMSG(p, "party");
        add(user, {category, viewState, ATN_SLOT_ALONE, p});
    }
}

i32 AtnPartyListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    PartyList *l = hdr.param ? (PartyList *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // Sort mode 2 is neither stored mode but counts as the plain order, since only 0 means
        // pairs. It holds until the page sends a mode.
        l = new PartyList{hdr.frameId, 0, ATN_VIEW_NONE, 2, 0};
        *hdr.param = l;
        CtlViewFrameDesc page{0x300, CtlFrameListProc, nullptr};
        const u32 view = FrameCreate(hdr.frameId, 0x20000, ATN_PARTIES_VIEW, UiCtlViewProc, &page, nullptr);
        FrameSubclass(view, UiCtlHighlightProc, 0);
        CtlViewCreateHeader(view, 0, AtnPartyListHeaderProc, nullptr);
        CtlViewFrameDesc text{0x300, CtlTextProc, (void *)TextEncodeId(TEXT_EMPTY_REGISTRATION)};
        // A second view for the empty text. Rebuild shows one of the two views and hides the
        // other.
        const u32 empty = FrameCreate(hdr.frameId, 0x20000, ATN_PARTIES_EMPTY, UiCtlViewProc, &text, nullptr);
        FrameSubclass(empty, UiCtlHighlightProc, 0);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete l;
        *hdr.param = nullptr;
        return 0;
    case ATN_PARTIES_MSG_REBUILD: Rebuild(l); return 0;
    case ATN_PARTIES_MSG_SET: Set(l, (const u32 *)data); return 0;
    // Stored without rebuilding; the sender has to follow with the rebuild message for the order
    // to change on screen.
    case ATN_PARTIES_MSG_SORT: l->sortMode = (u32)(unsigned_ptr)data; return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Both views cover the whole area, which works because Rebuild leaves only one of them
        // visible.
        FrameSetPosition(View(l), {0, 0}, {size.clientWidth, size.clientHeight});
        FrameSetPosition(FrameGetChild(hdr.frameId, ATN_PARTIES_EMPTY), {0, 0},
                         {size.clientWidth, size.clientHeight});
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 AtnPartyListHeaderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameSetTextStyle(frame, 3);
        struct Column {
            u32 code, style, caption, tip;
        };
        // The codes 1 to 5 must match s_headerColumns, which places these children, and code 2
        // must stay the name, which HeaderSetType rewrites.
        static const Column s_columns[] = {{1, 0x84000, 59851, 61752},
                                           {2, 0x82000, 59850, 61750},
                                           {3, 0x84000, 59853, 61751},
                                           {4, 0x84000, 59852, 61753},
                                           {5, 0x84000, 61754, 61755}};
        for (const Column &c : s_columns) {
            const u32 text =
                FrameCreate(frame, c.style, c.code, CtlTextProc, (void *)TextEncodeId(c.caption), nullptr);
            const TextCoded *tip = TextEncodeId(c.tip);
            FrameSetTip(text, 0, UiTipTextProc, tip, StrBytes(tip));
            FrameSetTipPlacement(text, 10, 3, {0, 0});
        }
        // The border has code 0, outside the column codes, and lies one layer below so that it
        // does not cover the captions.
        FrameSetLayer(FrameCreate(frame, 0, 0, UiCtlBorderProc, nullptr, nullptr), -1);
        return 0;
    }
    case ATN_HEADER_MSG_TYPE: HeaderSetType(frame, (u32)(unsigned_ptr)data); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, FrameGetTextHeight(frame) + 6};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(frame, 0), {0, 0}, {size.clientWidth, size.clientHeight});
        PlaceColumns(frame, s_headerColumns, size.clientWidth, size.clientHeight, INSET, 0);
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 AtnPartyCategoryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // A placeholder until setup arrives: category 3 has no preference flag, so CategoryPref
        // returns PREF_FLAGS for it.
        FrameSetUserData(frame, 3);
        FrameSetMouseFlags(frame, 0, ~0u);
        FrameCreate(frame, 0x300, ATN_CATEGORY_HEADER, UiCtlGroupHeaderProc, nullptr, nullptr);
        const u32 rows = FrameCreate(frame, 0x4200, ATN_CATEGORY_ROWS, CtlFrameListProc, nullptr, nullptr);
        FrameSetMouseFlags(rows, 0, ~0u);
        return 0;
    }
    case ATN_CATEGORY_MSG_SETUP: {
        const u32 *setup = (const u32 *)data;
        CategorySetup(frame, setup[0], setup[1]);
        return 0;
    }
    case ATN_CATEGORY_MSG_ADD: {
        const AtnPartyRow *row = (const AtnPartyRow *)data;
        const u32 rows = Rows(frame);
        u32 last = 0, lastCode = 0;
        CtlFrameListGetItem(rows, CTL_FRAMELIST_LAST, 0, &last, &lastCode);
        // The code follows the last row's, or is 0 in an empty list: after the codes 0, 1 and 2
        // comes 3. Rows thus keep the order in which they arrive, which the bands over pairs rely
        // on.
        const u32 code = last ? lastCode + 1 : 0;
        const u32 item = CtlFrameListAddItem(rows, 0, code, AtnPartyItemProc, const_cast<AtnPartyRow *>(row));
        FrameSendMessage(item, ATN_ROW_MSG_FILL, const_cast<AtnPartyRow *>(row), nullptr);
        // Another row makes the category taller, so its place in the list has to be worked out
        // again.
        FrameInvalidatePosition(frame);
        return 0;
    }
    // Empties the rows only; the header and the stored category number stay.
    case ATN_CATEGORY_MSG_CLEAR: CtlSendMsg70(Rows(frame)); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode != ATN_CATEGORY_HEADER || n.notifyId != 6) return 0;
        const u32 pref = CategoryPref(FrameGetUserData(frame));
        // Only a header click gets this far, and the one category without a flag that setup is
        // given has its header hidden.
        ASSERTMSG(pref < PREF_FLAGS, "prefFlag != PREF_FLAGS");
        // value1 says whether the header is now open, while the flag stores collapsed, so it is
        // inverted just as CategorySetup inverts it on reading.
        PrefSetFlag(pref, n.value1 ? 0 : 1);
        FrameShow(Rows(frame), n.value1 ? 1 : 0);
        FrameInvalidatePosition(frame);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        CategoryStack(frame, size.clientWidth, true, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, CategoryStack(frame, m.availWidth, false, 0)};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 AtnPartyItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // Until the fill message stores the real slot, 5 matches none of the slots 0 to 3, so the
        // row has neither band nor insets.
        FrameSetUserData(frame, 5);
        FrameSetMouseFlags(frame, 0, ~0u);
        // Created apart from the loop because its style differs from the other columns'.
        FrameCreate(frame, 0xa0000, ATN_ROW_NAME, CtlTextProc, nullptr, nullptr);
        for (u32 code = ATN_ROW_SEQUENCE; code <= ATN_ROW_STATE; ++code)
            FrameCreate(frame, 0xa4000, code, CtlTextProc, nullptr, nullptr);
        return 0;
    case ATN_ROW_MSG_FILL:
        if (data) RowFill(frame, *(const AtnPartyRow *)data);
        return 0;
    case FRAME_MSG_PAINT: RowPaint(frame, *(const FramePaintData *)data); break;
    case FRAME_MSG_GET_INSETS: {
        const u32 slot = FrameGetUserData(frame);
        FrameInsets insets{0, 0, 0, 0};
        // Paired rows start further right than those standing alone.
        if (slot <= 3) insets.x0 = 11;
        // The upper row gives up 4 at its top and the lower row 4 at its bottom, which draws the
        // two names together inside their common band.
        if (slot == 0 || slot == 2) insets.y1 = 4;
        if (slot == 1 || slot == 3) insets.y0 = 4;
        *(FrameInsets *)out = insets;
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, ROW_HEIGHT};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        PlaceColumns(frame, s_rowColumns, size.clientWidth, size.clientHeight, INSET, INSET);
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}
