// The peers' accounts file (account creation in tnpeer_auth, logins in tnpeer_portal) and the address rules
// of tnpeer_auth's account creation.
#include "tests/testutil.h"
#include "tools/peers/auth/peerauth.h"
#include "tools/peers/common/peeraccounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace peeraccounts_test {

namespace {

// Sixteen different bytes, so a stored id that comes back shortened or reordered does not compare
// equal.
const std::array<uint8_t, 16> kUser = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(PeerAccountsTest, AnAppendedAccountChecksOnlyWithItsPasswordAndIsStoredPrivately) {
    TestTempDir dir;
    const std::string path = dir.File("accounts");
    std::string error;
    ASSERT_TRUE(tnpeer::PeerAccountsAppend(path, "a@example.com", "first-password", kUser, &error)) << error;
    // The first account is looked up only after this second append, which must therefore keep what
    // the file already held.
    ASSERT_TRUE(tnpeer::PeerAccountsAppend(path, "b@example.com", "second-password", {}, &error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = TestReadFile(path);
    // Both passwords contain this word, so one search shows that neither is stored as plain text.
    EXPECT_EQ(text.find("password"), std::string::npos);

    tnpeer::PeerFileAccount account;
    EXPECT_TRUE(tnpeer::PeerAccountsCheck(path, "a@example.com", "first-password", &account));
    EXPECT_EQ(account.email, "a@example.com");
    EXPECT_EQ(account.userId, kUser);
    // The password is one the file knows, but under the other address, so a match must be on the
    // pair.
    EXPECT_FALSE(tnpeer::PeerAccountsCheck(path, "a@example.com", "second-password", &account));
    EXPECT_FALSE(tnpeer::PeerAccountsCheck(path, "c@example.com", "first-password", &account));
    EXPECT_TRUE(tnpeer::PeerAccountsHas(path, "b@example.com"));
    // Addresses are compared with upper and lower case kept apart.
    EXPECT_FALSE(tnpeer::PeerAccountsHas(path, "B@example.com"));
    // A file that does not exist counts as holding no accounts.
    EXPECT_FALSE(tnpeer::PeerAccountsHas(dir.File("none"), "a@example.com"));
}

TEST(PeerAccountsTest, ALinkOrAFileOthersMayReadIsRefused) {
    TestTempDir dir;
    const std::string target = dir.File("target"), link = dir.File("link"), open = dir.File("open");
    std::string error;
    ASSERT_TRUE(tnpeer::PeerAccountsAppend(target, "a@example.com", "first-password", kUser, &error)) << error;
    // The target is a valid accounts file with this very address and password, so the refusals
    // below can only come from the link.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(tnpeer::PeerAccountsAppend(link, "b@example.com", "second-password", kUser, &error));
    tnpeer::PeerFileAccount account;
    EXPECT_FALSE(tnpeer::PeerAccountsCheck(link, "a@example.com", "first-password", &account));
    ASSERT_TRUE(tnpeer::PeerAccountsAppend(open, "a@example.com", "first-password", kUser, &error)) << error;
    // The file was accepted when written just before; the read bits for group and others are the
    // only change.
    ASSERT_EQ(chmod(open.c_str(), 0644), 0);
    EXPECT_FALSE(tnpeer::PeerAccountsCheck(open, "a@example.com", "first-password", &account));
    EXPECT_FALSE(tnpeer::PeerAccountsAppend(open, "b@example.com", "second-password", kUser, &error));
    // The refused append must not have written through the link either.
    EXPECT_EQ(TestReadFile(target).find("b@example.com"), std::string::npos);
}

TEST(PeerAccountsTest, TheAddressRulesOfAccountCreation) {
    // The accepted cases show that dots and a plus may stand before the @. The refused ones cover
    // a domain without a dot, an empty local part, a second @, a dot just before the @ or at the
    // end, a plus in the domain, a space and the empty text.
    const struct {
        const char16_t *email;
        bool accepted;
    } cases[] = {
        {u"a@b.c", true},
        {u"first.last+tag@mail.example.com", true},
        {u"no-dot@example", false},
        {u"@example.com", false},
        {u"two@@example.com", false},
        {u"a@b@example.com", false},
        {u"dot.@example.com", false},
        {u"trailing@example.com.", false},
        {u"plus@exa+mple.com", false},
        {u"space @example.com", false},
        {u"", false},
    };
    // The failure message narrows each char16_t to a char, which keeps the text because the cases
    // are plain ASCII.
    for (const auto &c : cases)
        EXPECT_EQ(tnpeer::AuthEmailAcceptable(c.email), c.accepted) << std::string(c.email, c.email + std::char_traits<char16_t>::length(c.email));
}

} // namespace

} // namespace peeraccounts_test
