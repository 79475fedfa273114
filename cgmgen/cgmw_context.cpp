// Output contexts of the CGM writer: the table of ten open files, their
// buffers, flushing and closing. Every element writer works on the current
// context.
#include <cstdlib>
#include <cstring>

#include "cgmgen/cgmw_core.h"
#include "cgmgen/cgmw_private.h"
#include "foundation/ut_error.h"

namespace {

// Holds the writer's one shared state: ten context slots, the index of the current one, the memory
// hooks and the refusal text. CGMW_Open takes a free slot through CGMW_NewContext and gives it
// starting precisions through CGMW_ResetContext, but does not select it, so CGMW_Select must come
// before CGMW_Put has anything to write to. CGMW_Put fills the current context's buffer and
// CGMW_Flush empties it into the file; while the deferring flag is set, the bytes go to the second
// buffer instead. CGMW_Close flushes, releases the blocks and frees the slot for reuse.
CGMW_Module g_module = {nullptr, nullptr, 0, 0, {}, -1, nullptr, nullptr, {}};

using cgmw::Fail;

// Frees the context's blocks and closes its stream; 1 with 3003 when the
// stream reported an error on closing.
int DestroyContext(CGMW_Context* ctx) {
  int result = 0;
  // A stream is gone after fclose even when it reports an error, so the blocks are released in
  // either case and only the result differs.
  if (ctx->file != nullptr && std::fclose(ctx->file) != 0) result = Fail(CGMW_ERR_WRITE);
  CGMW_Free(ctx->buffer);
  CGMW_Free(ctx->deferred);
  // The context goes last because the pointers to the other two blocks are read from it.
  CGMW_Free(ctx);
  return result;
}

}  // namespace

CGMW_Module* CGMW_GetModule() {
  return &g_module;
}

// Uses the hook when one is set, else malloc. The block is not cleared here, so callers must fill
// it themselves.
void* CGMW_Alloc(size_t size) {
  void* block = g_module.alloc != nullptr ? g_module.alloc(size) : std::malloc(size);
  if (block == nullptr) UT_LastError = CGMW_ERR_MEMORY;
  return block;
}

void CGMW_Free(void* block) {
  if (block == nullptr) return;
  if (g_module.release != nullptr) {
    g_module.release(block);
  } else {
    std::free(block);
  }
}

// Null hooks select malloc and free. Set both or neither: a block must be released by the partner
// of whatever allocated it.
int CGMW_Init(CGMW_AllocHook alloc, CGMW_FreeHook release) {
  // Contexts still open are closed first, with the hooks that made their
  // blocks: their buffered bytes reach their files and nothing leaks.
  for (int i = 0; i < CGMW_MAX_CONTEXTS; ++i)
    if (g_module.slots[i] != nullptr) CGMW_Close(i);
  // Cleared after the closing loop, so an error from closing an old context does not outlive the
  // restart.
  UT_LastError = -1;
  g_module.alloc = alloc;
  g_module.release = release;
  g_module.option = 0;
  g_module.count = 0;
  for (auto& slot : g_module.slots) slot = nullptr;
  g_module.current = -1;
  CGMW_GetTables(&g_module.elements, &g_module.keywords);
  CGMW_ClearRefusal();
  return 0;
}

const char* CGMW_Refusal() {
  return g_module.refusal;
}

void CGMW_ClearRefusal() {
  g_module.refusal[0] = '\0';
}

int CGMW_SetOption(int value) {
  if (value < 0 || value > 7) return Fail(CGMW_ERR_OPTION);
  g_module.option = value;
  return 0;
}

