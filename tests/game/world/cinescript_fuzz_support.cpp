// What a cinematic script calls outside its sources, for its fuzzer: the seams with their do-nothing tables
// (agent 11 stands at (5, 5, 0), 100 high), the game view's camera answer, and the text engine's two calls.
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/world/cinematic/cicliseam.h"

#include <cstring>

namespace {
// Agent 11 is the one agent that exists here. The fuzz target gives its first character token
// agent 11 and its second agent 0, so a script meets a character with a body and one without.
bool Valid(u32 agent) {
    return agent == 11;
}
float Height(u32) {
    return 100;
}
// For other agents p stays unwritten, so a caller has to look at the result before it reads the
// position.
bool Position(u32 agent, float p[3]) {
    if (agent != 11) return false;
    p[0] = p[1] = 5;
    p[2] = 0;
    return true;
}
void LipSync(u32, unsigned_ptr) {}
void Agent(u32) {}
void Fade(u32, float, u32) {}
void Value(u32, u32) {}
void Anim(u32, u32, u32, u32) {}
void Seq(u32, u32, u32) {}
void SeqValue(u32, u32, float) {}
void Nothing() {}
void Seconds(float) {}
void Blur(float, float) {}
void Tint(float, float, float, float, float) {}
void Flag(u32) {}
float Altitude(float, float) {
    return 3;
}
u32 MapId() {
    return 1;
}
void Environment(u32, u32, float) {}
float TypeVolume(u32) {
    return 0.5f;
}
void SetTypeVolume(u32, float) {}
void FadeTypeVolume(u32, float, u32) {}
// The file id doubles as the sound handle, so a zero or nonzero handle follows from the id passed
// in.
unsigned_ptr Play(u32 fileId, u32, const float *) {
    return fileId;
}
void Volume(unsigned_ptr, float) {}
void StopSound(unsigned_ptr, u32) {}
void Variable(u32, i32) {}
void AddCallback(void (*)(), u32) {}
void RemoveCallback(u32) {}
void Send(u32, const void *) {}
} // namespace

// The tables fill their members by position. Agent, Value and Nothing serve several slots, and
// swapping two slots of the same signature still compiles, so keep the struct's order.
constinit TSeam<CinematicAvProcs> g_cinematicAvSeam(CinematicAvProcs{Valid, Height, Position, LipSync, Agent,
                                                                     Fade, Value, Anim, Agent, Seq, Value,
                                                                     SeqValue, Nothing, Nothing});
constinit TSeam<CinematicPostProcProcs> g_cinematicPostProcSeam(CinematicPostProcProcs{Seconds, Seconds,
                                                                                       Seconds, Blur, Tint});
constinit TSeam<CinematicMapProcs> g_cinematicMapSeam(CinematicMapProcs{Nothing, Nothing, Flag, Altitude,
                                                                        MapId, Environment});
constinit TSeam<CinematicSoundProcs> g_cinematicSoundSeam(CinematicSoundProcs{
    TypeVolume, SetTypeVolume, FadeTypeVolume, Play, Volume, StopSound, Variable, AddCallback,
    RemoveCallback});
constinit TSeam<CinematicGcProcs> g_cinematicGcSeam(CinematicGcProcs{Send, Flag});

// Answers the camera request alone and leaves the data of other messages untouched. The field of
// view is written through a pointer; its 1 radian lies inside the 0.5235988 to 2.3561945 the fuzz
// target accepts.
void FrameBroadcastMessage(u32 msgId, void *data, void *) {
    if (msgId != UI_MSG_CINEMATIC_CAMERA) return;
    auto *m = (UiMsgCinematicCamera *)data;
    m->position[0] = 300;
    m->position[1] = 40;
    m->position[2] = 100;
    m->lookAt[0] = m->lookAt[1] = m->lookAt[2] = 0;
    *m->fov = 1;
}

// Each text becomes one word, 0x101, and a terminating 0. The result points into the caller's
// buffer, so it lasts only as long as that content.
const TextCoded *TextEncodeInto(TArray<TextCoded> *buffer, u32, const TextParam *) {
    static const TextCoded s_text[] = {0x101, 0};
    buffer->Copy(s_text, 2);
    return buffer->Ptr();
}

// Null and an empty text (first word 0) both fail; the 0x101 from TextEncodeInto passes.
bool TextValidateCoded(const TextCoded *words) {
    return words && words[0] >= 0x100;
}
