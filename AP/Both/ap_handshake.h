// The shared-secret handshake that opens every socket link (API server and
// client, the console): before any command the connecting side sends token
// A, the listening side checks it and answers token B, which the connecting
// side checks in turn. Tokens are derived from the secret by SHA-256 with a
// side label, so neither side ever sends the secret itself. A token travels
// as 64 lower-case hexadecimal digits and a line feed.
//
// This unit uses nothing but the C library, so that the console program
// links it on its own.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
  API_SECRET_MAX = 255,     // longest secret kept
  API_SECRET_MIN = 16,      // shortest secret accepted from a file
  API_TOKEN_LENGTH = 64,    // hexadecimal digits of a token
  API_TOKEN_LINE = 65,      // a token and its line feed
  API_HANDSHAKE_MS = 5000,  // how long either side waits for the other's token
};

// SHA-256 of `length` bytes into `digest`.
void API_Sha256(const void* data, size_t length, uint8_t digest[32]);

// Token 'A' (connecting side) or 'B' (listening side) of a secret, as 64
// hexadecimal digits and a NUL in `out`.
void API_HandshakeToken(const char* secret, char side, char out[API_TOKEN_LENGTH + 1]);

// 1 when `line` (`length` bytes, the line feed included) is exactly the
// token of that side and secret; compared in constant time.
int API_CheckToken(const char* secret, char side, const char* line, size_t length);

// A new per-run secret: 64 hexadecimal digits from the kernel's random
// source. 1 done, 0 when no random bytes could be had.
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

// The environment variable through which the console program gets the
// console secret of the run.
#define API_CONSOLE_SECRET_VARIABLE "TERMLET_SECRET"
