// Profiles against the groups of a window: the compliance check with its
// log, the profile's own extensions, and the log's file handling.
#include "app/ap_profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/ut_error.h"
#include "model/ob_app.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_sheet.h"
#include "model/ob_template.h"
#include "model/ob_window.h"

namespace {

namespace fs = std::filesystem;

// Runs the profile functions against a small window model and compares their return values,
// UT_LastError and the log's bytes. The fixture works in a scratch directory that is also the
// current one, because the log is expected there under its fixed name. It links the drawing's
// sheet to the profile sheet and that one to the sheet of own extensions, and the tests then add
// groups to whichever sheet they need. UT_LastError is global state that the next call may
// overwrite, so it is read straight after the call under test.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A text extension; with `set` values, constrained to them.
void AddExtension(OB_Group* group, const char* name, const char* kind = "text",
                  std::vector<const char*> set = {}) {
  TA_Definition* d = nullptr;
  // TA_Define gets the permitted values as an array ending in null: {"open", "shut"} goes in as
  // open, shut, null.
  std::vector<const char*> values = set;
  values.push_back(nullptr);
  // The starting value has to suit the kind and the constraint: the first of the set if there is
  // one, else "1" for a number and "x" for other kinds.
  const char* first[] = {set.empty() ? (std::string(kind) == "number" ? "1" : "x") : set[0],
                         nullptr};
  // TA_Define reports success with 1, the OB_ calls with 0. A failed ASSERT leaves only this
  // helper, so the calling test still runs on.
  ASSERT_EQ(TA_Define(name, kind, first, set.empty() ? "none" : "set",
                      set.empty() ? nullptr : values.data(), &d),
            1)
      << name << " " << UT_LastError;
  OB_GroupProperty* p = nullptr;
  ASSERT_EQ(OB_AddGroupProperty(group, d, &p), 0);
  TA_FreeDefinition(d, TA_MASK_ALL, 1);
}

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/pw-profile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    ASSERT_EQ(OB_CreateApplication(15), 0);
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
    OB_WindowProperties wp{};
    wp.name = const_cast<char*>("plant window");
    OB_PutWindowProperties(window_, &wp, OB_WP_NAME);
    sheet_ = AddSheet("sheet one");
    // The profile: template groups by type, and below it the own
    // extensions' templates.
    OB_SheetProperties pp{};
    pp.name = const_cast<char*>("profile");
    profile_ = OB_NewSheet(&pp);
    own_ = OB_NewSheet(&pp);
    ASSERT_TRUE(profile_ && own_);
    // These links are what the level argument of AP_FindProfileGroup counts: from sheet_, level 1
    // is profile_ and level 2 is own_.
    OB_SetExtensionSheet(profile_, own_);
    OB_SetExtensionSheet(sheet_, profile_);
  }
  void TearDown() override {
    AP_CloseComplianceLog();
    // The link goes before the profile does, so that sheet_ holds no pointer to a destroyed sheet
    // while the application is taken down.
    OB_SetExtensionSheet(sheet_, nullptr);
    OB_DestroySheet(own_);
    OB_DestroySheet(profile_);
    OB_DestroyApplication();
    // Step out of the scratch directory before deleting it, or the process would be left with a
    // current directory that no longer exists.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  OB_Sheet* AddSheet(const char* name) {
    OB_SheetProperties sp{};
    sp.name = const_cast<char*>(name);
    OB_Sheet* sheet = nullptr;
    EXPECT_EQ(OB_AddSheet(window_, nullptr, &sp, &sheet), 0);
    return sheet;
  }
  // The type of a group travels in its description; a null type makes an untyped group. EXPECT is
  // used because ASSERT works only in functions that return void.
  static OB_Group* Group(OB_Sheet* sheet, const char* name, const char* type) {
    OB_GroupProperties p{};
    p.name = const_cast<char*>(name);
    p.description = const_cast<char*>(type);
    OB_Group* g = nullptr;
    EXPECT_EQ(OB_AddGroup(sheet, &p, &g), 0);
    return g;
  }
  // The check of every window, as opening a profile runs it: 1 when all
  // complied (the log is then gone).
  int Check() {
    // -1 keeps a log that could not be opened apart from 0, a violation. The error is cleared
    // first and copied to code_ before the log is closed, so that code_ holds what the check
    // itself left. After a violation the file stays for Log() to read.
    if (!AP_OpenComplianceLog()) return -1;
    UT_LastError = 0;
    const int ok = AP_CheckAllWindows();
    code_ = UT_LastError;
    AP_CloseComplianceLog();
    if (ok) AP_RemoveComplianceLog();
    return ok;
  }
  bool LogExists() const { return fs::exists(dir_ / AP_COMPLIANCE_LOG_NAME); }
  std::string Log() const { return Slurp(dir_ / AP_COMPLIANCE_LOG_NAME); }

  fs::path dir_, previous_;
  OB_Window* window_ = nullptr;
  OB_Sheet* sheet_ = nullptr;
  OB_Sheet* profile_ = nullptr;
  OB_Sheet* own_ = nullptr;
  int code_ = 0;
};

