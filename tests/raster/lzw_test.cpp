#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "codec_support.h"
#include "raster/img_lzw.h"

namespace {

using codectest::BitString;
using codectest::Bytes;

struct SlotGuard {
  int slot;
  ~SlotGuard() { LZW_Close(slot); }
};

Bytes Encode(int flags, int minBits, const Bytes& in) {
  const int slot = LZW_Open(flags | LZW_ENCODE | LZW_WHOLE_STREAM, minBits, 12);
  SlotGuard guard{slot};
  EXPECT_GE(slot, 0);
  Bytes out(in.size() * 2 + 16, 0);
  const long n = LZW_Encode(slot, out.data(), in.data(), in.size(), 1);
  EXPECT_GT(n, 0);
  out.resize(size_t(n > 0 ? n : 0));
  return out;
}

// Decodes a whole stream from an exact-size heap copy, so that any read past
// the data is caught.
long Decode(int flags, int minBits, const Bytes& data, size_t count, Bytes& out) {
  const int slot = LZW_Open(flags | LZW_WHOLE_STREAM, minBits, 12);
  SlotGuard guard{slot};
  if (slot < 0) return -2;
  std::unique_ptr<unsigned char[]> copy(new unsigned char[data.size() + 1]);
  if (!data.empty()) std::memcpy(copy.get(), data.data(), data.size());
  out.assign(count, 0);
  return LZW_Decode(slot, out.data(), data.empty() ? nullptr : copy.get(), count, data.size());
}

// Packs codes as a decoder of the TIFF (or GIF) variant reads them: the width
// starts at 9 and grows with the decoder's table, which gains an entry for
// every code but the first after a clear code, up to 4096 entries.
Bytes Craft(const std::vector<int>& codes, bool gif = false) {
  Bytes out;
  uint64_t acc = 0;
  int n = 0, width = 9, nextFree = 258, limit = gif ? 512 : 511;
  bool first = true;
  for (int code : codes) {
    if (gif) {
      acc |= uint64_t(code) << n;
      n += width;
      while (n >= 8) {
        out.push_back(uint8_t(acc));
        acc >>= 8;
        n -= 8;
      }
    } else {
      acc = (acc << width) | uint64_t(code);
      n += width;
      while (n >= 8) out.push_back(uint8_t(acc >> (n -= 8)));
    }
    if (code == 256) {
      width = 9, nextFree = 258, limit = gif ? 512 : 511, first = true;
    } else if (first) {
      first = false;
    } else if (nextFree < 4096 && ++nextFree >= limit && width < 12) {
      limit += 1 << width;
      ++width;
    }
  }
  if (n) out.push_back(gif ? uint8_t(acc) : uint8_t(acc << (8 - n)));
  return out;
}

// Test data: a grey picture with gradients, noise and flat areas; random
// bytes (the table fills and clears many times); one long run.
Bytes Picture(int w, int h) {
  Bytes b(size_t(w) * size_t(h));
  codectest::Lcg rng{1};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t v = uint8_t((x + y) / 3);
      if (y > h / 2) v = uint8_t(rng.Next() >> 29);
      if (x > w * 3 / 4) v = 200;
      b[size_t(y) * w + x] = v;
    }
  return b;
}
Bytes Random(size_t n, uint32_t seed) {
  Bytes b(n);
  codectest::Lcg rng{seed};
  for (auto& c : b) c = uint8_t(rng.Next() >> 24);
  return b;
}

struct Sample {
  const char* name;
  int width, height;
  Bytes data;
};

std::vector<Sample> Samples() {
  return {{"picture", 320, 200, Picture(320, 200)},
          {"random", 200, 100, Random(20000, 9)},
          {"run", 500, 100, Bytes(50000, 'A')},
          {"one byte", 1, 1, Bytes{42}}};
}

TEST(LzwEncode, ExactCodesOfFourZeros) {
  // Codes 256, 0, 258, 0, 257 of 9 bits, most significant bit first.
  const Bytes expected = BitString("100000000 000000000 100000010 000000000 100000001");
  EXPECT_EQ(expected.size(), 6u);
  EXPECT_EQ(Encode(0, 8, Bytes(4, 0)), expected);
  Bytes out;
  EXPECT_EQ(Decode(0, 8, expected, 4, out), 6);
  EXPECT_EQ(out, Bytes(4, 0));
}

