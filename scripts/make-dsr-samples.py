#!/usr/bin/python3
# Writes sample sales reports in the industry's tab-separated flat-file format (DDEX "DSR" flat
# files), made up from a seed, for the tests, the README and `make run`. Two families:
#
#   money per rights holder (UGC and Royalty Reporting profiles), one report split over two files
#   DSR_..._1of2_....tsv and DSR_..._2of2_....tsv: each file opens with HEAD and closes with FOOT
#   (its line and block counts); in between, blocks of records sharing a BlockId (cell 2): the
#   resource (AS01, or AS02 for a musical work, which adds the ISWC and the work's contributors),
#   its usage (SU03) and one licence record (LI01) per rights controller, with the money
#   allocated to it. Lines starting with "#" repeat the cell names of a record type.
#
#   the record companies' profile, one file: SRHE, then one SR08 line of 48 cells per sale, then
#   SRFO. It names no label: the release's ICPN (cell 4) is looked up in the distributor's
#   catalogue. Some ICPNs are in the example catalogue of the shipped filters (CATALOGUE below),
#   some are not, and one sale has none.
#
# UTF-8, one record per line, cells separated by a tab, multi-valued cells by "|" (a literal "|"
# written "\|"), amounts with a full stop as decimal separator.
#
# Usage: /usr/bin/python3 scripts/make-dsr-samples.py [--seed N] [--blocks N] [--sales N] FOLDER
# The same seed and sizes write the same bytes.
#   tests/fixtures/dsr:  --seed 21 --blocks 7 --sales 12
#   examples/dsr:        --seed 2026 --blocks 24 --sales 40
import argparse
import os
import random

# The example catalogue of the shipped record-company filters: ICPN -> label.
CATALOGUE = {
    "3770001234016": "Atelier Sonore",
    "3770001234023": "Disques Nébuleuse",
    "3770001234030": "Atelier Sonore",
    "0602445566778": "Maison Écho",
    "5060001122334": "Label Fantôme",
}
# Releases that the distributor's catalogue does not know.
UNKNOWN_ICPNS = ["3770009999991", "0888888000017"]

# Rights controllers of the licence records: name and party id. "\|" is a "|" in the name itself.
RIGHTS_CONTROLLERS = [
    ("Atelier Sonore", "PADPIDA2026010101A"),
    ("Disques Nébuleuse", "PADPIDA2026010102B"),
    ("Maison Écho", "PADPIDA2026010103C"),
    ("Tuyau \\| Records", "PADPIDA2026010104D"),
    ("Label Fantôme", "PADPIDA2026010105E"),
]

ARTISTS = ["Lune Rousse", "Théo Vidal", "Les Pavés", "Duo Kéfir", "Ana Sol", "Brume", "Zéphyr & Co"]
TITLE_WORDS = ["Nuit", "Levain", "Marée", "Ciel", "Écho", "Rivière", "Néon", "Sable", "Orage", "Été"]
RELEASE_TYPES = ["Album", "Single", "EP"]
RIGHT_TYPES = ["PerformingRight", "MechanicalRight", "MechanicalRight|PerformingRight"]
COMPOSERS = ["Jeanne Morel", "Paul Arnaud", "Inès Caron", "Yves Leroy"]

HEAD_CELLS = ["MessageVersion", "Profile", "ProfileVersion", "MessageId", "MessageCreatedDateTime",
              "FileNumber", "NumberOfFiles", "UsageStartDate", "UsageEndDate", "SenderPartyId",
              "SenderName", "ServiceDescription", "RecipientPartyId", "RecipientName"]
AS01_CELLS = ["BlockId", "ResourceReference", "DspResourceId", "ISRC", "Title", "SubTitle",
              "DisplayArtistName", "DisplayArtistPartyId", "Duration", "ResourceType"]
AS02_CELLS = AS01_CELLS + ["ISWC", "ComposerAuthor", "ComposerAuthorPartyId"]
SU03_CELLS = ["BlockId", "SalesTransactionId", "SummaryRecordId", "DspReleaseId", "Usages", "NetRevenue",
              "ValidityPeriodStart", "ValidityPeriodEnd"]
LI01_CELLS = ["BlockId", "SummaryRecordId", "RightsController", "RightsControllerPartyId",
              "RightsControllerWorkId", "RightShare%", "RightType", "AllocatedNetRevenue", "AllocatedAmount"]
FOOT_CELLS = ["NumberOfLinesInFile", "NumberOfBlocksInFile"]

