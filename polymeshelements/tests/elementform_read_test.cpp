// Reading the element form back: a hand-written file with standard attributes found by name, colour data refused,
// a repeated stream name left out and a binding to no slot; then elements that do not hold together, each of which
// leaves out only what is wrong (a stream, the subdivision data) or, when the counts do not fit, the whole mesh.
#include "polymeshelementstest.h"
#include "polygonmeshtestsupport.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/dmarrayattributeop.h>
#include <logtestsupport/logcapture.h>
#include <testsupport/filebytes.h>

#include <functional>

using namespace PolyMeshElementsTest;
using namespace PolygonMeshTest;

namespace
{
// Turns polygon mesh elements into CPolygonMesh objects and compares counts, streams, patch blocks
// and messages with what is expected. An element comes from a fixture file or from a quad written
// with CopyFromPolygonMesh, and any change to it is made between that write and the read. Most
// reads go through CopyToPolygonMesh on the whole mesh, while the layout test calls CopyTo on the
// child elements to look at one stream table at a time. Elements live in the shared g_pDataModel,
// which is why the ownership test compares live counts with a starting count and not with fixed
// totals.
class ElementFormRead : public ElementTest
{
protected:
	// Gives null when loading yields no root element, so a test has to assert the pointer before
	// using it.
	CDmePolygonMesh* LoadFixture(const char* name)
	{
		CDmElement* pRoot = Load(testsupport::ReadFileBytes(s_DataDir + name));
		return pRoot ? g_pDataModel->GetElement<CDmePolygonMesh>(pRoot->GetHandle()) : nullptr;
	}
};

// Returns -1 both for a missing stream and for one of another type. Slots count from 0, so
// comparing the result with a slot number checks presence, type and slot at once.
int FindSlot(const CPolygonMeshComponentData& data, const char* pszName, int nIndex, int nType)
{
	const PolygonMeshStreamId_t id = data.FindStream(pszName, nIndex);
	if (id == POLYGONMESH_INVALID_STREAM || GetStreamDataType(id) != nType)
		return -1;
	return GetStreamSlot(id);
}

// The found id goes on without a check for POLYGONMESH_INVALID_STREAM, so this is for streams the
// test expects to exist.
const PolygonMeshStreamInfo_t& Info(const CPolygonMeshComponentData& data, const char* pszName, int nIndex)
{
	return data.GetStreamInfo(data.FindStream(pszName, nIndex));
}
} // namespace

