// The load dialog of skill templates with the real character and mission clients against tnpeer_game
// (templates.tgs: the character of attrib.tgs in its outpost with an empty skill bar and secondary
// professions 2 and 3). A template the character may take goes out as its requests, the secondary profession
// (63) before the attributes (14) and the bar (91), and the bar shows the template's skills; one whose
// secondary profession the character lacks keeps Load off with the refusal's words and sends nothing.
#include "engine/agent/agint.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frint.h"
#include "engine/map/map.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chcliprof.h"
#include "game/comm/commcli.h"
#include "game/const/constattrib.h"
#include "game/const/constdefs.h"
#include "game/const/constmissioncli.h"
#include "game/const/constskill.h"
#include "game/gamemsg.h"
#include "game/mission/account/accttemplstore.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliseam.h"
#include "game/mission/msnteam.h"
#include "game/seam/agentseam.h"
#include "game/seam/charseam.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templateshelpers.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "net/msg/msggamerecv.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/game/char/peer/charpeertest.h"
#include "tests/game/net/cli/gctest.h"
#include "tests/testutil.h"

#include <cstdlib>
#include <string>

namespace templates_peer_test {

using namespace gctest;

constexpr u32 TEXT_LOADED = 50524, TEXT_ERROR_SECONDARY = 47352;

// The first word of a coded text: its string id.
u32 FirstId(const wchar *text) {
    u32 id = 0;
    for (; text && *text >= WORD_VALUE_BASE; ++text) {
        id = id * WORD_NUMBER_BASE + ((*text & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        if (!(*text & WORD_BIT_MORE)) break;
    }
    return id;
}

// The chat log's lines (their string ids) as the communication client writes them.
std::vector<u32> s_lines;
i32 LineRecorder(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId == UI_MSG_CHAT_MESSAGE) s_lines.push_back(FirstId(((const UiMsgChatMessage *)data)->text));
    return 0;
}

UiCommCliProcs MakeCommProcs() {
    UiCommCliProcs procs = g_uiCommCliSeam.Defaults();
    procs.commCliWriteChannel = CommCliWriteChannel;
    return procs;
}
const UiCommCliProcs s_comm = MakeCommProcs();

class TemplatesPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        setenv("XDG_DOCUMENTS_DIR", m_dir.Path().c_str(), 1);
        s_lines.clear();
        ASSERT_NE(m_testDevice.Start(1024, 768), nullptr);
        FrameTimerRegister(); // the frames' tooltips and timers go with them
        FrameCoreStartup(1024, 768, 1);
        GcAgentRegister();
        MissionCliRegister();
        CharCliRegister();
        g_uiCommCliSeam.Register(&s_comm);
        InContext([&] {
            CharCliGetContext(); // the character client takes definition 1
            ASSERT_TRUE(AgentSetWorldDims(-20000, -20000, 20000, 20000));
            ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
            AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
            m_parent = FrameCreate(0, 0, 1, LineRecorder, nullptr, nullptr);
            FrameSetPosition(m_parent, {0, 0}, {1024, 768});
            FrameRegisterMessage(m_parent, UI_MSG_CHAT_MESSAGE);
        });
    }
    void TearDown() override {
        InContext([&] {
            if (m_dialog && FrameIsValid(m_dialog)) FrameDestroy(m_dialog);
            if (m_parent) FrameDestroy(m_parent);
            AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
            FrameCoreShutdown();
            if (MapIsCreated()) MapDestroy();
        });
        m_testDevice.Stop();
        GcGamePeerTest::TearDown();
        unsetenv("XDG_DOCUMENTS_DIR");
        g_uiCommCliSeam.Register(nullptr);
        g_frameTimerSeam.Register(nullptr);
        UnregisterCharacterClients();
    }
    template <typename F> auto In(F f) {
        decltype(f()) result{};
        InContext([&] { result = f(); });
        return result;
    }
    u32 Controlled() {
        return In([] {
            CharObject *object = CharCliGetContext()->playerControlledChar;
            return object ? object->m_agent : 0u;
        });
    }
    // The first skills of profession 1 a template may hold.
    static std::vector<u32> Skills(u32 count) {
        std::vector<u32> out;
        for (u32 s = 1; s < SKILLS && out.size() < count; ++s) {
            const ConstSkill *row = ConstSkillGet(s);
            if (row && row->profession == 1 && row->small[2] == 1) out.push_back(s); // 1: a template may hold it
        }
        return out;
    }
    // A skill template of primary profession 1 whose secondary profession's attribute ranks 9.
    static AccountTemplateSkillData Build(u32 secondary, const std::vector<u32> &skills) {
        AccountTemplateSkillData d{};
        d.profPrimary = 1;
        d.profSecondary = secondary;
        // The first attribute of each profession, ranked 12 and 9.
        for (u32 profession : {1u, secondary}) {
            u32 a = 0;
            while (a < CHAR_ATTRIBS && (ConstAttribGetProfession(a) != profession ||
                                        (profession != 1 && ConstAttribIsPrimary(a))))
                ++a;
            if (a == CHAR_ATTRIBS) continue;
            d.attrib[d.attribCount] = a;
            d.attribValue[d.attribCount] = d.attribCount ? 9 : 12;
            ++d.attribCount;
        }
        for (size_t i = 0; i < skills.size(); ++i) d.skill[i] = skills[i];
        return d;
    }
    // The index of the peer's first received message of the id (the log's length when none came).
    size_t FirstIndexOf(u32 id) {
        const std::vector<tnpeer::Message> log = m_game->m_log->Messages();
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].id == id) return i;
        return log.size();
    }
    u32 Child(u32 code) const { return FrameGetChild(m_dialog, code); }
    void Select(u32 id) {
        InContext([&] {
            TemplatesListSelection s{id, 1};
            FrameSendMessage(Child(TEMPLATES_LOAD_LIST), TEMPLATES_LIST_MSG_SELECT, &s, nullptr);
        });
    }
    static u32 Find(const char16_t *name) {
        u32 id = 0;
        while (AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id))
            if (std::u16string(AccountCliTemplateGetName(id)) == name) return id;
        return 0;
    }

    TestTempDir m_dir;
    CTestDevice m_testDevice;
    u32 m_parent = 0, m_dialog = 0;
};

