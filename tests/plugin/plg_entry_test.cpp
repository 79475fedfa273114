// The plug-in's entry points and instances against a recording browser:
// versions, start once, instances and their windows, exports.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "platform/win32/win_registry.h"
#include "plugin/plg_globals.h"
#include "tests/plugin/recording_browser.h"
#include "tests/support/temp_file.h"

namespace {

using plgtest::RecordingBrowser;

// A new browser is made for every row, so nothing started for one version carries over to the
// next. The plug-in's table is filled in before the version matters: version and newp are checked
// even for 0x0100, which NP_Initialize answers with 8. Of the two versions that start, 0x0008 gets
// no javaClass and 0x0009 gets one.
TEST(PluginEntry, NullTablesAndVersions) {
  EXPECT_EQ(NP_GetEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(NP_Initialize(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  struct Case {
    uint16_t version;
    NPError answer;
    bool javaClass;
    bool started;
  } cases[] = {{0x0008, 0, false, true}, {0x0009, 0, true, true}, {0x0100, 8, false, false}};
  for (const Case& c : cases) {
    RecordingBrowser b(c.version);
    EXPECT_EQ(b.Start(), c.answer) << c.version;
    EXPECT_EQ(b.plugin.version, 9);
    EXPECT_NE(b.plugin.newp, nullptr);
    EXPECT_EQ(b.plugin.javaClass != nullptr, c.javaClass) << c.version;
    EXPECT_EQ(PLG_GetGlobals()->started != 0, c.started) << c.version;
    // Stop also runs after the refused start, where it must find started at 0 and leave it there.
    b.Stop();
    EXPECT_EQ(PLG_GetGlobals()->started, 0);
    // Every Java reference the plug-in took is given back.
    EXPECT_EQ(b.globalRefs, 0) << c.version;
  }
}

// The second NP_Initialize gets the same function table and must not take Java references again.
// One Stop gives back one set, so a repeated start would leave globalRefs above 0 at the end.
TEST(PluginEntry, StartsOnceAndStopsOnlyWhatStarted) {
  RecordingBrowser b;
  ASSERT_EQ(b.Start(), 0);
  EXPECT_EQ(NP_Initialize(&b.funcs), 0);  // a second call finds it running
  b.Stop();
  EXPECT_EQ(NP_Shutdown(), 0);  // nothing left to stop
  EXPECT_EQ(b.globalRefs, 0);
}

// The install folder from the registry: "InstallPath" sets PICTORA and,
// only when PICTORA_CURSOR is not set already, "CursorPath" sets it; no
// "InstallPath", no cursor folder either.
TEST(PluginEntry, RegistryNamesTheInstallAndCursorFolders) {
  // The environment belongs to the whole test process, so the three variables are noted here and
  // put back by the last loop. The flag set tells a variable that was missing from one that was
  // empty, which the value alone cannot.
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  } saved[] = {
      {"PICTORA", "", false}, {"PICTORA_CURSOR", "", false}, {kRegistryFileVariable, "", false}};
  // The text is copied because a later setenv or unsetenv may invalidate the pointer getenv
  // returned.
  for (Saved& v : saved)
    if (const char* value = std::getenv(v.name)) v.value = value, v.set = true;
  // Writes the given lines under the plug-in's key into a temporary file. The pointer returned
  // keeps the file object alive for as long as the caller holds it.
  auto registry = [](const std::string& values) {
    const std::string text =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Pictora Browser Netscape Plugin\\7.0]\n" + values;
    return std::make_unique<pwtest::TempFile>("/tmp/pw_plg_registryXXXXXX", text.data(),
                                              text.size());
  };
  // In the second row the file names /opt/pw/cursors, but PICTORA_CURSOR already holds /mine and
  // keeps it, while PICTORA still becomes /opt/pw. In the third row a cursor folder alone sets
  // neither variable.
  struct Case {
    const char* values;
    const char* cursorBefore;  // null: not set
    const char* install;       // null: not set afterwards
    const char* cursor;
  } cases[] = {
      {"InstallPath=/opt/pw\nCursorPath=/opt/pw/cursors\n", nullptr, "/opt/pw", "/opt/pw/cursors"},
      {"InstallPath=/opt/pw\nCursorPath=/opt/pw/cursors\n", "/mine", "/opt/pw", "/mine"},
      {"CursorPath=/opt/pw/cursors\n", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    // Held until the end of the loop body, because the variable set below carries only the path
    // and PLG_ReadRegistry has yet to read the contents.
    auto file = registry(c.values);
    ASSERT_TRUE(file->ok());
    setenv(kRegistryFileVariable, file->path(), 1);
    // Without this the /opt/pw left by the second row would still be set in the third, which
    // expects no install folder.
    unsetenv("PICTORA");
    if (c.cursorBefore)
      setenv("PICTORA_CURSOR", c.cursorBefore, 1);
    else
      unsetenv("PICTORA_CURSOR");
    PLG_ReadRegistry();
    const char* install = std::getenv("PICTORA");
    const char* cursor = std::getenv("PICTORA_CURSOR");
    // A std::string cannot be built from a null pointer, so "-" stands for a variable that is not
    // set, on both sides of the comparison.
    EXPECT_EQ(install ? std::string(install) : "-", c.install ? c.install : "-");
    EXPECT_EQ(cursor ? std::string(cursor) : "-", c.cursor ? c.cursor : "-");
  }
  for (const Saved& v : saved)
    if (v.set)
      setenv(v.name, v.value.c_str(), 1);
    else
      unsetenv(v.name);
}

TEST(PluginInstances, TwoInstancesModeFlipAndTeardown) {
  RecordingBrowser b;
  ASSERT_EQ(b.Start(), 0);
  NPP_t* first = b.NewInstance();
  EXPECT_EQ(PLG_GetGlobals()->streamMode, 1);
  // The agent has to change before NewInstance, since the stream mode follows the agent in force
  // when an instance is made.
  b.userAgent = "OtherBrowser/1.0";
  NPP_t* second = b.NewInstance();
  EXPECT_EQ(PLG_GetGlobals()->streamMode, 0);  // the last instance decides for all
  HWND w1 = b.MakeWindow(), w2 = b.MakeWindow();
  ASSERT_EQ(b.SetWindow(first, w1), 0);
  ASSERT_EQ(b.SetWindow(second, w2), 0);
  auto* r1 = static_cast<PluginInstance*>(first->pdata);
  auto* r2 = static_cast<PluginInstance*>(second->pdata);
  ASSERT_NE(r1->window, nullptr);
  ASSERT_NE(r2->window, nullptr);
  // The same handle again only resizes.
  OB_Window* before = r1->window;
  EXPECT_EQ(b.SetWindow(first, w1, 300, 200), 0);
  EXPECT_EQ(r1->window, before);
  // Each window gets its own procedure back.
  EXPECT_EQ(GetWindowLongPtrA(w1, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(PLG_WindowProc));
  // This third window is never handed to the plug-in, so its procedure is the one w1 and w2 had
  // before SetWindow. It serves as the reference for both teardowns.
  LONG_PTR own = GetWindowLongPtrA(b.MakeWindow(), GWLP_WNDPROC);
  EXPECT_EQ(b.Destroy(first), 0);
  EXPECT_EQ(GetWindowLongPtrA(w1, GWLP_WNDPROC), own);
  EXPECT_EQ(PLG_GetGlobals()->count, 1);
  EXPECT_EQ(SendMessageA(w2, WM_PAINT, 0, 0), 1);  // the second still works
  EXPECT_EQ(b.Destroy(second), 0);
  EXPECT_EQ(GetWindowLongPtrA(w2, GWLP_WNDPROC), own);
  EXPECT_EQ(PLG_GetGlobals()->count, 0);
  b.Stop();
  EXPECT_EQ(b.globalRefs, 0);
}

// Passing no window structure at all is an error, whereas a null handle passed through the helper
// is a valid call. Its effect depends on the instance: nothing before a window is set, teardown
// afterwards.
TEST(PluginInstances, NullHandleThenDestroy) {
  RecordingBrowser b;
  ASSERT_EQ(b.Start(), 0);
  NPP_t* instance = b.NewInstance();
  EXPECT_EQ(b.plugin.setwindow(instance, nullptr), NPERR_GENERIC_ERROR);
  EXPECT_EQ(b.plugin.setwindow(nullptr, nullptr), NPERR_GENERIC_ERROR);
  EXPECT_EQ(b.SetWindow(instance, nullptr), 0);  // no window yet: nothing happens
  ASSERT_NE(instance->pdata, nullptr);
  ASSERT_EQ(b.SetWindow(instance, b.MakeWindow()), 0);
  EXPECT_EQ(b.SetWindow(instance, nullptr), 0);  // torn down
  EXPECT_EQ(instance->pdata, nullptr);
  // With pdata gone the instance cannot take a window again, yet Destroy below must still accept
  // it.
  EXPECT_EQ(b.SetWindow(instance, b.MakeWindow()), NPERR_GENERIC_ERROR);
  EXPECT_EQ(b.Destroy(instance), 0);
  b.Stop();
}

TEST(PluginInstances, FullPagePrintLeavesThePageToTheBrowser) {
  RecordingBrowser b;
  ASSERT_EQ(b.Start(), 0);
  NPP_t* instance = b.NewInstance();
  ASSERT_EQ(b.SetWindow(instance, b.MakeWindow()), 0);
  NPPrint print{};
  print.mode = NP_FULL;
  // Starts at 1 so that the 0 expected below can only have been written by the print call.
  print.print.fullPrint.pluginPrinted = 1;
  b.plugin.print(instance, &print);
  EXPECT_EQ(print.print.fullPrint.pluginPrinted, 0);
  b.Destroy(instance);
  b.Stop();
}

TEST(PluginLibrary, ExportsOnlyTheEntryPointsAndJavaGlue) {
  std::string command = std::string("nm -D --defined-only ") + PW_PLUGIN_LIBRARY;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  std::array<char, 512> line{};
  while (fgets(line.data(), line.size(), pipe) != nullptr) {
    std::string l = line.data();
    // The name is the last column, as in "0000000000001139 T NP_Shutdown". On a line without a
    // blank, npos + 1 wraps to 0 and the whole line is taken.
    size_t last = l.find_last_of(' ');
    std::string name = l.substr(last + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (name.find('@') != std::string::npos) continue;  // version nodes
    names.insert(name);
  }
  // A failing nm shows up here as a bad exit status, not only as a set of names that differs.
  EXPECT_EQ(pclose(pipe), 0);
  std::set<std::string> wanted = {"NP_GetEntryPoints", "NP_Initialize", "NP_Shutdown",
                                  "NP_PlugingInit", "NP_PluginShutdown", "use_Zidado",
                                  "unuse_Zidado", "use_netscape_plugin_Plugin",
                                  "unuse_netscape_plugin_Plugin", "Java_Zidado_ZXCommand_stub",
                                  "native_Zidado_ZXCommand"};
  // The sets must be equal, so a missing entry point fails the test just as an additional symbol
  // does.
  EXPECT_EQ(names, wanted);
}

}  // namespace
