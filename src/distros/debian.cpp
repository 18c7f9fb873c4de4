#include "distros/debian.h"

#include <array>
#include <string>

#include "common/submission.h"

namespace distros {
namespace {

constexpr const char* kBasePath = "/debian-cd/current/";
constexpr std::array<const char*, 4> kFormats = {
    "%s/amd64/bt-dvd/debian-%s-amd64-DVD-1.iso.torrent",
    "%s/arm64/bt-dvd/debian-%s-arm64-DVD-1.iso.torrent",
    "%s/ppc64el/bt-dvd/debian-%s-ppc64el-DVD-1.iso.torrent",
    "%s/s390x/bt-dvd/debian-%s-s390x-DVD-1.iso.torrent",
};

}  // namespace

util::Error Debian::AddNewTorrents(Debian work, transmission::Client& client) {
  work.URL = std::string(kOrigin) + kBasePath;
  return common::SubmitTemplates(client, kFormats, {work.URL, work.Relver});
}

}  // namespace distros
