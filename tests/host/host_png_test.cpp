// The pictures --png saves: the run-length deflate read back by libdeflate's
// own decompressor (which checks the stream and its checksum), and whole
// PNG files read back by libpng through cairo and by a strict reader here
// (every chunk's CRC, the stream's checksum, the filter undone).
#include "tools/host/host_png.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/host/host_picture.h"

namespace {

std::vector<unsigned char> Inflate(const std::string& stream, size_t size) {
  std::vector<unsigned char> out(size + 1);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t got = 0;
  const libdeflate_result r =
      libdeflate_zlib_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &got);
  libdeflate_free_decompressor(d);
  if (r != LIBDEFLATE_SUCCESS) return {};
  out.resize(got);
  return out;
}

// Rows whose filtered bytes are given: each row's pixels are those of a
// row of random colours above it (spare bytes set at random) plus each
// difference, so that a byte of zero is a colour like the one above.
struct Rows {
  std::vector<std::vector<uint32_t>> pixels, above;
  std::vector<unsigned char> filtered;  // the filter byte, then the row's bytes, row by row
};

// `bytes` cut into rows at random widths (up to `widest` pixels, all of it
// one row where `widest` is 0), its last row made whole with zeros.
Rows MakeRows(std::vector<unsigned char> bytes, size_t widest, std::mt19937& random) {
  while (bytes.size() % 3 != 0) bytes.push_back(0);
  Rows rows;
  for (size_t at = 0; at < bytes.size();) {
    size_t width = bytes.size() / 3 - at / 3;
    if (widest > 0) width = std::min<size_t>(width, 1 + random() % widest);
    std::vector<uint32_t> up(width), in(width);
    rows.filtered.push_back(2);
    for (size_t x = 0; x < width; ++x, at += 3) {
      up[x] = static_cast<uint32_t>(random());
      uint32_t p = random() % 2 == 0 ? 0xFF000000u : 0u;
      for (int k = 0; k < 3; ++k) {
        const unsigned char d = bytes[at + k];
        const int shift = 16 - 8 * k;
        p |= uint32_t{static_cast<unsigned char>((up[x] >> shift) + d)} << shift;
        rows.filtered.push_back(d);
      }
      in[x] = p;
    }
    rows.pixels.push_back(std::move(in));
    rows.above.push_back(std::move(up));
  }
  return rows;
}

// The stream of `rows`, handed over in parts at random.
std::string Pack(const Rows& rows, std::mt19937& random) {
  HOST_RunDeflater packer;
  std::string stream;
  for (size_t y = 0; y < rows.pixels.size(); ++y) {
    packer.AddRow(rows.pixels[y].data(), rows.above[y].data(), rows.pixels[y].size());
    if (random() % 4 == 0) stream += packer.Take();
  }
  stream += packer.Finish();
  return stream;
}

// Runs of every length around the code's boundaries (3, 258 and the
// remainders of 1 and 2 after a whole 258), literals of both code lengths,
// noise, and nothing at all, as one row and as rows of random widths
// (runs going on from one row into the next behind its filter byte).
TEST(HostPng, RunsRoundTrip) {
  std::vector<std::vector<unsigned char>> cases;
  cases.push_back({});
  cases.push_back({0});
  cases.push_back({143, 144, 255, 0, 1});
  for (size_t run : {1, 2, 3, 4, 10, 257, 258, 259, 260, 261, 262, 515, 516, 517, 518, 519, 5000}) {
    std::vector<unsigned char> c(run, 0xFF);
    c.push_back(7);
    c.insert(c.end(), run, 200);
    cases.push_back(c);
  }
  {  // every copy length, each run after a byte of its own
    std::vector<unsigned char> c;
    for (int run = 1; run <= 300; ++run) {
      c.push_back(static_cast<unsigned char>(run));
      c.insert(c.end(), run, static_cast<unsigned char>(run));
    }
    cases.push_back(c);
  }
  {  // long runs of zeros (colours like the ones above)
    std::vector<unsigned char> c(1000, 0);
    c.push_back(9);
    c.insert(c.end(), 700, 0);
    cases.push_back(c);
  }
  std::mt19937 random(5);
  std::vector<unsigned char> noise(100000);
  for (auto& b : noise) b = static_cast<unsigned char>(random() % 3 == 0 ? random() : 0);
  cases.push_back(noise);
  for (const auto& c : cases) {
    for (size_t widest : {0, 1, 7, 100}) {
      const Rows rows = MakeRows(c, widest, random);
      EXPECT_EQ(Inflate(Pack(rows, random), rows.filtered.size()), rows.filtered)
          << "case of " << c.size() << " bytes in rows of up to " << widest << " pixels";
    }
  }
  // Long runs pack to a small part of their size.
  const Rows zeros = MakeRows(std::vector<unsigned char>(3 << 20, 0), 0, random);
  EXPECT_LT(Pack(zeros, random).size(), zeros.filtered.size() / 100);
}

