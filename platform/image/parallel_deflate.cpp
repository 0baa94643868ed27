#include "platform/image/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/parallel/parallel_for.h"

namespace pelorin {
namespace {

// zlib counts bytes in unsigned int: larger pieces go to it in parts.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

struct CompressedPiece {
  std::vector<std::uint8_t> bytes;
  std::uint32_t adler = 1;  // of the uncompressed bytes
  std::size_t length = 0;   // of the uncompressed bytes
};

[[noreturn]] void fail(const std::string& prefix, const z_stream& z, int code) {
  throw std::runtime_error(prefix + "zlib: " + (z.msg != nullptr ? z.msg : zError(code)));
}

// Raw deflate state, ended however the piece's compression ends.
class RawDeflate {
 public:
  RawDeflate(const DeflateSettings& settings, const std::string& failure_prefix)
      : prefix_(failure_prefix) {
    const int code = deflateInit2(&z_, settings.level, Z_DEFLATED, -settings.window_bits,
                                  settings.mem_level, settings.strategy);
    if (code != Z_OK) fail(prefix_, z_, code);
  }
  RawDeflate(const RawDeflate&) = delete;
  RawDeflate& operator=(const RawDeflate&) = delete;
  ~RawDeflate() { deflateEnd(&z_); }

  z_stream& z() { return z_; }
  [[noreturn]] void fail_with(int code) const { fail(prefix_, z_, code); }

 private:
  z_stream z_{};
  const std::string& prefix_;
};

CompressedPiece compress(const DeflatePiece& piece, bool last, const DeflateSettings& settings,
                         const std::string& failure_prefix) {
  CompressedPiece out;
  out.length = piece.data.size();
  out.adler = static_cast<std::uint32_t>(adler32_z(1, piece.data.data(), piece.data.size()));

  RawDeflate deflater(settings, failure_prefix);
  z_stream& z = deflater.z();
  if (!piece.preceding.empty()) {
    const std::size_t n = std::min(piece.preceding.size(), kDeflateWindowBytes);
    const int code = deflateSetDictionary(
        &z, piece.preceding.data() + piece.preceding.size() - n, static_cast<uInt>(n));
    if (code != Z_OK) deflater.fail_with(code);
  }
  // Room for the whole result, so that one call does each part's work.
  out.bytes.resize(deflateBound(&z, piece.data.size()) + 64);

  const int final_flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  std::size_t consumed = 0;
  std::size_t produced = 0;
  for (bool all_in = false; !all_in;) {
    const std::size_t part = std::min(piece.data.size() - consumed, kMostPerCall);
    z.next_in = const_cast<Bytef*>(piece.data.data() + consumed);
    z.avail_in = static_cast<uInt>(part);
    consumed += part;
    all_in = consumed == piece.data.size();
    const int flush = all_in ? final_flush : Z_NO_FLUSH;
    for (;;) {
      if (produced == out.bytes.size()) out.bytes.resize(out.bytes.size() * 2);
      z.next_out = out.bytes.data() + produced;
      z.avail_out = static_cast<uInt>(std::min(out.bytes.size() - produced, kMostPerCall));
      const int code = deflate(&z, flush);
      produced = static_cast<std::size_t>(z.next_out - out.bytes.data());
      // Z_BUF_ERROR only says that this call had nothing left to do.
      if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) deflater.fail_with(code);
      const bool more = z.avail_in > 0 || z.avail_out == 0 ||
                        (flush == Z_FINISH && code != Z_STREAM_END);
      if (!more) break;
    }
  }
  out.bytes.resize(produced);
  return out;
}

// The two bytes before the deflate data, as zlib itself writes them.
std::array<std::uint8_t, 2> zlib_header(const DeflateSettings& settings) {
  const int level = settings.level == Z_DEFAULT_COMPRESSION ? 6 : settings.level;
  const unsigned level_flags = settings.strategy >= Z_HUFFMAN_ONLY || level < 2 ? 0
                               : level < 6                                      ? 1
                               : level == 6                                     ? 2
                                                                                : 3;
  const unsigned cmf = Z_DEFLATED | static_cast<unsigned>(settings.stated_window_bits - 8) << 4;
  unsigned flg = level_flags << 6;
  flg += 31 - (cmf << 8 | flg) % 31;
  return {static_cast<std::uint8_t>(cmf), static_cast<std::uint8_t>(flg)};
}

// Passes the compressed pieces to the sink in stream order: whichever thread
// delivers the piece that is due writes it and every later one already
// waiting, while the other threads go on compressing.
class InOrder {
 public:
  InOrder(std::size_t count, const DeflateSink& sink) : waiting_(count), sink_(sink) {}

  bool failed() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }

  // After this nothing more reaches the sink, and what waits is freed.
  void fail() {
    const std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
    for (std::optional<CompressedPiece>& piece : waiting_) piece.reset();
  }

  void deliver(std::size_t index, CompressedPiece piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (failed_) return;
    waiting_[index] = std::move(piece);
    if (writing_) return;
    writing_ = true;
    while (!failed_ && next_ < waiting_.size() && waiting_[next_].has_value()) {
      const CompressedPiece due = std::move(*waiting_[next_]);
      waiting_[next_].reset();
      ++next_;
      lock.unlock();
      try {
        sink_(due.bytes.data(), due.bytes.size());
      } catch (...) {
        lock.lock();
        writing_ = false;
        throw;
      }
      adler_ = static_cast<std::uint32_t>(
          adler32_combine(adler_, due.adler, static_cast<z_off_t>(due.length)));
      lock.lock();
    }
    writing_ = false;
  }

  // The checksum of everything written. Once every piece is delivered.
  std::uint32_t adler() const { return adler_; }

 private:
  std::mutex mutex_;
  std::vector<std::optional<CompressedPiece>> waiting_;
  std::size_t next_ = 0;
  bool writing_ = false;
  bool failed_ = false;
  std::uint32_t adler_ = 1;  // touched only by the thread that writes
  const DeflateSink& sink_;
};

}  // namespace

void deflate_in_pieces(std::size_t count, const DeflatePieceSource& source,
                       const DeflateSink& sink, const DeflateSettings& settings,
                       const std::string& failure_prefix) {
  const std::array<std::uint8_t, 2> header = zlib_header(settings);
  sink(header.data(), header.size());
  InOrder in_order(count, sink);
  parallel::parallel_for(count, [&](std::size_t index) {
    if (in_order.failed()) return;
    try {
      CompressedPiece compressed;
      {
        DeflatePiece piece;
        source(index, piece);
        compressed = compress(piece, index + 1 == count, settings, failure_prefix);
      }
      in_order.deliver(index, std::move(compressed));
    } catch (...) {
      in_order.fail();
      throw;
    }
  });
  const std::uint32_t adler = in_order.adler();
  const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(adler >> 24),
                                   static_cast<std::uint8_t>(adler >> 16),
                                   static_cast<std::uint8_t>(adler >> 8),
                                   static_cast<std::uint8_t>(adler)};
  sink(trailer, sizeof trailer);
}

}  // namespace pelorin
