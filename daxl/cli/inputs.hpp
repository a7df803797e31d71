#pragma once

#include <string>

#include "daxl/core/record.hpp"

namespace daxl::cli {

// The path that stands for standard input.
inline constexpr char STDIN_PATH[] = "-";

// Loads the record named on the command line; "-" reads it from standard
// input as line format. Fails as load_record does.
FieldMap load_record_argument(const std::string& path);

// SHA-256 of the asset named on the command line, hashed as a stream; "-"
// hashes standard input. Throws SystemFailure.
std::string hash_asset_argument(const std::string& path);

}  // namespace daxl::cli
