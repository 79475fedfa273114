// Opening, checking and playing MPEG-1 video streams on libmpeg2.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

extern "C" {
#include <mpeg2dec/mpeg2.h>
}

#include "platform/dl_kept.h"
#include "platform/video/vid_internal.h"

namespace {

// libmpeg2 as a table of the functions this unit calls, the library opened
// when a video is first played: a run that plays none never maps it.
struct Mpeg2Api {
  decltype(&::mpeg2_buffer) buffer;
  decltype(&::mpeg2_close) close;
  decltype(&::mpeg2_convert) convert;
  decltype(&::mpeg2_info) info;
  decltype(&::mpeg2_init) init;
  decltype(&::mpeg2_parse) parse;
};

bool LoadMpeg2(Mpeg2Api* api) {
  using pwdl::Resolve;
  void* lib = pwdl::OpenKept(PW_MPEG2_LIBRARY, "VID_Play", "libmpeg2");
  if (!lib) return false;
  const bool ok =
      Resolve(lib, "mpeg2_buffer", &api->buffer) && Resolve(lib, "mpeg2_close", &api->close) &&
      Resolve(lib, "mpeg2_convert", &api->convert) && Resolve(lib, "mpeg2_info", &api->info) &&
      Resolve(lib, "mpeg2_init", &api->init) && Resolve(lib, "mpeg2_parse", &api->parse);
  return pwdl::Filled(ok, "VID_Play", "libmpeg2");
}

// The loaded table, or null when libmpeg2 cannot be had.
const Mpeg2Api* Mpeg2() {
  static Mpeg2Api api{};
  static const bool loaded = LoadMpeg2(&api);
  return loaded ? &api : nullptr;
}

constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kExtensionCode = 0xB5;
constexpr size_t kBlock = 1 << 16;
// Bytes read at opening: the sequence header (with both quantizer matrices
// at most 140 bytes) and what follows it, where an MPEG-2 stream shows its
// sequence extension.
constexpr size_t kHeadBytes = 4096;

// Reads bits from the front of a byte block; reading past it marks the
// reader short.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Take(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (pos_ >= size_ * 8) {
        short_ = true;
        return 0;
      }
      v = (v << 1) | ((data_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
      ++pos_;
    }
    return v;
  }
  bool is_short() const { return short_; }
  size_t byte_end() const { return (pos_ + 7) / 8; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool short_ = false;
};

// Picture periods of the rate codes 1..8 in 1/27,000,000 s, as the decoder
// reports them: 23.976, 24, 25, 29.97, 30, 50, 59.94 and 60 pictures a
// second.
constexpr long long kPicturePeriod[9] = {0,      1126125, 1125000, 1080000, 900900,
                                         900000, 540000,  450450,  450000};

// Whether pictures of the area at the period (1/27,000,000 s) stay within
// the pixel rate.
bool RateAllowed(long long area, long long period) {
  return period > 0 && area * 27000000LL <= kMaxPixelRate * period;
}

