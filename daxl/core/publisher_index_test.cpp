#include "daxl/core/publisher_index.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace daxl {
namespace {

// A text of "name\n" lines, each line one entry's place.
struct Indexed {
  std::string text;
  PublisherIndex index;

  void append(const std::string& name) {
    index.append({text.size(), index.size() + 1, text.size(), name.size()});
    text += name + "\n";
  }
};

Indexed indexed(const std::vector<std::string>& names) {
  Indexed made;
  for (const std::string& name : names) made.append(name);
  EXPECT_EQ(made.index.index_appended(made.text), nullptr);
  return made;
}

// Names that share prefixes, differ in case or white space only, or are
// empty are told apart; only the very name finds its place.
TEST(PublisherIndex, FindsExactlyTheNameAppended) {
  const Indexed made = indexed({"P", "P1", "P 1", "p1", "P10", "", "Publisher 1"});
  for (std::size_t line = 1; line <= made.index.size(); ++line) {
    const EntryPlace& place = made.index.places()[line - 1];
    EXPECT_EQ(place.line, line);
    const EntryPlace* found = made.index.find(made.text, PublisherIndex::name_of(made.text, place));
    ASSERT_NE(found, nullptr) << line;
    EXPECT_EQ(found->line, line);
  }
  for (const std::string missing : {"P ", "P2", "P1 ", "Publisher", "Publisher 10", " P", "p"})
    EXPECT_EQ(made.index.find(made.text, missing), nullptr) << missing;
  EXPECT_EQ(PublisherIndex().find("", ""), nullptr);
}

// Indexing in bulk, however often, finds the first place in order whose
// name came before, near or far, and every name keeps its own place across
// the table's growth; offsets, not views, so a copy of the text serves.
TEST(PublisherIndex, FindsTheFirstRepeatInOrder) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("Publisher " + std::to_string(i));
  Indexed made = indexed(names);
  const std::pair<std::vector<std::string>, std::size_t> cases[] = {
      {{"New 1", "Publisher 7", "Publisher 4999"}, 5002},
      {{"New 2", "New 3", "New 2", "Publisher 0"}, 5003},
      {{"Publisher 4999"}, 5001},
  };
  for (const auto& [appended, repeat] : cases) {
    for (const std::string& name : appended) made.append(name);
    const EntryPlace* found = made.index.index_appended(made.text);
    ASSERT_NE(found, nullptr) << repeat;
    EXPECT_EQ(found->line, repeat);
    made = indexed(names);
  }
  std::size_t step = 1;
  for (int round = 0; round < 6; ++round, step *= 3) {
    for (std::size_t i = 0; i < step; ++i) made.append("Round " + std::to_string(round) + " " + std::to_string(i));
    ASSERT_EQ(made.index.index_appended(made.text), nullptr) << round;
  }
  const std::string copy = made.text;
  for (std::size_t i = 0; i < made.index.size(); ++i) {
    const EntryPlace* found = made.index.find(copy, PublisherIndex::name_of(made.text, made.index.places()[i]));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->line, i + 1);
  }
}

}  // namespace
}  // namespace daxl
