/*
 * Serves a C parser's allocations from malloc while counting live bytes and watching a deadline.
 * Every block has a header that links it into one list, so a single block can be unlinked without
 * a search and the destructor can free whatever a jump out of the parse left behind.
 */
#include "distros/parse_arena.h"

#include <cstdlib>

namespace index_page {
namespace {

// Reading the clock at every allocation would cost more than the parse; a
// check every so many allocations still stops a runaway parse within a few
// milliseconds of its deadline.
constexpr unsigned kAllocationsPerClockCheck = 64;

}  // namespace

ParseArena::~ParseArena() {
  while (blocks_ != nullptr) {
    Header* next = blocks_->next;
    std::free(blocks_);
    blocks_ = next;
  }
}

void ParseArena::GiveUp(Spent why) noexcept {
  spent_ = why;
  std::longjmp(escape, 1);
}

bool ParseArena::Charge(size_t size) noexcept {
  // Live bytes never exceed the maximum, so this subtraction cannot wrap, whereas adding `size`
  // first could.
  if (size > max_bytes_ - live_bytes_) {
    spent_ = Spent::kBytes;
    return false;
  }
  live_bytes_ += size;
  if (live_bytes_ > peak_bytes_) peak_bytes_ = live_bytes_;
  return true;
}

bool ParseArena::InTime() noexcept {
  if (std::chrono::steady_clock::now() <= deadline_) return true;
  spent_ = Spent::kTime;
  return false;
}

void* ParseArena::Allocate(void* arena, size_t size) noexcept {
  ParseArena& self = *static_cast<ParseArena*>(arena);
  if (++self.allocations_ % kAllocationsPerClockCheck == 0 && !self.InTime())
    self.GiveUp(Spent::kTime);
  // The first test stops a huge `size` before adding the header could wrap the sum to a small,
  // acceptable charge.
  if (size > self.max_bytes_ || !self.Charge(size + sizeof(Header))) self.GiveUp(Spent::kBytes);
  auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (header == nullptr) self.GiveUp(Spent::kMemory);
  *header = Header{nullptr, self.blocks_, size};
  if (self.blocks_ != nullptr) self.blocks_->previous = header;
  self.blocks_ = header;
  return header + 1;
}

void ParseArena::Deallocate(void* arena, void* block) noexcept {
  if (block == nullptr) return;
  ParseArena& self = *static_cast<ParseArena*>(arena);
  Header* header = static_cast<Header*>(block) - 1;
  if (header->previous != nullptr)
    header->previous->next = header->next;
  else
    self.blocks_ = header->next;
  if (header->next != nullptr) header->next->previous = header->previous;
  // Returns exactly what Allocate charged, header included.
  self.live_bytes_ -= header->size + sizeof(Header);
  std::free(header);
}

}  // namespace index_page
