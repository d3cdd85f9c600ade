#pragma once
// The French reason shown for an error code of PCRE2: a pattern it refuses to compile (codes 101 to
// 199, and the UTF-8 errors of a pattern that is not well-formed UTF-8) or a match it cannot finish
// (its limits of steps, depth and memory). Codes that only an internal fault of PCRE2, a misuse of its
// interface or a build of it without Unicode can give have no text of their own: they read
// "erreur de PCRE2 (code N)".

#include <string>

namespace quarvel::importer {

// The reason for PCRE2 error code `code`, in French.
std::string RegexErrorText(int code);

}  // namespace quarvel::importer
