#include "daxl/core/publisher_index.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace daxl {
namespace {

// A text of "name\n" lines and an index of each line as one entry.
struct Indexed {
  std::string text;
  PublisherIndex index;
};

Indexed index_of(const std::vector<std::string>& names) {
  Indexed indexed;
  for (const std::string& name : names) indexed.text += name + "\n";
  std::size_t offset = 0, line = 1;
  for (const std::string& name : names) {
    const EntryPlace place{offset, line++, offset, name.size()};
    EXPECT_EQ(indexed.index.add(indexed.text, place, indexed.index.expect(name)), nullptr) << name;
    offset += name.size() + 1;
  }
  return indexed;
}

// Names that share prefixes, differ in case or white space only, or are
// empty are told apart; only the very name finds its place.
TEST(PublisherIndex, FindsExactlyTheNameAdded) {
  const Indexed indexed = index_of({"P", "P1", "P 1", "p1", "P10", "", "Publisher 1"});
  for (std::size_t line = 1; line <= indexed.index.size(); ++line) {
    const EntryPlace& place = indexed.index.places()[line - 1];
    EXPECT_EQ(place.line, line);
    const EntryPlace* found = indexed.index.find(indexed.text, PublisherIndex::name_of(indexed.text, place));
    ASSERT_NE(found, nullptr) << line;
    EXPECT_EQ(found->line, line);
  }
  for (const std::string missing : {"P ", "P2", "P1 ", "Publisher", "Publisher 10", " P", "p"})
    EXPECT_EQ(indexed.index.find(indexed.text, missing), nullptr) << missing;
  EXPECT_EQ(PublisherIndex().find("", ""), nullptr);
}

// A second place of a name is refused with the first, however far apart,
// and the index grows without losing or confusing any name.
TEST(PublisherIndex, RefusesASecondPlaceOfAName) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("Publisher " + std::to_string(i));
  Indexed indexed = index_of(names);
  const std::string text = indexed.text + "Publisher 7\nPublisher 4999\n";
  const std::size_t at = indexed.text.size();
  const EntryPlace* first = indexed.index.add(text, {at, 5001, at, 11}, indexed.index.expect("Publisher 7"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->line, 8u);
  ASSERT_NE(indexed.index.add(text, {at + 12, 5002, at + 12, 14}, indexed.index.expect("Publisher 4999")), nullptr);
  EXPECT_EQ(indexed.index.size(), 5000u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const EntryPlace* found = indexed.index.find(text, names[i]);
    ASSERT_NE(found, nullptr) << names[i];
    EXPECT_EQ(found->line, i + 1);
  }
  // Offsets, not views: a copy of the text finds the same places.
  const std::string copy = text;
  EXPECT_EQ(indexed.index.find(copy, "Publisher 4999")->line, 5000u);
}

}  // namespace
}  // namespace daxl