TEST_F(TemplatesPeerTest, ALoadedTemplateSendsItsRequestsAndTheBarShowsItsSkills) {
    JoinWith("templates.tgs");
    // The script's last line: the secondary professions the character may take.
    ASSERT_TRUE(Pump([&] {
        const u32 agent = Controlled();
        return agent && In([agent] { return CharCliAgentGetSecondaryProfessionBits(agent) == 0x0Cu; });
    }));
    const u32 agent = Controlled();
    std::vector<u32> skills = Skills(4);
    ASSERT_EQ(skills.size(), 4u);
    skills.insert(skills.begin() + 2, 0); // an empty key between them
    const AccountTemplateSkillData taken = Build(3, skills), refused = Build(4, {skills[0]});
    u32 takenId = 0, refusedId = 0;
    InContext([&] {
        ASSERT_EQ(MissionCliGetMap(), MISSION_MAP_OUTPOST);
        u32 error = 0;
        ASSERT_TRUE(AccountCliTemplateSkillSave(ACCOUNT_TEMPLATE_STORE_LOCAL, u"Taken", taken, &error));
        ASSERT_TRUE(AccountCliTemplateSkillSave(ACCOUNT_TEMPLATE_STORE_LOCAL, u"Refused", refused, &error));
        UiMsgOpenTemplates open{ACCOUNT_TEMPLATE_TYPE_SKILL, agent};
        m_dialog = FrameCreate(m_parent, 0, 153, TemplatesLoadProc, &open, nullptr);
        // The dialog's list reads the folder anew: the ids are the listing's.
        takenId = Find(u"Taken");
        refusedId = Find(u"Refused");
    });
    ASSERT_NE(takenId, 0u);
    ASSERT_NE(refusedId, 0u);

    // Secondary profession 4 is not the character's to take: Load stays off with the refusal's words, which
    // name that error.
    Select(refusedId);
    InContext([&] {
        const u32 load = Child(TEMPLATES_LOAD_LOAD);
        EXPECT_FALSE(FrameIsEnabled(load));
        EXPECT_TRUE(FrameHasTip(load));
        u32 flags = 0;
        EXPECT_FALSE(TemplatesSkillsCanApply(agent, refused, &flags));
        EXPECT_EQ(flags, TEMPLATES_APPLY_ERROR_SECONDARY);
        EXPECT_EQ(FirstId(TemplatesGetApplyErrorText(agent, flags, 1, 4)), TEXT_ERROR_SECONDARY);
        FrameSendMessage(load, CTL_BTN_MSG_PRESS, nullptr, nullptr); // a disabled button does nothing
        EXPECT_TRUE(FrameIsValid(m_dialog));
    });
    EXPECT_TRUE(s_lines.empty());

    // Secondary profession 3 is: Load applies the template and closes the dialog with its outcome line.
    Select(takenId);
    InContext([&] {
        const u32 load = Child(TEMPLATES_LOAD_LOAD);
        ASSERT_TRUE(FrameIsEnabled(load));
        EXPECT_FALSE(FrameHasTip(load));
        FrameSendMessage(load, CTL_BTN_MSG_PRESS, nullptr, nullptr);
        EXPECT_FALSE(FrameIsValid(m_dialog));
    });
    EXPECT_EQ(s_lines, std::vector<u32>{TEXT_LOADED});
    ASSERT_TRUE(Pump([&] { return !GameMessages(91).empty(); }));

    // Nothing of the refused template went out; the taken one's requests came in their order.
    ASSERT_EQ(GameMessages(63).size(), 1u);
    ASSERT_EQ(GameMessages(14).size(), 1u);
    ASSERT_EQ(GameMessages(91).size(), 1u);
    EXPECT_LT(FirstIndexOf(63), FirstIndexOf(14));
    EXPECT_LT(FirstIndexOf(14), FirstIndexOf(91));
    const tnpeer::Message second = GameMessages(63).front();
    EXPECT_EQ(second.fields[0].ints, std::vector<u32>{agent});
    EXPECT_EQ(second.fields[1].ints, std::vector<u32>{3});
    const tnpeer::Message attributes = GameMessages(14).front();
    EXPECT_EQ(attributes.fields[0].ints, std::vector<u32>{agent});
    EXPECT_EQ(attributes.fields[1].ints, std::vector<u32>{taken.attribCount});
    const tnpeer::Message bar = GameMessages(91).front();
    EXPECT_EQ(bar.fields[1].ints, std::vector<u32>{ACCOUNT_TEMPLATE_SKILLS});

    // The bar shows the template's skills; the server's answer gives the character its new profession.
    InContext([&] {
        for (u32 key = 0; key < ACCOUNT_TEMPLATE_SKILLS; ++key) {
            u32 skill = 0, copy = 0;
            CharCliSkillHotkeyGet(agent, key, &skill, &copy);
            EXPECT_EQ(skill, key < skills.size() ? skills[key] : 0u) << key;
        }
    });
    EXPECT_TRUE(Pump([&] { return In([agent] { return CharCliAgentGetProfessionSecondary(agent) == 3u; }); }));
}

} // namespace templates_peer_test
