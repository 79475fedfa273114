// Decoders of the delimiter, descriptor and control elements, and the
// one-integer, on/off and colour decoders that attributes share with them.
// These change the reader's decoding state: precisions, VDC type, colour
// selection mode, width modes and the producer flag.
#include <algorithm>
#include <cstring>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti_dec_shared.h"
#include "foundation/ut_error.h"

using namespace rtidec;

namespace {

void SetCode(int* word, int code) {
  if (code >= 0) *word = code;
}

// A clear-text integer that fits 32 bits, with its full value kept.
bool ScanInteger(RTIP_Scan* s, int64_t* full, int32_t* value) {
  int64_t start = s->pos;
  if (!RTIP_ScanIntegerValue(s, full)) return false;
  if (*full < INT32_MIN || *full > static_cast<int64_t>(UINT32_MAX)) {
    s->pos = start;
    return false;
  }
  *value = static_cast<int32_t>(static_cast<uint32_t>(*full));
  return true;
}

}  // namespace

// Marks the producers whose structured data records may come unwrapped:
// only the first description of a file counts, and an empty one means
// wrapped records. Names are matched ignoring the case of a to z, in place,
// so no copy of the text is needed.
// Asked of one element a file, so kept out of the string decoder.
[[gnu::noinline]] void RTIP_CheckProducer(RTI_FileContext* ctx, const CGM_Span& text) {
  if (ctx->sdrWrapMode != RTIP_SDR_UNDECIDED) return;
  ctx->sdrWrapMode = RTIP_SDR_WRAPPED;
  static const char* const kProducers[] = {"ZERIX", "PICTORA", "HALVARD", "VELMORA"};
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  for (const char* name : kProducers) {
    int64_t n = static_cast<int64_t>(strlen(name));
    for (int64_t at = 0; at + n <= text.length; at++) {
      int64_t k = 0;
      while (k < n && upper(text.data[at + k]) == name[k]) k++;
      if (k == n) {
        ctx->sdrWrapMode = RTIP_SDR_PROBE;
        return;
      }
    }
  }
}

namespace {

// The end of a string element whose string took a block of its own, which
// is freed once the callback has it.
[[gnu::noinline]] int ConcludeOwnedString(RTIP_ElementState* st, RTIP_Scan* s, CGM_Span* span,
                                          void* block) {
  RTIP_OwnedBlocks owned;
  owned.Add(block);
  if (st->code == CGM_E_MFDESC) RTIP_CheckProducer(Ctx(), *span);
  return RTIP_Conclude(st, s, RTIP_CallBackRecord(st, span));
}

}  // namespace

// Most strings fit the scratch area: their element ends without a block to
// free.
int RTIP_DecodeString(RTIP_ElementState* st) {
  RTI_FileContext* ctx = Ctx();
  RTIP_Scan s{};
  void* block = nullptr;
  CGM_Span span{0, reinterpret_cast<char*>(RTIP_State().scratch)};
  if (ctx->encoding == RTI_ENC_BINARY) {
    if (RTIP_ReadString(st, &span, RTI_SCRATCH_SIZE, &block)) return 1;
  } else if (!RTIP_BeginText(&s) || !RTIP_ScanLastString(&s, &span, RTI_SCRATCH_SIZE, &block)) {
    return RTIP_TextFail();
  }
  if (block) return ConcludeOwnedString(st, &s, &span, block);
  if (st->code == CGM_E_MFDESC) RTIP_CheckProducer(ctx, span);
  return RTIP_Conclude(st, &s, RTIP_CallBackRecord(ctx, st, &span));
}

namespace {

// A binary element without parameters, or clear text with anything before
// its terminator.
[[gnu::noinline]] int NoParametersGenerally(RTIP_ElementState* st) {
  if (IsBinary()) {
    if (st->left > 0 || st->more) return RTIP_SetError(2015);
    return RTIP_Conclude(st, nullptr, RTIP_CallBackNone(st));
  }
  RTIP_Scan s = RTIP_ScanHere();
  if (!RTIP_AtTerminator(&s)) return RTIP_TextFail();
  return RTIP_Conclude(st, &s, RTIP_CallBackNone(st));
}

}  // namespace

