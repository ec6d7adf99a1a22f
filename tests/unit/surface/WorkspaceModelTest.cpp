// One tab's model: its first address, reload and retry, and the delivery of desktop commands.
#include "workspace/surface/WorkspaceModel.h"

#include "workspace/surface/WebSurfaceScripts.h"

#include <gtest/gtest.h>

#include "support/FakeWebEngineView.h"
#include "support/ManualMainQueue.h"
#include "support/ManualTime.h"
#include "support/SurfaceEnvironments.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;
using testing::FakeWebEngineView;
using testing::productionEnvironment;
using testing::url;

// One row of the initial-address table: name becomes the generated test's suffix, given is the
// address handed to create (nullopt means none at all), and expected is the text initialURL must
// report for it.
struct InitialCase {
  const char* name;
  std::optional<std::string> given;
  std::string expected;
};

class InitialUrlTest : public ::testing::TestWithParam<InitialCase> {};

TEST_P(InitialUrlTest, KeepsOnlyRecoverableUnambiguousWorkspaceAddresses) {
  testing::ManualTime time;
  std::optional<Url> given;
  if (GetParam().given)
    given = url(GetParam().given->c_str());
  // The model gets the manual clock, so none of its timers fire unless a test advances time
  // itself.
  auto model = WorkspaceModel::create(productionEnvironment(), given, time);
  EXPECT_EQ(model->initialURL().absoluteString(), GetParam().expected);
}

// Every absent or refused address in the table expects this app page, the fallback under
// productionEnvironment.
const std::string kAppPage = "https://orlith.example/app";

INSTANTIATE_TEST_SUITE_P(
    Addresses, InitialUrlTest,
    ::testing::Values(
        InitialCase{"none", std::nullopt, kAppPage},
        InitialCase{"appPage", "https://orlith.example/app/board/1",
                    "https://orlith.example/app/board/1"},
        InitialCase{"queryAndFragmentDropped", "https://orlith.example/app/x?q=1#f",
                    "https://orlith.example/app/x"},
        InitialCase{"outsideApp", "https://orlith.example/share/x", kAppPage},
        InitialCase{"otherHost", "https://evil.example/app", kAppPage},
        InitialCase{"explicitDefaultPort", "https://orlith.example:443/app/x", kAppPage},
        InitialCase{"credentials", "https://ada@orlith.example/app", kAppPage},
        InitialCase{"dotSegment", "https://orlith.example/app/../admin", kAppPage},
        InitialCase{"encodedDotSegment", "https://orlith.example/app/%2e%2e/admin", kAppPage},
        InitialCase{"encodedSlash", "https://orlith.example/app/a%2Fb", kAppPage},
        InitialCase{"encodedBackslash", "https://orlith.example/app/%5Cx", kAppPage},
        InitialCase{"encodedControl", "https://orlith.example/app/%07", kAppPage}),
    [](const auto& info) { return std::string(info.param.name); });

// Each test starts with a model that has no initial address and is attached to a fake view.
// changes_ counts every emission of changed(), so tests can check that a repeated setter stays
// silent.
class WorkspaceModelTest : public ::testing::Test {
 protected:
  WorkspaceModelTest() {
    model_ = WorkspaceModel::create(productionEnvironment(), std::nullopt, time_);
    model_->setWebView(view_);
    model_->changed().connect([this] { ++changes_; });
  }
  // A delivery still waiting ends through the main queue once its model is gone.
  ~WorkspaceModelTest() override {
    model_.reset();
    // The model is released first and the queue drained afterwards, so any continuation it left
    // behind runs while queue_ and its installation still exist.
    queue_.runUntilIdle();
  }

  // run drains all work posted to the manual main queue, including work that posts more work.
  void run() { queue_.runUntilIdle(); }
  // Moving the clock only makes timers due. The drain that follows lets their continuations run
  // before advance returns.
  void advance(std::chrono::milliseconds span) {
    time_.advance(span);
    run();
  }
  // Queues a command whose only field is its type and returns whether the pending queue accepted
  // it.
  bool enqueue(const char* type) { return model_->pendingCommands().enqueue(Json{{"type", type}}); }

  testing::ManualMainQueue queue_;
  // Installs queue_ as the main queue while the fixture lives. It is declared after queue_ and
  // before the model, so it is created after the queue and torn down before it.
  MainQueue::Installation installation_{queue_};
  testing::ManualTime time_;
  std::shared_ptr<FakeWebEngineView> view_ = std::make_shared<FakeWebEngineView>();
  std::shared_ptr<WorkspaceModel> model_;
  int changes_ = 0;
};

