#include "daxl/cli/grammar.hpp"

#include "daxl/cli/batch_run.hpp"
#include "daxl/cli/commands.hpp"

namespace daxl::cli {
namespace {

const OptionSpec JSON_OPTION{"json", &Arguments::json, "", "print the report as JSON"};
const OptionSpec ASSET_OPTION{"asset", &Arguments::asset, "ASSET",
                              "also compare the declared SHA-256 with this file"};  // - hashes standard input
const OptionSpec SHA256_OPTION{"sha256", &Arguments::asset_sha256, "SHA256",
                               "compare the declared SHA-256 with this digest of the asset, read no file"};
const OptionSpec KEY_OPTION{"key", &Arguments::key, "KEY",
                            "require the record's public key to be this key (Base64) or the key in this file"};
const OptionSpec VERBOSE_OPTION{"verbose", &Arguments::verbose,
                                "",        "also say what was verified, and why each check failed or was not checked",
                                false,     'v'};
const OptionSpec NO_PROGRESS_OPTION{"no-progress", &Arguments::no_progress, "",
                                    "show no progress line while the asset is hashed"};
const OptionSpec QUIET_OPTION{"quiet", &Arguments::quiet, "", "print nothing: the exit status says everything", false,
                              'q'};
const OptionSpec CACERT_OPTION{"cacert", &Arguments::cacert, "FILE",
                               "trust the certificates in this PEM file instead of the built-in roots"};
const OptionSpec TRUST_OPTION{"trust", &Arguments::trust, "FILE",
                              "require the record's public key to be one this trust file trusts for its publisher"};
// Quiet prints nothing, so it cannot go with what asks for more output; a key
// is pinned one way or the other.
const std::vector<std::pair<std::string_view, std::string_view>> VERIFY_EXCLUSIVE = {
    {"quiet", "json"}, {"quiet", "verbose"}, {"key", "trust"}, {"asset", "sha256"}};
// verify-batch's own words for the options it shares.
const OptionSpec BATCH_JSON_OPTION{"json", &Arguments::json, "",
                                   "print one JSON object per request, one a line (JSON Lines)"};
const OptionSpec BATCH_KEY_OPTION{
    "key", &Arguments::key, "KEY",
    "require each record's public key to be this key (Base64) or a key in this file, unless its request names one"};
const OptionSpec BATCH_TRUST_OPTION{"trust", &Arguments::trust, "FILE",
                                    "require each record's public key to be one this trust file trusts for its "
                                    "publisher (a request may then name no key of its own)"};
const OptionSpec BATCH_QUIET_OPTION{"quiet", &Arguments::quiet,
                                    "",      "print only a line on standard error for each request that is not VALID",
                                    false,   'q'};
const OptionSpec BATCH_NO_PROGRESS_OPTION{"no-progress", &Arguments::no_progress, "",
                                          "show no progress line while the requests are verified"};
const OptionSpec JOBS_OPTION{
    "jobs",  &Arguments::jobs,
    "N",     "verify this many requests at once (default: the processors available, at most 64)",
    false,   0,
    MAX_JOBS};
const PositionalSpec RECORD_ARGUMENT{
    "record", &Arguments::record,
    "record file (JSON when its name ends in .json, else line format; - reads standard input)"};

}  // namespace

Grammar build_parser() {
  return Grammar{
      "daxl",
      "Verify DAXL evidence without a central service.",
      {
          {"verify",
           "verify a local DAXL-1 record",
           {RECORD_ARGUMENT},
           {ASSET_OPTION, JSON_OPTION, KEY_OPTION, NO_PROGRESS_OPTION, QUIET_OPTION, SHA256_OPTION, TRUST_OPTION,
            VERBOSE_OPTION},
           command_verify,
           {RECORD_ARGUMENT.name, ASSET_OPTION.name},
           false,
           VERIFY_EXCLUSIVE,
           "the asset file goes after --asset: daxl verify RECORD --asset FILE"},
          {"verify-url",
           "fetch and verify a DAXL-1 record",
           {{"url", &Arguments::url, "URL at which the record is published"}},
           {ASSET_OPTION, CACERT_OPTION, JSON_OPTION, KEY_OPTION, NO_PROGRESS_OPTION, QUIET_OPTION, SHA256_OPTION,
            TRUST_OPTION, VERBOSE_OPTION},
           command_verify_url,
           {},
           true,
           VERIFY_EXCLUSIVE},
          {"verify-batch",
           "verify the records that a list names, one request a line",
           {{"list", &Arguments::list,
             "file of requests: record paths, URLs or JSON objects, one a line (- or none reads standard input)",
             true}},
           {CACERT_OPTION, BATCH_JSON_OPTION, JOBS_OPTION, BATCH_KEY_OPTION, BATCH_NO_PROGRESS_OPTION,
            BATCH_QUIET_OPTION, BATCH_TRUST_OPTION, VERBOSE_OPTION},
           command_verify_batch,
           {"list"},
           true,
           VERIFY_EXCLUSIVE},
          {"inspect", "show parsed fields and deterministic inputs", {RECORD_ARGUMENT}, {}, command_inspect},
          {"id",
           "derive a DAXL-ID",
           {},
           {{"type", &Arguments::type, "TYPE", "asset type (dataset, model, agent, document, pipeline, benchmark)",
             true},
            {"asset-id", &Arguments::asset_id, "ASSET_ID", "asset identifier", true},
            {"sha256", &Arguments::sha256, "SHA256", "SHA-256 of the asset in hexadecimal", true}},
           command_id},
          {"self-test", "run local invariants and rejection checks", {}, {}, command_self_test},
      },
  };
}

}  // namespace daxl::cli
