// The command-line options that the convert and warp commands share: the
// input, the output and the fourteen conversion values.
#pragma once

#include <optional>
#include <string>

#include "engine/row_warper.h"
#include "platform/image/rgba_image.h"

namespace pelorin::bench {

struct WarpOptions {
  std::string input;                    // a file, or empty with `synthetic`
  std::optional<std::pair<int, int>> synthetic;  // width, height
  std::string output;                   // empty: nothing is written
  int gores = 12;
  WarpValues values;                    // defaults as the parameter set's
  bool highres = false;
  int repeat = 1;
  bool pss = false;                     // sample summed Pss of all processes
  bool stages = false;                  // time the stages one by one
};

// Parses `argv`; throws std::invalid_argument naming the bad option.
WarpOptions parse_warp_options(int argc, char** argv);

// The input picture: the file, or a deterministic synthetic RGBA picture with
// varied colour and alpha.
RgbaImage load_input(const WarpOptions& options);

// Writes `image` as PNG (300 dpi) to options.output when one was given.
void save_output(const WarpOptions& options, const RgbaImage& image);

}  // namespace pelorin::bench
