// Recording tables for the gadget client's calls into the map and the agent views: every call is kept as
// "name a b c" (a colour shift as 1 when given, else 0).
#pragma once

#include "game/world/gadget/gdcliapi.h"

#include <string>
#include <vector>

namespace gdrecord {

inline std::vector<std::string> s_calls;

inline void Call(const char *name, std::vector<u32> args) {
    std::string line = name;
    for (u32 a : args) line += " " + std::to_string(a);
    s_calls.push_back(line);
}

inline const GadgetMapProcs s_map = {
    [](u32 key, u32 seq, u32 flags) { Call("sequence", {key, seq, flags}); },
    [](u32 key, const ConstColorShift *shift) { Call("adjust", {key, shift != nullptr}); },
    [](u32 key, u32 blit) { Call("restore", {key, blit}); },
    [](u32 key, u32 flag, GadgetTeamTextureProc proc) { Call("textureProc", {key, flag, proc != nullptr}); },
    [](u32 key, u32 plane, u32 open) { Call("pathPlane", {key, plane, open}); },
    [](u32 key, u32 state) { Call("sight", {key, state}); },
};

inline const GadgetAvProcs s_av = {
    [](u32 agent, u32 gadget) { Call("create", {agent, gadget}); },
    [](u32 agent) { Call("destroy", {agent}); },
    [](u32 agent) { Call("launch", {agent}); },
    [](u32 agent, u32 color) { Call("color", {agent, color}); },
    [](u32 agent, u32 team) { Call("team", {agent, team}); },
    [](u32 agent, u32 flags) { Call("open", {agent, flags}); },
    [](u32 agent, u32 flags) { Call("close", {agent, flags}); },
    [](u32 agent, u32 marked) { Call("marked", {agent, marked}); },
};

} // namespace gdrecord
