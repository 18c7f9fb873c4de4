#pragma once

#include <string>
#include <string_view>

#include "common/record.h"
#include "transmission/client.h"
#include "util/error.h"

namespace distros {

// Whether the release of the command line reaches the record: one that
// always seeds its latest release gets none.
enum class TakesRelease { kYes, kNo };

// Something the command line does to a distribution. The record is the
// operation's own copy: the URL it sets while it works goes no further.
using Operation = util::Error (*)(common::Record record, transmission::Client& client);

// One distribution, one row of the table in distro_table.cpp. Adding an
// operation is a member here and a line in the row builder there.
struct Distro {
  std::string_view word;   // names it on the command line and in `list`
  const char* NameSubstr;  // opens the names of its torrents
  TakesRelease takes_release;
  Operation AddNewTorrents;
  Operation RemoveOldTorrents;

  // The record the operations start from: this row's NameSubstr, the
  // release (none when the row takes none) and an empty URL.
  common::Record NewRecord(const std::string& release) const;
};

}  // namespace distros
