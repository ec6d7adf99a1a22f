// The appearance choice, what it resolves to, and how the page's theme is adopted.
#include <gtest/gtest.h>

#include "base/appearance/OrlithAppearancePreference.h"
#include "support/FakeAppearanceEnvironment.h"
#include "support/FakePreferences.h"

namespace orlith {
namespace {

// The same key the settings view writes its choice under.
const std::string kKey = "orlith.appearance";

// Raw values come in the order system, light, dark and match case-sensitively, so "Dark" is
// unknown; an unknown string or a non-string value reads as system.
TEST(AppearanceSettingsTest, RawValuesInOrderAndUnknownReadsAsSystem) {
  std::vector<std::string_view> raw;
  for (auto preference : kAllAppearancePreferences)
    raw.push_back(rawValue(preference));
  EXPECT_EQ(raw, (std::vector<std::string_view>{"system", "light", "dark"}));
  EXPECT_EQ(appearancePreferenceFromRaw("Dark"), std::nullopt);

  FakePreferences preferences;
  testing::FakeAppearanceEnvironment environment;
  AppearanceSettings settings(preferences, environment);
  EXPECT_EQ(settings.preference(), OrlithAppearancePreference::system);
  preferences.setString(kKey, "sepia");
  EXPECT_EQ(settings.preference(), OrlithAppearancePreference::system);
  preferences.setBoolean(kKey, true);
  EXPECT_EQ(settings.preference(), OrlithAppearancePreference::system);
  preferences.setString(kKey, "dark");
  EXPECT_EQ(settings.preference(), OrlithAppearancePreference::dark);
}

// With no stored choice the result follows the desktop; removing the key at the end makes the next
// pass start from system again.
TEST(AppearanceSettingsTest, ResolvesChoiceOrDesktopState) {
  FakePreferences preferences;
  testing::FakeAppearanceEnvironment environment;
  AppearanceSettings settings(preferences, environment);
  for (bool systemDark : {false, true}) {
    environment.systemDark = systemDark;
    EXPECT_EQ(settings.resolvedIsDark(), systemDark);
    preferences.setString(kKey, "light");
    EXPECT_FALSE(settings.resolvedIsDark());
    preferences.setString(kKey, "dark");
    EXPECT_EQ(settings.resolvedPageTheme(), PageTheme::dark);
    preferences.remove(kKey);
  }
}

// One adoption: the stored raw choice, the desktop's darkness, the theme the page reports, then
// the stored value and applied appearances expected afterwards.
struct AdoptCase {
  const char* name;
  std::optional<std::string> stored;
  bool systemDark;
  PageTheme reported;
  std::optional<std::string> storedAfter;
  std::vector<AppAppearance> applied;
};

class AdoptWebThemeTest : public ::testing::TestWithParam<AdoptCase> {};

// Traced for systemShowsOtherTheme: nothing stored reads as system, the light desktop differs from
// the reported dark, so "dark" is stored and dark applied; darkChoiceReportedDark stores and
// applies dark even though dark was already the choice.
TEST_P(AdoptWebThemeTest, SystemChoiceKeepsAMatchingThemeOtherwiseThemeBecomesTheChoice) {
  FakePreferences preferences;
  testing::FakeAppearanceEnvironment environment;
  environment.systemDark = GetParam().systemDark;
  if (GetParam().stored)
    preferences.setString(kKey, *GetParam().stored);
  AppearanceSettings settings(preferences, environment);
  settings.adoptWebTheme(GetParam().reported);
  EXPECT_EQ(preferences.string(kKey), GetParam().storedAfter);
  EXPECT_EQ(environment.applied, GetParam().applied);
}

INSTANTIATE_TEST_SUITE_P(
    Adoptions, AdoptWebThemeTest,
    ::testing::Values(
        AdoptCase{"systemShowsSameTheme", std::nullopt, true, PageTheme::dark, std::nullopt, {}},
        AdoptCase{"systemShowsOtherTheme",
                  std::nullopt,
                  false,
                  PageTheme::dark,
                  "dark",
                  {AppAppearance::dark}},
        AdoptCase{"storedSystemShowsOther",
                  "system",
                  true,
                  PageTheme::light,
                  "light",
                  {AppAppearance::light}},
        AdoptCase{"unknownStoredCountsAsSystem", "sepia", false, PageTheme::light, "sepia", {}},
        AdoptCase{"lightChoiceReportedDark",
                  "light",
                  false,
                  PageTheme::dark,
                  "dark",
                  {AppAppearance::dark}},
        AdoptCase{"darkChoiceReportedDark",
                  "dark",
                  false,
                  PageTheme::dark,
                  "dark",
                  {AppAppearance::dark}}),
    [](const auto& info) { return std::string(info.param.name); });

// With writes failing, the theme is neither stored nor applied and no exception leaves
// adoptWebTheme.
TEST(AppearanceSettingsTest, FailedWriteOfAdoptedThemeChangesNothingAndDoesNotThrow) {
  FakePreferences preferences;
  testing::FakeAppearanceEnvironment environment;
  AppearanceSettings settings(preferences, environment);
  preferences.setFailWrites(true);
  EXPECT_NO_THROW(settings.adoptWebTheme(PageTheme::dark));
  EXPECT_FALSE(preferences.string(kKey).has_value());
  EXPECT_TRUE(environment.applied.empty());
}

// apply() with nothing stored applies system; setPreference stores the raw value and applies it,
// giving system then light.
TEST(AppearanceSettingsTest, ApplyAndSetPreferenceSetTheAppAppearance) {
  FakePreferences preferences;
  testing::FakeAppearanceEnvironment environment;
  AppearanceSettings settings(preferences, environment);
  settings.apply();
  settings.setPreference(OrlithAppearancePreference::light);
  EXPECT_EQ(preferences.string(kKey), "light");
  EXPECT_EQ(environment.applied,
            (std::vector<AppAppearance>{AppAppearance::system, AppAppearance::light}));
}

// Starting from system on a light desktop: light changes nothing, dark is heard as true, the dark
// desktop and the system choice then keep it dark, so only one change is heard.
TEST(AppearanceSettingsTest, ResolvedChangeSignalFiresOnlyWhenLightOrDarkChanges) {
  FakePreferences preferences;
  testing::FakeAppearanceEnvironment environment;
  AppearanceSettings settings(preferences, environment);
  std::vector<bool> heard;
  std::vector<AppAppearance> appliedWhenHeard;
  settings.resolvedAppearanceChanged().connect([&] {
    heard.push_back(settings.resolvedIsDark());
    appliedWhenHeard.push_back(environment.current);
  });

  settings.setPreference(OrlithAppearancePreference::light);  // light stays light
  EXPECT_TRUE(heard.empty());
  settings.setPreference(OrlithAppearancePreference::dark);
  EXPECT_EQ(appliedWhenHeard.back(), AppAppearance::dark) << "heard after it was applied";
  environment.systemDark = true;
  environment.systemAppearanceChanged().emit();                // the choice wins over the desktop
  settings.setPreference(OrlithAppearancePreference::system);  // the desktop is dark too
  EXPECT_EQ(heard, (std::vector<bool>{true}));

  environment.systemDark = false;
  environment.systemAppearanceChanged().emit();
  preferences.setString(kKey, "dark");  // written elsewhere
  preferences.setString("orlith.other", "x");
  preferences.remove(kKey);
  // Traced: the light desktop under system gives false, "dark" gives true, the other key nothing,
  // and removing the key returns to system on a light desktop, false.
  EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false}));
}

}  // namespace
}  // namespace orlith
