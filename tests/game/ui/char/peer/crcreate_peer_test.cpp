// Character creation end to end against tnpeer_game and tnpeer_auth on the loopback address, with the real
// character, item and mission clients: the creation frame on the creation map (charcreate_map.tgs) sends
// the chapter's profession choice (94) and the slot colours (130), which the server follows; the name is
// typed, Create sends the creation request (137), the server's created record (charcreate.tgs) makes the
// client play the new character through tnpeer_auth, and the Game frame gets the record (notification 8).
// A refused creation (charcreate_refused*.tgs) opens the typed box: type 104's second button sends the
// request again, another type's button gives the pages back.
#include "base/rtl/file.h"
#include "engine/agent/agint.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frint.h"
#include "engine/map/map.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chcliprof.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/item/cli/itcliint.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliseam.h"
#include "game/mission/msnteam.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/seam/agentseam.h"
#include "game/seam/charseam.h"
#include "game/ui/char/chapi.h"
#include "game/ui/char/crint.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uiicon.h"
#include "game/ui/uipregame.h"
#include "net/msg/msggamerecv.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/game/char/peer/charpeertest.h"
#include "tests/game/net/cli/gctest.h"
#include "tools/uicontent/uicontent.h"

#include <string>

namespace crcreate_peer_test {

using namespace gctest;

namespace {

constexpr u32 NOTIFY_CREATED = 8;
constexpr u32 CREATION_SLOT = 1;
const std::u16string NEW_NAME = u"Cara Nova";

struct GameNote {
    u32 code;
    CharCreatedRecord record;
};
std::vector<GameNote> s_notes;

// The Game frame's side: the creation frame's notifications.
i32 GameProc(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId != FRAME_MSG_NOTIFY) return 0;
    const FrameNotifyData &n = *(const FrameNotifyData *)data;
    if (n.notifyId < FRAME_NOTIFY_EX || n.childCode != 3) return 0;
    GameNote note{n.notifyId, {}};
    if (n.notifyId == NOTIFY_CREATED && n.value2) note.record = *(const CharCreatedRecord *)n.value2;
    s_notes.push_back(note);
    return 0;
}

// The pregame scene's side: the slot the new character takes.
i32 SceneProc(const FrameMsgHdr &hdr, void *, void *out) {
    if (hdr.msgId == UI_PREGAME_MSG_GET_CREATION_SLOT && out) *(i32 *)out = CREATION_SLOT;
    return 0;
}

} // namespace

class CharCreatePeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        s_notes.clear();
        ASSERT_NE(m_testDevice.Start(1024, 768), nullptr);
        FrameTimerRegister();
        FrameKeyRegisterHooks();
        FrameCoreStartup(1024, 768, 1);
        GcAgentRegister();
        MissionCliRegister();
        CharCliRegister();
        ItemCliRegister();
        InContext([&] {
            CharCliGetContext(); // the character client takes definition 1
            ASSERT_TRUE(AgentSetWorldDims(-20000, -20000, 20000, 20000));
            ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
            PrefTestReset();
            PrefInit();
            // The pages' text styles: the built-in glyphs on font slots of their own.
            for (u32 style : {0u, 3u, 7u, 8u, 9u})
                TestTextStyle(style, (u"style" + std::u16string(1, u'0' + style)).c_str(), 14);
            EventRegisterHandler(EVENT_APP, FrameOnAppEvent, 1);
            // The pages' art, as the content download leaves it in the archive.
            for (const UiContentArt &art : UiContentArtTable()) {
                HFile file = FileOpenById(art.fileId, FILE_OPEN_WRITE, nullptr);
                ASSERT_NE(file, nullptr);
                const std::vector<u8> bytes = UiContentArtFile(art);
                FileWrite(file, bytes.data(), (u32)bytes.size());
                HandleClose(file);
            }
        });
    }
    void TearDown() override {
        InContext([&] {
            if (m_game && FrameIsValid(m_game)) FrameDestroy(m_game);
            CharCreateDollForgetFiles();
            UiIconShutdown();
            ItemCliReset();
            FrameCoreShutdown();
            FrameFontShutdown();
            FrameTextReset();
            if (MapIsCreated()) MapDestroy();
            EventUnregisterHandler(EVENT_APP, FrameOnAppEvent);
            PrefTestReset();
        });
        m_testDevice.Stop();
        GcGamePeerTest::TearDown();
        g_frameKeySeam.Register(nullptr);
        FrameKeyReset();
        g_frameTimerSeam.Register(nullptr);
        g_itCliApiRecvSeam.Register(nullptr);
        UnregisterCharacterClients();
    }
    template <typename F> auto In(F f) {
        decltype(f()) result{};
        InContext([&] { result = f(); });
        return result;
    }
    // Pumps with the interface's per-frame update (the context's request throttling runs on it).
    bool PumpFrames(const std::function<bool()> &pred) {
        return Pump([&] {
            InContext([] { FrameMsgBroadcast(FRAME_MSG_UPDATE, nullptr, nullptr); });
            return pred();
        });
    }
    // Joins the creation map of the script and opens the creation frame once the character stands there
    // with its sword equipped.
    void OpenOn(const std::string &script) {
        JoinWith(script);
        ASSERT_TRUE(Pump([&] {
            return In([] {
                return CharCliAgentGetControlled() != 0 && ItemCliHasPlayerInventory() &&
                       ItemCliInventoryGetEquipped(ItemCliGetPlayerInventoryId(), 0, nullptr) == 101;
            });
        }));
        InContext([&] {
            m_game = FrameCreate(0, 0, 0, GameProc, nullptr, nullptr);
            FrameSetPosition(m_game, {0, 0}, {1024, 768});
            m_scene = FrameCreate(m_game, 0, 5, SceneProc, nullptr, nullptr);
            UiCharCreateParam param{0, m_scene};
            m_create = FrameCreate(m_game, 0x80, 3, CharCreateProc, &param, nullptr);
            FrameSetLayer(m_create, 1);
            FrameUpdatePositions();
        });
    }
    u32 Child(u32 code) const { return FrameGetChild(m_create, code); }
    // A confirmed card of a choice page's carousel.
    void Choose(u32 page, u32 index) {
        InContext([&] {
            UiCardSelectChosen chosen = {1, index};
            FrameNotifyParent(FrameGetChild(Child(page), 0), UI_CARD_NOTIFY_CHOSEN, 0, (unsigned_ptr)&chosen);
        });
    }
    // Chooses the chapter's first card, the second profession and sex 1, steps through the appearance and
    // body states and types the name; true when the Create button is then enabled.
    bool ChooseAndName() {
        Choose(CHAR_CREATE_CHILD_CHAPTER, 0);
        Choose(CHAR_CREATE_CHILD_PROFESSION, 1);
        Choose(CHAR_CREATE_CHILD_SEX, 1);
        InContext([&] {
            for (u32 i = 0; i < 2; ++i) FrameNotifyParent(Child(CHAR_CREATE_CHILD_NEXT), 6, 0, 0);
            const u32 edit = FrameGetChild(FrameGetChild(Child(CHAR_CREATE_CHILD_NAME), 1), 1);
            FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, (void *)u"", nullptr);
            for (char16_t ch : NEW_NAME) {
                FrameCharMsg msg{ch, 0, 0};
                FrameMsgSend(FrameFromId(edit), FRAME_MSG_CHAR, &msg, nullptr);
            }
        });
        // The profession's answer ends the request; then Create may be pressed.
        return PumpFrames(
            [&] { return In([&] { return FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)) != 0; }); });
    }
    void Create() {
        InContext([&] { FrameNotifyParent(Child(CHAR_CREATE_CHILD_CREATE), 6, 0, 0); });
    }
    std::u16string Text(const tnpeer::Message &m, size_t field) {
        return field < m.fields.size() ? m.fields[field].text : std::u16string();
    }

    CTestDevice m_testDevice;
    u32 m_game = 0, m_scene = 0, m_create = 0;
};

