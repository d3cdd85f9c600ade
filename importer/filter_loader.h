#pragma once
// The filter file loader: reads the XML document that describes a family of statement files and adds
// its lookup tables, source settings, zones, fields, helpers, newrec conditions and post scripts to an
// importer, binding zones to the declared levels and fields to the declared field definitions.

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "importer/importer.h"

namespace quarvel::importer {

// One load of one filter file into one importer. Every fault raises at once: EImporterException with
// the user-facing message, or EConvertError for a value that cannot be converted. Whatever was
// appended before the fault stays in the importer.
class FilterLoader {
 public:
  explicit FilterLoader(TImporter& importer) : fImporter(importer) {}

  // Reads `fileName`: first every lookup table, then the filter and zones sections in document order.
  void Load(const std::string& fileName);

 private:
  void ReadLookup(pugi::xml_node element);
  void ReadFilter(pugi::xml_node element);
  void ReadZone(pugi::xml_node element);
  void ReadField(TImpZone& zone, pugi::xml_node element);
  void ReadHelper(std::vector<std::unique_ptr<TImpHelper>>& helpers, pugi::xml_node element,
                  const std::string& context);
  void ReadNewrec(TImpZone& zone, pugi::xml_node element);
  void ReadOnPost(TImpZone& zone, pugi::xml_node element);

  TImpLevel* FindLevel(std::string_view name) const;
  TImpFieldDef* FindFieldDef(std::string_view loweredName) const;
  TImpZone* FindEarlierZone(std::string_view name, const TImpZone& zone) const;
  TImpLookupTable* FindLookupTable(std::string_view name) const;
  // The place of `element`, described as `text`, in the filter file.
  TFilterPlace PlaceOf(pugi::xml_node element, std::string text) const;

  TImporter& fImporter;                   // the importer that receives the model
  std::vector<std::size_t> fLineStarts;  // offsets in the file where its lines 2, 3... begin
};

}  // namespace quarvel::importer
