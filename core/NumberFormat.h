#pragma once
// Numbers as text, and the small angle and rounding helpers used across the
// program.
//
// Every conversion between numbers and text goes through here rather than the
// C library: the toolkit sets the C locale from the environment, and under a
// comma locale printf/atof would write and read "9,806650". These functions use
// std::to_chars/std::from_chars and never look at the locale.

#include <string>
#include <string_view>

// Conversion factors between degrees and radians.
inline constexpr double DegreesPerRadian = 57.29577951308232;
inline constexpr double RadiansPerDegree = 0.017453292519943295;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;

double PositiveInfinity();

// Magnitudes above 1e120 count as infinite throughout the program.
void ClampHuge(double& x);

// The text of a number for dialogs, the text stream and the unit formatter:
// "%.*g" with the exponent's leading zeros removed ("1.5e+5"), "INF", "-INF"
// or "NAN". A negative precision means 20 significant digits.
std::string FormatNumber(short precision, int unused, double value);

// Reads a number typed or stored as text. Text made only of digits, '.', 'E',
// 'e', '+', '-' and blanks reads like atof (the empty text gives 0); "INF" and
// "-INF" (any case) read as infinities. Anything else gives 0 and false.
bool ParseNumber(std::string_view text, double* out);

// atan2 that gives +pi/2 or -pi/2 on the y axis, also for (0, 0).
double SafeAtan2(double y, double x);

// Angle of a 2D vector in (-pi/2, 3pi/2); 0 for the zero vector.
double VectorAngle2D(const double v[2]);

// Rounds to the leading decimal digit toward -infinity: 347 -> 300,
// 0.0347 -> 0.03, -35 -> -40. Zero and non-finite values are unchanged.
void TruncateToLeadingDigit(double& x);

// --- Locale-free replacements for the C library conversions ---------------

// atof's rules: leading white space, an optional sign, the longest valid
// prefix of a decimal number, "inf"/"infinity"/"nan"; no number reads as 0.
// Values beyond the range of double read as +-infinity or 0 like strtod.
// (Hexadecimal floats are not read: "0x10" reads as 0.)
double TextToDouble(std::string_view text);

// atol/atoi's rules: leading white space, an optional sign, the longest digit
// prefix; no digits read as 0. Out-of-range values are clamped.
long TextToLong(std::string_view text);
int TextToInt(std::string_view text);

// printf's "%.*g", "%.*f" and "%.*e" as in the C locale.
std::string FormatGeneral(double value, int precision);
std::string FormatFixed(double value, int precision);
std::string FormatScientific(double value, int precision);
