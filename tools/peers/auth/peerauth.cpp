/*
 * Plays the account side of a client's connection from scripted data: accounts, a store, friends
 * and social notices, with faults on request. The factory near the end builds one session per
 * connection and gives it the random challenge that the hello also sends. Incoming bytes pass a
 * preamble check, then the message protocol, then one dispatcher that picks a handler by message
 * id and collects replies, which go out once the shared lock is released. Accounts, payment
 * logins, order numbers and stored preferences are shared by the connections under that lock,
 * while the login, friends and store account belong to one session. The text loaders fill the
 * configuration that the handlers read, and the hash and record helpers fix the byte layouts both
 * use.
 */
#include "tools/peers/auth/peerauth.h"

#include "tools/peers/common/peeraccounts.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tnpeer {

namespace {

Value Int(uint32_t v) {
    return Value::Int(v);
}
Value Bytes(const uint8_t *data, size_t bytes) {
    return Value::Bytes(std::vector<uint8_t>(data, data + bytes));
}
Value Bytes(const Id16 &id) {
    return Bytes(id.data(), id.size());
}
Value Text(const std::u16string &text) {
    return Value::Text(text);
}
// A missing or empty field reads as 0, so handlers use the result without a size check and cannot
// tell an absent number from a zero one.
uint32_t U32(const Message &m, size_t field) {
    return field < m.fields.size() && !m.fields[field].ints.empty() ? m.fields[field].ints[0] : 0;
}
// A field that is missing or not exactly 16 bytes long gives the all-zero id instead of an error.
Id16 IdOf(const Message &m, size_t field) {
    Id16 id{};
    if (field < m.fields.size() && m.fields[field].bytes.size() == 16)
        memcpy(id.data(), m.fields[field].bytes.data(), 16);
    return id;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Accepts exactly 32 hex digits of either case. On a bad digit the id may already be partly
// written, so callers must look at the result before using it.
bool ParseId(const std::string &hex, Id16 *id) {
    if (hex.size() != 32) return false;
    for (size_t k = 0; k < 16; ++k) {
        // Two digits make one byte, the high half first: "3f" gives hi 3 and lo 15, stored as
        // 0x3F.
        int hi = HexDigit(hex[2 * k]), lo = HexDigit(hex[2 * k + 1]);
        if (hi < 0 || lo < 0) return false;
        (*id)[k] = (uint8_t)(hi << 4 | lo);
    }
    return true;
}

// One connection of the peer.
class AuthSession : public PeerMsgSession {
public:
    // The challenge has to be the one the hello script sends, because ChangeCredential recomputes
    // the client's proof from it.
    AuthSession(PeerMsgConfig config, std::shared_ptr<AuthShared> shared, uint32_t challenge)
        : PeerMsgSession(std::move(config)), m_shared(std::move(shared)), m_challenge(challenge) {}

    // The connection starts with the client's 16-byte preamble {0x000C0400, build, program id 1, 4}
    // before the message protocol's handshake.
    void OnData(PeerConnection &conn, const uint8_t *data, size_t bytes) override {
        // The preamble may arrive in pieces, so bytes are gathered until 16 are held. A first
        // chunk of 20 bytes gives 16 to the preamble and leaves 4 for the message protocol; a
        // chunk of 10 is used up here and nothing is passed on.
        while (m_preamble.size() < kPreambleBytes && bytes) {
            m_preamble.push_back(*data++);
            --bytes;
        }
        if (m_preamble.size() == kPreambleBytes && !m_preambleChecked) {
            m_preambleChecked = true;
            // These are the bytes of 0x000C0400 as they lie on the wire, lowest first. Just this
            // first word is compared; the other twelve bytes are collected but not looked at.
            static const uint8_t expected[4] = {0x00, 0x04, 0x0C, 0x00};
            if (memcmp(m_preamble.data(), expected, 4)) {
                std::lock_guard<std::mutex> lock(m_shared->m_lock);
                m_shared->m_log->SetError("bad preamble");
                conn.Drop();
                return;
            }
        }
        // A chunk that ends inside or exactly at the end of the preamble leaves nothing for the
        // base class, so it is not called with zero bytes.
        if (bytes) PeerMsgSession::OnData(conn, data, bytes);
    }

    // Dispatches one decoded message. The order of the tests sets their priority: a drop beats a
    // scripted failure, which beats a scripted replacement, which beats the normal handler.
    // Handlers run with the shared lock held and just append to the reply list; the sending
    // happens in Reply after the lock is released.
    void Handle(const Message &m) {
        std::unique_lock<std::mutex> lock(m_shared->m_lock);
        const AuthConfig &config = m_shared->m_config;
        if (config.dropOn.count(m.id)) {
            // The connection is acted on without the shared lock, as in Reply, so other sessions
            // do not wait for it.
            lock.unlock();
            Run({PeerAction::Drop()});
            return;
        }
        uint32_t requestId = U32(m, 0);
        auto fail = config.failWith.find(m.id);
        // Messages without a request id are never failed: 0, 1, 2, 13, 14, 15, 17, 22, 35, 38.
        static const uint32_t plain[] = {0, 1, 2, 13, 14, 15, 17, 22, 35, 38};
        // 32 and 33 carry one upload of preferences in several messages. A scripted failure of 33
        // must not be answered here; it is remembered below and reported when the last piece has
        // arrived.
        bool hasRequest = std::find(std::begin(plain), std::end(plain), m.id) == std::end(plain) &&
                          m.id != 32 && m.id != 33;
        // The failure takes the place of the handler, so a failed request changes no state. With
        // fail-10:5, for instance, message 10 is answered with {3, request id, 5} and no character
        // is played.
        if (fail != config.failWith.end() && hasRequest) {
            Reply({PeerAction::Send({3, {Int(requestId), Int(fail->second)}})}, lock);
            return;
        }
        std::vector<PeerAction> out;
        auto replace = config.replaceWith.find(m.id);
        if (replace != config.replaceWith.end()) {
            // Each reply is copied out of the configuration, so filling in the request id leaves
            // the script's zero in place for the next request. An empty list of replacements means
            // the request gets no answer at all.
            for (Message reply : replace->second) {
                // A leading 0 marks the place of the request id. A first field with any other
                // value is sent as scripted.
                if (!reply.fields.empty() && reply.fields[0] == Int(0)) reply.fields[0] = Int(requestId);
                out.push_back(PeerAction::Send(reply));
            }
            Reply(out, lock);
            return;
        }
        switch (m.id) {
        // Field 0 of message 35 is the CRC-32 of the client's copy, not a request id.
        case 35: FilterFile(U32(m, 0), &out); break;
        case 56: Login(m, &out); break;
        case 50: {
            const std::u16string answer = m.fields.size() > 1 ? m.fields[1].text : std::u16string();
            uint32_t error = 0;
            // The answer can be tested only for an account that has matrix cells, the ones Login
            // sends in message 34. Without a login or without cells the result is 6, whatever the
            // text is.
            if (!m_account || !m_account->matrixCells)
                error = 6;
            else if (answer != m_account->matrixAnswer)
                error = m_account->matrixError;
            out.push_back(PeerAction::Send({3, {Int(requestId), Int(error)}}));
            break;
        }
        case 10: Play(m, &out); break;
        case 26: {
            // Adding a friend by name: the friend's id and name come back, then the result.
            const std::u16string friendName = m.fields.size() > 3 ? m.fields[3].text : std::u16string();
            // The id is computed from the name alone, so adding the same friend twice yields the
            // same id and overwrites one map entry. It also equals the id AuthLoadSocial puts in a
            // presence notice for that name.
            const Id16 id = AuthFriendId(friendName);
            m_friends[id] = friendName;
            out.push_back(
                PeerAction::Send({10, {Int(requestId), Int(U32(m, 1)), Bytes(id), Text(friendName)}}));
            out.push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
            // The scripted notices follow the first friend added on this connection and are not
            // repeated for later ones.
            if (!m_friendAnswered) {
                m_friendAnswered = true;
                for (const Message &notice : config.socialOnFriend) out.push_back(PeerAction::Send(notice));
            }
            break;
        }
        case 12: {
            // Moving or removing a friend by id.
            const Id16 id = IdOf(m, 2);
            // The name is looked up among the friends added on this connection; an unknown id is
            // answered with an empty name and still succeeds. The entry stays in the map, so a
            // second message 12 for the same id finds the name again.
            auto known = m_friends.find(id);
            out.push_back(
                PeerAction::Send({10,
                                  {Int(requestId), Int(U32(m, 1)), Bytes(id),
                                   Text(known == m_friends.end() ? std::u16string() : known->second)}}));
            out.push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
            break;
        }
        case 57: CreateAccount(m, &out); break;
        case 7: DeleteCharacter(m, &out); break;
        case 42:
        case 55: RenameCharacter(m, &out); break;
        case 9: StoreSummary(m, &out); break;
        case 53:
            out.push_back(PeerAction::Send({38, {Int(requestId), Int(config.storeOffer)}}));
            out.push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
            break;
        case 37:
        case 41: EnterMap(m, &out); break;
        case 33:
            // Opens an upload: field 1 is the total size in bytes, and anything left of an earlier
            // upload is thrown away. No answer is sent yet, since the result goes out with the
            // last piece under the request id kept here.
            m_prefsRequest = requestId;
            m_prefsTotal = U32(m, 1);
            m_prefs.clear();
            if (fail != config.failWith.end())
                m_prefsError = fail->second;
            else
                m_prefsError = 0;
            break;
        case 32:
            if (m.fields.size() > 2)
                m_prefs.insert(m_prefs.end(), m.fields[2].bytes.begin(), m.fields[2].bytes.end());
            // The upload is complete once the collected bytes reach the announced total. For a
            // total of 100 sent as 64 and 36, the first piece gets no reply and the second gets
            // the result. With a total of 0 the first piece completes it.
            if (m_prefs.size() >= m_prefsTotal) {
                // An upload scripted to fail is still received to its end, but the preferences
                // stored earlier stay as they were.
                if (!m_prefsError) m_shared->m_storedPrefs = m_prefs;
                out.push_back(PeerAction::Send({3, {Int(m_prefsRequest), Int(m_prefsError)}}));
            }
            break;
        case 29:
            if (config.store) {
                // With a store, the result tells whether the session's account is linked to a
                // payment account: 0 when it is, 176 when not. PaymentAccount is what links it
                // during the session.
                out.push_back(PeerAction::Send({3, {Int(requestId), Int(StoreAccount().linked ? 0 : 176)}}));
                break;
            }
            out.push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
            break;
        case 39:
        case 48:
            if (config.store) {
                // 39 and 48 send the same products; 48 reports currency 0 in place of the
                // account's own.
                PriceList(requestId, m.id == 48, &out);
                break;
            }
            out.push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
            break;
        case 31:
        case 36:
            if (config.store) {
                PaymentAccount(m, requestId, &out);
                break;
            }
            out.push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
            break;
        case 43:
            if (config.store) {
                Subtotal(m, requestId, &out);
                break;
            }
            out.push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
            break;
        case 51:
        case 52:
            if (config.store) {
                PhoneRoad(m, requestId, &out);
                break;
            }
            out.push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
            break;
        case 5:
        case 25: ChangeCredential(m, &out); break;
        case 54: {
            if (config.store) {
                // The card is tested before anything is bought, so a refused card uses up no order
                // number.
                if (const uint32_t refusal = CardRefusal(m)) {
                    out.push_back(PeerAction::Send({3, {Int(requestId), Int(refusal)}}));
                    break;
                }
                Purchase(m, requestId, &out);
                break;
            }
            std::string plainText;
            const std::vector<uint8_t> empty;
            const std::vector<uint8_t> &block = m.fields.size() > 6 ? m.fields[6].bytes : empty;
            // Without a store the block is still decrypted, and its plain text is recorded in the
            // shared list. A block that cannot be read ends the request with an error.
            if (!AuthDecryptLoginBlock(m_shared->m_keyPath, block.data(), block.size(), &plainText)) {
                out.push_back(PeerAction::Send({3, {Int(requestId), Int(kAuthBlockUnreadable)}}));
                break;
            }
            m_shared->m_decrypted.push_back(plainText);
            // The amounts are floats sent as their bit patterns: 0x3F800000 is 1.0, then follow
            // 2.0, 3.0, 4.0 and 5.0. With 11, 12 and 13 before them, all eight values differ.
            out.push_back(
                PeerAction::Send({30,
                                  {Int(requestId), Int(11), Int(12), Int(13), Int(0x3F800000),
                                   Int(0x40000000), Int(0x40400000), Int(0x40800000), Int(0x40A00000)}}));
            out.push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
            break;
        }
        // These ids are accepted in silence; they are in the list of messages without a request
        // id, so there is nothing to answer to.
        case 0:
        case 1:
        case 2:
        case 13:
        case 14:
        case 15:
        case 17:
        case 22:
        case 38: break;
        default:
            // A request without a handler of its own succeeds with result 0, so the client is not
            // left waiting for it.
            if (hasRequest) out.push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
            break;
        }
        Reply(out, lock);
    }

private:
    static constexpr size_t kPreambleBytes = 16;
    std::map<Id16, std::u16string> m_friends; // the names of the friends this session added
    // Set at the first friend added, so that socialOnFriend is sent once per connection.
    bool m_friendAnswered = false;
    std::vector<uint8_t> m_preamble;
    bool m_preambleChecked = false;
    std::shared_ptr<AuthShared> m_shared;
    uint32_t m_challenge = 0; // the hello's challenge, which every proof of this connection covers
    // The state of the running preferences upload, set by message 33 and used by the 32s that
    // follow. Just one upload can be open at a time, since a new 33 overwrites it.
    uint32_t m_prefsRequest = 0, m_prefsTotal = 0, m_prefsError = 0;
    std::vector<uint8_t> m_prefs;
    // Points into the shared account list, so it stays valid only while that container keeps its
    // elements in place, as a deque does when accounts are appended. Null until a login finds an
    // account. Read or write through it with the shared lock held.
    const AuthAccount *m_account = nullptr;
    // The session's character: the account's first at the login, the played one after a play. A join the
    // session's enter-map hands out carries it in its ticket.
    Id16 m_character{};
    std::optional<AuthStoreAccount> m_storeAccount;
    // Kept per session, so with subtotalBusyOnce each new connection gets its own busy answer.
    bool m_subtotalBusyDone = false;

    // Appends the ticket the game peer checks a join's preamble against to the ticket file (when there is
    // one): the login key, the character's id and its name (UTF-16 code units, four hex digits each), so
    // that the game peer calls the player by the character that plays.
    void WriteTicket(const AuthAccount &account, const Id16 &character) {
        const std::string &path = m_shared->m_config.ticketFile;
        // Without a configured path there is nothing to write. A file that cannot be opened is
        // passed over just as quietly, and the request goes on.
        if (path.empty()) return;
        FILE *file = fopen(path.c_str(), "a");
        if (!file) return;
        for (uint8_t b : account.loginKey) fprintf(file, "%02x", b);
        fputc(' ', file);
        for (uint8_t b : character) fprintf(file, "%02x", b);
        for (const AuthCharacter &c : account.characters) {
            // The name is an optional third word: it is left out when the id matches no character
            // or the name is empty. A character named Bo adds 0042006f, four digits for each unit,
            // so a name with blanks still makes one word.
            if (c.id != character || c.name.empty()) continue;
            fputc(' ', file);
            for (char16_t unit : c.name) fprintf(file, "%04x", (unsigned)unit);
            break;
        }
        fputc('\n', file);
        fclose(file);
    }

    // The session's store account: a copy of the file's, made at the first store request.
    AuthStoreAccount &StoreAccount() {
        // Because this is a copy, a link made by PaymentAccount holds for this connection and
        // leaves the configured account as it was.
        if (!m_storeAccount) {
            const AuthStore &store = *m_shared->m_config.store;
            // The account is found by the e-mail address of the login. A session without a login,
            // or with an address the store does not list, gets the guest entry, and that choice
            // then stays for the connection.
            auto found = m_account ? store.accounts.find(m_account->email) : store.accounts.end();
            m_storeAccount = found != store.accounts.end() ? found->second : store.guest;
        }
        return *m_storeAccount;
    }

    void PriceList(uint32_t requestId, bool unlinked, std::vector<PeerAction> *out) {
        const AuthStore &store = *m_shared->m_config.store;
        const AuthStoreAccount &account = StoreAccount();
        // Four floats, one per currency, become one 16-byte field in the host's byte order.
        auto vector = [](const float prices[4]) {
            uint8_t bytes[16];
            memcpy(bytes, prices, 16);
            return Bytes(bytes, 16);
        };
        // One message 35 per product, with the prices in the order regular, phone2, phone1. They
        // share the request id, and the final message 3 marks the end of the list.
        for (const AuthStoreProduct &p : store.products)
            out->push_back(PeerAction::Send({35,
                                             {Int(requestId), Int(p.code), vector(p.regular),
                                              vector(p.phone2), vector(p.phone1), Text(u"Product")}}));
        out->push_back(PeerAction::Send(
            {29, {Int(requestId), Int(unlinked ? 0 : account.currency), Int(account.discount)}}));
        out->push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
    }

    // Message fields here carry whole numbers, text or bytes, so a float travels as its bit
    // pattern: 1.0 becomes 0x3F800000. Copying the bytes keeps the pattern, where a cast would
    // convert the value.
    static Value Bits(float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        return Int(u);
    }
    // The cart's price in the account's currency: the last four fields are the count and bytes of the
    // product codes, then of the quantities.
    float CartPrice(const Message &m) {
        const AuthStore &store = *m_shared->m_config.store;
        const AuthStoreAccount &account = StoreAccount();
        // Counting from the end lets one function serve both 43 and 54, whatever fields come
        // before the cart. With n fields, the codes are at n - 3 and the quantities at n - 1; with
        // fewer than four fields the cart is empty and costs 0.
        const size_t n = m.fields.size();
        const std::vector<uint8_t> empty;
        const std::vector<uint8_t> &codes = n >= 4 ? m.fields[n - 3].bytes : empty;
        const std::vector<uint8_t> &quantities = n >= 4 ? m.fields[n - 1].bytes : empty;
        float total = 0;
        // The two byte blocks run in parallel, four bytes per item, and the shorter one ends the
        // loop. The sent counts are not read, so they cannot lead past the data: 8 bytes of codes
        // with 4 bytes of quantities price one item.
        for (size_t k = 0; 4 * k + 4 <= codes.size() && 4 * k + 4 <= quantities.size(); ++k) {
            uint32_t code, quantity;
            memcpy(&code, codes.data() + 4 * k, 4);
            memcpy(&quantity, quantities.data() + 4 * k, 4);
            // A code the store does not know adds nothing. A currency of 4 or more has no price
            // column, so the test also keeps the index inside the array. Two pieces at 5.0 add
            // 10.0 to the total.
            for (const AuthStoreProduct &p : store.products)
                if (p.code == code && account.currency < 4)
                    total += p.regular[account.currency] * (float)quantity;
        }
        return total;
    }

    // 43: busy once when the store says so, else the five amounts (30) and the card options (31).
    void Subtotal(const Message &m, uint32_t requestId, std::vector<PeerAction> *out) {
        const AuthStore &store = *m_shared->m_config.store;
        // The busy answer is complete in itself; the next 43 on the same connection gets the
        // amounts.
        if (store.subtotalBusyOnce && !m_subtotalBusyDone) {
            m_subtotalBusyDone = true;
            out->push_back(PeerAction::Send({3, {Int(requestId), Int(kStoreBusy)}}));
            return;
        }
        const float total = CartPrice(m);
        // The third field holds an order number in the answer to a purchase and is 0 here, since
        // asking for a subtotal orders nothing. The cart price appears as both the first and the
        // last amount, with zeros between.
        out->push_back(PeerAction::Send({30,
                                         {Int(requestId), Int(0), Int(0), Int(StoreAccount().currency),
                                          Bits(total), Bits(0), Bits(0), Bits(0), Bits(total)}}));
        // Values and types go out as two parallel blocks with four bytes per card, so entry k of
        // one belongs to entry k of the other. Both must be filled in the same order.
        std::vector<uint8_t> values, types;
        for (const AuthStoreCard &card : store.cards) {
            const uint32_t value = (uint32_t)card.value;
            values.insert(values.end(), (const uint8_t *)&value, (const uint8_t *)&value + 4);
            types.insert(types.end(), (const uint8_t *)&card.type, (const uint8_t *)&card.type + 4);
        }
        const uint32_t count = (uint32_t)store.cards.size();
        out->push_back(PeerAction::Send({31,
                                         {Int(requestId), Int(count), Bytes(values.data(), values.size()),
                                          Int(count), Bytes(types.data(), types.size())}}));
        out->push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
    }

    // 31 creates a payment account (its login name is the first text, after the five values); 36 logs in
    // to one (login name, password). Either links the session's account.
    void PaymentAccount(const Message &m, uint32_t requestId, std::vector<PeerAction> *out) {
        AuthStore &store = *m_shared->m_config.store;
        uint32_t error = 0;
        if (m.id == 31) {
            // Message 31 has the login name in field 6 and the password in field 7; 36 has them in
            // fields 1 and 2. The list of logins is shared, so an account created on one
            // connection can be used on another.
            const std::u16string login = TextOf(m, 6);
            if (store.paymentLogins.count(login))
                error = kStoreLoginTaken;
            else
                store.paymentLogins[login] = TextOf(m, 7);
        } else {
            // A store without payment accounts takes any login.
            auto found = store.paymentLogins.find(TextOf(m, 1));
            // The check applies once the list has an entry. Creating the first payment account
            // therefore ends the acceptance of any login, for the other connections too.
            if (!store.paymentLogins.empty() &&
                (found == store.paymentLogins.end() || found->second != TextOf(m, 2)))
                error = kStoreWrongPassword;
        }
        if (!error) StoreAccount().linked = true;
        out->push_back(PeerAction::Send({3, {Int(requestId), Int(error)}}));
    }

    // A change of password (25: request, salt, proof, new hash) or of e-mail (5: the same, then the new
    // address, empty when it stays): the proof must be the kept credential's under this connection's
    // challenge and the salt the message carries; then the new hash (and address) is kept.
    void ChangeCredential(const Message &m, std::vector<PeerAction> *out) {
        const uint32_t requestId = U32(m, 0), salt = U32(m, 1);
        const std::vector<uint8_t> empty;
        const std::vector<uint8_t> &proof = m.fields.size() > 2 ? m.fields[2].bytes : empty;
        const std::vector<uint8_t> &newHash = m.fields.size() > 3 ? m.fields[3].bytes : empty;
        const std::u16string newEmail = m.id == 5 ? TextOf(m, 4) : std::u16string();
        // The session holds a const pointer, but the object itself lives in the shared, changeable
        // list. Writing to it relies on the lock that Handle has taken.
        AuthAccount *account = const_cast<AuthAccount *>(m_account);
        uint32_t error = 0;
        if (!account) {
            // The tests are ordered so that each can rely on the one before. The proof's length is
            // checked ahead of the comparison, which reads 20 bytes, and CRYPTO_memcmp takes the
            // same time wherever the first difference lies.
            error = kAuthNotLoggedIn;
        } else if (!account->credential || proof.size() != 20 ||
                   CRYPTO_memcmp(AuthCredentialProof(salt, m_challenge, account->credential->data()).data(),
                                 proof.data(), 20) != 0) {
            error = kAuthProofRefused;
        } else if (newHash.size() != 20 || (!newEmail.empty() && !AuthEmailAcceptable(newEmail))) {
            error = kAuthCreateInvalid;
        } else if (!newEmail.empty()) {
            // The account itself is skipped, so sending its present address again is no conflict.
            // An address another account in memory has gives kAuthCreateExists.
            for (const AuthAccount &other : m_shared->m_accounts)
                if (&other != account && other.email == newEmail) error = kAuthCreateExists;
        }
        // Hash and address change together or not at all: one refused test leaves both as they
        // were. The hash is kept as the client sent it, since the password behind it is not known
        // here.
        if (!error) {
            std::array<uint8_t, 20> kept;
            memcpy(kept.data(), newHash.data(), 20);
            account->credential = kept;
            if (!newEmail.empty()) account->email = newEmail;
        }
        out->push_back(PeerAction::Send({3, {Int(requestId), Int(error)}}));
    }

    // 54's card block holds "number:code"; the number decides whether the service takes the card. The
    // plain text is looked at here and kept nowhere.
    uint32_t CardRefusal(const Message &m) {
        const AuthStore &store = *m_shared->m_config.store;
        std::string plain;
        const std::vector<uint8_t> empty;
        const std::vector<uint8_t> &block = m.fields.size() > 6 ? m.fields[6].bytes : empty;
        // A block that cannot be decrypted counts as a declined card.
        if (!AuthDecryptLoginBlock(m_shared->m_keyPath, block.data(), block.size(), &plain))
            return kStoreCardDeclined;
        // The number is what stands before the first colon: "1234:567" gives "1234". Without a
        // colon the whole text is taken as the number.
        const std::string number = plain.substr(0, plain.find(':'));
        uint32_t refusal = 0;
        // The declined list is looked at first, so a number on both lists is declined rather than
        // expired. A number on neither gives 0, which lets the purchase go on.
        if (std::find(store.declined.begin(), store.declined.end(), number) != store.declined.end())
            refusal = kStoreCardDeclined;
        else if (std::find(store.expired.begin(), store.expired.end(), number) != store.expired.end())
            refusal = kStoreCardExpired;
        std::fill(plain.begin(), plain.end(), '\0');
        return refusal;
    }

    // 52 answers the terms of a phone option (36); 51 buys the phone product (30 with an order number).
    void PhoneRoad(const Message &m, uint32_t requestId, std::vector<PeerAction> *out) {
        const AuthStore &store = *m_shared->m_config.store;
        const AuthStoreAccount &account = StoreAccount();
        const uint32_t code = U32(m, 1);
        float price = 0;
        // Field 2 picks the price set: zero means phone1, anything else phone2. An unknown product
        // or a currency without a price column leaves the price at 0, and the request still
        // succeeds.
        for (const AuthStoreProduct &p : store.products)
            if (p.code == code && account.currency < 4)
                price = U32(m, 2) ? p.phone2[account.currency] : p.phone1[account.currency];
        if (m.id == 52) {
            out->push_back(PeerAction::Send(
                {36,
                 {Int(requestId), Int(account.currency), Bits(price), Text(store.phoneCountry),
                  Text(store.phoneTerms1), Text(store.phoneTerms2)}}));
        } else {
            // The order counter is shared and raised under the lock, so purchases on different
            // connections, by phone or by card, get different numbers. The first is one more than
            // the counter's starting value.
            out->push_back(
                PeerAction::Send({30,
                                  {Int(requestId), Int(0), Int(++m_shared->m_orders), Int(account.currency),
                                   Bits(price), Bits(0), Bits(0), Bits(0), Bits(price)}}));
        }
        out->push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
    }

    void Purchase(const Message &m, uint32_t requestId, std::vector<PeerAction> *out) {
        // The total is worked out afresh from the cart in this message, not remembered from an
        // earlier Subtotal, so the two agree only if the cart is the same.
        const float subtotal = CartPrice(m);
        out->push_back(PeerAction::Send(
            {30,
             {Int(requestId), Int(0), Int(++m_shared->m_orders), Int(StoreAccount().currency), Bits(subtotal),
              Bits(0), Bits(0), Bits(0), Bits(subtotal)}}));
        out->push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
    }

    void Reply(const std::vector<PeerAction> &out, std::unique_lock<std::mutex> &lock) {
        // Unlocking comes first so that a slow connection does not hold up sessions waiting for
        // the shared data. After this call the lock is gone, and the caller must not touch shared
        // state again.
        lock.unlock();
        if (!out.empty()) Run(out);
    }

    void FilterFile(uint32_t clientCrc, std::vector<PeerAction> *out) {
        const AuthConfig &config = m_shared->m_config;
        if (!config.filterFile) return;
        const std::vector<uint8_t> &content = *config.filterFile;
        uint32_t crc = AuthCrc32(content.data(), content.size());
        // A client whose copy has the same CRC-32 gets no answer at all. The two fault settings
        // force a transfer even then, since otherwise an up-to-date client would not meet them.
        if (crc == clientCrc && !config.filterBadCrc && !config.filterTooShort) return;
        // Header {u32 size, u32 CRC-32}, then the content stored as it is (compressed size = size).
        std::vector<uint8_t> transfer(8);
        // Flipping the lowest bit is enough to make the announced CRC differ from that of the
        // content, which itself is sent unharmed.
        uint32_t size = (uint32_t)content.size(), sent = config.filterBadCrc ? crc ^ 1 : crc;
        memcpy(transfer.data(), &size, 4);
        memcpy(transfer.data() + 4, &sent, 4);
        transfer.insert(transfer.end(), content.begin(), content.end());
        // Seven bytes are one less than the header, so the transfer ends before the header is
        // complete.
        if (config.filterTooShort) transfer.resize(7);
        // Cuts the transfer into pieces, the last one shorter. With 100 bytes of content and
        // pieces of 64, the 108 bytes go out as 64 and 44. The piece size must not be 0, or the
        // loop would not advance.
        for (size_t at = 0; at < transfer.size(); at += config.filterChunkBytes) {
            size_t n = std::min<size_t>(config.filterChunkBytes, transfer.size() - at);
            out->push_back(PeerAction::Send({23, {Int((uint32_t)n), Bytes(transfer.data() + at, n)}}));
        }
        // A piece of length 0 tells the client that the transfer is over.
        out->push_back(PeerAction::Send({23, {Int(0), Value::Bytes({})}}));
    }

    // The account of a user id and token: the accounts', or the shared token file's (which names an account
    // by e-mail).
    const AuthAccount *FindAccount(const Id16 &userId, const Id16 &token) {
        // The accounts in memory are tried first, so the file is opened only when none of them has
        // this user id and token together.
        for (const AuthAccount &account : m_shared->m_accounts)
            if (account.userId == userId && account.token == token) return &account;
        const std::string &path = m_shared->m_config.tokenFile;
        if (path.empty()) return nullptr;
        // The file is read anew at each lookup that gets this far, so a token added while the
        // program runs counts at the next login.
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string user, tok, email;
            words >> user >> tok >> email;
            Id16 u{}, t{};
            // A line has three words: user id, token, e-mail address. Lines whose ids do not parse
            // are skipped like those that do not match, so blank or broken lines do no harm.
            if (!ParseId(user, &u) || !ParseId(tok, &t) || u != userId || t != token) continue;
            std::u16string wide(email.begin(), email.end());
            // The file supplies an address, not an account. If no account in memory has it, the
            // search goes on with the next line and may end in null.
            for (const AuthAccount &account : m_shared->m_accounts)
                if (account.email == wide) return &account;
        }
        return nullptr;
    }

    // Sends what the account holds in a fixed order: 20 with the e-mail status, one 7 per
    // character, 22 with the preferences, 17 with the login data, 34 if there are matrix cells,
    // and last the result. An unknown user id and token gets result 6 alone.
    void Login(const Message &m, std::vector<PeerAction> *out) {
        uint32_t requestId = U32(m, 0);
        const AuthAccount *account = FindAccount(IdOf(m, 1), IdOf(m, 2));
        if (!account) {
            out->push_back(PeerAction::Send({3, {Int(requestId), Int(6)}}));
            return;
        }
        m_account = account;
        const AuthConfig &config = m_shared->m_config;
        // The scripted refusal is chosen by address after the account is found, and it is sent in
        // place of the whole account data.
        auto refused = config.loginErrors.find(account->email);
        if (refused != config.loginErrors.end()) {
            out->push_back(PeerAction::Send({3, {Int(requestId), Int(refused->second)}}));
            return;
        }
        out->push_back(PeerAction::Send({20, {Int(requestId), Int(account->emailStatus)}}));
        for (const AuthCharacter &c : account->characters)
            out->push_back(PeerAction::Send({7,
                                             {Int(requestId), Bytes(c.id), Int(c.value), Text(c.name),
                                              Int((uint32_t)c.summary.size()), Value::Bytes(c.summary)}}));
        out->push_back(PeerAction::Send(
            {22, {Int(requestId), Int((uint32_t)account->prefs.size()), Value::Bytes(account->prefs)}}));
        // Each feature word takes four bytes, and message 17 announces the size in bytes: three
        // features give 12.
        std::vector<uint8_t> features(account->features.size() * 4);
        if (!features.empty()) memcpy(features.data(), account->features.data(), features.size());
        // An account without characters logs in with the all-zero id, which is also what EnterMap
        // then puts in its ticket.
        Id16 characterId = account->characters.empty() ? Id16{} : account->characters[0].id;
        m_character = characterId;
        out->push_back(PeerAction::Send(
            {17,
             {Int(requestId), Int(account->territory), Int(account->loginValue),
              Bytes((const uint8_t *)&account->mask1, 8), Bytes((const uint8_t *)&account->mask2, 8),
              Bytes(account->loginKey), Bytes(characterId), Int(account->accountType),
              Int((uint32_t)features.size()), Value::Bytes(features), Int(account->loginByte),
              Int(account->paidRenamesUsed)}}));
        if (account->matrixCells)
            out->push_back(PeerAction::Send(
                {34, {Int(requestId), Bytes((const uint8_t *)account->matrixCells->data(), 12)}}));
        // A ban replaces the success result: the client gets all the account data, then 27 where 3
        // would have come.
        if (config.loginBanError)
            out->push_back(PeerAction::Send(
                {27, {Int(requestId), Int(config.banA), Int(config.banB), Int(config.loginBanError)}}));
        else
            out->push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
    }

    // Account creation: the block must decrypt to "address:password" for the message's address, which
    // the e-mail rules accept and no account has; the new account logs in through tnpeer_portal at once
    // (the accounts file) and through this peer by the portal's token.
    void CreateAccount(const Message &m, std::vector<PeerAction> *out) {
        uint32_t requestId = U32(m, 0);
        const std::u16string email = m.fields.size() > 1 ? m.fields[1].text : std::u16string();
        const std::vector<uint8_t> block = m.fields.size() > 2 ? m.fields[2].bytes : std::vector<uint8_t>();
        std::string plain;
        uint32_t error = 0;
        // The address is narrowed to one byte per unit, since the decrypted text and the accounts
        // file hold plain bytes.
        std::string narrow(email.begin(), email.end());
        if (!AuthDecryptLoginBlock(m_shared->m_keyPath, block.data(), block.size(), &plain)) {
            error = kAuthCreateInvalid;
        } else {
            size_t colon = plain.find(':');
            // Widening the narrow text again finds units that lost their upper byte. U+0141
            // narrows to 0x41, the letter A, and comes back as U+0041, so such an address is
            // refused rather than taken for another.
            bool named = colon != std::string::npos && plain.compare(0, colon, narrow) == 0 &&
                         std::u16string(narrow.begin(), narrow.end()) == email;
            if (!named || !AuthEmailAcceptable(email)) error = kAuthCreateInvalid;
        }
        const std::string &file = m_shared->m_config.accountsFile;
        if (!error) {
            for (const AuthAccount &account : m_shared->m_accounts)
                if (account.email == email) error = kAuthCreateExists;
            // The file is asked as well as the memory, because it may hold addresses that are not
            // loaded here. With no file configured, memory alone decides.
            if (!file.empty() && PeerAccountsHas(file, narrow)) error = kAuthCreateExists;
        }
        if (!error) {
            AuthAccount account;
            account.email = email;
            PeerRandom(account.userId.data(), account.userId.size());
            PeerRandom(account.loginKey.data(), account.loginKey.size());
            std::string why;
            const std::string password = plain.substr(plain.find(':') + 1);
            account.credential = AuthCredentialHash(email, std::u16string(password.begin(), password.end()));
            // The file is written before the account joins the list in memory. If writing fails,
            // the client gets kAuthCreateNotStored and no account exists here that the file lacks.
            if (!file.empty() && !PeerAccountsAppend(file, narrow, password, account.userId, &why)) {
                fprintf(stderr, "tnpeer_auth: account not stored: %s\n", why.c_str());
                error = kAuthCreateNotStored;
            } else {
                m_shared->m_accounts.push_back(account);
            }
        }
        OPENSSL_cleanse(plain.data(), plain.size());
        out->push_back(PeerAction::Send({3, {Int(requestId), Int(error)}}));
    }

    // Enter map (41, and 37 for a game by id): the game server to join, the map the request named (the
    // account's default map for map 0) and a ticket the join carries as its first preamble word.
    void EnterMap(const Message &m, std::vector<PeerAction> *out) {
        uint32_t requestId = U32(m, 0), gameType = U32(m, 1), mapId = U32(m, 2);
        const AuthConfig &config = m_shared->m_config;
        if (!mapId) mapId = config.enterMapDefault;
        // The join carries the session's character, the one the login or the last play named.
        if (m_account) WriteTicket(*m_account, m_character);
        const std::vector<uint8_t> &address = config.gameServer;
        // Exactly 24 bytes are read from the configured address, so it must be at least that long;
        // AuthAddressRecord builds records of this size.
        out->push_back(PeerAction::Send({9,
                                         {Int(requestId), Int(gameType), Int(mapId),
                                          Bytes(address.data(), 24), Int(config.enterMapTicket)}}));
        out->push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
    }

    // The session's account, changed under the shared lock (the accounts live in the shared deque).
    AuthCharacter *FindCharacter(const std::u16string &name) {
        if (!m_account) return nullptr;
        for (AuthCharacter &c : const_cast<AuthAccount *>(m_account)->characters)
            if (c.name == name) return &c;
        return nullptr;
    }
    static std::u16string TextOf(const Message &m, size_t field) {
        return field < m.fields.size() ? m.fields[field].text : std::u16string();
    }
    // Requests naming a character the account does not have succeed and change nothing, as every request the
    // peer does not script; a new name another character has is refused with 22.
    void DeleteCharacter(const Message &m, std::vector<PeerAction> *out) {
        const uint32_t requestId = U32(m, 0);
        if (AuthCharacter *c = FindCharacter(TextOf(m, 1))) {
            auto &list = const_cast<AuthAccount *>(m_account)->characters;
            // The distance from the first element turns the pointer back into a position: the
            // third character lies at offset 2. After the erase the pointer must not be used
            // again.
            list.erase(list.begin() + (c - list.data()));
        }
        out->push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
    }
    void RenameCharacter(const Message &m, std::vector<PeerAction> *out) {
        const uint32_t requestId = U32(m, 0);
        AuthCharacter *c = FindCharacter(TextOf(m, 1));
        const std::u16string newName = TextOf(m, 2);
        uint32_t error = 0;
        // An empty new name is refused like a taken one. The search covers the character itself,
        // so renaming it to its present name also gives 22.
        if (c && (newName.empty() || FindCharacter(newName))) error = 22;
        if (c && !error) {
            c->name = newName;
            // A successful rename resets the character's value to 0. Just message 55 counts as a
            // paid rename; 42 leaves the counter alone.
            c->value = 0;
            if (m.id == 55) ++const_cast<AuthAccount *>(m_account)->paidRenamesUsed;
        }
        out->push_back(PeerAction::Send({3, {Int(requestId), Int(error)}}));
    }
    void StoreSummary(const Message &m, std::vector<PeerAction> *out) {
        const uint32_t requestId = U32(m, 0);
        AuthCharacter *c = FindCharacter(TextOf(m, 1));
        // A summary of more than 64 bytes, or one for an unknown character, is ignored, yet the
        // client is told it succeeded.
        if (c && m.fields.size() > 3 && m.fields[3].bytes.size() <= 64) c->summary = m.fields[3].bytes;
        out->push_back(PeerAction::Send({3, {Int(requestId), Int(0)}}));
    }

    void Play(const Message &m, std::vector<PeerAction> *out) {
        uint32_t requestId = U32(m, 0);
        const std::u16string &name = m.fields[1].text;
        const AuthCharacter *character = nullptr;
        if (m_account)
            for (const AuthCharacter &c : m_account->characters)
                if (c.name == name) character = &c;
        // Error 9 covers both a session without a login and a name that the account does not have.
        if (!character) {
            out->push_back(PeerAction::Send({3, {Int(requestId), Int(9)}}));
            return;
        }
        const AuthAccount &a = *m_account;
        // From here on EnterMap writes its tickets for this character instead of the account's
        // first one.
        m_character = character->id;
        // Message 17 is sent again with the played character's id. Unlike at the login, the
        // feature list is empty and the field after it is 0.
        out->push_back(PeerAction::Send(
            {17,
             {Int(requestId), Int(a.territory), Int(a.loginValue), Bytes((const uint8_t *)&a.mask1, 8),
              Bytes((const uint8_t *)&a.mask2, 8), Bytes(a.loginKey), Bytes(character->id),
              Int(a.accountType), Int(0), Value::Bytes({}), Int(0), Int(a.paidRenamesUsed)}}));
        // Written before message 8 gives the client the game server's address, so that the join
        // finds its ticket. A successful play ends with 8 and the social notices and sends no
        // message 3.
        WriteTicket(a, character->id);
        const std::vector<uint8_t> &address = m_shared->m_config.gameServer;
        out->push_back(
            PeerAction::Send({8, {Int(requestId), Int(a.territory), Bytes(address.data(), 24), Int(0)}}));
        for (const Message &notice : m_shared->m_config.social) out->push_back(PeerAction::Send(notice));
    }
};

} // namespace

