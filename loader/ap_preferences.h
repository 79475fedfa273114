// The application's user preferences as one record: the keys of a
// preference drawing in their record order. The loader fills one instance
// from a drawing and hands it over; applying it to the application state is
// the application core's.
#pragma once

#include <cstdint>

// Texts hold 256 characters and the terminator.
enum : int { AP_PREFERENCE_TEXT_SIZE = 257 };

struct AP_Preferences {
  int32_t savePreferences;
  float zoomInc;
  int32_t calloutHalos;
  int32_t calloutArrows;
  int32_t crosshair;
  int32_t cursorCrosshair;
  int32_t displayCoords;
  int32_t magnifierType;
  int32_t cgmEncoding;
  int32_t cgmVdcSize;
  int32_t cgmVersion;
  char profileId[AP_PREFERENCE_TEXT_SIZE];
  float constraintAngle;
  int32_t gridVisible;
  float gridXSpace;
  float gridYSpace;
  float gridXOrigin;
  float gridYOrigin;
  int32_t gravityOn;
  int32_t pointOn;
  int32_t midPointOn;
  int32_t polymarkerOn;
  int32_t touchOn;
  int32_t intersectionOn;
  int32_t angleOn;
  int32_t gridOn;
  int32_t equalOn;
  int32_t gravityRadius;
  int32_t selectionMask;
  int32_t selectionType;
  int32_t selectionMode;
  int32_t selectionFlag;
  char selectColor[AP_PREFERENCE_TEXT_SIZE];
  char paintBrush[AP_PREFERENCE_TEXT_SIZE];
  char eraseBrush[AP_PREFERENCE_TEXT_SIZE];
  char filterBrush[AP_PREFERENCE_TEXT_SIZE];
  int32_t filterType;
  uint8_t paintColor[3];  // red, green, blue
  int32_t paintApplication;
  int32_t paintDistribution;
  int32_t paintStrength;
  int32_t paintOpacity;
  int32_t backupLimit;
  float symbolScaleX;
  float symbolScaleY;
  float symbolRotation;
  char symbolColor[AP_PREFERENCE_TEXT_SIZE];
  int32_t imageDpi;
  int32_t imageCompression;
  int32_t redlineSaveAsSingle;
  int32_t groupSelectionPolicy;
  int32_t displayStructureView;
  char decorationName[AP_PREFERENCE_TEXT_SIZE];
  int32_t decorationPosition;
  float decorationScale;
  float flashDuration;
  float nativeDuration;
  int32_t imageAliasMode;
  int32_t imageAliasQuality;
  int32_t imageDitherMode;
  int32_t pageVisible;
  int32_t coordinateSystem;
  int32_t selectionTolerance;
  int32_t regexMode;
  int32_t imageJpegQuality;
  int32_t coordinateSystemOrigin;
  int32_t caterpillarLineStyles;
};
