// Internet sessions of our platform layer, on libcurl: a session, a
// connection to one server with a user and password, HTTP(S) GET and POST
// requests in a given HTTP version and the reading of their replies, FTP put
// of a local file, and opening a URL for reading (downloads). Names and
// meanings are those the remote file store uses; handles are words of the
// layer's handle table, and closing a handle closes the handles made under it.
//
// Every transfer verifies TLS certificates and host names, follows at most a
// bounded number of redirects (only to http and https, never from https to
// http, never to an address with a user part, and each one past the
// session's hop check), ends at a time limit and refuses replies beyond a
// size cap (InetSetLimits). A request whose reply has an HTTP error status
// (400 and above) fails: an error page is not the data asked for. Failures
// are reported through GetLastError; the fixed error texts never hold a
// URL, user name or password, and the words of a refused redirect
// (InetLastRefusal) name its address without a user part.
#pragma once

#include <cstdint>

#include "platform/win32/win_types.h"

PW_DECLARE_HANDLE(HINTERNET);
typedef WORD INTERNET_PORT;

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;  // the system's proxy settings
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;     // no proxy
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;      // the proxy given

constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;  // the service's default
constexpr INTERNET_PORT INTERNET_DEFAULT_FTP_PORT = 21;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

constexpr DWORD INTERNET_SERVICE_FTP = 1;
constexpr DWORD INTERNET_SERVICE_HTTP = 3;

constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000u;
constexpr DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000u;
constexpr DWORD INTERNET_FLAG_PASSIVE = 0x08000000u;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000u;
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000u;  // HTTPS
constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000u;
constexpr DWORD INTERNET_FLAG_TRANSFER_ASCII = 0x00000001u;
constexpr DWORD INTERNET_FLAG_TRANSFER_BINARY = 0x00000002u;

constexpr DWORD FTP_TRANSFER_TYPE_ASCII = 0x00000001u;
constexpr DWORD FTP_TRANSFER_TYPE_BINARY = 0x00000002u;

constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_EXTENDED_ERROR = 12003;  // the server refused the operation
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_LOGIN_FAILURE = 12015;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
// The layer's own codes: a reply (or upload) beyond the size cap, a reply
// with an HTTP error status, a transfer that stalled, and a refused
// redirect.
constexpr DWORD ERROR_INTERNET_REPLY_TOO_LARGE = 12901;
constexpr DWORD ERROR_INTERNET_HTTP_STATUS = 12902;
constexpr DWORD ERROR_INTERNET_STALLED = 12903;
// A redirect to an address the session's hop check refused.
constexpr DWORD ERROR_INTERNET_REDIRECT_REFUSED = 12904;

// Opens a session. The agent name (may be empty) is sent as User-Agent.
HINTERNET InternetOpenA(const char* agent, DWORD access_type, const char* proxy,
                        const char* proxy_bypass, DWORD flags);

// A connection to `server` for FTP or HTTP with the user and password (null:
// none). Nothing is sent yet: the login happens with the first transfer, and
// its failure is reported there (ERROR_INTERNET_LOGIN_FAILURE).
HINTERNET InternetConnectA(HINTERNET session, const char* server, INTERNET_PORT port,
                           const char* user, const char* password, DWORD service, DWORD flags,
                           uintptr_t context);

// An HTTP request: verb "GET" (or null) or "POST", the object (path and
// query on the server), the version "HTTP/1.0" or "HTTP/1.1" (null: 1.1).
// INTERNET_FLAG_SECURE makes it HTTPS. Texts holding control characters are
// refused (ERROR_INVALID_PARAMETER).
HINTERNET HttpOpenRequestA(HINTERNET connect, const char* verb, const char* object,
                           const char* version, const char* referrer, const char** accept_types,
                           DWORD flags, uintptr_t context);

// Sends the request with extra header lines ("Name: value", separated by
// "\r\n"; a length of 0xFFFFFFFF means up to the NUL) and the body of a POST,
// and receives the whole reply, which InternetReadFile then reads.
BOOL HttpSendRequestA(HINTERNET request, const char* headers, DWORD headers_length,
                      const void* optional, DWORD optional_length);

// Reads the next bytes of a sent request's reply or of an opened URL; at the
// end it succeeds with 0 bytes read.
BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD to_read, DWORD* read);

