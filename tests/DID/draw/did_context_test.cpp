/*
 * Checks the life of a DID_Context and the forwarders that pass calls to a device's slots.
 * DID_Init makes a context with an empty slot table, REC_Open fills the table from a recording
 * device, and DID_Term releases cached buffers and closes the device. Slots are known by number,
 * both when a test leaves some out and when it sets the device's answer for one. The recording
 * device logs each slot call as a line of text, which the tests take and compare. The butt cap
 * mode and the allocation hooks belong to the process, so tests that change them put them back.
 */
#include "DID/draw/did_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "DID/draw/did_clip.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_pattern.h"
#include "DID/draw/did_target.h"
#include "DID/draw/did_view.h"
#include "foundation/ut_error.h"
#include "tests/DID/draw/recording_device.h"

namespace {

using Lines = std::vector<std::string>;

// Supplies a fresh context but leaves opening the device to each test, since several need the
// slots empty. The device is a member and so outlives the DID_Term in TearDown, which may still
// call into it.
struct ContextFixture : ::testing::Test {
  DID_Context* ctx = nullptr;
  RecordingDevice device;
  void SetUp() override { ASSERT_EQ(DID_Init(&ctx), 1); }
  void TearDown() override {
    if (ctx != nullptr) DID_Term(ctx);
  }
};

// Exact comparison is right here: 0 and 1 have exact float values, and an identity transform is
// set, not computed.
bool IsIdentity(const UT_Transform& t) {
  return t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.e == 0 && t.f == 0;
}

TEST_F(ContextFixture, StartsOnTheWindowWithIdentityTransformsAndOneEmptyClip) {
  EXPECT_EQ(ctx->targetKind, DID_TARGET_WINDOW);
  EXPECT_EQ(ctx->current, &ctx->windowView);
  for (const UT_Transform* t :
       {&ctx->windowView, &ctx->bitmapView, &ctx->inverseView, &ctx->windowBase, &ctx->bitmapBase})
    EXPECT_TRUE(IsIdentity(*t));
  EXPECT_EQ(ctx->currentClip, ctx->windowClip);
  EXPECT_EQ(ctx->clipCount, 1);
  EXPECT_EQ(ctx->windowClip[0].x2, 0.0f);
  EXPECT_EQ(ctx->overrideFlags, 0);
  // The three components add up to 765, which for values of at most 255 means white.
  EXPECT_EQ(ctx->overrideColor[0] + ctx->overrideColor[1] + ctx->overrideColor[2], 3 * 255);
  EXPECT_EQ(ctx->deviceState, nullptr);
  EXPECT_EQ(ctx->worldClipBoxSet, 0);
  ASSERT_NE(ctx->patterns, nullptr);
  EXPECT_EQ(ctx->patterns->count, DID_PATTERN_TABLE_SIZE);
  // Slot numbers start at 1 and run up to and including DID_SLOT_COUNT.
  for (int n = 1; n <= DID_SLOT_COUNT; ++n) EXPECT_FALSE(REC_HasSlot(&ctx->slots, n)) << n;
}

// Opening is all or nothing: a device that lacks one of slots 26, 41, 44 or 61 leaves the whole
// table empty, including the slots it did provide. A caller therefore never sees a half-filled
// table after a refusal.
TEST_F(ContextFixture, DeviceWithoutARequiredSlotIsRefusedAtOpen) {
  for (int missing : {26, 41, 44, 61}) {
    // Cleared in each round, so that the code left by the previous refusal cannot pass for this
    // one's.
    UT_LastError = 0;
    EXPECT_EQ(REC_Open(ctx, &device, {missing}), 0) << missing;
    EXPECT_EQ(UT_LastError, DID_ERR_MISSING_SLOT);
    for (int n = 1; n <= DID_SLOT_COUNT; ++n) EXPECT_FALSE(REC_HasSlot(&ctx->slots, n));
  }
  // Optional slots may stay empty.
  EXPECT_EQ(REC_Open(ctx, &device, {1, 5, 19, 40, 42, 60}), 1);
  EXPECT_TRUE(REC_HasSlot(&ctx->slots, 41));
  EXPECT_FALSE(REC_HasSlot(&ctx->slots, 42));
}

// A forwarder call and the result it must give on a context whose slots are
// all empty.
struct EmptyCase {
  const char* name;
  // Takes the context as an argument, so that one list serves both the context with empty slots
  // and the null context.
  std::function<int(DID_Context*)> call;
  // Applies to the empty context only; with a null context the expected result is 0 throughout.
  int result;
};

std::vector<EmptyCase> EmptyCases() {
  // Static, because the lambdas below use these variables without capturing them and are called
  // after this function has returned.
  static UT_Point p{1, 2}, q{5, 9};
  static double one = 1;
  return {
      {"EraseBackground", [](DID_Context* c) { return DID_EraseBackground(c); }, 1},
      {"Flush", [](DID_Context* c) { return DID_Flush(c); }, 1},
      {"ClearBackground", [](DID_Context* c) { return DID_ClearBackground(c, 1, 2, 3); }, 1},
      {"GetDevicePalette", [](DID_Context* c) { return DID_GetDevicePalette(c, nullptr); }, 1},
      {"RealizePalette", [](DID_Context* c) { return DID_RealizePalette(c); }, 1},
      {"DeletePalette", [](DID_Context* c) { return DID_DeletePalette(c); }, 1},
      {"CallSlot36", [](DID_Context* c) { return DID_CallSlot36(c, 1, 2); }, 1},
      {"SetLinePen", [](DID_Context* c) { return DID_SetLinePen(c, nullptr); }, 1},
      {"SetEdgePen", [](DID_Context* c) { return DID_SetEdgePen(c, nullptr); }, 1},
      {"DrawRaster",
       [](DID_Context* c) { return DID_DrawRaster(c, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, nullptr); },
       1},
      {"DrawImage",
       [](DID_Context* c) {
         return DID_DrawImage(c, nullptr, nullptr, 0, 0, 1, 1, 0, 0, 0, nullptr, nullptr, nullptr);
       },
       1},
      {"SelectTarget", [](DID_Context* c) { return DID_SelectTarget(c, nullptr, 3); }, 1},
      {"CreateOffscreen",
       [](DID_Context* c) {
         return DID_CreateOffscreen(c, nullptr, nullptr, &one, &one, 3, nullptr);
       },
       1},
      {"DestroyOffscreen", [](DID_Context* c) { return DID_DestroyOffscreen(c, nullptr); }, 1},
      {"ReleaseBackBuffer", [](DID_Context* c) { return DID_ReleaseBackBuffer(c); }, 1},
      {"ReleaseDrawingSurface", [](DID_Context* c) { return DID_ReleaseDrawingSurface(c); }, 1},
      {"BlitBackBuffer", [](DID_Context* c) { return DID_BlitBackBuffer(c, 0, 0); }, 1},
      {"EraseRect", [](DID_Context* c) { return DID_EraseRect(c, &p, &q, 1); }, 1},
      {"CaptureImage",
       [](DID_Context* c) { return DID_CaptureImage(c, nullptr, 0, 1, 1, 8, nullptr, nullptr); },
       1},
      {"SetClearOffscreenFlag", [](DID_Context* c) { return DID_SetClearOffscreenFlag(c, 1); }, 1},
      {"GetOverhang",
       [](DID_Context* c) { return DID_GetOverhang(c, nullptr, nullptr, nullptr, nullptr); }, 1},
      {"CreateMemoryDC", [](DID_Context* c) { return DID_CreateMemoryDC(c); }, 1},
      {"ReleaseGdiObjects", [](DID_Context* c) { return DID_ReleaseGdiObjects(c); }, 1},
      {"ComposeFrame",
       [](DID_Context* c) {
         return DID_ComposeFrame(c, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 1);
       },
       1},
      {"BeginBackBuffer", [](DID_Context* c) { return DID_BeginBackBuffer(c, &p, &q, 1); }, 1},
      {"SetClipRect", [](DID_Context* c) { return DID_SetClipRect(c, 0, 0, 1, 1); }, 1},
      {"SetOrigin", [](DID_Context* c) { return DID_SetOrigin(c, 1, 1); }, 0},
      {"SetDeviceWindow",
       [](DID_Context* c) { return DID_SetDeviceWindow(c, nullptr, nullptr, 1); }, 0},
      {"SaveWindowToOffscreen", [](DID_Context* c) { return DID_SaveWindowToOffscreen(c, 0); }, 0},
      // The slots a device must provide: no crash, a failure with 4001.
      {"HasDC", [](DID_Context* c) { return DID_HasDC(c, 0, 0); }, 0},
      {"AttachDC", [](DID_Context* c) { return DID_AttachDC(c, nullptr, 0); }, 0},
      {"SetButtCapMode", [](DID_Context* c) { return DID_SetButtCapMode(c, 0); }, 0},
      {"SetBackgroundColor", [](DID_Context* c) { return DID_SetBackgroundColor(c, 1, 2, 3); }, 0},
  };
}

// An empty optional slot usually counts as success, so callers need not ask what a device
// supports. The exceptions are calls whose result 0 tells the caller that nothing happened, such
// as DID_SetOrigin.
TEST_F(ContextFixture, EmptySlotsMeanNothingToDoAndRequiredOnesFailWithoutCrash) {
  for (const EmptyCase& c : EmptyCases()) {
    UT_LastError = 0;
    EXPECT_EQ(c.call(ctx), c.result) << c.name;
    // A failure may leave no error code, but a code that is set must be the one for a missing
    // slot.
    if (c.result == 0 && UT_LastError != 0) {
      EXPECT_EQ(UT_LastError, DID_ERR_MISSING_SLOT) << c.name;
    }
  }
  // The mode is shared by the process; setting it to 0 keeps this test from affecting later ones.
  DID_SetButtCapMode(nullptr, 0);
}

TEST(ContextForwarders, NullContextGivesNoContextError) {
  for (const EmptyCase& c : EmptyCases()) {
    // Copied into a std::string because == on two char pointers would compare addresses, not text.
    const std::string name = c.name;
    if (name == "SetBackgroundColor") continue;  // 0 without a code
    if (name == "SetButtCapMode") continue;      // process-wide: no context needed
    UT_LastError = 0;
    EXPECT_EQ(c.call(nullptr), 0) << name;
    EXPECT_EQ(UT_LastError, DID_ERR_NO_CONTEXT) << name;
  }
  UT_LastError = 0;
  // The one forwarder here that fails on a null context without setting a code, hence tested apart
  // from the loop.
  EXPECT_EQ(DID_SetBackgroundColor(nullptr, 1, 2, 3), 0);
  EXPECT_EQ(UT_LastError, 0);
  EXPECT_EQ(DID_Term(nullptr), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_NO_CONTEXT);
  DID_SetButtCapMode(nullptr, 0);
}

// Each forwarder reaches its own slot with its arguments.
TEST_F(ContextFixture, ForwardersReachTheirSlotsWithTheirArguments) {
  ASSERT_EQ(REC_Open(ctx, &device), 1);
  // Only its address matters: it stands in for a handle, and the log shows that same address as p1
  // in both calls that pass it.
  int dummy = 0;
  struct Case {
    std::function<int()> call;
    std::string line;
  };
  // The loop expects 1 from each call. DID_GetColorMap returns a pointer instead, so its case
  // compares it with null: this device makes no map, and the comparison gives 1.
  const Case cases[] = {
      {[&] { return DID_EraseBackground(ctx); }, "EraseBackground"},
      {[&] { return DID_Flush(ctx); }, "Flush"},
      {[&] { return DID_HasDC(ctx, 7, 8); }, "HasDC"},
      {[&] { return DID_CallSlot36(ctx, 4, 5); }, "ReservedTwoValues 4 5"},
      {[&] { return DID_SetLinePen(ctx, nullptr); }, "SetLinePen null 0"},
      {[&] { return DID_SetEdgePen(ctx, nullptr); }, "SetEdgePen null"},
      {[&] { return DID_RealizePalette(ctx); }, "RealizePalette"},
      {[&] { return DID_DeletePalette(ctx); }, "DeletePalette"},
      {[&] { return DID_GetDevicePalette(ctx, nullptr); }, "GetPalette"},
      {[&] { return DID_GetColorMap(ctx) == nullptr; }, "PrepareColorMap"},
      {[&] { return DID_AttachDC(ctx, &dummy, 5); }, "AttachDC p1 5"},
      {[&] { return DID_SetDeviceWindow(ctx, &dummy, nullptr, 1); }, "SetWindow p1 null 1"},
      {[&] { return DID_SetButtCapMode(ctx, 1); }, "SetButtCapMode 1"},
      {[&] { return DID_SetClearOffscreenFlag(ctx, 1); }, "SetClearOffscreenFlag 1"},
      {[&] { return DID_SaveWindowToOffscreen(ctx, 1); }, "SaveWindowToOffscreen 1"},
      {[&] { return DID_BlitBackBuffer(ctx, 3, 4); }, "BlitBackBuffer 3 4"},
      {[&] { return DID_CreateMemoryDC(ctx); }, "CreateMemoryDC"},
      {[&] { return DID_ReleaseGdiObjects(ctx); }, "ReleaseGdiObjects"},
      {[&] { return DID_SetOrigin(ctx, -2, 6); }, "SetOrigin -2 6"},
      {[&] { return DID_ClearBackground(ctx, 10, 20, 30); }, "ClearToColor 10 20 30"},
      {[&] { return DID_SetBackgroundColor(ctx, 1, 2, 3); }, "SetBackgroundColor 1 2 3"},
      {[&] { return DID_DrawRaster(ctx, nullptr, 1, 2, 3, 4, 5, 6, 7, 8, nullptr); },
       "DrawRaster null 1 2 3 4 5 6 7 8 null"},
      {[&] { return DID_CaptureImage(ctx, nullptr, 9, 20, 30, 8, nullptr, nullptr); },
       "CaptureImage null 9 20 30 8"},
  };
  for (const Case& c : cases) {
    // Take returns the log and empties it, so the comparison below sees just this call. A
    // forwarder that reached a second slot would fail too, because the whole list is compared.
    device.Take();
    EXPECT_EQ(c.call(), 1) << c.line;
    EXPECT_EQ(device.Take(), Lines{c.line});
  }
  // The table above set the mode to 1 through a context. The next call sets it back to 0 without
  // one, and the getter sees both changes.
  EXPECT_EQ(DID_GetButtCapMode(), 1);
  DID_SetButtCapMode(nullptr, 0);
  EXPECT_EQ(DID_GetButtCapMode(), 0);
}

// A forwarder passes on whatever the device answers, but the context takes over the new colour
// only on exactly 1. After the answers 2 and 0 the colour is still 1, 2, 3 from the first call.
TEST_F(ContextFixture, BackgroundColourIsRecordedOnlyWhenTheDeviceAnswersOne) {
  ASSERT_EQ(REC_Open(ctx, &device), 1);
  int r, g, b;
  ASSERT_EQ(DID_ClearBackground(ctx, 1, 2, 3), 1);
  // Answers are keyed by slot number: 37 is the slot behind DID_ClearBackground and 61 the one
  // behind DID_SetBackgroundColor.
  device.answers[37] = 2;
  EXPECT_EQ(DID_ClearBackground(ctx, 4, 5, 6), 2);
  device.answers[61] = 0;
  EXPECT_EQ(DID_SetBackgroundColor(ctx, 7, 8, 9), 0);
  DID_GetBackgroundColor(ctx, &r, &g, &b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{1, 2, 3}));
  device.answers[61] = 1;
  EXPECT_EQ(DID_SetBackgroundColor(ctx, 7, 8, 9), 1);
  DID_GetBackgroundColor(ctx, &r, &g, &b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{7, 8, 9}));
}