TEST_F(ElementFormRead, HandWrittenTriangle)
{
	CDmePolygonMesh* pElement = LoadFixture("triangle_streams.dmx");
	ASSERT_NE(pElement, nullptr);
	CPolygonMesh mesh;
	// The capture has to exist before the read. The whole text is compared below, so one extra
	// message would fail the test, which is how the silence about the "short" stream is checked.
	testsupport::CLogCapture log;
	pElement->CopyToPolygonMesh(&mesh);

	ASSERT_EQ(mesh.GetVertexCount(), 3);
	// Three edges of two half-edges each. Face-vertex data has one record per half-edge, so its
	// streams hold six values here, not three.
	ASSERT_EQ(mesh.GetHalfEdgeCount(), 6);
	ASSERT_EQ(mesh.GetFaceCount(), 1);
	ExpectConsistent(mesh);

	// Vertex data: the colour stream is refused with its warning, the stream of the wrong length left out silently.
	const CPolygonMeshComponentData& vertices = mesh.GetVertexData();
	EXPECT_EQ(log.All(), "Color data not supported, attribute stream 'tint:0' will be discarded\n");
	EXPECT_EQ(vertices.FindStream("tint", 0), POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(vertices.FindStream("short", 0), POLYGONMESH_INVALID_STREAM);
	const PolygonMeshStreamId_t position = vertices.GetStreamTable().GetStandardStream(PMSA_POSITION);
	ASSERT_NE(position, POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(vertices.GetStreamValues<Vector>(position)[1], Vector(4, 0, 0));
	const PolygonMeshStreamInfo_t& weight = Info(vertices, "weight", 0);
	EXPECT_EQ(weight.m_nVertexBufferLocation, 5);
	EXPECT_EQ(weight.m_nDataStateFlags, 8); // no standard attribute: the stored flags
	EXPECT_EQ(vertices.GetStreamValues<float>(vertices.FindStream("weight", 0))[2], 0.75f);

	// Face-vertex data: NORMAL in capitals is the standard normal with its flags, whatever the file says; the
	// second "uv" (a float stream) repeats a name and index and is left out; "TEXCOORD1" names its standard.
	const CPolygonMeshComponentData& corners = mesh.GetFaceVertexData();
	const PolygonMeshStreamId_t normal = corners.GetStreamTable().GetStandardStream(PMSA_NORMAL);
	ASSERT_NE(normal, POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(corners.GetStreamInfo(normal).m_nDataStateFlags, 1);
	// Index 4 is valid although the triangle has three vertices, because the stream has a value
	// for each of the six half-edges.
	EXPECT_EQ(corners.GetStreamValues<Vector>(normal)[4], Vector(0, 0, -1));
	EXPECT_EQ(FindSlot(corners, "uv", 0, POLYGONMESH_DATA_VEC2), 0);
	// Looking up "uv" finds just the first stream of that name, so the float slot is checked
	// directly to show that the repeat was not declared under its own type.
	EXPECT_FALSE(corners.IsStreamUsed(MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 0)));
	const PolygonMeshStreamId_t texcoord1 = corners.GetStreamTable().GetStandardStream(PMSA_TEXCOORD1);
	// Slots are numbered separately for each data type in the order of declaration: "uv" took slot
	// 0 of the 2-vectors, so this stream gets slot 1.
	ASSERT_EQ(texcoord1, MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC2, 1));
	EXPECT_EQ(corners.GetStreamInfo(texcoord1).m_nDataStateFlags, 1);
	EXPECT_EQ(corners.GetStreamValues<Vector2D>(texcoord1)[1], Vector2D(1, 0.5f));

	// Bindings: one to slot 9 of its type names no stream; a sound one is kept.
	const PolygonMeshStreamInfo_t& uv = Info(corners, "uv", 0);
	EXPECT_EQ(uv.m_nSubdivisionBindingKind, 0);
	// 0xFF in both the type and the slot marks a binding without a target; 0 would not do, since
	// it is a valid slot, as the sound binding below shows.
	EXPECT_EQ(uv.m_nBindingTargetDataType, 0xFF);
	EXPECT_EQ(uv.m_nBindingTargetSlot, 0xFF);
	EXPECT_EQ(corners.GetStreamInfo(texcoord1).m_nBindingTargetDataType, POLYGONMESH_DATA_VEC2);
	EXPECT_EQ(corners.GetStreamInfo(texcoord1).m_nBindingTargetSlot, 0);

	// Two equal names give one material; the face's material index reads as stored.
	ASSERT_EQ(mesh.GetMaterialCount(), 2);
	EXPECT_STREQ(mesh.GetMaterialName(0), "materials/a.zmat");
	EXPECT_STREQ(mesh.GetMaterialName(1), "materials/b.zmat");
	const CUtlVector<int>* pMaterials = mesh.GetFaceData().GetStandardIntStream(PMSA_MATERIALINDEX);
	ASSERT_NE(pMaterials, nullptr);
	EXPECT_EQ((*pMaterials)[0], 1);
	// Edge data has one record per pair of half-edges, so six half-edges give records 0 to 2 and
	// this is the last one.
	EXPECT_EQ(mesh.GetEdgeData().GetStandardIntStream(PMSA_FLAGS)->Element(2), 2);

	// Subdivision: levels 1 and 2 take 4 and 9 samples; the stream of 12 values (13 needed) is declared and in use
	// but not walked, so it holds no patch.
	EXPECT_EQ(corners.GetSubdivisionLevel(0), 1);
	EXPECT_EQ(corners.GetSubdivisionLevel(1), 2);
	EXPECT_EQ(corners.GetSubdivisionLevel(2), 0);
	const PolygonMeshStreamId_t displacement = corners.m_SubdivisionTable.GetStandardStream(0);
	ASSERT_EQ(displacement, MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC3, 0));
	EXPECT_EQ(corners.m_SubdivisionTable.GetEntry(displacement)->m_nDataStateFlags, 3);
	const CPolygonMeshDataPoolSet* pVectors = corners.GetPoolSet(POLYGONMESH_DATA_VEC3);
	// Blocks are indexed by slot first and by corner second, so these are the patches of corners 0
	// and 1 in the displacement's slot 0.
	const Vector* pFirst = static_cast<const Vector*>(pVectors->m_Blocks[0][0]);
	const Vector* pSecond = static_cast<const Vector*>(pVectors->m_Blocks[0][1]);
	ASSERT_NE(pFirst, nullptr);
	ASSERT_NE(pSecond, nullptr);
	// Corner 0 takes stored values 0 to 3 and corner 1 takes 4 to 12. Checking the last sample of
	// the first block and both ends of the second shows that the reader moves on by exactly each
	// corner's sample count.
	EXPECT_EQ(pFirst[3], Vector(0, 0, 4));
	EXPECT_EQ(pSecond[0], Vector(1, 0, 0));
	EXPECT_EQ(pSecond[8], Vector(9, 0, 0));
	const PolygonMeshStreamId_t alpha = corners.m_SubdivisionTable.FindStream("alpha", 0);
	ASSERT_NE(alpha, POLYGONMESH_INVALID_STREAM);
	const CPolygonMeshDataPoolSet* pFloats = corners.GetPoolSet(POLYGONMESH_DATA_FLOAT);
	ASSERT_TRUE(pFloats->m_bUsed[GetStreamSlot(alpha)]);
	// The slot keeps an entry for every half-edge even when nothing fills it, so the index on the
	// next line is within range and the null there means no block, not no entry.
	ASSERT_EQ(pFloats->m_Blocks[GetStreamSlot(alpha)].Count(), mesh.GetHalfEdgeCount());
	EXPECT_EQ(pFloats->m_Blocks[GetStreamSlot(alpha)][1], nullptr);
	EXPECT_EQ(pFloats->GetAllocatedBlockCount(2), 0);
}

