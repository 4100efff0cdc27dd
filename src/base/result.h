#pragma once
// Errors are values: every fallible operation returns Result<T>. The message text of an
// Error is exactly what a page, the standard-error log or the fatal startup line shows.

#include <string>
#include <tl/expected.hpp>
#include <utility>

namespace corvane {

struct Error {
  std::string message;

  Error() = default;
  explicit Error(std::string text) : message(std::move(text)) {}
};

template <typename T>
using Result = tl::expected<T, Error>;

using Status = Result<void>;

inline tl::unexpected<Error> fail(std::string message) {
  return tl::unexpected<Error>(Error(std::move(message)));
}

inline tl::unexpected<Error> fail(Error error) { return tl::unexpected<Error>(std::move(error)); }

}  // namespace corvane
