// The ray-casting world of the tools: triangles in a kd-tree, instances of other environments in a bounding-volume
// hierarchy, traced four rays at a time.
#pragma once

#include <mathlib/fltx4.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/threadmutex.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlblockvector.h>
#include <plinth0/utlvector.h>

class IThreadPool;
class CUtlMultiJobProcessor;
class RayTracingEnvironment;
struct RayTracingInstance_t;
struct ResourceHandleRecord_t;

// Option bits of RayTracingEnvironment::m_nFlags; the other bits are the caller's classes of environment.
enum : uint32
{
	RTE_FLAG_LARGE_LEAVES = 0x10000,
	RTE_FLAG_NO_COLORS = 0x20000,
	RTE_FLAG_NO_USER_DATA = 0x40000,
	RTE_FLAG_STORE_TEXCOORDS = 0x80000,
	RTE_FLAG_STORE_VERTEX_POSITIONS = 0x100000,
};

// Triangle flag bits that the queries read.
enum : uint16
{
	RTE_TRIANGLE_ASK_FILTER = 0x1,
	RTE_TRIANGLE_TWO_SIDED = 0x2,
};

enum RayTraceCullMode
{
	RAYTRACE_CULL_NONE = 0,
	RAYTRACE_CULL_FRONT_FACING = 1, // keeps hits with dot(direction, normal) > 0
	RAYTRACE_CULL_BACK_FACING = 2,  // keeps hits with dot(direction, normal) < 0
};

enum RayTraceCompare
{
	RAYTRACE_COMPARE_NONE = 0,
	RAYTRACE_EXCLUDE_IF_EQUAL = 1,
	RAYTRACE_EXCLUDE_IF_NOT_EQUAL = 2,
	RAYTRACE_EXCLUDE_IF_LESS = 3,
	RAYTRACE_EXCLUDE_IF_LESS_EQUAL = 4,
	RAYTRACE_EXCLUDE_IF_GREATER = 5,
	RAYTRACE_EXCLUDE_IF_GREATER_EQUAL = 6,
};

// The four-lane arithmetic behind every query: SSE2 registers, or a plain scalar form of the same operations in the
// same order. Both give bit-identical hits; the scalar form exists to check the SIMD one.
enum RayTraceLanes_t
{
	RAYTRACE_LANES_SSE2 = 0,
	RAYTRACE_LANES_SCALAR = 1,
};
void SetRayTraceLanes(RayTraceLanes_t lanes);
RayTraceLanes_t GetRayTraceLanes();

// |d|, also for a segment longer than the square root of the float range, whose squared length alone would be
// infinite and leave it without a direction; infinite or not a number only when a component is.
float RayTraceSegmentLength(const Vector& d);

inline constexpr float RAYTRACE_NO_HIT_DISTANCE = 1e23f;
inline constexpr int64 RAYTRACE_DEFAULT_TAG = static_cast<int64>(0x8000000000000000ull);

// Between AddTriangle and the build.
struct TriangleGeometry_t
{
	int32 m_nTriangleID;
	Vector m_Vertex[3];
	uint16 m_nFlags;
	uint16 m_nUnused;
};

// One triangle of a batch for AddTriangles: what AddTriangle and SetTriangleTextureCoordinates would be given.
struct RayTraceTriangleInput_t
{
	int32 m_nId;
	uint16 m_nFlags;
	uint64 m_nUserData;
	Vector m_vVertex[3];
	Vector2D m_TexCoords[3];
};

// After the build: the plane n . p = d and two edge functions in the plane projected along the dominant axis.
// E1 = A1 p[c0] + B1 p[c1] + C1 is the weight of vertex 2, E2 that of vertex 0.
struct TriangleIntersectData_t
{
	Vector m_vNormal;
	float m_flD;
	int32 m_nTriangleID;
	float m_ProjectedEdgeEquations[6]; // A1, B1, C1, A2, B2, C2
	uint8 m_nCoordSelect0;
	uint8 m_nCoordSelect1;
	uint16 m_nFlags;
};

struct CacheOptimizedTriangle_t
{
	union Data
	{
		Data() : m_Geometry() {}
		TriangleGeometry_t m_Geometry;
		TriangleIntersectData_t m_Intersect;
	} m_Data;

