/*
 * Shows a model animation, a notes text and a rewards text when a completion message arrives, and
 * destroys its own frame once all three are gone. OnCompletion reads the message into a
 * Completion, lets GmQuestCompleteChooseAnimation pick model and sequence, and starts the three
 * parts, each ended by its own timer. A further message on the same screen replaces the texts, and
 * the animation if it picks a new one. The draw message advances and renders the model with a
 * light and light zone that live exactly as long as it does. A repeating poll timer looks for the
 * end of all parts.
 */
#include "game/ui/game/hud/gmquestcomplete.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctltextml.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "game/char/cli/chcliquest.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/constchar.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/hud/gmcinematic.h"
#include "game/ui/uiart.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 NOTES_STYLES = 0x80100, REWARDS_STYLES = 256;
// The three parts run on separate timers, so a new completion can restart one without touching the
// others.
constexpr u32 TIMER_ANIMATION = 0, TIMER_NOTES = 1, TIMER_REWARDS = 2, TIMER_POLL = 3;
// A text fades in during the first of its 7 seconds, then fades out for one more, so it is gone
// after about 8.
constexpr f32 FADE_SECONDS = 1, TEXT_SECONDS = 7, POLL_SECONDS = 1;
constexpr u32 FADE_DESTROY = 1;
constexpr u32 MODEL_FLAGS = 18;
constexpr f32 FIELD_OF_VIEW = 1.309f, FAR_PLANE = 1000;
constexpr u32 CLEAR_DEPTH = 2;
constexpr f32 NOTES_GAP = 70, REWARDS_GAP = 60;
constexpr u32 TEXT_NO_REWARD = 3, TEXT_REWARD_ABC = 61803, TEXT_REWARD_AB = 61802, TEXT_REWARD_AC = 64899,
              TEXT_REWARD_A = 1237, TEXT_MEDALS = 33631, TEXT_MEDAL_LINE = 33630, TEXT_MEDAL_CHAT = 33632,
              TEXT_PRIMARY = 1235, TEXT_SECONDARY = 1236;
// The distance between records in words: the third record starts at word 16.
constexpr u32 REWARD_RECORD_WORDS = 8;
constexpr u32 WHITE = 0xFFFFFFFF;

constexpr u32 MODEL_QUEST = 301094, MODEL_REWARD = 301107, MODEL_HARD = 293044, MODEL_MEDAL_KIND2 = 175190,
              MODEL_MEDAL_KIND45 = 229493, MODEL_NON_MEDAL = 9179;
constexpr u32 SEQ_BANNER = 0x35E6AE29, SEQ_BONUS = 0xD08981E2;
constexpr u32 SEQ_MEDAL_HARD1 = 0xEED59343, SEQ_MEDAL_NORMAL1 = 0x31E4DA33, SEQ_MEDAL2 = 0x36375250,
              SEQ_MEDAL3 = 0x3000A470;
// Two of these values equal medal sequences. On MODEL_HARD a primary completion therefore plays
// the same sequence as the first medal in hard mode, and both together the same as the second
// medal.
constexpr u32 SEQ_PRIMARY = 0xEED59343, SEQ_BOTH = 0x36375250, SEQ_SECONDARY = 0xEFFC3528,
              SEQ_PRIMARY_AFTER_SECONDARY = 0xCB8A2E7F, SEQ_SECONDARY_AFTER_PRIMARY = 0xB23844D1;

// model, light and zone are either all set or all null outside StartAnimation and ReleaseModel;
// Draw and the animation timer rely on this. models is refilled on each draw.
struct Screen {
    u32 frameId;
    HModel model = nullptr;
    HGrLight light = nullptr;
    HGrLightZone zone = nullptr;
    TArray<HGrModel> models;
};

Screen *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (Screen *)*hdr.param;
}

// A completion message's fields, from the character client's records.
struct Completion {
    // The pointers here lead into the message's own data, so a Completion is used only while that
    // message is being handled. Notes come with the medal message alone.
    const TextCoded *notes = nullptr;
    u32 count = 0;
    const u32 *records = nullptr; // REWARD_RECORD_WORDS each (a simple reward: only the first four are read)
    u32 medal = 0, held = 0, completionFlagsGained = 0;
};

