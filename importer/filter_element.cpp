/*
 * Wraps pugixml nodes so that each attribute the loader looks up and each element it reads is
 * noted in a SeenElement record. Each record gets its children once, in document order, and
 * Children walks them in step with the node's element children.
 */
#include "importer/filter_element.h"

#include <algorithm>

namespace quarvel::importer {

FilterElement::FilterElement(pugi::xml_node node, SeenElement& seen, const std::vector<std::size_t>& lineStarts)
    : node_(node), seen_(&seen), lineStarts_(&lineStarts) {
  // A record already holding children keeps them, so wrapping it again adds no duplicates.
  if (!seen.children.empty()) return;
  for (const pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element) seen.children.push_back(RecordElement(child, lineStarts));
  }
}

pugi::xml_attribute FilterElement::Attribute(const char* name) const {
  // A name looked up twice is noted once.
  if (!seen_->LookedUp(name)) seen_->lookedUp.emplace_back(name);
  return node_.attribute(name);
}

// The children of the record and the element children of the node go in the same order.
std::vector<FilterElement> FilterElement::Children(std::initializer_list<std::string_view> names) const {
  std::vector<FilterElement> named;
  auto seen = seen_->children.begin();
  for (const pugi::xml_node child : node_.children()) {
    if (child.type() != pugi::node_element) continue;
    if (std::find(names.begin(), names.end(), std::string_view(child.name())) != names.end()) {
      seen->read = true;
      named.emplace_back(child, *seen, *lineStarts_);
    }
    // Advanced for every element child, matched or not, so the k-th element child stays paired
    // with the k-th record.
    ++seen;
  }
  return named;
}

SeenElement RecordElement(pugi::xml_node node, const std::vector<std::size_t>& lineStarts) {
  SeenElement element;
  element.name = node.name();
  // The offset of an element is that of its name, just after its "<".
  const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(node.offset_debug(), 0));
  element.line = static_cast<std::int32_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) -
                                           lineStarts.begin()) + 1;
  for (const pugi::xml_attribute attribute : node.attributes()) {
    element.attributes.push_back({attribute.name(), attribute.value()});
  }
  return element;
}

}  // namespace quarvel::importer
