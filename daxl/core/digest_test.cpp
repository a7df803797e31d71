#include "daxl/core/digest.hpp"

#include <gtest/gtest.h>

#include "daxl/core/failure.hpp"

namespace daxl {
namespace {

const std::string ZEROS(64, '0');

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256("test"), "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
  Sha256 pieces;
  pieces.update("te");
  pieces.update("");
  pieces.update("st");
  EXPECT_EQ(pieces.finish(), sha256("test"));
}

TEST(DeriveDaxlId, KnownIdentifierAndCaseRules) {
  EXPECT_EQ(derive_daxl_id("document", "test", ZEROS), "DAXL-DOC-8eeddd9c33dd");
  for (const char* type : {"Document", "DOCUMENT"})
    EXPECT_EQ(derive_daxl_id(type, "test", ZEROS), "DAXL-DOC-8eeddd9c33dd");
  const std::string lower(64, 'a'), upper(64, 'A');
  EXPECT_EQ(derive_daxl_id("model", "x", upper), derive_daxl_id("model", "x", lower));
  EXPECT_NE(derive_daxl_id("document", "Test", ZEROS), derive_daxl_id("document", "test", ZEROS));
  EXPECT_EQ(derive_daxl_id("dataset", "example-dataset-v1",
                           "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"),
            "DAXL-DATA-9bb7c10a4153");
}

// The identifiers of the asset id "test" with 64 zeros as digest, computed
// apart from daxl (Python's hashlib), one per type code.
TEST(DeriveDaxlId, ExactIdentifierForEveryTypeCode) {
  const std::pair<const char*, const char*> cases[] = {
      {"dataset", "DAXL-DATA-df22d6319a16"},  {"model", "DAXL-MODEL-795b9022520a"},
      {"agent", "DAXL-AGENT-956acce2914d"},   {"document", "DAXL-DOC-8eeddd9c33dd"},
      {"pipeline", "DAXL-PIPE-178b21221b93"}, {"benchmark", "DAXL-BENCH-2034e41ce478"},
  };
  for (const auto& [type, identifier] : cases) EXPECT_EQ(derive_daxl_id(type, "test", ZEROS), identifier) << type;
  EXPECT_EQ(derive_daxl_id("model", "a", "")->size(), 23U);  // any digest text is accepted, even empty
}

TEST(DeriveDaxlId, UnknownTypesGiveNoValue) {
  EXPECT_FALSE(derive_daxl_id("report", "test", ZEROS));
  EXPECT_FALSE(derive_daxl_id("", "test", ZEROS));
  EXPECT_FALSE(derive_daxl_id(" document", "test", ZEROS));
}

TEST(DeriveDaxlId, AnUnpairedSurrogateCannotBeHashed) {
  EXPECT_THROW(derive_daxl_id("document", "\xed\xa0\x80", ZEROS), ValueFailure);
}

}  // namespace
}  // namespace daxl
