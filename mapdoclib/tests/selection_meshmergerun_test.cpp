// Merging a long list of meshes into one: the run that shares one edit record and rebuilds the target's derived data
// once must leave exactly what merging the donors one by one leaves (topology, every stream value, materials,
// placement, the removed donors), and the whole weld of a tiled grid still gives one connected surface.
#include "../selection/meshmergerun.h"
#include "mapmeshtestsupport.h"

#include <mapdoclib/selection/meshmerge.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace
{
constexpr float kMergeRunCell = 64.0f;

// A grid of squares, each cut into two triangles: 20 x 10 squares make a 20 x 20 grid of triangle meshes.
struct MergeRunGridOptions_t
{
	int m_nWidth = 20;
	int m_nHeight = 10;
	bool m_bTwoMaterials = false;
	// Heights that vary over the grid, so that neighbouring triangles have different normals and tangents.
	bool m_bHilly = false;
};

float MergeRunHeight(int x, int y, bool hilly)
{
	return hilly ? float((x * 7 + y * 13) % 5) * 9.0f : 0.0f;
}

// The triangles of a square grid, each its own mesh node made as the map conversion makes them: texture-plane
// polygons without material loading, bad faces removed, the pivot centred, then added to the document.
std::vector<CMapMesh*> MergeRunAddGrid(CMapDoc& doc, const std::function<CMapMesh*()>& newMesh,
	const MergeRunGridOptions_t& options)
{
	std::vector<CMapMesh*> meshes;
	for (int y = 0; y < options.m_nHeight; ++y)
	{
		for (int x = 0; x < options.m_nWidth; ++x)
		{
			Vector corner[4];
			const int cx[4] = {x, x + 1, x + 1, x};
			const int cy[4] = {y, y, y + 1, y + 1};
			for (int k = 0; k < 4; ++k)
				corner[k] = Vector(cx[k] * kMergeRunCell, cy[k] * kMergeRunCell, MergeRunHeight(cx[k], cy[k], options.m_bHilly));
			const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
			for (int t = 0; t < 2; ++t)
			{
				CUtlVector<TexturePlanePolygon_t> polygons;
				TexturePlanePolygon_t& polygon = polygons[polygons.AddToTail()];
				const bool second = options.m_bTwoMaterials && ((x + y + t) % 3 == 0);
				polygon.m_Material = second ? "materials/dev/b.zmat" : "materials/dev/a.zmat";
				for (int k = 2; k >= 0; --k)
				{
					TexturePlaneVertex_t vertex;
					vertex.m_vPosition = corner[triangles[t][k]];
					vertex.m_vTexcoord = Vector2D(vertex.m_vPosition.x / 128.0f, vertex.m_vPosition.y / 96.0f);
					polygon.m_Vertices.AddToTail(vertex);
				}
				CMapMesh* mesh = newMesh();
				mesh->ConstructFromTexturePlanePolygons(polygons, MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD);
				mesh->RemoveBadFaces();
				mesh->CenterPivotOnMesh();
				doc.AddObject(mesh);
				meshes.push_back(mesh);
			}
		}
	}
	return meshes;
}

// The list merge as it was before runs shared an edit record: every donor merged on its own into the target.
void MergeRunDonorByDonor(CMapDoc& doc, const CUtlVector<CMapNode*>& meshes, int mode, CUtlVector<CMapNode*>& result)
{
	CUtlVector<CMapNode*> remaining;
	remaining.AddVectorToTail(meshes);
	for (int i = 0; i < remaining.Count(); ++i)
	{
		CMapMesh* target = remaining[i] ? static_cast<CMapMesh*>(remaining[i]->AsMapMesh()) : nullptr;
		if (!target)
			continue;
		target->GetMesh().InvalidateRayTraceData();
		for (int j = i + 1; j < remaining.Count(); ++j)
		{
			CMapMesh* donor = remaining[j] ? static_cast<CMapMesh*>(remaining[j]->AsMapMesh()) : nullptr;
			if (donor && MergeMeshInto(doc, target, donor, mode, true))
				remaining[j] = nullptr;
		}
		target->GetMesh().UpdateRayTraceData();
		result.AddToTail(target);
	}
}

template <class T>
void MergeRunExpectSameBlock(const PolygonMeshTypedStreams_t<T>& a, const PolygonMeshTypedStreams_t<T>& b, const char* what)
{
	ASSERT_EQ(a.m_nCount, b.m_nCount) << what;
	for (int slot = 0; slot < POLYGONMESH_STREAM_SLOTS; ++slot)
	{
		ASSERT_EQ(a.m_bUsed[slot], b.m_bUsed[slot]) << what << " slot " << slot;
		if (!a.m_bUsed[slot])
			continue;
		ASSERT_EQ(a.m_Values[slot].Count(), b.m_Values[slot].Count()) << what << " slot " << slot;
		// Bit for bit: the same inputs through the same steps give the same floats.
		EXPECT_EQ(std::memcmp(a.m_Values[slot].Base(), b.m_Values[slot].Base(), sizeof(T) * size_t(a.m_Values[slot].Count())), 0)
			<< what << " slot " << slot;
	}
}

void MergeRunExpectSameData(const CPolygonMeshComponentData& a, const CPolygonMeshComponentData& b, const char* what)
{
	for (int entry = 0; entry < POLYGONMESH_STREAM_ENTRIES; ++entry)
	{
		ASSERT_EQ(a.m_Table.m_Info[entry].m_bInUse, b.m_Table.m_Info[entry].m_bInUse) << what << " entry " << entry;
		if (!a.m_Table.m_Info[entry].m_bInUse)
			continue;
		EXPECT_STREQ(a.m_Table.m_Names[entry].Get(), b.m_Table.m_Names[entry].Get()) << what << " entry " << entry;
		EXPECT_EQ(a.m_Table.m_Info[entry].m_nSemanticIndex, b.m_Table.m_Info[entry].m_nSemanticIndex) << what;
	}
	ASSERT_EQ(a.GetElementCount(), b.GetElementCount()) << what;
	for (int i = 0; i < a.GetElementCount(); ++i)
		ASSERT_EQ(a.m_Owners[i].m_nHandle, b.m_Owners[i].m_nHandle) << what << " owner " << i;
	MergeRunExpectSameBlock(a.m_Floats, b.m_Floats, what);
	MergeRunExpectSameBlock(a.m_Vec2, b.m_Vec2, what);
	MergeRunExpectSameBlock(a.m_Vec3, b.m_Vec3, what);
	MergeRunExpectSameBlock(a.m_Vec4, b.m_Vec4, what);
	MergeRunExpectSameBlock(a.m_Ints, b.m_Ints, what);
}

// Every face's corners as vertex record indices, faces in record order.
std::vector<std::vector<int>> MergeRunFaceLoops(const CDravikPolyMesh& mesh)
{
	std::vector<std::vector<int>> loops;
	PolygonMeshHandleList_t faces, vertices;
	mesh.GetTopology().GetAllFaces(faces);
	for (const FaceHandle_t& face : faces)
	{
		mesh.GetFaceVertices(face, vertices);
		std::vector<int>& loop = loops.emplace_back();
		for (const VertexHandle_t& v : vertices)
			loop.push_back(mesh.GetTopology().m_Vertices.RecordIndex(v));
	}
	return loops;
}

void MergeRunExpectSameMesh(CMapMesh* a, CMapMesh* b)
{
	const CDravikPolyMesh& ma = a->GetMesh();
	const CDravikPolyMesh& mb = b->GetMesh();
	ASSERT_EQ(ma.GetFaceCount(), mb.GetFaceCount());
	ASSERT_EQ(ma.GetVertexCount(), mb.GetVertexCount());
	ASSERT_EQ(ma.GetEdgeCount(), mb.GetEdgeCount());
	EXPECT_EQ(MergeRunFaceLoops(ma), MergeRunFaceLoops(mb));
	MapMeshTest::ExpectAllNear(MapMeshTest::ParentSpacePositions(a), MapMeshTest::ParentSpacePositions(b), 0.0f);
	MergeRunExpectSameData(ma.GetVertexData(), mb.GetVertexData(), "vertex data");
	MergeRunExpectSameData(ma.GetFaceVertexData(), mb.GetFaceVertexData(), "corner data");
	MergeRunExpectSameData(ma.GetEdgeData(), mb.GetEdgeData(), "edge data");
	MergeRunExpectSameData(ma.GetFaceData(), mb.GetFaceData(), "face data");
	ASSERT_EQ(ma.GetMaterialCount(), mb.GetMaterialCount());
	for (int i = 0; i < ma.GetMaterialCount(); ++i)
		EXPECT_STREQ(ma.GetMaterialName(i), mb.GetMaterialName(i)) << "material " << i;
	ASSERT_EQ(ma.GetEffectiveMaterialNames().Count(), mb.GetEffectiveMaterialNames().Count());
	for (int i = 0; i < ma.GetEffectiveMaterialNames().Count(); ++i)
		EXPECT_STREQ(ma.GetEffectiveMaterialNames()[i].Get(), mb.GetEffectiveMaterialNames()[i].Get());
	EXPECT_EQ(ma.GetMaterialBuildFlags().Count(), mb.GetMaterialBuildFlags().Count());
	Vector minsA, maxsA, minsB, maxsB;
	a->GetWorldBoundsMinsMaxs(minsA, maxsA);
	b->GetWorldBoundsMinsMaxs(minsB, maxsB);
	MapMeshTest::ExpectNear(minsA, minsB, 0.0f);
	MapMeshTest::ExpectNear(maxsA, maxsB, 0.0f);
	EXPECT_EQ(ma.IsRayTraceDataEnabled(), mb.IsRayTraceDataEnabled());
}
} // namespace

