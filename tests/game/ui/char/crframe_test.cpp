// Character creation's frame on the frame core: the pages and buttons of each state, the state bar's jump,
// the creation request with the slot order, the created notice and the play result, a refusal and its
// resend; the appearance pickers' arrow keys and the slot order insertion as tables.
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frint.h"
#include "game/char/chardata.h"
#include "game/char/charmsg.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/constpref.h"
#include "game/const/tool/constitemcolor.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/item/cli/itcliint.h"
#include "game/mission/cli/mscliseam.h"
#include "game/net/cli/gcint.h"
#include "game/pref/prapi.h"
#include "game/ui/char/chapi.h"
#include "game/ui/char/crint.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uigame.h"
#include "game/ui/uiicon.h"
#include "game/ui/uimsg.h"
#include "game/ui/uipregame.h"
#include "game/ui/uiseam.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace crframe_test {

// ---- Tables of the pure rules

struct KeyCase {
    u32 key, current, count;
    bool moves;
    u32 result;
};

TEST(CharCreatePickKey, ArrowsWrapInRowsOfFourFilledFromTheBottom) {
    const KeyCase cases[] = {
        {31, 1, 6, true, 5},   // down from the second row wraps to the top row: 1 - 4 + 8
        {31, 2, 6, true, 2},   // 2 - 4 + 8 = 6 is out, so back by 4
        {28, 5, 6, true, 1},   // up past the count: the column of the bottom row
        {28, 1, 6, true, 5},   // up within the count
        {29, 0, 6, true, 5},   // left from the first wraps to the last
        {30, 5, 6, true, 0},   // right from the last wraps to the first
        {30, 2, 6, true, 3},   //
        {31, 0, 4, true, 0},   // one full row: down stays in its column
        {31, 3, 16, true, 15}, // four rows
        {30, 40, 6, true, 0},  // a current choice past the count is taken as the last
        {29, 3, 99, true, 2},  // counts above 16 are clamped
        {28, 15, 99, true, 3}, //
        {30, 0, 0, false, 0},  // an empty picker takes no key
        {27, 0, 6, false, 0},  // not an arrow
    };
    for (const KeyCase &c : cases) {
        u32 result = 77;
        EXPECT_EQ(CharCreatePickKey(c.key, c.current, c.count, &result), c.moves)
            << c.key << " from " << c.current << " of " << c.count;
        if (c.moves) EXPECT_EQ(result, c.result) << c.key << " from " << c.current << " of " << c.count;
    }
}

struct OrderCase {
    std::vector<u8> old;
    u32 characters, position;
    i32 slot;
    std::vector<u8> expected;
};

TEST(CharCreateSlotOrder, TheNewCharacterGoesAtItsNamePlace) {
    const OrderCase cases[] = {
        {{}, 0, 0, 3, {4}},                 // no characters: the single byte
        {{2, 1}, 2, 0, 2, {3, 2, 1}},       // sorts first
        {{2, 1}, 2, 2, 2, {2, 1, 3}},       // sorts last
        {{2, 1, 4}, 3, 1, 2, {2, 3, 1, 4}}, // in the middle
        {{2}, 3, 2, 0, {2, 1}},             // a short stored order: only the bytes present
        {{2, 1, 5, 6}, 2, 1, 2, {2, 3, 1}}, // bytes past the characters are left out
        {{2, 1}, 2, 1, -1, {2}},            // no creation slot: cut after the new place
        {{2, 1}, 2, 1, 254, {2}},           // a slot with no byte: the same
        {{2, 1}, 2, 1, 253, {2, 254, 1}},   // the last slot with a byte
        {{2, 1}, 2, 9, 0, {2, 1, 1}},       // a place past the characters counts as the end
    };
    for (const OrderCase &c : cases) {
        TArray<u8> order;
        CharCreateSlotOrderInsert(c.old.data(), (u32)c.old.size(), c.characters, c.position, c.slot, &order);
        EXPECT_EQ(std::vector<u8>(order.Ptr(), order.Ptr() + order.Count()), c.expected)
            << "position " << c.position << " slot " << c.slot;
    }
}

// ---- The frame

// What the Game frame would see, and the game messages sent.
struct GameNote {
    u32 code;
    CharCreatedRecord record;
};
std::vector<GameNote> s_gameNotes;
std::vector<std::vector<u8>> s_sent;
std::vector<u32> s_cameras;
std::vector<std::pair<u32, u32>> s_shown; // the creation character's items {item, equip slot}, and
std::vector<u32> s_looks;                 // its appearance words
i32 s_creationSlot = 1;
u32 s_chapterMask = 0x2;

