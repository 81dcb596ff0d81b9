// Reading the texts of entity keys and of helper key notices the way "%d", "%f" and "%f %f %f" scans read them:
// leading numbers, locale-independent.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/platform.h>

class CMapGameDataNode;

namespace EntityKeyText
{
// Leading integer; false (out untouched) when the text holds none.
bool ScanInt(const char* text, int32* out);
bool ScanFloat(const char* text, float* out);
// count leading numbers separated by blanks; false unless all were read.
bool ScanFloats(const char* text, float* out, int count);
bool ScanInts(const char* text, int32* out, int count);
bool ScanVector(const char* text, Vector* out);
// Three or four integers, each kept to 8 bits; alpha 255 unless given.
bool ScanColor(const char* text, Color* out);
// Non-zero integer, or "true"/"yes" (any case).
bool ScanBool(const char* text, bool* out);

// Typed reads of an entity's keys, the default for a missing or unreadable key.
const char* GetText(const CMapGameDataNode* entity, const char* key, const char* def = "");
int32 GetInt(const CMapGameDataNode* entity, const char* key, int32 def);
float GetFloat(const CMapGameDataNode* entity, const char* key, float def);
bool GetBool(const CMapGameDataNode* entity, const char* key, bool def);
// The leading components a vector key gives; those it does not give keep def.
Vector GetVector(const CMapGameDataNode* entity, const char* key, const Vector& def);
// A colour key ("%d %d %d", each kept to 8 bits, components not given 0) as linear 0..1 floats; def when missing.
Vector GetLinearColor(const CMapGameDataNode* entity, const char* key, const Vector& def);
} // namespace EntityKeyText
