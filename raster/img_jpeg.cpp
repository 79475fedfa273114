// JPEG glue over the libjpeg 6b interface. Each call makes its own codec
// object on its stack frame and marks a recovery point with setjmp in that
// same function; the work after it runs in helpers, so nothing with a
// destructor and no changed local lies between the mark and the jump.
// libjpeg is opened the first time a JPEG is read or written, not linked: a
// run that meets none never maps it.

#include "raster/img_jpeg.h"

#include <csetjmp>
#include <cstdint>
#include <cstring>

// clang-format off
#include <cstdio>  // jpeglib.h uses FILE without including its header
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/dl_kept.h"

namespace {

// libjpeg as a table of the functions this unit calls.
struct JpegApi {
  decltype(&::jpeg_std_error) std_error;
  decltype(&::jpeg_CreateCompress) create_compress;
  decltype(&::jpeg_CreateDecompress) create_decompress;
  decltype(&::jpeg_destroy_compress) destroy_compress;
  decltype(&::jpeg_destroy_decompress) destroy_decompress;
  decltype(&::jpeg_set_defaults) set_defaults;
  decltype(&::jpeg_set_quality) set_quality;
  decltype(&::jpeg_start_compress) start_compress;
  decltype(&::jpeg_write_scanlines) write_scanlines;
  decltype(&::jpeg_finish_compress) finish_compress;
  decltype(&::jpeg_resync_to_restart) resync_to_restart;
  decltype(&::jpeg_read_header) read_header;
  decltype(&::jpeg_calc_output_dimensions) calc_output_dimensions;
  decltype(&::jpeg_start_decompress) start_decompress;
  decltype(&::jpeg_read_scanlines) read_scanlines;
  decltype(&::jpeg_finish_decompress) finish_decompress;
};

bool LoadJpeg(JpegApi* api) {
  using pwdl::Resolve;
  void* lib = pwdl::OpenKept(PW_JPEG_LIBRARY, "JPG_DecodeMemory", "libjpeg");
  if (!lib) return false;
  const bool ok = Resolve(lib, "jpeg_std_error", &api->std_error) &&
                  Resolve(lib, "jpeg_CreateCompress", &api->create_compress) &&
                  Resolve(lib, "jpeg_CreateDecompress", &api->create_decompress) &&
                  Resolve(lib, "jpeg_destroy_compress", &api->destroy_compress) &&
                  Resolve(lib, "jpeg_destroy_decompress", &api->destroy_decompress) &&
                  Resolve(lib, "jpeg_set_defaults", &api->set_defaults) &&
                  Resolve(lib, "jpeg_set_quality", &api->set_quality) &&
                  Resolve(lib, "jpeg_start_compress", &api->start_compress) &&
                  Resolve(lib, "jpeg_write_scanlines", &api->write_scanlines) &&
                  Resolve(lib, "jpeg_finish_compress", &api->finish_compress) &&
                  Resolve(lib, "jpeg_resync_to_restart", &api->resync_to_restart) &&
                  Resolve(lib, "jpeg_read_header", &api->read_header) &&
                  Resolve(lib, "jpeg_calc_output_dimensions", &api->calc_output_dimensions) &&
                  Resolve(lib, "jpeg_start_decompress", &api->start_decompress) &&
                  Resolve(lib, "jpeg_read_scanlines", &api->read_scanlines) &&
                  Resolve(lib, "jpeg_finish_decompress", &api->finish_decompress);
  return pwdl::Filled(ok, "JPG_DecodeMemory", "libjpeg");
}

// The loaded table, or null when libjpeg cannot be had.
const JpegApi* Jpeg() {
  static JpegApi api{};
  static const bool loaded = LoadJpeg(&api);
  return loaded ? &api : nullptr;
}

struct JpegModule {
  int quality = 75;
};

JpegModule& Module() {
  static JpegModule module;
  return module;
}

// The library's error manager followed by the recovery point.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// Warnings and messages of the library go nowhere: this layer reports
// failures through its results.
void SilentOutput(j_common_ptr) {}

void InstallErrorManager(const JpegApi& jpeg, ErrorManager& err) {
  jpeg.std_error(&err.pub);
  err.pub.error_exit = JPG_ErrorExit;
  err.pub.output_message = SilentOutput;
}

// ---------------------------------------------------------------------------
// Memory destination: the caller's buffer. The library reports a full
// buffer as soon as its last byte is written, even when nothing follows, so
// the first report switches to a few spare bytes: a byte written there, or a
// second report, ends the compression with an error. (Returning FALSE
// instead would make the library wait for room that never comes.)

struct Destination {
  jpeg_destination_mgr pub;
  unsigned char* buffer;
  size_t size;
  bool spare;  // writing into `overflow`
  JOCTET overflow[16];
};

void InitDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = d->size;
  d->spare = false;
}

