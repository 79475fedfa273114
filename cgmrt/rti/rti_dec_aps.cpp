// Decoders of the elements through which producers carry content of their
// own: application structures and their attributes, escapes, application
// data and messages.
#include "cgmrt/rti/rti_dec_shared.h"
#include "foundation/ut_error.h"

using namespace rtidec;

namespace {

// Members of an attribute's data record that are delivered.
constexpr int kMaxMembers = 64;

// A string into the scratch area at offset (or a block of its own when it
// does not fit what is left); clear text reads it after the separators that
// the caller has skipped, followed by a value separator or, when last, the
// terminator.
int ReadSpan(RTIP_ElementState* st, RTIP_Scan* s, int64_t offset, bool last, CGM_Span* span,
             RTIP_OwnedBlocks* owned) {
  void* block = nullptr;
  span->data = reinterpret_cast<char*>(Scratch() + offset);
  span->length = 0;
  int64_t room = static_cast<int64_t>(RTI_SCRATCH_SIZE) - offset;
  if (IsBinary()) {
    if (RTIP_ReadString(st, span, room, &block)) return 1;
  } else {
    bool ok = last ? RTIP_ScanLastString(s, span, room, &block)
                   : RTIP_ScanStringValue(s, span, room, &block);
    if (!ok) return RTIP_TextFail();
  }
  owned->Add(block);
  return 0;
}

// Where the next value goes after a span read by ReadSpan.
int64_t After(const CGM_Span& span, int64_t offset) {
  const unsigned char* start = Scratch() + offset;
  auto* data = reinterpret_cast<const unsigned char*>(span.data);
  return data == start ? offset + span.length : offset;
}

// The identifier and the keyword of ESCAPE, APPLDATA and MESSAGE, then the
// string that ends the element.
int DecodeValueAndString(RTIP_ElementState* st, int type, const int* set, int setCount,
                         void* record, int* value, CGM_Span* span) {
  RTIP_Scan s{};
  RTIP_OwnedBlocks owned;
  if (IsBinary()) {
    int32_t v;
    if (RTIP_ReadInt(st, type, &v)) return 1;
    *value = v;
  } else {
    bool ok = RTIP_BeginText(&s) &&
              (set ? RTIP_ScanEnum(&s, set, setCount, value) : RTIP_ScanInt32(&s, value));
    if (!ok) return RTIP_TextFail();
    if (!RTIP_SkipComma(&s)) RTIP_SkipSeparators(&s);
  }
  if (ReadSpan(st, &s, 0, true, span, &owned)) return 1;
  return CompleteRecord(st, &s, record);
}

}  // namespace

int RTIP_DecodeBeginAps(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTIP_OwnedBlocks owned;
  RTI_BeginAps r{};
  if (!IsBinary() && !RTIP_BeginText(&s)) return RTIP_TextFail();
  if (ReadSpan(st, &s, 0, false, &r.identifier, &owned)) return 1;
  if (ReadSpan(st, &s, After(r.identifier, 0), false, &r.type, &owned)) return 1;
  if (IsBinary()) {
    int32_t inheritance;
    if (RTIP_ReadInt(st, 11, &inheritance)) return 1;
    r.inheritance = inheritance;
  } else if (!RTIP_ScanEnum(&s, CGMW_SetInheritance, CGMW_SetSize(CGMW_SetInheritance),
                            &r.inheritance) ||
             !RTIP_AtTerminator(&s)) {
    return RTIP_TextFail();
  }
  return CompleteRecord(st, &s, &r);
}

int RTIP_DecodeApsAttribute(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTIP_OwnedBlocks owned;
  RTI_ApsAttribute r{};
  CGM_SdrMember members[kMaxMembers];
  void* block = nullptr;
  r.type.data = reinterpret_cast<char*>(Scratch());
  if (IsBinary()) {
    if (RTIP_ReadString(st, &r.type, RTI_SCRATCH_SIZE, &block)) return 1;
  } else {
    if (!RTIP_BeginText(&s) || !RTIP_ScanQuotedString(&s, &r.type, RTI_SCRATCH_SIZE, &block))
      return RTIP_TextFail();
    // The data-record reader starts right after the string.
    Ctx()->readPos += s.pos;
    s = RTIP_ScanHere();
  }
  owned.Add(block);
  int64_t offset = block ? 0 : (static_cast<int64_t>(r.type.length) + 7) & ~int64_t{7};
  RTIP_Scratch scratch{Scratch() + offset, static_cast<int64_t>(RTI_SCRATCH_SIZE) - offset};
  int count = 0;
  if (RTIP_ReadSdr(st, &s, members, kMaxMembers, &count, &scratch)) return 1;
  r.count = count;
  r.members = members;
  return CompleteRecord(st, &s, &r);
}

int RTIP_DecodeEscape(RTIP_ElementState* st) {
  RTI_Escape r{};
  return DecodeValueAndString(st, 12, nullptr, 0, &r, &r.identifier, &r.data);
}

int RTIP_DecodeMessage(RTIP_ElementState* st) {
  RTI_Message r{};
  return DecodeValueAndString(st, 11, CGMW_SetMessageAction, CGMW_SetSize(CGMW_SetMessageAction),
                              &r, &r.action, &r.text);
}