// The stream as the plain rule makes it, a byte at a time, with copies of
// the pixel before: a byte unlike the one before is a literal; repeats of
// it are copies from one byte back of up to 258 (leaving no remainder of 1
// or 2 after a whole 258), fewer than three repeats are literals; the
// pixels of a row after one with the same difference, not zero and not
// grey, are copies of its three bytes from three bytes back, 258 at most
// each. Fixed codes, one block. `rows` are each row's bytes, without the
// filter byte.
std::string PlainStream(const std::vector<std::vector<unsigned char>>& rows) {
  std::string out("\x78\x01", 2);
  uint64_t buffer = 0;
  int filled = 0;
  auto put = [&](uint32_t bits, int count) {  // least significant bit first
    buffer |= uint64_t{bits} << filled;
    for (filled += count; filled >= 8; filled -= 8, buffer >>= 8)
      out.push_back(static_cast<char>(buffer & 0xFF));
  };
  auto symbol = [&](int v) {  // the fixed code, most significant bit first
    const int code = v < 144   ? 0x30 + v
                     : v < 256 ? 0x190 + v - 144
                     : v < 280 ? v - 256
                               : 0xC0 + v - 280;
    const int n = v < 144 ? 8 : v < 256 ? 9 : v < 280 ? 7 : 8;
    for (int i = n - 1; i >= 0; --i) put((code >> i) & 1, 1);
  };
  const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  auto copy = [&](size_t length, int distance_symbol) {
    int k = 28;
    while (base[k] > static_cast<int>(length)) --k;
    symbol(257 + k);
    put(static_cast<uint32_t>(length - base[k]), extra[k]);
    for (int i = 4; i >= 0; --i) put((distance_symbol >> i) & 1, 1);
  };
  int last = -1;
  size_t run = 0;
  auto repeats = [&] {
    while (run >= 3) {
      size_t take = std::min<size_t>(run, 258);
      if (run - take > 0 && run - take < 3) take -= 3;
      copy(take, 0);  // distance 1
      run -= take;
    }
    for (; run > 0; --run) symbol(last);
  };
  auto plain = [&](unsigned char b) {
    if (b == last) {
      ++run;
      return;
    }
    repeats();
    symbol(b);
    last = b;
  };
  std::vector<unsigned char> all;
  put(1, 1);
  put(1, 2);
  for (const auto& row : rows) {
    plain(2);
    all.push_back(2);
    all.insert(all.end(), row.begin(), row.end());
    size_t pixels = 0;  // copies of the pixel before, pending
    auto pixel_copies = [&] {
      if (pixels == 0) return;
      repeats();
      size_t left = 3 * pixels;
      for (; left > 258; left -= 258) copy(258, 2);  // distance 3
      copy(left, 2);
      pixels = 0;
    };
    for (size_t at = 0; at < row.size(); at += 3) {
      const unsigned char* p = row.data() + at;
      const bool grey = p[0] == p[1] && p[1] == p[2];
      if (at > 0 && !(grey && p[0] == 0) && std::equal(p, p + 3, p - 3)) {
        if (!grey) {
          ++pixels;
          continue;
        }
      } else {
        pixel_copies();
      }
      for (int k = 0; k < 3; ++k) plain(p[k]);
    }
    pixel_copies();
  }
  repeats();
  symbol(256);
  if (filled > 0) put(0, 8 - filled);
  const uint32_t sum = libdeflate_adler32(1, all.data(), all.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(sum >> shift));
  return out;
}

