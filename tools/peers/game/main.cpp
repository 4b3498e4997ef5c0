// tnpeer_game: the test game server run by hand.
//   tnpeer_game [--tickets FILE] [--replay] [--seconds N]
// Listens on 127.0.0.1 with a port of the system's choice and prints it. Accepts the joins whose login
// key and character id are in the ticket file (the one tnpeer_auth writes with --game-tickets), then asks
// for the frame rate and sends two pings; with --replay it also sends a sample of every message of the game
// channel. Every message from a client is printed; the leave message ends the connection.
#include "tools/peers/game/peergamesrv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tnpeer;

int main(int argc, char **argv) {
    auto shared = std::make_shared<GameShared>();
    uint32_t seconds = 3600;
    for (int k = 1; k < argc; ++k) {
        if (!strcmp(argv[k], "--tickets") && k + 1 < argc)
            shared->m_config.ticketFile = argv[++k];
        else if (!strcmp(argv[k], "--seconds") && k + 1 < argc)
            seconds = (uint32_t)strtoul(argv[++k], nullptr, 10);
        else if (!strcmp(argv[k], "--replay"))
            shared->m_config.replayAll = true;
    }
    PeerKey key;
    std::string error;
    if (!key.Load(TN_PEER_KEY_FILE, &error)) {
        fprintf(stderr, "tnpeer_game: %s\n", error.c_str());
        return 1;
    }
    shared->m_config.afterKey = {PeerAction::Send({12, {}}), PeerAction::Send({13, {Value::Int(50)}}),
                                 PeerAction::Send({13, {Value::Int(30)}})};
    shared->m_config.onMessage[8] = {PeerAction::Drop()};
    PeerCatchQuitSignals();
    PeerServer server(GamePeerFactory(&key, shared));
    if (!server.Listen(&error)) {
        fprintf(stderr, "tnpeer_game: %s\n", error.c_str());
        return 1;
    }
    printf("tnpeer_game: listening on 127.0.0.1:%u\n", server.Port());
    fflush(stdout);
    size_t printed = 0, preambles = 0;
    server.RunUntilQuit(seconds, [&] {
        {
            std::lock_guard<std::mutex> lock(shared->m_lock);
            for (; preambles < shared->m_preambles.size(); ++preambles)
                printf("tnpeer_game: join of %s (a %u, b %u, c %u, d %u, e %u)\n",
                       GameTicketLine(shared->m_preambles[preambles].ticket).c_str(),
                       shared->m_preambles[preambles].a, shared->m_preambles[preambles].b,
                       shared->m_preambles[preambles].c, shared->m_preambles[preambles].d,
                       shared->m_preambles[preambles].e);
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
    return 0;
}
