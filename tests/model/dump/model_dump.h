// The canonical text dump of an object model: two models are equal when
// their dumps are. Every record prints as indented "field value" lines in a
// fixed order; references print as the name of what they refer to, so that
// dumps of separately built models compare. Tests of later units extend the
// sections (objects, groups) rather than write dumps of their own.
#pragma once

#include <string>

struct OB_Sheet;
struct OB_Window;
struct UT_Dict;

// The whole application: switches, default sheet, every window.
std::string DumpModel();
std::string DumpWindow(const OB_Window* window);
std::string DumpSheet(const OB_Sheet* sheet);
std::string DumpColorTable(UT_Dict* table);
std::string DumpPatternTable(UT_Dict* table);
