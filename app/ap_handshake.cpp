// Proofs, nonces, secrets and the secret file of the socket handshake (see
// ap_handshake.h).

#include "app/ap_handshake.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Proves over a socket that both ends hold the same secret, without sending it. SHA-256 carries
// the HMAC, the HMAC carries the proofs, and the two handshake functions exchange nonces and
// proofs as lines of fixed length through SendLine and ReceiveLine. Their steps mirror each other,
// so a change of order or line length on one side must be made on the other too. The rest finds
// and reads the secret file and packs console replies into single lines. No state is kept between
// calls.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t Rotr(uint32_t x, int n) {
  // n must lie between 1 and 31, since a shift by 32 is undefined for a 32-bit value; the calls
  // here use 2 to 25.
  return (x >> n) | (x << (32 - n));
}

// Folds one block into h in place. The words are put together byte by byte, high byte first, so
// neither the alignment of the block nor the byte order of the machine matters. The eighth working
// variable is called k because h is the state.
void Compress(uint32_t h[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
           uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
  // Each word needs earlier ones, so the loop must run upwards: w[16] comes from w[0], w[1], w[9]
  // and w[14].
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 =
        k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The variables move up from the last to the first so that each takes its neighbour's old
    // value; t1 and t2 are worked out before because they read the old values too.
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

// Writes 2 * n digits and a NUL, so 32 bytes need the 65 characters of API_TOKEN_LENGTH + 1.
void Hex(const uint8_t* bytes, size_t n, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  out[2 * n] = '\0';
}

}  // namespace

// Whole blocks are compressed straight from the caller's memory; only the remainder of 0 to 63
// bytes is copied, to be padded in tail.
void API_Sha256(const void* data, size_t length, uint8_t digest[32]) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const auto* p = static_cast<const uint8_t*>(data);
  size_t left = length;
  while (left >= 64) {
    Compress(h, p);
    p += 64;
    left -= 64;
  }
  uint8_t tail[128] = {};
  if (left) std::memcpy(tail, p, left);
  tail[left] = 0x80;
  // The padding needs 9 bytes, the 0x80 mark and the 8-byte length. With 55 bytes left it just
  // fits into one block (55 + 9 = 64); with 56 a second block is needed.
  const size_t blocks = left + 9 <= 64 ? 1 : 2;
  const uint64_t bits = uint64_t(length) * 8;
  // The length in bits ends the last block, high byte first: 3 bytes of input give 24, so the last
  // byte is 0x18 and the seven before it are 0.
  for (int i = 0; i < 8; ++i) tail[blocks * 64 - 1 - i] = uint8_t(bits >> (8 * i));
  for (size_t b = 0; b < blocks; ++b) Compress(h, tail + 64 * b);
  for (int i = 0; i < 8; ++i) {
    digest[4 * i] = uint8_t(h[i] >> 24);
    digest[4 * i + 1] = uint8_t(h[i] >> 16);
    digest[4 * i + 2] = uint8_t(h[i] >> 8);
    digest[4 * i + 3] = uint8_t(h[i]);
  }
}

void API_HmacSha256(const void* key, size_t keyLength, const void* data, size_t length,
                    uint8_t mac[32]) {
  uint8_t block[64] = {};
  // A key longer than a block is replaced by its 32-byte digest, a shorter one is copied; the
  // zeros set above fill the rest either way.
  if (keyLength > sizeof block)
    API_Sha256(key, keyLength, block);
  else if (keyLength > 0)
    std::memcpy(block, key, keyLength);
  // API_Sha256 takes one unbroken run of bytes, so the padded key and the data are joined in a
  // buffer first.
  std::vector<uint8_t> inner(64 + length);
  for (int i = 0; i < 64; ++i) inner[i] = block[i] ^ 0x36;
  if (length > 0) std::memcpy(inner.data() + 64, data, length);
  uint8_t outer[64 + 32];
  for (int i = 0; i < 64; ++i) outer[i] = block[i] ^ 0x5c;
  API_Sha256(inner.data(), inner.size(), outer + 64);
  API_Sha256(outer, sizeof outer, mac);
}

// The length is compared before the line feed is looked at, so a short line is not read past its
// end.
int API_IsHandshakeLine(const char* line, size_t length) {
  if (line == nullptr || length != API_TOKEN_LINE || line[API_TOKEN_LENGTH] != '\n') return 0;
  for (int i = 0; i < API_TOKEN_LENGTH; ++i)
    if (!((line[i] >= '0' && line[i] <= '9') || (line[i] >= 'a' && line[i] <= 'f'))) return 0;
  return 1;
}

