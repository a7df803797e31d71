#pragma once

#include <string>
#include <string_view>

namespace daxl::cli {

// The self-test's sample record: every required field and a correct
// identifier (of a "document" "test" with 64 zeros as digest), but no public
// key and a signature that is not Base64 of 64 bytes, so that a sound verifier
// rejects it.
std::string self_test_record();

inline constexpr std::string_view SELF_TEST_TYPE = "document";
inline constexpr std::string_view SELF_TEST_ID = "test";
inline constexpr std::string_view SELF_TEST_DIGEST = "0000000000000000000000000000000000000000000000000000000000000000";

}  // namespace daxl::cli
