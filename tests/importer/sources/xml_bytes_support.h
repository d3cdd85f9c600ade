#pragma once
// The two ways the bytes of a part reach the xlsx readers, for tests that read a text both ways: as
// a stream for the token scanner, and as bytes inflated whole.

#include <algorithm>
#include <cstring>
#include <string>

#include "importer/sources/whole_inflate.h"
#include "importer/sources/xml_scanner.h"

namespace quarvel::importer::testing {

// A reader of `xml` (which must outlive it) for an XmlScanner.
inline XmlScanner::Reader ReaderOf(const std::string& xml) {
  return [&xml, read = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
    const std::size_t count = std::min(capacity, xml.size() - read);
    std::memcpy(buffer, xml.data() + read, count);
    read += count;
    return count;
  };
}

// `xml` as the bytes of a part inflated whole.
inline InflatedBytes InflatedOf(const std::string& xml) {
  InflatedBytes bytes(xml.size());
  if (!xml.empty()) std::memcpy(bytes.data(), xml.data(), xml.size());
  return bytes;
}

}  // namespace quarvel::importer::testing
