#include "daxl/cli/pinned_key.hpp"

#include <unistd.h>

#include "daxl/core/base64.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/file.hpp"
#include "daxl/core/signature.hpp"
#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

// A key file holds one line of 44 characters; the bound keeps a device or a
// mistaken path from being read without end.
constexpr std::size_t MAX_KEY_FILE_BYTES = 64 * 1024;

std::optional<std::string> as_key(std::string_view text) {
  auto key = decode_base64(text);
  if (!key || key->size() != PUBLIC_KEY_SIZE) return std::nullopt;
  return key;
}

// The first line, trimmed, that is neither blank nor a comment ("#").
std::string_view first_key_line(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = trim(text.substr(0, end));
    if (!line.empty() && !line.starts_with('#')) return line;
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return {};
}

}  // namespace

std::string resolve_pinned_key(const std::string& value) {
  if (auto key = as_key(value)) return *key;
  if (::access(value.c_str(), F_OK) != 0)
    throw ValueFailure("--key: '" + quote(value) + "' is neither the Base64 of a 32-byte public key nor a key file");
  return key_in_file(read_file(value, {MAX_KEY_FILE_BYTES, "a key file"}), value);
}

std::string key_in_file(std::string_view text, std::string_view path) {
  check_utf8(text, "key file '" + quote(path) + "'");
  if (auto key = as_key(first_key_line(text))) return *key;
  throw ValueFailure("--key: the first line of '" + quote(path) +
                     "' that is not blank or a comment is not the Base64 of a 32-byte public key");
}

}  // namespace daxl::cli
