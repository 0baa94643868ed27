// The whole road in the real program, driven from outside as a user would:
// the menu bar by keyboard, Tk's own file dialogs (the path typed into their
// entry), the message boxes. The program is the build's executable, started
// in a program directory of its own, with no option or hook for testing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "desktop/conversion_values.h"
#include "platform/image/image_file.h"
#include "tests/command_output.h"

extern char** environ;

namespace pelorin {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1200;
constexpr int kHeight = 600;

using testing_support::command_output;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The first window whose name matches `pattern` exactly, waiting for it.
// A guard against a hang, not a measurement: 60 s covers a loaded machine.
std::string wait_for_window(const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string ids =
        command_output("xdotool search --name " + quoted("^" + name + "$") + " 2>/dev/null");
    if (!ids.empty()) return ids.substr(0, ids.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "no window named \"" << name << "\" appeared";
  return "";
}

void keys_to(const std::string& window, const std::string& keys) {
  ASSERT_FALSE(window.empty());
  command_output("xdotool windowfocus --sync " + window + " key --delay 50 " + keys);
}

void type_to(const std::string& window, const std::string& text) {
  ASSERT_FALSE(window.empty());
  command_output("xdotool windowfocus --sync " + window + " type --delay 5 " + quoted(text));
}

// A picture with a gradient and a transparent band, 150 x 75 dpi, written
// by the image layer as any PNG encoder would write it.
void write_input(const fs::path& path) {
  RgbaImage image(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 255 / (kWidth - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (kHeight - 1));
      p[2] = 128;
      p[3] = (y > 280 && y < 320) ? 0 : 255;
    }
  }
  encode_png_file(path, image, {150.0, 75.0});
}

class ProgramProcess {
 public:
  // Starts `executable` with its standard output going to `output`.
  ProgramProcess(const fs::path& executable, const fs::path& output) {
    const std::string path = executable.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ProgramProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // The exit status, or -1 when the program is still running after 60 s.
  int wait_for_exit() {
    for (int i = 0; i < 600; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST(MainRoadEndToEnd, OpenPreviewAndSaveInTheRealWindow) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under the test command's Xvfb";
  ASSERT_FALSE(command_output("command -v xdotool").empty()) << "xdotool is needed";

  const fs::path program(PELORIN_PROGRAM_DIR);
  const fs::path dir = fs::temp_directory_path() / ("pelorin_e2e_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(program / "Language", dir / "Language", fs::copy_options::recursive);
  fs::copy_file(program / "pelorin_icon64.ico", dir / "pelorin_icon64.ico");
  fs::copy_file(program / "pelorin", dir / "pelorin");
  std::ofstream(dir / "config.json")
      << R"({"language": "en", "bg_color": "transparent", "debug": true})";
  const fs::path input = dir / "world.png";
  write_input(input);
  std::ifstream texts(program / "Language" / "messages.json");
  const nlohmann::json en = nlohmann::json::parse(texts).at("en");

  ProgramProcess pelorin(dir / "pelorin", dir / "stdout.txt");
  ASSERT_TRUE(pelorin.started());
  const std::string main_window = wait_for_window("Pelorin");

  // File > Open Image (the first entry), then Tk's open dialog.
  keys_to(main_window, "F10 Return");
  type_to(wait_for_window("Open"), input.string());
  keys_to(wait_for_window("Open"), "Return");
  // The title changes once the preview stands.
  const std::string previewed = wait_for_window("Pelorin - world.png");
  ASSERT_EQ(previewed, main_window);
  fs::create_directories(PELORIN_ARTEFACT_DIR);
  command_output("import -window " + main_window + " " +
      quoted(PELORIN_ARTEFACT_DIR "/main_road_preview.png"));

  // File > Save Gore Image (the second entry); the dialog adds ".png".
  keys_to(main_window, "F10 Down Return");
  type_to(wait_for_window("Save As"), (dir / "gores").string());
  keys_to(wait_for_window("Save As"), "Return");
  keys_to(wait_for_window(en.at("info").get<std::string>()), "Return");

  // File > Exit (the last entry), confirmed.
  keys_to(main_window, "F10 Up Return");
  keys_to(wait_for_window(en.at("exit_confirm_title").get<std::string>()), "Return");
  EXPECT_EQ(pelorin.wait_for_exit(), 0);

  const fs::path saved = dir / "gores.png";
  ASSERT_TRUE(fs::exists(saved));
  const DecodedImage file = decode_image_file(saved);
  EXPECT_EQ(file.format(), ImageFormat::kPng);
  const RgbaImage pixels = file.to_rgba();
  ASSERT_EQ(pixels.width(), kWidth);
  ASSERT_EQ(pixels.height(), kHeight);
  // With the transparent background the file holds the engine's full-size
  // picture of the input unchanged.
  const RgbaImage expected =
      convert_image(decode_image_file(input).to_rgba(), ConversionValues{}, /*highres=*/true);
  EXPECT_TRUE(std::equal(pixels.data(), pixels.data() + pixels.size_bytes(), expected.data()));
  // 150 and 75 dpi: 5906 and 2953 pixels per metre, as ImageMagick reads them.
  EXPECT_EQ(
      command_output("identify -format '%[fx:resolution.x] %[fx:resolution.y] %U' " + quoted(saved.string())),
      "59.06 29.53 PixelsPerCentimeter");

  // The diagnostic lines of the preview and the save, after the engine's own.
  std::ifstream printed(dir / "stdout.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(printed, line);) lines.push_back(line);
  const std::vector<std::string> ours = {
      "preview処理完了（低解像度）: 960x480",
      "プレビュー用変換解像度: (960, 480)",
      "保存用処理完了（高解像度）: 1200x600",
  };
  std::vector<std::string> found;
  bool engine_line_first = false;
  for (const std::string& line : lines) {
    if (std::find(ours.begin(), ours.end(), line) != ours.end()) {
      found.push_back(line);
    } else if (found.empty() && line.rfind("★補正係数:", 0) == 0) {
      engine_line_first = true;
    }
  }
  EXPECT_EQ(found, ours);
  EXPECT_TRUE(engine_line_first) << "the engine's lines come before the preview's";

  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace pelorin
