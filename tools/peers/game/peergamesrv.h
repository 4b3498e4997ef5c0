// tnpeer_game: a test game server of our own on the loopback address. A connection starts with the
// client's 64-byte preamble {0x000C0500, build, program id 1, a, b, c, login key, character id, d, e};
// the peer accepts it when the login key and character id are a ticket the authentication peer handed out
// (its list, or the ticket file tnpeer_auth writes at every play), and then runs the message protocol's
// handshake on the game channel (the client's table file). Otherwise it refuses with an error record.
// After the key it can replay a sample of every message of the game channel, then writes its actions
// (request results, refusals, frame-rate queries, pings, notices, drops) and a script of its own language
// (tools/peers/game/peerscript.h: messages, answers, the live world), and answers the client's messages by
// both. Each session keeps a server clock that only steps move (GameStepWorlds). It shares no code with the
// client.
#pragma once

#include "tools/peers/common/peercodec.h"
#include "tools/peers/common/peerkey.h"
#include "tools/peers/common/peermsg.h"
#include "tools/peers/game/peerscript.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tnpeer {

struct GameTicket {
    std::array<uint8_t, 16> loginKey{};
    std::array<uint8_t, 16> characterId{};
    bool operator==(const GameTicket &other) const = default;
};

// The preamble as received.
struct GamePreamble {
    uint32_t tag = 0, build = 0, programId = 0, a = 0, b = 0, c = 0;
    GameTicket ticket;
    uint32_t d = 0, e = 0;
    std::u16string player; // the character the ticket file names for the ticket (empty: none)
};

struct GameConfig {
    std::vector<GameTicket> tickets;
    // A file of tickets ("LOGINKEYHEX CHARACTERIDHEX [NAMEHEX]" lines), read at every connection, besides the
    // list.
    std::string ticketFile;
    // The error record's code for a preamble the peer does not accept.
    uint32_t refusalError = 12;
    // Not 0: an error record with this code in place of the key, for a good preamble too.
    uint32_t keyError = 0;
    // Written behind the key record (and the replay).
    std::vector<PeerAction> afterKey;
    // Client message id -> what the peer does when it arrives.
    std::map<uint32_t, std::vector<PeerAction>> onMessage;
    // Right behind the key: one sample of every message of the game channel the client receives.
    bool replayAll = false;
    uint32_t replaySeed = 1;
    // A script run behind the key (after afterKey); its answers come after onMessage's.
    std::shared_ptr<const GameScript> script;
    // What the script's $player, $agent and $map stand for; the seed of the live world's wanderers.
    uint32_t player = 1;
    uint32_t agent = 1;
    uint32_t map = 0;
    uint32_t worldSeed = 1;
};

// State shared between the sessions and the test (any thread, under m_lock).
struct GameShared {
    std::mutex m_lock;
    GameConfig m_config;
    std::shared_ptr<PeerMsgLog> m_log = std::make_shared<PeerMsgLog>();
    std::vector<GamePreamble> m_preambles; // every preamble received, in order
    uint32_t m_refused = 0;                // connections refused for their preamble
};

// Scripts a fault by name: "key-error-E" (an error record with code E in place of the key), "refusal-E"
// (the code of a refused preamble) and "drop-N" (closes on message N). False with the reason for a name it
// does not know.
bool GameApplyFault(GameConfig *config, const std::string &name, std::string *error);
// One verdict line on what the clients sent (the message log's), with the count of joins refused.
std::string GameVerdict(GameShared &shared);

// The game channel's table as the peer reads it (the client's table file).
const MessageTable &GameTable();
std::function<std::unique_ptr<PeerHandler>()> GamePeerFactory(const PeerKey *key,
                                                              std::shared_ptr<GameShared> shared);
// From any thread: the server clock of every session of the server moves by ms (a live world ticks).
void GameStepWorlds(PeerServer &server, uint32_t ms);
// From any thread: every session of the server runs the actions.
void GameRunOnAll(PeerServer &server, std::vector<PeerAction> actions);

// "HEX HEX" of a ticket, and back; false when the line is not one. A ticket line may name the character
// after them (its UTF-16 code units, four hex digits each), which name receives when given (empty when the
// line names none or the name is not such hex).
std::string GameTicketLine(const GameTicket &ticket);
bool GameParseTicketLine(const std::string &line, GameTicket *ticket, std::u16string *name = nullptr);

} // namespace tnpeer
