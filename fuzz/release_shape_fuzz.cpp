// Release shapes: the release a text carries under each shape of the
// catalog's rows (their index entries and their torrents' names), and the
// order of two releases, each row's too, which must be a strict weak order's
// comparison (reversed when the two are swapped, equal to itself). The input
// is two texts separated by the first NUL.
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "distros/catalog.h"
#include "readers/release_shape.h"

namespace {

using readers::ReleaseForm;
using readers::ReleaseShape;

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
  for (const distros::Distro& distro : distros::Catalog()) {
    for (const auto shapes : {distro.releases.index_entries, distro.releases.in_names}) {
      for (const ReleaseShape& shape : shapes) {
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
    }
    if (distro.CompareReleases(a, b) != Reversed(distro.CompareReleases(b, a)) ||
        distro.CompareReleases(a, a) != std::strong_ordering::equal)
      std::abort();
  }
  CheckOrder(readers::ReleaseOrder::kNumeric, a, b);
  CheckOrder(readers::ReleaseOrder::kAlphabetical, a, b);
  return 0;
}
