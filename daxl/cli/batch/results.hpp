#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "daxl/cli/batch/check.hpp"
#include "daxl/cli/net/failure_kind.hpp"
#include "daxl/cli/net/host_schedule.hpp"
#include "daxl/cli/report/report.hpp"
#include "daxl/cli/terminal/output.hpp"

// How a batch shows each request's outcome, the whole run's counts and its
// progress.
namespace daxl::cli {

enum class RequestStatus { Valid, Invalid, Failed };

// What one request came to, as the batch writes it.
struct RequestResult {
  RequestStatus status = RequestStatus::Failed;
  bool unpinned = false;  // VALID without a pinned key
  Lines out;              // on standard output
  Lines err;              // on standard error: a FAILED request's line when quiet
};

// A request's verdict: in text "VALID  REQUEST  DAXL-ID" or "INVALID  REQUEST
// check FAIL, ...", with -v its reasons indented below; in JSON one compact
// line with "line", "request", "status", every member of verify's JSON report
// and, when a trust file refused the key, "trust_refusal" with the refusal's
// name; when quiet, "daxl: line N: REQUEST: INVALID: check FAIL, ..." on
// standard error for an INVALID one. `request` is the line as request_text
// gives it.
RequestResult verdict_result(std::size_t line, const std::string& request, const CheckedRecord& verified,
                             const ReportOptions& form);

// Why a request failed: its words, and what a program reads of it.
struct RequestFailure {
  Message error;
  FailureKind kind = FailureKind::request;
  std::optional<long> http_status = std::nullopt;                  // when a server answered with one
  std::optional<std::chrono::seconds> retry_after = std::nullopt;  // when a server asked to wait
  int attempts = 1;
};

// A request that failed: "FAILED  REQUEST  ERROR", or in JSON "error",
// "error_kind" (the kind's name), "transient" (whether the kind is one that
// may pass when tried again), "attempts", "http_status" and "retry_after"
// (seconds) when there are, "line", "request" and "status"; when quiet,
// "daxl: line N: REQUEST: ERROR" on standard error.
RequestResult failure_result(std::size_t line, const std::string& request, const RequestFailure& failure,
                             const ReportOptions& form);

// The result with its text line numbered, "N  VALID  REQUEST  DAXL-ID", for
// results written as they end rather than in the list's order; JSON lines
// and quiet ones name their line already.
RequestResult numbered_result(RequestResult result, std::size_t line, const ReportOptions& form);

// The bytes the result holds: its lines' text.
std::size_t result_bytes(const RequestResult& result);

// How many requests came to each status.
struct BatchCounts {
  std::size_t valid = 0;
  std::size_t invalid = 0;
  std::size_t failed = 0;
  std::size_t unpinned = 0;  // VALID ones without a pinned key

  std::size_t total() const { return valid + invalid + failed; }
  void add(const RequestResult& result);
};

// The run's last words on standard error: "daxl: N requests: V VALID, I
// INVALID, F FAILED", then one note when VALID records had no pinned key.
Lines batch_summary(const BatchCounts& counts);

// The hosts whose failures the summary names, the most first.
inline constexpr std::size_t SUMMARY_HOSTS = 20;

// The summary's lines on the hosts that failed, after batch_summary: each
// with its failures by kind and the time requests waited for it, then how
// many other hosts failed. Nothing when none failed.
Lines failing_hosts_summary(const FailingHosts& hosts);

// The progress line's text, at most `max_width` columns: requests done of
// those read, then the counts so far and the line whose request the writing
// waits for, when they fit.
std::string batch_progress_text(const BatchCounts& done, std::size_t read, std::optional<std::size_t> waiting_line,
                                std::size_t max_width);

}  // namespace daxl::cli
