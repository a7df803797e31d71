// A batch list on raw bytes (at most 512), split into lines in pieces of any
// size and each line read as a request. The first byte chooses the pieces'
// size and, for one value in 16, repeats the first line of the rest until it
// is longer than a line's bound (so that lines can pass it) and makes the
// pieces larger. Lines
// are the same whatever the pieces, numbered from 1, held within their bound
// and free of LF; a request is read or fails with ValueFailure (each line
// that repeats an earlier one is not read again); one that is read names no
// path or URL with a NUL and no record on standard input; what the outputs
// show of a line is UTF-8.

#include <string_view>
#include <unordered_set>
#include <vector>

#include "daxl/cli/batch/request.hpp"
#include "daxl/core/failure.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;
using daxl::cli::ListLine;
using daxl::cli::ListSplitter;

namespace {

// Small inputs keep the search fast; long lines come from repeating one.
constexpr std::size_t MAX_INPUT_BYTES = 512;
constexpr int REPEATED_ONE_IN = 16;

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
  if (size == 0 || size > MAX_INPUT_BYTES) return 0;
  const std::string_view input = as_text(data + 1, size - 1);
  // For one input in REPEATED_ONE_IN, its first line is repeated until it
  // passes its bound, the rest following: 64 KiB of work, so not for every
  // input, that the search goes on at depth.
  const bool repeated = data[0] % REPEATED_ONE_IN == 1;
  const std::string_view first = input.substr(0, input.find('\n'));
  std::string list;
  if (repeated && !first.empty()) {
    list = first;
    while (list.size() <= daxl::cli::MAX_REQUEST_LINE_BYTES) list += std::string(list);  // doubled: few appends
  }
  list += input.substr(list.empty() ? 0 : first.size());
  // Pieces of 1 to 16 bytes; of 4 KiB times that for a repeated list, which
  // byte by byte would take most of the time.
  const std::vector<ListLine> lines = split(list, (data[0] / REPEATED_ONE_IN + 1) * (repeated ? 4096 : 1));
  const std::vector<ListLine> whole = split(list, list.size() + 1);
  require(lines.size() == whole.size(), "the pieces do not change the lines");
  std::unordered_set<std::string_view> read;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ListLine& line = lines[i];
    require(line.bytes == whole[i].bytes && line.too_long == whole[i].too_long, "the pieces do not change the lines");
    require(line.number == i + 1, "lines are numbered from 1");
    require(line.bytes.size() <= daxl::cli::MAX_REQUEST_LINE_BYTES, "a line is held within its bound");
    require(line.bytes.find('\n') == std::string::npos, "a line holds no LF");
    // A repeated list holds each of its lines many times: each is read once.
    if (!line.too_long && !read.insert(line.bytes).second) continue;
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
