/*
 * Words a bound in the largest unit that divides it exactly, so no message shows a rounded figure.
 */
#include "http/bound_text.h"

namespace http {
namespace {

std::string Counted(long long count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

}  // namespace

std::string SizeText(size_t bytes) {
  constexpr size_t kKiB = 1024;
  constexpr size_t kMiB = 1024 * kKiB;
  // Zero divides by every unit, so it is kept out here and reads "0 bytes". 1572864 is no whole
  // number of MiB and gives "1536 KiB".
  if (bytes != 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes != 0 && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string DurationText(std::chrono::milliseconds duration) {
  const long long ms = duration.count();
  if (ms != 0 && ms % 60000 == 0) return Counted(ms / 60000, "minute");
  if (ms != 0 && ms % 1000 == 0) return Counted(ms / 1000, "second");
  return std::to_string(ms) + " ms";
}

}  // namespace http