int CGMW_NewContext(const char* path) {
  if (g_module.count >= CGMW_MAX_CONTEXTS) {
    UT_LastError = CGMW_ERR_TOO_MANY;
    return -1;
  }
  int index = -1;
  // The lowest free slot wins: with 0, 1 and 2 open, closing 1 makes the next open return 1 again.
  for (int i = 0; i < CGMW_MAX_CONTEXTS; ++i) {
    if (g_module.slots[i] == nullptr) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    UT_LastError = CGMW_ERR_TOO_MANY;
    return -1;
  }
  FILE* file = path != nullptr ? std::fopen(path, "wb") : nullptr;
  if (file == nullptr) {
    UT_LastError = CGMW_ERR_OPEN;
    return -1;
  }
  // The context has its own 32 KB buffer: the stream's buffering would only
  // delay write errors past the flush that must report them.
  std::setvbuf(file, nullptr, _IONBF, 0);
  auto* buffer = static_cast<unsigned char*>(CGMW_Alloc(CGMW_BUFFER_SIZE));
  auto* deferred = static_cast<unsigned char*>(CGMW_Alloc(CGMW_BUFFER_SIZE));
  auto* ctx = static_cast<CGMW_Context*>(CGMW_Alloc(sizeof(CGMW_Context)));
  // The three allocations are tested together; CGMW_Free ignores null, so whichever of them
  // succeeded is released. The stream has no owner yet and is closed here.
  if (buffer == nullptr || deferred == nullptr || ctx == nullptr) {
    std::fclose(file);
    CGMW_Free(buffer);
    CGMW_Free(deferred);
    CGMW_Free(ctx);
    UT_LastError = CGMW_ERR_MEMORY;
    return -1;
  }
  std::memset(ctx, 0, sizeof(*ctx));
  ctx->buffer = buffer;
  ctx->position = buffer;
  // One byte short of the block, so the buffer takes at most 32767 bytes.
  ctx->end = buffer + (CGMW_BUFFER_SIZE - 1);
  ctx->deferred = deferred;
  ctx->deferredPosition = deferred;
  ctx->deferredEnd = deferred + (CGMW_BUFFER_SIZE - 1);
  ctx->file = file;
  g_module.slots[index] = ctx;
  ++g_module.count;
  return index;
}

// Sets the precisions and modes that hold until an element changes them. The output buffer and its
// position are left alone; only the deferred buffer is emptied.
int CGMW_ResetContext(int index, int encoding) {
  if (encoding != CGMW_BINARY && encoding != CGMW_CLEAR_TEXT) return Fail(CGMW_ERR_ENCODING);
  if (index < 0 || index >= CGMW_MAX_CONTEXTS) return Fail(CGMW_ERR_INDEX);
  CGMW_Context* ctx = g_module.slots[index];
  if (ctx == nullptr) return Fail(CGMW_ERR_NOT_OPEN);
  ctx->encoding = encoding;
  ctx->vdcType = 0;
  ctx->colourMode = 0;
  ctx->lineWidthMode = 1;
  ctx->markerSizeMode = 1;
  ctx->edgeWidthMode = 1;
  ctx->colourPrecision = 0;
  ctx->colourIndexPrecision = 0;
  ctx->indexPrecision = 1;
  ctx->integerPrecision = 1;
  ctx->vdcIntegerPrecision = 1;
  ctx->realPrecision = 0;
  ctx->realDigits = 4;
  ctx->vdcRealPrecision = 0;
  ctx->vdcRealDigits = 4;
  ctx->deferring = 0;
  ctx->recordDepth = 0;
  ctx->deferredPosition = ctx->deferred;
  return 0;
}

int CGMW_Open(const char* path, int encoding) {
  if (encoding != CGMW_BINARY && encoding != CGMW_CLEAR_TEXT) {
    UT_LastError = CGMW_ERR_ENCODING;
    return -1;
  }
  int index = CGMW_NewContext(path);
  if (index < 0) return -1;
  if (CGMW_ResetContext(index, encoding) != 0) {
    // CGMW_Close may overwrite the error word, so the code that explains the failure is saved and
    // put back.
    int code = UT_LastError;
    CGMW_Close(index);
    UT_LastError = code;
    return -1;
  }
  return index;
}

int CGMW_Select(int index) {
  if (index < 0 || index >= CGMW_MAX_CONTEXTS) return Fail(CGMW_ERR_INDEX);
  CGMW_Context* ctx = g_module.slots[index];
  if (ctx == nullptr || ctx->file == nullptr || ctx->buffer == nullptr ||
      ctx->deferred == nullptr) {
    return Fail(CGMW_ERR_NOT_OPEN);
  }
  g_module.current = index;
  return 0;
}

