// The weld's bridge by direct edits against the general path (a temporary triangle collapsed at once): the same welds
// on the same meshes must leave every record, slot, free list, serial, version, data value, owner and change counter
// the same, and give the same answers.
#include "../halfedgemesh_bridge.h"
#include "loosemeshes.h"
#include "polygonmeshtestsupport.h"

#include <meshtestsupport/polygonmeshstate.h>
#include <meshutils/polygonmeshedit.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

using namespace PolygonMeshTest;

namespace
{
enum Shape_t
{
	SHAPE_BOX,
	SHAPE_TWO_BOXES,
	SHAPE_GRID,
	SHAPE_BOX_WITH_VALUES,
	// Subdivided sides: the welds' face notices capture their patches in the edit.
	SHAPE_SUBDIVIDED_BOX,
	// A subdivision sample stream in use: the corner set keeps pool blocks.
	SHAPE_BOX_WITH_SAMPLES,
	SHAPE_WEDGE,
	SHAPE_PRISM_OF_NINE,
	// Corners moved a little, some within the weld distance and one just outside it, so some welds leave gaps.
	SHAPE_NUDGED_BOX,
	SHAPE_FAN_OF_TWENTY,
};

Built_t MakeShape(CPolygonMesh& mesh, Shape_t shape)
{
	Built_t built;
	switch (shape)
	{
	case SHAPE_BOX:
		return LooseBox(mesh, Vector(0, 0, 0), 64.0f);
	case SHAPE_TWO_BOXES:
	{
		built = LooseBox(mesh, Vector(0, 0, 0), 1.0f);
		// Touching along one side, so the second box's corners weld into the first's.
		const Built_t second = LooseBox(mesh, Vector(1, 0, 0), 1.0f);
		built.m_Vertices.insert(built.m_Vertices.end(), second.m_Vertices.begin(), second.m_Vertices.end());
		built.m_Faces.insert(built.m_Faces.end(), second.m_Faces.begin(), second.m_Faces.end());
		return built;
	}
	case SHAPE_GRID:
		return LooseGrid(mesh, 3, 2);
	case SHAPE_BOX_WITH_VALUES:
		built = LooseBox(mesh, Vector(8, -4, 2), 16.0f);
		AddValueStreams(mesh, built);
		return built;
	case SHAPE_SUBDIVIDED_BOX:
		built = LooseBox(mesh, Vector(0, 0, 0), 4.0f);
		AddValueStreams(mesh, built);
		mesh.SetFaceSubdivisionLevel(built.m_Faces[1], 1);
		mesh.SetFaceSubdivisionLevel(built.m_Faces[4], 2);
		return built;
	case SHAPE_BOX_WITH_SAMPLES:
	{
		built = LooseBox(mesh, Vector(0, 0, 0), 4.0f);
		AddValueStreams(mesh, built);
		BindToNewSubdivisionStream(mesh, mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TEXCOORD),
		                           "samples");
		mesh.SetFaceSubdivisionLevel(built.m_Faces[2], 1);
		return built;
	}
	case SHAPE_WEDGE:
		built = LoosePrism(mesh, 3, 8.0f, 4.0f);
		AddValueStreams(mesh, built);
		return built;
	case SHAPE_PRISM_OF_NINE:
		return LoosePrism(mesh, 9, 16.0f, 32.0f);
	case SHAPE_NUDGED_BOX:
	{
		built = LooseBox(mesh, Vector(0, 0, 0), 8.0f);
		const PolygonMeshStreamId_t position = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
		Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(position);
		const Vector nudges[4] = {Vector(0.004f, 0, 0), Vector(0, -0.003f, 0.002f), Vector(0, 0, 0.0098f),
		                          Vector(0.02f, 0, 0)};
		for (int i = 0; i < 4; ++i)
			pPositions[mesh.GetVertexDataIndex(built.m_Vertices[size_t(5 * i + 1)])] += nudges[i];
		AddValueStreams(mesh, built);
		return built;
	}
	case SHAPE_FAN_OF_TWENTY:
		built = LooseFan(mesh, 20);
		AddValueStreams(mesh, built);
		return built;
	}
	return built;
}

// The same welds, made once by each path.
struct Run_t
{
	std::vector<unsigned char> m_State;
	std::vector<int> m_Answers;
	std::vector<int64> m_Edits;
};

enum Weld_t
{
	WELD_WITHIN_DISTANCE,
	WELD_PAIRS,
	WELD_PAIRS_IN_ONE_EDIT,
	WELD_PAIRS_IN_ONE_REMAPPING_EDIT,
	// Open sides seamed two at a time: the topology's own weld, without the mesh as the owner, and its trials.
	WELD_EDGES,
};