// Clear text mostly has the terminator right behind the keyword: the read
// position moves past it after the callback, as RTIP_EndElement moves it.
int RTIP_DecodeNoParameters(RTIP_ElementState* st) {
  RTI_FileContext* ctx = Ctx();
  unsigned char* at = ctx->readPos;
  if (ctx->encoding == RTI_ENC_BINARY || at >= ctx->dataEnd || (*at != ';' && *at != '/'))
    return NoParametersGenerally(st);
  const int called = RTIP_CallBackNone(st);
  if (called == 1) return 1;
  ctx->readPos = at + 1;
  return called == 2 ? 1 : 0;
}

int RTIP_DecodeNoOp(RTIP_ElementState* st) {
  RTIP_CallArgs a{};
  if (IsBinary()) {
    int64_t total;
    if (RTIP_FinishElement(st, &total)) return 1;
    a.i1 = total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
    return RTIP_Complete(st, nullptr, a);
  }
  int end;
  if (RTIP_SkipElement(0, 0, &end)) return 1;
  return RTIP_Complete(st, nullptr, a);
}

int RTIP_DecodeInteger(RTIP_ElementState* st) {
  RTIP_Scan s{};
  int64_t full = 0;
  int32_t value = 0;
  if (IsBinary()) {
    int type = 10;
    if (st->code == CGM_E_MFVERSION || st->code == CGM_E_COLRPREC ||
        st->code == CGM_E_COLRINDEXPREC)
      type = 12;
    else if (st->code == CGM_E_MAXCOLRINDEX)
      type = 9;
    if (RTIP_ReadInt(st, type, &value)) return 1;
    full = value;
  } else if (!RTIP_BeginText(&s) || !ScanInteger(&s, &full, &value) || !RTIP_AtTerminator(&s)) {
    return RTIP_TextFail();
  }
  RTIP_CallArgs a{};
  a.i1 = value;
  bool binary = IsBinary();
  return RTIP_Complete(st, &s, a, [&] {
    RTI_FileContext* ctx = Ctx();
    int code = binary ? CGMW_WidthFromBits(full) : CGMW_WidthFromLargest(full);
    if (st->code == CGM_E_COLRPREC) SetCode(&ctx->colourPrecision, code);
    if (st->code == CGM_E_COLRINDEXPREC) SetCode(&ctx->colourIndexPrecision, code);
  });
}

int RTIP_DecodeVdcType(RTIP_ElementState* st) {
  RTIP_Scan s{};
  int value;
  if (ReadEnumElement(st, &s, CGMW_SetVdcType, CGMW_SetSize(CGMW_SetVdcType), &value)) return 1;
  RTIP_CallArgs a{};
  a.i1 = value;
  return RTIP_Complete(st, &s, a, [&] {
    if (value == 0 || value == 1) Ctx()->vdcType = value;
  });
}

// INTEGERPREC, VDCINTEGERPREC and INDEXPREC share one form: binary the bit
// count, clear text the smallest and largest value.
static int DecodePrecisionPair(RTIP_ElementState* st, int* word) {
  RTIP_Scan s{};
  RTIP_CallArgs a{};
  int code;
  if (IsBinary()) {
    int32_t bits;
    if (RTIP_ReadInt(st, 12, &bits)) return 1;
    a.i1 = bits;
    code = CGMW_WidthFromBits(bits);
  } else {
    int64_t smallest, largest;
    int32_t lo, hi;
    if (!RTIP_BeginText(&s) || !ScanInteger(&s, &smallest, &lo) || !RTIP_SkipValueSeparator(&s) ||
        !ScanInteger(&s, &largest, &hi) || !RTIP_AtTerminator(&s))
      return RTIP_TextFail();
    a.i1 = lo;
    a.i2 = hi;
    code = CGMW_WidthFromLargest(largest);
  }
  return RTIP_Complete(st, &s, a, [&] { SetCode(word, code); });
}

int RTIP_DecodeIntegerPrecision(RTIP_ElementState* st) {
  RTI_FileContext* ctx = Ctx();
  return DecodePrecisionPair(
      st, st->code == CGM_E_VDCINTEGERPREC ? &ctx->vdcIntegerPrecision : &ctx->integerPrecision);
}

int RTIP_DecodeIndexPrecision(RTIP_ElementState* st) {
  return DecodePrecisionPair(st, &Ctx()->indexPrecision);
}

