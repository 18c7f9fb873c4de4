// Release shapes: the release a text carries under shapes of every kind the
// catalog uses, and the order of two releases, which must be a strict weak
// order's comparison (reversed when the two are swapped, equal to itself).
// The input is two texts separated by the first NUL.
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "readers/release_shape.h"

namespace {

using readers::ReleaseForm;
using readers::ReleaseRest;
using readers::ReleaseShape;

constexpr ReleaseShape kShapes[] = {
    {.min_parts = 2, .max_parts = 2, .closing = "/"},
    {.opening = "Rocky-",
     .min_parts = 2,
     .max_parts = 2,
     .closing = "-",
     .rest = ReleaseRest::kAnything},
    {.opening = "kali-linux-",
     .min_parts = 2,
     .max_parts = 2,
     .respin_letter = true,
     .closing = "-",
     .rest = ReleaseRest::kAnything},
    {.opening = "Fedora", .words_between = true, .lead = "-"},
    {.opening = "nixos",
     .words_between = true,
     .lead = "-",
     .min_parts = 2,
     .max_parts = 9,
     .kept_parts = 2,
     .closing = ".",
     .rest = ReleaseRest::kAnything},
    {.opening = "v",
     .min_parts = 3,
     .max_parts = 3,
     .kept_parts = 2,
     .read_parts = 3,
     .closing = ".",
     .rest = ReleaseRest::kAnything},
    {.opening = "devuan_",
     .form = ReleaseForm::kCodename,
     .closing = "_",
     .rest = ReleaseRest::kAnything},
    {.form = ReleaseForm::kDate, .closing = "-raspios-", .rest = ReleaseRest::kAnything},
};

std::strong_ordering Reversed(std::strong_ordering order) { return 0 <=> order; }

void CheckOrder(readers::ReleaseOrder order, std::string_view a, std::string_view b) {
  if (readers::CompareReleases(order, a, b) != Reversed(readers::CompareReleases(order, b, a)))
    std::abort();
  if (readers::CompareReleases(order, a, a) != std::strong_ordering::equal) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view a = input.substr(0, split);
  const std::string_view b = split == std::string_view::npos ? a : input.substr(split + 1);
  for (const ReleaseShape& shape : kShapes) {
    const auto release = readers::ReadRelease({&shape, 1}, a);
    if (!release) continue;
    if (release->empty()) std::abort();
    // A date is always written whole: "YYYY-MM-DD".
    if (shape.form == ReleaseForm::kDate && release->size() != 10) std::abort();
    // A release read from a text lies within the empty line and itself.
    if (!readers::ReleaseWithinLine(*release, "") ||
        !readers::ReleaseWithinLine(*release, *release))
      std::abort();
  }
  CheckOrder(readers::ReleaseOrder::kNumeric, a, b);
  CheckOrder(readers::ReleaseOrder::kAlphabetical, a, b);
  return 0;
}
