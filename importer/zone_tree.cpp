/*
 * Lays out the zones and levels of a filter for one run, then follows which zones may post as
 * their records open. Build numbers zones and levels through fIndex and fills the child lists,
 * roots, last zones and child levels. Opened feeds AddMayPost, which appends without sorting and
 * only notes when order breaks, so MayPost sorts and removes duplicates only when it is asked.
 * ClosedAncestor stores its answer on each open ancestor it passes, tagged with the current round.
 * HoldBack parks a zone under a closed ancestor until Opened on that ancestor releases it.
 */
#include "importer/zone_tree.h"

#include <algorithm>

namespace quarvel::importer {

void ZoneTree::Build(const std::vector<std::unique_ptr<TImpZone>>& zones,
                     const std::vector<std::unique_ptr<TImpLevel>>& levels) {
  zones_.assign(zones.size(), ZoneNode{});
  levels_.assign(levels.size(), LevelNode{});
  roots_.clear();
  hasScripts_ = false;
  // Every index is set before the loop below reads a parent's or a level's fIndex, because a
  // parent or level may sit later in its vector.
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i]->fIndex = static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i < zones.size(); ++i) zones[i]->fIndex = static_cast<std::uint32_t>(i);
  for (const auto& zone : zones) {
    hasScripts_ = hasScripts_ || zone->Prog != nullptr;
    if (zone->fParent != nullptr) {
      zones_[zone->fParent->fIndex].children.push_back(zone.get());
    } else {
      roots_.push_back(zone.get());
    }
    // A filter that failed to load may leave a zone without level.
    if (zone->fLevel == nullptr) continue;
    // Later zones overwrite earlier ones, so the last zone in vector order stays; for zones 2 and
    // 5 of one level, lastZone ends as zone 5.
    levels_[zone->fLevel->fIndex].lastZone = zone.get();
    if (const TImpLevel* parent = zone->fLevel->fParent) {
      LevelNode& node = levels_[parent->fIndex];
      node.childLevels.push_back(zone->fLevel);
      // A linear search keeps the levels in the order they are first seen, while childLevels takes
      // the same level again for each zone.
      if (std::find(node.childLevelsOnce.begin(), node.childLevelsOnce.end(), zone->fLevel) ==
          node.childLevelsOnce.end()) {
        node.childLevelsOnce.push_back(zone->fLevel);
      }
    }
  }
}

void ZoneTree::ForgetOpenRecords() {
  for (ZoneNode& node : zones_) {
    node.heldBack.clear();
    node.heldUnder = nullptr;
  }
  for (LevelNode& node : levels_) {
    node.mayPost.clear();
    node.ordered = true;
  }
}

void ZoneTree::AddMayPost(TImpZone& zone) {
  LevelNode& node = levels_[zone.fLevel->fIndex];
  // Order breaks when the newcomer's index is not above the last one. With [3, 7], adding 5 clears
  // ordered, and adding 7 again does too, since it would be a duplicate.
  if (!node.mayPost.empty() && node.mayPost.back()->fIndex >= zone.fIndex) node.ordered = false;
  node.mayPost.push_back(&zone);
}

void ZoneTree::Opened(TImpZone& zone) {
  AddMayPost(zone);
  ZoneNode& node = zones_[zone.fIndex];
  // Each released zone stops being held and joins the mayPost of its own level, which need not be
  // this zone's level.
  for (TImpZone* held : node.heldBack) {
    zones_[held->fIndex].heldUnder = nullptr;
    AddMayPost(*held);
  }
  node.heldBack.clear();
}

std::vector<TImpZone*>& ZoneTree::MayPost(const TImpLevel& level) {
  LevelNode& node = levels_[level.fIndex];
  // Sorting and de-duplicating happen only here, so repeated openings cost one push each; for
  // example [7, 3, 7] becomes [3, 7].
  if (!node.ordered) {
    std::sort(node.mayPost.begin(), node.mayPost.end(),
              [](const TImpZone* a, const TImpZone* b) { return a->fIndex < b->fIndex; });
    node.mayPost.erase(std::unique(node.mayPost.begin(), node.mayPost.end()), node.mayPost.end());
    node.ordered = true;
  }
  return node.mayPost;
}

TImpZone* ZoneTree::ClosedAncestor(const TImpZone& zone) {
  // Up to the first ancestor that is closed, or whose answer this round already holds; every open
  // ancestor passed on the way shares the answer. Ancestors come before their descendants in zone
  // order, so no record of theirs changes for the rest of the round.
  path_.clear();
  TImpZone* answer = nullptr;
  for (TImpZone* ancestor = zone.fParent; ancestor != nullptr; ancestor = ancestor->fParent) {
    if (!ancestor->isopen) {
      answer = ancestor;
      break;
    }
    const ZoneNode& node = zones_[ancestor->fIndex];
    // An answer cached this round may be null, which means every ancestor above is open.
    if (node.round == round_) {
      answer = node.closedAncestor;
      break;
    }
    path_.push_back(ancestor);
  }
  // Each ancestor passed is open, so the closed ancestor found above it is also its own answer.
  for (const TImpZone* passed : path_) {
    ZoneNode& node = zones_[passed->fIndex];
    node.round = round_;
    node.closedAncestor = answer;
  }
  return answer;
}

void ZoneTree::HoldBack(TImpZone& zone, TImpZone& closed) {
  // The link is stored both ways: IsHeldBack reads heldUnder, and Opened on `closed` walks
  // heldBack.
  zones_[zone.fIndex].heldUnder = &closed;
  zones_[closed.fIndex].heldBack.push_back(&zone);
}

}  // namespace quarvel::importer
