// The ray-tracing environment of an editable polygon mesh: the triangles of its faces, rebuilt only when the mesh
// changed, and the ray query with which picking and hit tests find its faces.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CPolygonMesh;
class CHalfEdgeMesh;
class CLatticeDeformer;
class RayTracingEnvironment;
struct matrix3x4_t;

// One ray of a trace request: it begins at start + start offset and covers delta (fourth lanes ignored).
struct TraceRay_t
{
	Vector4D m_vStart;
	Vector4D m_vDelta;
	Vector4D m_vStartOffset;
};

// One accepted hit of a ray.
struct PolyMeshTraceHit_t
{
	float m_flFraction = 0.0f; // hit distance / |delta|
	Vector m_vPosition;        // ray begin + fraction * delta
	Vector m_vNormal;          // of the hit triangle
	int32 m_nFace = -1;        // face handle word (22-bit index, 10-bit serial)
	const CHalfEdgeMesh* m_pTopology = nullptr;
};

// Option bits of CPolyMeshRayTraceData::TraceRays.
enum PolyMeshTraceOptions_t : uint32
{
	POLYMESH_TRACE_SKIP_0x100 = 1,      // skip triangles flagged 0x100
	POLYMESH_TRACE_SKIP_0x200 = 2,      // skip triangles flagged 0x200
	POLYMESH_TRACE_ALL_FACES = 4,       // accept hits on faces of hidden materials too
	POLYMESH_TRACE_ALL_HITS = 8,        // every accepted hit, not only the nearest
};

// Triangle flag added for faces whose flags word has bit 2.
constexpr uint16 POLYMESH_TRIANGLE_FACE_FLAG_4 = 0x20;
// Environment options at creation: large leaves, no colours; texture coordinates stored while the mesh has them.
constexpr int32 POLYMESH_RAYTRACE_DEFAULT_OPTIONS = 0x30000;

class CPolyMeshRayTraceData
{
public:
	CPolyMeshRayTraceData() = default;
	~CPolyMeshRayTraceData();
	CPolyMeshRayTraceData(const CPolyMeshRayTraceData&) = delete;
	CPolyMeshRayTraceData& operator=(const CPolyMeshRayTraceData&) = delete;

	// Creates the environment on first use. With a mesh, rebuilds when the mesh, its change stamp or force say
	// so; without one, empties the environment. The per-material arrays (indexed by material index; past their
	// end 0) give each triangle its user value and trace flags. True when a build ran.
	bool Update(const CPolygonMesh* pMesh, const CLatticeDeformer* pDeformer, const matrix3x4_t& transform,
		const CUtlVector<uint64>& materialValues, const CUtlVector<uint16>& materialTraceFlags, bool bForce);
	void Build(const CPolygonMesh& mesh, const CLatticeDeformer* pDeformer, const matrix3x4_t& transform,
		const CUtlVector<uint64>& materialValues, const CUtlVector<uint16>& materialTraceFlags);
	// Creates the environment when needed and records the owner in it.
	void SetOwner(void* pOwner);
	// Forgets the last build, so the next Update rebuilds even for an unchanged mesh.
	void Invalidate();

	// Traces every ray and appends its accepted hits to pHitLists[ray] (see PolyMeshTraceOptions_t; cull mode as
	// the environment's: 0 both sides, 1 front facing, 2 back facing).
	void TraceRays(const TraceRay_t* pRays, int nRayCount, int nCullMode, uint32 nOptions,
		CUtlVector<PolyMeshTraceHit_t>* pHitLists) const;

	RayTracingEnvironment* GetEnvironment() const { return m_pEnvironment; }
	const CPolygonMesh* GetMesh() const { return m_pMesh; }
	int64 GetChangeStamp() const { return m_nChangeStamp; }
	int32 GetOptions() const { return m_nOptions; }
	// How many builds ran (a plain counter for callers that watch rebuilds).
	int GetBuildCount() const { return m_nBuildCount; }
	// How many of those builds found the triangles of the one before, unchanged, and kept its tree.
	int GetTreesKeptCount() const { return m_nTreesKept; }

	// The stamp Update compares: the sum of the topology and every data-stream change counter of the mesh.
	static int64 ComputeChangeStamp(const CPolygonMesh& mesh);

private:
	void EnsureEnvironment();

	const CPolygonMesh* m_pMesh = nullptr;
	RayTracingEnvironment* m_pEnvironment = nullptr;
	int64 m_nChangeStamp = 0;
	int32 m_nOptions = 0;
	int m_nBuildCount = 0;
	int m_nTreesKept = 0;
	// The environment's tree was made by the last build of every triangle it was given, under these options.
	bool m_bTreeReusable = false;
	bool m_bTreeNoSubdivision = false;
	uint32 m_nTreeFlags = 0;
};
