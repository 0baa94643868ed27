#include "platform/image/resolution.h"

namespace pelorin {

std::optional<double> tiff_number(const TiffTagValue& value) {
  if (const double* number = std::get_if<double>(&value)) return *number;
  const TiffRational& r = std::get<TiffRational>(value);
  if (r.denominator == 0) return std::nullopt;
  return static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
}

std::optional<LengthUnit> tiff_resolution_unit(double value) {
  if (value == 2) return LengthUnit::kInch;
  if (value == 3) return LengthUnit::kCentimetre;
  return std::nullopt;
}

double dots_per_inch(double dots, LengthUnit unit) {
  switch (unit) {
    case LengthUnit::kInch: return dots;
    case LengthUnit::kCentimetre: return dots * 2.54;
    case LengthUnit::kMetre: return dots * 0.0254;
  }
  return dots;
}

double dots_per_unit(double dpi, LengthUnit unit) {
  switch (unit) {
    case LengthUnit::kInch: return dpi;
    case LengthUnit::kCentimetre: return dpi / 2.54;
    case LengthUnit::kMetre: return dpi / 0.0254;
  }
  return dpi;
}

}  // namespace pelorin
