#pragma once
// The filter file loader: reads the XML document that describes a family of statement files and adds
// its lookup tables, source settings, zones, fields, helpers, newrec conditions and post scripts to an
// importer, binding zones to the declared levels and fields to the declared field definitions.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "importer/filter_element.h"
#include "importer/importer.h"

namespace quarvel::importer {

// One load of one filter file into one importer. Every fault raises at once: EImporterException with
// the user-facing message, or EConvertError for a value that cannot be converted. Whatever was
// appended before the fault stays in the importer.
// Each element's reader looks up every attribute of its grammar, also those that its other attributes
// make useless, so that what the loader saw tells which attributes of a file have no meaning at all.
class FilterLoader {
 public:
  explicit FilterLoader(TImporter& importer) : fImporter(importer) {}

  // Reads `fileName`: first every lookup table, then the filter and zones sections in document order.
  // Returns what it saw of the file.
  SeenElement Load(const std::string& fileName);

 private:
  // Declares the fields of the zones, and their levels, as the importer's UndeclaredNames asks.
  void DeclareUndeclared(const FilterElement& root);
  void ReadLookup(const FilterElement& element);
  void ReadFilter(const FilterElement& element);
  void ReadZone(const FilterElement& element);
  void ReadField(TImpZone& zone, const FilterElement& element);
  void ReadHelper(std::vector<std::unique_ptr<TImpHelper>>& helpers, const FilterElement& element,
                  const std::string& context);
  void ReadNewrec(TImpZone& zone, const FilterElement& element);
  void ReadOnPost(TImpZone& zone, const FilterElement& element);

  TImpFieldDef* FindFieldDef(std::string_view loweredName) const;
  TImpZone* FindEarlierZone(std::string_view name, const TImpZone& zone) const;
  TImpLookupTable* FindLookupTable(std::string_view name) const;
  // The place of `element`, described as `text`, in the filter file.
  static TFilterPlace PlaceOf(const FilterElement& element, std::string text);

  TImporter& fImporter;                   // the importer that receives the model
  std::vector<std::size_t> fLineStarts;  // offsets in the file where its lines 2, 3... begin
};

// The elements that the loader reads, wherever they stand in the document.
std::span<const std::string_view> FilterElementNames();

}  // namespace quarvel::importer
