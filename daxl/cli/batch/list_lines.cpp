#include "daxl/cli/batch/list_lines.hpp"

#include <algorithm>
#include <utility>

namespace daxl::cli {

void ListSplitter::feed(std::string_view bytes) {
  fed_.assign(bytes);
  taken_ = 0;
}

std::optional<ListLine> ListSplitter::next_line() {
  const std::string_view rest = std::string_view(fed_).substr(taken_);
  const std::size_t end = rest.find('\n');
  // One byte past the bound is held, so that a CR there can still turn out
  // to be the start of a CR LF line end.
  const std::size_t room = MAX_REQUEST_LINE_BYTES + 1 - line_.bytes.size();
  const std::string_view part = rest.substr(0, end);
  line_.bytes.append(part.substr(0, std::min(room, part.size())));
  if (part.size() > room) line_.too_long = true;
  if (end == std::string_view::npos) {
    fed_.clear();
    taken_ = 0;
    return std::nullopt;
  }
  taken_ += end + 1;
  return end_line(true);
}

std::optional<ListLine> ListSplitter::last_line() {
  if (line_.bytes.empty() && !line_.too_long) return std::nullopt;
  return end_line(false);
}

ListLine ListSplitter::end_line(bool at_lf) {
  ListLine line = std::exchange(line_, {});
  line.number = ++lines_;
  if (at_lf && !line.too_long && line.bytes.ends_with('\r')) line.bytes.pop_back();
  if (line.bytes.size() > MAX_REQUEST_LINE_BYTES) {
    line.too_long = true;
    line.bytes.resize(MAX_REQUEST_LINE_BYTES);
  }
  return line;
}

}  // namespace daxl::cli
