#pragma once
// The labels met in the analyses since the program started, in French order: what the Label field of
// "Analyse un label" offers as completions.

#include <QCollator>
#include <QSet>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QStringListModel;

namespace quarvel::app {

class SeenLabels {
 public:
  SeenLabels();
  ~SeenLabels();
  SeenLabels(const SeenLabels&) = delete;
  SeenLabels& operator=(const SeenLabels&) = delete;

  // Adds the labels not met yet; the empty label is none.
  void add(const std::vector<std::string>& labels);
  // The labels met, one per row, in French order.
  QStringListModel* model() const { return model_.get(); }

 private:
  QCollator collator_;
  QSet<QString> known_;
  std::unique_ptr<QStringListModel> model_;
};

}  // namespace quarvel::app