// Parses the sequence header at the start of `head`; answers VID_OK and the
// header's length in bytes.
int ParseSequenceHeader(const uint8_t* head, size_t size, VID_SequenceInfo* info, size_t* length) {
  if (size < 4) return size == 0 ? VID_NOT_MPEG : VID_TRUNCATED;
  if (head[0] != 0 || head[1] != 0 || head[2] != 1 || head[3] != kSequenceHeaderCode) {
    return VID_NOT_MPEG;
  }
  BitReader bits(head + 4, size - 4);
  int width = static_cast<int>(bits.Take(12));
  int height = static_cast<int>(bits.Take(12));
  int aspect = static_cast<int>(bits.Take(4));
  int rate = static_cast<int>(bits.Take(4));
  long bit_rate = static_cast<long>(bits.Take(18));
  uint32_t marker = bits.Take(1);
  bits.Take(10);                                                       // buffer size
  bits.Take(1);                                                        // constrained parameters
  if (bits.Take(1)) bits.Take(32), bits.Take(32), bits.Take(32 * 14);  // intra matrix
  if (bits.Take(1)) bits.Take(32), bits.Take(32), bits.Take(32 * 14);  // non-intra matrix
  if (bits.is_short()) return VID_TRUNCATED;
  if (width == 0 || height == 0 || aspect == 0 || rate == 0 || rate > 8 || bit_rate == 0 ||
      marker != 1) {
    return VID_CORRUPT;
  }
  if (static_cast<long>(width) * height > kMaxPictureArea) return VID_CORRUPT;
  if (!RateAllowed(static_cast<long long>(width) * height, kPicturePeriod[rate])) {
    return VID_CORRUPT;
  }
  info->width = width;
  info->height = height;
  info->mb_width = (width + 15) / 16;
  info->mb_height = (height + 15) / 16;
  info->aspect_code = aspect;
  info->rate_code = rate;
  info->bit_rate = bit_rate;
  *length = 4 + bits.byte_end();
  return VID_OK;
}

// True when the first start code after the header introduces a sequence
// extension, which only MPEG-2 streams carry.
bool IsMpeg2(const uint8_t* p, size_t size) {
  size_t i = 0;
  while (i < size && p[i] == 0) ++i;
  if (i < 2 || i + 2 >= size || p[i] != 1 || p[i + 1] != kExtensionCode) return false;
  return (p[i + 2] >> 4) == 1;
}

struct DecoderCloser {
  void operator()(mpeg2dec_t* d) const { Mpeg2()->close(d); }
};

// How far each picture buffer got: the decoder hands every decoded row of
// macroblocks to a converter, which copies it into the picture's buffer and
// counts it, so that a picture whose data stopped short is known.
struct RowCounts {
  struct Entry {
    const uint8_t* buffer;
    unsigned rows;
  };
  Entry entries[4] = {};
  unsigned* Of(const uint8_t* buffer) {
    for (Entry& e : entries) {
      if (e.buffer == buffer) return &e.rows;
    }
    for (Entry& e : entries) {
      if (e.buffer == nullptr) {
        e.buffer = buffer;
        return &e.rows;
      }
    }
    return nullptr;
  }
};

// The converter's own record, kept by the decoder.
struct Converter {
  RowCounts* counts;
  unsigned width, height, chroma_width;
  uint8_t* dst[3];
  unsigned* rows;
};

void ConvertStart(void* id, const mpeg2_fbuf_t* fbuf, const mpeg2_picture_t*, const mpeg2_gop_t*) {
  auto* c = static_cast<Converter*>(id);
  for (int i = 0; i < 3; ++i) c->dst[i] = fbuf->buf[i];
  c->rows = c->counts->Of(fbuf->buf[0]);
  if (c->rows != nullptr) *c->rows = 0;
}

// One row of macroblocks: 16 lines of luminance, 8 of each chroma plane.
void ConvertCopy(void* id, uint8_t* const* src, unsigned v_offset) {
  auto* c = static_cast<Converter*>(id);
  if (v_offset % 16 != 0 || v_offset + 16 > c->height) return;
  std::memcpy(c->dst[0] + static_cast<size_t>(v_offset) * c->width, src[0],
              static_cast<size_t>(c->width) * 16);
  for (int i = 1; i < 3; ++i) {
    std::memcpy(c->dst[i] + static_cast<size_t>(v_offset / 2) * c->chroma_width, src[i],
                static_cast<size_t>(c->chroma_width) * 8);
  }
  if (c->rows != nullptr && *c->rows == v_offset / 16) ++*c->rows;
}

