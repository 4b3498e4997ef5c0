/*
 * Shows a short introduction made of one card per team. GmMatchShow picks and sorts the teams and
 * creates one ring frame; GmMatchProc copies their tokens, creates a card for each and places the
 * cards on a circle. From then on each card runs itself: one timer fades it in, a second fades it
 * out and destroys it. The ring listens for its cards going away and removes itself with the last
 * one, so nothing outside has to end the show.
 */
#include "game/ui/game/hud/gmmatch.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/constcolor.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/msnteam.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr u32 NAME_STYLES = 256, TERRITORY_STYLES = 0x80100, RANK_STYLES = 256, FIGURE_STYLES = 0xF100;
constexpr i32 NAME_TEXT_STYLE = 8, TERRITORY_TEXT_STYLE = 7, RANK_TEXT_STYLE = 0;
constexpr u32 TEXT_RANK = 531, TEXT_RANK_TYPE16 = 61746, TEXT_RANKED = 4, TEXT_UNRANKED = 537;
constexpr u32 DEFAULT_RATING = 1000;
constexpr f32 TEXT_X = 100, TEXT_GAP = 4, FIGURE_SIZE = 96;
constexpr i32 FIGURE_OFFSET = -129;
constexpr u32 TIMER_SHOW = 0, TIMER_HIDE = 1;
constexpr f32 FADE_IN = 1, SHOW_SECONDS = 10, FADE_OUT = 0.5f;
constexpr u32 FADE_DESTROY = 1;

// State of the ring frame, allocated on create and deleted on destroy. step is the angle in
// radians between neighbouring cards. A token's index in tokens sets both its place on the circle
// and its start delay.
struct Match {
    u32 frameId;
    f32 step, radius;
    TArray<u32> tokens; // card order
};

struct Card {
    u32 frameId;
    u32 party;
};

// Reads the object that a frame keeps behind hdr.param. It asserts on null, so use it only for
// messages that come between the create and destroy handlers.
template <class T> T *Of(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (T *)*hdr.param;
}

bool ShowsMatch(u32 mapType) {
    return mapType == 3 || mapType == 12 || mapType == 16;
}

// Sort key for the card order: the rank itself, with 0 (no rank or no party) turned into the
// largest value. Ranks 5, 0, 2 therefore sort as 2, 5, 0, with the unranked team last.
u32 RankKey(u32 token) {
    const MissionCliProcs &mission = *g_missionCliSeam.Get();
    const u32 party = mission.missionCliTeamGetParty(token, 0);
    const u32 rank = party ? mission.missionCliPartyGetRank(party) : 0;
    return rank ? rank : 0xFFFFFFFF;
}

u32 MakeText(u32 card, u32 code, u32 styles, i32 textStyle, const TextCoded *text) {
    const u32 id = FrameCreate(card, styles, code, CtlTextProc, (void *)text, nullptr);
    FrameSetTextStyle(id, textStyle);
    FrameSetMouseFlags(id, 0, (u32)-1);
    return id;
}

// Builds the figure and sets it up by messages. If the seam offers no doll procedure, a plain
// frame takes its place and the same messages go to FrameDefProc, so the card's layout stays the
// same.
void MakeFigure(u32 card, u32 party) {
    const MissionCliProcs &mission = *g_missionCliSeam.Get();
    FrameProc doll = g_uiGameViewSeam.Get()->gmDollProc;
    const u32 figure = FrameCreate(card, FIGURE_STYLES, GM_MATCH_CARD_CHILD_FIGURE,
                                   doll ? doll : FrameDefProc, nullptr, nullptr);
    FrameSetMouseFlags(figure, 0, (u32)-1);
    FrameSetPosition(figure, {0, 0}, {FIGURE_SIZE, FIGURE_SIZE});
    const u32 color = mission.missionCliPartyGetColor(party);
    const u32 argb = color ? ConstColorGetTeamArgb(color) : 0; // a party without a team colour: none
    GmDollMsgBackground background{};
    std::memcpy(background.color, &argb, sizeof(argb));
    background.jump = 1;
    FrameSendMessage(figure, DOLL_MSG_HIDE, (void *)(unsigned_ptr)(i64)FIGURE_OFFSET, nullptr);
    FrameSendMessage(figure, DOLL_MSG_BACKGROUND, &background, nullptr);
    const MissionTeamTabard *tabard = mission.missionCliPartyGetTabard(party);
    FrameSendMessage(figure, DOLL_MSG_TABARD, tabard ? (void *)tabard->words : nullptr, nullptr);
    FrameSendMessage(figure, DOLL_MSG_TEAM_COLOR, (void *)(unsigned_ptr)color, nullptr);
    const GmDollMsgPreset preset{1, 1};
    FrameSendMessage(figure, DOLL_MSG_PRESET, (void *)&preset, nullptr);
    // The figure starts at 0 like the card itself; the card's tick handler then keeps the two in
    // step.
    const f32 opacity = 0;
    FrameSendMessage(figure, DOLL_MSG_OPACITY, (void *)&opacity, nullptr);
}