const std::string kRule(50, '-');
// Three lines of 50 characters plus their line ends, 153 bytes in all. The write error test
// derives its file size limit from this length.
const std::string kHeader =
    kRule + "\n|        PROFILE COMPLIANCY VIOLATION LOG        |\n" + kRule + "\n";

TEST_F(ProfileTest, CompliantDrawingLeavesNoLog) {
  OB_Group* rule = Group(profile_, "rule", "valve");
  AddExtension(rule, "size", "number");
  AddExtension(rule, "state", "text", {"open", "shut"});
  OB_Group* g = Group(sheet_, "v1", "valve");
  AddExtension(g, "size", "number");
  AddExtension(g, "state", "text", {"open", "shut"});
  AddExtension(g, "@ZX_private");   // own extensions are never checked
  Group(sheet_, "plain", nullptr);  // no type, no extensions
  EXPECT_EQ(Check(), 1);
  EXPECT_FALSE(LogExists());
  EXPECT_EQ(AP_IsComplianceLogOpen(), 0);
}

// Records follow the order in which groups, and extensions within a group, were added. A group of
// unknown type gets one record for itself, while a known type gets one per offending extension.
TEST_F(ProfileTest, ViolationsAreLoggedInOrderAndCutToThirtyCharacters) {
  OB_Group* rule = Group(profile_, "rule", "valve");
  AddExtension(rule, "size", "number");
  AddExtension(rule, "state", "text", {"open", "shut"});
  AddExtension(rule, "label");
  // Unknown type, with a name and type past 30 characters.
  Group(sheet_, "group-name-that-is-longer-than-thirty", "type-name-that-is-longer-than-thirty");
  OB_Group* v = Group(sheet_, "v2", "valve");
  AddExtension(v, "size", "text");                     // kind differs
  AddExtension(v, "state", "text", {"open", "half"});  // constraint differs
  AddExtension(v, "label");                            // fine
  AddExtension(v, "colour");                           // not in the profile
  AddExtension(v, "@ZX_private");                      // never reported
  OB_Group* none = Group(sheet_, "loose", nullptr);
  AddExtension(none, "note");

  EXPECT_EQ(Check(), 0);
  EXPECT_EQ(code_, AP_ERR_SOME_WINDOW_VIOLATES);
  // Builds one record as the log writes it. A null type or extension leaves its whole line out, as
  // for "loose", whose record names neither.
  auto record = [](const std::string& group, const char* type, const char* extension,
                   const std::string& message) {
    std::string r =
        "Window Name  :plant window\nSheet Name   :sheet one\nGroup Name   :" + group + "\n";
    if (type) r += std::string("Group Type   :") + type + "\n";
    if (extension) r += std::string("Extension Name:") + extension + "\n";
    return r + message + "\n\n" + kRule + "\n";
  };
  // Cut at 30, the name becomes "group-name-that-is-longer-than" and the type
  // "type-name-that-is-longer-than-", hyphen included.
  const std::string expected =
      kHeader +
      record(std::string("group-name-that-is-longer-than-thirty").substr(0, 30),
             std::string("type-name-that-is-longer-than-thirty").substr(0, 30).c_str(), nullptr,
             "Group Type is not defined in opened profile") +
      record("v2", "valve", "size", "Extension type not consistent with opened profile") +
      record("v2", "valve", "state", "Extension constraint is not consistent with opened profile") +
      record("v2", "valve", "colour", "Extension is not defined in opened profile") +
      record("loose", nullptr, nullptr,
             "Group Type of NONE can not have extensions when a profile is open");
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(Log().find("@ZX_"), std::string::npos);
}

TEST_F(ProfileTest, OwnExtensionsAreAddedAndRemoved) {
  OB_Group* rule = Group(own_, "rule", "valve");
  AddExtension(rule, "@ZX_state");
  AddExtension(rule, "ordinary");
  OB_Group* g = Group(sheet_, "v1", "valve");
  Group(sheet_, "untyped", nullptr);
  Group(sheet_, "other", "pump");  // a type the profile does not know
  OB_GroupProperty* p = nullptr;
  // 1 adds the own extensions and 2 takes them off again. The untyped group and the unknown type
  // "pump" are passed over without making the whole run fail.
  ASSERT_EQ(AP_ApplyProfileExtensions(1), 1);
  OB_FindGroupProperty(g, "@ZX_state", &p);
  EXPECT_NE(p, nullptr);
  // p still holds the hit from the look-up before, so the null also shows that a miss resets it.
  OB_FindGroupProperty(g, "ordinary", &p);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(AP_ApplyProfileExtensions(1), 1);  // added once only
  EXPECT_EQ(g->propertyList.count, 1);
  ASSERT_EQ(AP_ApplyProfileExtensions(2), 1);
  OB_FindGroupProperty(g, "@ZX_state", &p);
  EXPECT_EQ(p, nullptr);
  // Asked for by itself, the untyped group is an error, though the run over all groups above
  // accepted it.
  EXPECT_EQ(AP_ApplyGroupExtensions(OB_FindGroup(sheet_, "untyped"), 1), 0);
  EXPECT_EQ(UT_LastError, AP_ERR_GROUP_WITHOUT_TYPE);
}

