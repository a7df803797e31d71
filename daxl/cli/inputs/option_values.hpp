#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daxl/cli/base/arguments.hpp"

#include "daxl/core/message.hpp"
#include "daxl/core/record.hpp"
#include "daxl/core/trust.hpp"

namespace daxl::cli {

// Loads the record named on the command line; "-" reads it from standard
// input, as JSON when it begins with "{" (after white space), else as line
// format. Fails as load_record does (with `asset_hint`; a URL that is no
// file gets the advice to use verify-url), and with ValueFailure when
// standard input holds no byte at all.
FieldMap load_record_argument(const std::string& path, std::string_view asset_hint = {});

// The --asset value; an empty one counts as not given.
std::optional<std::string> asset_argument(const Arguments& args);

// The asset's digest when --asset was given, hashed now as a stream ("-"
// hashes standard input), with a progress line on standard error when the
// progress module allows one (see progress_on_terminal), unless --no-progress
// or --quiet. An empty --asset counts as not given, with a note on standard
// error unless --quiet. Throws SystemFailure.
std::optional<std::string> asset_digest_argument(const Arguments& args);

// The digest given with --sha256, in lower case; none without it.
std::optional<std::string> given_asset_digest(const Arguments& args);

// How messages name the --asset file: its path, or "standard input".
std::optional<Message> asset_name_argument(const Arguments& args);

// The trust file given with --trust, read once now (see read_trust_file);
// none without --trust.
std::shared_ptr<const TrustFile> trust_argument(const Arguments& args);

// The publisher keys pinned with --key, resolved now (see
// resolve_pinned_keys); none without --key.
std::vector<std::string> pinned_keys_argument(const Arguments& args);

}  // namespace daxl::cli
