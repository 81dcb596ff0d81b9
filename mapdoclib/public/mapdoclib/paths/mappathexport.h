// What paths (and the cables built on them) hand to the compile besides their entity keys: per-node value lists as
// header-less KV3 text, and element meshes filled from indexed triangles for the map builder.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class CDmeMesh;
class CGameDataVariable;
class CMapPathNode;
class CUtlString;

// Each node's "color_tint" as three floats byte / 255 (subtype vector); false and nothing written when every colour
// is exactly white.
bool FormatPathNodeColors(const CUtlVector<CMapPathNode*>& nodes, CUtlString* out);
// Each node's "radius_scale" (0 for a node without the key) as a float; false and nothing written when every value
// is 1.
bool FormatPathNodeRadiusScales(const CUtlVector<CMapPathNode*>& nodes, CUtlString* out);
// One value per node of the variable's key, typed by the variable; false (and out emptied) when no node has a
// non-empty value for it.
bool FormatPathNodeKeyValues(const CUtlVector<CMapPathNode*>& nodes, const CGameDataVariable* variable, CUtlString* out);

// Fills the mesh with one face set "faceSet" of the triangles (three indices and -1 each) and the base state "bind"
// holding the given per-vertex fields; every optional list counts only with one entry per position. Tints: colour
// (0, 0, 0 without colours) and alpha (1 without alphas). Nothing happens with fewer than three indices.
void FillDmeMeshFromTriangles(CDmeMesh* mesh, const char* material, const CUtlVector<int32>& indices,
	const CUtlVector<Vector>& positions, const CUtlVector<Vector>* normals, const CUtlVector<Vector4D>* tangents,
	const CUtlVector<Vector2D>* texCoords, const CUtlVector<Vector>* tintColors, const CUtlVector<float>* tintAlphas);
