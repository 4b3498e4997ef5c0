/*
 * Plays the server side of one message connection and records what the client did. OnData gathers
 * the client's key record, derives the shared secret through PeerKey and runs the onHello actions;
 * a kSendKey action keys both streams, after which client bytes are deciphered into m_plain and
 * decoded message by message. Each decoded message goes to the log, then to its scripted actions,
 * then to the config's callback. Sessions work on the loop thread, while PeerMsgLog locks itself
 * so that other threads can wait on it.
 */
#include "tools/peers/common/peermsg.h"

#include <chrono>
#include <cstring>

namespace tnpeer {

namespace {

constexpr uint8_t kRecordClientKey = 0;
constexpr uint8_t kRecordServerKey = 1;
constexpr uint8_t kRecordError = 2;

} // namespace

void PeerMsgLog::AddMessage(const Message &message) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_messages.push_back(message);
    m_changed.notify_all();
}
void PeerMsgLog::SetHello(size_t publicBytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_hello = true;
    m_publicBytes = publicBytes;
    m_changed.notify_all();
}
void PeerMsgLog::SetError(const std::string &error) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Only the first error is kept, so a failure that follows from it cannot hide the cause.
    if (m_error.empty()) m_error = error;
    m_changed.notify_all();
}
void PeerMsgLog::SetClosed() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_closed = true;
    m_changed.notify_all();
}
std::vector<Message> PeerMsgLog::Messages() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_messages;
}
bool PeerMsgLog::Hello() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_hello;
}
std::string PeerMsgLog::Error() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_error;
}
bool PeerMsgLog::Closed() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_closed;
}
// pred runs with m_lock held, so it must read through MessagesLocked: calling Messages, Error or
// Closed from it would lock the same non-recursive mutex again.
bool PeerMsgLog::WaitFor(const std::function<bool()> &pred, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}
bool PeerMsgLog::WaitMessages(size_t count, uint32_t timeoutMs) {
    return WaitFor([&] { return m_messages.size() >= count; }, timeoutMs);
}
bool PeerMsgLog::WaitClosed(uint32_t timeoutMs) {
    return WaitFor([&] { return m_closed; }, timeoutMs);
}

std::string PeerMsgVerdict(PeerMsgLog &log) {
    const std::string error = log.Error();
    if (!error.empty()) return "client FAULT: " + error;
    return "client ok: " + std::to_string(log.Messages().size()) + " messages";
}

PeerMsgSession::PeerMsgSession(PeerMsgConfig config) : m_config(std::move(config)) {}

void PeerMsgSession::OnConnect(PeerConnection &conn) {
    m_conn = &conn;
    conn.Faults() = m_config.script.faults;
}

void PeerMsgSession::OnClose(PeerConnection &) {
    m_config.log->SetClosed();
}

void PeerMsgSession::Fail(const std::string &error) {
    m_config.log->SetError(error);
    if (m_conn) m_conn->Drop();
}

