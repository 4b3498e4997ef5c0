// hudbench chat: the chat window open for typing in an outpost, with a few lines in the chat history.
//   --type TEXT   types TEXT into the message edit and presses Enter
#include "engine/text/text.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmclient.h"
#include "tools/hudbench/hudbench.h"

namespace {

constexpr u32 KEY_ENTER = 20;

void Setup(HudFakeState &state) {
    state.mapKind = MISSION_MAP_OUTPOST;
    state.controlled = 7;
    state.players[3] = u"Ann Reed";
    state.playerAgents[3] = 23;
    state.liveAgents = {7, 23};
    for (const char16_t *line : {u"Welcome to the outpost.", u"The market opens at dawn."})
        state.chatLog.push_back({10, TextEncode(8, {TextParamText(7, line)}), 0});
}

void Opened(u32 chat) {
    FrameSendMessage(chat, GM_CHAT_MSG_OPEN_FULL, nullptr, nullptr);
    FrameSendMessage(chat, GM_CHAT_MSG_FOCUS, nullptr, nullptr);
}

void Type(u32, const std::u16string &text) {
    HudBenchType(text);
    HudBenchPress(KEY_ENTER, 0, 0);
}

} // namespace

const HudBenchMode g_hudBenchChat = {"chat", "chat", "the chat window open in an outpost",
                                     Setup,  Opened, Type};
