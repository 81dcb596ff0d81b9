// The tile node: defaults and identity, its property panel, description, bounds of its base, copying, its place in
// a tile set, drawing its base into a recording render context and picking it.
#include "tiletestsupport.h"

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/instances/mapinstancehittest.h>
#include <mathlib/angles.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Restores the display options a test switches.
struct TileRenderOptionsGuard
{
	// A reference, so writes through it reach the options object that GetEditorOptions returns. It
	// must stay the first member: the two saved values below are initialised through it, in
	// declaration order.
	CEditorOptions& m_Options = GetEditorOptions();
	bool m_bShowGameObjectsOnly = m_Options.m_bShowGameObjectsOnly;
	bool m_bShowHelpers = m_Options.m_bShowHelpers;
	// Runs on leaving the test body by any path, including the early return of a failed ASSERT, so
	// switched options do not carry over into later tests.
	~TileRenderOptionsGuard()
	{
		m_Options.m_bShowGameObjectsOnly = m_bShowGameObjectsOnly;
		m_Options.m_bShowHelpers = m_bShowHelpers;
	}
};

// Gives each test a fresh document with one fixture tile set in it. Tiles are added by the tests
// themselves, either below m_pSet or loose with a null parent.
class TileNodeTest : public TileFixtureTest
{
protected:
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		NewDocument();
		m_pSet = AddFixtureTileSet();
	}
	// The cast is unchecked and relies on the class name passed here being "CMapTile". A null
	// parent makes a tile that belongs to no set.
	CMapTile* AddTile(const char* name, CMapNode* parent)
	{
		return static_cast<CMapTile*>(tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTile", name, parent));
	}
	// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. After
	// a failed read the text is still returned, so the caller's comparison runs as well.
	static std::string PanelText(CMapTile* tile, const char* field)
	{
		CUtlString text;
		EXPECT_TRUE(tile->GetAttributeValueAsString(field, &text)) << field;
		return text.Get();
	}

	CMapTileSet* m_pSet = nullptr;
};

// The direction counts: a must match the start and b the end, so the same segment drawn the other
// way round does not match. Each end may be off by less than 0.001 units.
bool TileNodeLineIs(const rendertest::DrawnLine_t& line, const Vector& a, const Vector& b)
{
	return (line.m_vStart - a).Length() < 1e-3f && (line.m_vEnd - b).Length() < 1e-3f;
}

// The tile comes straight from CreateMapTile and is never given a parent, which is why GetTileSet
// is expected to be null further down.
TEST_F(TileNodeTest, ANewTileHasItsDefaultsAndIdentity)
{
	CMapTile* tile = CreateMapTile(m_pDoc->GetFileId(), "fresh", __FILE__, __LINE__);
	ASSERT_NE(tile, nullptr);
	EXPECT_FLOAT_EQ(tile->GetBaseSize().x, 256.0f);
	EXPECT_FLOAT_EQ(tile->GetBaseSize().y, 256.0f);
	EXPECT_FLOAT_EQ(tile->GetMinScale(), 0.0f);
	EXPECT_FLOAT_EQ(tile->GetMaxScale(), 0.0f);
	EXPECT_TRUE(tile->GetPickBySize());
	EXPECT_FALSE(tile->GetDisplayBaseFace());
	EXPECT_EQ(tile->GetAlignToAxis(), TILE_ALIGN_NONE);
	EXPECT_FLOAT_EQ(tile->GetProbability(), 1.0f);
	EXPECT_EQ(tile->GetVariationId(), kTileVariationIdUnset);
	EXPECT_EQ(tile->GetRotationSnapping(), 0);
	// A tile starts with stale helpers; the flag stays set until something rebuilds them, as
	// HighlightAndStaleHelpers shows with RebuildHelpers and a selection.
	EXPECT_TRUE(tile->AreHelpersStale());
	EXPECT_TRUE(tile->IsTile());
	EXPECT_FALSE(tile->IsGroup());
	EXPECT_TRUE(tile->IsValid());
	EXPECT_EQ(tile->GetTransformCapabilities(false), 3);
	EXPECT_STREQ(tile->GetMapClassName(), "CMapTile");
	EXPECT_STREQ(tile->GetMapClassInfo()->GetDisplayName(), "Tile");
	// The tile's class counts as a kind of CMapGroup although IsGroup answers false, so the two
	// questions are not interchangeable. The lookup by name ignores case: "cmaptile" finds
	// CMapTile.
	EXPECT_TRUE(tile->IsKindOfMapClass("CMapGroup"));
	EXPECT_TRUE(tile->IsKindOfMapClassByName("cmaptile"));
	EXPECT_FALSE(tile->IsKindOfMapClassByName("CMapTileSet"));
	EXPECT_EQ(tile->GetTileSet(), nullptr);
	for (const char* name : {"propertyNames", "propertyValues", "cornerPropertyValues3", "edgePropertyValues0"})
		EXPECT_NE(tile->CDmElement::FindAttribute(name), nullptr) << name;
	// Seen through this interface a tile has one property set, at index 0. Index 1 must give null
	// for the property set, the tile set and the helper, not fall back to the first.
	ITilePropertyNode* node = tile;
	EXPECT_EQ(node->GetNode(), tile);
	EXPECT_EQ(node->GetTilePropertySet(0), &tile->GetPropertySet());
	EXPECT_EQ(node->GetTilePropertySet(1), nullptr);
	EXPECT_EQ(node->GetTileSet(1), nullptr);
	EXPECT_EQ(node->CreatePropertyHelper(1, nullptr, 0), nullptr);
}

