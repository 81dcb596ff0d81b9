// The stored face element of tile meshes: the written arrays with their shared string pool and ascending faces, the
// read-back into face records, and stored data that breaks the element's own rules.
#include "dravikpolymeshtestsupport.h"
#include "mapdoctestsupport.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/tiles/tilemeshdata.h>
#include <mapdoclib/tiles/tilemeshface.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The document supplies the file that the elements are created in. The mesh starts empty, and the
// tests that need faces build them before they make records.
class TileMeshDataTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	// The element is created by type name and then fetched as a CDmeTileMesh; callers check the
	// result for null before using it.
	CDmeTileMesh* NewElement()
	{
		return g_pDataModel->GetElement<CDmeTileMesh>(
			g_pDataModel->CreateElement(kTileMeshDataElementType, "tileMesh", m_pDoc->GetFileId()));
	}
	FaceHandle_t FaceAt(int index) const { return m_Mesh.GetFaceByRecordIndex(index); }

	CDravikPolyMesh m_Mesh;
};

// Copying into a vector lets a whole array be compared, and printed on failure, in one
// expectation. An empty array gives an empty vector.
template <class T>
std::vector<T> TileMeshDataArray(const CDmArrayVar<T>& array)
{
	return std::vector<T>(array.Base(), array.Base() + array.Count());
}

TEST_F(TileMeshDataTest, ElementTypeAnswersForItselfAndTheBaseElement)
{
	CDmeTileMesh* element = NewElement();
	ASSERT_NE(element, nullptr);
	EXPECT_TRUE(element->IsA(CDmeTileMesh::GetStaticTypeSymbol()));
	EXPECT_TRUE(element->IsA(CDmElement::GetStaticTypeSymbol()));
	// The depth counts steps up the inheritance chain: 0 for the type itself, 1 for its direct
	// base, and -1 for a type that is not in the chain.
	EXPECT_EQ(element->GetInheritanceDepth(CDmeTileMesh::GetStaticTypeSymbol()), 0);
	EXPECT_EQ(element->GetInheritanceDepth(CDmElement::GetStaticTypeSymbol()), 1);
	EXPECT_EQ(element->GetInheritanceDepth(DmInternString("CDmeSomethingElse")), -1);
}

TEST_F(TileMeshDataTest, NoRecordsWriteEightEmptyArrays)
{
	DravikMeshTest::QuadStrip(m_Mesh, 2);
	CTileMeshFaceManager manager(nullptr, &m_Mesh);
	CDmeTileMesh* element = NewElement();
	ASSERT_NE(element, nullptr);
	// Old entries are put in first, so the test shows that writing clears the element and does not
	// append to it.
	element->m_FaceIds.AddToTail(3);
	element->m_PropertyStrings.AddToTail(DmInternString("stale"));
	WriteTileMeshData(&manager, element);
	EXPECT_EQ(element->m_FaceIds.Count(), 0);
	EXPECT_EQ(element->m_TileSetAssignments.Count(), 0);
	EXPECT_EQ(element->m_MaterialSetAssignments.Count(), 0);
	EXPECT_EQ(element->m_FaceTintColors.Count(), 0);
	EXPECT_EQ(element->m_TileConfiguration.Count(), 0);
	EXPECT_EQ(element->m_PropertyNameIndices.Count(), 0);
	EXPECT_EQ(element->m_PropertyValueIndices.Count(), 0);
	EXPECT_EQ(element->m_PropertyStrings.Count(), 0);
}

