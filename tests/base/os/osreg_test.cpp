/*
 * Checks the registry-like store, which keeps one hive file for the machine and one for the user.
 * The fixture points both roots at files in a temporary folder, so no test touches real settings.
 * Tests mostly write through the OsReg functions and read back, going through Reload when the file
 * rather than the state in memory is to be checked. The lower-level Pr functions are used to store
 * types the OsReg setters shown here do not write, and to switch a hive to read-only.
 */
#include "base/os/osreg.h"
#include "base/rtl/str.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace osreg_test {

namespace {

// Runs each test on its own pair of hive files.
class OsRegTest : public testing::Test {
protected:
    void SetUp() override {
        PrSetHiveFile(PR_ROOT_MACHINE, m_dir.File("machine/machine.hive").c_str());
        PrSetHiveFile(PR_ROOT_USER, m_dir.File("user/tarnhollow/user.hive").c_str());
    }
    // Runs while m_dir still exists, since members are destroyed only after TearDown; the roots no
    // longer name files in it by then.
    void TearDown() override {
        PrSetHiveFile(PR_ROOT_MACHINE, nullptr);
        PrSetHiveFile(PR_ROOT_USER, nullptr);
    }
    // Forgets what was read so that the next access reads the files again.
    void Reload() {
        PrSetHiveFile(PR_ROOT_MACHINE, m_dir.File("machine/machine.hive").c_str());
        PrSetHiveFile(PR_ROOT_USER, m_dir.File("user/tarnhollow/user.hive").c_str());
    }
    TestTempDir m_dir;
};

TEST_F(OsRegTest, ValuesPersistInTheHiveFiles) {
    OsRegKey key = OsRegCreateKey(OS_REG_USER, u"Software\\Kestrova\\Tarnhollow", OS_REG_ALL_ACCESS);
    ASSERT_TRUE(key);
    OsRegSetString(key, u"Path", u"/games/tarnhollow");
    OsRegSetDword(key, u"Territory", 3);
    OsRegCloseKey(key);
    // Without this the values could come from memory and the test would say nothing about the
    // file.
    Reload();
    // Names compare without case; both separators work.
    key = OsRegOpenKey(OS_REG_USER, u"software/KESTROVA/Tarnhollow", OS_REG_READ);
    ASSERT_TRUE(key);
    wchar text[64];
    OsRegGetString(key, u"path", arrsize(text), text);
    EXPECT_EQ(StrCmp(text, u"/games/tarnhollow"), 0);
    // Starts from a value that was not stored, so that a read which leaves it alone is noticed.
    u32 number = 99;
    EXPECT_TRUE(OsRegGetDword(key, u"Territory", &number));
    EXPECT_EQ(number, 3u);
    OsRegCloseKey(key);
    // Written whole: no temporary file is left behind.
    struct stat st;
    EXPECT_EQ(stat(m_dir.File("user/tarnhollow/user.hive").c_str(), &st), 0);
    EXPECT_NE(stat(m_dir.File("user/tarnhollow/user.hive.tmp").c_str(), &st), 0);
    // The other hive did not get it.
    EXPECT_FALSE(OsRegOpenKey(OS_REG_MACHINE, u"Software\\Kestrova\\Tarnhollow", OS_REG_READ));
}

// A read either gives the whole string or an empty one. With eight places "0123456789" would need
// eleven and gives nothing, and the expandable type is refused although it also holds text. "Bare"
// is stored as six bytes, three characters without a zero, and the reader has to add the
// terminator itself.
TEST_F(OsRegTest, OnlyWholeStringValuesOfStringTypeRead) {
    OsRegKey key = OsRegCreateKey(OS_REG_USER, u"Software\\Test", OS_REG_ALL_ACCESS);
    ASSERT_TRUE(key);
    const wchar expand[] = u"%HOME%/x";
    PrSetValue(key, u"Expand", PR_TYPE_EXPAND_SZ, expand, sizeof(expand));
    OsRegSetString(key, u"Long", u"0123456789");
    OsRegSetString(key, u"Name", u"abc");
    // A string stored without its terminator.
    PrSetValue(key, u"Bare", PR_TYPE_SZ, u"xyz", 6);
    wchar text[8];
    const struct {
        const wchar *name;
        const wchar *expect;
    } cases[] = {{u"Expand", u""}, {u"Long", u""}, {u"Name", u"abc"}, {u"Bare", u"xyz"}, {u"Missing", u""}};
    for (auto &c : cases) {
        // Old content makes sure that each refused read really empties the buffer.
        text[0] = 'q';
        OsRegGetString(key, c.name, arrsize(text), text);
        EXPECT_EQ(StrCmp(text, c.expect), 0);
    }
    // "0123456" fits exactly with its terminator.
    OsRegSetString(key, u"Seven", u"0123456");
    OsRegGetString(key, u"Seven", arrsize(text), text);
    EXPECT_EQ(StrCmp(text, u"0123456"), 0);
    // A null key is accepted and gives an empty string, so callers need not check whether opening
    // worked.
    OsRegGetString(nullptr, u"Name", arrsize(text), text);
    EXPECT_EQ(text[0], 0);
    OsRegCloseKey(key);
}

// The two failures differ in what they leave behind: a value of the wrong type sets the result to
// 0, a null key leaves the caller's 5 in place. A caller that wants a default must therefore look
// at the return value.
TEST_F(OsRegTest, NumbersReadOnlyFromFourByteNumberValues) {
    OsRegKey key = OsRegCreateKey(OS_REG_USER, u"Software\\Test", OS_REG_ALL_ACCESS);
    OsRegSetString(key, u"Text", u"12");
    u32 result = 5;
    EXPECT_FALSE(OsRegGetDword(key, u"Text", &result));
    EXPECT_EQ(result, 0u);
    result = 5;
    EXPECT_FALSE(OsRegGetDword(nullptr, u"Text", &result));
    EXPECT_EQ(result, 5u);
    u64 wide = 7;
    // The number 7 would fit in 32 bits, but the stored type and width decide, so the read is
    // refused.
    PrSetValue(key, u"Wide", PR_TYPE_QWORD, &wide, 8);
    EXPECT_FALSE(OsRegGetDword(key, u"Wide", &result));
    OsRegDeleteValue(key, u"Text");
    wchar text[8];
    OsRegGetString(key, u"Text", arrsize(text), text);
    EXPECT_EQ(text[0], 0);
    OsRegCloseKey(key);
}

TEST_F(OsRegTest, ReadOnlyKeysAndKeysWithSubKeysStay) {
    OsRegKey key = OsRegCreateKey(OS_REG_USER, u"Software\\Parent\\Child", OS_REG_ALL_ACCESS);
    OsRegCloseKey(key);
    key = OsRegOpenKey(OS_REG_USER, u"Software\\Parent\\Child", OS_REG_READ);
    // The write through a read-only key reports nothing to the caller; only reading the name back
    // shows that it was not stored.
    OsRegSetString(key, u"Name", u"no");
    wchar text[8];
    OsRegGetString(key, u"Name", arrsize(text), text);
    EXPECT_EQ(text[0], 0);
    OsRegCloseKey(key);
    // A key that has a sub key is refused, so a tree is removed from the bottom up. Once it is
    // gone, another attempt gives a different code, PR_NOT_FOUND.
    EXPECT_EQ(OsRegDeleteKey(OS_REG_USER, u"Software\\Parent"), PR_ACCESS_DENIED);
    EXPECT_EQ(OsRegDeleteKey(OS_REG_USER, u"Software\\Parent\\Child"), PR_OK);
    EXPECT_EQ(OsRegDeleteKey(OS_REG_USER, u"Software\\Parent"), PR_OK);
    EXPECT_EQ(OsRegDeleteKey(OS_REG_USER, u"Software\\Parent"), PR_NOT_FOUND);
    EXPECT_EQ(OsRegDeleteKey(nullptr, u"Software"), PR_INVALID_HANDLE);
}

// Looks the program up below Software in both hives. The three reads go from no key, to the user's
// alone, to both, so the last one shows the machine value winning while the user's is still there.
TEST_F(OsRegTest, ProgramValuesPreferTheMachineHive) {
    wchar text[32];
    OsRegGetProgramValue(u"Other", u"Dir", text, arrsize(text));
    EXPECT_EQ(text[0], 0);
    OsRegKey user = OsRegCreateKey(OS_REG_USER, u"Software\\Other", OS_REG_ALL_ACCESS);
    OsRegSetString(user, u"Dir", u"user");
    OsRegGetProgramValue(u"Other", u"Dir", text, arrsize(text));
    EXPECT_EQ(StrCmp(text, u"user"), 0);
    OsRegKey machine = OsRegCreateKey(OS_REG_MACHINE, u"Software\\Other", OS_REG_ALL_ACCESS);
    OsRegSetString(machine, u"Dir", u"machine");
    OsRegGetProgramValue(u"Other", u"Dir", text, arrsize(text));
    EXPECT_EQ(StrCmp(text, u"machine"), 0);
    OsRegCloseKey(user);
    OsRegCloseKey(machine);
}

TEST_F(OsRegTest, ADamagedHiveReadsEmptyAndIsSetAside) {
    std::string file = m_dir.File("user/tarnhollow/user.hive");
    OsRegKey key = OsRegCreateKey(OS_REG_USER, u"Software\\Test", OS_REG_ALL_ACCESS);
    OsRegSetString(key, u"Name", u"abc");
    OsRegCloseKey(key);
    // Cut the file in the middle of a value.
    std::string bytes = TestReadFile(file);
    // Written back three bytes shorter, which leaves the last value incomplete.
    FILE *f = fopen(file.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size() - 3, f);
    fclose(f);
    // Makes the next access read the damaged file instead of what is already in memory. The hive
    // then counts as empty, yet it must still accept new keys, and the old bytes are kept under a
    // ".bad" name.
    Reload();
    EXPECT_FALSE(OsRegOpenKey(OS_REG_USER, u"Software\\Test", OS_REG_READ));
    key = OsRegCreateKey(OS_REG_USER, u"Software\\New", OS_REG_ALL_ACCESS);
    EXPECT_TRUE(key);
    OsRegCloseKey(key);
    struct stat st;
    EXPECT_EQ(stat((file + ".bad").c_str(), &st), 0);
}

// No folder can be made below the regular file "blocked", so creating a key fails. The root still
// opens, but a value set in it must not appear stored: reading it back fails, so the caller is not
// misled by a copy in memory.
TEST_F(OsRegTest, AHiveThatCannotBeWrittenRefusesNewKeys) {
    // A file stands where the hive's folder would be.
    FILE *f = fopen(m_dir.File("blocked").c_str(), "w");
    fclose(f);
    PrSetHiveFile(PR_ROOT_MACHINE, m_dir.File("blocked/machine.hive").c_str());
    EXPECT_FALSE(OsRegCreateKey(OS_REG_MACHINE, u"Software\\X", OS_REG_ALL_ACCESS));
    OsRegKey root = OsRegOpenKey(OS_REG_MACHINE, u"", OS_REG_ALL_ACCESS);
    ASSERT_TRUE(root);
    OsRegSetDword(root, u"Value", 1);
    u32 value = 5;
    EXPECT_FALSE(OsRegGetDword(root, u"Value", &value));
    OsRegCloseKey(root);
}

} // namespace

