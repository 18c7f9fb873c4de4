/*
 * Answers questions about one distribution by handing its row's release shapes and order to the
 * shared release readers.
 */
#include "distros/distro.h"

namespace distros {

common::Record Distro::NewRecord(const std::string& release) const {
  // With kNo the release is dropped here, so the operations start from an empty Relver.
  return common::Record{
      .NameSubstr = NameSubstr,
      .Relver = takes_release == TakesRelease::kYes ? release : std::string(),
      .URL = std::string(),
  };
}

std::string Distro::ReleaseIndexAddress() const {
  // Joined without a separator: index_path brings its own leading slash, or is empty.
  return std::string(origin) + std::string(releases.index_path);
}

std::optional<std::string> Distro::ReleaseInName(std::string_view torrent_name) const {
  return readers::ReadRelease(releases.in_names, torrent_name);
}

std::strong_ordering Distro::CompareReleases(std::string_view a, std::string_view b) const {
  return readers::CompareReleases(releases.order, a, b);
}

bool Distro::ReleaseWithinLine(std::string_view release, std::string_view line) const {
  return readers::ReleaseWithinLine(release, line);
}

}  // namespace distros