// The medal message has a layout of its own; the other four share GameMsgQuestComplete. Without
// data all fields stay 0, which gives no notes and no rewards.
Completion Read(u32 msg, const void *data) {
    Completion c;
    if (!data) return c;
    if (msg == UI_MSG_QUEST_COMPLETE_MISSION_MEDAL) {
        const GameMsgQuestMedal &m = *(const GameMsgQuestMedal *)data;
        c.notes = m.text;
        c.count = m.count;
        c.records = (const u32 *)m.records;
        c.medal = m.medal;
        return c;
    }
    const GameMsgQuestComplete &m = *(const GameMsgQuestComplete *)data;
    c.count = m.count;
    c.records = m.entries;
    c.held = m.extra[0];
    c.completionFlagsGained = m.extra[1];
    return c;
}

// Closes whatever is held and clears the handles, so it may run on a screen without a model, as it
// does before the first animation and on destroy.
void ReleaseModel(Screen *s) {
    s->models.Truncate(0);
    if (s->model) HandleClose(s->model);
    if (s->light) HandleClose(s->light);
    if (s->zone) HandleClose(s->zone);
    s->model = nullptr;
    s->light = nullptr;
    s->zone = nullptr;
}

void StartAnimation(Screen *s, const GmQuestAnimation &animation) {
    // The old animation's timer has to go with the old model. Left running, it would cut the new
    // animation short, or fire with no model and fail the assertion in OnTimer.
    FrameTimerKill(s->frameId, TIMER_ANIMATION);
    ReleaseModel(s);
    HModel model = ModelCreate(UiArtFile(animation.modelFile), {0, 0, 0}, MODEL_FLAGS, nullptr);
    if (!model) {
        LogPrintfA(2, "Completion screen: model %u does not load; no animation", animation.modelFile);
        return;
    }
    u32 count = 0, first = 0;
    ModelGetSequenceRange(model, animation.sequence, &count, &first);
    if (count < 1) {
        LogPrintfA(2, "Completion screen: model %u has no sequence %#x; no animation", animation.modelFile,
                   animation.sequence);
        // The model is still held only by the local variable here, so it is closed by hand; the
        // screen stays without an animation.
        HandleClose(model);
        return;
    }
    ModelSequenceInfo info{};
    ModelGetSequenceInfo(model, first, &info);
    ModelPlaySequence(model, animation.sequence, 0);
    // Stored only after the sequence is known to exist, so Draw never meets a model that has
    // nothing to play.
    s->model = model;
    s->zone = GrLightZoneCreate(GR_LIGHT_ZONE_SELF_CONTAINED);
    const u32 white = WHITE;
    s->light = GrLightCreateInZone(s->zone, GR_LIGHT_DIRECTIONAL, white, 1);
    GrLightSetDirection(s->light, {1, -1, 1}, false);
    GrLightSetAmbient(s->light, white, 0.5f);
    GrLightMakeLocal(s->light);
    // The animation plays once: the timer runs for the length of the first sequence in the range
    // and then releases the model.
    FrameTimerSet(s->frameId, TIMER_ANIMATION, info.duration);
}

// Starts the text at opacity 0 and fades it in. The parent's layout is invalidated because OnSize
// gives the text its size and place.
u32 MakeText(u32 frameId, u32 code, u32 styles, const TextCoded *text) {
    const u32 id = FrameCreate(frameId, styles, code, CtlTextMlProc, (void *)text, nullptr);
    FrameSubclass(id, UiCtlTipProc, 0);
    FrameSetMouseFlags(id, 0, (u32)-1);
    FrameSetOpacity(id, 0);
    FrameFadeOpacity(id, 0, 1, FADE_SECONDS, 0);
    FrameInvalidatePosition(frameId);
    return id;
}

void WriteChat(const TextCoded *text) {
    g_uiCommCliSeam.Get()->commCliWriteChannel(GM_QUEST_COMPLETE_CHANNEL, text);
}

