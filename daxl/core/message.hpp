#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace daxl {

// A sentence of daxl's own words with pieces of outside text between them (a
// record's value, a file name, a URL, a server's words), kept apart so that
// whoever shows the sentence can shape each piece (shorten it, collapse its
// white space) without touching daxl's words. Own words come from string
// literals or, when daxl composed them (a number, a size, the operating
// system's reason), from Message::own; outside text only from quote. A plain
// std::string converts to neither, so a piece cannot pass as daxl's words.
class Message {
 public:
  struct Segment {
    std::string text;
    bool quoted;  // outside text
    friend bool operator==(const Segment&, const Segment&) = default;
  };

  Message() = default;
  template <std::size_t N>
  Message(const char (&words)[N]) : Message(own(std::string_view(words, N - 1))) {}  // NOLINT: implicit on purpose

  // Words that daxl composed itself.
  static Message own(std::string_view words) { return Message(Segment{std::string(words), false}); }
  // A piece of outside text, exactly as it came.
  static Message quote(std::string_view piece) { return Message(Segment{std::string(piece), true}); }

  Message& operator+=(const Message& other) {
    for (const Segment& segment : other.segments_) append(segment);
    return *this;
  }
  friend Message operator+(Message left, const Message& right) { return left += right; }

  const std::vector<Segment>& segments() const { return segments_; }
  bool empty() const { return segments_.empty(); }

  // The whole sentence, every piece exact: for JSON and for comparisons.
  std::string text() const {
    std::string joined;
    for (const Segment& segment : segments_) joined += segment.text;
    return joined;
  }

  friend bool operator==(const Message&, const Message&) = default;

 private:
  explicit Message(Segment segment) { append(segment); }

  // Neighbours of the same kind merge, so that equal sentences compare equal.
  void append(const Segment& segment) {
    if (segment.text.empty()) return;
    if (!segments_.empty() && segments_.back().quoted == segment.quoted) {
      segments_.back().text += segment.text;
    } else {
      segments_.push_back(segment);
    }
  }

  std::vector<Segment> segments_;
};

inline Message quote(std::string_view piece) { return Message::quote(piece); }
inline Message own(std::string_view words) { return Message::own(words); }

}  // namespace daxl