// Each model gets a 36-character id, and a second model made with the same environment and clock
// gets a different one.
TEST_F(WorkspaceModelTest, StartsWithItsDocumentedState) {
  EXPECT_EQ(model_->pageTitle(), "Orlith Workspace");
  EXPECT_TRUE(model_->isSelectedTab());
  EXPECT_TRUE(model_->isActiveForRendering());
  EXPECT_FALSE(model_->hasLoadedOnce());
  EXPECT_EQ(model_->id().size(), 36u);
  EXPECT_NE(model_->id(), WorkspaceModel::create(productionEnvironment(), {}, time_)->id());
}

// Only real changes signal. The second setLoading(true) changes nothing, so loading plus the
// readiness error give 2. Of the two markLoadedOnce calls only the first counts, which gives 3.
TEST_F(WorkspaceModelTest, PublishedChangesSignalOnceAndLoadedOnceIsNeverCleared) {
  model_->setLoading(true);
  model_->setLoading(true);
  model_->setReadinessError("x");
  EXPECT_EQ(changes_, 2);
  model_->markLoadedOnce();
  model_->markLoadedOnce();
  EXPECT_TRUE(model_->hasLoadedOnce());
  EXPECT_EQ(changes_, 3);
}

// Rendering activity starts true, so the first setActiveForRendering(true) is silent. The calls
// then go false (callback), false (silent), true (callback), giving {false, true}. Selection
// likewise starts true, so only the first setSelectedTab(false) calls back. Inside each callback
// the getter already reports the new value.
TEST_F(WorkspaceModelTest, ActivityAndSelectionCallbacksRunOncePerChangeAfterTheFlag) {
  std::vector<bool> activity;
  model_->onRenderingActivityChanged = [&](bool active) {
    EXPECT_EQ(model_->isActiveForRendering(), active);
    activity.push_back(active);
  };
  int selections = 0;
  model_->onSelectionChanged = [&] { ++selections; };
  model_->setActiveForRendering(true);
  model_->setActiveForRendering(false);
  model_->setActiveForRendering(false);
  model_->setActiveForRendering(true);
  model_->setSelectedTab(false);
  model_->setSelectedTab(false);
  EXPECT_EQ(activity, (std::vector<bool>{false, true}));
  EXPECT_EQ(selections, 1);
}

// currentUri is the address the fake view reports. reloads says whether reload should ask the view
// to reload or load the initial address instead.
struct ReloadCase {
  const char* name;
  std::optional<std::string> currentUri;
  bool reloads;
};

