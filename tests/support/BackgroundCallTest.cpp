#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "support/BackgroundCall.h"

namespace {

// The call runs beside the caller, and its result and effects are there at Wait.
TEST(BackgroundCall, RunsBesideTheCallerAndGivesItsResultAtWait) {
  for (const bool result : {true, false}) {
    std::atomic<bool> release{false};
    std::thread::id ranOn;
    int effect = 0;
    CBackgroundCall call([&] {
      while (!release.load()) std::this_thread::yield();
      ranOn = std::this_thread::get_id();
      effect = 42;
      return result;
    });
    // The constructor returned while the call still waits: it runs elsewhere.
    release = true;
    EXPECT_EQ(call.Wait(), result);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(effect, 42);
  }
}

TEST(BackgroundCall, WaitThrowsWhatTheCallThrew) {
  CBackgroundCall call([]() -> bool { throw std::bad_alloc(); });
  EXPECT_THROW(call.Wait(), std::bad_alloc);
}

// A caller that leaves without Wait (it threw, say) still outlives the call,
// so that nothing the call uses goes while it runs.
TEST(BackgroundCall, DestructorWaitsForTheCall) {
  std::atomic<bool> ended{false};
  {
    CBackgroundCall call([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ended = true;
      return true;
    });
  }
  EXPECT_TRUE(ended.load());
  // A call that throws with nobody waiting is dropped, not terminating.
  {
    CBackgroundCall call([]() -> bool { throw std::bad_alloc(); });
  }
}

}  // namespace
