// The weld's table of a representative's fan answers every question exactly as walking the fan does: the first
// half-edge to the member, or else the sole open side, on meshes of every shape met while welding; and the weld by
// distance leaves the same mesh as the pair by pair weld it was written from.
#include "../meshweldfan.h"
#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshedit.h>

#include <cmath>

using namespace PolygonMeshTest;

namespace
{
// The walk the weld made before it kept a table: one lap of A's fan, stopping at the first half-edge to B, counting
// A's open outgoing half-edges on the way.
HalfEdgeHandle_t WalkedJoinOrSoleOpen(const CHalfEdgeMesh& mesh, const VertexHandle_t& hA, const VertexHandle_t& hB,
                                      HalfEdgeHandle_t* pSoleOpen)
{
	int nOpen = 0;
	HalfEdgeHandle_t hFirstOpen;
	const HalfEdgeHandle_t hJoin = mesh.FindOutgoingHalfEdge(hA, [&](const HalfEdgeHandle_t& h, const HalfEdge_t& he) {
		if (he.m_hVertex == hB)
			return true;
		if (!mesh.m_Faces.IsValid(he.m_hFace) && nOpen++ == 0)
			hFirstOpen = h;
		return false;
	});
	*pSoleOpen = !hJoin.HasIndex() && nOpen == 1 ? hFirstOpen : HalfEdgeHandle_t{};
	return hJoin;
}

// Asks the table about every vertex from every vertex (gone ones and the invalid handle included), each A asked
// several times in a row as a weld asks its representative, and compares with the walk. Returns the pairs asked.
int ExpectFanLookupMatchesWalk(const CHalfEdgeMesh& mesh, const std::vector<VertexHandle_t>& vertices, const char* pName)
{
	std::vector<VertexHandle_t> all = vertices;
	all.push_back(InvalidVertexHandle());
	CWeldFanLookup fans;
	int nAsked = 0;
	for (const VertexHandle_t& hA : all)
	{
		// Twice over: the second round is answered from the table read in the first.
		for (int nRound = 0; nRound < 2; ++nRound)
		{
			for (const VertexHandle_t& hB : all)
			{
				HalfEdgeHandle_t hWalkedOpen, hLookedUpOpen;
				const HalfEdgeHandle_t hWalked = WalkedJoinOrSoleOpen(mesh, hA, hB, &hWalkedOpen);
				const HalfEdgeHandle_t hLookedUp = fans.FindJoinOrSoleOpen(mesh, hA, hB, &hLookedUpOpen);
				EXPECT_EQ(hWalked.m_nHandle, hLookedUp.m_nHandle) << pName << " join " << hA.m_nHandle << " -> " << hB.m_nHandle;
				EXPECT_EQ(hWalkedOpen.m_nHandle, hLookedUpOpen.m_nHandle)
					<< pName << " open side " << hA.m_nHandle << " -> " << hB.m_nHandle;
				++nAsked;
			}
		}
	}
	return nAsked;
}

// n separate triangles around the origin (corner 0 of each at the centre), built in the order given, so that a
// weld's centre group lists faces that do not yet touch the ones welded before them.
Built_t LooseFacesAroundCentre(CPolygonMesh& mesh, const std::vector<int>& order, int n, bool bClosed)
{
	std::vector<Vector> p;
	std::vector<std::vector<int>> faces;
	const auto ring = [n, bClosed](int i) {
		const float a = (bClosed ? 6.2831853f : 3.0f) * float(bClosed ? i % n : i) / float(n);
		return Vector(4.0f * std::cos(a), 4.0f * std::sin(a), 0.0f);
	};
	for (const int i : order)
	{
		const int nBase = int(p.size());
		p.push_back(Vector(0, 0, 0));
		p.push_back(ring(i));
		p.push_back(ring(i + 1));
		faces.push_back({nBase, nBase + 1, nBase + 2});
	}
	return Build(mesh, p, faces);
}

struct FanFixture_t
{
	const char* m_pName;
	std::vector<Vector> m_Positions;
	std::vector<std::vector<int>> m_Faces;
};

// A centre with more half-edges than a look-up searches step by step: n triangles around it, closed or open, and
// with bTwice a second such fan touching the first only at the centre.
FanFixture_t WideFan(const char* pName, int n, bool bClosed, bool bTwice)
{
	FanFixture_t fixture{pName, {{0, 0, 0}}, {}};
	for (int nFan = 0; nFan < (bTwice ? 2 : 1); ++nFan)
	{
		const int nFirst = int(fixture.m_Positions.size());
		const int nCorners = bClosed ? n : n + 1;
		for (int i = 0; i < nCorners; ++i)
		{
			const float a = (bClosed ? 6.2831853f : 3.0f) * float(i) / float(n);
			fixture.m_Positions.push_back(Vector(4.0f * std::cos(a), 4.0f * std::sin(a), float(nFan)));
		}
		for (int i = 0; i < n; ++i)
			fixture.m_Faces.push_back({0, nFirst + i, nFirst + (i + 1) % nCorners});
	}
	return fixture;
}

const std::vector<FanFixture_t>& WeldFanFixtures()
{
	static const std::vector<FanFixture_t> s_Fixtures = {
		WideFan("wide closed fan", 20, true, false),
		WideFan("wide open fan", 19, false, false),
		WideFan("two wide open fans at one centre", 12, false, true),
		{"closed fan", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}}},
		{"open fan", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}, {{0, 1, 2}, {0, 2, 3}}},
		// Two triangles meeting at one corner: that corner has two open sides.
		{"bow tie", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {{0, 1, 2}, {0, 3, 4}}},
		{"repeated positions", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{0, 3, 1}, {1, 4, 2}}},
		{"zero-area triangle", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}},
		{"collinear corners", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3, 4, 5}}},
		{"quad strip", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{0, 1, 4, 3}, {1, 2, 5, 4}}},
		{"lone vertices", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {5, 5, 5}}, {{0, 1, 2}}},
	};
	return s_Fixtures;
}
} // namespace

