/*
 * Builds, checks, copies and formats typed attribute definitions, records that hold one optional
 * value and one constraint laid out by kind. Text input is parsed into loose value and constraint
 * records, which are then deep-copied into a definition; a definition owns its data and hands
 * copies back out. Internally, view records borrow a definition's data so that checking, copying
 * and formatting share one set of routines. Setters check first, copy next and free the old data
 * last, so a failure leaves the definition as it was. Failures return 0, many with a reason in
 * UT_LastError.
 */
#include "model/ob_template.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ut_error.h"
#include "foundation/ut_string.h"

namespace {

// Indexed by the kind number, so the order is fixed and the placeholder entries must stay to keep
// the later names at their positions.
const char* const kKindNames[] = {"text", "not used", "number", "not used", "action", "event"};
// Indexed by the constraint kind number. TA_ConstraintKindFromName returns the position found
// here, so reordering the names changes the stored kinds.
const char* const kConstraintNames[] = {"none", "range", "set", "fixed"};
// Names reserved for event attributes. TA_Define enforces this both ways: an event must use one of
// these names, and no other kind may.
const char* const kEventNames[] = {
    "cursorenter",    "cursorexit",    "button1press",    "button1release",    "hover",
    "ZX_cursorenter", "ZX_cursorexit", "ZX_button1press", "ZX_button1release", "ZX_hover"};

// Formatted numbers each get a buffer of this size.
constexpr size_t kNumberTextSize = 513;

// Returns 0 so that a caller can record the reason and leave in one statement, from functions
// returning int and, as false, from those returning bool.
int Fail(int code) {
  UT_LastError = code;
  return 0;
}

// Gate for the switches and table lookups below: many of them do nothing for an unknown kind, so
// public functions test this first to report an error instead of silently succeeding.
bool IsKnownKind(int kind) {
  return kind == TA_KIND_TEXT || kind == TA_KIND_NUMBER || kind == TA_KIND_PAIR ||
         kind == TA_KIND_ACTION || kind == TA_KIND_EVENT;
}

// Actions and events share the list layout of a definition and take no constraint values, so they
// are handled together throughout.
bool IsListKind(int kind) {
  return kind == TA_KIND_ACTION || kind == TA_KIND_EVENT;
}

// Counts up to the ending null pointer; a null list counts as 0, which lets callers pass an absent
// list without a test.
int CountTexts(const char* const* texts) {
  int n = 0;
  if (texts)
    while (texts[n]) ++n;
  return n;
}

// Copies raw bytes, so it suits plain element types such as double and TA_Pair. Null stands both
// for nothing to copy and for no memory; callers rule out the empty case first so that null can be
// read as a failed allocation.
template <typename T>
T* DupArray(const T* source, int count) {
  if (!source || count <= 0) return nullptr;
  T* copy = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(count)));
  if (copy) std::memcpy(copy, source, sizeof(T) * static_cast<size_t>(count));
  return copy;
}

// Deep copy of a null-ended text list; true with null for a null or empty list.
bool DupList(const char* const* list, char*** copy) {
  *copy = nullptr;
  if (!list || !list[0]) return true;
  int n = 0;
  UT_StrArrayDup(copy, &n, list);
  return *copy != nullptr;
}

// Compares position by position, so the same texts in another order count as different. A null
// list equals an empty one, since both count 0.
bool ListsEqual(const char* const* a, const char* const* b) {
  int na = CountTexts(a);
  if (na != CountTexts(b)) return false;
  for (int i = 0; i < na; ++i)
    if (std::strcmp(a[i], b[i]) != 0) return false;
  return true;
}

// A value record whose data is present (a number list needs entries too).
bool HasData(const TA_Value* value) {
  if (!value || !value->data) return false;
  return value->kind != TA_KIND_NUMBER || value->count > 0;
}

// The definition's current value as a record that borrows its data.
struct ValueView {
  // For a pair, value.pair points at the pair member of this same struct. A view must therefore
  // not be copied or outlive its definition, and must not be passed to TA_ClearValue, which would
  // free borrowed memory.
  TA_Value value{};
  TA_Pair pair{};
};

void ViewValue(const TA_Definition* d, ValueView* view) {
  view->value.kind = d->kind;
  view->value.count = 0;
  view->value.data = nullptr;
  // The record keeps its kind but has null data here, which HasData and CopyValueData take as "no
  // value".
  if (!d->hasValue) return;
  switch (d->kind) {
    case TA_KIND_TEXT:
      view->value.count = 1;
      view->value.text = d->text.value;
      break;
    case TA_KIND_NUMBER:
      view->value.count = d->number.count;
      view->value.reals = d->number.values;
      break;
    case TA_KIND_PAIR:
      // A definition stores its pair as two plain fields, so they are gathered into a TA_Pair to
      // give the record something to point at. The count of 2 counts coordinates, although the
      // data is a single TA_Pair.
      view->pair = {d->pair.x, d->pair.y};
      view->value.count = 2;
      view->value.pair = &view->pair;
      break;
    case TA_KIND_ACTION:
    case TA_KIND_EVENT:
      view->value.count = CountTexts(d->list.value);
      view->value.list = d->list.value;
      break;
    default:
      break;
  }
}

