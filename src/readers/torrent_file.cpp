#include "readers/torrent_file.h"

#include <vector>

#include "http/client_error.h"
#include "http/fetch.h"
#include "readers/get_response.h"
#include "util/quantity_text.h"
#include "util/text_escape.h"

namespace readers {
namespace {

constexpr size_t kNone = std::string_view::npos;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the string at `at` ("4:spam"), or kNone: its length is digits
// without a leading zero, and its bytes lie within `bytes`.
size_t StringEnd(std::string_view bytes, size_t at) {
  size_t length = 0;
  size_t i = at;
  for (; i < bytes.size() && IsDigit(bytes[i]); ++i) {
    if (length > bytes.size()) return kNone;  // longer than all the bytes already
    length = length * 10 + static_cast<size_t>(bytes[i] - '0');
  }
  if (i == at || i == bytes.size() || bytes[i] != ':') return kNone;
  if (bytes[at] == '0' && i - at > 1) return kNone;
  ++i;
  if (length > bytes.size() - i) return kNone;
  return i + length;
}

// The end of the integer at `at` ("i-42e"), or kNone: digits without a
// leading zero, a minus before any but zero.
size_t IntegerEnd(std::string_view bytes, size_t at) {
  size_t i = at + 1;
  const bool negative = i < bytes.size() && bytes[i] == '-';
  if (negative) ++i;
  const size_t digits = i;
  while (i < bytes.size() && IsDigit(bytes[i])) ++i;
  if (i == digits || i == bytes.size() || bytes[i] != 'e') return kNone;
  if (bytes[digits] == '0' && (i - digits > 1 || negative)) return kNone;
  return i + 1;
}

// A container being read: a list, or a dictionary before a key or before
// the value of the key just read.
enum class Open : char { kList, kBeforeKey, kBeforeValue };

}  // namespace

bool IsTorrentFile(std::string_view bytes) {
  if (bytes.empty() || bytes[0] != 'd') return false;
  std::vector<Open> open = {Open::kBeforeKey};
  bool holds_info = false;
  size_t at = 1;
  while (at < bytes.size()) {
    const char c = bytes[at];
    if (c == 'e' && open.back() != Open::kBeforeValue) {
      open.pop_back();
      ++at;
      if (open.empty()) return at == bytes.size() && holds_info;
      if (open.back() == Open::kBeforeValue) open.back() = Open::kBeforeKey;
      continue;
    }
    if (open.back() == Open::kBeforeKey) {
      const size_t end = StringEnd(bytes, at);
      if (end == kNone) return false;
      if (open.size() == 1 && bytes.substr(at, end - at) == "4:info") holds_info = true;
      open.back() = Open::kBeforeValue;
      at = end;
      continue;
    }
    if (c == 'd' || c == 'l') {
      open.push_back(c == 'd' ? Open::kBeforeKey : Open::kList);
      ++at;
      continue;
    }
    const size_t end = c == 'i' ? IntegerEnd(bytes, at) : StringEnd(bytes, at);
    if (end == kNone) return false;
    if (open.back() == Open::kBeforeValue) open.back() = Open::kBeforeKey;
    at = end;
  }
  return false;  // the bytes end inside the dictionary
}

util::Error FetchTorrentFile(const std::string& address) {
  http::FetchOptions options;
  options.user_agent = kUserAgent;
  options.max_body_size = kMaxTorrentFileSize;
  util::Result<http::Response> response = http::Fetch(address, options);
  if (!response.ok()) return response.error();
  const std::string shown = http::ShownAddress(address) + ": ";
  const http::Response& answer = response.value();
  if (answer.status < 200 || answer.status > 299)
    return util::Error::Of(shown + util::Printable(answer.status_text));
  std::string bytes;
  char chunk[16384];
  while (true) {
    util::Result<size_t> n = answer.body->Read(chunk, sizeof chunk);
    if (!n.ok()) return util::Error::Of(shown + n.error().message());
    if (n.value() == 0) break;
    if (n.value() > kMaxTorrentFileSize - bytes.size())
      return util::Error::Of(shown + "larger than " +
                             util::SizeText(kMaxTorrentFileSize, util::SizeForm::kExact) +
                             ", more than a torrent file holds");
    bytes.append(chunk, n.value());
  }
  if (!IsTorrentFile(bytes))
    return util::Error::Of(shown +
                           "not a torrent file: no bencoded dictionary that holds \"info\"");
  return util::Error::Ok();
}

}  // namespace readers
