// Hotspots, their links and WebCGM objects as groups: the hot area's group
// is hidden until the pointer enters it, and its group properties hold the
// events and the command texts that the application runs on them.
#pragma once

#include <string>

#include "cgmgen/cgm_records.h"

struct ZXK_LoadContext;

// Called for BEGIN APPLICATION STRUCTURE of the types "Hotspot" and "Link";
// `identifier` is the structure's identifier already converted.
void ZXK_HandleHotspot(ZXK_LoadContext* context, const RTI_BeginAps* element,
                       const char* identifier);
void ZXK_HandleLink(ZXK_LoadContext* context, const char* identifier);
int ZXK_HotspotStructAttrib(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute);
int ZXK_HotspotBegStructBody(ZXK_LoadContext* context);
int ZXK_HotspotEndStruct(ZXK_LoadContext* context);
int ZXK_BuildHotspotGroup(ZXK_LoadContext* context);
int ZXK_BuildHotspotLinks(ZXK_LoadContext* context);
// Closes the hotspot: no current group, its texts freed, counts 0.
void ZXK_EndHotspot(ZXK_LoadContext* context);
int ZXK_IsHotspotOpen(ZXK_LoadContext* context);
// The hotspot-seen flag of the load; cleared when `clear` is 1.
int ZXK_HotspotSeenFlag(ZXK_LoadContext* context, int clear);

// The attribute callback of grobject and para structures under the WebCGM
// and exchange profiles.
int ZXK_WebCgmAttribute(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute);
int ZXK_WebCgmRegion(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute);
int ZXK_WebCgmViewcontext(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute);
int ZXK_WebCgmLinkAttribute(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute,
                            const char* name);
int ZXK_WebCgmScreentip(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute,
                        const char* name);

// Metafile text as one argument of a command text: backslashes and double
// quotes escaped, enclosed in double quotes unless `enclose` is false.
// Backslashes at its end are left out: the command lexer would take the
// closing quote after them for an escaped one and read on past it.
std::string ZXK_QuoteCommandArgument(const char* text, bool enclose = true);
