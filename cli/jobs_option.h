#pragma once
// `--jobs N`, shared by the commands that read several statement files.

#include <cstddef>

#include <CLI/CLI.hpp>

namespace quarvel::cli {

// The most files read at once that --jobs accepts.
inline constexpr std::size_t kMaxJobs = 256;

// Adds `--jobs N` to `command`: how many statement files are read at once, from 1 to kMaxJobs; the
// results are those of a reading in turn. `jobs` starts at the number of cores.
void AddJobsOption(CLI::App& command, std::size_t& jobs);

}  // namespace quarvel::cli
