#include "platform/tk/window_icon.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pelorin {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// A 6-byte header is followed by one 16-byte entry per image, so with two images the directory
// ends at byte 38.
constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

// Little-endian: the bytes 0x34 0x12 read as 0x1234. The caller must make sure that at + 1 is
// inside the buffer.
unsigned read_u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<unsigned>(b[at]) | static_cast<unsigned>(b[at + 1]) << 8;
}

std::uint32_t read_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(read_u16(b, at)) |
         static_cast<std::uint32_t>(read_u16(b, at + 2)) << 16;
}

}  // namespace

std::vector<std::uint8_t> png_image_of_icon(const std::vector<std::uint8_t>& ico,
                                            const std::string& file_name) {
  auto fail = [&](const std::string& what) {
    return std::runtime_error(file_name + ": " + what);
  };
  if (ico.size() < kHeaderSize || read_u16(ico, 0) != 0 || read_u16(ico, 2) != 1) {
    throw fail("not an icon file");
  }
  const std::size_t count = read_u16(ico, 4);
  if (count == 0) throw fail("the icon file holds no image");
  if (ico.size() < kHeaderSize + count * kEntrySize) throw fail("the icon file is cut off");

  // The 64 x 64 image wins; without one, the largest.
  std::size_t best_offset = 0, best_size = 0;
  unsigned best_score = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kHeaderSize + i * kEntrySize;
    // The size is one byte, so 0 stands for 256.
    const unsigned width = ico[entry] == 0 ? 256 : ico[entry];
    const unsigned height = ico[entry + 1] == 0 ? 256 : ico[entry + 1];
    const std::size_t size = read_u32(ico, entry + 8);
    const std::size_t offset = read_u32(ico, entry + 12);
    // Subtracting from the file size avoids a sum that could wrap. The minimum size keeps the
    // signature comparison below in bounds.
    if (offset > ico.size() || size > ico.size() - offset || size < kPngSignature.size()) {
      throw fail("an image of the icon file lies outside it");
    }
    if (!std::equal(kPngSignature.begin(), kPngSignature.end(), ico.begin() + offset)) continue;
    // 1000 beats any other score, as those end at 256. A 128 x 32 image counts as 32, and on a tie
    // the earlier entry stays.
    const unsigned score = (width == 64 && height == 64) ? 1000 : std::min(width, height);
    if (score > best_score) {
      best_offset = offset;
      best_size = size;
      best_score = score;
    }
  }
  if (best_size == 0) throw fail("the icon file holds no PNG image");
  const auto begin = ico.begin() + static_cast<std::ptrdiff_t>(best_offset);
  return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(best_size));
}

TkPhoto set_window_icon(TkInterp& tk, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + ": cannot open the icon file");
  const std::vector<std::uint8_t> ico((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error(path.string() + ": cannot read the icon file");
  TkPhoto photo = TkPhoto::from_png_bytes(tk, png_image_of_icon(ico, path.string()));
  tk.call({"wm", "iconphoto", ".", "-default", photo.name()});
  return photo;
}

void set_window_icon_file(TkInterp& tk, const std::filesystem::path& path) {
  tk.call({"wm", "iconbitmap", ".", "-default", path.string()});
}

}  // namespace pelorin
