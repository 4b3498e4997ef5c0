// tnpeer_auth: a test authentication server of our own on the loopback address. It speaks the client's
// message protocol (the peer base) with the authentication channel's table (authtables.txt), sends the
// hello, keeps file 10 current, checks login tokens, answers the login with the account's characters,
// preferences and login data, plays characters and enters maps towards a game-server address, takes
// preference blobs, decrypts the card block of message 54 with the login key, creates accounts (message 57:
// the login key's block of "address:password"), and answers other requests with a result. Faults are scripted
// per message id. It shares no code with the client.
#pragma once

#include "tools/peers/common/peercodec.h"
#include "tools/peers/common/peerkey.h"
#include "tools/peers/common/peermsg.h"

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tnpeer {

using Id16 = std::array<uint8_t, 16>;

struct AuthCharacter {
    std::u16string name;
    Id16 id{};
    uint32_t value = 0;
    std::vector<uint8_t> summary;
};

struct AuthAccount {
    std::u16string email;
    Id16 userId{};
    Id16 token{};
    uint32_t territory = 1;
    uint32_t loginValue = 0;
    uint64_t mask1 = 0, mask2 = 0;
    Id16 loginKey{};
    uint32_t accountType = 0;
    std::vector<uint32_t> features; // {u16 id, u16 amount}
    uint8_t loginByte = 0;
    uint32_t paidRenamesUsed = 0;
    uint32_t emailStatus = 0;
    std::vector<uint8_t> prefs;
    std::vector<AuthCharacter> characters;
    // A matrix-card challenge sent with the login (message 34), and the answer message 50 must carry; a
    // wrong answer is refused with matrixError.
    std::optional<std::array<uint32_t, 3>> matrixCells;
    std::u16string matrixAnswer;
    uint32_t matrixError = 21;
    // The credential the server keeps (AuthCredentialHash of the e-mail and the password); without one a
    // change of password or e-mail is refused, as its proof cannot be checked.
    std::optional<std::array<uint8_t, 20>> credential;
};

// The store (AuthLoadStore): per account whether a payment account is linked, its currency and discount;
// per product code the prices of its three sets in the four currencies.
struct AuthStoreAccount {
    bool linked = false;
    uint32_t currency = 0;
    uint32_t discount = 0;
};
struct AuthStoreProduct {
    uint32_t code = 0;
    float regular[4] = {};
    float phone1[4] = {};
    float phone2[4] = {};
};
// A card option a subtotal offers: the card type and the stored card's value (-1: none stored).
struct AuthStoreCard {
    uint32_t type = 0;
    int32_t value = -1;
};
struct AuthStore {
    std::map<std::u16string, AuthStoreAccount> accounts; // by e-mail
    AuthStoreAccount guest;                              // a connection with no login
    std::vector<AuthStoreProduct> products;
    // The payment service: its accounts (login name -> password; a creation of a taken name is refused),
    // the card options of a subtotal, the card numbers it declines and those that have expired, whether
    // the first subtotal of a session is answered busy (34), and the phone road's country and terms.
    std::map<std::u16string, std::u16string> paymentLogins;
    std::vector<AuthStoreCard> cards;
    std::vector<std::string> declined, expired;
    bool subtotalBusyOnce = false;
    std::u16string phoneCountry = u"GB", phoneTerms1 = u"1.50 a call", phoneTerms2 = u"By text";
};
// The payment service's refusals.
constexpr uint32_t kStoreLoginTaken = 190, kStoreWrongPassword = 191, kStoreCardDeclined = 192,
                   kStoreCardExpired = 193, kStoreBusy = 34;

// What the peer does; fixed once the server runs, except through AuthShared's lock.
struct AuthConfig {
    uint32_t helloValue = 1;
    // File 10 as the server holds it: sent after message 35 when its CRC differs (absent: nothing sent).
    std::optional<std::vector<uint8_t>> filterFile;
    uint32_t filterChunkBytes = 4096;
    bool filterBadCrc = false;   // a transfer whose CRC does not match
    bool filterTooShort = false; // a transfer of 7 bytes
    // Enter map: the map given for a request of map 0, and the ticket handed out with the game server.
    uint32_t enterMapDefault = 1;
    uint32_t enterMapTicket = 0x7E57;
    // Game server address handed out by play and enter map (little-endian IPv4 record of 24 bytes).
    std::vector<uint8_t> gameServer = std::vector<uint8_t>(24, 0);
    // Message id -> the error its request gets by message 3 instead of its normal answer.
    std::map<uint32_t, uint32_t> failWith;
    // Message id -> the replies sent instead of its normal answer; a first field of 0 becomes the request's
    // id, any other value stays (a reply that names no pending request).
    std::map<uint32_t, std::vector<Message>> replaceWith;
    // Message id -> the connection is dropped on its arrival.
    std::map<uint32_t, bool> dropOn;
    // Login: error 27 {a, b, error} instead of 3 when not 0.
    uint32_t loginBanError = 0, banA = 0, banB = 0;
    // A file of shared tokens ("USERIDHEX TOKENHEX EMAIL" lines), read at every login, besides the accounts'.
    std::string tokenFile;
    // Login failures by account e-mail: the login of that account is refused with the error (message 3).
    std::map<std::u16string, uint32_t> loginErrors;
    // A file the play reply appends its ticket to ("LOGINKEYHEX CHARACTERIDHEX"), for tnpeer_game.
    std::string ticketFile;
    // The accounts file (tools/peers/common/peeraccounts.h) account creation appends to and tnpeer_portal
    // reads; none: created accounts live only in m_accounts.
    std::string accountsFile;
    // The social script (AuthLoadSocial): the notices sent after a character is played, and those sent after
    // the answer to the first request to add a friend, in order.
    std::vector<Message> social, socialOnFriend;
    // The offer flags answered to a store status request (message 53, answered by 38 and the result).
    uint32_t storeOffer = 0;
    // The store: opening (29) answers 0 for a linked account and 176 for one without a payment account;
    // the price lists (39, and 48 without a currency) send a message 35 per product, then 29 with the
    // currency and discount, then the result; a purchase (54) sends 30 with the order number, the currency
    // and five amounts priced from the list (subtotal, 0, 0, 0, total); a link (36) or a new payment
    // account (31) links the session's account. None: the fixed answers of the protocol tests.
    std::optional<AuthStore> store;
};
// Errors of account creation (message 57): a block that does not decrypt or names another address, or an
// address the e-mail rules refuse; an address that has an account; an accounts file that refuses the write.
constexpr uint32_t kAuthCreateInvalid = 28, kAuthCreateExists = 22, kAuthCreateNotStored = 6;
// Errors of a change of password (25) or e-mail (5): no login on the connection; a proof that does not match
// the kept credential under this connection's challenge; a malformed hash or a new address the e-mail rules
// refuse (kAuthCreateInvalid); a new address another account has (kAuthCreateExists).
constexpr uint32_t kAuthNotLoggedIn = 6, kAuthProofRefused = 30;
// A card block (54) that does not decrypt with the login key.
constexpr uint32_t kAuthBlockUnreadable = 28;

// State shared between the peer's sessions and the test (any thread, under m_lock).
struct AuthShared {
    std::mutex m_lock;
    AuthConfig m_config;
    std::deque<AuthAccount> m_accounts; // a deque: sessions keep pointers to accounts while others are added
    std::shared_ptr<PeerMsgLog> m_log = std::make_shared<PeerMsgLog>();
    std::vector<uint8_t> m_storedPrefs;   // the last whole blob of messages 33 and 32
    std::vector<std::string> m_decrypted; // the plaintext of each card block of message 54
    std::string m_keyPath;                // the login key's private key (PEM)
    uint32_t m_sessions = 0;
    uint32_t m_orders = 1000; // the last order number the store handed out
};

// Scripts a fault by name: "drop-N" (closes on message N), "fail-N:E" (answers message N's request with
// error E), "ban-E" (the login ends in a ban with error E), "motd-bad-crc" and "motd-too-short" (the file-10
// transfer after message 35). False with the reason for a name it does not know.
bool AuthApplyFault(AuthConfig *config, const std::string &name, std::string *error);

// The channel's table as the peer reads it.
const MessageTable &AuthTable();
// The factory of sessions for a PeerServer.
std::function<std::unique_ptr<PeerHandler>()> AuthPeerFactory(const PeerKey *key,
                                                              std::shared_ptr<AuthShared> shared);
// RSAES-OAEP (SHA-1) decryption with the private key in the PEM file; false when it does not decrypt.
bool AuthDecryptLoginBlock(const std::string &pemPath, const uint8_t *block, size_t bytes,
                           std::string *plain);
// The credential hash: SHA-1 (each digest word little-endian, as the protocol carries digests) over the
// UTF-16LE units of the password (at most 100) followed by those of the e-mail (at most 63) with A-Z
// lower-cased.
std::array<uint8_t, 20> AuthCredentialHash(const std::u16string &email, const std::u16string &password);
// The proof of a credential: SHA-1 over {u32 salt, u32 challenge, the 20-byte hash}, words little-endian.
std::array<uint8_t, 20> AuthCredentialProof(uint32_t salt, uint32_t challenge, const uint8_t hash[20]);
// The 24-byte address record of an IPv4 address and port (family 2, port and address in network order).
std::vector<uint8_t> AuthAddressRecord(const std::string &dottedAddress, uint16_t port);
// CRC-32 as the protocol uses it (the usual reflected polynomial 0xEDB88320).
uint32_t AuthCrc32(const uint8_t *data, size_t bytes);
// Whether an address passes the e-mail rules of account creation: characters of an address, one '@' after
// at least one character, then a '.' with characters on both sides, no two separators in a row, a letter
// or digit at the end.
bool AuthEmailAcceptable(const std::u16string &email);
// The friend id the peer gives a friend name (the same name, the same id).
Id16 AuthFriendId(const std::u16string &friendName);
// Reads a social script: one notice per line, '#' starting a comment, words split by blanks, the last field
// taking the rest of the line:
//   presence STATUS FRIENDNAME CHARACTERNAME   a friend's status and character (message 11)
//   location VALUE FRIENDNAME                  a friend's whereabouts (message 32)
//   whisper NAME TEXT                          a whisper from a character (message 12)
//   notice CODE NUMBER NAME TEXT               a chat notice with its result code (message 13)
// A line "on friend" sends the notices after it once the first request to add a friend is answered, instead
// of after the play. Requests to add a friend (messages 26 and 12) are answered whatever the script says.
// False with the line's error.
bool AuthLoadSocial(const std::string &path, AuthConfig *config, std::string *error);
// The version-6 character summary of a look (the peer's own writer of the stored form): appearance, campaign
// (4 bits), level (5 bits), PvP flag, last map; no items, no guild hall.
std::vector<uint8_t> AuthSummaryV6(uint32_t appearance, uint32_t chapter, uint32_t level, bool pvp,
                                   uint16_t mapId);
// Reads accounts, one block each, '#' starting a comment, words split by blanks:
//   account EMAIL                     a new account (login key bytes 0x40..0x4f)
//   feature ID AMOUNT                 an account feature of the last account
//   territory N                       its home territory (1 without this line)
//   renames USED                      the paid renames it has used
//   offer FLAGS                       the offer flags of store status requests (every account)
//   character STATUS APPEARANCEHEX CHAPTER LEVEL PVP MAP NAME   a character with a version-6 summary; the
//                                     name takes the rest of the line
// False with the line's error.
bool AuthLoadAccounts(const std::string &path, AuthShared *shared, std::string *error);
// Reads a store file, words split by blanks, '#' starting a comment:
//   account EMAIL linked|unlinked CURRENCY DISCOUNT   the store of an account ("-" for a connection with no
//                                                     login)
//   product CODE R0 R1 R2 R3 A0 A1 A2 A3 B0 B1 B2 B3   a product's regular prices and its first and second
//                                                     phone price sets, by currency 0 to 3
//   payment LOGIN PASSWORD                            a payment account of the payment service (none:
//                                                     any login is taken)
//   card TYPE VALUE                                   a card option of the subtotal (VALUE -1: none stored)
//   declined NUMBER, expired NUMBER                   card numbers the payment service refuses
//   busy                                              the first subtotal of a session is answered busy (34)
//   phone COUNTRY TERMS1 TERMS2                       the phone road's country ("GB" or "DE") and terms
// False with the line's error.
bool AuthLoadStore(const std::string &path, AuthStore *store, std::string *error);
// The default paths of the peer's key files.
const char *AuthLoginKeyPath();

} // namespace tnpeer
