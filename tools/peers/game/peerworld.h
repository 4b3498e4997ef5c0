// The live world of the game server peer: a server clock that ticks (message 30) at every step, the player's
// agent (its definition value the player's class word) and wanderers that walk from point to point of a
// rectangle (32, 41), the player's moves echoed as the server would confirm them, and chat answered. It
// builds messages only; the session sends them.
#pragma once

#include "tools/peers/common/peercodec.h"
#include "tools/peers/game/peerscript.h"

#include <random>

namespace tnpeer {

class GameWorld {
public:
    explicit GameWorld(uint32_t seed) : m_random(seed) {}

    // The opening at the server clock now: the clock reset (31), the player's agent at the rectangle's
    // centre and the wanderers at random points (32), each wanderer on its way (41).
    std::vector<PeerAction> Start(const WorldSpec &spec, const ScriptEnv &env, uint32_t now);
    // The clock has moved by ms to now: the tick (30), and the wanderers that have arrived walk on.
    std::vector<PeerAction> Step(uint32_t ms, uint32_t now);
    // The echo of a client message (character 59, 60, 62, 70; comm 98); nothing for others.
    std::vector<PeerAction> Answer(const Message &message, const ScriptEnv &env);
    bool Started() const { return m_started; }

    // The agent definition, speeds and radius of the world's agents.
    static constexpr uint32_t kDef = 1;
    static constexpr float kSpeed = 100; // units per second
    static constexpr float kRadius = 20;

    // The class word of a player's character: this base plus the player id.
    static constexpr uint32_t kPlayerClassBase = 0x30000000;

    // Message 32 of a standing agent of the world (the player's carries its class word as definition value).
    static Message CreateMessage(uint32_t agent, float x, float y, uint32_t now, uint32_t defValue = 0);

private:
    struct Wanderer {
        uint32_t id;
        float x, y;        // the target it walks to (where it is once arrived)
        uint32_t arriveMs; // on the server clock
    };
    std::mt19937 m_random;
    bool m_started = false;
    WorldSpec m_spec;
    std::vector<Wanderer> m_wanderers;

    Message WalkOn(Wanderer *wanderer, uint32_t now);
};

} // namespace tnpeer