// The table is loaded at the first call and shared from then on; the language makes the setup of a
// local static run once even with several threads. A load error is printed and the caller still
// gets a table.
const MessageTable &AuthTable() {
    static MessageTable table = [] {
        MessageTable t;
        std::string error;
        if (!t.Load(TN_PEER_AUTH_TABLES, &error)) fprintf(stderr, "tnpeer_auth: %s\n", error.c_str());
        return t;
    }();
    return table;
}

bool AuthEmailAcceptable(const std::u16string &email) {
    if (email.empty() || email.size() > 64) return false;
    size_t at = std::u16string::npos, dotAfter = std::u16string::npos;
    for (size_t k = 0; k < email.size(); ++k) {
        char16_t c = email[k];
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        bool separator = c == '.' || c == '@';
        if (!alnum && !separator && c != '_' && c != '-' && c != '+') return false;
        if (separator && k && (email[k - 1] == '.' || email[k - 1] == '@')) return false;
        if (c == '@') {
            // A second @ is refused, as is one in first place, which would leave no name before
            // it.
            if (at != std::u16string::npos || !k) return false;
            at = k;
        } else if (c == '.' && at != std::u16string::npos && dotAfter == std::u16string::npos) {
            dotAfter = k;
        }
        if (c == '+' && at != std::u16string::npos) return false;
    }
    // The last unit must be a letter or digit, so an address cannot end in a dot, hyphen or
    // underscore. Taking the last unit is possible because empty input was turned away at the
    // start.
    char16_t last = email.back();
    bool lastAlnum =
        (last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z') || (last >= '0' && last <= '9');
    return at != std::u16string::npos && dotAfter != std::u16string::npos && lastAlnum;
}

Id16 AuthFriendId(const std::u16string &friendName) {
    // FNV-1a over the name's units, spread over the 16 bytes; never all zero.
    Id16 id{};
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char16_t c : friendName) hash = (hash ^ c) * 0x100000001B3ull;
    for (size_t k = 0; k < 16; ++k) {
        // The hash is laid out lowest byte first, eight bytes at a time: byte 0 takes bits 0 to 7
        // and byte 7 takes bits 56 to 63.
        id[k] = (uint8_t)(hash >> (8 * (k % 8)));
        // One more round after byte 7 makes the second half differ from the first instead of
        // repeating it.
        if (k == 7) hash = (hash ^ 0x5A) * 0x100000001B3ull;
    }
    id[15] |= 1;
    return id;
}

