// Turning the faces of a polygon mesh into triangles for builders: choosing the faces that take part, indexed
// triangles with per-triangle and per-corner provenance (subdivided faces as their stitched patches), plain
// triangle corners with attributes, and one triangulated polygon per face for overlay projection.
#pragma once

#include <mathlib/vector.h>
#include <meshutils/polygonmeshhandle.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CPolygonMesh;
class CTriangulatedPolygon;
struct PatchTriangleVertex_t;
struct matrix3x4_t;

// Which faces a builder takes.
enum PolygonMeshBuildFaceMode_t : int32
{
	BUILDFACES_DRAW = 0,     // drawing, geometry gathering, overlays: face flags 1|2|4 and materials flagged 1|4 out
	BUILDFACES_PHYSICS = 1,  // physics shapes: face flags 1|2|4 out (any unknown mode behaves like this)
	BUILDFACES_LIGHTING = 2, // lighting bakes: every face
};

// Triangulation modes: 0 honours subdivision (patches, split edges next to finer faces); anything else treats
// every face as a plain polygon.
constexpr int32 TRIANGULATE_HONOUR_SUBDIVISION = 0;
constexpr int32 TRIANGULATE_PLAIN_POLYGONS = 1;

// The chosen faces in face-record order; the mask holds one byte per material index (0 leaves the material out).
void CollectBuildFaces(const CPolygonMesh& mesh, int32 nMode, const uint8* pMaterialMask, CUtlVector<FaceHandle_t>& outFaces);

// Indexed triangles of the faces. Every output may be null. Positions are distinct (bitwise) corner positions
// and indices three per triangle into them; triangle faces and materials one per triangle (materials stay empty
// without an int "materialindex" face stream); corner half-edges and samples three per triangle. Returns the
// triangle count; 0 leaves every output untouched.
int TriangulateFaces(const CPolygonMesh& mesh, int32 nTriangulationMode, const FaceHandle_t* pFaces, int nFaceCount,
	CUtlVector<Vector>* pPositions, CUtlVector<int32>* pIndices, CUtlVector<FaceHandle_t>* pTriangleFaces,
	CUtlVector<HalfEdgeHandle_t>* pCornerHalfEdges, CUtlVector<PatchTriangleVertex_t>* pCornerSamples,
	CUtlVector<int32>* pTriangleMaterials);

// CollectBuildFaces without a mask, then TriangulateFaces.
int TriangulateBuildFaces(const CPolygonMesh& mesh, int32 nMode, int32 nTriangulationMode, CUtlVector<Vector>* pPositions,
	CUtlVector<int32>* pIndices, CUtlVector<FaceHandle_t>* pTriangleFaces, CUtlVector<HalfEdgeHandle_t>* pCornerHalfEdges,
	CUtlVector<PatchTriangleVertex_t>* pCornerSamples, CUtlVector<int32>* pTriangleMaterials);

// A face-vertex stream whose values a triangulation writes per triangle corner, into the first lanes of each
// value (a float as (v, 0, 0, 0)). Requests of an int stream or of a stream not in use get zeros.
struct PolyMeshStreamRequest_t
{
	uint16 m_nStreamId = 0xFFFF;
	CUtlVector<Vector4D> m_Values;
};

// Unshared triangle corners: three positions per triangle (required), normals from the face-vertex "normal"
// stream (emptied when there is none), one material per triangle (-1 without a "materialindex" face stream),
// and the requested streams. Subdivided faces give their corner patches; plain faces are never split. Returns
// the triangle count.
int TriangulateFacesWithAttributes(const CPolygonMesh& mesh, const FaceHandle_t* pFaces, int nFaceCount,
	CUtlVector<Vector>* pPositions, CUtlVector<Vector>* pNormals, CUtlVector<int32>* pTriangleMaterials,
	CUtlVector<PolyMeshStreamRequest_t>* pRequests);

// CollectBuildFaces without a mask, then TriangulateFacesWithAttributes with positions only.
int TriangulateBuildFacePositions(const CPolygonMesh& mesh, int32 nMode, CUtlVector<Vector>* pPositions);

// One triangulated polygon per chosen face, in face-table order, positions through the transform. Corners carry
// the "texcoord" stream, the first value stream (0xFFFF: the "color" stream) and the second value stream, each
// only when it is a Vec4D (Vec2D for texture coordinates) face-vertex stream in use. Polygons already in the list
// are destroyed first.
void BuildTriangulatedPolygons(const CPolygonMesh& mesh, bool bApplyExclusions, const matrix3x4_t& transform,
	int32 nMaterial, uint16 nFirstValueStream, uint16 nSecondValueStream, CUtlVector<CTriangulatedPolygon>& outPolygons);
