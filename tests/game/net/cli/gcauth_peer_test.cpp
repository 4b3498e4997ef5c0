// The account client against tnpeer_auth on the loopback address: the opening exchange, the login, play,
// preferences, file 10 and the connection's failures.
#include "base/rtl/file.h"
#include "tests/game/net/cli/gctest.h"
#include "tests/testutil.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>

namespace gcauth_peer_test {

using namespace gctest;
using tnpeer::Message;

namespace {

// The one-off tests share this empty fixture, while the parameterised suites below derive from
// GcPeerTest themselves. The tests keep one order: the peer's configuration and accounts are set
// before Start(), calls into the client's API are made inside InContext, and the outcome is
// awaited as a posted event or as a message in the peer's log. Once the peer runs, its accounts,
// stored preferences and decrypted blocks are touched under m_lock.
class GcAuthTest : public GcPeerTest {};

TEST_F(GcAuthTest, TheOpeningExchangeSendsNameBuildAndOneCrcPerConnection) {
    // The same number must come back twice, as the payload of the hello event and through
    // GcGetHelloValue, so both the posted event and the kept state are checked.
    m_shared->m_config.helloValue = 4242;
    Start();
    const PostedEvent *hello = WaitEvent(GC_EVENT_HELLO);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->As<u32>(), 4242u);
    // Message 35 is the last one this test looks at, so waiting for it keeps the log from being
    // copied halfway through the exchange.
    ASSERT_TRUE(WaitPeerMessages(35, 1));
    std::vector<Message> opening = m_shared->m_log->Messages();
    // Messages 1 and 2 plus the awaited 35 make three. The ASSERT ends the test here if the log is
    // shorter, before the indexes below run past its end.
    ASSERT_GE(opening.size(), 3u);
    EXPECT_EQ(opening[0].id, 1u);
    EXPECT_EQ(opening[1].id, 2u);
    EXPECT_EQ(opening[1].fields[0].ints[0], 37392u);
    // Language 0: no message 22 in the exchange.
    EXPECT_EQ(PeerMessages(22).size(), 0u);
    u32 value = 0;
    InContext([&] { EXPECT_EQ(GcGetHelloValue(&value), 0u); });
    EXPECT_EQ(value, 4242u);
    EXPECT_EQ(PeerMessages(35).size(), 1u);
}

TEST_F(GcAuthTest, LoginFillsTheAccountStateAndPlayHandsOverTheGameServer) {
    tnpeer::AuthAccount account = DemoAccount();
    m_shared->m_accounts.push_back(account);
    // Marked bytes at offsets 0, 4 and 7 let the 24-byte memcmp after the play request notice an
    // address block that arrives shifted or is never filled in.
    m_shared->m_config.gameServer[0] = 2;
    m_shared->m_config.gameServer[4] = 127;
    m_shared->m_config.gameServer[7] = 9;
    Start();
    Login(account);
    const PostedEvent *login = WaitEvent(GC_EVENT_LOGIN);
    ASSERT_TRUE(login);
    auto result = login->As<GcLoginResult>();
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(std::u16string(result.email), u"player@example");
    EXPECT_EQ(result.territory, 2u);
    EXPECT_EQ(result.loginValue, 77u);
    EXPECT_EQ(result.accessMask1, account.mask1);
    EXPECT_EQ(result.accessMask2, account.mask2);
    EXPECT_EQ(result.accountType, 3u);
    EXPECT_EQ(result.loginByte, 5u);
    EXPECT_EQ(result.paidRenamesUsed, 1u);
    EXPECT_EQ(result.emailStatus, 1u);
    EXPECT_EQ(0, memcmp(result.loginKey, account.loginKey.data(), 16));
    ASSERT_TRUE(WaitEvent(GC_EVENT_CHARACTER_CHANGED));
    EXPECT_EQ(CountEvents(GC_EVENT_EMAIL_STATUS), 1u);
    // Event 43 follows event 14.
    size_t loginAt = 0, changedAt = 0;
    // Each index ends at the last event of its code. Both events were awaited above, so a starting
    // value of 0 cannot stand for a missing event.
    for (size_t k = 0; k < Events().size(); ++k) {
        if (Events()[k].code == GC_EVENT_LOGIN) loginAt = k;
        if (Events()[k].code == GC_EVENT_CHARACTER_CHANGED) changedAt = k;
    }
    EXPECT_LT(loginAt, changedAt);

    InContext([&] {
        // An ASSERT inside the lambda leaves the lambda and not the test, so the checks after this
        // InContext call still run when it fails.
        ASSERT_EQ(GcGetCharacterCount(), 2u);
        GcCharacterInfo info;
        ASSERT_TRUE(GcGetCharacter(0, &info));
        EXPECT_EQ(std::u16string(info.name), u"First Hero");
        EXPECT_EQ(info.summaryBytes, 64u);
        EXPECT_EQ(info.value, 11u);
        EXPECT_EQ(info.characterId[0], 0xF1);
        // Index 2 is one past the last of two characters and must be refused, not read.
        EXPECT_FALSE(GcGetCharacter(2, &info));
        // No name was asked for: the first character becomes current, and message 14 {1} goes out.
        EXPECT_EQ(std::u16string(GcGetCurrentCharacterName()), u"First Hero");
        EXPECT_TRUE(GcHasCurrentCharacter());
        // Pairs {u16 id, u16 amount}.
        EXPECT_EQ(GcGetAccountFeature(300), 1u);
        // The id 300 checked just above is 0x12C and needs both bytes of its u16, so reading ids
        // as single bytes would fail there even if this small id still matched.
        EXPECT_EQ(GcGetAccountFeature(7), 2u);
        EXPECT_EQ(GcGetAccountFeature(40), 9u);
        EXPECT_EQ(GcGetAccountFeature(5), 0u);
        EXPECT_EQ(GcGetHomeTerritory(), 2u);
        std::vector<u8> prefs;
        GcGetAccountPrefs(&prefs);
        EXPECT_EQ(prefs, account.prefs);
    });
    // The message is logged on the peer's side some time after the client sends it, so it has to
    // be awaited before element 0 of the list is read.
    ASSERT_TRUE(WaitPeerMessages(14, 1));
    EXPECT_EQ(PeerMessages(14)[0].fields[0].ints[0], 1u);
    // The system description goes out once per connection.
    ASSERT_TRUE(WaitPeerMessages(15, 1));
    EXPECT_EQ(PeerMessages(15)[0].fields[0].ints[0], 92u);

    // The login made "First Hero" current, so asking for the other character also forces a change
    // of the current one. Its id starts with 0xF2 where the first hero's starts with 0xF1, which
    // shows whose record the result was filled from.
    InContext([] { GcRequestPlayCharacter(u"Second Hero"); });
    const PostedEvent *play = WaitEvent(GC_EVENT_PLAY_CHARACTER);
    ASSERT_TRUE(play);
    auto played = play->As<GcPlayResult>();
    EXPECT_EQ(played.error, 0u);
    EXPECT_EQ(std::u16string(played.name), u"Second Hero");
    EXPECT_EQ(played.characterId[0], 0xF2);
    EXPECT_EQ(0, memcmp(&played.gameServer, m_shared->m_config.gameServer.data(), 24));
    EXPECT_EQ(played.value, 2u);
    EXPECT_EQ(PeerMessages(15).size(), 1u);
    // The login already posted one such event. Asking for the second keeps that earlier one from
    // satisfying the wait.
    ASSERT_TRUE(WaitEvent(GC_EVENT_CHARACTER_CHANGED, 2));
}

TEST_F(GcAuthTest, AnUnknownTokenFailsTheLoginWithTheServersError) {
    m_shared->m_accounts.push_back(DemoAccount());
    tnpeer::AuthAccount stranger = DemoAccount();
    // Flipping one bit always gives a different token, and the rest of the account stays equal, so
    // the token alone decides the refusal.
    stranger.token[0] ^= 1;
    Start();
    // The name asked for belongs to the demo account. After the refusal there must still be no
    // current character, so a requested name may not become current before the login has
    // succeeded.
    Login(stranger, u"First Hero");
    const PostedEvent *login = WaitEvent(GC_EVENT_LOGIN);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->As<GcLoginResult>().error, 6u);
    InContext([] { EXPECT_FALSE(GcHasCurrentCharacter()); });
}

