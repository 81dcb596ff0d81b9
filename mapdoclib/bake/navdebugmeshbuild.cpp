// The navigation data node's render meshes: areas as fans, their edges split into shared and open parts, connection
// and ladder arrows, one debug stage's polygons and outlines, and one debug triangle mesh. Every builder runs its
// loops once over counting writers and once over the buffers, so the buffers hold exactly what is written however
// many corners a polygon has or however often an edge is split.
#include <mapdoclib/bake/mapnavdata.h>

#include <mathlib/geometryqueries.h>
#include <mathlib/vectorbasis.h>
#include <navlib/nav_mesh.h>
#include <navlib/navmeshholder.h>
#include <plinth0/utlvector.h>
#include <plinth2/rendercontextptr.h>
#include <toolrenderutils/renderservices.h>

#include <cfloat>
#include <utility>

namespace
{
// Wrapping the bytes in a struct lets the colours sit in constant tables and be handed to the
// writers as a plain byte pointer.
struct NavDebugColor_t
{
	uint8 m_Bytes[4];
};

const NavDebugColor_t kWhite = {{255, 255, 255, 255}};
const NavDebugColor_t kTwoWayArrow = {{190, 225, 130, 255}};
const NavDebugColor_t kOneWayArrow = {{170, 130, 230, 255}};
// Ladder arrows by slot: top slots 0-3, bottom slots 4-6.
const NavDebugColor_t kLadderSlotColors[7] = {{{0, 255, 0, 255}}, {{255, 0, 0, 255}}, {{0, 0, 255, 255}},
	{{64, 64, 64, 255}}, {{0, 255, 0, 255}}, {{255, 0, 0, 255}}, {{0, 0, 255, 255}}};

// Area colours: rows plain, kind A, kind B; columns normal, marked.
const NavDebugColor_t kAreaColors[3][2] = {
	{{{40, 80, 240, 100}}, {{20, 80, 140, 100}}},
	{{{255, 255, 0, 100}}, {{120, 120, 0, 100}}},
	{{{255, 0, 0, 100}}, {{120, 0, 0, 100}}},
};
constexpr uint64 kAreaAttributeKindA = uint64(1) << 16;
constexpr uint64 kAreaAttributeKindB = uint64(1) << 18;
constexpr uint32 kAreaStateMarked = 0x2000;
// Connections whose portal midpoints lie closer than this are drawn with the internal ones.
constexpr float kInternalArrowDistance = 6.0f;
// Edge pieces of this length or less are treated as empty, both when a segment is cut and when the
// remaining ones are written.
constexpr float kMinSegmentLength = 0.001f;

const uint8* AreaColor(int kind, bool marked)
{
	return kAreaColors[kind][marked ? 1 : 0].m_Bytes;
}

// Kind A is tested first, so an area with both bits set gets row 1 of the colour table.
int NavAreaKind(uint64 attributes)
{
	if (attributes & kAreaAttributeKindA)
		return 1;
	return (attributes & kAreaAttributeKindB) ? 2 : 0;
}

// Values other than 1 and 2 become the plain kind, which keeps the result within the three rows of
// kAreaColors.
int DebugPolygonKind(uint8 kind)
{
	return kind == 1 ? 1 : kind == 2 ? 2 : 0;
}

// A fan of the corners as written from first on.
void AddFan(CNavDebugMeshWriter& writer, int first, int corners)
{
	// Four corners starting at vertex 10 give (10, 11, 12) and (10, 12, 13), and fewer than three
	// give nothing. A fan from one corner fits the outline just when the polygon is convex.
	for (int j = 2; j < corners; ++j)
		writer.AddTriangle(first, first + j - 1, first + j);
}

// The mesh index of a connected area, or -1 when the connection names no area of this mesh.
int ConnectedAreaIndex(const NavMeshHolder* holder, const CNavArea* area)
{
	if (!area || !holder->m_pMesh)
		return -1;
	// The area's index is looked up again in this mesh and must lead back to the same pointer, so
	// an area that belongs elsewhere gives -1 instead of an index that means another area.
	const int index = area->GetMeshIndex();
	return holder->m_pMesh->GetArea(index) == area ? index : -1;
}

// Whether edge (area, edge) has a connection to (target, targetEdge).
bool HasConnectionTo(const NavMeshHolder* holder, int area, int edge, int target, int targetEdge)
{
	// Callers pass the connected edge first and their own edge as the target, which asks whether
	// the connection also runs back. That is what makes it two-way here.
	const CNavCountedList<NavConnection_t>* connections = GetEdgeConnections(holder, area, edge);
	if (!connections || edge < 0 || edge >= GetAreaEdgeCount(holder, area))
		return false;
	const CNavArea* targetArea = holder->m_pMesh->GetArea(target);
	for (int c = 0; c < connections->Count(); ++c)
	{
		const NavConnection_t& connection = (*connections)[c];
		if (connection.m_pArea == targetArea && connection.m_nEdge == targetEdge)
			return true;
	}
	return false;
}

// Calls fn(connected area, connected edge) for every connection of an area's edge that names an area of the mesh.
template <class Fn>
void ForEachConnection(const NavMeshHolder* holder, int area, int edge, Fn&& fn)
{
	const CNavCountedList<NavConnection_t>* connections = GetEdgeConnections(holder, area, edge);
	if (!connections)
		return;
	for (int c = 0; c < connections->Count(); ++c)
	{
		// Connections whose area is not in the mesh are skipped here, so the callbacks can use
		// target as a valid index without checking again.
		const int target = ConnectedAreaIndex(holder, (*connections)[c].m_pArea);
		if (target >= 0)
			fn(target, int((*connections)[c].m_nEdge));
	}
}

int EdgeCountOf(const NavMeshHolder* holder, int area)
{
	return GetAreaEdgeCount(holder, area);
}

// The render context of one build on the installed device, in which the writers made inside lock their buffers.
class CNavDebugBuild
{
public:
	// The context must outlive the writers that lock buffers through it. The build methods
	// therefore declare this object before their writers, since locals are destroyed in reverse
	// order.
	CNavDebugBuild() : m_Context(0, GetRenderDevice(), nullptr, "CMapNavData::BuildMeshes") {}
	IRenderContext* Get() const { return m_Context.Get(); }

private:
	CRenderContextPtr m_Context;
};

// Without a render device (the importer connects none) no mesh is built.
bool HasRenderDevice()
{
	return GetRenderDevice() != nullptr;
}

// Areas and debug-stage polygons ------------------------------------------------------------------------------------

void EmitAreas(const NavMeshHolder* holder, CNavDebugMeshWriter& writer)
{
	const int areas = GetAreaCount(holder);
	for (int i = 0; i < areas; ++i)
	{
		const int corners = GetAreaEdgeCount(holder, i);
		const uint8* color = AreaColor(NavAreaKind(GetAreaAttributes(holder, i)), AreaHasFlags(holder, i, kAreaStateMarked));
		// The vertex count before the area's corners is the base for its fan's indices. Each area
		// writes its own vertices even where neighbours touch, because the colour is stored per
		// vertex.
		const int first = writer.GetVertexCount();
		for (int j = 0; j < corners; ++j)
			writer.AddVertex(GetAreaVertex(holder, i, j), color);
		AddFan(writer, first, corners);
	}
}

void EmitStagePolygons(const NavMeshHolder* holder, int stage, int polygons, CNavDebugMeshWriter& writer)
{
	for (int p = 0; p < polygons; ++p)
	{
		const int corners = GetDebugPolygonVertexCount(holder, stage, p);
		// The second flag chooses the row of the colour table and the first flag the marked
		// column.
		const uint8* color = AreaColor(DebugPolygonKind(GetDebugPolygonSecondFlag(holder, stage, p)),
			GetDebugPolygonFirstFlag(holder, stage, p) != 0);
		const int first = writer.GetVertexCount();
		for (int j = 0; j < corners; ++j)
			writer.AddVertex(GetDebugPolygonVertex(holder, stage, p, j), color);
		AddFan(writer, first, corners);
	}
}

void EmitStageOutlines(const NavMeshHolder* holder, int stage, int polygons, CNavDebugMeshWriter& writer)
{
	for (int p = 0; p < polygons; ++p)
	{
		const int corners = GetDebugPolygonVertexCount(holder, stage, p);
		const int first = writer.GetVertexCount();
		for (int j = 0; j < corners; ++j)
			writer.AddVertex(GetDebugPolygonVertex(holder, stage, p, j), kWhite.m_Bytes);
		// The modulo closes the outline: three corners give 0-1, 1-2 and 2-0. With no corners the
		// loop does not run, so there is no division by zero.
		for (int j = 0; j < corners; ++j)
			writer.AddLine(first + j, first + (j + 1) % corners);
	}
}

// Edges ----------------------------------------------------------------------------------------------------------------

struct EdgeSegment_t
{
	// One stretch of an area's edge that no two-way connection has covered so far.
	Vector m_vStart;
	Vector m_vEnd;
};

struct EdgeCounts_t
{
	int m_nTwoWay = 0; // (area, edge, connection) triples whose connected edge connects back
	int m_nEdges = 0;
};

EdgeCounts_t CountEdges(const NavMeshHolder* holder)
{
	EdgeCounts_t counts;
	const int areas = GetAreaCount(holder);
	for (int i = 0; i < areas; ++i)
	{
		const int edges = EdgeCountOf(holder, i);
		counts.m_nEdges += edges;
		for (int j = 0; j < edges; ++j)
		{
			// Each direction is visited from its own area, so a two-way connection between two
			// areas adds 2 to the count.
			ForEachConnection(holder, i, j, [&](int target, int targetEdge) {
				if (HasConnectionTo(holder, target, targetEdge, i, j))
					++counts.m_nTwoWay;
			});
		}
	}
	return counts;
}

void EmitEdges(const NavMeshHolder* holder, CNavDebugMeshWriter& internal, CNavDebugMeshWriter& external)
{
	CNavDebugMeshWriter box; // the box both meshes share
	// Holds eight segments before it has to grow, and is emptied and reused for each edge.
	CUtlVectorFixedGrowable<EdgeSegment_t, 8> open;
	const int areas = GetAreaCount(holder);
	for (int i = 0; i < areas; ++i)
	{
		const int edges = EdgeCountOf(holder, i);
		for (int j = 0; j < edges; ++j)
		{
			Vector v0, v1;
			GetAreaEdge(holder, i, j, v0, v1);
			open.RemoveAll();
			// The whole edge starts out open, and each two-way connection cuts its shared part out
			// of it. One-way connections return early below and leave the edge open.
			open.AddToTail(EdgeSegment_t{v0, v1});
			ForEachConnection(holder, i, j, [&](int target, int targetEdge) {
				if (!HasConnectionTo(holder, target, targetEdge, i, j))
					return;
				Vector w0, w1;
				GetAreaEdge(holder, target, targetEdge, w0, w1);
				// The neighbour's end points are pulled onto this edge, which gives the stretch
				// the two share. For an edge from 0 to 10 and a neighbour from 4 to 20 that is 4
				// to 10.
				const Vector p0 = ClosestPointOnSegment(w0, v0, v1);
				const Vector p1 = ClosestPointOnSegment(w1, v0, v1);
				const int i0 = internal.AddVertex(p0, kWhite.m_Bytes);
				const int i1 = internal.AddVertex(p1, kWhite.m_Bytes);
				internal.AddLine(i0, i1);
				box.GrowBounds(p0);
				box.GrowBounds(p1);
				// Only the segments open before this connection are cut by it.
				const int before = open.Count();
				for (int s = 0; s < before; ++s)
				{
					// The end points are copied because AddToTail below may move the array's
					// elements.
					const Vector s0 = open[s].m_vStart, s1 = open[s].m_vEnd;
					Vector q0 = ClosestPointOnSegment(p0, s0, s1);
					Vector q1 = ClosestPointOnSegment(p1, s0, s1);
					box.GrowBounds(q0);
					box.GrowBounds(q1);
					// When the shared stretch misses this segment, both points land on the same
					// end and their distance is zero, so the segment stays as it is.
					if ((s1 - s0).Length() <= kMinSegmentLength || (q1 - q0).Length() <= kMinSegmentLength)
						continue;
					// Neighbouring edges can run in opposite directions. The swap puts q0 nearer
					// to s0, so the two remaining pieces keep the segment's direction.
					if (DotProduct(q1 - q0, s1 - s0) < 0.0f)
						std::swap(q0, q1);
					// A segment from 0 to 10 with a shared stretch from 4 to 6 is shortened to 0
					// to 4, and 6 to 10 is appended. A cut at an end leaves a piece of zero
					// length, which is dropped when the open segments are written.
					open[s].m_vEnd = q0;
					open.AddToTail(EdgeSegment_t{q1, s1});
				}
			});
			for (const EdgeSegment_t& segment : open)
			{
				if ((segment.m_vEnd - segment.m_vStart).Length() <= kMinSegmentLength)
					continue;
				const int i0 = external.AddVertex(segment.m_vStart, kWhite.m_Bytes);
				const int i1 = external.AddVertex(segment.m_vEnd, kWhite.m_Bytes);
				external.AddLine(i0, i1);
				box.GrowBounds(segment.m_vStart);
				box.GrowBounds(segment.m_vEnd);
			}
		}
	}
	// The common box replaces the bounds that each writer gathered from its own vertices.
	internal.SetBounds(box.GetMins(), box.GetMaxs());
	external.SetBounds(box.GetMins(), box.GetMaxs());
}

// Connections ----------------------------------------------------------------------------------------------------------

struct NavPortal_t
{
	// The midpoint lies on the edge, the direction runs along it, and the side is at right angles
	// to it within the area's plane.
	Vector m_vMidpoint;
	Vector m_vDirection;
	Vector m_vSide;
};

// The portal of edge b of area a toward edge d of area c.
NavPortal_t ComputeConnectionPortal(const NavMeshHolder* holder, int a, int b, int c, int d)
{
	Vector v0, v1, w0, w1;
	GetAreaEdge(holder, a, b, v0, v1);
	GetAreaEdge(holder, c, d, w0, w1);
	NavPortal_t portal;
	portal.m_vDirection = NormalizedVector(v1 - v0);
	// With the normal (0, 0, 1) and an edge along (1, 0, 0) the side is (0, 1, 0), which points
	// into an area whose corners run counter-clockwise about its normal.
	portal.m_vSide = CrossProduct(GetAreaNormal(holder, a), portal.m_vDirection);
	// The neighbour's ends are first clamped to this edge, so the midpoint is that of the shared
	// stretch: an edge from 0 to 10 and a neighbour from 4 to 20 give (4 + 10) / 2 = 7.
	portal.m_vMidpoint = (ClosestPointOnSegment(w0, v0, v1) + ClosestPointOnSegment(w1, v0, v1)) * 0.5f;
	return portal;
}

// A shaft from p0 to p1, a stem of length 2 along the side and a two-barbed head at its tip.
void AppendConnectionArrow(CNavDebugMeshWriter& writer, const Vector& p0, const Vector& p1, const Vector& direction,
	const Vector& side, const uint8 color[4])
{
	// With p1 at the origin, direction (1, 0, 0) and side (0, 1, 0), the tip is (0, 2, 0) and the
	// barbs end at (1, 1, 0) and (-1, 1, 0). Each arrow takes five vertices and four lines.
	const Vector v2 = p1 + side * 2.0f;
	const int i0 = writer.AddVertex(p0, color);
	const int i1 = writer.AddVertex(p1, color);
	const int i2 = writer.AddVertex(v2, color);
	const int i3 = writer.AddVertex(v2 + (direction - side), color);
	const int i4 = writer.AddVertex(v2 - (side + direction), color);
	writer.AddLine(i0, i1);
	writer.AddLine(i1, i2);
	writer.AddLine(i2, i3);
	writer.AddLine(i2, i4);
}

// Counts the stored connections without checking that they lead to an area of this mesh, so the
// result may exceed the arrows drawn. BuildConnectionMeshes just compares it with zero.
int CountConnections(const NavMeshHolder* holder)
{
	int count = 0;
	const int areas = GetAreaCount(holder);
	for (int i = 0; i < areas; ++i)
		count += GetAreaConnectionCount(holder, i);
	const int ladders = GetLadderCount(holder);
	for (int l = 0; l < ladders; ++l)
		count += GetLadderAreaCount(holder, l);
	return count;
}

void EmitConnections(const NavMeshHolder* holder, CNavDebugMeshWriter& internal, CNavDebugMeshWriter& external)
{
	const int areas = GetAreaCount(holder);
	for (int i = 0; i < areas; ++i)
	{
		const int edges = EdgeCountOf(holder, i);
		for (int j = 0; j < edges; ++j)
		{
			ForEachConnection(holder, i, j, [&](int target, int targetEdge) {
				const NavPortal_t from = ComputeConnectionPortal(holder, i, j, target, targetEdge);
				NavPortal_t to = ComputeConnectionPortal(holder, target, targetEdge, i, j);
				// Just the direction is turned; the side was already computed from the target
				// edge's own direction and keeps pointing the same way. The turn swaps the two
				// barbs and leaves the arrow's shape alone.
				if (DotProduct(to.m_vDirection, from.m_vDirection) < 0.0f)
					to.m_vDirection = to.m_vDirection * -1.0f;
				const bool twoWay = HasConnectionTo(holder, target, targetEdge, i, j);
				const bool near = (from.m_vMidpoint - to.m_vMidpoint).Length() < kInternalArrowDistance;
				// Both conditions are needed for the internal mesh. A two-way connection whose
				// midpoints are 6 or more apart goes to the external mesh but keeps its two-way
				// colour.
				CNavDebugMeshWriter& writer = twoWay && near ? internal : external;
				AppendConnectionArrow(writer, from.m_vMidpoint, to.m_vMidpoint, to.m_vDirection, to.m_vSide,
					(twoWay ? kTwoWayArrow : kOneWayArrow).m_Bytes);
			});
		}
	}

	const int ladders = GetLadderCount(holder);
	for (int l = 0; l < ladders; ++l)
	{
		NavLadderAreaIterator_t it;
		for (BeginLadderAreas(it, holder, l); !LadderAreaDone(it); NextLadderArea(it))
		{
			const int slot = GetLadderAreaSlot(it);
			const int area = GetLadderAreaIndex(it);
			// Entries without an area are passed over, and the slot must lie within 0 to 6 because
			// it indexes the seven ladder colours.
			if (area < 0 || slot < 0 || slot > 6)
				continue;
			const Vector point = slot <= 3 ? GetLadderTop(holder, l) : GetLadderBottom(holder, l);
			const Vector normal = GetAreaNormal(holder, area);
			// The edge the ladder point lies furthest outside of; none when no edge faces it.
			int best = -1;
			float bestScore = 0.0f;
			Vector bestCross;
			const int edges = EdgeCountOf(holder, area);
			for (int e = 0; e < edges; ++e)
			{
				Vector v0, v1;
				GetAreaEdge(holder, area, e, v0, v1);
				// The cross product points out of the area when its corners run counter-clockwise
				// about the normal: an edge along (1, 0, 0) with normal (0, 0, 1) gives (0, -1,
				// 0).
				const Vector cross = NormalizedVector(CrossProduct(v1 - v0, normal));
				// Both vectors have unit length, so the score is the cosine of the angle between
				// the outward direction and the line from the edge's start to the ladder point; it
				// measures direction, not distance. Since bestScore starts at 0, an edge must
				// score above zero to be chosen.
				const float score = DotProduct(NormalizedVector(point - v0), cross);
				if (score > bestScore)
				{
					best = e;
					bestScore = score;
					bestCross = cross;
				}
			}
			if (best < 0)
				continue;
			Vector v0, v1;
			GetAreaEdge(holder, area, best, v0, v1);
			// The negated outward direction turns the arrow's head into the area. Ladder arrows go
			// to the external mesh whatever the slot.
			AppendConnectionArrow(external, point, (v0 + v1) * 0.5f, NormalizedVector(v1 - v0), bestCross * -1.0f,
				kLadderSlotColors[slot].m_Bytes);
		}
	}

	// Both meshes take the box of everything either received.
	CNavDebugMeshWriter box;
	for (const CNavDebugMeshWriter* writer : {&internal, &external})
	{
		// A writer without vertices has no real bounds to give, so it is left out of the common
		// box.
		if (writer->GetVertexCount() == 0)
			continue;
		box.GrowBounds(writer->GetMins());
		box.GrowBounds(writer->GetMaxs());
	}
	internal.SetBounds(box.GetMins(), box.GetMaxs());
	external.SetBounds(box.GetMins(), box.GetMaxs());
}

// Debug triangle meshes --------------------------------------------------------------------------------------------------

void EmitTriangles(const NavDebugTriangleMesh_t& mesh, CNavDebugMeshWriter& writer)
{
	// The vertices are written in their stored order into an empty writer, so the mesh's own
	// indices can be used below without an offset.
	for (const NavDebugTriangleVertex_t& vertex : mesh.m_Vertices)
		writer.AddVertex(vertex.m_vPosition, vertex.m_Color);
	// A count that is not a multiple of three loses its remainder.
	const int triangles = mesh.m_Indices.Count() / 3;
	for (int t = 0; t < triangles; ++t)
		writer.AddTriangle(mesh.m_Indices[3 * t], mesh.m_Indices[3 * t + 1], mesh.m_Indices[3 * t + 2]);
}
} // namespace