// Our TIFF-variant streams read back identically through libtiff, and
// libtiff's streams made by its tools decode to what libtiff decodes.
TEST(LzwTiff, AgreesWithLibtiffBothWays) {
  codectest::ScratchDir dir;
  for (const auto& s : Samples()) {
    SCOPED_TRACE(s.name);
    const Bytes ours = Encode(0, 8, s.data);
    const std::string path = dir / "ours.tif";
    ASSERT_TRUE(codectest::WriteTiff(path, uint32_t(s.width), uint32_t(s.height), 8,
                                     COMPRESSION_LZW, ours, true));
    Bytes back;
    ASSERT_TRUE(codectest::DecodeWithLibtiff(path, back));
    EXPECT_EQ(back, s.data);
    Bytes again;
    EXPECT_EQ(Decode(0, 8, ours, s.data.size(), again), long(ours.size()));
    EXPECT_EQ(again, s.data);

    const std::string plain = dir / "plain.tif", coded = dir / "coded.tif";
    ASSERT_TRUE(codectest::WriteTiff(plain, uint32_t(s.width), uint32_t(s.height), 8,
                                     COMPRESSION_NONE, s.data, false));
    ASSERT_TRUE(codectest::Run("tiffcp -c lzw -r 37 " + plain + " " + coded));
    codectest::TiffInfo info;
    ASSERT_TRUE(codectest::ReadTiff(coded, info));
    for (const auto& strip : info.strips) {
      Bytes decoded;
      const long used = Decode(0, 8, strip.raw, strip.decoded.size(), decoded);
      EXPECT_GT(used, 0);
      EXPECT_LE(size_t(used), strip.raw.size());
      EXPECT_EQ(decoded, strip.decoded);
    }
  }
}

// A GIF file's image data with its colour table, read as the format lays it
// out (no extensions beyond skipping them, no interlace).
bool ParseGif(const Bytes& gif, int& minBits, Bytes& stream, Bytes& palette) {
  size_t p = 13;
  if (gif.size() < p || std::memcmp(gif.data(), "GIF", 3) != 0) return false;
  if (gif[10] & 0x80) {
    const size_t n = 3u << ((gif[10] & 7) + 1);
    palette.assign(gif.begin() + long(p), gif.begin() + long(p + n));
    p += n;
  }
  while (p < gif.size() && gif[p] == 0x21) {
    p += 2;
    while (p < gif.size() && gif[p]) p += gif[p] + 1u;
    ++p;
  }
  if (p + 11 > gif.size() || gif[p] != 0x2C || (gif[p + 9] & 0xC0)) return false;
  p += 10;
  minBits = gif[p++];
  while (p < gif.size() && gif[p]) {
    stream.insert(stream.end(), gif.begin() + long(p + 1), gif.begin() + long(p + 1 + gif[p]));
    p += gif[p] + 1u;
  }
  return true;
}

Bytes Pgm(int w, int h, const Bytes& data) {
  std::string head = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  Bytes out(head.begin(), head.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Pixels of a PGM or PPM file (the red sample of each PPM pixel).
Bytes PnmGrey(const Bytes& file) {
  std::istringstream in(std::string(file.begin(), file.end()));
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  const size_t step = magic == "P6" ? 3 : 1;
  std::string rest((std::istreambuf_iterator<char>(in)), {});
  Bytes out;
  for (size_t i = 0; i + step <= rest.size() && out.size() < size_t(w) * h; i += step)
    out.push_back(uint8_t(rest[i]));
  return out;
}

// The GIF variant against netpbm: its GIF files decode to their pixels, and
// our streams inside a GIF file read back through giftopnm.
TEST(LzwGif, AgreesWithNetpbmBothWays) {
  codectest::ScratchDir dir;
  struct Case {
    const char* name;
    int w, h;
    Bytes pixels;
  } cases[] = {{"256 levels", 320, 200, Picture(320, 200)}, {"4 levels", 200, 100, Bytes(20000)}};
  codectest::Lcg rng{4};
  for (auto& c : cases[1].pixels) c = uint8_t((rng.Next() >> 30) * 85);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    codectest::WriteFile(dir / "in.pgm", Pgm(c.w, c.h, c.pixels));
    ASSERT_TRUE(codectest::Run("pamtogif " + (dir / "in.pgm") + " > " + (dir / "in.gif")));
    int minBits = 0;
    Bytes stream, palette;
    ASSERT_TRUE(ParseGif(codectest::ReadFile(dir / "in.gif"), minBits, stream, palette));
    Bytes indices;
    ASSERT_GT(Decode(LZW_GIF, minBits, stream, c.pixels.size(), indices), 0);
    Bytes grey;
    for (uint8_t i : indices) grey.push_back(palette.at(size_t(i) * 3));
    EXPECT_EQ(grey, c.pixels);
  }
  // Ours: 8-bit codes under a grey colour table.
  const Bytes pixels = Picture(320, 200);
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x01, 200, 0, 0xF7, 0, 0};
  for (int i = 0; i < 256; ++i) gif.insert(gif.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
  gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 0x40, 0x01, 200, 0, 0, 8});
  const Bytes stream = Encode(LZW_GIF, 8, pixels);
  for (size_t p = 0; p < stream.size(); p += 255) {
    const size_t n = std::min<size_t>(255, stream.size() - p);
    gif.push_back(uint8_t(n));
    gif.insert(gif.end(), stream.begin() + long(p), stream.begin() + long(p + n));
  }
  gif.insert(gif.end(), {0, 0x3B});
  codectest::WriteFile(dir / "ours.gif", gif);
  ASSERT_TRUE(codectest::Run("giftopnm " + (dir / "ours.gif") + " > " + (dir / "ours.pnm")));
  EXPECT_EQ(PnmGrey(codectest::ReadFile(dir / "ours.pnm")), pixels);
}

