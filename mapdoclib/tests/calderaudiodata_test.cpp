// The acoustic geometry node: locked out of selection, copies, deletes, edits and undo; its two shading modes through
// the panel's choice fields (texts compared case-sensitively, unknown texts taken and ignored); its vertices coloured by
// the material shading mode.
#include "bakenodetestsupport.h"

#include <mapdoclib/bake/calderaudiodata.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Drives a CCalderAudioData node through its capability queries, its panel fields and its colour
// tables. The fixture adds a new node for each test, and Field reads a mode back as text by its
// panel label. Text set through a field becomes one of two mode numbers, and RecolorVertices
// combines the material mode with the triangle, material and flag tables to colour the vertices.
// DataVertexColor turns a vertex's four channels into one string, so that a mismatch prints the
// whole colour.
std::string DataVertexColor(const ColoredVertex_t& v)
{
	return std::to_string(v.m_Color[0]) + " " + std::to_string(v.m_Color[1]) + " " + std::to_string(v.m_Color[2]) +
		" " + std::to_string(v.m_Color[3]);
}
} // namespace

class CalderAudioDataTest : public BakeNodeDocTest
{
protected:
	void SetUp() override
	{
		BakeNodeDocTest::SetUp();
		m_pData = Add<CCalderAudioData>("CCalderAudioData", "acoustics");
		// A fatal failure in SetUp makes gtest skip the test body, so the tests use m_pData
		// without checking it.
		ASSERT_NE(m_pData, nullptr);
	}
	std::string Field(const char* name)
	{
		CUtlString text;
		EXPECT_TRUE(m_pData->GetAttributeValueAsString(name, &text));
		return text.Get();
	}
	CCalderAudioData* m_pData = nullptr;
};

TEST_F(CalderAudioDataTest, TheNodeIsNeitherSelectedCopiedDeletedEditedNorRecorded)
{
	EXPECT_FALSE(m_pData->CanBeCopied());
	EXPECT_FALSE(m_pData->CanBeDeleted());
	EXPECT_FALSE(m_pData->IsSelectableInViewport());
	EXPECT_FALSE(m_pData->IsEditable());
	EXPECT_FALSE(m_pData->SupportsCloning());
	EXPECT_FALSE(m_pData->CanRecordUndo());
	EXPECT_EQ(m_pData->GetGeometryShading(), CALDERAUDIO_GEOMETRY_SHADED);
	EXPECT_EQ(m_pData->GetMaterialShading(), CALDERAUDIO_MATERIAL_SAME);
	EXPECT_EQ(m_pData->GetVertices().Count(), 0);
}

TEST_F(CalderAudioDataTest, ThePanelOffersBothModeListsWithTheirChoices)
{
	const MapNodeExtraAttributeList_t* list = m_pData->GetExtraAttributeList();
	ASSERT_NE(list, nullptr);
	// The count is checked before the loop below indexes the descriptors.
	ASSERT_EQ(list->m_nCount, 2);
	struct Field_t
	{
		const char* m_pLabel;
		const char* m_pInitial;
		std::vector<std::pair<const char*, const char*>> m_Choices;
	};
	// The order is part of the check: geometry is descriptor 0 and material is 1, an index the
	// mode text test uses directly. In each pair the label comes first and the stored value
	// second.
	const Field_t fields[] = {
		{"Geometry Shading", "shaded", {{"Shaded", "shaded"}, {"Translucent", "translucent"}}},
		{"Material Shading", "same",
			{{"Same Material", "same"}, {"Acoustic Material", "acoustic"}, {"Default Material", "default"},
				{"Random Material", "random"}}},
	};
	for (int i = 0; i < 2; ++i)
	{
		SCOPED_TRACE(fields[i].m_pLabel);
		const MapNodePropertyDescriptor_t& d = list->m_pDescriptors[i];
		EXPECT_STREQ(d.m_pszName, fields[i].m_pLabel);
		EXPECT_EQ(d.m_EditorInfo.m_nVariableType, 7);
		EXPECT_STREQ(d.m_pszDefault, fields[i].m_pInitial);
		CUtlVector<MapNodeAttributeChoice_t> choices;
		ASSERT_TRUE(m_pData->GetAttributeChoices(fields[i].m_pLabel, &choices));
		ASSERT_EQ(choices.Count(), int(fields[i].m_Choices.size()));
		for (int c = 0; c < choices.Count(); ++c)
		{
			EXPECT_STREQ(choices[c].m_szLabel, fields[i].m_Choices[size_t(c)].first);
			EXPECT_STREQ(choices[c].m_szValue, fields[i].m_Choices[size_t(c)].second);
		}
	}
}

