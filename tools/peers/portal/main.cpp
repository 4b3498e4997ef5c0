// tnpeer_portal: the account service stand-in run by hand.
//   tnpeer_portal --tokens FILE [--accounts FILE] [--seconds N]
// Serves one account, e-mail "demo@example" with password "demo-password" and one game account, on
// 127.0.0.1 with a port of the system's choice (printed); its game tokens go to the token file that
// tnpeer_auth reads (--tokens there too); --accounts names the accounts file tnpeer_auth's account creation
// writes, read at every login.
#include "tools/peers/common/peerkey.h"
#include "tools/peers/portal/peerportal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tnpeer;

int main(int argc, char **argv) {
    auto shared = std::make_shared<PortalShared>();
    uint32_t seconds = 3600;
    for (int k = 1; k + 1 < argc; k += 2) {
        if (!strcmp(argv[k], "--tokens"))
            shared->m_tokenFile = argv[k + 1];
        else if (!strcmp(argv[k], "--accounts"))
            shared->m_accountsFile = argv[k + 1];
        else if (!strcmp(argv[k], "--seconds"))
            seconds = (uint32_t)strtoul(argv[k + 1], nullptr, 10);
    }
    PortalAccount account;
    account.email = "demo@example";
    account.password = "demo-password";
    account.userId[0] = 1;
    PeerRandom(account.token.data(), account.token.size());
    shared->m_accounts.push_back(account);
    PeerCatchQuitSignals();
    PeerServer server(PortalPeerFactory(shared));
    std::string error;
    if (!server.Listen(&error)) {
        fprintf(stderr, "tnpeer_portal: %s\n", error.c_str());
        return 1;
    }
    printf("tnpeer_portal: listening on 127.0.0.1:%u\n", server.Port());
    fflush(stdout);
    server.RunUntilQuit(seconds);
    return 0;
}