void Record(u32 bytes, const void *record) {
    s_sent.emplace_back((const u8 *)record, (const u8 *)record + bytes);
}
void RecordArgs(u32, const unsigned_ptr *) {}
const CharMsgGcProcs s_charSend = {Record};
const ItemCliGcProcs s_itemSend = {Record};

std::vector<std::u16string> s_played;
void Play(const wchar *name) {
    s_played.push_back(name);
}
const CharCreateRequests s_requests = {Play};

u32 ChapterMask() {
    return s_chapterMask;
}

i32 GameProc(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId != FRAME_MSG_NOTIFY) return 0;
    const FrameNotifyData &n = *(const FrameNotifyData *)data;
    if (n.notifyId < FRAME_NOTIFY_EX || n.childCode != 3) return 0;
    GameNote note{n.notifyId, {}};
    if (n.notifyId == 8 && n.value2) note.record = *(const CharCreatedRecord *)n.value2;
    s_gameNotes.push_back(note);
    return 0;
}

// The pregame scene's side: the creation slot and the camera.
i32 SceneProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case UI_PREGAME_MSG_GET_CREATION_SLOT: *(i32 *)out = s_creationSlot; return 0;
    case UI_PREGAME_MSG_SET_CAMERA: s_cameras.push_back((u32)(unsigned_ptr)data); return 0;
    case UI_PREGAME_MSG_SET_VALUE: {
        const UiPregameCharValue &value = *(const UiPregameCharValue *)data;
        s_shown.push_back({value.value, value.index});
        return 0;
    }
    case UI_PREGAME_MSG_SET_APPEARANCE: s_looks.push_back(((const UiCharSummary *)data)->bits); return 0;
    default: return 0;
    }
}

class CharCreateFrameTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (HasFatalFailure()) return;
        GcAccount() = GcAccountState();
        s_gameNotes.clear();
        s_sent.clear();
        s_cameras.clear();
        s_shown.clear();
        s_looks.clear();
        s_played.clear();
        CharCreateSetRequests(&s_requests);
        s_creationSlot = 1;
        s_chapterMask = 0x2;
        g_charMsgGcSeam.Register(&s_charSend);
        g_itemCliGcSeam.Register(&s_itemSend);
        m_missionSend = g_missionGcSeam.Defaults();
        m_missionSend.send = Record;
        g_missionGcSeam.Register(&m_missionSend);
        m_mission = g_missionCliSeam.Defaults();
        m_mission.missionCliGetChapterAccessMask = ChapterMask;
        m_mission.missionCliGetChapterAccessMaskPvp = ChapterMask;
        g_missionCliSeam.Register(&m_mission);
        TimeAdvance(1000);
        m_game = FrameCreate(0, 0, 0, GameProc, nullptr, nullptr);
        FrameSetPosition(m_game, {0, 0}, {(float)WIDTH, (float)HEIGHT});
        m_scene = FrameCreate(m_game, 0, 5, SceneProc, nullptr, nullptr);
    }
    void TearDown() override {
        if (m_game) FrameDestroy(m_game);
        CharCreateDollForgetFiles();
        UiIconShutdown();
        CharCreateSetRequests(nullptr);
        GcAccount() = GcAccountState();
        g_missionCliSeam.Register(nullptr);
        g_missionGcSeam.Register(nullptr);
        g_charMsgGcSeam.Register(nullptr);
        g_itemCliGcSeam.Register(nullptr);
        UiTest::TearDown();
    }
    void Open(u32 pvp = 0) {
        UiCharCreateParam param{pvp, m_scene};
        m_create = FrameCreate(m_game, 0x80, 3, CharCreateProc, &param, nullptr);
        FrameSetLayer(m_create, 1);
        FrameUpdatePositions();
    }
    u32 Child(u32 code) const { return FrameGetChild(m_create, code); }
    bool Shown(u32 code) const { return Child(code) && FrameIsShown(Child(code)); }
    void Click(u32 code) { FrameNotifyParent(Child(code), 6, 0, 0); }
    void NotifyFrom(u32 code, u32 notifyId) { FrameNotifyParent(Child(code), notifyId, 0, 0); }
    void AppEvent(u32 code, const void *data, u32 bytes) {
        FrameAppEventData event{code, 0, bytes, data};
        FrameMsgBroadcast(FRAME_MSG_APP_EVENT, &event, nullptr);
    }
    u32 Query(u32 msg) const {
        u32 answer = 9;
        FrameSendMessage(m_create, msg, nullptr, &answer);
        return answer;
    }
    // The visible page tells the state: the chapter page in 0 ... the name page in 5.
    u32 State() const {
        const u32 pages[CREATE_STATES] = {CHAR_CREATE_CHILD_CHAPTER,    CHAR_CREATE_CHILD_PROFESSION,
                                          CHAR_CREATE_CHILD_SEX,        CHAR_CREATE_CHILD_APPEARANCE,
                                          CHAR_CREATE_CHILD_BODY_SCALE, CHAR_CREATE_CHILD_NAME};
        u32 state = CREATE_STATES;
        for (u32 s = 0; s < CREATE_STATES; ++s)
            if (Shown(pages[s])) state = s;
        return state;
    }
    std::vector<u32> SentIds() const {
        std::vector<u32> ids;
        for (const auto &m : s_sent) {
            u32 id = 0;
            memcpy(&id, m.data(), 4);
            ids.push_back(id);
        }
        return ids;
    }
    static UiMsgCharCreateReady Notice(const wchar *name, u32 bytes, const u8 *summary) {
        UiMsgCharCreateReady notice = {};
        notice.id[0] = 0x11;
        notice.id[3] = 0x44;
        notice.name = name;
        notice.value = 148;
        notice.bytes = bytes;
        notice.data = summary;
        return notice;
    }
    void Broadcast(u32 msg, void *data) { FrameBroadcastMessage(msg, data, nullptr); }

    MissionGcProcs m_missionSend = {};
    MissionCliProcs m_mission = {};
    u32 m_game = 0, m_scene = 0, m_create = 0;
};

