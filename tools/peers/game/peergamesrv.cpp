/*
 * Runs the server's side of a game connection: each session collects a fixed 64-byte preamble,
 * decides from it whether the join is accepted, and only then lets the common message session see
 * the bytes that follow. That decision replaces the session's hello actions, so the client's key
 * record meets either an error and a drop, or the key followed by the configured messages. Later
 * client messages go to the script's answers and then to the session's world, which the server
 * clock also moves. Sessions share the configuration, the join records and the refusal count
 * through GameShared, under its lock when a join is checked.
 */
#include "tools/peers/game/peergamesrv.h"

#include "tools/peers/common/peergame.h"
#include "tools/peers/game/peerworld.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tnpeer {

namespace {

// Six words (24 bytes), two 16-byte ids and two more words: 24 + 32 + 8 = 64, the offsets Check
// reads at.
constexpr size_t kPreambleBytes = 64;
constexpr uint32_t kPreambleTag = 0x000C0500;
constexpr uint32_t kBuild = 37392;
constexpr uint32_t kProgramId = 1;

// Little-endian whatever the host's order; each byte is widened to unsigned before the shift, so a
// high top byte cannot overflow an int. The bytes 00 05 0C 00 give 0x000C0500.
uint32_t U32At(const uint8_t *at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes exactly 32 digits of either case. On a bad digit the bytes before it have already been
// written, so the output counts only when this returns true.
bool ParseHex16(const std::string &hex, std::array<uint8_t, 16> *out) {
    if (hex.size() != 32) return false;
    for (size_t k = 0; k < 16; ++k) {
        int hi = HexDigit(hex[2 * k]), lo = HexDigit(hex[2 * k + 1]);
        if (hi < 0 || lo < 0) return false;
        (*out)[k] = (uint8_t)(hi << 4 | lo);
    }
    return true;
}

class GameSession : public PeerMsgSession {
public:
    // The world's seed is read through m_shared, not the parameter, which has been moved from by
    // then; this relies on m_shared being declared before m_world.
    GameSession(PeerMsgConfig config, std::shared_ptr<GameShared> shared)
        : PeerMsgSession(std::move(config)), m_shared(std::move(shared)),
          m_world(m_shared->m_config.worldSeed) {}

    // The preamble may arrive in pieces or together with the first record: bytes are taken up to
    // 64 and the rest of the same call goes on to the base class. With 70 bytes in one call, 64
    // are kept and 6 are passed on. Check has to run before that, since it sets what the hello
    // gets.
    void OnData(PeerConnection &conn, const uint8_t *data, size_t bytes) override {
        while (m_preamble.size() < kPreambleBytes && bytes) {
            m_preamble.push_back(*data++);
            --bytes;
        }
        if (m_preamble.size() < kPreambleBytes) return;
        if (!m_checked) {
            m_checked = true;
            Check();
        }
        if (bytes) PeerMsgSession::OnData(conn, data, bytes);
    }

    // The server clock moves by ms (loop thread). It starts once the key record has gone out: the world's
    // messages are enciphered, and a client still making its key (slow under load) must not get them first.
    void Step(uint32_t ms) {
        if (!Enciphered()) return;
        m_clock += ms;
        if (m_world.Started()) Run(m_world.Step(ms, m_clock));
    }
    // A client message, after the actions of onMessage: the script's answers, the world's echo.
    void OnClientMessage(const Message &message) {
        ScriptEnv env = Env();
        env.answered = &message;
        if (m_script) {
            auto answer = m_script->answers.find(message.id);
            // A world in an answer starts at the first message it answers.
            if (answer != m_script->answers.end())
                Run(GameScriptExpand(answer->second, env, [&](const WorldSpec &spec) {
                    return m_world.Started() ? std::vector<PeerAction>() : m_world.Start(spec, env, m_clock);
                }));
        }
        // Comes after the script's answer, so a world started by this very message also gets to
        // answer it.
        Run(m_world.Answer(message, env));
    }

private:
    std::shared_ptr<GameShared> m_shared;
    std::vector<uint8_t> m_preamble;
    bool m_checked = false;
    std::shared_ptr<const GameScript> m_script;
    GameWorld m_world;
    uint32_t m_clock = 0; // the server clock, ms
    uint32_t m_player = 1, m_agent = 1, m_map = 0;
    std::u16string m_name; // the character the join's ticket names (empty: none)

    ScriptEnv Env() const {
        ScriptEnv env;
        env.player = m_player;
        env.agent = m_agent;
        env.map = m_map;
        env.time = m_clock;
        // Without a name from the ticket, the environment keeps its own default.
        if (!m_name.empty()) env.name = m_name;
        return env;
    }

    // Whether the ticket is one of the configuration's or the ticket file's; the file's last line of the
    // ticket that names its character gives the session's player name.
    bool Known(const GameTicket &ticket, const GameConfig &config) {
        // A match in the configuration does not end the search, because the file may still name
        // the character. The file is read again at each join, so tickets appended while the server
        // runs are found.
        bool known = false;
        for (const GameTicket &given : config.tickets)
            if (given == ticket) known = true;
        if (config.ticketFile.empty()) return known;
        std::ifstream in(config.ticketFile);
        std::string line;
        GameTicket listed;
        std::u16string name;
        while (std::getline(in, line)) {
            if (!GameParseTicketLine(line, &listed, &name) || !(listed == ticket)) continue;
            known = true;
            // A later line without a name leaves an earlier line's name in place.
            if (!name.empty()) m_name = name;
        }
        return known;
    }

    // Decides from the preamble what the client's key record gets.
    void Check() {
        const uint8_t *p = m_preamble.data();
        GamePreamble preamble;
        preamble.tag = U32At(p);
        preamble.build = U32At(p + 4);
        preamble.programId = U32At(p + 8);
        preamble.a = U32At(p + 12);
        preamble.b = U32At(p + 16);
        preamble.c = U32At(p + 20);
        memcpy(preamble.ticket.loginKey.data(), p + 24, 16);
        memcpy(preamble.ticket.characterId.data(), p + 40, 16);
        preamble.d = U32At(p + 56);
        preamble.e = U32At(p + 60);
        // Held to the end of the check: it covers the configuration read here as well as the join
        // list and refusal count, which other threads read.
        std::lock_guard<std::mutex> lock(m_shared->m_lock);
        const GameConfig &config = m_shared->m_config;
        // The ticket is looked up only when the three words before it match. Known also sets
        // m_name, so the record's player name must be filled in after this.
        bool good = preamble.tag == kPreambleTag && preamble.build == kBuild &&
                    preamble.programId == kProgramId && Known(preamble.ticket, config);
        preamble.player = m_name;
        m_shared->m_preambles.push_back(preamble);
        PeerScript &script = Script();
        script.onMessage = config.onMessage;
        if (!good) {
            ++m_shared->m_refused;
            script.onHello = {PeerAction::SendError(config.refusalError), PeerAction::Drop()};
            return;
        }
        // An accepted ticket can still be answered with an error by configuration; this does not
        // count as a refused join.
        if (config.keyError) {
            script.onHello = {PeerAction::SendError(config.keyError), PeerAction::Drop()};
            return;
        }
        // The key goes first, as the game messages after it are enciphered. Then come the samples,
        // the afterKey actions and the script's main part, in that order.
        script.onHello = {PeerAction::SendKey()};
        if (config.replayAll) {
            std::vector<PeerAction> all = SendAllActions(GameTable(), SampleSize::kRandom, config.replaySeed,
                                                         [](const MessageDef &) { return true; });
            script.onHello.insert(script.onHello.end(), all.begin(), all.end());
        }
        script.onHello.insert(script.onHello.end(), config.afterKey.begin(), config.afterKey.end());
        m_script = config.script;
        m_player = config.player;
        m_agent = config.agent;
        m_map = config.map;
        // Env reads the player, agent and map set just above, so those assignments must come
        // first.
        if (m_script) {
            ScriptEnv env = Env();
            std::vector<PeerAction> actions =
                GameScriptExpand(m_script->main, env,
                                 [&](const WorldSpec &spec) { return m_world.Start(spec, env, m_clock); });
            script.onHello.insert(script.onHello.end(), actions.begin(), actions.end());
        }
    }
};

} // namespace

const MessageTable &GameTable() {
    // Loaded once, on first use. A failed load is printed and not tried again; later calls return
    // the same table.
    static MessageTable table = [] {
        MessageTable t;
        std::string error;
        if (!LoadGameTables(&t, &error)) fprintf(stderr, "tnpeer_game: %s\n", error.c_str());
        return t;
    }();
    return table;
}

std::function<std::unique_ptr<PeerHandler>()> GamePeerFactory(const PeerKey *key,
                                                              std::shared_ptr<GameShared> shared) {
    // The shared state is held by each handler made, but the key is a plain pointer and must
    // outlive the server.
    return [key, shared]() -> std::unique_ptr<PeerHandler> {
        PeerMsgConfig config;
        config.key = key;
        config.table = &GameTable();
        config.log = shared->m_log;
        config.onMessage = [](PeerMsgSession &session, const Message &message) {
            // The cast holds because this configuration is only ever given to the GameSession made
            // below.
            static_cast<GameSession &>(session).OnClientMessage(message);
        };
        // Nothing is answered before the preamble has been read.
        config.script.onHello = {PeerAction::Drop()};
        return std::make_unique<GameSession>(std::move(config), shared);
    };
}

void GameStepWorlds(PeerServer &server, uint32_t ms) {
    // Posted to the server's loop, which owns the sessions, since the caller may be a clock
    // thread. The server is captured by reference and must outlive the posted work.
    server.Post([&server, ms] {
        for (PeerConnection *conn : server.Connections()) {
            if (auto *session = dynamic_cast<GameSession *>(&conn->Handler())) session->Step(ms);
        }
    });
}

void GameRunOnAll(PeerServer &server, std::vector<PeerAction> actions) {
    server.Post([&server, actions = std::move(actions)] {
        for (PeerConnection *conn : server.Connections()) {
            if (auto *session = dynamic_cast<GameSession *>(&conn->Handler())) session->Run(actions);
        }
    });
}

std::string GameTicketLine(const GameTicket &ticket) {
    std::string line;
    char hex[3];
    for (uint8_t b : ticket.loginKey) {
        snprintf(hex, sizeof(hex), "%02x", b);
        line += hex;
    }
    line += ' ';
    for (uint8_t b : ticket.characterId) {
        snprintf(hex, sizeof(hex), "%02x", b);
        line += hex;
    }
    return line;
}

// Only the two ids decide the result. The optional third word is the name, four hex digits per
// UTF-16 unit: 00480069 gives "Hi". A missing or malformed name leaves the name empty and the line
// still valid.
bool GameParseTicketLine(const std::string &line, GameTicket *ticket, std::u16string *name) {
    std::istringstream words(line);
    std::string key, character, hexName;
    words >> key >> character >> hexName;
    if (!ParseHex16(key, &ticket->loginKey) || !ParseHex16(character, &ticket->characterId)) return false;
    if (name) {
        name->clear();
        if (hexName.size() % 4) return true;
        for (size_t k = 0; k < hexName.size(); k += 4) {
            uint32_t unit = 0;
            for (size_t d = 0; d < 4; ++d) {
                int digit = HexDigit(hexName[k + d]);
                if (digit < 0) {
                    name->clear();
                    return true;
                }
                unit = unit << 4 | (uint32_t)digit;
            }
            name->push_back((char16_t)unit);
        }
    }
    return true;
}

bool GameApplyFault(GameConfig *config, const std::string &name, std::string *error) {
    unsigned value = 0;
    int used = 0;
    // %n stores how many characters were matched, so trailing text is rejected: "drop-8x" matches
    // 6 of its 7 characters.
    auto whole = [&] { return (size_t)used == name.size(); };
    // Zero is no valid error here, as a zero keyError means none to Check; "drop-0" is accepted,
    // being a message id.
    if (sscanf(name.c_str(), "key-error-%u%n", &value, &used) == 1 && whole() && value) {
        config->keyError = value;
    } else if (sscanf(name.c_str(), "refusal-%u%n", &value, &used) == 1 && whole() && value) {
        config->refusalError = value;
    } else if (sscanf(name.c_str(), "drop-%u%n", &value, &used) == 1 && whole()) {
        config->onMessage[value] = {PeerAction::Drop()};
    } else {
        *error = "unknown fault " + name + " (key-error-E, refusal-E, drop-N)";
        return false;
    }
    return true;
}

std::string GameVerdict(GameShared &shared) {
    uint32_t refused = 0;
    {
        // Held only to copy the count, and released before the log's verdict is made.
        std::lock_guard<std::mutex> lock(shared.m_lock);
        refused = shared.m_refused;
    }
    // A refused join is the server's answer to a ticket it does not hold, not a fault of the client's.
    std::string line = PeerMsgVerdict(*shared.m_log);
    if (refused) line += "; " + std::to_string(refused) + " joins refused";
    return line;
}

} // namespace tnpeer
