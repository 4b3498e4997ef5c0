// tnpeer_portal: a test stand-in of the account service the login library talks to. It speaks the portal
// stand-in's text protocol (platform/portal/pportal.h describes it; this peer shares no code with it):
// checks the password, answers with notifications it can be scripted to vary, and shares the game tokens
// it hands out with tnpeer_auth through a token file ("USERIDHEX TOKENHEX EMAIL" lines). Besides its own
// accounts it knows those account creation wrote to the accounts file (tools/peers/common/peeraccounts.h).
#pragma once

#include "tools/peers/common/peernet.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tnpeer {

struct PortalAccount {
    std::string email, password;
    std::vector<std::string> gameAccounts{"game"};
    std::array<uint8_t, 16> userId{}, token{};
    // Secondary authentication: when set, a right password is answered with notification 1 (of this kind)
    // and the login goes on only after AUTH2 brings this code; a wrong code fails it with status 7.
    std::string secondaryCode;
    uint32_t secondaryKind = 3;
};

struct PortalShared {
    std::mutex m_lock;
    std::vector<PortalAccount> m_accounts;
    std::string m_tokenFile;             // appended to at every token
    std::string m_accountsFile;          // tnpeer_auth's created accounts, read at every LOGIN (none: unused)
    uint16_t m_loginStatus = 0;          // the status of notification 0 for a right password (0 success)
    uint16_t m_details[3] = {};          // its detail words
    uint16_t m_tokenStatus = 0;          // the status of notification 2
    uint32_t m_extraCode = 0xFFFFFFFF;   // a notification code sent before notification 0 (scripted fault)
    std::vector<std::string> m_received; // the requests' first words, in order
};

std::function<std::unique_ptr<PeerHandler>()> PortalPeerFactory(std::shared_ptr<PortalShared> shared);

} // namespace tnpeer