TEST_F(TileMeshDataTest, NamesAndValuesShareOnePoolAndFacesGoInAscendingIndex)
{
	DravikMeshTest::QuadStrip(m_Mesh, 3);
	CTileMeshFaceManager manager(nullptr, &m_Mesh);
	// Records made in reverse face order, and face 2 without properties.
	CTileMeshFace* third = manager.FindOrCreateFace(FaceAt(2), nullptr);
	CTileMeshFace* second = manager.FindOrCreateFace(FaceAt(1), nullptr);
	CTileMeshFace* first = manager.FindOrCreateFace(FaceAt(0), nullptr);
	// The pool fills in the order of the faces, name before value: "material" is string 0 and
	// "stone" string 1. The next face uses "stone" as a name and gets string 1 again, then adds
	// "x" as string 2.
	first->SetProperty("material", "stone");
	second->SetProperty("stone", "x");
	second->SetTileSetMapIndex(1);
	second->SetMaterialSetIndex(2);
	third->SetTintColor(Color(128, 100, 0, 255));

	CDmeTileMesh* element = NewElement();
	ASSERT_NE(element, nullptr);
	WriteTileMeshData(&manager, element);
	EXPECT_EQ(TileMeshDataArray(element->m_FaceIds), (std::vector<int>{0, 1, 2}));
	EXPECT_EQ(TileMeshDataArray(element->m_TileSetAssignments), (std::vector<int>{0, 1, 0}));
	EXPECT_EQ(TileMeshDataArray(element->m_MaterialSetAssignments), (std::vector<int>{0, 2, 0}));
	ASSERT_EQ(element->m_FaceTintColors.Count(), 3);
	// A face whose tint was never set is written as opaque white.
	EXPECT_EQ(element->m_FaceTintColors[0], Color(255, 255, 255, 255));
	EXPECT_EQ(element->m_FaceTintColors[2], Color(128, 100, 0, 255));
	// Empty descriptions: one zero count per face.
	EXPECT_EQ(TileMeshDataArray(element->m_TileConfiguration), (std::vector<int>{0, 0, 0}));
	// Each face's run ends with -1, and a face without properties is just that mark. The runs are
	// 0, -1 for face 0, then 1, -1 for face 1, then -1 for face 2. The value list has its end
	// marks at the same positions, so one position serves both lists.
	EXPECT_EQ(TileMeshDataArray(element->m_PropertyNameIndices), (std::vector<int>{0, -1, 1, -1, -1}));
	EXPECT_EQ(TileMeshDataArray(element->m_PropertyValueIndices), (std::vector<int>{1, -1, 2, -1, -1}));
	ASSERT_EQ(element->m_PropertyStrings.Count(), 3);
	EXPECT_STREQ(element->m_PropertyStrings[0].String(), "material");
	EXPECT_STREQ(element->m_PropertyStrings[1].String(), "stone");
	EXPECT_STREQ(element->m_PropertyStrings[2].String(), "x");
}

TEST_F(TileMeshDataTest, RecordsOfDeletedFacesAreNotWritten)
{
	DravikMeshTest::QuadStrip(m_Mesh, 2);
	CTileMeshFaceManager manager(nullptr, &m_Mesh);
	// The handle is taken before the edit, while the face still exists.
	const FaceHandle_t gone = FaceAt(0);
	manager.FindOrCreateFace(gone, nullptr)->SetProperty("a", "b");
	manager.FindOrCreateFace(FaceAt(1), nullptr)->SetProperty("c", "d");
	{
		CPolygonMeshScopedEdit edit(&m_Mesh, "Remove", false, false);
		ASSERT_TRUE(m_Mesh.RemoveFace(gone, true));
	}
	CDmeTileMesh* element = NewElement();
	ASSERT_NE(element, nullptr);
	WriteTileMeshData(&manager, element);
	ASSERT_EQ(element->m_FaceIds.Count(), 1);
	// The remaining face was made at index 1 but is written as id 0, so the ids number the faces
	// that are left.
	EXPECT_EQ(element->m_FaceIds[0], 0);
	// The pool holds "c" and "d" only; the strings of the deleted face's record do not get into
	// it.
	ASSERT_EQ(element->m_PropertyStrings.Count(), 2);
	EXPECT_STREQ(element->m_PropertyStrings[0].String(), "c");
}

