#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace command {

// How the flags end a run before it acts: after a help request (status 0)
// or a flag error (status 2), with the text for standard error (the message
// and the usage). Only the entry point ends the process with it.
struct FlagEnd {
  int status = 0;
  std::string text;
};

// How one parse of a flag set ended.
struct ParseOutcome {
  enum class Kind { kParsed, kHelp, kFailed };
  Kind kind = Kind::kParsed;
  std::string message;  // for kFailed
};

// A sub-command's flags: single-dash or double-dash names, a value either
// after "=" or as the next word, parsing up to the first word that is not a
// flag. Every defined flag takes a string value, except boolean ones.
class FlagSet {
 public:
  explicit FlagSet(std::string name) : name_(std::move(name)) {}

  void String(const std::string& name, std::string* target, const std::string& help);
  void Bool(const std::string& name, bool* target, const std::string& help);

  const std::string& name() const { return name_; }

  // Parses without printing anything.
  ParseOutcome Parse(const std::vector<std::string>& words);

  // Whether the last parse gave the flag a value, even an empty one: a flag
  // left out and one set to "" are told apart.
  bool WasSet(const std::string& name) const { return set_.contains(name); }

  // The words the last parse left after the flags (a "--" that ended them
  // dropped).
  const std::vector<std::string>& Rest() const { return rest_; }

  // "Usage of NAME:" and one entry per flag, in name order.
  std::string Usage() const;

  // Parses; on failure gives the end with the message and the usage
  // (status 2), on a help request the end with the usage (status 0).
  std::optional<FlagEnd> ParseOrEnd(const std::vector<std::string>& words);

  // ParseOrEnd for a sub-command that takes no word but its flags: a word
  // left after them is a flag error too.
  std::optional<FlagEnd> ParseAllOrEnd(const std::vector<std::string>& words);

  // For a command line the flags parsed but the sub-command cannot take: the
  // end with the message and the usage (status 2), as for a flag error.
  FlagEnd EndWithError(const std::string& message) const;

 private:
  struct Flag {
    std::string help;
    std::string* text = nullptr;
    bool* boolean = nullptr;
  };
  ParseOutcome Set(const std::string& name, Flag& flag, bool has_value, const std::string& value,
                   const std::vector<std::string>& words, size_t& next);

  std::string name_;
  std::map<std::string, Flag> flags_;
  std::set<std::string> set_;
  std::vector<std::string> rest_;
};

}  // namespace command