// The definition's constraint as a record that borrows its values.
void ViewConstraint(const TA_Definition* d, TA_Constraint* c) {
  // Starting from an empty record matters for the list kinds, which set only the constraint kind
  // and so keep a count of 0 and null values.
  TA_InitConstraint(c);
  c->attributeKind = d->kind;
  switch (d->kind) {
    case TA_KIND_TEXT:
      c->constraintKind = d->text.constraintKind;
      c->count = d->text.constraintCount;
      c->texts = d->text.constraintTexts;
      break;
    case TA_KIND_NUMBER:
      c->constraintKind = d->number.constraintKind;
      c->count = d->number.constraintCount;
      c->reals = d->number.constraintValues;
      break;
    case TA_KIND_PAIR:
      c->constraintKind = d->pair.constraintKind;
      c->count = d->pair.constraintCount;
      // Here the count is in TA_Pair elements, unlike a pair value, whose count of 2 is its
      // coordinates.
      c->pairs = d->pair.constraintPairs;
      break;
    case TA_KIND_ACTION:
    case TA_KIND_EVENT:
      c->constraintKind = d->list.constraintKind;
      break;
    default:
      break;
  }
}

// Checks a new value against a constraint, the definition's value being the
// current one (what "fixed" keeps). An absent value always passes.
int CheckAgainst(const TA_Definition* d, const TA_Value* v, const TA_Constraint* c) {
  // The code below reads the value by the definition's kind, so callers must have made sure that
  // both kinds agree.
  if (!HasData(v) || c->constraintKind == TA_CONSTRAINT_NONE) return 1;
  const int ck = c->constraintKind;
  ValueView current;
  ViewValue(d, &current);
  const bool hasCurrent = HasData(&current.value);
  switch (d->kind) {
    case TA_KIND_TEXT:
      if (ck == TA_CONSTRAINT_RANGE) {
        if (c->count != 2 || !c->texts) return Fail(TA_ERR_RANGE_SHAPE);
        // Texts compare in strcmp order, not as numbers: with the range "1" to "9" the text "10"
        // passes, because it sorts after "1" and before "9". Both ends are included.
        if (std::strcmp(c->texts[0], v->text) > 0 || std::strcmp(v->text, c->texts[1]) > 0)
          return Fail(TA_ERR_OUT_OF_RANGE);
        return 1;
      }
      if (ck == TA_CONSTRAINT_SET) {
        for (int i = 0; i < c->count; ++i)
          if (std::strcmp(c->texts[i], v->text) == 0) return 1;
        return Fail(TA_ERR_NOT_IN_SET);
      }
      if (ck == TA_CONSTRAINT_FIXED) {
        // Without a current value there is nothing to keep, so the first value given to a fixed
        // attribute is accepted and later ones must match it.
        if (hasCurrent && std::strcmp(current.value.text, v->text) != 0) return Fail(TA_ERR_FIXED);
        return 1;
      }
      return Fail(TA_ERR_CONSTRAINT_KIND);
    case TA_KIND_NUMBER:
      if (ck == TA_CONSTRAINT_RANGE) {
        if (c->count != 2 || !c->reals) return Fail(TA_ERR_RANGE_SHAPE);
        // The whole list must lie in the range: with 0 to 10, the list 3, 12 fails at 12. The test
        // is written as a negated "inside" so that a NaN, which fails every comparison, is
        // rejected too.
        for (int i = 0; i < v->count; ++i)
          if (!(c->reals[0] <= v->reals[i] && v->reals[i] <= c->reals[1]))
            return Fail(TA_ERR_OUT_OF_RANGE);
        return 1;
      }
      if (ck == TA_CONSTRAINT_SET) {
        // Every number must be a member of the set, compared exactly. With the set 1, 2, 3 the
        // list 1, 3, 3 passes, while 1, 4 fails at 4.
        for (int i = 0; i < v->count; ++i) {
          bool found = false;
          for (int j = 0; j < c->count && !found; ++j) found = c->reals[j] == v->reals[i];
          if (!found) return Fail(TA_ERR_NOT_IN_SET);
        }
        return 1;
      }
      if (ck == TA_CONSTRAINT_FIXED) {
        if (!hasCurrent) return 1;
        // A list of another length is a change too (and comparing it
        // position by position would read past the shorter list).
        if (v->count != current.value.count) return Fail(TA_ERR_FIXED);
        for (int i = 0; i < v->count; ++i)
          if (v->reals[i] != current.value.reals[i]) return Fail(TA_ERR_FIXED);
        return 1;
      }
      return Fail(TA_ERR_CONSTRAINT_KIND);
    case TA_KIND_PAIR: {
      const TA_Pair p = v->pair[0];
      if (ck == TA_CONSTRAINT_RANGE) {
        if (c->count != 2 || !c->pairs) return Fail(TA_ERR_RANGE_SHAPE);
        const TA_Pair lo = c->pairs[0], hi = c->pairs[1];
        // The two pairs are opposite corners of a box, and each coordinate is tested separately.
        // With corners (0, 0) and (10, 5), the pair (4, 6) fails because 6 exceeds 5.
        if (!(lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y))
          return Fail(TA_ERR_OUT_OF_RANGE);
        return 1;
      }
      if (ck == TA_CONSTRAINT_SET) {
        for (int i = 0; i < c->count; ++i)
          if (c->pairs[i].x == p.x && c->pairs[i].y == p.y) return 1;
        return Fail(TA_ERR_NOT_IN_SET);
      }
      if (ck == TA_CONSTRAINT_FIXED) {
        if (!hasCurrent) return 1;
        if (v->count != 2 || p.x != current.pair.x || p.y != current.pair.y)
          return Fail(TA_ERR_FIXED);
        return 1;
      }
      return Fail(TA_ERR_CONSTRAINT_KIND);
    }
    case TA_KIND_ACTION:
    case TA_KIND_EVENT:
      // Lists know no range or set, so the only constraint left at this point is "fixed", under
      // which the same texts in the same order must be given.
      if (ck != TA_CONSTRAINT_FIXED) return Fail(TA_ERR_CONSTRAINT_KIND);
      if (hasCurrent && !ListsEqual(current.value.list, v->list)) return Fail(TA_ERR_FIXED);
      return 1;
    default:
      return Fail(TA_ERR_BAD_KIND);
  }
}

