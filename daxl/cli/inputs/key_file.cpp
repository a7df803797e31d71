#include "daxl/cli/inputs/key_file.hpp"

#include "daxl/core/base64.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/signature.hpp"
#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

constexpr std::string_view PEM_BEGIN = "-----BEGIN ";
constexpr std::string_view PEM_END = "-----END ";
constexpr std::string_view PEM_DASHES = "-----";
constexpr std::string_view PUBLIC_KEY_LABEL = "PUBLIC KEY";
// Any label naming a private key: PKCS #8, encrypted, OpenSSH's, the legacy ones.
constexpr std::string_view PRIVATE_KEY_WORDS = "PRIVATE KEY";

// The label of a PEM boundary line ("-----BEGIN PUBLIC KEY-----"), if it is one.
std::optional<std::string_view> pem_label(std::string_view line, std::string_view boundary) {
  if (!line.starts_with(boundary) || !line.ends_with(PEM_DASHES) || line.size() < boundary.size() + PEM_DASHES.size())
    return std::nullopt;
  return line.substr(boundary.size(), line.size() - boundary.size() - PEM_DASHES.size());
}

class KeyFileReader {
 public:
  explicit KeyFileReader(const Message& name) : name_(name) {}

  void read_line(std::string_view raw, std::size_t number) {
    const std::string_view line = trim(raw);
    if (pem_body_) {
      read_pem_line(line, number);
      return;
    }
    if (line.empty() || line.starts_with('#')) return;
    if (const auto label = pem_label(line, PEM_BEGIN)) {
      if (label->find(PRIVATE_KEY_WORDS) != std::string_view::npos)
        fail(number,
             "holds a private key, which must never be shared; give its public key instead "
             "(openssl pkey -in FILE -pubout)");
      if (*label != PUBLIC_KEY_LABEL) fail(number, "begins a PEM block that is not a PUBLIC KEY");
      pem_body_ = std::string();
      pem_start_ = number;
      return;
    }
    const auto key = decode_public_key(line);
    if (!key) fail(number, "is neither the Base64 of a 32-byte public key nor a PEM PUBLIC KEY block");
    keys_.push_back(*key);
  }

  std::vector<std::string> finish() {
    if (pem_body_) fail(pem_start_, "begins a PEM block that does not end");
    if (keys_.empty()) throw ValueFailure("key file " + name_ + " holds no key");
    return std::move(keys_);
  }

 private:
  void read_pem_line(std::string_view line, std::size_t number) {
    if (const auto label = pem_label(line, PEM_END)) {
      if (*label != PUBLIC_KEY_LABEL) fail(number, "ends a PEM block with another label than PUBLIC KEY");
      const auto der = decode_base64(*pem_body_);
      const auto key = der ? ed25519_key_of_der(*der) : std::nullopt;
      if (!key) fail(pem_start_, "begins a PEM PUBLIC KEY block that holds no Ed25519 public key");
      keys_.push_back(*key);
      pem_body_.reset();
      return;
    }
    *pem_body_ += line;
  }

  [[noreturn]] void fail(std::size_t number, std::string_view problem) const {
    throw ValueFailure("key file " + name_ + " line " + own(std::to_string(number)) + " " + own(problem));
  }

  const Message& name_;
  std::vector<std::string> keys_;
  std::optional<std::string> pem_body_;  // the Base64 of an open PEM block
  std::size_t pem_start_ = 0;
};

}  // namespace

std::optional<std::string> decode_public_key(std::string_view text) {
  auto key = decode_base64(text);
  if (!key || key->size() != PUBLIC_KEY_SIZE) return std::nullopt;
  return key;
}

std::vector<std::string> keys_of_key_file(std::string_view text, const Message& name) {
  if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
  check_utf8(text, "key file " + name);
  KeyFileReader reader(name);
  std::size_t number = 0;
  for (const std::string_view line : split_lines(text)) reader.read_line(line, ++number);
  return reader.finish();
}

}  // namespace daxl::cli
