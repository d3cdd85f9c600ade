/*
 * Formats an error place as text and merges places as an exception passes outward: AddPlace fills
 * only the parts still empty, so the innermost catch's parts win, and PlaceOf finds the place on
 * any std::exception that also derives from PlacedError.
 */
#include "tools/error_place.h"

namespace quarvel::tools {

std::string PlaceText(const ErrorPlace& place) {
  std::string text;
  const auto add = [&text](const std::string& part) {
    if (!text.empty()) text += ", ";
    text += part;
  };
  // Parts join in a fixed order, separated by ", "; with no part set, the text is empty.
  if (!place.file.empty()) add(place.file);
  if (!place.tab.empty()) add("onglet " + place.tab);
  if (place.line > 0) add("ligne " + std::to_string(place.line));
  if (!place.zone.empty()) add("zone " + place.zone);
  if (!place.field.empty()) add("champ " + place.field);
  return text;
}

void PlacedError::AddPlace(const ErrorPlace& outer) {
  if (!place_) {
    place_ = outer;
    return;
  }
  ErrorPlace& place = *place_;
  if (place.file.empty()) place.file = outer.file;
  if (place.tab.empty()) place.tab = outer.tab;
  if (place.line == 0) place.line = outer.line;
  if (place.zone.empty()) place.zone = outer.zone;
  if (place.field.empty()) place.field = outer.field;
}

const ErrorPlace* PlaceOf(const std::exception& error) {
  const auto* placed = dynamic_cast<const PlacedError*>(&error);
  return placed != nullptr && placed->Place() ? &*placed->Place() : nullptr;
}

}  // namespace quarvel::tools