int RTIP_DecodeRealPrecision(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTIP_CallArgs a{};
  int form = -1;
  if (IsBinary()) {
    int32_t kind, first, second;
    if (RTIP_ReadInt(st, 11, &kind) || RTIP_ReadInt(st, 12, &first) ||
        RTIP_ReadInt(st, 12, &second))
      return 1;
    a.d1 = kind;
    a.d2 = first;
    a.i1 = second;
    if (kind == 0 && first == 9 && second == 23) form = 2;
    if (kind == 0 && first == 12 && second == 52) form = 3;
    if (kind == 1 && first == 16 && second == 16) form = 0;
    if (kind == 1 && first == 32 && second == 32) form = 1;
  } else {
    int64_t full;
    int32_t digits;
    if (!RTIP_BeginText(&s) || !RTIP_ScanReal(&s, &a.d1) || !RTIP_SkipValueSeparator(&s) ||
        !RTIP_ScanReal(&s, &a.d2) || !RTIP_SkipValueSeparator(&s) ||
        !ScanInteger(&s, &full, &digits) || !RTIP_AtTerminator(&s))
      return RTIP_TextFail();
    a.i1 = digits;
  }
  return RTIP_Complete(st, &s, a, [&] {
    RTI_FileContext* ctx = Ctx();
    SetCode(st->code == CGM_E_VDCREALPREC ? &ctx->vdcRealPrecision : &ctx->realPrecision, form);
  });
}

int RTIP_DecodeColourValueExtent(RTIP_ElementState* st) {
  RTIP_Scan s{};
  int minimum[3] = {}, maximum[3] = {};
  if (IsBinary()) {
    for (int i = 0; i < 3; i++)
      if (RTIP_ReadInt(st, 8, &minimum[i])) return 1;
    for (int i = 0; i < 3; i++)
      if (RTIP_ReadInt(st, 8, &maximum[i])) return 1;
  } else if (!RTIP_BeginText(&s) ||
             !RTIP_ScanColourTriple(&s, &minimum[0], &minimum[1], &minimum[2]) ||
             !RTIP_SkipValueSeparator(&s) ||
             !RTIP_ScanColourTriple(&s, &maximum[0], &maximum[1], &maximum[2]) ||
             !RTIP_AtTerminator(&s)) {
    return RTIP_TextFail();
  }
  RTIP_CallArgs a{};
  a.p1 = minimum;
  a.p2 = maximum;
  return RTIP_Complete(st, &s, a);
}

int RTIP_DecodeElementList(RTIP_ElementState* st) {
  constexpr int kCapacity = 0xE000;
  RTIP_Module& m = RTIP_State();
  RTIP_Scan s{};
  RTI_ElementList list{0, nullptr};
  if (IsBinary()) {
    int32_t announced;
    if (RTIP_ReadInt(st, 12, &announced)) return 1;
    list.codes = reinterpret_cast<int*>(m.scratch);
    int has;
    while ((has = RTIP_HasData(st)) > 0) {
      int32_t cls, id;
      if (RTIP_ReadInt(st, 10, &cls) || RTIP_ReadInt(st, 10, &id)) return 1;
      int code = RTIP_LookupBinary(cls, id);
      if (code < 0) return RTIP_SetError(2012);
      if (list.count + 1 >= kCapacity) {
        // The rest is read and counted, so that the refusal tells how long
        // the list is.
        int64_t total = list.count + 1;
        while ((has = RTIP_HasData(st)) > 0) {
          if (RTIP_ReadInt(st, 10, &cls) || RTIP_ReadInt(st, 10, &id)) return 1;
          if (RTIP_LookupBinary(cls, id) < 0) return RTIP_SetError(2012);
          ++total;
        }
        if (has < 0) return 1;
        return RTIP_PastLimit(st->code, "", total, "elements", kCapacity - 1);
      }
      list.codes[list.count++] = code;
    }
    if (has < 0) return 1;
  } else {
    CGM_Span text{0, reinterpret_cast<char*>(m.scratch)};
    void* block = nullptr;
    if (!RTIP_BeginText(&s) || !RTIP_ScanLastString(&s, &text, RTI_SCRATCH_SIZE, &block))
      return RTIP_TextFail();
    RTIP_OwnedBlocks owned;
    owned.Add(block);
    // Codes follow the string at the next multiple of 8 bytes.
    int64_t offset = block ? 0 : (static_cast<int64_t>(text.length) + 7) & ~int64_t{7};
    int64_t room = (static_cast<int64_t>(RTI_SCRATCH_SIZE) - offset) / 4;
    list.codes = reinterpret_cast<int*>(m.scratch + offset);
    RTIP_Scan names{reinterpret_cast<const unsigned char*>(text.data), 0, text.length, 0};
    int saved = UT_LastError;
    int code;
    while (RTIP_ScanKeyword(&names, &code) == 0) {
      if (list.count + 1 >= kCapacity || list.count >= room) {
        int64_t total = list.count + 1;
        while (RTIP_ScanKeyword(&names, &code) == 0) ++total;
        // A long string leaves less room for the codes than the list's own
        // limit: the smaller is the one passed.
        return RTIP_PastLimit(st->code, "", total, "elements",
                              std::min<int64_t>(kCapacity - 1, room));
      }
      list.codes[list.count++] = code;
    }
    UT_LastError = saved;
  }
  RTIP_CallArgs a{};
  a.p1 = &list;
  return RTIP_Complete(st, &s, a);
}