TEST_F(ContextFixture, OverrideColourAndSwitchesAreStored) {
  const int red[3] = {255, 0, 0};
  int flags = -1, rgb[3];
  DID_SetOverrideColor(ctx, 4, red);
  // The flags are replaced even when no colour is given: 4 becomes 8 while red stays.
  DID_SetOverrideColor(ctx, 8, nullptr);  // keeps the colour
  DID_GetOverrideColor(ctx, &flags, rgb);
  EXPECT_EQ(flags, 8);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  // The box switch is reduced to 0 or 1, so 7 is stored as 1, whereas the thin-line value below is
  // kept as given.
  DID_SetBoxDisplay(ctx, 7);
  EXPECT_EQ(ctx->boxDisplay, 1);
  DID_SetBoxDisplay(ctx, 0);
  EXPECT_EQ(ctx->boxDisplay, 0);
  EXPECT_EQ(DID_SetThziDados(ctx, 3), 1);
  EXPECT_EQ(ctx->thinLine, 3);
  EXPECT_EQ(DID_SetLineStyleVariant(ctx, 1), 1);
  EXPECT_EQ(DID_SetDashScale(ctx, 2.5), 1);
  EXPECT_EQ(ctx->dashScale, 2.5);
}

TEST_F(ContextFixture, GetTransformIsIdentityWithoutADeviceAndTheDevicesOtherwise) {
  // Filled with nines so that the identity must really be written, not merely left over.
  UT_Transform t{9, 9, 9, 9, 9, 9};
  EXPECT_EQ(DID_GetTransform(ctx, nullptr), 0);
  EXPECT_EQ(DID_GetTransform(ctx, &t), 1);
  EXPECT_TRUE(IsIdentity(t));
  ASSERT_EQ(REC_Open(ctx, &device), 1);
  // A view 100 units wide on a device area of 200 by 100 pixels gives the scale 200 / 100 = 2, and
  // the world origin lands at half the height, f = 50.
  DID_SetView(ctx, 100, 0, 0, 200, 100, nullptr, 1);
  EXPECT_EQ(DID_GetTransform(ctx, &t), 1);
  EXPECT_EQ(t.a, 2.0f);
  EXPECT_EQ(t.f, 50.0f);
}