TEST_F(CalderAudioDataTest, ModeTextsAreMatchedCaseSensitivelyAndUnknownTextsChangeNothing)
{
	struct Case_t
	{
		const char* m_pField;
		const char* m_pText;
		int32 m_nGeometry;
		int32 m_nMaterial;
		const char* m_pShown;
	};
	// The rows share one node and build on each other, so their order matters. "acoustic" sets
	// material mode 1, "Random" leaves it at 1 and still shows "acoustic", then "random" moves it
	// to 3.
	const Case_t cases[] = {
		{"Material Shading", "acoustic", 0, 1, "acoustic"},
		{"Material Shading", "Random", 0, 1, "acoustic"},
		{"Material Shading", "random", 0, 3, "random"},
		{"Material Shading", "default", 0, 2, "default"},
		{"Material Shading", "", 0, 2, "default"},
		{"Material Shading", "same", 0, 0, "same"},
		{"Geometry Shading", "translucent", 1, 0, "translucent"},
		{"Geometry Shading", "TRANSLUCENT", 1, 0, "translucent"},
		{"Geometry Shading", "shaded", 0, 0, "shaded"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pField) + " = " + c.m_pText);
		// True is expected even for an ignored text, so the result does not tell whether the mode
		// changed.
		EXPECT_TRUE(m_pData->SetAttributeValueFromString(c.m_pField, c.m_pText));
		EXPECT_EQ(m_pData->GetGeometryShading(), c.m_nGeometry);
		EXPECT_EQ(m_pData->GetMaterialShading(), c.m_nMaterial);
		EXPECT_EQ(Field(c.m_pField), c.m_pShown);
	}
	// A mode outside its list shows no text, and the getter still answers.
	m_pData->SetMaterialShading(9);
	const MapNodePropertyDescriptor_t& material = m_pData->GetExtraAttributeList()->m_pDescriptors[1];
	// The getter reports success without writing for such a mode, so the caller's earlier text
	// survives. The marker makes that visible.
	CUtlString text("unchanged");
	EXPECT_TRUE(material.m_pfnGet(m_pData, &text));
	EXPECT_STREQ(text.Get(), "unchanged");
	// The callbacks refuse a null text, a null node and a node of another class.
	EXPECT_FALSE(material.m_pfnSet(m_pData, nullptr));
	EXPECT_FALSE(material.m_pfnGet(nullptr, &text));
	CMapNode* other = AddNode("other");
	// This is a valid mode text, so the refusal below can only come from the node's class.
	const CUtlString acoustic("acoustic");
	EXPECT_FALSE(material.m_pfnSet(other, &acoustic));
	EXPECT_FALSE(material.m_pfnGet(other, &text));
}

TEST_F(CalderAudioDataTest, RecolouringGivesEveryVertexTheColourOfTheMaterialShadingMode)
{
	// Two triangles; the second one's material lies past the tables, and only five vertices have a flag.
	m_pData->GetVertices().SetCount(6);
	// Materials are listed per triangle: entry 0 covers vertices 0 to 2 and entry 1 covers
	// vertices 3 to 5. Index 3 has no colour or name, since each of those tables holds one entry.
	m_pData->GetTriangleMaterials().AddToTail(0);
	m_pData->GetTriangleMaterials().AddToTail(3);
	m_pData->GetMaterialColors().AddToTail(Color(200, 100, 50, 255));
	m_pData->GetMaterialNames().AddToTail(CUtlString("stone"));
	// Random colours are keyed by material name, not index: triangle 0 leads to material 0, then
	// to "stone", then to this colour.
	m_pData->GetRandomColors().Insert(CUtlString("stone"), Color(7, 8, 9, 255));
	// Flags are per vertex, unlike materials. Vertices 0, 3 and 4 are flagged, and vertex 5 has no
	// entry, so it falls back to grey.
	for (uint8 flag : {uint8(1), uint8(0), uint8(0), uint8(1), uint8(1)})
		m_pData->GetDefaultFlags().AddToTail(flag);

	struct Case_t
	{
		int32 m_nMode;
		const char* m_pColors[6];
	};
	const char* grey = "128 128 128 128";
	// Alpha differs by mode: the acoustic colour keeps its table's 255, while the random colour
	// comes out with 128 although 255 was stored.
	const Case_t cases[] = {
		{CALDERAUDIO_MATERIAL_SAME, {grey, grey, grey, grey, grey, grey}},
		{CALDERAUDIO_MATERIAL_ACOUSTIC,
			{"200 100 50 255", "200 100 50 255", "200 100 50 255", grey, grey, grey}},
		{CALDERAUDIO_MATERIAL_DEFAULT, {"255 0 128 128", grey, grey, "255 0 128 128", "255 0 128 128", grey}},
		{CALDERAUDIO_MATERIAL_RANDOM, {"7 8 9 128", "7 8 9 128", "7 8 9 128", grey, grey, grey}},
	};
	// The same six vertices are reused, so each recolouring must also overwrite old colours with
	// grey: vertex 1 goes from 200 100 50 to grey between the acoustic and default modes.
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nMode);
		m_pData->SetMaterialShading(c.m_nMode);
		m_pData->RecolorVertices();
		for (int j = 0; j < 6; ++j)
			EXPECT_EQ(DataVertexColor(m_pData->GetVertices()[j]), c.m_pColors[j]) << "vertex " << j;
	}
	// The outline pass of the translucent mode gives every vertex one colour until the next recolouring.
	m_pData->SetAllVertexColors(Color(255, 255, 255, 128));
	// The random mode is still set here, yet vertices 0 to 2 no longer show 7 8 9, and the alpha
	// is the one passed in.
	for (const ColoredVertex_t& v : m_pData->GetVertices())
		EXPECT_EQ(DataVertexColor(v), "255 255 255 128");
}
