// The check that a picture's RGBA form fits before anything is allocated for
// it. Linux overcommits, so a huge allocation "succeeds" and the process is
// killed later; a file that claims an absurd size must be refused up front.
// Threads: any. Throws std::runtime_error naming `name` and the size.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pelorin {

// The memory available now (the system facility's figure), in bytes, or
// none where it cannot be read.
std::optional<std::size_t> available_memory_bytes();

// Throws unless width, height >= 1, each fits an int, and width * height * 4
// fits in size_t: what any picture of ours must meet.
void check_image_size(const std::string& name, long long width, long long height);

// check_image_size(), and width * height * 4 (+ `extra_bytes` of decoder
// working memory) must fit in the memory available now.
void check_pixel_budget(const std::string& name, long long width, long long height,
                        std::size_t extra_bytes = 0);

}  // namespace pelorin
