// Outputs kept off the files they must never be: by where they resolve and by identity.
#include "platform/core/OutputGuard.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/render/Screenshot.h"
#include "platform/script/SessionRecorder.h"
#include "platform/script/TraceWriter.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string, so
// comparing with non-empty text also fails when the file has gone.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Asks about the entry itself, not what it leads to: symlink_status does not follow a final link,
// so a dangling link counts as present. With the error code passed in, a missing path gives false
// instead of throwing.
bool Present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// A store "db" with its companions beside it, a content folder and a script; the guard keeps
// every output off them.
class OutputGuardTest : public ::testing::Test {
 protected:
  OutputGuardTest() {
    files.Write("data/db", "store");
    files.Write("data/db-wal", "wal");
    files.Write("data/notes.txt", "notes");
    files.Write("content/scenes/A.json", "{\"objects\": []}");
    files.Write("script.json", "[]");
    guard.ForbidFile(At("script.json"), "the script");
    // The store is forbidden by name within its folder, so db-journal is covered although the
    // fixture never creates it, while notes.txt beside it stays allowed.
    guard.ForbidNames(
        At("data"),
        [](std::string_view name) {
          return name == "db" || name == "db-wal" || name == "db-journal";
        },
        "the store");
    guard.ForbidFolder(At("content"), "the content");
  }
  fs::path At(const std::string& relative) const { return files.Root() / relative; }
  // As messages name it: with every link followed.
  std::string Real(const std::string& relative) const {
    // The temporary root may itself lie behind a link, so expected messages are built from the
    // resolved path rather than from At().
    return OutputGuard::Resolve(At(relative)).string();
  }
  // The target is stored exactly as given: a relative one is read from the folder that holds the
  // link, not from the root. Only the link's own place is taken under the root.
  void Link(const std::string& target, const std::string& link) const {
    fs::create_symlink(target, At(link));
  }

  test::TempContent files;
  OutputGuard guard;
};

