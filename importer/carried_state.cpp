// The state that one run of an importer leaves to the next: what lets a later file be read by another
// importer with the same filter, as if it followed the files read before it.

#include "importer/importer.h"

namespace quarvel::importer {

TCarriedState TImporter::CarriedState() const {
  TCarriedState state;
  state.zoneStarts.reserve(Zones.size());
  for (const auto& zone : Zones) state.zoneStarts.push_back(zone->fStart);
  state.lastLineValues.reserve(ZoneFields.size());
  state.lastNonEmptyValues.reserve(ZoneFields.size());
  for (const auto& field : ZoneFields) {
    state.lastLineValues.push_back(field->LastLineValue);
    state.lastNonEmptyValues.push_back(field->LastNonEmptyValue);
  }
  return state;
}

void TImporter::SetCarriedState(const TCarriedState& state) {
  for (std::size_t i = 0; i < Zones.size(); ++i) Zones[i]->fStart = state.zoneStarts.at(i);
  for (std::size_t i = 0; i < ZoneFields.size(); ++i) {
    ZoneFields[i]->LastLineValue = state.lastLineValues.at(i);
    ZoneFields[i]->LastNonEmptyValue = state.lastNonEmptyValues.at(i);
  }
}

TLeftState TImporter::LeftState() const {
  TLeftState left{CarriedState(), {}, {}};
  left.lastLineKept.reserve(ZoneFields.size());
  left.lastNonEmptyKept.reserve(ZoneFields.size());
  for (const auto& field : ZoneFields) {
    left.lastLineKept.push_back(field->LastLineCarried);
    left.lastNonEmptyKept.push_back(field->LastNonEmptyCarried);
  }
  return left;
}

TCarriedState TLeftState::After(const TCarriedState& before) const {
  TCarriedState after = state;
  for (std::size_t i = 0; i < after.lastLineValues.size(); ++i) {
    if (lastLineKept[i]) after.lastLineValues[i] = before.lastLineValues.at(i);
    if (lastNonEmptyKept[i]) after.lastNonEmptyValues[i] = before.lastNonEmptyValues.at(i);
  }
  return after;
}

}  // namespace quarvel::importer
