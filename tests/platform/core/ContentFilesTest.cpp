// How content files are read: every kind through the one resolver, only regular files of a
// bounded size, and no content that makes more objects than a scene may hold.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/EngineFixture.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

class ContentFilesTest : public test::ContentDirTest {
 protected:
  // A template of `count` objects: a root and its children.
  void WriteWide(const std::string& name, int count) {
    // The root counts towards `count`, so the loop starts at 1 and writes one child fewer: 1000
    // gives 999 children, and 1 gives an empty list. The comma goes in front of each entry but the
    // first, as JSON allows none at the end.
    std::string children;
    for (int i = 1; i < count; ++i) children += std::string(i > 1 ? "," : "") + "{}";
    files.Write("templates/" + name + ".json", R"({"children": [)" + children + "]}");
  }
};

TEST_F(ContentFilesTest, EveryKindOfContentFileIsReadThroughTheResolver) {
  // A readable controller whose one state names the clip `esc`. The clip case needs it to get as
  // far as anims/esc.clip.json; without it the error would be about the controller.
  files.Write("anims/uses.controller.json",
              R"({"default": "A", "states": [{"name": "A", "clip": "esc"}]})");
  struct Case {
    const char* file;  // a link out of the content dir in place of this file
    // Run later by ErrorOf, once the link is in place. Sounds, sprites, controllers and clips are
    // reached by compiling a template that names them.
    std::function<void()> load;
  } cases[] = {
      {"templates/esc.json", [&] { engine.GetContent().GetTemplate("esc"); }},
      {"scenes/esc.json", [&] { engine.GetContent().GetScene("esc"); }},
      {"audio/esc.json",
       [&] {
         test::CompileTemplateText(engine,
                                   R"({"components": [{"type": "AudioSource", "Clip": "esc"}]})");
       }},
      {"sprites/esc.json",
       [&] {
         test::CompileTemplateText(engine,
                                   R"({"components": [{"type": "Image", "Sprite": "esc"}]})");
       }},
      {"anims/esc.controller.json",
       [&] {
         test::CompileTemplateText(
             engine, R"({"components": [{"type": "Animator", "Controller": "esc"}]})");
       }},
      {"anims/esc.clip.json",
       [&] {
         test::CompileTemplateText(
             engine, R"({"components": [{"type": "Animator", "Controller": "uses"}]})");
       }},
      {"physics.json", [&] { Use(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path link = files.Root() / c.file;
    fs::create_directories(link.parent_path());
    // The link's own path lies inside the content directory, so only following it shows that the
    // file is elsewhere.
    fs::create_symlink("/etc/passwd", link);
    std::string msg = ErrorOf(c.load);
    EXPECT_NE(msg.find(c.file), std::string::npos) << msg;
    EXPECT_NE(msg.find("leaves the content directory"), std::string::npos) << msg;
    // Removes the link, not its target, so that one bad link exists at a time.
    fs::remove(link);
  }
}

// Opens a FIFO's writing end as soon as someone reads it and closes it again, so a reader
// that waits on it gets an empty file instead of hanging the test.
class FifoReleaser {
 public:
  // The path is captured by copy because the thread outlives the constructor's parameter.
  explicit FifoReleaser(fs::path fifo)
      : thread_([this, fifo] {
          while (!done_) {
            // With O_NONBLOCK, opening a FIFO for writing fails at once while it has no reader. A
            // blocking open would wait there and never look at `done_` again.
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
              ::close(fd);
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  // The flag must be set before the join: when the FIFO is refused without being opened, no reader
  // ever comes and the thread would loop forever.
  ~FifoReleaser() {
    done_ = true;
    thread_.join();
  }

 private:
  // Must stay declared before `thread_`. Members are initialised in declaration order, and the
  // thread reads this flag as soon as it starts.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST_F(ContentFilesTest, OnlyRegularFilesOfBoundedSizeAreRead) {
  // A failed ASSERT_EQ leaves only this lambda, so the test is marked as failed but the case still
  // runs on.
  auto fifo = [&](const char* rel) { ASSERT_EQ(::mkfifo((files.Root() / rel).c_str(), 0600), 0); };
  struct Case {
    const char* what;
    std::function<void()> make;
    std::function<void()> load;
    std::vector<std::string> mustMention;
  } cases[] = {
      {"a FIFO as a template",
       [&] { fifo("templates/f.json"); },
       [&] { engine.GetContent().GetTemplate("f"); },
       {"templates/f.json", "not a regular file"}},
      {"a FIFO as a scene that is never played",
       [&] { fifo("scenes/Unplayed.json"); },
       [&] { engine.GetContent().LoadAllScenes(); },
       {"scenes/Unplayed.json", "not a regular file"}},
      {"a FIFO as a sound recipe",
       [&] {
         // The loop below recreates only templates and scenes, so this case makes its own folder.
         fs::create_directories(files.Root() / "audio");
         fifo("audio/f.json");
       },
       [&] {
         test::CompileTemplateText(engine,
                                   R"({"components": [{"type": "AudioSource", "Clip": "f"}]})");
       },
       {"audio/f.json", "not a regular file"}},
      {"a folder as a template",
       [&] { fs::create_directories(files.Root() / "templates/d.json"); },
       [&] { engine.GetContent().GetTemplate("d"); },
       {"templates/d.json", "not a regular file"}},
      {"a file above the size limit",
       [&] {
         files.Write("templates/big.json", "{}");
         // Grows the file to 17 MiB, 17,825,792 bytes, against a limit of 16,777,216. The added
         // bytes are zeros, so the message must be about the size and not the JSON.
         fs::resize_file(files.Root() / "templates/big.json", 17u << 20);
       },
       [&] { engine.GetContent().GetTemplate("big"); },
       {"templates/big.json", "16 MiB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left, so that its FIFO or folder cannot cause this case's
    // error.
    for (const auto& e : fs::directory_iterator(files.Root())) fs::remove_all(e.path());
    fs::create_directories(files.Root() / "templates");
    fs::create_directories(files.Root() / "scenes");
    Use();
    c.make();
    std::string msg;
    {
      // Held by pointer because a FifoReleaser cannot move: its thread keeps `this`. The block
      // ends their lives after the load, so all threads are joined before the next case deletes
      // the FIFOs.
      std::vector<std::unique_ptr<FifoReleaser>> releasers;
      for (const auto& e : fs::recursive_directory_iterator(files.Root()))
        if (e.is_fifo()) releasers.push_back(std::make_unique<FifoReleaser>(e.path()));
      msg = ErrorOf(c.load);
    }
    for (const auto& m : c.mustMention) EXPECT_NE(msg.find(m), std::string::npos) << msg;
  }
}

TEST_F(ContentFilesTest, AMissingOrEmptyContentDirIsNamedAsSuch) {
  // `empty` has no entries, `other` has a file but no scenes, and `missing` is never created.
  fs::create_directories(files.Root() / "empty");
  files.Write("other/readme.txt", "not content");
  struct Case {
    const char* dir;
    std::vector<std::string> mustMention;
  } cases[] = {
      {"missing", {"content directory", "missing"}},
      {"empty", {"content directory", "empty", "no scenes"}},
      {"other", {"content directory", "other", "no scenes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    // Called outside ErrorOf, so a missing folder must be accepted here and reported by
    // LoadAllScenes.
    engine.GetContent().SetRoot(files.Root() / c.dir);
    std::string msg = ErrorOf([&] { engine.GetContent().LoadAllScenes(); });
    for (const auto& m : c.mustMention) EXPECT_NE(msg.find(m), std::string::npos) << msg;
    EXPECT_EQ(msg.find("no such scene"), std::string::npos) << msg;
  }
}

TEST_F(ContentFilesTest, OneFileCompilesToNoMoreObjectsThanASceneHolds) {
  WriteWide("wide", 1000);
  auto copies = [&](const std::string& name, int n) {
    std::string list;
    for (int i = 0; i < n; ++i) list += std::string(i ? "," : "") + R"({"template": "wide"})";
    files.Write("templates/" + name + ".json", R"({"children": [)" + list + "]}");
  };
  // A root and 100 copies of 1000 objects: one past 100 000, at the last copy.
  copies("big", 100);
  std::string msg = ErrorOf([&] { engine.GetContent().GetTemplate("big"); });
  // After 99 copies the count is 1 + 99 * 1000 = 99,001. The copy at index 99 takes it to 100,001,
  // so that entry is the one named.
  for (const char* m : {"templates/big.json", "children[99].template", "100000"})
    EXPECT_NE(msg.find(m), std::string::npos) << msg;
  copies("fits", 99);
  EXPECT_EQ(ErrorOf([&] { engine.GetContent().GetTemplate("fits"); }), "");
}

TEST_F(ContentFilesTest, InstantiationStopsAtTheScenesObjectLimit) {
  WriteWide("wide", 1000);
  Template wide = engine.GetContent().GetTemplate("wide");
  int made = 0;
  std::string msg;
  // The bound ends the test if the limit never triggers; 200 copies would be twice what a scene
  // holds.
  while (made < 200) {
    msg = ErrorOf([&] { Instantiate(wide); });
    if (msg != "") break;
    ++made;
  }
  EXPECT_EQ(made, 100);
  // A scene may be filled exactly: 100 * 1000 objects. The refused copy must leave nothing behind
  // in the count.
  EXPECT_EQ(engine.GetScene().ObjectCount(), 100000u);
  for (const char* m : {"templates/wide.json", "100000"})
    EXPECT_NE(msg.find(m), std::string::npos) << msg;
  // Room made by destruction is room again.
  Destroy(FindObject("Object"));
  Steps(1);
  // Another copy needs 1000 free places, so destroying the root must have freed its children too;
  // a single object would not be enough.
  EXPECT_EQ(ErrorOf([&] { Instantiate(wide); }), "");
}

}  // namespace
}  // namespace fm