	// Rewrites the geometry form into the intersection form in place.
	void ComputeIntersectionData();
};
static_assert(sizeof(CacheOptimizedTriangle_t) == 48, "a triangle record is twelve words");

struct StoredTriangleVertexPositions_t
{
	Vector m_Positions[3];
};

// Min x, max x, min y, max y, min z, max z; lives only during a build.
struct TriangleBounds_t
{
	float m_Bounds[6];
};

struct RayTraceKDNode_t
{
	uint32 m_nChildOrFirst; // low two bits: 0-2 split axis, 3 leaf; upper bits: first child or first list position
	union
	{
		float m_flSplit;
		int32 m_nTriangleCount;
	};

	int NodeType() const { return static_cast<int>(m_nChildOrFirst & 3); }
	bool IsLeaf() const { return NodeType() == 3; }
	int Index() const { return static_cast<int>(m_nChildOrFirst >> 2); }
};
static_assert(sizeof(RayTraceKDNode_t) == 8, "a kd node is two words");

// A node's triangle bounds gathered per axis for the split search; build only.
struct NodeBounds_t
{
	float* m_pStorage = nullptr;
	const float* m_pLo[3] = {};
	const float* m_pHi[3] = {};
	float m_flSmallestMin[3] = {};
};

struct SplitCandidate_t
{
	float m_flCost;
	float m_flSplit;
	int32 m_nLowOnly;
	int32 m_nHighOnly;
	int32 m_nBoth;
	int32 m_nAxis;
};

// The planes a node's split search has costed on one axis, by their bits. A plane's counts and cost depend on the
// node, the axis and the plane alone, and the first of equal costs is kept, so a plane met again is skipped without
// changing the choice. Grids, boxes and height steps repeat coordinates, so most planes of such meshes repeat.
struct SplitPlaneSet_t
{
	// A midpoint and at most ten planes from each of the three corners: 31 per axis, a table of 64 stays sparse.
	static constexpr int kSlots = 64;
	uint32 m_nBits[kSlots];
	bool m_bUsed[kSlots];
	void Clear();
	// True when the plane was not in the set (it is now).
	bool Insert(float split);
};

// Four triangles of one kd leaf side by side, so that one ray tests four triangles of a leaf in one pass and reads them
// from one place: a leaf of n triangles has (n + 3) / 4 groups, in the order of its index list. Filled by every build.
// In the order a test reads them: the normals first, the indices only for a hit.
struct alignas(16) RayTraceTriangleGroup4_t
{
	fltx4 m_vNormal[3];
	fltx4 m_vCorner[3][3]; // [corner][axis]: the corners as added
	int32 m_nIndex[4];     // storage index; -1 where the position holds no triangle of this build
	uint16 m_nFlags[4];
};

// The box around the four triangles of a group (x, y, z; the fourth lanes -inf and +inf), widened by far more than the
// rounding of a triangle test, so that a ray that misses it cannot hit one of them.
struct alignas(16) RayTraceTriangleGroupBox_t
{
	fltx4 m_vMins;
	fltx4 m_vMaxs;
};

struct alignas(16) RayPacket4
{
	fltx4 m_vOrigin[3];
	fltx4 m_vDirection[3]; // unit length; distances are the ray parameter
};

struct alignas(16) RayTraceResult4
{
	fltx4 m_vNormalX;
	fltx4 m_vNormalY;
	fltx4 m_vNormalZ;
	alignas(16) int32 m_nHitIndex[4]; // -1: no hit
	fltx4 m_vHitDistance;             // 1e23 without a hit
	fltx4 m_vWeight0;
	fltx4 m_vWeight1;
	const RayTracingEnvironment* m_pEnvironment[4];
	const RayTracingInstance_t* m_pInstance[4];
	uint64 m_nUserValue[4];

	void SetNoHit(int lane);
	void SetAllNoHit();
	// Copies every field of one lane.
	void CopyLane(int lane, const RayTraceResult4& from, int fromLane);
};

