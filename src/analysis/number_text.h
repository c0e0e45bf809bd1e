// printf-style number texts ("%.*f", "%+.*f", "%g") that ignore the process locale.
#pragma once

#include <string>

namespace kelvo::analysis {

// Like "%.*f" (or "%+.*f" with `sign`) in the "C" locale.
std::string fixedText(double value, int decimals, bool sign = false);

// Like "%g" in the "C" locale.
std::string generalText(double value);

// Rounded half away from zero to `decimals` decimals; a result of zero is always +0.
double roundedTo(double value, int decimals);

}  // namespace kelvo::analysis
