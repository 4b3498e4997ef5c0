// The key-block tool end to end: a new key pair, the client's block as its setting, and both sides agreeing.
#include "net/msg/msgutil.h"
#include "tests/testutil.h"
#include "tools/peers/common/peerkey.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

namespace msgkey_test {

namespace {

std::string RunCommand(const std::string &command) {
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe)) output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

TEST(MsgKeyTool, NewKeyBecomesTheClientsSettingAndBothSidesAgree) {
    TestTempDir dir;
    std::string keyFile = dir.File("key.txt"), blockFile = dir.File("block.inc");
    std::string hex =
        RunCommand(std::string(TN_MSGKEYGEN) + " --peer-key " + keyFile + " --client-block " + blockFile);
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
    ASSERT_EQ(hex.size(), 2 * MSG_KEY_PARAM_BYTES);

    tnpeer::PeerKey key;
    std::string error;
    ASSERT_TRUE(key.Load(keyFile, &error)) << error;
    std::vector<u8> block = key.ClientBlock();
    u8 parsed[MSG_KEY_PARAM_BYTES];
    ASSERT_TRUE(MsgKeyParamsFromText(hex.c_str(), parsed));
    EXPECT_EQ(std::vector<u8>(parsed, parsed + MSG_KEY_PARAM_BYTES), block);

    // The built-in form holds the same bytes and never the private value.
    std::string source = TestReadFile(blockFile);
    std::vector<u8> listed;
    std::regex byte("0x([0-9A-F]{2})");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), byte); it != std::sregex_iterator();
         ++it)
        listed.push_back((u8)std::stoul((*it)[1], nullptr, 16));
    EXPECT_EQ(listed, block);

    // Through the setting, the client's key agreement meets the peer's.
    setenv("TN_MSG_KEY_PARAMS", hex.c_str(), 1);
    u32 bytes;
    auto params = (const u8 *)MsgGetKeyParams(&bytes);
    ASSERT_EQ(std::vector<u8>(params, params + bytes), block);
    u8 secret[20] = {9, 8, 7};
    u8 publicValue[MSG_KEY_VALUE_BYTES];
    u32 publicBytes;
    MsgKeyAgree(bytes, params, secret, publicValue, &publicBytes);
    u8 peerSecret[20];
    ASSERT_TRUE(key.SharedSecret(publicValue, publicBytes, peerSecret));
    EXPECT_EQ(memcmp(secret, peerSecret, 20), 0);
}

// The setting is read once per process: this test has a suite, and so a process, of its own.
TEST(MsgKeySetting, MalformedSettingFallsBackToTheBuiltInBlock) {
    setenv("TN_MSG_KEY_PARAMS", "0102", 1);
    u32 bytes;
    auto params = (const u8 *)MsgGetKeyParams(&bytes);
    tnpeer::PeerKey key;
    std::string error;
    ASSERT_TRUE(key.Load(TN_PEER_KEY_FILE, &error)) << error;
    EXPECT_EQ(std::vector<u8>(params, params + bytes), key.ClientBlock());
}

} // namespace

} // namespace msgkey_test
