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

// What failed, where a caller acts on more than the text.
enum class ErrorKind {
  kOther,
  // The daemon failed itself: no answer, an HTTP error status (401 among
  // them), an answer that could not be read, or the session-id handshake
  // going round. A request the daemon read and refused is not: the next
  // request may well succeed.
  kDaemon,
  // A server answered that the page is not there (404 or 410): a release
  // folder not made yet, for a caller that tries the next one.
  kNotFound,
  // A request went out and its time ran out before the answer came: the peer
  // may still be at work on it.
  kUnanswered,
};

// An operation's outcome: empty means success, otherwise the message that
// reaches the user. Wrappers put their own words in front of a lower error.
class [[nodiscard]] Error {
 public:
  Error() = default;
  static Error Ok() { return Error(); }
  static Error Of(std::string message, Trailer trailer = Trailer::kNone) {
    return Error(std::move(message), trailer, ErrorKind::kOther);
  }
  static Error Of(std::string message, ErrorKind kind) {
    return Error(std::move(message), Trailer::kNone, kind);
  }

  explicit operator bool() const { return message_.has_value(); }
  const std::string& message() const { return *message_; }
  Trailer trailer() const { return trailer_; }
  ErrorKind kind() const { return kind_; }

  // "PREFIX" + this error's text, with its trailer and kind; success stays
  // success.
  Error Wrap(const std::string& prefix) const {
    return *this ? Error(prefix + *message_, trailer_, kind_) : Ok();
  }
  // The same error of another kind; success stays success.
  Error As(ErrorKind kind) const { return *this ? Error(*message_, trailer_, kind) : Ok(); }

 private:
  Error(std::string message, Trailer trailer, ErrorKind kind)
      : message_(std::move(message)), trailer_(trailer), kind_(kind) {}
  std::optional<std::string> message_;
  Trailer trailer_ = Trailer::kNone;
  ErrorKind kind_ = ErrorKind::kOther;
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
  // The error, or success where there is a value: for a caller that needs
  // only the outcome.
  Error outcome() const { return ok() ? Error::Ok() : error(); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace util
