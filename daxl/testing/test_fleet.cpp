/*
 * Builds on a ServerProcess named "fleet", given the TLS options, the host list and any silent
 * hosts, which serves every host on one port. serve() stores responses per host by putting the
 * host in front of the path. figures() asks the process for its counts and parses the reply.
 */
#include "daxl/testing/test_fleet.hpp"

#include <sstream>

namespace daxl::testing {
namespace {

std::vector<std::string> fleet_arguments(const std::vector<std::string>& hosts,
                                         const std::vector<std::string>& silent_hosts, const TlsIdentity& tls) {
  std::vector<std::string> args = tls_arguments(tls);
  args.push_back("--hosts");
  args.insert(args.end(), hosts.begin(), hosts.end());
  if (!silent_hosts.empty()) {
    args.push_back("--silent-hosts");
    args.insert(args.end(), silent_hosts.begin(), silent_hosts.end());
  }
  return args;
}

}  // namespace

std::vector<std::string> fleet_addresses(int count) {
  std::vector<std::string> addresses;
  for (int host = 1; host <= count; ++host) addresses.push_back("127.0.1." + std::to_string(host));
  return addresses;
}

std::string ip_names(const std::vector<std::string>& addresses) {
  std::string names;
  for (const std::string& address : addresses) names += (names.empty() ? "IP:" : ",IP:") + address;
  return names;
}

TestFleet::TestFleet(const std::vector<std::string>& hosts, const std::vector<std::string>& silent_hosts,
                     const TlsIdentity& tls)
    : process_("fleet", fleet_arguments(hosts, silent_hosts, tls)) {}

void TestFleet::serve(const std::string& host, const std::string& path, const std::string& response) const {
  process_.serve("/" + host + path, response);
}

std::string TestFleet::url(const std::string& host, std::string_view path) const {
  return "https://" + host + ":" + std::to_string(process_.port()) + std::string(path);
}

std::map<std::string, HostFigures> TestFleet::figures() const {
  std::map<std::string, HostFigures> figures;
  std::istringstream lines(process_.ask("figures"));
  std::string host;
  HostFigures seen;
  // Five numbers are read after each host word. Text that does not parse stops the loop, and a
  // host that appears twice keeps its last figures.
  while (lines >> host >> seen.connections >> seen.requests >> seen.most_at_once >> seen.most_before_answer >>
         seen.early)
    figures[host] = seen;
  return figures;
}

}  // namespace daxl::testing
