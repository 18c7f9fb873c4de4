#pragma once

#include <string>
#include <vector>

#include "command/subcommand.h"
#include "distros/catalog.h"
#include "util/error.h"

namespace command {

// What a follow run is asked to do.
struct FollowRequest {
  std::vector<const distros::Distro*> distros;  // in the order given, each once
  std::string line;                             // empty: the latest release
  bool dry_run = false;                         // -n
  bool remove_now = false;                      // -now
  // Those "all" leaves out, for ending their torrents.
  std::vector<const distros::Distro*> left_out = {};
};

// Reads follow's words with its flags alone. Help, a flag error, a word left
// after the flags and a missing -distro end the run with follow's usage text
// (status 0 for help, 2 for the others). An unknown distribution word, one
// that ended its torrents, and an empty release line are errors.
ReadOrEnd<FollowRequest> ReadFollowRequest(const std::vector<std::string>& words);

}  // namespace command
