/*
 * Finds a distribution by its command-line word and builds its record behind the common Distro
 * type. Each table row pairs the word with fixed record values and a Make instance for one
 * concrete type. MakeDistro fills a common record from the row and the given release, then calls
 * that instance.
 */
#include "command/distro_table.h"

#include <array>

#include "distros/almalinux.h"
#include "distros/debian.h"
#include "distros/devuan.h"
#include "distros/fedora.h"
#include "distros/freebsd.h"
#include "distros/kali.h"
#include "distros/netbsd.h"
#include "distros/nixos.h"
#include "distros/parrot.h"
#include "distros/qubes.h"
#include "distros/rocky.h"
#include "distros/tails.h"

namespace command {
namespace {

enum class TakesRelease { kYes, kNo };

struct Row {
  std::string_view word;
  const char* name_substr;
  TakesRelease takes_release;
  Distro (*make)(common::Record);
};

// T must derive from common::Record and be default-constructible.
template <typename T>
Distro Make(common::Record record) {
  T typed;
  // Assigns the base part only, so whatever T's own members were initialized to stays in place.
  static_cast<common::Record&>(typed) = std::move(record);
  return Distro(std::move(typed));
}

// Keep the size equal to the number of rows. Too many rows fail to compile, but a missing one
// leaves an entry with an empty word and a null make, which an empty argument would match and
// call.
constexpr std::array<Row, 12> kTable = {{
    {"almalinux", "AlmaLinux", TakesRelease::kYes, Make<almalinux::AlmaLinux>},
    {"debian", "debian", TakesRelease::kYes, Make<debian::Debian>},
    {"devuan", "devuan", TakesRelease::kYes, Make<devuan::Devuan>},
    {"fedora", "Fedora", TakesRelease::kYes, Make<fedora::Fedora>},
    {"freebsd", "FreeBSD", TakesRelease::kYes, Make<freebsd::FreeBSD>},
    {"kali", "kali-linux", TakesRelease::kYes, Make<kali::Kali>},
    {"netbsd", "NetBSD", TakesRelease::kYes, Make<netbsd::NetBSD>},
    {"nixos", "nixos", TakesRelease::kNo, Make<nixos::Nixos>},
    {"parrot", "Parrot", TakesRelease::kYes, Make<parrot::Parrot>},
    {"qubes", "Qubes", TakesRelease::kYes, Make<qubes::Qubes>},
    {"rocky", "Rocky", TakesRelease::kYes, Make<rocky::Rocky>},
    {"tails", "Tails", TakesRelease::kYes, Make<tails::Tails>},
}};

}  // namespace

// Words match exactly: "fedora" finds its row, "Fedora" gives nullopt.
std::optional<Distro> MakeDistro(std::string_view word, const std::string& release) {
  for (const Row& row : kTable) {
    if (row.word != word) continue;
    // A release given for a kNo row is dropped without an error: "nixos" with "24.05" gets an
    // empty Relver, while "debian" with "12" keeps "12".
    return row.make(common::Record{
        .NameSubstr = row.name_substr,
        .Relver = row.takes_release == TakesRelease::kYes ? release : std::string(),
        .URL = std::string(),
    });
  }
  return std::nullopt;
}

}  // namespace command