Run_t RunWelds(Shape_t shape, Weld_t weld, unsigned nSeed, bool bDirect)
{
	HalfEdgeBridge::SetEnabled(bDirect);
	CEditLoggingMesh mesh;
	Built_t built = MakeShape(mesh, shape);
	std::mt19937 random(nSeed);
	std::shuffle(built.m_Vertices.begin(), built.m_Vertices.end(), random);
	Run_t run;
	if (weld == WELD_WITHIN_DISTANCE)
	{
		PolygonMeshHandleList_t list, out;
		for (const VertexHandle_t& h : built.m_Vertices)
			list.AddToTail(h);
		run.m_Answers.push_back(mesh.MergeVerticesWithinDistance(list, 0.01f, false, nSeed % 2 == 0, &out));
		for (const VertexHandle_t& h : out)
			run.m_Answers.push_back(int(h.m_nHandle));
	}
	else if (weld == WELD_EDGES)
	{
		PolygonMeshHandleList_t edges;
		mesh.m_Topology.GetOpenEdges(edges);
		std::vector<std::pair<HalfEdgeHandle_t, HalfEdgeHandle_t>> pairs;
		for (int i = 0; i < edges.Count(); ++i)
		{
			for (int j = i + 1; j < edges.Count(); ++j)
				pairs.emplace_back(edges[i], edges[j]);
		}
		std::shuffle(pairs.begin(), pairs.end(), random);
		for (const auto& [hA, hB] : pairs)
		{
			if (!mesh.m_Topology.IsHalfEdgeValid(hA) || !mesh.m_Topology.IsHalfEdgeValid(hB))
				continue;
			HalfEdgeHandle_t hOut;
			const bool bMerged = mesh.MergeEdges(hA, hB, 0.5f, &hOut);
			run.m_Answers.push_back(bMerged ? int(hOut.m_nHandle) : -1);
		}
	}
	else
	{
		// Every pair of coincident corners, in shuffled order, each through MergeVertices.
		std::unique_ptr<CPolygonMeshScopedEdit> pEdit;
		if (weld == WELD_PAIRS_IN_ONE_EDIT || weld == WELD_PAIRS_IN_ONE_REMAPPING_EDIT)
			pEdit = std::make_unique<CPolygonMeshScopedEdit>(&mesh, "Welds", weld == WELD_PAIRS_IN_ONE_REMAPPING_EDIT);
		std::vector<std::pair<VertexHandle_t, VertexHandle_t>> pairs;
		for (size_t i = 0; i < built.m_Vertices.size(); ++i)
		{
			for (size_t j = i + 1; j < built.m_Vertices.size(); ++j)
			{
				if ((Position(mesh, built.m_Vertices[i]) - Position(mesh, built.m_Vertices[j])).LengthSqr() < 1e-6f)
					pairs.emplace_back(built.m_Vertices[i], built.m_Vertices[j]);
			}
		}
		std::shuffle(pairs.begin(), pairs.end(), random);
		// A welded vertex is replaced by a new one: each corner's current vertex is followed through the welds.
		std::vector<std::pair<VertexHandle_t, VertexHandle_t>> renamed;
		const auto current = [&](VertexHandle_t h)
		{
			for (const auto& [hOld, hNew] : renamed)
			{
				if (h == hOld)
					h = hNew;
			}
			return h;
		};
		for (const auto& [hA, hB] : pairs)
		{
			const VertexHandle_t a = current(hA), b = current(hB);
			VertexHandle_t hOut;
			const bool bMerged = mesh.MergeVertices(a, b, 0.5f, &hOut);
			run.m_Answers.push_back(bMerged ? int(hOut.m_nHandle) : -1);
			if (bMerged)
				renamed.emplace_back(a, hOut), renamed.emplace_back(b, hOut);
		}
		pEdit.reset();
	}
	run.m_State = MeshTestSupport::PolygonMeshStateBytes(mesh);
	run.m_Edits = mesh.m_Log;
	ExpectConsistent(mesh);
	HalfEdgeBridge::SetEnabled(true);
	return run;
}
} // namespace

TEST(PolygonMeshBridge, DirectEditsLeaveWhatTheTriangleAndItsCollapseLeave)
{
	const int64 nBridgesBefore = HalfEdgeBridge::GetBridgeCount();
	for (const Shape_t shape :
	     {SHAPE_BOX, SHAPE_TWO_BOXES, SHAPE_GRID, SHAPE_BOX_WITH_VALUES, SHAPE_SUBDIVIDED_BOX, SHAPE_BOX_WITH_SAMPLES,
	      SHAPE_WEDGE, SHAPE_PRISM_OF_NINE, SHAPE_NUDGED_BOX, SHAPE_FAN_OF_TWENTY})
	{
		for (const Weld_t weld :
		     {WELD_WITHIN_DISTANCE, WELD_PAIRS, WELD_PAIRS_IN_ONE_EDIT, WELD_PAIRS_IN_ONE_REMAPPING_EDIT, WELD_EDGES})
		{
			for (unsigned nSeed = 0; nSeed < 24; ++nSeed)
			{
				SCOPED_TRACE(::testing::Message() << "shape " << shape << ", weld " << weld << ", seed " << nSeed);
				const Run_t general = RunWelds(shape, weld, nSeed, false);
				const Run_t direct = RunWelds(shape, weld, nSeed, true);
				EXPECT_EQ(direct.m_Answers, general.m_Answers);
				EXPECT_TRUE(direct.m_State == general.m_State);
				EXPECT_EQ(direct.m_Edits, general.m_Edits);
			}
		}
	}
	// The shapes reach the direct edits, and not only them.
	EXPECT_GT(HalfEdgeBridge::GetBridgeCount(), nBridgesBefore);
}