SR08_CELLS = [
    "SalesTransactionId", "ReleaseGRid", "ReleaseICPN", "DspReleaseId", "LabelReleaseId",
    "ProprietaryReleaseId", "ReleaseContextReleaseGRid", "ReleaseType", "ReleaseTitle", "ReleaseSubTitle",
    "ReleaseDisplayArtistName", "ReleaseDisplayArtistPartyId", "ResourceISRC", "ResourceISAN",
    "DspResourceId", "LabelResourceId", "ProprietaryResourceId", "ResourceContextReleaseGRid",
    "ResourceType", "ResourceTitle", "ResourceSubTitle", "ResourceDisplayArtistName",
    "ResourceDisplayArtistPartyId", "SummaryRecordId", "SalesTransactionDate", "TotalUsages", "Returns",
    "NetUsage", "WholesalePriceInCurrencyOfTransaction", "WholesalePriceInCurrencyOfAccounting",
    "SuggestedPriceInCurrencyOfTransaction", "SuggestedPriceInCurrencyOfAccounting", "PriceType", "PriceRangeType",
    "PaidPriceInCurrencyOfTransaction", "PaidPriceInCurrencyOfAccounting", "DeductionType",
    "DeductionsInCurrencyOfTransaction", "DeductionsInCurrencyOfAccounting", "RightSharePercentage",
    "CalculatedUnitPriceInCurrencyOfTransaction", "CalculatedUnitPriceInCurrencyOfAccounting",
    "AllocatedRevenueInCurrencyOfTransaction", "AllocatedRevenueInCurrencyOfAccounting",
    "AllocatedNetRevenueInCurrencyOfTransaction", "AllocatedNetRevenueInCurrencyOfAccounting", "CopyrightObligationWithDSP",
]
assert len(SR08_CELLS) == 47  # with RecordType, 48 cells


def amount(rng, largest):
    """An amount with a full stop and up to six decimals, trailing zeros dropped; sometimes whole."""
    value = rng.uniform(0, largest)
    text = f"{value:.6f}".rstrip("0").rstrip(".")
    return text if rng.random() > 0.1 else str(int(value))


def isrc(rng):
    return "FR" + rng.choice(["Q23", "X12", "Z09"]) + f"26{rng.randrange(100000):05d}"


def title(rng, escaped=False):
    text = " ".join(rng.sample(TITLE_WORDS, rng.randint(1, 3)))
    return "Face A \\| " + text if escaped else text  # a "|" inside the title, escaped


def artist(rng, several=False):
    return "|".join(rng.sample(ARTISTS, 2)) if several else rng.choice(ARTISTS)


def duration(rng):
    return f"PT{rng.randint(1, 6)}M{rng.randint(0, 59):02d}S"


def line(*cells):
    return "\t".join(str(cell) for cell in cells) + "\n"


