// Leaving the program, and errors that escape a handler.
#include <gtest/gtest.h>

#include <string>

#include "app_fixture.h"
#include "platform/image/rgba_image.h"

namespace pelorin {
namespace {

using testing_support::AppTest;

// Gives the tests something to lose: both images, the preview photo and a canvas item, so that a
// refused exit and an accepted one leave clearly different states.
class ExitTest : public AppTest {
 protected:
  // Runs after a test even when a failed ASSERT leaves its body early, so an operating system name
  // set by one test does not reach the next.
  void TearDown() override { override_operating_system_name(""); }

  // Puts an image and a preview item in place, as an open would.
  void show_something(GoreApp& a) {
    a.input_image = RgbaImage(4, 3);
    a.output_image = RgbaImage(4, 3);
    // The canvas item refers to the photo by name, so the photo has to exist before the item is
    // created.
    a.tk_preview = TkPhoto::from_rgba(a.tk(), *a.output_image);
    a.tk().call({a.canvas, "configure", "-width", 4, "-height", 3});
    a.tk().call({a.canvas, "create", "image", 0, 0, "-anchor", "nw", "-image",
                 a.tk_preview->name()});
  }
};

TEST_F(ExitTest, AnsweringNoKeepsEverythingAndAskesAgainNextTime) {
  dir.write("config.json", R"({"language": "en"})");
  GoreApp& a = make_app();
  show_something(a);
  // The close button and the File menu's last entry run the same handler.
  const std::string close = a.tk().call({"wm", "protocol", ".", "WM_DELETE_WINDOW"});
  // One answer for each of the two boxes that the close button and the menu entry bring up.
  dialogs.answer("tk_messageBox", "no");
  dialogs.answer("tk_messageBox", "no");
  a.tk().call({close});
  // Separators count as entries, at 2 and 5, which puts Exit at 6.
  a.tk().call({a.file_menu, "invoke", 6});
  const auto boxes = dialogs.of("tk_messageBox");
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.option("-type"), "yesno");
    EXPECT_EQ(box.option("-icon"), "question");
    EXPECT_EQ(box.option("-title"), a.tr_msg("exit_confirm_title"));
    EXPECT_EQ(box.option("-message"), a.tr_msg("exit_confirm_message"));
  }
  EXPECT_TRUE(a.input_image && a.output_image && a.tk_preview);
  // "find all" returns item ids, and a canvas numbers its items from 1, so "1" means that the
  // first item is still there and is alone.
  EXPECT_EQ(a.tk().call({a.canvas, "find", "all"}), "1");
  EXPECT_FALSE(a.tk().quit_requested());
  EXPECT_EQ(a.tk().call({"winfo", "exists", "."}), "1");
}

TEST_F(ExitTest, AnsweringYesDropsTheImagesShrinksTheCanvasAndEndsTheLoop) {
  GoreApp& a = make_app();
  show_something(a);
  dialogs.answer("tk_messageBox", "yes");
  // The loop runs until the handler, started from inside it, ends it.
  a.tk().call({"after", 50, "pelorin_on_exit"});
  // Returns once the handler has asked the loop to end. If "yes" did not do that, the test would
  // hang here instead of failing.
  a.mainloop();
  EXPECT_FALSE(a.input_image || a.output_image || a.tk_preview);
  EXPECT_EQ(a.tk().call({a.canvas, "find", "all"}), "");
  // The canvas was set to 4 by 3 above, so 1 by 1 is a real change.
  EXPECT_EQ(a.tk().cget(a.canvas, "-width"), "1");
  EXPECT_EQ(a.tk().cget(a.canvas, "-height"), "1");
  EXPECT_EQ(a.tk().call({"winfo", "exists", "."}), "1") << "the window is not destroyed";
}

TEST_F(ExitTest, EmptyMessageTablesAskWithTheKeys) {
  // The file is valid JSON without any language, so loading brings no error box and the exit
  // question is the one box counted below. Each text that is not found shows its key.
  dir.write("Language/messages.json", "{}");
  GoreApp& a = make_app();
  a.on_exit();
  const auto boxes = dialogs.of("tk_messageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].option("-title"), "exit_confirm_title");
  EXPECT_EQ(boxes[0].option("-message"), "exit_confirm_message");
}

TEST_F(ExitTest, SoundByOperatingSystemName) {
  GoreApp& a = make_app();
  struct Case {
    const char* os;
    std::string out;
  };
  // For "Darwin" the sound comes from an external player that the Linux test machine does not
  // have. The failure is printed and must not hold back the question.
  const Case cases[] = {
      {"Linux", ""},
      {"Windows", ""},  // the beep exists only in the Windows build
      {"Darwin", "Sound play failed: No such file or directory: '/usr/bin/afplay'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.os);
    override_operating_system_name(c.os);
    // The same window serves all three cases, so earlier boxes are cleared to make the count below
    // cover one exit.
    dialogs.calls.clear();
    testing::internal::CaptureStdout();
    a.on_exit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(dialogs.of("tk_messageBox").size(), 1u) << "the question comes all the same";
  }
  override_operating_system_name("");
  EXPECT_EQ(operating_system_name(), "Linux");
}

TEST_F(ExitTest, HandlerErrorIsReportedAndTheSameCommandWorksAgain) {
  GoreApp& a = make_app();
  TkInterp& tk = a.tk();
  // A hand-edited colour that Tk does not know fails at the canvas.
  a.bg_color_var.set("no such colour");
  testing::internal::CaptureStderr();
  // The command is run through Tcl, so the error ends up on stderr and does not come back as an
  // exception from this call.
  tk.call({"pelorin_update_bg_color"});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unknown color name \"no such colour\""), std::string::npos) << err;
  // The canvas is set before the record, so a colour that Tk refuses never gets into the
  // configuration.
  EXPECT_EQ(a.config_data["bg_color"], "white") << "nothing stored before the failing step";
  // Invoking a radio entry first sets the shared variable to "red" and then runs the command,
  // which replaces the bad colour.
  tk.call({a.bg_color_submenu, "invoke", 3});
  EXPECT_EQ(tk.cget(a.canvas, "-bg"), "red");
  EXPECT_EQ(dir.read("config.json"), "{\n  \"bg_color\": \"red\"\n}");
}

}  // namespace
}  // namespace pelorin