TEST_F(TileNodeTest, ThePanelStoresAndShowsEachField)
{
	CMapTile* tile = AddTile("panel", m_pSet);
	// Width and depth differ, and the table writes the width alone. After "100" the size must be
	// 100 by 64, so a setter that touched both axes would show.
	tile->SetBaseSize(Vec2D<float>(256.0f, 64.0f));
	struct Case
	{
		const char* m_pszField;
		const char* m_pszSet;
		const char* m_pszShown;
	};
	// The rows run in order on one tile, so a later row overwrites an earlier one. The shown text
	// can differ from the text set: a variation id of 300 reads back as -1, a weight of -2 as 0,
	// "SLOPE" as "slope" and the unknown "diagonal" as "none".
	const Case cases[] = {
		{"Base Width", "100", "100"},
		{"Variation Id", "-1", "-1"},
		{"Variation Id", "300", "-1"},
		{"Variation Id", "254", "254"},
		{"Variation Id", "0", "0"},
		{"Probability Weight", "-2", "0"},
		{"Probability Weight", "2.5", "2.5"},
		{"Align To Axis", "SLOPE", "slope"},
		{"Align To Axis", "diagonal", "none"},
		{"Align To Axis", "y", "y"},
		{"Use Best Size Match", "0", "0"},
		{"Display Base Face", "1", "1"},
		{"Minimum Size Scale", "0.5", "0.5"},
		{"Maximum Size Scale", "2", "2"},
		{"Rotation Snapping", "45", "45"},
	};
	for (const Case& c : cases)
	{
		// The setter must report success even for a value it replaces, such as 300 or "diagonal";
		// the replacement is visible only in the text read back.
		EXPECT_TRUE(tile->SetAttributeValueFromString(c.m_pszField, c.m_pszSet)) << c.m_pszField;
		EXPECT_EQ(PanelText(tile, c.m_pszField), c.m_pszShown) << c.m_pszField << " " << c.m_pszSet;
	}
	// The width changed alone; the other stored values behind the texts.
	EXPECT_FLOAT_EQ(tile->GetBaseSize().x, 100.0f);
	EXPECT_FLOAT_EQ(tile->GetBaseSize().y, 64.0f);
	EXPECT_EQ(tile->GetAlignToAxis(), TILE_ALIGN_Y);
	EXPECT_EQ(tile->GetVariationId(), 0);
	EXPECT_FALSE(tile->GetPickBySize());
	// The loop left the id at 0 and the alignment at y, so the unset id and the missing alignment
	// found after these two writes come from the writes and are not leftovers.
	tile->SetAttributeValueFromString("Variation Id", "300");
	EXPECT_EQ(tile->GetVariationId(), kTileVariationIdUnset);
	tile->SetAttributeValueFromString("Align To Axis", "diagonal");
	EXPECT_EQ(tile->GetAlignToAxis(), TILE_ALIGN_NONE);

	// The callbacks refuse a node of another kind.
	CMapNode* group = tiletest::MakeFixtureNode(m_pDoc.get(), "CMapGroup", "plain", nullptr);
	const MapNodeExtraAttributeList_t* list = tile->GetExtraAttributeList();
	ASSERT_EQ(list->m_nCount, 10);
	float value = 5.0f;
	for (int i = 0; i < list->m_nCount; ++i)
	{
		// Just the descriptors with variable type 16 are called. Each gets a plain group instead
		// of a tile and must return false.
		if (list->m_pDescriptors[i].m_EditorInfo.m_nVariableType == 16)
		{
			EXPECT_FALSE(list->m_pDescriptors[i].m_pfnSet(group, &value)) << list->m_pDescriptors[i].m_pszName;
		}
	}
	CUtlVector<MapNodeAttributeChoice_t> choices;
	EXPECT_TRUE(tile->GetAttributeChoices("Align To Axis", &choices));
	// Fatal, because the entry at index 1 is read next. Each choice pairs the stored value, "x",
	// with the label shown for it, "World Space X".
	ASSERT_GE(choices.Count(), 5);
	EXPECT_STREQ(choices[1].m_szValue, "x");
	EXPECT_STREQ(choices[1].m_szLabel, "World Space X");
}