struct RayTraceEnvironmentQuery
{
	uint32 m_nExcludeMask = 0;
	int32 m_nCompare = RAYTRACE_COMPARE_NONE;
	int64 m_nValue = 0;

	bool ExcludesEnvironment(const RayTracingEnvironment* env) const;
};

class IRayTraceTriangleFilter
{
public:
	// True rejects the triangle for all lanes; the filter may clear lanes of laneMask instead.
	virtual bool RejectTriangle(const CacheOptimizedTriangle_t& triangle, const RayPacket4& rays, fltx4& laneMask,
								const fltx4& w0, const fltx4& w1, const fltx4& w2, int32 triangleIndex) = 0;

protected:
	~IRayTraceTriangleFilter() = default;
};

// Maps triangle user values of an instance to others: the first key equal to the value gives its value.
struct RayTraceUserValueRemap
{
	CUtlVector<uint64> m_Keys;
	CUtlVector<uint64> m_Values;

	int Count() const { return m_Keys.Count(); }
	uint64 Apply(uint64 value) const;
};

// The materials an instance shows replaced: entry i of the first list is drawn with entry i of the second. Entries
// are the resource system's handle records, borrowed from whoever filled the lists.
struct RayTraceMaterialReplacements_t
{
	CUtlVector<const ResourceHandleRecord_t*> m_Materials;
	CUtlVector<const ResourceHandleRecord_t*> m_Replacements;

	void RemoveAll()
	{
		m_Materials.RemoveAll();
		m_Replacements.RemoveAll();
	}
};

// Adds the pair (material, replacement); nothing when the replacement is null or the material itself.
void AddMaterialReplacement(RayTraceMaterialReplacements_t& lists, const ResourceHandleRecord_t* material,
							const ResourceHandleRecord_t* replacement);

struct RayTracingInstance_t
{
	RayTracingEnvironment* m_pInstancedEnvironment = nullptr; // not owned
	matrix3x4_t m_Transform{};                                // instance space to holder space
	matrix3x4_t m_InverseTransform{};
	Vector m_vWorldMins;
	Vector m_vWorldMaxs;
	uint64 m_nUserData = 0;
	RayTraceUserValueRemap m_UserValueRemap;
	Vector m_vColor{1.0f, 1.0f, 1.0f}; // linear tint of the instanced geometry
	RayTraceMaterialReplacements_t m_MaterialReplacements;

	// Kept by the environments so that removing an instance never searches a list: the environment that holds it,
	// its place in the holder's instance list and its place in the instanced environment's list of its instances.
	RayTracingEnvironment* m_pHolder = nullptr;
	int32 m_nHolderIndex = -1;
	int32 m_nInstancedIndex = -1;
};

struct RayTracingInstanceNode_t
{
	Vector m_vMins;
	float m_flPad0 = 0.0f;
	Vector m_vMaxs;
	float m_flPad1 = 0.0f;
	int32 m_nLeftOrFirst = 0; // inner: left child; leaf: first instance
	int32 m_nRightOrEnd = 0;  // inner: right child; leaf: end instance (exclusive)
	bool m_bInner = false;
};

struct RayTraceHit
{
	Vector m_vNormal;
	int32 m_nHitIndex = -1;
	float m_flHitDistance = 0.0f;
	const RayTracingEnvironment* m_pEnvironment = nullptr;
	const RayTracingInstance_t* m_pInstance = nullptr;
	uint64 m_nUserValue = 0;
	float m_flWeight0 = 0.0f;
	float m_flWeight1 = 0.0f;
};

// Every hit of a four-ray packet: one layer per hit triangle, then one distance-sorted list per ray.
class RayTraceHitCollector
{
public:
	RayTraceHitCollector() = default;
	RayTraceHitCollector(const RayTraceHitCollector&) = delete;
	RayTraceHitCollector& operator=(const RayTraceHitCollector&) = delete;
	~RayTraceHitCollector();

	int AddLayer();
	int AppendLayer(const RayTraceResult4& layer);
	// Moves lane `lane` of other's layers into this collector's layers.
	void MergeLane(const RayTraceHitCollector& other, int lane);
	// Appends each lane's hits to its list and sorts the list by distance.
	void BuildLaneHitLists();
	void ClearLayers();
	void ClearLaneHitList(int lane);
	// Counts to zero, storage kept.
	void ResetCounts();
	void TransformLayersToWorld(const RayPacket4& worldRays, const RayPacket4& localRays,
								const matrix3x4_t& localToWorld, const matrix3x4_t& normalMatrix);

