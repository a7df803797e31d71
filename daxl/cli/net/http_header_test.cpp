#include "daxl/cli/net/http_header.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace daxl::cli {
namespace {

struct HeaderCase {
  std::string bytes;  // as libcurl hands them over
  std::optional<HeaderFault> fault;
  bool complete;
  std::string reason;
};

void expect_read(const HeaderCase& expected) {
  ResponseHeader header;
  EXPECT_EQ(header.take_lines(expected.bytes), expected.fault) << expected.bytes;
  if (expected.fault) return;  // nothing more is taken after a fault
  EXPECT_EQ(header.complete(), expected.complete) << expected.bytes;
  EXPECT_EQ(header.reason(), expected.reason) << expected.bytes;
}

TEST(ResponseHeader, ReadsTheReasonPhraseOfTheLastStatusLine) {
  const HeaderCase cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", std::nullopt, true, "OK"},
      {"HTTP/1.1 404 Not Found\r\n\r\n", std::nullopt, true, "Not Found"},
      {"HTTP/1.1 404 Not Found\n\n", std::nullopt, true, "Not Found"},
      // As sent: inner and trailing blanks and control characters kept, only
      // the line end taken off.
      {"HTTP/1.1 500 Internal  Oops \r\n\r\n", std::nullopt, true, "Internal  Oops "},
      {"HTTP/1.1 403 No\x1b[2J \xc3\xa4\r\r\n\r\n", std::nullopt, true, "No\x1b[2J \xc3\xa4"},
      // Read as strict UTF-8: each byte of an encoded surrogate, of an
      // overlong form or of no character at all is U+FFFD.
      {"HTTP/1.1 500 a\xed\xa0\x80"
       "b\r\n\r\n",
       std::nullopt, true,
       "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
       "b"},
      {"HTTP/1.1 500 \xc0\xaf \xff\xf0\x9f\x98\x80\r\n\r\n", std::nullopt, true,
       "\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xf0\x9f\x98\x80"},
      {"HTTP/1.1 404\r\n\r\n", std::nullopt, true, ""},
      {"HTTP/1.1 404 \r\n\r\n", std::nullopt, true, ""},
      {"HTTP/1.1 \r\n\r\n", std::nullopt, true, ""},
      {"HTTP/1.1\r\n\r\n", std::nullopt, true, ""},
      {"", std::nullopt, false, ""},
      // A header line is no status line, even one that looks like it.
      {"HTTP/1.1 200 OK\r\nX-Status: HTTP/1.1 404 Gone\r\n\r\n", std::nullopt, true, "OK"},
      // An interim response, then the final one.
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", std::nullopt, true, "OK"},
  };
  for (const HeaderCase& header : cases) expect_read(header);
}

TEST(ResponseHeader, IsCompleteOnlyAfterTheLastResponsesBlankLine) {
  const HeaderCase cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Le", std::nullopt, false, "OK"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", std::nullopt, false, "OK"},
      {"HTTP/1.1 200 OK", std::nullopt, false, "OK"},
      // The blank line of an interim response does not end the final header.
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", std::nullopt, false, "OK"},
      // Trailer lines after the blank line leave it complete.
      {"HTTP/1.1 200 OK\r\n\r\nX-Checksum: 1\r\n", std::nullopt, true, "OK"},
  };
  for (const HeaderCase& header : cases) expect_read(header);
}

TEST(ResponseHeader, ContentLengthValuesMustAgree) {
  const std::string start = "HTTP/1.1 200 OK\r\n";
  const std::pair<std::string, bool> lines[] = {
      {"Content-Length: 5\r\nContent-Length: 7\r\n", false},
      {"Content-Length: 7\r\nContent-Length: 5\r\n", false},
      {"Content-Length: 5, 7\r\n", false},
      {"Content-Length: 5,7, 5\r\n", false},
      {"Content-Length: 5, x\r\n", false},
      {"Content-Length: 5\r\nContent-Length: -5\r\n", false},
      {"Content-Length: 5\r\nContent-Length: 5, 6\r\n", false},
      {"Content-Length: 5\r\n", true},
      {"Content-Length: 5, 5\r\n", true},
      {"Content-Length: 5\r\ncontent-length: 5\r\n", true},
      {"Content-Length: 05\r\nCONTENT-LENGTH:5\t\r\n", true},
      {"Content-Length: 0\r\nContent-Length: 000\r\n", true},
      {"Content-Length: 5 , ,5\r\n", true},
      {"Content-Length:\r\nContent-Length: 5\r\n", true},
      // Other header names that merely contain it.
      {"Content-Length: 5\r\nX-Content-Length: 7\r\nContent-Length-X: 7\r\n", true},
  };
  for (const auto& [header, agree] : lines) {
    expect_read(
        {start + header + "\r\n", agree ? std::nullopt : std::optional(HeaderFault::conflicting_lengths), true, "OK"});
  }
  // Only the final response's header counts: neither an interim response's
  // length nor a trailer's says anything about the body.
  expect_read({"HTTP/1.1 100 Continue\r\nContent-Length: 7\r\n\r\n" + start + "Content-Length: 5\r\n\r\n", std::nullopt,
               true, "OK"});
  expect_read({start + "Content-Length: 5\r\n\r\nContent-Length: 7\r\n", std::nullopt, true, "OK"});
}

// A header of `size` bytes in all: a status line, filler and the blank line.
std::string header_of(std::size_t size, const std::string& status_line = "HTTP/1.1 200 OK\r\n") {
  const std::size_t bare = status_line.size() + std::string("X: \r\n\r\n").size();
  return status_line + "X: " + std::string(size - bare, 'x') + "\r\n\r\n";
}

TEST(ResponseHeader, IsCappedOverEveryResponseToTheRequest) {
  static_assert(MAX_HEADER_BYTES == 64 * 1024);
  const std::string interim = header_of(MAX_HEADER_BYTES / 2, "HTTP/1.1 100 Continue\r\n");
  const HeaderCase cases[] = {
      {header_of(MAX_HEADER_BYTES), std::nullopt, true, "OK"},
      {header_of(MAX_HEADER_BYTES + 1), HeaderFault::too_large, false, ""},
      {"HTTP/1.1 200 OK\r\nX: " + std::string(MAX_HEADER_BYTES, 'x'), HeaderFault::too_large, false, ""},
      {interim + header_of(MAX_HEADER_BYTES / 2), std::nullopt, true, "OK"},
      {interim + header_of(MAX_HEADER_BYTES / 2 + 1), HeaderFault::too_large, false, ""},
      // Trailers count too.
      {header_of(MAX_HEADER_BYTES - 3) + "X\r\n", std::nullopt, true, "OK"},
      {header_of(MAX_HEADER_BYTES - 3) + "XY\r\n", HeaderFault::too_large, false, ""},
  };
  for (const HeaderCase& header : cases) expect_read(header);
}

TEST(ResponseHeader, FirstFaultEndsTheReading) {
  // A conflict found before the cap is reached is the fault, and the other
  // way round.
  ResponseHeader conflict;
  EXPECT_EQ(conflict.take_lines("HTTP/1.1 200 OK\r\nContent-Length: 1, 2\r\n" + header_of(MAX_HEADER_BYTES)),
            HeaderFault::conflicting_lengths);
  ResponseHeader large;
  EXPECT_EQ(large.take_lines(header_of(MAX_HEADER_BYTES + 1) + "Content-Length: 1, 2\r\n"), HeaderFault::too_large);
}

}  // namespace
}  // namespace daxl::cli
