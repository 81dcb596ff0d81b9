// A mesh node's mesh through a binary map file and back: every stream of the four data sets, every subdivision patch
// and the topology come back as written, so the loaded world writes the very same file again; and each "meshData"
// tree, with whatever else a file hangs under it, is gone once it has been written or read.
#include "dravikpolymeshtestsupport.h"
#include "elementtreetestsupport.h"
#include "maptestfixture.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <meshutils/polygonmeshstreams.h>
#include <plinth0/utlbuffer.h>
#include <polymeshelements/dmepolygonmesh.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Element ids written as their order of appearance, so two writes of equal trees give equal bytes.
std::string SaveBinary(CMapWorld* world)
{
	world->PreSaveToFile();
	CUtlBuffer buf;
	EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, "binary_seqids", "dmx", world->GetHandle()));
	world->PostSaveToFile();
	return std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellMaxPut()));
}

// The file read beside what is loaded already; the load hooks have not run yet.
CMapWorld* UnserializeBinary(const std::string& bytes)
{
	CUtlBuffer in(bytes.data(), static_cast<int>(bytes.size()), CUtlBuffer::READ_ONLY);
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	EXPECT_TRUE(g_pDmxFileIO->Unserialize(in, nullptr, "dmx", nullptr, "meshes.zmap", CR_FORCE_COPY, &hRoot, 0));
	return g_pDataModel->GetElement<CMapWorld>(hRoot);
}

// Found by walking the tree, so it works before the loaded world is set up.
CMapMesh* FindMesh(CMapWorld* world, const char* name)
{
	CUtlVector<CMapNode*> nodes;
	world->CollectDescendants(&nodes, "CMapMesh", 0, MAPNODE_ORDER_PARENT_FIRST);
	for (CMapNode* node : nodes)
	{
		if (std::strcmp(node->GetName(), name) == 0)
			return static_cast<CMapMesh*>(node);
	}
	return nullptr;
}

int LiveCount(const std::vector<DmElementHandle_t>& handles)
{
	int n = 0;
	for (const DmElementHandle_t h : handles)
		n += g_pDataModel->GetElement(h) ? 1 : 0;
	return n;
}

void ExpectStreamTablesEqual(const PolygonMeshStreamTable_t& a, const PolygonMeshStreamTable_t& b)
{
	for (int e = 0; e < POLYGONMESH_STREAM_ENTRIES; ++e)
	{
		const PolygonMeshStreamInfo_t& x = a.m_Info[e];
		const PolygonMeshStreamInfo_t& y = b.m_Info[e];
		ASSERT_EQ(x.m_bInUse, y.m_bInUse) << "entry " << e;
		if (!x.m_bInUse)
			continue;
		EXPECT_STREQ(a.m_Names[e].Get(), b.m_Names[e].Get()) << "entry " << e;
		EXPECT_EQ(x.m_nSemanticIndex, y.m_nSemanticIndex) << "entry " << e;
		EXPECT_EQ(x.m_nVertexBufferLocation, y.m_nVertexBufferLocation) << "entry " << e;
		EXPECT_EQ(x.m_nDataStateFlags, y.m_nDataStateFlags) << "entry " << e;
		EXPECT_EQ(x.m_nSubdivisionBindingKind, y.m_nSubdivisionBindingKind) << "entry " << e;
		EXPECT_EQ(x.m_nBindingTargetDataType, y.m_nBindingTargetDataType) << "entry " << e;
		EXPECT_EQ(x.m_nBindingTargetSlot, y.m_nBindingTargetSlot) << "entry " << e;
	}
	for (int k = 0; k < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++k)
		EXPECT_EQ(a.m_StandardIds[k], b.m_StandardIds[k]) << "standard " << k;
}

