#pragma once

#include <concepts>
#include <memory>
#include <utility>

#include "transmission/client.h"
#include "util/error.h"

namespace command {

// What every distribution record offers the sub-commands. The records meet it
// by their shape alone; they know nothing of this header.
template <typename T>
concept DistroRecord = std::copy_constructible<T> &&
    requires(const T& record, transmission::Client& client) {
  { record.AddNewTorrents(client) } -> std::same_as<util::Error>;
  { record.RemoveOldTorrents(client) } -> std::same_as<util::Error>;
};

// One distribution record of any type.
class Distro {
 public:
  // Distro itself is excluded first, so that asking whether a Distro can be
  // copied does not ask the same question again.
  template <typename T>
    requires(!std::same_as<T, Distro> && DistroRecord<T>)
  explicit Distro(T record) : self_(std::make_unique<Model<T>>(std::move(record))) {}

  util::Error AddNewTorrents(transmission::Client& client) const {
    return self_->AddNewTorrents(client);
  }
  util::Error RemoveOldTorrents(transmission::Client& client) const {
    return self_->RemoveOldTorrents(client);
  }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual util::Error AddNewTorrents(transmission::Client& client) const = 0;
    virtual util::Error RemoveOldTorrents(transmission::Client& client) const = 0;
  };
  template <typename T>
  struct Model final : Concept {
    explicit Model(T r) : record(std::move(r)) {}
    util::Error AddNewTorrents(transmission::Client& client) const override {
      return record.AddNewTorrents(client);
    }
    util::Error RemoveOldTorrents(transmission::Client& client) const override {
      return record.RemoveOldTorrents(client);
    }
    T record;
  };

  std::unique_ptr<const Concept> self_;
};

}  // namespace command
