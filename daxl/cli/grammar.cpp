/*
 * Describes the command line as data: each spec ties a name to an Arguments member, with help text
 * and, for numbers, bounds. command_grammar groups the specs by command with each command's
 * handler. Specs that several commands use are defined once. verify-batch has its own specs where
 * its wording differs, but they write to the same members, so a handler reads one field whichever
 * spec filled it.
 */
#include "daxl/cli/grammar.hpp"

#include "daxl/cli/commands/commands.hpp"

namespace daxl::cli {
namespace {

// Writes Arguments::json and has no metavar; verify and verify-url list it, while verify-batch
// lists BATCH_JSON_OPTION for the same member.
const OptionSpec JSON_OPTION{.name = "json", .dest = &Arguments::json, .help = "print the report as JSON"};
// verify lists it in reads_standard_input beside the record argument, the two places where - may
// stand for standard input; it is exclusive with --sha256.
const OptionSpec ASSET_OPTION{.name = "asset",
                              .dest = &Arguments::asset,
                              .metavar = "ASSET",  // - hashes standard input
                              .help = "also compare the declared SHA-256 with this file"};
// Writes Arguments::asset_sha256, not Arguments::sha256: the id command's own --sha256 fills that
// other member, so the same option name means an asset's digest here and an identifier input
// there.
const OptionSpec SHA256_OPTION{.name = "sha256",
                               .dest = &Arguments::asset_sha256,
                               .metavar = "SHA256",
                               .help = "compare the declared SHA-256 with this digest of the asset, read no file"};
// Shared by verify and verify-url; verify-batch writes the same member through BATCH_KEY_OPTION,
// whose help adds that a request may name its own key.
const OptionSpec KEY_OPTION{.name = "key",
                            .dest = &Arguments::key,
                            .metavar = "KEY",
                            .help = "require the record's public key to be this key (Base64) or the key in this file"};
// One spec for all three verify commands, help text included; together with the quiet options, it
// is the only option with a one-letter form.
const OptionSpec VERBOSE_OPTION{.name = "verbose",
                                .dest = &Arguments::verbose,
                                .help = "also say what was verified, and why each check failed or was not checked",
                                .short_name = 'v'};
// Its help speaks of hashing an asset, so verify-batch fills the same member through
// BATCH_NO_PROGRESS_OPTION, where the progress line follows requests.
const OptionSpec NO_PROGRESS_OPTION{
    .name = "no-progress", .dest = &Arguments::no_progress, .help = "show no progress line while the asset is hashed"};
// Listed by verify and verify-url; verify-batch's quiet still prints a line per request that is
// not VALID, so it uses BATCH_QUIET_OPTION with the same member and short name.
const OptionSpec QUIET_OPTION{.name = "quiet",
                              .dest = &Arguments::quiet,
                              .help = "print nothing: the exit status says everything",
                              .short_name = 'q'};
// Listed only by the commands marked fetches; both pass Arguments::cacert to choose_trusted_roots
// before anything is fetched.
const OptionSpec CACERT_OPTION{.name = "cacert",
                               .dest = &Arguments::cacert,
                               .metavar = "FILE",
                               .help = "trust the certificates in this PEM file instead of the built-in roots"};
// The single-record wording; BATCH_TRUST_OPTION writes the same member for verify-batch.
const OptionSpec TRUST_OPTION{
    .name = "trust",
    .dest = &Arguments::trust,
    .metavar = "FILE",
    .help = "require the record's public key to be one this trust file trusts for its publisher"};
// Quiet prints nothing, so it cannot go with what asks for more output; a key
// is pinned one way or the other; an asset is hashed or its digest given.
// verify, verify-url and verify-batch share them.
const std::vector<std::pair<std::string_view, std::string_view>> EXCLUSIVE_OPTIONS = {
    {"quiet", "json"}, {"quiet", "verbose"}, {"key", "trust"}, {"asset", "sha256"}};
// verify-batch's own words for the options it shares.
const OptionSpec BATCH_JSON_OPTION{
    .name = "json", .dest = &Arguments::json, .help = "print one JSON object per request, one a line (JSON Lines)"};
// Same member and metavar as KEY_OPTION; only the help differs, because a request line may name a
// key that replaces this one.
const OptionSpec BATCH_KEY_OPTION{.name = "key",
                                  .dest = &Arguments::key,
                                  .metavar = "KEY",
                                  .help =
                                      "require each record's public key to be this key (Base64) or a key in this "
                                      "file, unless its request names one"};
const OptionSpec BATCH_TRUST_OPTION{.name = "trust",
                                    .dest = &Arguments::trust,
                                    .metavar = "FILE",
                                    .help =
                                        "require each record's public key to be one this trust file trusts for its "
                                        "publisher (a request may then name no key of its own)"};
// Shares the short name 'q' with QUIET_OPTION; no command lists both, so the letter keeps one
// meaning within each command.
const OptionSpec BATCH_QUIET_OPTION{.name = "quiet",
                                    .dest = &Arguments::quiet,
                                    .help = "print only a line on standard error for each request that is not VALID",
                                    .short_name = 'q'};
const OptionSpec BATCH_NO_PROGRESS_OPTION{.name = "no-progress",
                                          .dest = &Arguments::no_progress,
                                          .help = "show no progress line while the requests are verified"};
// Capped by MAX_JOBS through .most; when the option is absent, command_verify_batch uses
// available_processors() instead.
const OptionSpec JOBS_OPTION{
    .name = "jobs",
    .dest = &Arguments::jobs,
    .metavar = "N",
    .help = "verify this many requests at once (default: the processors available, at most 64)",
    .most = MAX_JOBS};
// Writes Arguments::unordered, which command_verify_batch copies to the run; without it, results
// keep the list's order.
const OptionSpec UNORDERED_OPTION{
    .name = "unordered",
    .dest = &Arguments::unordered,
    .help =
        "write each request's line as soon as it ends, not in the list's order (text lines begin with the line "
        "number)"};
const OptionSpec FIRST_LINE_OPTION{.name = "first-line",
                                   .dest = &Arguments::first_line,
                                   .metavar = "N",
                                   .help = "number the list's first line N, as in the longer list it was cut from",
                                   .most = MAX_FIRST_LINE};
// --retries: what it tries again, and how often by default, differ by command.
OptionSpec retries_option(std::string_view help) {
  // Both commands fill Arguments::retries with the same bounds, 0 to MAX_RETRIES; only the help,
  // which states each command's default, differs.
  return {
      .name = "retries", .dest = &Arguments::retries, .metavar = "N", .help = help, .most = MAX_RETRIES, .least = 0};
}
// command_verify_url passes args.retries.value_or(0) to fetch_record, the default this help names.
const OptionSpec URL_RETRIES_OPTION = retries_option(
    "try a fetch that failed for a while (a time-out, a reset, 429, 503) again up to N times (default 0)");
// When the option is absent, command_verify_batch falls back to DEFAULT_RETRIES.
const OptionSpec BATCH_RETRIES_OPTION = retries_option(
    "try a request that failed for a while (a time-out, a reset, 429, 503) again up to N times (default 3)");
// Capped by MAX_HOST_RATE; when absent, the batch run's host_rate stays empty.
const OptionSpec HOST_RATE_OPTION{.name = "host-rate",
                                  .dest = &Arguments::host_rate,
                                  .metavar = "R",
                                  .help = "send at most R requests a second to each host",
                                  .most = MAX_HOST_RATE};
// One spec serves verify and inspect; only verify lists it under reads_standard_input.
const PositionalSpec RECORD_ARGUMENT{
    .name = "record",
    .dest = &Arguments::record,
    .help = "record file (JSON when its name ends in .json, else line format; - reads standard input)"};

}  // namespace

// Builds the whole table afresh on each call; each command entry pairs its arguments with a
// handler declared in commands.hpp.
Grammar command_grammar() {
  // Only verify-url and verify-batch are marked fetches. The three verify commands share
  // EXCLUSIVE_OPTIONS, verify-batch's list may be left out, all three of id's options are
  // required, and self-test takes no arguments.
  return Grammar{
      .program = "daxl",
      .description = "Verify DAXL evidence without a central service.",
      .commands =
          {
              {.name = "verify",
               .help = "verify a local DAXL-1 record",
               .positionals = {RECORD_ARGUMENT},
               .options = {ASSET_OPTION, JSON_OPTION, KEY_OPTION, NO_PROGRESS_OPTION, QUIET_OPTION, SHA256_OPTION,
                           TRUST_OPTION, VERBOSE_OPTION},
               .handler = command_verify,
               .reads_standard_input = {RECORD_ARGUMENT.name, ASSET_OPTION.name},
               .exclusive = EXCLUSIVE_OPTIONS,
               .extra_positional_hint = "the asset file goes after --asset: daxl verify RECORD --asset FILE"},
              {.name = "verify-url",
               .help = "fetch and verify a DAXL-1 record",
               .positionals =
                   {{.name = "url", .dest = &Arguments::url, .help = "URL at which the record is published"}},
               .options = {ASSET_OPTION, CACERT_OPTION, JSON_OPTION, KEY_OPTION, NO_PROGRESS_OPTION, QUIET_OPTION,
                           URL_RETRIES_OPTION, SHA256_OPTION, TRUST_OPTION, VERBOSE_OPTION},
               .handler = command_verify_url,
               .fetches = true,
               .exclusive = EXCLUSIVE_OPTIONS},
              {.name = "verify-batch",
               .help = "verify the records that a list names, one request a line",
               .positionals = {{.name = "list",
                                .dest = &Arguments::list,
                                .help = "file of requests: record paths, URLs or JSON objects, one a line (- or none "
                                        "reads standard input)",
                                .optional = true}},
               .options = {CACERT_OPTION, FIRST_LINE_OPTION, HOST_RATE_OPTION, BATCH_JSON_OPTION, JOBS_OPTION,
                           BATCH_KEY_OPTION, BATCH_NO_PROGRESS_OPTION, BATCH_QUIET_OPTION, BATCH_RETRIES_OPTION,
                           BATCH_TRUST_OPTION, UNORDERED_OPTION, VERBOSE_OPTION},
               .handler = command_verify_batch,
               .reads_standard_input = {"list"},
               .fetches = true,
               .exclusive = EXCLUSIVE_OPTIONS},
              {.name = "inspect",
               .help = "show parsed fields and deterministic inputs",
               .positionals = {RECORD_ARGUMENT},
               .handler = command_inspect},
              {.name = "id",
               .help = "derive a DAXL-ID",
               .options = {{.name = "type",
                            .dest = &Arguments::type,
                            .metavar = "TYPE",
                            .help = "asset type (dataset, model, agent, document, pipeline, benchmark)",
                            .required = true},
                           {.name = "asset-id",
                            .dest = &Arguments::asset_id,
                            .metavar = "ASSET_ID",
                            .help = "asset identifier",
                            .required = true},
                           {.name = "sha256",
                            .dest = &Arguments::sha256,
                            .metavar = "SHA256",
                            .help = "SHA-256 of the asset in hexadecimal",
                            .required = true}},
               .handler = command_id},
              {.name = "self-test", .help = "run local invariants and rejection checks", .handler = command_self_test},
          },
  };
}

}  // namespace daxl::cli