TEST_F(GcAuthTest, ABannedLoginKeepsTheBanFigures) {
    m_shared->m_accounts.push_back(DemoAccount());
    m_shared->m_config.loginBanError = 45;
    // The two figures differ from each other and from the error, so a client that swaps or mixes
    // the three fields is noticed.
    m_shared->m_config.banA = 90;
    m_shared->m_config.banB = 2;
    Start();
    Login(DemoAccount());
    const PostedEvent *login = WaitEvent(GC_EVENT_LOGIN);
    ASSERT_TRUE(login);
    auto result = login->As<GcLoginResult>();
    EXPECT_EQ(result.error, 45u);
    EXPECT_EQ(result.banA, 90u);
    EXPECT_EQ(result.banB, 2u);
}

TEST_F(GcAuthTest, PreferencesGoOutInChunksOf512AndEqualBytesSendNothing) {
    m_shared->m_accounts.push_back(DemoAccount());
    Start();
    Login(DemoAccount());
    ASSERT_TRUE(WaitEvent(GC_EVENT_LOGIN));
    // The size is two full chunks and one byte over: 1025 = 512 + 512 + 1. The last chunk of a
    // single byte catches a split that rounds down or pads the remainder.
    std::vector<u8> blob(1025);
    for (size_t k = 0; k < blob.size(); ++k) blob[k] = (u8)(k * 7);
    // A result of 1 means the bytes were accepted, not that they were sent: the equal write at the
    // end of this test also gives 1. The outcome of a real write arrives later in
    // GC_EVENT_ACCOUNT_PREFS as an error code.
    InContext([&] { EXPECT_EQ(GcSetAccountPrefs((u32)blob.size(), blob.data()), 1u); });
    // While the write is pending a second one is refused.
    InContext([&] { EXPECT_EQ(GcSetAccountPrefs(3, "abc"), 0u); });
    const PostedEvent *done = WaitEvent(GC_EVENT_ACCOUNT_PREFS);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->As<u32>(), 0u);
    // Message 33 goes out once and names the total of 1025 bytes, while each message 32 carries
    // one chunk with its own size in the second field.
    ASSERT_EQ(PeerMessages(33).size(), 1u);
    EXPECT_EQ(PeerMessages(33)[0].fields[1].ints[0], 1025u);
    std::vector<Message> chunks = PeerMessages(32);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].fields[1].ints[0], 512u);
    EXPECT_EQ(chunks[1].fields[1].ints[0], 512u);
    EXPECT_EQ(chunks[2].fields[1].ints[0], 1u);
    {
        // The peer fills m_storedPrefs, so reading it needs m_lock. The braces give the lock back
        // before the client is called again.
        std::lock_guard<std::mutex> lock(m_shared->m_lock);
        EXPECT_EQ(m_shared->m_storedPrefs, blob);
    }
    InContext([&] {
        // These bytes equal the ones just stored, so the call succeeds without making a request.
        // The pending count is read in the same InContext call, directly after the write.
        EXPECT_EQ(GcSetAccountPrefs((u32)blob.size(), blob.data()), 1u);
        EXPECT_EQ(GcGetPendingRequestCount(), 0u);
    });
}

