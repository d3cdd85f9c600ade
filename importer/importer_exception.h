#pragma once
// The import engine's exception: a fault of configuration (filter file, declarations) or an impossible
// request. Its only payload is the user-facing French message.

#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "tools/error_place.h"

namespace quarvel::importer {

class EImporterException : public std::runtime_error, public tools::PlacedError {
 public:
  using std::runtime_error::runtime_error;
};

// Raises EImporterException with the message `format` filled with `args` ({} placeholders, in order).
template <class... Args>
[[noreturn]] void RaiseImporterError(fmt::format_string<Args...> format, Args&&... args) {
  throw EImporterException(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace quarvel::importer
