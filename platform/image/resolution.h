// A picture's resolution and the pieces every format states it in: dots
// per inch, the TIFF tags that hold it (also inside EXIF), and the length
// units the formats count dots per.
//
// Threads: any; plain values and pure functions.
// Errors: none thrown.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

namespace pelorin {

// A resolution in dots per inch, horizontal then vertical.
struct Dpi {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const Dpi&) const = default;
};

// A TIFF RATIONAL or SRATIONAL as stored.
struct TiffRational {
  std::int64_t numerator = 0;
  std::int64_t denominator = 0;
  bool operator==(const TiffRational&) const = default;
};

// One TIFF tag's value: a rational pair, or a number for the integer and
// floating types. Of a tag with several values, the first.
using TiffTagValue = std::variant<double, TiffRational>;

struct TiffResolutionTags {
  std::optional<TiffTagValue> x_resolution;  // tag 282
  std::optional<TiffTagValue> y_resolution;  // tag 283
};

// The number a tag holds, a rational as its quotient; none for a rational
// with a zero denominator, which each reader gives the meaning its own
// format or caller wants.
std::optional<double> tiff_number(const TiffTagValue& value);

// The lengths that formats count dots per.
enum class LengthUnit { kInch, kCentimetre, kMetre };

// The unit of a TIFF or EXIF ResolutionUnit value: 2 inch, 3 centimetre;
// none for 1 (no absolute unit) and anything else.
std::optional<LengthUnit> tiff_resolution_unit(double value);

// `dots` per `unit` as dots per inch.
double dots_per_inch(double dots, LengthUnit unit);
// `dpi` dots per inch as dots per `unit`.
double dots_per_unit(double dpi, LengthUnit unit);

}  // namespace pelorin
