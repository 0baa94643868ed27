/*
 * Carries pool messages over a Unix socket pair, passing a descriptor as SCM_RIGHTS control data
 * beside the bytes. The socket type keeps message boundaries, so one send_message is matched by
 * one receive_message and no length prefix is needed. Both retry when a signal interrupts them,
 * report a vanished peer through the return value and raise PoolError for other failures.
 */
#include "platform/pool/channel.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/pool/pool_error.h"

namespace pelorin::pool {
namespace {

[[noreturn]] void throw_channel_error(const char* what) {
  throw PoolError(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

std::pair<UniqueFd, UniqueFd> make_channel() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
    throw_channel_error("cannot create a pool channel");
  }
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

bool send_message(int channel, std::string_view bytes, int fd) {
  if (bytes.size() > kMaxMessageBytes) {
    throw PoolError("pool message of " + std::to_string(bytes.size()) + " bytes is too large");
  }
  iovec iov{const_cast<char*>(bytes.data()), bytes.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    cmsg->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(cmsg), &fd, sizeof(int));
  }
  for (;;) {
    if (::sendmsg(channel, &msg, MSG_NOSIGNAL) >= 0) return true;
    if (errno == EINTR) continue;
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) return false;
    throw_channel_error("cannot send on a pool channel");
  }
}

std::optional<Message> receive_message(int channel) {
  std::vector<char> buffer(kMaxMessageBytes + 1);
  iovec iov{buffer.data(), buffer.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  // Room for more descriptors than a message may carry lets a surplus one be received, counted and
  // rejected below.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  ssize_t got;
  for (;;) {
    got = ::recvmsg(channel, &msg, MSG_CMSG_CLOEXEC);
    if (got >= 0) break;
    if (errno == EINTR) continue;
    if (errno == ECONNRESET) return std::nullopt;
    throw_channel_error("cannot receive on a pool channel");
  }
  Message message;
  // Received descriptors are already open in this process, so each gets an owner before any check
  // can throw.
  std::vector<UniqueFd> fds;
  for (cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg != nullptr; cmsg = CMSG_NXTHDR(&msg, cmsg)) {
    if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS) continue;
    // The length includes the control header: one 4-byte descriptor gives CMSG_LEN(4) -
    // CMSG_LEN(0) = 4 bytes, so count is 1.
    const std::size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(cmsg) + i * sizeof(int), sizeof(int));
      fds.emplace_back(fd);
    }
  }
  // An empty message with no descriptor looks just like the end of the stream, so senders must not
  // use one.
  if (got == 0 && fds.empty()) return std::nullopt;
  if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || fds.size() > 1) {
    throw PoolError("broken message on a pool channel");
  }
  message.bytes.assign(buffer.data(), static_cast<std::size_t>(got));
  if (!fds.empty()) message.fd = std::move(fds.front());
  return message;
}

}  // namespace pelorin::pool
