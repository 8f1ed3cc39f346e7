// Libraries opened on first use: the functions are the library's own, and a
// library that is not there, or lacks a function, is a reason, not a crash.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <string>

#include "base/lazy_lib.h"

namespace {

#define ZLIB_FUNCTIONS(X) X(zlibVersion) X(crc32)
SAT_LAZY_TABLE(ZlibApi, ZLIB_FUNCTIONS)
#define WRONG_FUNCTIONS(X) X(zlibVersion) X(png_access_version_number)
SAT_LAZY_TABLE(WrongApi, WRONG_FUNCTIONS)

TEST(LazyLib, FunctionsComeFromTheLibrary) {
  LazyTable<ZlibApi> z("libz.so.1", "zlib");
  std::string why;
  ASSERT_TRUE(z.load(&why)) << why;
  EXPECT_STREQ((*z).zlibVersion(), zlibVersion());
  const unsigned char text[] = "123456789";
  EXPECT_EQ((*z).crc32(0, text, 9), 0xCBF43926u);  // the published check value of CRC-32
  EXPECT_TRUE(z.load());                          // once loaded, stays loaded
}

TEST(LazyLib, MissingLibraryOrFunctionIsAReason) {
  struct Case {
    bool wrong;
    const char* soname;
    const char* says;
  } cases[] = {
      {false, "libsat-no-such-library.so.9", "zlib is not installed (libsat-no-such-library.so.9"},
      {true, "libz.so.1", "zlib (libz.so.1) has no function png_access_version_number"},
  };
  for (const Case& c : cases) {
    std::string why;
    bool ok;
    if (c.wrong) {
      LazyTable<WrongApi> t(c.soname, "zlib");
      ok = t.load(&why);
    } else {
      LazyTable<ZlibApi> t(c.soname, "zlib");
      ok = t.load(&why);
    }
    EXPECT_FALSE(ok) << c.soname;
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
}

}  // namespace
