#pragma once
// Shared by the filter loader tests: a filter file written to a temporary path, an importer with the
// declarations the test filters name, and loading that reports the message of the failure.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "importer/importer.h"
#include "importer/importer_exception.h"
#include "../error_message.h"

namespace quarvel::importer::testing {

// A file holding `content` for the life of the object.
class TempFile {
 public:
  explicit TempFile(std::string_view content, std::string_view suffix = ".filter") {
    static std::atomic<int> counter{0};
    fPath = (std::filesystem::temp_directory_path() /
             ("quarvel-loader-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + std::string(suffix)))
                .string();
    std::ofstream(fPath, std::ios::binary) << content;
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(fPath, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return fPath; }

 private:
  std::string fPath;
};

// An importer with the level "sales" (fields label, artist, amount, qte, day, paid, nothing) and the
// level "other" (field remark), as an analysis window declares them.
struct DeclaredImporter {
  TImporter importer;
  TImpLevel* sales = importer.AddLevel(nullptr, "sales");
  TImpLevel* other = importer.AddLevel(nullptr, "other");

  DeclaredImporter() {
    importer.AddFieldDef(sales, "Label", iftString, nullptr, 0);
    importer.AddFieldDef(sales, "artist", iftString, nullptr, 0);
    importer.AddFieldDef(sales, "amount", iftFloat, nullptr, 0);
    importer.AddFieldDef(sales, "qte", iftInteger, nullptr, 0);
    importer.AddFieldDef(sales, "day", iftDate, nullptr, 0);
    importer.AddFieldDef(sales, "paid", iftBoolean, nullptr, 0);
    importer.AddFieldDef(sales, "nothing", iftNull, nullptr, 0);
    importer.AddFieldDef(other, "remark", iftString, nullptr, 0);
  }
};

// Loads `xml` from a temporary file into `importer`.
inline void LoadXml(TImporter& importer, std::string_view xml) {
  const TempFile file(xml);
  importer.LoadFilter(file.path());
}

// The message of the EImporterException that loading `xml` raises.
inline std::string LoadFailure(TImporter& importer, std::string_view xml) {
  return MessageOf<EImporterException>([&] { LoadXml(importer, xml); });
}

// A filter document whose zones element holds `zones`.
inline std::string ZonesDocument(std::string_view zones) {
  return "<filterfile><zones>" + std::string(zones) + "</zones></filterfile>";
}

// The newrec element that every loadable zone needs.
inline constexpr std::string_view kNewrec = R"(<newrec><condition type="always"/></newrec>)";

}  // namespace quarvel::importer::testing
