// daxl's trimmed ICU data package against ICU's whole data library: the same
// outputs for every Unicode scalar value, and a loud failure, never another
// verdict, when the package lacks an item that a check needs.
#include <gtest/gtest.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "daxl/testing/environment.hpp"
#include "daxl/testing/run.hpp"
#include "daxl/testing/signer.hpp"
#include "daxl/testing/test_server.hpp"

namespace daxl {
namespace {

using testing::RunResult;

// Every code point but the surrogates.
constexpr std::size_t SCALAR_VALUES = 0x110000 - 0x800;

std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The first line where the two texts differ, from each, for the failure message.
std::string first_difference(const std::string& left, const std::string& right) {
  const auto [l, r] = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
  const auto line_of = [](const std::string& text, std::string::const_iterator at) {
    const std::size_t pos = static_cast<std::size_t>(at - text.begin());
    const std::size_t start = pos == 0 ? 0 : text.rfind('\n', pos - 1) + 1;
    return text.substr(start, text.find('\n', pos) - start);
  };
  return "trimmed: " + line_of(left, l) + "\nwhole:   " + line_of(right, r);
}

TEST(IcuData, TrimmedPackageGivesWhatTheWholeLibraryGivesForEveryScalarValue) {
  // Each program holds the package it should: the whole library has items
  // that daxl does not use, the trimmed package only what daxl uses.
  EXPECT_EQ(testing::run_program(DAXL_UNICODE_OUTPUTS, {"unames.icu"}).out, "unames.icu absent\n");
  EXPECT_EQ(testing::run_program(DAXL_UNICODE_OUTPUTS_FULL, {"unames.icu"}).out, "unames.icu present\n");
  EXPECT_EQ(testing::run_program(DAXL_UNICODE_OUTPUTS, {"nfkc.nrm"}).out, "nfkc.nrm present\n");
  EXPECT_EQ(testing::run_program(DAXL_UNICODE_OUTPUTS, {"uemoji.icu"}).out, "uemoji.icu present\n");

  const RunResult trimmed = testing::run_program(DAXL_UNICODE_OUTPUTS, {});
  const RunResult whole = testing::run_program(DAXL_UNICODE_OUTPUTS_FULL, {});
  ASSERT_EQ(trimmed.status, 0) << trimmed.err;
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(line_count(trimmed.out), SCALAR_VALUES);
  EXPECT_TRUE(trimmed.out == whole.out) << first_difference(trimmed.out, whole.out);
  // Samples of what is compared: a final sigma after a cased letter (and an
  // ambiguous width), NFKC turning a fullwidth solidus into a delimiter, a
  // wide character, a format character shown as "?", a pictograph.
  for (const std::string line : {"3A3 trim=0 lower=3C3 context=61.3C3.3C2 canonical=1 hidden=0 columns=1 drawn=2\n",
                                 "FF0F trim=0 lower=FF0F context=61.FF0F.3C3 canonical=0 hidden=0 columns=2 drawn=2\n",
                                 "200B trim=0 lower=200B context=61.200B.3C2 canonical=1 hidden=1 columns=1 drawn=1\n",
                                 "3000 trim=1 lower=3000 context=61.3000.3C3 canonical=1 hidden=0 columns=2 drawn=2\n",
                                 "2764 trim=0 lower=2764 context=61.2764.3C3 canonical=1 hidden=0 columns=1 drawn=2\n"})
    EXPECT_NE(trimmed.out.find("\n" + line), std::string::npos) << line;
}

// A record signed by a fresh key whose canonical location has a non-ASCII
// host, so that checking it applies NFKC.
std::string record_with_unicode_host() {
  return testing::signed_record_lines("https://\xEF\xBD\x85xample.org/daxl.txt",  // a fullwidth "e"
                                      testing::make_test_key(), "asset");
}

TEST(IcuData, MissingItemFailsNamingIcusErrorWhateverTheFilesAround) {
  const testing::TestServer server({{"/daxl.txt", testing::http_response("200 OK", record_with_unicode_host())}});
  const std::string url = server.url("/daxl.txt");

  // With the NFKC item, a verdict: the record names another location.
  const RunResult honest = testing::run_daxl({"verify-url", url});
  EXPECT_EQ(honest.status, 1) << honest.err;
  EXPECT_NE(honest.out.find("canonical    FAIL"), std::string::npos) << honest.out;

  // Without it, a failure that names ICU's error and no verdict.
  const RunResult lacking = testing::run_program(DAXL_LACKING_NFKC, {"verify-url", url});
  EXPECT_EQ(lacking.status, 2);
  EXPECT_EQ(lacking.out, "");
  EXPECT_EQ(lacking.err, "daxl: ICU cannot load NFKC normalisation: U_FILE_ACCESS_ERROR\n");

  // ICU reads no data files, not even those that ICU_DATA names: neither a
  // whole package nor the item as a file of its own makes up for the item.
  const std::string package =
      testing::temp_file("icu-data/" U_ICUDATA_NAME ".dat", testing::read_text(DAXL_TRIMMED_ICU_PACKAGE));
  const std::string folder = std::filesystem::path(package).parent_path();
  const std::string items = folder + "/" U_ICUDATA_NAME;
  std::filesystem::create_directory(items);
  const RunResult extracted =
      testing::run_program(DAXL_ICUPKG, {"--auto_toc_prefix", "-x", "nfkc.nrm", "-d", items, package});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  ASSERT_TRUE(std::filesystem::exists(items + "/nfkc.nrm"));
  const testing::EnvironmentOverride icu_data({{"ICU_DATA", folder}});
  EXPECT_EQ(testing::run_program(DAXL_LACKING_NFKC, {"verify-url", url}).err, lacking.err);
  EXPECT_EQ(testing::run_daxl({"verify-url", url}).out, honest.out);
}

}  // namespace
}  // namespace daxl