TEST_F(CharCreateFrameTest, EachStateShowsItsPagesAndButtons) {
    Open();
    struct Row {
        u32 code, mask;
    };
    // The buttons and pages by state mask (bit s: shown in state s).
    const Row rows[] = {
        {CHAR_CREATE_CHILD_CANCEL, 0x01},     {CHAR_CREATE_CHILD_CREATE, 0x20},
        {CHAR_CREATE_CHILD_NEXT, 0x1f},       {CHAR_CREATE_CHILD_PREV, 0x3e},
        {CHAR_CREATE_CHILD_STATE, 0x3f},      {CHAR_CREATE_CHILD_TITLE, 0x3f},
        {CHAR_CREATE_CHILD_CHAPTER, 0x01},    {CHAR_CREATE_CHILD_PROFESSION, 0x02},
        {CHAR_CREATE_CHILD_SEX, 0x04},        {CHAR_CREATE_CHILD_APPEARANCE, 0x08},
        {CHAR_CREATE_CHILD_BODY_SCALE, 0x10}, {CHAR_CREATE_CHILD_ITEM_COLOR, 0x10},
        {CHAR_CREATE_CHILD_NAME, 0x20},       {CHAR_CREATE_CHILD_CAMERA_HELP, 0x20},
        {CHAR_CREATE_CHILD_DOLL, 0x38},
    };
    for (u32 state = 0; state < CREATE_STATES; ++state) {
        ASSERT_EQ(State(), state);
        for (const Row &row : rows)
            EXPECT_EQ(Shown(row.code), (row.mask >> state & 1) != 0)
                << "child " << row.code << " state " << state;
        Click(CHAR_CREATE_CHILD_NEXT);
    }
    // Next in the last state (a page's confirm) stays there; Prev goes back, and in state 0 does nothing.
    EXPECT_EQ(State(), 5u);
    Click(CHAR_CREATE_CHILD_PREV);
    EXPECT_EQ(State(), 4u);
    for (u32 i = 0; i < 6; ++i) Click(CHAR_CREATE_CHILD_PREV);
    EXPECT_EQ(State(), 0u);
    // Children are hidden, never destroyed.
    EXPECT_TRUE(Child(CHAR_CREATE_CHILD_NAME));
}