TEST_F(TileNodeTest, DescriptionBoundsAndRegistration)
{
	// Two children are added here and three objects are expected, so the fixture tile itself
	// accounts for the third.
	CMapTile* tile = FixtureTile(m_pSet, "flat");
	for (int i = 0; i < 2; ++i)
		tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTestNode", "extra", tile);
	EXPECT_STREQ(tile->GetDescription(), "Tile (3 objects)");

	// Unequal sides make the quarter turn visible: with a square base, world bounds that ignored
	// the angle would look the same.
	CMapTile* loose = AddTile("loose", nullptr);
	loose->SetBaseSize(Vec2D<float>(256.0f, 128.0f));
	loose->SetOrigin(Vector(10, 20, 30));
	loose->SetAngles(QAngle(0, 90, 0));
	BoundingBox_t world, local;
	// The local box ignores origin and angles and is centred on the tile: 256 / 2 = 128 along x,
	// 128 / 2 = 64 along y, and flat in z.
	loose->ComputeOwnBounds(world, local);
	EXPECT_NEAR(local.m_vMinBounds.x, -128.0f, 1e-4f);
	EXPECT_NEAR(local.m_vMinBounds.y, -64.0f, 1e-4f);
	EXPECT_NEAR(local.m_vMaxBounds.x, 128.0f, 1e-4f);
	EXPECT_NEAR(local.m_vMaxBounds.y, 64.0f, 1e-4f);
	EXPECT_NEAR(local.m_vMaxBounds.z, 0.0f, 1e-4f);
	// Turned a quarter about z, the base spans 128 along x and 256 along y about the origin.
	EXPECT_NEAR(world.m_vMinBounds.x, 10 - 64.0f, 1e-3f);
	// The turn swaps the half sizes: the smallest x is 10 - 64 = -54 and the largest y is 20 + 128
	// = 148. Without the turn they would be -118 and 84.
	EXPECT_NEAR(world.m_vMaxBounds.y, 20 + 128.0f, 1e-3f);
	EXPECT_NEAR(world.m_vMinBounds.z, 30.0f, 1e-3f);

	EXPECT_TRUE(tile->ShouldRegisterRenderables());
	// This tile was created but never put into the document's tree, and that is enough for it to
	// refuse registration, unlike the tile below m_pSet.
	CMapTile* unplaced = CreateMapTile(m_pDoc->GetFileId(), "unplaced", __FILE__, __LINE__);
	EXPECT_FALSE(unplaced->ShouldRegisterRenderables());
	EXPECT_EQ(tile->GetTileSet(), m_pSet);
	EXPECT_EQ(static_cast<ITilePropertyNode*>(tile)->GetTileSet(0), m_pSet);
}