TEST(PolygonMeshWeldFan, LookupAnswersAsTheWalkOnEveryShape)
{
	for (const FanFixture_t& fixture : WeldFanFixtures())
	{
		CPolygonMesh mesh;
		const Built_t built = Build(mesh, fixture.m_Positions, fixture.m_Faces);
		const int nAsked = ExpectFanLookupMatchesWalk(mesh.GetTopology(), built.m_Vertices, fixture.m_pName);
		EXPECT_EQ(nAsked, 2 * int((built.m_Vertices.size() + 1) * (built.m_Vertices.size() + 1))) << fixture.m_pName;
	}
}

// Every state a weld of loose faces passes through, one pair at a time (refusals included), and each state's
// vertices, the welded-away ones among them.
TEST(PolygonMeshWeldFan, LookupAnswersAsTheWalkWhileLooseFacesAreWelded)
{
	CPolygonMesh mesh;
	const int n = 6;
	const Built_t built = LooseFacesAroundCentre(mesh, {0, 2, 4, 1, 3, 5}, n, true);
	std::vector<VertexHandle_t> seen = built.m_Vertices;
	// Pairs of coincident corners, the centre's last: the ring's first, then the centre's.
	std::vector<std::pair<int, int>> pairs;
	for (size_t i = 0; i < built.m_Vertices.size(); ++i)
	{
		for (size_t j = i + 1; j < built.m_Vertices.size(); ++j)
		{
			if ((Position(mesh, built.m_Vertices[i]) - Position(mesh, built.m_Vertices[j])).LengthSqr() < 1e-8f)
				pairs.emplace_back(int(i), int(j));
		}
	}
	std::vector<VertexHandle_t> current = built.m_Vertices;
	int nStates = 0, nRefused = 0;
	for (int nRound = 0; nRound < 3; ++nRound)
	{
		for (const auto& [i, j] : pairs)
		{
			const VertexHandle_t hA = current[size_t(i)], hB = current[size_t(j)];
			if (hA == hB || !mesh.GetTopology().IsVertexValid(hA) || !mesh.GetTopology().IsVertexValid(hB))
				continue;
			VertexHandle_t hWelded;
			if (!mesh.MergeVertices(hA, hB, 0.5f, &hWelded))
			{
				++nRefused;
				continue;
			}
			seen.push_back(hWelded);
			for (VertexHandle_t& h : current)
			{
				if (h == hA || h == hB)
					h = hWelded;
			}
			ExpectFanLookupMatchesWalk(mesh.GetTopology(), seen, "loose faces");
			++nStates;
		}
	}
	// Welds went through and were refused on the way, so both kinds of state were compared.
	EXPECT_GT(nStates, n);
	EXPECT_GT(nRefused, 0);
	ExpectConsistent(mesh);
}