// Deep copy of the data of a value of `kind`; true with null for no data.
bool CopyValueData(int kind, const TA_Value* source, void** copy) {
  *copy = nullptr;
  // An absent value is a success with a null copy, so callers can tell it from a failed
  // allocation, which returns false.
  if (!HasData(source)) return true;
  switch (kind) {
    case TA_KIND_TEXT:
      *copy = UT_StrDup(source->text);
      break;
    case TA_KIND_NUMBER:
      *copy = DupArray(source->reals, source->count);
      break;
    case TA_KIND_PAIR:
      *copy = DupArray(source->pair, 1);
      break;
    case TA_KIND_ACTION:
    case TA_KIND_EVENT: {
      char** list = nullptr;
      if (!DupList(source->list, &list)) return false;
      *copy = list;
      return true;
    }
    default:
      return true;
  }
  // Data was present, so a null copy at this point means that memory ran out.
  return *copy != nullptr;
}

// Must mirror CopyValueData: the list kinds own an array of separately allocated texts, the others
// a single block.
void FreeValueData(int kind, void* data) {
  if (IsListKind(kind))
    UT_StrArrayFreeItems(static_cast<char**>(data), 1);
  else
    std::free(data);
}

// Deep copy of constraint values of an attribute kind.
bool CopyConstraintValues(int kind, const TA_Constraint* c, void** copy) {
  *copy = nullptr;
  // Constraints without values, such as "none" and "fixed", succeed with a null copy.
  if (!c->values || c->count <= 0) return true;
  switch (kind) {
    case TA_KIND_TEXT: {
      char** texts = nullptr;
      if (!DupList(c->texts, &texts)) return false;
      *copy = texts;
      return true;
    }
    case TA_KIND_NUMBER:
      *copy = DupArray(c->reals, c->count);
      break;
    case TA_KIND_PAIR:
      *copy = DupArray(c->pairs, c->count);
      break;
    default:
      return true;
  }
  return *copy != nullptr;
}

// Unlike values, constraint values are an array of texts for the text kind; numbers and pairs are
// one block.
void FreeConstraintValues(int kind, void* values) {
  if (kind == TA_KIND_TEXT)
    UT_StrArrayFreeItems(static_cast<char**>(values), 1);
  else
    std::free(values);
}

// Stores owned value data into the definition (the old value must be freed).
void StoreValue(TA_Definition* d, int count, void* data) {
  // The presence flag is derived from the data pointer, so storing null is how a value is removed.
  // For pairs this flag is the sole sign of a value, since (0, 0) is a valid pair.
  d->hasValue = data != nullptr;
  switch (d->kind) {
    case TA_KIND_TEXT:
      d->text.value = static_cast<char*>(data);
      break;
    case TA_KIND_NUMBER:
      d->number.count = data ? count : 0;
      d->number.values = static_cast<double*>(data);
      break;
    case TA_KIND_PAIR: {
      const TA_Pair* p = static_cast<TA_Pair*>(data);
      d->pair.x = p ? p->x : 0;
      d->pair.y = p ? p->y : 0;
      // The coordinates now live in the definition itself, so the block that carried them is
      // released here. This is also why FreeDefinitionValue has no case for pairs.
      std::free(data);
      break;
    }
    case TA_KIND_ACTION:
    case TA_KIND_EVENT:
      d->list.value = static_cast<char**>(data);
      break;
    default:
      break;
  }
}

void FreeDefinitionValue(TA_Definition* d) {
  switch (d->kind) {
    case TA_KIND_TEXT:
      std::free(d->text.value);
      break;
    case TA_KIND_NUMBER:
      std::free(d->number.values);
      break;
    case TA_KIND_ACTION:
    case TA_KIND_EVENT:
      UT_StrArrayFreeItems(d->list.value, 1);
      break;
    default:
      break;
  }
  // Resets the flag, pointer and count after the free, so that freeing again or storing a new
  // value finds no stale pointer.
  StoreValue(d, 0, nullptr);
}

// Stores owned constraint values into the definition.
void StoreConstraintValues(TA_Definition* d, int count, void* values) {
  // Keeps count and pointer in step: no values means a count of 0, whatever the caller passed.
  if (!values) count = 0;
  switch (d->kind) {
    case TA_KIND_TEXT:
      d->text.constraintTexts = static_cast<char**>(values);
      d->text.constraintCount = count;
      break;
    case TA_KIND_NUMBER:
      d->number.constraintValues = static_cast<double*>(values);
      d->number.constraintCount = count;
      break;
    case TA_KIND_PAIR:
      d->pair.constraintPairs = static_cast<TA_Pair*>(values);
      d->pair.constraintCount = count;
      break;
    default:
      // A list definition has no place for constraint values, so a block handed over is released
      // rather than lost.
      FreeConstraintValues(d->kind, values);
      break;
  }
}