namespace {

std::u16string Wide(const std::string &text) {
    std::u16string wide;
    // Going through unsigned char keeps bytes above 0x7F as they are: 0xE9 becomes 0x00E9, where a
    // signed char would give 0xFFE9.
    for (unsigned char c : text) wide.push_back(c);
    return wide;
}

// The first word of a line and what follows it, blanks around dropped.
std::string Word(std::string *rest) {
    // Called again and again, this takes a line apart from the left: "notice 1 2 Ann" yields
    // "notice" and leaves " 1 2 Ann". With no word left it returns an empty string and clears the
    // rest.
    size_t start = rest->find_first_not_of(" \t");
    if (start == std::string::npos) {
        rest->clear();
        return {};
    }
    size_t end = rest->find_first_of(" \t", start);
    std::string word = rest->substr(start, end == std::string::npos ? std::string::npos : end - start);
    *rest = end == std::string::npos ? std::string() : rest->substr(end);
    return word;
}

// Takes the remainder as one text and keeps the blanks inside it, so names and messages can have
// several words. The carriage return of a CRLF line is cut off at the end.
std::string Rest(const std::string &rest) {
    size_t start = rest.find_first_not_of(" \t");
    size_t end = rest.find_last_not_of(" \t\r");
    return start == std::string::npos ? std::string() : rest.substr(start, end - start + 1);
}

// The whole word must be a decimal number: "12" passes, while "12x" and an empty word do not. The
// value may be written even when the result is false.
bool Number(const std::string &word, uint32_t *value) {
    if (word.empty()) return false;
    char *end = nullptr;
    *value = (uint32_t)strtoul(word.c_str(), &end, 10);
    return *end == 0;
}

} // namespace

