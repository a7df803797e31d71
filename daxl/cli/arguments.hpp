#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace daxl::cli {

// The path that stands for standard input.
inline constexpr char STDIN_PATH[] = "-";

struct Arguments;

// A command's handler returns the process's exit status. It may fail with
// any of the three failure kinds; main reports them.
using Handler = int (*)(const Arguments&);

// One run's parsed command line: the chosen command and its own values under
// their names (record, asset, url, type, asset_id, sha256; json as a flag).
struct Arguments {
  std::string command;
  Handler handler = nullptr;
  std::map<std::string, std::string, std::less<>> values;
  std::set<std::string, std::less<>> flags;

  // The value given under `name`. Throws MissingKeyFailure when absent.
  const std::string& value(std::string_view name) const;
  // The value given under `name`, if any.
  std::optional<std::string> optional_value(std::string_view name) const;
  bool flag(std::string_view name) const;
};

}  // namespace daxl::cli