// Every stream in use with all its values, and for face-vertex data the levels and every patch.
void ExpectSetsEqual(const CPolygonMeshComponentData& a, const CPolygonMeshComponentData& b)
{
	ASSERT_EQ(a.GetElementCount(), b.GetElementCount());
	ExpectStreamTablesEqual(a.GetStreamTable(), b.GetStreamTable());
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
	{
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
		{
			const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(t, s);
			void* pA = nullptr;
			void* pB = nullptr;
			int nComponents = 0;
			const bool bA = a.GetStreamData(&pA, &nComponents, id);
			ASSERT_EQ(bA, b.GetStreamData(&pB, nullptr, id)) << "type " << t << " slot " << s;
			if (bA && a.GetElementCount() > 0)
			{
				EXPECT_EQ(0, std::memcmp(pA, pB, size_t(a.GetElementCount()) * size_t(nComponents) * 4))
					<< "values of type " << t << " slot " << s;
			}
		}
	}
	if (!a.IsFaceVertexData())
		return;
	ExpectStreamTablesEqual(a.m_SubdivisionTable, b.m_SubdivisionTable);
	for (int e = 0; e < a.GetElementCount(); ++e)
	{
		const int nLevel = a.GetSubdivisionLevel(e);
		ASSERT_EQ(nLevel, b.GetSubdivisionLevel(e)) << "corner " << e;
		for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT && nLevel > 0; ++t)
		{
			const CPolygonMeshDataPoolSet& x = *a.GetPoolSet(t);
			const CPolygonMeshDataPoolSet& y = *b.GetPoolSet(t);
			for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
			{
				ASSERT_EQ(x.m_bUsed[s], y.m_bUsed[s]) << "subdivision type " << t << " slot " << s;
				if (!x.m_bUsed[s])
					continue;
				const void* pX = x.m_Blocks[s][e];
				const void* pY = y.m_Blocks[s][e];
				ASSERT_EQ(pX != nullptr, pY != nullptr) << "corner " << e;
				if (pX)
				{
					EXPECT_EQ(0, std::memcmp(pX, pY, size_t(GetSubdivisionBlockValueCount(nLevel)) * size_t(x.GetValueSize())))
						<< "patch of corner " << e << " type " << t << " slot " << s;
				}
			}
		}
	}
}

void ExpectMeshesEqual(const CPolygonMesh& a, const CPolygonMesh& b)
{
	CUtlVector<int> x[10];
	CUtlVector<int> y[10];
	a.ExportTopologyArrays(&x[0], &x[1], &x[2], &x[3], &x[4], &x[5], &x[6], &x[7], &x[8], &x[9]);
	b.ExportTopologyArrays(&y[0], &y[1], &y[2], &y[3], &y[4], &y[5], &y[6], &y[7], &y[8], &y[9]);
	for (int i = 0; i < 10; ++i)
	{
		ASSERT_EQ(x[i].Count(), y[i].Count()) << "topology array " << i;
		for (int j = 0; j < x[i].Count(); ++j)
			EXPECT_EQ(x[i][j], y[i][j]) << "topology array " << i << " entry " << j;
	}
	ASSERT_EQ(a.GetMaterialCount(), b.GetMaterialCount());
	for (int i = 0; i < a.GetMaterialCount(); ++i)
		EXPECT_STREQ(a.GetMaterialName(i), b.GetMaterialName(i));
	const CPolygonMeshComponentData* setsA[4] = {&a.m_VertexData, &a.m_FaceVertexData, &a.m_EdgeData, &a.m_FaceData};
	const CPolygonMeshComponentData* setsB[4] = {&b.m_VertexData, &b.m_FaceVertexData, &b.m_EdgeData, &b.m_FaceData};
	const char* const names[4] = {"vertex data", "face-vertex data", "edge data", "face data"};
	for (int k = 0; k < 4; ++k)
	{
		SCOPED_TRACE(names[k]);
		ExpectSetsEqual(*setsA[k], *setsB[k]);
	}
}
} // namespace

class MapMeshPersistRoundTripTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
	}

	// A box with two materials, faces subdivided at levels 2 and 3, and a smoothing angle.
	CMapMesh* AddBox(const char* name, const Vector& mins)
	{
		auto* node = static_cast<CMapMesh*>(Add(m_pWorld, name, "CMapMesh"));
		CDravikPolyMesh& mesh = node->GetMesh();
		const DravikMeshTest::Built_t built = DravikMeshTest::Box(mesh, mins, mins + Vector(2, 4, 6));
		mesh.AssignMaterialToFaces(built.m_Faces.data(), 4, "materials/dev/a.zmat");
		mesh.AssignMaterialToFaces(built.m_Faces.data() + 4, 2, "materials/dev/b.zmat");
		{
			CPolygonMeshScopedEdit edit(&mesh, "Subdivide");
			mesh.SetFaceSubdivisionLevel(built.m_Faces[1], 2);
			mesh.SetFaceSubdivisionLevel(built.m_Faces[4], 3);
		}
		node->SetSmoothingAngle(45.0f);
		return node;
	}
};

