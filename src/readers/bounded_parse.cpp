#include "readers/bounded_parse.h"

#include <csetjmp>

#include "readers/parse_watchdog.h"

namespace readers {

// Leaving a parse by siglongjmp, from the arena's allocator or from the
// watchdog's signal handler, is sound here because:
// - this frame, which calls sigsetjmp, stays live until the parse returns;
//   the watchdog, its one object with a destructor, is made before the
//   sigsetjmp and not changed after it, and no local changed after it is
//   read after the jump;
// - between here and the jump there are only gumbo's C frames, the C library
//   functions they call (none of which takes a lock: gumbo never calls
//   malloc itself), and the arena, which holds off a jump while its own
//   code runs (see ParseArena::Expire) and creates no C++ objects;
// - gumbo 0.10.1 allocates only through the options' allocator (its own
//   malloc and free are called from the default options alone) and writes
//   no global state, so a jump leaves nothing half-changed outside the
//   arena, which is dropped whole;
// - the jump restores the signal mask that sigsetjmp saved, so the deadline
//   signal is not left blocked.
[[gnu::noinline]] const GumboOutput* ParseInArena(ParseArena& arena,
                                                  std::string_view html) noexcept {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &ParseArena::Allocate;
  options.deallocator = &ParseArena::Deallocate;
  options.userdata = &arena;
  options.max_errors = 0;  // the error list would cost memory quadratic in the nesting depth
  ParseWatchdog watchdog(arena);
  if (!watchdog.ready()) {
    arena.Refuse(ParseArena::Spent::kNoTimer);
    return nullptr;
  }
  if (sigsetjmp(arena.escape, 1) != 0) {
    watchdog.Stop();
    return nullptr;
  }
  watchdog.Start();
  const GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  watchdog.Stop();
  return output;
}

}  // namespace readers
