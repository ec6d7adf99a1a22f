// The offer to install into Applications: when it shows, its texts and check box, the stored
// reminder flag, and the one decision per launch; and which windows a reopen brings forward.
#include "app/AppDelegate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/TemporaryDirectory.h"
#include "unit/app/AppFixture.h"
#include "unit/update/FakeUserDatabase.h"

namespace orlith {
namespace {

using std::filesystem::path;

// Each test builds delegates over a fresh temporary tree, and the offers and reveal requests they
// make are collected in the shown and revealed vectors.
class AppDelegateTest : public ::testing::Test, protected testing::AppFixture {
 protected:
  AppDelegateTest() {
    // Creates two standard Applications folders, a Downloads copy and a translocation path, so
    // every bundle path a case uses exists on disk.
    for (const char* folder :
         {"opt/Applications/Orlith.app", "home/ada/Applications/Orlith.app",
          "home/ada/Downloads/Orlith.app", "private/var/AppTranslocation/X/d/Orlith.app"})
      std::filesystem::create_directories(tree() / folder);
    // linked-opt points at opt, so a bundle reached through it sits in a standard folder under
    // another name, and the cases expect the offer to appear there as if it were elsewhere.
    std::filesystem::create_directory_symlink(tree() / "opt", tree() / "linked-opt");
  }

  path tree() const { return temporary.path(); }

  // Keeps each offer with its completion callback so a test can inspect the texts first and then
  // answer, once or more than once.
  struct Shown {
    InstallOffer offer;
    std::function<void(InstallOfferResponse, bool)> done;
  };

  // The presenter callback only records the offer; nothing is answered until a test calls done,
  // which lets tests check that no decision is made before the answer.
  AppDelegate makeDelegate(std::optional<path> bundle) {
    return AppDelegate(
        {updates, preferences, std::move(bundle), locations,
         [this](const InstallOffer& offer, std::function<void(InstallOfferResponse, bool)> done) {
           shown.push_back({offer, std::move(done)});
         },
         [this](const path& bundle) { revealed.push_back(bundle); }});
  }

