/*
 * Turns each request's outcome into the lines a batch writes, and keeps the run's totals.
 * verdict_result and failure_result pick one of three forms from ReportOptions: quiet lines on
 * standard error, one JSON object per line, or a text line on standard output. numbered_result
 * prefixes a text line with its list line when results are written as they end. BatchCounts::add
 * tallies each result as it is written. batch_summary and batch_progress_text turn those counts
 * into the closing lines and the progress line, and result_bytes estimates a result's memory for
 * the batch's bound.
 */
#include "daxl/cli/batch/results.hpp"

#include <map>
#include <vector>

#include "daxl/cli/report/json_report.hpp"
#include "daxl/cli/report/report.hpp"
#include "daxl/cli/terminal/progress_text.hpp"
#include "daxl/core/quantity_text.hpp"
#include "daxl/core/text.hpp"
#include "daxl/core/trust.hpp"

namespace daxl::cli {
namespace {

// Two spaces between a text line's fields. numbered_result uses it too, so a numbered line reads
// "N  STATUS  REQUEST ...".
constexpr std::string_view FIELD_SEPARATOR = "  ";

// FAILED is returned after the switch, so any value other than the first two reads as FAILED.
std::string_view status_name(RequestStatus status) {
  switch (status) {
    case RequestStatus::Valid:
      return "VALID";
    case RequestStatus::Invalid:
      return "INVALID";
    case RequestStatus::Failed:
      break;
  }
  return "FAILED";
}

// The detail and its separator are added only when the detail is not empty, so a line never ends
// in a bare separator.
Message text_line(RequestStatus status, const std::string& request, const Message& detail) {
  Message line = own(status_name(status)) + own(FIELD_SEPARATOR) + quote(request);
  if (!detail.empty()) line += own(FIELD_SEPARATOR) + detail;
  return line;
}

// A JSON line: the members given, and the request's own.
Lines json_line(std::map<std::string, ReportValue> members, std::size_t line, const std::string& request,
                RequestStatus status) {
  // Set after the given members, so these three replace any report member of the same name.
  members["line"] = ReportValue::number(line);
  members["request"] = ReportValue::of(request);
  members["status"] = ReportValue::of(std::string(status_name(status)));
  return {own(write_json_line(ReportValue::object(std::move(members))))};
}

// "signature FAIL, asset FAIL": the checks that failed, in the report's order.
Message failed_checks(const Verification& result) {
  std::vector<std::string> failed;
  for (const NamedCheck& check : result.checks)
    if (check.result == false) failed.push_back(std::string(check.name) + " FAIL");
  return own(join(failed, ", "));
}

// What -q writes for a request that is not VALID.
Message quiet_line(std::size_t line, const std::string& request, const Message& what) {
  return "daxl: line " + own(std::to_string(line)) + ": " + quote(request) + ": " + what;
}

}  // namespace

RequestResult verdict_result(std::size_t line, const std::string& request, const CheckedRecord& verified,
                             const ReportOptions& form) {
  const Verification& result = verified.result;
  const RequestStatus status = result.ok ? RequestStatus::Valid : RequestStatus::Invalid;
  // unpinned comes from valid_without_signer; out and err start empty and are filled by the form
  // chosen below.
  RequestResult out{status, valid_without_signer(result), {}, {}};
  // Quiet comes before JSON and verbose: a VALID request then writes nothing at all.
  if (form.quiet) {
    // The status cannot say which of many requests are INVALID: each says so
    // in one line, as a failed one does.
    if (!result.ok) out.err.push_back(quiet_line(line, request, "INVALID: " + failed_checks(result)));
    return out;
  }
  if (form.as_json) {
    // Only JSON, verbosity and where the record was fetched from are passed on; every other option
    // keeps its default.
    const ReportOptions options{.as_json = true, .verbose = form.verbose, .fetched_from = verified.fetched_from};
    std::map<std::string, ReportValue> members = json_report_value(result, options).members;
    if (const auto& decision = result.trust_decision; decision && decision->refusal)
      members["trust_refusal"] = ReportValue::of(std::string(trust_refusal_name(*decision->refusal)));
    out.out = json_line(std::move(members), line, request, status);
    return out;
  }
  // For VALID, the detail is the record's daxl-id field, quoted, or an empty quote when the field
  // is absent. For INVALID, it is the failed checks.
  const auto record_id = present(result.fields, "daxl-id");
  out.out.push_back(text_line(status, request, result.ok ? quote(record_id.value_or("")) : failed_checks(result)));
  if (form.verbose) {
    const Lines reasons = reason_lines(result);
    out.out.insert(out.out.end(), reasons.begin(), reasons.end());
  }
  return out;
}

RequestResult failure_result(std::size_t line, const std::string& request, const RequestFailure& failure,
                             const ReportOptions& form) {
  // A FAILED request is never counted as unpinned.
  RequestResult out{RequestStatus::Failed, false, {}, {}};
  if (form.quiet) {
    out.err.push_back(quiet_line(line, request, failure.error));
  } else if (form.as_json) {
    // transient is judged from the kind and the HTTP status, with 0 passed when no server status
    // came.
    std::map<std::string, ReportValue> members = {
        {"attempts", ReportValue::number(static_cast<std::uint64_t>(failure.attempts))},
        {"error", ReportValue::of(failure.error.text())},
        {"error_kind", ReportValue::of(std::string(name(failure.kind)))},
        {"transient", ReportValue::of(is_transient(failure.kind, failure.http_status.value_or(0)))},
    };
    if (failure.http_status)
      members["http_status"] = ReportValue::number(static_cast<std::uint64_t>(*failure.http_status));
    if (failure.retry_after)
      members["retry_after"] = ReportValue::number(static_cast<std::uint64_t>(failure.retry_after->count()));
    out.out = json_line(std::move(members), line, request, RequestStatus::Failed);
  } else {
    out.out.push_back(text_line(RequestStatus::Failed, request, failure.error));
  }
  return out;
}

RequestResult numbered_result(RequestResult result, std::size_t line, const ReportOptions& form) {
  // Only the first text line gets the number; verbose reason lines below it are left unnumbered. A
  // result with no output lines is returned as it is.
  if (!form.as_json && !form.quiet && !result.out.empty())
    result.out.front() = own(std::to_string(line)) + own(FIELD_SEPARATOR) + result.out.front();
  return result;
}

std::size_t result_bytes(const RequestResult& result) {
  // An estimate: the struct itself, plus each segment's struct and its text's capacity, which is
  // what the allocation holds rather than the text's size.
  std::size_t bytes = sizeof result;
  for (const Lines* lines : {&result.out, &result.err})
    for (const Message& line : *lines)
      for (const Message::Segment& segment : line.segments()) bytes += sizeof segment + segment.text.capacity();
  return bytes;
}

void BatchCounts::add(const RequestResult& result) {
  switch (result.status) {
    case RequestStatus::Valid:
      ++valid;
      break;
    case RequestStatus::Invalid:
      ++invalid;
      break;
    case RequestStatus::Failed:
      ++failed;
      break;
  }
  if (result.unpinned) ++unpinned;
}

Lines batch_summary(const BatchCounts& counts) {
  const auto count = [](std::size_t n) { return own(std::to_string(n)); };
  // The singular is used only for exactly one request, as in "daxl: 1 request: 1 VALID, 0 INVALID,
  // 0 FAILED".
  Lines lines = {"daxl: " + count(counts.total()) + own(counts.total() == 1 ? " request: " : " requests: ") +
                 count(counts.valid) + " VALID, " + count(counts.invalid) + " INVALID, " + count(counts.failed) +
                 " FAILED"};
  if (counts.unpinned > 0)
    lines.push_back("daxl: note: " + count(counts.unpinned) +
                    own(counts.unpinned == 1 ? " record is" : " records are") +
                    " VALID without a pinned key: VALID says a record is intact, not who signed it; pin the "
                    "publisher's key with --key");
  return lines;
}

Lines failing_hosts_summary(const FailingHosts& hosts) {
  // No heading is written when no host is among the most failing.
  if (hosts.most.empty()) return {};
  Lines lines = {own("daxl: failures by host, the most first:")};
  for (const HostSummary& host : hosts.most) {
    Message kinds;
    // Kinds with no failures are left out. The rest follow FailureKind's order, joined by ", ", as
    // in "3 <kind>, 1 <kind>".
    for (std::size_t kind = 0; kind < FAILURE_KINDS; ++kind) {
      if (host.failures[kind] == 0) continue;
      kinds += own((kinds.empty() ? "" : ", ") + std::to_string(host.failures[kind]) + " " +
                   std::string(name(static_cast<FailureKind>(kind))));
    }
    // Rounded to the nearest whole second before it is shown.
    const auto waited = std::chrono::round<std::chrono::seconds>(host.waited);
    lines.push_back("daxl:   " + quote(host.host) + ": " + kinds + own("; waited for it: " + seconds_text(waited)));
  }
  if (hosts.others > 0)
    lines.push_back(own("daxl:   and " + std::to_string(hosts.others) +
                        (hosts.others == 1 ? " other host" : " other hosts") + " with failures"));
  return lines;
}

std::string batch_progress_text(const BatchCounts& done, std::size_t read, std::optional<std::size_t> waiting_line,
                                std::size_t max_width) {
  // Each part after the first carries its own leading punctuation, so any leading run of the parts
  // reads as whole text once fitted.
  std::vector<std::string> parts = {
      "verified " + std::to_string(done.total()) + " of " + std::to_string(read) + " read",
      ": " + std::to_string(done.valid) + " VALID, " + std::to_string(done.invalid) + " INVALID, " +
          std::to_string(done.failed) + " FAILED"};
  if (waiting_line) parts.push_back("; waiting for line " + std::to_string(*waiting_line));
  return fitted_parts(parts, max_width);
}

}  // namespace daxl::cli