namespace
{
// The weld by distance as it ran before it kept a table, for averaging welds without inserted edges: groups around
// each seed in candidate order, welds pair by pair through MergeVertices in passes and sweeps, each group's
// representative set to the mean of what it took in.
int ReferenceWeldWithinDistance(CPolygonMesh& mesh, const PolygonMeshHandleList_t& vertices, float flDistance)
{
	CPolygonMeshScopedEdit edit(&mesh, "MergeVerticesWithinDistance");
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	std::vector<VertexHandle_t> candidates;
	for (const VertexHandle_t& h : vertices)
	{
		if (topology.IsVertexValid(h))
			candidates.push_back(h);
	}
	struct Group_t
	{
		std::vector<VertexHandle_t> m_Members;
		VertexHandle_t m_hRepresentative;
		Vector m_vSum;
		int m_nMerged = 1;
		bool m_bFinished = false;
	};
	int nResult = 0;
	for (int nSweep = 0; nSweep < 10 && candidates.size() >= 2; ++nSweep)
	{
		std::vector<Vector> positions;
		for (const VertexHandle_t& h : candidates)
			positions.push_back(Position(mesh, h));
		std::vector<int> groupOf(candidates.size(), -1);
		std::vector<Group_t> groups;
		std::vector<std::vector<Vector>> memberPositions;
		for (size_t nSeed = 0; nSeed < candidates.size(); ++nSeed)
		{
			if (groupOf[nSeed] >= 0)
				continue;
			groupOf[nSeed] = int(groups.size());
			Group_t& group = groups.emplace_back();
			std::vector<Vector>& groupPositions = memberPositions.emplace_back();
			group.m_Members.push_back(candidates[nSeed]);
			groupPositions.push_back(positions[nSeed]);
			for (size_t i = nSeed + 1; i < candidates.size(); ++i)
			{
				if (groupOf[i] < 0 && (positions[i] - positions[nSeed]).LengthSqr() <= flDistance * flDistance)
				{
					groupOf[i] = groupOf[nSeed];
					group.m_Members.push_back(candidates[i]);
					groupPositions.push_back(positions[i]);
				}
			}
		}
		for (size_t g = 0; g < groups.size(); ++g)
		{
			groups[g].m_hRepresentative = groups[g].m_Members[0];
			groups[g].m_vSum = memberPositions[g][0];
			groups[g].m_Members[0] = InvalidVertexHandle();
		}
		for (size_t nPass = 0; nPass < candidates.size(); ++nPass)
		{
			int nSuccesses = 0, nFailures = 0;
			for (size_t g = 0; g < groups.size(); ++g)
			{
				Group_t& group = groups[g];
				if (group.m_Members.size() < 2 || group.m_bFinished)
					continue;
				int nGroupFailures = 0;
				for (size_t m = 1; m < group.m_Members.size(); ++m)
				{
					if (!topology.IsVertexValid(group.m_Members[m]))
						continue;
					VertexHandle_t hWelded;
					if (mesh.MergeVertices(group.m_hRepresentative, group.m_Members[m], 0.5f, &hWelded))
					{
						group.m_vSum += memberPositions[g][m];
						++group.m_nMerged;
						group.m_hRepresentative = hWelded;
						group.m_Members[m] = InvalidVertexHandle();
						++nSuccesses;
					}
					else
					{
						++nFailures;
						++nGroupFailures;
					}
				}
				if (nGroupFailures == 0)
					group.m_bFinished = true;
			}
			if (nFailures == 0 || nSuccesses == 0)
				break;
		}
		Vector* pPositions =
			mesh.m_VertexData.GetStreamValues<Vector>(mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
		candidates.clear();
		for (Group_t& group : groups)
		{
			const int d = mesh.GetVertexDataIndex(group.m_hRepresentative);
			if (d >= 0)
				pPositions[d] = group.m_vSum * (1.0f / float(group.m_nMerged));
			if (group.m_nMerged > 1)
				nResult += group.m_nMerged;
			for (const VertexHandle_t& h : group.m_Members)
			{
				if (topology.IsVertexValid(h))
					candidates.push_back(h);
			}
		}
	}
	return nResult;
}

// Every vertex, half-edge and face handle with the half-edges' links, and every vertex's position.
struct WeldedShape_t
{
	std::vector<uint32> m_Topology;
	std::vector<float> m_Positions;
	bool operator==(const WeldedShape_t&) const = default;
};

WeldedShape_t ShapeOf(const CPolygonMesh& mesh)
{
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	WeldedShape_t shape;
	PolygonMeshHandleList_t list;
	topology.GetAllVertices(list);
	for (const VertexHandle_t& h : list)
	{
		const Vector p = Position(mesh, h);
		shape.m_Topology.push_back(h.m_nHandle);
		shape.m_Topology.push_back(topology.GetVertexHalfEdge(h).m_nHandle);
		shape.m_Positions.insert(shape.m_Positions.end(), {p.x, p.y, p.z});
	}
	topology.GetAllHalfEdges(list);
	for (const HalfEdgeHandle_t& h : list)
	{
		shape.m_Topology.insert(shape.m_Topology.end(),
			{h.m_nHandle, topology.GetHalfEdgeVertex(h).m_nHandle, topology.GetHalfEdgeNext(h).m_nHandle,
			 topology.GetHalfEdgeOpposite(h).m_nHandle, topology.GetHalfEdgeFace(h).m_nHandle});
	}
	topology.GetAllFaces(list);
	for (const FaceHandle_t& h : list)
		shape.m_Topology.insert(shape.m_Topology.end(), {h.m_nHandle, topology.GetFaceHalfEdge(h).m_nHandle});
	return shape;
}

struct WeldCase_t
{
	const char* m_pName;
	std::vector<Vector> m_Positions;
	std::vector<std::vector<int>> m_Faces;
	float m_flDistance;
};

// Loose faces as a brush's sides come: each face with corners of its own.
WeldCase_t SeparateFaces(const char* pName, const std::vector<std::vector<Vector>>& loops, float flDistance)
{
	WeldCase_t c{pName, {}, {}, flDistance};
	for (const std::vector<Vector>& loop : loops)
	{
		std::vector<int>& face = c.m_Faces.emplace_back();
		for (const Vector& p : loop)
		{
			face.push_back(int(c.m_Positions.size()));
			c.m_Positions.push_back(p);
		}
	}
	return c;
}

// A ring of n quads closed by a triangle fan at each end, every side separate, sides listed in ring order or with
// the even ones first.
WeldCase_t ManySidedSolid(const char* pName, int n, bool bEvenFirst)
{
	const auto ring = [n](int i, float z) {
		const float a = 6.2831853f * float(i % n) / float(n);
		return Vector(8.0f * std::cos(a), 8.0f * std::sin(a), z);
	};
	std::vector<int> order;
	for (int i = 0; i < n; i += bEvenFirst ? 2 : 1)
		order.push_back(i);
	for (int i = 1; bEvenFirst && i < n; i += 2)
		order.push_back(i);
	std::vector<std::vector<Vector>> loops;
	for (const int i : order)
	{
		loops.push_back({ring(i, 0), ring(i + 1, 0), ring(i + 1, 2), ring(i, 2)});
		loops.push_back({ring(i + 1, 0), ring(i, 0), Vector(0, 0, -1)});
		loops.push_back({ring(i, 2), ring(i + 1, 2), Vector(0, 0, 3)});
	}
	return SeparateFaces(pName, loops, 0.001f);
}

std::vector<WeldCase_t> WeldSamenessCases()
{
	std::vector<WeldCase_t> cases;
	for (const int n : {5, 12, 33})
	{
		cases.push_back(ManySidedSolid("solid in ring order", n, false));
		cases.push_back(ManySidedSolid("solid with even sides first", n, true));
	}
	// Fans of separate triangles whose centres are listed out of ring order; open and closed.
	for (const bool bClosed : {true, false})
	{
		const int n = 24;
		std::vector<std::vector<Vector>> loops;
		for (int k = 0; k < n; ++k)
		{
			const int i = (k * 7) % n;
			const float a0 = (bClosed ? 6.2831853f : 3.0f) * float(i) / float(n);
			const float a1 = (bClosed ? 6.2831853f : 3.0f) * float(i + 1 == n && bClosed ? 0 : i + 1) / float(n);
			loops.push_back({{0, 0, 0}, {4 * std::cos(a0), 4 * std::sin(a0), 0}, {4 * std::cos(a1), 4 * std::sin(a1), 0}});
		}
		cases.push_back(SeparateFaces(bClosed ? "closed fan of loose faces" : "open fan of loose faces", loops, 0.001f));
	}
	// Corners exactly at the weld distance from a seed (0.5 is exact in binary), corners just beyond it, repeated
	// corners, collinear corners and a zero-area triangle.
	cases.push_back(SeparateFaces("at the distance",
		{{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{0.5f, 0, 0}, {0, 4.5f, 0}, {-4, 0, 0}}, {{0, 0.5f, 0}, {-4, 0, 0}, {0, -4, 0}},
		 {{0, 0, 0.50001f}, {0, -4, 0}, {4, 0, 0}}},
		0.5f));
	cases.push_back(SeparateFaces("repeated and collinear corners",
		{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{2, 0, 0}, {1, 0, 0}, {1, -1, 0}},
		 {{1, 0, 0}, {0, 0, 0}, {1, -1, 0}}, {{0, 1, 0}, {2, 1, 0}, {1, 1, 0}}},
		0.0f));
	cases.push_back(SeparateFaces("zero-area triangle",
		{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {{2, 0, 0}, {1, 0, 0}, {1, -1, 0}}}, 0.01f));
	cases.push_back(SeparateFaces("one point for all",
		{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}}, {{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}},
		 {{0, 0, 0}, {0, -1, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}},
		0.001f));
	// A corner with two open sides refuses a loose face's corner, then takes in the corners joined to it by edges
	// of no length, the second of which it reaches only once the first is welded.
	cases.push_back({"corner joined by edges of no length",
		{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}, {0, 0, 0}, {0, -2, 0}, {1, -2, 0}, {0, 0, 0}, {0, 0, 0}},
		{{0, 8, 9, 1, 2}, {0, 3, 4}, {5, 6, 7}},
		0.001f});
	return cases;
}
} // namespace

