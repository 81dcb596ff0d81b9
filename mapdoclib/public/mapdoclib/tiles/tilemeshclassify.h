// A tile-mesh face seen as a four-cornered patch (its quad), the built-in mesh properties computed from it, and the
// query and configuration lists that describe a face to tile matching.
#pragma once

#include <mathlib/vector.h>
#include <meshutils/polygonmeshhandle.h>
#include <plinth0/utlvector.h>

class CDravikPolyMesh;
class CMapTileSet;
class CTileMeshFace;
class CTileMeshFaceManager;
struct TileFaceConfiguration_t;
struct TilePropertyQuery_t;

struct TileMeshFaceQuad_t
{
	Vector m_vCorners[4];
	// Per corner, the face's half-edge ending at that corner's vertex.
	HalfEdgeHandle_t m_hCornerHalfEdges[4];
	Vector m_vCenter{0.0f, 0.0f, 0.0f};
	Vector m_vNormal{0.0f, 0.0f, 1.0f};
	int32 m_nStartCorner = 0;

	// Corner k counted from the start corner.
	const Vector& Corner(int32 k) const { return m_vCorners[(m_nStartCorner + k) & 3]; }
	// The half-edge standing for side k (corner k to k+1): the one ending at corner k+1.
	HalfEdgeHandle_t SideHalfEdge(int32 k) const { return m_hCornerHalfEdges[(m_nStartCorner + k + 1) & 3]; }
};

using TileMeshPropertyFn_t = void (*)(TilePropertyQuery_t* entry, CTileMeshFaceManager* manager,
	CTileMeshFace* face, const TileMeshFaceQuad_t& quad);

// One row of the built-in mesh property table.
struct MeshPropertyDesc_t
{
	char m_szName[32];
	int32 m_nComponentTypeFlags;
	TileMeshPropertyFn_t m_pfnCompute;
	int32 m_nValueCount;
	char m_szValues[16][32];
};

int32 GetBuiltinMeshPropertyCount();
const MeshPropertyDesc_t& GetBuiltinMeshProperty(int32 row);

// The four corners of a face with four or more half-edges (any number of them; more than 32 are listed on the
// heap): the first four, each later one replacing the straightest kept corner when it is sharper.
bool FindFaceCorners(const CDravikPolyMesh& mesh, const FaceHandle_t& face, HalfEdgeHandle_t outHalfEdges[4],
	Vector outPositions[4]);
// 0 without a texture-coordinate stream.
int32 GetStartCornerFromTexCoords(const CDravikPolyMesh& mesh, const HalfEdgeHandle_t halfEdges[4], bool flip);
bool ComputeFaceQuad(const CDravikPolyMesh& mesh, const FaceHandle_t& face, TileMeshFaceQuad_t* out);
bool ComputeFaceQuad(CTileMeshFaceManager* manager, CTileMeshFace* face, TileMeshFaceQuad_t* out);

void ComputeFaceWorldZ(TilePropertyQuery_t* entry, CTileMeshFaceManager* manager, CTileMeshFace* face,
	const TileMeshFaceQuad_t& quad);
void ComputeEdgeConnectivity(TilePropertyQuery_t* entry, CTileMeshFaceManager* manager, CTileMeshFace* face,
	const TileMeshFaceQuad_t& quad);
void ComputeEdgeConvexity(TilePropertyQuery_t* entry, CTileMeshFaceManager* manager, CTileMeshFace* face,
	const TileMeshFaceQuad_t& quad);
void ComputeEdgeConvexityOrTileSet(TilePropertyQuery_t* entry, CTileMeshFaceManager* manager, CTileMeshFace* face,
	const TileMeshFaceQuad_t& quad);

TilePropertyQuery_t* AddBuiltinPropertyQuery(const MeshPropertyDesc_t& row, CUtlVector<TilePropertyQuery_t>* list);
// The built-in entries whose tile-set property exists, into the lists being built (either may be null).
void AddBuiltinPropertyQueries(CMapTileSet* tileSet, CTileMeshFaceManager* manager, CTileMeshFace* face,
	const TileMeshFaceQuad_t& quad, CUtlVector<TilePropertyQuery_t>* matching,
	CUtlVector<TilePropertyQuery_t>* configuration);
void BuildFaceConfiguration(CTileMeshFaceManager* manager, CTileMeshFace* face, CMapTileSet* tileSet,
	TileFaceConfiguration_t* out);
