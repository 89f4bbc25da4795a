#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velix {

// A value or an error text. Host operations report failure this way; exceptions
// never cross the shell boundary.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  static Result fail(std::string error) { return Result(std::in_place_index<1>, std::move(error)); }

  [[nodiscard]] bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(data_); }
  const T& value() const { return std::get<0>(data_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  [[nodiscard]] const std::string& error() const { return std::get<1>(data_); }

 private:
  template <std::size_t I, class A>
  Result(std::in_place_index_t<I> tag, A&& a) : data_(tag, std::forward<A>(a)) {}
  std::variant<T, std::string> data_;
};

// Success or an error text.
class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status fail(std::string error) { return Status(std::move(error)); }
  [[nodiscard]] bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const std::string& error() const { return *error_; }

 private:
  explicit Status(std::string error) : error_(std::move(error)) {}
  std::optional<std::string> error_;
};

}  // namespace velix