class ReloadTest : public WorkspaceModelTest, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(ReloadTest, ReloadsAWebPageElseLoadsTheInitialAddress) {
  // Failure and readiness error are set first, so each case also checks that reload clears both on
  // either path.
  model_->setDidFailToLoad(true);
  model_->setReadinessError("The page did not finish preparing its display. Try again.");
  view_->uri = GetParam().currentUri;
  model_->reload(ReloadCache::bypass);
  EXPECT_FALSE(model_->didFailToLoad());
  EXPECT_FALSE(model_->readinessError());
  // In this table only the https page reloads, with the cache mode passed through. No address,
  // about:blank, a data URL or an address with a space all load kAppPage.
  if (GetParam().reloads) {
    EXPECT_EQ(view_->reloads, std::vector<ReloadCache>{ReloadCache::bypass});
    EXPECT_TRUE(view_->loads.empty());
  } else {
    EXPECT_TRUE(view_->reloads.empty());
    EXPECT_EQ(view_->loads, std::vector<std::string>{kAppPage});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Uris, ReloadTest,
    ::testing::Values(ReloadCase{"webPage", "https://orlith.example/app/x", true},
                      ReloadCase{"noAddress", std::nullopt, false},
                      ReloadCase{"aboutBlank", "about:blank", false},
                      ReloadCase{"dataUrl", "data:text/html,x", false},
                      ReloadCase{"unparsable", "https://orlith.example/a b", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A model restored to board/9 still retries to kAppPage, not to its own initial address. The
// second half shows that without a view, retry and reload only clear the failure: the load count
// stays at the one from the restored model.
TEST_F(WorkspaceModelTest, RetryLoadsTheAppPageAndWithoutViewOnlyClearsTheFailure) {
  auto restored = WorkspaceModel::create(productionEnvironment(),
                                         url("https://orlith.example/app/board/9"), time_);
  restored->setWebView(view_);
  restored->retry();
  EXPECT_EQ(view_->loads, std::vector<std::string>{kAppPage});

  model_->setWebView({});
  model_->setDidFailToLoad(true);
  model_->retry();
  model_->reload(ReloadCache::use);
  EXPECT_FALSE(model_->didFailToLoad());
  EXPECT_EQ(view_->loads.size(), 1u);
}

TEST_F(WorkspaceModelTest, DeliversEachAcceptedCommandAtOnceInOrder) {
  // With every answer true the page accepts each command. Both are delivered within one drain,
  // with no time advanced between them, in queue order.
  view_->defaultAnswer = Json(true);
  ASSERT_TRUE(enqueue("new-note"));
  ASSERT_TRUE(enqueue("toggle-sidebar"));
  // The first command's JSON is copied now, because delivery empties the queue. The expected
  // script is built from the page origin and this exact text.
  const std::string firstJson = model_->pendingCommands().commands()[0].json;
  model_->startCommandDeliveryIfNeeded();
  EXPECT_TRUE(model_->isDeliveringCommands());
  run();
  ASSERT_EQ(view_->evaluations.size(), 2u);
  EXPECT_EQ(view_->evaluations[0].world, ScriptWorld::page);
  EXPECT_EQ(view_->evaluations[0].source,
            WebSurfaceScripts::desktopCommandScript("https://orlith.example", firstJson));
  EXPECT_TRUE(model_->pendingCommands().empty());
  EXPECT_FALSE(model_->isDeliveringCommands()) << "an empty queue ends the task";
}

// setUp runs after delivery has started but before the queue drains, and puts one obstacle in
// place. evaluationsAtOnce is 0 when model state stops the round before the page is asked, and 1
// when the page is asked but gives an answer other than true.
struct RoundCase {
  const char* name;
  std::function<void(WorkspaceModel&, FakeWebEngineView&)> setUp;
  std::size_t evaluationsAtOnce;
};

class DeliveryRoundTest : public WorkspaceModelTest,
                          public ::testing::WithParamInterface<RoundCase> {};

// A blocked or refused round keeps the command and schedules the next round 500 ms later. At 499
// ms the command is still there, and the 1 ms that follows delivers it and ends the task.
TEST_P(DeliveryRoundTest, KeepsTheCommandAndTriesAgainAfterHalfASecond) {
  ASSERT_TRUE(enqueue("search"));
  model_->startCommandDeliveryIfNeeded();
  GetParam().setUp(*model_, *view_);
  run();
  EXPECT_EQ(view_->evaluations.size(), GetParam().evaluationsAtOnce);
  EXPECT_EQ(model_->pendingCommands().size(), 1u);

  // The obstacle goes away; the next round delivers.
  model_->setLoading(false);
  model_->setSelectedTab(true);
  model_->setWebView(view_);
  // With the scripted answers gone the fake falls back to defaultAnswer, here true.
  view_->answers.clear();
  view_->defaultAnswer = Json(true);
  advance(499ms);
  EXPECT_EQ(model_->pendingCommands().size(), 1u);
  advance(1ms);
  EXPECT_TRUE(model_->pendingCommands().empty());
  EXPECT_FALSE(model_->isDeliveringCommands());
}

// Only a JSON boolean true counts as delivery. A false, the number 1, the string "true" and a
// missing answer all keep the command, as do loading, an unselected tab and a missing view.
INSTANTIATE_TEST_SUITE_P(
    Rounds, DeliveryRoundTest,
    ::testing::Values(
        RoundCase{"loading", [](WorkspaceModel& m, FakeWebEngineView&) { m.setLoading(true); }, 0},
        RoundCase{"notSelected",
                  [](WorkspaceModel& m, FakeWebEngineView&) { m.setSelectedTab(false); }, 0},
        RoundCase{"noView", [](WorkspaceModel& m, FakeWebEngineView&) { m.setWebView({}); }, 0},
        RoundCase{"pageNotReady",
                  [](WorkspaceModel&, FakeWebEngineView& v) { v.answers = {Json(false)}; }, 1},
        RoundCase{"numberOne", [](WorkspaceModel&, FakeWebEngineView& v) { v.answers = {Json(1)}; },
                  1},
        RoundCase{"stringTrue",
                  [](WorkspaceModel&, FakeWebEngineView& v) { v.answers = {Json("true")}; }, 1},
        RoundCase{"undefinedOrError",
                  [](WorkspaceModel&, FakeWebEngineView& v) { v.answers = {std::nullopt}; }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Delivery needs both a selected tab and a non-empty queue. Each half of this test removes one of
// them.
TEST_F(WorkspaceModelTest, UnselectedTabDoesNotStartDelivery) {
  ASSERT_TRUE(enqueue("search"));
  model_->setSelectedTab(false);
  model_->startCommandDeliveryIfNeeded();
  EXPECT_FALSE(model_->isDeliveringCommands());
  model_->setSelectedTab(true);
  model_->pendingCommands().clear();
  model_->startCommandDeliveryIfNeeded();
  EXPECT_FALSE(model_->isDeliveringCommands()) << "nothing pending";
}

// With the page always answering false, the first round and 119 timed rounds make 120 evaluations,
// after which the task stops but keeps the command. The loop bound of 200 only ends the test if
// the task never stops. After giving up no timer is left, so 10 s more adds nothing, while a fresh
// start runs one immediate round.
TEST_F(WorkspaceModelTest, GivesUpAfterOneHundredTwentyRoundsKeepingTheCommand) {
  view_->defaultAnswer = Json(false);
  ASSERT_TRUE(enqueue("search"));
  model_->startCommandDeliveryIfNeeded();
  run();
  for (int i = 0; i < 200 && model_->isDeliveringCommands(); ++i)
    advance(500ms);
  EXPECT_EQ(view_->evaluations.size(), 120u);
  EXPECT_FALSE(model_->isDeliveringCommands());
  EXPECT_EQ(model_->pendingCommands().size(), 1u);
  advance(10s);
  EXPECT_EQ(view_->evaluations.size(), 120u);

  model_->startCommandDeliveryIfNeeded();
  run();
  EXPECT_EQ(view_->evaluations.size(), 121u) << "a later start tries again";
}

// Cancelling during the 500 ms wait ends the task, empties the queue, leaves commandGeneration at
// 1 after this single cancel, and removes the pending timer, so no later round evaluates.
TEST_F(WorkspaceModelTest, CancelDuringAWaitStopsTheTaskAndEmptiesTheQueue) {
  view_->defaultAnswer = Json(false);
  ASSERT_TRUE(enqueue("search"));
  model_->startCommandDeliveryIfNeeded();
  run();
  ASSERT_EQ(view_->evaluations.size(), 1u);
  model_->cancelCommandDelivery();
  EXPECT_FALSE(model_->isDeliveringCommands());
  EXPECT_TRUE(model_->pendingCommands().empty());
  EXPECT_EQ(model_->commandGeneration(), 1u);
  advance(5s);
  EXPECT_EQ(view_->evaluations.size(), 1u);
  EXPECT_EQ(time_.activeTimerCount(), 0u);
}

// The page's true answer belongs to the cancelled generation. It must neither remove new-board nor
// clear the new generation's task. The default false answer keeps new-board pending through its
// own round.
TEST_F(WorkspaceModelTest, AnswerFromAnEarlierGenerationRemovesNothing) {
  ASSERT_TRUE(enqueue("new-note"));
  view_->answers = {Json(true)};
  view_->defaultAnswer = Json(false);
  // While the page evaluates the first command, the session ends and a new command is queued
  // and its delivery started.
  view_->duringEvaluation = [this] {
    view_->duringEvaluation = nullptr;
    model_->cancelCommandDelivery();
    ASSERT_TRUE(enqueue("new-board"));
    model_->startCommandDeliveryIfNeeded();
  };
  model_->startCommandDeliveryIfNeeded();
  run();
  ASSERT_EQ(model_->pendingCommands().size(), 1u);
  EXPECT_EQ(model_->pendingCommands().commands()[0].type, "new-board");
  EXPECT_TRUE(model_->isDeliveringCommands()) << "the new generation's task is not cleared";
}

// The model is released from inside the page evaluation. The expired weak pointer shows nothing
// else kept it alive, and the delivery stops without another evaluation even a second later.
TEST_F(WorkspaceModelTest, ModelGoneDuringEvaluationEndsTheTaskQuietly) {
  ASSERT_TRUE(enqueue("new-note"));
  view_->defaultAnswer = Json(true);
  view_->duringEvaluation = [this] { model_.reset(); };
  auto weak = std::weak_ptr<WorkspaceModel>(model_);
  model_->startCommandDeliveryIfNeeded();
  run();
  EXPECT_TRUE(weak.expired());
  advance(1s);
  EXPECT_EQ(view_->evaluations.size(), 1u);
}

// Releasing the model during the retry wait cancels the timer, so no second evaluation ever
// happens.
TEST_F(WorkspaceModelTest, ModelDestroyedWhileWaitingCancelsItsTimer) {
  view_->defaultAnswer = Json(false);
  ASSERT_TRUE(enqueue("search"));
  model_->startCommandDeliveryIfNeeded();
  run();
  model_.reset();
  run();
  advance(1s);
  EXPECT_EQ(view_->evaluations.size(), 1u);
  EXPECT_EQ(time_.activeTimerCount(), 0u);
}

}  // namespace
}  // namespace orlith
