#include "engine/row_warper.h"

#include <stdexcept>

namespace pelorin {

RgbaImage warp_to_gore_symmetric_cv2(const RgbaImage&, std::string_view, double, double, double,
                                     double, double, double, double, bool, double, double,
                                     double) {
  throw std::logic_error("warp_to_gore_symmetric_cv2 is not built yet");
}

RgbaImage _warp_worker(const WarpTask& args) {
  const WarpValues& v = args.values;
  return warp_to_gore_symmetric_cv2(args.segment, v.mode, v.strength, v.bias, v.p1, v.p2,
                                    v.flat_center, v.slope_width, v.min_row_width, v.invert,
                                    v.frequency, v.f_top, v.f_bottom);
}

}  // namespace pelorin
