// Hotspot events and group actions: event names, replies of "@" values,
// actions that call actions, and the restricted trust of every action,
// however it was started. (Pointer tracking over drawn groups runs through
// the host: tests/host.)
#include "app/ap_hotspot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ap_execute.h"
#include "app/ap_group_ext.h"
#include "app/ap_reply.h"
#include "foundation/host_event.h"
#include "tests/app/group_fixture.h"

namespace {

using grouptest::Attribute;
using grouptest::Grobject;
using grouptest::GroupPicture;

std::vector<std::string> g_events;
int RecordEvent(HostEvent* e) {
  std::string line = std::to_string(e->id) + " " + static_cast<const char*>(e->data);
  g_events.push_back(line);
  return 1;
}

std::string g_replies;
int RecordReply(const char* text) {
  g_replies += text;
  return 1;
}

class Hotspots : public grouptest::GroupTest {
 protected:
  void SetUp() override {
    grouptest::GroupTest::SetUp();
    WSYS_GetHookTable()->PostHotspotEvent = RecordEvent;
    g_events.clear();
    g_replies.clear();
    AP_SetQuerySeparator("|");
    Load({GroupPicture("main", Grobject("a", 5, 5, 45, 45) + Grobject("b", 45, 5, 85, 45) +
                                   Grobject("c", 5, 55, 45, 95))});
    sheet_ = SheetNamed("main");
  }
  void TearDown() override {
    AP_SetQuerySeparator("\n");
    AP_SetHostReplyCallback(nullptr);
    grouptest::GroupTest::TearDown();
  }
  // Adds an action (or, with kind "event", an event) extension to a group.
  void AddAction(const char* group, const char* name, const char* value,
                 const char* kind = "action") {
    const char* values[] = {value, nullptr};
    TA_Definition* d = nullptr;
    ASSERT_EQ(TA_Define(name, kind, values, nullptr, nullptr, &d), 1) << name;
    AP_ExtensionQuery q;
    AP_InitExtensionQuery(&q);
    AP_SetAddExtensionQuery(nullptr, name, 1, d, group, nullptr, 0, &q);
    TA_FreeDefinition(d, TA_MASK_ALL, 1);
    ASSERT_EQ(AP_AddGroupExtension(sheet_, &q), 1) << name << " " << UT_LastError;
    AP_FreeExtensionQuery(&q);
  }
  OB_Sheet* sheet_ = nullptr;
};

TEST_F(Hotspots, UnknownEventsAreNotPosted) {
  EXPECT_EQ(AP_SendHostEvent(window_, "wobble", "a", nullptr, 0), 0);
  EXPECT_EQ(AP_SendHostEvent(window_, "button1pressgroup", nullptr, nullptr, 0), 0);
  EXPECT_EQ(AP_SendHostEvent(window_, "mybutton1pressgroup", "a", nullptr, 0), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"7 a"}));
}

// "@" values are replies, never commands.
TEST_F(Hotspots, AtValuesReplyWithoutRunning) {
  AP_SetHostType(AP_HOST_PLUGIN);
  AP_SetHostReplyCallback(RecordReply);
  AddAction("a", "@ZX_ping", "@pong;exitpictora -force");
  AddAction("a", "button1press", "@ZX_ping", "event");
  EXPECT_EQ(AP_RunGroupAction(OB_FindGroup(sheet_, "a"), "ping"), 1);
  EXPECT_EQ(AP_RunGroupAction(OB_FindGroup(sheet_, "a"), "button1press"), 1);
  EXPECT_EQ(g_replies, "pong;exitpictora -force\n!0!pong;exitpictora -force!0!");
  AP_SetHostType(AP_HOST_RUNTIME);
}

// Actions that call each other end, with a diagnostic, and everything an
// action runs stays restricted even when the page started it with full
// trust.
TEST_F(Hotspots, ActionsStayRestrictedAndEnd) {
  AddAction("a", "loop", "execute -extension loop");
  AddAction("a", "ping", "execute -group b -extension pong");
  AddAction("b", "pong", "execute -group a -extension ping");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  AP_RunGroupAction(OB_FindGroup(sheet_, "a"), "loop");
  AP_RunGroupAction(OB_FindGroup(sheet_, "a"), "ping");
  const std::string out =
      testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("deeper than"), std::string::npos) << out;

  AddAction("a", "rename", "execute -extension inner");
  AddAction("a", "inner", "changegroup -group a -groupname renamed;changegroup -color green");
  testing::internal::CaptureStderr();
  EXPECT_EQ(AP_ExecuteCommand(AP_GetCommandContext(), "execute -group a -extension rename"), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("not allowed"), std::string::npos) << said;
  OB_Group* a = OB_FindGroup(sheet_, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->properties.color, "green");
}

// Ten nested copies of an action that runs itself: the event ends within
// its budget of commands, with one diagnostic, and the next event has a
// budget of its own.
TEST_F(Hotspots, FanOutEndsWithinTheBudget) {
  AP_SetHostType(AP_HOST_PLUGIN);
  AP_SetHostReplyCallback(RecordReply);
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "execute -extension fan;";
  AddAction("a", "fan", (ten + "execute -extension leaf").c_str());
  AddAction("a", "leaf", "@x");
  for (int round = 0; round < 2; ++round) {
    g_replies.clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    AP_RunGroupAction(OB_FindGroup(sheet_, "a"), "fan");
    testing::internal::GetCapturedStdout();
    const std::string out = testing::internal::GetCapturedStderr();
    size_t said = 0;
    for (size_t at = 0; (at = out.find("ran past 1000 commands", at)) != std::string::npos; ++at)
      ++said;
    EXPECT_EQ(said, 1u) << out.substr(0, 2000);
    const size_t leaves = g_replies.size() / std::string("x!0!").size();
    EXPECT_GT(leaves, 0u);
    EXPECT_LE(leaves, 1000u);
  }
  AP_SetHostType(AP_HOST_RUNTIME);
}

}  // namespace

namespace {

std::vector<std::string> g_tips;
void ShowTip(OB_Window*, const UT_Point*, const char* text) {
  g_tips.push_back(std::string("show ") + text);
}
int EraseTip(OB_Window*) {
  g_tips.push_back("erase");
  return 1;
}

// A grobject's screen tip: entering shows the tip with the group's value in
// place of its reference, leaving erases it.
using ScreenTips = grouptest::GroupTest;
TEST_F(ScreenTips, ShowAndGo) {
  WSYS_GetHookTable()->DisplayUsertip = ShowTip;
  WSYS_GetHookTable()->EraseUsertip = EraseTip;
  Load({GroupPicture("main",
                     Grobject("tip", 5, 5, 45, 45, Attribute("screentip", {"Pump <1> &A"})))});
  OB_Group* tip = Group("main", "tip");
  ASSERT_NE(tip, nullptr);
  g_tips.clear();
  EXPECT_EQ(AP_RunGroupAction(tip, "cursorenter"), 1);
  EXPECT_EQ(AP_RunGroupAction(tip, "cursorexit"), 1);
  EXPECT_EQ(g_tips, (std::vector<std::string>{"erase", "show Pump <1> &A", "erase"}));
}

}  // namespace