// Decodes the elements held in a binary defaults element. Their bytes are
// first gathered from every partition of the outer element, then parsed as
// a window of their own, so a nested element can never reach past the outer
// element or read its partition headers as data.
static int DecodeNestedDefaults(RTIP_ElementState* st, int* stopped) {
  RTI_FileContext* ctx = Ctx();
  int64_t total;
  if (RTIP_MeasureRemaining(st, &total)) return 1;
  if (total == 0) {
    if (RTIP_HasData(st) < 0) return 1;
    return 0;
  }
  auto* block = static_cast<unsigned char*>(RTIP_Alloc(total + RTIP_WINDOW_SLACK));
  if (!block) return 1;
  RTIP_OwnedBlocks owned;
  owned.Add(block);
  int64_t copied;
  if (RTIP_ReadRemaining(st, block, total, &copied)) return 1;
  memset(block + copied, 0, RTIP_WINDOW_SLACK);

  RTIP_WindowSwap swap(block, copied);
  ctx->inDefaults = 1;

  int failed = 0;
  while (!failed && !RTIP_AtEndOfData()) {
    int code;
    int64_t length;
    int more;
    if (RTIP_ReadBinaryHeader(1, &code, &length, &more)) {
      failed = 1;
      break;
    }
    // Defaults inside defaults are refused.
    if (code == CGM_E_BEGMFDEFAULTS) {
      failed = RTIP_SetError(2021);
      break;
    }
    ctx->elementCount++;
    if (RTIP_DecodeElement(code, length, more, st->user)) {
      // A nested stop request ends the run after the whole defaults
      // element, so that none of its elements is lost.
      if (UT_LastError == 2026) {
        *stopped = 1;
      } else {
        failed = 1;
      }
    }
    if (ctx->closePending || RTIP_State().termPending) break;
  }

  ctx->inDefaults = 0;
  return failed;
}

int RTIP_DecodeBeginDefaults(RTIP_ElementState* st) {
  RTIP_Scan s{};
  if (!IsBinary()) {
    s = RTIP_ScanHere();
    if (!RTIP_AtTerminator(&s)) return RTIP_TextFail();
    return RTIP_Complete(st, &s, RTIP_CallArgs{});
  }
  if (Ctx()->inDefaults) return RTIP_SetError(2021);
  int r = RTIP_CallBack(st, RTIP_CallArgs{});
  if (r == 1) return 1;
  int stopped = r == 2;
  if (DecodeNestedDefaults(st, &stopped)) return 1;
  if (RTIP_EndElement(st, nullptr)) return 1;
  // A nested callback closed the file: nothing more is reported.
  if (Ctx()->closePending || RTIP_State().termPending) return RTIP_SetError(2010);
  RTIP_ElementState end{CGM_E_ENDMFDEFAULTS, 0, 0, 0, st->user};
  r = RTIP_CallBack(&end, RTIP_CallArgs{});
  if (r == 1) return 1;
  if (r == 2 || stopped) return RTIP_SetError(2026);
  return 0;
}

