#include "analysis/label_totals.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "analysis/column_values.h"
#include "analysis/declarations.h"
#include "importer/importer_exception.h"
#include "importer/sources/text_decoder.h"
#include "tools/float_hash.h"
#include "tools/large_block.h"
#include "tools/output_file.h"

namespace quarvel::analysis {

namespace {

using importer::TImporter;
using importer::TImpZoneField;
using importer::TypedValue;

// The last zone field of the importer that reads the field definition `name`, or none.
const TImpZoneField* ZoneFieldNamed(const TImporter& importer, std::string_view name) {
  const TImpZoneField* found = nullptr;
  for (const auto& field : importer.ZoneFields) {
    if (field->fFieldDef->fname == name) found = field.get();
  }
  return found;
}

// The sums of a run: one per label, labels in order of first appearance (without regard to case,
// under the first spelling met), each amount added in the order of the records.
class LabelSums {
 public:
  // The index of `label`, appended with a sum of 0 when it is new.
  std::size_t IndexOf(std::string_view label) {
    const int known = fIndexes.IndexOf(label);
    if (known >= 0) return static_cast<std::size_t>(known);
    fIndexes.SetValue(label, static_cast<double>(fSums.size()));
    fSums.push_back(0.0);
    return fSums.size() - 1;
  }
  void Add(std::size_t index, double amount) { fSums[index] += amount; }

  std::vector<LabelSum> Sums() const {
    std::vector<LabelSum> sums(fSums.size());
    for (std::size_t i = 0; i < sums.size(); ++i) {
      fIndexes.GetIndexed(static_cast<int>(i), sums[i].label);
      sums[i].sum = fSums[i];
    }
    return sums;
  }

 private:
  tools::tFloatHash fIndexes;  // label -> its index in fSums
  std::vector<double> fSums;   // the sums, in order of first appearance
};

// One amount and the index of its label among the labels of its file; packed in 12 bytes, as a file
// may keep millions of them.
struct __attribute__((packed)) FileAmount {
  std::uint32_t label;
  double amount;
};

// The amounts of a file, in memory that comes in huge pages once large: a million of them fault in a
// few pages rather than thousands.
using AmountBuffer = tools::LargeBlockVector<FileAmount>;

// The buffers of amounts of the files handed over, kept for the files read next: a buffer taken
// again has its memory in place already, where a new one would have every page of it zeroed and
// mapped anew by the system, file after file.
class SpareAmountBuffers {
 public:
  AmountBuffer Take() {
    const std::lock_guard lock(fMutex);
    if (fSpare.empty()) return {};
    AmountBuffer buffer = std::move(fSpare.back());
    fSpare.pop_back();
    return buffer;
  }
  void Give(AmountBuffer buffer) {
    buffer.clear();
    const std::lock_guard lock(fMutex);
    fSpare.push_back(std::move(buffer));
  }

 private:
  std::mutex fMutex;
  std::vector<AmountBuffer> fSpare;
};

// The amounts of one file. Read on the caller's thread, or as the first part of the run's only file,
// each is added to the run's sums at once; otherwise each is kept with its label's index among the
// file's own labels and, handed over, added to the run's sums in the same order as if they had been
// added one by one.
class FileTotals final : public FileRecords {
 public:
  FileTotals(LabelSums& sums, std::vector<FileAccount>& accounts, SpareAmountBuffers& spare,
             const importer::FormatSettings& settings, bool direct)
      : fRunSums(sums), fRunAccounts(accounts), fSpare(spare), fSettings(settings), fDirect(direct),
        fAmounts(direct ? AmountBuffer() : spare.Take()) {
    // A huge page from the start: filled amount by amount, smaller buffers fault a page every 4 KiB,
    // and each growth copies them all.
    constexpr std::size_t kHugePageOfAmounts = (tools::kLargeBlockBytes + sizeof(FileAmount) - 1) / sizeof(FileAmount);
    if (!direct && fAmounts.capacity() == 0) fAmounts.reserve(kHugePageOfAmounts);
  }
  ~FileTotals() override {
    if (fAmounts.capacity() > 0) fSpare.Give(std::move(fAmounts));
    for (LaterPart& part : fLaterParts) {
      if (part.amounts.capacity() > 0) fSpare.Give(std::move(part.amounts));
    }
  }
  FileTotals(const FileTotals&) = delete;
  FileTotals& operator=(const FileTotals&) = delete;