void API_HandshakeProof(const char* secret, char side, const char* nonceC, const char* nonceL,
                        char out[API_TOKEN_LENGTH + 1]) {
  // The label keeps the two proofs of one pair of nonces apart, and apart
  // from any other use of the same secret.
  char text[32 + 2 * API_TOKEN_LENGTH];
  // The fixed part takes 16 characters and each nonce at most 64, so the text is 144 long at most
  // and is not cut in the 160-byte buffer. The precision also keeps an overlong nonce from
  // spilling out.
  const int n = std::snprintf(text, sizeof text, "plotwing link %c\n%.64s%.64s", side,
                              nonceC ? nonceC : "", nonceL ? nonceL : "");
  const char* key = secret ? secret : "";
  uint8_t mac[32];
  API_HmacSha256(key, std::strlen(key), text, n > 0 ? size_t(n) : 0, mac);
  Hex(mac, 32, out);
}

int API_CheckProof(const char* secret, char side, const char* nonceC, const char* nonceL,
                   const char* line, size_t length) {
  if (line == nullptr || length != API_TOKEN_LINE) return 0;
  char expected[API_TOKEN_LENGTH + 1];
  API_HandshakeProof(secret, side, nonceC, nonceL, expected);
  // Differences are gathered over all digits with no early exit, so the time taken does not tell
  // how many leading digits were right.
  unsigned diff = line[API_TOKEN_LENGTH] != '\n';
  for (int i = 0; i < API_TOKEN_LENGTH; ++i) diff |= unsigned(uint8_t(line[i] ^ expected[i]));
  return diff == 0;
}

namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0 because poll takes a negative timeout as waiting without end.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool SendLine(int socket, const char* digits) {
  char line[API_TOKEN_LINE];
  std::memcpy(line, digits, API_TOKEN_LENGTH);
  line[API_TOKEN_LENGTH] = '\n';
  size_t sent = 0;
  while (sent < sizeof line) {
    // MSG_NOSIGNAL turns a connection closed by the peer into an error result; otherwise SIGPIPE
    // could end the process. A partial send goes round the loop with the rest.
    const ssize_t n = send(socket, line + sent, sizeof line - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// Reads exactly one line of API_TOKEN_LINE bytes before the deadline,
// never past it: what follows is the link's first data.
bool ReceiveLine(int socket, char line[API_TOKEN_LINE], Clock::time_point deadline) {
  size_t got = 0;
  while (got < API_TOKEN_LINE) {
    pollfd p{socket, POLLIN, 0};
    // The time left is worked out anew on each pass, so a peer that sends byte by byte cannot
    // stretch the deadline.
    const int ready = poll(&p, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // Asks only for the bytes still missing, so later data stays in the socket. MSG_DONTWAIT keeps
    // a false wake-up of poll from blocking here; EAGAIN then leads back to poll.
    const ssize_t n = recv(socket, line + got, API_TOKEN_LINE - got, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    // A line feed anywhere but at the end is other input.
    for (size_t i = got; i < got + size_t(n); ++i)
      if (line[i] == '\n' && i + 1 != API_TOKEN_LINE) return false;
    got += size_t(n);
  }
  return API_IsHandshakeLine(line, API_TOKEN_LINE) != 0;
}

}  // namespace

// One deadline, taken before the first send, covers both lines this side receives. This side
// speaks first and the other listens first, so the two do not wait for each other.
int API_HandshakeConnecting(int socket, const char* secret) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(API_HANDSHAKE_MS);
  char nonceC[API_TOKEN_LENGTH + 1], line[API_TOKEN_LINE], proof[API_TOKEN_LENGTH + 1];
  if (!API_MakeSecret(nonceC) || !SendLine(socket, nonceC) || !ReceiveLine(socket, line, deadline))
    return 0;
  char nonceL[API_TOKEN_LENGTH + 1];
  // The nonce is copied out because line is reused for the peer's proof and has no NUL.
  std::memcpy(nonceL, line, API_TOKEN_LENGTH);
  nonceL[API_TOKEN_LENGTH] = '\0';
  API_HandshakeProof(secret, 'A', nonceC, nonceL, proof);
  if (!SendLine(socket, proof) || !ReceiveLine(socket, line, deadline)) return 0;
  return API_CheckProof(secret, 'B', nonceC, nonceL, line, API_TOKEN_LINE);
}

int API_HandshakeListening(int socket, const char* secret) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(API_HANDSHAKE_MS);
  char line[API_TOKEN_LINE], nonceC[API_TOKEN_LENGTH + 1], nonceL[API_TOKEN_LENGTH + 1];
  if (!ReceiveLine(socket, line, deadline)) return 0;
  std::memcpy(nonceC, line, API_TOKEN_LENGTH);
  nonceC[API_TOKEN_LENGTH] = '\0';
  // The order within this condition matters: the peer's proof is checked before proof B is made,
  // and a failure at any step ends the exchange.
  if (!API_MakeSecret(nonceL) || !SendLine(socket, nonceL) ||
      !ReceiveLine(socket, line, deadline) ||
      !API_CheckProof(secret, 'A', nonceC, nonceL, line, API_TOKEN_LINE))
    return 0;
  char proof[API_TOKEN_LENGTH + 1];
  API_HandshakeProof(secret, 'B', nonceC, nonceL, proof);
  // Here 1 means that A was right and B was handed to the socket, not that the peer has accepted
  // B.
  return SendLine(socket, proof) ? 1 : 0;
}

int API_MakeSecret(char out[API_TOKEN_LENGTH + 1]) {
  uint8_t bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    // Short reads are continued, but any error ends the call before out is written.
    if (n <= 0) return 0;
    got += size_t(n);
  }
  Hex(bytes, sizeof bytes, out);
  return 1;
}

int API_SecretFilePath(char* out, size_t capacity) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  int n;
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME, so the path does not depend on
  // the working directory.
  if (config != nullptr && config[0] == '/') {
    n = std::snprintf(out, capacity, "%s/plotwing/api.secret", config);
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return 0;
    n = std::snprintf(out, capacity, "%s/.config/plotwing/api.secret", home);
  }
  // snprintf returns the length it wanted, which exposes a cut path: HOME=/home/u gives 35
  // characters and needs a capacity of 36.
  return n > 0 && size_t(n) < capacity;
}

