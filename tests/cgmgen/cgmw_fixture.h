// Test fixture for the CGM writer: one output context on a temporary file,
// current, and the bytes it produced once closed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgmgen/cgmw_core.h"
#include "cgmgen/cgmw_elements.h"
#include "cgmrt/rti/rti.h"
#include "foundation/ut_error.h"
#include "tests/cgmgen/cgmw_relay.h"
#include "tests/support/corpus.h"

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CGMW_Init(nullptr, nullptr);
    std::string pattern = ::testing::TempDir() + "cgmw_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name.data();
  }

  void TearDown() override {
    CGMW_CloseAll();
    std::remove(path_.c_str());
  }

  // Opens the fixture's file in the encoding and makes it current.
  void Open(int encoding) {
    index_ = CGMW_Open(path_.c_str(), encoding);
    ASSERT_GE(index_, 0);
    ASSERT_EQ(CGMW_Select(index_), 0);
  }

  // Closes the context and returns the bytes of the file.
  std::vector<unsigned char> Bytes() {
    EXPECT_EQ(CGMW_Close(index_), 0);
    std::vector<unsigned char> out;
    EXPECT_TRUE(pwtest::ReadWholeFile(path_, out));
    return out;
  }

  std::string Text() {
    std::vector<unsigned char> bytes = Bytes();
    return std::string(bytes.begin(), bytes.end());
  }

  CGMW_Context* Ctx() { return CGMW_Current(); }

  std::string path_;
  int index_ = -1;
};

// The writer's fixture with the reader initialised, for files written and
// read back.
class ReadBackTest : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    ASSERT_EQ(RTI_Init(nullptr, nullptr), 0);
  }
  void TearDown() override {
    RTI_Term();
    RTI_ClearErrorList();
    WriterTest::TearDown();
  }

  // Closes the file the relay wrote to (the current context) and checks
  // that the reader delivers exactly the records written, none refused or
  // left out.
  void ExpectReadBack(const cgmwrelay::Relay& relay) {
    ASSERT_EQ(CGMW_Close(index_), 0);
    for (const auto& failure : relay.failures) ADD_FAILURE() << failure;
    for (const auto& o : relay.omitted) ADD_FAILURE() << o.element << ": " << o.reason;
    cgmwrelay::Relay back;
    ASSERT_EQ(cgmwrelay::Run(path_, "", 0, &back), 0) << "reader " << RTI_GetLastError();
    std::string why;
    EXPECT_TRUE(cgmwrelay::SameTrace(relay.expected, back.entries, &why)) << why;
  }
};

using ByteList = std::vector<unsigned char>;

inline ByteList Slice(const ByteList& bytes, size_t from, size_t count) {
  return ByteList(bytes.begin() + static_cast<long>(from),
                  bytes.begin() + static_cast<long>(from + count));
}

// Spans over a string that outlives them: a literal or a named string.
inline CGM_Span Span(const std::string& text) {
  return CGM_Span{static_cast<int32_t>(text.size()), const_cast<char*>(text.data())};
}
inline CGM_Span Span(std::string&&) = delete;
inline CGM_Span Span(const char* literal) {
  return CGM_Span{static_cast<int32_t>(std::strlen(literal)), const_cast<char*>(literal)};
}

inline CGM_VdcValue IntVdc(int32_t v) {
  CGM_VdcValue value{};
  value.i = v;
  return value;
}

inline CGM_VdcValue RealVdc(double v) {
  CGM_VdcValue value{};
  value.r = v;
  return value;
}

inline CGM_Point IntPoint(int32_t x, int32_t y) {
  return CGM_Point{IntVdc(x), IntVdc(y)};
}
