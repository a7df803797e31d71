// Runs examples/publish-record, the publishers' recipe, and checks what it
// makes with the built daxl; and that the README shows the script's lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "daxl/core/digest.hpp"
#include "daxl/core/record.hpp"
#include "daxl/testing/run.hpp"

namespace daxl::cli {
namespace {

using testing::read_text;
using testing::run_daxl;
using testing::run_program;
using testing::RunResult;
using testing::source_path;
using testing::temp_file;

const std::string SCRIPT = source_path("examples/publish-record");
const std::string ASSET = "the asset's bytes\n";

// The script is POSIX sh; it is run by both shells a publisher is likely to use.
const char* const SHELLS[] = {"bash", "sh"};

// A directory holding the asset file; the first run in it makes the key.
std::filesystem::path fresh_directory(const std::string& name) {
  return std::filesystem::path(temp_file("publish/" + name + "/asset.bin", ASSET)).parent_path();
}

// Runs a publish-record script with the built daxl first on PATH: the
// standard options for a dataset whose record carries `publisher` and
// `publisher-url`, and then `extra`.
RunResult publish(const std::string& shell, const std::string& script, const std::filesystem::path& directory,
                  const std::vector<std::string>& extra = {}) {
  const std::string daxl_directory = std::filesystem::path(DAXL_BINARY).parent_path().string();
  const char* const path = std::getenv("PATH");
  std::vector<std::string> args = {"PATH=" + daxl_directory + ":" + (path ? path : "/usr/bin:/bin"),
                                   shell,
                                   script,
                                   "--key",
                                   (directory / "publisher.pem").string(),
                                   "--canonical",
                                   "https://records.example/.well-known/daxl.txt",
                                   "--publisher",
                                   "Example Publisher",
                                   "--type",
                                   "dataset",
                                   "--asset-id",
                                   "example-dataset-v1",
                                   "--asset",
                                   (directory / "asset.bin").string(),
                                   "--evidence",
                                   "offline",
                                   "--field",
                                   "publisher-url=https://publisher.example/about?lang=de",
                                   "--field",
                                   "note=Gr\xc3\xbc\xc3\x9f"
                                   "e: from the test"};
  args.insert(args.end(), extra.begin(), extra.end());
  return run_program("env", args);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The record's lines without its last, which must be the signature: the lines
// the recipe sorted and signed, each with its LF.
std::string signed_lines(const std::string& record) {
  const std::size_t last = record.rfind('\n', record.size() - 2);
  EXPECT_NE(last, std::string::npos);
  EXPECT_TRUE(record.compare(last + 1, 11, "signature: ") == 0) << record;
  return record.substr(0, last + 1);
}

std::string field_line(const std::string& record, const std::string& name) {
  for (const std::string& line : lines_of(record))
    if (line.starts_with(name + ": ")) return line;
  return "";
}

std::string json_string_member(const std::string& json, const std::string& name) {
  const std::string opening = "\"" + name + "\": \"";
  const std::size_t start = json.find(opening);
  if (start == std::string::npos) return "";
  const std::size_t value = start + opening.size();
  return json.substr(value, json.find('"', value) - value);
}

TEST(PublishRecipe, MakesARecordThatDaxlVerifies) {
  for (const char* shell : SHELLS) {
    SCOPED_TRACE(shell);
    const std::filesystem::path directory = fresh_directory(std::string("new-key-") + shell);
    const RunResult made = publish(shell, SCRIPT, directory);
    ASSERT_EQ(made.status, 0) << made.err;
    // The script checks its own record with its key pinned, shows daxl's
    // report, and the public key that readers pin.
    EXPECT_TRUE(made.err.starts_with("DAXL verification: VALID\n")) << made.err;
    EXPECT_NE(made.err.find("\n  key          pass\n"), std::string::npos) << made.err;
    const std::string record = temp_file(std::string("publish/record-") + shell + ".txt", made.out);
    const std::string public_key = parse_record(made.out).at("public-key");
    EXPECT_TRUE(made.err.ends_with("\npublic key (readers pin it with --key): " + public_key +
                                   "\n# trust entry (readers add it to their --trust file):\npublisher: Example "
                                   "Publisher\nkey: " +
                                   public_key + "\ncanonical: https://records.example\n"))
        << made.err;
    // That entry, as a trust file, trusts the record, under its origin.
    const std::string entry = made.err.substr(made.err.find("# trust entry"));
    EXPECT_EQ(
        run_daxl({"verify", "-q", record, "--trust", temp_file(std::string("publish/trust-") + shell, entry)}).status,
        0);

    const RunResult verified = run_daxl({"verify", record, "--asset", (directory / "asset.bin").string()});
    EXPECT_EQ(verified.status, 0) << verified.out;
    EXPECT_EQ(verified.out,
              "DAXL verification: VALID\n"
              "  format       pass\n"
              "  signature    pass\n"
              "  daxl-id      pass\n"
              "  canonical    not checked\n"
              "  asset        pass\n"
              "  record       " +
                  derive_daxl_id("dataset", "example-dataset-v1", sha256(ASSET)).value() + "\n");

    // daxl's signing input is exactly the lines the recipe sorted and signed.
    const std::string signed_text = signed_lines(made.out);
    const RunResult inspected = run_daxl({"inspect", record});
    EXPECT_EQ(inspected.status, 0);
    EXPECT_EQ(json_string_member(inspected.out, "signing_input_sha256"), sha256(signed_text)) << inspected.out;

    // Sorted by name, publisher comes before publisher-url; sorting whole lines
    // would have swapped them, so this record shows which sort the recipe used.
    const std::vector<std::string> lines = lines_of(signed_text);
    const auto publisher = std::find(lines.begin(), lines.end(), field_line(made.out, "publisher"));
    const auto publisher_url = std::find(lines.begin(), lines.end(), field_line(made.out, "publisher-url"));
    ASSERT_NE(publisher, lines.end());
    ASSERT_NE(publisher_url, lines.end());
    EXPECT_EQ(publisher + 1, publisher_url);
    std::vector<std::string> whole_lines_sorted = lines;
    std::sort(whole_lines_sorted.begin(), whole_lines_sorted.end());
    EXPECT_NE(whole_lines_sorted, lines);

    struct stat key_status {};
    ASSERT_EQ(::stat((directory / "publisher.pem").c_str(), &key_status), 0);
    EXPECT_EQ(key_status.st_mode & 0777, 0600u);
  }
}

TEST(PublishRecipe, SignsWithTheKeyGiven) {
  const std::filesystem::path directory = fresh_directory("given-key");
  const RunResult first = publish("bash", SCRIPT, directory);
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string key = read_text((directory / "publisher.pem").string());
  const RunResult second = publish("bash", SCRIPT, directory, {"--field", "release=2"});
  ASSERT_EQ(second.status, 0) << second.err;

  EXPECT_EQ(read_text((directory / "publisher.pem").string()), key);
  const std::string public_key_line = field_line(first.out, "public-key");
  ASSERT_EQ(public_key_line.size(), std::string("public-key: ").size() + 44) << first.out;
  EXPECT_EQ(field_line(second.out, "public-key"), public_key_line);
  const RunResult pinned = run_daxl({"verify", temp_file("publish/second.txt", second.out), "--key",
                                     public_key_line.substr(public_key_line.find(' ') + 1)});
  EXPECT_EQ(pinned.status, 0) << pinned.out;
  EXPECT_NE(pinned.out.find("  key          pass\n"), std::string::npos) << pinned.out;
}

TEST(PublishRecipe, SortingWholeLinesWouldBreakTheSignature) {
  // The recipe with its name sort replaced by a plain sort of whole lines.
  std::string script = read_text(SCRIPT);
  const std::string name_sort = "LC_ALL=C sort -t : -k 1,1 ";
  const std::size_t at = script.find(name_sort);
  ASSERT_NE(at, std::string::npos);
  script.replace(at, name_sort.size(), "LC_ALL=C sort ");
  const std::string whole_line_script = temp_file("publish/whole-line-sort-script", script);

  const RunResult made = publish("bash", whole_line_script, fresh_directory("whole-line-sort"));
  EXPECT_EQ(made.status, 1);
  EXPECT_EQ(made.out, "");
  EXPECT_NE(made.err.find("  signature    FAIL\n"), std::string::npos) << made.err;
}

TEST(PublishRecipe, RefusesFieldsThatDaxlWouldReadBackDifferently) {
  const std::vector<std::string> refused[] = {
      {"--field", "Release=2"},           // daxl lower-cases names
      {"--field", "release-\xc3\xa9=2"},  // a name that is not ASCII
      {"--field", "release=2 "},          // daxl trims values
      {"--field", "release="},            // and leaves empty ones unsigned
      {"--field", "release=a\rb"},        // a record file's CR ends a line
      {"--field", "__release=2"},         // never signed
      {"--field", "signature=x"},
      {"--field", "version=DAXL-2"},  // daxl keeps only the last
      {"--field", "release"},
      {"--publisher", " Example"},
  };
  for (const char* shell : SHELLS) {
    SCOPED_TRACE(shell);
    for (const auto& extra : refused) {
      SCOPED_TRACE(extra.back());
      const RunResult made = publish(shell, SCRIPT, fresh_directory("refused"), extra);
      EXPECT_EQ(made.status, 2);
      EXPECT_EQ(made.out, "");
      EXPECT_TRUE(made.err.starts_with("publish-record: ")) << made.err;
    }
    // White space that the script does not know (a no-break space) still does
    // not reach the output: daxl's check of the record fails.
    const RunResult no_break = publish(shell, SCRIPT, fresh_directory("refused"), {"--field", "release=2\xc2\xa0"});
    EXPECT_EQ(no_break.status, 1);
    EXPECT_EQ(no_break.out, "");
    EXPECT_NE(no_break.err.find("  signature    FAIL\n"), std::string::npos) << no_break.err;
  }
}

// The lines between the script's recipe markers.
std::string script_recipe() {
  std::string recipe;
  bool inside = false;
  for (const std::string& line : lines_of(read_text(SCRIPT))) {
    if (line.starts_with("# --- recipe:")) {
      inside = true;
    } else if (line == "# --- end of recipe ---") {
      break;
    } else if (inside) {
      recipe += line + "\n";
    }
  }
  return recipe;
}

// The README's code block that follows its sentence "the script runs these
// lines", without its indentation.
std::string readme_recipe() {
  const std::string readme = read_text(source_path("README.md"));
  const std::size_t section = readme.find("\n## Publishing a record\n");
  const std::size_t lead_in = readme.find("the script runs these", section);
  if (section == std::string::npos || lead_in == std::string::npos) return "";
  std::string recipe;
  bool inside = false;
  std::istringstream stream(readme.substr(lead_in));
  for (std::string line; std::getline(stream, line);) {
    if (line.starts_with("    ")) {
      inside = true;
      recipe += line.substr(4) + "\n";
    } else if (inside && !line.empty()) {
      break;
    } else if (inside) {
      recipe += "\n";
    }
  }
  while (recipe.ends_with("\n\n")) recipe.pop_back();
  return recipe;
}

TEST(PublishRecipe, ReadmeShowsTheScriptsRecipe) {
  const std::string recipe = script_recipe();
  EXPECT_NE(recipe.find("openssl pkeyutl -sign -rawin"), std::string::npos) << recipe;
  EXPECT_EQ(readme_recipe(), recipe);
}

}  // namespace
}  // namespace daxl::cli
