#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace daxl {

struct TypeCode {
  std::string_view asset_type;
  std::string_view code;
};

inline constexpr std::array<TypeCode, 6> TYPECODE = {{
    {"dataset", "DATA"},
    {"model", "MODEL"},
    {"agent", "AGENT"},
    {"document", "DOC"},
    {"pipeline", "PIPE"},
    {"benchmark", "BENCH"},
}};

// SHA-256 of the bytes as 64 lower-case hexadecimal characters.
std::string sha256(std::string_view data);

inline constexpr std::size_t SHA256_HEX_DIGITS = 64;

// Whether the text is a SHA-256 in hexadecimal: 64 digits, of either case.
bool is_sha256_hex(std::string_view text);

// SHA-256 over data given in pieces, for inputs too large to hold at once.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view data);
  // The hexadecimal digest of everything given so far. Call once.
  std::string finish();

 private:
  struct State;  // the hash library's context, kept out of this header
  std::unique_ptr<State> state_;
};

// "DAXL-" + code + "-" + the first 12 hexadecimal digits of the SHA-256 of
// "type LF id LF digest" (type and digest lower-cased), or no value when the
// asset type is not in TYPECODE. Throws ValueFailure when the asset id holds
// an unpaired surrogate and so cannot be hashed as UTF-8.
std::optional<std::string> derive_daxl_id(std::string_view asset_type, std::string_view asset_id,
                                          std::string_view asset_sha256);

}  // namespace daxl
