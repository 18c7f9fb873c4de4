#include "distros/devuan.h"

#include <array>
#include <string>

#include "common/submission.h"

namespace distros {
namespace {

constexpr const char* kBasePath = "/devuan";
constexpr std::array<const char*, 1> kFormats = {
    "%s_%s.torrent",
};

}  // namespace

util::Error Devuan::AddNewTorrents(Devuan work, transmission::Client& client) {
  work.URL = std::string(kOrigin) + kBasePath;
  return common::SubmitTemplates(client, kFormats, {work.URL, work.Relver});
}

}  // namespace distros
