#pragma once
// The host of post scripts: compiles a zone's onpost script with the eleven routines every script may
// call, runs it when the zone posts a record, and gives those routines the running importer and the
// zone whose script runs. One host belongs to one importer; nothing is shared between importers.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "importer/model.h"
#include "pascalscript/script_engine.h"

namespace quarvel::importer {

class TImporter;

// A name written "field.qualifier" in a script call, split at its first full stop.
struct QualifiedName {
  std::string_view name;       // the text before the first full stop; all of it when there is none
  std::string_view qualifier;  // the text after the first full stop; further full stops stay in it
};

// Splits `text` at its first full stop.
QualifiedName SplitQualifiedName(std::string_view text);

// The compile report of a failed script: for each message "row: text : line text" and CR LF, where
// " : line text" is there only when the script has a line at that row.
std::string CompileReport(std::string_view script, const std::vector<pascalscript::CompilerMessage>& messages);

class PostScriptHost {
 public:
  explicit PostScriptHost(TImporter& importer) : fImporter(importer) {}
  PostScriptHost(const PostScriptHost&) = delete;
  PostScriptHost& operator=(const PostScriptHost&) = delete;

  // Compiles `script` for `zone` with the eleven host routines and the importer's UserAbort as the
  // abort flag; raises "Erreur de compilation pour la zone %s", CR LF and the report on failure.
  std::unique_ptr<pascalscript::ScriptEngine> Compile(const TImpZone& zone, std::string script);
  // The compile hook of every script: declares the eleven host routines.
  void RegisterScriptFunctions(pascalscript::ScriptEngine& engine);
  // Runs the script of `zone`; a run-time failure is logged as "<description> at <routine>.<position>".
  void Run(TImpZone& zone);
  // Forgets the names resolved so far; called whenever the importer's zone fields change.
  void ForgetNames();

 private:
  // The six routines that name a field: the three getters, then the three setters.
  enum Access { kGetString, kGetInteger, kGetFloat, kPutString, kPutInteger, kPutFloat, kAccessCount };

  // What a name given to one routine stands for.
  struct ResolvedName {
    std::vector<TImpZoneField*> fields;                    // getters: the last matching field; setters: all
    TypedValue TImpZoneField::*slot = &TImpZoneField::Value;  // the value a getter reads
    bool TImpZoneField::*carried = nullptr;  // the flag telling that value was left by an earlier run, if any
  };

  // The names one routine was given, in order of first use. A script names few fields, so a walk that
  // compares lengths first beats hashing the name on every call.
  using NameCache = std::vector<std::pair<std::string, ResolvedName>>;

  // What the name given as first argument of `call` stands for. At a bound call the name is a
  // constant, resolved at the call's first run and again after the names were forgotten.
  const ResolvedName& Resolve(Access access, pascalscript::HostCall& call);
  const ResolvedName& Resolve(Access access, pascalscript::BoundCall& call);
  [[gnu::noinline]] const ResolvedName& ResolveAndRemember(Access access, pascalscript::HostCall& call,
                                                           const void* constant);
  [[gnu::noinline]] const ResolvedName& Rebind(Access access, pascalscript::BoundCall& call);
  // The place of `name` in the names of `access`, resolved now when it is not there yet.
  std::size_t Remember(Access access, std::string_view name);
  ResolvedName ResolveNow(Access access, std::string_view name) const;

  // The value a getter reads from `field`; notes when it was left by an earlier run.
  const TypedValue& Read(const ResolvedName& resolved, const TImpZoneField& field);
  // The routines that name a field, for a HostCall or a BoundCall.
  template <typename Call> void GetString(Call& call);
  template <typename Call> void GetInteger(Call& call);
  template <typename Call> void GetFloat(Call& call);
  template <typename Call> void Put(Access access, Call& call);
  void Log(pascalscript::HostCall& call, bool isDebug);
  void AbortWholeFile(pascalscript::HostCall& call);
  void AbortZone();

  TImporter& fImporter;                         // the importer whose zones the scripts belong to
  TImpZone* CurrentZone = nullptr;              // the zone whose script runs or ran last
  std::array<NameCache, kAccessCount> fNames;  // names resolved so far, by routine
  std::uint64_t fNamesStamp = 1;               // changes whenever names are forgotten
};

}  // namespace quarvel::importer
