#pragma once
// The message of the exception that an action raises, so that a test asserts it whole.

#include <string>
#include <utility>

namespace quarvel {

// Runs `action` and returns the what() of the exception of type E that it raises, or "(no error)"
// when it raises none. An exception of another type goes through and fails the test.
template <class E, class F>
std::string MessageOf(F&& action) {
  try {
    std::forward<F>(action)();
  } catch (const E& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace quarvel
