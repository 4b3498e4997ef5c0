/*
 * Turns the world's start, each clock step and the player's messages into lists of send actions.
 * Start must come first: until it has run, Step and Answer return empty lists. It stores the
 * rectangle and fills the wanderer list; WalkOn then picks each target and records an arrival
 * time, which Step compares with the clock to decide who walks on. Answer changes no state, so the
 * player's position is not kept here and each reply is built from the client's message alone.
 */
#include "tools/peers/game/peerworld.h"

#include <cmath>
#include <cstring>

namespace tnpeer {

namespace {

// Message ids the world speaks (the client's table file has their fields).
constexpr uint32_t kTick = 30, kSetTime = 31, kCreate = 32, kMoveTo = 41, kRotate = 46;
constexpr uint32_t kChatChunk = 92, kChatLine = 93;
constexpr uint32_t kWalkDirection = 59, kWalkTo = 60, kTurn = 62, kWalkToPoint = 70, kChat = 98;
// A chat chunk's room, its terminator included.
constexpr size_t kChunkRoom = 122;

// Floats travel in the messages as 32-bit words holding their bit pattern, so 1.0f becomes
// 0x3F800000; memcpy copies the bits without breaking the aliasing rules.
uint32_t Bits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}
float FloatOf(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}
// A missing field or word reads as 0, so a short message never causes a read past the end.
uint32_t IntAt(const Message &m, size_t field, size_t word = 0) {
    return field < m.fields.size() && word < m.fields[field].ints.size() ? m.fields[field].ints[word] : 0;
}

// What a chat line says without the channel it was sent on: the client puts the channel's designator first
// ("!" everyone, "#" party, "$" trade, "%" alliance, "@" guild) and for a whisper '"', the name and a comma.
std::u16string SpokenText(const std::u16string &line) {
    if (line.empty()) return line;
    if (line[0] == u'"') {
        // The first comma ends the name, so later commas stay in the text: "Name,a,b after the
        // opening quote yields a,b. Without a comma only the quote is dropped.
        const size_t comma = line.find(u',');
        return comma == std::u16string::npos ? line.substr(1) : line.substr(comma + 1);
    }
    // At most one designator goes: !#hi becomes #hi.
    return std::u16string(u"!#$%@").find(line[0]) != std::u16string::npos ? line.substr(1) : line;
}

Message MoveMessage(uint32_t agent, float x, float y, uint32_t plane) {
    return {kMoveTo,
            {Value::Int(agent), Value::Ints({Bits(x), Bits(y)}), Value::Int(plane), Value::Int(plane)}};
}

} // namespace

Message GameWorld::CreateMessage(uint32_t agent, float x, float y, uint32_t now, uint32_t defValue) {
    Message m{kCreate, {}};
    auto add = [&](uint32_t v) { m.fields.push_back(Value::Int(v)); };
    auto add2 = [&](float a, float b) { m.fields.push_back(Value::Ints({Bits(a), Bits(b)})); };
    add(agent);
    add(defValue);
    add(kDef);
    add(1); // solid
    add2(x, y);
    add(0);     // plane
    add2(1, 0); // facing +x
    add(1);     // facing mode: along the movement
    add(Bits(kSpeed));
    add(Bits(1.0f));
    add(Bits(kRadius));
    add(0); // team token
    add(Bits(0.0f));
    add(0);   // standing
    add(0);   // not turning
    add(now); // base time
    add(0);
    add2(0, 0);
    add2(0, 0);
    add(0);
    add(0);
    add2(0, 0);
    add(0);
    return m;
}

// Stores the target as the wanderer's position at once, so the next distance is measured from
// where this walk ends. A walk of 250 units at 100 units per second arrives 2500 ms after now;
// rounding up keeps the arrival from being early.
Message GameWorld::WalkOn(Wanderer *wanderer, uint32_t now) {
    std::uniform_real_distribution<float> x(m_spec.x0, m_spec.x1), y(m_spec.y0, m_spec.y1);
    float tx = x(m_random), ty = y(m_random);
    float distance = std::hypot(tx - wanderer->x, ty - wanderer->y);
    wanderer->x = tx;
    wanderer->y = ty;
    wanderer->arriveMs = now + (uint32_t)std::ceil(distance * 1000 / kSpeed);
    return MoveMessage(wanderer->id, tx, ty, 0);
}