TEST_F(TileNodeTest, CopyingTakesPlacementAndValuesButNotWeightOrSnapping)
{
	CMapTile* source = AddTile("source", m_pSet);
	source->GetPropertySet().SetValue("water", TILE_COMPONENT_TILE, "wet");
	// The values set from here on differ from a new tile's defaults, so the target shows for each
	// one whether it was copied.
	source->SetBaseSize(Vec2D<float>(512.0f, 128.0f));
	source->SetMinScale(0.5f);
	source->SetMaxScale(2.0f);
	source->SetPickBySize(false);
	source->SetDisplayBaseFace(true);
	source->SetAlignToAxis(TILE_ALIGN_Z);
	source->SetVariationId(9);
	source->SetProbability(5.0f);
	source->SetRotationSnapping(90);
	CMapTile* target = AddTile("target", m_pSet);
	target->CopyFrom(source, 0);
	EXPECT_STREQ(target->GetPropertySet().GetValue("water", TILE_COMPONENT_TILE), "wet");
	EXPECT_FLOAT_EQ(target->GetBaseSize().x, 512.0f);
	EXPECT_FLOAT_EQ(target->GetMinScale(), 0.5f);
	EXPECT_FLOAT_EQ(target->GetMaxScale(), 2.0f);
	EXPECT_FALSE(target->GetPickBySize());
	EXPECT_TRUE(target->GetDisplayBaseFace());
	EXPECT_EQ(target->GetAlignToAxis(), TILE_ALIGN_Z);
	EXPECT_EQ(target->GetVariationId(), 9);
	// The source holds 5 and 90 here. The target keeps its own defaults, 1 and 0, so a copy of
	// either would be noticed.
	EXPECT_FLOAT_EQ(target->GetProbability(), 1.0f);
	EXPECT_EQ(target->GetRotationSnapping(), 0);
	// Merging needs the same alignment and equal values.
	EXPECT_TRUE(target->CanMergeWith(source));
	// Only the alignment changes between the two merge checks, so it alone causes the refusal. The
	// first check passed although the weights (1 and 5) and the snapping (0 and 90) differ, so
	// neither stands in the way of a merge.
	target->SetAlignToAxis(TILE_ALIGN_X);
	EXPECT_FALSE(target->CanMergeWith(source));
	EXPECT_FALSE(target->CanMergeWith(m_pSet));
}

TEST_F(TileNodeTest, HighlightAndStaleHelpers)
{
	CMapTile* tile = FixtureTile(m_pSet, "ramp");
	tile->SetTileFlag(true);
	EXPECT_TRUE(tile->GetHighlightFlag());
	tile->SetTileFlag(false);
	EXPECT_FALSE(tile->GetHighlightFlag());
	// Clears the stale flag first; otherwise the check after OnTileSetChanged would pass without
	// that call doing anything.
	tile->RebuildHelpers(false);
	EXPECT_FALSE(tile->AreHelpersStale());
	tile->OnTileSetChanged();
	EXPECT_TRUE(tile->AreHelpersStale());
	// Selecting a tile with stale helpers registers it again, which rebuilds them.
	tile->OnSelectionStateChanged(1);
	EXPECT_FALSE(tile->AreHelpersStale());
	// Moving a tile to another set checks its stored values against that set.
	CMapNode* other = tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTileSet", "other", nullptr);
	static const char* const s_Heights[] = {"low", "high"};
	tiletest::AddFixtureProperty(static_cast<CMapTileSet*>(other), "height", s_Heights, 2, 3, 1);
	// The tile is still a child of m_pSet, so this is a move. The value is read back with no write
	// to the tile in between, and "low" is the first value of the new set's property.
	other->AddChild(tile);
	EXPECT_STREQ(tile->GetPropertySet().GetValue("height", TILE_COMPONENT_CORNER2), "low");
}

