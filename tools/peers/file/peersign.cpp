// The file peer's program signature, made with libcrypto's Ed25519 (the client verifies with code of its
// own).
#include "tools/peers/file/peerfile.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace tnpeer {

namespace {

// The local peers' signing key (a test key: its public half is the client's default program key).
constexpr uint8_t LOCAL_SIGNING_SEED[32] = {0x5a, 0x47, 0x60, 0x0d, 0x2e, 0xcb, 0xf4, 0x91, 0xb2, 0x5f, 0x78,
                                            0x65, 0x06, 0x23, 0xcc, 0xe9, 0x8a, 0xb7, 0x50, 0x7d, 0x1e, 0x3b,
                                            0x24, 0xc1, 0xe2, 0x8f, 0xa8, 0x55, 0x76, 0x13, 0x3c, 0xd9};
constexpr uint32_t BASE_PROGRAM = 4102, BASE_SIGNATURE = 4103, BASE_DEPEND_LIST = 4097;
// The signature file's id follows the program's, so that a new image brings a new signature version.
constexpr uint32_t SIGNATURE_ID_BIT = 0x40000000;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key SigningKey() {
    return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, LOCAL_SIGNING_SEED, 32),
               EVP_PKEY_free);
}

} // namespace

std::vector<uint8_t> FilePeerProgramPublicKey() {
    std::vector<uint8_t> pub(32);
    size_t bytes = pub.size();
    Key key = SigningKey();
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &bytes) != 1) pub.clear();
    return pub;
}

bool FilePeerSignProgram(FilePeerConfig *config, ProgramSignature kind, std::string *error) {
    std::vector<FileEntry> kept;
    const FileEntry *program = nullptr;
    for (FileEntry &f : config->files)
        if (f.baseId != BASE_SIGNATURE && f.baseId != BASE_DEPEND_LIST) kept.push_back(std::move(f));
    config->files = std::move(kept);
    for (const FileEntry &f : config->files)
        if (f.baseId == BASE_PROGRAM) program = &f;
    if (!program) {
        *error = "no program image to sign";
        return false;
    }
    FileEntry signature;
    signature.baseId = BASE_SIGNATURE;
    signature.fileId = program->fileId | SIGNATURE_ID_BIT;
    signature.data.resize(64);
    size_t bytes = signature.data.size();
    Key key = SigningKey();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data.data(), &bytes, program->data.data(),
                       program->data.size()) != 1) {
        *error = "libcrypto could not sign the program image";
        return false;
    }
    if (kind == ProgramSignature::Bad) signature.data[40] ^= 0x04;
    uint32_t listId = config->dependListFileId ? config->dependListFileId : 0x1F001;
    if (kind != ProgramSignature::Missing) config->files.push_back(std::move(signature));
    FilePeerAddDependList(config, listId);
    return true;
}

} // namespace tnpeer
