// The switch for the engine's diagnostic lines. The desktop application sets it
// from its debug setting at start-up; the engine only reads it.
#pragma once

namespace pelorin {

void set_engine_debug(bool on);
bool engine_debug();

}  // namespace pelorin
