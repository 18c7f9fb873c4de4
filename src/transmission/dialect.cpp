#include "transmission/dialect.h"

namespace transmission {
namespace {

constexpr char kFirstJsonRpcMajor = '6';

// One numeric identifier of a semantic version at the front of `text`, taken
// off it: digits, with no leading zero but in "0" itself.
std::string_view TakeNumber(std::string_view& text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || (digits > 1 && text[0] == '0')) return {};
  const std::string_view number = text.substr(0, digits);
  text.remove_prefix(digits);
  return number;
}

bool TakeDot(std::string_view& text) {
  if (!text.starts_with('.')) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

bool OffersJsonRpc(std::string_view rpc_version) {
  std::string_view rest = rpc_version;
  const std::string_view major = TakeNumber(rest);
  if (major.empty() || !TakeDot(rest) || TakeNumber(rest).empty() || !TakeDot(rest) ||
      TakeNumber(rest).empty())
    return false;
  // A pre-release or build part may follow, never nothing after its sign.
  if (!rest.empty() && ((rest[0] != '-' && rest[0] != '+') || rest.size() == 1)) return false;
  // Without leading zeros, a number of two digits or more is 10 or more.
  return major.size() > 1 || major[0] >= kFirstJsonRpcMajor;
}

}  // namespace transmission