namespace {

TEST_F(OsRegTest, ReadOnlyHiveIsReadButNeverChanged) {
    OsRegKey key = OsRegCreateKey(OS_REG_MACHINE, u"Software\\Kestrova", OS_REG_ALL_ACCESS);
    OsRegSetString(key, u"Path", u"/opt/x");
    OsRegCloseKey(key);
    PrSetHiveReadOnly(PR_ROOT_MACHINE, true);
    // Creating is refused even for a key that exists and even when only read access is asked for;
    // reading has to go through an open call.
    EXPECT_FALSE(OsRegCreateKey(OS_REG_MACHINE, u"Software\\Kestrova", OS_REG_ALL_ACCESS));
    EXPECT_FALSE(OsRegCreateKey(OS_REG_MACHINE, u"Software\\Other", OS_REG_READ));
    PrKey readKey;
    ASSERT_EQ(PrOpenKey(PR_ROOT_MACHINE, u"Software\\Kestrova", PR_ACCESS_READ, &readKey), PR_OK);
    wchar text[16];
    OsRegGetString(readKey, u"Path", arrsize(text), text);
    EXPECT_EQ(std::u16string(text), u"/opt/x");
    PrCloseKey(readKey);
    EXPECT_EQ(PrDeleteKey(PR_ROOT_MACHINE, u"Software\\Kestrova"), PR_ACCESS_DENIED);
    // The user's hive is untouched by it.
    OsRegKey userKey = OsRegCreateKey(OS_REG_USER, u"Software\\Kestrova", OS_REG_ALL_ACCESS);
    EXPECT_TRUE(userKey);
    OsRegCloseKey(userKey);
    // Nothing in the fixture sets this flag, so the test clears it itself. The deletion that
    // failed before now works, which shows that the flag alone was the cause.
    PrSetHiveReadOnly(PR_ROOT_MACHINE, false);
    EXPECT_EQ(PrDeleteKey(PR_ROOT_MACHINE, u"Software\\Kestrova"), PR_OK);
}

} // namespace

} // namespace osreg_test
