// The editor-mesh half of the mesh-node constructions: a mesh from texture-plane polygons (brush sides with their
// texture coordinates and displacement grids) and a mesh from plain position polygons with one material. The mesh
// node wraps them with its own smoothing angle, local matrix and pivot.
#pragma once

#include <mathlib/vector.h>
#include <meshutils/polygonmeshstreams.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// One corner of a brush side, or one sample of a displacement grid.
struct TexturePlaneVertex_t
{
	Vector m_vPosition;
	Vector2D m_vTexCoord;
	float m_flTintColor[4] = {};
	Vector4D m_vBlendParams;
	Vector4D m_vBlendParams1;
};

// The samples of one corner patch of a displacement grid, in patch sample order.
struct DisplacementCorner_t
{
	CUtlVector<TexturePlaneVertex_t> m_Samples;
};

// One brush side: its corners with final texture coordinates, its material and its displacement.
struct TexturePlanePolygon_t
{
	CUtlVector<TexturePlaneVertex_t> m_Vertices;
	CUtlString m_Material;
	int32 m_nDisplacementPower = 0;
	CUtlVector<DisplacementCorner_t> m_DisplacementCorners;
	Vector m_vDisplacementStartPosition;
};

struct PolygonGroupPolygon_t
{
	int32 m_nVertexCount = 0;
	const Vector* m_pVertices = nullptr;
};

struct matrix3x4_t;
class CDravikPolyMesh;

// Every usable polygon becomes a face over its own corners; coincident vertices are then welded within 0.001
// (subdivided faces and plain faces apart). pResults, when given, receives one handle per polygon (the invalid
// handle where no face was made).
void ConstructMeshFromTexturePlanePolygons(CDravikPolyMesh& mesh, const CUtlVector<TexturePlanePolygon_t>& polygons,
	int nFlags, float flSmoothingAngle, CUtlVector<FaceHandle_t>* pResults = nullptr);

// Subdivides each displaced polygon's face to its power and writes the displacement corners into its corner patches,
// the first patch being the one nearest the displacement start position. A corner with no matching samples keeps
// its default patch.
void ApplyPolygonDisplacementsToMesh(CDravikPolyMesh& mesh, const CUtlVector<TexturePlanePolygon_t>& polygons,
	const CUtlVector<FaceHandle_t>& results, PolygonMeshStreamId_t tintStream, PolygonMeshStreamId_t blendStream,
	PolygonMeshStreamId_t blend1Stream);

// Faces over the positions, the material on all of them, a weld within 0.001, the smoothing angle and fresh
// texture axes from the node matrix; the face handles go to pOutFaces when given.
void InitializeMeshFromPolygonGroup(CDravikPolyMesh& mesh, const CUtlVector<PolygonGroupPolygon_t>& polygons,
	const char* pszMaterial, int nTextureMode, float flSmoothingAngle, const matrix3x4_t& nodeMatrix,
	CUtlVector<FaceHandle_t>* pOutFaces);