TEST_F(TileNodeTest, TheBaseIsDrawnAsAFramedRectangleWithAxisArrows)
{
	// Declared before everything else in the test, so it is destroyed last and the options are put
	// back after the drawings are gone.
	TileRenderOptionsGuard guard;
	CMapTile* tile = AddTile("drawn", m_pSet);
	// Gives half sizes of 100 and 50. With the border of 16 the outer rectangle reaches 116 and
	// 66, the numbers used in the checks below.
	tile->SetBaseSize(Vec2D<float>(200.0f, 100.0f));
	const float b = GetTileBorderSize();
	EXPECT_FLOAT_EQ(b, 16.0f);

	guard.m_Options.m_bShowHelpers = true;
	guard.m_Options.m_bShowGameObjectsOnly = false;
	rendertest::CScopedRenderServices services;
	rendertest::CTestRenderHost host;
	rendertest::CTestDrawing drawing(&host, 5);
	// The depths are noted before Render and compared afterwards, so the check holds whatever the
	// drawing had already pushed.
	const int modes = drawing->GetRenderModeDepth();
	const int transforms = drawing->GetTransformDepth();
	tile->Render(&drawing.Context());
	// The band as four flat boxes in the fill colour, in the fill mode (19), picking the tile.
	const std::vector<CVertexListSceneObject*> lists = rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_LINES);
	const std::vector<CVertexListSceneObject*> fillLists = rendertest::ListsOfRenderMode(lists, 19);
	ASSERT_EQ(fillLists.size(), 1u);
	const std::vector<rendertest::DrawnLine_t> fillLines = rendertest::LinesOf(fillLists);
	// Four boxes of twelve edges each: 4 * 12 = 48 lines.
	ASSERT_EQ(fillLines.size(), 48u);
	const std::vector<rendertest::DrawnBox_t> boxes = rendertest::BoxesOf(fillLines);
	ASSERT_EQ(boxes.size(), 4u);
	for (const rendertest::DrawnBox_t& box : boxes)
		EXPECT_EQ(box.m_nColor, uint32(TILE_DRAW_FILL_COLOR));
	// The first box is the strip along the low y side: from the outer edge, -50 - 16 = -66, up to
	// the inner edge at -50, and starting at x = -100 - 16 = -116.
	EXPECT_NEAR(boxes[0].m_vMins.x, -116.0f, 1e-4f);
	EXPECT_NEAR(boxes[0].m_vMins.y, -66.0f, 1e-4f);
	EXPECT_NEAR(boxes[0].m_vMaxs.y, -50.0f, 1e-4f);
	// Inner and outer outlines (four lines each), the cross and two arrows of three lines, 2 wide in mode 5.
	const std::vector<CVertexListSceneObject*> lineLists = rendertest::ListsOfRenderMode(lists, 5, false, true);
	ASSERT_EQ(lineLists.size(), 1u);
	EXPECT_EQ(lineLists[0]->GetLineThickness(), 2.0f);
	const std::vector<rendertest::DrawnLine_t> lines = rendertest::LinesOf(lineLists);
	// The order of drawing fixes the indices used below: 0 to 3 the inner outline, 4 and 5 the
	// cross, 6 to 9 the outer outline, 10 to 12 the x arrow and 13 to 15 the y arrow.
	ASSERT_EQ(lines.size(), size_t(4 + 2 + 4 + 3 + 3));
	EXPECT_TRUE(TileNodeLineIs(lines[0], Vector(-100, -50, 0), Vector(100, -50, 0)));
	EXPECT_TRUE(TileNodeLineIs(lines[4], Vector(-8, 0, 0), Vector(8, 0, 0)));
	EXPECT_TRUE(TileNodeLineIs(lines[6], Vector(-116, -66, 0), Vector(116, -66, 0)));
	// The arrows start in the middle of the band's corner, half a border outside the inner
	// rectangle: -100 - 8 = -108 and -50 - 8 = -58.
	const Vector start(-108, -58, 0);
	EXPECT_TRUE(TileNodeLineIs(lines[10], start, start + Vector(24, 0, 0)));
	// The head runs from the tip at 24 back by 8 and sideways by 4, to (16, 4). The y arrow has
	// the same shape turned a quarter, so its matching point is (-4, 16).
	EXPECT_TRUE(TileNodeLineIs(lines[11], start + Vector(24, 0, 0), start + Vector(16, 4, 0)));
	EXPECT_TRUE(TileNodeLineIs(lines[13], start, start + Vector(0, 24, 0)));
	EXPECT_TRUE(TileNodeLineIs(lines[15], start + Vector(0, 24, 0), start + Vector(-4, 16, 0)));
	for (int i = 0; i < 10; ++i)
		EXPECT_EQ(lines[i].m_nColor, uint32(TILE_DRAW_OUTLINE_COLOR)) << i;
	EXPECT_EQ(lines[10].m_nColor, uint32(TILE_DRAW_X_ARROW_COLOR));
	EXPECT_EQ(lines[13].m_nColor, uint32(TILE_DRAW_Y_ARROW_COLOR));
	// Everything pushed is popped again.
	EXPECT_EQ(drawing->GetRenderModeDepth(), modes);
	EXPECT_EQ(drawing->GetTransformDepth(), transforms);
	EXPECT_EQ(drawing->GetPickingDepth(), 0);
	EXPECT_FLOAT_EQ(drawing->GetLineThickness(), 0.0f);

	// Another scene view, hidden helpers or a render override draw nothing; a selected tile draws with helpers
	// hidden.
	auto lineCount = [](const rendertest::CTestDrawing& d) {
		// Counts the lines of every render mode, so zero means that neither the filled band nor
		// the outlines were drawn.
		return rendertest::LinesOf(rendertest::VertexListsOf(d.List(), RENDER_PRIM_LINES)).size();
	};
	rendertest::CTestDrawing otherPass(&host, 1);
	tile->Render(&otherPass.Context());
	EXPECT_EQ(lineCount(otherPass), 0u);
	guard.m_Options.m_bShowHelpers = false;
	rendertest::CTestDrawing hidden(&host, 5);
	tile->Render(&hidden.Context());
	EXPECT_EQ(lineCount(hidden), 0u);
	// Helpers go back on, so that showing game objects only is the one reason left for drawing
	// nothing.
	guard.m_Options.m_bShowHelpers = true;
	guard.m_Options.m_bShowGameObjectsOnly = true;
	// Draws into the same context as the case before. That works because it holds no lines yet,
	// and the count must still be zero after both calls.
	tile->Render(&hidden.Context());
	EXPECT_EQ(lineCount(hidden), 0u);
	// Both options are back in the state in which the tile drew, so an empty result below is due
	// to the render override.
	guard.m_Options.m_bShowGameObjectsOnly = false;
	// Drawn through an instance whose override applies.
	ToolRenderOverride_t forced;
	ToolRenderItem_t item;
	item.m_Path.AddToTail(1);
	item.m_Path.AddToTail(2);
	item.m_pOverride = &forced;
	rendertest::CTestDrawing overridden(&host, 5);
	overridden->SetRenderItem(&overridden.List(), &item);
	// Makes sure the override is in force before the tile is rendered; the item's path and
	// override pointer are what put it there.
	ASSERT_EQ(overridden->GetRenderOverride(), &forced);
	tile->Render(&overridden.Context());
	EXPECT_EQ(lineCount(overridden), 0u);

	// The same options under which the unselected tile drew nothing, so the selection alone brings
	// the drawing back.
	guard.m_Options.m_bShowHelpers = false;
	tile->SetSelected(1);
	rendertest::CTestDrawing selected(&host, 5);
	tile->Render(&selected.Context());
	const std::vector<CVertexListSceneObject*> selectedLists =
		rendertest::VertexListsOf(selected.List(), RENDER_PRIM_LINES);
	const std::vector<rendertest::DrawnLine_t> selectedLines =
		rendertest::LinesOf(rendertest::ListsOfRenderMode(selectedLists, 5, false, true));
	ASSERT_EQ(selectedLines.size(), 16u);
	EXPECT_NE(selectedLines[0].m_nColor, uint32(TILE_DRAW_OUTLINE_COLOR));
	const std::vector<rendertest::DrawnBox_t> selectedBoxes =
		rendertest::BoxesOf(rendertest::LinesOf(rendertest::ListsOfRenderMode(selectedLists, 19)));
	ASSERT_EQ(selectedBoxes.size(), 4u);
	// Compares just the top byte of the 32-bit colour; the lower three may be anything.
	EXPECT_EQ(selectedBoxes[0].m_nColor >> 24, 128u);
}