TEST_F(CharCreateFrameTest, TheStateBarJumpsAndMovesTheCamera) {
    Open();
    const u32 bar = Child(CHAR_CREATE_CHILD_STATE);
    ASSERT_TRUE(bar);
    EXPECT_EQ(s_cameras.back(), (u32)PREGAME_CAMERA_LOGIN);
    FrameMouseMsg mouse = {};
    auto press = [&](u32 marker) {
        // As the frame core tells a parent of a press on its child.
        FrameMsgNotify(FrameFromId(FrameGetChild(bar, marker)), FRAME_NOTIFY_MOUSE_DOWN, 0,
                       (unsigned_ptr)&mouse);
    };
    press(5);
    EXPECT_EQ(State(), 5u);
    EXPECT_EQ(s_cameras.back(), (u32)PREGAME_CAMERA_SELECT);
    // Back from the appearance to the sex state: the select camera, no longer the login one.
    press(3);
    EXPECT_EQ(s_cameras.back(), (u32)PREGAME_CAMERA_CLOSE);
    press(2);
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(s_cameras.back(), (u32)PREGAME_CAMERA_SELECT);
    // Another button than the first does not jump.
    mouse.button = 1;
    press(0);
    EXPECT_EQ(State(), 2u);
}

TEST_F(CharCreateFrameTest, CancelTellsTheGameFrameAndIsAnswered) {
    Open();
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_CANCELLED), 0u);
    Click(CHAR_CREATE_CHILD_CANCEL);
    ASSERT_EQ(s_gameNotes.size(), 1u);
    EXPECT_EQ(s_gameNotes[0].code, 7u);
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_CANCELLED), 1u);
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING), 0u);
}

TEST_F(CharCreateFrameTest, CreatePlaysTheNewCharacter) {
    GcAccountFindOrAddCharacter(u"Bo");
    GcAccountFindOrAddCharacter(u"Dan");
    const u8 old[] = {2, 1};
    CharListWriteSlotOrder(old, 2);
    Open();
    for (u32 i = 0; i < 5; ++i) Click(CHAR_CREATE_CHILD_NEXT);
    s_sent.clear();
    Click(CHAR_CREATE_CHILD_CREATE);
    // Nothing was typed: the request goes with an empty name.
    ASSERT_EQ(SentIds(), std::vector<u32>({137}));
    EXPECT_EQ(s_sent[0].size(), 4u + 40u + 8u);
    TArray<u8> order;
    CharListReadSlotOrder(&order);
    // "" sorts before "Bo" and "Dan": the creation slot 1 goes first as byte 2.
    EXPECT_EQ(std::vector<u8>(order.Ptr(), order.Ptr() + order.Count()), std::vector<u8>({2, 2, 1}));

    u8 summary[64];
    for (u32 i = 0; i < 64; ++i) summary[i] = (u8)i;
    UiMsgCharCreateReady notice = Notice(u"Cara", 64, summary);
    Broadcast(UI_MSG_MISSION_CHAR_CREATE_READY, &notice);
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING), 1u);
    EXPECT_EQ(s_played, std::vector<std::u16string>({u"Cara"}));
    EXPECT_TRUE(Child(CHAR_CREATE_CHILD_WAIT));
    EXPECT_EQ(std::u16string(PrefGetString((u32)PrefString::SecurityCharacterName)), u"Cara");
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_STATE)));

    // Another event is not the play result.
    u32 result = 0;
    AppEvent(GC_EVENT_PLAY_CHARACTER + 1, &result, 4);
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING), 1u);
    GcPlayResult played = {};
    AppEvent(GC_EVENT_PLAY_CHARACTER, &played, sizeof(played));
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING), 0u);
    EXPECT_FALSE(Child(CHAR_CREATE_CHILD_WAIT));
    ASSERT_EQ(s_gameNotes.size(), 1u);
    EXPECT_EQ(s_gameNotes[0].code, 8u);
    const CharCreatedRecord &r = s_gameNotes[0].record;
    EXPECT_EQ(r.words[0], 0x11u);
    EXPECT_EQ(r.words[3], 0x44u);
    EXPECT_EQ(std::u16string(r.name), u"Cara");
    EXPECT_EQ(r.mapId, 148u);
    EXPECT_EQ(r.summaryBytes, 64u);
    EXPECT_EQ(memcmp(r.summary, summary, 64), 0);
}