int RTIP_DecodeStringList(RTIP_ElementState* st) {
  constexpr int kCapacity = 512;
  RTIP_Module& m = RTIP_State();
  RTIP_Scan s{};
  RTIP_OwnedBlocks owned;
  CGM_Span strings[kCapacity];
  int count = 0;
  int64_t used = 0;
  // Reads the next string into what is left of the scratch area.
  auto next = [&](CGM_Span* span, bool binary) -> bool {
    void* block = nullptr;
    span->data = reinterpret_cast<char*>(m.scratch + used);
    int64_t room = RTI_SCRATCH_SIZE - used;
    bool ok = binary ? RTIP_ReadString(st, span, room, &block) == 0
                     : RTIP_ScanQuotedString(&s, span, room, &block) != 0;
    if (!ok) return false;
    owned.Add(block);
    if (!block) used += span->length;
    return true;
  };
  // Past the capacity each name is read into a block of its own and
  // dropped, and counted, so that the refusal tells how long the list is.
  auto skip = [&](bool binary) -> bool {
    CGM_Span span{0, nullptr};
    void* block = nullptr;
    bool ok = binary ? RTIP_ReadString(st, &span, 0, &block) == 0
                     : RTIP_ScanQuotedString(&s, &span, 0, &block) != 0;
    RTIP_Free(block);
    return ok;
  };
  if (IsBinary()) {
    int has;
    while ((has = RTIP_HasData(st)) > 0) {
      if (count >= kCapacity ? !skip(true) : !next(&strings[count], true)) return 1;
      count++;
    }
    if (has < 0) return 1;
  } else {
    if (!RTIP_BeginText(&s) || !next(&strings[count], false)) return RTIP_TextFail();
    count++;
    while (!RTIP_AtTerminator(&s)) {
      if (!RTIP_SkipValueSeparator(&s)) return RTIP_TextFail();
      if (RTIP_CommitAndRefill(&s, RTIP_ITEM_TEXT)) return 1;
      if (count >= kCapacity ? !skip(false) : !next(&strings[count], false)) return RTIP_TextFail();
      count++;
    }
  }
  if (count > kCapacity) return RTIP_PastLimit(st->code, "", count, "names", kCapacity);
  RTI_StringList list{count, strings};
  RTIP_CallArgs a{};
  a.p1 = &list;
  return RTIP_Complete(st, &s, a);
}

namespace {

// Character-set entries of one list.
constexpr int kCharSets = 256;

// A character-set list that reached its capacity with `count` entries read:
// the rest is read and counted (binary to the element's end, clear text to
// the terminator), so that the refusal tells how long the list is.
int CharSetsPastLimit(RTIP_ElementState* st, RTIP_Scan* s, int64_t count) {
  int32_t type;
  int entryType;
  CGM_Span name{0, nullptr};
  void* block = nullptr;
  if (IsBinary()) {
    int has;
    while ((has = RTIP_HasData(st)) > 0) {
      const bool failed = RTIP_ReadInt(st, 11, &type) || RTIP_ReadString(st, &name, 0, &block);
      RTIP_Free(block);
      block = nullptr;
      if (failed) return 1;
      ++count;
    }
    if (has < 0) return 1;
  } else {
    for (;;) {
      name = CGM_Span{0, nullptr};
      const bool read = RTIP_ScanCharSetEntry(s, &entryType, &name, 0, &block);
      RTIP_Free(block);
      block = nullptr;
      if (!read) return RTIP_TextFail();
      ++count;
      if (RTIP_AtTerminator(s)) break;
      if (!RTIP_SkipValueSeparator(s)) return RTIP_TextFail();
    }
  }
  return RTIP_PastLimit(st->code, "", count, "entries", kCharSets - 1);
}

}  // namespace

int RTIP_DecodeCharSetList(RTIP_ElementState* st) {
  constexpr int kCapacity = kCharSets;
  RTIP_Module& m = RTIP_State();
  RTIP_Scan s{};
  RTIP_OwnedBlocks owned;
  int types[kCapacity];
  CGM_Span names[kCapacity];
  int count = 0;
  int64_t used = 0;
  auto store = [&](void* block) {
    owned.Add(block);
    if (!block) used += names[count].length;
  };
  if (IsBinary()) {
    int has;
    while ((has = RTIP_HasData(st)) > 0) {
      if (count + 1 >= kCapacity) return CharSetsPastLimit(st, &s, count);
      int32_t type;
      void* block = nullptr;
      names[count].data = reinterpret_cast<char*>(m.scratch + used);
      if (RTIP_ReadInt(st, 11, &type) ||
          RTIP_ReadString(st, &names[count], RTI_SCRATCH_SIZE - used, &block))
        return 1;
      types[count] = type;
      store(block);
      count++;
    }
    if (has < 0) return 1;
  } else {
    if (!RTIP_BeginText(&s)) return RTIP_TextFail();
    for (;;) {
      if (count + 1 >= kCapacity) return CharSetsPastLimit(st, &s, count);
      void* block = nullptr;
      names[count].data = reinterpret_cast<char*>(m.scratch + used);
      if (!RTIP_ScanCharSetEntry(&s, &types[count], &names[count], RTI_SCRATCH_SIZE - used, &block))
        return RTIP_TextFail();
      store(block);
      count++;
      if (RTIP_AtTerminator(&s)) break;
      if (!RTIP_SkipValueSeparator(&s)) return RTIP_TextFail();
    }
  }
  RTI_CharSetList list{count, types, names};
  RTIP_CallArgs a{};
  a.p1 = &list;
  return RTIP_Complete(st, &s, a);
}

