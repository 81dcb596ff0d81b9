// A bounding-volume hierarchy over the own-space bounds of a mesh's faces (corner positions and displaced patch
// samples), so that a culling gather tests only the faces near its box instead of every face of a large floor.
#pragma once

#include <meshutils/polygonmesh.h>
#include <plinth0/utlvector.h>

#include <memory>
#include <mutex>
#include <vector>

struct matrix3x4_t;
class CDravikPolyMesh;
class CPolygonMeshFaceTriangles;

// What a built index was made from: the topology version, the material and settings counters, and per component
// kind the element count, table revision and change counters. Any edit through the mesh's streams moves one of them.
struct MeshFaceBoundsStamp_t
{
	uint64 m_nValues[3 + 4 * 6] = {};

	static MeshFaceBoundsStamp_t Of(const CPolygonMesh& mesh);
	bool operator==(const MeshFaceBoundsStamp_t& other) const;
};

// What a face's stored bounds tell of FindFacesInBox's test against one box.
enum EFaceBoxVerdict : uint8
{
	FACEBOX_APART,
	FACEBOX_TOUCHED,
	FACEBOX_UNDECIDED, // only the walk over the face's points can tell
};

// A query box with its transform, prepared once to judge many faces. Only a transform that scales and moves each
// axis on its own, every entry finite, carries stored bounds exactly onto the bounds of the carried points.
struct FaceBoxJudge_t
{
	FaceBoxJudge_t(const Vector& mins, const Vector& maxs, const matrix3x4_t& transform);

	Vector m_vMins, m_vMaxs;
	const matrix3x4_t& m_Transform;
	bool m_bAxisAligned;
	float m_flScale[3], m_flOffset[3]; // the axis-aligned transform's diagonal and translation
};

class CMeshFaceBoundsIndex
{
public:
	void Build(const CDravikPolyMesh& mesh);

	struct JudgedRecord_t
	{
		int32 m_nRecord;
		EFaceBoxVerdict m_nVerdict; // FACEBOX_TOUCHED or FACEBOX_UNDECIDED
	};
	// The face records whose bounds, carried by the transform, may meet the judge's box (bounds included, with a
	// margin for rounding), less those the bounds show apart, each with FindFacesInBox's verdict as far as the bounds
	// tell it, in ascending record order. Never leaves out a face that FindFacesInBox would keep. The bounds decide
	// only under an axis-aligned transform, when finite, and when they do not meet the box on its boundary alone.
	void FindRecords(const FaceBoxJudge_t& judge, CUtlVector<JudgedRecord_t>& outRecords) const;

	int GetIndexedFaceCount() const { return m_Leaves.Count(); }
	const MeshFaceBoundsStamp_t& GetStamp() const { return m_Stamp; }

private:
	struct Node_t
	{
		float m_flMins[3];
		float m_flMaxs[3];
		int32 m_nFirst; // leaf: first entry of m_Leaves; inner node: its second child (the first follows it)
		int32 m_nCount; // leaf: its entry count; 0 for an inner node
	};

	// A face in leaf order: the own-space bounds of every point of it, and its record.
	struct LeafEntry_t
	{
		float m_flMins[3];
		float m_flMaxs[3];
		int32 m_nRecord;
	};

	MeshFaceBoundsStamp_t m_Stamp;
	CUtlVector<Node_t> m_Nodes;
	CUtlVector<LeafEntry_t> m_Leaves;
};

// The records of the draw build faces of one material mask, as CollectBuildFaces picks them: one byte per record.
struct MeshBuildFaceSet_t
{
	CUtlVector<uint8> m_Key; // the mask and each material's flags
	CUtlVector<uint8> m_Members;
};

// Culling gathers a mesh state serves before its faces' triangles are kept for the next ones: a single gather
// after an edit costs no whole-mesh triangulation, a pass over many overlays repays it.
constexpr int MESH_GATHERS_BEFORE_TRIANGLE_STORE = 8;

// What a culling gather reads of the holder, taken under one lock so that all of it belongs to one mesh state.
struct MeshGatherData_t
{
	std::shared_ptr<const CMeshFaceBoundsIndex> m_pIndex;
	std::shared_ptr<const MeshBuildFaceSet_t> m_pBuildFaceSet;
	// Null until the state has served MESH_GATHERS_BEFORE_TRIANGLE_STORE gathers, and for a mesh the store cannot take.
	std::shared_ptr<const CPolygonMeshFaceTriangles> m_pTriangles;
};

// The per-mesh holder: the index, the build-face sets and the triangle store, shared by gathers on several threads.
// Readers take a reference under the lock and query without it, so dropping or rebuilding never pulls data from
// under them.
class CMeshFaceBoundsCache
{
public:
	void Invalidate();
	std::shared_ptr<const CMeshFaceBoundsIndex> GetIndex(const CDravikPolyMesh& mesh);
	MeshGatherData_t GetGatherData(const CDravikPolyMesh& mesh, const uint8* pMaterialMask);
	// How many times an index was built (for tests that watch rebuilds).
	int GetBuildCount() const { return m_nBuildCount; }

private:
	std::shared_ptr<const CMeshFaceBoundsIndex> GetIndexLocked(const CDravikPolyMesh& mesh);
	std::shared_ptr<const MeshBuildFaceSet_t> GetBuildFaceSetLocked(const CDravikPolyMesh& mesh, const uint8* pMaterialMask);
	// The build-face sets and the triangle store, with the gather count, which belong to one index.
	void DropIndexProductsLocked();

	std::mutex m_Mutex;
	std::shared_ptr<const CMeshFaceBoundsIndex> m_pIndex;
	std::vector<std::shared_ptr<const MeshBuildFaceSet_t>> m_BuildFaceSets;
	std::shared_ptr<const CPolygonMeshFaceTriangles> m_pTriangles;
	int m_nGathersOfIndex = 0; // gathers served by the current index
	bool m_bTrianglesTried = false;
	int m_nBuildCount = 0;
};

// The draw build faces of the mask (CollectBuildFaces, mode BUILDFACES_DRAW) that the box touches under the
// transform (FindFacesInBox), in face-record order. The index drops the faces whose bounds cannot meet the box and
// decides most of the others from their bounds; the rest are tested point by point.
void CollectBuildFacesInBox(const CDravikPolyMesh& mesh, const uint8* pMaterialMask, const Vector& mins,
	const Vector& maxs, const matrix3x4_t& transform, CUtlVector<FaceHandle_t>& outFaces);

// CollectBuildFacesInBox for a culling gather: with pOutPositions given and the mesh's triangle store ready, the
// faces' triangles instead, as TriangulateFacesWithAttributes makes them (positions, and normals when asked), and
// their count; else the faces, and -1.
int GatherBuildFacesInBox(const CDravikPolyMesh& mesh, const uint8* pMaterialMask, const Vector& mins,
	const Vector& maxs, const matrix3x4_t& transform, CUtlVector<FaceHandle_t>& outFaces,
	CUtlVector<Vector>* pOutPositions, CUtlVector<Vector>* pOutNormals);
