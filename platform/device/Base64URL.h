#pragma once
// Base64url without padding, as WebAuthn writes its challenges and ids.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::device {

std::string base64URLEncode(const std::vector<unsigned char>& bytes);
// None when `text` holds a character outside the alphabet, padding, or an impossible length.
std::optional<std::vector<unsigned char>> base64URLDecode(std::string_view text);

}  // namespace platform::device
