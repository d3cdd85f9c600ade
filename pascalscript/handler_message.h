#pragma once
// What a script's handler reads in E.Message. The engine describes its run-time errors in French for
// the log; scripts written for Delphi test and print the messages that Delphi's run-time library
// gives, so a handler reads those for the errors that Delphi also raises (arithmetic faults and
// failed conversions). Any other error reads as its description.

#include <string>
#include <string_view>

namespace quarvel::pascalscript {

// The E.Message of a run-time error whose description is `description`.
std::string HandlerMessage(std::string_view description);

// The description of an error raised again with the message `message`: the inverse of
// HandlerMessage, so that an error re-raised by a handler is logged as it first was.
std::string RaisedDescription(std::string_view message);

}  // namespace quarvel::pascalscript