// The packer makes exactly the rule's stream (a saved picture's bytes do
// not change with the ways it finds runs), scanning with the widest
// registers and with sixteen bytes: stretches of one value of every length
// around four (the least that makes a copy) at every offset, pixels
// repeating the one before, in rows cut anywhere.
TEST(HostPng, PackedAsThePlainRule) {
  std::mt19937 random(11);
  for (bool wide : {true, false}) {
    HOST_PngWideScans(wide);
    for (int round = 0; round < 200; ++round) {
      std::vector<unsigned char> c;
      const int alphabet = 2 + round % 7;
      while (c.size() < 3000) {
        const size_t length = 1 + random() % (round % 3 == 0 ? 12 : 5);
        c.insert(c.end(), length, static_cast<unsigned char>(random() % alphabet * 37));
        if (random() % 4 == 0) {  // a pixel repeated, around the copies' 86 pixels
          const size_t times = random() % 2 == 0 ? random() % 6 : 80 + random() % 100;
          const unsigned char pixel[3] = {static_cast<unsigned char>(random() % alphabet * 37),
                                          static_cast<unsigned char>(random() % alphabet * 37),
                                          static_cast<unsigned char>(random() % alphabet * 37)};
          c.resize(c.size() + (3 - c.size() % 3) % 3, 0);
          for (size_t t = 0; t < times; ++t) c.insert(c.end(), pixel, pixel + 3);
        }
      }
      const Rows rows = MakeRows(c, round % 2 == 0 ? 40 : 1000, random);
      std::vector<std::vector<unsigned char>> bytes;
      for (size_t at = 0; at < rows.filtered.size();) {
        const size_t width = rows.pixels[bytes.size()].size();
        bytes.emplace_back(rows.filtered.begin() + at + 1,
                           rows.filtered.begin() + at + 1 + 3 * width);
        at += 1 + 3 * width;
      }
      const std::string plain = PlainStream(bytes);
      // What is handed over (or pending) is whole 32-bit words after the
      // two-byte header, wherever the rows end: a saved file's chunks of
      // the stream depend only on the stream.
      HOST_RunDeflater packer;
      std::string stream;
      for (size_t y = 0; y < rows.pixels.size(); ++y) {
        packer.AddRow(rows.pixels[y].data(), rows.above[y].data(), rows.pixels[y].size());
        ASSERT_EQ((stream.size() + packer.Pending()) % 4, 2u) << "round " << round;
        if (random() % 3 == 0) stream += packer.Take();
      }
      stream += packer.Finish();
      ASSERT_EQ(stream, plain) << "round " << round << (wide ? " wide" : " narrow");
    }
  }
  HOST_PngWideScans(true);
}

// A picture with padded rows (stride above the width), rows repeating the
// one above and rows that differ, comes back with the same pixels.
TEST(HostPng, SavedPictureReadsBack) {
  const int width = 37, height = 21;
  const size_t stride = 48;
  std::vector<uint32_t> pixels(stride * height, 0xDEADBEEF);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[y * stride + x] = y < 5 ? 0xFFFFFF : (x * 7 + y * 13) % 5 == 0 ? 0x123456 : 0xFF0080;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("pw-png-" + std::to_string(getpid()) + ".png"))
          .string();
  ASSERT_TRUE(HOST_SavePng(pixels.data(), width, height, stride, path));
  const Picture p = ReadPng(path);
  std::filesystem::remove(path);
  ASSERT_EQ(p.width, width);
  ASSERT_EQ(p.height, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(p.at(x, y), pixels[y * stride + x] & 0xFFFFFF) << x << "," << y;
  EXPECT_FALSE(HOST_SavePng(pixels.data(), width, height, stride, "/nonexistent-dir/x.png"));
}

