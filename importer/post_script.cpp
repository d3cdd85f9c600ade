#include "importer/post_script.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "importer/importer.h"
#include "importer/importer_exception.h"
#include "tools/text_functions.h"

namespace quarvel::importer {

using pascalscript::BoundCall;
using pascalscript::HostCall;
using pascalscript::ScriptEngine;
using pascalscript::ScriptRuntimeException;

namespace {

// The declarations made to every script, in this order, exactly as scripts rely on them.
constexpr std::array<std::string_view, 11> kDeclarations{
    "function GetString(name:String):String;",
    "function GetInteger(name:String):Integer;",
    "function GetFloat(name:String):Double;",
    "procedure PutString(name,value:String);",
    "procedure PutInteger(name:String; value:Integer);",
    "procedure PutFloat(name:String; value:Double);",
    "procedure debug(alog:String);",
    "procedure AbortThisLine;",
    "procedure AbortWholeFile(s:string);",
    "procedure abortzone;",
    "procedure log(alog:String);",
};

// A routine given this many different names is called by a script that builds names as it goes: the
// cache starts again rather than grow with every line.
constexpr std::size_t kMaxCachedNames = 64;

// The line of `script` at `row` (from 1), as a list of lines sees it: a line break that ends the text
// starts no further line.
std::optional<std::string_view> LineAt(std::string_view script, int row) {
  std::size_t start = 0;
  for (int current = 1; start < script.size(); ++current) {
    std::size_t end = script.find('\n', start);
    if (end == std::string_view::npos) end = script.size();
    if (current == row) {
      std::string_view line = script.substr(start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      return line;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// The value as a script's Integer: integers as they are, floating numbers and dates rounded half to
// even, booleans as Pascal variants convert them (true is -1), text read as an integer. A value outside
// the 32-bit range, or a text that is no integer, ends the script.
std::int64_t AsScriptInteger(const TypedValue& v, const TImpZoneField& field) {
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  const auto tooLarge = [&](auto shown) {
    return ScriptRuntimeException(
        fmt::format("La valeur {} du champ {} dépasse les limites d'un entier", shown, field.fFieldDef->fname));
  };
  const auto rounded = [&](double d) {
    const double r = std::nearbyint(d);
    if (!(r >= kLow && r <= kHigh)) throw tooLarge(d);
    return static_cast<std::int64_t>(r);
  };
  if (const auto* n = std::get_if<std::int64_t>(&v)) {
    if (*n < kLow || *n > kHigh) throw tooLarge(*n);
    return *n;
  }
  if (const auto* d = std::get_if<double>(&v)) return rounded(*d);
  if (const auto* date = std::get_if<DateValue>(&v)) return rounded(date->serial);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? -1 : 0;
  const std::string& text = std::get<std::string>(v);
  const TypedValue parsed = ParseIntegerValue(text);
  if (IsNull(parsed)) throw ScriptRuntimeException(fmt::format("'{}' n'est pas une valeur entière correcte", text));
  return std::get<std::int64_t>(parsed);
}

// The value as a script's Double: numbers as they are, dates as their day serial, booleans as Pascal
// variants convert them (true is -1), text read as a number.
double AsScriptFloat(const TypedValue& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* n = std::get_if<std::int64_t>(&v)) return static_cast<double>(*n);
  if (const auto* date = std::get_if<DateValue>(&v)) return date->serial;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? -1 : 0;
  const std::string& text = std::get<std::string>(v);
  const TypedValue parsed = ParseFloatValue(text);
  if (IsNull(parsed)) {
    throw ScriptRuntimeException(fmt::format("'{}' n'est pas une valeur en virgule flottante correcte", text));
  }
  return std::get<double>(parsed);
}

}  // namespace

// ---- names -------------------------------------------------------------------------------------

QualifiedName SplitQualifiedName(std::string_view text) {
  const std::size_t stop = text.find('.');
  if (stop == std::string_view::npos) return {text, {}};
  return {text.substr(0, stop), text.substr(stop + 1)};
}

const PostScriptHost::ResolvedName& PostScriptHost::Resolve(Access access, HostCall& call) {
  // A constant name resolves once at each place of the script, until the names are forgotten.
  const void* constant = call.ConstantIdentity(0);
  const pascalscript::HostCallMemo& memo = call.Memo();
  if (constant != nullptr && memo.key == constant && memo.stamp == fNamesStamp) return fNames[access][memo.value].second;
  return ResolveAndRemember(access, call, constant);
}

const PostScriptHost::ResolvedName& PostScriptHost::ResolveAndRemember(Access access, HostCall& call,
                                                                      const void* constant) {
  const std::size_t index = Remember(access, call.String(0));
  if (constant != nullptr) call.Memo() = {constant, fNamesStamp, index};
  return fNames[access][index].second;
}

const PostScriptHost::ResolvedName& PostScriptHost::Resolve(Access access, BoundCall& call) {
  const pascalscript::HostCallMemo& memo = call.Memo();
  if (memo.stamp == fNamesStamp) [[likely]] return fNames[access][memo.value].second;
  return Rebind(access, call);
}

const PostScriptHost::ResolvedName& PostScriptHost::Rebind(Access access, BoundCall& call) {
  const std::size_t index = Remember(access, call.Constant());
  call.Memo() = {nullptr, fNamesStamp, index};
  return fNames[access][index].second;
}

std::size_t PostScriptHost::Remember(Access access, std::string_view name) {
  NameCache& cache = fNames[access];
  std::size_t index = 0;
  while (index < cache.size() && cache[index].first != name) ++index;
  if (index == cache.size()) {
    if (cache.size() >= kMaxCachedNames) {
      cache.clear();
      ++fNamesStamp;
      index = 0;
    }
    cache.emplace_back(std::string(name), ResolveNow(access, name));
  }
  return index;
}

// Getters split the lowered name and keep the last matching field in load order; setters take the
// lowered name whole and keep every matching field.
PostScriptHost::ResolvedName PostScriptHost::ResolveNow(Access access, std::string_view name) const {
  static constexpr std::array<impFieldType, kAccessCount> kTypes{iftString, iftInteger, iftFloat,
                                                                 iftString, iftInteger, iftFloat};
  const bool getter = access <= kGetFloat;
  const std::string lowered = tools::AsciiLower(name);
  const QualifiedName qualified = getter ? SplitQualifiedName(lowered) : QualifiedName{lowered, {}};

  ResolvedName resolved;
  for (const auto& field : fImporter.ZoneFields) {
    const TImpFieldDef& def = *field->fFieldDef;
    if (def.fname != qualified.name || def.ftype != kTypes[access]) continue;
    if (getter) resolved.fields.clear();
    resolved.fields.push_back(field.get());
  }
  if (qualified.qualifier == "old") {
    resolved.slot = &TImpZoneField::OldValue;
  } else if (qualified.qualifier == "lastline") {
    resolved.slot = &TImpZoneField::LastLineValue;
    resolved.carried = &TImpZoneField::LastLineCarried;
  } else if (qualified.qualifier == "lastnonempty" && access == kGetString) {
    resolved.slot = &TImpZoneField::LastNonEmptyValue;
    resolved.carried = &TImpZoneField::LastNonEmptyCarried;
  }
  return resolved;
}

void PostScriptHost::ForgetNames() {
  for (NameCache& cache : fNames) cache.clear();
  ++fNamesStamp;
}

// ---- compile and run ---------------------------------------------------------------------------

std::string CompileReport(std::string_view script, const std::vector<pascalscript::CompilerMessage>& messages) {
  std::string report;
  for (const pascalscript::CompilerMessage& message : messages) {
    report += fmt::format("{}: {}", message.row, message.text);
    if (const auto line = LineAt(script, message.row)) report += fmt::format(" : {}", *line);
    report += "\r\n";
  }
  return report;
}

std::unique_ptr<ScriptEngine> PostScriptHost::Compile(const TImpZone& zone, std::string script) {
  auto engine = std::make_unique<ScriptEngine>();
  engine->SetScript(script);
  engine->SetShortCircuit(true);
  // FloatToStr and StrToFloat in scripts follow the system's formats, as the engine's own texts do;
  // the script language takes a separator of one byte, and reads a wider one as the point.
  const std::string& separator = fImporter.fFormatSettings.decimalSeparator;
  engine->SetDecimalSeparator(separator.size() == 1 ? separator[0] : '.');
  engine->SetCompileHook([this](ScriptEngine& compiling) { RegisterScriptFunctions(compiling); });
  engine->SetAbortFlag(&fImporter.UserAbort);
  if (!engine->Compile()) {
    RaiseImporterError("Erreur de compilation pour la zone {}\r\n{}", zone.fname,
                       CompileReport(script, engine->Messages()));
  }
  return engine;
}

void PostScriptHost::RegisterScriptFunctions(ScriptEngine& engine) {
  // The six routines that name a field serve a HostCall and, for a field named by a constant, which
  // is then found once at each call of the script, a BoundCall.
  const auto getString = [this](auto& call) { GetString(call); };
  const auto getInteger = [this](auto& call) { GetInteger(call); };
  const auto getFloat = [this](auto& call) { GetFloat(call); };
  const auto putString = [this](auto& call) { Put(kPutString, call); };
  const auto putInteger = [this](auto& call) { Put(kPutInteger, call); };
  const auto putFloat = [this](auto& call) { Put(kPutFloat, call); };
  const std::array<pascalscript::HostRoutine, kDeclarations.size()> routines{
      getString,
      getInteger,
      getFloat,
      putString,
      putInteger,
      putFloat,
      [this](HostCall& call) { Log(call, true); },
      [](HostCall&) {},  // AbortThisLine: the record is posted as usual
      [this](HostCall& call) { AbortWholeFile(call); },
      [this](HostCall&) { AbortZone(); },
      [this](HostCall& call) { Log(call, false); },
  };
  const std::array<pascalscript::BoundHostRoutine, kDeclarations.size()> bound{
      getString, getInteger, getFloat, putString, putInteger, putFloat,
  };
  for (std::size_t i = 0; i < kDeclarations.size(); ++i) engine.DeclareHostRoutine(kDeclarations[i], routines[i], bound[i]);
}

void PostScriptHost::Run(TImpZone& zone) {
  CurrentZone = &zone;
  if (zone.Prog->Execute() || !fImporter.Logging()) return;
  const pascalscript::RuntimeError& error = zone.Prog->LastError();
  fImporter.Log(fmt::format("{} at {}.{}", error.description, error.routine, error.position), false);
}

// ---- the host routines -------------------------------------------------------------------------

const TypedValue& PostScriptHost::Read(const ResolvedName& resolved, const TImpZoneField& field) {
  if (resolved.carried != nullptr && field.*resolved.carried) fImporter.fCarriedValueRead = true;
  return field.*resolved.slot;
}

template <typename Call>
void PostScriptHost::GetString(Call& call) {
  const ResolvedName& resolved = Resolve(kGetString, call);
  if (resolved.fields.empty()) return call.ReturnString({});
  const TypedValue& v = Read(resolved, *resolved.fields.back());
  if (const auto* text = std::get_if<std::string>(&v)) return call.ReturnString(*text);
  call.ReturnString(IsNull(v) ? std::string() : StandardText(v, fImporter.fFormatSettings));
}

template <typename Call>
void PostScriptHost::GetInteger(Call& call) {
  const ResolvedName& resolved = Resolve(kGetInteger, call);
  if (resolved.fields.empty()) return call.ReturnInteger(0);
  const TImpZoneField& field = *resolved.fields.back();
  const TypedValue& v = Read(resolved, field);
  call.ReturnInteger(IsNull(v) ? 0 : AsScriptInteger(v, field));
}

template <typename Call>
void PostScriptHost::GetFloat(Call& call) {
  const ResolvedName& resolved = Resolve(kGetFloat, call);
  if (resolved.fields.empty()) return call.ReturnFloat(0);
  const TypedValue& v = Read(resolved, *resolved.fields.back());
  if (const auto* d = std::get_if<double>(&v)) return call.ReturnFloat(*d);
  call.ReturnFloat(IsNull(v) ? 0 : AsScriptFloat(v));
}

template <typename Call>
void PostScriptHost::Put(Access access, Call& call) {
  const ResolvedName& resolved = Resolve(access, call);
  for (TImpZoneField* field : resolved.fields) {
    switch (access) {
      case kPutString: {
        // The field's own text buffer takes the copy when it has one; a script that writes back the
        // text it read changes nothing.
        const std::string_view text = call.String(1);
        if (auto* current = std::get_if<std::string>(&field->Value)) {
          if (*current != text) tools::AssignText(*current, text);
        } else {
          field->Value.emplace<std::string>(text);
        }
        break;
      }
      case kPutInteger: field->Value = call.Integer(1); break;
      default: field->Value = call.Float(1); break;
    }
  }
}

void PostScriptHost::Log(HostCall& call, bool isDebug) {
  if (fImporter.Logging()) fImporter.Log(std::string(call.String(0)), isDebug);
}

void PostScriptHost::AbortWholeFile(HostCall& call) {
  if (fImporter.Logging()) fImporter.Log(std::string(call.String(0)), false);
  fImporter.AbortFile = true;
}

// Ends the record of the zone whose script runs as a record close does; the posting then finds the
// zone closed and hands nothing to the application.
void PostScriptHost::AbortZone() {
  if (CurrentZone != nullptr) fImporter.CloseZoneRecord(*CurrentZone);
}

}  // namespace quarvel::importer