TEST_F(CharCreatePeerTest, AChosenCharacterIsCreatedAndPlayed) {
    OpenOn("charcreate.tgs");
    ASSERT_TRUE(ChooseAndName());
    // The chapter page's preselected chapter went out with profession 1 (the slots' colours after it); the
    // chapter and profession chosen while that request was on its way waited for its answer and went out
    // as one request, chapter 1 with profession 2; the server's answers made it the character's profession.
    const std::vector<tnpeer::Message> professions = GameMessages(94);
    ASSERT_EQ(professions.size(), 2u);
    EXPECT_EQ(professions[0].fields[1].ints[0], 1u);
    EXPECT_EQ(professions[1].fields[0].ints[0], 1u);
    EXPECT_EQ(professions[1].fields[1].ints[0], 2u);
    // Seven creation slots have an equip slot: each profession request sends their colours.
    EXPECT_EQ(GameMessages(130).size(), 14u);
    EXPECT_EQ(In([] { return CharCliAgentGetProfessionPrimary(CharCliAgentGetControlled()); }), 2u);

    // The server's creation puts the character into the account, which the play then finds.
    {
        std::lock_guard<std::mutex> lock(m_shared->m_lock);
        tnpeer::AuthCharacter character;
        character.name = NEW_NAME;
        character.id[0] = 0x33;
        m_shared->m_accounts[0].characters.push_back(character);
    }
    Create();
    ASSERT_TRUE(PumpFrames([&] { return !s_notes.empty(); }));
    // The creation request named the typed name, the appearance word and a zero word.
    const std::vector<tnpeer::Message> requests = GameMessages(137);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Text(requests[0], 0), NEW_NAME);
    ASSERT_EQ(requests[0].fields[1].bytes.size(), 8u);
    u32 words[2] = {9, 9};
    memcpy(words, requests[0].fields[1].bytes.data(), 8);
    EXPECT_EQ(words[1], 0u);
    // The play of the new character through the account server: the Game frame gets its record.
    const std::vector<tnpeer::Message> plays = PeerMessages(10);
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(Text(plays.back(), 1), NEW_NAME);
    ASSERT_EQ(s_notes.size(), 1u);
    EXPECT_EQ(s_notes[0].code, NOTIFY_CREATED);
    const CharCreatedRecord &record = s_notes[0].record;
    EXPECT_EQ(record.words[0], 0x11u);
    EXPECT_EQ(record.words[3], 0x44u);
    EXPECT_EQ(std::u16string(record.name), NEW_NAME);
    EXPECT_EQ(record.mapId, 148u);
    ASSERT_EQ(record.summaryBytes, 4u);
    EXPECT_EQ(std::vector<u8>(record.summary, record.summary + 4), std::vector<u8>({1, 2, 3, 4}));
    InContext([&] {
        u32 pending = 9;
        FrameSendMessage(m_create, UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING, nullptr, &pending);
        EXPECT_EQ(pending, 0u);
        EXPECT_FALSE(Child(CHAR_CREATE_CHILD_WAIT));
        EXPECT_EQ(std::u16string(PrefGetString((u32)PrefString::SecurityCharacterName)), NEW_NAME);
        // The stored slot order holds the new character's slot at its name's place among the account's.
        TArray<u8> order;
        CharListReadSlotOrder(&order);
        bool found = false;
        for (u32 i = 0; i < order.Count(); ++i) found |= order[i] == CREATION_SLOT + 1;
        EXPECT_TRUE(found);
    });
}

// A refusal's box: type 104 (the name is taken) offers a second button that sends the request again as it
// was; another type's only button gives the pages back, and Create sends anew.
struct Refusal {
    const char *script;
    u32 button; // the box's notification
    bool resends;
};

class CharCreateRefusalTest : public CharCreatePeerTest, public testing::WithParamInterface<Refusal> {};

TEST_P(CharCreateRefusalTest, TheBoxOffersTheRequestAgain) {
    const Refusal &c = GetParam();
    OpenOn(c.script);
    ASSERT_TRUE(ChooseAndName());
    Create();
    ASSERT_TRUE(PumpFrames([&] { return In([&] { return Child(CHAR_CREATE_CHILD_REFUSED) != 0; }); }));
    EXPECT_EQ(GameMessages(137).size(), 1u);
    InContext([&] {
        // The pages are usable again and nothing was played.
        EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_STATE)));
        u32 pending = 9;
        FrameSendMessage(m_create, UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING, nullptr, &pending);
        EXPECT_EQ(pending, 0u);
        FrameNotifyParent(Child(CHAR_CREATE_CHILD_REFUSED), c.button, 0, 0);
        // A resent request holds the pages again; the pages given back may create anew.
        EXPECT_EQ(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)) != 0, !c.resends);
    });
    if (!c.resends) {
        // Nothing goes out until Create is pressed again.
        PumpUntilClock(ExeTimeGetMs(), 500);
        EXPECT_EQ(GameMessages(137).size(), 1u);
        Create();
    }
    ASSERT_TRUE(Pump([&] { return GameMessages(137).size() == 2; }));
    const std::vector<tnpeer::Message> requests = GameMessages(137);
    EXPECT_EQ(Text(requests[1], 0), NEW_NAME);
    EXPECT_EQ(requests[1].fields[1].bytes, requests[0].fields[1].bytes);
    EXPECT_TRUE(s_notes.empty());
}

INSTANTIATE_TEST_SUITE_P(Refusals, CharCreateRefusalTest,
                         testing::Values(Refusal{"charcreate_refused.tgs", 7, true},
                                         Refusal{"charcreate_refused_other.tgs", 6, false}),
                         [](const testing::TestParamInfo<Refusal> &info) {
                             return std::string(info.param.resends ? "TakenName" : "OtherType");
                         });

} // namespace crcreate_peer_test