int RTIP_DecodeCharCoding(RTIP_ElementState* st) {
  RTIP_Scan s{};
  int value;
  if (ReadEnumElement(st, &s, CGMW_SetCharCoding, CGMW_SetSize(CGMW_SetCharCoding), &value))
    return 1;
  RTIP_CallArgs a{};
  a.i1 = value;
  return RTIP_Complete(st, &s, a);
}

int RTIP_DecodeScaleMode(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTIP_CallArgs a{};
  if (IsBinary()) {
    int32_t mode;
    if (RTIP_ReadInt(st, 11, &mode)) return 1;
    // The factor is always a floating-point real of the real precision's width.
    int form = 0;
    switch (Ctx()->realPrecision) {
      case 0:
      case 2:
        form = 2;
        break;
      case 1:
      case 3:
        form = 3;
        break;
    }
    if (RTIP_ReadReal(st, form, &a.d1)) return 1;
    a.i1 = mode;
  } else if (!RTIP_BeginText(&s) ||
             !RTIP_ScanEnum(&s, CGMW_SetScaleMode, CGMW_SetSize(CGMW_SetScaleMode), &a.i1) ||
             !RTIP_SkipValueSeparator(&s) || !RTIP_ScanReal(&s, &a.d1) || !RTIP_AtTerminator(&s)) {
    return RTIP_TextFail();
  }
  return RTIP_Complete(st, &s, a);
}

int RTIP_DecodeMode(RTIP_ElementState* st) {
  RTIP_Scan s{};
  int value;
  bool colour = st->code == CGM_E_COLRMODE;
  const int* set = colour ? CGMW_SetColourMode : CGMW_SetWidthMode;
  if (ReadEnumElement(st, &s, set, 2, &value)) return 1;
  RTIP_CallArgs a{};
  a.i1 = value;
  return RTIP_Complete(st, &s, a, [&] {
    if (value != 0 && value != 1) return;
    RTI_FileContext* ctx = Ctx();
    switch (st->code) {
      case CGM_E_COLRMODE:
        ctx->colourMode = value;
        break;
      case CGM_E_LINEWIDTHMODE:
        ctx->lineWidthMode = value;
        break;
      case CGM_E_MARKERSIZEMODE:
        ctx->markerSizeMode = value;
        break;
      case CGM_E_EDGEWIDTHMODE:
        ctx->edgeWidthMode = value;
        break;
    }
  });
}

int RTIP_DecodeRectangle(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_Rectangle rect{};
  if (IsBinary()) {
    if (RTIP_ReadPoint(st, &rect.first) || RTIP_ReadPoint(st, &rect.second)) return 1;
  } else if (!RTIP_BeginText(&s) || !RTIP_ScanPointValue(&s, &rect.first) ||
             !RTIP_SkipValueSeparator(&s) || !RTIP_ScanPointValue(&s, &rect.second) ||
             !RTIP_AtTerminator(&s)) {
    return RTIP_TextFail();
  }
  return RTIP_Conclude(st, &s, RTIP_CallBackRecord(st, &rect));
}

int RTIP_DecodeOnOff(RTIP_ElementState* st) {
  RTIP_Scan s{};
  int value;
  if (ReadEnumElement(st, &s, CGMW_SetOnOff, CGMW_SetSize(CGMW_SetOnOff), &value)) return 1;
  RTIP_CallArgs a{};
  a.i1 = value;
  return RTIP_Complete(st, &s, a);
}

int RTIP_DecodeColour(RTIP_ElementState* st) {
  RTIP_Scan s{};
  CGM_Colour colour{};
  // BACKGROUND COLOUR is direct whatever the colour selection mode.
  colour.mode = st->code == CGM_E_BACKCOLR ? 1 : Ctx()->colourMode;
  if (IsBinary()) {
    if (RTIP_ReadColour(st, colour.mode, &colour.index, &colour.red, &colour.green, &colour.blue))
      return 1;
  } else if (!RTIP_BeginText(&s) ||
             !RTIP_ScanColour(&s, colour.mode, &colour.index, &colour.red, &colour.green,
                              &colour.blue) ||
             !RTIP_AtTerminator(&s)) {
    return RTIP_TextFail();
  }
  RTIP_CallArgs a{};
  a.p1 = &colour;
  return RTIP_Complete(st, &s, a);
}