const char* GetNavDebugMeshName(int mesh)
{
	static const char* const s_Names[NAV_DEBUG_MESH_COUNT] = {"NavMeshAreas", "NavMeshInternalEdges",
		"NavMeshExternalEdges", "NavMeshInternalConnections", "NavMeshExternalConnections", "NavMeshDebugStageAreas",
		"NavMeshDebugStageEdges", "NavMeshDebugTriangles"};
	// An index out of range gives an empty string rather than null.
	return mesh >= 0 && mesh < NAV_DEBUG_MESH_COUNT ? s_Names[mesh] : "";
}

void CMapNavData::BuildAreaMesh()
{
	if (!HasRenderDevice())
		return;
	// This writer has no buffer and just counts. The second pass must see the same navigation
	// data, since the buffers are sized from this result.
	CNavDebugMeshWriter count;
	EmitAreas(m_pNavData, count);
	CNavDebugBuild build;
	CNavDebugMeshWriter writer(&m_RenderMeshes[NAV_DEBUG_MESH_AREAS], build.Get(), count.GetVertexCount(),
		count.GetIndexCount(), GetNavDebugMeshName(NAV_DEBUG_MESH_AREAS));
	EmitAreas(m_pNavData, writer);
}

void CMapNavData::BuildDebugStageAreaMesh(int stagePolygonCount)
{
	if (!HasRenderDevice())
		return;
	// With no polygons the method leaves before a writer is made for this render mesh.
	if (stagePolygonCount <= 0)
		return;
	CNavDebugMeshWriter count;
	// The count is the caller's and has to belong to the stage in NavDebugStageIndex, because the
	// polygons are read by number from 0 up to it.
	EmitStagePolygons(m_pNavData, NavDebugStageIndex, stagePolygonCount, count);
	CNavDebugBuild build;
	CNavDebugMeshWriter writer(&m_RenderMeshes[NAV_DEBUG_MESH_STAGE_AREAS], build.Get(), count.GetVertexCount(),
		count.GetIndexCount(), GetNavDebugMeshName(NAV_DEBUG_MESH_STAGE_AREAS));
	EmitStagePolygons(m_pNavData, NavDebugStageIndex, stagePolygonCount, writer);
}

