// A batch list on raw bytes, split into lines in pieces of any size and each
// line read as a request. The first byte chooses the pieces' size and, when
// odd, repeats the rest 32 times (so that lines can pass their bound) and
// makes the pieces larger. Lines
// are the same whatever the pieces, numbered from 1, held within their bound
// and free of LF; a request is read or fails with ValueFailure; one that is
// read names no path or URL with a NUL and no record on standard input; what
// the outputs show of a line is UTF-8.

#include <vector>

#include "daxl/cli/batch_request.hpp"
#include "daxl/core/failure.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;
using daxl::cli::ListLine;
using daxl::cli::ListSplitter;

namespace {

std::vector<ListLine> split(std::string_view list, std::size_t piece) {
  ListSplitter splitter;
  std::vector<ListLine> lines;
  for (std::size_t at = 0; at < list.size(); at += piece) {
    splitter.feed(list.substr(at, piece));
    while (auto line = splitter.next_line()) lines.push_back(std::move(*line));
  }
  if (auto line = splitter.last_line()) lines.push_back(std::move(*line));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input = as_text(data + 1, size - 1);
  std::string list(input);
  const bool repeated = data[0] % 2;
  if (repeated)
    for (int i = 1; i < 32; ++i) list += input;
  // Pieces of 1 to 128 bytes; of 64 times that for a repeated list, which
  // byte by byte would take most of the time.
  const std::vector<ListLine> lines = split(list, (data[0] / 2 + 1) * (repeated ? 64 : 1));
  const std::vector<ListLine> whole = split(list, list.size() + 1);
  require(lines.size() == whole.size(), "the pieces do not change the lines");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ListLine& line = lines[i];
    require(line.bytes == whole[i].bytes && line.too_long == whole[i].too_long, "the pieces do not change the lines");
    require(line.number == i + 1, "lines are numbered from 1");
    require(line.bytes.size() <= daxl::cli::MAX_REQUEST_LINE_BYTES, "a line is held within its bound");
    require(line.bytes.find('\n') == std::string::npos, "a line holds no LF");
    require(is_utf8(daxl::cli::request_text(line)), "what the outputs show of a line is UTF-8");
    try {
      const auto request = daxl::cli::read_request(line);
      if (!request) continue;
      require(!line.too_long && is_utf8(line.bytes), "a request line is within its bound and UTF-8");
      require(request->target.find('\0') == std::string::npos, "no NUL in a path or URL");
      require(request->kind == daxl::cli::Request::Kind::Url || request->target != "-", "no record on standard input");
      require(!request->key || request->key->size() == 32, "a key has 32 bytes");
    } catch (const daxl::ValueFailure&) {
    }
  }
  return 0;
}