TEST_F(TileMeshDataTest, PoolsPastSixteenBitsKeepTheirIndicesApartFromTheEndMark)
{
	// 300 faces of 110 properties with distinct names and values: 66,000 strings.
	constexpr int kFaces = 300;
	// 300 times 110 is 33,000 properties, and a name and a value for each make 66,000 strings,
	// past the 65,536 that sixteen bits can number. Cut to sixteen bits, index 65,998 would turn
	// into 462.
	constexpr int kProperties = 110;
	DravikMeshTest::QuadStrip(m_Mesh, kFaces);
	CTileMeshFaceManager manager(nullptr, &m_Mesh);
	for (int f = 0; f < kFaces; ++f)
	{
		CTileMeshFace* face = manager.FindOrCreateFace(FaceAt(f), nullptr);
		for (int p = 0; p < kProperties; ++p)
		{
			// The number runs from 0 to 32,999 without repeats. Equal strings share one pool
			// entry, so a repeat would make the pool smaller than the test needs.
			const std::string name = "n" + std::to_string(f * kProperties + p);
			const std::string value = "v" + std::to_string(f * kProperties + p);
			face->SetProperty(name.c_str(), value.c_str());
		}
	}
	CDmeTileMesh* element = NewElement();
	ASSERT_NE(element, nullptr);
	WriteTileMeshData(&manager, element);
	ASSERT_EQ(element->m_PropertyStrings.Count(), 2 * kFaces * kProperties);
	const std::vector<int> names = TileMeshDataArray(element->m_PropertyNameIndices);
	// Each face takes 111 entries, its 110 properties and one end mark, which makes 33,300 in all.
	ASSERT_EQ(names.size(), size_t(kFaces * (kProperties + 1)));
	int ends = 0;
	for (int index : names)
		ends += index == -1 ? 1 : 0;
	EXPECT_EQ(ends, kFaces);
	// The last face's last property names string 65,998 and its value 65,999.
	EXPECT_EQ(names[names.size() - 2], 2 * kFaces * kProperties - 2);
	EXPECT_EQ(element->m_PropertyValueIndices[int(names.size()) - 2], 2 * kFaces * kProperties - 1);

	// Read back, the last face still has all its properties and none of the first face's.
	CDravikPolyMesh copy;
	// The ids are looked up in the reader's own mesh, so the copy needs the same number of faces.
	DravikMeshTest::QuadStrip(copy, kFaces);
	CTileMeshFaceManager reader(nullptr, &copy);
	ReadTileMeshData(&reader, element, nullptr);
	const CTileMeshFace* last = reader.FindFace(copy.GetFaceByRecordIndex(kFaces - 1));
	ASSERT_NE(last, nullptr);
	EXPECT_EQ(last->GetProperties().Count(), kProperties);
	EXPECT_STREQ(last->GetProperty("n32999"), "v32999");
	EXPECT_EQ(last->GetProperty("n0"), nullptr);
}

TEST_F(TileMeshDataTest, WrittenFacesReadBackIntoFreshRecords)
{
	DravikMeshTest::QuadStrip(m_Mesh, 2);
	CTileMeshFaceManager manager(nullptr, &m_Mesh);
	CTileMeshFace* face = manager.FindOrCreateFace(FaceAt(1), nullptr);
	face->SetProperty("height", "128");
	face->SetProperty("path", "dirt");
	face->SetMaterialSetIndex(1);
	face->SetTintColor(Color(10, 20, 30, 255));
	CDmeTileMesh* element = NewElement();
	ASSERT_NE(element, nullptr);
	WriteTileMeshData(&manager, element);

	CDravikPolyMesh copy;
	DravikMeshTest::QuadStrip(copy, 2);
	CTileMeshFaceManager reader(nullptr, &copy);
	ReadTileMeshData(&reader, element, nullptr);
	// The count is of records, not of mesh faces: the mesh has two faces, but only face 1 was
	// given a record and written.
	ASSERT_EQ(reader.GetFaceCount(), 1);
	const CTileMeshFace* read = reader.FindFace(copy.GetFaceByRecordIndex(1));
	ASSERT_NE(read, nullptr);
	EXPECT_STREQ(read->GetProperty("height"), "128");
	// Property names are looked up without regard to case.
	EXPECT_STREQ(read->GetProperty("PATH"), "dirt");
	EXPECT_EQ(read->GetMaterialSetIndex(), 1);
	EXPECT_EQ(read->GetTintColor(), Color(10, 20, 30, 255));
}

TEST_F(TileMeshDataTest, ReadingANameThatDiffersOnlyInCaseReplacesTheValue)
{
	DravikMeshTest::QuadStrip(m_Mesh, 1);
	CTileMeshFaceManager manager(nullptr, &m_Mesh);
	manager.FindOrCreateFace(FaceAt(0), nullptr)->SetProperty("material", "stone");
	CDmeTileMesh* element = NewElement();
	ASSERT_NE(element, nullptr);
	element->m_FaceIds.AddToTail(0);
	element->m_PropertyStrings.AddToTail(DmInternString("MATERIAL"));
	element->m_PropertyStrings.AddToTail(DmInternString("wood"));
	// Neither list has an end mark here; the end of the array ends the last face's run as well.
	element->m_PropertyNameIndices.AddToTail(0);
	element->m_PropertyValueIndices.AddToTail(1);
	ReadTileMeshData(&manager, element, nullptr);
	const CTileMeshFace* face = manager.FindFace(FaceAt(0));
	// The stored "MATERIAL" matches the "material" already on the record, so its value is replaced
	// and no second property appears.
	ASSERT_EQ(face->GetProperties().Count(), 1);
	EXPECT_STREQ(face->GetProperty("material"), "wood");
}