class SelectionMeshMergeRunTest : public MapMeshDocTest
{
protected:
	std::vector<CMapMesh*> AddGrid(const char* prefix, const MergeRunGridOptions_t& options)
	{
		int n = 0;
		return MergeRunAddGrid(*m_pDoc,
			[&] { return NewMesh((std::string(prefix) + std::to_string(n++)).c_str()); }, options);
	}
};

TEST_F(SelectionMeshMergeRunTest, AListMergedInOneRunEqualsMergingDonorByDonor)
{
	struct Case_t
	{
		const char* m_pszWhat;
		MergeRunGridOptions_t m_Options;
		int m_nMode;
		// A face of one donor quick-hidden: the run then merges donor by donor, handing the faces over each time.
		bool m_bQuickHiddenFace;
		// A null entry and the target listed again as the first donor (its merge into itself is refused).
		bool m_bOddEntries;
	};
	const Case_t cases[] = {
		{"flat grid, one material", {20, 10, false, false}, 0, false, false},
		{"hilly grid, two materials", {20, 10, true, true}, 0, false, false},
		{"null and repeated entries", {4, 4, true, false}, 0, false, true},
		{"a quick-hidden face", {4, 4, false, true}, 0, true, false},
		{"mode 1 welds vertices after each merge", {4, 4, true, true}, 1, false, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		NewDocument();
		const std::vector<CMapMesh*> run = AddGrid("run", c.m_Options);
		const std::vector<CMapMesh*> reference = AddGrid("ref", c.m_Options);
		ASSERT_EQ(run.size(), size_t(2 * c.m_Options.m_nWidth * c.m_Options.m_nHeight));
		if (c.m_bQuickHiddenFace)
		{
			for (CMapMesh* mesh : {run[13], reference[13]})
			{
				const FaceHandle_t face = mesh->GetMesh().GetFirstFace();
				SetFaceFlags(mesh->GetMesh(), &face, 1, 1, true);
			}
		}
		CUtlVector<CMapNode*> runList, referenceList;
		for (size_t i = 0; i < run.size(); ++i)
		{
			runList.AddToTail(run[i]);
			referenceList.AddToTail(reference[i]);
			if (c.m_bOddEntries && i == 0)
			{
				runList.AddToTail(run[0]);
				referenceList.AddToTail(reference[0]);
				runList.AddToTail(nullptr);
				referenceList.AddToTail(nullptr);
			}
		}

		std::vector<DmElementHandle_t> runHandles, referenceHandles;
		for (size_t i = 0; i < run.size(); ++i)
		{
			runHandles.push_back(run[i]->GetHandle());
			referenceHandles.push_back(reference[i]->GetHandle());
		}

		CUtlVector<CMapNode*> runResult, referenceResult;
		MergeMeshList(*m_pDoc, runList, c.m_nMode, &runResult);
		MergeRunDonorByDonor(*m_pDoc, referenceList, c.m_nMode, referenceResult);

		// The first mesh takes in every other; listed again, it also takes its second turn as a target.
		const int expectedResults = c.m_bOddEntries ? 2 : 1;
		ASSERT_EQ(runResult.Count(), expectedResults);
		ASSERT_EQ(referenceResult.Count(), expectedResults);
		for (CMapNode* node : runResult)
			EXPECT_EQ(node, run[0]);
		// Merged-away donors leave the document; without undo history they are destroyed.
		for (size_t i = 1; i < run.size(); ++i)
		{
			EXPECT_EQ(g_pDataModel->GetElement(runHandles[i]), nullptr) << i;
			EXPECT_EQ(g_pDataModel->GetElement(referenceHandles[i]), nullptr) << i;
		}
		EXPECT_EQ(run[0]->GetMesh().GetFaceCount(), int(run.size()));
		MergeRunExpectSameMesh(run[0], reference[0]);
	}
}

TEST_F(SelectionMeshMergeRunTest, AListOfOneOpensNoEditRecordAndKeepsItsTraceData)
{
	NewDocument();
	// A single mesh is a run without donors: no edit record opens, and its ray-trace data is enabled and built
	// again at the end of the run.
	const std::vector<CMapMesh*> grid = AddGrid("solo", {1, 1, false, false});
	CUtlVector<CMapNode*> list, result;
	list.AddToTail(grid[0]);
	DravikMeshTest::CRecordingListener listener;
	grid[0]->GetMesh().SetChangeListener(&listener);
	MergeMeshList(*m_pDoc, list, 0, &result);
	grid[0]->GetMesh().SetChangeListener(grid[0]);

	ASSERT_EQ(result.Count(), 1);
	EXPECT_TRUE(listener.m_Finished.empty());
	EXPECT_TRUE(grid[0]->GetMesh().IsRayTraceDataEnabled());
	EXPECT_NE(grid[0]->GetMesh().GetRayTraceEnvironment(false), nullptr);
}

TEST_F(SelectionMeshMergeRunTest, TheWholeWeldOfATiledGridGivesOneConnectedSurface)
{
	NewDocument();
	const MergeRunGridOptions_t options = {20, 10, true, true};
	const std::vector<CMapMesh*> grid = AddGrid("tile", options);
	CUtlVector<CMapNode*> input, result;
	for (CMapMesh* mesh : grid)
		input.AddToTail(mesh);
	MergeOpenEdgesAndMeshes(*m_pDoc, input, &result);

	// Which tile survives follows the grouping's order of matches; it is one of the grid.
	ASSERT_EQ(result.Count(), 1);
	ASSERT_NE(std::find(grid.begin(), grid.end(), result[0]), grid.end());
	const CDravikPolyMesh& mesh = static_cast<CMapMesh*>(result[0])->GetMesh();
	const int w = options.m_nWidth, h = options.m_nHeight;
	EXPECT_EQ(mesh.GetFaceCount(), 2 * w * h);
	EXPECT_EQ(mesh.GetVertexCount(), (w + 1) * (h + 1));
	PolygonMeshHandleList_t open;
	mesh.GetOpenEdges(open);
	EXPECT_EQ(open.Count(), 2 * (w + h));
	EXPECT_EQ(mesh.GetMaterialCount(), 2);
}

TEST_F(SelectionMeshMergeRunTest, ANodeListedTwiceIsMergedOnceAndNotReadAfterItWent)
{
	struct Case_t
	{
		const char* m_pszWhat;
		bool m_bWholePass;
	};
	const Case_t cases[] = {{"the list merge", false}, {"the whole weld", true}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		NewDocument();
		// Two triangles that share the square's diagonal; the second is listed twice.
		const std::vector<CMapMesh*> pair = AddGrid("twice", {1, 1, false, false});
		const DmElementHandle_t secondHandle = pair[1]->GetHandle();
		CUtlVector<CMapNode*> input, result;
		input.AddToTail(pair[0]);
		input.AddToTail(pair[1]);
		input.AddToTail(pair[1]);
		if (c.m_bWholePass)
			MergeOpenEdgesAndMeshes(*m_pDoc, input, &result);
		else
			MergeMeshList(*m_pDoc, input, 0, &result);

		ASSERT_EQ(result.Count(), 1);
		EXPECT_EQ(result[0], pair[0]);
		EXPECT_EQ(g_pDataModel->GetElement(secondHandle), nullptr);
		EXPECT_EQ(pair[0]->GetMesh().GetFaceCount(), 2);
		// The weld joins the diagonal; the list merge alone keeps the two triangles' own corners.
		EXPECT_EQ(pair[0]->GetMesh().GetVertexCount(), c.m_bWholePass ? 4 : 6);
	}
}

TEST_F(SelectionMeshMergeRunTest, RunsShareOneEditRecordOnlyWhereSeparateMergesCouldNotDiffer)
{
	struct Case_t
	{
		const char* m_pszWhat;
		int m_nMode;
		bool m_bQuickHiddenFace;
		bool m_bUnusedMaterial;
		bool m_bShared;
	};
	const Case_t cases[] = {
		{"meshes as the map conversion makes them", 0, false, false, true},
		{"mode 1 welds vertices", 1, false, false, false},
		{"a quick-hidden face", 0, true, false, false},
		{"a material no face uses", 0, false, true, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		NewDocument();
		const std::vector<CMapMesh*> grid = AddGrid("share", {2, 2, true, true});
		CUtlVector<CMapNode*> list;
		list.AddToTail(nullptr);
		for (CMapMesh* mesh : grid)
			list.AddToTail(mesh);
		CDravikPolyMesh& last = grid.back()->GetMesh();
		if (c.m_bQuickHiddenFace)
		{
			const FaceHandle_t face = last.GetFirstFace();
			SetFaceFlags(last, &face, 1, 1, true);
		}
		if (c.m_bUnusedMaterial)
			last.FindOrAddMaterial("materials/dev/unused.zmat");
		EXPECT_EQ(CanShareMergeEditRecord(list, c.m_nMode), c.m_bShared);
	}
}
