/*
 * Feeds page actions to apply_clips_action and checks the page state, the files on disk and the
 * toast. The clip list is filled by hand to match two small files, so row 0 is a.mp4 and row 1 is
 * b.mp4 without a scan. last_scan starts at 5, and a 0 afterwards shows that the action asked for
 * the list to be read again.
 */
#include "app/clips/clips_page.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace ca = clips_action;

// The clips page's actions against a real App and a clips folder of real files.
class ClipsActionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Both folders lie in the temp folder, so deletes and renames cannot reach the user's own
    // clips.
    env.set("TAMBERLUNE_DATA", (dir / "data").string()).set("TAMBERLUNE_CLIPS_DIR", (dir / "clips").string());
    dir.write("clips/a.mp4", "video a");
    dir.write("clips/b.mp4", "video b");
    for (const char* name : {"a.mp4", "b.mp4"}) {
      ClipEntry e;
      e.path = dir / "clips" / name;
      e.file_name = name;
      e.seconds = 30;
      app.clips.page.clip_entries.push_back(e);
    }
    app.clips.page.last_scan = 5;
  }
  ClipsPageState& s() { return app.clips.page; }
  std::string toast() const { return app.toast ? app.toast->text : ""; }
  // Acts without an engine; tests that need one call apply_clips_action directly.
  void apply(const ClipsAction& a) { apply_clips_action(app, std::nullopt, 0, a); }

  // Members are destroyed in reverse order: app goes first, while its environment and folder still
  // exist.
  test::TempDir dir;
  test::EnvGuard env;
  App app;
};

TEST_F(ClipsActionsTest, CardButtonsChangeThePageState) {
  struct Case {
    const char* name;
    std::vector<ClipsAction> actions;
    // An empty optional means that the page's field must be empty too.
    std::optional<std::string> editor, rename, armed;  // file names
    bool rescan;
  };
  const Case cases[] = {
      {"editor opens", {ca::ToggleEditor{1}}, "b.mp4", std::nullopt, std::nullopt, false},
      {"editor closes", {ca::ToggleEditor{1}, ca::ToggleEditor{1}}, std::nullopt, std::nullopt, std::nullopt, false},
      {"rename starts", {ca::StartRename{0}}, std::nullopt, "a.mp4", std::nullopt, false},
      {"rename cancelled", {ca::StartRename{0}, ca::CancelRename{}}, std::nullopt, std::nullopt, std::nullopt, false},
      {"delete arms", {ca::Delete{0}}, std::nullopt, std::nullopt, "a.mp4", false},
      {"ATUALIZAR", {ca::Refresh{false}}, std::nullopt, std::nullopt, std::nullopt, true},
      {"a row that is gone does nothing", {ca::Delete{7}, ca::ToggleEditor{9}}, std::nullopt, std::nullopt,
       std::nullopt, false},
  };
  // Compares file names alone, since the temp folder's path differs between runs.
  auto name = [](const std::optional<std::filesystem::path>& p) {
    return p ? std::optional<std::string>(p->filename().string()) : std::nullopt;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one app. Without this reset the clip armed by "delete arms" would stay armed
    // for the rows after it.
    s().editor_clip.reset(), s().rename_clip.reset(), s().delete_armed.reset();
    s().last_scan = 5;
    for (const ClipsAction& a : c.actions) apply(a);
    EXPECT_EQ(name(s().editor_clip), c.editor);
    EXPECT_EQ(name(s().rename_clip), c.rename);
    EXPECT_EQ(name(s().delete_armed), c.armed);
    EXPECT_EQ(s().last_scan == 0, c.rescan);
    EXPECT_TRUE(std::filesystem::exists(dir / "clips" / "a.mp4")) << "nothing deleted";
  }
}

TEST_F(ClipsActionsTest, DeleteTakesTwoClicks) {
  // The first Delete only arms row 1; the same action again removes the file.
  apply(ca::Delete{1});
  EXPECT_TRUE(std::filesystem::exists(dir / "clips" / "b.mp4"));
  apply(ca::Delete{1});
  EXPECT_FALSE(std::filesystem::exists(dir / "clips" / "b.mp4"));
  EXPECT_TRUE(std::filesystem::exists(dir / "clips" / "a.mp4"));
  EXPECT_EQ(toast(), "Clipe apagado.");
  EXPECT_FALSE(s().delete_armed);
  EXPECT_EQ(s().last_scan, 0) << "the list is read again";
}

// The engine's clips-index.json nested far deeper than any real one: the
// delete takes the video and leaves the index as it is, never walking it.
TEST_F(ClipsActionsTest, DeleteBesideADeeplyNestedIndex) {
  const EngineInstall engine{dir / "engine" / "bin", dir / "engine", std::nullopt, false};
  // Well-formed JSON that names the clip being deleted, with 100000 arrays inside each other: code
  // that walked it by recursion could run out of stack.
  const std::string deep =
      "{\"clips\":[{\"file\":\"b.mp4\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}]}";
  const auto index = dir.write("engine/storage/clips-index.json", deep);
  apply_clips_action(app, engine, 0, ca::Delete{1});
  apply_clips_action(app, engine, 0, ca::Delete{1});
  EXPECT_FALSE(std::filesystem::exists(dir / "clips" / "b.mp4"));
  EXPECT_TRUE(std::filesystem::exists(dir / "clips" / "a.mp4"));
  EXPECT_EQ(toast(), "Clipe apagado.");
  // Compared byte for byte, so even a rewrite with the same meaning would fail the test.
  EXPECT_EQ(test::read_all(index), deep);
}

TEST_F(ClipsActionsTest, RenameRenamesTheVideo) {
  apply(ca::StartRename{0});
  // Typed without an extension; the expected file shows that the action keeps ".mp4".
  s().rename_text = "melhor jogada";
  apply(ca::Rename{0});
  EXPECT_FALSE(std::filesystem::exists(dir / "clips" / "a.mp4"));
  EXPECT_TRUE(std::filesystem::exists(dir / "clips" / "melhor jogada.mp4"));
  EXPECT_EQ(toast(), "Nome trocado.");
  EXPECT_FALSE(s().rename_clip);
  EXPECT_EQ(s().last_scan, 0);
}

TEST_F(ClipsActionsTest, SettingsAreSavedOnceRead) {
  const EngineInstall engine{dir / "engine" / "bin", dir / "engine", std::nullopt, false};
  // Creates the engine's root as well, since bin lies inside it.
  std::filesystem::create_directories(engine.bin);
  ClipSettings w = default_clip_settings();
  // Flipped so that the value differs from the defaults.
  w.mic = !w.mic;
  // Not read yet: kept, not saved.
  apply_clips_action(app, engine, 0, ca::ChangeSettings{w});
  EXPECT_EQ(s().clip_settings, w);
  // No toast, so the user is not told of a save that did not happen.
  EXPECT_EQ(toast(), "");
  // Read: saved with its toast.
  w.mic = !w.mic;
  apply_clips_action(app, engine, 0, ca::ChangeSettings{w});
  EXPECT_EQ(s().clip_settings, w);
  EXPECT_EQ(toast(), "Salvo. Vale na próxima vez que o jogo abrir.");
  // Read back from the engine's folder, since the page state alone would not prove a save.
  EXPECT_EQ(read_clip_settings(engine.root), w);
}

}  // namespace
}  // namespace tl