TEST_F(ElementFormRead, ElementsThatDoNotHoldTogether)
{
	// A quad with a level-2 corner written by the writer; each case breaks one thing in the element.
	struct Case_t
	{
		// Shown as the trace when a case fails.
		const char* m_pszName;
		// Runs on the finished element, after the write and before the read.
		std::function<void(CDmePolygonMesh&)> m_Break;
		// False means the mesh comes back with no vertices, faces or vertex records, not partly
		// read.
		bool m_bMeshKept;
		// The level of corner 0 after the read. Two cases spoil corner 5 alone and still expect 0
		// here, because one bad level drops the subdivision data of all corners.
		int m_nFirstCornerLevel;
	};
	// The quad has 4 vertices, 8 half-edges, 4 edges and 1 face. So Remove(7) takes the last of
	// eight entries, a vertex size of 5 is one too many, and an edge size of 8 counts each edge
	// twice.
	const Case_t cases[] = {
		{"intact", [](CDmePolygonMesh&) {}, true, 2},
		{"half-edge arrays of unequal length", [](CDmePolygonMesh& e) { e.m_EdgeNextIndices.Remove(0); }, false, 0},
		{"corner data index array short", [](CDmePolygonMesh& e) { e.m_EdgeVertexDataIndices.Remove(7); }, false, 0},
		{"face arrays of unequal length", [](CDmePolygonMesh& e) { e.m_FaceDataIndices.AddToTail(0); }, false, 0},
		{"vertex data size off by one", [](CDmePolygonMesh& e) { e.m_VertexData->m_nSize.Set(5); }, false, 0},
		{"edge data size of the half-edge count", [](CDmePolygonMesh& e) { e.m_EdgeData->m_nSize.Set(8); }, false, 0},
		{"a size no mesh can hold", [](CDmePolygonMesh& e) { e.m_FaceVertexData->m_nSize.Set(0x40000000); }, false, 0},
		{"no vertex data element", [](CDmePolygonMesh& e) { e.m_VertexData.Set(DMELEMENT_HANDLE_INVALID); }, false, 0},
		{"levels one short", [](CDmePolygonMesh& e) { e.m_SubdivisionData->m_SubdivisionLevels.Remove(7); }, true, 0},
		{"a level above 5", [](CDmePolygonMesh& e) { e.m_SubdivisionData->m_SubdivisionLevels.Set(5, 6); }, true, 0},
		{"a negative level", [](CDmePolygonMesh& e) { e.m_SubdivisionData->m_SubdivisionLevels.Set(5, -1); }, true, 0},
		{"no subdivision element", [](CDmePolygonMesh& e) { e.m_SubdivisionData.Set(DMELEMENT_HANDLE_INVALID); }, true, 0},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		Quad(mesh);
		mesh.FindOrAddMaterial("materials/kept.zmat");
		CPolygonMeshComponentData& corners = mesh.m_FaceVertexData;
		const PolygonMeshStreamId_t id = corners.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_FLOAT, "alpha", 0, 0, 0, nullptr, -1);
		// Declaring the stream is not enough to give it samples: the slot must also be in use, the
		// corner must have a level, and the pool set must be given that level, which provides the
		// block.
		corners.GetPoolSet(POLYGONMESH_DATA_FLOAT)->SetSlotUsed(GetStreamSlot(id), true);
		corners.SetSubdivisionLevel(0, 2);
		corners.GetPoolSet(POLYGONMESH_DATA_FLOAT)->SetElementLevel(0, 2);

		CDmePolygonMesh* pElement =
			g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
		pElement->CopyFromPolygonMesh(&mesh);
		// The arrays are filled by CopyFromPolygonMesh, so breaking the element any earlier would
		// leave nothing to remove or be overwritten by the write.
		c.m_Break(*pElement);
		CPolygonMesh back;
		pElement->CopyToPolygonMesh(&back);

		EXPECT_EQ(back.GetVertexCount(), c.m_bMeshKept ? 4 : 0);
		EXPECT_EQ(back.GetFaceCount(), c.m_bMeshKept ? 1 : 0);
		EXPECT_EQ(back.GetVertexData().GetElementCount(), c.m_bMeshKept ? 4 : 0);
		EXPECT_EQ(back.GetFaceVertexData().GetSubdivisionLevel(0), c.m_nFirstCornerLevel);
		// Corner 0 is the only one given a level, so a count of 1 also shows that no other corner
		// gained one.
		EXPECT_EQ(back.GetFaceVertexData().GetSubdividedElementCount(), c.m_nFirstCornerLevel > 0 ? 1 : 0);
		// The material is expected in every case, including those where the mesh itself is left
		// out.
		ASSERT_EQ(back.GetMaterialCount(), 1);
		EXPECT_STREQ(back.GetMaterialName(0), "materials/kept.zmat");
	}
}

