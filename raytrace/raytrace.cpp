// The triangle store and the kd-tree build of the ray-tracing environment.
#include <raytrace/raytrace.h>

#include <mathlib/vectorbasis.h>
#include <plinth0/multijobprocessor.h>
#include <plinth0/threadpool.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kSplitStartCost = 1e23f;
constexpr float kCostTraverse = 75.0f;
constexpr float kCostIntersect = 167.0f;
constexpr int kMaxDepth = 21;
// Triangle references the whole tree may hold, per triangle. Splits copy every triangle a plane crosses to both
// sides; long slivers crossing each other can be copied into almost every leaf (a 700-byte map once made 20 million
// references of 30,810 triangles). Ordinary meshes hold two to five; past the bound, nodes stay leaves.
constexpr int64 kMaxReferencesPerTriangle = 32;
constexpr int kParallelSplitSearchCount = 35000000;
// Below this many triangles the whole tree is built on the calling thread: handing a small build to the pool costs
// more than the build itself.
constexpr int kInlineBuildCount = 2048;
// Triangles per page of the block stores. A mesh node of a map holds its own environment, often of one or two
// triangles and seldom of more than a box's twelve, and tens of thousands of them live at once: a page of 16 keeps
// a box's triangles and corner coordinates in about a kilobyte (a page of 64 took five, most of it never used, and
// the fresh memory cost page faults), while a page lookup costs the same at any size.
constexpr uint32 kTrianglesPerPage = 16;
constexpr int kMaxIndexListCount = 0x1FFFFFFF;

// The most triangles a leaf holds before a split is tried.
int LeafLimitOf(uint32 flags)
{
	return (flags & RTE_FLAG_LARGE_LEAVES) ? 32 : 10;
}

// Makes node a leaf of the next entries of the index list: as many of count triangles as the list still takes,
// written there by fill(entries, n).
template <class Fill>
void AppendLeaf(RayTraceKDNode_t& node, CUtlVector<int32>& indexList, int count, Fill&& fill)
{
	const int start = indexList.Count();
	const int n = std::min(count, std::max(0, kMaxIndexListCount - start));
	node.m_nChildOrFirst = (static_cast<uint32>(start) << 2) | 3u;
	node.m_nTriangleCount = n;
	if (n > 0)
	{
		// fill writes every entry: none is zeroed first.
		const int at = indexList.AddMultipleToTailUninitialized(n);
		fill(indexList.Base() + at, n);
	}
}

// Makes the list n long for a caller that writes every element next: none is built first.
template <class T, class M>
void SetCountForOverwrite(CUtlVector<T, M>& list, int n)
{
	if (n > list.Count())
		list.AddMultipleToTailUninitialized(n - list.Count());
	else
		list.SetCount(n);
}

// Empties a block store; one page is kept, as an environment rebuilt after each edit of a small mesh fills it again.
template <class T>
void EmptyBlockStore(CUtlBlockVector<T>& store)
{
	if (store.NumAllocated() <= store.ElementsPerPage())
		store.RemoveAll();
	else
		store.Purge();
}

// Empties a list; a small one keeps its storage for the same reason.
template <class T>
void EmptyList(CUtlVector<T>& list)
{
	constexpr size_t kKeptBytes = 4096;
	if (size_t(list.NumAllocated()) * sizeof(T) <= kKeptBytes)
		list.RemoveAll();
	else
		list.Purge();
}

bool IsNonFinite(float f)
{
	return (std::bit_cast<uint32>(f) & 0x7F800000u) == 0x7F800000u;
}

float SurfaceArea(const Vector& mins, const Vector& maxs)
{
	const Vector e = maxs - mins;
	return 2.0f * (e.x * e.y + e.y * e.z + e.z * e.x);
}

// The surface area of the box scaled by 2^-70: no float box reaches an area beyond the largest float then, and
// scaling by a power of two leaves the ratio of two areas as it was, so a box too large for SurfaceArea can still
// weigh its children.
float ScaledSurfaceArea(const Vector& mins, const Vector& maxs)
{
	constexpr float kScale = 0x1p-70f;
	const Vector e = maxs * kScale - mins * kScale;
	return 2.0f * (e.x * e.y + e.y * e.z + e.z * e.x);
}

// A coordinate of a vector chosen at compile time: a run-time index into a vector is a chain of tests per read.
template <int A>
float& Coord(Vector& v)
{
	static_assert(A >= 0 && A < 3);
	if constexpr (A == 0)
		return v.x;
	else if constexpr (A == 1)
		return v.y;
	else
		return v.z;
}