// Stored data that no writer makes: each case is read without going outside an array.
TEST_F(TileMeshDataTest, BrokenStoredDataIsReadOnlyWithinItsArrays)
{
	DravikMeshTest::QuadStrip(m_Mesh, 3);
	CTileMeshFaceManager manager(nullptr, &m_Mesh);
	// Two slots are set, so that the tile-set index 1 stored below has a slot to refer to.
	const TileMeshSlot_t slots[2] = {};
	manager.SetTileSetMapSlots(slots, 2);
	// An existing record on face 2 that the element's short arrays must leave as it was.
	CTileMeshFace* kept = manager.FindOrCreateFace(FaceAt(2), nullptr);
	kept->SetMaterialSetIndex(3);
	kept->SetTintColor(Color(1, 2, 3, 255));

	CDmeTileMesh* element = NewElement();
	ASSERT_NE(element, nullptr);
	// Face ids: 0, one past the faces, -4, then 2.
	for (int id : {0, 3, -4, 2})
		element->m_FaceIds.AddToTail(id);
	// One tile-set entry only; material sets and tints for the first face only.
	element->m_TileSetAssignments.AddToTail(1);
	element->m_MaterialSetAssignments.AddToTail(1);
	element->m_FaceTintColors.AddToTail(Color(9, 9, 9, 255));
	// Face 0: one node record (target 7); the second record claims more ints than are left.
	for (int v : {2, 7, -1, 0, 0, 50, 5, -1})
		element->m_TileConfiguration.AddToTail(v);
	// Face 0 names string 0 = string 9 (outside the pool); the index lists differ in length.
	element->m_PropertyStrings.AddToTail(DmInternString("water"));
	// Runs are used up in the order of the ids, also for ids that match no face. Entries 0 and 1
	// belong to face 0, entry 2 to id 3, entry 3 to id -4, and entry 4 to face 2. That last name
	// has no partner in the shorter value list, so face 2 gets no property.
	for (int v : {0, -1, -1, -1, 0})
		element->m_PropertyNameIndices.AddToTail(v);
	for (int v : {9, -1, -1, -1})
		element->m_PropertyValueIndices.AddToTail(v);

	ReadTileMeshData(&manager, element, nullptr);
	// No record for the faces that do not exist.
	EXPECT_EQ(manager.GetFaceCount(), 2);
	const CTileMeshFace* first = manager.FindFace(FaceAt(0));
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->GetTileSetMapIndex(), 1);
	EXPECT_EQ(first->GetMaterialSetIndex(), 1);
	EXPECT_EQ(first->GetTintColor(), Color(9, 9, 9, 255));
	// The property survives with an empty value, because string 9 lies outside the pool of one.
	EXPECT_STREQ(first->GetProperty("water"), "");
	ASSERT_EQ(first->GetTileInstances().GetDesc().m_Nodes.Count(), 1);
	EXPECT_EQ(first->GetTileInstances().GetDesc().m_Nodes[0].m_nTargetNodeId, 7);
	// Face 2 keeps what the short arrays do not reach, and its configuration was cut off: no nodes.
	EXPECT_EQ(kept->GetTileSetMapIndex(), 0);
	// The per-face arrays go by position in the id list, not by face index. Face 2 is the fourth
	// id, and these arrays hold one entry each, so its record keeps the values set before the
	// read.
	EXPECT_EQ(kept->GetMaterialSetIndex(), 3);
	EXPECT_EQ(kept->GetTintColor(), Color(1, 2, 3, 255));
	EXPECT_EQ(kept->GetTileInstances().GetDesc().m_Nodes.Count(), 0);
	EXPECT_EQ(kept->GetProperties().Count(), 0);
}

TEST_F(TileMeshDataTest, AConfigurationShorterThanTheFacesIsIgnoredAsAWhole)
{
	DravikMeshTest::QuadStrip(m_Mesh, 2);
	CTileMeshFaceManager manager(nullptr, &m_Mesh);
	const TileMeshSlot_t slot{};
	manager.SetTileSetMapSlots(&slot, 1);
	CDmeTileMesh* element = NewElement();
	ASSERT_NE(element, nullptr);
	element->m_FaceIds.AddToTail(0);
	element->m_FaceIds.AddToTail(1);
	// Two faces need at least one count each, and this single entry cannot cover both. Nothing is
	// taken from it, not even for the first face.
	element->m_TileConfiguration.AddToTail(2);
	ReadTileMeshData(&manager, element, nullptr);
	for (int i = 0; i < 2; ++i)
	{
		const CTileMeshFace* face = manager.FindFace(FaceAt(i));
		// The faces still get their records; only the configuration is left out.
		ASSERT_NE(face, nullptr);
		EXPECT_EQ(face->GetTileInstances().GetDesc().m_Nodes.Count(), 0);
	}
}
} // namespace