int CGMW_Flush(int index) {
  if (index < 0 || index >= CGMW_MAX_CONTEXTS) return Fail(CGMW_ERR_INDEX);
  CGMW_Context* ctx = g_module.slots[index];
  if (ctx == nullptr || ctx->buffer == nullptr || ctx->file == nullptr) {
    return Fail(CGMW_ERR_NOT_OPEN);
  }
  size_t count = static_cast<size_t>(ctx->position - ctx->buffer);
  // Rewound before the write, so the buffer counts as empty even when the write fails and the same
  // bytes are not sent twice.
  ctx->position = ctx->buffer;
  if (count == 0) return 0;
  if (std::fwrite(ctx->buffer, 1, count, ctx->file) != count || std::fflush(ctx->file) != 0) {
    return Fail(CGMW_ERR_WRITE);
  }
  return 0;
}

int CGMW_Close(int index) {
  if (index < 0 || index >= CGMW_MAX_CONTEXTS) return Fail(CGMW_ERR_INDEX);
  CGMW_Context* ctx = g_module.slots[index];
  if (ctx == nullptr) return Fail(CGMW_ERR_NOT_OPEN);
  // A failed flush or close means the file on disk is incomplete: the close
  // still releases everything but reports the failure.
  int result = 0;
  if (ctx->file != nullptr && ctx->buffer != nullptr && CGMW_Flush(index) != 0) result = 1;
  if (DestroyContext(ctx) != 0) result = 1;
  if (result != 0) UT_LastError = CGMW_ERR_WRITE;
  g_module.slots[index] = nullptr;
  --g_module.count;
  // Closing the current context leaves none selected; closing another one keeps the selection.
  if (g_module.current == index) g_module.current = -1;
  return result;
}

int CGMW_CloseAll() {
  int result = 0;
  for (int i = 0; i < CGMW_MAX_CONTEXTS; ++i) {
    // A failure is noted but the loop goes on, so one bad file does not keep the others open.
    if (g_module.slots[i] != nullptr && CGMW_Close(i) != 0) result = 1;
  }
  g_module.current = -1;
  g_module.option = 0;
  g_module.count = 0;
  // The hooks are dropped only after the loop, since the closes above release blocks through them.
  g_module.alloc = nullptr;
  g_module.release = nullptr;
  if (result != 0) UT_LastError = CGMW_ERR_WRITE;
  return result;
}

// UT_LastError can hold values from outside the writer; those outside 3000 to 3999 are reported as
// -1.
int CGMW_GetLastError() {
  return UT_LastError >= 3000 && UT_LastError <= 3999 ? UT_LastError : -1;
}

CGMW_Context* CGMW_Current() {
  return g_module.current < 0 ? nullptr : g_module.slots[g_module.current];
}

int CGMW_CurrentIndex() {
  return g_module.current;
}

int CGMW_PutDeferred(const void* bytes, int64_t count) {
  CGMW_Context* ctx = CGMW_Current();
  if (ctx == nullptr) return Fail(CGMW_ERR_NOT_OPEN);
  if (count <= 0) return 0;
  // All or nothing: when the bytes do not fit, none are copied and the buffer stays as it was.
  if (count > ctx->deferredEnd - ctx->deferredPosition) return Fail(CGMW_ERR_DEFERRED_FULL);
  std::memcpy(ctx->deferredPosition, bytes, static_cast<size_t>(count));
  ctx->deferredPosition += count;
  return 0;
}

int CGMW_Put(const void* bytes, int64_t count) {
  CGMW_Context* ctx = CGMW_Current();
  if (ctx == nullptr) return Fail(CGMW_ERR_NOT_OPEN);
  if (ctx->deferring) return CGMW_PutDeferred(bytes, count);
  if (count <= 0) return 0;
  const int index = g_module.current;
  // Flushes early when fewer than 16 bytes are left, so a short value is not split between two
  // writes.
  if (ctx->end - ctx->position < 16 && CGMW_Flush(index) != 0) return 1;
  const auto* from = static_cast<const unsigned char*>(bytes);
  // Copies as much as fits, then flushes and goes on. With 100 bytes of room and 32900 to write,
  // the steps are 100, 32767 and 33, with a flush after each of the first two.
  while (count > 0) {
    int64_t room = ctx->end - ctx->position;
    int64_t step = count < room ? count : room;
    std::memcpy(ctx->position, from, static_cast<size_t>(step));
    ctx->position += step;
    from += step;
    count -= step;
    if (count > 0 && CGMW_Flush(index) != 0) return 1;
  }
  return 0;
}
