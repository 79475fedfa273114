// The S1000D illustrations of the corpus load with one group per distinct
// top-level structure identifier that the reader's own records show, in
// order of first appearance, each with a property per attribute of its
// structure's header.
#include <map>
#include <string>
#include <vector>

#include "loader/ob_load.h"
#include "tests/loader/zxk_aps_fixture.h"
#include "tests/support/corpus.h"
#include "tests/support/rti_callbacks.h"

namespace {

// The order has to be kept apart from the attributes because a std::map sorts by key and would
// lose the sequence of first appearance that the group list is compared with.
struct Expected {
  std::vector<std::string> order;
  std::map<std::string, std::map<std::string, std::string>> attributes;  // name -> first string
};

// State the callbacks share while one file is read. The depth counts open structures, so 1 means
// directly inside a top-level one.
struct Walk {
  int depth = 0;
  bool header = false;  // between a top-level BEGIN and its BODY
  std::string current;
  Expected expected;
};
// Global because the callbacks are captureless lambdas turned into plain function pointers, which
// cannot carry state of their own.
Walk gWalk;

std::string Text(const CGM_Span& span) {
  return std::string(span.data ? span.data : "", span.length > 0 ? span.length : 0);
}

// Reads the file through the RTI callbacks alone, without the object model, so the result can be
// held against what the loader makes of the same file. The general registration comes first and
// the four specific ones then take over their codes.
Expected TallyTopLevelStructures(const std::string& path) {
  gWalk = Walk{};
  EXPECT_EQ(RTI_Init(nullptr, nullptr), 0);
  int encoding = 0, header = 0;
  int file = RTI_OpenCgmFile(path.c_str(), &encoding, &header);
  EXPECT_GE(file, 0);
  pwtest::RegisterEveryCode(file, pwtest::kAcceptAll);
  RTI_RegisterCallback(file, CGM_E_BEGAPS, RTI_AsCallback(+[](RTI_ElementInfo*, void* r) {
                         auto* b = static_cast<RTI_BeginAps*>(r);
                         // The depth is tested before it is raised: a top-level structure sees 0
                         // and leaves 1, a nested one sees 1 or more and is only counted.
                         if (gWalk.depth++ == 0) {
                           gWalk.current = Text(b->identifier);
                           gWalk.header = true;
                           if (!gWalk.expected.attributes.count(gWalk.current)) {
                             gWalk.expected.order.push_back(gWalk.current);
                             // The bare lookup creates an empty entry, so a structure without
                             // attributes is still known when its identifier comes again.
                             gWalk.expected.attributes[gWalk.current];
                           }
                         }
                         return 1;
                       }));
  RTI_RegisterCallback(
      file, CGM_E_APSATTR, RTI_AsCallback(+[](RTI_ElementInfo*, void* r) {
        auto* a = static_cast<RTI_ApsAttribute*>(r);
        // Attributes of nested structures are not the top-level one's own and are passed over.
        if (gWalk.depth != 1 || !gWalk.header) return 1;
        std::string value;
        // A value whose first member is no string stays empty, and the test then asks only that
        // the property exists.
        if (a->count >= 1 && a->members[0].kind == CGM_SDR_STRING && a->members[0].count >= 1)
          value = Text(static_cast<CGM_Span*>(a->members[0].values)[0]);
        gWalk.expected.attributes[gWalk.current][Text(a->type)] = value;
        return 1;
      }));
  RTI_RegisterCallback(file, CGM_E_BEGAPSBODY, RTI_AsCallback(+[](RTI_ElementInfo*) {
                         // Without the depth check, the body of a structure nested in the header
                         // would end the outer header too early.
                         if (gWalk.depth == 1) gWalk.header = false;
                         return 1;
                       }));
  RTI_RegisterCallback(file, CGM_E_ENDAPS, RTI_AsCallback(+[](RTI_ElementInfo*) {
                         gWalk.depth--;
                         return 1;
                       }));
  EXPECT_EQ(RTI_Interpret(file, 1, nullptr), 0);
  RTI_Term();
  return gWalk.expected;
}

using zxktest::LoadTest;

TEST_F(LoadTest, S1000DFilesLoadTheirTopLevelStructuresAsGroups) {
  PW_REQUIRE_CORPUS();
  std::vector<std::string> files = pwtest::CorpusFiles("cgm/s1000d", ".cgm");
  ASSERT_FALSE(files.empty());
  int groups = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    Expected expected = TallyTopLevelStructures(path);
    OB_SheetProperties properties;
    OB_ViewSheetProperties(sheet_, &properties);
    OB_Sheet* sheet = OB_NewSheet(&properties);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(OB_LoadCgmIntoSheet(path.c_str(), sheet, nullptr, nullptr), 0);
    EXPECT_EQ(apstest::GroupNames(sheet), expected.order);
    for (const std::string& id : expected.order) {
      OB_Group* group = OB_FindGroup(sheet, id.c_str());
      // The comparison of names above has already reported a missing group.
      if (!group) continue;
      const auto& attributes = expected.attributes[id];
      std::vector<std::string> lines = apstest::Describe(group);
      // One line more than the attributes, since Describe starts with visibility and sensitivity.
      EXPECT_EQ(lines.size(), attributes.size() + 1) << id;
      for (const auto& [name, value] : attributes) {
        OB_GroupProperty* property = nullptr;
        OB_FindGroupProperty(group, name.c_str(), &property);
        ASSERT_NE(property, nullptr) << id << " " << name;
        if (!value.empty()) {
          EXPECT_EQ(apstest::DescribeProperty(property), name + " 0=" + value);
        }
      }
      ++groups;
    }
    ZXK_CloseCgm();
    OB_DestroySheet(sheet);
  }
  // Keeps the test from passing when the files yield no groups.
  EXPECT_GE(groups, static_cast<int>(files.size()));
}

}  // namespace