TEST_F(ProfileTest, TemplateLookupNamesWhatIsMissing) {
  OB_Group* found = nullptr;
  Group(profile_, "rule", "valve");
  EXPECT_EQ(AP_FindProfileGroup("valve", sheet_, 1, &found), 1);
  EXPECT_EQ(AP_FindProfileGroup("Valve", sheet_, 1, &found), 0);  // case counts
  EXPECT_EQ(UT_LastError, AP_ERR_GROUP_TYPE_NOT_FOUND);
  // With this link cut, level 2 has nowhere to go and fails with its own code, distinct from that
  // of a sheet such as "bare", which has no first link either.
  OB_SetExtensionSheet(profile_, nullptr);
  EXPECT_EQ(AP_FindProfileGroup("valve", sheet_, 2, &found), 0);
  EXPECT_EQ(UT_LastError, AP_ERR_NO_SECOND_EXTENSION_SHEET);
  OB_SetExtensionSheet(profile_, own_);
  EXPECT_EQ(AP_FindProfileGroup("valve", AddSheet("bare"), 1, &found), 0);
  EXPECT_EQ(UT_LastError, AP_ERR_NO_EXTENSION_SHEET);
  // Nothing fills the registry of definitions.
  EXPECT_EQ(AP_SelectGroupType("valve"), 0);
  EXPECT_EQ(AP_GetDefinitionStatus(), AP_DEF_UNKNOWN_TYPE);
}

TEST_F(ProfileTest, PlantedLinkIsRefusedAndItsTargetUntouched) {
  const fs::path target = dir_ / "precious.txt";
  std::ofstream(target) << "keep me";
  fs::create_symlink(target, dir_ / AP_COMPLIANCE_LOG_NAME);
  // Opening through the link would empty or overwrite the target, and replacing the link would
  // remove it; the checks below rule out both.
  EXPECT_EQ(AP_OpenComplianceLog(), 0);
  EXPECT_EQ(UT_LastError, AP_ERR_LOG_NOT_OPENED);
  EXPECT_EQ(Slurp(target), "keep me");
  EXPECT_TRUE(fs::is_symlink(dir_ / AP_COMPLIANCE_LOG_NAME));
  EXPECT_EQ(AP_IsComplianceLogOpen(), 0);
}

// A log that fails mid-check is closed for good: the handle goes with the
// open mark, later checks write nothing and the file can be removed.
TEST_F(ProfileTest, WriteErrorClosesTheLogForGood) {
  // Two violating groups, so that another record falls due after the first one has failed to be
  // written.
  Group(sheet_, "a", "unknown-type");
  Group(sheet_, "b", "unknown-type");
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Growing a file past the limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored, the write fails with an error instead.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // The limit is 153 + 20 = 173 bytes, and the first record's opening line, "Window Name  :plant
  // window", already needs 27 with its line end. Only the soft limit is lowered, so it can be
  // raised again below.
  small.rlim_cur = kHeader.size() + 20;  // the header fits, the first record does not
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ASSERT_EQ(AP_OpenComplianceLog(), 1);
  UT_LastError = 0;
  EXPECT_EQ(AP_CheckAllWindows(), 0);
  EXPECT_EQ(UT_LastError, AP_ERR_LOG_WRITE);
  EXPECT_EQ(AP_CloseComplianceLog(), 0);  // the failure is reported once more
  // Limit and handler belong to the whole process; left in place, they would affect the tests that
  // run after this one.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(AP_IsComplianceLogOpen(), 0);
  // No stream to write to: nothing is logged, nothing crashes.
  EXPECT_EQ(AP_LogGroupViolation(0, OB_FindGroup(sheet_, "a"), nullptr, nullptr, "late"), 1);
  EXPECT_EQ(AP_WriteComplianceLog("late"), 0);
  EXPECT_EQ(AP_CloseComplianceLog(), 1);
  EXPECT_EQ(AP_RemoveComplianceLog(), 1);
  EXPECT_FALSE(LogExists());
}

}  // namespace