// Releases the values but leaves the constraint kind alone. A caller that changes the constraint
// writes the kind itself through ConstraintKindSlot.
void FreeDefinitionConstraintValues(TA_Definition* d) {
  TA_Constraint view;
  ViewConstraint(d, &view);
  FreeConstraintValues(d->kind, view.values);
  StoreConstraintValues(d, 0, nullptr);
}

// The constraint kind sits in a different field for each layout. The result is null for an unknown
// kind, so callers check the kind before writing through it.
int32_t* ConstraintKindSlot(TA_Definition* d) {
  switch (d->kind) {
    case TA_KIND_TEXT:
      return &d->text.constraintKind;
    case TA_KIND_NUMBER:
      return &d->number.constraintKind;
    case TA_KIND_PAIR:
      return &d->pair.constraintKind;
    case TA_KIND_ACTION:
    case TA_KIND_EVENT:
      return &d->list.constraintKind;
    default:
      return nullptr;
  }
}

// A new null-ended list from scratch texts, each in a block of at least
// kNumberTextSize bytes; null when memory runs out.
char** MakeList(const std::vector<std::string>& texts) {
  // The extra zeroed slot ends the list, and zeroing the rest keeps a partly filled list properly
  // ended if an allocation below fails.
  char** list = static_cast<char**>(std::calloc(texts.size() + 1, sizeof(char*)));
  if (!list) return nullptr;
  for (size_t i = 0; i < texts.size(); ++i) {
    list[i] = static_cast<char*>(std::malloc(std::max(texts[i].size() + 1, kNumberTextSize)));
    if (!list[i]) {
      UT_StrArrayFreeItems(list, 1);
      return nullptr;
    }
    std::memcpy(list[i], texts[i].c_str(), texts[i].size() + 1);
  }
  return list;
}

// The buffer is ample for one number: the most negative double under "%f" takes 317 characters.
std::string Printf(const char* format, double a) {
  char buffer[kNumberTextSize];
  std::snprintf(buffer, sizeof buffer, format, a);
  return buffer;
}

std::string Printf(const char* format, double a, double b) {
  char buffer[kNumberTextSize];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

// Reads a leading number and ignores what follows it, so "12 mm" gives 12; a text that does not
// start with a number fails.
bool ReadReal(const char* text, double* v) {
  return std::sscanf(text, "%lf", v) == 1;
}

}  // namespace

int TA_IsEventName(const char* name) {
  if (!name) return 0;
  for (const char* e : kEventNames)
    if (std::strcmp(name, e) == 0) return 1;
  return 0;
}

int TA_NewDefinition(const char* name, int kind, TA_Definition** definition) {
  if (!definition) return 0;
  *definition = nullptr;
  if (!name) return 0;
  if (!IsKnownKind(kind)) return Fail(TA_ERR_BAD_KIND);
  // Zeroed memory is a valid empty definition: no value, null pointers, constraint kind 0
  // ("none"), and the ending null that strncpy may not write for a long name.
  auto* d = static_cast<TA_Definition*>(std::calloc(1, sizeof(TA_Definition)));
  if (!d) return 0;
  // The name field holds 255 characters; longer names are cut.
  std::strncpy(d->name, name, sizeof d->name - 1);
  d->kind = kind;
  *definition = d;
  return 1;
}

int TA_KindFromName(const char* name, int* kind) {
  if (!kind) return 0;
  *kind = 0;
  if (!name) return Fail(TA_ERR_BAD_KIND);
  for (int k = 0; k < 6; ++k) {
    if (std::strcmp(kKindNames[k], name) != 0) continue;
    // A name match is not enough: an index that is no usable kind is refused, and so is the pair
    // kind, which can be made through TA_NewDefinition but not by name.
    if (!IsKnownKind(k) || k == TA_KIND_PAIR) break;
    *kind = k;
    return 1;
  }
  return Fail(TA_ERR_BAD_KIND);
}

int TA_KindName(int kind, char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  // The kind is checked before it serves as an index into the name table. The buffer already holds
  // an empty text, so it is readable even on failure.
  if (!IsKnownKind(kind)) return Fail(TA_ERR_BAD_KIND);
  std::snprintf(buffer, size, "%s", kKindNames[kind]);
  return 1;
}

int TA_ConstraintKindFromName(const char* name, int* kind) {
  if (!kind) return 0;
  *kind = 0;
  for (int k = 0; name && k < 4; ++k) {
    if (std::strcmp(kConstraintNames[k], name) == 0) {
      *kind = k;
      return 1;
    }
  }
  return Fail(TA_ERR_CONSTRAINT_KIND);
}

// Counts allowed: 0 for "none" and "fixed", exactly 2 for a range, at least 1 for a set. A single
// text is thus a valid set but not a valid range.
int TA_CheckConstraintShape(int constraintKind, int count) {
  switch (constraintKind) {
    case TA_CONSTRAINT_NONE:
    case TA_CONSTRAINT_FIXED:
      if (count == 0) return 1;
      break;
    case TA_CONSTRAINT_RANGE:
      if (count == 2) return 1;
      break;
    case TA_CONSTRAINT_SET:
      if (count >= 1) return 1;
      break;
    default:
      break;
  }
  return Fail(TA_ERR_CONSTRAINT_KIND);
}

