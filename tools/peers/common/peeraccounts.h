// The peers' accounts file: accounts made by tnpeer_auth's account creation, which tnpeer_portal reads at
// every login. One account a line, "EMAIL SALTHEX HASHHEX USERIDHEX": the password is kept only as a salted
// PBKDF2 (HMAC-SHA-256) hash. The file is created with mode 600; a file that is a link, not a regular
// file, not the user's own or open to others is refused.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tnpeer {

struct PeerFileAccount {
    std::string email;
    std::array<uint8_t, 16> userId{};
};

// Appends the account; false (with the reason) when the file is refused or the write fails.
bool PeerAccountsAppend(const std::string &path, const std::string &email, const std::string &password,
                        const std::array<uint8_t, 16> &userId, std::string *error);
// Whether the file holds the e-mail (compared as given).
bool PeerAccountsHas(const std::string &path, const std::string &email);
// The account of the e-mail whose password matches; false when none (or the file is refused).
bool PeerAccountsCheck(const std::string &path, const std::string &email, const std::string &password,
                       PeerFileAccount *account);

} // namespace tnpeer