TEST_F(TileNodeTest, TheBaseIsPickedWhenTheQueryAsksForTileBases)
{
	CMapTile* tile = AddTile("picked", m_pSet);
	tile->SetBaseSize(Vec2D<float>(100.0f, 100.0f));
	tile->SetOrigin(Vector(0, 0, 10));
	tile->SetAngles(QAngle(0, 0, 90));

	struct Case
	{
		const char* m_pszWhat;
		Vector m_vStart, m_vDelta;
		uint32 m_nFlags;
		int m_nHits;
		// The expected hit distance as a fraction of m_vDelta, not in units. From y = -100 with a
		// delta of 200 the plane y = 0 is met at 100 / 200 = 0.5; from y = 100 with a delta of
		// -400 at 100 / 400 = 0.25. Rows without a hit leave it unused.
		float m_flFraction;
	};
	// Rolled a quarter turn about x, the base stands in the plane y = 0 spanning x and z in [-50, 50] about (0, 0, 10).
	const Case cases[] = {
		{"through the middle", Vector(0, -100, 10), Vector(0, 200, 0), kHitTestTileBases, 1, 0.5f},
		{"from behind (no culling)", Vector(20, 100, 30), Vector(0, -400, 0), kHitTestTileBases, 1, 0.25f},
		{"beside the base", Vector(80, -100, 10), Vector(0, 200, 0), kHitTestTileBases, 0, 0.0f},
		{"not asked for tile bases", Vector(0, -100, 10), Vector(0, 200, 0), 0x10, 0, 0.0f},
		{"stops short of the base", Vector(0, -100, 10), Vector(0, 50, 0), kHitTestTileBases, 0, 0.0f},
	};
	for (const Case& c : cases)
	{
		CHitTestContext context(c.m_vStart, c.m_vDelta, c.m_nFlags);
		tile->HitTestTileBase(&context);
		// Fatal, since the first hit is read below and must exist whenever one is expected.
		ASSERT_EQ(context.GetHits().Count(), c.m_nHits) << c.m_pszWhat;
		if (!c.m_nHits)
			continue;
		const HitTestRecord_t& hit = context.GetHits()[0];
		EXPECT_NEAR(hit.m_flDistance, c.m_flFraction, 1e-5f) << c.m_pszWhat;
		EXPECT_EQ(hit.m_pObject, static_cast<IHitTestable*>(tile));
		EXPECT_EQ(hit.m_nSubId, 0u);
		// The hit point lies on the standing base: -100 + 0.5 * 200 = 0 and 100 - 0.25 * 400 = 0.
		EXPECT_NEAR(hit.m_vPosition.y, 0.0f, 1e-3f) << c.m_pszWhat;
		// The tile's +z turned into the world: the base's normal.
		EXPECT_NEAR(std::fabs(hit.m_vDirection.y), 1.0f, 1e-4f) << c.m_pszWhat;
	}
	// The document's pick walk reaches the base of a tile inside its set, after the tile's own pick, and only when
	// asked for tile bases.
	m_pDoc->GetWorld()->UpdateBounds(0);
	// Index 0 counts the hits on this tile in the walk without the flag, index 1 those in the walk
	// with it. Hits on other objects are left out.
	int tileHits[2] = {};
	for (const uint32 flags : {0u, kHitTestTileBases})
	{
		CHitTestContext walked(Vector(0, -100, 10), Vector(0, 200, 0), flags);
		HitTestNodeRecursive(m_pDoc->GetWorld(), &walked, nullptr, CMapNodeIdPath(), false);
		for (const HitTestRecord_t& hit : walked.GetHits())
			tileHits[flags ? 1 : 0] += hit.m_pObject == static_cast<IHitTestable*>(tile) ? 1 : 0;
		if (flags)
		{
			// Tail needs at least one hit, so an empty list ends the test here. The last hit must
			// lie at 0.5, where this ray meets the base.
			ASSERT_FALSE(walked.GetHits().IsEmpty());
			EXPECT_NEAR(walked.GetHits().Tail().m_flDistance, 0.5f, 1e-5f) << "the base is hit last";
		}
	}
	// Compared as a difference because the tile's own pick may add hits to both walks; asking for
	// tile bases must add exactly one more.
	EXPECT_EQ(tileHits[1], tileHits[0] + 1);
	tile->SetVisible(false);
	// The ray of the "through the middle" case, which hit while the tile was visible, so hiding it
	// is the only change.
	CHitTestContext hidden(Vector(0, -100, 10), Vector(0, 200, 0), kHitTestTileBases);
	tile->HitTestTileBase(&hidden);
	EXPECT_EQ(hidden.GetHits().Count(), 0);
}
} // namespace