// Reads one notice per line and stops at the first bad line, naming its number. Notices before it,
// and the bad line's own message when its kind was known, may already be in the configuration, so
// after a false result it should not be used.
bool AuthLoadSocial(const std::string &path, AuthConfig *config, std::string *error) {
    std::vector<Message> *out = &config->social;
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t hash = line.find('#');
        std::string rest = hash == std::string::npos ? line : line.substr(0, hash);
        const std::string kind = Word(&rest);
        if (kind.empty()) continue;
        // "on friend" switches the target list for the rest of the file: notices above it are sent
        // after a play, those below it after the first friend is added. No line switches back.
        if (kind == "on" && Rest(rest) == "friend") {
            out = &config->socialOnFriend;
            continue;
        }
        uint32_t a = 0, b = 0;
        bool ok = true;
        if (kind == "presence") {
            ok = Number(Word(&rest), &a);
            // The friend's name is a single word and the character takes the rest: "presence 1 Ann
            // Red Fox" means friend Ann with character "Red Fox". The character may be empty, the
            // friend may not.
            const std::string friendName = Word(&rest), character = Rest(rest);
            ok = ok && !friendName.empty();
            out->push_back({11,
                            {Int(a), Bytes(AuthFriendId(Wide(friendName))), Text(Wide(friendName)),
                             Text(Wide(character))}});
        } else if (kind == "location") {
            ok = Number(Word(&rest), &a);
            const std::string friendName = Rest(rest);
            ok = ok && !friendName.empty();
            out->push_back({32, {Int(a), Int(0), Int(0), Int(0), Text(Wide(friendName))}});
        } else if (kind == "whisper") {
            const std::string name = Word(&rest), text = Rest(rest);
            ok = !name.empty() && !text.empty();
            out->push_back({12, {Int(0), Text(Wide(name)), Text(Wide(text))}});
        } else if (kind == "notice") {
            ok = Number(Word(&rest), &a) && Number(Word(&rest), &b);
            const std::string name = Word(&rest), text = Rest(rest);
            out->push_back({13, {Int(a), Int(b), Text(Wide(name)), Text(Wide(text))}});
        } else {
            ok = false;
        }
        if (!ok) {
            *error = path + ":" + std::to_string(number) + ": not a notice: " + line;
            return false;
        }
    }
    return true;
}