void CMapNavData::BuildDebugStageEdgeMesh(int stagePolygonCount)
{
	if (!HasRenderDevice())
		return;
	if (stagePolygonCount <= 0)
		return;
	CNavDebugMeshWriter count;
	EmitStageOutlines(m_pNavData, NavDebugStageIndex, stagePolygonCount, count);
	CNavDebugBuild build;
	CNavDebugMeshWriter writer(&m_RenderMeshes[NAV_DEBUG_MESH_STAGE_EDGES], build.Get(), count.GetVertexCount(),
		count.GetIndexCount(), GetNavDebugMeshName(NAV_DEBUG_MESH_STAGE_EDGES));
	EmitStageOutlines(m_pNavData, NavDebugStageIndex, stagePolygonCount, writer);
}

void CMapNavData::BuildEdgeMeshes()
{
	if (!HasRenderDevice())
		return;
	// A mesh without any two-way connection draws no edges at all.
	const EdgeCounts_t counts = CountEdges(m_pNavData);
	if (counts.m_nTwoWay == 0 || counts.m_nEdges + counts.m_nTwoWay == 0)
		return;
	// One pass of EmitEdges feeds both meshes, so both are counted together before either buffer
	// is made.
	CNavDebugMeshWriter countInternal, countExternal;
	EmitEdges(m_pNavData, countInternal, countExternal);
	CNavDebugBuild build;
	CNavDebugMeshWriter internal(&m_RenderMeshes[NAV_DEBUG_MESH_INTERNAL_EDGES], build.Get(),
		countInternal.GetVertexCount(), countInternal.GetIndexCount(),
		GetNavDebugMeshName(NAV_DEBUG_MESH_INTERNAL_EDGES));
	CNavDebugMeshWriter external(&m_RenderMeshes[NAV_DEBUG_MESH_EXTERNAL_EDGES], build.Get(),
		countExternal.GetVertexCount(), countExternal.GetIndexCount(),
		GetNavDebugMeshName(NAV_DEBUG_MESH_EXTERNAL_EDGES));
	EmitEdges(m_pNavData, internal, external);
}

