// hudbench cinematic: the cut scenes' effects during a resumed scene: the letterbox bars, the skip button and
// a subtitle; a script sends the cinematic client's messages (UI_MSG_CINEMATIC_*).
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "tools/hudbench/hudbench.h"

namespace {

void Setup(HudFakeState &) {}

void Opened(u32 effects) {
    FrameBroadcastMessage(UI_MSG_CINEMATIC_STARTED, (void *)1, nullptr);
    const UiMsgCinematicSubtitle subtitle{TextEncode(8, {TextParamText(7, u"The gates open at dawn.")}),
                                          60000};
    FrameBroadcastMessage(UI_MSG_CINEMATIC_SUBTITLE, (void *)&subtitle, nullptr);
    (void)effects;
}

} // namespace

const HudBenchMode g_hudBenchCinematic = {
    "cinematic", "cinematic", "the letterbox with its skip button and a subtitle", Setup, Opened, nullptr};
