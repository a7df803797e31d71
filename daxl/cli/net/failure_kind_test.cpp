/*
 * Checks the name of every failure kind, which kinds and HTTP statuses count as transient, and
 * which failures count toward a host being down.
 */
#include "daxl/cli/net/failure_kind.hpp"

#include <gtest/gtest.h>

namespace daxl::cli {
namespace {

using enum FailureKind;

TEST(FailureKind, NamesAreTheWordsReportsPrint) {
  const std::pair<FailureKind, std::string_view> cases[] = {
      {resolve, "resolve"},
      {connect, "connect"},
      {tls, "tls"},
      {certificate, "certificate"},
      {timeout, "timeout"},
      {reset, "reset"},
      {http, "http"},
      {too_large, "too_large"},
      {redirect, "redirect"},
      {not_a_record, "not_a_record"},
      {host_down, "host_down"},
      {file, "file"},
      {request, "request"},
  };
  // Stops the build when FAILURE_KINDS, the count up to request, differs from the number of cases.
  // A kind added before request therefore needs a name case here.
  static_assert(std::size(cases) == FAILURE_KINDS);
  for (const auto& [kind, expected] : cases) EXPECT_EQ(name(kind), expected);
}

TEST(FailureKind, OnlyWhatMaySucceedLaterIsTransient) {
  struct Case {
    FailureKind kind;
    long status;
    bool transient;
  };
  // The statuses next to the transient ones, 501 and 505, and 0 for an http failure with no
  // status, all stay permanent. Only the six listed statuses are retried.
  const Case cases[] = {
      {resolve, 0, true},
      {connect, 0, true},
      {timeout, 0, true},
      {reset, 0, true},
      {http, 408, true},
      {http, 429, true},
      {http, 500, true},
      {http, 502, true},
      {http, 503, true},
      {http, 504, true},
      {http, 0, false},
      {http, 200, false},
      {http, 404, false},
      {http, 410, false},
      {http, 501, false},
      {http, 505, false},
      {tls, 0, false},
      {certificate, 0, false},
      {too_large, 0, false},
      {redirect, 0, false},
      {not_a_record, 0, false},
      {host_down, 0, false},
      {file, 0, false},
      {request, 0, false},
      // A status is read for an HTTP failure only.
      {certificate, 503, false},
      {too_large, 429, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_transient(c.kind, c.status), c.transient) << name(c.kind) << ' ' << c.status;
}

TEST(FailureKind, OnlyAFailureBeforeAnyAnswerCountsTowardDown) {
  struct Case {
    FailureKind kind;
    bool header_arrived;
    bool counts;
  };
  // Reset, tls and certificate never count, whether or not the header came. Only resolve, connect
  // and a timeout before the header can count.
  const Case cases[] = {
      {resolve, false, true},
      {connect, false, true},
      {timeout, false, true},
      // A stall or a drip after the header: the host is up.
      {timeout, true, false},
      {reset, false, false},
      {reset, true, false},
      {tls, false, false},
      {certificate, false, false},
      {http, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(counts_toward_down(c.kind, c.header_arrived), c.counts) << name(c.kind) << ' ' << c.header_arrived;
}

}  // namespace
}  // namespace daxl::cli
