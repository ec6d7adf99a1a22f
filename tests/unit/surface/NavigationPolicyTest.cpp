// Navigation, response, new-window and download decisions of a tab.
#include "workspace/surface/NavigationPolicy.h"

#include <gtest/gtest.h>

#include "support/SurfaceEnvironments.h"

namespace orlith {
namespace {

using testing::productionEnvironment;

// Short names for the two navigation types the cases use: a link activation, and any other cause
// such as a redirect or a script.
constexpr auto kLink = NavigationType::linkActivated;
constexpr auto kOther = NavigationType::other;

// These outcomes carry only a decision; the two empty fields mean no URI is handed outside the
// view and no session-ending reason is given.
const NavigationOutcome kAllow{PolicyDecision::allow, std::nullopt, std::nullopt};
const NavigationOutcome kCancel{PolicyDecision::cancel, std::nullopt, std::nullopt};
const NavigationOutcome kDownload{PolicyDecision::download, std::nullopt, std::nullopt};

// Expected outcome for a navigation the tab refuses but hands to the system. The view cancels, and
// the URI in the second field is the one to open outside, e.g. a foreign link clicked in the main
// frame.
NavigationOutcome opens(const char* uri) {
  return {PolicyDecision::cancel, std::string(uri), std::nullopt};
}

// Expected outcome for a navigation that ends the session. The view cancels, nothing is opened,
// and the reason ("auth_redirect" or "http_401" in these cases) is carried in the third field.
NavigationOutcome ends(std::string_view reason) {
  return {PolicyDecision::cancel, std::nullopt, reason};
}

// The target is the main frame and the source frame is also the main frame, on the service host.
// The last flag stays false here and is set only by downloadFrom.
ActionFrameFacts mainFrame() {
  return {FrameKind::main, true, SecurityOrigin{"https", "orlith.example", 0}, false};
}

// The target is a subframe; the source counts as the main frame only when the caller asks, and is
// not the main frame by default.
ActionFrameFacts subFrame(bool sourceIsMain = false) {
  return {FrameKind::sub, sourceIsMain, SecurityOrigin{"https", "orlith.example", 0}, false};
}

// A main-frame download action whose source page is on the given host. The cases pair this host
// with the URL's own host, and an https or blob URL becomes kDownload only when both are the
// service.
ActionFrameFacts downloadFrom(const char* host) {
  return {FrameKind::main, true, SecurityOrigin{"https", host, 0}, true};
}

// One row: a name for the generated test, the action facts and the expected outcome. The facts are
// the URL, the navigation type, a flag set where a person's gesture started it (compare the two
// main-frame mailto cases), and the frame facts.
struct ActionCase {
  const char* name;
  NavigationActionFacts facts;
  NavigationOutcome expected;
};

// Fixture for actions whose frame facts are present, though the target frame inside them may still
// be empty.
class ActionWithFramesTest : public ::testing::TestWithParam<ActionCase> {};

// Each case gets a fresh policy from the production environment with the tab not dismantled, so
// only the facts vary between rows.
TEST_P(ActionWithFramesTest, DecidesFromTargetAndSourceFrames) {
  NavigationPolicy policy(productionEnvironment());
  EXPECT_EQ(policy.decideAction(GetParam().facts, Dismantled::no), GetParam().expected);
}

// Traced examples follow. In the main frame, "/login" reached by a redirect ends the session with
// "auth_redirect", but the same kind of path reached by a clicked link is opened outside.
// "/loginx" is only a lookalike and counts as a foreign page. Subframes keep foreign pages, about
// and data in place, but cancel custom schemes; the main frame cancels about and data. A foreign
// file that fails the download check falls through to ordinary link handling and opens outside. A
// foreign blob is simply cancelled.
INSTANTIATE_TEST_SUITE_P(
    KnownFrames, ActionWithFramesTest,
    ::testing::Values(
        ActionCase{"appPage", {"https://orlith.example/app/x", kLink, true, mainFrame()}, kAllow},
        ActionCase{"noUrl", {"", kOther, false, mainFrame()}, kAllow},
        ActionCase{"redirectToLogin",
                   {"https://orlith.example/login", kOther, false, mainFrame()},
                   ends("auth_redirect")},
        ActionCase{"wwwSignupRedirect",
                   {"https://www.orlith.example/signup/x", kOther, false, mainFrame()},
                   ends("auth_redirect")},
        ActionCase{"linkToSignup",
                   {"https://orlith.example/signup/x", kLink, true, mainFrame()},
                   opens("https://orlith.example/signup/x")},
        ActionCase{"loginLookalikeIsForeignPage",
                   {"https://orlith.example/loginx", kOther, false, mainFrame()},
                   opens("https://orlith.example/loginx")},
        ActionCase{"foreignLinkInMainFrame",
                   {"https://example.com/a", kLink, true, mainFrame()},
                   opens("https://example.com/a")},
        ActionCase{"foreignInSubframe", {"https://example.com/a", kLink, true, subFrame()}, kAllow},
        ActionCase{"noTargetFrame",
                   {"https://example.com/a", kLink, true,
                    ActionFrameFacts{std::nullopt, true, std::nullopt, false}},
                   kAllow},
        ActionCase{"mailtoFromMainFrame",
                   {"mailto:a@b.c", kLink, true, mainFrame()},
                   opens("mailto:a@b.c")},
        ActionCase{
            "mailtoFromMainFrameScript", {"mailto:a@b.c", kLink, false, mainFrame()}, kCancel},
        ActionCase{"mailtoFromSubframeSource",
                   {"mailto:a@b.c", kLink, true,
                    ActionFrameFacts{FrameKind::main, false, std::nullopt, false}},
                   kCancel},
        ActionCase{"aboutInSubframe", {"about:blank", kOther, false, subFrame()}, kAllow},
        ActionCase{"dataInSubframe", {"data:text/html,x", kOther, false, subFrame()}, kAllow},
        ActionCase{"aboutInMainFrame", {"about:blank", kOther, false, mainFrame()}, kCancel},
        ActionCase{"dataInMainFrame", {"data:text/html,x", kOther, false, mainFrame()}, kCancel},
        ActionCase{"customSchemeInSubframe", {"zoommtg://x", kOther, false, subFrame()}, kCancel},
        ActionCase{
            "serviceBlobDownload",
            {"blob:https://orlith.example/5f1c", kLink, true, downloadFrom("orlith.example")},
            kDownload},
        ActionCase{"foreignBlobDownloadFallsThrough",
                   {"blob:https://example.com/5f1c", kLink, true, downloadFrom("orlith.example")},
                   kCancel},
        ActionCase{"downloadFromForeignSource",
                   {"blob:https://orlith.example/5f1c", kLink, true, downloadFrom("example.com")},
                   kCancel},
        ActionCase{"dataDownload",
                   {"data:text/plain,x", kLink, true, downloadFrom("orlith.example")},
                   kDownload},
        ActionCase{"serviceFileDownload",
                   {"https://orlith.example/files/1", kLink, true, downloadFrom("orlith.example")},
                   kDownload},
        ActionCase{"foreignFileDownloadFallsThrough",
                   {"https://example.com/f", kLink, true, downloadFrom("orlith.example")},
                   opens("https://example.com/f")}),
    [](const auto& info) { return std::string(info.param.name); });

// Fixture for actions whose frame facts are missing entirely, so the policy cannot tell a subframe
// click from a main-frame click.
class ActionWithoutFramesTest : public ::testing::TestWithParam<ActionCase> {};

// With frames unknown, web-addressed loads (https, blob, data, about) are allowed so that the
// response step can judge them. Other schemes and an unparsable https URL are cancelled, and no
// row opens anything outside, even mailto with a gesture.
TEST_P(ActionWithoutFramesTest, LoadsWebAddressesForTheResponseToJudgeAndOpensNothing) {
  NavigationPolicy policy(productionEnvironment());
  EXPECT_EQ(policy.decideAction(GetParam().facts, Dismantled::no), GetParam().expected);
}

// A click in a subframe and one in the main frame look alike here: nothing may leave the app.
INSTANTIATE_TEST_SUITE_P(
    UnknownFrames, ActionWithoutFramesTest,
    ::testing::Values(
        ActionCase{
            "clickOnAppPage", {"https://orlith.example/app/y", kLink, true, std::nullopt}, kAllow},
        ActionCase{
            "clickOnSignIn", {"https://orlith.example/login", kLink, true, std::nullopt}, kAllow},
        ActionCase{
            "clickOnForeign", {"https://example.invalid/x", kLink, true, std::nullopt}, kAllow},
        ActionCase{"redirectToLogin",
                   {"https://orlith.example/login", kOther, false, std::nullopt},
                   kAllow},
        ActionCase{
            "unparsableHttp", {"https://orlith.example/a b", kLink, true, std::nullopt}, kCancel},
        ActionCase{
            "serviceBlob", {"blob:https://orlith.example/5f1c", kLink, true, std::nullopt}, kAllow},
        ActionCase{
            "foreignBlob", {"blob:https://example.com/5f1c", kLink, false, std::nullopt}, kAllow},
        ActionCase{"data", {"data:text/plain,x", kOther, false, std::nullopt}, kAllow},
        ActionCase{"about", {"about:blank", kOther, false, std::nullopt}, kAllow},
        ActionCase{"mailtoWithGesture", {"mailto:a@b.c", kLink, true, std::nullopt}, kCancel},
        ActionCase{"telByScript", {"tel:+123", kOther, false, std::nullopt}, kCancel},
        ActionCase{"facetimeWithGesture", {"FaceTime:x@y.z", kLink, true, std::nullopt}, kCancel},
        ActionCase{"javascript", {"javascript:alert(1)", kLink, true, std::nullopt}, kCancel},
        ActionCase{"file", {"file:///etc/passwd", kLink, true, std::nullopt}, kCancel}),
    [](const auto& info) { return std::string(info.param.name); });

// A dismantled tab turns every entry point to refusal. This holds even for an app page clicked
// with a gesture and for an empty URL, both allowed when not dismantled. New windows return the
// empty outcome and downloads are refused.
TEST(NavigationPolicyTest, DismantledCancelsEverythingAndOpensNothing) {
  NavigationPolicy policy(productionEnvironment());
  EXPECT_EQ(policy.decideAction({"https://orlith.example/app", kLink, true, mainFrame()},
                                Dismantled::yes),
            kCancel);
  EXPECT_EQ(policy.decideAction({"mailto:a@b.c", kLink, true, std::nullopt}, Dismantled::yes),
            kCancel);
  EXPECT_EQ(policy.decideAction({"", kOther, false, std::nullopt}, Dismantled::yes), kCancel);
  // The response facts are the URI, three flags, the status code and a final flag. The
  // ResponseCase rows show that the second flag marks the main frame, the third marks content the
  // view can show, and the last marks an authentication challenge.
  EXPECT_EQ(policy.decideResponse({"https://orlith.example/app", true, true, true, 200, false},
                                  ActionFrameFactsKnown::no, Dismantled::yes),
            kCancel);
  EXPECT_EQ(policy.decideNewWindow("https://example.com/", FreshUserInput::yes, Dismantled::yes),
            NewWindowOutcome{});
  EXPECT_FALSE(policy.admitDownload(
      {"https://orlith.example/f", "https://orlith.example/app", true}, Dismantled::yes));
}

// One row: the response facts and the outcome expected in two situations, when the action step
// already had frame facts and when it did not.
struct ResponseCase {
  const char* name;
  NavigationResponseFacts facts;
  NavigationOutcome withFrames;
  NavigationOutcome withoutFrames;
};

class ResponseTest : public ::testing::TestWithParam<ResponseCase> {};

// The same facts are judged twice. When frames were known, the action step has already sent
// foreign main-frame pages and sign-in redirects away, so only the 401 rule and unshowable content
// remain. When they were not known, the response step applies those main-frame checks itself.
TEST_P(ResponseTest, EndsSessionOnBare401AndJudgesMainFrameWhenActionCouldNot) {
  NavigationPolicy policy(productionEnvironment());
  EXPECT_EQ(policy.decideResponse(GetParam().facts, ActionFrameFactsKnown::yes, Dismantled::no),
            GetParam().withFrames);
  EXPECT_EQ(policy.decideResponse(GetParam().facts, ActionFrameFactsKnown::no, Dismantled::no),
            GetParam().withoutFrames);
}

// A 401 ends the session only when it is in the main frame, not under /api, and without a
// challenge. A foreign 401 is treated as a foreign page. Content that cannot be shown becomes a
// download in the main frame and is allowed in a subframe. Main-frame blob and data responses are
// cancelled when frames were unknown; when frames were known, unshowable data still downloads.
INSTANTIATE_TEST_SUITE_P(
    Responses, ResponseTest,
    ::testing::Values(
        ResponseCase{"appPage",
                     {"https://orlith.example/app", true, true, true, 200, false},
                     kAllow,
                     kAllow},
        ResponseCase{"bare401UnderApp",
                     {"https://orlith.example/app/expired", true, true, true, 401, false},
                     ends("http_401"),
                     ends("http_401")},
        ResponseCase{"401WithChallenge",
                     {"https://orlith.example/app/basic", true, true, true, 401, true},
                     kAllow,
                     kAllow},
        ResponseCase{"401UnderApi",
                     {"https://orlith.example/api/x", true, true, true, 401, false},
                     kAllow,
                     kAllow},
        ResponseCase{"401InSubframe",
                     {"https://orlith.example/app/x", true, false, true, 401, false},
                     kAllow,
                     kAllow},
        ResponseCase{"foreign401",
                     {"https://example.com/app", true, true, true, 401, false},
                     kAllow,
                     opens("https://example.com/app")},
        ResponseCase{"loginPage",
                     {"https://orlith.example/login", true, true, true, 200, false},
                     kAllow,
                     ends("auth_redirect")},
        ResponseCase{"foreignMainFrame",
                     {"https://example.com/x", true, true, true, 200, false},
                     kAllow,
                     opens("https://example.com/x")},
        ResponseCase{"foreignSubframe",
                     {"https://example.com/x", true, false, true, 200, false},
                     kAllow,
                     kAllow},
        ResponseCase{"unshowableAppResponse",
                     {"https://orlith.example/api/export", true, true, false, 200, false},
                     kDownload,
                     kDownload},
        ResponseCase{"unshowableSubframe",
                     {"https://orlith.example/api/export", true, false, false, 200, false},
                     kAllow,
                     kAllow},
        ResponseCase{"mainFrameBlob",
                     {"blob:https://orlith.example/5f1c", false, true, true, 200, false},
                     kAllow,
                     kCancel},
        ResponseCase{"mainFrameData",
                     {"data:text/html,x", false, true, false, 200, false},
                     kDownload,
                     kCancel},
        ResponseCase{
            "subframeData", {"data:text/html,x", false, false, true, 200, false}, kAllow, kAllow}),
    [](const auto& info) { return std::string(info.param.name); });

// One row: the URI a page asked to open in a new window, the address expected to load in this
// view, and the one expected to go outside. Both empty means nothing happens.
struct NewWindowCase {
  const char* name;
  const char* uri;
  std::optional<std::string> load;
  std::optional<std::string> open;
};

class NewWindowTest : public ::testing::TestWithParam<NewWindowCase> {};

// Each URI is decided twice. With fresh user input the row's outcome applies; without it, the
// empty NewWindowOutcome comes back for every URI.
TEST_P(NewWindowTest, AppPagesReplaceThisTabOthersGoToTheDesktop) {
  NavigationPolicy policy(productionEnvironment());
  NewWindowOutcome outcome =
      policy.decideNewWindow(GetParam().uri, FreshUserInput::yes, Dismantled::no);
  // loadInThisView is a URL object, so its absolute string is what gets compared with the expected
  // text.
  EXPECT_EQ(outcome.loadInThisView ? std::optional(outcome.loadInThisView->absoluteString())
                                   : std::nullopt,
            GetParam().load);
  EXPECT_EQ(outcome.openExternally, GetParam().open);
  EXPECT_EQ(policy.decideNewWindow(GetParam().uri, FreshUserInput::no, Dismantled::no),
            NewWindowOutcome{})
      << "without a person's input that no other window used, nothing happens";
}

// App pages load in this tab, while foreign web pages and mailto go outside. Blob URIs and the
// empty URI are dropped with nothing loaded or opened.
INSTANTIATE_TEST_SUITE_P(
    NewWindows, NewWindowTest,
    ::testing::Values(
        NewWindowCase{"appPage", "https://orlith.example/app/y", "https://orlith.example/app/y",
                      std::nullopt},
        NewWindowCase{"foreign", "https://example.com/", std::nullopt, "https://example.com/"},
        NewWindowCase{"mailto", "mailto:a@b.c", std::nullopt, "mailto:a@b.c"},
        NewWindowCase{"blob", "blob:https://orlith.example/1", std::nullopt, std::nullopt},
        NewWindowCase{"empty", "", std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// One row: the download facts and whether the download is kept. The facts are the file's URI, the
// view's URI if there is one, and a flag for a download that this tab's own decision produced.
struct DownloadCase {
  const char* name;
  DownloadFacts facts;
  bool admitted;
};

class DownloadAdmissionTest : public ::testing::TestWithParam<DownloadCase> {};

// The policy is fresh and not dismantled, so only the download facts decide.
TEST_P(DownloadAdmissionTest, KeepsResponseDownloadsAndServicePageDownloadsOfServiceData) {
  NavigationPolicy policy(productionEnvironment());
  EXPECT_EQ(policy.admitDownload(GetParam().facts, Dismantled::no), GetParam().admitted);
}

// A service app page, used as the view URI for most rows.
const char* kServicePage = "https://orlith.example/app/x";

// A download flagged as this tab's decision is kept even with no view URI. Otherwise the view must
// be a service page, and the file must be a service https or service blob URL. A data URL is kept
// only with the flag, and ftp is refused even on the service host.
INSTANTIATE_TEST_SUITE_P(
    Downloads, DownloadAdmissionTest,
    ::testing::Values(
        DownloadCase{"byResponseRule", {"https://orlith.example/api/f", std::nullopt, true}, true},
        DownloadCase{"serviceFile", {"https://orlith.example/f", kServicePage, false}, true},
        DownloadCase{"serviceBlob", {"blob:https://orlith.example/1", kServicePage, false}, true},
        DownloadCase{"dataByThisTabsDecision", {"data:text/plain,x", kServicePage, true}, true},
        DownloadCase{"dataFromSomeFrame", {"data:text/plain,x", kServicePage, false}, false},
        DownloadCase{"foreignFile", {"https://example.com/f", kServicePage, false}, false},
        DownloadCase{"foreignBlob", {"blob:https://example.com/1", kServicePage, false}, false},
        DownloadCase{
            "fromForeignPage", {"data:text/plain,x", "https://example.com/", false}, false},
        DownloadCase{"noViewUri", {"https://orlith.example/f", std::nullopt, false}, false},
        DownloadCase{"ftp", {"ftp://orlith.example/f", kServicePage, false}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// about, data, blob and empty URIs all count as a commit outside the web; an https app page does
// not. The backstop error code is pinned to a fixed value.
TEST(NavigationPolicyTest, CommitOutsideTheWebIsReportedAsAFailedLoad) {
  for (const char* uri : {"about:blank", "data:text/html,x", "blob:https://orlith.example/1", ""})
    EXPECT_TRUE(NavigationPolicy::isCommitOutsideWeb(uri)) << uri;
  EXPECT_FALSE(NavigationPolicy::isCommitOutsideWeb("https://orlith.example/app"));
  EXPECT_EQ(NavigationPolicy::kBackstopErrorCode, 101);
}

// Pins the sizes of the external and in-frame scheme lists, so any change to either list is
// noticed here.
TEST(NavigationPolicyTest, SchemeListsAndSignupPaths) {
  EXPECT_EQ(NavigationPolicy::kExternalSchemes.size(), 6u);
  EXPECT_EQ(NavigationPolicy::kInFrameSchemes.size(), 3u);
  // A sign-up path is /login or /signup, either alone or followed by a slash and more.
  for (const char* path : {"/login", "/login/", "/login/x", "/signup", "/signup/x"})
    EXPECT_TRUE(NavigationPolicy::isSignupPath(
        testing::url((std::string("https://orlith.example") + path).c_str())))
        << path;
  // Prefix lookalikes, the same word nested under /app, and the root are not sign-up paths.
  for (const char* path : {"/loginx", "/signups", "/app/login", "/"})
    EXPECT_FALSE(NavigationPolicy::isSignupPath(
        testing::url((std::string("https://orlith.example") + path).c_str())))
        << path;
}

}  // namespace
}  // namespace orlith
