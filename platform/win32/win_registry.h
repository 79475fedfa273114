// Registry and environment calls of our Win32 layer. The registry is a
// read-only ini file: each section names a key by its full path from a root
// ("[HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Product\7.0]") and each "name=value"
// line below it is a string value of that key. The file is
// $PLOTWING_REGISTRY when that is set, else registry.ini in the plotwing
// folder of the user's configuration directory ($XDG_CONFIG_HOME, else
// ~/.config). Key and value names compare without case, as on Windows.
#pragma once

#include "platform/win32/win_types.h"

PW_DECLARE_HANDLE(HKEY);
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;

// Name of the variable that points at the registry file.
inline constexpr const char kRegistryFileVariable[] = "PLOTWING_REGISTRY";

// The path of the registry file as it is chosen now (see above), for
// messages that say which file was read; "" when no variable gives one.
const char* WinRegistryFile();

// The registry of the local machine only: a machine name gives
// ERROR_BAD_NETPATH. The result is the root itself.
LONG RegConnectRegistryA(const char* machine, HKEY root, HKEY* result);

// Opens a key below a root or an open key ("A\B\C" opens three levels at
// once). A key exists when the file has its section or a section below it.
// Write access is refused (ERROR_ACCESS_DENIED): the file is read-only.
LONG RegOpenKeyExA(HKEY key, const char* sub_key, DWORD options, REGSAM sam, HKEY* result);

// Reads a string value (type REG_SZ, size counting the terminating NUL).
// Null data asks for the size only; a buffer too small gets ERROR_MORE_DATA
// and the size needed.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);

// The value at `index` (from 0, in file order) of a key: its name (size in
// and out, without the NUL), type REG_SZ and, with data, its text as
// RegQueryValueExA gives it. ERROR_NO_MORE_ITEMS past the last value.
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* size);

LONG RegCloseKey(HKEY key);

// Environment of the process. GetEnvironmentVariableA answers the length
// copied (without the NUL), or the size needed (with the NUL) when the
// buffer is too small, or 0 with ERROR_ENVVAR_NOT_FOUND. A null value
// removes the variable.
DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size);
BOOL SetEnvironmentVariableA(const char* name, const char* value);
