/*
 * Builds at compile time the table that ties each command-line word to its record type, and looks
 * rows up in it. Row turns a type into plain data and two function pointers, so code that holds a
 * Distro can add or remove torrents without knowing the type. LookUpDistro relies on FindDistro
 * and turns its nullptr into an error.
 */
#include "distros/distro_table.h"

#include <array>
#include <utility>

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
#include "util/text_escape.h"

namespace distros {
namespace {

// Request headers are optional in a record type: without a kRequestHeaders member the first branch
// is discarded and the row gets an empty span.
template <typename T>
constexpr std::span<const std::string_view> RequestHeadersOf() {
  if constexpr (requires { T::kRequestHeaders; })
    return T::kRequestHeaders;
  else
    return {};
}

// The row of record type T: each operation makes the T it runs on from the
// record it is given. Removal is the same for every distribution. What T
// knows of its releases is data beside its origin.
template <typename T>
constexpr Distro Row(std::string_view word, const char* name_substr, TakesRelease takes_release) {
  return Distro{
      .word = word,
      .NameSubstr = name_substr,
      .takes_release = takes_release,
      .AddNewTorrents =
          [](common::Record record, common::Submission& submission) {
            // The braces fill the common::Record base of T, so T has to stay an aggregate. The
            // lambda captures nothing, which lets it convert to the plain AddOperation pointer.
            return T::AddNewTorrents(T{std::move(record)}, submission);
          },
      .RemoveOldTorrents =
          [](common::Record record, transmission::Client& client) {
            return record.RemoveOldTorrents(client);
          },
      .origin = T::kOrigin,
      .releases = T::kReleases,
      .request_headers = RequestHeadersOf<T>(),
  };
}

// The array takes its size from the rows, and their order here is the order AllDistros gives.
constexpr std::array kDistros = {
    Row<AlmaLinux>("almalinux", "AlmaLinux", TakesRelease::kYes),
    Row<Debian>("debian", "debian", TakesRelease::kYes),
    Row<Devuan>("devuan", "devuan", TakesRelease::kYes),
    Row<Fedora>("fedora", "Fedora", TakesRelease::kYes),
    Row<FreeBSD>("freebsd", "FreeBSD", TakesRelease::kYes),
    Row<Kali>("kali", "kali-linux", TakesRelease::kYes),
    Row<NetBSD>("netbsd", "NetBSD", TakesRelease::kYes),
    Row<Nixos>("nixos", "nixos", TakesRelease::kNo),
    Row<Parrot>("parrot", "Parrot", TakesRelease::kYes),
    Row<Qubes>("qubes", "Qubes", TakesRelease::kYes),
    Row<Rocky>("rocky", "Rocky", TakesRelease::kYes),
    Row<Tails>("tails", "Tails", TakesRelease::kYes),
};

}  // namespace

// The rows have static storage, so this span and the row pointers from FindDistro stay valid for
// the whole run.
std::span<const Distro> AllDistros() { return kDistros; }

const Distro* FindDistro(std::string_view word) {
  for (const Distro& distro : kDistros)
    if (distro.word == word) return &distro;
  return nullptr;
}

util::Result<const Distro*> LookUpDistro(std::string_view word) {
  if (const Distro* distro = FindDistro(word)) return distro;
  return util::Error::Of("unknown distro: " +
                         (word.empty() ? std::string("\"\"") : util::Printable(word)));
}

}  // namespace distros