void ShowNotes(Screen *s, const TextCoded *notes) {
    // Stops the earlier text's timer, which would otherwise fade the new notes too early: notes
    // replaced after 5 seconds would have only 2 left.
    FrameTimerKill(s->frameId, TIMER_NOTES);
    if (const u32 old = FrameGetChild(s->frameId, GM_QUEST_COMPLETE_CHILD_NOTES)) FrameDestroy(old);
    // Null or empty notes still remove the earlier ones, since the old child is destroyed first.
    if (!notes || !notes[0]) return;
    MakeText(s->frameId, GM_QUEST_COMPLETE_CHILD_NOTES, NOTES_STYLES, notes);
    FrameTimerSet(s->frameId, TIMER_NOTES, TEXT_SECONDS);
    WriteChat(notes);
}

// Words 1 to 3 of the record are the amounts, and zero amounts choose a shorter text. Amounts 100,
// 0 and 5 give TEXT_REWARD_AC with 100 as parameter 1 and 5 as parameter 2. A first amount of 0
// gives the no-reward text whatever the others hold.
const TextCoded *SimpleRewardText(const u32 *record) {
    const u32 a = record[1], b = record[2], c = record[3];
    if (a == 0) return TextEncodeId(TEXT_NO_REWARD);
    if (b && c)
        return TextEncode(TEXT_REWARD_ABC,
                          TextParamList{TextParamNumber(1, a), TextParamNumber(2, b), TextParamNumber(3, c)});
    if (b) return TextEncode(TEXT_REWARD_AB, TextParamList{TextParamNumber(1, a), TextParamNumber(2, b)});
    if (c) return TextEncode(TEXT_REWARD_AC, TextParamList{TextParamNumber(1, a), TextParamNumber(2, c)});
    return TextEncode(TEXT_REWARD_A, TextParamList{TextParamNumber(1, a)});
}

// A literal line break after the coded string's last segment.
void AppendLineBreak(TArray<TextCoded> *text) {
    // The final terminator is taken off before the new segment is added, since it would otherwise
    // end the string ahead of the line break. A new one closes the string again, so further lines
    // can be appended in the same way.
    if (text->Count() && (*text)[text->Count() - 1] == TERM_FINAL) text->Truncate(text->Count() - 1);
    text->Add((TextCoded)CONCAT_LITERAL);
    text->Add(u'\n');
    text->Add((TextCoded)TERM_INTERMEDIATE);
    text->Add((TextCoded)TERM_FINAL);
}

