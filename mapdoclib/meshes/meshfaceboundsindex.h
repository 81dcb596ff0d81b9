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
};

class CMeshFaceBoundsIndex
{
public:
	void Build(const CDravikPolyMesh& mesh);

	// Face records whose bounds, carried by the transform, may meet the box {mins, maxs} (bounds included, with a
	// margin for rounding), in ascending record order. Never misses a face that FindFacesInBox would keep.
	void FindCandidateRecords(const Vector& mins, const Vector& maxs, const matrix3x4_t& transform,
		CUtlVector<int>& outRecords) const;

	// FindFacesInBox's verdict on the face of a record, from the record's bounds alone where they suffice: always
	// undecided under a transform that is not axis-aligned, for bounds that are not finite, and for a face whose
	// bounds meet the box only on its boundary.
	EFaceBoxVerdict JudgeRecord(int nRecord, const FaceBoxJudge_t& judge) const;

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

	// Own-space bounds of every point of a face, by face record (NaN where the record has no face or no point).
	struct RecordBounds_t
	{
		float m_flMins[3];
		float m_flMaxs[3];
	};

	MeshFaceBoundsStamp_t m_Stamp;
	CUtlVector<Node_t> m_Nodes;
	CUtlVector<int32> m_Records;
	CUtlVector<RecordBounds_t> m_RecordBounds;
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
	// The set of the mask, and when asked the index it belongs to, taken under one lock.
	std::shared_ptr<const MeshBuildFaceSet_t> GetBuildFaceSet(const CDravikPolyMesh& mesh, const uint8* pMaterialMask,
		std::shared_ptr<const CMeshFaceBoundsIndex>* pOutIndex = nullptr);
	// How many times an index was built (for tests that watch rebuilds).
	int GetBuildCount() const { return m_nBuildCount; }

private:
	std::shared_ptr<const CMeshFaceBoundsIndex> GetIndexLocked(const CDravikPolyMesh& mesh);

	std::mutex m_Mutex;
	std::shared_ptr<const CMeshFaceBoundsIndex> m_pIndex;
	std::vector<std::shared_ptr<const MeshBuildFaceSet_t>> m_BuildFaceSets;
	int m_nBuildCount = 0;
};

// The draw build faces of the mask (CollectBuildFaces, mode BUILDFACES_DRAW) that the box touches under the
// transform (FindFacesInBox), in face-record order. The index drops the faces whose bounds cannot meet the box and
// decides most of the others from their bounds; the rest are tested point by point.
void CollectBuildFacesInBox(const CDravikPolyMesh& mesh, const uint8* pMaterialMask, const Vector& mins,
	const Vector& maxs, const matrix3x4_t& transform, CUtlVector<FaceHandle_t>& outFaces);
