// The service's answers that need no prepared plan, and the end of its life once the
// connection has closed.
#include "update/installer/InstallerService.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include "support/FakeUserDatabase.h"
#include "support/TemporaryDirectory.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;

// Tests an InstallerService built for the current process and a temporary tree, with no prepared
// plan. The fixture pins its own process, sets a 10 ms exit wait and a random UUID source, and
// completion passes a reply guard whose callback fulfils a shared promise, then waits up to five
// seconds for the answer. Installing with a token this service never issued reports an expired
// update, while cancelling one succeeds, and the service reports finished only after
// connectionClosed.
class InstallerServiceTest : public ::testing::Test {
 protected:
  InstallerServiceTest() {
    InstallerServiceContext context{test::testLocations(tree_.path(), ::geteuid(), std::nullopt),
                                    nullptr,
                                    nullptr,
                                    std::make_shared<RandomUuidSource>(),
                                    {}};
    context.timings.exitWait = 10ms;
    auto self = PinnedProcess::open(::getpid());
    service_ = std::make_unique<InstallerService>(
        tree_.path() / "Orlith.app", std::make_shared<const PinnedProcess>(std::move(*self)),
        UpdateTeam{"ABCDE12345", "key"}, std::move(context));
  }

  template <typename Call>
  UpdateCompletionReply completion(Call call) {
    // The promise is shared into the callback so it outlives this call if the service answers
    // later.
    auto promise = std::make_shared<std::promise<UpdateCompletionReply>>();
    call(UpdateReplyGuard<UpdateCompletionReply>(
        [promise](const UpdateCompletionReply& reply) { promise->set_value(reply); }));
    auto future = promise->get_future();
    EXPECT_EQ(future.wait_for(5s), std::future_status::ready);
    return future.get();
  }

  TemporaryDirectory tree_;
  std::unique_ptr<InstallerService> service_;
};

TEST_F(InstallerServiceTest, TokenTheConnectionDidNotIssueIsUnknown) {
  EXPECT_EQ(completion([&](auto reply) { service_->install("other-connection", reply); }),
            (UpdateCompletionReply{false, "The prepared update expired. Check again."}));
  EXPECT_EQ(completion([&](auto reply) { service_->cancel("other-connection", reply); }),
            UpdateCompletionReply::success());
}

TEST_F(InstallerServiceTest, FinishesOnlyAfterTheConnectionHasClosed) {
  // Before connectionClosed the wait runs out after 100 ms and returns false.
  EXPECT_FALSE(service_->waitUntilFinished(100ms));
  service_->connectionClosed();
  EXPECT_TRUE(service_->waitUntilFinished(5s));
}

}  // namespace
}  // namespace orlith
