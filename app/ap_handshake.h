// The shared-secret handshake that opens every socket link (API server and
// client, the console): a challenge and response in four lines of 64
// lower-case hexadecimal digits and a line feed each. The connecting side
// sends its fresh random nonce C, the listening side answers with its own
// nonce L; the connecting side then sends proof A and the listening side,
// once A is right, proof B, each an HMAC-SHA-256 keyed with the secret over
// the side's label and both nonces. A proof is worth nothing on any other
// connection (its nonces differ), neither side ever sends the secret, and
// the listening side proves nothing before the peer has.
//
// This unit uses nothing but the C library and POSIX sockets, so that the
// console program links it on its own.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
  API_SECRET_MAX = 255,     // longest secret kept
  API_SECRET_MIN = 16,      // shortest secret accepted from a file
  API_TOKEN_LENGTH = 64,    // hexadecimal digits of a nonce or proof
  API_TOKEN_LINE = 65,      // a nonce or proof and its line feed
  API_HANDSHAKE_MS = 5000,  // how long either side waits for the other's lines
};

// SHA-256 of `length` bytes into `digest`.
void API_Sha256(const void* data, size_t length, uint8_t digest[32]);

// HMAC-SHA-256 of `length` bytes with a key of `keyLength` bytes.
void API_HmacSha256(const void* key, size_t keyLength, const void* data, size_t length,
                    uint8_t mac[32]);

// 1 when `line` (`length` bytes) is one handshake line: 64 lower-case
// hexadecimal digits and a line feed.
int API_IsHandshakeLine(const char* line, size_t length);

// The proof of side 'A' (connecting) or 'B' (listening) for a secret and the
// two nonces (64 digits each), as 64 hexadecimal digits and a NUL.
void API_HandshakeProof(const char* secret, char side, const char* nonceC, const char* nonceL,
                        char out[API_TOKEN_LENGTH + 1]);

// 1 when `line` (`length` bytes, the line feed included) is exactly that
// proof; compared in constant time.
int API_CheckProof(const char* secret, char side, const char* nonceC, const char* nonceL,
                   const char* line, size_t length);

// The whole handshake on a connected, blocking socket, as the connecting or
// the listening side; each waits API_HANDSHAKE_MS at most for the other.
// 1 when the peer proved it holds the secret, else 0 (the caller closes).
int API_HandshakeConnecting(int socket, const char* secret);
int API_HandshakeListening(int socket, const char* secret);

// A new per-run secret or nonce: 64 hexadecimal digits from the kernel's
// random source. 1 done, 0 when no random bytes could be had.
int API_MakeSecret(char out[API_TOKEN_LENGTH + 1]);

// The API secret file: "api.secret" in the plotwing folder of
// $XDG_CONFIG_HOME (else ~/.config). 1 with the path in `out`.
int API_SecretFilePath(char* out, size_t capacity);

// Reads the secret from a file that must be a regular file of this user,
// readable and writable by nobody else (mode 0600 or stricter), and not a
// symbolic link. The secret is the first line without its line end and
// trailing blanks, API_SECRET_MIN to API_SECRET_MAX characters. 1 with the
// secret in `out`; 0 with the reason in `why` (a static text).
int API_ReadSecretFile(const char* path, char* out, size_t capacity, const char** why);

// The console's reply lines. The application sends termlet each reply as
// one line: API_CONSOLE_REPLY_MARK, then the text with each backslash
// doubled, a line feed written as a backslash and 'n' and a carriage return
// as a backslash and 'r', then a line feed. A reply that holds line ends
// (several names) or nothing stays one line, and no reply reads as the line
// "exit" with which the application ends the console.
#define API_CONSOLE_REPLY_MARK '='

// The framed line of a reply text, its line feed included, in a block of
// malloc; null when memory runs out.
char* API_FrameConsoleReply(const char* text);

// The reply text of a line (`length` bytes, without its line feed) in a
// block of malloc: the text of a framed line, other lines as they are; null
// when memory runs out.
char* API_UnframeConsoleReply(const char* line, size_t length);

// The environment variables through which the console program gets the
// console secret of the run and the loopback port it connects to.
#define API_CONSOLE_SECRET_VARIABLE "TERMLET_SECRET"
#define API_CONSOLE_PORT_VARIABLE "TERMLET_PORT"