int TA_ParseValue(int kind, const char* const* texts, TA_Value* value) {
  if (!value) return 0;
  // Overwrites the record without freeing it, so a record that owns data must be cleared with
  // TA_ClearValue beforehand.
  TA_InitValue(value);
  if (!IsKnownKind(kind)) return Fail(TA_ERR_BAD_KIND);
  value->kind = kind;
  // Null texts give a valid empty value of the kind, while a list that is present but has no
  // entries is an error.
  if (!texts) return 1;
  if (!texts[0]) return Fail(TA_ERR_NO_FIRST_VALUE);
  const int n = CountTexts(texts);
  switch (kind) {
    case TA_KIND_TEXT:
      value->text = UT_StrDup(texts[0]);
      if (!value->text) return 0;
      value->count = 1;
      return 1;
    case TA_KIND_NUMBER: {
      // One text is a blank-separated list; several texts hold one number each.
      std::vector<std::string> tokens;
      if (n == 1) {
        std::string all = texts[0];
        size_t at = 0;
        // Splits on blanks and tabs, with runs counting as one separator: " 1  2.5" gives the
        // tokens "1" and "2.5".
        while ((at = all.find_first_not_of(" \t", at)) != std::string::npos) {
          size_t end = all.find_first_of(" \t", at);
          if (end == std::string::npos) end = all.size();
          tokens.push_back(all.substr(at, end - at));
          at = end;
        }
      } else {
        tokens.assign(texts, texts + n);
      }
      std::vector<double> reals(tokens.size());
      for (size_t i = 0; i < tokens.size(); ++i)
        if (!ReadReal(tokens[i].c_str(), &reals[i])) return Fail(TA_ERR_NOT_A_NUMBER);
      // Reached when the single text was empty or all blanks, which yields no tokens and so passes
      // the loop above.
      if (reals.empty()) return Fail(TA_ERR_NOT_A_NUMBER);
      value->reals = DupArray(reals.data(), static_cast<int>(reals.size()));
      if (!value->reals) return 0;
      value->count = static_cast<int32_t>(reals.size());
      return 1;
    }
    case TA_KIND_PAIR: {
      TA_Pair p{};
      // A pair value takes its coordinates from two separate texts, and further texts are ignored.
      // TA_FormatValue writes pairs in the same form.
      if (n < 2 || !ReadReal(texts[0], &p.x) || !ReadReal(texts[1], &p.y))
        return Fail(TA_ERR_NOT_A_NUMBER);
      value->pair = DupArray(&p, 1);
      if (!value->pair) return 0;
      value->count = 2;
      return 1;
    }
    default: {  // action and event lists
      char** list = nullptr;
      if (!DupList(texts, &list)) return 0;
      value->list = list;
      value->count = n;
      return 1;
    }
  }
}

int TA_ParseConstraint(int kind, int constraintKind, const char* const* texts,
                       TA_Constraint* constraint) {
  if (!constraint) return 0;
  TA_InitConstraint(constraint);
  const int n = CountTexts(texts);
  // Testing the count first guarantees the values that the parsing below relies on, for instance
  // two for a range.
  if (!TA_CheckConstraintShape(constraintKind, n)) return 0;
  if (!IsKnownKind(kind)) return Fail(TA_ERR_BAD_KIND);
  // The record takes its kinds only once its values are in place, so that
  // a failed parse leaves a record that clears without complaint.
  constraint->attributeKind = kind;
  switch (kind) {
    case TA_KIND_TEXT: {
      char** list = nullptr;
      if (!DupList(texts, &list)) return 0;
      constraint->texts = list;
      constraint->count = list ? n : 0;
      constraint->constraintKind = constraintKind;
      return 1;
    }
    case TA_KIND_NUMBER:
    case TA_KIND_PAIR: {
      std::vector<TA_Pair> pairs(static_cast<size_t>(n));
      std::vector<double> reals(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        // A constraint pair is one text holding both coordinates, as in "0 5", so a range of pairs
        // takes two texts, not four. TA_FormatConstraint writes the same form.
        bool ok = kind == TA_KIND_NUMBER
                      ? ReadReal(texts[i], &reals[i])
                      : std::sscanf(texts[i], "%lf %lf", &pairs[i].x, &pairs[i].y) == 2;
        if (!ok) return Fail(TA_ERR_NOT_A_NUMBER);
      }
      if (n > 0) {
        constraint->values = kind == TA_KIND_NUMBER ? static_cast<void*>(DupArray(reals.data(), n))
                                                    : static_cast<void*>(DupArray(pairs.data(), n));
        if (!constraint->values) return 0;
      }
      constraint->count = n;
      constraint->constraintKind = constraintKind;
      return 1;
    }
    default:  // actions and events take no values, and only "none" or "fixed"
      if (constraintKind != TA_CONSTRAINT_NONE && constraintKind != TA_CONSTRAINT_FIXED)
        return Fail(TA_ERR_CONSTRAINT_KIND);
      constraint->constraintKind = constraintKind;
      return 1;
  }
}