  void Bind(const TImporter& importer) override {
    fAmount = ZoneFieldNamed(importer, "amount");
    fLabel = ZoneFieldNamed(importer, "label");
  }

  void Post(const TImporter& importer, const importer::TImpZone& zone) override {
    ++fAccount.recordsPosted;
    CountUnreadAmount(fAccount, importer, zone);
    if (fAmount == nullptr || fLabel == nullptr) return;
    if (importer::IsNull(fAmount->Value) || importer::IsNull(fLabel->Value)) return;
    const double amount = NumberOf(fAmount->Value, fSettings);
    ++fAccount.recordsCounted;
    fAccount.sum += amount;
    // The standard text of a string is the string itself: a label read as text is its key uncopied.
    const std::string* text = std::get_if<std::string>(&fLabel->Value);
    const std::string other = text == nullptr ? importer::StandardText(fLabel->Value, fSettings) : std::string();
    const std::string_view label = text != nullptr ? std::string_view(*text) : std::string_view(other);
    if (fDirect) {
      fRunSums.Add(fRunSums.IndexOf(label), amount);
    } else {
      fAmounts.push_back({static_cast<std::uint32_t>(fFileSums.IndexOf(label)), amount});
    }
  }

  void Ended(const TImporter& importer) override { CountRunOf(fAccount, importer); }

  // The later part's amounts are taken as they are, with their labels: nothing is copied.
  void Join(FileRecords& later) override {
    auto& part = dynamic_cast<FileTotals&>(later);
    for (const FileAmount& kept : part.fAmounts) fAccount.sum += kept.amount;
    AddLaterPart(fAccount, part.fAccount);
    fLaterParts.push_back({std::move(part.fAmounts), part.fFileSums.Sums()});
    part.fAmounts = AmountBuffer();
  }

  void Deliver() override {
    AddToRun(fFileSums.Sums(), fAmounts);
    for (LaterPart& part : fLaterParts) AddToRun(part.labels, part.amounts);
    fRunAccounts.push_back(fAccount);
  }

  std::vector<std::string> Notices() const override {
    if (fAccount.unreadAmounts == 0) return {};
    return {UnreadAmountsLine(fAccount)};
  }

 private:
  LabelSums& fRunSums;
  std::vector<FileAccount>& fRunAccounts;  // the run's accounts, one per file handed over
  SpareAmountBuffers& fSpare;
  const importer::FormatSettings& fSettings;
  const bool fDirect;
  const TImpZoneField* fAmount = nullptr;
  const TImpZoneField* fLabel = nullptr;
  // The amounts of a later part of the file, each with its label's index among the part's labels.
  struct LaterPart {
    AmountBuffer amounts;
    std::vector<LabelSum> labels;  // the part's labels in order of first appearance
  };

  // Adds `amounts`, whose labels are indexes into `labels`, to the run's sums, and empties them.
  void AddToRun(const std::vector<LabelSum>& labels, AmountBuffer& amounts) {
    std::vector<std::size_t> runIndex;
    runIndex.reserve(labels.size());
    for (const LabelSum& label : labels) runIndex.push_back(fRunSums.IndexOf(label.label));
    // By reference: a copy of the packed amount goes through the stack, where reading it back
    // stalls on every amount.
    for (const FileAmount& kept : amounts) fRunSums.Add(runIndex[kept.label], kept.amount);
    amounts.clear();
  }

