// One zlib stream (RFC 1950) compressed in pieces on every core, the way pigz
// makes it: each piece is raw deflate of its own, primed with the last 32 KiB
// of the bytes before it (so it finds the matches one stream would find) and
// ended on a byte boundary by a sync flush, the last one by the final block;
// the pieces joined after one zlib header are one valid deflate stream, and
// their Adler-32 checksums combined are the stream's.
//
// Memory: a piece's bytes are held while it is compressed, its compressed
// bytes until every piece before it has gone to the sink.
// Threads: `source` runs on several threads at once (platform/parallel); the
// sink runs on one thread at a time, in stream order, on whichever thread
// finished the piece that let it go on. A thread that cannot start leaves
// its pieces to the others.
// Errors: a zlib failure is a std::runtime_error of `failure_prefix` and
// zlib's message; std::bad_alloc; whatever `source` or `sink` throws (then no
// later byte reaches the sink). With several failures, the first piece's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pelorin {

// How far back a deflate match reaches: what a piece needs of the bytes
// before it.
constexpr std::size_t kDeflateWindowBytes = 32768;

// What deflate and the zlib header are set to.
struct DeflateSettings {
  int level = 6;
  int strategy = 0;  // Z_DEFAULT_STRATEGY
  int mem_level = 8;
  int window_bits = 15;  // 9 to 15
  // The window the header states: at least as far as any match reaches.
  int stated_window_bits = 15;  // 8 to window_bits
};

// One piece to compress: its bytes and the bytes just before them in the
// stream (at least the last kDeflateWindowBytes of them, or all there are).
struct DeflatePiece {
  std::vector<std::uint8_t> preceding;
  std::vector<std::uint8_t> data;
};

// Fills `piece` with piece number `index`.
using DeflatePieceSource = std::function<void(std::size_t index, DeflatePiece& piece)>;
// Takes the next bytes of the stream.
using DeflateSink = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

// Compresses pieces 0 .. count - 1 into one zlib stream, header and checksum
// included, and hands it to `sink` in order. REQUIRES: count >= 1.
void deflate_in_pieces(std::size_t count, const DeflatePieceSource& source,
                       const DeflateSink& sink, const DeflateSettings& settings,
                       const std::string& failure_prefix);

}  // namespace pelorin