TEST_F(CharCreateFrameTest, PlayResultsOtherThanSuccess) {
    struct Case {
        u32 result;
        u32 note; // notification to the Game frame at once (0: none)
        bool errorBox;
    };
    const Case cases[] = {{1, 6, false}, {7, 0, true}};
    for (const Case &c : cases) {
        Open();
        UiMsgCharCreateReady notice = Notice(u"Cara", 0, nullptr);
        Broadcast(UI_MSG_MISSION_CHAR_CREATE_READY, &notice);
        s_gameNotes.clear();
        GcPlayResult played = {};
        played.error = c.result;
        AppEvent(GC_EVENT_PLAY_CHARACTER, &played, sizeof(played));
        EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING), 0u);
        EXPECT_EQ(s_gameNotes.empty() ? 0u : s_gameNotes[0].code, c.note) << c.result;
        EXPECT_EQ(Child(CHAR_CREATE_CHILD_PLAY_ERROR) != 0, c.errorBox) << c.result;
        if (c.errorBox) {
            // Closing the box logs out.
            NotifyFrom(CHAR_CREATE_CHILD_PLAY_ERROR, 6);
            ASSERT_FALSE(s_gameNotes.empty());
            EXPECT_EQ(s_gameNotes.back().code, 6u);
        }
        FrameDestroy(m_create);
        s_gameNotes.clear();
    }
}

TEST_F(CharCreateFrameTest, ARefusalKeepsThePagesAndMayResend) {
    Open();
    for (u32 i = 0; i < 5; ++i) Click(CHAR_CREATE_CHILD_NEXT);
    s_sent.clear();
    Click(CHAR_CREATE_CHILD_CREATE);
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_STATE)));
    UiMsgValue refused = {104};
    Broadcast(UI_MSG_MISSION_CHAR_CREATE_DONE, &refused);
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_STATE)));
    ASSERT_TRUE(Child(CHAR_CREATE_CHILD_REFUSED));
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING), 0u);
    s_sent.clear();
    NotifyFrom(CHAR_CREATE_CHILD_REFUSED, 7);
    EXPECT_EQ(SentIds(), std::vector<u32>({137}));
    EXPECT_TRUE(s_gameNotes.empty());
}

TEST_F(CharCreateFrameTest, AnOverlongSummaryCountsAsRefused) {
    Open();
    s_sent.clear();
    std::vector<u8> summary(200, 0xAB);
    UiMsgCharCreateReady notice = Notice(u"Cara", 65, summary.data());
    Broadcast(UI_MSG_MISSION_CHAR_CREATE_READY, &notice);
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING), 0u);
    EXPECT_FALSE(Child(CHAR_CREATE_CHILD_WAIT));
    EXPECT_TRUE(Child(CHAR_CREATE_CHILD_REFUSED));
    EXPECT_TRUE(s_played.empty());
    EXPECT_EQ(std::u16string(PrefGetString((u32)PrefString::SecurityCharacterName)), u"");
}

