#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace util {

// An operation's outcome: empty means success, otherwise the message that
// reaches the user. Wrappers put their own words in front of a lower error.
class [[nodiscard]] Error {
 public:
  Error() = default;
  static Error Ok() { return Error(); }
  static Error Of(std::string message) { return Error(std::move(message)); }

  explicit operator bool() const { return message_.has_value(); }
  const std::string& message() const { return *message_; }

  // "PREFIX" + this error's text; success stays success.
  Error Wrap(const std::string& prefix) const {
    return *this ? Of(prefix + *message_) : Ok();
  }

 private:
  explicit Error(std::string message) : message_(std::move(message)) {}
  std::optional<std::string> message_;
};

// A value or the error that prevented it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace util
