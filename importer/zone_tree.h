#pragma once
// The zones of a filter as a run walks them: the child zones of each zone, the last zone of each level
// and the levels posted before it, and which zones may hold a record to post. Laid out at the start of
// each run, it lets a data line cost time in proportion to the zones it concerns, where going over
// every zone of the filter for each zone would cost the square of their number.

#include <cstdint>
#include <memory>
#include <vector>

#include "importer/model.h"

namespace quarvel::importer {

class ZoneTree {
 public:
  // Lays out `zones` and `levels`, numbers them (fIndex) and forgets every open record.
  void Build(const std::vector<std::unique_ptr<TImpZone>>& zones,
             const std::vector<std::unique_ptr<TImpLevel>>& levels);

  // The zones without a parent zone, in zone order.
  const std::vector<TImpZone*>& Roots() const { return roots_; }
  // The zones whose parent zone is `zone`, in zone order.
  const std::vector<TImpZone*>& Children(const TImpZone& zone) const { return zones_[zone.fIndex].children; }
  // The last zone of `level` in zone order; none when the level has no zone.
  TImpZone* LastZoneOf(const TImpLevel& level) const { return levels_[level.fIndex].lastZone; }
  // The level of every zone whose level has `level` as its parent, in zone order: a level once for
  // each of its zones, or, with `onceEach`, once for all of them.
  const std::vector<TImpLevel*>& ChildLevels(const TImpLevel& level, bool onceEach) const {
    const LevelNode& node = levels_[level.fIndex];
    return onceEach ? node.childLevelsOnce : node.childLevels;
  }
  // Whether a zone of the filter has a post script.
  bool HasScripts() const { return hasScripts_; }

  // Open records. Only the opening of a record is told; a record closed since is seen closed when
  // its zone comes up, by its isopen.

  // Every record is closed (a new pass).
  void ForgetOpenRecords();
  // The record of `zone` has just opened: the zone may post, and so may the zones held back for it.
  void Opened(TImpZone& zone);
  // The zones of `level` that may hold an open record, in zone order, each once; the caller keeps
  // in it those still to be considered at the next posting of the level.
  std::vector<TImpZone*>& MayPost(const TImpLevel& level);

  // Starts a round of answers of ClosedAncestor: the caller changes no record but those of the
  // zones it has asked about, each just after asking, and asks in zone order.
  void NewRound() { ++round_; }
  // The nearest ancestor of `zone` whose record is not open; none when every ancestor's is.
  TImpZone* ClosedAncestor(const TImpZone& zone);
  // Keeps `zone`, whose record is open but whose ancestor `closed` has none, out of MayPost until the
  // record of `closed` opens again.
  void HoldBack(TImpZone& zone, TImpZone& closed);
  bool IsHeldBack(const TImpZone& zone) const { return zones_[zone.fIndex].heldUnder != nullptr; }

 private:
  struct ZoneNode {
    std::vector<TImpZone*> children;     // zones whose parent is this one, in zone order
    std::vector<TImpZone*> heldBack;     // zones held back until this zone's record opens
    TImpZone* heldUnder = nullptr;       // the zone this one is held back for; none when not held
    std::uint64_t round = 0;             // the round in which closedAncestor was found
    TImpZone* closedAncestor = nullptr;  // the answer of ClosedAncestor in that round
  };
  struct LevelNode {
    TImpZone* lastZone = nullptr;              // last zone of the level
    std::vector<TImpLevel*> childLevels;       // ChildLevels, once per zone
    std::vector<TImpLevel*> childLevelsOnce;   // ChildLevels, once per level
    std::vector<TImpZone*> mayPost;            // zones whose record opened, in no order, maybe twice
    bool ordered = true;                       // mayPost is in zone order, each zone once
  };

  void AddMayPost(TImpZone& zone);

  std::vector<ZoneNode> zones_;    // by zone index
  std::vector<LevelNode> levels_;  // by level index
  std::vector<TImpZone*> roots_;   // zones without parent
  bool hasScripts_ = false;
  std::uint64_t round_ = 0;
  std::vector<TImpZone*> path_;    // ClosedAncestor's walk, kept for its memory
};

}  // namespace quarvel::importer
