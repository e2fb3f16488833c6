// The message sink: delivery to in-process receivers, unreachable handles,
// recorders.
#include "platform/message_sink.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qs::rt::PostedMessage;
using qs::rt::PostMessage;

// Posts messages and checks who gets them: the default sink hands each one to the receiver
// registered for its handle, while a sink set by a test takes its place. The sink and the
// receivers belong to the process, and the receivers capture a test's local variables by
// reference. TearDown therefore has to clear both before another test posts.
class MessageSinkTest : public ::testing::Test {
 protected:
  void TearDown() override {
    qs::rt::SetMessageSink({});
    // Tests register only some of these handles, so unregistering one without a receiver has to be
    // harmless.
    for (uint32_t w : {0u, 1u, 42u, 43u}) qs::rt::UnregisterReceiver(w);
  }
};

TEST_F(MessageSinkTest, DefaultSinkDeliversToTheRegisteredReceiverOnly) {
  std::vector<PostedMessage> got42, got43;
  ASSERT_TRUE(qs::rt::RegisterReceiver(42, [&](const PostedMessage& m) { got42.push_back(m); }));
  ASSERT_TRUE(qs::rt::RegisterReceiver(43, [&](const PostedMessage& m) { got43.push_back(m); }));

  EXPECT_TRUE(PostMessage(42, qs::rt::WM_USER + 611, 3, 77));
  EXPECT_TRUE(PostMessage(99, qs::rt::WM_USER + 1, 0, 0));  // nobody there: dropped
  EXPECT_EQ(got42, (std::vector<PostedMessage>{{42, qs::rt::WM_USER + 611, 3, 77}}));
  EXPECT_TRUE(got43.empty());

  qs::rt::UnregisterReceiver(42);
  // The result is true although the receiver is gone, so it does not tell whether anybody got the
  // message.
  EXPECT_TRUE(PostMessage(42, qs::rt::WM_USER + 612, 3, 77));
  EXPECT_EQ(got42.size(), 1u);
}

TEST_F(MessageSinkTest, HandlesZeroAndOneReachNobody) {
  EXPECT_FALSE(qs::rt::RegisterReceiver(0, [](const PostedMessage&) { FAIL(); }));
  EXPECT_FALSE(qs::rt::RegisterReceiver(1, [](const PostedMessage&) { FAIL(); }));
  EXPECT_TRUE(PostMessage(0, qs::rt::WM_USER + 1, 5640, 0));
  EXPECT_TRUE(PostMessage(1, qs::rt::WM_USER + 614, 0, 1));
}

TEST_F(MessageSinkTest, RecorderSeesEveryPostUntilTheDefaultIsRestored) {
  std::vector<PostedMessage> delivered, recorded;
  qs::rt::RegisterReceiver(42, [&](const PostedMessage& m) { delivered.push_back(m); });
  // The recorder replaces delivery instead of adding to it, which is why delivered stays empty
  // below.
  qs::rt::SetMessageSink([&](const PostedMessage& m) { recorded.push_back(m); });
  PostMessage(1, qs::rt::WM_USER + 614, 0, 1);
  PostMessage(42, qs::rt::WM_USER + 228, 0, 1);
  EXPECT_EQ(recorded, (std::vector<PostedMessage>{{1, qs::rt::WM_USER + 614, 0, 1},
                                                  {42, qs::rt::WM_USER + 228, 0, 1}}));
  EXPECT_TRUE(delivered.empty());

  // An empty function brings the default sink back, and the receiver registered before the
  // recorder is still in place.
  qs::rt::SetMessageSink({});
  PostMessage(42, qs::rt::WM_USER + 228, 0, 1);
  EXPECT_EQ(delivered.size(), 1u);
  EXPECT_EQ(recorded.size(), 2u);
}

TEST_F(MessageSinkTest, ReceiverMayPostAgainWithoutBlocking) {
  std::vector<uint32_t> order;
  qs::rt::RegisterReceiver(42, [&](const PostedMessage& m) {
    order.push_back(m.message);
    // Posts from inside a delivery; a lock held while receivers run would block here.
    if (m.message == 1) PostMessage(43, 2, 0, 0);
  });
  qs::rt::RegisterReceiver(43, [&](const PostedMessage& m) {
    order.push_back(m.message);
    throw 1;  // a receiver's failure does not reach the poster
  });
  EXPECT_TRUE(PostMessage(42, 1, 0, 0));
  // Checked right after the post returns, so both deliveries have to finish within it.
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 2}));
}

}  // namespace
