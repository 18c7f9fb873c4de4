#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace command {

// Reads one environment variable: none when it is unset, which differs here
// from set and empty. Tests pass their own.
using SetVariable = std::function<std::optional<std::string>(const char* name)>;

std::optional<std::string> ProcessVariable(const char* name);

// Where the torrents of a run go and how much room they must leave:
// ISOFERRY_DOWNLOAD_DIR and ISOFERRY_MIN_FREE.
struct SeedingSpace {
  // An absolute path in which "%d" stands for the distribution's word and
  // "%%" for "%"; empty for the daemon's own folder.
  std::string folder_pattern;
  // The bytes every folder a release uses keeps free; none: no check, and
  // the adds go out as they are (never paused).
  std::optional<uint64_t> min_free;
};

// The folder of the distribution `word` for `pattern` (checked by
// ReadSeedingSpace); empty for an empty pattern.
std::string FolderOf(std::string_view pattern, std::string_view word);

// A size: decimal digits with an optional K, M, G or T (powers of 1024).
util::Result<uint64_t> ParseSize(std::string_view text);

// Reads both variables; `default_min_free` applies where ISOFERRY_MIN_FREE
// is unset, and a value of 0 turns the check off. A bad value is an error
// that names its variable.
util::Result<SeedingSpace> ReadSeedingSpace(const SetVariable& env,
                                            std::optional<uint64_t> default_min_free);

// What follow keeps free where ISOFERRY_MIN_FREE is unset: 1 GiB.
inline constexpr uint64_t kFollowMinFree = uint64_t{1} << 30;

}  // namespace command
