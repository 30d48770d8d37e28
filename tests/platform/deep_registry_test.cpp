// The emulated registry holds a key tens of thousands of levels deep and takes it apart, by
// deletion and by reset, in a loop: on a thread with a small stack, as nothing may recurse once
// for each level.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "platform/host/host_os.h"

namespace {

constexpr int kLevels = 50000;

struct Seen {
  bool createdAndFound = false;
  bool goneAfterDelete = false;
  bool madeAgain = false;
  bool goneAfterReset = false;
};

void* DeepKeyWork(void* arg) {
  auto* seen = static_cast<Seen*>(arg);
  std::string path = "Deep";
  for (int i = 0; i < kLevels; ++i) path += "\\k";
  hostos::Reset();
  hostos::CreateKey(path);
  seen->createdAndFound = hostos::KeyExists(path);
  hostos::DeleteKey("Deep\\k");
  seen->goneAfterDelete = !hostos::KeyExists(path) && hostos::KeyExists("Deep");
  hostos::CreateKey(path);
  seen->madeAgain = hostos::KeyExists(path);
  hostos::Reset();
  seen->goneAfterReset = !hostos::KeyExists("Deep");
  return nullptr;
}

TEST(DeepRegistry, IsBuiltDeletedAndResetOnASmallStack) {
  Seen seen;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, DeepKeyWork, &seen), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(seen.createdAndFound);
  EXPECT_TRUE(seen.goneAfterDelete);
  EXPECT_TRUE(seen.madeAgain);
  EXPECT_TRUE(seen.goneAfterReset);
}

}  // namespace
