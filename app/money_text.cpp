#include "app/money_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace quarvel::app {

namespace {

// The narrow no-break space that French puts between groups of thousands.
constexpr char16_t kGroupSeparator = u'\u202F';

// `digits` (ASCII digits only) with a group separator before every third digit from the right.
QString Grouped(const std::string& digits) {
  QString grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += QChar(kGroupSeparator);
    grouped += QLatin1Char(digits[i]);
  }
  return grouped;
}

}  // namespace

QString MoneyText(double amount, const importer::FormatSettings& settings) {
  if (!std::isfinite(amount)) return QString::number(amount);
  std::array<char, 400> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(amount),
                                          std::chars_format::fixed, 2);
  std::string text(buffer.data(), end);
  const std::size_t point = text.find('.');
  QString shown = Grouped(text.substr(0, point)) + QString::fromStdString(settings.decimalSeparator) +
                  QString::fromLatin1(text.substr(point + 1));
  // A sum that rounds to zero shows no sign.
  if (amount < 0 && text.find_first_not_of("0.") != std::string::npos) shown.prepend(QLatin1Char('-'));
  return shown;
}

QString CountText(long long count) {
  const std::string digits = std::to_string(count < 0 ? -static_cast<unsigned long long>(count)
                                                      : static_cast<unsigned long long>(count));
  return (count < 0 ? QStringLiteral("-") : QString()) + Grouped(digits);
}

}  // namespace quarvel::app