// A bridge whose collapse refuses once the triangle is made: A and B share the neighbour Y, which no side of the
// triangle reaches, so the weld would pinch the fan around Y. The triangle goes again, and the mesh's records and
// data end as the general path leaves them.
TEST(PolygonMeshBridge, RefusedCollapseAfterTheTriangleLeavesWhatTheGeneralPathLeaves)
{
	const auto run = [](bool bDirect, bool bInEdit, bool* pMerged)
	{
		HalfEdgeBridge::SetEnabled(bDirect);
		CPolygonMesh mesh;
		// Y = 0, A = 1, X = 2, B = 3, Z = 4: a fan around Y whose border runs A -> X -> B -> Z -> Y -> A.
		const Built_t built =
		    Build(mesh, {{0, 0, 0}, {-1, 1, 0}, {0, 2, 0}, {1, 1, 0}, {1, -1, 0}}, {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}});
		AddValueStreams(mesh, built);
		std::unique_ptr<CPolygonMeshScopedEdit> pEdit;
		if (bInEdit)
			pEdit = std::make_unique<CPolygonMeshScopedEdit>(&mesh, "Weld");
		VertexHandle_t hOut;
		*pMerged = mesh.MergeVertices(built.m_Vertices[1], built.m_Vertices[3], 0.5f, &hOut);
		pEdit.reset();
		ExpectConsistent(mesh);
		HalfEdgeBridge::SetEnabled(true);
		return MeshTestSupport::PolygonMeshStateBytes(mesh);
	};
	for (const bool bInEdit : {false, true})
	{
		bool bGeneral = true, bDirect = true;
		const std::vector<unsigned char> general = run(false, bInEdit, &bGeneral);
		const std::vector<unsigned char> direct = run(true, bInEdit, &bDirect);
		EXPECT_FALSE(bGeneral);
		EXPECT_FALSE(bDirect);
		EXPECT_TRUE(direct == general);
	}
}

// Bridges at a vertex of many faces: the loose fan's rims are welded first, so each weld of a centre corner into the
// centre welded so far bridges across their shared rim vertex, from a fan that grows past the few half-edges the
// direct edits keep at hand. Both orders of the pair, so that the centre is the closing edge's start as well as its end.
TEST(PolygonMeshBridge, BridgesAtAVertexOfManyFacesLeaveWhatTheGeneralPathLeaves)
{
	const auto run = [](bool bDirect, bool bCentreFirst, std::vector<int>* pAnswers)
	{
		HalfEdgeBridge::SetEnabled(bDirect);
		CPolygonMesh mesh;
		const int n = 20;
		const Built_t built = LooseFan(mesh, n);
		AddValueStreams(mesh, built);
		// Triangle i has the centre at corner 3i, then the rim points i and i + 1.
		for (int i = 0; i < n; ++i)
		{
			VertexHandle_t hOut;
			const bool bMerged = mesh.MergeVertices(built.m_Vertices[size_t(3 * i + 2)],
			                                        built.m_Vertices[size_t(3 * ((i + 1) % n) + 1)], 0.5f, &hOut);
			pAnswers->push_back(bMerged ? int(hOut.m_nHandle) : -1);
		}
		VertexHandle_t hCentre = built.m_Vertices[0];
		for (int i = 1; i < n; ++i)
		{
			const VertexHandle_t hCorner = built.m_Vertices[size_t(3 * i)];
			VertexHandle_t hOut;
			const bool bMerged = bCentreFirst ? mesh.MergeVertices(hCentre, hCorner, 0.5f, &hOut)
			                                  : mesh.MergeVertices(hCorner, hCentre, 0.5f, &hOut);
			pAnswers->push_back(bMerged ? int(hOut.m_nHandle) : -1);
			if (bMerged)
				hCentre = hOut;
		}
		ExpectConsistent(mesh);
		HalfEdgeBridge::SetEnabled(true);
		return MeshTestSupport::PolygonMeshStateBytes(mesh);
	};
	for (const bool bCentreFirst : {false, true})
	{
		SCOPED_TRACE(bCentreFirst ? "centre first" : "centre second");
		std::vector<int> general, direct;
		const int64 nBridgesBefore = HalfEdgeBridge::GetBridgeCount();
		const std::vector<unsigned char> generalState = run(false, bCentreFirst, &general);
		const std::vector<unsigned char> directState = run(true, bCentreFirst, &direct);
		EXPECT_EQ(direct, general);
		EXPECT_TRUE(directState == generalState);
		// Every weld of the centre but the last (which closes the ring) is a bridge the direct edits make.
		EXPECT_GE(HalfEdgeBridge::GetBridgeCount() - nBridgesBefore, 18);
		EXPECT_EQ(std::count(general.begin(), general.end(), -1), 0);
	}
}
