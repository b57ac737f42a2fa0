// SPDX-License-Identifier: MIT
// Getinfo from host threads: two at once (the second is a no-op), and from a thread whose
// default GLib context another thread owns. Meant for the tsan preset as well.

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <docseek/string_list.hpp>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/plugin_handle.h"
#include "support/search_fixture.h"

namespace docseek::test {
namespace {

using docseek::StringList;
using Lines = std::vector<std::string>;

Lines Records(std::string_view keyword, const Lines& types, int count) {
  Lines out;
  for (const std::string& type : types) {
    for (int n = 0; n < count; ++n) {
      Lines r = SyntheticRecord(keyword, type, n);
      out.insert(out.end(), r.begin(), r.end());
    }
  }
  return out;
}

// Yields until `flag` is set (read relaxed, so that it orders nothing else) or a minute
// has passed; the flag as it then is.
bool AwaitRelaxed(const std::atomic<bool>& flag) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!flag.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  return flag.load(std::memory_order_relaxed);
}

class Threads : public ::testing::Test {
 protected:
  EngineProcess engine_;
  ProxyTo proxy_{engine_.proxy()};
};

TEST_F(Threads, ASecondThreadsGetinfoDuringASearchDoesNothing) {
  const Lines types = {"pdf", "doc", "xls"};
  StringList first_types(types), first_results;
  StringList second_types{"ppt"}, second_results;
  // The two threads meet through relaxed atomics only, which order nothing else: under
  // ThreadSanitizer the plug-in's own guard is then all that orders the two calls, so a
  // guard that is not thread-safe shows up as a race.
  std::atomic<bool> first_searching{false}, second_returned{false};
  bool held = false, second_was_over = false;  // the first thread's own
  // The first search is held inside its first append until the other thread's call has
  // returned, so the calls overlap for certain.
  first_results.on_append([&](std::string_view) {
    if (!held) {
      held = true;
      first_searching.store(true, std::memory_order_relaxed);
      second_was_over = AwaitRelaxed(second_returned);
    }
    return true;
  });
  bool second_saw_first = false;  // the second thread's own until it is joined
  std::thread second([&] {
    second_saw_first = AwaitRelaxed(first_searching);
    PluginHandle::Get().Getinfo(second_results.list(), second_types.list(), 2, "second", "");
    second_returned.store(true, std::memory_order_relaxed);
  });
  std::thread first([&] {
    PluginHandle::Get().Getinfo(first_results.list(), first_types.list(), 2, "first", "");
  });
  first.join();
  second.join();
  EXPECT_TRUE(second_saw_first);
  EXPECT_TRUE(second_was_over);
  EXPECT_TRUE(second_results.lines().empty());
  EXPECT_EQ(first_results.lines(), Records("first", types, 2));
  EXPECT_EQ(LoggedQueries(engine_),
            (Lines{"first filetype:pdf", "first filetype:doc", "first filetype:xls"}));
}

TEST_F(Threads, AThreadWhoseDefaultContextIsOwnedElsewhereStillSearches) {
  GMainContext* global = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(global));  // this thread owns it, as a host's UI would
  StringList types{"pdf", "doc"}, results;
  std::atomic<bool> searched{false};
  std::thread worker([&] {
    PluginHandle::Get().Getinfo(results.list(), types.list(), 2, "worker", "");
    searched = true;
    g_main_context_wakeup(global);
  });
  // The owner keeps running its loop meanwhile, as a host's UI does; anything the worker's
  // search attached to this context would run here, on another thread than the search. The
  // host's timer wakes the loop at least every 5 ms, should the wakeup come before it waits.
  const guint timer = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!searched) g_main_context_iteration(global, TRUE);
  worker.join();
  g_source_remove(timer);
  g_main_context_release(global);
  EXPECT_EQ(results.lines(), Records("worker", {"pdf", "doc"}, 2));
}

TEST_F(Threads, AWorkerNeverRunsTheHostsTimersOnTheGlobalDefaultContext) {
  // Nobody holds the global default context at the moment the worker searches; the host's
  // timer attached to it must still not be dispatched on the worker.
  std::atomic<int> ran_on_worker{0};
  std::thread::id worker_id;
  struct Timer {
    std::atomic<int>* ran_on_worker;
    std::thread::id* worker_id;
  } timer{&ran_on_worker, &worker_id};
  const guint source = g_timeout_add(
      1,
      [](gpointer data) -> gboolean {
        auto* t = static_cast<Timer*>(data);
        if (std::this_thread::get_id() == *t->worker_id) ++*t->ran_on_worker;
        return G_SOURCE_CONTINUE;
      },
      &timer);
  StringList types{"pdf", "doc", "xls"}, results;
  std::promise<void> started;
  std::thread worker([&] {
    worker_id = std::this_thread::get_id();
    started.set_value();
    PluginHandle::Get().Getinfo(results.list(), types.list(), 2, "worker", "");
  });
  started.get_future().wait();
  worker.join();
  g_source_remove(source);
  EXPECT_EQ(ran_on_worker.load(), 0);
  EXPECT_EQ(results.lines(), Records("worker", {"pdf", "doc", "xls"}, 2));
}

}  // namespace
}  // namespace docseek::test
