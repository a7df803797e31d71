// Hostile and broken input through the real binary: every case ends with a
// report, or with one "daxl: " line on standard error, status 2 and nothing on
// standard output.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "daxl/core/record.hpp"
#include "daxl/testing/run.hpp"

namespace daxl::cli {
namespace {

using testing::run_daxl;
using testing::run_shell;
using testing::source_path;
using testing::temp_file;

const std::string VALID = source_path("testdata/samples/valid.txt");

void expect_failure(const testing::RunResult& result, const std::string& message) {
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("daxl: ")) << result.err.substr(0, 200);
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line";
  EXPECT_NE(result.err.find(message), std::string::npos) << result.err.substr(0, 200);
}

void expect_report(const testing::RunResult& result) {
  EXPECT_EQ(result.status, 1) << result.err.substr(0, 200);
  EXPECT_TRUE(result.out.starts_with("DAXL verification: INVALID\n")) << result.out.substr(0, 200);
}

TEST(BadInput, RecordFilesThatCannotBeDecoded) {
  expect_failure(run_daxl({"verify", temp_file("first.txt", "\xffVersion: DAXL-1\n")}), "invalid UTF-8 at byte 0");
  expect_failure(run_daxl({"verify", temp_file("last.txt", "Version: DAXL-1\n\xc3")}), "invalid UTF-8 at byte 16");
  expect_failure(run_daxl({"verify", temp_file("deep.json", std::string(100000, '[') + std::string(100000, ']'))}),
                 "JSON");
  expect_failure(run_daxl({"verify", temp_file("number.json", "{\"a\": " + std::string(1000000, '7') + "}")}), "JSON");
  expect_failure(run_daxl({"verify", temp_file("array.json", "[1]")}), "JSON record must be an object");
  expect_failure(run_daxl({"verify", temp_file("bom.json", "\xef\xbb\xbf{}")}), "JSON");
}

// A byte-order mark is refused before JSON however the record arrives; before
// line format it stays part of the first name, and shows where it is.
TEST(BadInput, ByteOrderMarks) {
  const std::string bom = "\xef\xbb\xbf", json = testing::read_text(source_path("testdata/samples/valid.json"));
  expect_failure(run_daxl({"verify", "-"}, bom + json), "byte-order mark at the start of the document");
  expect_failure(run_daxl({"verify", "-"}, bom + " \n" + json), "byte-order mark at the start of the document");
  EXPECT_EQ(run_daxl({"verify", "-"}, json).status, 0);
  expect_failure(run_daxl({"inspect", temp_file("bom.txt", bom + "Asset-ID: x\nVersion: DAXL-1\n")}),
                 "daxl: field name is not ASCII: ?asset-id\n");
}

TEST(BadInput, RecordFilesThatGiveAReport) {
  expect_report(run_daxl({"verify", temp_file("empty.txt", "")}));
  expect_report(run_daxl({"verify", temp_file("nul.txt", std::string(100000, '\0'))}));
  const std::string json_head = "{\"evidence\": \"", json_tail = "\"}";
  expect_report(run_daxl(
      {"verify",
       temp_file("long-string.json",
                 json_head + std::string(MAX_RECORD_BYTES - json_head.size() - json_tail.size(), 'x') + json_tail)}));
  std::string lines;
  for (int i = 0; lines.size() < MAX_RECORD_BYTES - 64; ++i)
    lines += "Publisher: p" + std::to_string(i) + "\nX-" + std::to_string(i % 1000) + ": v\n";
  expect_report(run_daxl({"verify", temp_file("many-lines.txt", lines)}));
}

// A record is read up to its bound and no further, however it arrives; a
// large regular file is most likely the asset given in the record's place.
TEST(BadInput, RecordsAtTheBoundAndOneByteOver) {
  const std::string at_bound = "Version: DAXL-1\n#" + std::string(MAX_RECORD_BYTES - 18, 'x') + "\n";
  ASSERT_EQ(at_bound.size(), MAX_RECORD_BYTES);
  const std::string over = at_bound + "\n";
  const std::string bound = "larger than 1 MiB (1048576 bytes), the most a record may have";
  const std::string hint = "if it is the asset, give it with --asset";

  expect_report(run_daxl({"verify", temp_file("at-bound.txt", at_bound)}));
  expect_report(run_daxl({"verify", "-"}, at_bound));
  const std::string over_file = temp_file("over.txt", over);
  expect_failure(run_daxl({"verify", over_file}), "'" + over_file + "' is " + bound + "; " + hint);
  expect_failure(run_daxl({"verify", "-"}, over), "standard input is " + bound);
  expect_failure(run_daxl({"inspect", over_file}), bound);
  EXPECT_EQ(run_daxl({"inspect", over_file}).err.find(hint), std::string::npos) << "inspect has no --asset";

  // Sources without end stop one byte past the bound.
  expect_failure(run_daxl({"verify", "/dev/zero"}), "'/dev/zero' is " + bound);
  const auto endless = run_shell("yes | \"$DAXL\" verify -; exit ${PIPESTATUS[1]}");
  expect_failure(endless, "standard input is " + bound);
  EXPECT_EQ(run_daxl({"verify", VALID, "--key", "/dev/zero"}).err,
            "daxl: '/dev/zero' is larger than 64 KiB (65536 bytes), the most a key file may have\n");
}

TEST(BadInput, PathsAreBytesAndPipesAreFiles) {
  const std::string record = temp_file("caf\xe9-\xff.txt", testing::read_text(VALID));
  EXPECT_EQ(run_daxl({"verify", record}).status, 0);
  const auto piped = run_shell("\"$DAXL\" verify <(cat '" + VALID + "') --asset <(printf other)");
  EXPECT_EQ(piped.status, 1) << piped.err;  // the asset differs, and both were read
  EXPECT_NE(piped.out.find("  asset        FAIL\n"), std::string::npos) << piped.out;
}

TEST(BadInput, AssetsThatCannotBeRead) {
  const std::string directory = std::filesystem::path(temp_file("assets/x", "")).parent_path().string();
  expect_failure(run_daxl({"verify", VALID, "--asset", directory}), "Is a directory");
  expect_failure(run_daxl({"verify", VALID, "--asset", directory + "/missing"}), "No such file or directory");
  if (::geteuid() != 0) {
    const std::string locked = temp_file("locked.bin", "x");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    expect_failure(run_daxl({"verify", VALID, "--asset", locked}), "Permission denied");
  }
}

// What was read when the file changed under the reader is not known, so its
// digest cannot be predicted: these guard against a crash (no mapping that a
// shrinking file would turn into SIGBUS) or a hang, and check that the report
// holds a digest.
void expect_asset_digest_reported(const testing::RunResult& result) {
  EXPECT_EQ(result.status, 1) << result.err;
  const std::string member = "\"asset_sha256\": \"";
  const std::size_t at = result.out.find(member);
  ASSERT_NE(at, std::string::npos) << result.out;
  const std::string digest = result.out.substr(at + member.size(), 64);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
  EXPECT_EQ(result.out.substr(at + member.size() + 64, 2), "\",");
  EXPECT_NE(result.out.find("\"asset\": false"), std::string::npos);
}

TEST(BadInput, AssetThatShrinksWhileHashedEndsWithoutCrashOrHang) {
  const std::string asset = temp_file("shrinking.bin", "");
  std::filesystem::resize_file(asset, 512 << 20);
  expect_asset_digest_reported(run_shell("(sleep 0.05; truncate -s 1000 '" + asset + "') & \"$DAXL\" verify --json '" +
                                         VALID + "' --asset '" + asset + "'; status=$?; wait; exit $status"));
}

TEST(BadInput, AssetThatGrowsWhileHashedEndsWithoutCrashOrHang) {
  const std::string asset = temp_file("growing.bin", std::string(1 << 20, 'x'));
  expect_asset_digest_reported(run_shell("(for i in $(seq 100); do head -c 1048576 /dev/zero >> '" + asset +
                                         "'; done) & \"$DAXL\" verify --json '" + VALID + "' --asset '" + asset +
                                         "'; status=$?; wait; exit $status"));
}

TEST(BadInput, UnreadableFilesAndAssetPathsThatAreNotUtf8) {
  const std::string asset = temp_file("asset-\xff\xfe.bin", "test");  // the digest the sample declares
  EXPECT_EQ(run_daxl({"verify", VALID, "--asset", asset}).status, 0);
  if (::geteuid() != 0) {  // root reads every file
    const std::string locked = temp_file("locked.txt", "Version: DAXL-1\n");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    expect_failure(run_daxl({"verify", locked}), "Permission denied");
  }
}

TEST(BadInput, OutputThatCannotBeWrittenIsAFailure) {
  for (const std::string& command :
       {"verify '" + VALID + "'", std::string("self-test"), std::string("--help"), std::string("--version"),
        "inspect '" + VALID + "'", "id --type model --asset-id x --sha256 " + std::string(64, '0')}) {
    const auto full = run_shell("\"$DAXL\" " + command + " > /dev/full");
    EXPECT_EQ(full.status, 2) << command;
    EXPECT_EQ(full.err, "daxl: cannot write to standard output: No space left on device\n") << command;
    const auto closed = run_shell("\"$DAXL\" " + command + " >&-");
    EXPECT_EQ(closed.status, 2) << command;
    EXPECT_TRUE(closed.err.starts_with("daxl: cannot write to standard output: ")) << closed.err;
  }
}

// Some parents leave a pipe non-blocking: a full pipe is waited for, not taken
// for a failure. The pipe is filled before daxl starts, and drained once daxl
// has ended or waits in poll (7) or ppoll (271) for room.
TEST(BadInput, FullNonBlockingPipesAreWaitedFor) {
  const std::string script = R"(
import fcntl, os, subprocess, sys, time
daxl, stream, args = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
read_end, write_end = os.pipe()
fcntl.fcntl(write_end, fcntl.F_SETFL, fcntl.fcntl(write_end, fcntl.F_GETFL) | os.O_NONBLOCK)
filled = 0
try:
    while True:
        filled += os.write(write_end, b"x" * 512)
except BlockingIOError:
    pass
child = subprocess.Popen([daxl] + args, stdout=write_end if stream == 1 else subprocess.DEVNULL,
                         stderr=write_end if stream == 2 else subprocess.DEVNULL)
os.close(write_end)
for _ in range(1000):
    try:
        with open("/proc/%d/syscall" % child.pid) as syscall:
            if syscall.read().split(" ")[0] in ("7", "271"):
                break
    except OSError:
        pass
    if child.poll() is not None:
        break
    time.sleep(0.01)
data = b""
while chunk := os.read(read_end, 65536):
    data += chunk
sys.stdout.write("%d\n%s" % (child.wait(), data[filled:].decode()))
)";
  const auto out = testing::run_program("python3", {"-c", script, DAXL_BINARY, "1", "verify", VALID});
  EXPECT_EQ(out.out, "0\n" + testing::read_text(VALID + ".verify.out")) << out.err;
  const auto err = testing::run_program("python3", {"-c", script, DAXL_BINARY, "2", "verify", "/nonexistent"});
  EXPECT_EQ(err.out, "2\ndaxl: cannot read '/nonexistent': No such file or directory\n") << err.err;
}

