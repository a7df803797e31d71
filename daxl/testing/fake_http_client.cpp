/*
 * Records each started request and returns its position as its id. wait() ends every request not
 * yet ended, taking the next scripted outcome for the exact URL from answers_ and advancing that
 * URL's counter in answered_. borrowed() wraps a client the test keeps, so fetch code can own a
 * unique_ptr that only forwards calls.
 */
#include "daxl/testing/fake_http_client.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <variant>

namespace daxl::testing {

void FakeHttpClient::answer(const std::string& url, std::vector<Outcome> outcomes) {
  answers_[url] = std::move(outcomes);
}

std::size_t FakeHttpClient::start(cli::HttpRequest request) {
  requests_.push_back(std::move(request));
  // The id is the request's index in requests_, which wait() later reports as the completion's id.
  return requests_.size() - 1;
}

std::vector<cli::Completion<cli::HttpResponse>> FakeHttpClient::wait(
    std::optional<std::chrono::steady_clock::time_point>) {
  std::vector<cli::Completion<cli::HttpResponse>> ended;
  const auto now = std::chrono::steady_clock::now();
  for (; ended_ < requests_.size(); ++ended_) {
    const cli::HttpRequest& request = requests_[ended_];
    const auto answers = answers_.find(request.url);
    Outcome outcome = cli::HttpResponse{404, "Not Found", std::nullopt, ""};
    // Example: with outcomes {A, B}, the first request for the URL gets A and every later one gets
    // B, since the counter is clamped to the last index.
    if (answers != answers_.end())
      outcome = answers->second[std::min(answered_[request.url]++, answers->second.size() - 1)];
    // Sent now, as far as the deadline goes.
    if (auto* response = std::get_if<cli::HttpResponse>(&outcome))
      response->ends_by = request.ends_by.value_or(now + request.deadline);
    ended.push_back({ended_, std::move(outcome)});
  }
  return ended;
}

namespace {

class Borrowed final : public cli::HttpClient {
 public:
  explicit Borrowed(cli::HttpClient& client) : client_(client) {}
  std::size_t start(cli::HttpRequest request) override { return client_.start(std::move(request)); }
  std::vector<cli::Completion<cli::HttpResponse>> wait(
      std::optional<std::chrono::steady_clock::time_point> until) override {
    return client_.wait(until);
  }
  void wake() noexcept override { client_.wake(); }

 private:
  cli::HttpClient& client_;
};

}  // namespace

cli::ScheduledFetches::MakeClient borrowed(cli::HttpClient& client) {
  return [&client](cli::ConnectionSharing) { return std::make_unique<Borrowed>(client); };
}

}  // namespace daxl::testing