TEST_F(CharCreateFrameTest, TheChapterPageChoosesTheLastAvailableChapter) {
    struct Case {
        u32 mask;
        u32 chapter;
    };
    // No chapter: card 0 and chapter 1; chapters 1 and 2: chapter 2.
    const Case cases[] = {{0x0, 1}, {0x6, 2}, {0x2, 1}, {0xe, 3}};
    for (const Case &c : cases) {
        s_chapterMask = c.mask;
        s_sent.clear();
        Open();
        // The chapter's profession request names the chapter.
        bool found = false;
        for (const auto &m : s_sent) {
            u32 words[3] = {};
            memcpy(words, m.data(), m.size() < 12 ? m.size() : 12);
            if (words[0] == 94) {
                EXPECT_EQ(words[1], c.chapter) << c.mask;
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found) << c.mask;
        // A click on a card that is not available opens that chapter's advertisement; its Ok closes it.
        const u32 page = Child(CHAR_CREATE_CHILD_CHAPTER);
        FrameNotifyParent(FrameGetChild(page, 0), UI_CARD_NOTIFY_DISABLED_CLICK, 0, 2);
        const u32 ad = FrameGetChild(page, 1);
        EXPECT_TRUE(ad) << c.mask;
        if (ad) FrameNotifyParent(FrameGetChild(ad, 2), 6, 0, 0);
        EXPECT_FALSE(FrameGetChild(page, 1)) << c.mask;
        FrameDestroy(m_create);
    }
}

// The profession page's cards by chapter: the six professions of every chapter, then the chapter's own two;
// profession 1's card is the one selected, whatever the character's profession; each card chooses its
// profession.
TEST_F(CharCreateFrameTest, TheProfessionCardsFollowTheChapter) {
    struct Case {
        u32 chapter;
        std::vector<u32> professions; // by card
    };
    const Case cases[] = {
        {1, {1, 2, 3, 4, 5, 6}}, {2, {1, 2, 3, 4, 5, 6, 7, 8}}, {3, {1, 2, 3, 4, 5, 6, 9, 10}}};
    for (const Case &c : cases) {
        CharCreateContext context(m_scene);
        context.SetChapter(c.chapter);
        context.OnProfessionChanged(4);
        const u32 page =
            FrameCreate(m_game, 0, CHAR_CREATE_CHILD_PROFESSION, CharCreateProfessionProc, &context, nullptr);
        const u32 cards = FrameGetChild(page, 0);
        i32 selected = -2;
        FrameSendMessage(cards, UI_CARD_MSG_GET_SELECTED, nullptr, &selected);
        EXPECT_EQ(selected, 0) << c.chapter;
        std::vector<u32> chosen;
        for (u32 index = 0; index < 12; ++index) {
            TimeAdvance(100);
            s_sent.clear();
            UiCardSelectChosen card = {0, index};
            FrameNotifyParent(cards, UI_CARD_NOTIFY_CHOSEN, 0, (unsigned_ptr)&card);
            for (const auto &m : s_sent) {
                u32 words[3] = {};
                memcpy(words, m.data(), m.size() < 12 ? m.size() : 12);
                if (words[0] != 94) continue;
                EXPECT_EQ(words[1], c.chapter);
                chosen.push_back(words[2]);
                context.OnProfessionChanged(words[2]);
            }
        }
        EXPECT_EQ(chosen, c.professions) << c.chapter;
        FrameDestroy(page);
    }
}

TEST_F(CharCreateFrameTest, TheDollFollowsTheSex) {
    Open();
    Click(CHAR_CREATE_CHILD_NEXT);
    Click(CHAR_CREATE_CHILD_NEXT);
    const u32 page = Child(CHAR_CREATE_CHILD_SEX);
    ASSERT_TRUE(page);
    s_shown.clear();
    s_looks.clear();
    // Choose the other card than the one the page selected.
    u32 sex = 0;
    FrameSendMessage(FrameGetChild(page, 0), UI_CARD_MSG_GET_SELECTED, nullptr, &sex);
    UiCardSelectChosen chosen = {0, 1 - sex};
    auto choose = [&] {
        FrameNotifyParent(FrameGetChild(page, 0), UI_CARD_NOTIFY_CHOSEN, 0, (unsigned_ptr)&chosen);
    };
    choose();
    // The character is emptied slot by slot, gets the new look, and its slots are filled again.
    ASSERT_GE(s_shown.size(), 9u);
    for (u32 e = 0; e < 9; ++e) EXPECT_EQ(s_shown[e], std::make_pair(0u, e));
    EXPECT_EQ(s_looks.size(), 1u);
    // Choosing the same sex again changes nothing.
    s_shown.clear();
    choose();
    EXPECT_TRUE(s_shown.empty());
    // A confirming click moves on to the appearance.
    EXPECT_EQ(State(), 2u);
    chosen.flag = 1;
    choose();
    EXPECT_EQ(State(), 3u);
}

TEST_F(CharCreateFrameTest, TheDownloadStripListsWaitingSlotsWithIcons) {
    const u32 strip = FrameCreate(m_game, 0, 0, CharCreateDownloadProc, nullptr, nullptr);
    FrameSetPosition(strip, {0, 0}, {400, 24});
    FrameUpdatePositions();
    auto slots = [&] {
        TArray<u32> listed;
        CharCreateDownloadGetSlots(strip, &listed);
        return std::vector<u32>(listed.Ptr(), listed.Ptr() + listed.Count());
    };
    struct Step {
        u32 msg, equip;
        std::vector<u32> expected;
    };
    const Step steps[] = {
        {CHAR_CREATE_DOWNLOAD_MSG_ADD, 0, {}},      // the hand-held slots have no icon
        {CHAR_CREATE_DOWNLOAD_MSG_ADD, 1, {}},      //
        {CHAR_CREATE_DOWNLOAD_MSG_ADD, 2, {2}},     //
        {CHAR_CREATE_DOWNLOAD_MSG_ADD, 4, {2, 4}},  //
        {CHAR_CREATE_DOWNLOAD_MSG_ADD, 2, {2, 4}},  // listed once
        {CHAR_CREATE_DOWNLOAD_MSG_DONE, 2, {4}},    //
        {CHAR_CREATE_DOWNLOAD_MSG_ADD, 8, {4, 8}},  //
        {CHAR_CREATE_DOWNLOAD_MSG_DONE, 3, {4, 8}}, // not listed: nothing
        {CHAR_CREATE_DOWNLOAD_MSG_ADD, 9, {4, 8}},  // no such equip slot
    };
    for (const Step &step : steps) {
        FrameSendMessage(strip, step.msg, (void *)(unsigned_ptr)step.equip, nullptr);
        EXPECT_EQ(slots(), step.expected) << step.msg << " " << step.equip;
    }
    // Each listed slot has its picture, which slides to its place within a second of rendering.
    for (u32 e : {4u, 8u}) EXPECT_TRUE(FrameGetChild(strip, e + 1)) << e;
    FrameDestroy(strip);
}

TEST_F(CharCreateFrameTest, TheHeightSliderShowsTheSignedHeightAndSetsIt) {
    CharCreateContext context(m_scene);
    const u32 page =
        FrameCreate(m_game, 0, CHAR_CREATE_CHILD_BODY_SCALE, CharCreateBodyScaleProc, &context, nullptr);
    const u32 slider = FrameGetChild(page, 1);
    ASSERT_TRUE(slider);
    for (i32 height : {-8, -1, 0, 7}) {
        context.SetAppearanceProperty(CHAR_APPEARANCE_HEIGHT, (u32)height);
        i32 shown = 99;
        FrameSendMessage(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, &shown);
        EXPECT_EQ(shown, height);
    }
    // Moving the slider sets the height field (4 bits of the word).
    FrameNotifyParent(slider, 7, (u32)-5, 0);
    EXPECT_EQ(context.GetAppearanceProperty(CHAR_APPEARANCE_HEIGHT) & 0xf, (u32)-5 & 0xf);
    FrameDestroy(page);
}

TEST_F(CharCreateFrameTest, TheItemColoursHighlightByProfessionAndSetTheSlotColour) {
    struct Case {
        u32 profession;
        u32 lit; // the slot that starts highlighted
    };
    // Profession 6 starts on the torso; every other one (9, which has no head colours, too) on the head.
    const Case cases[] = {{1, 0}, {6, 1}, {9, 0}};
    for (const Case &c : cases) {
        CharCreateContext context(m_scene);
        if (c.profession != 1) {
            context.RequestProfession(c.profession);
            context.OnProfessionChanged(c.profession);
        }
        const u32 group =
            FrameCreate(m_game, 0, CHAR_CREATE_CHILD_ITEM_COLOR, CharCreateItemColorProc, &context, nullptr);
        for (u32 slot = 0; slot < 5; ++slot)
            EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(group, slot)), slot == c.lit ? 1.0f : 0.1f)
                << c.profession << " slot " << slot;
        // A pick on the legs' colours sets that slot's colour from the creation list.
        const u32 legs = FrameGetChild(group, 2);
        FrameNotifyParent(FrameGetChild(legs, 2), 6, 3, 0);
        EXPECT_EQ(context.GetSlotColor(2), ConstItemColorGetCreationColor(3)) << c.profession;
        // A pick on the head's colours checks ShowHead; the box's own toggles show and hide the head item.
        const u32 head = FrameGetChild(group, 0);
        FrameNotifyParent(FrameGetChild(head, 2), 6, 1, 0);
        u32 checked = 0;
        FrameSendMessage(FrameGetChild(head, 0), CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
        EXPECT_EQ(checked, 1u) << c.profession;
        FrameNotifyParent(FrameGetChild(head, 0), 7, 0, 0);
        EXPECT_TRUE(context.TestOption(CHAR_CREATE_OPTION_SHOW_HEAD)) << c.profession;
        FrameNotifyParent(FrameGetChild(head, 0), 8, 0, 0);
        EXPECT_FALSE(context.TestOption(CHAR_CREATE_OPTION_SHOW_HEAD)) << c.profession;
        FrameDestroy(group);
    }
}

