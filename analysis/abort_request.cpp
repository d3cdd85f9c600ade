/*
 * Keeps the importers that run under a request in a locked list: each Running adds its importer on
 * construction and removes it on destruction, and Request sets UserAbort on every listed one.
 */
#include "analysis/abort_request.h"

#include <algorithm>

namespace quarvel::analysis {

void AbortRequest::Request() {
  // The flag is set before the lock, so an importer listed after the loop below can still see the
  // request through Requested.
  requested_ = true;
  const std::lock_guard lock(mutex_);
  for (importer::TImporter* importer : running_) importer->UserAbort = true;
}

AbortRequest::Running::Running(AbortRequest* request, importer::TImporter& importer)
    : request_(request), importer_(importer) {
  if (request_ == nullptr) return;
  const std::lock_guard lock(request_->mutex_);
  request_->running_.push_back(&importer_);
}

AbortRequest::Running::~Running() {
  if (request_ == nullptr) return;
  const std::lock_guard lock(request_->mutex_);
  std::erase(request_->running_, &importer_);
}

}  // namespace quarvel::analysis
