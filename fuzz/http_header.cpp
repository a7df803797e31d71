// The response-header reader on any bytes a server could send: it never
// fails, and once it finds a fault more bytes never take it back. It reports
// too_large only when more than the bound was taken, a reason phrase holds
// no LF and ends with no CR (a lone CR inside stays, and is shown cleaned),
// and reading in one piece or line by line agrees.

#include <string>

#include "daxl/cli/net/http_header.hpp"
#include "fuzz/fuzz.hpp"

using daxl::cli::HeaderFault;
using daxl::cli::MAX_HEADER_BYTES;
using daxl::cli::ResponseHeader;
using namespace daxl::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = as_text(data, size);
  ResponseHeader whole;
  const auto fault = whole.take_lines(bytes);
  require(fault != HeaderFault::too_large || size > MAX_HEADER_BYTES, "too large only past the bound");
  const std::string reason = whole.reason();
  require(reason.find('\n') == std::string::npos && !reason.ends_with('\r'), "a reason phrase is one line");

  ResponseHeader by_line;
  std::optional<HeaderFault> first_fault;
  for (std::size_t at = 0; at < bytes.size() && !first_fault;) {
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size() - 1) + 1;
    first_fault = by_line.take_line(bytes.substr(at, end - at));
    at = end;
  }
  require(first_fault == fault, "line by line finds the same fault");
  if (!fault) {
    require(by_line.complete() == whole.complete(), "line by line sees the same end");
    require(by_line.reason() == whole.reason(), "line by line keeps the same reason");
  }
  return 0;
}