  AmountBuffer fAmounts;
  LabelSums fFileSums;                 // only its labels and their order serve
  std::vector<LaterPart> fLaterParts;  // the parts of the file joined to this one, in order
  FileAccount fAccount;
};

// True when every character of `text` has a place in the 8-bit `codePage`.
bool FitsCodePage(std::string_view text, std::string_view codePage) {
  return importer::DecodeCodePage(importer::EncodeCodePage(text, codePage), codePage) == text;
}

// The file takes the place of an earlier one only once it is whole: a failed write leaves the earlier
// file as it was.
void WriteLines(const std::vector<std::string>& lines, const std::string& path, const std::string& codePage) {
  tools::OutputFile out(path);
  out.Write(ResultFileBytes(lines, codePage));
  out.Commit();
}

}  // namespace

void DeclareLabelTotalsFields(TImporter& importer) { DeclareFields(importer, kLabelTotalsFields); }

std::string ResultFileBytes(const std::vector<std::string>& lines, const std::string& codePage) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  // A label the code page cannot hold would turn into "?" and could merge with another label.
  if (FitsCodePage(text, codePage)) return importer::EncodeCodePage(text, codePage);
  return "\xEF\xBB\xBF" + text;
}

std::vector<LabelSum> TopLabels(const std::vector<LabelSum>& sums, std::size_t count) {
  std::vector<LabelSum> top = sums;
  std::stable_sort(top.begin(), top.end(), [](const LabelSum& a, const LabelSum& b) { return a.sum > b.sum; });
  if (top.size() > count) top.resize(count);
  return top;
}

LabelTotals RunLabelTotals(const std::vector<std::string>& files, const std::string& filterPath,
                           const std::string& resultPath, const importer::FormatSettings& settings,
                           const RunObserver& observer, std::size_t jobs) {
  return RunLabelTotals(WithFilter(files, filterPath), resultPath, settings, observer, jobs);
}

LabelTotals RunLabelTotals(const std::vector<StatementFile>& files, const std::string& resultPath,
                           const importer::FormatSettings& settings, const RunObserver& observer,
                           std::size_t jobs) {
  LabelSums sums;
  std::vector<FileAccount> accounts;
  SpareAmountBuffers spare;
  FileReading reading;
  reading.newImporter = [&](const std::string& filter) {
    auto importer = std::make_unique<TImporter>(settings);
    DeclareLabelTotalsFields(*importer);
    importer->LoadFilter(filter);
    KeepUnreadAmounts(*importer);
    return importer;
  };
  // The first part of the only file adds to the sums as it reads: they are the caller's again only
  // once it has ended, and the parts after it come after it.
  reading.newRecords = [&](RecordsFlow flow) {
    return std::make_unique<FileTotals>(sums, accounts, spare, settings, flow != RecordsFlow::Kept);
  };
  // Bound as each file starts too: a filter whose columns are all fixed finds no header line.
  reading.bindAtFileStart = true;
  reading.jobs = jobs;
  reading.joinParts = true;

  // Each file's result, for its account.
  std::vector<importer::impProcessResultStatus> results;
  RunObserver followed = observer;
  followed.fileEnded = [&](const std::string& path, importer::impProcessResultStatus status,
                           const std::string& statusAction) {
    results.push_back(status);
    if (observer.fileEnded) observer.fileEnded(path, status, statusAction);
  };

  const importer::impProcessResultStatus result = RunFiles(files, reading, followed);
  LabelTotals totals{result, {}, {}, std::move(accounts)};
  // One account per file handed over, in file order.
  for (std::size_t i = 0; i < totals.files.size(); ++i) {
    totals.files[i].path = files[i].path;
    totals.files[i].filter = files[i].filter;
    if (i < results.size()) totals.files[i].status = results[i];
  }
  if (totals.lastResult != importer::prsOk) {
    totals.lines.push_back(FailureLine(totals.lastResult));
    return totals;
  }
  totals.lines.emplace_back("Label;Montant");
  totals.sums = sums.Sums();
  for (const LabelSum& sum : totals.sums) {
    totals.lines.push_back(sum.label + ";" + importer::FloatToStandardText(sum.sum, settings));
  }
  WriteLines(totals.lines, resultPath, settings.codePage);
  return totals;
}

}  // namespace quarvel::analysis