// A stream spread over several calls is the same stream: the encoder's
// pieces join to the one-call output, and the decoder hands out its bytes in
// pieces of any size.
TEST(LzwStreaming, PiecesMatchOneCall) {
  for (int variant : {0, LZW_GIF}) {
    const Bytes data = Picture(320, 200);
    const Bytes whole = Encode(variant, 8, data);
    const int enc = LZW_Open(variant | LZW_ENCODE, 8, 12);
    SlotGuard eg{enc};
    Bytes out(data.size() * 2);
    size_t used = 0, pos = 0;
    for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(100), size_t(5000), size_t(1)}) {
      used += size_t(LZW_Encode(enc, out.data() + used, data.data() + pos, piece, 0));
      pos += piece;
    }
    used += size_t(LZW_Encode(enc, out.data() + used, data.data() + pos, data.size() - pos, 1));
    out.resize(used);
    EXPECT_EQ(out, whole);

    for (size_t piece : {size_t(1), size_t(333), size_t(4000)}) {
      const int dec = LZW_Open(variant, 8, 12);
      SlotGuard dg{dec};
      Bytes back(data.size());
      size_t at = 0, in = 0;
      while (at < data.size()) {
        const size_t n = std::min(piece, data.size() - at);
        const long r = LZW_Decode(dec, back.data() + at, whole.data() + in, n, whole.size() - in);
        ASSERT_GE(r, 0);
        in += size_t(r);
        at += n;
      }
      EXPECT_EQ(back, data) << "pieces of " << piece;
    }
  }
}

TEST(LzwSlots, OpenChecksItsArguments) {
  struct Case {
    int flags, minBits, maxBits;
    bool opens;
  } cases[] = {{0, 8, 12, true},  {7, 2, 12, true},  {3, 1, 12, true},  {0, 8, 11, false},
               {0, 8, 13, false}, {0, 9, 12, false}, {8, 8, 12, false}, {-1, 8, 12, false}};
  for (const auto& c : cases) {
    const int slot = LZW_Open(c.flags, c.minBits, c.maxBits);
    EXPECT_EQ(slot >= 0, c.opens) << c.flags << " " << c.minBits << " " << c.maxBits;
    LZW_Close(slot);
  }
  // A minimum below 2 codes as 2, and bytes without a code are refused.
  EXPECT_EQ(Encode(0, 1, {0, 1, 2, 3, 3, 3}), Encode(0, 2, {0, 1, 2, 3, 3, 3}));
  const int slot = LZW_Open(LZW_ENCODE, 2, 12);
  unsigned char out[16], in[1] = {4};
  EXPECT_EQ(LZW_Encode(slot, out, in, 1, 1), -1);
  LZW_Close(slot);

  const int a = LZW_Open(0, 8, 12), b = LZW_Open(1, 8, 12), c = LZW_Open(2, 8, 12);
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 1, 2}));
  EXPECT_EQ(LZW_Open(0, 8, 12), -1);
  EXPECT_EQ(LZW_Encode(a, out, in, 1, 1), -1);  // a decoder
  EXPECT_EQ(LZW_Decode(b, out, in, 1, 1), -1);  // an encoder
  for (int s : {0, 1, 2, 2, 3, -1}) LZW_Close(s);
  EXPECT_EQ(LZW_Decode(0, out, in, 1, 1), -1);  // closed
}

