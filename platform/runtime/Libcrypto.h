#pragma once
// OpenSSL's libcrypto, loaded the first time the app hashes, signs, seals or derives a key rather
// than at start: a start that restores a signed-in session needs none of it, and linking it cost
// about 1.4 MB resident for its relocations and set-up alone.
//
//     const runtime::Libcrypto& crypto = runtime::libcrypto();   // throws LibcryptoUnavailable
//     crypto.EVP_Digest(data, size, digest, &length, crypto.EVP_sha256(), nullptr);
//
// The members are libcrypto's own functions under their own names, resolved from its shared
// library; its headers, types and constants are used as they are. Thread-safe; loaded once,
// never unloaded.

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/param_build.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace platform::runtime {

// The library could not be loaded or lacks a function this app calls.
struct LibcryptoUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Libcrypto {
    decltype(&::BN_bin2bn) BN_bin2bn;
    decltype(&::BN_free) BN_free;
    decltype(&::CRYPTO_memcmp) CRYPTO_memcmp;
    decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free;
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new;
    decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex;
    decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex;
    decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate;
    decltype(&::EVP_Digest) EVP_Digest;
    decltype(&::EVP_DigestVerify) EVP_DigestVerify;
    decltype(&::EVP_DigestVerifyInit) EVP_DigestVerifyInit;
    decltype(&::EVP_EncodeBlock) EVP_EncodeBlock;
    decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex;
    decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex;
    decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
    decltype(&::EVP_PBE_scrypt) EVP_PBE_scrypt;
    decltype(&::EVP_PKEY_CTX_free) EVP_PKEY_CTX_free;
    decltype(&::EVP_PKEY_CTX_new_from_name) EVP_PKEY_CTX_new_from_name;
    decltype(&::EVP_PKEY_free) EVP_PKEY_free;
    decltype(&::EVP_PKEY_fromdata) EVP_PKEY_fromdata;
    decltype(&::EVP_PKEY_fromdata_init) EVP_PKEY_fromdata_init;
    decltype(&::EVP_PKEY_get_base_id) EVP_PKEY_get_base_id;
    decltype(&::EVP_PKEY_get_bits) EVP_PKEY_get_bits;
    decltype(&::EVP_PKEY_get_utf8_string_param) EVP_PKEY_get_utf8_string_param;
    decltype(&::EVP_aes_256_gcm) EVP_aes_256_gcm;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::HMAC) HMAC;
    decltype(&::OPENSSL_cleanse) OPENSSL_cleanse;
    decltype(&::d2i_PUBKEY) d2i_PUBKEY;
    decltype(&::OSSL_PARAM_BLD_free) OSSL_PARAM_BLD_free;
    decltype(&::OSSL_PARAM_BLD_new) OSSL_PARAM_BLD_new;
    decltype(&::OSSL_PARAM_BLD_push_BN) OSSL_PARAM_BLD_push_BN;
    decltype(&::OSSL_PARAM_BLD_to_param) OSSL_PARAM_BLD_to_param;
    decltype(&::OSSL_PARAM_free) OSSL_PARAM_free;
    decltype(&::SHA256) SHA256;
};

// Loads the library on the first call. Throws LibcryptoUnavailable naming what is missing.
const Libcrypto& libcrypto();

}  // namespace platform::runtime
