/*
 * Collects label names into a string-list model kept in French collation order: add screens out
 * empty and already known names through a set, and rewrites the model only when at least one new
 * name came.
 */
#include "app/seen_labels.h"

#include <QLocale>
#include <QStringListModel>

#include <algorithm>

namespace quarvel::app {

SeenLabels::SeenLabels()
    : collator_(QLocale(QLocale::French, QLocale::France)), model_(std::make_unique<QStringListModel>()) {}

SeenLabels::~SeenLabels() = default;

void SeenLabels::add(const std::vector<std::string>& labels) {
  QStringList added;
  for (const std::string& label : labels) {
    const QString text = QString::fromStdString(label);
    if (text.isEmpty() || known_.contains(text)) continue;
    known_.insert(text);
    added.push_back(text);
  }
  if (added.isEmpty()) return;
  // The whole list is sorted again, so new names fall into place among the old.
  QStringList all = model_->stringList() + added;
  std::sort(all.begin(), all.end(), collator_);
  model_->setStringList(all);
}

}  // namespace quarvel::app
