/*
 * Serves the parser's allocations with malloc and links each block into a list through a header in
 * front of it, so the destructor can free whatever was left. Allocate and Deallocate work between
 * Enter and Leave; a deadline that falls in between is only noted by Expire and acted on by Leave.
 * GiveUp records the reason and jumps, so escape must be set before the first allocation.
 */
#include "readers/parse_arena.h"

#include <atomic>
#include <cstdlib>

namespace readers {
namespace {

// Keeps the compiler from moving the arena's memory accesses across the
// marks that a signal handler on this thread reads.
void SignalFence() noexcept { std::atomic_signal_fence(std::memory_order_seq_cst); }

}  // namespace

ParseArena::~ParseArena() {
  while (blocks_ != nullptr) {
    Header* next = blocks_->next;
    std::free(blocks_);
    blocks_ = next;
  }
}

void ParseArena::Enter() noexcept {
  inside_ = 1;
  SignalFence();
}

void ParseArena::Leave() noexcept {
  SignalFence();
  inside_ = 0;
  SignalFence();
  // Read only after inside_ is cleared: a signal between the two steps then jumps from Expire
  // itself, where the other order could note it and never act on it.
  if (expired_) GiveUp(Spent::kTime);
}

void ParseArena::Expire() noexcept {
  expired_ = 1;
  SignalFence();
  if (!inside_) GiveUp(Spent::kTime);
}

void ParseArena::Refuse(Spent why) noexcept { spent_ = why; }

void ParseArena::GiveUp(Spent why) noexcept {
  spent_ = why;
  inside_ = 0;
  siglongjmp(escape, 1);
}

bool ParseArena::Count(size_t size) noexcept {
  // Subtracting cannot wrap, since live_bytes_ never exceeds max_bytes_; adding size to
  // live_bytes_ could.
  if (size > max_bytes_ - live_bytes_) {
    spent_ = Spent::kBytes;
    return false;
  }
  live_bytes_ += size;
  if (live_bytes_ > peak_bytes_) peak_bytes_ = live_bytes_;
  return true;
}

bool ParseArena::Charge(size_t size) noexcept {
  if (!Count(size)) return false;
  charged_bytes_ += size;
  return true;
}

bool ParseArena::InTime() noexcept {
  if (std::chrono::steady_clock::now() <= deadline_) return true;
  spent_ = Spent::kTime;
  return false;
}

void* ParseArena::Allocate(void* arena, size_t size) noexcept {
  ParseArena& self = *static_cast<ParseArena*>(arena);
  self.Enter();
  // The first test keeps a huge size from wrapping when the header is added.
  if (size > self.max_bytes_ || !self.Count(size + sizeof(Header))) self.GiveUp(Spent::kBytes);
  auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (header == nullptr) self.GiveUp(Spent::kMemory);
  *header = Header{nullptr, self.blocks_, size};
  if (self.blocks_ != nullptr) self.blocks_->previous = header;
  self.blocks_ = header;
  self.Leave();
  return header + 1;
}

void ParseArena::Deallocate(void* arena, void* block) noexcept {
  if (block == nullptr) return;
  ParseArena& self = *static_cast<ParseArena*>(arena);
  self.Enter();
  Header* header = static_cast<Header*>(block) - 1;
  if (header->previous != nullptr)
    header->previous->next = header->next;
  else
    self.blocks_ = header->next;
  if (header->next != nullptr) header->next->previous = header->previous;
  self.live_bytes_ -= header->size + sizeof(Header);
  std::free(header);
  self.Leave();
}

}  // namespace readers
