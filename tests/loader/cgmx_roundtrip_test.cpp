// The round trip: every corpus metafile loaded, saved (version 4, binary,
// 32-bit VDC, the system's own profile, empty groups kept) and loaded again
// is the same drawing: the canonical dumps of both sheets' objects and groups
// agree line by line, numbers within one VDC step or 1 %; a second save of
// the sheet writes the same bytes as the first.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "loader/zxk_driver.h"
#include "tests/loader/cgmx_fixture.h"
#include "tests/loader/zxk_load_fixture.h"
#include "tests/model/dump/model_dump.h"
#include "tests/support/corpus.h"

namespace {

OB_Sheet* NewSheet() {
  OB_SheetProperties props{};
  props.name = const_cast<char*>("round trip");
  props.scale = 1.0f;
  return OB_NewSheet(&props);
}

int KeepEmptyGroups(OB_Sheet*, int* answer) {
  *answer = 1;
  return 1;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(by, from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  if (from < text.size()) parts.push_back(text.substr(from));
  return parts;
}

bool Number(const std::string& token, double* value) {
  if (token.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(token.c_str(), &end);
  return end == token.c_str() + token.size();
}

// Two dump tokens agree when they are equal or are numbers within the
// tolerance; point tokens ("x,y/flags") are compared part by part.
bool Agree(const std::string& a, const std::string& b, double step) {
  if (a == b) return true;
  std::vector<std::string> pa = Split(a, ','), pb = Split(b, ',');
  if (pa.size() != pb.size()) return false;
  for (size_t i = 0; i < pa.size(); ++i) {
    std::vector<std::string> fa = Split(pa[i], '/'), fb = Split(pb[i], '/');
    if (fa.size() != fb.size()) return false;
    for (size_t j = 0; j < fa.size(); ++j) {
      double x = 0, y = 0;
      if (fa[j] == fb[j]) continue;
      if (!Number(fa[j], &x) || !Number(fb[j], &y)) return false;
      double tolerance = std::fmax(step, 0.01 * std::fmax(std::fabs(x), std::fabs(y)));
      if (std::fabs(x - y) > tolerance * 1.0001) return false;
    }
  }
  return true;
}

// An ellipse turned by half a turn is the same ellipse, and a full
// ellipse has no start: arcs read back may take either form.
void SameEllipse(std::vector<std::string>* a, std::vector<std::string>* b) {
  // closure c centre p radii r1 r2 rotation t start p end p
  if (a->size() != 13 || b->size() != 13 || (*a)[0] != "closure" || (*a)[7] != "rotation") return;
  double ra = std::atof((*a)[8].c_str()), rb = std::atof((*b)[8].c_str());
  double turns = std::remainder(ra - rb, M_PI);
  bool full = (*a)[10] == (*a)[12] && (*b)[10] == (*b)[12];
  auto round = [](const std::vector<std::string>& t) {
    double r1 = std::atof(t[5].c_str()), r2 = std::atof(t[6].c_str());
    return std::fabs(r1 - r2) <= 1e-3 * std::fmax(std::fabs(r1), std::fabs(r2));
  };
  bool circle = round(*a) && round(*b);
  if (std::fabs(turns) < 2e-3 || circle) (*b)[8] = (*a)[8];
  if (full) (*b)[10] = (*b)[12] = (*a)[10];
}

// The dump's object and group lines: the sheet's own properties come from
// the file's picture structures, not from the drawing, and groups are
// listed in the order the file first uses them, so their blocks are sorted.
std::vector<std::string> Drawing(const std::string& dump) {
  std::vector<std::string> lines = Split(dump, '\n');
  size_t at = 0;
  while (at < lines.size() && lines[at].find("objects ") == std::string::npos) ++at;
  std::vector<std::string> out;
  std::vector<std::vector<std::string>> groups;
  for (; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    if (line.rfind("  group ", 0) == 0) groups.emplace_back();
    if (line.rfind("  active group ", 0) == 0) break;
    (groups.empty() ? out : groups.back()).push_back(line);
  }
  std::stable_sort(groups.begin(), groups.end());
  for (auto& block : groups) out.insert(out.end(), block.begin(), block.end());
  return out;
}

// What a line of the object dump says about the drawing: the fill bundle of
// an open polyline is never written (nothing of it is drawn), and a closed
// point list may come back with its closing point.
void Normalise(std::vector<std::string>* a, std::vector<std::string>* b, bool openPolyline) {
  if (a->size() > 1 && (*a)[0] == "fill" && (*a)[1] == "style" && openPolyline) *b = *a;
  if (a->size() > 2 && (*a)[0] == "points" && b->size() == a->size() + 1 &&
      (*b)[1] == std::to_string(a->size() - 1) && b->back() == (*b)[2]) {
    b->pop_back();
    (*b)[1] = (*a)[1];
  }
}

// The first line where the dumps disagree, or empty.
std::string FirstDifference(const std::string& a, const std::string& b, double step) {
  std::vector<std::string> la = Drawing(a), lb = Drawing(b);
  bool polyline = false, openPolyline = false;
  for (size_t i = 0; i < la.size() && i < lb.size(); ++i) {
    if (la[i].find("object ") != std::string::npos)
      polyline = la[i].find("object polyline ") != std::string::npos;
    if (la[i].find("geometry kind ") != std::string::npos)
      openPolyline = polyline && la[i].find("geometry kind 0") != std::string::npos;
    if (la[i] == lb[i]) continue;
    std::vector<std::string> ta = Split(la[i], ' '), tb = Split(lb[i], ' ');
    for (auto* t : {&ta, &tb})
      while (!t->empty() && t->front().empty()) t->erase(t->begin());
    SameEllipse(&ta, &tb);
    Normalise(&ta, &tb, openPolyline);
    bool same = ta.size() == tb.size();
    for (size_t j = 0; same && j < ta.size(); ++j) same = Agree(ta[j], tb[j], step);
    if (!same) return "line " + std::to_string(i) + "\n  " + la[i] + "\n  " + lb[i];
  }
  if (la.size() != lb.size())
    return "lines " + std::to_string(la.size()) + " and " + std::to_string(lb.size());
  return std::string();
}

std::string Folder(const char* stem) {
  std::string pattern = ::testing::TempDir() + stem + "_XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

class RoundTripTest : public zxktest::LoadTest {};

TEST_F(RoundTripTest, EveryCorpusFileIsTheSameDrawingAfterASave) {
  PW_REQUIRE_CORPUS();
  auto files = pwtest::CorpusFiles("cgm", ".cgm");
  ASSERT_FALSE(files.empty());
  // Both saves have the same file name, which the metafile carries.
  const std::string first = Folder("roundtrip_a") + "/drawing.cgm";
  const std::string second = Folder("roundtrip_b") + "/drawing.cgm";
  CGMX_ExportOptions options = cgmxtest::Options(4, 1, 1);
  int same = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path);
    OB_Sheet* loaded = NewSheet();
    ASSERT_EQ(zxktest::LoadAll(path, loaded), 0);
    ZXK_CloseCgm();
    ASSERT_EQ(CGMX_SaveSheet(loaded, first.c_str(), &options, nullptr, nullptr, KeepEmptyGroups),
              0);
    const double step = CGMX_GetExportState()->vdcScale;
    OB_Sheet* again = NewSheet();
    ASSERT_EQ(zxktest::LoadAll(first, again), 0);
    ZXK_CloseCgm();
    EXPECT_EQ(zxktest::CountKinds(again), zxktest::CountKinds(loaded));
    EXPECT_EQ(OB_SheetMoreOf(again)->groups.count, OB_SheetMoreOf(loaded)->groups.count);
    std::string difference = FirstDifference(DumpSheet(loaded), DumpSheet(again), step);
    EXPECT_EQ(difference, "");
    ASSERT_EQ(CGMX_SaveSheet(loaded, second.c_str(), &options, nullptr, nullptr, KeepEmptyGroups),
              0);
    bool identical = ReadAll(first) == ReadAll(second);
    EXPECT_TRUE(identical);
    if (!identical && std::getenv("KEEP")) break;
    same += identical;
    OB_DestroySheet(again);
    OB_DestroySheet(loaded);
  }
  if (!std::getenv("KEEP")) {
    for (const std::string& file : {first, second}) {
      std::remove(file.c_str());
      rmdir(file.substr(0, file.rfind('/')).c_str());
    }
  }
  std::printf("[round trip] %zu files, %d saved byte-identical again\n", files.size(), same);
}

}  // namespace
