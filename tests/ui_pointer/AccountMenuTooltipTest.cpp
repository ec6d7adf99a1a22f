// The chrome's account button under the real pointer: its tooltip shows on hover, stays away
// while the account menu is open, whether a click or the keyboard opened it, and comes back
// once the menu has closed.
#include <gmock/gmock.h>
#include <gtkmm.h>

#include <memory>

#include "RealInput.h"
#include "UiHarness.h"
#include "base/Clock.h"
#include "workspace/window/gtk/WorkspaceChrome.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;

class AccountMenuTooltip : public ::testing::Test {
 protected:
  void SetUp() override {
    chrome_ = std::make_unique<WorkspaceChrome>(WorkspaceChrome::Actions{}, clock_);
    WorkspaceChromeInputs inputs;
    inputs.email = "ada@example.com";
    inputs.tabCount = 1;
    chrome_->update({{{"T0", "Tab 0"}}, "T0", WorkspaceChromeState::from(inputs)});
    chrome_->set_valign(Gtk::Align::START);
    window_.set_child(*chrome_);
    window_.set_default_size(900, 300);
    testing::presentAndWait(window_.gobj());
    ASSERT_TRUE(testing::activate(window_.gobj()));
  }

  void TearDown() override {
    window_.unset_child();
    chrome_.reset();
    window_.destroy();
  }

  // The toolkit keeps a window's tooltip as a private child of the window.
  bool tooltipShown() {
    for (Gtk::Widget* child = window_.get_first_child(); child; child = child->get_next_sibling())
      if (std::string(G_OBJECT_TYPE_NAME(child->gobj())) == "GtkTooltipWindow" &&
          child->get_mapped())
        return true;
    return false;
  }
  bool menuOpen() {
    auto* popover = chrome_->accountMenu().get_popover();
    return popover && popover->get_mapped();
  }
  void hover(double dx = 0) {
    Gtk::MenuButton& button = chrome_->accountMenu();
    testing::hoverAt(GTK_WIDGET(button.gobj()), button.get_width() / 2.0 + dx,
                     button.get_height() / 2.0);
  }

  SystemClock clock_;
  Gtk::Window window_;
  std::unique_ptr<WorkspaceChrome> chrome_;
};

TEST_F(AccountMenuTooltip, HidesWhileTheMenuIsOpenAndComesBackAfter) {
  Gtk::MenuButton& button = chrome_->accountMenu();
  struct Opening {
    const char* name;
    void (*open)(Gtk::MenuButton&);
  };
  const Opening openings[] = {{"click",
                               [](Gtk::MenuButton& b) {
                                 testing::clickAt(GTK_WIDGET(b.gobj()), b.get_width() / 2.0,
                                                  b.get_height() / 2.0);
                               }},
                              {"keyboard", [](Gtk::MenuButton& b) {
                                 b.grab_focus();
                                 testing::pressKeys({}, XK_space);
                               }}};
  for (const Opening& opening : openings) {
    SCOPED_TRACE(opening.name);
    ASSERT_TRUE(testing::activate(window_.gobj()));
    // The pointer comes in from elsewhere, as a person's does.
    hover(-200);
    hover();
    ASSERT_TRUE(testing::spinUntil([&] { return tooltipShown(); }, 5s)) << "no tooltip on hover";
    opening.open(button);
    ASSERT_TRUE(testing::spinUntil([&] { return menuOpen(); }, 5s));
    // The pointer rests and moves over the button, as a person's does while reading the menu.
    hover(1);
    hover(-1);
    EXPECT_FALSE(testing::spinUntil([&] { return tooltipShown(); }, 1500ms))
        << "the tooltip covers the open menu";
    button.popdown();
    ASSERT_TRUE(testing::spinUntil([&] { return !menuOpen(); }, 5s));
    // Away and back: the tooltip shows again.
    hover(-200);
    hover();
    EXPECT_TRUE(testing::spinUntil([&] { return tooltipShown(); }, 5s)) << "the tooltip is gone";
    hover(-200);
  }
}

}  // namespace
}  // namespace orlith