TEST_F(OutputGuardTest, RefusesWhatAnOutputNamesOrWouldCreateAfterEveryLink) {
  Link(Real("data/db-journal"), "to_journal");        // dangling: would create the journal
  Link("to_journal", "chain");                        // a link to that link, relative
  Link("data", "to_data");                            // a folder on the way
  Link("../content/scenes/New.json", "data/to_new");  // relative to the link's own folder
  Link(At("script.json").string(), "to_script");
  // A hard link has nothing to follow: its path resolves to itself, outside every forbidden place.
  // Only comparing the identity of the files can tell that it is the same one.
  fs::create_hard_link(At("content/scenes/A.json"), At("hard_content.json"));
  fs::create_hard_link(At("data/db"), At("hard_db"));
  fs::create_hard_link(At("script.json"), At("hard_script.json"));
  // The allowed rows border on refused ones. "data/db-journal-not" shows that names are matched
  // whole, not by their beginning, and "content/../out.jsonl" that dot-dot is worked out before
  // asking whether a path is inside the folder. "content/new/deeper.png" is refused although
  // neither it nor its folder exists.
  struct Case {
    std::string out;
    std::string refusal;  // empty: allowed
  } cases[] = {
      {"out.jsonl", ""},
      {"data/notes.txt", ""},
      {"data/db-journal-not", ""},
      {"content/../out.jsonl", ""},
      {"data/db", "is the store " + Real("data/db")},
      {"data/db-journal", "is the store " + Real("data/db-journal")},
      {"to_journal", "is the store " + Real("data/db-journal")},
      {"chain", "is the store " + Real("data/db-journal")},
      {"to_data/db-wal", "is the store " + Real("data/db-wal")},
      {"data/../data/./db", "is the store " + Real("data/db")},
      {"hard_db", "is the same file as the store " + Real("data/db")},
      {"content/scenes/A.json", "is inside the content"},
      {"content/new/deeper.png", "is inside the content"},
      {"data/to_new", "is inside the content"},
      {"hard_content.json",
       "is the same file as " + Real("content/scenes/A.json") + ", inside the content"},
      {"script.json", "is the script"},
      {"to_script", "is the script"},
      {"hard_script.json", "is the same file as the script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    // Check gives the reason for a refusal, or an empty string when the output is allowed. The
    // wording tells the two ways apart: "is" for a match by resolved path, "is the same file as"
    // for a match by identity.
    EXPECT_EQ(guard.Check(At(c.out)), c.refusal);
  }
  // A relative output is taken from the working folder.
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process, so it is put back below. The checks in
  // between are EXPECTs, which do not leave the test early, so a failed one still reaches that
  // step.
  fs::current_path(At("data"));
  EXPECT_EQ(guard.Check("db-journal"), "is the store " + Real("data/db-journal"));
  EXPECT_EQ(guard.Check("fine.txt"), "");
  fs::current_path(before);
}

TEST_F(OutputGuardTest, ResolvesLinksLikeTheSystemAndDanglingOnesToWhatTheyWouldCreate) {
  Link("sub/../elsewhere/x", "rel");
  Link(At("abs_target").string(), "abs");
  Link("loop_b", "loop_a");
  Link("loop_a", "loop_b");
  // The folder is made after the link that passes through it, which works because a link's target
  // is not looked up when the link is created. "elsewhere" is never made, so "rel" stays dangling.
  fs::create_directory(At("sub"));
  // Resolving the root first keeps links above the temporary folder out of the comparisons.
  const fs::path root = OutputGuard::Resolve(files.Root());
  EXPECT_EQ(OutputGuard::Resolve(At("rel")), root / "elsewhere/x");
  EXPECT_EQ(OutputGuard::Resolve(At("abs")), root / "abs_target");
  // Step by step: "sub" is entered, "." stays, ".." returns to the root, the missing "none" is
  // cancelled by the ".." after it, and "y" loses its trailing slash.
  EXPECT_EQ(OutputGuard::Resolve(At("sub/./../none/../y/")), root / "y");
  EXPECT_EQ(OutputGuard::Resolve("/.."), fs::path("/"));
  // A loop resolves to somewhere in it, without hanging (opening it then fails).
  const fs::path loop = OutputGuard::Resolve(At("loop_a"));
  EXPECT_TRUE(loop == root / "loop_a" || loop == root / "loop_b") << loop;
}

TEST_F(OutputGuardTest, OpensAllowedFilesFromTheirStartAndRefusedOnesLeaveAllAsItWas) {
  // Longer than the "new" written over it, so a file that was not cut to nothing on opening would
  // show the rest of the old text.
  files.Write("old.txt", "a longer text than what is written");
  Link("old.txt", "to_old");
  Link("made.txt", "to_made");  // dangling, to an allowed place
  Link(Real("data/db-journal"), "to_journal");
  Link("loop_b", "loop_a");
  Link("loop_a", "loop_b");
  fs::create_hard_link(At("content/scenes/A.json"), At("hard_content.json"));
  // Opens through the guard, writes "new" and closes. The close stands first in the result so that
  // it happens even when the write failed, and its own result counts because buffered text may
  // only reach the file then.
  auto write = [&](const fs::path& out, std::string& error) {
    FILE* f = guard.Open(out, error);
    if (!f) return false;
    const bool ok = std::fputs("new", f) >= 0;
    return std::fclose(f) == 0 && ok;
  };
  struct Written {
    std::string out, file;  // the file that holds what was written
  } written[] = {{"old.txt", "old.txt"},
                 {"to_old", "old.txt"},
                 {"to_made", "made.txt"},
                 {"fresh.txt", "fresh.txt"}};
  for (const Written& w : written) {
    SCOPED_TRACE(w.out);
    std::string error;
    EXPECT_TRUE(write(At(w.out), error)) << error;
    EXPECT_EQ(Read(At(w.file)), "new");
  }
  // Writing through the dangling link created its target and left the link itself in place.
  EXPECT_TRUE(fs::is_symlink(At("to_made")));
  // "refused" comes from the guard's rules, "cannot open" carries the system's own reason. The
  // folder "data" gets the latter because only some names in it are forbidden, not the folder
  // itself, whereas "content" counts as inside itself.
  struct Refused {
    fs::path out;
    std::string error;
  } refused[] = {
      {At("to_journal"), "refused: it is the store " + Real("data/db-journal")},
      {At("hard_content.json"),
       "refused: it is the same file as " + Real("content/scenes/A.json") + ", inside the content"},
      {At("data/db-wal"), "refused: it is the store " + Real("data/db-wal")},
      {At("script.json"), "refused: it is the script"},
      {At("missing/x.txt"), "cannot open: No such file or directory"},
      {At("loop_a"), "cannot open: Too many levels of symbolic links"},
      {At("content"), "refused: it is inside the content"},
      {At("data"), "cannot open: Is a directory"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.out);
    std::string error;
    EXPECT_FALSE(write(r.out, error));
    EXPECT_EQ(error, r.error);
  }
  // A refusal must come before anything is created: neither the journal behind the dangling link
  // nor the missing parent folder may appear.
  EXPECT_FALSE(Present(At("data/db-journal")));
  EXPECT_FALSE(Present(At("missing")));
  // Nor may a refused file be emptied. Had the opening truncated before the identity was compared,
  // the content file would be lost through its hard link even though the call reported a refusal.
  EXPECT_EQ(Read(At("content/scenes/A.json")), "{\"objects\": []}");
  EXPECT_EQ(Read(At("data/db-wal")), "wal");
  EXPECT_EQ(Read(At("script.json")), "[]");
  // A device is written as it is (nothing to truncate); its failure comes with the writes.
  std::string error;
  // On Linux every write to this device fails for lack of space. The single character waits in the
  // stream's buffer, so the failure shows when fclose flushes it.
  FILE* full = guard.Open("/dev/full", error);
  ASSERT_NE(full, nullptr) << error;
  std::fputs("x", full);
  EXPECT_NE(std::fclose(full), 0);
}

// What was allowed when checked may not be by the time it is opened: a link put in its place
// meanwhile is caught at the opening.
TEST_F(OutputGuardTest, ALinkMadeAfterTheCheckIsCaughtWhenOpening) {
  // One late link of each kind: the hard link can only be caught by identity, the symbolic one by
  // where it leads.
  for (const char* out : {"late_hard.json", "late_link.json"}) {
    SCOPED_TRACE(out);
    // Nothing exists under the name yet, so the check allows it. This has to hold, or the refusal
    // below would say nothing about the opening.
    ASSERT_EQ(guard.Check(At(out)), "");
    if (std::string(out) == "late_hard.json")
      fs::create_hard_link(At("content/scenes/A.json"), At(out));
    else
      Link(Real("data/db-journal"), out);
    std::string error;
    EXPECT_EQ(guard.Open(At(out), error), nullptr);
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // message begins with the refusal.
    EXPECT_EQ(error.rfind("refused: it is ", 0), 0u) << error;
  }
  EXPECT_EQ(Read(At("content/scenes/A.json")), "{\"objects\": []}");
  EXPECT_FALSE(Present(At("data/db-journal")));
}

// The trace, the recording and the PNG are all opened through the guard.
TEST_F(OutputGuardTest, EveryOutputWriterOpensThroughTheGuard) {
  fs::create_hard_link(At("content/scenes/A.json"), At("hard_content.json"));
  Link(Real("data/db-journal"), "to_journal");
  // Three bytes for each pixel of a 2 by 2 picture, 12 in all.
  const std::vector<uint8_t> rgb(2 * 2 * 3, 90);
  for (const char* out : {"hard_content.json", "to_journal"}) {
    SCOPED_TRACE(out);
    const std::string file = At(out).string();
    // The writers take the guard when constructed and report a failed opening through Error(), not
    // by throwing. The text is searched for anywhere in the message, which leaves room for words
    // of their own around it.
    TraceWriter trace(file, guard);
    EXPECT_NE(trace.Error().find("refused: it is "), std::string::npos) << trace.Error();
    SessionRecorder recorder(file, guard);
    EXPECT_NE(recorder.Error().find("refused: it is "), std::string::npos) << recorder.Error();
    const std::string png = WritePng(file, 2, 2, rgb, guard);
    EXPECT_NE(png.find("refused: it is "), std::string::npos) << png;
  }
  EXPECT_EQ(Read(At("content/scenes/A.json")), "{\"objects\": []}");
  EXPECT_FALSE(Present(At("data/db-journal")));
  // Allowed files are written whole.
  TraceWriter trace(At("t.jsonl").string(), guard);
  trace.Write(1, 0, "scene", {{"name", "A"}});
  // Closed before the file is read back, so that nothing is still waiting in a buffer.
  EXPECT_TRUE(trace.Close()) << trace.Error();
  EXPECT_EQ(Read(At("t.jsonl")), "{\"frame\":1,\"t\":0.0,\"ev\":\"scene\",\"name\":\"A\"}\n");
  EXPECT_EQ(WritePng(At("x.png"), 2, 2, rgb, guard), "");
  // The first byte of a PNG file is not a letter; the three after it spell the name.
  EXPECT_EQ(Read(At("x.png")).substr(1, 3), "PNG");
}

}  // namespace
}  // namespace fm