  TemporaryDirectory temporary;
  // The home folder is home/ada inside the tree, and the cases treat both opt/Applications and
  // home/ada/Applications as standard folders.
  UpdateLocations locations =
      test::testLocations(temporary.path(), 1000, (temporary.path() / "home/ada").string());
  std::vector<Shown> shown;
  std::vector<path> revealed;
};

// A bundle in either standard folder, or no bundle path at all, leaves nothing pending and shows
// no offer, yet two deliveries still record exactly one false decision.
TEST_F(AppDelegateTest, StandardLocationsShowNothingAndStillDeliverFalseOnce) {
  for (const std::optional<path>& bundle :
       {std::optional<path>(tree() / "opt/Applications/Orlith.app"),
        std::optional<path>(tree() / "home/ada/Applications/Orlith.app"), std::optional<path>()}) {
    // Cleared on each pass so every bundle is checked for its own single decision.
    updates.decisions.clear();
    AppDelegate delegate = makeDelegate(bundle);
    delegate.noteInstallLocation();
    EXPECT_FALSE(updates.pending);
    delegate.deliverInstallDecision();
    delegate.deliverInstallDecision();
    EXPECT_EQ(updates.decisions, std::vector<bool>{false});
  }
  // shown is never cleared inside the loop, so this covers all three bundles together.
  EXPECT_TRUE(shown.empty());
}

TEST_F(AppDelegateTest, TheOfferAndItsAnswers) {
  const path downloads = tree() / "home/ada/Downloads/Orlith.app";
  const path linked = tree() / "linked-opt/Applications/Orlith.app";
  const path translocated = tree() / "private/var/AppTranslocation/X/d/Orlith.app";
  // dismissed preloads the stored flag, installer sets whether a signed installer is bundled, tick
  // is the check box state sent with the answer, checkBox says whether the offer carries a
  // suppression title, and the last three fields are the expected decisions, flag and reveal.
  struct Case {
    const char* name;
    path bundle;
    bool dismissed;
    bool installer;
    // Nothing: no offer is shown.
    std::optional<InstallOfferResponse> response;
    bool tick;
    bool checkBox;
    std::vector<bool> decisions;
    bool dismissedAfter;
    bool reveals;
  } cases[] = {
      {"return continues",
       downloads,
       false,
       true,
       InstallOfferResponse::continueAnyway,
       false,
       true,
       {false},
       false,
       false},
      {"ticked and continue",
       downloads,
       false,
       true,
       InstallOfferResponse::continueAnyway,
       true,
       true,
       {false},
       true,
       false},
      {"install",
       downloads,
       false,
       true,
       InstallOfferResponse::firstButton,
       false,
       true,
       {true},
       false,
       false},
      {"ticked and install",
       downloads,
       false,
       true,
       InstallOfferResponse::firstButton,
       true,
       true,
       {true},
       true,
       false},
      {"reached through a link",
       linked,
       false,
       true,
       InstallOfferResponse::firstButton,
       false,
       true,
       {true},
       false,
       false},
      {"dismissed before", downloads, true, true, std::nullopt, false, false, {false}, true, false},
      {"translocated after dismissal",
       translocated,
       true,
       true,
       InstallOfferResponse::continueAnyway,
       false,
       false,
       {false},
       true,
       false},
      {"no installer: reveal",
       downloads,
       false,
       false,
       InstallOfferResponse::firstButton,
       false,
       true,
       {false},
       false,
       true},
  };
  // The cases show that a tick stores the flag whatever the answer, that a translocated bundle is
  // offered even after dismissal but without a check box, and that without an installer the first
  // button reveals the bundle and yields a false decision.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    revealed.clear();
    // Resets the fake updates, the installer setting and the stored flag so no case inherits state
    // from the one before it.
    updates = {};
    updates.installerBundled = c.installer;
    preferences.remove(AppDelegate::kDismissedReminderKey);
    if (c.dismissed)
      preferences.setBoolean(AppDelegate::kDismissedReminderKey, true);

    AppDelegate delegate = makeDelegate(c.bundle);
    delegate.noteInstallLocation();
    // Every bundle here is outside the standard folders, so a decision stays pending even where no
    // offer follows.
    EXPECT_TRUE(updates.pending);
    delegate.deliverInstallDecision();
    if (c.response) {
      ASSERT_EQ(shown.size(), 1u);
      const InstallOffer& offer = shown[0].offer;
      EXPECT_EQ(offer.messageText, "Install Orlith in Applications");
      EXPECT_EQ(offer.firstButton, c.installer ? "Install & Open" : "Reveal in Files");
      EXPECT_EQ(offer.secondButton, "Continue Anyway");
      EXPECT_EQ(offer.suppressionTitle.has_value(), c.checkBox);
      EXPECT_TRUE(offer.informativeText.ends_with(
          "\n\nSave your work before continuing. Unsaved edits and active downloads may be "
          "interrupted. Your sign-in and saved tab locations are kept."));
      // The opening note about the missing installer appears only when no installer is bundled.
      EXPECT_EQ(offer.informativeText.starts_with("The signed installer is unavailable"),
                !c.installer);
      EXPECT_TRUE(updates.decisions.empty()) << "not before the answer";
      shown[0].done(*c.response, c.tick);
      // After the second close the decisions must still equal the case's single entry, so only the
      // first answer counts.
      shown[0].done(*c.response, c.tick);  // a second close changes nothing
    } else {
      EXPECT_TRUE(shown.empty());
    }
    EXPECT_EQ(updates.decisions, c.decisions);
    EXPECT_FALSE(updates.pending);
    // An absent flag reads as false.
    EXPECT_EQ(preferences.boolean(AppDelegate::kDismissedReminderKey).value_or(false),
              c.dismissedAfter);
    EXPECT_EQ(revealed, c.reveals ? std::vector<path>{c.bundle} : std::vector<path>{});
  }
}

// This delegate never calls noteInstallLocation, since deliverInstallDecision alone shows the
// offer.
TEST_F(AppDelegateTest, NoOfferWhileTheDismissalIsStoredAndAFailedWriteOffersAgain) {
  const path downloads = tree() / "home/ada/Downloads/Orlith.app";
  {
    AppDelegate first = makeDelegate(downloads);
    first.deliverInstallDecision();
    ASSERT_EQ(shown.size(), 1u);
    // With writes failing, the ticked answer cannot store the flag, so a later delegate must still
    // build an offer.
    preferences.setFailWrites(true);
    shown[0].done(InstallOfferResponse::continueAnyway, true);
    preferences.setFailWrites(false);
  }
  AppDelegate second = makeDelegate(downloads);
  EXPECT_TRUE(second.installOffer().has_value());
}

// A path counts as translocated because of its AppTranslocation folder; an ordinary Downloads path
// does not.
TEST(AppDelegateTranslocation, OnlyTheTranslocationFolderCounts) {
  EXPECT_TRUE(AppDelegate::isTranslocated("/private/var/folders/AppTranslocation/1/d/Orlith.app"));
  EXPECT_FALSE(AppDelegate::isTranslocated("/home/ada/Downloads/Orlith.app"));
}

// The plan lists the indices to present in input order, open main and settings windows that are
// not minimized, plus a flag; the flag is true in each case with no open main window, minimized or
// not, so a lone open settings window gives {0} and true.
TEST(AppDelegateReopen, PresentsOpenMainAndSettingsWindowsOldestFirst) {
  using Kind = ReopenWindow::Kind;
  struct Case {
    const char* name;
    std::vector<ReopenWindow> windows;
    ReopenPlan plan;
  } cases[] = {
      {"no window", {}, {{}, true}},
      {"two main windows", {{Kind::main}, {Kind::main}}, {{0, 1}, false}},
      {"minimized stays", {{Kind::main, true, true}, {Kind::main}}, {{1}, false}},
      {"all minimized", {{Kind::main, true, true}, {Kind::main, true, true}}, {{}, false}},
      {"closed settings and a hidden panel stay hidden",
       {{Kind::settings, false}, {Kind::other, true}, {Kind::main}},
       {{2}, false}},
      {"open settings only", {{Kind::settings}}, {{0}, true}},
      {"closed main windows only", {{Kind::main, false}}, {{}, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AppDelegate::planReopen(c.windows), c.plan) << c.name;
}

// The other open windows decide: a remaining open main window, even minimized, keeps the app
// running, while closed main windows, settings and panels do not.
TEST(AppDelegateClose, ClosingTheLastOpenMainWindowEndsTheApp) {
  using Kind = ReopenWindow::Kind;
  struct Case {
    const char* name;
    std::vector<ReopenWindow> others;
    bool ends;
  } cases[] = {
      {"no other window", {}, true},
      {"another main window", {{Kind::main}}, false},
      {"another one minimized", {{Kind::main, true, true}}, false},
      {"other main windows closed", {{Kind::main, false}, {Kind::main, false}}, true},
      {"settings and a panel open", {{Kind::settings}, {Kind::other}}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AppDelegate::closingEndsApplication(c.others), c.ends) << c.name;
}

}  // namespace
}  // namespace orlith
