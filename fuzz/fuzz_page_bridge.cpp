// Messages a page posts to the bridge, as one tab's controller receives them: the first line is
// the sending frame's address, the rest the message. Channel admission, the channels' payloads and
// desktop-command delivery all run on the tab's own fakes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/FakeAppearanceEnvironment.h"
#include "support/FakePreferences.h"
#include "support/FakeWebEngineView.h"
#include "support/ManualMainQueue.h"
#include "support/ManualTime.h"
#include "support/SequentialUuidSource.h"
#include "support/SurfaceEnvironments.h"
#include "workspace/surface/ActiveDownloads.h"
#include "workspace/surface/WorkspaceSurfaceCoordinator.h"

namespace {

using namespace orlith;

// A content controller that accepts and drops every script, so attaching the view has somewhere to
// install scripts without running any.
class NullContent final : public UserContentController {
 public:
  void removeAllScripts() override {}
  void addScript(const UserScript&) override {}
};

struct Tab {
  Tab() {
    model = WorkspaceModel::create(testing::productionEnvironment(), std::nullopt, time);
    // The manual time serves as both clock and scheduler. The diagnostics sender, the external
    // opener and the parameterless callback do nothing, and the last field is left empty.
    SurfaceServices services{time,
                             time,
                             uuids,
                             preferences,
                             appearance,
                             std::make_shared<ActiveDownloads>(),
                             [](std::string_view, const DiagnosticsDetail&) {},
                             [](const std::string&) {},
                             [] {},
                             {}};
    SurfaceSession session;
    session.email = "ada@orlith.example";
    session.revision = 1;
    // The session reports itself current at every check and ending it does nothing, so each
    // message is judged as coming from a live session.
    session.isSessionCurrent = [] { return true; };
    session.onSessionEnded = [] {};
    coordinator = WorkspaceSurfaceCoordinator::create(
        model, WebSurfaceScripts(testing::productionEnvironment(), "1.2.3", testing::kTestHosts),
        std::move(services), std::move(session));
    coordinator->attach(view, content);
    // Draining the queue here lets the work that attaching posts finish before any message
    // arrives.
    queue.runUntilIdle();
  }
  // The coordinator goes before the model, then the queue runs once more so tasks posted during
  // teardown still find the fakes alive. The members themselves are destroyed after this body, in
  // reverse order of declaration.
  ~Tab() {
    coordinator.reset();
    model.reset();
    queue.runUntilIdle();
  }

  testing::ManualMainQueue queue;
  MainQueue::Installation installation{queue};
  testing::ManualTime time;
  SequentialUuidSource uuids;
  FakePreferences preferences;
  testing::FakeAppearanceEnvironment desktop;
  AppearanceSettings appearance{preferences, desktop};
  NullContent content;
  std::shared_ptr<testing::FakeWebEngineView> view = std::make_shared<testing::FakeWebEngineView>();
  std::shared_ptr<WorkspaceModel> model;
  std::shared_ptr<WorkspaceSurfaceCoordinator> coordinator;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string frame(split == std::string_view::npos ? "https://orlith.example/app"
                                                          : input.substr(0, split));
  const std::string_view message =
      split == std::string_view::npos ? input : input.substr(split + 1);
  Tab tab;
  // The same message is tried as a channel message and then as a readiness message, with the queue
  // drained after each so their posted work runs within this input.
  tab.coordinator->channelMessageReceived(frame, message);
  tab.queue.runUntilIdle();
  tab.coordinator->readinessMessageReceived(message);
  tab.queue.runUntilIdle();
  return 0;
}
