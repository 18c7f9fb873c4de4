#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "command/flag_set.h"
#include "util/error.h"

namespace command {

// How a sub-command's run ends, for the entry point alone to turn into the
// process's exit: done, an error (one log line, status 1, and then any text
// that helps with it), or what its flags decided (FlagEnd: help or a flag
// error, shown as it is).
class Ending {
 public:
  Ending(util::Error error) : error_(std::move(error)) {}
  Ending(FlagEnd flags) : flags_(std::move(flags)) {}
  static Ending Done() { return Ending(util::Error::Ok()); }
  // The error, with text for standard error after its line.
  static Ending ErrorThen(util::Error error, std::string then) {
    Ending ending(std::move(error));
    ending.then_ = std::move(then);
    return ending;
  }

  const util::Error& error() const { return error_; }
  // What standard error shows after the error's line; empty for most.
  const std::string& then() const { return then_; }
  const std::optional<FlagEnd>& flags() const { return flags_; }
  // Whether the run stops here: anything but done.
  bool stops() const { return static_cast<bool>(error_) || flags_.has_value(); }

 private:
  util::Error error_;
  std::string then_;
  std::optional<FlagEnd> flags_;
};

// What a sub-command reads from its words, or how its run ends instead.
template <typename T>
using ReadOrEnd = std::variant<T, Ending>;

// One sub-command, one row of the table in root.cpp: its word, what it does
// (a line of the top-level usage), and its run, which gets the whole
// argument vector (position 0 is the program) and reads the words after its
// own as it needs.
struct Subcommand {
  std::string_view name;
  std::string_view description;
  Ending (*run)(const std::vector<std::string>& argv);
};

}  // namespace command