int TA_SetConstraint(TA_Definition* definition, const TA_Constraint* constraint) {
  if (!definition || !constraint) return 0;
  // The values are read by kind, so a constraint made for another kind would be misread and is
  // refused first.
  if (constraint->attributeKind != definition->kind) return Fail(TA_ERR_CONSTRAINT_MISMATCH);
  if (!IsKnownKind(definition->kind)) return Fail(TA_ERR_BAD_KIND);
  const bool list = IsListKind(definition->kind);
  if (list && constraint->constraintKind != TA_CONSTRAINT_NONE &&
      constraint->constraintKind != TA_CONSTRAINT_FIXED)
    return Fail(TA_ERR_CONSTRAINT_KIND);
  if (!list && !TA_CheckConstraintShape(constraint->constraintKind, constraint->count)) return 0;
  // A constraint that the present value breaks is refused: a number definition holding 12 cannot
  // take the range 0 to 10. "fixed" compares the value with itself here.
  if (definition->hasValue) {
    ValueView current;
    ViewValue(definition, &current);
    if (!CheckAgainst(definition, &current.value, constraint)) return 0;
  }
  void* values = nullptr;
  // Copied before the old values are freed, both to keep the old constraint if memory runs out and
  // because the source may borrow from this same definition.
  if (!list && !CopyConstraintValues(definition->kind, constraint, &values)) return 0;
  FreeDefinitionConstraintValues(definition);
  *ConstraintKindSlot(definition) = constraint->constraintKind;
  if (!list) StoreConstraintValues(definition, constraint->count, values);
  return 1;
}

int TA_GetConstraint(const TA_Definition* definition, TA_Constraint* constraint) {
  if (!constraint) return 0;
  TA_InitConstraint(constraint);
  if (!definition) return 0;
  if (!IsKnownKind(definition->kind)) return Fail(TA_ERR_BAD_KIND);
  TA_Constraint view;
  ViewConstraint(definition, &view);
  constraint->attributeKind = view.attributeKind;
  constraint->constraintKind = view.constraintKind;
  // "none" and "fixed" carry no values, so the kinds alone are a complete answer with a count of
  // 0.
  if (view.constraintKind == TA_CONSTRAINT_NONE || !view.values) return 1;
  void* values = nullptr;
  // The view still borrows from the definition; the caller gets its own copy, to be released with
  // TA_ClearConstraint.
  if (!CopyConstraintValues(definition->kind, &view, &values)) return 0;
  constraint->values = values;
  constraint->count = view.count;
  return 1;
}

int TA_FormatConstraint(const TA_Definition* definition, int* constraintKind, int* count,
                        char*** texts) {
  if (!constraintKind || !count || !texts) return 0;
  *constraintKind = 0;
  *count = 0;
  *texts = nullptr;
  if (!definition) return 0;
  if (!IsKnownKind(definition->kind)) return Fail(TA_ERR_BAD_KIND);
  TA_Constraint view;
  ViewConstraint(definition, &view);
  *constraintKind = view.constraintKind;
  // Success with null texts and a count of 0: the constraint kind, already set, says everything.
  if (IsListKind(definition->kind) || !view.values || view.count <= 0) return 1;
  std::vector<std::string> out;
  for (int i = 0; i < view.count; ++i) {
    if (definition->kind == TA_KIND_TEXT)
      out.emplace_back(view.texts[i]);
    else if (definition->kind == TA_KIND_NUMBER)
      out.push_back(Printf("%-8.6g", view.reals[i]));
    else
      out.push_back(Printf("%f %f", view.pairs[i].x, view.pairs[i].y));
  }
  *texts = MakeList(out);
  if (!*texts) return 0;
  *count = view.count;
  return 1;
}

int TA_ConstraintsEqual(const TA_Constraint* a, const TA_Constraint* b) {
  // Cleared so that a plain "not equal" can be told from a badly shaped constraint; both return 0,
  // but the latter leaves a code.
  UT_LastError = 0;
  if (!a || !b) return 0;
  if (!TA_CheckConstraintShape(a->constraintKind, a->count) ||
      !TA_CheckConstraintShape(b->constraintKind, b->count))
    return 0;
  if (a->attributeKind != b->attributeKind || a->constraintKind != b->constraintKind) return 0;
  const int kind = a->attributeKind;
  if (kind == TA_KIND_PAIR) return 0;
  if (IsListKind(kind)) return 1;
  if (kind != TA_KIND_TEXT && kind != TA_KIND_NUMBER) return Fail(TA_ERR_BAD_KIND);
  if (a->constraintKind == TA_CONSTRAINT_NONE || a->constraintKind == TA_CONSTRAINT_FIXED) return 1;
  auto same = [&](int i, int j) {
    return kind == TA_KIND_TEXT ? std::strcmp(a->texts[i], b->texts[j]) == 0
                                : a->reals[i] == b->reals[j];
  };
  // A range compares end by end, so order matters, while set members are matched in any order: 1,
  // 2 equals 2, 1.
  if (a->constraintKind == TA_CONSTRAINT_RANGE) return same(0, 0) && same(1, 1);
  if (a->count != b->count) return 0;
  for (int i = 0; i < a->count; ++i) {
    bool found = false;
    for (int j = 0; j < b->count && !found; ++j) found = same(i, j);
    if (!found) return 0;
  }
  return 1;
}

void TA_InitConstraint(TA_Constraint* constraint) {
  if (!constraint) return;
  constraint->attributeKind = 0;
  constraint->constraintKind = 0;
  constraint->count = 0;
  constraint->values = nullptr;
}

