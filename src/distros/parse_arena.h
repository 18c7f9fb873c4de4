#pragma once

#include <chrono>
#include <csetjmp>
#include <cstddef>

namespace index_page {

// Holds every block the HTML parser allocates for one page, within a budget
// of live bytes and a deadline. When either is spent, or the system has no
// memory left, the allocation does not return: it jumps back to the
// setjmp of the one parse that uses the arena (see bounded_parse.cpp), so a
// hostile page never grows past the budget and never runs long. Whatever is
// still held goes with the arena, at once and without walking the parser's
// tree.
class ParseArena {
 public:
  enum class Spent { kNothing, kBytes, kTime, kMemory };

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

  // Counts `size` more bytes against the budget outside the parser (the link
  // texts handed out); false once the budget is spent.
  bool Charge(size_t size) noexcept;
  // False once the deadline has passed.
  bool InTime() noexcept;

  Spent spent() const noexcept { return spent_; }
  size_t peak_bytes() const noexcept { return peak_bytes_; }

  // Where an allocation that spends the budget jumps to. Set by the parse
  // wrapper only; nothing else may jump.
  std::jmp_buf escape;

 private:
  // Each block sits behind its header in a list, so a block is freed on its
  // own and every block at once when the arena goes.
  struct alignas(std::max_align_t) Header {
    Header* previous;
    Header* next;
    size_t size;
  };

  [[noreturn]] void GiveUp(Spent why) noexcept;

  const size_t max_bytes_;
  const std::chrono::steady_clock::time_point deadline_;
  Header* blocks_ = nullptr;
  size_t live_bytes_ = 0;
  size_t peak_bytes_ = 0;
  unsigned allocations_ = 0;
  Spent spent_ = Spent::kNothing;
};

}  // namespace index_page