void CMapNavData::BuildConnectionMeshes()
{
	if (!HasRenderDevice())
		return;
	// Leaves both meshes alone when there is nothing to connect. Past this point one of the two
	// may still come out empty, for example when all connections are close two-way ones.
	if (CountConnections(m_pNavData) == 0)
		return;
	CNavDebugMeshWriter countInternal, countExternal;
	EmitConnections(m_pNavData, countInternal, countExternal);
	CNavDebugBuild build;
	CNavDebugMeshWriter internal(&m_RenderMeshes[NAV_DEBUG_MESH_INTERNAL_CONNECTIONS], build.Get(),
		countInternal.GetVertexCount(), countInternal.GetIndexCount(),
		GetNavDebugMeshName(NAV_DEBUG_MESH_INTERNAL_CONNECTIONS));
	CNavDebugMeshWriter external(&m_RenderMeshes[NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS], build.Get(),
		countExternal.GetVertexCount(), countExternal.GetIndexCount(),
		GetNavDebugMeshName(NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS));
	EmitConnections(m_pNavData, internal, external);
}

void CMapNavData::BuildDebugTriangleMesh()
{
	if (!HasRenderDevice())
		return;
	// The holder, its list and the index are checked in this order because each test relies on the
	// one before it.
	if (!m_pNavData || !m_pNavData->m_pDebugTriangleMeshes ||
		!m_pNavData->m_pDebugTriangleMeshes->IsValidIndex(NavDebugTriangleMeshIndex))
		return;
	const NavDebugTriangleMesh_t& mesh = (*m_pNavData->m_pDebugTriangleMeshes)[NavDebugTriangleMeshIndex];
	CNavDebugMeshWriter count;
	EmitTriangles(mesh, count);
	CNavDebugBuild build;
	CNavDebugMeshWriter writer(&m_RenderMeshes[NAV_DEBUG_MESH_TRIANGLES], build.Get(), count.GetVertexCount(),
		count.GetIndexCount(), GetNavDebugMeshName(NAV_DEBUG_MESH_TRIANGLES));
	EmitTriangles(mesh, writer);
}