int TA_ClearConstraint(TA_Constraint* constraint) {
  if (!constraint) return 0;
  const int kind = constraint->attributeKind;
  if (!IsKnownKind(kind)) return Fail(TA_ERR_BAD_KIND);
  // The shape is judged before the count is reset below. A badly shaped record is still freed and
  // emptied; the failure is reported afterwards.
  const bool shaped =
      IsListKind(kind) || TA_CheckConstraintShape(constraint->constraintKind, constraint->count);
  FreeConstraintValues(kind, constraint->values);
  TA_InitConstraint(constraint);
  // The kind survives the clearing, so the record can be used again for the same kind of
  // attribute.
  constraint->attributeKind = kind;
  return shaped ? 1 : Fail(TA_ERR_CONSTRAINT_KIND);
}

void TA_InitValue(TA_Value* value) {
  if (!value) return;
  value->kind = TA_KIND_EMPTY;
  value->count = 0;
  value->data = nullptr;
}

int TA_ClearValue(TA_Value* value) {
  if (!value) return 0;
  if (!IsKnownKind(value->kind) && value->kind != TA_KIND_EMPTY) return Fail(TA_ERR_BAD_KIND);
  // Frees the data, so the record must own it. The kind is kept, leaving an empty value of that
  // kind.
  FreeValueData(value->kind, value->data);
  value->data = nullptr;
  value->count = 0;
  return 1;
}

int TA_ValueIsSet(const TA_Value* value) {
  return value && value->data ? 1 : 0;
}

int TA_CopyValue(const TA_Value* source, TA_Value* destination) {
  if (!source || !destination) return 0;
  // Without this test, copying a record onto itself would free the data it is meant to keep.
  if (source == destination) return 1;
  void* data = nullptr;
  // Copied before the destination is cleared, so a failure leaves the destination intact. The
  // destination must be an initialized record, because its old data is freed.
  if (!CopyValueData(source->kind, source, &data)) return 0;
  TA_ClearValue(destination);
  destination->kind = source->kind;
  destination->count = data ? source->count : 0;
  destination->data = data;
  return 1;
}

int TA_GetValue(const TA_Definition* definition, TA_Value* value) {
  if (!value) return 0;
  TA_InitValue(value);
  if (!definition || !definition->hasValue) return 0;
  ValueView view;
  ViewValue(definition, &view);
  return TA_CopyValue(&view.value, value);
}

int TA_SetValue(TA_Definition* definition, const TA_Value* value, int check) {
  if (!definition || !value) return 0;
  if (value->kind != definition->kind) return Fail(TA_ERR_VALUE_KIND);
  // With check 0 the constraint is bypassed. The kinds must agree either way, since the storage
  // depends on them.
  if (check) {
    TA_Constraint c;
    ViewConstraint(definition, &c);
    if (!CheckAgainst(definition, value, &c)) return 0;
  }
  void* data = nullptr;
  // The copy precedes the free because the value may point into this definition. An empty value
  // yields null data, which removes the current value.
  if (!CopyValueData(definition->kind, value, &data)) return 0;
  FreeDefinitionValue(definition);
  StoreValue(definition, value->count, data);
  return 1;
}

int TA_CheckValue(const TA_Definition* definition, const TA_Value* value) {
  if (!definition || !value) return 0;
  if (value->kind != definition->kind) return Fail(TA_ERR_VALUE_KIND);
  TA_Constraint c;
  ViewConstraint(definition, &c);
  return CheckAgainst(definition, value, &c);
}

int TA_FormatValue(const TA_Definition* definition, char*** texts) {
  if (!texts) return 0;
  *texts = nullptr;
  if (!definition || !definition->hasValue) return 0;
  std::vector<std::string> out;
  switch (definition->kind) {
    case TA_KIND_TEXT:
      if (definition->text.value) out.emplace_back(definition->text.value);
      break;
    case TA_KIND_NUMBER:
      for (int i = 0; i < definition->number.count; ++i)
        out.push_back(Printf("%-8.6g", definition->number.values[i]));
      break;
    case TA_KIND_PAIR:
      // Gives two texts, one per coordinate, which TA_ParseValue can read back.
      out.push_back(Printf("%f", definition->pair.x));
      out.push_back(Printf("%f", definition->pair.y));
      break;
    case TA_KIND_ACTION:
    case TA_KIND_EVENT:
      // List texts are copied as they are, without going through MakeList and its minimum block
      // size.
      return DupList(definition->list.value, texts) ? 1 : 0;
    default:
      return Fail(TA_ERR_BAD_KIND);
  }
  *texts = MakeList(out);
  return *texts ? 1 : 0;
}

