#include "readers/fetch_budget.h"

#include "util/quantity_text.h"

namespace readers {
namespace {

const FetchBudget* live_budget = nullptr;  // the one that lives, if any

}  // namespace

FetchBudget::FetchBudget(std::chrono::milliseconds length,
                         std::chrono::steady_clock::time_point start)
    : deadline_{.end = start + length,
                .cause = "the distribution's fetches took longer than " +
                         util::DurationText(length, util::DurationForm::kWords)} {
  live_budget = this;
}

FetchBudget::~FetchBudget() { live_budget = nullptr; }

http::SharedDeadline FetchBudget::Current() {
  return live_budget != nullptr ? live_budget->deadline_ : http::SharedDeadline{};
}

}  // namespace readers
