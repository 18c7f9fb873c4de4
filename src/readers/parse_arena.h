#pragma once

#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstddef>

namespace readers {

// Holds every block the HTML parser allocates for one page, within a budget
// of live bytes and a deadline. When the budget is spent, or the system has
// no memory left, the allocation does not return: it jumps back to the
// sigsetjmp of the one parse that uses the arena (see bounded_parse.cpp), so
// a hostile page never grows past the budget. The deadline is kept by the
// parse's watchdog, which calls Expire; the arena only makes sure that the
// jump never leaves its own lists half-changed. Whatever is still held goes
// with the arena, at once and without walking the parser's tree.
class ParseArena {
 public:
  // kNoTimer: the system had no timer to give the parse's watchdog.
  enum class Spent { kNothing, kBytes, kTime, kMemory, kNoTimer };

  ParseArena(size_t max_bytes, std::chrono::steady_clock::time_point deadline) noexcept
      : max_bytes_(max_bytes), deadline_(deadline) {}
  ~ParseArena();
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  // The parser's allocator and deallocator; `arena` is the ParseArena. They
  // are called from C, so they must neither throw nor allocate with
  // operator new.
  static void* Allocate(void* arena, size_t size) noexcept;
  static void Deallocate(void* arena, void* block) noexcept;

  // Ends the parse for its deadline: at once when the parser is outside the
  // arena's code, else as that allocation or deallocation returns. Safe to
  // call from a signal handler that interrupted the parse, and only there or
  // from inside the parse.
  void Expire() noexcept;

  // Records why a parse was not even started.
  void Refuse(Spent why) noexcept;

  // Counts `size` more bytes against the budget outside the parser (the link
  // texts handed out); false once the budget is spent.
  bool Charge(size_t size) noexcept;
  // False once the deadline has passed.
  bool InTime() noexcept;

  Spent spent() const noexcept { return spent_; }
  size_t peak_bytes() const noexcept { return peak_bytes_; }
  std::chrono::steady_clock::time_point deadline() const noexcept { return deadline_; }
  // The bytes counted by Charge, which outlive the parse's blocks.
  size_t charged_bytes() const noexcept { return charged_bytes_; }

  // Where a parse that spends its budget or its time jumps to. Set by the
  // parse wrapper only; nothing else may jump.
  sigjmp_buf escape;

 private:
  // Each block sits behind its header in a list, so a block is freed on its
  // own and every block at once when the arena goes.
  struct alignas(std::max_align_t) Header {
    Header* previous;
    Header* next;
    size_t size;
  };

  // Marks the arena's own code, during which a jump would leave the block
  // list or malloc half-changed; on leaving it, a deadline that came
  // meanwhile ends the parse.
  void Enter() noexcept;
  // Counts a block of `size` bytes; false, with the bytes spent, past the budget.
  bool Count(size_t size) noexcept;
  void Leave() noexcept;
  [[noreturn]] void GiveUp(Spent why) noexcept;

  const size_t max_bytes_;
  const std::chrono::steady_clock::time_point deadline_;
  Header* blocks_ = nullptr;
  size_t live_bytes_ = 0;
  size_t peak_bytes_ = 0;
  size_t charged_bytes_ = 0;
  volatile std::sig_atomic_t inside_ = 0;
  volatile std::sig_atomic_t expired_ = 0;
  Spent spent_ = Spent::kNothing;
};

}  // namespace readers
