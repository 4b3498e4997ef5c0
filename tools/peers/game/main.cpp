// tnpeer_game: the test game server run by hand.
//   tnpeer_game [--tickets FILE] [--replay] [--seconds N] [--script FILE] [--player N] [--agent N] [--map N]
//               [--seed N] [--step] [--fault NAME]...
// Listens on 127.0.0.1 with a port of the system's choice and prints it. Accepts the joins whose login
// key and character id are in the ticket file (the one tnpeer_auth writes with --game-tickets), and calls
// the player by the name the ticket gives its character (a script's $name). Without a
// script it then asks for the frame rate and sends two pings; with --replay it also sends a sample of every
// message of the game channel. With --script it runs the script (tools/peers/game/peerscript.h; a name
// without a folder is looked for in tools/peers/game/scripts), whose $player, $agent and $map are the
// options' (1, 1, 0), and whose live world has its wanderers from --seed. The server clock steps by 100 ms
// every 100 ms, or with --step by the milliseconds of each line read on standard input. Every message from a
// client is printed; the leave message ends the connection. --fault scripts a fault by name
// (GameApplyFault). At exit it prints one verdict line on what the clients sent.
#include "tools/peers/game/peergamesrv.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace tnpeer;

namespace {

bool Number(const char *text, uint32_t *value) {
    char *end = nullptr;
    unsigned long v = strtoul(text, &end, 0);
    if (!*text || *end || v > 0xFFFFFFFFul) return false;
    *value = (uint32_t)v;
    return true;
}

int Usage() {
    fprintf(stderr,
            "usage: tnpeer_game [--tickets FILE] [--replay] [--seconds N] [--script FILE] [--player N] "
            "[--agent N] [--map N] [--seed N] [--step] [--fault NAME]...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    auto shared = std::make_shared<GameShared>();
    uint32_t seconds = 3600;
    std::string scriptPath;
    bool step = false;
    std::vector<std::string> faults;
    for (int k = 1; k < argc; ++k) {
        std::string arg = argv[k];
        const char *value = k + 1 < argc ? argv[k + 1] : nullptr;
        if (arg == "--replay") {
            shared->m_config.replayAll = true;
        } else if (arg == "--step") {
            step = true;
        } else if (!value) {
            return Usage();
        } else if (arg == "--fault") {
            faults.push_back(argv[++k]);
        } else if (arg == "--tickets") {
            shared->m_config.ticketFile = argv[++k];
        } else if (arg == "--script") {
            scriptPath = argv[++k];
        } else if (!((arg == "--seconds" && Number(value, &seconds)) ||
                     (arg == "--player" && Number(value, &shared->m_config.player)) ||
                     (arg == "--agent" && Number(value, &shared->m_config.agent)) ||
                     (arg == "--map" && Number(value, &shared->m_config.map)) ||
                     (arg == "--seed" && Number(value, &shared->m_config.worldSeed)))) {
            return Usage();
        } else {
            ++k;
        }
    }
    PeerKey key;
    std::string error;
    if (!key.Load(TN_PEER_KEY_FILE, &error)) {
        fprintf(stderr, "tnpeer_game: %s\n", error.c_str());
        return 1;
    }
    if (!scriptPath.empty()) {
        if (scriptPath.find('/') == std::string::npos)
            scriptPath = std::string(TN_PEER_GAME_SCRIPTS) + "/" + scriptPath;
        auto script = std::make_shared<GameScript>();
        if (!GameScriptLoad(scriptPath, GameTable(), script.get(), &error)) {
            fprintf(stderr, "tnpeer_game: %s\n", error.c_str());
            return 1;
        }
        shared->m_config.script = script;
    } else {
        shared->m_config.afterKey = {PeerAction::Send({12, {}}), PeerAction::Send({13, {Value::Int(50)}}),
                                     PeerAction::Send({13, {Value::Int(30)}})};
        shared->m_config.onMessage[8] = {PeerAction::Drop()};
    }
    for (const std::string &fault : faults) {
        if (!GameApplyFault(&shared->m_config, fault, &error)) {
            fprintf(stderr, "tnpeer_game: %s\n", error.c_str());
            return 2;
        }
    }
    PeerCatchQuitSignals();
    PeerServer server(GamePeerFactory(&key, shared));
    if (!server.Listen(&error)) {
        fprintf(stderr, "tnpeer_game: %s\n", error.c_str());
        return 1;
    }
    printf("tnpeer_game: listening on 127.0.0.1:%u\n", server.Port());
    fflush(stdout);
    // The server clock: by real time, or by the lines of standard input.
    std::atomic<bool> done{false};
    std::thread clock([&] {
        if (step) {
            std::string pending;
            while (!done) {
                pollfd input = {0, POLLIN, 0};
                if (poll(&input, 1, 200) <= 0) continue;
                char buffer[256];
                ssize_t got = read(0, buffer, sizeof(buffer));
                if (got <= 0) return;
                pending.append(buffer, (size_t)got);
                for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                    uint32_t ms;
                    if (Number(pending.substr(0, end).c_str(), &ms)) GameStepWorlds(server, ms);
                }
            }
            return;
        }
        auto next = std::chrono::steady_clock::now();
        while (!done) {
            next += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(next);
            GameStepWorlds(server, 100);
        }
    });
    size_t printed = 0, preambles = 0;
    server.RunUntilQuit(seconds, [&] {
        {
            std::lock_guard<std::mutex> lock(shared->m_lock);
            for (; preambles < shared->m_preambles.size(); ++preambles) {
                const GamePreamble &join = shared->m_preambles[preambles];
                printf("tnpeer_game: join of %s (a %u, b %u, c %u, d %u, e %u)", GameTicketLine(join.ticket).c_str(),
                       join.a, join.b, join.c, join.d, join.e);
                // The character the ticket names, its characters outside ASCII as '?'.
                if (!join.player.empty()) {
                    std::string name;
                    for (char16_t unit : join.player) name += unit >= 0x20 && unit < 0x7F ? (char)unit : '?';
                    printf(" as %s", name.c_str());
                }
                printf("\n");
            }
        }
        std::vector<Message> messages = shared->m_log->Messages();
        for (; printed < messages.size(); ++printed) {
            const Message &m = messages[printed];
            printf("tnpeer_game: message %u", m.id);
            for (const Value &field : m.fields)
                if (!field.ints.empty()) printf(" %u", field.ints[0]);
            printf("\n");
        }
        fflush(stdout);
    });
    done = true;
    clock.join();
    fprintf(stderr, "tnpeer_game: %s\n", GameVerdict(*shared).c_str());
    return 0;
}