// The corners rebuilt from the intersection form: P0 (E1 = 0, E2 = 1), P1 (both 0), P2 (E1 = 1, E2 = 0), for the
// projection dropping axis K (ComputeIntersectionData projects onto K + 1 and K + 2).
template <int K>
void RebuildCornersDroppingAxis(const TriangleIntersectData_t& t, Vector out[3])
{
	constexpr int C0 = (K + 1) % 3, C1 = (K + 2) % 3;
	const float* e = t.m_ProjectedEdgeEquations;
	const float a1 = e[0], b1 = e[1], c1 = e[2], a2 = e[3], b2 = e[4], c2 = e[5];
	const float q = 1.0f / (a1 * b2 - b1 * a2);
	Coord<C0>(out[0]) = ((c2 - 1.0f) * b1 - c1 * b2) * q;
	Coord<C1>(out[0]) = (c1 * a2 - (c2 - 1.0f) * a1) * q;
	Coord<C0>(out[1]) = (c2 * b1 - c1 * b2) * q;
	Coord<C1>(out[1]) = (c1 * a2 - c2 * a1) * q;
	Coord<C0>(out[2]) = (c2 * b1 - (c1 - 1.0f) * b2) * q;
	Coord<C1>(out[2]) = ((c1 - 1.0f) * a2 - c2 * a1) * q;
	Vector n = t.m_vNormal;
	const float n0 = Coord<C0>(n), n1 = Coord<C1>(n), nk = Coord<K>(n);
#pragma GCC unroll 3
	for (int v = 0; v < 3; ++v)
		Coord<K>(out[v]) = (t.m_flD - n0 * Coord<C0>(out[v]) - n1 * Coord<C1>(out[v])) / nk;
}

void RebuildCorners(const TriangleIntersectData_t& t, Vector out[3])
{
	switch (3 - t.m_nCoordSelect0 - t.m_nCoordSelect1)
	{
	case 0:
		RebuildCornersDroppingAxis<0>(t, out);
		break;
	case 1:
		RebuildCornersDroppingAxis<1>(t, out);
		break;
	default:
		RebuildCornersDroppingAxis<2>(t, out);
		break;
	}
}
} // namespace

void CacheOptimizedTriangle_t::ComputeIntersectionData()
{
	const TriangleGeometry_t g = m_Data.m_Geometry;
	TriangleIntersectData_t t{};
	t.m_nTriangleID = g.m_nTriangleID;
	t.m_nFlags = g.m_nFlags;
	const Vector& v0 = g.m_Vertex[0];
	const Vector& v1 = g.m_Vertex[1];
	const Vector& v2 = g.m_Vertex[2];
	Vector n = (v1 - v0).Cross(v2 - v0);
	NormalizeVectorInPlace(n);
	t.m_vNormal = n;
	t.m_flD = n.Dot(v0);

	int k = 0;
	if (std::fabs(n.y) > std::fabs(n.x))
		k = 1;
	if (std::fabs(n.z) > std::fabs(n[k]))
		k = 2;
	const int c0 = (k + 1) % 3, c1 = (k + 2) % 3;
	t.m_nCoordSelect0 = static_cast<uint8>(c0);
	t.m_nCoordSelect1 = static_cast<uint8>(c1);

	// Each edge function is zero on its edge and 1 at the opposite corner.
	auto edge = [&](const Vector& a, const Vector& b, const Vector& opposite, float* out)
	{
		float A = a[c1] - b[c1], B = b[c0] - a[c0];
		float C = -(A * a[c0] + B * a[c1]);
		float s = A * opposite[c0] + B * opposite[c1] + C;
		if (s < 0.0f)
		{
			A = -A;
			B = -B;
			C = -C;
			s = -s;
		}
		out[0] = A / s;
		out[1] = B / s;
		out[2] = C / s;
	};
	edge(v0, v1, v2, t.m_ProjectedEdgeEquations);
	edge(v1, v2, v0, t.m_ProjectedEdgeEquations + 3);
	m_Data.m_Intersect = t;
}

RayTracingEnvironment::RayTracingEnvironment()
	: m_vMins(FLT_MAX, FLT_MAX, FLT_MAX), m_vMaxs(-FLT_MAX, -FLT_MAX, -FLT_MAX), m_Triangles(kTrianglesPerPage),
	  m_TriangleTexCoords(3 * kTrianglesPerPage), m_StoredVertexPositions(kTrianglesPerPage)
{
}

RayTracingEnvironment::~RayTracingEnvironment()
{
	// Our instances leave their holders first; each removal gives back one of their user counts here. They go in
	// falling order of their place in each holder, which leaves the holder's other instances in the same order as a
	// scan of its list from the back would.
	std::sort(m_InstancesOfThis.begin(), m_InstancesOfThis.end(),
			  [](const RayTracingInstance_t* a, const RayTracingInstance_t* b)
			  { return a->m_nHolderIndex < b->m_nHolderIndex; });
	for (int i = 0; i < m_InstancesOfThis.Count(); ++i)
		m_InstancesOfThis[i]->m_nInstancedIndex = i;
	while (m_InstancesOfThis.Count() > 0)
	{
		RayTracingInstance_t* instance = m_InstancesOfThis.Tail();
		instance->m_pHolder->RemoveInstanceAt(instance->m_nHolderIndex);
	}
	// Nothing may keep a pointer to a destroyed holder, even counts out of step with its records.
	m_Users.Purge();
	m_UserRefCounts.Purge();
	m_UserSlots.Purge();
	RemoveAllInstances();
}

