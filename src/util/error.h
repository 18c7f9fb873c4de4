#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace util {

// How the fatal line of an error ends. A few messages are specified to end in
// a newline of their own, which shows as an empty line after the fatal line;
// the text itself never holds it.
enum class Trailer { kNone, kBlankLine };

// An operation's outcome: empty means success, otherwise the message that
// reaches the user. Wrappers put their own words in front of a lower error.
class [[nodiscard]] Error {
 public:
  Error() = default;
  static Error Ok() { return Error(); }
  static Error Of(std::string message, Trailer trailer = Trailer::kNone) {
    return Error(std::move(message), trailer);
  }

  explicit operator bool() const { return message_.has_value(); }
  const std::string& message() const { return *message_; }
  Trailer trailer() const { return trailer_; }

  // "PREFIX" + this error's text, with its trailer; success stays success.
  Error Wrap(const std::string& prefix) const {
    return *this ? Of(prefix + *message_, trailer_) : Ok();
  }

 private:
  Error(std::string message, Trailer trailer) : message_(std::move(message)), trailer_(trailer) {}
  std::optional<std::string> message_;
  Trailer trailer_ = Trailer::kNone;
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
