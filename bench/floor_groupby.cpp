// The floor of the import comparison: the group-by-sum of `quarvel tous-labels` on the bench
// statement, written by hand for that one file layout and nothing else. It maps the file, skips the
// lines above the data, takes field 1 as the label and field 7 as the amount (decimal comma), adds the
// amounts per label in a hash map keyed by views into the mapping, and prints "label;sum" in order of
// first appearance. No case folding, no quotes, no typed values: what is left is the cost of reading
// the bytes, cutting the fields, parsing the numbers and hashing the labels.
//
//   floor_groupby FILE [SKIP_LINES]     (SKIP_LINES: lines above the data, default 4)

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr char kDelimiter = ';';
constexpr int kLabelField = 1;
constexpr int kAmountField = 7;

struct Sum {
  std::string_view label;  // the label as first seen
  double amount;           // the sum of its amounts so far
};

std::string_view MapFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat status {};
  void* address = MAP_FAILED;
  if (::fstat(fd, &status) == 0 && status.st_size > 0) {
    address = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);
  if (address == MAP_FAILED) return {};
  ::madvise(address, static_cast<std::size_t>(status.st_size), MADV_SEQUENTIAL);
  return {static_cast<const char*>(address), static_cast<std::size_t>(status.st_size)};
}

// "[-]digits[,digits]" as a double; from_chars wants a decimal point, so the text is copied with one.
double ParseAmount(std::string_view text) {
  char buffer[64];
  const std::size_t n = text.size() < sizeof buffer ? text.size() : sizeof buffer - 1;
  std::memcpy(buffer, text.data(), n);
  if (char* comma = static_cast<char*>(std::memchr(buffer, ',', n))) *comma = '.';
  double value = 0;
  std::from_chars(buffer, buffer + n, value);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: floor_groupby FILE [SKIP_LINES]\n");
    return 2;
  }
  const std::string_view text = MapFile(argv[1]);
  const long skip = argc > 2 ? std::atol(argv[2]) : 4;

  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(1 << 14);
  std::vector<Sum> sums;
  const char* p = text.data();
  const char* const end = p + text.size();
  for (long line = 0; p < end; ++line) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (eol == nullptr) eol = end;
    const char* lineEnd = eol > p && eol[-1] == '\r' ? eol - 1 : eol;
    if (line >= skip) {
      std::string_view label, amount;
      const char* field = p;
      for (int n = 1; n <= kAmountField && field <= lineEnd; ++n) {
        const char* stop = static_cast<const char*>(std::memchr(field, kDelimiter, static_cast<std::size_t>(lineEnd - field)));
        if (stop == nullptr) stop = lineEnd;
        if (n == kLabelField) label = {field, static_cast<std::size_t>(stop - field)};
        if (n == kAmountField) amount = {field, static_cast<std::size_t>(stop - field)};
        field = stop + 1;
      }
      const auto [slot, added] = index.try_emplace(label, sums.size());
      if (added) sums.push_back({label, 0.0});
      sums[slot->second].amount += ParseAmount(amount);
    }
    p = eol + 1;
  }
  for (const Sum& sum : sums) {
    std::printf("%.*s;%.2f\n", static_cast<int>(sum.label.size()), sum.label.data(), sum.amount);
  }
  return 0;
}