// The first record decides the form: a simple reward stands alone and has its own text, anything
// else is a list of medal records under a heading. With chat set, the simple text or one line per
// medal also goes to the chat.
void ShowRewards(Screen *s, const Completion &c, bool chat) {
    FrameTimerKill(s->frameId, TIMER_REWARDS);
    if (const u32 old = FrameGetChild(s->frameId, GM_QUEST_COMPLETE_CHILD_REWARDS)) FrameDestroy(old);
    if (c.count == 0) return;
    if (!c.records) {
        LogPrintfA(2, "Completion screen: %u rewards without their records; none shown", c.count);
        return;
    }
    const bool simple = c.records[0] == GM_QUEST_REWARD_SIMPLE;
    if (simple && c.count > 1) {
        LogPrintfA(2, "Completion screen: a simple reward comes with %u others; they are not shown",
                   c.count - 1);
        return;
    }
    TArray<TextCoded> text;
    if (simple) {
        TextAppendCoded(&text, SimpleRewardText(c.records));
        if (chat) WriteChat(text.Ptr());
    } else {
        // The heading goes in before the records are looked at, so the text is not empty even when
        // every record is skipped.
        TextAppendId(&text, TEXT_MEDALS);
        const u32 mapId = g_missionCliSeam.Get()->missionCliGetMapId();
        const ConstMissionClientData *row = ConstMissionGetClientData(mapId);
        for (u32 i = 0; i < c.count; ++i) {
            const u32 *r = c.records + i * REWARD_RECORD_WORDS;
            // The type doubles as the medal's number for its name. A record of another type is
            // skipped and the rest are still listed.
            if (r[0] < 1 || r[0] > 3) {
                LogPrintfA(2, "Completion screen: reward %u has type %u, neither a medal nor simple; skipped",
                           i, r[0]);
                continue;
            }
            TArray<TextCoded> medal;
            TextEncodeIdInto(&medal, ConstCharGetMissionMedal(r[0]));
            AppendLineBreak(&text);
            TextAppend(&text, TEXT_MEDAL_LINE,
                       TextParamList{TextParamNumber(1, r[1]), TextParamNumber(2, r[2]),
                                     TextParamNumber(3, r[3]), TextParamCoded(10, medal.Ptr())});
            if (chat) {
                TArray<TextCoded> name;
                // The chat line also names the map, as parameter 11; on a map without client data
                // the name falls back to text id 0.
                TextEncodeIdInto(&name, row ? row->nameText : 0);
                WriteChat(TextEncode(TEXT_MEDAL_CHAT,
                                     TextParamList{TextParamNumber(1, r[1]), TextParamNumber(2, r[2]),
                                                   TextParamNumber(3, r[3]), TextParamCoded(10, medal.Ptr()),
                                                   TextParamCoded(11, name.Ptr())}));
            }
        }
    }
    ASSERTMSG(text.Count(), "codedRewardsBlurb.Ptr()");
    MakeText(s->frameId, GM_QUEST_COMPLETE_CHILD_REWARDS, REWARDS_STYLES, text.Ptr());
    FrameTimerSet(s->frameId, TIMER_REWARDS, TEXT_SECONDS);
}

void OnCompletion(Screen *s, u32 msg, const void *data) {
    const Completion c = Read(msg, data);
    const u32 mapId = g_missionCliSeam.Get()->missionCliGetMapId();
    // A map id out of range gives no row and so kind 0, for which a medal outside hard mode has no
    // model.
    const ConstMissionClientData *row = mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
    const bool hard = g_uiPartyCliSeam.Get()->partyCliIsHardMode() != 0;
    GmQuestAnimation animation{};
    // When no animation is chosen, one that is already running goes on to its end.
    if (GmQuestCompleteChooseAnimation(msg, c.medal, c.held, c.completionFlagsGained, hard,
                                       row ? row->kind : 0, &animation))
        StartAnimation(s, animation);
    ShowNotes(s, c.notes);
    if (msg == UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL) {
        if (c.completionFlagsGained & COMPLETION_FLAG_PRIMARY) WriteChat(TextEncodeId(TEXT_PRIMARY));
        if (c.completionFlagsGained & COMPLETION_FLAG_SECONDARY) WriteChat(TextEncodeId(TEXT_SECONDARY));
    }
    // The plain quest completion shows its rewards on the screen only; the other messages write
    // them to the chat as well.
    ShowRewards(s, c, msg != UI_MSG_QUEST_COMPLETE);
    // Polling starts with a completion and not with the frame, so a screen just created stays
    // open, empty, until its first message.
    FrameTimerSet(s->frameId, TIMER_POLL, POLL_SECONDS);
}

