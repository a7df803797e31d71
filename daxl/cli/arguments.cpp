#include "daxl/cli/arguments.hpp"

#include "daxl/core/failure.hpp"

namespace daxl::cli {

const std::string& Arguments::value(std::string_view name) const {
  const auto found = values.find(name);
  if (found == values.end()) throw MissingKeyFailure("missing argument: " + own(name));
  return found->second;
}

std::optional<std::string> Arguments::optional_value(std::string_view name) const {
  const auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

bool Arguments::flag(std::string_view name) const { return flags.contains(name); }

}  // namespace daxl::cli
