#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The lines of a list of requests, split as its bytes arrive, each held only
// up to a bound so that one endless line cannot take memory without end.
namespace daxl::cli {

// The longest request line, without its line end. Only this much of a longer
// line is held; the rest is passed over.
inline constexpr std::size_t MAX_REQUEST_LINE_BYTES = 64 * 1024;

// One physical line of a list, without its line end (LF, or CR LF).
struct ListLine {
  std::size_t number = 0;  // from 1
  std::string bytes;       // all of it, or its first MAX_REQUEST_LINE_BYTES when it is longer
  bool too_long = false;   // it went on beyond MAX_REQUEST_LINE_BYTES
};

// Splits the bytes of a list into lines. Memory: the bytes of one feed and
// one line's held part.
class ListSplitter {
 public:
  // Takes the next bytes of the list.
  // REQUIRES: next_line() gave nothing since the last feed (every line of it was taken).
  void feed(std::string_view bytes);

  // The next whole line among the bytes fed, or nothing until more are fed.
  std::optional<ListLine> next_line();

  // At the end of the list: the last line when it had no line end, else
  // nothing. REQUIRES: next_line() gave nothing since the last feed.
  std::optional<ListLine> last_line();

 private:
  ListLine end_line(bool at_lf);  // the line held so far, ended by LF or by the end of the list
  std::string fed_;
  std::size_t taken_ = 0;  // bytes of fed_ already split
  ListLine line_;          // the line being read
  std::size_t lines_ = 0;  // lines ended so far
};

}  // namespace daxl::cli
