#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

#include "transmission/answer.h"
#include "util/error.h"

namespace common {

// More torrents than this no daemon we serve holds: tens of thousands are
// many. Each one listed costs a record (a status record is some 160 bytes
// however empty the entry), and an entry can be as small as "{}", so the
// 32 MiB answer bound alone would let eleven million through.
inline constexpr size_t kMaxListedTorrents = 100'000;

// The labels (the elements of the one list field kept) one answer may
// hold: ten for each of the most torrents a listing holds. Each kept label
// costs some 100 bytes however short (a million empty ones of one torrent
// took 96 MiB more), so the 32 MiB answer bound alone would let eleven
// million through, a gigabyte.
inline constexpr size_t kMaxListedLabels = 1'000'000;

// Reads a torrent-get answer's arguments as they are parsed: an object
// whose "torrents" is an array of torrent objects. Of each torrent it keeps
// only the asked fields (a field whose value is an object or an array as an
// empty one of its kind; but "labels", which the daemon gives as a list of
// texts, with its elements, each nested one again as an empty one of its
// kind) and hands it to `keep` once it is complete, in the daemon's order;
// nothing else of the answer is kept. `keep` answers what is wrong with the
// torrent, if anything: the answer is then garbled, told as "entry N of
// \"torrents\" " and that reason. `forget` is called when what was kept no
// longer counts: the arguments or their "torrents" come again, and the last
// one counts.
class ListingReader final : public transmission::ArgumentsReader, private util::JsonHandler {
 public:
  using Keep = std::function<std::optional<std::string>(const nlohmann::json& torrent)>;

  ListingReader(std::span<const char* const> fields, Keep keep, std::function<void()> forget);

  util::JsonHandler& Begin() override;

  // Once the answer has passed its checks: whether its arguments were a
  // listing. Every torrent it holds was kept only when this succeeds.
  util::Error Verdict() const;

 private:
  // A value begins at the current depth: for an object or array, an empty
  // one of its kind.
  void Value(nlohmann::json value) override;
  void Key(std::string& name) override;
  void Close() override;
  void Fault(std::string reason);
  void BoundPassed(std::string reason);
  std::string EntryName() const;

  const std::span<const char* const> fields_;
  const Keep keep_;
  const std::function<void()> forget_;

  bool saw_arguments_ = false;
  bool saw_torrents_ = false;
  std::optional<std::string> fault_;  // the first of the last arguments
  bool past_bound_ = false;           // the fault is a bound, not a garbled answer
  size_t depth_ = 0;                  // objects and arrays open inside the arguments
  bool in_arguments_object_ = false;  // depth 1 is the arguments object
  bool torrents_next_ = false;        // the next value is that of "torrents"
  bool in_torrents_ = false;          // depth 2 is the torrents array
  size_t entries_ = 0;                // of the torrents array, so far
  size_t elements_ = 0;               // of the list fields kept (labels), so far
  bool in_entry_ = false;             // depth 3 is a kept torrent
  nlohmann::json entry_;
  const char* field_ = nullptr;  // the asked field whose value comes next
  // The kept list field whose elements come at depth 4, if any: "labels".
  nlohmann::json* list_ = nullptr;
};

}  // namespace common