// ---- The doll with the item client's player inventory

class CharCreateDollTest : public CharCreateFrameTest {
protected:
    void SetUp() override {
        CharCreateFrameTest::SetUp();
        if (HasFatalFailure()) return;
        ItemCliRegister();
        // The player's inventory 1 with its equipment bag 20.
        In(323, {1, 0});
        In(318, {1, 2, 0, 20, 9, 0});
    }
    void TearDown() override {
        ItemCliReset();
        g_itCliApiRecvSeam.Register(nullptr);
        CharCreateFrameTest::TearDown();
    }
    // Hands a record {id, fields...} to the item channel's handler of the id.
    static void In(u32 id, std::vector<u32> fields) {
        std::vector<u32> record = {id};
        record.insert(record.end(), fields.begin(), fields.end());
        record.resize(256, 0);
        const MsgHandler *handlers = (const MsgHandler *)g_itCliApiRecvSeam.Get();
        // The table's members follow the receive ids 308-364 without 316 and 329.
        u32 index = 0;
        for (u32 i = 308; i < id; ++i)
            if (i != 316 && i != 329) ++index;
        ASSERT_NE(handlers[index], nullptr) << id;
        handlers[index](record.data(), nullptr);
    }
    // An armour item of the file, worn in the equip slot.
    static void Wear(u32 item, u32 fileId, u32 equipSlot) {
        In(349, {item, fileId, 4, 0, 0, 0, 0, 0, 0});
        In(317, {1, item, 20, equipSlot});
    }
    static void Render() {
        float elapsed = 1.0f / 60;
        FrameMsgBroadcast(FRAME_MSG_RENDER, &elapsed, nullptr);
    }
    // What the scene was last told for an equip slot (-1: nothing).
    static i64 Shown(u32 equip) {
        for (auto it = s_shown.rbegin(); it != s_shown.rend(); ++it)
            if (it->second == equip) return it->first;
        return -1;
    }
    std::vector<u32> Strip() const {
        TArray<u32> listed;
        CharCreateDownloadGetSlots(FrameGetChild(Child(CHAR_CREATE_CHILD_DOLL), 0), &listed);
        return std::vector<u32>(listed.Ptr(), listed.Ptr() + listed.Count());
    }
};