void RayTracingEnvironment::Reset()
{
	EmptyBlockStore(m_Triangles);
	EmptyList(m_KDTree);
	EmptyList(m_TriangleIndexList);
	EmptyList(m_TriangleColors);
	EmptyList(m_TriangleUserData);
	EmptyBlockStore(m_TriangleTexCoords);
	EmptyBlockStore(m_StoredVertexPositions);
	EmptyList(m_TriangleCorners);
	EmptyList(m_TriangleGroups);
	EmptyList(m_TriangleGroupBoxes);
	EmptyList(m_GroupTree);
	m_vMins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	m_vMaxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

void RayTracingEnvironment::Clear()
{
	Reset();
	RemoveAllInstances();
	m_nFlags = 0;
	m_pOwner = nullptr;
	m_nTag = RAYTRACE_DEFAULT_TAG;
	m_bAccelerationStructureValid = true;
}

void RayTracingEnvironment::ReserveTriangleData(int n)
{
	if (!(m_nFlags & RTE_FLAG_NO_COLORS))
		m_TriangleColors.EnsureCapacityExact(n);
	if (!(m_nFlags & RTE_FLAG_NO_USER_DATA))
		m_TriangleUserData.EnsureCapacityExact(n);
}

int RayTracingEnvironment::AddTriangle(int32 id, const Vector& v0, const Vector& v1, const Vector& v2,
									   const Vector& color, uint16 flags, uint64 userData)
{
	// The new triangle comes zeroed.
	const int index = m_Triangles.AddToTail();
	TriangleGeometry_t& g = m_Triangles[index].m_Data.m_Geometry;
	g.m_nTriangleID = id;
	g.m_Vertex[0] = v0;
	g.m_Vertex[1] = v1;
	g.m_Vertex[2] = v2;
	g.m_nFlags = flags;
	if (!(m_nFlags & RTE_FLAG_NO_COLORS))
		m_TriangleColors.AddToTail(color);
	if (!(m_nFlags & RTE_FLAG_NO_USER_DATA))
		m_TriangleUserData.AddToTail(userData);
	// The three corners in one grow of the store, each (0, 0).
	if (m_nFlags & RTE_FLAG_STORE_TEXCOORDS)
		m_TriangleTexCoords.AddMultipleToTail(3);
	return index;
}

void RayTracingEnvironment::AddTriangles(const RayTraceTriangleInput_t* triangles, int count, const Vector& color)
{
	if (count <= 0)
		return;
	// The new triangles come zeroed, as from AddTriangle.
	const int first = m_Triangles.AddMultipleToTail(count);
	for (int i = 0; i < count; ++i)
	{
		const RayTraceTriangleInput_t& in = triangles[i];
		TriangleGeometry_t& g = m_Triangles[first + i].m_Data.m_Geometry;
		g.m_nTriangleID = in.m_nId;
		g.m_Vertex[0] = in.m_vVertex[0];
		g.m_Vertex[1] = in.m_vVertex[1];
		g.m_Vertex[2] = in.m_vVertex[2];
		g.m_nFlags = in.m_nFlags;
	}
	if (!(m_nFlags & RTE_FLAG_NO_COLORS))
	{
		Vector* pColors = &m_TriangleColors[m_TriangleColors.AddMultipleToTailUninitialized(count)];
		for (int i = 0; i < count; ++i)
			pColors[i] = color;
	}
	if (!(m_nFlags & RTE_FLAG_NO_USER_DATA))
	{
		uint64* pValues = &m_TriangleUserData[m_TriangleUserData.AddMultipleToTailUninitialized(count)];
		for (int i = 0; i < count; ++i)
			pValues[i] = triangles[i].m_nUserData;
	}
	if (m_nFlags & RTE_FLAG_STORE_TEXCOORDS)
	{
		// Each triangle's corners at three times its index, where SetTriangleTextureCoordinates puts them.
		m_TriangleTexCoords.AddMultipleToTail(3 * count);
		for (int i = 0; i < count; ++i)
		{
			for (int c = 0; c < 3; ++c)
				m_TriangleTexCoords[3 * (first + i) + c] = triangles[i].m_TexCoords[c];
		}
	}
}

int RayTracingEnvironment::AddQuad(int32 id, const Vector& v0, const Vector& v1, const Vector& v2, const Vector& v3,
								   const Vector& color)
{
	const int first = AddTriangle(id, v0, v1, v2, color, 0, 0);
	AddTriangle(id + 1, v0, v2, v3, color, 0, 0);
	return first;
}

void RayTracingEnvironment::SetTriangleTextureCoordinates(int triangle, const Vector2D& t0, const Vector2D& t1,
														  const Vector2D& t2)
{
	if (!(m_nFlags & RTE_FLAG_STORE_TEXCOORDS))
		return;
	m_TriangleTexCoords[3 * triangle] = t0;
	m_TriangleTexCoords[3 * triangle + 1] = t1;
	m_TriangleTexCoords[3 * triangle + 2] = t2;
}

int RayTracingEnvironment::GetUserRefCount(const RayTracingEnvironment* user) const
{
	const int found = m_UserSlots.Find(user);
	return found >= 0 ? m_UserRefCounts[m_UserSlots[found]] : 0;
}

void RayTracingEnvironment::RemoveTriangleByMovingLast(int i)
{
	const int last = m_Triangles.Count() - 1;
	if (i != last)
	{
		m_Triangles[i] = m_Triangles[last];
		if (m_TriangleColors.Count() > last)
			m_TriangleColors[i] = m_TriangleColors[last];
		if (m_TriangleUserData.Count() > last)
			m_TriangleUserData[i] = m_TriangleUserData[last];
		if (m_TriangleTexCoords.Count() >= 3 * (last + 1))
		{
			for (int c = 0; c < 3; ++c)
				m_TriangleTexCoords[3 * i + c] = m_TriangleTexCoords[3 * last + c];
		}
		if (m_StoredVertexPositions.Count() > last)
			m_StoredVertexPositions[i] = m_StoredVertexPositions[last];
	}
	m_Triangles.RemoveMultipleFromTail(1);
	if (m_TriangleColors.Count() > last)
		m_TriangleColors.RemoveMultipleFromTail(1);
	if (m_TriangleUserData.Count() > last)
		m_TriangleUserData.RemoveMultipleFromTail(1);
	if (m_TriangleTexCoords.Count() >= 3 * (last + 1))
		m_TriangleTexCoords.RemoveMultipleFromTail(3);
	if (m_StoredVertexPositions.Count() > last)
		m_StoredVertexPositions.RemoveMultipleFromTail(1);
}

void RayTracingEnvironment::SetupAccelerationStructure()
{
	int count = m_Triangles.Count();
	// Per-triangle scratch of the build, on the stack for the few triangles of an editor mesh rebuilt after each edit.
	// Each is written for every triangle kept before it is read.
	CUtlVectorFixedGrowable<TriangleBounds_t, 32> boundsStore;
	SetCountForOverwrite(boundsStore, std::max(count, 1));
	TriangleBounds_t* bounds = boundsStore.Base();
	// The intersection form each kept triangle takes once the tree is built, computed once by the check below.
	CUtlVectorFixedGrowable<TriangleIntersectData_t, 32> intersectStore;
	SetCountForOverwrite(intersectStore, std::max(count, 1));
	TriangleIntersectData_t* intersect = intersectStore.Base();
	if (m_nFlags & RTE_FLAG_STORE_VERTEX_POSITIONS)
		m_StoredVertexPositions.SetCount(count);

	// Drop what the queries could not handle: corners that do not survive the round trip through the
	// intersection form are zero-area or non-finite.
	for (int i = 0; i < count;)
	{
		CacheOptimizedTriangle_t copy = m_Triangles[i];
		copy.ComputeIntersectionData();
		Vector corners[3];
		RebuildCorners(copy.m_Data.m_Intersect, corners);
		bool bad = false;
#pragma GCC unroll 3
		for (int v = 0; v < 3 && !bad; ++v)
			bad = IsNonFinite(corners[v].x) || IsNonFinite(corners[v].y) || IsNonFinite(corners[v].z);
		if (bad)
		{
			RemoveTriangleByMovingLast(i);
			--count;
			continue;
		}
		intersect[i] = copy.m_Data.m_Intersect;
		if (m_nFlags & RTE_FLAG_STORE_VERTEX_POSITIONS)
		{
			for (int v = 0; v < 3; ++v)
				m_StoredVertexPositions[i].m_Positions[v] = corners[v];
		}
		const TriangleGeometry_t& g = m_Triangles[i].m_Data.m_Geometry;
		float* b = bounds[i].m_Bounds;
		// Axis by axis with the axis named, not indexed.
		auto bound = [&](int a, float p0, float p1, float p2, float& flMin, float& flMax)
		{
			b[2 * a] = std::min({p0, p1, p2});
			b[2 * a + 1] = std::max({p0, p1, p2});
			flMin = std::min(flMin, b[2 * a]);
			flMax = std::max(flMax, b[2 * a + 1]);
		};
		bound(0, g.m_Vertex[0].x, g.m_Vertex[1].x, g.m_Vertex[2].x, m_vMins.x, m_vMaxs.x);
		bound(1, g.m_Vertex[0].y, g.m_Vertex[1].y, g.m_Vertex[2].y, m_vMins.y, m_vMaxs.y);
		bound(2, g.m_Vertex[0].z, g.m_Vertex[1].z, g.m_Vertex[2].z, m_vMins.z, m_vMaxs.z);
		++i;
	}
	if (count == 0)
	{
		m_vMins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
		m_vMaxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	}
	m_KDTree.RemoveAll();
	m_KDTree.EnsureCapacityExact(std::max(count, 1));
	RayTraceKDNode_t root{};
	root.m_nChildOrFirst = 0;
	root.m_nTriangleCount = 0;
	m_KDTree.AddToTail(root);

	if (count > 0)
	{
		for (int u = 0; u < m_Users.Count(); ++u)
			m_Users[u]->InvalidateAccelerationStructure();
	}

	const int64 budget = int64(count) * kMaxReferencesPerTriangle;
	if (count <= LeafLimitOf(m_nFlags))
	{
		// The root stays a leaf, as RefineNode leaves a node of this few triangles: its triangles in order go
		// straight to the index list, with no scratch list, split or job (nothing else runs yet, so no lock).
		AppendLeaf(m_KDTree[0], m_TriangleIndexList, count, [](int32* pEntries, int n) {
			for (int i = 0; i < n; ++i)
				pEntries[i] = i;
		});
	}
	else
		BuildTree(count, bounds, budget);

	SetCountForOverwrite(m_TriangleCorners, count);
	for (int i = 0; i < count; ++i)
	{
		const TriangleGeometry_t& g = m_Triangles[i].m_Data.m_Geometry;
#pragma GCC unroll 3
		for (int v = 0; v < 3; ++v)
			m_TriangleCorners[i].m_Positions[v] = g.m_Vertex[v];
		m_Triangles[i].m_Data.m_Intersect = intersect[i];
	}
	BuildTriangleGroups();

	UpdateInstances();
}

void RayTracingEnvironment::BuildTree(int count, const TriangleBounds_t* bounds, int64 budget)
{
	const Vector mins = m_vMins, maxs = m_vMaxs;
	if (count < kInlineBuildCount)
	{
		// The calling thread builds the whole tree, with no job, lock or heap list per node.
		CUtlVectorFixedGrowable<int32, 32> list;
		list.AddMultipleToTailUninitialized(count);
		for (int i = 0; i < count; ++i)
			list[i] = i;
		RefineNodeInline(0, list.Base(), count, bounds, mins, maxs, 0, budget);
		return;
	}
	int32* list = new int32[count];
	for (int i = 0; i < count; ++i)
		list[i] = i;
	CUtlMultiJobProcessor jobs(m_pBuildPool);
	jobs.QueueJob([this, list, count, bounds, mins, maxs, budget, &jobs]
				  { RefineNode(0, list, count, bounds, mins, maxs, 0, budget, &jobs); },
				  "RayTracingEnvironment::RefineNodeJob");
	jobs.Wait();
}

void RayTracingEnvironment::BuildTriangleGroups()
{
	const int count = m_Triangles.Count();
	const int nodeCount = m_KDTree.Count();
	int groupCount = 0;
	for (int node = 0; node < nodeCount; ++node)
	{
		if (m_KDTree[node].IsLeaf())
			groupCount += (m_KDTree[node].m_nTriangleCount + 3) / 4;
	}
	// Each group, box and node is written whole below.
	SetCountForOverwrite(m_TriangleGroups, groupCount);
	SetCountForOverwrite(m_TriangleGroupBoxes, groupCount);
	SetCountForOverwrite(m_GroupTree, nodeCount);
	int next = 0;
	for (int node = 0; node < nodeCount; ++node)
	{
		const RayTraceKDNode_t& kd = m_KDTree[node];
		m_GroupTree[node] = kd;
		if (!kd.IsLeaf())
			continue;
		const int first = kd.Index(), n = kd.m_nTriangleCount;
		m_GroupTree[node].m_nChildOrFirst = (static_cast<uint32>(next) << 2) | 3u;
		for (int k = 0; 4 * k < n; ++k, ++next)
		{
			RayTraceTriangleGroup4_t& group = m_TriangleGroups[next];
			float lo[4] = {FLT_MAX, FLT_MAX, FLT_MAX, -INFINITY}, hi[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, INFINITY};
			float* corner = reinterpret_cast<float*>(group.m_vCorner);
			float* normal = reinterpret_cast<float*>(group.m_vNormal);
			for (int l = 0; l < 4; ++l)
			{
				const int32 index = 4 * k + l < n ? m_TriangleIndexList[first + 4 * k + l] : -1;
				const bool valid = index >= 0 && index < count;
				group.m_nIndex[l] = valid ? index : -1;
				if (!valid)
				{
					group.m_nFlags[l] = 0;
					for (int a = 0; a < 3; ++a)
					{
						for (int c = 0; c < 3; ++c)
							corner[(3 * c + a) * 4 + l] = 0.0f;
						normal[a * 4 + l] = 0.0f;
					}
					continue;
				}
				// Read into locals first: the lane writes go through float pointers, which could alias the sources.
				const TriangleIntersectData_t& t = m_Triangles[index].m_Data.m_Intersect;
				const Vector n3 = t.m_vNormal;
				const StoredTriangleVertexPositions_t p = m_TriangleCorners[index];
				group.m_nFlags[l] = t.m_nFlags;
				// Unrolled: the lane is a dozen scattered stores, the loop counters would cost as much again.
#pragma GCC unroll 3
				for (int a = 0; a < 3; ++a)
				{
#pragma GCC unroll 3
					for (int c = 0; c < 3; ++c)
						corner[(3 * c + a) * 4 + l] = p.m_Positions[c][a];
					normal[a * 4 + l] = n3[a];
#pragma GCC unroll 3
					for (int c = 0; c < 3; ++c)
					{
						lo[a] = std::min(lo[a], p.m_Positions[c][a]);
						hi[a] = std::max(hi[a], p.m_Positions[c][a]);
					}
				}
			}
			// 2^-16 of the coordinates' size, against errors of a few units in the last place (2^-23) of the test.
			for (int a = 0; a < 3; ++a)
			{
				const float pad = lo[a] <= hi[a] ? (std::fabs(lo[a]) + std::fabs(hi[a])) * 0x1p-16f + 1e-30f : 0.0f;
				lo[a] -= pad;
				hi[a] += pad;
			}
			std::memcpy(&m_TriangleGroupBoxes[next].m_vMins, lo, sizeof(lo));
			std::memcpy(&m_TriangleGroupBoxes[next].m_vMaxs, hi, sizeof(hi));
		}
	}
}

bool RayTracingEnvironment::ChooseSplit(const int32* list, int count, const TriangleBounds_t* bounds, const Vector& mins,
										  const Vector& maxs, int depth, int64 budget, SplitCandidate_t& best) const
{
	if (m_bNoSubdivision || count <= LeafLimitOf(m_nFlags) || depth > kMaxDepth)
		return false;
	// The node's bounds per axis, gathered once for the hundred-odd candidate planes; a small node's on the stack.
	CUtlVectorFixedGrowable<float, 6 * 32> storage;
	storage.AddMultipleToTailUninitialized(6 * count);
	NodeBounds_t nb;
	nb.m_pStorage = storage.Base();
	for (int axis = 0; axis < 3; ++axis)
	{
		float* lo = nb.m_pStorage + static_cast<size_t>(2 * axis) * count;
		float* hi = lo + count;
		float smallest = 1e23f, largest = -1e23f;
		for (int i = 0; i < count; ++i)
		{
			const float* b = bounds[list[i]].m_Bounds;
			lo[i] = b[2 * axis];
			hi[i] = b[2 * axis + 1];
			smallest = std::min(smallest, lo[i]);
			largest = std::max(largest, hi[i]);
		}
		nb.m_pLo[axis] = lo;
		nb.m_pHi[axis] = hi;
		nb.m_flSmallestMin[axis] = smallest;
	}
	SplitCandidate_t candidates[12];
	if (count > kParallelSplitSearchCount)
	{
		// Each search its own set of tried planes: a plane skips only repeats within its own list.
		CUtlMultiJobProcessor search(m_pBuildPool);
		for (int c = 0; c < 12; ++c)
		{
			search.QueueJob(
				[&, c]
				{
					SplitPlaneSet_t tried;
					tried.Clear();
					candidates[c] = FindBestSplitForAxis(c / 4, c % 4 - 1, list, count, nb, mins, maxs, tried);
				},
				"RayTracingEnvironment::RefineNode");
		}
		search.Wait();
	}
	else
	{
		// One set per axis across its four kinds of plane: the first plane of the lowest cost over the twelve
		// lists is still found first, as a repeat of a plane cannot come before the plane.
		SplitPlaneSet_t tried;
		for (int c = 0; c < 12; ++c)
		{
			if (c % 4 == 0)
				tried.Clear();
			candidates[c] = FindBestSplitForAxis(c / 4, c % 4 - 1, list, count, nb, mins, maxs, tried);
		}
	}
	best = SplitCandidate_t{kSplitStartCost, 0.0f, 0, 0, 0, 0};
	for (const SplitCandidate_t& c : candidates)
	{
		if (c.m_flCost < best.m_flCost)
			best = c;
	}
	const int64 nSplitLow = int64(best.m_nLowOnly) + best.m_nBoth;
	const int64 nSplitHigh = int64(best.m_nHighOnly) + best.m_nBoth;
	return best.m_flCost < kCostIntersect * static_cast<float>(count) &&
		   (count >= 20 || (best.m_nLowOnly != 0 && best.m_nHighOnly != 0)) && nSplitLow + nSplitHigh <= budget;
}

namespace
{
// The children share the budget in proportion to what they hold, so each can at least end as a leaf and the whole
// tree never passes the root's budget; the shape depends on the node alone, not on build order.
int64 LowBudgetOf(const SplitCandidate_t& best, int64 budget)
{
	const int64 nSplitLow = int64(best.m_nLowOnly) + best.m_nBoth;
	const int64 nSplitHigh = int64(best.m_nHighOnly) + best.m_nBoth;
	return budget * nSplitLow / (nSplitLow + nSplitHigh);
}

// Each triangle to the side or sides of the plane its bounds reach, in list order.
void PartitionBySplit(const int32* list, int count, const TriangleBounds_t* bounds, const SplitCandidate_t& best,
					  int32* low, int& nLow, int32* high, int& nHigh)
{
	const int axis = best.m_nAxis;
	const float split = best.m_flSplit;
	nLow = nHigh = 0;
	for (int i = 0; i < count; ++i)
	{
		const float* b = bounds[list[i]].m_Bounds;
		if (b[2 * axis] >= split)
			high[nHigh++] = list[i];
		else if (b[2 * axis + 1] <= split)
			low[nLow++] = list[i];
		else
		{
			low[nLow++] = list[i];
			high[nHigh++] = list[i];
		}
	}
}
} // namespace

void RayTracingEnvironment::RefineNode(int node, int32* list, int count, const TriangleBounds_t* bounds, Vector mins,
									   Vector maxs, int depth, int64 budget, CUtlMultiJobProcessor* jobs)
{
	SplitCandidate_t best;
	if (ChooseSplit(list, count, bounds, mins, maxs, depth, budget, best))
	{
		const int64 lowBudget = LowBudgetOf(best, budget);
		const int64 highBudget = budget - lowBudget;
		const int axis = best.m_nAxis;
		const float split = best.m_flSplit;
		int32* low = new int32[std::max(best.m_nLowOnly + best.m_nBoth, 1)];
		int32* high = new int32[std::max(best.m_nHighOnly + best.m_nBoth, 1)];
		int nLow, nHigh;
		PartitionBySplit(list, count, bounds, best, low, nLow, high, nHigh);
		int first;
		m_Mutex.Lock();
		first = m_KDTree.Count();
		m_KDTree[node].m_nChildOrFirst = (static_cast<uint32>(first) << 2) | static_cast<uint32>(axis);
		m_KDTree[node].m_flSplit = split;
		m_KDTree.AddMultipleToTail(2);
		m_Mutex.Unlock();
		delete[] list;

		Vector lowMaxs = maxs;
		lowMaxs[axis] = split;
		jobs->QueueJob([this, first, low, nLow, bounds, mins, lowMaxs, depth, lowBudget, jobs]
					   { RefineNode(first, low, nLow, bounds, mins, lowMaxs, depth + 1, lowBudget, jobs); },
					   "RayTracingEnvironment::RefineNodeJob");
		Vector highMins = mins;
		highMins[axis] = split;
		RefineNode(first + 1, high, nHigh, bounds, highMins, maxs, depth + 1, highBudget, jobs);
		return;
	}

	m_Mutex.Lock();
	AppendLeaf(m_KDTree[node], m_TriangleIndexList, count,
		[list](int32* pEntries, int n) { std::memcpy(pEntries, list, sizeof(int32) * static_cast<size_t>(n)); });
	m_Mutex.Unlock();
	delete[] list;
}

void RayTracingEnvironment::RefineNodeInline(int node, const int32* list, int count, const TriangleBounds_t* bounds,
											 Vector mins, Vector maxs, int depth, int64 budget)
{
	SplitCandidate_t best;
	if (!ChooseSplit(list, count, bounds, mins, maxs, depth, budget, best))
	{
		AppendLeaf(m_KDTree[node], m_TriangleIndexList, count,
			[list](int32* pEntries, int n) { std::memcpy(pEntries, list, sizeof(int32) * static_cast<size_t>(n)); });
		return;
	}
	const int64 lowBudget = LowBudgetOf(best, budget);
	const int axis = best.m_nAxis;
	const float split = best.m_flSplit;
	CUtlVectorFixedGrowable<int32, 32> low, high;
	low.AddMultipleToTailUninitialized(std::max(best.m_nLowOnly + best.m_nBoth, 1));
	high.AddMultipleToTailUninitialized(std::max(best.m_nHighOnly + best.m_nBoth, 1));
	int nLow, nHigh;
	PartitionBySplit(list, count, bounds, best, low.Base(), nLow, high.Base(), nHigh);
	const int first = m_KDTree.Count();
	m_KDTree[node].m_nChildOrFirst = (static_cast<uint32>(first) << 2) | static_cast<uint32>(axis);
	m_KDTree[node].m_flSplit = split;
	m_KDTree.AddMultipleToTail(2);

	// The low side's whole subtree first, as an inline job queue runs the low child's job the moment it is queued.
	Vector lowMaxs = maxs;
	lowMaxs[axis] = split;
	RefineNodeInline(first, low.Base(), nLow, bounds, mins, lowMaxs, depth + 1, lowBudget);
	Vector highMins = mins;
	highMins[axis] = split;
	RefineNodeInline(first + 1, high.Base(), nHigh, bounds, highMins, maxs, depth + 1, budget - lowBudget);
}

void SplitPlaneSet_t::Clear()
{
	std::memset(m_bUsed, 0, sizeof(m_bUsed));
}

bool SplitPlaneSet_t::Insert(float split)
{
	const uint32 bits = std::bit_cast<uint32>(split);
	for (uint32 slot = (bits * 0x9E3779B1u) >> 26;; slot = (slot + 1) & (kSlots - 1))
	{
		if (!m_bUsed[slot])
		{
			m_bUsed[slot] = true;
			m_nBits[slot] = bits;
			return true;
		}
		if (m_nBits[slot] == bits)
			return false;
	}
}

SplitCandidate_t RayTracingEnvironment::FindBestSplitForAxis(int axis, int kind, const int32* list, int count,
															 const NodeBounds_t& bounds, const Vector& mins,
															 const Vector& maxs, SplitPlaneSet_t& tried) const
{
	SplitCandidate_t best{kSplitStartCost, 0.0f, 0, 0, 0, 0};
	const int step = count / 10 + 1;
	for (int s = 0; s < count; s += step)
	{
		SplitCandidate_t c{0.0f, 0.0f, 0, 0, 0, axis};
		if (kind < 0)
			c.m_flSplit = (mins[axis] + maxs[axis]) * 0.5f;
		else
		{
			c.m_flSplit = m_Triangles[list[s]].m_Data.m_Geometry.m_Vertex[kind][axis];
			if (c.m_flSplit > maxs[axis] || c.m_flSplit < mins[axis])
				continue;
		}
		if (!tried.Insert(c.m_flSplit))
		{
			if (kind < 0)
				break;
			continue;
		}
		CalculateSplitCost(c, list, count, bounds, mins, maxs);
		if (c.m_flCost < best.m_flCost)
			best = c;
		if (kind < 0)
			break;
	}
	return best;
}

void RayTracingEnvironment::CalculateSplitCost(SplitCandidate_t& c, const int32*, int count, const NodeBounds_t& bounds,
											   const Vector& mins, const Vector& maxs) const
{
	const int axis = c.m_nAxis;
	float split = c.m_flSplit;
	const float* lo = bounds.m_pLo[axis];
	const float* hi = bounds.m_pHi[axis];
	// Four at a time: high when lo >= split, else low when hi <= split, else both.
	const __m128 s4 = _mm_set1_ps(split);
	// A true lane is -1: subtracting the masks counts per lane.
	__m128i high4 = _mm_setzero_si128(), low4 = _mm_setzero_si128();
	int i = 0;
	for (; i + 4 <= count; i += 4)
	{
		const __m128 high = _mm_cmpge_ps(_mm_loadu_ps(lo + i), s4);
		const __m128 low = _mm_andnot_ps(high, _mm_cmple_ps(_mm_loadu_ps(hi + i), s4));
		high4 = _mm_sub_epi32(high4, _mm_castps_si128(high));
		low4 = _mm_sub_epi32(low4, _mm_castps_si128(low));
	}
	alignas(16) int32 h[4], l[4];
	_mm_store_si128(reinterpret_cast<__m128i*>(h), high4);
	_mm_store_si128(reinterpret_cast<__m128i*>(l), low4);
	int highOnly = h[0] + h[1] + h[2] + h[3], lowOnly = l[0] + l[1] + l[2] + l[3];
	for (; i < count; ++i)
	{
		if (lo[i] >= split)
			++highOnly;
		else if (hi[i] <= split)
			++lowOnly;
	}
	const int both = count - highOnly - lowOnly;
	// Everything above the plane: move the plane down to the lowest point so the low side is pure empty space.
	if (highOnly > 0 && lowOnly == 0 && both == 0)
	{
		const float smallestMin = bounds.m_flSmallestMin[axis];
		split = smallestMin == 0.0f ? -1.1920929e-07f : std::nextafter(smallestMin, -FLT_MAX);
	}

	Vector lowMaxs = maxs, highMins = mins;
	lowMaxs[axis] = split;
	highMins[axis] = split;
	float parent = SurfaceArea(mins, maxs);
	float lowArea, highArea;
	if (std::isfinite(parent))
	{
		lowArea = SurfaceArea(mins, lowMaxs);
		highArea = SurfaceArea(highMins, maxs);
	}
	else
	{
		// A box beyond the float range (a stray far-off triangle): its costs would all be no number, and the node
		// could never be split.
		parent = ScaledSurfaceArea(mins, maxs);
		lowArea = ScaledSurfaceArea(mins, lowMaxs);
		highArea = ScaledSurfaceArea(highMins, maxs);
	}
	c.m_flCost = kCostTraverse + kCostIntersect * (static_cast<float>(lowOnly) * lowArea / parent +
												   static_cast<float>(highOnly) * highArea / parent +
												   static_cast<float>(both));
	c.m_flSplit = split;
	c.m_nLowOnly = lowOnly;
	c.m_nHighOnly = highOnly;
	c.m_nBoth = both;
}
