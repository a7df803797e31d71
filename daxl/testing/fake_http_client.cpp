#include "daxl/testing/fake_http_client.hpp"

#include <algorithm>
#include <utility>

namespace daxl::testing {

void FakeHttpClient::answer(const std::string& url, std::vector<Outcome> outcomes) {
  answers_[url] = std::move(outcomes);
}

std::size_t FakeHttpClient::start(cli::HttpRequest request) {
  requests_.push_back(std::move(request));
  return requests_.size() - 1;
}

std::vector<cli::Completion<cli::HttpResponse>> FakeHttpClient::wait() {
  std::vector<cli::Completion<cli::HttpResponse>> ended;
  for (; ended_ < requests_.size(); ++ended_) {
    const std::string& url = requests_[ended_].url;
    const auto answers = answers_.find(url);
    if (answers == answers_.end()) {
      ended.push_back({ended_, cli::HttpResponse{404, "Not Found", std::nullopt, ""}});
      continue;
    }
    const std::size_t turn = std::min(answered_[url]++, answers->second.size() - 1);
    ended.push_back({ended_, answers->second[turn]});
  }
  return ended;
}

}  // namespace daxl::testing
