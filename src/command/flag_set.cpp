/*
 * Reads a sub-command's words into variables that the caller owns. String and Bool register a name
 * with a pointer to its target; Parse then walks the words and hands each known flag to Set, which
 * writes through that pointer. ParseOrEnd and ParseAllOrEnd turn the outcome into an end for the
 * run, or into nothing when it may go on. Flags have to be registered before a parse, and their
 * targets must outlive it.
 */
#include "command/flag_set.h"

#include <cstddef>

#include "util/conversions.h"
#include "util/text_escape.h"

namespace command {
namespace {

ParseOutcome Failed(std::string message) {
  return ParseOutcome{ParseOutcome::Kind::kFailed, std::move(message)};
}

}  // namespace

// Just one of the two pointers is given, and Set and Usage tell the kinds apart by it. Registering
// a name again replaces its earlier entry.
void FlagSet::String(const std::string& name, std::string* target, const std::string& help) {
  flags_[name] = Flag{help, target, nullptr};
}

void FlagSet::Bool(const std::string& name, bool* target, const std::string& help) {
  flags_[name] = Flag{help, nullptr, target};
}

ParseOutcome FlagSet::Parse(const std::vector<std::string>& words) {
  // Only the record of the parse starts afresh: targets keep what an earlier parse wrote, or what
  // words before a failure wrote.
  set_.clear();
  rest_.clear();
  size_t next = 0;
  while (next < words.size()) {
    const std::string& word = words[next];
    // An empty word or a lone "-" ends the flags and stays in the rest, because next has not moved
    // past it yet.
    if (word.size() < 2 || word[0] != '-') break;
    ++next;
    if (word == "--") break;
    std::string name = word.substr(word[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') return Failed("bad flag syntax: " + word);
    bool has_value = false;
    std::string value;
    // Splits at the first "=", so "--relver=a=b" gives the name "relver" and the value "a=b".
    if (const size_t eq = name.find('=', 1); eq != std::string::npos) {
      has_value = true;
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    auto flag = flags_.find(name);
    if (flag == flags_.end()) {
      if (name == "h" || name == "help") return ParseOutcome{ParseOutcome::Kind::kHelp, ""};
      return Failed("flag provided but not defined: -" + name);
    }
    ParseOutcome set = Set(name, flag->second, has_value, value, words, next);
    if (set.kind != ParseOutcome::Kind::kParsed) return set;
    set_.insert(name);
  }
  rest_.assign(words.begin() + static_cast<std::ptrdiff_t>(next), words.end());
  return ParseOutcome{};
}

ParseOutcome FlagSet::Set(const std::string& name, Flag& flag, bool has_value,
                          const std::string& value, const std::vector<std::string>& words,
                          size_t& next) {
  // A boolean flag never takes the next word: "-n false" sets it to true and leaves "false" to be
  // read as the first word after the flags.
  if (flag.boolean != nullptr) {
    if (!has_value) {
      *flag.boolean = true;
      return ParseOutcome{};
    }
    util::Result<bool> parsed = util::ParseBoolean(value);
    if (!parsed.ok())
      return Failed("invalid boolean value " + util::QuoteValue(value) + " for -" + name);
    *flag.boolean = parsed.value();
    return ParseOutcome{};
  }
  if (has_value) {
    *flag.text = value;
    return ParseOutcome{};
  }
  // The next word is taken whatever it looks like, so "-distro -n" gives distro the value "-n".
  // Moving next here keeps Parse from reading that word as a flag.
  if (next >= words.size()) return Failed("flag needs an argument: -" + name);
  *flag.text = words[next++];
  return ParseOutcome{};
}

std::string FlagSet::Usage() const {
  std::string text = "Usage of " + name_ + ":\n";
  for (const auto& [name, flag] : flags_) {
    text += "  -" + name;
    if (flag.text != nullptr) text += " string";
    text += "\n    \t" + flag.help + "\n";
  }
  return text;
}

std::optional<FlagEnd> FlagSet::ParseOrEnd(const std::vector<std::string>& words) {
  const ParseOutcome outcome = Parse(words);
  if (outcome.kind == ParseOutcome::Kind::kParsed) return std::nullopt;
  if (outcome.kind == ParseOutcome::Kind::kFailed) return EndWithError(outcome.message);
  return FlagEnd{.status = 0, .text = Usage()};
}

std::optional<FlagEnd> FlagSet::ParseAllOrEnd(const std::vector<std::string>& words) {
  if (std::optional<FlagEnd> end = ParseOrEnd(words)) return end;
  if (!rest_.empty())
    return EndWithError("unexpected argument after the flags: " + util::QuoteValue(rest_.front()));
  return std::nullopt;
}

FlagEnd FlagSet::EndWithError(const std::string& message) const {
  return FlagEnd{.status = 2, .text = message + "\n" + Usage()};
}

}  // namespace command
