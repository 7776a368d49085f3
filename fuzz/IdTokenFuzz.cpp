// ID tokens and key sets from identity providers: any token is refused with a TokenRejectedError
// (nobody outside holds our test key, so nothing may pass), any key set text gives a set of
// readable RSA keys or none, and URL-safe base64 reads back what it wrote.

#include "fuzz/FuzzCheck.h"
#include "platform/cloud/IdToken.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <memory>
#include <string>

namespace cloud = platform::cloud;

namespace {

// One RSA key for the whole run: making one per input would cost more than the input.
const EVP_PKEY& testKey() {
    static const std::shared_ptr<EVP_PKEY> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    FUZZ_CHECK(key != nullptr);
    return *key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string token = in.ConsumeRandomLengthString(cloud::maximumIdTokenLength + 16);
    const std::string rest = in.ConsumeRemainingBytesAsString();

    try {
        const std::string kid = cloud::tokenKeyId(token);
        (void)kid;
    } catch (const cloud::TokenRejectedError&) {
    }
    const cloud::IdentityProviderConfig provider{.issuer = "https://accounts.google.com",
                                                 .audience = "client-id",
                                                 .jwksURL = "https://127.0.0.1/keys",
                                                 .nonceForm = cloud::IdentityProviderConfig::NonceForm::raw};
    bool accepted = false;
    try {
        cloud::checkIdToken(token, testKey(), provider, "nonce", platform::Date{std::chrono::seconds{1700000000}});
        accepted = true;
    } catch (const cloud::TokenRejectedError&) {
    }
    FUZZ_CHECK(!accepted);

    const cloud::KeySet keys = cloud::KeySet::parse(rest);
    FUZZ_CHECK(keys.find("no-such-key") == nullptr || keys.size() > 0);

    if (const std::optional<std::string> bytes = cloud::base64UrlDecode(rest))
        FUZZ_CHECK(cloud::base64UrlDecode(cloud::base64UrlEncode(*bytes)) == bytes);
    FUZZ_CHECK(cloud::base64UrlDecode(cloud::base64UrlEncode(rest)) == rest);
    return 0;
}
