/*
 * Reads from two environment variables where torrents go and how much room they must leave.
 * ReadSeedingSpace checks the folder pattern before it stores it; FolderOf expands the pattern
 * later without reporting errors, so it depends on that check. The variables come through the
 * function passed in, and ProcessVariable is the one that asks the process itself.
 */
#include "command/seeding_space.h"

#include <cstdlib>
#include <limits>

#include "util/text_escape.h"

namespace command {
namespace {

constexpr const char* kFolderVariable = "ISOFERRY_DOWNLOAD_DIR";
constexpr const char* kMinFreeVariable = "ISOFERRY_MIN_FREE";

// Checks the pattern: absolute, and no "%" but "%d" and "%%".
util::Error CheckPattern(std::string_view pattern) {
  if (pattern.empty())
    return util::Error::Of("empty: leave it unset for the daemon's own download folder");
  if (pattern.front() != '/')
    return util::Error::Of(util::QuoteValue(pattern) + ": not an absolute path");
  // Each step passes both characters of an escape, so the second % of "%%" does not begin another:
  // "/a%%d" holds one "%%" and a plain d. A % in last place yields an escape of one character,
  // which matches neither form and is refused.
  for (size_t at = pattern.find('%'); at != std::string_view::npos;
       at = pattern.find('%', at + 2)) {
    const std::string_view escape = pattern.substr(at, 2);
    if (escape != "%d" && escape != "%%")
      return util::Error::Of(util::QuoteValue(pattern) + ": unknown escape " +
                             util::QuoteValue(escape) + ": only %d and %% are known");
  }
  return util::Error::Ok();
}

}  // namespace

std::optional<std::string> ProcessVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string FolderOf(std::string_view pattern, std::string_view word) {
  std::string folder;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      folder += pattern[i];
      continue;
    }
    ++i;
    // Any character but d stands for itself after a %, which is how "%%" becomes "%".
    if (pattern[i] == 'd')
      folder += word;
    else
      folder += pattern[i];
  }
  return folder;
}

util::Result<uint64_t> ParseSize(std::string_view text) {
  static constexpr std::string_view kSuffixes = "KMGT";
  const util::Error not_a_size = util::Error::Of(
      util::QuoteValue(text) + ": not a size: bytes, or a number with K, M, G or T after it");
  int shift = 0;
  if (!text.empty()) {
    const size_t suffix = kSuffixes.find(text.back());
    if (suffix != std::string_view::npos) {
      // The position in kSuffixes gives the power of 1024: K at 0 shifts by 10 bits, G at 2 by 30.
      shift = 10 * static_cast<int>(suffix + 1);
      text.remove_suffix(1);
    }
  }
  // Refuses a suffix with no number, such as "G", as well as empty text.
  if (text.empty()) return not_a_size;
  uint64_t count = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return not_a_size;
    const uint64_t value = static_cast<uint64_t>(digit - '0');
    // Tested before the multiplication, because unsigned arithmetic would wrap silently: count *
    // 10 + value fits exactly when count is at most (max - value) / 10.
    if (count > (std::numeric_limits<uint64_t>::max() - value) / 10) return not_a_size;
    count = count * 10 + value;
  }
  // The shift would drop high bits without a sign of it; with T, the largest count that passes is
  // 2^24 - 1.
  if (count > (std::numeric_limits<uint64_t>::max() >> shift)) return not_a_size;
  return count << shift;
}

util::Result<SeedingSpace> ReadSeedingSpace(const SetVariable& env,
                                            std::optional<uint64_t> default_min_free) {
  SeedingSpace space{.folder_pattern = "", .min_free = default_min_free};
  if (const std::optional<std::string> pattern = env(kFolderVariable)) {
    if (util::Error bad = CheckPattern(*pattern))
      return bad.Wrap(std::string(kFolderVariable) + ": ");
    space.folder_pattern = *pattern;
  }
  if (const std::optional<std::string> min_free = env(kMinFreeVariable)) {
    util::Result<uint64_t> size = ParseSize(*min_free);
    if (!size.ok()) return size.error().Wrap(std::string(kMinFreeVariable) + ": ");
    space.min_free = size.value();
  }
  // Done after both the default and the variable have had their say, so a default of 0 also means
  // no check.
  if (space.min_free == 0) space.min_free.reset();
  return space;
}

}  // namespace command
