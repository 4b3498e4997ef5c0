// tnlogin: the client's account client run by hand against the test peers: it logs in through the login
// library's stand-in (tnpeer_portal), plays the account's first character on the authentication server
// (tnpeer_auth) and joins the game server the play hands out (tnpeer_game), printing every event of the
// account client; after the join it waits a few seconds for the game server's messages, leaves and ends.
//
//   tnlogin --authsrv 127.0.0.1:PORT --portal 127.0.0.1:PORT --email ADDRESS [--stay SECONDS]
//           [--timeout SECONDS] [--change-password] [--card PRODUCT]
//
// The password comes from the environment variable TN_LOGIN_PASSWORD (a command line is readable by other
// users, a process's environment only by its own); it is never printed. After the login and before the
// play, --change-password changes it to TN_LOGIN_NEW_PASSWORD, and --card buys one of the product code by
// the card TN_LOGIN_CARD_NUMBER with the security code TN_LOGIN_CARD_CODE; a refusal ends with 1. A scratch
// archive in the temporary folder holds what the client keeps between runs, and is removed at the end.
#include "base/os/exe/exetime.h"
#include "tools/peers/login/tnroad.h"
#include "tools/toolargs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

int Usage() {
    fprintf(stderr,
            "usage: tnlogin --authsrv ADDRESS:PORT --portal ADDRESS:PORT --email ADDRESS "
            "[--stay SECONDS] [--timeout SECONDS] [--change-password] [--card PRODUCT]\n"
            "       (the password in the environment variable TN_LOGIN_PASSWORD; the new one in\n"
            "       TN_LOGIN_NEW_PASSWORD; the card in TN_LOGIN_CARD_NUMBER and TN_LOGIN_CARD_CODE)\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    const char *authsrv = nullptr, *portal = nullptr, *email = nullptr;
    u32 timeout = 60, stay = 3, cardProduct = 0;
    bool changePassword = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--change-password") {
            changePassword = true;
            continue;
        }
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) return Usage();
        ++i;
        if (arg == "--authsrv")
            authsrv = value;
        else if (arg == "--portal")
            portal = value;
        else if (arg == "--email")
            email = value;
        else if (!(arg == "--timeout" && ToolParseNumber(value, 1, 3600, &timeout)) &&
                 !(arg == "--stay" && ToolParseNumber(value, 0, 3600, &stay)) &&
                 !(arg == "--card" && ToolParseNumber(value, 1, 0xFFFFFFFF, &cardProduct)))
            return Usage();
    }
    const char *password = getenv("TN_LOGIN_PASSWORD");
    if (!authsrv || !portal || !email || !password) return Usage();
    ToolRoad road("tnlogin");
    if (changePassword) {
        const char *newPassword = getenv("TN_LOGIN_NEW_PASSWORD");
        if (!newPassword) return Usage();
        road.AddPasswordChange(newPassword);
    }
    if (cardProduct) {
        const char *number = getenv("TN_LOGIN_CARD_NUMBER"), *code = getenv("TN_LOGIN_CARD_CODE");
        if (!number || !code) return Usage();
        road.AddCardPurchase(cardProduct, number, code);
    }
    if (!road.Start(authsrv, portal, email, password, true)) return 1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    u32 joinedAtMs = 0;
    while (road.GetStep() != ToolRoad::Step::kDone) {
        road.Pass();
        if (road.GetStep() == ToolRoad::Step::kJoined) {
            if (!joinedAtMs) joinedAtMs = ExeTimeGetMs() | 1;
            if (ExeTimeGetMs() - joinedAtMs >= stay * 1000) road.Leave();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            fprintf(stderr, "tnlogin: timed out\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return road.Failed() ? 1 : 0;
}
