// Old skies are six face materials; the new engine has one sky material with one cube-map cross. The material of
// the first face writes the whole sky, the other five faces are left to it.
#pragma once

class CUtlString;
class KeyValues;
struct FloatBitMap_t;

enum SkyConversionResult_t
{
	SKY_CONVERTED = 0,  // the first face wrote the sky
	SKY_FAILED = 1,     // the first face could not write the sky
	SKY_NOT_SKY = 2,    // an ordinary material (or one whose face cannot be told)
	SKY_OTHER_FACE = 3, // a face the first face's material converts: nothing written, nothing to cache
};

// oldPath: relative to the old game tree. newPath receives the new sky material's path when the sky was written.
SkyConversionResult_t ConvertZMTtoZSKY(CUtlString& newPath, const char* oldPath, KeyValues* oldMaterial);

// The six faces (rt, lf, bk, ft, up, dn) as one cross of 4a x 3a (a: the larger side of the dn face), written as a PFM
// to path (relative to EXPORT_CONTENT) through revision control. The up face, when square, is turned a quarter turn
// counter-clockwise in place. False when the file could not be written.
bool WriteSkyCubeTexture(const char* path, FloatBitMap_t faces[6]);
