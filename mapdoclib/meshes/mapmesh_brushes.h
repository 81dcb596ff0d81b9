// The editor-mesh half of the mesh-node constructions: a mesh from texture-plane polygons (brush sides with their
// texture coordinates and displacement grids) and a mesh from plain position polygons with one material. The mesh
// node wraps them with its own smoothing angle, local matrix and pivot.
#pragma once

#include <mapdoclib/meshes/mapmesh.h>

struct matrix3x4_t;
class CDravikPolyMesh;

// Every usable polygon becomes a face over its own corners; coincident vertices are then welded within 0.001
// (subdivided faces and plain faces apart). pResults, when given, receives one handle per polygon (the invalid
// handle where no face was made).
void ConstructMeshFromTexturePlanePolygons(CDravikPolyMesh& mesh, const CUtlVector<TexturePlanePolygon_t>& polygons,
	int nFlags, float flSmoothingAngle, CUtlVector<FaceHandle_t>* pResults = nullptr);

// For the tests that hold the weld made before the streams are added (brushes without a displaced side) against the
// weld made after them: switches the early weld off or on, on the calling thread.
void SetBrushWeldBeforeStreams(bool bEnabled);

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
