#pragma once
// The explain trace of one statement line as a tree: one top item per event (the line's cells, each
// field read, the newrec conditions, the records posted or not), its details as children.

#include <vector>

#include <nlohmann/json.hpp>

class QTreeWidget;

namespace quarvel::app {

// Replaces the items of `tree` (two columns: what, and its value) by the events of `events`.
void ShowLineTrace(QTreeWidget& tree, const std::vector<nlohmann::ordered_json>& events);

}  // namespace quarvel::app