struct FilterCase {
    // The name becomes the end of the test's name, so it must be unique in the list and made of
    // letters, digits and underscores, as googletest demands.
    const char *name;
    size_t bytes; // content size
    bool badCrc;
    bool tooShort;
    bool expectWritten; // the archive holds the new content afterwards
};

class GcFilterFileTest : public GcPeerTest, public testing::WithParamInterface<FilterCase> {};

// Returns the content of file 10, or "(none)" if it cannot be opened. The marker lets a caller
// tell a deleted file from one that exists but is empty, for which the result would be "".
std::string ReadFile10() {
    HFile file = FileOpenById(10, FILE_OPEN_READ, nullptr);
    if (!file) return "(none)";
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    // The bytes are copied while the lock is held, because the pointer belongs to the locked file.
    // The explicit length matters too, as the content has no terminator to rely on.
    std::string content((const char *)data, bytes);
    FileUnlockData(file, data);
    HandleClose(file);
    return content;
}

TEST_P(GcFilterFileTest, TransfersReplaceOrKeepFile10) {
    const FilterCase &c = GetParam();
    {
        // Every case starts from a file holding "old". Without it, a spoilt transfer that rightly
        // changed nothing would look the same as one that removed the file. The handle is closed
        // before Start(), so the client finds the file free.
        HFile file = FileOpenById(10, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, "old", 3);
        HandleClose(file);
    }
    std::vector<u8> content(c.bytes);
    // The letters repeat every 26 bytes, which does not divide the chunk size. With 8 bytes ahead
    // of the content, the second chunk starts at content byte 4088, and 4088 % 26 = 6 makes that a
    // 'g', so lost or misplaced chunks change the result.
    for (size_t k = 0; k < content.size(); ++k) content[k] = (u8)('a' + k % 26);
    m_shared->m_config.filterFile = content;
    m_shared->m_config.filterBadCrc = c.badCrc;
    m_shared->m_config.filterTooShort = c.tooShort;
    Start();
    ASSERT_TRUE(WaitEvent(GC_EVENT_FILTER_FILE));
    // The status is 0 for the spoilt transfers as well, so it does not tell whether the file was
    // replaced. Only the content compared below does.
    InContext([] { EXPECT_EQ(GcGetFilterFileStatus(), 0u); });
    std::string expected = c.expectWritten ? std::string(content.begin(), content.end()) : "old";
    // An empty transfer deletes the file instead of writing zero bytes, so the expected text is
    // ReadFile10's marker and not an empty string.
    if (c.expectWritten && content.empty()) expected = "(none)";
    EXPECT_EQ(ReadFile10(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, GcFilterFileTest,
    testing::Values(FilterCase{"OneChunk", 100, false, false, true},
                    // 8 + 4088 bytes fill one chunk of 4096 exactly; the empty chunk ends it.
                    FilterCase{"ChunkOf4096", 4088, false, false, true},
                    FilterCase{"ManyChunks", 20000, false, false, true},
                    FilterCase{"EmptyDeletes", 0, false, false, true},
                    FilterCase{"BadCrcKeeps", 100, true, false, false},
                    FilterCase{"SevenBytesKeep", 100, false, true, false}),
    [](const testing::TestParamInfo<FilterCase> &info) { return std::string(info.param.name); });

// Each array in the reply agrees with its own count: 2 elements in 8 bytes and 1 element in 4.
// Nothing but the disagreement between the two counts can therefore make the client refuse the
// message.
TEST_F(GcAuthTest, UnequalSubtotalCountsDropTheConnectionAndTheRequestFailsWith7) {
    // The peer answers the subtotal with message 31 of 2 and 1 elements.
    m_shared->m_config.replaceWith[43] = {
        {31,
         {tnpeer::Value::Int(0), tnpeer::Value::Int(2), tnpeer::Value::Bytes(std::vector<u8>(8, 1)),
          tnpeer::Value::Int(1), tnpeer::Value::Bytes(std::vector<u8>(4, 2))}}};
    Start();
    static const u32 ids[2] = {5, 6}, quantities[2] = {1, 1};
    InContext([] { GcRequestStoreSubtotal(2, ids, quantities); });
    const PostedEvent *done = WaitEvent(GC_EVENT_STORE_SUBTOTAL);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->As<u32>(), GC_ERROR_CONNECTION_LOST);
    // The error alone shows only what the client reports. Waiting on the peer's log confirms that
    // the connection really was closed.
    EXPECT_TRUE(m_shared->m_log->WaitClosed(10000));
}

TEST_F(GcAuthTest, EqualSubtotalCountsFillTheRecord) {
    // The reply to message 43 is replaced by two messages, with the arrays in the first. The
    // numbers are little-endian u32: {1, 0, 0, 0, 2, 0, 0, 0} is 1 and 2, so first[1] must be 2,
    // and the second array holds 3 and 4, so second[0] must be 3.
    m_shared->m_config.replaceWith[43] = {
        {31,
         {tnpeer::Value::Int(0), tnpeer::Value::Int(2), tnpeer::Value::Bytes({1, 0, 0, 0, 2, 0, 0, 0}),
          tnpeer::Value::Int(2), tnpeer::Value::Bytes({3, 0, 0, 0, 4, 0, 0, 0})}},
        {3, {tnpeer::Value::Int(0), tnpeer::Value::Int(0)}}};
    Start();
    static const u32 ids[2] = {5, 6}, quantities[2] = {1, 1};
    InContext([] { GcRequestStoreSubtotal(2, ids, quantities); });
    const PostedEvent *done = WaitEvent(GC_EVENT_STORE_SUBTOTAL);
    ASSERT_TRUE(done);
    // The size is asserted first, since the whole record is read out of the event's bytes on the
    // next line.
    ASSERT_EQ(done->data.size(), sizeof(GcStoreSubtotalResult));
    auto result = done->As<GcStoreSubtotalResult>();
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(result.count, 2u);
    EXPECT_EQ(result.first[1], 2u);
    EXPECT_EQ(result.second[0], 3u);
}

TEST_F(GcAuthTest, A129thCatalogueEntryEndsTheCatalogueWithError10) {
    std::vector<Message> replies;
    // Product ids run from 1000 to 1128. The first 128 entries fill the record, which leaves 1127
    // at index 127, and the entry with id 1128 is the one that finds no room.
    for (u32 k = 0; k < 129; ++k) {
        std::vector<u8> vector(16, (u8)k);
        replies.push_back(
            {35,
             {tnpeer::Value::Int(0), tnpeer::Value::Int(1000 + k), tnpeer::Value::Bytes(vector),
              tnpeer::Value::Bytes(vector), tnpeer::Value::Bytes(vector), tnpeer::Value::Text(u"Item")}});
    }
    // This is the closing reply of a catalogue and carries non-zero values. If it were still
    // applied to the request that ended at the 129th entry, the currency checked below would not
    // be 0.
    replies.push_back({29, {tnpeer::Value::Int(0), tnpeer::Value::Int(1), tnpeer::Value::Int(2)}});
    m_shared->m_config.replaceWith[39] = replies;
    Start();
    InContext([] { GcRequestStoreCatalog(); });
    const PostedEvent *done = WaitEvent(GC_EVENT_STORE_CATALOG);
    ASSERT_TRUE(done);
    ASSERT_EQ(done->data.size(), sizeof(GcStoreCatalogResult));
    auto *result = (const GcStoreCatalogResult *)done->data.data();
    EXPECT_EQ(result->error, GC_ERROR_CATALOG_FULL);
    EXPECT_EQ(result->itemCount, GC_STORE_ITEMS_MAX);
    EXPECT_EQ(result->productIds[127], 1127u);
    EXPECT_EQ(result->currency, 0u); // the closing reply came after the request had ended
    EXPECT_EQ(std::u16string(result->names[0]), u"Item");
}

TEST_F(GcAuthTest, AConnectionLostAfterSendingGivesError7) {
    m_shared->m_accounts.push_back(DemoAccount());
    // The peer hangs up on receiving message 21, so the request is completed by the loss of the
    // connection and not by a reply.
    m_shared->m_config.dropOn[21] = true;
    Start();
    InContext([] { GcRequestAccountContent(); });
    const PostedEvent *done = WaitEvent(GC_EVENT_ACCOUNT_CONTENT);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->As<u32>(), GC_ERROR_CONNECTION_LOST);
}