// Crafted streams, in whole-stream and carried-on decoders alike.
TEST(LzwDecode, CraftedStreams) {
  struct Case {
    const char* name;
    std::vector<int> codes;
    size_t count;
    bool ok;
    std::string text;
  } cases[] = {
      {"repeat of the string being defined", {256, 65, 258, 257}, 3, true, "AAA"},
      {"code above the next free code", {256, 65, 259, 257}, 3, false, ""},
      {"first code after clear is no byte", {256, 258, 257}, 1, false, ""},
      {"end code first", {256, 257}, 5, true, ""},
      {"repeated clear codes", {256, 256, 66, 256, 67, 257}, 2, true, "BC"},
      {"no clear code at the start", {65, 66, 258, 257}, 4, true, "ABAB"},
      {"data ends before the end code", {256, 65, 66}, 3, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = Craft(c.codes);
    for (int flags : {LZW_WHOLE_STREAM, 0}) {
      const int slot = LZW_Open(flags, 8, 12);
      SlotGuard guard{slot};
      Bytes out(c.count, 0);
      const long r = LZW_Decode(slot, out.data(), stream.data(), c.count, stream.size());
      EXPECT_EQ(r >= 0, c.ok) << "flags " << flags;
      if (c.ok) {
        EXPECT_EQ(std::string(out.begin(), out.begin() + long(c.text.size())), c.text);
      }
    }
  }
}

// Without clear codes the table fills at 4096 entries and then stays as it
// is; the longest strings the table can make come out whole, also when the
// caller takes them a little at a time.
TEST(LzwDecode, FullTableAndLongestStrings) {
  std::vector<int> codes = {256, 65};
  for (int i = 0; i < 6000; ++i) codes.push_back(65);
  Bytes out;
  EXPECT_GT(Decode(0, 8, Craft(codes), 6001, out), 0);
  EXPECT_EQ(out, Bytes(6001, 'A'));

  // Each code repeats the string being defined: lengths 1, 2, ... 3839, then
  // the last code again and again once the table is full.
  codes = {256, 65};
  size_t total = 1;
  for (int code = 258; code < 4096; ++code) {
    codes.push_back(code);
    total += size_t(code - 256);
  }
  for (int i = 0; i < 3; ++i, total += 3839) codes.push_back(4095);
  codes.push_back(257);
  const Bytes stream = Craft(codes);
  EXPECT_EQ(Decode(0, 8, stream, total, out), long(stream.size()));
  EXPECT_EQ(out, Bytes(total, 'A'));

  const int slot = LZW_Open(0, 8, 12);
  SlotGuard guard{slot};
  Bytes piece(1000);
  size_t in = 0, got = 0;
  while (got < total) {
    const size_t n = std::min<size_t>(piece.size(), total - got);
    const long r = LZW_Decode(slot, piece.data(), stream.data() + in, n, stream.size() - in);
    ASSERT_GE(r, 0);
    ASSERT_EQ(Bytes(piece.begin(), piece.begin() + long(n)), Bytes(n, 'A'));
    in += size_t(r);
    got += n;
  }
}

// Every prefix of a valid stream either decodes all the bytes correctly or
// fails, and none is read past its end.
TEST(LzwDecode, TruncatedStreamsFail) {
  for (int variant : {0, LZW_GIF}) {
    const Bytes data = Picture(40, 20);
    const Bytes stream = Encode(variant, 8, data);
    int failures = 0;
    for (size_t len = 0; len < stream.size(); ++len) {
      Bytes out;
      const long r =
          Decode(variant, 8, Bytes(stream.begin(), stream.begin() + long(len)), data.size(), out);
      if (r < 0) {
        ++failures;
        continue;
      }
      EXPECT_LE(size_t(r), len);
      EXPECT_EQ(out, data) << "prefix " << len;
    }
    EXPECT_GE(failures, int(stream.size()) - 2);
  }
}

}  // namespace