int API_ReadSecretFile(const char* path, char* out, size_t capacity, const char** why) {
  const char* unused;
  if (why == nullptr) why = &unused;
  *why = "no secret file";
  if (path == nullptr || out == nullptr || capacity == 0) return 0;
  // The checks below use this descriptor rather than the path, so the file examined is the file
  // read. O_NONBLOCK keeps the open from hanging on a FIFO, which S_ISREG then refuses.
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A link is refused, whoever owns what it points at: the file must be
    // the user's own where it stands.
    if (errno == ELOOP)
      *why = "the secret file is a symbolic link (it must be a regular file of the user's own)";
    else if (errno != ENOENT)
      *why = "the secret file cannot be read";
    return 0;
  }
  struct stat st {};
  int ok = 0;
  // Holds the longest secret, one more byte and the NUL. The extra byte lets a first line of 256
  // characters show up as too long instead of being cut to 255.
  char text[API_SECRET_MAX + 2];
  ssize_t n = 0;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "the secret file is not a regular file";
  } else if (st.st_uid != geteuid()) {
    *why = "the secret file belongs to another user";
  } else if ((st.st_mode & 077) != 0) {
    *why = "the secret file may be read by others (it must have mode 0600)";
  } else if ((n = read(fd, text, sizeof text - 1)) < 0) {
    *why = "the secret file cannot be read";
  } else {
    text[n] = '\0';
    size_t len = std::strcspn(text, "\r\n");
    while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\t')) --len;
    text[len] = '\0';
    if (len < API_SECRET_MIN || len > API_SECRET_MAX || len >= capacity ||
        (std::strlen(text) != len)) {
      *why = "the secret in the file is too short or too long";
    } else {
      std::memcpy(out, text, len + 1);
      ok = 1;
    }
  }
  close(fd);
  return ok;
}

// The first loop measures and the second writes, so both must treat the same characters as two
// bytes. The text a, line feed, b takes 3 + 1 + 2 + 1 = 7 bytes.
char* API_FrameConsoleReply(const char* text) {
  if (text == nullptr) text = "";
  size_t length = 3;  // the mark, the line feed and the NUL
  for (const char* p = text; *p != '\0'; ++p)
    length += (*p == '\\' || *p == '\n' || *p == '\r') ? 2 : 1;
  char* out = static_cast<char*>(std::malloc(length));
  if (out == nullptr) return nullptr;
  char* at = out;
  *at++ = API_CONSOLE_REPLY_MARK;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '\n' || *p == '\r') {
      *at++ = '\\';
      *at++ = *p == '\n' ? 'n' : *p == '\r' ? 'r' : '\\';
    } else {
      *at++ = *p;
    }
  }
  *at++ = '\n';
  *at = '\0';
  return out;
}

char* API_UnframeConsoleReply(const char* line, size_t length) {
  // Unescaping never lengthens the text, so length + 1 is enough for both kinds of line.
  char* out = static_cast<char*>(std::malloc(length + 1));
  if (out == nullptr) return nullptr;
  if (length == 0 || line[0] != API_CONSOLE_REPLY_MARK) {
    if (length > 0) std::memcpy(out, line, length);
    out[length] = '\0';
    return out;
  }
  char* at = out;
  for (size_t i = 1; i < length; ++i) {
    // A lone backslash at the very end has no partner and is kept as it is.
    if (line[i] == '\\' && i + 1 < length) {
      const char next = line[++i];
      *at++ = next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      *at++ = line[i];
    }
  }
  *at = '\0';
  return out;
}
