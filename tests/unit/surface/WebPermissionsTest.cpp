// Script dialogs, printing and the microphone: only the service's own main frame, and only where
// the frame guard makes a request's frame known.
#include "workspace/surface/WebPermissions.h"

#include <gtest/gtest.h>

#include "support/FakePreferences.h"
#include "support/SurfaceEnvironments.h"

namespace orlith {
namespace {

using testing::productionEnvironment;

// A null uri means there is no page. The guard and dismantled arguments default to a present guard
// and a live tab, the only state in which these tests grant anything.
PageFacts page(const char* uri, FrameGuard guard = FrameGuard::present, bool dismantled = false) {
  return {uri ? std::optional<std::string>(uri) : std::nullopt, guard, dismantled};
}

// A service app page, used as the page that passes the gate in every test.
const char* kService = "https://orlith.example/app/x";

// The host must be the service or its www form exactly; a host that only starts with the service's
// name is refused. beforeUnload is answered inertly even on the service page. A missing guard, no
// page at all, or a dismantled tab also get the inert answer.
TEST(WebPermissionsTest, DialogsShowOnlyForTheServicesMainFrameAndNeverForLeaving) {
  const struct {
    const char* name;
    ScriptDialogKind kind;
    PageFacts page;
    ScriptDialogDecision expected;
  } cases[] = {
      {"serviceConfirm", ScriptDialogKind::confirm, page(kService), ScriptDialogDecision::show},
      {"servicePrompt", ScriptDialogKind::prompt, page(kService), ScriptDialogDecision::show},
      {"wwwAlert", ScriptDialogKind::alert, page("https://www.orlith.example/share/1"),
       ScriptDialogDecision::show},
      {"leaving", ScriptDialogKind::beforeUnload, page(kService),
       ScriptDialogDecision::answerInertly},
      {"foreignMainFrame", ScriptDialogKind::prompt, page("https://example.com/"),
       ScriptDialogDecision::answerInertly},
      {"lookalikeHost", ScriptDialogKind::prompt, page("https://orlith.example.evil.com/"),
       ScriptDialogDecision::answerInertly},
      {"noGuard", ScriptDialogKind::confirm, page(kService, FrameGuard::absent),
       ScriptDialogDecision::answerInertly},
      {"noPage", ScriptDialogKind::alert, page(nullptr), ScriptDialogDecision::answerInertly},
      {"dismantled", ScriptDialogKind::alert, page(kService, FrameGuard::present, true),
       ScriptDialogDecision::answerInertly},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(WebPermissions::decideScriptDialog(item.kind, item.page, productionEnvironment()),
              item.expected)
        << item.name;
  }
  // Printing follows the same gate: only a service page with the frame guard present may print.
  EXPECT_TRUE(WebPermissions::allowsPrint(page(kService), productionEnvironment()));
  EXPECT_FALSE(WebPermissions::allowsPrint(page("https://example.com/"), productionEnvironment()));
  EXPECT_FALSE(
      WebPermissions::allowsPrint(page(kService, FrameGuard::absent), productionEnvironment()));
}

TEST(WebPermissionsTest, MicrophoneIsAskedOnceThenTheRememberedAnswerHolds) {
  FakePreferences preferences;
  // The request with only its first flag set is the one the tests call the microphone. Every other
  // combination of the three flags, including none, is denied.
  const MediaCaptureRequest microphone{true, false, false};
  auto decide = [&](const MediaCaptureRequest& request, const PageFacts& facts) {
    return WebPermissions::decideMediaCapture(request, facts, productionEnvironment(), preferences);
  };
  // With nothing stored yet, a microphone request from the service is asked about, while foreign
  // pages and pages without the guard are denied outright.
  EXPECT_EQ(decide(microphone, page(kService)), MediaCaptureDecision::ask);
  for (const MediaCaptureRequest& other :
       {MediaCaptureRequest{true, true, false}, MediaCaptureRequest{false, true, false},
        MediaCaptureRequest{true, false, true}, MediaCaptureRequest{false, false, false}})
    EXPECT_EQ(decide(other, page(kService)), MediaCaptureDecision::deny) << "the microphone alone";
  EXPECT_EQ(decide(microphone, page("https://example.com/")), MediaCaptureDecision::deny);
  EXPECT_EQ(decide(microphone, page(kService, FrameGuard::absent)), MediaCaptureDecision::deny);

  // The answer is stored as a boolean preference. A stored yes turns asking into granting, but
  // only for the service page.
  ASSERT_TRUE(WebPermissions::rememberMicrophoneAnswer(preferences, true));
  EXPECT_EQ(preferences.boolean("orlith.microphoneAllowed"), true);
  EXPECT_EQ(decide(microphone, page(kService)), MediaCaptureDecision::grant);
  EXPECT_EQ(decide(microphone, page("https://example.com/")), MediaCaptureDecision::deny)
      << "an answer for the service is no answer for another site";
  // A stored no turns the service's request into a denial rather than a new question.
  ASSERT_TRUE(WebPermissions::rememberMicrophoneAnswer(preferences, false));
  EXPECT_EQ(decide(microphone, page(kService)), MediaCaptureDecision::deny);

  // When the write fails, rememberMicrophoneAnswer reports false. The earlier stored no still
  // holds, so the request stays denied.
  preferences.setFailWrites(true);
  EXPECT_FALSE(WebPermissions::rememberMicrophoneAnswer(preferences, true));
  EXPECT_EQ(decide(microphone, page(kService)), MediaCaptureDecision::deny);
}

}  // namespace
}  // namespace orlith