// Sets up its own camera looking at the origin, renders the model and puts the previous transforms
// back. Without a model it returns before touching any device state.
void Draw(Screen *s, const FrameMsgDraw &draw) {
    if (!s->model) return;
    ASSERTMSG(s->light, "m_light");
    // Drops the last draw's render models; ModelRender would otherwise add to them each time.
    s->models.Truncate(0);
    ModelRender(s->model, draw.elapsed, &s->models, 0);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 250, -35}, {0, 0, 0}, {0, 0, -1});
    FrameSetPerspective(s->frameId, FIELD_OF_VIEW, FAR_PLANE, 0);
    const u32 count = s->models.Count();
    GrModelCaptureViewArray(count, s->models.Ptr());
    GrModelSetLightZone(count, s->models.Ptr(), s->zone);
    // Clears the depth left by what was drawn before, so that it cannot hide the model.
    GrDeviceClear(nullptr, CLEAR_DEPTH, 0);
    // The light is global only around the render call, so it does not stay on for what is drawn
    // afterwards.
    GrLightMakeGlobal(s->light);
    GrDeviceRenderModels(nullptr, count, s->models.Ptr(), 0);
    GrLightMakeLocal(s->light);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void OnTimer(Screen *s, u32 code) {
    // Copied out because the poll branch may destroy the frame, and with it the Screen.
    const u32 frameId = s->frameId;
    switch (code) {
    case TIMER_ANIMATION:
        ASSERTMSG(s->model, "m_model");
        ASSERTMSG(s->light, "m_light");
        ReleaseModel(s);
        break;
    case TIMER_NOTES:
        // The fade destroys the text when it ends, and the poll then no longer finds the child.
        if (const u32 completionNotesFrameId = FrameGetChild(frameId, GM_QUEST_COMPLETE_CHILD_NOTES))
            FrameFadeOpacity(completionNotesFrameId, 1, 0, FADE_SECONDS, FADE_DESTROY);
        break;
    case TIMER_REWARDS:
        if (const u32 rewardsFrameId = FrameGetChild(frameId, GM_QUEST_COMPLETE_CHILD_REWARDS))
            FrameFadeOpacity(rewardsFrameId, 1, 0, FADE_SECONDS, FADE_DESTROY);
        break;
    case TIMER_POLL:
        // A text that is still fading out counts as present, so the frame waits for it and looks
        // again a second later.
        if (!s->model && !FrameGetChild(frameId, GM_QUEST_COMPLETE_CHILD_NOTES) &&
            !FrameGetChild(frameId, GM_QUEST_COMPLETE_CHILD_REWARDS))
            FrameDestroy(frameId);
        else
            FrameTimerSet(frameId, TIMER_POLL, POLL_SECONDS);
        break;
    }
}

// Centres both texts in x and keeps them clear of the cinematic bars. With h = 600, a margin of 50
// and texts 40 high, the notes are at y = 600 - 50 - 70 - 40 = 440 and the rewards at 50 + 60 =
// 110.
void OnSize(u32 frameId, f32 w, f32 h) {
    const FrameInsets margins = GmCinematicGetBarMargins();
    const f32 m = margins.y0;
    if (const u32 notes = FrameGetChild(frameId, GM_QUEST_COMPLETE_CHILD_NOTES)) {
        const FrameVec2 size = FrameMeasure(notes, {w, h});
        FrameSetPosition(notes, {(w - size.x) / 2, h - m - NOTES_GAP - size.y}, size);
    }
    if (const u32 rewards = FrameGetChild(frameId, GM_QUEST_COMPLETE_CHILD_REWARDS)) {
        const FrameVec2 size = FrameMeasure(rewards, {w, h});
        FrameSetPosition(rewards, {(w - size.x) / 2, m + REWARDS_GAP}, size);
    }
}

// Used both to register the messages and to dispatch them, so an entry added here reaches
// OnCompletion without another case in the procedure.
constexpr u32 s_messages[] = {UI_MSG_QUEST_COMPLETE, UI_MSG_QUEST_COMPLETE_REWARD,
                              UI_MSG_QUEST_COMPLETE_MISSION_MEDAL, UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL,
                              UI_MSG_QUEST_COMPLETE_BONUS};

} // namespace

