// Registration of key objects in the process handle table.
//
// HOOK for the handle table (base/rtl/handle): until it is linked, a key handle is the key object's own
// address, with no access-key check and no reference count; the one holder closes it once. When the
// table arrives, CCryptKey derives from CRefObject and these three become
//   HandleCreate(key, CRYPT_KEY_TYPE_NAME, CRYPT_KEY_ACCESS_KEY, nullptr, nullptr),
//   (CCryptKey *)HandleGetObject(key, CRYPT_KEY_ACCESS_KEY) and HandleClose(key),
// and callers release keys with HandleClose as every other handle.
#include "base/crypt/crypt.h"

#include "base/os/exe/errdump/ederror.h"

HCryptKey CryptKeyHandleCreate(CCryptKey *key) {
    ASSERT(key);
    return (HCryptKey)key;
}

CCryptKey *CryptKeyHandleGetObject(HCryptKey key) {
    return (CCryptKey *)key;
}

void CryptKeyHandleClose(HCryptKey key) {
    ASSERT(key);
    delete (CCryptKey *)key;
}
