#pragma once
// Sums as the windows show them: French money, the thousands separated by a narrow no-break space,
// two decimals ("49 951 594,05"), and whole numbers grouped the same way ("1 234").

#include <QString>

#include "importer/format_settings.h"

namespace quarvel::app {

// `amount` rounded to the cent, with the decimal separator of `settings`.
QString MoneyText(double amount, const importer::FormatSettings& settings);

// `count` with its thousands separated.
QString CountText(long long count);

}  // namespace quarvel::app
