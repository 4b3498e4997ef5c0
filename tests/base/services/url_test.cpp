/*
 * Checks how link ids become addresses, how text is escaped, how server names are built and which
 * addresses may be opened. The fixture sets the hosts through environment variables, resets the
 * language to 0 and installs a recorder, so each address that passes the check in UrlOpen and its
 * string variants ends up in m_opened. Language and recorder are global state, hence TearDown
 * resets both; the variables stay set and SetUp overwrites them for the next test.
 */
#include "base/services/url.h"
#include "platform/shell/pshell.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace url_test {

namespace {

class UrlTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("TN_HOST_PRODUCT", "http://product.test", 1);
        setenv("TN_HOST_ACCOUNT", "https://account.test", 1);
        setenv("TN_HOST_HELP", "https://help.test", 1);
        setenv("TN_HOST_WIKI", "http://wiki.test", 1);
        setenv("TN_HOST_SUPPORT_JPN", "http://jp.support.test", 1);
        setenv("TN_HOST_SUPPORT_OTHER", "http://support.test", 1);
        setenv("TN_HOST_DNS_SERVICE", "service.test", 1);
        setenv("TN_HOST_DNS_PLATFORM", "platform.test", 1);
        UrlSetLanguage(0);
        PsTestSetOpenRecorder(&Record, &m_opened);
    }
    // The recorder holds a pointer to m_opened, which dies with the fixture, so it must be removed
    // here.
    void TearDown() override {
        PsTestSetOpenRecorder(nullptr, nullptr);
        UrlSetLanguage(0);
    }
    static void Record(const char *url, void *param) { ((std::vector<std::string> *)param)->push_back(url); }
    // The page stays empty by default because some links, such as 21, assert when they are given
    // one.
    static std::string Format(u32 id, const char *page = "") {
        char buffer[256];
        UrlFormatPage(id, page, sizeof(buffer), buffer);
        return buffer;
    }
    std::vector<std::string> m_opened;
};

// Link 18 changes its host with the language (8 takes the JPN one), link 4 its path, link 1 a path
// segment and link 21 its query.
TEST_F(UrlTest, LinksFollowTheirTypeAndLanguage) {
    struct Case {
        i32 language;
        u32 id;
        const char *expected;
    } cases[] = {
        {8, 18, "http://jp.support.test"},
        {1, 18, "http://support.test"},
        {3, 4, "http://product.test/de"},
        {0, 21, "http://product.test/herald/default.php?id=2&lang=en"},
        {0, 1, "https://help.test/hc/en-us/3d-init-failure"},
        {2, 1, "https://help.test/hc/fr/3d-init-failure"},
        {0, 11, "https://account.test/password-reset"},
        {10, 51, "http://product.test/herald/default.php?id=23&lang=ru"},
        {0, 3, "http://wiki.test/wiki/List_of_fansites"},
        {0, 20, "http://wiki.test/wiki/Main_Page"},
        {0, 12, "https://account.test/modals/change-pw"},
        {0, 17, "https://help.test/hc"},
    };
    for (const Case &c : cases) {
        UrlSetLanguage(c.language);
        EXPECT_EQ(Format(c.id), c.expected) << "link " << c.id << " language " << c.language;
    }
}

// Valid languages are 0 to 10, so 11 and -1 are the nearest values outside and both fall back to
// 0.
TEST_F(UrlTest, LanguageOutsideTheRangeSelectsTheFirst) {
    UrlSetLanguage(11);
    EXPECT_EQ(UrlGetLanguage(), 0);
    UrlSetLanguage(-1);
    EXPECT_EQ(UrlGetLanguage(), 0);
    UrlSetLanguage(7);
    EXPECT_STREQ(UrlGetLanguageAbbrev(UrlGetLanguage()), "chs");
}

TEST_F(UrlTest, EveryLinkFormatsToAWebAddress) {
    for (u32 id = 1; id < URL_IDS; ++id) {
        std::string url = Format(id);
        EXPECT_TRUE(PsIsWebAddress(url.c_str())) << id << ": " << url;
    }
}

TEST_F(UrlTest, WikiSearchEncodesTheText) {
    char buffer[256];
    // A space becomes a plus sign, so a real plus has to be escaped as %2B to stay distinct.
    UrlFormatWikiSearch(u"a b+c", sizeof(buffer), buffer);
    EXPECT_STREQ(buffer, "http://wiki.test/wiki/?search=a+b%2Bc");
    EXPECT_EQ(Format(5, "Some_Page"), "http://wiki.test/wiki/Some_Page");
}