// The card's child code is its team token, which is how the party is found here. delay points at a
// local of the ring's create loop, so it must be read now and not kept.
void OnCardCreate(const FrameMsgHdr &hdr, const f32 *delay) {
    ASSERTMSG(delay, "data.createParam");
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    const MissionCliProcs &mission = *g_missionCliSeam.Get();
    const u32 frameId = hdr.frameId;
    const u32 party = mission.missionCliTeamGetParty(FrameGetChildCode(frameId), 0);
    *hdr.param = new Card{frameId, party};
    FrameSetMouseFlags(frameId, 0, (u32)-1);
    FrameSetOpacity(frameId, 0);
    const u32 rank = mission.missionCliPartyGetRank(party);
    const u32 rating = mission.missionCliPartyGetRating(party);
    // Two texts are built, one inside the other: standing holds the ranked or unranked part and is
    // passed as a coded parameter of line. Rank 12 with rating 0 gives the ranked text with 12,
    // then the rating 1000, as a zero rating is replaced by DEFAULT_RATING.
    TArray<TextCoded> standing, line;
    if (rank)
        TextEncodeInto(&standing, TEXT_RANKED, TextParamList{TextParamNumber(1, rank)});
    else
        TextEncodeIdInto(&standing, TEXT_UNRANKED);
    TextEncodeInto(&line, mission.missionCliGetMapType() == 16 ? TEXT_RANK_TYPE16 : TEXT_RANK,
                   TextParamList{TextParamCoded(10, standing.Ptr()),
                                 TextParamNumber(1, rating ? rating : DEFAULT_RATING)});
    MakeText(frameId, GM_MATCH_CARD_CHILD_NAME, NAME_STYLES, NAME_TEXT_STYLE,
             mission.missionCliPartyGetName(party));
    MakeText(frameId, GM_MATCH_CARD_CHILD_TERRITORY, TERRITORY_STYLES, TERRITORY_TEXT_STYLE,
             TextEncodeId(UiTerritoryGetNameId((i32)mission.missionCliPartyGetTerritory(party))));
    MakeText(frameId, GM_MATCH_CARD_CHILD_RANK, RANK_STYLES, RANK_TEXT_STYLE, line.Ptr());
    MakeFigure(frameId, party);
    FrameRegisterMessage(frameId, FRAME_MSG_TICK);
    FrameTimerSet(frameId, TIMER_SHOW, std::max(0.0f, *delay));
}

// Stacks the texts from the card's full height downwards in y: name, then territory, then rank.
// With heights 40, 16 and 16 the y values are 96 - 40 = 56, 56 - 20 = 36 and 36 - 20 = 16. The
// width is 300 - 96 - 4 = 200, so the column ends at 300, the card's edge.
void CardSize(u32 frameId) {
    const f32 width = GM_MATCH_CARD_WIDTH - FIGURE_SIZE - TEXT_GAP;
    const u32 name = FrameGetChild(frameId, GM_MATCH_CARD_CHILD_NAME);
    FrameVec2 nameSize = FrameMeasure(name, {width, GM_MATCH_CARD_HEIGHT});
    // A long name gets at most two lines' height, which leaves room for the two texts placed after
    // it.
    nameSize.y = std::min(nameSize.y, 2 * FrameTextStyleGetHeight(NAME_TEXT_STYLE));
    f32 y = GM_MATCH_CARD_HEIGHT - nameSize.y;
    FrameSetPosition(name, {TEXT_X, y}, {width, nameSize.y});
    for (u32 code : {GM_MATCH_CARD_CHILD_TERRITORY, GM_MATCH_CARD_CHILD_RANK}) {
        const u32 text = FrameGetChild(frameId, code);
        const FrameVec2 size = FrameMeasure(text, {width, GM_MATCH_CARD_HEIGHT});
        y -= TEXT_GAP + size.y;
        FrameSetPosition(text, {TEXT_X, y}, {width, size.y});
    }
    FrameSetPosition(FrameGetChild(frameId, GM_MATCH_CARD_CHILD_FIGURE), {0, 0}, {FIGURE_SIZE, FIGURE_SIZE});
}

// Card i sits at angle i * step, and half the card's size is taken off so that its centre lies on
// the circle. With four teams (radius 200) card 0 is at (w/2, h/2 + 200) and card 1 at (w/2 + 200,
// h/2). A card already gone is skipped but its index still counts, so the others keep their
// places.
void RingSize(const Match *m, f32 w, f32 h) {
    for (u32 i = 0; i < m->tokens.Count(); ++i) {
        const u32 card = FrameGetChild(m->frameId, m->tokens[i]);
        if (!card) continue;
        const f32 x = w / 2 + m->radius * std::sin((f32)i * m->step);
        const f32 y = h / 2 + m->radius * std::cos((f32)i * m->step);
        FrameSetPosition(card, {x - GM_MATCH_CARD_WIDTH / 2, y - GM_MATCH_CARD_HEIGHT / 2},
                         {GM_MATCH_CARD_WIDTH, GM_MATCH_CARD_HEIGHT});
    }
}

