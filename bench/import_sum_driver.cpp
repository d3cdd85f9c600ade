// Imports statement files with a filter and sums the amount of every record per label, as the
// all-labels analysis does; prints "label;sum" lines. Used by compare.sh to time the whole engine.
//
//   import_sum_driver FILTER STATEMENT...
#include <cstdio>
#include <exception>
#include <string>

#include <fmt/format.h>

#include "importer/importer.h"
#include "tools/float_hash.h"

int main(int argc, char** argv) {
  using namespace quarvel::importer;
  if (argc < 3) {
    std::fputs("usage: import_sum_driver FILTER STATEMENT...\n", stderr);
    return 2;
  }
  try {
    TImporter importer(FormatSettings{'.'});
    TImpLevel* sales = importer.AddLevel(nullptr, "sales");
    importer.AddFieldDef(sales, "label", iftString, nullptr, 100);
    importer.AddFieldDef(sales, "amount", iftFloat, nullptr, 0);
    importer.LoadFilter(argv[1]);

    quarvel::tools::tFloatHash sums;
    // Runs for each zone the import posts: finds the label and amount fields by name and adds the
    // amount to that label's running sum; a zone lacking either field, or whose values are not a
    // string and a double, adds nothing.
    const auto post = [&](TImporter&, const TImpZone& zone) {
      const TypedValue* label = nullptr;
      const TypedValue* amount = nullptr;
      for (const TImpZoneField* field : zone.fFields) {
        if (field->fFieldDef->fname == "label") label = &field->Value;
        if (field->fFieldDef->fname == "amount") amount = &field->Value;
      }
      if (label == nullptr || amount == nullptr) return;
      const std::string* name = std::get_if<std::string>(label);
      const double* value = std::get_if<double>(amount);
      if (name != nullptr && value != nullptr) sums.SetValue(*name, sums.GetValue(*name) + *value);
    };
    // The filter loaded once serves every statement; only the loaded file changes from one pass to
    // the next.
    for (int i = 2; i < argc; ++i) {
      importer.LoadFile(argv[i]);
      const impProcessResultStatus status = importer.DoImport(false, {}, {}, post);
      // The first statement that fails ends the program with status 1 after printing its status
      // text, so sums from earlier files are never printed.
      if (status != prsOk) {
        fmt::print(stderr, "{}: {}\n", argv[i], importer.status_action);
        return 1;
      }
    }
    std::string key;
    std::string out;
    // Labels come out in the hash's index order as label;sum with two decimals, gathered into one
    // string and written in a single call.
    for (int i = 0; i < sums.GetCount(); ++i) {
      const double sum = sums.GetIndexed(i, key);
      out += fmt::format("{};{:.2f}\n", key, sum);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  } catch (const std::exception& e) {
    fmt::print(stderr, "erreur : {}\n", e.what());
    return 2;
  }
  return 0;
}
