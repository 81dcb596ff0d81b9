// A tile-mesh face as a tool-attribute root: the face token gates everything, "tintColor" reads and writes the face's
// tint without history or events, and the applied colour is the face tint times the tile mesh's colour.
#include "mapmeshtestsupport.h"

#include <mapdoclib/document/history.h>
#include <mapdoclib/tiles/maptilemesh.h>
#include <mapdoclib/tiles/tilemeshface.h>
#include <mapdoclib/tiles/tilemeshfaceproperties.h>

#include <gtest/gtest.h>

namespace
{
// Reads and writes one face's tint through the attribute table, then asks the face itself, so that
// attribute and object check each other. SetUp fills a tile mesh with a box, adds it to the
// document and keeps the first face. The tests build a table instance from that face, and
// TintAttribute turns the instance into a typed colour value. The later tests make the same write
// with a history active and with different render colours on the mesh.
class TileMeshFacePropertiesTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		m_pMesh = static_cast<CMapTileMesh*>(MakeNode("CMapTileMesh", "faces"));
		MapMeshTest::FillBox(m_pMesh, Vector(0, 0, 0), Vector(256, 256, 256));
		m_pDoc->AddObject(m_pMesh);
		ASSERT_GT(m_pMesh->GetFaceManager()->GetFaceCount(), 0);
		m_pFace = m_pMesh->GetFaceManager()->GetFace(0);
	}
	// Gives null if the attribute is not found, is no value or holds another type, since
	// dynamic_cast of a null pointer is null as well; one check in the caller covers the three
	// cases.
	static IToolAttr_TypedValue<Color>* TintAttribute(const HToolAttrTableInstance& instance)
	{
		IBaseToolAttr* attribute = instance.m_pTable->FindAttribute(instance, "tintColor");
		IToolAttr_Value* value = attribute ? attribute->AsValue() : nullptr;
		return dynamic_cast<IToolAttr_TypedValue<Color>*>(value);
	}

	CMapTileMesh* m_pMesh = nullptr;
	CTileMeshFace* m_pFace = nullptr;
};

TEST_F(TileMeshFacePropertiesTest, AFaceHasOneTintAttributeOnlyUnderTheFaceToken)
{
	const HToolAttrTableInstance instance = MakeTileMeshFaceToolAttrInstance(m_pFace);
	CUtlVector<IBaseToolAttr*> attributes;
	instance.m_pTable->GetAttributes(instance, &attributes);
	ASSERT_EQ(attributes.Count(), 1);
	EXPECT_STREQ(attributes[0]->GetName(), "tintColor");
	CUtlString label;
	attributes[0]->GetDisplayName(instance, &label);
	EXPECT_STREQ(label.Get(), "Tint Color");
	EXPECT_STREQ(attributes[0]->GetOwnerClassName(), "CTileMeshFace");
	EXPECT_STREQ(attributes[0]->GetHelpContextName(), "dravik_embedded_properties");
	EXPECT_STREQ(attributes[0]->GetHelpId(), "EmbeddedProperty.CTileMeshFace.tintColor");

	// The same object under a node's token is no face: no attributes, no value, no write.
	HToolAttrTableInstance other = instance;
	other.m_nTypeToken = ToolAttrTypeToken("CMapTileMesh");
	CUtlVector<IBaseToolAttr*> none;
	other.m_pTable->GetAttributes(other, &none);
	EXPECT_EQ(none.Count(), 0);
	IToolAttr_TypedValue<Color>* tint = TintAttribute(instance);
	ASSERT_NE(tint, nullptr);
	// The odd start colour shows that GetValue fills its output even when the token is refused: a
	// default Color comes back, not 1, 2, 3, 4.
	Color read(1, 2, 3, 4);
	tint->GetValue(other, &read);
	EXPECT_EQ(read, Color());
	tint->SetValue(other, Color(10, 20, 30, 255), 0);
	EXPECT_EQ(m_pFace->GetTintColor(), Color(255, 255, 255, 255));
}

TEST_F(TileMeshFacePropertiesTest, WritingTheTintReachesTheFaceWithoutHistoryOrEvents)
{
	const HToolAttrTableInstance instance = MakeTileMeshFaceToolAttrInstance(m_pFace);
	IToolAttr_TypedValue<Color>* tint = TintAttribute(instance);
	ASSERT_NE(tint, nullptr);
	Color read;
	tint->GetValue(instance, &read);
	// A new face is white.
	EXPECT_EQ(read, Color(255, 255, 255, 255));

	CHistory history(0, 32);
	SetActiveHistory(&history);
	ASSERT_TRUE(history.BeginGroup("tint"));
	// With a group open, a record would have somewhere to go; the journal's length before the
	// write is the measure for events.
	const size_t lines = m_Journal.m_Lines.size();
	tint->SetValue(instance, Color(128, 128, 128, 255), 0);
	EXPECT_EQ(m_pFace->GetTintColor(), Color(128, 128, 128, 255));
	EXPECT_EQ(m_Journal.m_Lines.size(), lines);
	ASSERT_EQ(history.GetGroupCount(), 1);
	EXPECT_EQ(history.GetGroup(0)->GetRecordCount(), 0);
	// The history is a local object, so the active pointer is cleared before it goes out of scope.
	SetActiveHistory(nullptr);
}

TEST_F(TileMeshFacePropertiesTest, TheAppliedColourIsTheFaceTintTimesTheMeshColour)
{
	const struct
	{
		// The product is taken per channel with 255 as one: 255 with 128 gives 128, 0 with 128
		// gives 0, and the alpha 128 with 255 stays 128.
		Color m_Mesh;
		Color m_Face;
		Color m_Applied;
	} cases[] = {
		{Color(255, 0, 255, 255), Color(128, 128, 128, 255), Color(128, 0, 128, 255)},
		// Back to white, the face tint is applied as stored.
		{Color(255, 255, 255, 255), Color(128, 128, 128, 255), Color(128, 128, 128, 255)},
		{Color(100, 200, 50, 128), Color(255, 255, 255, 255), Color(100, 200, 50, 128)},
	};
	const HToolAttrTableInstance instance = MakeTileMeshFaceToolAttrInstance(m_pFace);
	for (const auto& c : cases)
	{
		// Both factors are set anew in each round, so no row depends on the one before it.
		m_pMesh->SetRenderColor(c.m_Mesh);
		TintAttribute(instance)->SetValue(instance, c.m_Face, 0);
		EXPECT_EQ(m_pFace->GetTileInstances().ComputeInstanceColor(), c.m_Applied)
			<< int(c.m_Mesh.r()) << "," << int(c.m_Mesh.g());
	}
}
} // namespace