// Faults add up over several calls, one name at a time. "drop-35" closes the connection at message
// 35, "fail-10:5" answers message 10 with error 5, and "ban-7" ends logins with a ban of code 7.
bool AuthApplyFault(AuthConfig *config, const std::string &name, std::string *error) {
    unsigned id = 0, code = 0;
    int used = 0;
    // sscanf stops at the first character that does not fit and still reports success. Comparing
    // the consumed length catches this: "drop-12x" uses 7 of its 8 characters and is refused.
    auto whole = [&] { return (size_t)used == name.size(); };
    if (name == "motd-bad-crc") {
        config->filterBadCrc = true;
    } else if (name == "motd-too-short") {
        config->filterTooShort = true;
    } else if (sscanf(name.c_str(), "drop-%u%n", &id, &used) == 1 && whole()) {
        config->dropOn[id] = true;
    } else if (sscanf(name.c_str(), "fail-%u:%u%n", &id, &code, &used) == 2 && whole() && code) {
        // A code of 0 would mean success in the reply, so "fail-10:0" is treated as an unknown
        // fault.
        config->failWith[id] = code;
    } else if (sscanf(name.c_str(), "ban-%u%n", &code, &used) == 1 && whole() && code) {
        config->loginBanError = code;
    } else {
        *error = "unknown fault " + name + " (drop-N, fail-N:E, ban-E, motd-bad-crc, motd-too-short)";
        return false;
    }
    return true;
}

