// The gore conversion engine: the one header that callers of the engine include.
//
// The engine turns an RGBA image into gores. It knows nothing of windows,
// files or the desktop application.
#pragma once

#include "engine/debug_switch.h"
#include "engine/gore_conversion.h"
#include "engine/row_warper.h"
#include "engine/warp_values.h"
#include "engine/width_profile.h"
#include "engine/worker_count.h"
#include "platform/image/rgba_image.h"
