#include "daxl/cli/net/http_header.hpp"

#include <algorithm>

#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

constexpr std::string_view CONTENT_LENGTH = "content-length:";

// REQUIRES: `lower_prefix` is in lower case. Header names are ASCII; any
// other byte is left as it is, so it never matches.
bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) {
  return to_lower_ascii(text.substr(0, lower_prefix.size())) == lower_prefix;
}

// Takes the values of a Content-Length header line ("5", or a list such as
// "5, 5") into the response's one value; false when they differ from each
// other or from an earlier Content-Length of the same response, for then
// the body's end is in doubt (libcurl would take the last number it read).
bool take_content_length(std::string_view line, std::optional<std::string>& content_length) {
  constexpr std::string_view BLANKS = " \t\r\n";
  std::string_view values = line.substr(CONTENT_LENGTH.size());
  while (!values.empty()) {
    const std::size_t comma = std::min(values.find(','), values.size());
    std::string_view value = values.substr(0, comma);
    values.remove_prefix(std::min(comma + 1, values.size()));
    value.remove_prefix(std::min(value.find_first_not_of(BLANKS), value.size()));
    value = value.substr(0, value.find_last_not_of(BLANKS) + 1);
    // Leading zeros do not change a number: "05" and "5" agree.
    while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
    if (value.empty()) continue;  // an empty list element
    if (!content_length) {
      content_length = std::string(value);
    } else if (*content_length != value) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<HeaderFault> ResponseHeader::take_line(std::string_view line) {
  if (line.size() > MAX_HEADER_BYTES - bytes_) return HeaderFault::too_large;
  bytes_ += line.size();
  if (line.starts_with("HTTP/")) {  // a new response: what an interim one said no longer counts
    status_line_ = line;
    complete_ = false;
    content_length_.reset();
  } else if (line == "\r\n" || line == "\n") {
    complete_ = true;
  } else if (!complete_ && starts_with_ignoring_case(line, CONTENT_LENGTH)) {
    if (!take_content_length(line, content_length_)) return HeaderFault::conflicting_lengths;
  }
  return std::nullopt;
}

std::optional<HeaderFault> ResponseHeader::take_lines(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = std::min(bytes.find('\n'), bytes.size() - 1) + 1;
    if (const auto fault = take_line(bytes.substr(0, end))) return fault;
    bytes.remove_prefix(end);
  }
  return std::nullopt;
}

// libcurl gives the status code but not the reason phrase, so it is taken
// from the last status line seen. It is read as strict UTF-8, so that no
// encoded surrogate of a server's reaches a JSON line.
std::string ResponseHeader::reason() const {
  std::string_view status_line = status_line_;
  while (!status_line.empty() && (status_line.back() == '\n' || status_line.back() == '\r')) {
    status_line.remove_suffix(1);
  }
  const auto code = status_line.find(' ');
  const auto reason = code == std::string_view::npos ? code : status_line.find(' ', code + 1);
  return replace_invalid_utf8(reason == std::string_view::npos ? "" : status_line.substr(reason + 1));
}

}  // namespace daxl::cli
