#include "distros/distro.h"

namespace distros {

common::Record Distro::NewRecord(const std::string& release) const {
  return common::Record{
      .NameSubstr = NameSubstr,
      .Relver = takes_release == TakesRelease::kYes ? release : std::string(),
      .URL = std::string(),
  };
}

}  // namespace distros