TEST_F(GcAuthTest, RequestsRunOneAfterAnotherAndRepliesNameTheirRequest) {
    m_shared->m_accounts.push_back(DemoAccount());
    // Only the delete is made to fail. The rename queued behind it must still be sent and end with
    // 0, which shows that one request's error neither stops the queue nor ends up in the next
    // request's result.
    m_shared->m_config.failWith[7] = 31;
    Start();
    InContext([] {
        GcRequestDeleteCharacter(u"Nobody");
        GcRequestRenameCharacter(u"Old", u"New");
        // The second is not sent before the first completed.
        EXPECT_EQ(GcGetPendingRequestCount(), 2u);
    });
    // The later of the two events is awaited. If the requests run in order, the delete's event has
    // been posted by then, and the count below asserts exactly that.
    const PostedEvent *rename = WaitEvent(GC_EVENT_RENAME);
    ASSERT_TRUE(rename);
    ASSERT_EQ(CountEvents(GC_EVENT_DELETE_CHARACTER), 1u);
    size_t deleteAt = 0, renameAt = 0;
    for (size_t k = 0; k < Events().size(); ++k) {
        if (Events()[k].code == GC_EVENT_DELETE_CHARACTER) deleteAt = k;
        if (Events()[k].code == GC_EVENT_RENAME) renameAt = k;
    }
    EXPECT_LT(deleteAt, renameAt);
    for (const PostedEvent &event : Events()) {
        if (event.code == GC_EVENT_DELETE_CHARACTER) {
            EXPECT_EQ(event.As<u32>(), 31u);
        }
    }
    auto renamed = rename->As<GcRenameResult>();
    EXPECT_EQ(renamed.error, 0u);
    EXPECT_EQ(std::u16string(renamed.newName), u"New");
    InContext([] {
        GcCharacterInfo info;
        GcGetCharacterByName(u"New", &info);
        EXPECT_EQ(std::u16string(info.name), u"New");
    });
}

