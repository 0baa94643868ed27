// The channel between the pool and one worker: a Unix sequenced-packet socket
// pair. Each message is a few bytes with at most one descriptor riding along.
//
// Threads: one sender and one receiver per end. Errors: PoolError. Sending
// never raises SIGPIPE; a vanished peer shows as a failed send or as the end
// of the stream on receive.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/pool/unique_fd.h"

namespace pelorin::pool {

// The largest message the channel carries; pixels go in shared memory instead.
inline constexpr std::size_t kMaxMessageBytes = 60 * 1024;

struct Message {
  std::string bytes;
  UniqueFd fd;  // invalid when none came along
};

// Two connected ends, both close-on-exec.
std::pair<UniqueFd, UniqueFd> make_channel();

// Sends `bytes` and, when `fd` >= 0, a duplicate of `fd`.
// Returns false when the peer has gone; throws PoolError for a message that
// is too large or another failure.
bool send_message(int channel, std::string_view bytes, int fd = -1);

// The next message; no value at the end of the stream (the peer has gone).
// Throws PoolError for a broken message.
std::optional<Message> receive_message(int channel);

}  // namespace pelorin::pool
