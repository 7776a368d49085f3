/*
 * Fills a table of function pointers from the shared library by symbol name and hands out one
 * table for the whole process. The first caller pays for the load, and later callers get the same
 * reference. A failure surfaces as LibcryptoUnavailable out of the accessor, so no caller sees a
 * half-filled table.
 */
#include "platform/runtime/Libcrypto.h"

#include "platform/runtime/SharedLibrary.h"

#include <string>

namespace platform::runtime {

namespace {

Libcrypto load() {
    // The soname the development package links against; the app depends on that package.
    return loadLibrary<Libcrypto>(
        "libcrypto.so.3", "libcrypto",
        [](void* library, Libcrypto& api) {
            // Each string must name the same function as the member beside it. A symbol found by
            // name carries no type, so a mismatched pair would still compile and then call the
            // wrong function. A new function needs a member in Libcrypto and a line here.
            resolveFunction(library, api.BN_bin2bn, "BN_bin2bn");
            resolveFunction(library, api.BN_free, "BN_free");
            resolveFunction(library, api.CRYPTO_memcmp, "CRYPTO_memcmp");
            resolveFunction(library, api.EVP_CIPHER_CTX_ctrl, "EVP_CIPHER_CTX_ctrl");
            resolveFunction(library, api.EVP_CIPHER_CTX_free, "EVP_CIPHER_CTX_free");
            resolveFunction(library, api.EVP_CIPHER_CTX_new, "EVP_CIPHER_CTX_new");
            resolveFunction(library, api.EVP_DecryptFinal_ex, "EVP_DecryptFinal_ex");
            resolveFunction(library, api.EVP_DecryptInit_ex, "EVP_DecryptInit_ex");
            resolveFunction(library, api.EVP_DecryptUpdate, "EVP_DecryptUpdate");
            resolveFunction(library, api.EVP_Digest, "EVP_Digest");
            resolveFunction(library, api.EVP_DigestVerify, "EVP_DigestVerify");
            resolveFunction(library, api.EVP_DigestVerifyInit, "EVP_DigestVerifyInit");
            // Writes four characters for every three bytes or part of them, then a terminating
            // zero: 32 bytes need room for 45.
            resolveFunction(library, api.EVP_EncodeBlock, "EVP_EncodeBlock");
            resolveFunction(library, api.EVP_EncryptFinal_ex, "EVP_EncryptFinal_ex");
            resolveFunction(library, api.EVP_EncryptInit_ex, "EVP_EncryptInit_ex");
            resolveFunction(library, api.EVP_EncryptUpdate, "EVP_EncryptUpdate");
            resolveFunction(library, api.EVP_MD_CTX_free, "EVP_MD_CTX_free");
            resolveFunction(library, api.EVP_MD_CTX_new, "EVP_MD_CTX_new");
            resolveFunction(library, api.EVP_PBE_scrypt, "EVP_PBE_scrypt");
            resolveFunction(library, api.EVP_PKEY_CTX_free, "EVP_PKEY_CTX_free");
            // The by-name and fromdata calls came with OpenSSL 3, so they fit the soname above and
            // a 1.1 library would lack them.
            resolveFunction(library, api.EVP_PKEY_CTX_new_from_name, "EVP_PKEY_CTX_new_from_name");
            resolveFunction(library, api.EVP_PKEY_free, "EVP_PKEY_free");
            resolveFunction(library, api.EVP_PKEY_fromdata, "EVP_PKEY_fromdata");
            resolveFunction(library, api.EVP_PKEY_fromdata_init, "EVP_PKEY_fromdata_init");
            // The older EVP_PKEY_base_id and EVP_PKEY_bits are only macros in the OpenSSL 3
            // headers; a lookup needs the exported names used here.
            resolveFunction(library, api.EVP_PKEY_get_base_id, "EVP_PKEY_get_base_id");
            resolveFunction(library, api.EVP_PKEY_get_bits, "EVP_PKEY_get_bits");
            resolveFunction(library, api.EVP_PKEY_get_utf8_string_param, "EVP_PKEY_get_utf8_string_param");
            resolveFunction(library, api.EVP_aes_256_gcm, "EVP_aes_256_gcm");
            resolveFunction(library, api.EVP_sha256, "EVP_sha256");
            resolveFunction(library, api.HMAC, "HMAC");
            resolveFunction(library, api.OPENSSL_cleanse, "OPENSSL_cleanse");
            resolveFunction(library, api.d2i_PUBKEY, "d2i_PUBKEY");
            resolveFunction(library, api.OSSL_PARAM_BLD_free, "OSSL_PARAM_BLD_free");
            resolveFunction(library, api.OSSL_PARAM_BLD_new, "OSSL_PARAM_BLD_new");
            // The builder keeps a reference to the number, which must stay alive until
            // OSSL_PARAM_BLD_to_param has run.
            resolveFunction(library, api.OSSL_PARAM_BLD_push_BN, "OSSL_PARAM_BLD_push_BN");
            resolveFunction(library, api.OSSL_PARAM_BLD_to_param, "OSSL_PARAM_BLD_to_param");
            resolveFunction(library, api.OSSL_PARAM_free, "OSSL_PARAM_free");
            resolveFunction(library, api.SHA256, "SHA256");
        },
        [](const std::string& missing) { throw LibcryptoUnavailable(missing); });
}

}  // namespace

// Threads that arrive during the first load wait for it, as the language guarantees for a local
// static.
const Libcrypto& libcrypto() {
    // A failed load throws out of the initialisation, so the next call tries again.
    static const Libcrypto api = load();
    return api;
}

}  // namespace platform::runtime
