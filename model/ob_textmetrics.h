// Text metrics for the object model: a text's lines, extent, box size and
// glyph outlines, which only the drawing layer can measure (it holds the
// fonts and the text layout). The model asks through this table; the
// drawing layer fills it at start-up (DID_Start). With an empty slot the
// answer is a failure, as for a text that cannot be measured.
#pragma once

struct DID_Context;
struct HV_TextObject;
struct OB_PolylineGeometry;
struct UT_Transform;

struct OB_TextMetrics {
  // The text's lines as new line records; 1 done, 0 failure.
  int (*SplitLines)(DID_Context* ctx, const HV_TextObject* text, HV_TextObject** lines, int* count);
  // Frees line records made by SplitLines.
  void (*FreeLines)(HV_TextObject* lines, int count);
  // The extent {min x, min y, max x, max y} of one line; 1 done, 0 failure.
  int (*GetExtent)(const HV_TextObject* text, float* box);
  // Height and width of the text's box; 1 done, 0 failure.
  int (*GetBoxSize)(const HV_TextObject* text, int lineSpacing, double* height, double* width);
  // One open polyline of world points per character that has an outline, in
  // a new array; 1 done, 0 failure.
  int (*GetOutlines)(DID_Context* ctx, const HV_TextObject* text, const UT_Transform* transform,
                     OB_PolylineGeometry** geometries, int* count);
  // The extent of a text that holds no line feed, as GetExtent gives it,
  // found while measuring: 1 done; 2 when the text holds a line feed, 0 on
  // failure, and then the box is not the text's extent.
  int (*GetOneLineExtent)(const HV_TextObject* text, float* box);
};
// Copies the record; null empties the table.
void OB_SetTextMetrics(const OB_TextMetrics* metrics);

// The table's answers; 0 (nothing for OB_FreeTextLines) for an empty slot.
int OB_SplitTextLines(DID_Context* ctx, const HV_TextObject* text, HV_TextObject** lines,
                      int* count);
void OB_FreeTextLines(HV_TextObject* lines, int count);
int OB_GetTextExtent(const HV_TextObject* text, float* box);
int OB_GetOneLineTextExtent(const HV_TextObject* text, float* box);
int OB_GetTextBoxSize(const HV_TextObject* text, int lineSpacing, double* height, double* width);
int OB_GetTextOutlines(DID_Context* ctx, const HV_TextObject* text, const UT_Transform* transform,
                       OB_PolylineGeometry** geometries, int* count);