std::vector<PeerAction> GameWorld::Start(const WorldSpec &spec, const ScriptEnv &env, uint32_t now) {
    std::vector<PeerAction> actions;
    if (m_started) return actions;
    m_started = true;
    // Must be set before the loop below, since WalkOn draws its targets from m_spec.
    m_spec = spec;
    actions.push_back(PeerAction::Send({kSetTime, {Value::Int(now)}}));
    actions.push_back(
        PeerAction::Send(CreateMessage(env.agent, (spec.x0 + spec.x1) / 2, (spec.y0 + spec.y1) / 2, now,
                                       kPlayerClassBase + (env.player & 0xFFFF))));
    std::uniform_real_distribution<float> x(spec.x0, spec.x1), y(spec.y0, spec.y1);
    for (uint32_t k = 0; k < spec.wanderers; ++k) {
        // Ids follow the player's agent: with agent 1 the wanderers are 2, 3 and so on.
        Wanderer wanderer{env.agent + 1 + k, x(m_random), y(m_random), now};
        // Has to be built before WalkOn, which overwrites x and y with the target.
        actions.push_back(PeerAction::Send(CreateMessage(wanderer.id, wanderer.x, wanderer.y, now)));
        actions.push_back(PeerAction::Send(WalkOn(&wanderer, now)));
        m_wanderers.push_back(wanderer);
    }
    return actions;
}

std::vector<PeerAction> GameWorld::Step(uint32_t ms, uint32_t now) {
    std::vector<PeerAction> actions;
    if (!m_started) return actions;
    actions.push_back(PeerAction::Send({kTick, {Value::Int(ms)}}));
    for (Wanderer &wanderer : m_wanderers) {
        // The signed difference keeps working when the 32-bit clock wraps: now 5 against arrival
        // 0xFFFFFFFB gives 10, so arrived. It holds while the two lie less than 2^31 ms apart.
        if ((int32_t)(now - wanderer.arriveMs) >= 0)
            actions.push_back(PeerAction::Send(WalkOn(&wanderer, now)));
    }
    return actions;
}

std::vector<PeerAction> GameWorld::Answer(const Message &message, const ScriptEnv &env) {
    std::vector<PeerAction> actions;
    if (!m_started) return actions;
    switch (message.id) {
    case kWalkTo:
    case kWalkToPoint:
        actions.push_back(PeerAction::Send(MoveMessage(env.agent, FloatOf(IntAt(message, 0, 0)),
                                                       FloatOf(IntAt(message, 0, 1)), IntAt(message, 1))));
        break;
    case kWalkDirection: {
        // On from the reported position by the move, held inside the world.
        float x = FloatOf(IntAt(message, 0, 0)) + FloatOf(IntAt(message, 2, 0));
        float y = FloatOf(IntAt(message, 0, 1)) + FloatOf(IntAt(message, 2, 1));
        // Tested before the clamp, because fmax and fmin would turn a NaN or an infinity into a
        // point on the rectangle's edge; such a move gets no answer.
        if (!std::isfinite(x) || !std::isfinite(y)) break;
        x = std::fmin(std::fmax(x, m_spec.x0), m_spec.x1);
        y = std::fmin(std::fmax(y, m_spec.y0), m_spec.y1);
        actions.push_back(PeerAction::Send(MoveMessage(env.agent, x, y, IntAt(message, 1))));
        break;
    }
    case kTurn:
        actions.push_back(PeerAction::Send(
            {kRotate,
             {Value::Int(env.agent), Value::Int(IntAt(message, 0)), Value::Int(IntAt(message, 1))}}));
        break;
    case kChat: {
        std::u16string coded = GameCodedChatLine(
            u"echo: " + SpokenText(message.fields.size() > 1 ? message.fields[1].text : u""));
        // One unit of the room is left for the terminator, so a coded line of 300 units goes out
        // as 121, 121 and 58. The line message follows the last chunk.
        for (size_t at = 0; at < coded.size(); at += kChunkRoom - 1)
            actions.push_back(
                PeerAction::Send({kChatChunk, {Value::Text(coded.substr(at, kChunkRoom - 1))}}));
        actions.push_back(PeerAction::Send({kChatLine, {Value::Int(env.player & 0xFFFF), Value::Int(0)}}));
        break;
    }
    default: break;
    }
    return actions;
}

} // namespace tnpeer