TEST_F(UrlTest, EncodeKeepsOnlyWordCharactersAndNeverCutsAnEscape) {
    char buffer[64];
    EXPECT_STREQ(UrlEncode(buffer, "a b+c", sizeof(buffer)), "a+b%2Bc");
    // The two bytes of the UTF-8 letter are escaped one by one; bytes above 0x7F must not turn
    // into negative numbers on the way.
    EXPECT_STREQ(UrlEncode(buffer, "Az09_-.~/\xC3\xA9", sizeof(buffer)), "Az09_%2D%2E%7E%2F%C3%A9");
    // "ab" then "%2B" needs 3 more characters plus the terminator: a buffer of 5 stops before it.
    EXPECT_STREQ(UrlEncode(buffer, "ab+", 5), "ab");
    // Two letters, three escape characters and the terminator fill the 6 exactly.
    EXPECT_STREQ(UrlEncode(buffer, "ab+", 6), "ab%2B");
    // The size is the worst case, not the real length: 5 characters times 3 plus the terminator is
    // 16, though the result above needs only 8.
    EXPECT_EQ(UrlEncodedSize("a b+c"), 16u);
}

TEST_F(UrlTest, SmallBufferCutsTheAddress) {
    char buffer[12];
    UrlFormat(4, sizeof(buffer), buffer);
    // 11 characters and the terminator fill the 12 bytes; a cut address is still terminated.
    EXPECT_STREQ(buffer, "http://prod");
}

TEST_F(UrlTest, OnlyWebAddressesAreOpened) {
    EXPECT_TRUE(UrlOpen(4));
    EXPECT_TRUE(UrlOpenString(u"https://example.test/page?x=1"));
    EXPECT_FALSE(UrlOpenStringA("file:///etc/passwd"));
    EXPECT_FALSE(UrlOpenStringA("FILE:/etc/passwd"));
    EXPECT_FALSE(UrlOpenStringA("javascript:alert(1)"));
    EXPECT_FALSE(UrlOpenStringA("http://host/a\nb"));
    EXPECT_FALSE(UrlOpenStringA("http://host/a b"));
    EXPECT_FALSE(UrlOpenStringA("http:///nohost"));
    EXPECT_FALSE(UrlOpenStringA("-http://option"));
    // The count proves that none of the refused strings reached the recorder.
    ASSERT_EQ(m_opened.size(), 2u);
    EXPECT_EQ(m_opened[0], "http://product.test/en");
    EXPECT_EQ(m_opened[1], "https://example.test/page?x=1");
}

TEST_F(UrlTest, ConfiguredHostWithAnotherSchemeIsNotOpened) {
    // Set after SetUp, so the host has to be read when the link is formatted, and the scheme check
    // must cover configured hosts as well as strings passed in.
    setenv("TN_HOST_PRODUCT", "file:///home", 1);
    EXPECT_FALSE(UrlOpen(4));
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(UrlTest, DnsNames) {
    wchar dst[128];
    // The result is the length without the terminator, 19 here including the final point. Instance
    // 1 is left out of the name unless DNS_NAME_FORCE_INSTANCE is given.
    EXPECT_EQ(DnsNameFormat(0, u"Auth", 1, 1, 128, dst, DNS_NAME_FQDN), 19u);
    EXPECT_EQ(std::u16string(dst), u"Auth1.service.test.");
    DnsNameFormat(0, u"Auth", 1, 2, 128, dst, 0);
    EXPECT_EQ(std::u16string(dst), u"Auth1.2.service.test");
    DnsNameFormat(1, u"File", 3, 1, 128, dst, DNS_NAME_FORCE_INSTANCE);
    EXPECT_EQ(std::u16string(dst), u"File3.1.platform.test");
    // The instance part keeps the point and two digits.
    DnsNameFormat(0, u"File", 2, 1234, 128, dst, 0);
    EXPECT_EQ(std::u16string(dst), u"File2.12.service.test");
}

TEST_F(UrlTest, MisuseIsFatal) {
    char buffer[64];
    TestExpectAssertion([&] { UrlFormat(URL_ID_NONE, sizeof(buffer), buffer); }, "urlId != URL_ID_NONE");
    TestExpectAssertion([&] { UrlFormat(URL_IDS, sizeof(buffer), buffer); }, "urlId < arrsize(s_urls)");
    TestExpectAssertion([&] { UrlFormatPage(21, "x", sizeof(buffer), buffer); }, "!pageName[0]");
}

} // namespace

} // namespace url_test