// The weld leaves the same mesh, handle for handle and position for position, and counts the same, as the pair by
// pair weld it was written from.
TEST(PolygonMeshWeldFan, WeldLeavesWhatThePairByPairWeldLeaves)
{
	for (const WeldCase_t& c : WeldSamenessCases())
	{
		CPolygonMesh welded, reference;
		const Built_t builtWelded = Build(welded, c.m_Positions, c.m_Faces);
		const Built_t builtReference = Build(reference, c.m_Positions, c.m_Faces);
		PolygonMeshHandleList_t listWelded, listReference;
		for (size_t i = 0; i < builtWelded.m_Vertices.size(); ++i)
		{
			listWelded.AddToTail(builtWelded.m_Vertices[i]);
			listReference.AddToTail(builtReference.m_Vertices[i]);
		}
		const int nReference = ReferenceWeldWithinDistance(reference, listReference, c.m_flDistance);
		const int nWelded = welded.MergeVerticesWithinDistance(listWelded, c.m_flDistance, false, true, nullptr);
		EXPECT_EQ(nWelded, nReference) << c.m_pName << " " << c.m_Faces.size();
		EXPECT_GT(nWelded, 0) << c.m_pName;
		EXPECT_TRUE(ShapeOf(welded) == ShapeOf(reference)) << c.m_pName << " " << c.m_Faces.size();
		EXPECT_LT(welded.GetVertexCount(), int(c.m_Positions.size())) << c.m_pName;
		ExpectConsistent(welded);
	}
}
