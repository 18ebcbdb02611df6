/*
 * Pins down the rules for the state that threads share: its starting values, the fields a frame
 * takes once, the single maintenance job, lists that are replaced whole, and the lock itself. The
 * tests reach the state through lock_work_state, whose result is used like a pointer and keeps the
 * lock until it is destroyed. Locks therefore sit in inner blocks or in one full expression,
 * because a second lock on the same thread while the first is alive ends the process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "records/work_state.h"

namespace tl {
namespace {

TEST(WorkState, InitialValues) {
  WorkStateRef shared = make_work_state();
  auto s = lock_work_state(shared);
  EXPECT_FALSE(s->builder_disk_usage);
  EXPECT_EQ(s->server_status, ServerStatus{});
  EXPECT_FALSE(s->server_status.measured);
  EXPECT_TRUE(std::holds_alternative<BuildProgress::NotChecked>(s->build_progress.state));
  EXPECT_FALSE(s->steam_install || s->ubisoft_install || s->chosen_install);
  EXPECT_FALSE(s->launch || s->classic_launch || s->modal_message || s->notice);
  EXPECT_FALSE(s->engine_info || s->game_server || s->offered_version);
  EXPECT_TRUE(std::holds_alternative<GameFileNotInspected>(s->game_file));
  EXPECT_FALSE(s->update_status);  // none until the update job starts
  EXPECT_EQ(s->builder_running, 0u);
  EXPECT_EQ(s->builder_pid, 0u);
  // The list pointers are set from the start, even with nothing in them. The assertion has to come
  // before the dereference below.
  ASSERT_TRUE(s->loaded_packs && s->changelog_list && s->upcoming_list);
  EXPECT_TRUE(s->loaded_packs->empty());
  EXPECT_EQ(s->startup_phase, 0u);
  EXPECT_FALSE(s->installs_known || s->exit_after_game || s->maintenance_busy || s->packs_updating ||
               s->startup_done);
  EXPECT_FALSE(s->renderer_used);
}

TEST(WorkState, StartUpRecordHoldsTheBuiltInLists) {
  Release r;
  r.version = "1.0.18";
  WorkStateRef shared = make_work_state({r}, {});
  auto s = lock_work_state(shared);
  ASSERT_EQ(s->changelog_list->size(), 1u);
  EXPECT_EQ(s->changelog_list->front().version, "1.0.18");
  EXPECT_TRUE(s->upcoming_list->empty());
  // Starting with given lists also turns packs_updating on, whereas make_work_state() without
  // arguments leaves it off.
  EXPECT_TRUE(s->packs_updating);
}

TEST(WorkState, OneShotMailboxes) {
  WorkStateRef shared = make_work_state();
  {
    // The inner block releases the lock at its closing brace; without it the next lock_work_state
    // call would be a second lock on this thread.
    auto s = lock_work_state(shared);
    s->notice = "Engine atualizada";
    s->notice = "Engine nova pronta! Já dá pra jogar com ENGINE.";  // before the frame: replaces
    s->modal_message = ModalMessage{"Não deu pra corrigir a janela", "texto"};
    s->renderer_used = true;
    s->classic_launch = ClassicLaunchQuestion{GameInstall{"C:/g", std::nullopt, false, false}, std::string(64, 'f')};
  }
  {  // the frame takes each once
    auto s = lock_work_state(shared);
    EXPECT_EQ(take(s->notice), "Engine nova pronta! Já dá pra jogar com ENGINE.");
    EXPECT_EQ(take(s->modal_message), (ModalMessage{"Não deu pra corrigir a janela", "texto"}));
    // Comparing with true checks both that a value was there and what it was; after the take the
    // field is empty, not false.
    EXPECT_EQ(take(s->renderer_used), true);
    ASSERT_TRUE(take(s->classic_launch));
  }
  {  // the next frame finds none
    auto s = lock_work_state(shared);
    EXPECT_EQ(take(s->notice), std::nullopt);
    EXPECT_EQ(take(s->modal_message), std::nullopt);
    EXPECT_EQ(take(s->renderer_used), std::nullopt);
    EXPECT_EQ(take(s->classic_launch), std::nullopt);
  }
}

TEST(WorkState, MaintenanceAdmitsOneJob) {
  WorkStateRef shared = make_work_state();
  // The temporary lock lives until the end of the statement, so each of these lines locks, acts
  // and releases before the next one starts.
  EXPECT_TRUE(try_begin_maintenance(*lock_work_state(shared)));
  EXPECT_FALSE(try_begin_maintenance(*lock_work_state(shared)));  // the options page asks again: refused
  end_maintenance(*lock_work_state(shared));
  EXPECT_TRUE(try_begin_maintenance(*lock_work_state(shared)));
  // Frees the slot again, or none of the threads below could be admitted.
  end_maintenance(*lock_work_state(shared));

  // Many askers at once: exactly one is admitted.
  std::atomic<int> admitted{0};
  std::vector<std::thread> askers;
  for (int i = 0; i < 16; ++i)
    askers.emplace_back([&] {
      // Nobody calls end_maintenance here, so the first thread keeps the slot and the other 15 are
      // refused in whatever order they arrive.
      if (try_begin_maintenance(*lock_work_state(shared))) ++admitted;
    });
  for (auto& t : askers) t.join();
  EXPECT_EQ(admitted.load(), 1);
}

TEST(WorkState, SharedListsAreSwappedNotEdited) {
  WorkStateRef shared = make_work_state();
  // Copying the shared pointer keeps the old vector alive after the lock is gone, so a reader can
  // go through it unlocked.
  PackList before = lock_work_state(shared)->loaded_packs;  // a reader's copy
  {
    auto next = std::make_shared<std::vector<Pack>>(2);
    next->at(0).header.note = "novo";
    // The new vector is complete before the lock is taken; just the pointer changes under it.
    lock_work_state(shared)->loaded_packs = std::move(next);
  }
  EXPECT_TRUE(before->empty());  // the reader's list did not change under it
  EXPECT_EQ(lock_work_state(shared)->loaded_packs->size(), 2u);
}

TEST(WorkState, TheLockExcludes) {
  WorkStateRef shared = make_work_state();
  std::vector<std::thread> jobs;
  for (int i = 0; i < 8; ++i)
    jobs.emplace_back([shared] {
      for (int k = 0; k < 2000; ++k) {
        auto s = lock_work_state(shared);
        // A read and a write under one lock. 8 threads times 2000 rounds give 16000, and any
        // overlap could lose an increment and end lower.
        s->builder_pid = s->builder_pid + 1;
      }
    });
  for (auto& t : jobs) t.join();
  EXPECT_EQ(lock_work_state(shared)->builder_pid, 16000u);
}

TEST(WorkStateDeathTest, LockingTwiceOnOneThreadEndsTheProcess) {
  // This style runs the statement in a freshly started copy of the test program, which suits a
  // process where other tests have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WorkStateRef shared = make_work_state();
  // The statement runs in a child process, so the double lock leaves this one untouched. The last
  // argument must match what the child writes to stderr.
  EXPECT_DEATH(
      {
        auto outer = lock_work_state(shared);
        auto inner = lock_work_state(shared);
      },
      "locked twice");
}

}  // namespace
}  // namespace tl