	CUtlVectorFixedGrowable<RayTraceResult4, 32> m_Layers;
	CUtlVectorFixedGrowable<RayTraceHit, 8> m_LaneHits[4];
};

// Segments sorted into eight direction octants and traced four at a time.
struct RayTraceSegmentBatch
{
	RayTraceHit* m_pOutput[8][4] = {};
	int32 m_nCount[8] = {};
	RayPacket4 m_Packets[8];
	int32 m_nCullMode = RAYTRACE_CULL_NONE;
};

// The same with an environment exclusion applied to every trace.
struct RayTraceQuerySegmentBatch : RayTraceSegmentBatch
{
	RayTraceEnvironmentQuery m_Query;
};

class RayTracingEnvironment
{
public:
	RayTracingEnvironment();
	// Removes this environment's instances from every environment that holds them and gives back the user counts
	// of the environments this one instances, so no holder keeps a pointer to a destroyed environment.
	~RayTracingEnvironment();
	RayTracingEnvironment(const RayTracingEnvironment&) = delete;
	RayTracingEnvironment& operator=(const RayTracingEnvironment&) = delete;

	// Triangle store
	void Reset();
	void Clear();
	void ReserveTriangleData(int n);
	int AddTriangle(int32 id, const Vector& v0, const Vector& v1, const Vector& v2, const Vector& color,
					uint16 flags = 0, uint64 userData = 0);
	int AddQuad(int32 id, const Vector& v0, const Vector& v1, const Vector& v2, const Vector& v3, const Vector& color);
	void SetTriangleTextureCoordinates(int triangle, const Vector2D& t0, const Vector2D& t1, const Vector2D& t2);
	// The same store as AddTriangle then SetTriangleTextureCoordinates for each triangle in turn, grown once per list.
	void AddTriangles(const RayTraceTriangleInput_t* triangles, int count, const Vector& color);
	void SetupAccelerationStructure();

	// The pool that runs the build's jobs; null (the default) is the process-wide pool.
	void SetBuildThreadPool(IThreadPool* pool) { m_pBuildPool = pool; }

	// Instances. An instance of this environment itself, or of one that holds it directly or through others, is
	// refused: the result is null and nothing changes.
	RayTracingInstance_t* AddInstance(RayTracingEnvironment* environment, const matrix3x4_t& transform,
									  uint64 userData = 0);
	void SetInstanceTransform(RayTracingInstance_t* instance, const matrix3x4_t& transform);
	void RemoveInstance(RayTracingInstance_t* instance);
	void RemoveAllInstances();
	bool UpdateAccelerationStructures();
	void InvalidateAccelerationStructure();
	void AddUser(RayTracingEnvironment* user);

	// Closest hit, no filter / exclusion mask / environment query. Every query follows instances down to 32 levels
	// beneath the traced environment; deeper ones are passed over.
	void TraceRayPacket(const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax, RayTraceResult4& result,
						IRayTraceTriangleFilter* filter = nullptr, int cullMode = RAYTRACE_CULL_NONE,
						const RayTracingInstance_t* instance = nullptr,
						const RayTraceUserValueRemap* remap = nullptr) const;
	void TraceRayPacket(const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax, RayTraceResult4& result,
						uint32 excludeMask, IRayTraceTriangleFilter* filter = nullptr,
						int cullMode = RAYTRACE_CULL_NONE, const RayTracingInstance_t* instance = nullptr,
						const RayTraceUserValueRemap* remap = nullptr) const;
	void TraceRayPacket(const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax, RayTraceResult4& result,
						const RayTraceEnvironmentQuery& query, IRayTraceTriangleFilter* filter = nullptr,
						int cullMode = RAYTRACE_CULL_NONE, const RayTracingInstance_t* instance = nullptr,
						const RayTraceUserValueRemap* remap = nullptr) const;

