// The account client's road from a login to a joined game server, for the tools run by hand against the
// test peers (tnlogin, tnworld): a scratch archive in the temporary folder, the event context pumped by the
// tool's own loop on its main thread, a login through the login library's stand-in, a play of the account's
// first character and the join of the game server the play hands out. It prints each step, and with
// printEvents every event of the account client.
#pragma once

#include "base/core/types.h"
#include "base/rtl/file.h"

#include <functional>
#include <string>

struct EventContext;

class ToolRoad {
public:
    enum class Step { kHello, kLogin, kCommands, kPlay, kJoin, kJoined, kDone };

    // name prefixes every line printed ("tnlogin", "tnworld").
    explicit ToolRoad(const char *name) : m_name(name) {}
    ~ToolRoad();
    ToolRoad(const ToolRoad &) = delete;
    ToolRoad &operator=(const ToolRoad &) = delete;

    // Makes the archive and the event context and starts the account client aimed at the servers; false
    // (printed) when it did not start. The password is wiped once the login has taken it.
    bool Start(const char *authsrv, const char *portal, const char *email, const char *password,
               bool printEvents);
    // Account commands, run one after another between the login and the play (called before Start): a
    // change of the login's password to newPassword, and a card purchase of one product (the number and
    // the security code travel in the login key's block). A refusal fails the road.
    void AddPasswordChange(const char *newPassword);
    void AddCardPurchase(u32 product, const char *number, const char *code);
    // One pass of the event loop.
    void Pass();
    // Leaves the game server (the connection closes later).
    void Leave();
    Step GetStep() const { return m_step; }
    bool Failed() const { return m_failed; }
    void Fail(const char *what, u32 error);
    // Runs f in the event context's thread state.
    void InContext(const std::function<void()> &f);

private:
    const char *m_name;
    Step m_step = Step::kHello;
    bool m_failed = false;
    bool m_started = false;
    bool m_printEvents = false;
    std::u16string m_email, m_password;
    // Pending account commands; the secrets are wiped once their request has taken them.
    bool m_changePassword = false, m_cardPurchase = false;
    std::u16string m_oldPassword, m_newPassword, m_cardNumber, m_cardCode;
    u32 m_cardProduct = 0;
    std::string m_archivePath;
    HArchive m_archive = nullptr;
    EventContext *m_context = nullptr;

    static void OnStart(const struct EventInfo *, const void *);
    static void OnApp(const struct EventInfo *, const void *data);
    void Handle(u32 code, u32 bytes, const u8 *payload);
    // Sends the next account command, or the play when none is left.
    void NextCommand();
};
