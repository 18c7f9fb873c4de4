/*
 * Prints a fixed table of distribution words as a command with two steps: Init parses the flags,
 * and Run writes the text without using the distribution it is passed.
 */
#include "command/list_cmd.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace command {
namespace {

// The words the dispatcher accepts, kept here as a list of their own.
constexpr std::array<std::string_view, 12> kWords = {
    "almalinux", "debian", "devuan", "fedora", "freebsd", "kali",
    "netbsd",    "nixos",  "parrot", "qubes",  "rocky",   "tails",
};

}  // namespace

// Gives a heading and then one line per word in the table's order, starting with "* almalinux".
std::string SupportedDistributionsText() {
  std::string text = "Supported distributions:\n";
  for (std::string_view word : kWords) {
    text += "* ";
    text += word;
    text += '\n';
  }
  return text;
}

ListCmd::ListCmd(ExitFunction exit) : fs("list", exit) {
  fs.Bool("list", &list, "List supported distributions");
}

util::Error ListCmd::Init(const std::vector<std::string>& words) {
  fs.ParseOrExit(words);
  return util::Error::Ok();
}

util::Error ListCmd::Run(const Distro*) {
  const std::string text = SupportedDistributionsText();
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Standard output may be buffered, so the flush passes the text on before Run returns.
  std::fflush(stdout);
  return util::Error::Ok();
}

}  // namespace command
