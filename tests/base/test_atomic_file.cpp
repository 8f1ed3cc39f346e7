// Files written through a temporary beside the name: the name holds the old
// content until the commit, a file given up leaves nothing behind, appends
// work on a copy, and names that are not regular files are written in place.
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

TEST(AtomicFile, NameChangesOnlyAtTheCommit) {
  TempDir dir;
  const std::string name = dir.file("pic.gif");
  write_file(name, "old");
  chmod(name.c_str(), 0640);
  {
    AtomicFile f(name.c_str());
    ASSERT_TRUE(f);
    EXPECT_EQ(f.temp_name().rfind(dir.file(".pic.gif."), 0), 0u) << f.temp_name();
    fputs("new picture", f.get());
    fflush(f.get());
    EXPECT_EQ(read_file(name), "old");
    EXPECT_TRUE(f.commit());
  }
  EXPECT_EQ(read_file(name), "new picture");
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"pic.gif"});

  // Given up (an error, or no commit before destruction): the old file
  // stays and no temporary is left.
  {
    AtomicFile f(name.c_str());
    fputs("half a pict", f.get());
  }
  {
    AtomicFile f(name.c_str());
    fputs("half a pict", f.get());
    f.discard();
    EXPECT_FALSE(f.commit());
  }
  EXPECT_EQ(read_file(name), "new picture");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"pic.gif"});

  // A new name appears whole at the commit.
  AtomicFile n(dir.file("fresh.ps").c_str());
  fputs("%!PS", n.get());
  EXPECT_FALSE(file_exists(dir.file("fresh.ps")));
  ASSERT_TRUE(n.commit());
  EXPECT_EQ(read_file(dir.file("fresh.ps")), "%!PS");
}

TEST(AtomicFile, AppendWorksOnACopy) {
  TempDir dir;
  const std::string name = dir.file("plots.ps");
  write_file(name, "page 1\n");
  AtomicFile f(name.c_str(), AtomicFile::Mode::append);
  ASSERT_TRUE(f);
  fputs("page 2\n", f.get());
  EXPECT_EQ(read_file(name), "page 1\n");
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(read_file(name), "page 1\npage 2\n");
  // Appending to a missing file starts it.
  AtomicFile g(dir.file("new.ps").c_str(), AtomicFile::Mode::append);
  fputs("page 1\n", g.get());
  ASSERT_TRUE(g.commit());
  EXPECT_EQ(read_file(dir.file("new.ps")), "page 1\n");
}

TEST(AtomicFile, DevicesInPlaceAndFailures) {
  {
    AtomicFile f("/dev/null");
    ASSERT_TRUE(f);
    EXPECT_EQ(f.temp_name(), "");
    fputs("gone", f.get());
    EXPECT_TRUE(f.commit());
  }
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  if (stat("/dev/full", &st) == 0) {
    AtomicFile f("/dev/full");
    ASSERT_TRUE(f);
    fputs("no room", f.get());
    EXPECT_FALSE(f.commit());
  }
  AtomicFile none("/nonexistent/dir/x.gif");
  EXPECT_FALSE(none);
  EXPECT_FALSE(none.commit());
}

}  // namespace