TEST_F(GcAuthTest, CancellingTheLoginWhileItWaitsPostsError1ThenEvent43) {
    m_shared->m_accounts.push_back(DemoAccount());
    Start();
    ASSERT_TRUE(WaitEvent(GC_EVENT_HELLO));
    Login(DemoAccount());
    // Nothing is awaited between the login and the cancel, as the cancel has to arrive before the
    // peer's answer completes the request.
    InContext([] { GcCancel(GC_KIND_LOGIN); });
    const PostedEvent *login = WaitEvent(GC_EVENT_LOGIN);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->As<u32>(), GC_ERROR_CANCELLED);
    // Event 43 follows the login event even when the login was cancelled, so code waiting for it
    // is not left hanging.
    ASSERT_TRUE(WaitEvent(GC_EVENT_CHARACTER_CHANGED));
}

} // namespace

namespace {

TEST_F(GcAuthTest, ACardPurchaseSendsTheCardEncryptedAndOnlyItsLastFourInPlain) {
    Start();
    // The strings are told apart by position alone: index 5 is the card number, index 7 the expiry
    // date and index 13 the security code. Reordering them breaks the checks below without any
    // compile error.
    const wchar *strings[14] = {u"First", u"Last", u"Street", u"US",  u"CA",  u"4111111111111111",
                                u"Visa",  u"1/27", u"City",   u"Zip", u"a@b", u"Company",
                                u"Phone", u"123"};
    static const u32 ids[1] = {77}, quantities[1] = {2};
    static const u32 values[5] = {1, 2, 3, 4, 5};
    InContext([&] { GcRequestStorePurchase(1, ids, quantities, values, strings); });
    const PostedEvent *done = WaitEvent(GC_EVENT_STORE_PURCHASE);
    ASSERT_TRUE(done);
    auto result = done->As<GcStorePurchaseResult>();
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(result.a, 11u);
    EXPECT_EQ(result.b, 12u);
    EXPECT_EQ(result.c, 13u);
    // Exact comparison of floats is sound here, because 1 and -3 have exact float representations.
    EXPECT_EQ(result.figures[0], 1.0f);
    EXPECT_EQ(result.figures[2], -3.0f);
    {
        std::lock_guard<std::mutex> lock(m_shared->m_lock);
        ASSERT_EQ(m_shared->m_decrypted.size(), 1u);
        // The block holds the card number and the security code joined by a colon. A single entry
        // in m_decrypted also shows that the card was sent just once.
        EXPECT_EQ(m_shared->m_decrypted[0], "4111111111111111:123");
    }
    std::vector<tnpeer::Message> sent = PeerMessages(54);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields[7].text, u"1111");
    // The expiry date "1/27" went out as "01/27"; the security code travels only in the block.
    EXPECT_EQ(sent[0].fields[14].text, u"01/27");
    for (const tnpeer::Value &field : sent[0].fields) EXPECT_NE(field.text, u"123");
}

} // namespace

namespace {

TEST_F(GcAuthTest, AHelloOnTheCurrentConnectionSendsNoSecondCrc) {
    // The peer answers the CRC with a second hello.
    m_shared->m_config.replaceWith[35] = {
        {1, {tnpeer::Value::Int(5), tnpeer::Value::Int(99), tnpeer::Value::Int(0)}}};
    Start();
    const PostedEvent *second = WaitEvent(GC_EVENT_HELLO, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->As<u32>(), 99u);
    // This request serves as a barrier. Its completion means the client has gone on past the
    // second hello, so a second CRC sent in answer to it would already be in the peer's log when
    // the count is taken.
    InContext([] { GcRequestResendValidation(); });
    ASSERT_TRUE(WaitEvent(GC_EVENT_RESEND_VALIDATION));
    EXPECT_EQ(PeerMessages(35).size(), 1u);
}

TEST_F(GcAuthTest, LogoutSendsMessage13AndClearsTheLogin) {
    m_shared->m_accounts.push_back(DemoAccount());
    Start();
    Login(DemoAccount());
    // The wait is for event 43, not the login event, because 43 comes after it. Stopping at the
    // login event could let the login's own 43 arrive after the clear below and pass for the
    // logout's.
    ASSERT_TRUE(WaitEvent(GC_EVENT_CHARACTER_CHANGED));
    // Clearing the list lets the next wait match the logout's event. Event pointers obtained
    // before this point must not be used afterwards.
    Events().clear();
    InContext([] { GcLogout(); });
    const PostedEvent *changed = WaitEvent(GC_EVENT_CHARACTER_CHANGED);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->As<u32>(), 0u);
    ASSERT_TRUE(WaitPeerMessages(13, 1));
    EXPECT_EQ(PeerMessages(13)[0].fields[0].ints[0], 0u);
    InContext([] {
        EXPECT_EQ(GcGetCharacterCount(), 0u);
        EXPECT_FALSE(GcHasCurrentCharacter());
        EXPECT_EQ(GcGetAccessMask(0), 0u);
    });
}

