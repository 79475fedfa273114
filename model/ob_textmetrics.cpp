// The text metrics table.
#include "model/ob_textmetrics.h"

namespace {

// Process-wide, filled by the drawing layer; empty until then.
OB_TextMetrics g_metrics{};

}  // namespace

void OB_SetTextMetrics(const OB_TextMetrics* metrics) {
  // Null assigns a value-initialised table, so each slot is null again and the queries below go
  // back to answering 0.
  g_metrics = metrics ? *metrics : OB_TextMetrics{};
}

int OB_SplitTextLines(DID_Context* ctx, const HV_TextObject* text, HV_TextObject** lines,
                      int* count) {
  return g_metrics.SplitLines ? g_metrics.SplitLines(ctx, text, lines, count) : 0;
}

void OB_FreeTextLines(HV_TextObject* lines, int count) {
  // With an empty slot the records are left as they are; they have to go back to the same table
  // whose SplitLines made them.
  if (g_metrics.FreeLines) g_metrics.FreeLines(lines, count);
}

int OB_GetTextExtent(const HV_TextObject* text, float* box) {
  return g_metrics.GetExtent ? g_metrics.GetExtent(text, box) : 0;
}

// The slot's result passes through unchanged, so it can be 2 for a text with a line feed. Callers
// must test for 1, not for non-zero, before using the box.
int OB_GetOneLineTextExtent(const HV_TextObject* text, float* box) {
  return g_metrics.GetOneLineExtent ? g_metrics.GetOneLineExtent(text, box) : 0;
}

int OB_GetTextBoxSize(const HV_TextObject* text, int lineSpacing, double* height, double* width) {
  return g_metrics.GetBoxSize ? g_metrics.GetBoxSize(text, lineSpacing, height, width) : 0;
}

int OB_GetTextOutlines(DID_Context* ctx, const HV_TextObject* text, const UT_Transform* transform,
                       OB_PolylineGeometry** geometries, int* count) {
  return g_metrics.GetOutlines ? g_metrics.GetOutlines(ctx, text, transform, geometries, count) : 0;
}