// A picture the file system takes only part of (here a limit on a file's
// size, in a child process) is refused, and no file cut short stays.
TEST(HostPng, PictureCutShortLeavesNoFile) {
  const int width = 512, height = 512;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  std::mt19937 random(7);
  for (uint32_t& p : pixels) p = random() & 0xFFFFFF;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("pw-png-" + std::to_string(getpid()) + "-cut.png"))
          .string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    const bool refused = setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                         !HOST_SavePng(pixels.data(), width, height, width, path);
    _exit(refused && !std::filesystem::exists(path) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::filesystem::remove(path);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A long run of zeros (a row like the one above) is written as it grows:
// what is pending after each row is taken, and the stream's end holds only
// the run's last few repeats, however long the run (a packer that held the
// run to its end would hand over megabytes at the end of a row of a
// hundred million pixels, and a saved file would take it as one chunk).
TEST(HostPng, LongRunWrittenAsItGrows) {
  // A row's filtered bytes are 1 MB: the filter byte and 349,525 pixels.
  constexpr size_t kPiece = size_t{1} << 20, kWidth = (kPiece - 1) / 3;
  std::vector<uint32_t> row(kWidth, 0x336699), spare(kWidth, 0xFF336699);
  struct Way {
    const char* name;
    const std::vector<uint32_t>& above;
  };
  // The same pixels, and pixels whose spare bytes differ (not saved).
  const Way ways[] = {{"same", row}, {"spare bytes", spare}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // 300 rows: about 300 million zeros, checked row by row.
    HOST_RunDeflater packer;
    size_t total = 0;
    for (int piece = 0; piece < 300; ++piece) {
      packer.AddRow(row.data(), way.above.data(), kWidth);
      const size_t taken = packer.Take().size();
      total += taken;
      // 13 bits for each whole copy of 258 bytes: about 6.6 KB a row.
      ASSERT_GT(taken, kPiece / 258 * 13 / 8 - 8) << "piece " << piece;
      ASSERT_LT(taken, kPiece / 258 * 13 / 8 + 8) << "piece " << piece;
    }
    EXPECT_LT(packer.Finish().size(), 16u);
    EXPECT_GT(total, 300 * kPiece / 258 * 13 / 8 - 300 * 8);
  }
  // One row longer than a piece of a row (2^20 pixels) is written as it
  // grows too, and read back right.
  const size_t width = (size_t{5} << 20) + 7;
  std::vector<uint32_t> wide(width, 0x102030), above(width, 0x102030);
  wide.back() = above.front() = 0x405060;
  HOST_RunDeflater packer;
  packer.AddRow(wide.data(), above.data(), width);
  std::string stream(packer.Take());
  EXPECT_GT(stream.size(), 3 * width / 258 * 13 / 8 - 16);
  const std::string_view end = packer.Finish();
  EXPECT_LT(end.size(), 32u);
  stream += end;
  // The first pixel 0x30 below the one above in each colour, the last 0x30
  // above.
  std::vector<unsigned char> expected(1 + 3 * width, 0);
  expected[0] = 2;
  std::fill(expected.begin() + 1, expected.begin() + 4, 0xD0);
  std::fill(expected.end() - 3, expected.end(), 0x30);
  EXPECT_EQ(Inflate(stream, expected.size()), expected);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A saved file read strictly: the signature, each chunk's CRC, one header,
// the stream inflated with its checksum checked, each row's filter undone.
// Empty when anything is wrong.
std::vector<uint32_t> ReadStrictly(const std::string& path, int* width, int* height,
                                   size_t* largest_chunk) {
  const std::string file = ReadFile(path);
  if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {};
  auto be32 = [&](size_t at) {
    return uint32_t{static_cast<unsigned char>(file[at])} << 24 |
           uint32_t{static_cast<unsigned char>(file[at + 1])} << 16 |
           uint32_t{static_cast<unsigned char>(file[at + 2])} << 8 |
           uint32_t{static_cast<unsigned char>(file[at + 3])};
  };
  std::string stream;
  *largest_chunk = 0;
  bool header = false, end = false;
  for (size_t at = 8; !end;) {
    if (at + 12 > file.size()) return {};
    const size_t length = be32(at);
    if (at + 12 + length > file.size()) return {};
    const std::string type = file.substr(at + 4, 4);
    if (libdeflate_crc32(0, file.data() + at + 4, 4 + length) != be32(at + 8 + length)) return {};
    if (type == "IHDR") {
      if (length != 13 || file.compare(at + 16, 5, std::string("\x08\x02\x00\x00\x00", 5)) != 0)
        return {};
      *width = static_cast<int>(be32(at + 8));
      *height = static_cast<int>(be32(at + 12));
      header = true;
    } else if (type == "IDAT") {
      stream += file.substr(at + 8, length);
      *largest_chunk = std::max(*largest_chunk, length);
    } else if (type == "IEND") {
      end = at + 12 == file.size();
      if (!end) return {};
    }
    at += 12 + length;
  }
  if (!header) return {};
  const size_t row = 1 + 3 * static_cast<size_t>(*width);
  const std::vector<unsigned char> raw = Inflate(stream, row * *height);
  if (raw.size() != row * *height) return {};
  std::vector<uint32_t> pixels;
  std::vector<unsigned char> above(row - 1, 0), current(row - 1);
  for (int y = 0; y < *height; ++y) {
    const unsigned char* line = raw.data() + y * row;
    for (size_t i = 0; i + 1 < row; ++i) {
      const unsigned char left = i >= 3 ? current[i - 3] : 0, up = above[i];
      const unsigned char corner = i >= 3 ? above[i - 3] : 0;
      unsigned char v = line[1 + i];
      switch (line[0]) {
        case 0: break;
        case 1: v += left; break;
        case 2: v += up; break;
        case 3: v += (left + up) / 2; break;
        case 4: {
          const int p = left + up - corner, pa = std::abs(p - left), pb = std::abs(p - up),
                    pc = std::abs(p - corner);
          v += pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
          break;
        }
        default: return {};
      }
      current[i] = v;
    }
    for (size_t x = 0; x < (row - 1) / 3; ++x)
      pixels.push_back(uint32_t{current[3 * x]} << 16 | uint32_t{current[3 * x + 1]} << 8 |
                       current[3 * x + 2]);
    above.swap(current);
  }
  return pixels;
}

// Pictures made to meet every way a row is packed: pixels like the one
// above (runs of zeros around eight, the scans' step, and across rows),
// runs of one difference around 86 pixels (a copy of 258 bytes) and of one
// grey (its three bytes one value), pixels whose bytes repeat each other
// (coded byte by byte), noise of few values, widths around the scans'
// steps, the spare byte set at random, and rows padded. Each is saved and
// read back strictly with the same pixels, in chunks of about 64 KB.
TEST(HostPng, SavedPicturesReadBackExactly) {
  struct Picture {
    const char* name;
    int width, height;
    std::function<uint32_t(int, int, std::mt19937&)> pixel;
    int narrower = 9;  // also saved up to this many pixels narrower
  };
  const Picture pictures[] = {
      {"blank", 1024, 768, [](int, int, std::mt19937&) { return 0xFFFFFFu; }},
      {"bars", 700, 60,
       [](int x, int y, std::mt19937&) {
         // Bars of each length from 1 to 180 pixels, each of its colour,
         // a few rows tall, some grey.
         const int bar = (x + 13 * y) % 181;
         if (y % 7 < 2) return 0xFFFFFFu;
         if (y % 3 == 0) return 0x010101u * static_cast<uint32_t>(bar);
         return 0x123456u * static_cast<uint32_t>(bar / 4 + 1) & 0xFFFFFF;
       }},
      {"gaps", 3001, 40,
       [](int x, int y, std::mt19937&) {
         // Stretches of zeros of every length up to 75 (past the wide
         // scans' step of 32 pixels) between single pixels that differ
         // from the one above.
         int at = 0, gap = 0;
         while (at + gap < x) at += ++gap + 1;
         return at + gap == x && y % 2 == 1 ? 0x00FF00u * static_cast<uint32_t>(y) : 0u;
       }},
      {"bytes alike", 97, 50,
       [](int, int, std::mt19937& random) {
         // Few byte values, so that bytes repeat the one before (across
         // pixels too) and pixels repeat their neighbours.
         const uint32_t v[] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                               0xFFFFFF, 0x0101FF, 0xFF0101, 0x808080};
         return v[random() % 8];
       }},
      {"noise", 333, 33, [](int, int, std::mt19937& random) { return random() & 0xFFFFFF; }},
      {"runs across rows", 5, 2000,
       [](int x, int y, std::mt19937&) { return x == 4 && y % 500 == 0 ? 0x0u : 0xFFFFFFu; }},
      {"one pixel", 1, 1, [](int, int, std::mt19937&) { return 0x123456u; }},
      // Rows wider than the pieces a row is packed in (2^20 pixels).
      {"wide", (1 << 20) + 3, 3,
       [](int x, int y, std::mt19937&) {
         return (x + y) % 1000 < 10 ? 0x00FF00u : x % 3000 < 1500 ? 0xFFFFFFu : 0x0000FFu;
       },
       0},
  };
  std::mt19937 random(23);
  for (const Picture& picture : pictures) {
    for (int width = std::max(1, picture.width - picture.narrower); width <= picture.width;
         width += 3) {
      SCOPED_TRACE(std::string(picture.name) + " " + std::to_string(width));
      const size_t stride = static_cast<size_t>(width) + random() % 3;
      std::vector<uint32_t> pixels(stride * picture.height);
      for (int y = 0; y < picture.height; ++y)
        for (size_t x = 0; x < stride; ++x)
          pixels[y * stride + x] = (x < static_cast<size_t>(width)
                                        ? picture.pixel(static_cast<int>(x), y, random)
                                        : 0xDEADBEEFu) |
                                   (random() % 4 == 0 ? 0xFF000000u : 0u);
      const std::string path = (std::filesystem::temp_directory_path() /
                                ("pw-png-" + std::to_string(getpid()) + "-strict.png"))
                                   .string();
      // Scanned sixteen bytes at a time, the file is the same.
      HOST_PngWideScans(false);
      ASSERT_TRUE(HOST_SavePng(pixels.data(), width, picture.height, stride, path));
      const std::string narrow = ReadFile(path);
      HOST_PngWideScans(true);
      ASSERT_TRUE(HOST_SavePng(pixels.data(), width, picture.height, stride, path));
      ASSERT_EQ(ReadFile(path), narrow);
      int w = 0, h = 0;
      size_t largest = 0;
      const std::vector<uint32_t> back = ReadStrictly(path, &w, &h, &largest);
      std::filesystem::remove(path);
      ASSERT_EQ(w, width);
      ASSERT_EQ(h, picture.height);
      ASSERT_EQ(back.size(), static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(back[y * w + x], pixels[y * stride + x] & 0xFFFFFF) << x << "," << y;
      // A chunk goes out once 64 KB are pending after a row: at most a
      // row's worth more (9 bits a byte).
      EXPECT_LE(largest, 65536u + 27 * static_cast<size_t>(width) / 8 + 64);
    }
  }
}

// A drawing's picture packs small: a blank one to a few bytes a row, and
// lines or fills that start and end on rows (runs of one difference) to a
// few bytes each, not three literals a pixel.
TEST(HostPng, DrawingsPackSmall) {
  const int width = 1024, height = 768;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFFFFFF);
  auto saved_size = [&] {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("pw-png-" + std::to_string(getpid()) + "-size.png"))
                                 .string();
    EXPECT_TRUE(HOST_SavePng(pixels.data(), width, height, width, path));
    const auto size = std::filesystem::file_size(path);
    std::filesystem::remove(path);
    return size;
  };
  EXPECT_LT(saved_size(), 40u * height);
  // 2,000 bars of 100 pixels, two rows tall, in 50 colours.
  for (int i = 0; i < 2000; ++i) {
    const int x0 = (i * 337) % (width - 100), y0 = (i * 211) % (height - 2);
    for (int y = y0; y < y0 + 2; ++y)
      for (int x = x0; x < x0 + 100; ++x)
        pixels[static_cast<size_t>(y) * width + x] = 0x0A1B2Cu * static_cast<uint32_t>(i % 50 + 1) & 0xFFFFFF;
  }
  EXPECT_LT(saved_size(), 40u * height + 2000u * 4 * 12);
}

}  // namespace
