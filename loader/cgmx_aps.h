// Application structures of the export around groups and pictures: the
// group structure that objects are written in (switched per object), its
// attributes from the group's properties, property list and region
// objects, the groups no written object carried, and the PictureProperties,
// Preferences and PageProperties structures of a picture. Version 4 only;
// 0 written (or nothing to write), 1 failure.
#pragma once

struct OB_Group;
struct OB_Object;
struct OB_Sheet;
struct TA_Definition;

// Ends the open group structure (end 1), or begins the body of the given
// group's structure (end 0; nothing for none or a group whose type the
// profile leaves out). Ending a structure whose type was left out only
// clears that mark.
int CGMX_StructureBoundary(OB_Group* group, int end);
// The group structure an object is written in: the open one is kept when it
// is the object's group, else ended and the object's group begun (header
// and body). A symbol instance bound to a group property is written
// outside every group structure, where the reader takes the binding: its
// group's header is written first, so that the group and its properties
// stand in the file.
int CGMX_SwitchObjectGroup(OB_Object* object);
// CGMX_StructureBoundary(null, 1).
int CGMX_EndGroupStructure(void);

// BEGIN APPLICATION STRUCTURE of the group with its attributes (only the
// begin for a group written before in this export); no structure for a type
// the profile leaves out, which marks the open structure as left out.
int CGMX_WriteGroupStructure(OB_Sheet* sheet, OB_Group* group);
// One attribute from a group property: the value and, as the kind needs,
// the kind, constraint kind and constraint values. `groupType` is the type
// of the group structure it stands in.
int CGMX_WritePropertyAttribute(const TA_Definition* definition, const char* groupType);
// A "region" attribute from an object of a group's own object list;
// nothing for kinds that make no region.
int CGMX_WriteRegionAttribute(const OB_Object* object);

// Asked once whether groups that no object carried are written as empty
// structures; 1 with *answer 1 says yes.
typedef int (*CGMX_AskEmptyGroupsFn)(OB_Sheet* sheet, int* answer);
// The sheet's groups not yet written in this export, as empty structures:
// under WebCGM first those that carry exported content, then, when `ask`
// answers yes, all that remain.
int CGMX_WriteUnwrittenGroups(OB_Sheet* sheet, CGMX_AskEmptyGroupsFn ask);
// 1 when the group was written in this export.
int CGMX_IsGroupWritten(const OB_Group* group);
// Forgets the groups written (a new export).
void CGMX_ResetWrittenGroups(void);

// The values of a picture marker of a composed sheet: the picture's name
// and its properties, each as the marker's text gave it (null or the
// "NO ..." placeholder texts where the marker had none).
struct CGMX_PictureMarker {
  const char* name;
  const char* type;
  const char* creator;
  const char* date;
  const char* description;
  const char* color;
  const char* visibility;
  const char* file;
};

// PictureProperties of the sheet, or of a picture marker; written when the
// profile exports the type or the options ask for file names.
int CGMX_WriteSheetPictureProperties(const OB_Sheet* sheet);
int CGMX_WriteMarkerPictureProperties(const CGMX_PictureMarker* marker);
// Preferences from the options' preference record (every profile).
int CGMX_WritePreferences(void);
// PageProperties from the options' page record.
int CGMX_WritePageProperties(void);