// The draw table ---------------------------------------------------------------------------------------------------------

int GetNavDebugMeshDraws(NavDebugMeshDraw_t out[5])
{
	constexpr uint64 kFilledFlags = 0x840000000002ull;
	// Lines: render mode 3, thickness 2, no container flags.
	const NavDebugMeshDraw_t filled = {NAV_DEBUG_MESH_AREAS, 19, false, 0.0f, kFilledFlags};
	int count = 0;
	// Appends a line entry through the same count that the filled entries use, so the draws keep
	// the order of the calls.
	auto lines = [&](int mesh, bool tint) { out[count++] = NavDebugMeshDraw_t{mesh, 3, tint, 2.0f, 0}; };
	switch (CMapNavData::NavDebugDrawMode)
	{
	case NAV_DEBUG_DRAW_MESH:
		// This mode can fill the whole array: the areas, the internal and external edges and the
		// internal and external connections make 5. With areas hidden and internal parts off it
		// gives 2.
		if (!CMapNavData::NavDebugHideAreas)
			out[count++] = filled;
		if (CMapNavData::NavDebugShowInternal)
			lines(NAV_DEBUG_MESH_INTERNAL_EDGES, true);
		lines(NAV_DEBUG_MESH_EXTERNAL_EDGES, true);
		if (CMapNavData::NavDebugShowInternal)
			lines(NAV_DEBUG_MESH_INTERNAL_CONNECTIONS, false);
		lines(NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS, false);
		break;
	case NAV_DEBUG_DRAW_STAGE:
		if (!CMapNavData::NavDebugHideAreas)
		{
			out[count] = filled;
			out[count++].m_nMesh = NAV_DEBUG_MESH_STAGE_AREAS;
		}
		lines(NAV_DEBUG_MESH_STAGE_EDGES, true);
		break;
	case NAV_DEBUG_DRAW_TRIANGLES:
		out[count] = filled;
		out[count++].m_nMesh = NAV_DEBUG_MESH_TRIANGLES;
		break;
	// Other modes return 0 and leave the array untouched, so callers may read just as many entries
	// as the returned count.
	default: break;
	}
	return count;
}
