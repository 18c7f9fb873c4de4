#include "distros/bounded_parse.h"

#include <csetjmp>

namespace index_page {

// Leaving a parse by longjmp is sound here because:
// - this frame, which calls setjmp, stays live until the parse returns, and
//   holds nothing with a destructor, nor any local changed after setjmp;
// - between here and the jump there are only gumbo's C frames and the
//   arena's noexcept allocator, which creates no C++ objects;
// - gumbo 0.10.1 allocates only through the options' allocator (its own
//   malloc and free are called from the default options alone) and writes
//   no global state, so a jump leaves nothing half-changed outside the
//   arena, which is dropped whole.
[[gnu::noinline]] const GumboOutput* ParseInArena(ParseArena& arena,
                                                  std::string_view html) noexcept {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &ParseArena::Allocate;
  options.deallocator = &ParseArena::Deallocate;
  options.userdata = &arena;
  options.max_errors = 0;  // the error list would cost memory quadratic in the nesting depth
  if (setjmp(arena.escape) != 0) return nullptr;
  return gumbo_parse_with_options(&options, html.data(), html.size());
}

}  // namespace index_page
