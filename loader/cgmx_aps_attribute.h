// The application-structure elements of the export: an attribute built
// member by member, and the begin, body and end elements around it. Used
// by the structure writers of the export only; writers return 0 for
// success and 1 for failure.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cgmgen/cgmw_elements.h"
#include "loader/cgmx_state.h"

namespace cgmx {

inline CGM_Span Span(const char* text) {
  return CGM_Span{static_cast<int32_t>(std::strlen(text)), const_cast<char*>(text)};
}

// Data types of the members.
enum : int {
  kTypeI = 6,
  kTypeIF32 = 10,
  kTypeIX = 11,
  kTypeR = 12,
  kTypeSF = 14,
  kTypeVDC = 16,
  kTypeUI8 = 18,
  kTypeUI32 = 19,
};

// One APPLICATION STRUCTURE ATTRIBUTE: its members point into value blocks
// the attribute owns, which stay put while the attribute lives.
class ApsAttribute {
 public:
  explicit ApsAttribute(std::string name) : name_(std::move(name)) {}
  ApsAttribute(ApsAttribute&&) = default;
  ApsAttribute& operator=(ApsAttribute&&) = default;

  // Integers of a type of the integer family; the unsigned types are read
  // as unsigned.
  ApsAttribute& Ints(int type, std::vector<int32_t> values) {
    int kind = type == kTypeUI8 || type == kTypeUI32 ? CGM_SDR_UNSIGNED : CGM_SDR_INT;
    ints_.push_back(std::make_unique<std::vector<int32_t>>(std::move(values)));
    members_.push_back({type, Count(*ints_.back()), kind, ints_.back()->data()});
    return *this;
  }
  ApsAttribute& Reals(std::vector<double> values) {
    reals_.push_back(std::make_unique<std::vector<double>>(std::move(values)));
    members_.push_back({kTypeR, Count(*reals_.back()), CGM_SDR_REAL, reals_.back()->data()});
    return *this;
  }
  // World values as integer VDC of the export.
  ApsAttribute& Vdcs(const std::vector<double>& world) {
    std::vector<CGM_VdcValue> values;
    for (double w : world) {
      CGM_VdcValue value{};
      value.i = CGMX_Vdc(w);
      values.push_back(value);
    }
    return RawVdcs(std::move(values));
  }
  // Values already in integer VDC.
  ApsAttribute& RawVdcs(std::vector<CGM_VdcValue> values) {
    vdcs_.push_back(std::make_unique<std::vector<CGM_VdcValue>>(std::move(values)));
    members_.push_back({kTypeVDC, Count(*vdcs_.back()), CGM_SDR_VDC, vdcs_.back()->data()});
    return *this;
  }
  ApsAttribute& Strings(const std::vector<std::string>& texts) {
    auto owned = std::make_unique<std::vector<std::string>>(texts);
    auto spans = std::make_unique<std::vector<CGM_Span>>();
    for (std::string& t : *owned) spans->push_back({static_cast<int32_t>(t.size()), t.data()});
    texts_.push_back(std::move(owned));
    spans_.push_back(std::move(spans));
    members_.push_back({kTypeSF, Count(*spans_.back()), CGM_SDR_STRING, spans_.back()->data()});
    return *this;
  }
  ApsAttribute& String(const char* text) { return Strings({text ? text : ""}); }

  int MemberCount() const { return static_cast<int>(members_.size()); }
  // Keeps the first `count` members.
  void Truncate(int count) {
    if (count >= 0 && count < MemberCount()) members_.resize(static_cast<size_t>(count));
  }
  int Write() const {
    RTI_ApsAttribute a{Span(name_.c_str()), MemberCount(),
                       const_cast<CGM_SdrMember*>(members_.data())};
    return CGMW_WriteApsAttribute(&a);
  }

 private:
  template <typename V>
  static int32_t Count(const V& v) {
    return static_cast<int32_t>(v.size());
  }
  std::string name_;
  std::vector<CGM_SdrMember> members_;
  std::vector<std::unique_ptr<std::vector<int32_t>>> ints_;
  std::vector<std::unique_ptr<std::vector<double>>> reals_;
  std::vector<std::unique_ptr<std::vector<CGM_VdcValue>>> vdcs_;
  std::vector<std::unique_ptr<std::vector<std::string>>> texts_;
  std::vector<std::unique_ptr<std::vector<CGM_Span>>> spans_;
};

inline int BeginAps(const char* identifier, const char* type) {
  RTI_BeginAps aps{Span(identifier ? identifier : ""), Span(type ? type : ""), 0};
  return CGMW_WriteBeginAps(&aps);
}
inline int ApsBody() {
  return CGMW_WriteNoParam(CGM_E_BEGAPSBODY);
}
inline int EndAps() {
  return CGMW_WriteNoParam(CGM_E_ENDAPS);
}
inline int WriteAttributes(const std::vector<ApsAttribute>& attributes) {
  for (const ApsAttribute& a : attributes)
    if (a.Write()) return 1;
  return 0;
}
// A whole structure with an empty body: begin, attributes, body, end.
inline int WriteEmptyStructure(const char* identifier, const char* type,
                               const std::vector<ApsAttribute>& attributes) {
  return BeginAps(identifier, type) || WriteAttributes(attributes) || ApsBody() || EndAps();
}

}  // namespace cgmx