void PeerMsgSession::OnData(PeerConnection &conn, const uint8_t *data, size_t bytes) {
    m_conn = &conn;
    size_t at = 0;
    // The client's key record: {0, length, public value}.
    while (!m_helloDone && at < bytes) {
        m_handshake.push_back(data[at++]);
        // The second byte is the record's whole length, header included: 66 means a 64-byte public
        // value. A length of 0 or 1 passes this test at two bytes and is refused next, which keeps
        // the subtraction below from wrapping.
        if (m_handshake.size() < 2 || m_handshake.size() < m_handshake[1]) continue;
        if (m_handshake[0] != kRecordClientKey || m_handshake[1] < 2) return Fail("bad client record");
        size_t publicBytes = m_handshake[1] - 2u;
        if (!m_config.key->SharedSecret(m_handshake.data() + 2, publicBytes, m_secret))
            return Fail("bad client public value");
        m_helloDone = true;
        m_config.log->SetHello(publicBytes);
        // Runs before the leftover bytes are looked at: a kSendKey in it sets m_enciphered,
        // without which any byte after the key record fails the session.
        Run(m_config.script.onHello);
    }
    if (at == bytes) return;
    if (!m_enciphered) return Fail("client bytes before the key");
    size_t first = m_plain.size();
    m_plain.resize(first + bytes - at);
    // Each byte is deciphered once, on arrival, because the cipher's state moves on with it; an
    // incomplete message waits in m_plain as plaintext.
    m_fromClient.Crypt(data + at, m_plain.data() + first, bytes - at);
    for (;;) {
        Message message;
        size_t consumed = 0;
        std::string error;
        DecodeResult result =
            Decode(m_config.table->m_fromClient, m_plain.data(), m_plain.size(), &message, &consumed, &error);
        if (result == DecodeResult::kNeedMore) return;
        if (result == DecodeResult::kError) return Fail(error);
        m_plain.erase(m_plain.begin(), m_plain.begin() + (ptrdiff_t)consumed);
        m_config.log->AddMessage(message);
        auto rule = m_config.script.onMessage.find(message.id);
        if (rule != m_config.script.onMessage.end()) Run(rule->second);
        if (m_config.onMessage) m_config.onMessage(*this, message);
        if (m_conn->IsClosed()) return;
    }
}

void PeerMsgSession::Run(const std::vector<PeerAction> &actions) {
    if (!m_conn) return;
    std::vector<uint8_t> out;
    uint32_t delayMs = 0;
    auto flush = [&] {
        if (!out.empty()) m_conn->Write(out.data(), out.size(), delayMs);
        out.clear();
    };
    // Takes a copy because Crypt overwrites it in place. Calls must come in sending order, as the
    // client's cipher advances in step.
    auto encipher = [&](std::vector<uint8_t> plain) {
        m_toClient.Crypt(plain.data(), plain.data(), plain.size());
        out.insert(out.end(), plain.begin(), plain.end());
    };
    for (const PeerAction &action : actions) {
        switch (action.kind) {
        case PeerAction::kSendKey: {
            uint8_t key[kKeyBytes];
            PeerRandom(key, sizeof(key));
            out.push_back(kRecordServerKey);
            out.push_back((uint8_t)(2 + kKeyBytes));
            // The key travels XORed with the shared secret, so a client holding the same secret
            // recovers it by the same XOR.
            for (size_t k = 0; k < kKeyBytes; ++k) out.push_back(key[k] ^ m_secret[k]);
            m_toClient.Init(key);
            m_fromClient = m_toClient;
            m_enciphered = true;
            memset(key, 0, sizeof(key));
            break;
        }
        case PeerAction::kSendError:
            out.push_back(kRecordError);
            out.push_back(6);
            // Low byte first: code 0x01020304 goes out as 04 03 02 01. The length 6 counts the two
            // header bytes as well.
            for (int k = 0; k < 4; ++k) out.push_back((uint8_t)(action.code >> (8 * k)));
            break;
        case PeerAction::kSendRecord: out.insert(out.end(), action.bytes.begin(), action.bytes.end()); break;
        case PeerAction::kSendMessage: {
            auto def = m_config.table->m_toClient.find(action.message.id);
            if (def == m_config.table->m_toClient.end()) {
                m_config.log->SetError("no server definition of id " + std::to_string(action.message.id));
                break;
            }
            encipher(Encode(def->second, action.message));
            break;
        }
        case PeerAction::kSendRaw: encipher(action.bytes); break;
        case PeerAction::kDelay:
            // Flushing first gives the earlier bytes the old delay. Delays add up within one call:
            // 100 then 50 puts what follows 150 ms from now.
            flush();
            delayMs += action.delayMs;
            break;
        case PeerAction::kSplitWrites:
            flush();
            m_conn->Faults().splitWrites = true;
            break;
        case PeerAction::kDrop:
            // Pending bytes must be queued before the drop, since closing discards whatever is
            // behind it.
            flush();
            m_conn->Drop();
            break;
        }
    }
    flush();
}

} // namespace tnpeer