// Cached buffers belong to the device, so they must be destroyed while it is still open; the log
// has to show DestroyOffscreen before Close.
TEST(ContextTeardown, CachedPatternBuffersGoThroughTheDeviceThenItCloses) {
  DID_Context* ctx = nullptr;
  RecordingDevice device;
  ASSERT_EQ(DID_Init(&ctx), 1);
  ASSERT_EQ(REC_Open(ctx, &device), 1);
  DID_Buffer buffer = nullptr;
  double w = 8, h = 8;
  ASSERT_EQ(DID_CreateOffscreen(ctx, nullptr, nullptr, &w, &h, 3, &buffer), 1);
  ctx->patterns->entries[4].buffer = buffer;
  ctx->patterns->entries[4].inUse = DID_PATTERN_IN_USE;
  // Entry 5 holds the same buffer but is not marked in use. If teardown looked at the buffer
  // alone, buf1 would be destroyed twice and appear twice in the log.
  ctx->patterns->entries[5].buffer = buffer;  // free entries keep nothing
  device.Take();
  EXPECT_EQ(DID_Term(ctx), 1);
  EXPECT_EQ(device.Take(), (Lines{"DestroyOffscreen buf1", "Close"}));
  EXPECT_EQ(device.closed, 1);
}

TEST(ContextTeardown, WithoutCloseSlotTheContextIsStillFreedAndCloseAnswersTheResult) {
  DID_Context* ctx = nullptr;
  RecordingDevice device;
  ASSERT_EQ(DID_Init(&ctx), 1);
  // Slot 19 is the close slot. Without it DID_Term has no answer to pass on and returns 1.
  ASSERT_EQ(REC_Open(ctx, &device, {18, 19}), 1);
  EXPECT_EQ(DID_Term(ctx), 1);  // leak-checked under the sanitizer
  EXPECT_TRUE(device.calls.empty());

  ASSERT_EQ(DID_Init(&ctx), 1);
  ASSERT_EQ(REC_Open(ctx, &device), 1);
  // With the slot present, the device's answer becomes the result of DID_Term, here 0.
  device.answers[19] = 0;
  EXPECT_EQ(DID_Term(ctx), 0);
}

