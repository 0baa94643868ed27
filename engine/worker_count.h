// How many conversion workers one conversion may use.
#pragma once

#include <iosfwd>

#include "platform/sysinfo/system_info.h"

namespace pelorin {

// An image's (width, height), as the conversion passes it on.
struct ImageSize {
  int width = 0;
  int height = 0;
};

// The worker count for a preview (`highres` false: about half the physical
// cores) or a full-resolution conversion (`highres` true: all but one), never
// above the logical processors nor above one worker per half gibibyte of
// available memory, and at least 1. `image_size` does not enter the rule.
//
// A physical-core or memory query that fails with one of the facility's caught
// kinds (SystemInfoError, MissingOperationError, WrongTypeError) writes one
// warning line to standard error and is ignored; any other error (an operating
// system's std::system_error) propagates and ends the rule.
int get_max_workers(ImageSize image_size, bool highres = false);

// The rule on a given machine: `logical_processors` 0 means unreported,
// `facility` null means absent; warnings go to `warnings`.
int get_max_workers(ImageSize image_size, bool highres, unsigned logical_processors,
                    const sysinfo::SystemInfo* facility, std::ostream& warnings);

}  // namespace pelorin