// ---- Account creation.

// The message's block, decrypted with the login key's private half by libcrypto directly.
std::string DecryptWithLibcrypto(const std::vector<u8> &block) {
    // Each failure, from a missing key file to a block that does not open, returns an empty
    // string, which then fails the caller's comparison with the peer's plaintext.
    std::string plain;
    FILE *file = fopen(tnpeer::AuthLoginKeyPath(), "r");
    if (!file) return plain;
    // No passphrase callback is given, so the key file has to be unencrypted. An encrypted one
    // would make libcrypto's default callback ask on the terminal.
    EVP_PKEY *key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    fclose(file);
    EVP_PKEY_CTX *ctx = key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    size_t bytes = 0;
    // A null context, left by a key that did not load, stops the chain at its first test. The
    // padding, OAEP with SHA-1, must match the client's encryption. The last call has no output
    // buffer and only reports the largest size the plaintext can have.
    if (ctx && EVP_PKEY_decrypt_init(ctx) > 0 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) > 0 &&
        EVP_PKEY_decrypt(ctx, nullptr, &bytes, block.data(), block.size()) > 0) {
        plain.resize(bytes);
        // The second call writes the plaintext and sets bytes to its real length, so the string is
        // shrunk afterwards. For the account test below that is 22 + 1 + 15 = 38 characters for
        // address, colon and password.
        if (EVP_PKEY_decrypt(ctx, (u8 *)plain.data(), &bytes, block.data(), block.size()) > 0)
            plain.resize(bytes);
        else
            plain.clear();
    }
    // Both functions accept null, so this clean-up serves the path on which the key did not load
    // as well.
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return plain;
}

TEST_F(GcAuthTest, ACreatedAccountTravelsAsAddressAndLoginKeyBlockAndIsRefusedTheSecondTime) {
    TestTempDir dir;
    m_shared->m_config.accountsFile = dir.File("accounts");
    // The demo account takes index 0, so the created account is expected at index 1 and the total
    // at 2.
    m_shared->m_accounts.push_back(DemoAccount());
    Start();
    InContext([] { GcRequestCreateAccount(u"new.player@example.com", u"secret-password"); });
    const PostedEvent *created = WaitEvent(GC_EVENT_CREATE_ACCOUNT);
    ASSERT_TRUE(created);
    ASSERT_EQ(created->data.size(), sizeof(GcCreateAccountResult));
    auto result = created->As<GcCreateAccountResult>();
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(std::u16string(result.email), u"new.player@example.com");
    const std::vector<Message> sent = PeerMessages(57);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].fields.size(), 3u);
    EXPECT_EQ(sent[0].fields[1].text, u"new.player@example.com");
    const std::vector<u8> &block = sent[0].fields[2].bytes;
    // An RSA block is as long as the key's modulus, whatever the length of the text inside: 2048
    // bits give 256 bytes.
    ASSERT_EQ(block.size(), 256u);
    // The peer's decryption and libcrypto's own agree on the plaintext.
    std::string peerPlain;
    // The block is opened twice, by the peer's function and by libcrypto directly, so an error in
    // the peer's decryption could not hide one in the client's encryption.
    ASSERT_TRUE(
        tnpeer::AuthDecryptLoginBlock(tnpeer::AuthLoginKeyPath(), block.data(), block.size(), &peerPlain));
    EXPECT_EQ(peerPlain, "new.player@example.com:secret-password");
    EXPECT_EQ(DecryptWithLibcrypto(block), peerPlain);
    {
        std::lock_guard<std::mutex> lock(m_shared->m_lock);
        ASSERT_EQ(m_shared->m_accounts.size(), 2u);
        EXPECT_EQ(m_shared->m_accounts[1].email, u"new.player@example.com");
    }
    // The accounts file is private and holds no password.
    struct stat st {};
    // lstat does not follow a symbolic link, so the mode examined is that of the path itself.
    ASSERT_EQ(lstat(m_shared->m_config.accountsFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string stored = TestReadFile(m_shared->m_config.accountsFile);
    // The space after the address belongs to the search: it shows that the address ends there and
    // is not the start of a longer one.
    EXPECT_NE(stored.find("new.player@example.com "), std::string::npos);
    EXPECT_EQ(stored.find("secret-password"), std::string::npos);

    // The same address again, and an address the server's rules refuse.
    InContext([] { GcRequestCreateAccount(u"new.player@example.com", u"another-password"); });
    // The number 2 asks for the second creation event. With the default, the successful one from
    // above would be found again.
    const PostedEvent *again = WaitEvent(GC_EVENT_CREATE_ACCOUNT, 2);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->As<GcCreateAccountResult>().error, tnpeer::kAuthCreateExists);
    InContext([] { GcRequestCreateAccount(u"no-dot@example", u"another-password"); });
    const PostedEvent *refused = WaitEvent(GC_EVENT_CREATE_ACCOUNT, 3);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->As<GcCreateAccountResult>().error, tnpeer::kAuthCreateInvalid);
    // Neither refused creation may leave an account behind. This lock lasts to the end of the test
    // body and is released before the fixture is torn down.
    std::lock_guard<std::mutex> lock(m_shared->m_lock);
    EXPECT_EQ(m_shared->m_accounts.size(), 2u);
}

