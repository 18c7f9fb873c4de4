#include "distros/tails.h"

#include <array>
#include <string>

#include "common/submission.h"

namespace distros {
namespace {

constexpr const char* kBasePath = "/torrents/files/";
constexpr std::array<const char*, 2> kFormats = {
    "%s/tails-amd64-%s.img.torrent",
    "%s/tails-amd64-%s.iso.torrent",
};

}  // namespace

util::Error Tails::AddNewTorrents(Tails work, transmission::Client& client) {
  work.URL = std::string(kOrigin) + kBasePath;
  return common::SubmitTemplates(client, kFormats, {work.URL, work.Relver});
}

}  // namespace distros