int Convert(int stage, void* id, const mpeg2_sequence_t* seq, int stride, uint32_t, void* arg,
            mpeg2_convert_init_t* result) {
  if (stage == MPEG2_CONVERT_STRIDE) return stride;
  // The pictures keep the decoder's own layout: planes without padding.
  result->id_size = sizeof(Converter);
  result->buf_size[0] = seq->width * seq->height;
  result->buf_size[1] = result->buf_size[2] = seq->chroma_width * seq->chroma_height;
  result->start = ConvertStart;
  result->copy = ConvertCopy;
  if (stage == MPEG2_CONVERT_START) {
    auto* c = static_cast<Converter*>(id);
    *c = Converter{
        static_cast<RowCounts*>(arg), seq->width, seq->height, seq->chroma_width, {}, nullptr};
  }
  return 0;
}

// One pass from the start of the file to its end.
// Answers VID_OK at the end, 1 when the display step stopped it, or an error.
int PlayOnce(VID_Stream* s, VID_DisplayFn display, void* user) {
  if (std::fseek(s->file, 0, SEEK_SET) != 0) return VID_CANNOT_OPEN;
  const Mpeg2Api* m = Mpeg2();
  if (m == nullptr) return VID_CANNOT_OPEN;
  std::unique_ptr<mpeg2dec_t, DecoderCloser> decoder(m->init());
  if (!decoder) return VID_NO_MEMORY;
  const mpeg2_info_t* info = m->info(decoder.get());
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBlock]);
  if (!block) return VID_NO_MEMORY;
  RowCounts counts;
  // Fed once at the end of the file so that the decoder gives out the
  // pictures it still holds. Zero stuffing comes first, so that a slice cut
  // short by the end of the file reads zeros after its last byte, which end
  // it, rather than stale bytes of the decoder's buffer, which could
  // complete its picture.
  uint8_t end_code[68] = {};
  end_code[66] = 1;
  end_code[67] = 0xB7;
  bool at_end = false;
  for (;;) {
    mpeg2_state_t state = m->parse(decoder.get());
    switch (state) {
      case STATE_BUFFER: {
        if (at_end) return VID_OK;
        size_t n = std::fread(block.get(), 1, kBlock, s->file);
        if (n == 0) {
          if (std::ferror(s->file)) return VID_CANNOT_OPEN;
          at_end = true;
          m->buffer(decoder.get(), end_code, end_code + sizeof end_code);
        } else {
          m->buffer(decoder.get(), block.get(), block.get() + n);
        }
        break;
      }
      case STATE_SEQUENCE:
      case STATE_SEQUENCE_MODIFIED: {
        const mpeg2_sequence_t* seq = info->sequence;
        if (seq->flags & SEQ_FLAG_MPEG2) return VID_NOT_MPEG;
        // A later header may change the size: check it again.
        if (seq->picture_width == 0 || seq->picture_height == 0 ||
            seq->picture_width > static_cast<unsigned>(kMaxPictureSide) ||
            seq->picture_height > static_cast<unsigned>(kMaxPictureSide) ||
            static_cast<long>(seq->picture_width) * seq->picture_height > kMaxPictureArea ||
            seq->width < seq->picture_width || seq->width > seq->picture_width + 15 ||
            seq->height < seq->picture_height || seq->height > seq->picture_height + 15 ||
            seq->chroma_width * 2 != seq->width || seq->chroma_height * 2 != seq->height ||
            !RateAllowed(static_cast<long long>(seq->picture_width) * seq->picture_height,
                         seq->frame_period)) {
          return VID_CORRUPT;
        }
        s->info.mb_width = static_cast<int>(seq->width / 16);
        s->info.mb_height = static_cast<int>(seq->height / 16);
        counts = RowCounts();
        if (m->convert(decoder.get(), Convert, &counts) != 0) return VID_NO_MEMORY;
        break;
      }
      case STATE_SLICE:
      case STATE_END:
      case STATE_INVALID_END: {
        const mpeg2_fbuf_t* fbuf = info->display_fbuf;
        if (fbuf && info->sequence) {
          const mpeg2_sequence_t* seq = info->sequence;
          // A picture cut short shows rows of an older one: at the end of
          // the data it is the clip's truncation and is not shown.
          const unsigned* rows = counts.Of(fbuf->buf[0]);
          if (at_end && (rows == nullptr || *rows < seq->height / 16)) return VID_TRUNCATED;
          VID_Planes planes{fbuf->buf[0],
                            fbuf->buf[1],
                            fbuf->buf[2],
                            static_cast<int>(seq->width),
                            static_cast<int>(seq->height),
                            static_cast<int>(seq->chroma_width)};
          VID_Picture picture;
          if (!VID_DitherPicture(s, planes, &picture)) return VID_NO_MEMORY;
          picture.frame = ++s->frames;
          if (display && display(user, &picture) != 0) return 1;
        }
        if (state == STATE_INVALID_END) return at_end ? VID_TRUNCATED : VID_CORRUPT;
        break;
      }
      case STATE_INVALID:
        // Invalid only once the file has ended: the data stopped short.
        return at_end ? VID_TRUNCATED : VID_CORRUPT;
      default:
        break;
    }
  }
}

}  // namespace

