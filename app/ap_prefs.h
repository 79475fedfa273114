// User preferences and profile selection. Preferences live in the
// application state and persist in a preference drawing whose "Preferences"
// structure the loader reads into one pending record; applying takes that
// record and pushes every key into the state and the object model. The
// profile catalogue lists the drawings of the profile directory by their
// metafile description; one of them may be open as the profile sheet.
#pragma once

// Takes the loader's pending preference record and applies it; 1 when one
// was pending, 0 when none was. Whatever drawing left the record pending is
// applied: to apply the user's preferences use AP_ApplyUserPreferences.
int AP_ApplyPreferences(void);
// Applies the user's preference drawing and nothing else: drops any record
// another drawing left pending, reads the drawing ("<login>startup.cgm" of
// the preference directory, else "startup.cgm" of the author directory) and
// applies what it gave. 1 when preferences were applied.
int AP_ApplyUserPreferences(void);
// Sets the default line decoration: a symbol library of the symbol
// directory named `name` ("none" for no decoration), the position (1, 2, 3,
// anything else 0) and a scale of 0 or more. 0 when the defaults were
// written, 1 when not (the object model's result).
int AP_ApplyDecoration(const char* name, int position, float scale);

// Builds the catalogue from the profile directory: entry 0 "none" / "",
// then one entry per readable drawing, its id the metafile description.
void AP_ScanProfileDirectory(void);
// File of the entry whose id equals `id` exactly, or null.
const char* AP_FindProfileFile(const char* id);
// The first catalogue id (from "none" on) that occurs in `text`, or null.
const char* AP_FindProfileIdInText(const char* text);
// Kind of a metafile description: 1 GREXCHANGE or IGEXCHANGE, 2 MIL-D-28003,
// 3 WebCGM, 4 the system's own (also for null), 0 none of them.
int AP_ClassifyProfile(const char* description);
// Kind and id from the description of a drawing being opened; a drawing of
// the system's own profile leaves no id. 1.
int AP_SetProfileFromDescription(const char* description);
// Switches the open profile to the catalogued id (null, "none" or an id not
// in the catalogue: no profile); with `check` every window but the main one
// must comply, with `report` the profile's extensions are added to every
// group. 1 switched; 0 with UT_LastError 12025 (log not opened), 12022 (a
// window violates the profile: the previous one is restored) or cleared.
int AP_OpenProfile(const char* id, int check, int report);
