#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace daxl::cli {

// The header lines of all responses to one request are capped, whatever
// limit the libcurl in use has (some have none), so that a hostile server
// cannot exhaust memory.
inline constexpr std::size_t MAX_HEADER_BYTES = 64 * 1024;

// Why a response header is refused; either ends the transfer.
enum class HeaderFault {
  too_large,            // over MAX_HEADER_BYTES, counted over every response to the request
  conflicting_lengths,  // Content-Length values that differ, so the body's end is in doubt
};

// The header of the responses to one request, read line by line as libcurl
// hands it over: the status line and header lines of any interim response
// (100 Continue) and of the final one, each followed by its blank line, then
// the final response's trailer lines, if any. Only what the client needs is
// kept: the reason phrase, whether the final header ended, and the one
// Content-Length value seen so far.
class ResponseHeader {
 public:
  // Takes one line, its line end included. Returns the fault found, or
  // nothing. A line that begins with "HTTP/" starts a new response, whose
  // Content-Length is checked afresh; after a fault nothing more should be
  // taken.
  std::optional<HeaderFault> take_line(std::string_view line);

  // Takes `bytes` line by line as take_line does (each line up to and
  // including its "\n", a last one without it as it is), stopping at the
  // first fault, which it returns.
  std::optional<HeaderFault> take_lines(std::string_view bytes);

  // Whether the blank line that ends the last response's header came: a
  // connection closed inside the header would otherwise pass for a complete
  // response.
  bool complete() const { return complete_; }

  // Whether any of the header came.
  bool started() const { return bytes_ > 0; }

  // The last status line's reason phrase ("Not Found" in "HTTP/1.1 404 Not
  // Found"), as the server sent it but for each byte that is not UTF-8, which
  // is U+FFFD; empty when it has none.
  std::string reason() const;

 private:
  std::size_t bytes_ = 0;  // of every line taken
  bool complete_ = false;
  std::string status_line_;
  // The Content-Length value of the last response's header, once one came.
  std::optional<std::string> content_length_;
};

}  // namespace daxl::cli
