// The layered tile grid's property panel: the two field lists and the feature set that links them, even and clamped
// sizes, the height field's undo record, the map fields and the callbacks' refusal of other nodes.
#include "orragridtestsupport.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/maprootelement.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Walks the linked lists in order and returns the first exact match, including case and the
// trailing space of "Base Map ". Null means that the field is not offered now, which depends on
// the active game config, so look a field up again after changing the config.
const MapNodePropertyDescriptor_t* OrraPanelField(const CMapNode* node, const char* label)
{
	for (const MapNodeExtraAttributeList_t* list = node->GetExtraAttributeList(); list; list = list->m_pNext)
	{
		for (int i = 0; i < list->m_nCount; ++i)
		{
			if (std::string(list->m_pDescriptors[i].m_pszName) == label)
				return &list->m_pDescriptors[i];
		}
	}
	return nullptr;
}

// Keeps the order of the lists and of the fields within each, so a comparison also checks which
// list leads.
std::vector<std::string> OrraPanelLabels(const CMapNode* node)
{
	std::vector<std::string> labels;
	for (const MapNodeExtraAttributeList_t* list = node->GetExtraAttributeList(); list; list = list->m_pNext)
	{
		for (int i = 0; i < list->m_nCount; ++i)
			labels.emplace_back(list->m_pDescriptors[i].m_pszName);
	}
	return labels;
}

// The setter takes an untyped pointer, so this helper suits only fields that hold an int32. False
// means either that the field is missing or that its setter refused.
bool OrraPanelSetInt(CMapNode* node, const char* label, int32 value)
{
	const MapNodePropertyDescriptor_t* field = OrraPanelField(node, label);
	return field && field->m_pfnSet(node, &value);
}

// The text fields expect the address of a CUtlString, not of the characters, hence the local copy.
bool OrraPanelSetText(CMapNode* node, const char* label, const char* text)
{
	const MapNodePropertyDescriptor_t* field = OrraPanelField(node, label);
	const CUtlString value(text);
	return field && field->m_pfnSet(node, &value);
}
} // namespace

class OrraGridPanelTest : public OrraGridTest
{
protected:
	void TearDown() override
	{
		// The tests' configs are locals, already destroyed when this runs, and a failed ASSERT can
		// leave a test before it resets the history. Both global pointers are therefore cleared
		// before the base teardown.
		SetActiveGameConfig(nullptr);
		SetActiveHistory(nullptr);
		OrraGridTest::TearDown();
	}
};

// The lists are chosen when they are asked for: the same grid shows seven fields without a config
// and twelve once one with feature set 1 is active.
TEST_F(OrraGridPanelTest, FeatureSetDecidesWhetherTheSkyboxListLeads)
{
	CMapOrraTileGrid* grid = AddOrraGrid(4, 4);
	ASSERT_NE(grid, nullptr);
	const std::vector<std::string> first = {"Grid Width", "Grid Height", "Tile Set File 0", "Tile Set File 1",
		"Tile Set File 2", "Tile Set File 3", "Base Map "};
	EXPECT_EQ(OrraPanelLabels(grid), first);
	EXPECT_EQ(OrraPanelField(grid, "Compile As Override"), nullptr);

	auto config = std::make_unique<CEditorGameConfig>();
	config->m_nGameFeatureSet = 1;
	// Only the raw pointer is handed over; config keeps ownership and must outlive every lookup
	// below.
	SetActiveGameConfig(config.get());
	std::vector<std::string> both = {"Compile As Override", "Skybox Map 0", "Skybox Map 1", "Skybox Map 2",
		"Skybox Map 3"};
	both.insert(both.end(), first.begin(), first.end());
	EXPECT_EQ(OrraPanelLabels(grid), both);

	const MapNodePropertyDescriptor_t* compile = OrraPanelField(grid, "Compile As Override");
	EXPECT_EQ(compile->m_EditorInfo.m_nVariableType, 29);
	EXPECT_STREQ(compile->m_pszDefault, "1");
	const MapNodePropertyDescriptor_t* width = OrraPanelField(grid, "Grid Width");
	EXPECT_EQ(width->m_EditorInfo.m_nVariableType, 4);
	EXPECT_STREQ(width->m_pszDefault, "64");
	const MapNodePropertyDescriptor_t* tileSet = OrraPanelField(grid, "Tile Set File 2");
	EXPECT_EQ(tileSet->m_EditorInfo.m_nVariableType, 31);
	EXPECT_STREQ(tileSet->m_EditorInfo.m_EditorParam.Get(), "zmap");
	EXPECT_STREQ(tileSet->m_EditorInfo.m_HelpContextName.Get(), "*extraFilterString=tileset");
	const MapNodePropertyDescriptor_t* skybox = OrraPanelField(grid, "Skybox Map 1");
	EXPECT_STREQ(skybox->m_EditorInfo.m_EditorParam.Get(), "zmap");
	EXPECT_STREQ(skybox->m_EditorInfo.m_HelpContextName.Get(), "");
	// Both fields pick a zmap file, but only the tile set field adds a filter string. The flag is
	// checked just for being different between the two.
	EXPECT_NE(tileSet->m_EditorInfo.m_bRangeFlag, skybox->m_EditorInfo.m_bRangeFlag);
}