	// The kd-tree kernel of one direction octant (all four lanes share it); no instance pass. tmin and tmax are
	// working copies.
	void TraceOctantPacket(const RayPacket4& rays, fltx4 tmin, fltx4 tmax, int octant, RayTraceResult4& result,
						   int cullMode, const RayTraceEnvironmentQuery* query = nullptr,
						   IRayTraceTriangleFilter* filter = nullptr, const RayTracingInstance_t* instance = nullptr,
						   const RayTraceUserValueRemap* remap = nullptr) const;
	void TraceInstancePacket(const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax, RayTraceResult4& result,
							 int cullMode, const RayTraceEnvironmentQuery* query = nullptr,
							 IRayTraceTriangleFilter* filter = nullptr,
							 const RayTraceUserValueRemap* remap = nullptr) const;

	// Every hit, no filter / exclusion mask.
	void TraceRayPacketAllHits(const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax,
							   RayTraceHitCollector& collector, IRayTraceTriangleFilter* filter = nullptr,
							   int cullMode = RAYTRACE_CULL_NONE, const RayTracingInstance_t* instance = nullptr,
							   const RayTraceUserValueRemap* remap = nullptr) const;
	void TraceRayPacketAllHits(const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax,
							   RayTraceHitCollector& collector, uint32 excludeMask,
							   IRayTraceTriangleFilter* filter = nullptr, int cullMode = RAYTRACE_CULL_NONE,
							   const RayTracingInstance_t* instance = nullptr,
							   const RayTraceUserValueRemap* remap = nullptr) const;

	// Segment batches: the fourth segment of an octant traces it at once; Flush traces the rest.
	void AddSegment(RayTraceSegmentBatch& batch, const Vector& start, const Vector& end, RayTraceHit* output) const;
	void AddSegment(RayTraceQuerySegmentBatch& batch, const Vector& start, const Vector& end,
					RayTraceHit* output) const;
	void FlushOctant(RayTraceSegmentBatch& batch, int octant) const;
	void FlushOctant(RayTraceQuerySegmentBatch& batch, int octant) const;
	void Flush(RayTraceSegmentBatch& batch) const;
	void Flush(RayTraceQuerySegmentBatch& batch) const;

	// Read access
	int GetTriangleCount() const { return m_Triangles.Count(); }
	const CacheOptimizedTriangle_t& GetTriangle(int i) const { return m_Triangles[i]; }
	const Vector& GetMins() const { return m_vMins; }
	const Vector& GetMaxs() const { return m_vMaxs; }
	Vector GetTriangleColor(int i) const { return m_TriangleColors[i]; }
	uint64 GetTriangleUserData(int i) const { return m_TriangleUserData[i]; }
	bool IsAccelerationStructureValid() const { return m_bAccelerationStructureValid; }
	int GetInstanceCount() const { return m_Instances.Count(); }
	RayTracingInstance_t* GetInstance(int i) const { return m_Instances[i]; }
	// How many instances of this environment `user` holds; 0 when it is not a user.
	int GetUserRefCount(const RayTracingEnvironment* user) const;

