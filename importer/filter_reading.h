#pragma once
// What the filter loader saw of a filter file: the elements it read with their lines, attributes and
// child elements, and which of those it read. The lint works on this record, so that the loader stays
// the only reader of the filter format: an attribute the loader never looks up is one without effect.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::importer {

// An attribute of an element, as written.
struct SeenAttribute {
  std::string name;   // its name
  std::string value;  // its value
};

// An element of the filter file and what the loader did with it.
struct SeenElement {
  std::string name;                       // the element's name
  std::int32_t line = 0;                  // the line (from 1) where it starts
  std::vector<SeenAttribute> attributes;  // its attributes, in document order
  std::vector<std::string> lookedUp;      // the attribute names the loader looked up, present or not,
                                          // in the order of its first look-up of each
  std::vector<SeenElement> children;      // its child elements, in document order; recorded only once
                                          // the loader reads the element itself
  bool read = false;                      // the loader read this element

  // Whether the loader looked up the attribute `name`.
  bool LookedUp(std::string_view name) const;
  // The first attribute named `name`; null when there is none.
  const SeenAttribute* Attribute(std::string_view name) const;
  // The value of the attribute `name`; empty when there is none.
  std::string_view Value(std::string_view name) const;
  // The children named `name`, in document order.
  std::vector<const SeenElement*> Children(std::string_view name) const;
};

}  // namespace quarvel::importer