TEST_F(ElementFormRead, SubdivisionStreamOfTheWrongLengthIsNotWalked)
{
	// Corner 0 at level 3 needs 25 samples; with 24 stored the walk would read past the array. A stream not walked
	// holds no patch.
	CPolygonMesh mesh;
	Quad(mesh);
	CPolygonMeshComponentData& corners = mesh.m_FaceVertexData;
	const PolygonMeshStreamId_t id = corners.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC3, "displacement", 0, 0, 3, nullptr, 0);
	CPolygonMeshDataPoolSet& pools = *corners.GetPoolSet(POLYGONMESH_DATA_VEC3);
	pools.SetSlotUsed(GetStreamSlot(id), true);
	corners.SetSubdivisionLevel(0, 3);
	pools.SetElementLevel(0, 3);
	// The block is there only once SetElementLevel has run. The other seven corners stay at level
	// 0 and add no samples, so the written stream has exactly 25 values.
	Vector* pBlock = static_cast<Vector*>(pools.m_Blocks[GetStreamSlot(id)][0]);
	for (int j = 0; j < 25; ++j)
		pBlock[j] = Vector(0, 0, float(j + 1));

	// 0 is the control that must fill the block. +1 shows that the length has to match exactly: 26
	// values would be enough to read from, yet they are refused like 24.
	for (int nDelta : {0, -1, +1})
	{
		SCOPED_TRACE(nDelta);
		CDmePolygonMesh* pElement =
			g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
		pElement->CopyFromPolygonMesh(&mesh);
		CDmArrayRef<Vector> data(pElement->m_SubdivisionData->m_Streams[0]->FindAttribute("data"));
		ASSERT_EQ(data.Count(), 25);
		data.SetCount(25 + nDelta);

		CPolygonMesh back;
		pElement->CopyToPolygonMesh(&back);
		const CPolygonMeshDataPoolSet& backPools = *back.GetFaceVertexData().GetPoolSet(POLYGONMESH_DATA_VEC3);
		// The level belongs to the corner and not to the stream, so it stays at 3 even when the
		// stream is left unfilled.
		ASSERT_EQ(back.GetFaceVertexData().GetSubdivisionLevel(0), 3);
		const Vector* pBack = static_cast<const Vector*>(backPools.m_Blocks[0][0]);
		if (nDelta != 0)
		{
			EXPECT_EQ(pBack, nullptr);
			EXPECT_EQ(backPools.GetAllocatedBlockCount(3), 0);
		}
		else
		{
			ASSERT_NE(pBack, nullptr);
			// Sample j was set to j + 1, so 25 at index 24 shows that the copy reached the end of
			// the block.
			EXPECT_EQ(pBack[24], Vector(0, 0, 25));
		}
	}
}