int TA_CopyDefinition(TA_Definition* destination, const TA_Definition* source, unsigned mask) {
  if (!destination || !source) return 0;
  if (destination == source) return 1;
  if (!IsKnownKind(source->kind)) return Fail(TA_ERR_BAD_KIND);
  const unsigned data = TA_MASK_VALUE | TA_MASK_CONSTRAINT_KIND | TA_MASK_CONSTRAINT_VALUES;
  // Values and constraints are laid out by kind: without the kind they can
  // only go into a definition of the same kind.
  if ((mask & data) && !(mask & TA_MASK_KIND) && destination->kind != source->kind)
    return Fail((mask & TA_MASK_VALUE) ? TA_ERR_VALUE_KIND : TA_ERR_CONSTRAINT_MISMATCH);

  // Make every copy first so that a failure leaves the destination unchanged.
  ValueView value;
  ViewValue(source, &value);
  TA_Constraint constraint;
  ViewConstraint(source, &constraint);
  void* valueCopy = nullptr;
  void* constraintCopy = nullptr;
  if ((mask & TA_MASK_VALUE) && !CopyValueData(source->kind, &value.value, &valueCopy)) return 0;
  if ((mask & TA_MASK_CONSTRAINT_VALUES) &&
      !CopyConstraintValues(source->kind, &constraint, &constraintCopy)) {
    // The value copy is not yet stored anywhere, so it must be released here when the second copy
    // fails.
    FreeValueData(source->kind, valueCopy);
    return 0;
  }

  if ((mask & TA_MASK_KIND) && destination->kind != source->kind) {
    // The old variant means nothing under the new kind.
    if (IsKnownKind(destination->kind)) {
      // Must run while the destination still has its old kind, which decides which pointers are
      // freed. A change of kind drops the old value and constraint even when the mask asks for
      // neither to be copied.
      FreeDefinitionValue(destination);
      FreeDefinitionConstraintValues(destination);
    }
    // Clears everything from the text member to the end of the record, so that bytes of the old
    // layout are not taken for pointers of the new kind by the frees below.
    std::memset(&destination->text, 0, sizeof(TA_Definition) - offsetof(TA_Definition, text));
    destination->hasValue = 0;
    destination->kind = source->kind;
  }
  if (mask & TA_MASK_NAME) std::memcpy(destination->name, source->name, sizeof destination->name);
  if (mask & TA_MASK_VALUE) {
    FreeDefinitionValue(destination);
    StoreValue(destination, value.value.count, valueCopy);
  }
  if (mask & TA_MASK_CONSTRAINT_KIND) *ConstraintKindSlot(destination) = constraint.constraintKind;
  if (mask & TA_MASK_CONSTRAINT_VALUES) {
    FreeDefinitionConstraintValues(destination);
    StoreConstraintValues(destination, constraint.count, constraintCopy);
  }
  return 1;
}

int TA_FreeDefinition(TA_Definition* definition, unsigned mask, int freeRecord) {
  if (!definition) return 0;
  int ok = 1;
  // With an unknown kind the layout of the data cannot be told, so no value is freed; the record
  // itself is still released when asked.
  if (!IsKnownKind(definition->kind)) {
    ok = Fail(TA_ERR_BAD_KIND);
  } else {
    if (mask & TA_MASK_VALUE) FreeDefinitionValue(definition);
    if (mask & TA_MASK_CONSTRAINT_VALUES) FreeDefinitionConstraintValues(definition);
  }
  if (freeRecord) std::free(definition);
  return ok;
}

int TA_Define(const char* name, const char* kindName, const char* const* defaults,
              const char* constraintName, const char* const* constraintValues,
              TA_Definition** definition) {
  if (!definition) return 0;
  *definition = nullptr;
  if (!name) return 0;
  int kind = 0;
  if (!TA_KindFromName(kindName, &kind)) return 0;
  const bool eventName = TA_IsEventName(name);
  if (kind == TA_KIND_EVENT && !eventName) return Fail(TA_ERR_NOT_AN_EVENT);
  if (kind != TA_KIND_EVENT && eventName) return Fail(TA_ERR_EVENT_NAME_USED);

  TA_Definition* d = nullptr;
  if (!TA_NewDefinition(name, kind, &d)) return 0;
  TA_Constraint constraint;
  TA_InitConstraint(&constraint);
  constraint.attributeKind = kind;
  TA_Value value;
  TA_InitValue(&value);
  // Single exit once the definition exists: clears both scratch records, then hands the definition
  // over or frees it. Clearing can set an error code of its own, so the first one is put back.
  auto finish = [&](int ok) {
    const int code = UT_LastError;  // the cleanup keeps the reason
    TA_ClearConstraint(&constraint);
    TA_ClearValue(&value);
    if (ok)
      *definition = d;
    else
      TA_FreeDefinition(d, TA_MASK_ALL, 1);
    UT_LastError = code;
    return ok;
  };

  if (constraintName) {
    const bool hasValues = constraintValues && constraintValues[0];
    // Tested ahead of the parsing to give a specific reason; the shape check would report a
    // missing list as a general constraint error.
    if (!hasValues && std::strcmp(constraintName, "range") == 0)
      return finish(Fail(TA_ERR_RANGE_SHAPE));
    if (!hasValues && std::strcmp(constraintName, "set") == 0)
      return finish(Fail(TA_ERR_SET_WITHOUT_VALUES));
    int constraintKind = 0;
    if (!TA_ConstraintKindFromName(constraintName, &constraintKind)) return finish(0);
    if (!TA_ParseConstraint(kind, constraintKind, hasValues ? constraintValues : nullptr,
                            &constraint) ||
        !TA_SetConstraint(d, &constraint))
      return finish(0);
  }
  if (defaults && defaults[0]) {
    // As a first default, "none" means no value for every kind, so a text attribute cannot have
    // that word as its default.
    if (std::strcmp(defaults[0], "none") == 0) {
      value.kind = kind;  // an empty value: the definition stays without one
    } else if (!TA_ParseValue(kind, defaults, &value)) {
      return finish(0);
    }
    // The constraint is already in place, so the default is checked against it: a number with
    // range 0 to 10 and default "12" fails here, and the definition is freed.
    if (!TA_SetValue(d, &value, 1)) return finish(0);
  }
  return finish(1);
}