TEST_F(GcAuthTest, APasswordTooLongForTheBlockFailsWithoutReachingTheServer) {
    Start();
    // Counted in characters the text would fit: 22 + 1 + 100 = 123. In UTF-8 it takes 22 + 1 + 200
    // = 223 bytes, while OAEP with SHA-1 leaves 256 - 42 = 214 in a 256-byte block. The limit must
    // therefore be applied to the encoded bytes.
    std::u16string password(100, u'\u00e9'); // two bytes each in the block: beyond its room
    InContext([&] { GcRequestCreateAccount(u"new.player@example.com", password.c_str()); });
    const PostedEvent *created = WaitEvent(GC_EVENT_CREATE_ACCOUNT);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->As<GcCreateAccountResult>().error, 28u);
    EXPECT_TRUE(PeerMessages(57).empty());
}

TEST_F(GcAuthTest, CancellingAPendingCreationCompletesItAsCancelled) {
    m_shared->m_config.replaceWith[57] = {}; // the server never answers
    Start();
    InContext([] { GcRequestCreateAccount(u"new.player@example.com", u"secret-password"); });
    // Waiting until the peer has the message makes this a cancel of a request already sent, not of
    // one still queued.
    ASSERT_TRUE(WaitPeerMessages(57, 1));
    InContext([] { GcCancel(GC_KIND_CREATE_ACCOUNT); });
    const PostedEvent *created = WaitEvent(GC_EVENT_CREATE_ACCOUNT);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->As<GcCreateAccountResult>().error, (u32)GC_ERROR_CANCELLED);
}

} // namespace

namespace {

// A change of password or e-mail carries a proof of the kept credential under the connection's challenge:
// the server takes the new credential only when the proof holds, and a later change needs the new one.
TEST_F(GcAuthTest, CredentialChangesAreTakenOnlyWithAProofOfTheKeptCredential) {
    struct Case {
        bool password;          // a change of password, otherwise of e-mail
        const char16_t *given;  // the password the player types as the current one
        const char16_t *change; // the new password, or the new address
        u32 error;
    };
    // "OLD-SECRET" differs from the real password in case alone, so the proof must be
    // case-sensitive. The last case has a good proof and a bad address, and its different error
    // shows that the address is judged separately from the proof.
    const Case cases[] = {
        {true, u"old-secret", u"new-secret", 0},
        {true, u"guess", u"new-secret", tnpeer::kAuthProofRefused},
        {true, u"OLD-SECRET", u"new-secret", tnpeer::kAuthProofRefused},
        {false, u"old-secret", u"moved@example.org", 0},
        {false, u"guess", u"moved@example.org", tnpeer::kAuthProofRefused},
        {false, u"old-secret", u"not an address", tnpeer::kAuthCreateInvalid},
    };
    tnpeer::AuthAccount account = DemoAccount();
    // The credential is a hash over the address and the password together. Changing either one
    // therefore changes the credential, which the final check of each case relies on.
    account.credential = tnpeer::AuthCredentialHash(account.email, u"old-secret");
    m_shared->m_accounts.push_back(account);
    Start();
    ASSERT_TRUE(WaitEvent(GC_EVENT_HELLO));
    // Before a login there is no credential to prove.
    InContext([] { GcRequestChangePassword(u"old-secret", u"new-secret"); });
    const PostedEvent *early = WaitEvent(GC_EVENT_CHANGE_PASSWORD);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->As<u32>(), tnpeer::kAuthNotLoggedIn);
    Login(account);
    ASSERT_TRUE(WaitEvent(GC_EVENT_LOGIN));
    u32 index = 0;
    // The refused attempt before the login has already posted one password event, so that counter
    // starts at 1.
    size_t passwordEvents = 1, emailEvents = 0;
    for (const Case &c : cases) {
        // The trace adds the case's index to each failure message, as the checks in the loop are
        // otherwise the same for all cases.
        SCOPED_TRACE(index++);
        {
            std::lock_guard<std::mutex> lock(m_shared->m_lock);
            // Each case starts from the original address and password on the peer. Without the
            // reset, the first case would leave "new-secret" in place, and the e-mail change that
            // proves "old-secret" would be refused for the wrong reason.
            m_shared->m_accounts.back().email = account.email;
            m_shared->m_accounts.back().credential = tnpeer::AuthCredentialHash(account.email, u"old-secret");
        }
        InContext([&] {
            if (c.password)
                GcRequestChangePassword(c.given, c.change);
            else
                GcRequestChangeEmail(c.change, c.given);
        });
        // Only the counter of the kind just requested is advanced, so the wait is for this case's
        // event and not for an earlier one of the same code.
        const PostedEvent *done = c.password ? WaitEvent(GC_EVENT_CHANGE_PASSWORD, ++passwordEvents)
                                             : WaitEvent(GC_EVENT_CHANGE_EMAIL, ++emailEvents);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->As<u32>(), c.error);
        std::lock_guard<std::mutex> lock(m_shared->m_lock);
        const tnpeer::AuthAccount &kept = m_shared->m_accounts.back();
        const std::u16string email = !c.error && !c.password ? std::u16string(c.change) : account.email;
        const std::u16string password = !c.error && c.password ? std::u16string(c.change) : u"old-secret";
        EXPECT_EQ(kept.email, email);
        // The credential is checked against the address just expected, so after a change of e-mail
        // the server must hold a hash made with the new address, not the old hash.
        EXPECT_TRUE(kept.credential == tnpeer::AuthCredentialHash(email, password));
    }
}