TEST_F(MapMeshPersistRoundTripTest, EveryStreamLoadsBackAndTheLoadedWorldWritesTheSameFile)
{
	std::vector<CMapMesh*> nodes{AddBox("a", Vector(0, 0, 0)), AddBox("b", Vector(10, 0, 0))};
	const std::string saved = SaveBinary(m_pWorld);
	CMapWorld* loaded = UnserializeBinary(saved);
	ASSERT_NE(loaded, nullptr);
	loaded->PostLoadFromFile();
	for (CMapMesh* original : nodes)
	{
		SCOPED_TRACE(original->GetName());
		CMapMesh* node = FindMesh(loaded, original->GetName());
		ASSERT_NE(node, nullptr);
		ASSERT_GT(node->GetMesh().GetSubdivisionSampleTotal(), 0);
		ExpectMeshesEqual(original->GetMesh(), node->GetMesh());
	}
	EXPECT_TRUE(SaveBinary(loaded) == saved) << "the loaded world writes another file";
	loaded->DestroyElementTree();
}

// What a file hangs under a "meshData" element goes with it, however large the tree: a small tree with one foreign
// element, and one with more stream elements than the element form ever makes.
TEST_F(MapMeshPersistRoundTripTest, TheWholeMeshDataTreeGoesAfterTheWriteAndAfterTheLoad)
{
	struct Case_t
	{
		const char* m_pszName;
		int m_nExtraStreams;
	};
	const Case_t cases[] = {{"one foreign element", 0}, {"a hundred extra streams", 100}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CMapMesh* node = AddBox(c.m_pszName, Vector(0, 0, 0));
		node->PreSaveToFile();
		CDmePolygonMesh* pElement = g_pDataModel->GetElement<CDmePolygonMesh>(node->GetMeshDataHandle());
		ASSERT_NE(pElement, nullptr);
		const DmElementHandle_t hForeign = g_pDataModel->CreateElement("DmElement", "foreign", pElement->GetFileId());
		pElement->SetValue<DmElementHandle_t>("foreign", hForeign);
		for (int i = 0; i < c.m_nExtraStreams; ++i)
			pElement->m_VertexData->m_Streams.AddToTail(
				g_pDataModel->CreateElement("CDmePolygonMeshDataStream", "extra:0", pElement->GetFileId()));
		const std::vector<DmElementHandle_t> written = ReachableElementHandles(node->GetMeshDataHandle());
		ASSERT_GE(int(written.size()), 7 + c.m_nExtraStreams);

		CUtlBuffer buf;
		ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "binary", "dmx", m_pWorld->GetHandle()));
		node->PostSaveToFile();
		EXPECT_EQ(LiveCount(written), 0) << "after the write";

		CMapWorld* loaded = UnserializeBinary(std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellMaxPut())));
		ASSERT_NE(loaded, nullptr);
		CMapMesh* loadedNode = FindMesh(loaded, c.m_pszName);
		ASSERT_NE(loadedNode, nullptr);
		const std::vector<DmElementHandle_t> read = ReachableElementHandles(loadedNode->GetMeshDataHandle());
		EXPECT_EQ(read.size(), written.size());
		loaded->PostLoadFromFile();
		EXPECT_EQ(LiveCount(read), 0) << "after the load";
		EXPECT_EQ(loadedNode->GetMeshDataHandle(), DMELEMENT_HANDLE_INVALID);
		EXPECT_EQ(loadedNode->GetMesh().GetFaceCount(), 6);
		loaded->DestroyElementTree();
	}
}

