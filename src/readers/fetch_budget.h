#pragma once

#include <chrono>

#include "http/fetch_options.h"

namespace readers {

// The time that one distribution's fetches of a run have together, from the
// budget's start: while one lives, every GetResponse ends by its end at the
// latest, with an error that names the budget, and one that starts after it
// sends nothing. Each fetch keeps its own time limit as well. One lives at a
// time, for the distribution being read; a page the run already holds costs
// nothing.
class FetchBudget {
 public:
  explicit FetchBudget(
      std::chrono::milliseconds length,
      std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());
  ~FetchBudget();
  FetchBudget(const FetchBudget&) = delete;
  FetchBudget& operator=(const FetchBudget&) = delete;

  // The deadline of a fetch under the budget that lives, if any; none
  // otherwise.
  static http::SharedDeadline Current();

 private:
  http::SharedDeadline deadline_;
};

}  // namespace readers