const char *AuthLoginKeyPath() {
    return TN_PEER_AUTH_LOGIN_KEY;
}

std::function<std::unique_ptr<PeerHandler>()> AuthPeerFactory(const PeerKey *key,
                                                              std::shared_ptr<AuthShared> shared) {
    // The shared data is captured by shared pointer and lives as long as the factory or a session
    // needs it. The key is a plain pointer, so its owner must keep it alive at least as long as
    // the factory.
    return [key, shared]() -> std::unique_ptr<PeerHandler> {
        PeerMsgConfig config;
        config.key = key;
        config.table = &AuthTable();
        config.log = shared->m_log;
        uint32_t challenge;
        // One challenge per connection goes to two places: into the hello below and into the
        // session. They must be the same number, or no change of password or address could pass
        // its proof.
        PeerRandom((uint8_t *)&challenge, sizeof(challenge));
        {
            std::lock_guard<std::mutex> lock(shared->m_lock);
            ++shared->m_sessions;
            config.script.onHello = {
                PeerAction::SendKey(),
                PeerAction::Send({1, {Int(challenge), Int(shared->m_config.helloValue), Int(0)}})};
        }
        config.onMessage = [](PeerMsgSession &session, const Message &m) {
            // The cast is valid because this configuration goes just into the AuthSession made
            // below. Giving it to another session type would break it.
            static_cast<AuthSession &>(session).Handle(m);
        };
        return std::make_unique<AuthSession>(std::move(config), shared, challenge);
    };
}