u32 ChildCount(u32 frameId) {
    u32 count = 0;
    for (u32 child = FrameGetRelative(frameId, 1, 0); child; child = FrameGetRelative(frameId, 5, child))
        ++count;
    return count;
}

} // namespace

f32 GmMatchRadius(u32 teamCount) {
    return teamCount <= 2 ? 100.0f : teamCount <= 4 ? 200.0f : 240.0f;
}

void GmMatchShow(u32 viewFrameId) {
    const MissionCliProcs &mission = *g_missionCliSeam.Get();
    if (mission.missionCliGetMap() != MISSION_MAP_GAME || !ShowsMatch(mission.missionCliGetMapType())) return;
    TArray<u32> teams;
    mission.missionCliTeamListTokens(&teams);
    // Teams without a party have no card.
    TArray<u32> tokens;
    for (u32 i = 0; i < teams.Count(); ++i) {
        if (mission.missionCliTeamGetParty(teams[i], 0))
            tokens.Add(teams[i]);
        else
            LogPrintfA(2, "Match introduction: team %u has no party; it gets no card", teams[i]);
    }
    // One team alone needs no introduction. This also keeps the count that GmMatchProc divides by
    // above zero.
    if (tokens.Count() <= 1) return;
    // The sort is stable, so teams with equal ranks, and all unranked ones, stay in the order of
    // the team list.
    std::stable_sort(tokens.Ptr(), tokens.Term(), [](u32 a, u32 b) { return RankKey(a) < RankKey(b); });
    if (const u32 old = FrameGetChild(viewFrameId, GM_MATCH_CODE)) FrameDestroy(old);
    // tokens is a local passed by address; GmMatchProc takes its own copy while handling the
    // create message.
    FrameCreate(viewFrameId, GM_MATCH_STYLES, GM_MATCH_CODE, GmMatchProc, &tokens, nullptr);
}

i32 GmMatchProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const TArray<u32> *tokens = *(const TArray<u32> *const *)data;
        ASSERTMSG(tokens, "data.createParam");
        ASSERTMSG(tokens->Count(), "teamCount");
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        const u32 count = tokens->Count();
        Match *m = new Match{hdr.frameId, 2 * 3.14159265f / (f32)count, GmMatchRadius(count), *tokens};
        *hdr.param = m;
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        for (u32 i = 0; i < count; ++i) {
            // Two cards appear together after 2 seconds. From three teams on they follow one
            // another by 0.2 seconds: 2.0, 2.2, 2.4 and so on.
            const f32 delay = GM_MATCH_FIRST_DELAY + (count >= 3 ? GM_MATCH_STAGGER * (f32)i : 0);
            FrameCreate(hdr.frameId, GM_MATCH_CARD_STYLES, m->tokens[i], GmMatchTeamProc, (void *)&delay,
                        nullptr);
        }
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Of<Match>(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // The leaving card is still counted as a child here, so a count of 1 means it is the last.
        // The ring then goes by a fade of zero length that destroys it. The FrameIsDestroying test
        // keeps this from starting while the ring itself is being torn down.
        if (note.notifyId == FRAME_NOTIFY_DESTROYING && !FrameIsDestroying(hdr.frameId) &&
            ChildCount(hdr.frameId) == 1)
            FrameFadeOpacity(hdr.frameId, FrameGetOpacity(hdr.frameId), 0, 0, FADE_DESTROY);
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        RingSize(Of<Match>(hdr), size.clientWidth, size.clientHeight);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmMatchTeamProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlTipProc; return 0;
    case FRAME_MSG_CREATE: OnCardCreate(hdr, *(const f32 *const *)data); return 0;
    case FRAME_MSG_DESTROY:
        delete Of<Card>(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_TIMER:
        switch (((const FrameMsgTimer *)data)->code) {
        case TIMER_SHOW:
            FrameFadeOpacity(hdr.frameId, 0, 1, FADE_IN, 0);
            // The ten seconds run from the start of the fade-in, not its end. A card with delay 2
            // is fully visible at 3, starts to fade at 12 and is destroyed at 12.5.
            FrameTimerSet(hdr.frameId, TIMER_HIDE, SHOW_SECONDS);
            break;
        case TIMER_HIDE: FrameFadeOpacity(hdr.frameId, 1, 0, FADE_OUT, FADE_DESTROY); break;
        }
        return 0;
    // The doll takes its opacity by message, so the card's current value is passed on each tick;
    // without this the figure would stay at the 0 set in MakeFigure.
    case FRAME_MSG_TICK: {
        const f32 opacity = FrameGetOpacity(hdr.frameId);
        FrameSendMessage(FrameGetChild(hdr.frameId, GM_MATCH_CARD_CHILD_FIGURE), DOLL_MSG_OPACITY,
                         (void *)&opacity, nullptr);
        return 0;
    }
    case FRAME_MSG_SIZE: CardSize(hdr.frameId); return 0;
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure *)data)->size = {GM_MATCH_CARD_WIDTH, GM_MATCH_CARD_HEIGHT};
        return 1;
    }
    return FrameDefProc(hdr, data, out);
}
