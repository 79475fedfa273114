// Round trip on real files: every corpus metafile is read, each record the
// reader delivers is handed to the writer, and the file written is read
// again; the records must come back the same. Each file goes to the other
// encoding and back, and to its own encoding.
//
// Records that are not written, and why (reported per folder):
// - TEXT, APPEND TEXT, GDP, ASPECT SOURCE FLAGS and MESSAGE: the writer has
//   no element function for them (the export writes text as restricted
//   text);
// - tile and bitonal-tile data and run-length cell arrays in clear text:
//   the clear-text encoding cannot carry them;
// - the incremental point lists in binary: the binary encoding has no
//   incremental form;
// - NOOP carries nothing and is not written;
// - the real precisions are not compared: they mean the form of every real
//   in binary and the decimals printed in clear text, so each output gets
//   the precisions that carry the source's reals (IEEE double in binary, ten
//   decimals in clear text); the integer precisions are compared by the
//   width they select.
#include <unistd.h>

#include <iostream>
#include <map>

#include "cgmrt/rti/rti.h"
#include "tests/cgmgen/cgmw_fixture.h"
#include "tests/cgmgen/cgmw_relay.h"

namespace {

using cgmwrelay::Relay;

class RoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RTI_Init(nullptr, nullptr), 0); }
  void TearDown() override {
    CGMW_CloseAll();
    RTI_Term();
    RTI_ClearErrorList();
  }

  std::string TempPath(const std::string& tag) {
    return ::testing::TempDir() + "cgmw_rt_" + std::to_string(getpid()) + "_" + tag;
  }

  // Writes input in the target encoding, reads the output back and checks
  // that it delivers exactly the records written.
  void Hop(const std::string& input, const std::string& output, int target,
           const std::vector<cgmwrelay::Entry>& source) {
    Relay hop;
    ASSERT_EQ(cgmwrelay::Run(input, output, target, &hop), 0)
        << "reader " << RTI_GetLastError() << ", writer " << CGMW_GetLastError();
    for (const auto& f : hop.failures) ADD_FAILURE() << f;
    std::string why;
    EXPECT_TRUE(cgmwrelay::SameTrace(source, hop.entries, &why)) << "reading input: " << why;
    Relay back;
    ASSERT_EQ(cgmwrelay::Run(output, "", 0, &back), 0) << "reader " << RTI_GetLastError();
    EXPECT_TRUE(cgmwrelay::SameTrace(hop.expected, back.entries, &why))
        << "to encoding " << target << ": " << why;
    for (const auto& o : hop.omitted) omitted_[o.reason][o.element]++;
    written_ += hop.forwarded;
  }

  void RoundTripFolder(const std::string& folder) {
    PW_REQUIRE_CORPUS();
    auto files = pwtest::CorpusFiles("cgm/" + folder, ".cgm");
    ASSERT_FALSE(files.empty());
    const std::string other = TempPath("other.cgm");
    const std::string back = TempPath("back.cgm");
    const std::string same = TempPath("same.cgm");
    for (const auto& path : files) {
      SCOPED_TRACE(path);
      Relay original;
      ASSERT_EQ(cgmwrelay::Run(path, "", 0, &original), 0) << "reader " << RTI_GetLastError();
      const int encoding = original.source;
      const int flipped = encoding == CGMW_BINARY ? CGMW_CLEAR_TEXT : CGMW_BINARY;
      Hop(path, other, flipped, original.entries);
      Relay again;
      ASSERT_EQ(cgmwrelay::Run(other, "", 0, &again), 0);
      Hop(other, back, encoding, again.entries);
      Hop(path, same, encoding, original.entries);
    }
    std::remove(other.c_str());
    std::remove(back.c_str());
    std::remove(same.c_str());
    EXPECT_GT(written_, 0);
    std::cout << "[ round trip ] " << folder << ": " << files.size() << " files, " << written_
              << " records written\n";
    for (const auto& [reason, elements] : omitted_) {
      std::cout << "[ not written ] " << reason << ":";
      for (const auto& [element, count] : elements) std::cout << " " << element << " x" << count;
      std::cout << "\n";
    }
  }

  std::map<std::string, std::map<std::string, int>> omitted_;
  long long written_ = 0;
};

TEST_F(RoundTripTest, ClipArt) {
  RoundTripFolder("clipart");
}
TEST_F(RoundTripTest, S1000dIllustrations) {
  RoundTripFolder("s1000d");
}
TEST_F(RoundTripTest, AtaIllustration) {
  RoundTripFolder("ata");
}
TEST_F(RoundTripTest, PlotutilsDrawingsInBothEncodings) {
  RoundTripFolder("plotutils");
}

}  // namespace

namespace {

// Damaged copies of real files: whatever records the reader still delivers
// reach the writer, which must refuse what it cannot carry and never report
// success for a file that does not read back as written.
TEST_F(RoundTripTest, DamagedFilesNeverYieldAWrongFileReportedAsWritten) {
  PW_REQUIRE_CORPUS();
  std::vector<std::string> files = pwtest::CorpusFiles("cgm/clipart", ".cgm");
  for (const auto& f : pwtest::CorpusFiles("cgm/plotutils", "_clear.cgm")) files.push_back(f);
  ASSERT_FALSE(files.empty());
  const std::string damaged = TempPath("damaged.cgm");
  const std::string output = TempPath("out.cgm");
  uint32_t seed = 12345;
  int written = 0;
  for (size_t n = 0; n < files.size(); n += 3) {
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(pwtest::ReadWholeFile(files[n], bytes));
    for (int round = 0; round < 40; ++round) {
      std::vector<unsigned char> copy = bytes;
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const size_t at = 8 + (seed >> 8) % (copy.size() - 8);
        copy[at] = static_cast<unsigned char>(seed >> 24);
      }
      FILE* out = std::fopen(damaged.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(copy.data(), 1, copy.size(), out);
      std::fclose(out);
      for (int target : {CGMW_BINARY, CGMW_CLEAR_TEXT}) {
        Relay hop;
        if (cgmwrelay::Run(damaged, output, target, &hop) != 0 || !hop.failures.empty()) continue;
        Relay back;
        ASSERT_EQ(cgmwrelay::Run(output, "", 0, &back), 0)
            << files[n] << " round " << round << " target " << target;
        std::string why;
        EXPECT_TRUE(cgmwrelay::SameTrace(hop.expected, back.entries, &why))
            << files[n] << " round " << round << " target " << target << ": " << why;
        ++written;
      }
      RTI_ClearErrorList();
    }
  }
  std::remove(damaged.c_str());
  std::remove(output.c_str());
  std::cout << "[ damaged ] " << written << " outputs written and read back\n";
  EXPECT_GT(written, 0);
}

}  // namespace