TEST_F(ElementFormRead, StreamsComeBackFromSlotZeroOn)
{
	// Three float streams in slots 0-2; the one in slot 1 goes, leaving a free slot before "c".
	CPolygonMesh mesh;
	Quad(mesh);
	CPolygonMeshComponentData& vertices = mesh.m_VertexData;
	for (const char* pszName : {"a", "b", "c"})
		vertices.SetStreamUsed(vertices.AddStream(POLYGONMESH_DATA_FLOAT, pszName, 0, 0, 0, nullptr, -1), true);
	const PolygonMeshStreamId_t b = MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 1);
	vertices.SetStreamUsed(b, false);
	// A stream leaves traces in its used flag, its info entry and its name. All three are cleared
	// so that slot 1 is a real gap to the writer.
	vertices.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_FLOAT, 1)] = PolygonMeshStreamInfo_t{};
	vertices.GetStreamTable().m_Names[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_FLOAT, 1)] = "";
	float* pC = vertices.GetStreamValues<float>(MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 2));
	for (int i = 0; i < 4; ++i)
		pC[i] = float(10 + i);

	CDmePolygonMesh* pElement =
		g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
	pElement->CopyFromPolygonMesh(&mesh);
	CPolygonMesh back;
	pElement->CopyToPolygonMesh(&back);
	EXPECT_EQ(FindSlot(back.GetVertexData(), "a", 0, POLYGONMESH_DATA_FLOAT), 0);
	// The element lists streams without their slots, and the reader declares them in list order,
	// so "c" moves from slot 2 to slot 1.
	ASSERT_EQ(FindSlot(back.GetVertexData(), "c", 0, POLYGONMESH_DATA_FLOAT), 1);
	const float* pBack = back.GetVertexData().GetStreamValues<float>(MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 1));
	// "c" was filled with 10 + i, so 13 at index 3 shows that the values moved along with the
	// name.
	EXPECT_EQ(pBack[3], 13.0f);
}

TEST_F(ElementFormRead, ElementClassesAnswerTheirTypeChain)
{
	const char* types[] = {"CDmePolygonMesh", "CDmePolygonMeshDataArray", "CDmePolygonMeshDataStream",
		"CDmePolygonMeshSubdivisionData", "CDmePolygonMeshSubdivisiondataBinding"};
	for (const char* pszType : types)
	{
		SCOPED_TRACE(pszType);
		CDmElement* pElement = NewElement(pszType, "x");
		ASSERT_NE(pElement, nullptr);
		EXPECT_STREQ(pElement->GetTypeString(), pszType);
		EXPECT_TRUE(pElement->IsA(g_pDataModel->GetSymbol(pszType)));
		EXPECT_TRUE(pElement->IsA(g_pDataModel->GetSymbol("DmElement")));
		// An empty symbol is accepted as an ancestor, and below it gives the same depth as
		// DmElement.
		EXPECT_TRUE(pElement->IsA(CUtlSymbolLarge()));
		EXPECT_FALSE(pElement->IsA(g_pDataModel->GetSymbol("DmeMesh")));
		EXPECT_EQ(pElement->GetInheritanceDepth(g_pDataModel->GetSymbol(pszType)), 0);
		EXPECT_EQ(pElement->GetInheritanceDepth(g_pDataModel->GetSymbol("DmElement")), 1);
		EXPECT_EQ(pElement->GetInheritanceDepth(CUtlSymbolLarge()), 1);
		// -1 means the type is not in the chain, which keeps it apart from 0, the element's own
		// class.
		EXPECT_EQ(pElement->GetInheritanceDepth(g_pDataModel->GetSymbol("DmeMesh")), -1);
	}
}

