#pragma once

#include <curl/curl.h>

#include "daxl/cli/net/failure_kind.hpp"

namespace daxl::cli {

// The kind of failure that libcurl's `code` for a transfer means. A time-out
// is FailureKind::timeout whatever its phase: whether it came before the
// response header (see counts_toward_down) is the caller's to tell. What the
// caller knows better it names itself: a deadline it kept, a header it
// refused. A code outside the table is FailureKind::request, never retried.
FailureKind failure_kind_of(CURLcode code);

}  // namespace daxl::cli