boolean BufferFull(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  if (d->spare) ERREXIT(cinfo, JERR_FILE_WRITE);
  d->spare = true;
  d->pub.next_output_byte = d->overflow;
  d->pub.free_in_buffer = sizeof d->overflow;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  if (d->spare && d->pub.free_in_buffer < sizeof d->overflow) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// ---------------------------------------------------------------------------
// Memory source: all of the data at once. A request for more after its end
// is a truncated stream and fails; skipping stops at the end of the data.

struct Source {
  jpeg_source_mgr pub;
  const unsigned char* data;
  size_t length;
};

void InitSource(j_decompress_ptr cinfo) {
  auto* s = reinterpret_cast<Source*>(cinfo->src);
  s->pub.next_input_byte = s->data;
  s->pub.bytes_in_buffer = s->length;
}

boolean FillInput(j_decompress_ptr cinfo) {
  ERREXIT(cinfo, JERR_INPUT_EOF);
  return FALSE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  const size_t n = size_t(count) < src->bytes_in_buffer ? size_t(count) : src->bytes_in_buffer;
  src->next_input_byte += n;
  src->bytes_in_buffer -= n;
}

void TermSource(j_decompress_ptr) {}

// ---------------------------------------------------------------------------

long Compress(const JpegApi& jpeg, jpeg_compress_struct& cinfo, Destination& dest,
              const unsigned char* pixels, int width, int height, int components) {
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = BufferFull;
  dest.pub.term_destination = TermDestination;
  cinfo.dest = &dest.pub;
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg.set_defaults(&cinfo);
  jpeg.set_quality(&cinfo, Module().quality, TRUE);
  jpeg.start_compress(&cinfo, TRUE);
  const size_t rowBytes = size_t(width) * size_t(components);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(cinfo.next_scanline) * rowBytes);
    jpeg.write_scanlines(&cinfo, &row, 1);
  }
  jpeg.finish_compress(&cinfo);
  return long(dest.spare ? dest.size : dest.size - dest.pub.free_in_buffer);
}

// A progressive stream may repeat scans without end, each one a pass over the
// whole coefficient buffer: a few bytes of hostile data per scan could keep
// the decoder busy for minutes. Real encoders write a few dozen scans at most.
constexpr int kMaxScans = 500;

void LimitScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) JPG_ErrorExit(cinfo);
}

int Decompress(const JpegApi& jpeg, jpeg_decompress_struct& cinfo, Source& src, unsigned char* out,
               size_t capacity, int components) {
  jpeg_progress_mgr progress{};
  progress.progress_monitor = LimitScans;
  cinfo.progress = &progress;
  src.pub.init_source = InitSource;
  src.pub.fill_input_buffer = FillInput;
  src.pub.skip_input_data = SkipInput;
  src.pub.resync_to_restart = jpeg.resync_to_restart;
  src.pub.term_source = TermSource;
  src.pub.next_input_byte = nullptr;
  src.pub.bytes_in_buffer = 0;
  cinfo.src = &src.pub;
  jpeg.read_header(&cinfo, TRUE);
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) return 0;
  if (components == 3) cinfo.out_color_space = JCS_RGB;
  if (components == 1) cinfo.out_color_space = JCS_GRAYSCALE;
  jpeg.calc_output_dimensions(&cinfo);
  if (cinfo.output_components != 1 && cinfo.output_components != 3) return 0;
  const uint64_t rowBytes = uint64_t(cinfo.output_width) * uint64_t(cinfo.output_components);
  if (rowBytes == 0 || rowBytes * cinfo.output_height > capacity) return 0;
  jpeg.start_decompress(&cinfo);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              JDIMENSION(rowBytes), 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    const size_t y = cinfo.output_scanline;
    if (jpeg.read_scanlines(&cinfo, row, 1) != 1) return 0;
    std::memcpy(out + y * rowBytes, row[0], size_t(rowBytes));
  }
  jpeg.finish_decompress(&cinfo);
  return 1;
}

}  // namespace

void JPG_ErrorExit(jpeg_common_struct* cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  longjmp(err->jump, 1);
}

long JPG_EncodeMemory(const unsigned char* pixels, int width, int height, int components,
                      unsigned char* out, size_t outSize) {
  if (!pixels || !out || outSize == 0 || width <= 0 || height <= 0 || components < 1 ||
      components > 4)
    return -1;
  const JpegApi* jpeg = Jpeg();
  if (!jpeg) return -1;
  jpeg_compress_struct cinfo;
  ErrorManager err;
  Destination dest{{}, out, outSize, false, {}};
  cinfo.err = &err.pub;
  InstallErrorManager(*jpeg, err);
  if (setjmp(err.jump)) {
    jpeg->destroy_compress(&cinfo);
    return -1;
  }
  jpeg->create_compress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
  const long result = Compress(*jpeg, cinfo, dest, pixels, width, height, components);
  jpeg->destroy_compress(&cinfo);
  return result;
}

int JPG_DecodeMemory(const unsigned char* data, size_t length, unsigned char* out, size_t capacity,
                     int components) {
  if (!data || length == 0 || !out || (components != 0 && components != 1 && components != 3))
    return 0;
  const JpegApi* jpeg = Jpeg();
  if (!jpeg) return 0;
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  Source src{{}, data, length};
  cinfo.err = &err.pub;
  InstallErrorManager(*jpeg, err);
  if (setjmp(err.jump)) {
    jpeg->destroy_decompress(&cinfo);
    return 0;
  }
  jpeg->create_decompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
  const int result = Decompress(*jpeg, cinfo, src, out, capacity, components);
  jpeg->destroy_decompress(&cinfo);
  return result;
}

int JPG_SetQuality(int quality) {
  Module().quality = quality < 0 ? 0 : quality > 100 ? 100 : quality;
  return 100;
}
