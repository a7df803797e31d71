// A batch list on raw bytes (at most 256), split into lines in pieces (the
// first byte chooses: 1 to 16 bytes, or all at once) and each line read as a
// request. For inputs of one length in 64, the first line of the rest is
// repeated to a length near a line's bound (the second byte says how near:
// from 8 bytes short of it to 247 past), and fed in one piece up to 64 bytes
// short of the bound. The lines are those the list holds between its line
// ends, whatever the pieces: numbered from 1, without the LF or a CR before
// it, and cut to their bound (and marked) when longer. A request is read or
// fails with ValueFailure (a line that repeats an earlier one is not read
// again); one that is read names no path or URL with a NUL and no record on
// standard input; what the outputs show of a line is UTF-8.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "daxl/cli/batch/request.hpp"
#include "daxl/core/failure.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;
using daxl::cli::ListLine;
using daxl::cli::ListSplitter;
using daxl::cli::MAX_REQUEST_LINE_BYTES;

namespace {

// Small inputs keep the search fast: each line costs a JSON reading and
// often a failure. A long line comes from repeating one.
constexpr std::size_t MAX_INPUT_BYTES = 256;
// By length, not by a byte, so that mutations seldom keep an input long:
// a long line costs as much as ten short ones.
constexpr std::size_t REPEATED_ONE_IN = 64;
constexpr std::size_t MAX_PIECE_BYTES = 16;
constexpr std::size_t SHORT_OF_BOUND = 8;
// The pieces chosen begin this far before the bound, where a line is cut;
// feeding all 64 KiB byte by byte would take most of the time.
constexpr std::size_t SMALL_PIECES_BEFORE_BOUND = 64;

// The list: for a long line, its first line repeated and cut to `length`
// bytes (in few appends, and one allocation), then the rest.
std::string list_of(std::string_view input, std::size_t first_line_bytes, std::size_t length) {
  std::string list;
  list.reserve(length + input.size());
  list = input.substr(0, first_line_bytes);
  while (list.size() < length) list.append(list, 0, std::min(list.size(), length - list.size()));
  return list.append(input.substr(first_line_bytes));
}

// The lines of `list` fed in one piece of `first` bytes, then in pieces of `piece`.
std::vector<ListLine> split(std::string_view list, std::size_t first, std::size_t piece) {
  ListSplitter splitter;
  std::vector<ListLine> lines;
  for (std::size_t at = 0, size = first; at < list.size(); at += size, size = piece) {
    splitter.feed(list.substr(at, size));
    while (auto line = splitter.next_line()) lines.push_back(std::move(*line));
  }
  if (auto line = splitter.last_line()) lines.push_back(std::move(*line));
  return lines;
}

// What a line of the list must come out as: without its line end (LF, or CR
// LF), and cut to its bound when longer. `ended`: by an LF.
void require_held(const ListLine& line, std::string_view raw, bool ended) {
  if (ended && raw.ends_with('\r')) raw.remove_suffix(1);
  const bool too_long = raw.size() > MAX_REQUEST_LINE_BYTES;
  require(line.too_long == too_long && line.bytes == raw.substr(0, MAX_REQUEST_LINE_BYTES),
          "a line is what the list holds between its line ends, whatever the pieces");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > MAX_INPUT_BYTES) return 0;
  const bool repeated_line = size % REPEATED_ONE_IN == 1 && size > 1;
  const std::size_t head = repeated_line ? 2 : 1;
  const std::string_view input = as_text(data + head, size - head);
  const std::string_view first = input.substr(0, input.find('\n'));
  const bool long_line = repeated_line && !first.empty();
  const std::string list =
      long_line ? list_of(input, first.size(), MAX_REQUEST_LINE_BYTES - SHORT_OF_BOUND + data[1]) : std::string(input);
  const bool one_piece = data[0] / MAX_PIECE_BYTES == MAX_PIECE_BYTES - 1;
  const std::size_t piece = one_piece ? list.size() : data[0] % MAX_PIECE_BYTES + 1;
  const std::vector<ListLine> lines =
      split(list, long_line ? MAX_REQUEST_LINE_BYTES - SMALL_PIECES_BEFORE_BOUND : piece, piece);

  std::vector<std::string_view> read;
  std::string_view rest = list;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ListLine& line = lines[i];
    require(!rest.empty(), "no line but those the list holds");
    const std::size_t end = rest.find('\n');
    require_held(line, rest.substr(0, end), end != rest.npos);
    rest.remove_prefix(std::min(end, rest.size() - 1) + 1);
    require(line.number == i + 1, "lines are numbered from 1");
    require(line.bytes.size() <= MAX_REQUEST_LINE_BYTES, "a line is held within its bound");
    require(line.bytes.find('\n') == std::string::npos, "a line holds no LF");
    if (!line.too_long) {
      if (std::ranges::find(read, line.bytes) != read.end()) continue;
      read.push_back(line.bytes);
    }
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
  require(rest.empty(), "every line of the list comes out");
  return 0;
}
