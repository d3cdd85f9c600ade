#pragma once
// The thin layer through which the filter loader reads the XML document: every attribute it looks up
// and every element it reads is noted in the SeenElement record of filter_reading.h.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "importer/filter_reading.h"

namespace quarvel::importer {

// An element of the document as the loader reads it: each look-up is noted in its SeenElement.
class FilterElement {
 public:
  // The element `node`, whose record `seen` gets its child elements (once); `lineStarts` are the
  // offsets in the file where its lines 2, 3... begin.
  FilterElement(pugi::xml_node node, SeenElement& seen, const std::vector<std::size_t>& lineStarts);

  // The attribute `name`, empty when absent; the name is noted as looked up either way.
  pugi::xml_attribute Attribute(const char* name) const;
  // The child elements bearing one of `names`, in document order, noted as read.
  std::vector<FilterElement> Children(std::initializer_list<std::string_view> names) const;
  // The node itself, for its text content.
  pugi::xml_node Node() const { return node_; }
  std::string_view Name() const { return seen_->name; }
  std::int32_t Line() const { return seen_->line; }

 private:
  pugi::xml_node node_;
  SeenElement* seen_;
  const std::vector<std::size_t>* lineStarts_;
};

// The record of the element `node`, its children not recorded yet, nothing read.
SeenElement RecordElement(pugi::xml_node node, const std::vector<std::size_t>& lineStarts);

}  // namespace quarvel::importer