TEST_F(ElementFormRead, MeshOwnsItsChildren)
{
	// Made outside file reading, the mesh element has its five children; destroying it destroys them, and the
	// stream elements and bindings under them.
	CPolygonMesh mesh;
	Quad(mesh);
	const PolygonMeshStreamId_t texcoord = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	// A binding kind other than 0 makes the writer create a binding element, the third of the
	// elements added by the write below.
	mesh.m_FaceVertexData.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_VEC2, GetStreamSlot(texcoord))]
		.m_nSubdivisionBindingKind = 2;
	const int nBefore = g_pDataModel->GetLiveElementCount();
	const DmElementHandle_t hMesh = g_pDataModel->CreateElement("CDmePolygonMesh", "meshData");
	CDmePolygonMesh* pElement = g_pDataModel->GetElement<CDmePolygonMesh>(hMesh);
	// The mesh element itself and its five children.
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), nBefore + 6);
	pElement->CopyFromPolygonMesh(&mesh);
	// position, texcoord and its binding
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), nBefore + 9);
	// Only the mesh's handle is passed; the other eight elements have to go with it for the count
	// to return to its start.
	g_pDataModel->DestroyElement(hMesh);
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), nBefore);
}

TEST_F(ElementFormRead, ReadStreamsAreLaidOutInterleavedAsDeclared)
{
	// Streams of several types, the later ones of types laid out before the earlier: every offset moves as they come.
	CPolygonMesh mesh;
	Quad(mesh);
	CPolygonMeshComponentData& vertices = mesh.m_VertexData;
	// The order is mixed on purpose for the layout: a later stream of a type placed earlier shifts
	// the offsets of those already declared.
	const int types[] = {POLYGONMESH_DATA_VEC4, POLYGONMESH_DATA_VEC3, POLYGONMESH_DATA_INT, POLYGONMESH_DATA_FLOAT,
		POLYGONMESH_DATA_VEC2, POLYGONMESH_DATA_FLOAT};
	const char* names[] = {"v4", "v3", "i", "f0", "v2", "f1"};
	for (int i = 0; i < 6; ++i)
		vertices.SetStreamUsed(vertices.AddStream(types[i], names[i], 0, 0, 0, nullptr, -1), true);
	CPolygonMeshComponentData& corners = mesh.m_FaceVertexData;
	for (int i = 0; i < 3; ++i)
	{
		const PolygonMeshStreamId_t id = corners.m_SubdivisionTable.AddStream(types[i], names[i], 0, 0, 3, nullptr, -1);
		corners.GetPoolSet(types[i])->SetSlotUsed(GetStreamSlot(id), true);
	}

	CDmePolygonMesh* pElement =
		g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
	pElement->CopyFromPolygonMesh(&mesh);
	CPolygonMeshComponentData backVertices;
	pElement->m_VertexData->CopyTo(backVertices);
	CPolygonMeshComponentData backCorners(ComponentHandleWithListPointer_t{}, true);
	// The record count has to be set before CopyTo, because subdivision levels are taken only when
	// there is one for each corner.
	backCorners.SetRecordCount(corners.GetElementCount());
	pElement->m_SubdivisionData->CopyTo(backCorners);

	// In each pair the source table comes first and the one read back second, for the vertex
	// streams and then for the subdivision streams.
	const PolygonMeshStreamTable_t* pairs[2][2] = {{&vertices.GetStreamTable(), &backVertices.GetStreamTable()},
		{&corners.m_SubdivisionTable, &backCorners.m_SubdivisionTable}};
	for (const auto& pair : pairs)
	{
		// Entries can be compared index by index because the source has no free slot between
		// streams of a type, so each stream returns to the slot it had. Unused entries are
		// compared too.
		EXPECT_EQ(pair[1]->m_nInterleavedSize, pair[0]->m_nInterleavedSize);
		for (int e = 0; e < POLYGONMESH_STREAM_ENTRIES; ++e)
			EXPECT_EQ(pair[1]->m_Info[e].m_nInterleavedOffset, pair[0]->m_Info[e].m_nInterleavedOffset) << "entry " << e;
	}
}