TEST(BadInput, ClosedPipeEndsQuietly) {
  std::string fields;
  for (int i = 0; i < 20000; ++i) fields += "Field-" + std::to_string(i) + ": value\n";
  const std::string record = temp_file("wide.txt", fields);
  const auto result = run_shell("\"$DAXL\" inspect '" + record + "' | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}");
  EXPECT_EQ(result.status, 128 + SIGPIPE);
  EXPECT_EQ(result.err, "");
}

// A JSON escape can leave an unpaired surrogate in an asset field: verify
// reports the identifier check as failed, while inspect, which must show the
// derived identifier, cannot go on.
TEST(BadInput, UnpairedSurrogateInAnAssetField) {
  const std::pair<std::string, std::string> asset_fields[] = {
      {"\"asset-id\": \"x\\ud800\", \"asset-sha256\": \"" + std::string(64, '0') + "\"", "id.json"},
      {"\"asset-id\": \"x\", \"asset-sha256\": \"\\udc00\"", "sha256.json"},
  };
  for (const auto& [members, name] : asset_fields) {
    const std::string record = temp_file(
        "surrogate-" + name, "{\"asset-type\": \"model\", " + members + ", \"daxl-id\": \"DAXL-MODEL-000000000000\"}");
    const testing::RunResult report = run_daxl({"verify", record});
    expect_report(report);
    EXPECT_NE(report.out.find("\n  daxl-id      FAIL\n"), std::string::npos) << report.out;
    EXPECT_NE(report.err.find("daxl: daxl-id FAIL: the asset fields hold an unpaired surrogate"), std::string::npos)
        << report.err;
    expect_failure(run_daxl({"inspect", record}), "unpaired surrogate");
  }
}

}  // namespace
}  // namespace daxl::cli
