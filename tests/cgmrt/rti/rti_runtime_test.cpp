// Reader runtime: inquiry and encoding detection, the table of open files,
// callback registration, runs that stop and resume, the error list, and
// callbacks that close or terminate the file they are called from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "cgmrt/rti/rti_private.h"
#include "tests/cgmrt/rti/rti_test_util.h"

using namespace rtitest;

namespace {

class Runtime : public ReaderTest {};

std::string Message(int i) {
  RTI_ErrorEntry* entries = nullptr;
  int count = 0;
  RTI_GetErrorList(&entries, &count);
  return i < count ? entries[i].message : "";
}

// Walks the file with the callback of `code` answering 0 and -1, which fail
// the run (2013) and close the file, then 7, which goes on like 1: the
// lines of that last walk.
std::vector<std::string> AnswersFailOrGoOn(const char* path, int code) {
  for (int failure : {0, -1}) {
    Trace t;
    t.results[code] = failure;
    EXPECT_EQ(Walk(path, t), 1);
    EXPECT_EQ(RTI_GetLastError(), 2013);
    EXPECT_EQ(RTIP_State().openCount, 0);
  }
  Trace t;
  t.results[code] = 7;
  EXPECT_EQ(Walk(path, t), 0);
  return t.lines;
}

Bytes SmallBinary() {
  return Bin::Begin("m")
      .Code(CGM_E_MFVERSION, Bin::I16({1}))
      .Code(CGM_E_BEGPIC, Bin::Str("p1"))
      .Code(CGM_E_BEGPICBODY)
      .Code(CGM_E_ENDPIC)
      .Code(CGM_E_BEGPIC, Bin::Str("p2"))
      .Code(CGM_E_BEGPICBODY)
      .Code(CGM_E_ENDPIC)
      .End();
}

TEST_F(Runtime, InquiryDetectsTheEncoding) {
  struct Case {
    std::string head;
    int encoding;
    int openError;  // 0: opens
    const char* message;
  } cases[] = {
      {std::string("\x00\x20\x00\x40", 4), RTI_ENC_BINARY, 0, ""},
      {"begmf 'x'; endmf;", RTI_ENC_CLEAR_TEXT, 0, ""},
      {" BEGMF 'x'; ENDMF;", RTI_ENC_UNKNOWN, 2006, "Unable to determine CGM encoding"},
      {"%c% BEGMF;", RTI_ENC_UNKNOWN, 2006, "Unable to determine CGM encoding"},
      {"0 \x1b\\ rest", RTI_ENC_CHARACTER, 2006, "Unable to parse CGM Char encoded file"},
      {"BEG", RTI_ENC_UNKNOWN, 2006, "Unable to determine CGM encoding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    TempFile f(c.head);
    int encoding = -1, flag = -1;
    ASSERT_EQ(RTI_InquireCgmFile(f.path(), &encoding, &flag), 0);
    EXPECT_EQ(encoding, c.encoding);
    EXPECT_EQ(flag, 0);
    int index = RTI_OpenCgmFile(f.path(), &encoding, &flag);
    if (c.openError == 0) {
      EXPECT_GE(index, 0);
      EXPECT_EQ(RTI_CloseCgmFile(index), 0);
    } else {
      EXPECT_EQ(index, -1);
      EXPECT_EQ(RTI_GetLastError(), c.openError);
      EXPECT_EQ(Message(0).rfind(c.message, 0), 0u) << Message(0);
      EXPECT_NE(Message(0).find(f.path()), std::string::npos);
      RTI_ClearErrorList();
    }
  }
}

TEST_F(Runtime, InquiryFailuresAddTheirMessages) {
  int encoding, flag;
  EXPECT_EQ(RTI_InquireCgmFile("/tmp", &encoding, &flag), 1);
  EXPECT_EQ(RTI_GetLastError(), 2001);
  EXPECT_EQ(Message(0), "Unable to open '/tmp', it is a directory.");
  EXPECT_EQ(RTI_InquireCgmFile("/nonexistent/x.cgm", &encoding, &flag), 1);
  EXPECT_EQ(RTI_GetLastError(), 2001);
  EXPECT_EQ(Message(1), "Unable to open CGM file '/nonexistent/x.cgm'.\nThe file does not exist.");
  if (geteuid() != 0) {
    TempFile f(std::string("\x00\x20", 2));
    chmod(f.path(), 0);
    EXPECT_EQ(RTI_InquireCgmFile(f.path(), &encoding, &flag), 1);
    EXPECT_EQ(RTI_GetLastError(), 2000);
  }
  // A message longer than its field is cut to fit.
  std::string longPath = "/nonexistent/" + std::string(400, 'a');
  EXPECT_EQ(RTI_InquireCgmFile(longPath.c_str(), &encoding, &flag), 1);
  RTI_ErrorEntry* entries;
  int count;
  RTI_GetErrorList(&entries, &count);
  EXPECT_EQ(strlen(entries[count - 1].message), 255u);
  EXPECT_STREQ(entries[count - 1].module, "RTIP_InquireCgmFile");
}

// A file that opening cannot read fails with the inquiry's message, code
// and module, once.
// A device or pipe has no size to read its windows by: it is refused with
// a message, never read as an empty drawing.
TEST_F(Runtime, AFileThatIsNotRegularIsRefused) {
  int encoding = -1, flag = -1;
  EXPECT_EQ(RTI_OpenCgmFile("/dev/null", &encoding, &flag), -1);
  EXPECT_EQ(RTI_GetLastError(), 2005);
  EXPECT_EQ(Message(0), "Unable to read CGM file '/dev/null'.\nIt is not a regular file.");
  RTI_ClearErrorList();
}

TEST_F(Runtime, OpeningFailsWithTheInquirysMessages) {
  struct Case {
    const char* path;
    int error;
    const char* message;
  } cases[] = {
      {"/tmp", 2001, "Unable to open '/tmp', it is a directory."},
      {"/nonexistent/x.cgm", 2001,
       "Unable to open CGM file '/nonexistent/x.cgm'.\nThe file does not exist."},
  };
  int encoding = -1, flag = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(RTI_OpenCgmFile(c.path, &encoding, &flag), -1);
    EXPECT_EQ(RTI_GetLastError(), c.error);
    EXPECT_EQ(Message(0), c.message);
    RTI_ErrorEntry* entries;
    int count;
    RTI_GetErrorList(&entries, &count);
    EXPECT_EQ(count, 1);
    if (count > 0) {
      EXPECT_STREQ(entries[0].module, "RTIP_InquireCgmFile");
    }
    RTI_ClearErrorList();
  }
  if (geteuid() != 0) {
    TempFile f(std::string("\x00\x20", 2));
    chmod(f.path(), 0);
    EXPECT_EQ(RTI_OpenCgmFile(f.path(), &encoding, &flag), -1);
    EXPECT_EQ(RTI_GetLastError(), 2000);
    RTI_ClearErrorList();
  }
}

TEST_F(Runtime, TheErrorListKeepsThirtyEntries) {
  for (int i = 0; i < RTI_MAX_ERRORS; i++) EXPECT_EQ(RTI_AddError("m", 1, "mod", i), 0);
  EXPECT_EQ(RTI_AddError("dropped", 1, "mod", 99), 1);
  RTI_ErrorEntry* entries;
  int count;
  RTI_GetErrorList(&entries, &count);
  EXPECT_EQ(count, 30);
  EXPECT_EQ(entries[29].line, 29);
  RTI_ClearErrorList();
  RTI_GetErrorList(&entries, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(entries, nullptr);
}

TEST_F(Runtime, TheTableHoldsTenFiles) {
  TempFile f(SmallBinary());
  int encoding, flag, index[RTI_MAX_FILES];
  for (int& i : index) ASSERT_GE(i = RTI_OpenCgmFile(f.path(), &encoding, &flag), 0);
  EXPECT_EQ(RTI_OpenCgmFile(f.path(), &encoding, &flag), -1);
  EXPECT_EQ(RTI_GetLastError(), 2008);
  EXPECT_EQ(Message(0), "Too many CGM files currently open for parsing.");
  EXPECT_EQ(RTIP_State().openCount, RTI_MAX_FILES);
  EXPECT_EQ(RTI_CloseCgmFile(index[3]), 0);
  EXPECT_EQ(RTI_CloseCgmFile(index[3]), 1);
  EXPECT_EQ(RTI_GetLastError(), 2010);
  EXPECT_EQ(RTI_OpenCgmFile(f.path(), &encoding, &flag), index[3]);
}

TEST_F(Runtime, RegistrationChecksItsArguments) {
  TempFile f(SmallBinary());
  int encoding, flag;
  int index = RTI_OpenCgmFile(f.path(), &encoding, &flag);
  auto cb = RTI_AsCallback(+[](RTI_ElementInfo*) { return 1; });
  struct Case {
    int index, code, error;
  } cases[] = {{index, 188, 2011},
               {10, 0, 2009},
               {-1, 0, 2009},
               {(index + 1) % 10, 0, 2010},
               {index, -1, 2011}};
  for (const auto& c : cases) {
    EXPECT_EQ(RTI_RegisterCallback(c.index, c.code, cb), 1);
    EXPECT_EQ(RTI_GetLastError(), c.error);
  }
  EXPECT_EQ(RTI_RegisterCallback(index, 187, cb), 0);
  EXPECT_EQ(RTI_SetOption(4096), 1);
  EXPECT_EQ(RTI_GetLastError(), 2002);
  EXPECT_EQ(RTI_SetOption(4095), 0);
  EXPECT_EQ(RTI_Interpret(10, 1, nullptr), 1);
  EXPECT_EQ(RTI_GetLastError(), 2009);
}

// A file's callbacks, packed-point marks included, taken as one table and
// given whole to another file, which then calls them; only open files take
// part.
TEST_F(Runtime, ACallbackTableGoesWholeToAnotherFile) {
  TempFile f(SmallBinary());
  int encoding, flag;
  const int first = RTI_OpenCgmFile(f.path(), &encoding, &flag);
  ASSERT_GE(first, 0);
  static int pictures;
  pictures = 0;
  auto picture = RTI_AsCallback(+[](RTI_ElementInfo*, void*) {
    ++pictures;
    return 1;
  });
  ASSERT_EQ(RTI_RegisterCallback(first, CGM_E_BEGPIC, picture), 0);
  ASSERT_EQ(RTI_RegisterPackedPointCallback(first, CGM_E_LINE, picture), 0);
  RTI_CallbackTable table{};
  ASSERT_EQ(RTI_GetCallbackTable(first, &table), 0);
  EXPECT_EQ(table.callbacks[CGM_E_BEGPIC], picture);
  EXPECT_EQ(table.packedPoints[CGM_E_LINE], 1);
  EXPECT_EQ(table.packedPoints[CGM_E_BEGPIC], 0);
  EXPECT_EQ(table.callbacks[CGM_E_ENDPIC], nullptr);
  ASSERT_EQ(RTI_CloseCgmFile(first), 0);
  EXPECT_EQ(RTI_GetCallbackTable(first, &table), 1);
  EXPECT_EQ(RTI_SetCallbackTable(first, &table), 1);
  EXPECT_EQ(RTI_SetCallbackTable(10, &table), 1);
  EXPECT_EQ(RTI_GetLastError(), 2009);

  const int second = RTI_OpenCgmFile(f.path(), &encoding, &flag);
  ASSERT_GE(second, 0);
  ASSERT_EQ(RTI_SetCallbackTable(second, &table), 0);
  EXPECT_EQ(RTI_SetCallbackTable(second, nullptr), 1);
  RTI_CallbackTable given{};
  ASSERT_EQ(RTI_GetCallbackTable(second, &given), 0);
  EXPECT_EQ(std::memcmp(&given, &table, sizeof table), 0);
  EXPECT_EQ(RTI_Interpret(second, 1, nullptr), 0);
  EXPECT_EQ(pictures, 2);
}

TEST_F(Runtime, AStopAtEachPictureResumesBehindIt) {
  TempFile f(SmallBinary());
  Trace t;
  t.results[CGM_E_BEGPIC] = -2;
  ASSERT_EQ(Walk(f.path(), t), 1);
  EXPECT_EQ(RTI_GetLastError(), 2026);
  EXPECT_EQ(t.lines.back(), "BEGPIC 'p1'");
  ASSERT_EQ(RTI_Interpret(t.file, 1, &t), 1);
  EXPECT_EQ(RTI_GetLastError(), 2026);
  EXPECT_EQ(t.lines.back(), "BEGPIC 'p2'");
  ASSERT_EQ(RTI_Interpret(t.file, 1, &t), 0);
  EXPECT_EQ(t.lines.back(), "ENDMF");
  // Finished: the file is closed.
  EXPECT_EQ(RTI_Interpret(t.file, 1, &t), 1);
  EXPECT_EQ(RTI_GetLastError(), 2010);
}

// The decoders that call back by their element's own signature (no
// parameters, one string, a rectangle) answer as every decoder does, in
// clear text with the terminator right behind the keyword or after
// separators and a comment: a stop resumes behind the element, 0 and -1 fail
// and close the file, other values go on.
TEST_F(Runtime, OwnSignatureCallbacksStopFailAndGoOnAlike) {
  TempFile f(
      std::string("BEGMF 'm'; BEGPIC 'p'; VDCEXT (0,0) (1,1); BEGPICBODY; ENDPIC;\n"
                  "BEGPIC \"q\" ; VDCEXT 0 0 2 2 %c% ; BEGPICBODY ( ) ; ENDPIC %c%/"
                  "ENDMF;"));
  Trace whole;
  ASSERT_EQ(Walk(f.path(), whole), 0);
  ASSERT_EQ(whole.lines.size(), 10u);
  for (int code : {CGM_E_BEGPIC, CGM_E_VDCEXT, CGM_E_BEGPICBODY, CGM_E_ENDPIC}) {
    SCOPED_TRACE(code);
    Trace t;
    t.results[code] = -2;
    size_t stops = 0;
    int result = Walk(f.path(), t);
    for (; result == 1 && stops < 3; stops++) {
      EXPECT_EQ(RTI_GetLastError(), 2026);
      result = RTI_Interpret(t.file, 1, &t);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(stops, 2u);
    EXPECT_EQ(t.lines, whole.lines);
    EXPECT_EQ(AnswersFailOrGoOn(f.path(), code), whole.lines);
  }
}

TEST_F(Runtime, FailingCallbacksAndEndsOfDataCloseTheFile) {
  TempFile f(SmallBinary());
  AnswersFailOrGoOn(f.path(), CGM_E_MFVERSION);
  // Data that end after a header other than END METAFILE.
  Bytes cut = Bin::Begin().Code(CGM_E_BEGPICBODY).out;
  int result, error;
  RunData(std::string(cut.begin(), cut.end()), &result, &error);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(error, 2020);
  EXPECT_EQ(RTIP_State().openCount, 0);
}

TEST_F(Runtime, UnwantedElementsAreSkippedButStateElementsAlwaysDecoded) {
  // A malformed MESSAGE nobody asked for is skipped; INTEGERPREC 8 is
  // decoded unasked, so MFVERSION is then read as one byte.
  Bytes data = Bin::Begin()
                   .Code(CGM_E_MESSAGE, {0xFF})
                   .Code(CGM_E_INTEGERPREC, Bin::I16({8}))
                   .Code(CGM_E_MFVERSION, {0x05})
                   .End();
  TempFile f(data);
  int encoding, flag;
  int index = RTI_OpenCgmFile(f.path(), &encoding, &flag);
  Trace t;
  t.file = index;
  RTI_RegisterCallback(index, CGM_E_MFVERSION, RTI_AsCallback(+[](RTI_ElementInfo* i, int v) {
                         static_cast<Trace*>(i->user)->lines.push_back(std::to_string(v));
                         return 1;
                       }));
  EXPECT_EQ(RTI_Interpret(index, 1, &t), 0);
  EXPECT_EQ(t.lines, std::vector<std::string>{"5"});
}

TEST_F(Runtime, CallbacksMayCloseOrTerminateTheirOwnFile) {
  Bytes data = Bin::Begin()
                   .Code(CGM_E_BEGMFDEFAULTS, Bin().Code(CGM_E_LINECOLR, {3}).out)
                   .Code(CGM_E_MFVERSION, Bin::I16({1}))
                   .End();
  TempFile f(data);
  for (int code : {CGM_E_MFVERSION, CGM_E_LINECOLR, CGM_E_ENDMFDEFAULTS}) {
    for (bool terminate : {false, true}) {
      SCOPED_TRACE(code);
      Trace t;
      t.action = [&](int c) {
        if (c != code) return;
        if (terminate)
          RTI_Term();
        else
          EXPECT_EQ(RTI_CloseCgmFile(t.file), 0);
      };
      EXPECT_EQ(Walk(f.path(), t), 1);
      EXPECT_EQ(RTI_GetLastError(), 2010);
      EXPECT_EQ(RTIP_State().openCount, 0);
      // The run ended right after the element that closed the file.
      EXPECT_EQ(t.lines.back().rfind(CGMW_ElementTable[code].keyword, 0), 0u);
      if (terminate) {
        ASSERT_EQ(RTI_Init(nullptr, nullptr), 0);
      }
    }
  }
}

TEST_F(Runtime, ACallbackMayRunAnotherFileButNotItsOwn) {
  TempFile f(SmallBinary());
  int encoding, flag;
  int outer = RTI_OpenCgmFile(f.path(), &encoding, &flag);
  int inner = RTI_OpenCgmFile(f.path(), &encoding, &flag);
  struct Ctx {
    int outer, inner, ownResult, ownError, innerResult;
  } c{outer, inner, 0, 0, -1};
  RTI_RegisterCallback(outer, CGM_E_MFVERSION, RTI_AsCallback(+[](RTI_ElementInfo* i, int) {
                         auto* c = static_cast<Ctx*>(i->user);
                         c->ownResult = RTI_Interpret(c->outer, 1, nullptr);
                         c->ownError = RTI_GetLastError();
                         c->innerResult = RTI_Interpret(c->inner, 1, nullptr);
                         return 1;
                       }));
  // The inner run stops at its first picture.
  RTI_RegisterCallback(inner, CGM_E_BEGPIC,
                       RTI_AsCallback(+[](RTI_ElementInfo*, void*) { return -2; }));
  EXPECT_EQ(RTI_Interpret(outer, 1, &c), 0);
  EXPECT_EQ(c.ownResult, 1);
  EXPECT_EQ(c.ownError, 2010);
  EXPECT_EQ(c.innerResult, 1);
  EXPECT_EQ(RTIP_State().current, -1);
  // The finished outer file is closed although the inner stop code was the
  // last one set; the stopped inner file stays open.
  EXPECT_EQ(RTIP_State().files[outer], nullptr);
  EXPECT_NE(RTIP_State().files[inner], nullptr);
}

TEST_F(Runtime, AllocationGoesThroughTheHooks) {
  RTI_Term();
  static int allocs, frees;
  allocs = frees = 0;
  ASSERT_EQ(RTI_Init(
                [](size_t n) {
                  allocs++;
                  return malloc(n);
                },
                [](void* p) {
                  frees++;
                  free(p);
                }),
            0);
  TempFile f(SmallBinary());
  Trace t;
  EXPECT_EQ(Walk(f.path(), t), 0);
  RTI_Term();
  EXPECT_GE(allocs, 3);  // scratch area, parse window, file context
  EXPECT_EQ(allocs, frees);
  ASSERT_EQ(RTI_Init(nullptr, nullptr), 0);
}

// Files around the window size: 65536 bytes are read whole, larger files
// refill, also in the middle of an element.
TEST_F(Runtime, FilesLargerThanTheWindowAreRefilled) {
  struct Case {
    size_t content, junk;
  } cases[] = {{65536, 0}, {65536, 1}, {65540, 0}, {135536, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content + c.junk);
    Bin b = Bin::Begin("big");
    b.Code(CGM_E_VDCTYPE, Bin::I16({0}));
    // Skipped elements up to the last two elements: VDCEXT (10 bytes) and
    // END METAFILE (2 bytes) end the content.
    size_t target = c.content - 12;
    while (b.out.size() + 32 + 40 < target) b.Code(CGM_E_LINECAP, Bytes(30, 'x'));
    b.Parts(5, 37, {Bytes(target - b.out.size() - 4, 'y')});
    b.Code(CGM_E_VDCEXT, Bin::I16({1, 2, 3, 4}));
    Bytes data = b.End();
    ASSERT_EQ(data.size(), c.content);
    data.resize(c.content + c.junk, 0);
    TempFile f(data);
    Trace t;
    int encoding, flag;
    t.file = RTI_OpenCgmFile(f.path(), &encoding, &flag);
    ASSERT_GE(t.file, 0);
    EXPECT_EQ(RTIP_State().files[t.file]->large, data.size() > 65536);
    RegisterAll(t.file);
    EXPECT_EQ(RTI_Interpret(t.file, 1, &t), 0) << RTI_GetLastError();
    EXPECT_EQ(t.lines[t.lines.size() - 2], "VDCEXT (1,2) (3,4)");
  }
}

TEST_F(Runtime, LargeClearTextFilesAreRefilledBetweenElements) {
  std::string text = "BEGMF 'big';\n";
  int n = 0;
  while (text.size() < 200000) {
    text += "MFVERSION " + std::to_string(n++) + ";  % comment; with terminators / %\n";
    text += "LINECAP 'text with ; and /';\n";
  }
  text += "ENDMF;\n";
  int result, error;
  Trace t = RunData(text, &result, &error);
  EXPECT_EQ(result, 0) << error;
  EXPECT_EQ(t.lines.size(), static_cast<size_t>(n + 2));
  EXPECT_EQ(t.lines[n], "MFVERSION " + std::to_string(n - 1));
}

TEST_F(Runtime, SkippedClearTextElementsLongerThanTheWindowAreFollowedAcrossRefills) {
  // Elements nobody registered, each longer than the 64 KB window, with a
  // string and then a comment open across the window's end: the skipper
  // follows them through refills, and terminators inside them do not count.
  std::string longString = "LINECAP '" + std::string(70000, 'a') + "; still / inside';\n";
  std::string longComment =
      "LINECAP 1 %" + std::string(70000, 'c') + " ; / %" + std::string(70000, 'x') + ";\n";
  std::string text =
      "BEGMF 'big';\n" + longString + "MFVERSION 7;\n" + longComment + "MFVERSION 8;\nENDMF;\n";
  int result, error;
  Trace t = RunData(text, &result, &error);
  EXPECT_EQ(result, 0) << error;
  ASSERT_EQ(t.lines.size(), 4u);
  EXPECT_EQ(t.lines[1], "MFVERSION 7");
  EXPECT_EQ(t.lines[2], "MFVERSION 8");

  // The end of the file inside an open string still ends the run with 2020.
  RunData("BEGMF 'big';\nLINECAP '" + std::string(140000, 'a'), &result, &error);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(error, 2020);
}

}  // namespace

// While files are kept, a second open of an unchanged file takes its bytes
// without a descriptor and reads them whole; any change to what lies at
// the path shows at the next open, with the messages an open gives anyway.
TEST_F(Runtime, KeptBytesServeOnlyAnUnchangedFile) {
  const Bytes before = Bin::Begin("m").Code(CGM_E_VDCEXT, Bin::I16({1, 2, 3, 4})).End();
  const Bytes after = Bin::Begin("m").Code(CGM_E_VDCEXT, Bin::I16({5, 6, 7, 8})).End();
  const auto write = [](const std::string& path, const Bytes& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    std::fclose(f);
  };
  // A change is stamped with the coarse clock: the reader keeps only a file
  // whose last change lies some ticks before its read.
  const auto waitPastChange = [] {
    timespec tick{};
    clock_getres(CLOCK_REALTIME_COARSE, &tick);
    usleep(static_cast<useconds_t>(4 * (tick.tv_sec * 1000000 + tick.tv_nsec / 1000) + 20000));
  };
  // Opens and runs `path`: its VDC extent line, or the error and message.
  const auto read = [](const std::string& path, bool* descriptor) {
    Trace t;
    int encoding = 0;
    t.file = RTI_OpenCgmFile(path.c_str(), &encoding, nullptr);
    if (t.file < 0) {
      std::string failed = std::to_string(RTI_GetLastError()) + " " + Message(0);
      RTI_ClearErrorList();
      return failed;
    }
    if (descriptor) *descriptor = RTIP_State().files[t.file]->fd >= 0;
    RegisterAll(t.file);
    if (RTI_Interpret(t.file, 1, &t) != 0) return "run " + std::to_string(RTI_GetLastError());
    return t.lines.size() >= 2 ? t.lines[t.lines.size() - 2] : std::string();
  };
  struct Case {
    const char* change;
    std::function<void(const std::string&)> apply;
    std::string expected;  // with the path in place of '@'
  } cases[] = {
      {"rewritten", [&](const std::string& p) { write(p, after); }, "VDCEXT (5,6) (7,8)"},
      {"removed", [](const std::string& p) { unlink(p.c_str()); },
       "2001 Unable to open CGM file '@'.\nThe file does not exist."},
      {"a directory",
       [](const std::string& p) {
         unlink(p.c_str());
         mkdir(p.c_str(), 0700);
       },
       "2001 Unable to open '@', it is a directory."},
      {"a pipe",
       [](const std::string& p) {
         unlink(p.c_str());
         mkfifo(p.c_str(), 0600);
       },
       "2005 Unable to read CGM file '@'.\nIt is not a regular file."},
  };
  char folder[] = "/tmp/pw_rti_keep_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/d.cgm";
  RTI_KeepFileBytes(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    std::filesystem::remove_all(path);
    write(path, before);
    waitPastChange();
    bool descriptor = false;
    EXPECT_EQ(read(path, &descriptor), "VDCEXT (1,2) (3,4)");
    EXPECT_TRUE(descriptor);
    EXPECT_EQ(read(path, &descriptor), "VDCEXT (1,2) (3,4)");
    EXPECT_FALSE(descriptor) << "the kept bytes were not taken";
    c.apply(path);
    std::string expected = c.expected;
    if (size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, path);
    EXPECT_EQ(read(path, nullptr), expected);
  }
  // A stamp of whole seconds (a file system keeping no finer times) is
  // kept only once it lies two seconds back: within that, a change could
  // leave it as it is.
  for (const auto& [back, kept] : {std::pair{0, false}, std::pair{5, true}}) {
    SCOPED_TRACE(back);
    std::filesystem::remove_all(path);
    write(path, before);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec times[2] = {{now.tv_sec - back, 0}, {now.tv_sec - back, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    waitPastChange();
    bool descriptor = false;
    EXPECT_EQ(read(path, &descriptor), "VDCEXT (1,2) (3,4)");
    EXPECT_EQ(read(path, &descriptor), "VDCEXT (1,2) (3,4)");
    EXPECT_EQ(descriptor, !kept);
  }
  // Outside the keeping every open reads its file.
  std::filesystem::remove_all(path);
  write(path, before);
  waitPastChange();
  bool descriptor = false;
  EXPECT_EQ(read(path, &descriptor), "VDCEXT (1,2) (3,4)");
  RTI_KeepFileBytes(0);
  EXPECT_EQ(read(path, &descriptor), "VDCEXT (1,2) (3,4)");
  EXPECT_TRUE(descriptor);
  std::filesystem::remove_all(folder);
}
