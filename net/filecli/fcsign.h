// The program image's signature check: a downloaded program is started only when the signature file
// (FILECLI_BASE_PROGRAM_SIGNATURE) holds a valid Ed25519 signature of the image under the program key.
//
// The program key is the setting "ProgramSigningKey" (environment variable TN_PROGRAM_SIGNING_KEY, else the
// user's program registry value), 64 hexadecimal digits of the 32-byte public key; without it (or when it
// is malformed, which is logged) the local peers' key is in force.
#pragma once

#include "base/core/types.h"
#include "base/crypt/cryptsign.h"
#include "base/rtl/file.h"

enum EFcSignature : u32 {
    FC_SIGNATURE_VALID = 0,
    FC_SIGNATURE_MISSING = 1, // no signature file, or not 64 bytes
    FC_SIGNATURE_BAD = 2,     // the signature does not verify under the program key
};

// Parses the setting's text; false when it is not 64 hexadecimal digits.
bool FcProgramKeyFromText(const char *text, u8 key[CRYPT_ED25519_PUBLIC_KEY_BYTES]);
// The program key in force (read at each call: updates are rare and a test may change the setting).
void FcGetProgramKey(u8 key[CRYPT_ED25519_PUBLIC_KEY_BYTES]);
// Checks image against the signature file in archive (null: the default archive). Anything but
// FC_SIGNATURE_VALID is logged with the reason.
u32 FcCheckProgramSignature(HArchive archive, u32 bytes, const void *image);
