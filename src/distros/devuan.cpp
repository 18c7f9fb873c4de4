#include "distros/devuan.h"

#include <array>
#include <string>

#include "common/submission.h"

namespace devuan {
namespace {

constexpr const char* kBasePath = "/devuan";
constexpr std::array<const char*, 1> kFormats = {
    "%s_%s.torrent",
};

}  // namespace

util::Error Devuan::AddNewTorrents(transmission::Client& client) const {
  Devuan work = *this;
  work.URL = std::string(kOrigin) + kBasePath;
  return common::SubmitTemplates(client, kFormats, {work.URL, work.Relver});
}

}  // namespace devuan
