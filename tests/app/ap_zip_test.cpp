// Zip packages, including hostile archives made with minizip's writer.
#include "app/ap_zip.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string name;
  std::string data;
  unsigned unixMode = 0100644;  // a regular file made on Unix
  long declared = -1;           // a declared size other than the data's
};

// Writes an archive; entries with `declared` set are stored raw with that
// size declared. `comment` is the archive's comment, after its directory.
bool WriteZip(const std::string& path, const std::vector<Entry>& entries,
              const char* comment = nullptr) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  for (const Entry& e : entries) {
    zip_fileinfo info{};
    info.tmz_date = {30, 45, 13, 14, 5, 2009};  // 14 June 2009 13:45:30
    info.external_fa = static_cast<uLong>(e.unixMode) << 16;
    if ((e.unixMode & S_IFMT) == S_IFDIR) info.external_fa |= 0x10;
    bool raw = e.declared >= 0;
    if (zipOpenNewFileInZip4(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                             raw ? 0 : Z_DEFLATED, raw ? 0 : Z_DEFAULT_COMPRESSION, raw ? 1 : 0,
                             -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0x031E, 0) != ZIP_OK) {
      zipClose(zip, nullptr);
      return false;
    }
    zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
    if (raw) {
      uLong crc =
          crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.declared));
      zipCloseFileInZipRaw(zip, static_cast<uLong>(e.declared), crc);
    } else {
      zipCloseFileInZip(zip);
    }
  }
  return zipClose(zip, comment) == ZIP_OK;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file and folder below `dir`, relative.
std::vector<std::string> Tree(const fs::path& dir) {
  std::vector<std::string> all;
  for (auto& e : fs::recursive_directory_iterator(dir)) all.push_back(fs::relative(e.path(), dir));
  std::sort(all.begin(), all.end());
  return all;
}

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = "/tmp/pw_zipXXXXXX";
    ASSERT_NE(mkdtemp(root_.data()), nullptr);
    fs::create_directories(fs::path(root_) / "tmp" / "work");
    const char* t = std::getenv("TMPDIR");
    saved_ = t ? t : "";
    setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
    cwd_ = fs::current_path();
    fs::current_path(fs::path(root_) / "tmp" / "work");
  }
  void TearDown() override {
    fs::current_path(cwd_);
    if (saved_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", saved_.c_str(), 1);
    fs::remove_all(root_);
  }
  // Extracts the package; the extracted file's name (relative to the
  // temporary folder) and contents, or "" when none.
  std::string Unpack(const std::vector<Entry>& entries, std::string* data, int* error) {
    std::string zip = root_ + "/p.zip";
    EXPECT_TRUE(WriteZip(zip, entries));
    AP_ZipHandle handle = nullptr;
    if (!AP_OpenZip(zip.c_str(), &handle)) {
      *error = AP_ZIP_ERROR_WRITE;
      return std::string();
    }
    char* path = AP_UnzipPackage(handle, error);
    std::string name;
    if (path) {
      name = fs::relative(path, root_ + "/tmp");
      *data = ReadFile(path);
      last_ = path;
      std::free(path);
    }
    return name;
  }
  std::string root_, saved_, last_;
  fs::path cwd_;
};

