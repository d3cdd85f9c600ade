/*
 * Lookups over what the loader recorded of one element. Each is a linear scan, so for a repeated
 * attribute name Attribute and Value answer with the first in document order. Children returns
 * pointers into `children` that stay valid only while that vector is not changed.
 */
#include "importer/filter_reading.h"

#include <algorithm>

namespace quarvel::importer {

bool SeenElement::LookedUp(std::string_view name) const {
  return std::find(lookedUp.begin(), lookedUp.end(), name) != lookedUp.end();
}

const SeenAttribute* SeenElement::Attribute(std::string_view name) const {
  const auto found = std::find_if(attributes.begin(), attributes.end(),
                                  [&](const SeenAttribute& attribute) { return attribute.name == name; });
  return found != attributes.end() ? &*found : nullptr;
}

std::string_view SeenElement::Value(std::string_view name) const {
  const SeenAttribute* attribute = Attribute(name);
  // An absent attribute and one written with an empty value both give an empty view; Attribute
  // tells them apart.
  return attribute != nullptr ? std::string_view(attribute->value) : std::string_view();
}

std::vector<const SeenElement*> SeenElement::Children(std::string_view name) const {
  std::vector<const SeenElement*> named;
  for (const SeenElement& child : children) {
    if (child.name == name) named.push_back(&child);
  }
  return named;
}

}  // namespace quarvel::importer