// An odd size goes to the even number below it, and the result stays within 4 to 128.
TEST_F(OrraGridPanelTest, SizesAreEvenAndClamped)
{
	CMapOrraTileGrid* grid = AddOrraGrid(8, 4);
	ASSERT_NE(grid, nullptr);
	// The cases run one after another on the same grid. 7 becomes 6; 3 would become 2 but is held
	// at 4; 129 becomes 128; 12 is valid and stays.
	const std::pair<int32, int> cases[] = {{7, 6}, {3, 4}, {-10, 4}, {129, 128}, {1000, 128}, {12, 12}};
	for (const auto& [requested, width] : cases)
	{
		// An adjusted value still counts as success, so the caller has to read the field back to
		// learn the real size.
		ASSERT_TRUE(OrraPanelSetInt(grid, "Grid Width", requested));
		EXPECT_EQ(grid->GetGridData().GetWidth(), width) << requested;
		EXPECT_EQ(grid->GetGridData().GetHeight(), 4);
		int32 read = 0;
		ASSERT_TRUE(OrraPanelField(grid, "Grid Width")->m_pfnGet(grid, &read));
		EXPECT_EQ(read, width);
	}
	// 5 gives 4, the height the grid already has, so the 9 that follows, giving 8, is what proves
	// that the setter changes the height.
	ASSERT_TRUE(OrraPanelSetInt(grid, "Grid Height", 5));
	EXPECT_EQ(grid->GetGridData().GetHeight(), 4) << "5 is made even";
	ASSERT_TRUE(OrraPanelSetInt(grid, "Grid Height", 9));
	EXPECT_EQ(grid->GetGridData().GetHeight(), 8);
}

TEST_F(OrraGridPanelTest, OnlyTheHeightFieldRecordsTheNode)
{
	CMapOrraTileGrid* grid = AddOrraGrid(4, 4);
	ASSERT_NE(grid, nullptr);
	// The document's own history: a history of another map would not take the node.
	CHistory* history = m_pDoc->GetRootElement()->GetPrimaryHistory();
	ASSERT_NE(history, nullptr);
	SetActiveHistory(history);
	history->SetEnabled(true);
	// Records go into an open group, so the history must be enabled and a group begun before any
	// field is set.
	ASSERT_TRUE(history->BeginGroup("size"));
	ASSERT_TRUE(history->IsRecording());
	// The group just begun is the last in the list.
	const CUndoGroup* group = history->GetGroup(history->GetGroupCount() - 1);
	// Both fields are set to the size the grid already has, so any record comes from the setter
	// itself and not from a resize.
	ASSERT_TRUE(OrraPanelSetInt(grid, "Grid Width", 4));
	EXPECT_EQ(group->GetRecordCount(), 0) << "the width field never records";
	ASSERT_TRUE(OrraPanelSetInt(grid, "Grid Height", 4));
	ASSERT_EQ(group->GetRecordCount(), 1) << "the height field records also without a change";
	// The record holds the node as IUndoable; the cast makes both sides the same pointer type,
	// since a base class may lie at another address within the object.
	EXPECT_EQ(group->GetRecord(0).m_pObject, static_cast<IUndoable*>(grid));
	EXPECT_EQ(grid->GetGridData().GetHeight(), 4);
	SetActiveHistory(nullptr);
}

