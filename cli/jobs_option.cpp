/*
 * Adds a --jobs option whose default is the core count and whose validator accepts only a whole
 * decimal number from 1 to kMaxJobs.
 */
#include "cli/jobs_option.h"

#include <charconv>
#include <string>

#include "analysis/analysis_run.h"

namespace quarvel::cli {

void AddJobsOption(CLI::App& command, std::size_t& jobs) {
  jobs = analysis::DefaultJobs();
  const CLI::Validator count(
      [](const std::string& text) -> std::string {
        std::size_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars must consume the whole text, so "4x" is refused; so are "0" and any value
        // above kMaxJobs.
        if (error == std::errc{} && end == text.data() + text.size() && value >= 1 && value <= kMaxJobs) return {};
        return "valeur \"" + text + "\" refusée, nombre de relevés lus à la fois attendu de 1 à " +
               std::to_string(kMaxJobs);
      },
      "");
  command.add_option("--jobs", jobs, "le nombre de relevés lus à la fois (par défaut, le nombre de cœurs)")
      ->check(count)
      ->type_name("N")
      ->capture_default_str();
}

}  // namespace quarvel::cli
