// The browser's Java runtime interface as the plug-in's Java glue uses it:
// classes found by name, global references, field and method ids, method
// calls on objects, strings, and thrown exceptions. An environment is a
// record whose first word is the browser's table of these operations; the
// plug-in reaches them only through the JRI_ calls below.
//
// References (jref) are the runtime's words for objects and classes; 0 is
// the null reference. Global references live until disposed. Ids of fields
// and methods are non-negative; -1 means not bound.
#pragma once

#include <cstdint>

typedef void* jref;
typedef jref jstring;
typedef jref jclass;
typedef jref jglobal;
typedef int32_t JRIFieldID;
typedef int32_t JRIMethodID;
typedef uint8_t jbool;

// One argument or result of a method call.
union JRIValue {
  int32_t i;
  jbool z;
  jref l;
};

struct JRIEnv;

struct JRIEnvInterface {
  jclass (*FindClass)(JRIEnv* env, const char* name);
  void (*ThrowNew)(JRIEnv* env, jclass clazz, const char* message);
  jglobal (*NewGlobalRef)(JRIEnv* env, jref ref);
  void (*DisposeGlobalRef)(JRIEnv* env, jglobal global);
  jref (*GetGlobalRef)(JRIEnv* env, jglobal global);
  JRIFieldID (*GetFieldID)(JRIEnv* env, jclass clazz, const char* name, const char* signature);
  JRIMethodID (*GetMethodID)(JRIEnv* env, jclass clazz, const char* name, const char* signature);
  // Calls the method on the object with `count` arguments; the result (void
  // methods: none) goes to *result when it is not null.
  void (*CallMethod)(JRIEnv* env, jref object, JRIMethodID method, const JRIValue* args,
                     int count, JRIValue* result);
  // A new string of the UTF-8 text (length bytes) and the UTF-8 text of a
  // string (owned by the runtime; null for a null string).
  jstring (*NewStringUTF)(JRIEnv* env, const char* utf, uint32_t length);
  const char* (*GetStringUTFChars)(JRIEnv* env, jstring string);
};

struct JRIEnv {
  const JRIEnvInterface* functions;
};

inline jclass JRI_FindClass(JRIEnv* env, const char* name) {
  return env->functions->FindClass(env, name);
}
inline void JRI_ThrowNew(JRIEnv* env, jclass clazz, const char* message) {
  env->functions->ThrowNew(env, clazz, message);
}
inline jglobal JRI_NewGlobalRef(JRIEnv* env, jref ref) {
  return env->functions->NewGlobalRef(env, ref);
}
inline void JRI_DisposeGlobalRef(JRIEnv* env, jglobal global) {
  env->functions->DisposeGlobalRef(env, global);
}
inline jref JRI_GetGlobalRef(JRIEnv* env, jglobal global) {
  return env->functions->GetGlobalRef(env, global);
}
inline JRIFieldID JRI_GetFieldID(JRIEnv* env, jclass clazz, const char* name, const char* sig) {
  return env->functions->GetFieldID(env, clazz, name, sig);
}
inline JRIMethodID JRI_GetMethodID(JRIEnv* env, jclass clazz, const char* name, const char* sig) {
  return env->functions->GetMethodID(env, clazz, name, sig);
}
inline void JRI_CallMethod(JRIEnv* env, jref object, JRIMethodID method, const JRIValue* args,
                           int count, JRIValue* result) {
  env->functions->CallMethod(env, object, method, args, count, result);
}
inline jstring JRI_NewStringUTF(JRIEnv* env, const char* utf, uint32_t length) {
  return env->functions->NewStringUTF(env, utf, length);
}
inline const char* JRI_GetStringUTFChars(JRIEnv* env, jstring string) {
  return env->functions->GetStringUTFChars(env, string);
}

// The native-method stub of a Java method: the receiver and the arguments
// in `args` (receiver first), the result stored in *result.
typedef void (*JRINativeStub)(JRIEnv* env, JRIValue* args, JRIValue* result);
