#pragma once

#include <optional>
#include <string_view>

#include "daxl/core/message.hpp"

namespace daxl {

// A check's result: true (pass), false (fail) or no value (not checked).
using Check = std::optional<bool>;

// One check of a record: its name as reports show it, its result and, unless
// it passed, a short sentence saying why it failed or was not checked,
// written where the result is decided. Values of the record that the reason
// quotes are pieces of outside text.
struct NamedCheck {
  std::string_view name;
  Check result;
  Message reason = {};
};

}  // namespace daxl
