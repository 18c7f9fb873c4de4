#include "readers/parse_watchdog.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>

namespace readers {
namespace {

// The arena of the parse being watched; null outside Start..Stop.
std::atomic<ParseArena*> watched{nullptr};
static_assert(std::atomic<ParseArena*>::is_always_lock_free);

int DeadlineSignal() { return SIGRTMIN; }

// Acts only on this program's own timer, for the parse it was set for.
void OnDeadline(int, siginfo_t* info, void*) {
  if (info->si_code != SI_TIMER) return;
  ParseArena* arena = watched.load(std::memory_order_relaxed);
  if (arena != nullptr && info->si_value.sival_ptr == arena) arena->Expire();
}

timespec AsTimespec(std::chrono::steady_clock::time_point when) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  return timespec{static_cast<time_t>(seconds.count()),
                  static_cast<long>((since - seconds).count())};
}

}  // namespace

ParseWatchdog::ParseWatchdog(ParseArena& arena) noexcept : arena_(arena) {
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = DeadlineSignal();
  event.sigev_value.sival_ptr = &arena_;
  event._sigev_un._tid = gettid();
  // steady_clock is CLOCK_MONOTONIC in libstdc++, so the arena's deadline
  // can be given as it is.
  if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
  struct sigaction action {};
  action.sa_sigaction = &OnDeadline;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(DeadlineSignal(), &action, &former_action_);
  sigset_t deadline_only;
  sigemptyset(&deadline_only);
  sigaddset(&deadline_only, DeadlineSignal());
  pthread_sigmask(SIG_UNBLOCK, &deadline_only, &former_mask_);
  ready_ = true;
}

ParseWatchdog::~ParseWatchdog() {
  if (!ready_) return;
  Stop();
  timer_delete(timer_);  // a signal it raised is handled, as a no-op, on the way out
  sigaction(DeadlineSignal(), &former_action_, nullptr);
  pthread_sigmask(SIG_SETMASK, &former_mask_, nullptr);
}

void ParseWatchdog::Start() noexcept {
  watched.store(&arena_, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const itimerspec at{.it_interval = {}, .it_value = AsTimespec(arena_.deadline())};
  timer_settime(timer_, TIMER_ABSTIME, &at, nullptr);
}

void ParseWatchdog::Stop() noexcept {
  watched.store(nullptr, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace readers
