// Doubles written as the diagnostic lines show them.
#pragma once

#include <string>

namespace pelorin {

// The shortest decimal text that reads back as `value`, with ".0" when it is
// whole, switching to an exponent below 1e-4 and from 1e16 on, with a sign
// and at least two exponent digits: 1.0, 0.5, 1.0126582278481013, 0.0001,
// 1e-05, 1e+16, -0.0, inf, nan.
std::string shortest_double_text(double value);

}  // namespace pelorin