// Global because the hooks are plain function pointers and cannot carry state of their own.
int g_allocations = 0;
int g_frees = 0;
void* CountingAlloc(size_t size) {
  ++g_allocations;
  return std::malloc(size);
}
void CountingFree(void* block) {
  ++g_frees;
  std::free(block);
}
void* FailingAlloc(size_t) {
  return nullptr;
}
// Serves the context, then fails: the pattern table cannot be made.
void* SecondFails(size_t size) {
  // Succeeds only on the call that raises the counter to 1, so g_allocations must be 0 before the
  // hook is put to use.
  return ++g_allocations == 1 ? std::malloc(size) : nullptr;
}

// Hooks are changed only while no context is alive, since a block must go back to the free
// function that matches its allocator. The three allocations of DID_Init are answered by three
// frees in DID_Term.
TEST(ContextAllocation, HooksServeTheLayerAndFailureLeavesNoContext) {
  DID_Start(CountingAlloc, CountingFree);
  DID_Context* ctx = nullptr;
  ASSERT_EQ(DID_Init(&ctx), 1);
  EXPECT_EQ(g_allocations, 3);  // context, pattern table, its entries
  DID_Term(ctx);
  EXPECT_EQ(g_frees, 3);

  DID_Start(FailingAlloc, CountingFree);
  UT_LastError = 0;
  // A non-null address that is never followed; it shows that a failed DID_Init sets the pointer to
  // null rather than leaving it alone.
  ctx = reinterpret_cast<DID_Context*>(&g_frees);
  EXPECT_EQ(DID_Init(&ctx), 0);
  EXPECT_EQ(ctx, nullptr);
  EXPECT_EQ(UT_LastError, DID_ERR_MEMORY);

  // A context whose pattern table fails is freed, not handed out half made.
  g_allocations = g_frees = 0;
  DID_Start(SecondFails, CountingFree);
  EXPECT_EQ(DID_Init(&ctx), 0);
  EXPECT_EQ(ctx, nullptr);
  // The context was the one block obtained, so exactly one free is due; the failed second request
  // leaves nothing to release.
  EXPECT_EQ(g_frees, 1);
  // Takes the test's hooks away again. Otherwise SecondFails, its counter already past 1, would
  // refuse each later allocation in the process.
  DID_Start(nullptr, nullptr);
}

TEST(PatternTable, CountNotAboveZeroIsRefused) {
  // Again a non-null start value that is never followed, so the null expected after the refusal
  // must come from the call.
  DID_PatternTable* table = reinterpret_cast<DID_PatternTable*>(&g_frees);
  UT_LastError = 0;
  EXPECT_EQ(DID_CreatePatternTable(&table, 0), 0);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(UT_LastError, DID_ERR_PATTERN_COUNT);
  ASSERT_EQ(DID_CreatePatternTable(&table, 2), 1);
  // Index 1 is the last of the two entries, so this also shows that marking entries free reaches
  // the end of the table.
  EXPECT_EQ(table->entries[1].inUse, DID_PATTERN_FREE);
  DID_DestroyPatternTable(nullptr, table);  // no device: the table is still freed
}

}  // namespace
