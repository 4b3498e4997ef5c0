/*
 * Keeps accounts in a private text file: one line is appended per account, and the whole file is
 * read again for each lookup. Appending salts and hashes the password, then writes the hex-coded
 * line. Lookups go through ForEach, which decodes a line and hands its parts to a visitor that
 * ends the scan by returning true. Reading and writing both open the file through OpenChecked, so
 * the same ownership and mode rules hold for both. Appending does not look for an existing
 * address, so a caller that wants unique ones asks PeerAccountsHas first.
 */
#include "tools/peers/common/peeraccounts.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <vector>

namespace tnpeer {

namespace {

// The count is not stored in the account line, so changing it makes the hashes already in a file
// stop matching.
constexpr int kIterations = 1000; // a test peer's file: enough to keep passwords out of sight, cheap for the tests
constexpr size_t kSaltBytes = 16, kHashBytes = 32;

std::string Hex(const uint8_t *data, size_t bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t k = 0; k < bytes; ++k) {
        out += digits[data[k] >> 4];
        out += digits[data[k] & 15];
    }
    return out;
}

bool FromHex(const std::string &hex, uint8_t *out, size_t bytes) {
    // The exact length keeps the writes below inside out: a 16-byte salt needs 32 digits.
    // Upper-case digits are refused, as Hex writes lower case.
    if (hex.size() != 2 * bytes) return false;
    for (size_t k = 0; k < 2 * bytes; ++k) {
        char c = hex[k];
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0) return false;
        // An even digit sets the high half and clears the low one, an odd digit fills the low
        // half: "a7" gives 0xa0, then 0xa7.
        out[k / 2] = (uint8_t)(k % 2 ? out[k / 2] | v : v << 4);
    }
    return true;
}

void Hash(const std::string &password, const uint8_t *salt, uint8_t *hash) {
    PKCS5_PBKDF2_HMAC(password.data(), (int)password.size(), salt, (int)kSaltBytes, kIterations, EVP_sha256(),
                      (int)kHashBytes, hash);
}

// Opens the file without following a link and checks that it is a regular file of the user's own that
// nobody else may read or write; -1 (with the reason) otherwise.
int OpenChecked(const std::string &path, int flags, std::string *error) {
    int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = path + ": " + strerror(errno);
        return -1;
    }
    struct stat st {};
    // The test is made on the open descriptor, so the file checked is the very one read or written
    // afterwards. Mode 0640 fails, as 0640 & 077 leaves 040.
    if (fstat(fd, &st) || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077)) {
        if (error) *error = path + ": not a private regular file of this user";
        close(fd);
        return -1;
    }
    return fd;
}

std::string ReadAll(const std::string &path) {
    int fd = OpenChecked(path, O_RDONLY, nullptr);
    // A refused or absent file reads like an empty one, so lookups just find nothing.
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;) text.append(buffer, (size_t)n);
    close(fd);
    return text;
}

// Calls visit for each well-formed line until it returns true; whether it did.
template <typename F> bool ForEach(const std::string &path, F visit) {
    std::istringstream lines(ReadAll(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string email, saltHex, hashHex, userHex;
        uint8_t salt[kSaltBytes], hash[kHashBytes];
        std::array<uint8_t, 16> userId{};
        if (!(words >> email >> saltHex >> hashHex >> userHex)) continue;
        if (!FromHex(saltHex, salt, kSaltBytes) || !FromHex(hashHex, hash, kHashBytes) ||
            !FromHex(userHex, userId.data(), userId.size()))
            continue;
        if (visit(email, salt, hash, userId)) return true;
    }
    return false;
}

} // namespace

bool PeerAccountsAppend(const std::string &path, const std::string &email, const std::string &password,
                        const std::array<uint8_t, 16> &userId, std::string *error) {
    // Blanks separate the words of a line, so an address "a b" would be read back as address "a"
    // with "b" as its salt.
    if (email.empty() || email.find_first_of(" \t\r\n") != std::string::npos) {
        *error = "an address with blanks";
        return false;
    }
    uint8_t salt[kSaltBytes], hash[kHashBytes];
    if (RAND_bytes(salt, sizeof(salt)) != 1) {
        *error = "no random salt";
        return false;
    }
    Hash(password, salt, hash);
    std::string line =
        email + " " + Hex(salt, sizeof(salt)) + " " + Hex(hash, sizeof(hash)) + " " + Hex(userId.data(), 16) + "\n";
    OPENSSL_cleanse(hash, sizeof(hash));
    int fd = OpenChecked(path, O_WRONLY | O_APPEND | O_CREAT, error);
    if (fd < 0) return false;
    bool ok = write(fd, line.data(), line.size()) == (ssize_t)line.size();
    if (close(fd)) ok = false;
    if (!ok) *error = path + ": the write failed";
    return ok;
}

bool PeerAccountsHas(const std::string &path, const std::string &email) {
    return ForEach(path, [&](const std::string &e, const uint8_t *, const uint8_t *, const std::array<uint8_t, 16> &) {
        return e == email;
    });
}

bool PeerAccountsCheck(const std::string &path, const std::string &email, const std::string &password,
                       PeerFileAccount *account) {
    return ForEach(path, [&](const std::string &e, const uint8_t *salt, const uint8_t *hash,
                             const std::array<uint8_t, 16> &userId) {
        if (e != email) return false;
        uint8_t computed[kHashBytes];
        Hash(password, salt, computed);
        // CRYPTO_memcmp takes the same time wherever the first difference lies.
        bool match = CRYPTO_memcmp(computed, hash, kHashBytes) == 0;
        OPENSSL_cleanse(computed, sizeof(computed));
        // A wrong password does not end the scan: if the address stands on two lines, the password
        // of either one is accepted.
        if (!match) return false;
        account->email = e;
        account->userId = userId;
        return true;
    });
}

} // namespace tnpeer