class RightsReport:
    """A report of money per rights holder, its blocks cut over several files."""

    def __init__(self, rng, blocks):
        self.rng = rng
        self.blocks = [self.block(number) for number in range(1, blocks + 1)]

    def block(self, number):
        rng = self.rng
        records = []
        resource = f"R{number}"
        # Every kind of cell shows up in the first few blocks: a musical work every third block, two
        # display artists and an escaped "|" in a title now and then, and a resource without ISRC.
        musical_work = number % 3 == 0
        cells = [number, resource, f"DSPR{rng.randrange(10 ** 8):08d}", "" if number % 5 == 2 else isrc(rng),
                 title(rng, number % 4 == 0), rng.choice(["", "Live", "Remix"]), artist(rng, number % 3 == 1),
                 f"PADPIDA20260{rng.randrange(10 ** 6):06d}", duration(rng), "SoundRecording"]
        if musical_work:
            composers = rng.sample(COMPOSERS, rng.randint(1, 2))
            cells[-1] = "MusicalWork"
            cells += [f"T-{rng.randrange(10 ** 9):09d}-{rng.randrange(10)}", "|".join(composers),
                      "|".join(f"IPI{rng.randrange(10 ** 6):06d}" for _ in composers)]
        records.append(line("AS02" if musical_work else "AS01", *cells))
        summary = f"SY{rng.randint(1, 3)}"
        usages = rng.randint(1, 50000)
        records.append(line("SU03", number, f"ST{number:06d}", summary, f"DSPREL{rng.randrange(10 ** 6):06d}",
                            usages, amount(rng, 400), "2026-01-01", "2026-03-31"))
        for name, party in rng.sample(RIGHTS_CONTROLLERS, rng.randint(1, 3)):
            records.append(line("LI01", number, summary, name, party, f"W{rng.randrange(10 ** 5):05d}",
                                f"{rng.choice([25, 33.33, 50, 100]):.2f}", rng.choice(RIGHT_TYPES),
                                amount(rng, 300), amount(rng, 120)))
        return records

    def write(self, folder, name, files):
        per_file = -(-len(self.blocks) // files)
        for index in range(files):
            blocks = self.blocks[index * per_file:(index + 1) * per_file]
            head = line("HEAD", "dsrf/flat/1.0", "RoyaltyReporting", "1.0", "MSG-2026-Q1-0042",
                        "2026-04-10T09:00:00", index + 1, files, "2026-01-01", "2026-03-31",
                        "PADPIDA2026ONDALYS", "Ondalys Streaming", "Streaming|Téléchargement",
                        "PADPIDA2026QUARVEL", "Quarvel Distribution")
            names = [line("#AS01", *AS01_CELLS), line("#AS02", *AS02_CELLS), line("#SU03", *SU03_CELLS),
                     line("#LI01", *LI01_CELLS)]
            # The first file repeats the cell names of HEAD before it; the next ones start with HEAD.
            lines = ([line("#HEAD", *HEAD_CELLS)] if index == 0 else []) + [head] + names
            for block in blocks:
                lines += block
            records = sum(1 for text in lines if not text.startswith("#")) + 1
            lines += [line("#FOOT", *FOOT_CELLS), line("FOOT", records, len(blocks))]
            path = os.path.join(folder, name.format(index + 1, files))
            with open(path, "w", encoding="utf-8", newline="") as out:
                out.writelines(lines)


def write_sales_report(rng, folder, name, sales):
    icpns = list(CATALOGUE) + UNKNOWN_ICPNS
    lines = [line("SRHE", "dsrf/sr/1.0", "MSG-SR-2026-Q1-0007", "2026-04-12T14:30:00", "PADPIDA2026ONDALYS",
                  "Ondalys Streaming", "PADPIDA2026QUARVEL", "Quarvel Distribution", "2026-01-01", "2026-03-31",
                  "EUR"),
             line("#SR08", *SR08_CELLS)]
    for number in range(1, sales + 1):
        icpn = "" if number == sales // 2 else rng.choice(icpns)
        total = rng.randint(0, 2000)
        returns = rng.randint(0, total // 20)
        price = amount(rng, 2)
        suggested = amount(rng, 2)
        revenue = amount(rng, 800)
        net_revenue = amount(rng, 600)
        release_artist = artist(rng, number % 3 == 1)
        cells = {
            "SalesTransactionId": f"ST{number:06d}", "ReleaseGRid": f"A1{rng.randrange(10 ** 15):015d}",
            "ReleaseICPN": icpn, "DspReleaseId": f"DSPREL{number:05d}", "LabelReleaseId": f"LREL{number:04d}",
            "ReleaseType": rng.choice(RELEASE_TYPES), "ReleaseTitle": title(rng, number % 4 == 0),
            "ReleaseDisplayArtistName": release_artist,
            "ReleaseDisplayArtistPartyId": f"PADPIDA20260{rng.randrange(10 ** 6):06d}", "ResourceISRC": isrc(rng),
            "DspResourceId": f"DSPR{rng.randrange(10 ** 8):08d}", "ResourceType": "SoundRecording",
            "ResourceTitle": title(rng), "ResourceDisplayArtistName": release_artist.split("|")[0],
            "SummaryRecordId": f"SY{rng.randint(1, 2)}", "SalesTransactionDate": "2026-02-15",
            "TotalUsages": total, "Returns": returns, "NetUsage": total - returns,
            "WholesalePriceInCurrencyOfTransaction": price, "WholesalePriceInCurrencyOfAccounting": price,
            "SuggestedPriceInCurrencyOfTransaction": suggested, "SuggestedPriceInCurrencyOfAccounting": suggested,
            "PriceType": "Retail", "PriceRangeType": "FullPrice",
            "PaidPriceInCurrencyOfTransaction": price, "PaidPriceInCurrencyOfAccounting": price,
            "DeductionsInCurrencyOfTransaction": "0", "DeductionsInCurrencyOfAccounting": "0",
            "RightSharePercentage": "100.00", "CalculatedUnitPriceInCurrencyOfTransaction": price,
            "CalculatedUnitPriceInCurrencyOfAccounting": price,
            "AllocatedRevenueInCurrencyOfTransaction": revenue, "AllocatedRevenueInCurrencyOfAccounting": revenue,
            "AllocatedNetRevenueInCurrencyOfTransaction": net_revenue,
            "AllocatedNetRevenueInCurrencyOfAccounting": net_revenue,
            "CopyrightObligationWithDSP": rng.choice(["true", "false"]),
        }
        lines.append(line("SR08", *(cells.get(name, "") for name in SR08_CELLS)))
    records = sum(1 for text in lines if not text.startswith("#")) + 1
    lines.append(line("SRFO", records, sales))
    with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as out:
        out.writelines(lines)


def main():
    parser = argparse.ArgumentParser(description="Writes sample DSR flat-file sales reports.")
    parser.add_argument("--seed", type=int, default=21)
    parser.add_argument("--blocks", type=int, default=7, help="blocks of the rights-holder report")
    parser.add_argument("--sales", type=int, default=12, help="SR08 lines of the record-company report")
    parser.add_argument("folder")
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    rng = random.Random(args.seed)
    RightsReport(rng, args.blocks).write(
        args.folder, "DSR_Ondalys_Quarvel_RoyaltyReporting_2026-Q1_FR_{}of{}_20260410T090000.tsv", 2)
    write_sales_report(rng, args.folder, "DSR_Ondalys_Quarvel_SR_2026-Q1_FR_1of1_20260412T143000.tsv", args.sales)


if __name__ == "__main__":
    main()