// Depends on its arguments alone and writes *animation only when it returns true.
bool GmQuestCompleteChooseAnimation(u32 msg, u32 medal, u32 held, u32 gained, bool hardMode, u32 missionKind,
                                    GmQuestAnimation *animation) {
    switch (msg) {
    case UI_MSG_QUEST_COMPLETE: *animation = {MODEL_QUEST, SEQ_BANNER}; return true;
    case UI_MSG_QUEST_COMPLETE_REWARD: *animation = {MODEL_REWARD, SEQ_BANNER}; return true;
    case UI_MSG_QUEST_COMPLETE_BONUS: *animation = {MODEL_HARD, SEQ_BONUS}; return true;
    case UI_MSG_QUEST_COMPLETE_MISSION_MEDAL: {
        if (medal < 1 || medal >= CHAR_MISSION_MEDALS) {
            LogPrintfA(2, "Completion screen: medal %u is not 1 to 3; no animation", medal);
            return false;
        }
        // Hard mode has one medal model for every mission kind; otherwise the kind selects it, and
        // only kinds 2, 4 and 5 have one.
        u32 model = MODEL_HARD;
        if (!hardMode) {
            if (missionKind == 2)
                model = MODEL_MEDAL_KIND2;
            else if (missionKind == 4 || missionKind == 5)
                model = MODEL_MEDAL_KIND45;
            else {
                LogPrintfA(2, "Completion screen: a medal on a map of kind %u; no animation", missionKind);
                return false;
            }
        }
        // Only the first medal's sequence differs between the modes; the second and third are
        // shared.
        const u32 first = hardMode ? SEQ_MEDAL_HARD1 : SEQ_MEDAL_NORMAL1;
        *animation = {model, medal == 1 ? first : medal == 2 ? SEQ_MEDAL2 : SEQ_MEDAL3};
        return true;
    }
    case UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL: {
        if (!(gained & (COMPLETION_FLAG_PRIMARY | COMPLETION_FLAG_SECONDARY))) {
            LogPrintfA(2, "Completion screen: a completion that gains nothing; no animation");
            return false;
        }
        if (hardMode) {
            // Hard mode shows the total reached, whatever the order: secondary held and primary
            // gained now gives SEQ_BOTH. Without primary in the total it must be secondary,
            // because the check above ensures that one of the two was gained.
            const u32 all = held | gained;
            if (all & COMPLETION_FLAG_PRIMARY)
                *animation = {MODEL_HARD, (all & COMPLETION_FLAG_SECONDARY) ? SEQ_BOTH : SEQ_PRIMARY};
            else
                *animation = {MODEL_HARD, SEQ_SECONDARY};
            return true;
        }
        // Normal mode shows what was just gained, with a separate sequence if the other part was
        // held before: primary gained with secondary held gives SEQ_PRIMARY_AFTER_SECONDARY, and
        // with nothing held SEQ_PRIMARY.
        if (gained & COMPLETION_FLAG_PRIMARY)
            *animation = {MODEL_NON_MEDAL,
                          (held & COMPLETION_FLAG_SECONDARY) ? SEQ_PRIMARY_AFTER_SECONDARY : SEQ_PRIMARY};
        else
            *animation = {MODEL_NON_MEDAL,
                          (held & COMPLETION_FLAG_PRIMARY) ? SEQ_SECONDARY_AFTER_PRIMARY : SEQ_SECONDARY};
        return true;
    }
    }
    return false;
}

i32 GmQuestCompleteProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->styles |= FRAME_STYLE_NORMALIZED; return 0;
    case FRAME_MSG_CREATE:
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        *hdr.param = new Screen{hdr.frameId, nullptr, nullptr, nullptr, TArray<HGrModel>()};
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        for (u32 msg : s_messages) FrameRegisterMessage(hdr.frameId, msg);
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_DRAW);
        return 0;
    case FRAME_MSG_DESTROY: {
        Screen *s = Instance(hdr);
        // Screen has no destructor that closes its model, light and zone, so they are released
        // before the delete.
        ReleaseModel(s);
        delete s;
        *hdr.param = nullptr;
        return 0;
    }
    case FRAME_MSG_DRAW: Draw(Instance(hdr), *(const FrameMsgDraw *)data); return 0;
    case FRAME_MSG_TIMER: OnTimer(Instance(hdr), ((const FrameMsgTimer *)data)->code); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        OnSize(hdr.frameId, size.clientWidth, size.clientHeight);
        return 0;
    }
    }
    // The completion messages are matched against the list after the switch; whatever is not found
    // there goes to the default procedure.
    for (u32 msg : s_messages)
        if (hdr.msgId == msg) {
            OnCompletion(Instance(hdr), msg, data);
            return 0;
        }
    return FrameDefProc(hdr, data, out);
}