// The key file is read anew for each block. False covers a missing file, an unreadable key and a
// block that does not decrypt, and in each of these cases the output text is left untouched.
bool AuthDecryptLoginBlock(const std::string &pemPath, const uint8_t *block, size_t bytes,
                           std::string *plain) {
    FILE *file = fopen(pemPath.c_str(), "r");
    if (!file) return false;
    EVP_PKEY *key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    fclose(file);
    if (!key) return false;
    bool ok = false;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
    if (ctx && EVP_PKEY_decrypt_init(ctx) > 0 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0) {
        size_t outBytes = 0;
        // The first call, without a buffer, asks how much room the result may need; for RSA that
        // is an upper bound. The second call sets the true length, which is why the text is built
        // from outBytes and not from the buffer's size.
        if (EVP_PKEY_decrypt(ctx, nullptr, &outBytes, block, bytes) > 0) {
            std::vector<uint8_t> out(outBytes);
            if (EVP_PKEY_decrypt(ctx, out.data(), &outBytes, block, bytes) > 0) {
                plain->assign((const char *)out.data(), outBytes);
                ok = true;
            }
        }
    }
    // Both are released on every path that gets this far, whether or not decryption worked;
    // freeing a null context is allowed.
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

namespace {

// SHA-1 in the protocol's layout: the standard digest with each of its five words little-endian.
std::array<uint8_t, 20> ProtocolSha1(const uint8_t *data, size_t bytes) {
    std::array<uint8_t, 20> digest{};
    unsigned int length = 0;
    EVP_Digest(data, bytes, digest.data(), &length, EVP_sha1(), nullptr);
    // Reversing each group of four turns a digest that starts da 39 a3 ee into one that starts ee
    // a3 39 da. The order of the five words stays.
    for (size_t word = 0; word < 20; word += 4)
        std::reverse(digest.begin() + word, digest.begin() + word + 4);
    return digest;
}

} // namespace

// Hashes the password and then the address as UTF-16 code units, low byte first, with nothing
// between them. The kept credential depends on both, so a change to the order, the limits or the
// lower-casing would invalidate the hashes already in use.
std::array<uint8_t, 20> AuthCredentialHash(const std::u16string &email, const std::u16string &password) {
    std::vector<uint8_t> units;
    auto put = [&](char16_t c) {
        units.push_back((uint8_t)c);
        units.push_back((uint8_t)(c >> 8));
    };
    // Units of the password beyond the 100th do not count, so two passwords that differ only after
    // that point give the same hash.
    for (size_t k = 0; k < password.size() && k < 100; ++k) put(password[k]);
    for (size_t k = 0; k < email.size() && k < 63; ++k) {
        char16_t c = email[k];
        put(c >= u'A' && c <= u'Z' ? (char16_t)(c - u'A' + u'a') : c);
    }
    const std::array<uint8_t, 20> digest = ProtocolSha1(units.data(), units.size());
    OPENSSL_cleanse(units.data(), units.size());
    return digest;
}

// Shows knowledge of the credential hash without sending it: the proof covers salt, challenge and
// hash, 28 bytes in all. Both numbers go in lowest byte first, so a salt of 0x01020304 starts the
// input with 04 03 02 01. The challenge ties the proof to one connection.
std::array<uint8_t, 20> AuthCredentialProof(uint32_t salt, uint32_t challenge, const uint8_t hash[20]) {
    uint8_t input[28];
    for (int k = 0; k < 4; ++k) {
        input[k] = (uint8_t)(salt >> (8 * k));
        input[4 + k] = (uint8_t)(challenge >> (8 * k));
    }
    memcpy(input + 8, hash, 20);
    return ProtocolSha1(input, sizeof(input));
}

std::vector<uint8_t> AuthAddressRecord(const std::string &dottedAddress, uint16_t port) {
    std::vector<uint8_t> record(24, 0);
    in_addr parsed{};
    // Text that is not a dotted IPv4 address gives 24 zero bytes and no other sign of failure, so
    // the caller still gets a record of the expected size.
    if (inet_pton(AF_INET, dottedAddress.c_str(), &parsed) != 1) return record;
    record[0] = AF_INET;
    // The port is stored high byte first, 0x1234 as 12 34. The address from inet_pton is already
    // in network order and is copied as it is.
    record[2] = (uint8_t)(port >> 8);
    record[3] = (uint8_t)port;
    memcpy(record.data() + 4, &parsed.s_addr, 4);
    return record;
}

uint32_t AuthCrc32(const uint8_t *data, size_t bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t k = 0; k < bytes; ++k) {
        crc ^= data[k];
        // The subtraction makes a mask from the lowest bit: 0 stays 0 and 1 becomes 0xFFFFFFFF, so
        // the polynomial is applied without a branch. Empty input skips both loops and gives 0.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

std::vector<uint8_t> AuthSummaryV6(uint32_t appearance, uint32_t chapter, uint32_t level, bool pvp,
                                   uint16_t mapId) {
    std::vector<uint8_t> out(37, 0);
    auto put16 = [&](size_t at, uint32_t v) {
        out[at] = (uint8_t)v;
        out[at + 1] = (uint8_t)(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) out[at + k] = (uint8_t)(v >> (8 * k));
    };
    put16(0, 6);
    put16(2, mapId);
    put32(8, appearance);
    // Chapter takes bits 0 to 3, level bits 4 to 8 and the pvp flag bit 9. Chapter 3, level 20
    // with pvp gives 3 + 320 + 512 = 835, or 0x343. Larger numbers are cut to their field and
    // cannot spill into the next.
    put32(28, (chapter & 0xF) | (level & 0x1F) << 4 | (pvp ? 1u : 0u) << 9);
    return out;
}

// Reads one entry per line and stops at the first line it cannot use. Entries read before that
// stay in the store. Values are single words split at blanks, so a login, password or phone text
// cannot contain any.
bool AuthLoadStore(const std::string &path, AuthStore *store, std::string *error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind)) continue;
        auto bad = [&](const char *what) {
            *error = path + ":" + std::to_string(number) + ": " + what;
            return false;
        };
        if (kind == "account") {
            std::string email, linked;
            AuthStoreAccount account;
            if (!(words >> email >> linked >> account.currency >> account.discount) ||
                (linked != "linked" && linked != "unlinked"))
                return bad("account EMAIL linked|unlinked CURRENCY DISCOUNT");
            account.linked = linked == "linked";
            // The address "-" sets the guest entry, which StoreAccount falls back to. A second
            // line for the same address replaces the first.
            if (email == "-")
                store->guest = account;
            else
                store->accounts[std::u16string(email.begin(), email.end())] = account;
        } else if (kind == "product") {
            AuthStoreProduct p;
            if (!(words >> p.code)) return bad("product CODE and twelve prices");
            // The twelve prices come as three sets of four: regular, phone1, phone2, each in the
            // order of the currencies 0 to 3. PriceList sends phone2 ahead of phone1, so the two
            // orders must not be mixed up.
            for (float *set : {p.regular, p.phone1, p.phone2})
                for (int k = 0; k < 4; ++k)
                    if (!(words >> set[k])) return bad("product CODE and twelve prices");
            store->products.push_back(p);
        } else if (kind == "payment") {
            std::string login, password;
            if (!(words >> login >> password)) return bad("payment LOGIN PASSWORD");
            store->paymentLogins[std::u16string(login.begin(), login.end())] =
                std::u16string(password.begin(), password.end());
        } else if (kind == "card") {
            AuthStoreCard card;
            if (!(words >> card.type >> card.value)) return bad("card TYPE VALUE");
            store->cards.push_back(card);
        } else if (kind == "declined" || kind == "expired") {
            std::string number;
            if (!(words >> number)) return bad("declined|expired NUMBER");
            (kind == "declined" ? store->declined : store->expired).push_back(number);
        } else if (kind == "busy") {
            store->subtotalBusyOnce = true;
        } else if (kind == "phone") {
            std::string country, terms1, terms2;
            if (!(words >> country >> terms1 >> terms2)) return bad("phone COUNTRY TERMS1 TERMS2");
            store->phoneCountry = std::u16string(country.begin(), country.end());
            store->phoneTerms1 = std::u16string(terms1.begin(), terms1.end());
            store->phoneTerms2 = std::u16string(terms2.begin(), terms2.end());
        } else {
            return bad("unknown line");
        }
    }
    return true;
}