TEST_F(ZipTest, FirstRegularFileIntoAPrivateFolder) {
  std::string data;
  int error = 1;
  std::string name =
      Unpack({{"docs/", "", 040755}, {"docs/plan.cgm", "BEGMF;END;"}, {"second.cgm", "no"}}, &data,
             &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(data, "BEGMF;END;");
  // pwzipXXXXXX/plan.cgm: no folder of the archive is made.
  EXPECT_EQ(name.substr(0, 5), "pwzip");
  EXPECT_EQ(fs::path(name).filename(), "plan.cgm");
  struct stat st;
  ASSERT_EQ(stat(fs::path(last_).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(last_.c_str(), &st), 0);
  std::tm tm{};
  time_t when = st.st_mtime;
  localtime_r(&when, &tm);
  EXPECT_EQ(tm.tm_year + 1900, 2009);
  EXPECT_EQ(tm.tm_mon, 5);
  EXPECT_EQ(tm.tm_mday, 14);
  EXPECT_EQ(tm.tm_hour, 13);
  EXPECT_EQ(tm.tm_min, 45);
  AP_RemoveUnzippedFile(last_.c_str());
  EXPECT_EQ(Tree(root_ + "/tmp"), std::vector<std::string>{"work"});
  // The same package again goes to a folder of its own.
  std::string again = Unpack({{"a.cgm", "x"}}, &data, &error);
  EXPECT_NE(fs::path(again).parent_path(), fs::path(name).parent_path());
  AP_RemoveUnzippedFile(last_.c_str());
}

TEST_F(ZipTest, HostileArchivesStayInsideThePrivateFolder) {
  const std::string longName(300, 'n');
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    const char* file;  // the extracted file's base name, or "" for none
    long size = -1;    // the extracted file's size when not that of the entry
  } cases[] = {
      {"parent folders", {{"../../escape.cgm", "e"}}, "escape.cgm"},
      {"absolute", {{"/tmp/abs.cgm", "a"}}, "abs.cgm"},
      {"drive", {{"C:\\evil\\drive.cgm", "d"}}, "drive.cgm"},
      {"drive without separator", {{"C:bare.cgm", "d"}}, "bare.cgm"},
      {"backslashes", {{"..\\..\\back.cgm", "b"}}, "back.cgm"},
      {"directory first", {{"dir/", "", 040755}, {"dir/in.cgm", "i"}}, "in.cgm"},
      {"symlink", {{"link.cgm", "/etc/passwd", 0120777}, {"real.cgm", "r"}}, "real.cgm"},
      {"dot names", {{".", "x"}, {"..", "x"}, {"a/..", "x"}, {"ok.cgm", "o"}}, "ok.cgm"},
      {"long name", {{longName + ".cgm", "l"}}, nullptr},
      {"empty archive", {}, ""},
      {"empty name", {{"", "x"}}, ""},
      // Packed tighter than a hundred to one past the first megabyte: a
      // bomb, refused before anything is inflated. Within the first
      // megabyte any ratio goes.
      {"zip bomb", {{"bomb.cgm", std::string(40 << 20, '\0')}}, ""},
      {"tight but small", {{"zeros.cgm", std::string(1 << 20, '\0')}}, "zeros.cgm"},
      // Extraction stops at the declared size.
      {"more data than declared",
       {{"big.cgm", std::string(5000, 'b'), 0100644, 10}},
       "big.cgm",
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string data;
    int error = 0;
    std::string name = Unpack(c.entries, &data, &error);
    if (!c.file) {
      ASSERT_FALSE(name.empty());
      std::string base = fs::path(name).filename();
      EXPECT_LE(base.size(), 200u);
      EXPECT_EQ(base.substr(base.size() - 4), ".cgm");
    } else if (*c.file) {
      EXPECT_EQ(error, 0);
      EXPECT_EQ(fs::path(name).filename(), c.file);
      EXPECT_EQ(fs::path(name).parent_path().parent_path(), "");  // one folder deep
      EXPECT_EQ(static_cast<long>(data.size()),
                c.size >= 0 ? c.size : static_cast<long>(c.entries.back().data.size()));
    } else {
      EXPECT_EQ(name, "");
      EXPECT_NE(error, 0);
    }
    if (!name.empty()) AP_RemoveUnzippedFile(last_.c_str());
    // Nothing anywhere else, nothing left behind.
    EXPECT_EQ(Tree(root_ + "/tmp"), std::vector<std::string>{"work"});
    std::vector<std::string> outside = Tree(root_);
    EXPECT_EQ(outside, (std::vector<std::string>{"p.zip", "tmp", "tmp/work"}));
    fs::remove(root_ + "/p.zip");
  }
}

// The archive is known by the directory record at its end: a comment of
// nearly 64 KiB after it (the directory record then starts 64 KiB before
// the end, as far back as minizip looks), or anything before the archive (a
// self-extracting program), still leaves it a package.
TEST_F(ZipTest, ArchiveIsFoundFromItsEnd) {
  const std::string longest(0xFFFF - 22, 'c');
  const struct {
    const char* what;
    const char* comment;
    size_t before;
  } cases[] = {
      {"plain", nullptr, 0},
      {"longest comment", longest.c_str(), 0},
      {"program before it", "short", 100000},
      {"both", longest.c_str(), 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = root_ + "/p.zip", made = root_ + "/made.zip";
    ASSERT_TRUE(WriteZip(made, {{"in.cgm", "BEGMF;END;"}}, c.comment));
    std::ofstream(zip, std::ios::binary) << std::string(c.before, 'x') << ReadFile(made);
    AP_ZipHandle handle = nullptr;
    ASSERT_EQ(AP_OpenZip(zip.c_str(), &handle), 1);
    int error = 1;
    char* path = AP_UnzipPackage(handle, &error);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ReadFile(path), "BEGMF;END;");
    AP_RemoveUnzippedFile(path);
    std::free(path);
  }
}

// Where the end record's signature may lie: in the last 22 bytes (a record
// with no comment) or anywhere in the last 64 KiB and 25 bytes (the record,
// the longest comment and the signature), nowhere else; a file shorter than
// the record holds none.
TEST_F(ZipTest, ZipIsKnownByTheEndRecordAlone) {
  const std::string sig("PK\5\6", 4);
  const size_t window = 22 + 0xFFFF + 4;
  const struct {
    const char* what;
    std::string bytes;
    int zip;
  } cases[] = {
      {"record ends the file", std::string(100, 'x') + sig + std::string(18, '\0'), 1},
      {"record alone", sig + std::string(18, '\0'), 1},
      {"signature in the last bytes", std::string(100, 'x') + sig, 1},
      {"first byte of the tail", sig + std::string(window - 4, 'x'), 1},
      {"just before the tail", sig + std::string(window - 3, 'x'), 0},
      {"shorter than a record", sig + std::string(17, '\0'), 0},
      {"start of a local entry only", std::string("PK\3\4", 4) + std::string(100, 'x'), 0},
      {"empty", "", 0},
  };
  const std::string path = root_ + "/probe";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(AP_IsZip(path.c_str()), c.zip);
  }
  EXPECT_EQ(AP_IsZip((root_ + "/missing.zip").c_str()), 0);
  EXPECT_EQ(AP_IsZip(root_.c_str()), 0);  // a folder
}

TEST_F(ZipTest, NotAnArchive) {
  std::string path = root_ + "/plain.cgm";
  std::ofstream(path) << "BEGMF;";
  AP_ZipHandle zip = reinterpret_cast<AP_ZipHandle>(1);
  EXPECT_EQ(AP_OpenZip(path.c_str(), &zip), 0);
  EXPECT_EQ(zip, nullptr);
  EXPECT_EQ(AP_OpenZip((root_ + "/missing.zip").c_str(), &zip), 0);
  int error = 0;
  EXPECT_EQ(AP_UnzipPackage(nullptr, &error), nullptr);
  EXPECT_EQ(error, AP_ZIP_ERROR_WRITE);
}

}  // namespace