constexpr u32 FILE_MISSING = 0x7FFF0001, FILE_HERE = 164465;

TEST_F(CharCreateDollTest, AnItemWaitsForItsFilesBehindAnIcon) {
    Wear(5, FILE_MISSING, 2); // the torso
    Open();
    EXPECT_EQ(CharCreateSlotGetItem(1), 5u);
    EXPECT_EQ(Shown(2), 0);
    EXPECT_EQ(Strip(), std::vector<u32>({2}));
    EXPECT_EQ(CharCreateDollGetWaiting(Child(CHAR_CREATE_CHILD_DOLL)), 1u << 2);
    Render();
    EXPECT_EQ(Strip(), std::vector<u32>({2}));
    // The item's file is there: the next rendered frame shows the item, and its icon goes.
    In(349, {5, FILE_HERE, 4, 0, 0, 0, 0, 0, 0});
    s_shown.clear();
    Render();
    EXPECT_EQ(Shown(2), 5);
    EXPECT_TRUE(Strip().empty());
    EXPECT_EQ(CharCreateDollGetWaiting(Child(CHAR_CREATE_CHILD_DOLL)), 0u);
}

TEST_F(CharCreateDollTest, HandHeldItemsShowInTheBodyStateAndTheHeadWithItsOption) {
    Wear(6, FILE_HERE, 0); // the weapon
    Wear(7, FILE_HERE, 4); // the head
    Wear(8, FILE_HERE, 3); // the legs
    Open();
    struct Step {
        u32 state;
        bool showHead;
        i64 weapon, head, legs;
    };
    const Step steps[] = {
        {3, false, 0, 0, 8}, // appearance: no hand-held item, no head
        {4, false, 6, 0, 8}, // body: the hand-held items; the head only with its option
        {4, true, 6, 7, 8},  //
        {5, true, 0, 0, 8},  // name: as in the appearance state
    };
    for (const Step &step : steps) {
        const u32 bar = Child(CHAR_CREATE_CHILD_STATE);
        FrameMouseMsg mouse = {};
        FrameMsgNotify(FrameFromId(FrameGetChild(bar, step.state)), FRAME_NOTIFY_MOUSE_DOWN, 0,
                       (unsigned_ptr)&mouse);
        if (step.showHead && Child(CHAR_CREATE_CHILD_ITEM_COLOR)) {
            const u32 head = FrameGetChild(Child(CHAR_CREATE_CHILD_ITEM_COLOR), 0);
            FrameNotifyParent(FrameGetChild(head, 0), 7, 0, 0);
        }
        EXPECT_EQ(Shown(0), step.weapon) << step.state << " " << step.showHead;
        EXPECT_EQ(Shown(4), step.head) << step.state << " " << step.showHead;
        EXPECT_EQ(Shown(3), step.legs) << step.state << " " << step.showHead;
    }
    // Hand-held slots never list an icon.
    EXPECT_TRUE(Strip().empty());
}

} // namespace crframe_test
