// The OLE2 compound file reader: streams in regular sectors and in the mini stream, 512 and 4096-byte
// sectors, FAT sectors listed beyond the header, and damaged files, each refused with its reason.
#include <functional>

#include <gtest/gtest.h>

#include "importer/sources/ole2_compound_file.h"
#include "xls_test_support.h"
#include "../../error_message.h"

namespace quarvel::importer::testing {
namespace {

Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes data(size);
  // 7 * i alone repeats every 256 bytes, so every 512-byte sector would hold the same bytes. The i
  // / 251 term makes sectors differ, so a stream read from the wrong sectors fails the comparison.
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return data;
}

Bytes ReadNamed(const CompoundFile& file, const std::string& name) {
  const std::optional<std::uint32_t> entry = file.FindRootStream(name);
  // Throwing makes a missing stream fail the test with its name instead of reading a bad entry.
  if (!entry) throw std::runtime_error("no stream " + name);
  return file.ReadStream(*entry);
}

// The reason CompoundFile gives for `bytes` (when it opens, the reason reading every stream gives).
std::string CompoundFailure(Bytes bytes) {
  return MessageOf<CompoundFileError>([&] {
    const CompoundFile file(std::move(bytes));
    // Entry 0 is the root and is skipped. Reading every stream entry brings out damage to a chain
    // that opening the file alone would not touch.
    for (std::uint32_t i = 1; i < file.Entries().size(); ++i) {
      if (file.Entries()[i].type == CompoundEntryType::Stream) file.ReadStream(i);
    }
  });
}

TEST(CompoundFileTest, ReadsLargeAndSmallStreamsWithEitherSectorSize) {
  const Bytes large = Pattern(70000, 3);   // regular sectors
  const Bytes small = Pattern(1000, 9);    // mini stream
  const Bytes edge = Pattern(4096, 5);     // exactly the cutoff: regular sectors
  // Shifts 9 and 12 give sectors of 512 and 4096 bytes.
  for (unsigned shift : {9u, 12u}) {
    SCOPED_TRACE(shift);
    const CfbFile built = BuildCompoundFile({{"Workbook", large}, {"Small", small}, {"Edge", edge}, {"Empty", {}}}, shift);
    const CompoundFile file(built.bytes);
    EXPECT_EQ(ReadNamed(file, "Workbook"), large);
    EXPECT_EQ(ReadNamed(file, "small"), small) << "names are compared without case";
    EXPECT_EQ(ReadNamed(file, "Edge"), edge);
    EXPECT_TRUE(ReadNamed(file, "Empty").empty());
    // An absent name gives no entry rather than an error.
    EXPECT_FALSE(file.FindRootStream("Book").has_value());
  }
}

TEST(CompoundFileTest, ReadsFatSectorsListedInDifatSectorsBeyondTheHeader) {
  // 7.5 MB in 512-byte sectors need more FAT sectors than the header's 109: the others are listed
  // in DIFAT sectors, and the stream's last sectors are described by them alone.
  const Bytes data = Pattern(7500000, 1);
  const CfbFile built = BuildCompoundFile({{"Workbook", data}});
  ASSERT_GT(built.fatSectors.size(), 109u);
  // The header's word at offset 72 counts the DIFAT sectors.
  ASSERT_GT(GetU32(built.bytes, 72), 0u) << "DIFAT sectors";
  EXPECT_EQ(ReadNamed(CompoundFile(built.bytes), "Workbook"), data);

  CfbFile cut = built;
  // The word at offset 68 starts the DIFAT chain. Ending it there leaves only the header's 109 FAT
  // sector entries, hence "109 trouvés".
  SetU32(cut.bytes, 68, kEndOfChain);  // the DIFAT chain is gone
  EXPECT_EQ(CompoundFailure(cut.bytes), "liste DIFAT trop courte : " + std::to_string(built.fatSectors.size()) +
                                    " secteurs de FAT annoncés, 109 trouvés");
}

TEST(CompoundFileTest, RefusesDamagedFilesWithTheirReason) {
  const Bytes data = Pattern(9000, 2);
  const CfbFile good = BuildCompoundFile({{"Workbook", data}, {"Small", Pattern(300, 4)}});
  const std::uint32_t start = good.streamStart[0];
  struct Case {
    std::string name;
    std::function<void(CfbFile&)> damage;
    std::string expected;
  };
  // With Workbook in consecutive 512-byte sectors, ending its chain at start + 5 keeps six
  // sectors, 6 × 512 = 3072 of the 9000 bytes. Offset 66 of an entry is its type, 68 and 72 its
  // siblings, 120 its size. Pointing the mini FAT entry of minisector start + 2 back to its start
  // loops the chain reported at mini-sector 0.
  const std::vector<Case> cases = {
      {"signature", [](CfbFile& f) { f.bytes[0] = 'P'; }, "ce n'est pas un fichier OLE2 (signature absente)"},
      {"header cut", [](CfbFile& f) { f.bytes.resize(300); }, "en-tête OLE2 tronqué"},
      {"version", [](CfbFile& f) { f.bytes[26] = 5; },
       "fichier OLE2 de version 5 avec des secteurs de 2^9 octets non pris en charge"},
      {"sector size of the other version", [](CfbFile& f) { f.bytes[30] = 12; },
       "fichier OLE2 de version 3 avec des secteurs de 2^12 octets non pris en charge"},
      {"mini sector size", [](CfbFile& f) { f.bytes[32] = 7; }, "mini-secteurs de 2^7 octets non pris en charge"},
      {"cyclic FAT", [&](CfbFile& f) { f.SetFat(start + 3, start + 1); },
       "chaîne de secteurs bouclée (flux \"Workbook\", secteur " + std::to_string(start + 1) + ")"},
      {"sector past the end", [&](CfbFile& f) { f.SetFat(start + 2, 5000); },
       "secteur 5000 hors du fichier (flux \"Workbook\")"},
      {"chain shorter than the size", [&](CfbFile& f) { f.SetFat(start + 5, kEndOfChain); },
       "données tronquées (flux \"Workbook\") : 9000 octets annoncés, 3072 trouvés"},
      {"size beyond the file", [](CfbFile& f) { SetU32(f.bytes, f.EntryOffset(1) + 120, 0x7FFFFFFF); },
       "flux \"Workbook\" : 2147483647 octets annoncés, plus que le fichier n'en contient"},
      {"file cut before its FAT", [&](CfbFile& f) { f.bytes.resize(f.SectorOffset(f.fatSectors[0]) + 100); },
       "secteur " + std::to_string(good.fatSectors[0]) + " de la table FAT hors du fichier"},
      {"FAT larger than the file", [](CfbFile& f) { SetU32(f.bytes, 44, 1000); },
       "table FAT de 1000 secteurs annoncée dans un fichier de " + std::to_string(good.bytes.size() / 512 - 1) +
           " secteurs"},
      {"FAT sector past the end", [](CfbFile& f) { SetU32(f.bytes, 76, 777); }, "secteur 777 de la table FAT hors du fichier"},
      {"directory sector past the end", [](CfbFile& f) { SetU32(f.bytes, 48, 9999); },
       "secteur 9999 hors du fichier (répertoire)"},
      {"first entry not the root", [](CfbFile& f) { f.bytes[f.EntryOffset(0) + 66] = 1; },
       "première entrée du répertoire autre que la racine"},
      {"sibling past the directory", [](CfbFile& f) { SetU32(f.bytes, f.EntryOffset(1) + 68, 40); },
       "entrée de répertoire 40 inexistante"},
      {"sibling loop", [](CfbFile& f) { SetU32(f.bytes, f.EntryOffset(2) + 72, 1); },
       "arbre du répertoire bouclé (entrée 1)"},
      {"cyclic mini FAT", [&](CfbFile& f) {
         const std::uint32_t miniFatSector = GetU32(f.bytes, 60);
         SetU32(f.bytes, f.SectorOffset(miniFatSector) + 4 * (f.streamStart[1] + 2), f.streamStart[1]);
       },
       "chaîne de mini-secteurs bouclée (flux \"Small\", mini-secteur 0)"},
      {"small stream beyond the mini stream", [](CfbFile& f) { SetU32(f.bytes, f.EntryOffset(2) + 120, 4000); },
       "flux \"Small\" : 4000 octets annoncés, plus que le mini-flux n'en contient"},
  };
  // The undamaged file must read cleanly, so each expected message comes from its damage alone.
  ASSERT_EQ(CompoundFailure(good.bytes), "(no error)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own copy, so one damage never leaks into the next case.
    CfbFile damaged = good;
    c.damage(damaged);
    EXPECT_EQ(CompoundFailure(damaged.bytes), c.expected);
  }
}

TEST(CompoundFileTest, HighHalfOfAVersion3SizeIsIgnored) {
  const Bytes data = Pattern(5000, 8);
  CfbFile built = BuildCompoundFile({{"Workbook", data}});
  // Offset 124 is the upper half of the entry's size. With 512-byte sectors it is not counted, so
  // all 5000 bytes still read back.
  SetU32(built.bytes, built.EntryOffset(1) + 124, 0xDEADBEEF);
  EXPECT_EQ(ReadNamed(CompoundFile(built.bytes), "Workbook"), data);
}

}  // namespace
}  // namespace quarvel::importer::testing
