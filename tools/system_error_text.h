#pragma once
// The reason of a failed system call, in French, from its errno value: the program's messages are
// French whatever the locale of the process.

#include <string>

namespace quarvel::tools {

// The French text of the system error `error` (an errno value), in lower case without a final
// point, as it follows a colon in a message; "erreur système N" for one it does not name.
std::string SystemErrorText(int error);

}  // namespace quarvel::tools