// An "account" line opens an account, and the lines below it fill that one until the next
// "account" line. Text after a # is dropped in any line, a password included. Reading stops at the
// first bad line, with the accounts before it already added.
bool AuthLoadAccounts(const std::string &path, AuthShared *shared, std::string *error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    AuthAccount *account = nullptr;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind)) continue;
        auto bad = [&](const char *what) {
            *error = path + ":" + std::to_string(number) + ": " + what;
            return false;
        };
        if (kind == "offer") {
            // The flags are hexadecimal and belong to the whole peer, so this line may come before
            // the first account.
            if (!(words >> std::hex >> shared->m_config.storeOffer)) return bad("offer FLAGS");
            continue;
        }
        if (kind == "account") {
            std::string email;
            if (!(words >> email)) return bad("account EMAIL");
            shared->m_accounts.emplace_back();
            account = &shared->m_accounts.back();
            account->email = std::u16string(email.begin(), email.end());
            // Accounts from the file all start with the same login key, the bytes 0x40 to 0x4F.
            // Those made by CreateAccount get a random one.
            for (uint8_t k = 0; k < 16; ++k) account->loginKey[k] = (uint8_t)(0x40 + k);
            continue;
        }
        // Lines from here on write through the pointer to the current account, so one must have
        // been opened.
        if (!account) return bad("no account before this line");
        if (kind == "feature") {
            uint32_t id = 0, amount = 0;
            if (!(words >> id >> amount) || id > 0xFFFF || amount > 0xFFFF) return bad("feature ID AMOUNT");
            // The id fills the low half and the amount the high half: id 5 with amount 2 gives
            // 0x00020005. The limits checked above keep the halves apart.
            account->features.push_back(id | amount << 16);
        } else if (kind == "territory") {
            if (!(words >> account->territory)) return bad("territory N");
        } else if (kind == "password") {
            // The rest of the line; only its credential hash is kept.
            std::string password;
            std::getline(words >> std::ws, password);
            if (password.empty()) return bad("password TEXT");
            // The address is part of the hash, and it is already known because the "account" line
            // must come first.
            account->credential =
                AuthCredentialHash(account->email, std::u16string(password.begin(), password.end()));
            OPENSSL_cleanse(password.data(), password.size());
        } else if (kind == "renames") {
            if (!(words >> account->paidRenamesUsed)) return bad("renames USED");
        } else if (kind == "character") {
            uint32_t status = 0, appearance = 0, chapter = 0, level = 0, pvp = 0, map = 0;
            // Just the appearance is hexadecimal. The switch back to decimal is needed because the
            // stream would otherwise read the numbers after it as hexadecimal too.
            if (!(words >> status >> std::hex >> appearance >> std::dec >> chapter >> level >> pvp >> map) ||
                map > 0xFFFF)
                return bad("character STATUS APPEARANCEHEX CHAPTER LEVEL PVP MAP NAME");
            std::string name;
            std::getline(words >> std::ws, name);
            if (name.empty() || name.size() > 19) return bad("a character name of 1 to 19 characters");
            AuthCharacter c;
            c.name = std::u16string(name.begin(), name.end());
            // Byte 0 is the character's place in its account and byte 1 the account's place in the
            // list, both counted from 1. The third character of the second account gets an id that
            // starts 03 02. One byte each, so ids stay distinct up to 255 of either.
            c.id[0] = (uint8_t)(account->characters.size() + 1);
            c.id[1] = (uint8_t)shared->m_accounts.size();
            c.value = status;
            c.summary = AuthSummaryV6(appearance, chapter, level, pvp != 0, (uint16_t)map);
            account->characters.push_back(c);
        } else {
            return bad("unknown line");
        }
    }
    // The feature words end up in ascending order of their ids, whatever order the file had. The
    // mask takes the amount in the upper half out of the comparison.
    for (AuthAccount &a : shared->m_accounts)
        std::sort(a.features.begin(), a.features.end(),
                  [](uint32_t x, uint32_t y) { return (x & 0xFFFF) < (y & 0xFFFF); });
    return true;
}

} // namespace tnpeer
