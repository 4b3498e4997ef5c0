// What the skill windows' tests share: the HUD bench's stand-in of the game view, the game UI context the
// skills page keeps its selections in, a frame that records the windows' broadcasts and notifications, and
// skills of the constant table picked by their properties.
#pragma once

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltextml.h"
#include "game/const/constdefs.h"
#include "game/const/constmissioncli.h"
#include "game/const/constskill.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/deck/deck.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <functional>
#include <string>
#include <vector>

namespace deck_test {

inline std::vector<std::string> s_events;

// Records UI_MSG_DECK_BUILDER_18B ("shows 7") and its children's notifications from 6 up ("notify CODE ID V1
// V2").
inline i32 RecorderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: FrameRegisterMessage(hdr.frameId, UI_MSG_DECK_BUILDER_18B); return 0;
    case UI_MSG_DECK_BUILDER_18B: s_events.push_back("shows " + std::to_string(*(const u32 *)data)); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId >= FRAME_NOTIFY_EX)
            s_events.push_back("notify " + std::to_string(n.childCode) + " " + std::to_string(n.notifyId) +
                               " " + std::to_string(n.value1) + " " + std::to_string((u32)n.value2));
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

class DeckTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        GmContextCreate();
        s_events.clear();
        m_recorder = FrameCreate(m_host.View(), 0, 500, RecorderProc, nullptr, u"Recorder");
        FrameSetPosition(m_recorder, {0, 0}, {1024, 768});
        State().mapKind = MISSION_MAP_OUTPOST;
        State().controlled = 7;
        State().agentNames[7] = u"Bench Character";
        State().professions[7] = {1, 0};
    }
    void TearDown() override {
        if (m_recorder && FrameIsValid(m_recorder)) FrameDestroy(m_recorder);
        GmContextDestroy();
        HudTest::TearDown();
    }
    // A window under the recorder at the dialog's child code.
    u32 Open(u32 dialog, FrameProc proc, const wchar *name, void *param,
             FrameRect rect = {100, 60, 700, 700}) {
        const u32 id = FrameCreate(m_recorder, 0x20, HUD_CODE_DIALOG_FIRST + dialog, proc, param, name);
        if (id) {
            FrameSetPosition(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
            FrameUpdatePositions();
        }
        return id;
    }
    static std::vector<std::string> Events() {
        std::vector<std::string> events;
        events.swap(s_events);
        return events;
    }
    static std::vector<std::string> Sent(const std::string &prefix) {
        std::vector<std::string> sent;
        for (const std::string &call : Calls())
            if (call.rfind(prefix, 0) == 0) sent.push_back(call);
        return sent;
    }
    static void Broadcast(u32 msg, const void *data) { FrameBroadcastMessage(msg, (void *)data, nullptr); }
    static void Press(u32 button) { FrameSendMessage(button, CTL_BTN_MSG_PRESS, nullptr, nullptr); }
    static HudFakeHotkey &Hotkey(u32 agent, u32 hotkey) { return HudFake::Hotkey(agent, hotkey); }
    static bool Shown(u32 frame) { return frame && FrameIsShown(frame); }
    static u32 Copies(u32 list, u32 skill) {
        u32 copies = 0;
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, (void *)(unsigned_ptr)skill, &copies);
        return copies;
    }
    static GmCtlSkListEntry Selection(u32 list) {
        GmCtlSkListEntry entry{};
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }
    // The first skills of the table that pass a test, at most count of them.
    static std::vector<u32> Skills(const std::function<bool(const ConstSkill &)> &test, u32 count) {
        std::vector<u32> found;
        for (u32 id = 1; id < SKILLS && found.size() < count; ++id)
            if (test(*ConstSkillGet(id))) found.push_back(id);
        return found;
    }

    u32 m_recorder = 0;
};

} // namespace deck_test