// A world saved, then one of its meshes edited, then saved again writes what a world built straight in the edited
// state writes on its first save: nothing of the first save's element form is kept or reused for the edited mesh,
// nor lost for the meshes left as they were.
TEST_F(MapMeshPersistRoundTripTest, ASaveAfterAnEditWritesWhatAFreshWorldInThatStateWrites)
{
	using Edit_t = void (*)(CDravikPolyMesh& mesh, const DravikMeshTest::Built_t& built);
	struct Case_t
	{
		const char* m_pszName;
		Edit_t m_Edit;
	};
	const Case_t cases[] = {
		{"a moved vertex",
			[](CDravikPolyMesh& mesh, const DravikMeshTest::Built_t& built) {
				CPolygonMeshScopedEdit edit(&mesh, "Move");
				Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(DravikMeshTest::PositionStream(mesh));
				pPositions[mesh.GetVertexDataIndex(built.m_Vertices[7])] += Vector(0.5f, 0.25f, 1.0f);
			}},
		{"a face given another material",
			[](CDravikPolyMesh& mesh, const DravikMeshTest::Built_t& built) {
				mesh.AssignMaterialToFaces(built.m_Faces.data() + 2, 1, "materials/dev/c.zmat");
			}},
		{"a face subdivided deeper",
			[](CDravikPolyMesh& mesh, const DravikMeshTest::Built_t& built) {
				CPolygonMeshScopedEdit edit(&mesh, "Subdivide");
				mesh.SetFaceSubdivisionLevel(built.m_Faces[4], 4);
			}},
		{"a face removed",
			[](CDravikPolyMesh& mesh, const DravikMeshTest::Built_t& built) {
				CPolygonMeshScopedEdit edit(&mesh, "Remove");
				mesh.RemoveFace(built.m_Faces[5], false);
			}},
	};
	// Three boxes as AddBox makes them, under fixed reference ids and seeds; the middle one's mesh and build record come back for the edit.
	const auto build = [](CMapWorld* world, DravikMeshTest::Built_t* pEdited) {
		CDravikPolyMesh* pMiddle = nullptr;
		for (int i = 0; i < 3; ++i)
		{
			const char* const names[3] = {"left", "middle", "right"};
			auto* node = static_cast<CMapMesh*>(g_pDataModel->GetElement<CMapNode>(
				g_pDataModel->CreateElement("CMapMesh", names[i])));
			EXPECT_TRUE(node && world->AddChild(node));
			if (!node)
				return pMiddle;
			// Reference ids and seeds are drawn at random; the two worlds' nodes must carry the same ones.
			node->SetReferenceID(0x1000u + uint64(i));
			node->SetRandomSeed(100 + i);
			CDravikPolyMesh& mesh = node->GetMesh();
			const Vector mins(float(i) * 10.0f, 0.0f, 0.0f);
			const DravikMeshTest::Built_t built = DravikMeshTest::Box(mesh, mins, mins + Vector(2, 4, 6));
			mesh.AssignMaterialToFaces(built.m_Faces.data(), 4, "materials/dev/a.zmat");
			mesh.AssignMaterialToFaces(built.m_Faces.data() + 4, 2, "materials/dev/b.zmat");
			{
				CPolygonMeshScopedEdit edit(&mesh, "Subdivide");
				mesh.SetFaceSubdivisionLevel(built.m_Faces[1], 2);
				mesh.SetFaceSubdivisionLevel(built.m_Faces[4], 3);
			}
			node->SetSmoothingAngle(45.0f);
			if (i == 1)
			{
				pMiddle = &mesh;
				*pEdited = built;
			}
		}
		return pMiddle;
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CMapWorld* saved = NewWorld("world");
		CMapWorld* fresh = NewWorld("world");
		ASSERT_NE(saved, nullptr);
		ASSERT_NE(fresh, nullptr);
		saved->SetRandomSeed(7);
		fresh->SetRandomSeed(7);
		DravikMeshTest::Built_t savedBuilt, freshBuilt;
		CDravikPolyMesh* pSavedMesh = build(saved, &savedBuilt);
		CDravikPolyMesh* pFreshMesh = build(fresh, &freshBuilt);
		ASSERT_NE(pSavedMesh, nullptr);
		ASSERT_NE(pFreshMesh, nullptr);

		const std::string before = SaveBinary(saved);
		c.m_Edit(*pSavedMesh, savedBuilt);
		const std::string after = SaveBinary(saved);
		c.m_Edit(*pFreshMesh, freshBuilt);
		const std::string first = SaveBinary(fresh);
		EXPECT_FALSE(after == before) << "the edit does not show in the file";
		EXPECT_TRUE(after == first) << "the save after the edit writes another file than a fresh world in its state";
		// The edited world goes on writing that same file.
		EXPECT_TRUE(SaveBinary(saved) == first);
		saved->DestroyElementTree();
		fresh->DestroyElementTree();
	}
}