// A card block the server cannot open is refused, and nothing of it is kept.
TEST_F(GcAuthTest, ACardBlockThatDoesNotOpenIsRefused) {
    // A key the peer cannot read stands for a block made under another key.
    m_shared->m_keyPath = "/nonexistent/tnpeer-login-key.pem";
    Start();
    const wchar *strings[14] = {u"First", u"Last", u"Street", u"US",  u"CA",  u"4111111111111111",
                                u"Visa",  u"1/27", u"City",   u"Zip", u"a@b", u"Company",
                                u"Phone", u"123"};
    static const u32 ids[1] = {77}, quantities[1] = {2};
    static const u32 values[5] = {1, 2, 3, 4, 5};
    InContext([&] { GcRequestStorePurchase(1, ids, quantities, values, strings); });
    const PostedEvent *done = WaitEvent(GC_EVENT_STORE_PURCHASE);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->As<GcStorePurchaseResult>().error, tnpeer::kAuthBlockUnreadable);
    std::lock_guard<std::mutex> lock(m_shared->m_lock);
    // The refusal must come before anything is recorded, so no partly decrypted text may be left
    // in the list.
    EXPECT_TRUE(m_shared->m_decrypted.empty());
}

} // namespace

namespace {

// The faults tnpeer_auth takes by name (its command line's), each against the client: a login failed,
// dropped or banned ends with the fault's error, and a spoilt file-10 transfer keeps the old file. The
// client's messages stay well-formed throughout.
struct NamedFault {
    // The text is passed to AuthApplyFault as it stands. It names the kind of fault, then a number
    // where one applies, and for "fail" an error after a colon: "fail-56:12" must make the login
    // end with error 12.
    const char *name;
    u32 loginError; // 0: the fault is in the file-10 transfer
};

class GcAuthFaultTest : public GcPeerTest, public testing::WithParamInterface<NamedFault> {};

TEST_P(GcAuthFaultTest, AFaultByNameReachesTheClientAsItsError) {
    const NamedFault &c = GetParam();
    std::string error;
    ASSERT_TRUE(tnpeer::AuthApplyFault(&m_shared->m_config, c.name, &error)) << error;
    m_shared->m_accounts.push_back(DemoAccount());
    if (!c.loginError) {
        HFile file = FileOpenById(10, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, "old", 3);
        HandleClose(file);
        // The offered content differs from "old" in length and letters, so a spoilt transfer that
        // was written after all would show in the comparison below.
        m_shared->m_config.filterFile = std::vector<u8>(100, 'n');
    }
    Start();
    if (c.loginError) {
        ASSERT_TRUE(WaitEvent(GC_EVENT_HELLO));
        Login(DemoAccount());
        const PostedEvent *login = WaitEvent(GC_EVENT_LOGIN);
        ASSERT_TRUE(login);
        EXPECT_EQ(login->As<GcLoginResult>().error, c.loginError);
    } else {
        ASSERT_TRUE(WaitEvent(GC_EVENT_FILTER_FILE));
        EXPECT_EQ(ReadFile10(), "old");
    }
    // rfind with position 0 can match only at the start of the string, so this asks whether the
    // verdict begins with "client ok:". The verdict is printed when it does not.
    EXPECT_EQ(tnpeer::PeerMsgVerdict(*m_shared->m_log).rfind("client ok:", 0), 0u)
        << tnpeer::PeerMsgVerdict(*m_shared->m_log);
}

INSTANTIATE_TEST_SUITE_P(Faults, GcAuthFaultTest,
                         testing::Values(NamedFault{"fail-56:12", 12},
                                         NamedFault{"drop-56", GC_ERROR_CONNECTION_LOST},
                                         NamedFault{"ban-45", 45}, NamedFault{"motd-bad-crc", 0},
                                         NamedFault{"motd-too-short", 0}),
                         [](const testing::TestParamInfo<NamedFault> &info) {
                             // The fault names contain characters googletest does not allow in
                             // test names, so each of them becomes an underscore: "fail-56:12"
                             // turns into "fail_56_12". The cast matters because isalnum is
                             // undefined for negative char values.
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 name += isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

// Only the parsing of names is tested, so this is a plain TEST without the fixture and without a
// connection.
TEST(AuthFaultNames, UnknownOrMalformedNamesAreRefused) {
    // The names cover an unknown word, a missing number, a missing error, an error of 0, which the
    // client's results use for success, a number that is none, and digits followed by a stray
    // letter.
    for (const char *name : {"slow", "drop-", "fail-56", "fail-56:0", "ban-x", "drop-5x"}) {
        tnpeer::AuthConfig config;
        std::string error;
        EXPECT_FALSE(tnpeer::AuthApplyFault(&config, name, &error)) << name;
        EXPECT_NE(error.find("unknown fault"), std::string::npos) << name;
    }
}

} // namespace

} // namespace gcauth_peer_test
