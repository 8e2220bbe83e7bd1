// The window view. Until it is built it cannot open, and the program falls back
// to the headless view.
#include "platform/platform.h"

namespace korale {

const View windowView = {
  .name = "window",
  .open = [](const ScreenModel&, const ViewSettings&) { return false; },
  .close = [] {},
  .draw_span = [](int, int, int) {},
  .draw_all = [] {},
  .place_cursor = [](bool) {},
  .set_title = [](const std::string&) {},
  .wait_input = [](int) {},
  .wake = [] {},
  .copy_text = [](const std::string&) { return false; },
  .paste_text = []() -> std::optional<std::string> { return std::nullopt; },
  .suspend = [] {},
  .resume = [] {},
};

}  // namespace korale
