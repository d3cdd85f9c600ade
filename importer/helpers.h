#pragma once
// Field helpers: the declarative value transformations that a filter attaches to a zone field, applied
// phase by phase to one typed value.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "importer/format_settings.h"
#include "importer/model.h"
#include "importer/regex.h"
#include "importer/value.h"

namespace quarvel::importer {

using HelperList = std::vector<std::unique_ptr<TImpHelper>>;

// What the helpers use of the importer that runs them.
struct HelperContext {
  RegexEngine& re;                                   // the importer's regular-expression engine
  const FormatSettings& settings;                    // system formats of the standard text
  std::function<void(const std::string&)> logMiss;   // told a lookup miss; may be empty
  std::string_view filterFile = {};                  // the filter file, named by an error of a pattern
};

// The value after every helper of `helpers` whose phase is `when`, in list order; with hwNone or no
// list, the value itself. A value that entered as an integer, float or boolean is brought back to its
// kind from its text. Errors of conversions, evaluations and patterns reach the caller; that of a
// pattern also says where the filter writes it.
TypedValue ApplyHelpers(impHelpersWhen when, const HelperList* helpers, const TypedValue& value,
                        const HelperContext& context);

// Told the value after each helper applied.
using HelperStepCallback = std::function<void(const TImpHelper& helper, const TypedValue& value)>;

// ApplyHelpers, telling `afterEach` the value after each helper, before the kind is restored.
TypedValue ApplyHelpers(impHelpersWhen when, const HelperList* helpers, const TypedValue& value,
                        const HelperContext& context, const HelperStepCallback& afterEach);

// The value of an arithmetic expression that may use the built-in functions only.
double EvaluateExpressionText(const std::string& expression);

}  // namespace quarvel::importer
