/*
 * Answers the login library's text requests, one tab-separated line each, with NOTIFY lines. Every
 * connection has its own PortalSession, which gathers bytes into lines and remembers the account
 * its last LOGIN chose; LIST, TOKEN and AUTH2 then work on that account. The accounts, scripted
 * answers and request log live in PortalShared, used by all sessions under its lock.
 */
#include "tools/peers/portal/peerportal.h"

#include "tools/peers/common/peeraccounts.h"
#include "tools/peers/common/peerkey.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tnpeer {

namespace {

// High half of each byte first, 32 digits in all: a user id whose first byte is 1 starts with
// "01".
std::string Hex(const std::array<uint8_t, 16> &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

class PortalSession : public PeerHandler {
public:
    explicit PortalSession(std::shared_ptr<PortalShared> shared) : m_shared(std::move(shared)) {}

    // A read may end in mid-line or hold several lines. "LO" followed by "GIN..." and a newline
    // makes one request; whatever follows the last newline waits in m_pending.
    void OnData(PeerConnection &conn, const uint8_t *data, size_t bytes) override {
        m_pending.append((const char *)data, bytes);
        for (size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            Handle(conn, line);
        }
    }

private:
    std::shared_ptr<PortalShared> m_shared;
    std::string m_pending;
    // Null until a LOGIN succeeds. It points into m_shared->m_accounts or at m_fileAccount, so
    // that vector must not grow or shrink while sessions use it.
    const PortalAccount *m_account = nullptr;
    PortalAccount m_fileAccount; // the accounts file's account of the last login, with a fresh token
    // True only while m_account is set, which lets AUTH2 use the account without a null test.
    bool m_awaitingCode = false;

    // Null details count as three zeros, and an empty rest adds no field. Code 0 with status 7
    // gives the fields NOTIFY, 0, 7, 0, 0, 0.
    static void Notify(PeerConnection &conn, uint32_t code, uint16_t status, const uint16_t details[3],
                       const std::string &rest) {
        std::string line = "NOTIFY\t" + std::to_string(code) + "\t" + std::to_string(status);
        for (int k = 0; k < 3; ++k) line += "\t" + std::to_string(details ? details[k] : 0);
        if (!rest.empty()) line += "\t" + rest;
        line += "\n";
        conn.Write(line.data(), line.size());
    }

    void Handle(PeerConnection &conn, const std::string &line) {
        std::vector<std::string> fields;
        std::stringstream in(line);
        std::string field;
        while (std::getline(in, field, '\t')) fields.push_back(field);
        if (fields.empty()) return;
        // Held until the request is answered, so token file lines from different sessions cannot
        // mix.
        std::lock_guard<std::mutex> lock(m_shared->m_lock);
        m_shared->m_received.push_back(fields[0]);
        static const uint16_t none[3] = {};
        if (fields[0] == "LOGIN" && fields.size() >= 3) {
            // Forgets the earlier account first, so a failed login leaves the session without one.
            m_account = nullptr;
            for (const PortalAccount &account : m_shared->m_accounts)
                if (account.email == fields[1] && account.password == fields[2]) m_account = &account;
            PeerFileAccount created;
            if (!m_account && !m_shared->m_accountsFile.empty() &&
                PeerAccountsCheck(m_shared->m_accountsFile, fields[1], fields[2], &created)) {
                // Starts from a blank account so that nothing of an earlier login stays; the game
                // accounts are the default list.
                m_fileAccount = PortalAccount{};
                m_fileAccount.email = created.email;
                m_fileAccount.userId = created.userId;
                PeerRandom(m_fileAccount.token.data(), m_fileAccount.token.size());
                m_account = &m_fileAccount;
            }
            if (m_shared->m_extraCode != 0xFFFFFFFF) Notify(conn, m_shared->m_extraCode, 0, none, "");
            m_awaitingCode = false;
            if (!m_account) {
                Notify(conn, 0, 7, none, "");
            } else if (!m_account->secondaryCode.empty()) {
                m_awaitingCode = true;
                Notify(conn, 1, 0, none, std::to_string(m_account->secondaryKind));
            } else {
                Notify(conn, 0, m_shared->m_loginStatus, m_shared->m_details, "");
            }
        } else if (fields[0] == "LIST") {
            std::string names;
            if (m_account)
                for (const std::string &name : m_account->gameAccounts)
                    names += (names.empty() ? "" : "\t") + name;
            Notify(conn, 4, 0, none, names);
        } else if (fields[0] == "TOKEN") {
            if (!m_account) {
                Notify(conn, 2, 9, none, "");
                return;
            }
            // The temporary stream closes at the end of this statement, so the line is in the file
            // before the client receives the token and can present it elsewhere.
            if (!m_shared->m_tokenFile.empty())
                std::ofstream(m_shared->m_tokenFile, std::ios::app)
                    << Hex(m_account->userId) << " " << Hex(m_account->token) << " " << m_account->email
                    << "\n";
            Notify(conn, 2, m_shared->m_tokenStatus, none,
                   Hex(m_account->userId) + "\t" + Hex(m_account->token));
        } else if (fields[0] == "AUTH2" && fields.size() >= 3) {
            // With no code awaited, the request's first argument is simply echoed in notification
            // 1.
            if (!m_awaitingCode) {
                Notify(conn, 1, 0, none, fields[1]);
                return;
            }
            // Cleared before the comparison, so each LOGIN allows one try; after a wrong code the
            // client must log in again.
            m_awaitingCode = false;
            if (fields[1] == m_account->secondaryCode)
                Notify(conn, 0, m_shared->m_loginStatus, m_shared->m_details, "");
            else
                Notify(conn, 0, 7, none, "");
        }
    }
};

} // namespace

// The lambda and each session hold the shared pointer, so the state outlives whichever of them
// goes first.
std::function<std::unique_ptr<PeerHandler>()> PortalPeerFactory(std::shared_ptr<PortalShared> shared) {
    return [shared]() -> std::unique_ptr<PeerHandler> { return std::make_unique<PortalSession>(shared); };
}

} // namespace tnpeer
