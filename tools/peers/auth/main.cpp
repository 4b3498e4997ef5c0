// tnpeer_auth: the test authentication server run by hand.
//   tnpeer_auth [--tokens FILE] [--accounts FILE] [--game 127.0.0.1:PORT] [--game-tickets FILE] [--motd FILE]
//               [--social FILE] [--roster FILE] [--store FILE] [--seconds N] [--fault NAME]...
// --fault scripts a fault by name (AuthApplyFault). At exit it prints one verdict line on what the clients
// sent.
// Listens on 127.0.0.1 with a port of the system's choice, prints it, and serves the accounts of the --roster
// file (AuthLoadAccounts; tools/peers/auth/roster.txt is the kit's), or else one demonstration account
// (e-mail "demo@example", tnpeer_portal's password, one character "Demo Character"), whose login tokens come from the shared token
// file of tnpeer_portal, until the time is up (default an hour). Playing the character hands out the game
// server --game names and appends the join's ticket (with the character's name) to the --game-tickets file
// that tnpeer_game reads.
// --accounts names the accounts file (mode 600) that account creation appends to and tnpeer_portal reads.
// --motd names the file it holds as file 10 (the message of the day; tools/uicontent writes one). Every
// message from a client is printed. --social names a script of friends' presence, whispers and chat notices
// sent after the character is played (AuthLoadSocial); requests to add a friend are always answered.
// --store names the store's accounts and price lists (AuthLoadStore; tools/peers/auth/store.txt is the
// kit's).
#include "tools/peers/auth/peerauth.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace tnpeer;

int main(int argc, char **argv) {
    std::string tokens, game, ticketsOut, motd, accounts, social, roster, store;
    uint32_t seconds = 3600;
    std::vector<std::string> faults;
    for (int k = 1; k + 1 < argc; k += 2) {
        if (!strcmp(argv[k], "--tokens"))
            tokens = argv[k + 1];
        else if (!strcmp(argv[k], "--seconds"))
            seconds = (uint32_t)strtoul(argv[k + 1], nullptr, 10);
        else if (!strcmp(argv[k], "--game"))
            game = argv[k + 1];
        else if (!strcmp(argv[k], "--game-tickets"))
            ticketsOut = argv[k + 1];
        else if (!strcmp(argv[k], "--accounts"))
            accounts = argv[k + 1];
        else if (!strcmp(argv[k], "--motd"))
            motd = argv[k + 1];
        else if (!strcmp(argv[k], "--social"))
            social = argv[k + 1];
        else if (!strcmp(argv[k], "--roster"))
            roster = argv[k + 1];
        else if (!strcmp(argv[k], "--store"))
            store = argv[k + 1];
        else if (!strcmp(argv[k], "--fault"))
            faults.push_back(argv[k + 1]);
    }
    PeerKey key;
    std::string error;
    if (!key.Load(TN_PEER_KEY_FILE, &error)) {
        fprintf(stderr, "tnpeer_auth: %s\n", error.c_str());
        return 1;
    }
    auto shared = std::make_shared<AuthShared>();
    shared->m_keyPath = AuthLoginKeyPath();
    shared->m_config.tokenFile = tokens;
    shared->m_config.ticketFile = ticketsOut;
    shared->m_config.accountsFile = accounts;
    if (!motd.empty()) {
        std::ifstream in(motd, std::ios::binary);
        if (!in) {
            fprintf(stderr, "tnpeer_auth: cannot read %s\n", motd.c_str());
            return 1;
        }
        shared->m_config.filterFile = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    for (const std::string &fault : faults) {
        if (!AuthApplyFault(&shared->m_config, fault, &error)) {
            fprintf(stderr, "tnpeer_auth: %s\n", error.c_str());
            return 2;
        }
    }
    if (!social.empty() && !AuthLoadSocial(social, &shared->m_config, &error)) {
        fprintf(stderr, "tnpeer_auth: %s\n", error.c_str());
        return 1;
    }
    if (!store.empty()) {
        AuthStore loaded;
        if (!AuthLoadStore(store, &loaded, &error)) {
            fprintf(stderr, "tnpeer_auth: %s\n", error.c_str());
            return 1;
        }
        shared->m_config.store = std::move(loaded);
    }
    if (!game.empty()) {
        size_t colon = game.rfind(':');
        uint16_t port =
            colon == std::string::npos ? 6112 : (uint16_t)strtoul(game.c_str() + colon + 1, nullptr, 10);
        shared->m_config.gameServer = AuthAddressRecord(game.substr(0, colon), port);
    }
    if (!roster.empty()) {
        if (!AuthLoadAccounts(roster, shared.get(), &error)) {
            fprintf(stderr, "tnpeer_auth: %s\n", error.c_str());
            return 1;
        }
    } else {
        AuthAccount account;
        account.email = u"demo@example";
        // tnpeer_portal's password of the account, kept as its credential hash only.
        account.credential = AuthCredentialHash(account.email, u"demo-password");
        for (uint8_t k = 0; k < 16; ++k) account.loginKey[k] = (uint8_t)(0x40 + k);
        AuthCharacter character;
        character.name = u"Demo Character";
        character.id[0] = 1;
        account.characters.push_back(character);
        shared->m_accounts.push_back(account);
    }
    PeerCatchQuitSignals();
    PeerServer server(AuthPeerFactory(&key, shared));
    if (!server.Listen(&error)) {
        fprintf(stderr, "tnpeer_auth: %s\n", error.c_str());
        return 1;
    }
    printf("tnpeer_auth: listening on 127.0.0.1:%u\n", server.Port());
    fflush(stdout);
    // Print what arrives, from the loop's own thread between rounds.
    size_t printed = 0;
    server.RunUntilQuit(seconds, [&] {
        std::vector<Message> messages = shared->m_log->Messages();
        for (; printed < messages.size(); ++printed)
            printf("tnpeer_auth: message %u with %zu fields\n", messages[printed].id,
                   messages[printed].fields.size());
        fflush(stdout);
    });
    fprintf(stderr, "tnpeer_auth: %s\n", PeerMsgVerdict(*shared->m_log).c_str());
    return 0;
}
