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

// What a built index was made from: the topology version, the material and settings counters, and per component
// kind the element count, table revision and change counters. Any edit through the mesh's streams moves one of them.
struct MeshFaceBoundsStamp_t
{
	uint64 m_nValues[3 + 4 * 6] = {};

	static MeshFaceBoundsStamp_t Of(const CPolygonMesh& mesh);
	bool operator==(const MeshFaceBoundsStamp_t& other) const;
};

class CMeshFaceBoundsIndex
{
public:
	void Build(const CDravikPolyMesh& mesh);

	// Face records whose bounds, carried by the transform, may meet the box {mins, maxs} (bounds included, with a
	// margin for rounding), in ascending record order. Never misses a face that FindFacesInBox would keep.
	void FindCandidateRecords(const Vector& mins, const Vector& maxs, const matrix3x4_t& transform,
		CUtlVector<int>& outRecords) const;

	int GetIndexedFaceCount() const { return m_Records.Count(); }
	const MeshFaceBoundsStamp_t& GetStamp() const { return m_Stamp; }

private:
	struct Node_t
	{
		float m_flMins[3];
		float m_flMaxs[3];
		int32 m_nFirst; // leaf: first entry of m_Records; inner node: index of the first of its two children
		int32 m_nCount; // leaf: its record count; 0 for an inner node
	};

	MeshFaceBoundsStamp_t m_Stamp;
	CUtlVector<Node_t> m_Nodes;
	CUtlVector<int32> m_Records;
};

// The records of the draw build faces of one material mask, as CollectBuildFaces picks them: one byte per record.
struct MeshBuildFaceSet_t
{
	CUtlVector<uint8> m_Key; // the mask and each material's flags
	CUtlVector<uint8> m_Members;
};

// The per-mesh holder: the index and the build-face sets, shared by gathers on several threads. Readers take a
// reference under the lock and query without it, so dropping or rebuilding never pulls data from under them.
class CMeshFaceBoundsCache
{
public:
	void Invalidate();
	std::shared_ptr<const CMeshFaceBoundsIndex> GetIndex(const CDravikPolyMesh& mesh);
	std::shared_ptr<const MeshBuildFaceSet_t> GetBuildFaceSet(const CDravikPolyMesh& mesh, const uint8* pMaterialMask);
	// How many times an index was built (for tests that watch rebuilds).
	int GetBuildCount() const { return m_nBuildCount; }

private:
	std::shared_ptr<const CMeshFaceBoundsIndex> GetIndexLocked(const CDravikPolyMesh& mesh);

	std::mutex m_Mutex;
	std::shared_ptr<const CMeshFaceBoundsIndex> m_pIndex;
	std::vector<std::shared_ptr<const MeshBuildFaceSet_t>> m_BuildFaceSets;
	int m_nBuildCount = 0;
};

// The draw build faces of the mask (CollectBuildFaces, mode BUILDFACES_DRAW) in face-record order, less those whose
// bounds cannot meet the box under the transform: what FindFacesInBox then narrows to the touched faces.
void CollectBuildFacesNearBox(const CDravikPolyMesh& mesh, const uint8* pMaterialMask, const Vector& mins,
	const Vector& maxs, const matrix3x4_t& transform, CUtlVector<FaceHandle_t>& outFaces);
