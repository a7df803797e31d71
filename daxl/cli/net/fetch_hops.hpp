#pragma once

#include <map>
#include <optional>
#include <string>

#include "daxl/cli/net/fetched_record.hpp"
#include "daxl/cli/net/http_client.hpp"

// The rules of one record fetch from hop to hop: which URLs are fetched,
// which redirects are followed (301, 302, 303, 307, 308; never from https to
// plain http), and which responses end it with a record. The hops are sent
// by ScheduledFetches, each when its host allows.
namespace daxl::cli {

// A record that moved (to https, another host, a mirror) takes a hop or
// three; ten leaves room for that and ends a chain that never arrives.
inline constexpr int MAX_REDIRECTS = 10;
// Redirects to one address beyond this are a loop, even within MAX_REDIRECTS.
inline constexpr int MAX_REDIRECTS_TO_ONE_ADDRESS = 4;

// Where a fetch is along its redirects.
struct FetchPath {
  std::string url;  // the hop to request next: the URL given, then each redirect's target
  int redirects = 0;
  std::map<std::string, int> redirects_to = {};  // the URL given is not counted
};

// Throws ValueFailure when `url` cannot start a fetch: it is no http or
// https URL. Read here because libcurl would guess "http" for a URL without
// a scheme.
void check_fetched_url(const std::string& url);

// What the response to the hop `path.url` makes of the fetch: its record,
// or nothing when the fetch goes on to a redirect's target, which `path.url`
// then names. Throws the FetchFailure that ends it: a redirect refused by the
// rules, a status outside 2xx, a body that is not strict UTF-8.
std::optional<FetchedRecord> follow(FetchPath& path, HttpResponse response);

}  // namespace daxl::cli
