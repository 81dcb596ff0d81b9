// Faces of a compiled map and the material naming every mesh of the map conversion uses.
#pragma once

#include <plinth0/utlstring.h>

class CMapNode;
class CZMFtoZMAP;

// The material name of a compiled face without what the compiler added: a trailing "_x_y_z" position (three
// "_"-led integers), the per-map folder "maps/<map>/" and "_wvt_patch".
CUtlString CleanCompiledMaterialName(const char* name);

// The reciprocal texture mapping width and height of an old material, cached for the run by name. A material that
// cannot be opened counts as 16 x 16 (warned once); a size of zero or less counts as 1.
void GetMappingDimensionsForZMTCached(const char* material, float& invWidth, float& invHeight);
// Forgets the cached mapping sizes and water answers (tests; a new old game in one process).
void ClearCompiledMaterialCaches();

// The new material (a ".zmat" resource name) has "mapbuilder.water" set; cached for the run by name.
bool IsLegacyWaterMaterial(const char* newMaterialPath);

// The class name of the first compiled-map brush entity owning one of the face's brushes, or null.
const char* FindBrushEntityClassOfFace(int face);
// Some entity of exactly that class (case-sensitive) owns one of the face's brushes.
bool IsFaceInBrushEntityClass(int face, const char* className);

// The face stays out of the world's meshes: a displacement, a water brush's face, a material no one sees, a flag
// of a face the compiler kept for itself, or a brush entity that is not world geometry.
bool ShouldDropCompiledFace(const CZMFtoZMAP& converter, int face);

// Removes bad faces from node when it is a mesh, then from every child, depth first.
void RemoveBadFacesRecursive(CZMFtoZMAP& converter, CMapNode* node);