	uint32 m_nFlags = 0;
	Vector m_vMins;
	Vector m_vMaxs;
	void* m_pOwner = nullptr;
	int64 m_nTag = RAYTRACE_DEFAULT_TAG;
	CUtlVector<RayTraceKDNode_t> m_KDTree;
	CUtlBlockVector<CacheOptimizedTriangle_t> m_Triangles;
	CUtlVector<int32> m_TriangleIndexList;
	CUtlVector<Vector> m_TriangleColors;
	CUtlVector<uint64> m_TriangleUserData;
	CUtlBlockVector<Vector2D> m_TriangleTexCoords;
	CUtlBlockVector<StoredTriangleVertexPositions_t> m_StoredVertexPositions;
	// The corners exactly as added, by storage index, kept by every build: the triangle test decides a ray on them
	// (not on the plane and edge form), so triangles that share an edge or a corner see a ray on it alike and no ray
	// slips between them.
	CUtlVector<StoredTriangleVertexPositions_t> m_TriangleCorners;
	CUtlVector<RayTraceTriangleGroup4_t> m_TriangleGroups;
	CUtlVector<RayTraceTriangleGroupBox_t> m_TriangleGroupBoxes;
	// The kd-tree again, node for node, with each leaf naming its first triangle group instead of its first list
	// position: the one-ray kernel walks this copy.
	CUtlVector<RayTraceKDNode_t> m_GroupTree;
	bool m_bAccelerationStructureValid = true;
	CUtlVector<RayTracingInstanceNode_t> m_InstanceNodes;
	CUtlVector<RayTracingInstance_t*> m_Instances;
	// The records of m_Instances, so that RemoveInstance tells its own instances from any other pointer without a
	// search and without reading the record: a caller may still hold a record the instanced environment's
	// destruction freed. The value is unused.
	CUtlHashMap<const RayTracingInstance_t*, uint8> m_InstanceSet;
	// Every instance of this environment, whichever environment holds it.
	CUtlVector<RayTracingInstance_t*> m_InstancesOfThis;
	CUtlVector<RayTracingEnvironment*> m_Users;
	CUtlVector<int32> m_UserRefCounts;
	// The place of each user in m_Users: a mesh shared by many holders (one model placed many times) finds its holder
	// without a search, so adding or removing an instance costs the same whatever the number of other holders.
	CUtlHashMap<const RayTracingEnvironment*, int32> m_UserSlots{4};
	CThreadMutex m_Mutex;
	bool m_bNoSubdivision = false;

private:
	// budget: the most triangle references the subtree may hold (a leaf of count always fits).
	void RefineNode(int node, int32* triangles, int count, const TriangleBounds_t* bounds, Vector mins, Vector maxs,
					int depth, int64 budget, CUtlMultiJobProcessor* jobs);
	// The tree of a root of more triangles than a leaf takes: on the calling thread when small, else by jobs.
	void BuildTree(int count, const TriangleBounds_t* bounds, int64 budget);
	// RefineNode for a build on the calling thread: the same tree in the same node order, its lists on the stack.
	void RefineNodeInline(int node, const int32* triangles, int count, const TriangleBounds_t* bounds, Vector mins,
						  Vector maxs, int depth, int64 budget);
	// The plane a node of these triangles splits at; false when it stays a leaf.
	bool ChooseSplit(const int32* triangles, int count, const TriangleBounds_t* bounds, const Vector& mins,
					 const Vector& maxs, int depth, int64 budget, SplitCandidate_t& best) const;
	SplitCandidate_t FindBestSplitForAxis(int axis, int kind, const int32* triangles, int count,
										  const NodeBounds_t& bounds, const Vector& mins, const Vector& maxs,
										  SplitPlaneSet_t& tried) const;
	void CalculateSplitCost(SplitCandidate_t& candidate, const int32* triangles, int count, const NodeBounds_t& bounds,
							const Vector& mins, const Vector& maxs) const;
	void RemoveTriangleByMovingLast(int i);
	void BuildTriangleGroups();
	void UpdateInstances();
	int BuildInstanceHierarchy(int first, int end);
	void ComputeInstanceRangeBounds(int first, int end, Vector& mins, Vector& maxs) const;
	void RecomputeInstanceBounds(RayTracingInstance_t* instance);
	// Removes and frees the instance at `index` of m_Instances, moving the last one into its place.
	void RemoveInstanceAt(int index);
	// Drops an instance of this environment from m_InstancesOfThis, moving the last one into its place.
	void UnlinkInstanceOfThis(RayTracingInstance_t* instance);
	void RenumberInstances();
	// Gives back one user count of this environment (the holder of one instance of it).
	void ReleaseUser(RayTracingEnvironment* user);
	// True when `environment` is this one or holds it, directly or through others.
	bool IsHeldBy(const RayTracingEnvironment* environment) const;
	void FlushOctantImpl(RayTraceSegmentBatch& batch, int octant, const RayTraceEnvironmentQuery* query) const;
	void AddSegmentImpl(RayTraceSegmentBatch& batch, const Vector& start, const Vector& end, RayTraceHit* output,
						const RayTraceEnvironmentQuery* query) const;

	IThreadPool* m_pBuildPool = nullptr;
};
