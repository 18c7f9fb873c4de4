#include "distros/almalinux.h"

#include <array>
#include <string>

#include "common/submission.h"

namespace distros {
namespace {

constexpr const char* kBasePath = "/";
constexpr std::array<const char*, 4> kFormats = {
    "%s/%s/isos/aarch64/AlmaLinux-%s-aarch64.torrent",
    "%s/%s/isos/ppc64le/AlmaLinux-%s-ppc64le.torrent",
    "%s/%s/isos/s390x/AlmaLinux-%s-s390x.torrent",
    "%s/%s/isos/x86_64/AlmaLinux-%s-x86_64.torrent",
};

}  // namespace

util::Error AlmaLinux::AddNewTorrents(AlmaLinux work, transmission::Client& client) {
  work.URL = std::string(kOrigin) + kBasePath;
  return common::SubmitTemplates(client, kFormats, {work.URL, work.Relver, work.Relver});
}

}  // namespace distros
