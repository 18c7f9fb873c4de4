#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/listing_reader.h"
#include "transmission/client.h"
#include "util/error.h"

namespace common {

// One torrent-get asking for `fields` in `form`, handing each torrent of the
// answer, as ListingReader keeps it, to `keep` while the answer is read (`keep`
// answers what is wrong with it, if anything); `forget` drops what was kept
// when it no longer counts. Fails, as the client's own errors do, under
// "'torrent-get' rpc method failed: ", when the answer is no listing:
// arguments that are no object, "torrents" missing, null or no array, an
// entry that is no object (or a table that is no table of the asked fields)
// or that `keep` finds wrong, or more torrents (or labels) than a daemon
// holds.
// With `ids` (hashes), it lists only those torrents; without, every one.
util::Error TorrentGet(transmission::Client& client, std::span<const char* const> fields,
                       ListingForm form, const ListingReader::Keep& keep,
                       const std::function<void()>& forget, std::span<const std::string> ids = {});

// What one torrent of a listing reads as: its record, none when it is
// passed over, or an error whose text says what in it makes the whole
// answer garbled (ListingReader tells which entry).
template <typename Record>
using Reading = util::Result<std::optional<Record>>;

// The records `read` makes of the torrents of one torrent-get asking for
// `fields` in `form` (of the torrents of `ids` alone, where given), in the
// daemon's order; a torrent read as none is passed over.
template <typename Record>
util::Result<std::vector<Record>> ListRecords(
    transmission::Client& client, std::span<const char* const> fields, ListingForm form,
    const std::function<Reading<Record>(TorrentFields torrent)>& read,
    std::span<const std::string> ids = {}) {
  // Room for as many records as a listing may hold, taken at once: memory
  // is only backed as the records fill it, and they never move. Grown as
  // they came, 100,000 records were copied through seventeen sizes,
  // touching twice the memory they kept.
  std::vector<Record> records;
  records.reserve(kMaxListedTorrents);
  const auto keep = [&](TorrentFields torrent) -> std::optional<std::string> {
    Reading<Record> reading = read(torrent);
    if (!reading.ok()) return reading.error().message();
    if (reading.value()) records.push_back(std::move(*reading.value()));
    return std::nullopt;
  };
  if (util::Error failed = TorrentGet(
          client, fields, form, keep, [&] { records.clear(); }, ids))
    return failed;
  return records;
}

// The place of `name` among `fields`: where each torrent a ListingReader
// keeps holds its value. Looked up once for a listing, not once a torrent;
// a name not asked has the place past the last, which FieldAt reads as a
// field the torrent lacks.
size_t FieldPlace(std::span<const char* const> fields, std::string_view name);

// The value of the torrent's field at `place`, or nullptr when it lacks it.
nlohmann::json* FieldAt(TorrentFields torrent, size_t place);

// The text of the torrent's field at `place`, or nullptr when it is missing
// or no text; the reader of the torrent may move it out.
std::string* StringField(TorrentFields torrent, size_t place);

}  // namespace common
