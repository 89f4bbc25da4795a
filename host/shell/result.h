#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velix {

// An error text on its way to a Result or a Status: `return fail("…");` works
// for both, and an error is passed on unchanged with `return result.failure();`.
struct [[nodiscard]] Error {
  std::string text;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

// A value or an error text. Host operations report failure this way; exceptions
// never cross the shell boundary.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error)
      : data_(std::in_place_index<1>, std::move(error.text)) {
  }  // NOLINT(google-explicit-constructor)
  static Result fail(std::string error) { return Result(Error{std::move(error)}); }

  [[nodiscard]] bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(data_); }
  const T& value() const { return std::get<0>(data_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  [[nodiscard]] const std::string& error() const { return std::get<1>(data_); }
  // The error, to hand on to a caller that returns another Result or a Status.
  [[nodiscard]] Error failure() const { return Error{error()}; }

 private:
  std::variant<T, std::string> data_;
};

// Success or an error text.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error.text)) {}  // NOLINT(google-explicit-constructor)
  static Status fail(std::string error) { return Status(Error{std::move(error)}); }
  [[nodiscard]] bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const std::string& error() const { return *error_; }
  [[nodiscard]] Error failure() const { return Error{error()}; }

 private:
  std::optional<std::string> error_;
};

}  // namespace velix
