#pragma once

// The exit statuses, the verdict that scripts read.
namespace daxl::cli {

// The record is valid; inspect or id printed its output; the self-test
// passed; help or the version was shown.
inline constexpr int STATUS_VALID = 0;
// The record is invalid (a check failed); the self-test failed.
inline constexpr int STATUS_INVALID = 1;
// A usage error, an unsupported asset type for id, or any failure.
inline constexpr int STATUS_FAILURE = 2;

// The status of a verdict or a self-test.
inline constexpr int verdict_status(bool valid) { return valid ? STATUS_VALID : STATUS_INVALID; }

}  // namespace daxl::cli
