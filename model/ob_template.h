// Template attributes: typed, constrained name-value definitions (texts,
// numbers, pairs, action lists and event bindings) that group properties
// carry. Definitions, values and constraints are read from command-language
// texts, checked against each other, copied, compared, formatted and freed.
//
// Unlike the OB_ operations, these return 1 for success and 0 for failure,
// leaving a TA_ERR_* code in UT_LastError.
#pragma once

#include <cstddef>
#include <cstdint>

// Attribute kinds (index into the kind-name table).
enum : int32_t {
  TA_KIND_TEXT = 0,
  TA_KIND_UNUSED = 1,
  TA_KIND_NUMBER = 2,
  TA_KIND_PAIR = 3,  // handled everywhere but cannot be named
  TA_KIND_ACTION = 4,
  TA_KIND_EVENT = 5,
  TA_KIND_EMPTY = 6,  // a value record that holds nothing yet
};

// Constraint kinds.
enum : int32_t {
  TA_CONSTRAINT_NONE = 0,
  TA_CONSTRAINT_RANGE = 1,
  TA_CONSTRAINT_SET = 2,
  TA_CONSTRAINT_FIXED = 3,
};

// Field masks of copy and free.
enum : unsigned {
  TA_MASK_NAME = 1,
  TA_MASK_KIND = 2,
  TA_MASK_VALUE = 4,  // with the has-value flag
  TA_MASK_CONSTRAINT_KIND = 8,
  TA_MASK_CONSTRAINT_VALUES = 0x10,
  TA_MASK_ALL = 31,
};

// Codes left in UT_LastError.
enum : int {
  TA_ERR_RANGE_SHAPE = 11000,          // a range without exactly two values
  TA_ERR_CONSTRAINT_KIND = 11001,      // constraint not allowed, unknown or misshapen
  TA_ERR_OUT_OF_RANGE = 11002,         // value outside the range
  TA_ERR_NOT_IN_SET = 11003,           // value not in the set
  TA_ERR_VALUE_KIND = 11004,           // value of another kind than the definition
  TA_ERR_CONSTRAINT_MISMATCH = 11005,  // constraint of another kind than the definition
  TA_ERR_NOT_A_NUMBER = 11006,         // text that does not read as a number or pair
  TA_ERR_NO_FIRST_VALUE = 11007,       // value list whose first entry is missing
  TA_ERR_NOT_AN_EVENT = 11008,         // event attribute with a name that is no event
  TA_ERR_BAD_KIND = 11009,             // unrecognised attribute kind
  TA_ERR_FIXED = 11010,                // a fixed value would change
  TA_ERR_SET_WITHOUT_VALUES = 11011,
  TA_ERR_EVENT_NAME_USED = 11012,  // non-event attribute named like an event
};

struct TA_Pair {
  double x;
  double y;
};

// A definition stores its value and constraint in the variant of its kind;
// every string and array it holds is owned by it.
struct TA_Definition {
  char name[256];  // at most 255 characters
  int32_t kind;
  int32_t hasValue;
  union {
    struct {
      char* value;
      int32_t constraintKind;
      char** constraintTexts;  // null-ended
      int32_t constraintCount;
    } text;
    struct {
      int32_t count;
      double* values;
      int32_t constraintKind;
      double* constraintValues;
      int32_t constraintCount;
    } number;
    struct {
      double x;
      double y;
      int32_t constraintKind;
      TA_Pair* constraintPairs;
      int32_t constraintCount;
    } pair;
    struct {
      char** value;  // null-ended text list
      int32_t constraintKind;
    } list;  // actions and events
  };
};

// A free-standing value. count: number of reals for numbers, 2 for a pair,
// entries for texts lists, 1 for a text; data null when unset.
struct TA_Value {
  int32_t kind;
  int32_t count;
  union {
    void* data;
    char* text;
    double* reals;
    TA_Pair* pair;
    char** list;
  };
};

struct TA_Constraint {
  int32_t attributeKind;
  int32_t constraintKind;
  int32_t count;
  union {
    void* values;
    char** texts;  // null-ended
    double* reals;
    TA_Pair* pairs;
  };
};

// The ten names an event attribute may have, and only an event attribute.
int TA_IsEventName(const char* name);

int TA_Define(const char* name, const char* kindName, const char* const* defaults,
              const char* constraintName, const char* const* constraintValues,
              TA_Definition** definition);
int TA_NewDefinition(const char* name, int kind, TA_Definition** definition);
int TA_KindFromName(const char* name, int* kind);
// Writes the kind's name (at most 15 characters) into buffer.
int TA_KindName(int kind, char* buffer, size_t size);
int TA_ConstraintKindFromName(const char* name, int* kind);
// None and fixed take no values, range exactly two, set at least one.
int TA_CheckConstraintShape(int constraintKind, int count);

int TA_ParseValue(int kind, const char* const* texts, TA_Value* value);
int TA_ParseConstraint(int kind, int constraintKind, const char* const* texts,
                       TA_Constraint* constraint);
int TA_SetConstraint(TA_Definition* definition, const TA_Constraint* constraint);
int TA_GetConstraint(const TA_Definition* definition, TA_Constraint* constraint);
int TA_FormatConstraint(const TA_Definition* definition, int* constraintKind, int* count,
                        char*** texts);
// 1 equal, 0 different or malformed (UT_LastError 0 or the shape code).
int TA_ConstraintsEqual(const TA_Constraint* a, const TA_Constraint* b);
void TA_InitConstraint(TA_Constraint* constraint);
int TA_ClearConstraint(TA_Constraint* constraint);

void TA_InitValue(TA_Value* value);
int TA_ClearValue(TA_Value* value);
int TA_ValueIsSet(const TA_Value* value);
int TA_CopyValue(const TA_Value* source, TA_Value* destination);
// Fills `value` (cleared first) with a copy of the current value.
int TA_GetValue(const TA_Definition* definition, TA_Value* value);
int TA_SetValue(TA_Definition* definition, const TA_Value* value, int check);
int TA_CheckValue(const TA_Definition* definition, const TA_Value* value);
int TA_FormatValue(const TA_Definition* definition, char*** texts);

int TA_CopyDefinition(TA_Definition* destination, const TA_Definition* source, unsigned mask);
int TA_FreeDefinition(TA_Definition* definition, unsigned mask, int freeRecord);
