#pragma once

#include <csignal>
#include <ctime>

#include "readers/parse_arena.h"

namespace readers {

// Ends a parse at its arena's deadline whatever the parser is doing: gumbo
// can run for minutes without allocating (each character of text scans the
// stack of open elements), so a clock read by the allocator alone does not
// bound it. A timer of this thread's own raises a signal at the deadline,
// whose handler calls ParseArena::Expire.
//
// Why a timer and a jump rather than a child process under RLIMIT_CPU: the
// arena already owns every byte gumbo has and already leaves a parse by
// siglongjmp when its budget is spent (see bounded_parse.cpp), so abandoning
// gumbo's frames at any point outside the arena's own code leaks nothing and
// leaves nothing half-changed that is used again; a child would need the
// link texts and the errors carried back over a pipe. The signal is a
// real-time one that nothing else in the program uses (libcurl runs with
// CURLOPT_NOSIGNAL; SIGALRM is left to whoever owns it, libFuzzer for one),
// and it goes to this thread alone, never to a resolver thread of libcurl.
//
// Only one parse is watched at a time; the handler finds it through a
// process-wide pointer, the one thing a signal handler can reach.
class ParseWatchdog {
 public:
  // Readies the timer and the handler; nothing fires before Start.
  explicit ParseWatchdog(ParseArena& arena) noexcept;
  // Stops the timer, and puts back the signal's former handler and mask.
  ~ParseWatchdog();
  ParseWatchdog(const ParseWatchdog&) = delete;
  ParseWatchdog& operator=(const ParseWatchdog&) = delete;

  // False when the system had no timer to give; then the parse must not run.
  bool ready() const noexcept { return ready_; }

  // From here until Stop, the deadline ends the parse by a jump to the
  // arena's escape, at once if it has already passed.
  void Start() noexcept;
  // From here on, the deadline does nothing; call it first on every way out
  // of the parse, the jump's included.
  void Stop() noexcept;

 private:
  ParseArena& arena_;
  timer_t timer_{};
  struct sigaction former_action_ {};
  sigset_t former_mask_{};
  bool ready_ = false;
};

}  // namespace readers