// Puts a local file on the server of an FTP connection under `remote_file`
// (relative to the login folder; a leading '/' makes it absolute), in binary
// or ASCII mode.
BOOL FtpPutFileA(HINTERNET connect, const char* local_file, const char* remote_file, DWORD flags,
                 uintptr_t context);

// Opens an http, https or ftp URL for reading through the session (user and
// password may be part of the URL), receiving the whole resource.
HINTERNET InternetOpenUrlA(HINTERNET session, const char* url, const char* headers,
                           DWORD headers_length, DWORD flags, uintptr_t context);

BOOL InternetCloseHandle(HINTERNET handle);

// ---- Layer extensions ------------------------------------------------------

struct InetLimits {
  long connect_ms;      // time to connect
  long transfer_ms;     // time for a whole transfer, connection included
  long long max_bytes;  // largest reply or upload
  long max_redirects;   // redirects followed before giving up
  // A transfer that moves fewer than INET_STALL_BYTES_PER_SECOND over this
  // time has stalled and ends (ERROR_INTERNET_STALLED).
  long stall_ms;
};
constexpr long INET_STALL_BYTES_PER_SECOND = 10;

// The limits every later transfer uses. Defaults: 30 s to connect, 10
// minutes a transfer, 1 GiB, 10 redirects, 30 s to stall (PLOTWING_STALL_MS,
// a number of milliseconds from 100 to 600000 in the environment when the
// layer starts, sets another, so that tests of whole programs stay short).
// Times and sizes not above 0, and a negative number of redirects, are
// refused.
BOOL InetSetLimits(const InetLimits* limits);
InetLimits InetGetLimits();

// A function called again and again while a transfer runs (at least every
// 50 ms), so that its caller can keep its windows alive; answering
// FALSE cancels the transfer (ERROR_INTERNET_OPERATION_CANCELLED). Null
// removes it. Process-wide, like the limits.
typedef BOOL (*INET_WAIT_HOOK)(void* data);
void InetSetWaitHook(INET_WAIT_HOOK hook, void* data);

// A rule for the addresses a session's transfers are redirected to: called
// with the absolute address of each redirect as it will be sent (read by
// the layer's one judgement of addresses, inet_address.h), before anything
// goes there; it answers null to allow that hop, or words saying why not
// ("is not on the trusted list"); the transfer then fails with
// ERROR_INTERNET_REDIRECT_REFUSED. A caller whose decision rests on the
// address it asks for (trusted sources, a document's own server) passes the
// same rule here, so that the decision holds for every hop. Null, the
// default, lets every redirect the layer's own rules allow: an http or
// https address without a user part, never from https to http, and for a
// POST only a 307 or 308 on the same server, so that its body arrives or
// the upload fails.
typedef const char* (*INET_HOP_CHECK)(const char* url, void* data);
BOOL InetSetHopCheck(HINTERNET session, INET_HOP_CHECK check, void* data);

// Why the last transfer was refused on its way, as words that follow the
// address asked for ("was redirected to 'ADDRESS', whose scheme 'file' is
// not allowed (only http and https)", "was redirected more than 10 times");
// empty when it was not refused there. The address shown carries no user
// part.
const char* InetLastRefusal();

// The HTTP status (404, 500...) of the last reply that failed with
// ERROR_INTERNET_HTTP_STATUS; 0 before any.
DWORD InetLastHttpStatus();

// A fixed text for an error code of this layer (never holding anything of
// the request), or null for other codes.
const char* InetErrorText(DWORD code);

// The parts of a URL by kind of service, as the download splits it.
constexpr DWORD INET_SERVICE_UNKNOWN = 0;
constexpr DWORD INET_SERVICE_FTP = 1;
constexpr DWORD INET_SERVICE_HTTP = 3;
constexpr DWORD INET_SERVICE_HTTPS = 4;
constexpr DWORD INET_SERVICE_FILE = 5;

// Splits a URL into service, server, object (path and query as written;
// taken as written, without unescaping) and port (the
// scheme's default when none is written). False for a text that is no URL
// or a buffer too small.
BOOL InetParseUrl(const char* url, DWORD* service, char* server, DWORD server_size, char* object,
                  DWORD object_size, INTERNET_PORT* port);
