// The server half of a message connection for the test peers: the handshake (the client's public value
// in, key material or an error record out), the two RC4 streams, messages decoded by the table's client
// definitions and encoded by its server definitions, and scripted replies with faults.
//
// A PeerMsgSession is a PeerHandler: give a PeerServer a factory that makes one per connection. Its
// PeerMsgLog is shared with the test (or tool), which reads what arrived from any thread.
#pragma once

#include "tools/peers/common/peercodec.h"
#include "tools/peers/common/peerkey.h"
#include "tools/peers/common/peernet.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tnpeer {

// One thing a peer does in answer to an event.
struct PeerAction {
    enum Kind {
        kSendKey,     // the key record (the stream is enciphered from its end on)
        kSendError,   // an error record with `code`
        kSendRecord,  // plain handshake bytes as they are (`bytes`)
        kSendMessage, // `message`, encoded by the table's server definition of its id
        kSendRaw,     // `bytes` as plaintext of the enciphered stream (an unknown id, say)
        kDelay,       // the actions after it are written `delayMs` later
        kSplitWrites, // from now on every byte goes in a send of its own
        kDrop,        // close once everything before is written
    };
    Kind kind = kSendKey;
    uint32_t code = 0;
    uint32_t delayMs = 0;
    std::vector<uint8_t> bytes;
    Message message;

    static PeerAction Make(Kind kind) {
        PeerAction action;
        action.kind = kind;
        return action;
    }
    static PeerAction SendKey() { return Make(kSendKey); }
    static PeerAction SendError(uint32_t code) {
        PeerAction action = Make(kSendError);
        action.code = code;
        return action;
    }
    static PeerAction SendRecord(std::vector<uint8_t> bytes) {
        PeerAction action = Make(kSendRecord);
        action.bytes = std::move(bytes);
        return action;
    }
    static PeerAction Send(Message message) {
        PeerAction action = Make(kSendMessage);
        action.message = std::move(message);
        return action;
    }
    static PeerAction SendRaw(std::vector<uint8_t> bytes) {
        PeerAction action = Make(kSendRaw);
        action.bytes = std::move(bytes);
        return action;
    }
    static PeerAction Delay(uint32_t ms) {
        PeerAction action = Make(kDelay);
        action.delayMs = ms;
        return action;
    }
    static PeerAction SplitWrites() { return Make(kSplitWrites); }
    static PeerAction Drop() { return Make(kDrop); }
};

// Scripted replies: what to do when the client's key arrives (by default: send the key record) and when
// a message of an id arrives. The actions of one event are written together (one write, unless split or
// delayed), so a key record and the first messages can reach the client in one arrival.
struct PeerScript {
    std::vector<PeerAction> onHello = {PeerAction::SendKey()};
    std::map<uint32_t, std::vector<PeerAction>> onMessage;
    PeerFaults faults;
};

// What a session saw, readable from any thread.
class PeerMsgLog {
public:
    void AddMessage(const Message &message);
    void SetHello(size_t publicBytes);
    void SetError(const std::string &error);
    void SetClosed();
    std::vector<Message> Messages();
    bool Hello();
    std::string Error();
    bool Closed();
    // Waits (bounded) until pred() holds under the log's lock; false on time-out.
    bool WaitFor(const std::function<bool()> &pred, uint32_t timeoutMs);
    bool WaitMessages(size_t count, uint32_t timeoutMs);
    bool WaitClosed(uint32_t timeoutMs);
    // For pred: the messages so far, under the lock.
    const std::vector<Message> &MessagesLocked() const { return m_messages; }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Message> m_messages;
    bool m_hello = false;
    size_t m_publicBytes = 0;
    std::string m_error;
    bool m_closed = false;
};

// One line on what the clients sent: "client ok: N messages" or "client FAULT: " with the first error (a
// bad key record, bytes before the key, a message of an id or shape the table does not give a client).
std::string PeerMsgVerdict(PeerMsgLog &log);

struct PeerMsgConfig {
    const PeerKey *key = nullptr;
    const MessageTable *table = nullptr;
    PeerScript script;
    std::shared_ptr<PeerMsgLog> log = std::make_shared<PeerMsgLog>();
    // Called for every message from the client after the script's actions (loop thread).
    std::function<void(class PeerMsgSession &, const Message &)> onMessage;
};

class PeerMsgSession : public PeerHandler {
public:
    explicit PeerMsgSession(PeerMsgConfig config);

    void OnConnect(PeerConnection &conn) override;
    void OnData(PeerConnection &conn, const uint8_t *data, size_t bytes) override;
    void OnClose(PeerConnection &conn) override;

    // Runs actions now (loop thread); the connection is the session's own.
    void Run(const std::vector<PeerAction> &actions);
    bool Enciphered() const { return m_enciphered; }

protected:
    // The script, which a session may change before the events it answers have come.
    PeerScript &Script() { return m_config.script; }

private:
    PeerMsgConfig m_config;
    PeerConnection *m_conn = nullptr;
    std::vector<uint8_t> m_handshake; // bytes of the client's record so far
    bool m_helloDone = false;
    bool m_enciphered = false;
    uint8_t m_secret[kKeyBytes] = {};
    PeerCipher m_toClient, m_fromClient;
    std::vector<uint8_t> m_plain; // deciphered client bytes not yet decoded

    void Fail(const std::string &error);
};

} // namespace tnpeer
