/*
 * Applies the helpers of a zone field to one typed value, one phase at a time. ApplyPhase copies
 * the value and runs each helper of the phase in list order through ApplyOne. It reports each step
 * to the callback, then converts the result back to the integer, float or boolean kind it entered
 * as. Regex, eval, regex-eval and regex-else helpers first turn numbers and booleans into text.
 * Case, trim and split act only on text, and rounding only on floats.
 */
#include "importer/helpers.h"

#include <fmt/format.h>

#include "expreval/expression_evaluator.h"
#include "importer/importer_exception.h"
#include "tools/rounding.h"
#include "tools/text_functions.h"

namespace quarvel::importer {

namespace {

// Integers, floats and booleans become text before the regex-family and eval helpers run.
void ToTextForm(TypedValue& v, const FormatSettings& settings) {
  switch (TypeOfValue(v)) {
    case iftInteger: v = std::to_string(std::get<std::int64_t>(v)); break;
    case iftFloat: v = FloatToStandardText(std::get<double>(v), settings); break;
    // Booleans become lowercase "true"/"false" here, not the trueText and falseText of
    // FormatSettings.
    case iftBoolean: v = std::string(std::get<bool>(v) ? "true" : "false"); break;
    default: break;
  }
}

bool TakesTextForm(impHelpersType type) {
  return type == htRegex || type == htEval || type == htRegexEval || type == htRegexElse;
}

void Evaluate(TypedValue& v, const FormatSettings& settings) {
  v = EvaluateExpressionText(StandardText(v, settings));
}

// The `find` of a regex-family helper run by `search`; an error of the pattern also says where the
// filter writes it.
template <class Search>
auto WithFind(const TImpHelper& helper, const HelperContext& context, Search search) {
  try {
    return search();
  } catch (const EImporterException& e) {
    throw EImporterException(WithFilterPlace(e.what(), context.filterFile, helper.fFilterPlace, "find"));
  }
}

void ApplyOne(const TImpHelper& helper, TypedValue& v, const HelperContext& context) {
  if (TakesTextForm(helper.fType)) ToTextForm(v, context.settings);
  // Taken after the text conversion; it is null for a null, a date or any other value that is not
  // text.
  std::string* text = std::get_if<std::string>(&v);
  switch (helper.fType) {
    case htLower:
      if (text) *text = tools::AsciiLower(*text);
      break;
    case htUpper:
      if (text) *text = tools::AsciiUpper(*text);
      break;
    case htTrim:
      if (text) *text = std::string(tools::TrimControl(*text));
      break;
    case htRound2:
      if (const double* d = std::get_if<double>(&v)) v = tools::RoundTo2(*d);
      break;
    case htRound8:
      if (const double* d = std::get_if<double>(&v)) v = tools::RoundTo8(*d);
      break;
    case htEval:
      Evaluate(v, context.settings);
      break;
    case htRegex:
    case htRegexEval:
      if (text) {
        *text = WithFind(helper, context, [&] { return context.re.ReplaceAll(helper.fFind, *text, helper.fReplace); });
      }
      // A null left by the replacement is not evaluated and passes through.
      if (helper.fType == htRegexEval && !IsNull(v)) Evaluate(v, context.settings);
      break;
    case htRegexElse:
      // A null becomes fReplaceElse, and text becomes fReplace on a match or fReplaceElse
      // otherwise. Any other kind is left as it is.
      if (IsNull(v)) {
        v = helper.fReplaceElse;
      } else if (text) {
        const bool found = WithFind(helper, context, [&] { return context.re.Search(helper.fFind, *text); });
        v = found ? helper.fReplace : helper.fReplaceElse;
      }
      break;
    case htUserDefined:
      break;
    case htLookup: {
      const std::string key = StandardText(v, context.settings);
      v = helper.fLookup->GetValue(key);
      // Only a key absent from the table is reported, so a key that maps to a null value is not;
      // logMiss may be empty.
      if (IsNull(v) && helper.fLookup->IndexOf(key) < 0 && context.logMiss) {
        context.logMiss(fmt::format("Correspondance non trouvée dans \"{}\" pour la valeur \"{}\"",
                                    helper.fLookup->FName, key));
      }
      break;
    }
    case htSplit:
      // Empty text is left unsplit; the chosen part is trimmed of control characters.
      if (text && !text->empty()) {
        *text = std::string(tools::TrimControl(tools::SplitPart(*text, helper.fSplitCount, helper.fSplitChars)));
      }
      break;
  }
}

// Brings a value whose kind the helpers changed back to the integer, float or boolean it entered as.
void RestoreKind(TypedValue& v, impFieldType kind, const FormatSettings& settings) {
  // Text, dates and nulls are never converted back. An integer that an eval made a float is parsed
  // back from the float's standard text.
  if (TypeOfValue(v) == kind) return;
  switch (kind) {
    case iftInteger: v = ParseIntegerValue(StandardText(v, settings)); break;
    case iftFloat: v = ParseFloatValue(StandardText(v, settings)); break;
    case iftBoolean: v = ParseBooleanValue(StandardText(v, settings)); break;
    default: break;
  }
}

}  // namespace

double EvaluateExpressionText(const std::string& expression) {
  // A fresh evaluator each time: no named values, no value handler, so only built-in functions.
  expreval::TssExpressionEvaluator evaluator;
  evaluator.SetExpression(expression);
  return static_cast<double>(evaluator.Value());
}

namespace {

// The helpers of one phase in list order, `afterEach` told the value after each of them.
template <class AfterEach>
TypedValue ApplyPhase(impHelpersWhen when, const HelperList* helpers, const TypedValue& value,
                      const HelperContext& context, AfterEach afterEach) {
  TypedValue v = value;
  // This early return skips RestoreKind, which is harmless because no helper ran.
  if (when == hwNone || helpers == nullptr || helpers->empty()) return v;
  const impFieldType kind = TypeOfValue(v);
  for (const auto& helper : *helpers) {
    if (helper->fWhen != when) continue;
    ApplyOne(*helper, v, context);
    // The callback sees the value before RestoreKind, which is the state that HelperStep records.
    afterEach(*helper, v);
  }
  RestoreKind(v, kind, context.settings);
  return v;
}

}  // namespace

TypedValue ApplyHelpers(impHelpersWhen when, const HelperList* helpers, const TypedValue& value,
                        const HelperContext& context) {
  return ApplyPhase(when, helpers, value, context, [](const TImpHelper&, const TypedValue&) {});
}

TypedValue ApplyHelpers(impHelpersWhen when, const HelperList* helpers, const TypedValue& value,
                        const HelperContext& context, const HelperStepCallback& afterEach) {
  return ApplyPhase(when, helpers, value, context, afterEach);
}

}  // namespace quarvel::importer
