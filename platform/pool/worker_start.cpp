#include "platform/pool/worker_start.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string_view>

#include "platform/pool/byte_stream.h"
#include "platform/pool/channel.h"
#include "platform/pool/task_registry.h"
#include "platform/pool/wire_protocol.h"

namespace pelorin::pool {
namespace {

std::optional<long long> named_number(int argc, char** argv, std::string_view name) {
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() <= name.size() || arg.substr(0, name.size()) != name ||
        arg[name.size()] != '=') {
      continue;
    }
    const std::string_view digits = arg.substr(name.size() + 1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc() && end == digits.data() + digits.size()) return value;
  }
  return std::nullopt;
}

// Runs one task message; false when the starting process has gone.
bool serve(int channel, Message& message) {
  ByteReader reader(message.bytes);
  std::uint64_t index = 0;
  try {
    if (reader.get<char>() != wire::kTask) throw PoolError("pool worker got a message that is no task");
    index = reader.get<std::uint64_t>();
    const std::string_view name = reader.get_text();
    const TaskFunction function = find_task(name);
    if (function == nullptr) throw PoolError("no pool task is named " + std::string(name));
    Payload task{std::string(reader.rest()), {}};
    if (message.fd.valid()) task.block = SharedBlock::open(std::move(message.fd));
    Payload result = function(std::move(task));
    const std::string reply = ByteWriter().put(wire::kResult).put(index).take() + result.bytes;
    return send_message(channel, reply, result.block.valid() ? result.block.fd() : -1);
  } catch (...) {
    auto [kind, text] = wire::describe_current_exception();
    if (text.size() > kMaxMessageBytes / 2) text.resize(kMaxMessageBytes / 2);
    return send_message(channel,
                        ByteWriter().put(wire::kError).put(index).put(kind).put_text(text).take());
  }
}

}  // namespace

bool is_worker_start(int argc, char** argv) {
  return argc >= 2 && argv[1] != nullptr && std::strcmp(argv[1], kWorkerModeWord) == 0;
}

int run_worker(int argc, char** argv) {
  const auto parent = named_number(argc, argv, "parent");
  const auto channel = named_number(argc, argv, "channel");
  if (!parent || !channel || *channel < 0) {
    std::cerr << "pool worker: the command line lacks parent=<pid> and channel=<fd>\n";
    return 1;
  }
  // End with the starting process; the check after it closes the window in
  // which that process died before the request took effect.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != static_cast<pid_t>(*parent)) return 1;
  const UniqueFd fd(static_cast<int>(*channel));
  try {
    while (auto message = receive_message(fd.get())) {
      if (!serve(fd.get(), *message)) return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "pool worker: " << e.what() << '\n';
    return 1;
  }
  // The pool waits for its workers to end; tearing down the libraries'
  // static state would only make it wait longer, and a worker keeps nothing
  // that needs it.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace pelorin::pool