int VID_OpenStream(const char* path, VID_Stream** stream) {
  if (!stream) return VID_NO_MEMORY;
  *stream = nullptr;
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) return VID_CANNOT_OPEN;
  std::unique_ptr<VID_Stream> s(new (std::nothrow) VID_Stream);
  if (!s) {
    std::fclose(file);
    return VID_NO_MEMORY;
  }
  s->file = file;
  uint8_t head[kHeadBytes];
  size_t got = std::fread(head, 1, sizeof head, file);
  size_t length = 0;
  int rc = ParseSequenceHeader(head, got, &s->info, &length);
  if (rc == VID_OK && IsMpeg2(head + length, got - length)) rc = VID_NOT_MPEG;
  if (rc != VID_OK) {
    VID_FreeStream(s.release());
    return rc;
  }
  for (int i = 0; i < 256; ++i) s->pixel_table[i] = static_cast<uint8_t>(i);
  VID_BuildLevelTables(s.get());
  *stream = s.release();
  return VID_OK;
}

void VID_GetSequenceInfo(const VID_Stream* stream, VID_SequenceInfo* info) {
  if (stream && info) *info = stream->info;
}

int VID_SetDither(VID_Stream* s, int mode, int luminance_levels, int cr_levels, int cb_levels) {
  if (!s) return VID_BAD_COLORMAP;
  if (mode < 0) mode = VID_DITHER_DEFAULT;
  bool colour = mode != VID_DITHER_NONE && mode != VID_DITHER_GRAY && mode != VID_DITHER_MONO;
  if (colour) {
    const int n[3] = {luminance_levels, cr_levels, cb_levels};
    for (int c : n) {
      if (c < 1 || c > 256) return VID_BAD_COLORMAP;
    }
    if (static_cast<long>(n[0]) * n[1] * n[2] > 256) return VID_BAD_COLORMAP;
    std::memcpy(s->levels, n, sizeof n);
    VID_BuildLevelTables(s);
  }
  s->mode = mode;
  return VID_OK;
}

uint8_t* VID_PixelTable(VID_Stream* stream) {
  return stream ? stream->pixel_table : nullptr;
}

int VID_Play(VID_Stream* s, int loop, VID_DisplayFn display, void* user) {
  if (!s || !s->file) return VID_CANNOT_OPEN;
  for (;;) {
    long before = s->frames;
    int rc = PlayOnce(s, display, user);
    if (rc == 1) return VID_OK;
    if (rc != VID_OK) return rc;
    if (s->frames == before) return VID_TRUNCATED;
    if (!loop) return VID_OK;
  }
}

void VID_FreeStream(VID_Stream* stream) {
  if (!stream) return;
  if (stream->file) std::fclose(stream->file);
  delete stream;
}
