#pragma once
// The command line speaks French throughout: CLI11's help labels, its help and version flags, and
// its usage errors, translated through its formatter and its failure message.

#include <string>

#include <CLI/CLI.hpp>

namespace quarvel::cli {

// Gives `app` the French labels, flag descriptions and usage errors. Call it before adding the
// subcommands, which inherit them.
void UseFrenchTexts(CLI::App& app);

// Shows `positional` as required in the help although CLI11 does not check it: the command checks it
// itself once the line is parsed (an expression that begins with "-" comes through the rest).
void MarkRequiredAfterParsing(CLI::Option& positional);

// Marks a subcommand's entry in the help with the French group name.
void InFrenchGroup(CLI::App& subcommand);

// The message of a CLI11 usage error in French (the error's own text when it is not one of CLI11's).
std::string FrenchUsageError(const CLI::Error& error);

}  // namespace quarvel::cli