TEST_F(OrraGridPanelTest, MapFieldsReadAndWriteTheirPaths)
{
	CMapOrraTileGrid* grid = AddOrraGrid(4, 4);
	ASSERT_NE(grid, nullptr);
	CUtlString text;
	ASSERT_TRUE(OrraPanelField(grid, "Tile Set File 0")->m_pfnGet(grid, &text));
	EXPECT_STREQ(text.Get(), orragridtest::kMapPath);
	// An empty slot makes the getter return false rather than give an empty path. Writing the path
	// next fills the slot, and its tile sets can be found at once.
	EXPECT_FALSE(OrraPanelField(grid, "Tile Set File 1")->m_pfnGet(grid, &text)) << "no tile object in slot 1";
	ASSERT_TRUE(OrraPanelSetText(grid, "Tile Set File 1", orragridtest::kMapPath));
	EXPECT_NE(grid->GetTileSet(1, "Ground"), nullptr);

	ASSERT_TRUE(OrraPanelSetText(grid, "Base Map ", "maps/base.zmap"));
	EXPECT_STREQ(grid->GetBaseMapPath(), "maps/base.zmap");

	auto config = std::make_unique<CEditorGameConfig>();
	config->m_nGameFeatureSet = 1;
	// The skybox and override fields exist only with this feature set; without it the lookup
	// returns null and the direct calls below would dereference it.
	SetActiveGameConfig(config.get());
	ASSERT_TRUE(OrraPanelSetText(grid, "Skybox Map 3", "maps/sky.zmap"));
	EXPECT_STREQ(grid->GetSkyboxMapPath(3), "maps/sky.zmap");
	const bool off = false;
	ASSERT_TRUE(OrraPanelField(grid, "Compile As Override")->m_pfnSet(grid, &off));
	EXPECT_FALSE(grid->GetCompileAsOverride());
	// Starts as true so that the false checked below can only come from the getter.
	bool read = true;
	ASSERT_TRUE(OrraPanelField(grid, "Compile As Override")->m_pfnGet(grid, &read));
	EXPECT_FALSE(read);

	// Every callback refuses a node of another class.
	CMapNode* other = AddNode("other");
	int32 size = 0;
	EXPECT_FALSE(OrraPanelField(grid, "Grid Width")->m_pfnGet(other, &size));
	const int32 eight = 8;
	EXPECT_FALSE(OrraPanelField(grid, "Grid Height")->m_pfnSet(other, &eight));
	EXPECT_FALSE(OrraPanelField(grid, "Skybox Map 0")->m_pfnSet(other, &text));
	// A null node is refused in the same way as one of another class.
	EXPECT_FALSE(OrraPanelField(grid, "Base Map ")->m_pfnSet(nullptr, &text));
}

// The generic operations find a field by its label without regard to case, unlike the helper
// above, and go through the same setters, so the text "7" ends as a width of 6.
TEST_F(OrraGridPanelTest, GenericAttributeOperationsReachThePanelFields)
{
	CMapOrraTileGrid* grid = AddOrraGrid(8, 4);
	ASSERT_NE(grid, nullptr);
	EXPECT_TRUE(grid->HasAttribute("grid width"));
	EXPECT_TRUE(grid->HasAttribute("Base Map "));
	EXPECT_FALSE(grid->HasAttribute("Skybox Map 0")) << "not offered without the feature set";
	ASSERT_TRUE(grid->SetAttributeValueFromString("Grid Width", "7"));
	EXPECT_EQ(grid->GetGridData().GetWidth(), 6);
	CUtlString text;
	ASSERT_TRUE(grid->GetAttributeValueAsString("Grid Width", &text));
	EXPECT_STREQ(text.Get(), "6");

	// Outside a document the base map path is only stored.
	CMapOrraTileGrid* loose = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "loose", __FILE__, __LINE__);
	ASSERT_NE(loose, nullptr);
	ASSERT_TRUE(loose->SetAttributeValueFromString("Base Map ", "maps/base.zmap"));
	EXPECT_STREQ(loose->GetBaseMapPath(), "maps/base.zmap");
	// In a document, setting the path loads the base map at once; a grid outside one keeps the
	// text and has no base grid.
	EXPECT_EQ(loose->GetBaseGrid(), nullptr);
	// The loose grid never joined the document, so it has to be destroyed here.
	g_pDataModel->DestroyElement(loose->GetHandle());
}
