// Tile property sets: attribute names and their parsing (with the proxies' prefix), choice lists, storing and
// validating values in the owner's arrays, comparison, and the tile's attribute slots that reach them.
#include "tiletestsupport.h"

#include <gamedata/gamedataclass.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/nodes/mapnodeevents.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Follows tile property values from their attribute names to the stored arrays and on to the
// helpers that show them. A property set keeps an array of property names and nine value rows
// beside it, one for each component, and an entry has the same index in all of them. The tests
// write through the set or the tile's attribute calls, read back with GetValue, and use
// StoredArray to see the raw arrays or edit these directly to imitate damaged data. Allowed values
// and defaults come from the fixture tile set, which SetUp adds before a test makes its tiles.
class TilePropertySetTest : public TileFixtureTest
{
protected:
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		NewDocument();
		m_pSet = AddFixtureTileSet();
	}
	// The tile starts without stored entries, and the tile set passed here decides which
	// properties it has. The loose tile further down is made with null instead and has none.
	CMapTile* AddBareTile(const char* name)
	{
		return static_cast<CMapTile*>(tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTile", name, m_pSet));
	}
	// Reads the array behind the property set's back, so holes and extra entries show as they are.
	// A missing attribute looks the same as an empty array, and an invalid symbol reads as an
	// empty string.
	static std::vector<std::string> StoredArray(CMapNode* node, const char* name)
	{
		std::vector<std::string> out;
		// The qualified call picks CDmElement's own lookup, whatever a derived class declares
		// under that name.
		CDmAttribute* attribute = node->CDmElement::FindAttribute(name);
		if (!attribute)
			return out;
		for (const CUtlSymbolLarge& symbol : attribute->ArrayStorage<CUtlSymbolLarge>())
			out.push_back(symbol.IsValid() ? symbol.String() : "");
		return out;
	}

	CMapTileSet* m_pSet = nullptr;
};

// Lets the document library's channel pass its detail messages while it lives.
struct TilePropertyDetailLogGuard
{
	LoggingChannelID_t m_Channel = LoggingSystem_FindChannel("Dravik");
	// Members are initialised in the order of declaration, so the channel must stay declared above
	// this one. The old level is read here, before the constructor's body raises it, and the
	// destructor puts it back.
	int m_nVerbosity = LoggingSystem_GetChannelVerbosity(m_Channel);
	TilePropertyDetailLogGuard() { LoggingSystem_SetChannelVerbosity(m_Channel, 3); }
	~TilePropertyDetailLogGuard() { LoggingSystem_SetChannelVerbosity(m_Channel, m_nVerbosity); }
};

// A helper showing one tile property value, as the helper factory would make for a property's "helperName".
class CTilePropertyProbeHelper : public CBaseHelper, public ITilePropertyHelper
{
public:
	CTilePropertyProbeHelper(const char* property, int32 component) : m_Property(property), m_nComponent(component) {}
	bool IsTilePropertyHelper() const override { return true; }
	bool ShowsTileProperty(const char* property, int32 component) const override
	{
		// Both parts must match, and the property name is compared with its case.
		return m_Property == property && component == m_nComponent;
	}
	// Values are kept in order of arrival, so a test sees repeated or unwanted calls as well as
	// the last value.
	void SetTilePropertyValue(const char* value) override { m_Values.push_back(value); }

	std::string m_Property;
	int32 m_nComponent;
	std::vector<std::string> m_Values;
};

// An owner around a tile that records the helpers its property set asks for and hands out probe helpers.
class CTilePropertyProbeOwner : public ITilePropertyNode
{
public:
	explicit CTilePropertyProbeOwner(CMapTile* tile) : m_pTile(tile) {}
	CMapNode* GetNode() override { return m_pTile; }
	// Index 7 is the one the helper test passes to Init. Another index finds no tile set, which
	// shows that the property set hands on its own index.
	CMapTileSet* GetTileSet(int32 index) override { return index == 7 ? m_pTile->GetTileSet() : nullptr; }
	CTilePropertySet* GetTilePropertySet(int32) override { return nullptr; }
	// Records the request as index, flags and helper name, followed by the parameters behind bars.
	// The new helper belongs to m_Helpers; the returned pointer stays good while that list grows,
	// because the list moves the unique_ptrs and not the helpers.
	CBaseHelper* CreatePropertyHelper(int32 index, const CGameDataHelper* helper, int32 flags) override
	{
		std::string line = std::to_string(index) + " " + std::to_string(flags) + " " + helper->m_Name.Get();
		for (const CUtlString& parameter : helper->m_Parameters)
			line += std::string("|") + parameter.Get();
		m_Requests.push_back(line);
		// Parameter 0 is the index, 1 the property and 2 the component's name, as in
		// "7|height|corner1", so the helper needs at least three parameters.
		m_Helpers.push_back(std::make_unique<CTilePropertyProbeHelper>(
			helper->m_Parameters[1].Get(), FindTileComponentByName(helper->m_Parameters[2].Get())));
		return m_Helpers.back().get();
	}
	void GetBaseSize(Vec2D<float>* out) override { *out = m_pTile->GetBaseSize(); }

	CMapTile* m_pTile;
	std::vector<std::string> m_Requests;
	std::vector<std::unique_ptr<CTilePropertyProbeHelper>> m_Helpers;
};

TEST(TilePropertySetNames, PrefixedNamesAreCutByThePrefixLengthPlusOne)
{
	// No owner is given, since parsing and formatting names need just the prefix.
	CTilePropertySet requirements;
	requirements.Init(nullptr, "tile requirements", 0, TILE_PROPERTY_TARGET_REQUIREMENTS);
	CTilePropertySet plain;
	plain.Init(nullptr, "", 0, TILE_PROPERTY_TARGET_TILE);
	struct Case
	{
		const CTilePropertySet* m_pSet;
		const char* m_pszName;
		const char* m_pszProperty;
		int m_nComponent;
	};
	// An empty prefix cuts nothing, or "water" would lose its first letter. The name is split at
	// the first "#": "path#edge3#extra" leaves "edge3#extra", which is no component and falls back
	// to the tile, as "bogus" does.
	const Case cases[] = {
		{&requirements, "tile requirements#height#edge1", "height", TILE_COMPONENT_EDGE1},
		{&requirements, "tile requirements#height#TILE", "height", TILE_COMPONENT_TILE},
		// At most as long as the prefix: taken without skipping.
		{&requirements, "height#edge1", "height", TILE_COMPONENT_EDGE1},
		// Longer and without the prefix: still loses its first 18 characters.
		{&requirements, "abcdefghijklmnopqrheight#corner2", "height", TILE_COMPONENT_CORNER2},
		{&requirements, "tile requirements#height#bogus", "height", TILE_COMPONENT_TILE},
		// No "#" after the cut: the whole name, prefix included, is a property of the tile component.
		{&requirements, "tile requirements#height", "tile requirements#height", TILE_COMPONENT_TILE},
		{&plain, "height#CORNER2", "height", TILE_COMPONENT_CORNER2},
		{&plain, "water", "water", TILE_COMPONENT_TILE},
		{&plain, "path#edge3#extra", "path", TILE_COMPONENT_TILE},
	};
	for (const Case& c : cases)
	{
		CUtlString property;
		// The start value is no component, so the test also notices if the fallback to the tile is
		// not written.
		int32 component = -1;
		c.m_pSet->ParseAttributeName(c.m_pszName, &property, &component);
		EXPECT_STREQ(property.Get(), c.m_pszProperty) << c.m_pszName;
		EXPECT_EQ(component, c.m_nComponent) << c.m_pszName;
	}
	CUtlString name;
	// Formatting writes the component even for the tile, so a short name does not come back as it
	// was: "water" parses, but the full name is "water#tile".
	requirements.FormatAttributeName("height", TILE_COMPONENT_TILE, &name);
	EXPECT_STREQ(name.Get(), "tile requirements#height#tile");
	plain.FormatAttributeName("height", TILE_COMPONENT_CORNER2, &name);
	EXPECT_STREQ(name.Get(), "height#corner2");
}

TEST(TilePropertySetNames, ComponentTableNamesAndBits)
{
	const char* const names[] = {"tile", "corner0", "corner1", "corner2", "corner3", "edge0", "edge1", "edge2", "edge3"};
	const char* const display[] = {"Tile", "Bottom Left Corner", "Bottom Right Corner", "Top Right Corner",
		"Top Left Corner", "Bottom Edge", "Right Edge", "Top Edge", "Left Edge"};
	// The bits add up to a property's component flags: 1 for the tile, 2 for corners and 4 for
	// edges, so 3 means tile and corners and 5 means tile and edges.
	const int bits[] = {1, 2, 2, 2, 2, 4, 4, 4, 4};
	for (int i = 0; i < TILE_COMPONENT_COUNT; ++i)
	{
		const TileComponentInfo_t* info = GetTileComponentInfo(i);
		ASSERT_NE(info, nullptr);
		EXPECT_STREQ(info->m_pszName, names[i]);
		EXPECT_STREQ(info->m_pszDisplayName, display[i]);
		EXPECT_EQ(info->m_nKindBit, bits[i]);
		EXPECT_EQ(FindTileComponentByName(names[i]), i);
	}
	EXPECT_EQ(GetTileComponentInfo(9), nullptr);
	EXPECT_EQ(GetTileComponentInfo(-1), nullptr);
	// The lookup ignores case and gives -1 for an unknown name; the fallback to the tile belongs
	// to ParseAttributeName and not to this table.
	EXPECT_EQ(FindTileComponentByName("EDGE2"), TILE_COMPONENT_EDGE2);
	EXPECT_EQ(FindTileComponentByName("side"), -1);
}

TEST_F(TilePropertySetTest, DynamicAttributeNamesFollowEachPropertysComponents)
{
	CMapTile* tile = AddBareTile("bare");
	CUtlVector<CUtlString> names;
	// The tile has no entries yet, so the names come from the tile set's properties: five for
	// "height", five for "path" and one for "water".
	tile->GetPropertySet().GetDynamicAttributeNames(&names);
	std::vector<std::string> got;
	for (const CUtlString& name : names)
		got.push_back(name.Get());
	// "path" has component flags 5: its tile and four edges, no corners.
	const std::vector<std::string> expected = {"height#tile", "height#corner0", "height#corner1", "height#corner2",
		"height#corner3", "path#tile", "path#edge0", "path#edge1", "path#edge2", "path#edge3", "water#tile"};
	EXPECT_EQ(got, expected);

	// The node's names come first, the dynamic ones after them.
	CUtlVector<CUtlString> all;
	tile->GetAttributeNames(0, &all, m_pDoc.get());
	ASSERT_GE(all.Count(), names.Count());
	EXPECT_STREQ(all[all.Count() - 1].Get(), "water#tile");
	// If the dynamic names fill the end of the list, the first of them sits at the total minus
	// their count.
	EXPECT_STREQ(all[all.Count() - names.Count()].Get(), "height#tile");
}

TEST_F(TilePropertySetTest, ChoicesListValuesTheirNegationsAndTheWildcard)
{
	CMapTile* tile = AddBareTile("bare");
	CUtlVector<MapNodeAttributeChoice_t> choices;
	ASSERT_TRUE(tile->GetPropertySet().GetDynamicAttributeChoices("height#tile", &choices));
	const char* const values[] = {"0", "128", "256", "~0", "~128", "~256", "*"};
	const char* const labels[] = {"0", "128", "256", "Not 0", "Not 128", "Not 256", "* - Match Any"};
	// Three values give three plain choices, three negations and one wildcard, 2 * 3 + 1 = 7.
	// "water" has two values and so 2 * 2 + 1 = 5.
	ASSERT_EQ(choices.Count(), 7);
	for (int i = 0; i < 7; ++i)
	{
		EXPECT_STREQ(choices[i].m_szValue, values[i]) << i;
		EXPECT_STREQ(choices[i].m_szLabel, labels[i]) << i;
	}
	EXPECT_FALSE(tile->GetPropertySet().GetDynamicAttributeChoices("depth#tile", &choices));
	// Through the tile's attribute slot as well.
	choices.RemoveAll();
	// The list was emptied first, so the count below belongs to this call alone.
	EXPECT_TRUE(tile->GetAttributeChoices("water#tile", &choices));
	EXPECT_EQ(choices.Count(), 5);
}

TEST_F(TilePropertySetTest, SettingAValueAppendsTheEntryWithDefaultsFirst)
{
	CMapTile* tile = AddBareTile("bare");
	CTilePropertySet& set = tile->GetPropertySet();
	EXPECT_EQ(set.GetEntryCount(), 0);
	// Without an entry the tile-set default stands in every row.
	EXPECT_STREQ(set.GetValue("height", TILE_COMPONENT_CORNER1), "0");

	int changes = 0;
	// The lambda captures nothing and reaches the counter through the context pointer. The
	// listener is removed with the same pair while the counter still exists.
	auto callback = [](void* context, const EventMapNodeAttributeValueChanged_t*) { ++*static_cast<int*>(context); };
	m_pDoc->GetToolEventDispatcher()->AddListener<EventMapNodeAttributeValueChanged_t>(callback, &changes);
	EXPECT_TRUE(set.SetValue("height", 2, "~128"));
	m_pDoc->GetToolEventDispatcher()->RemoveListener<EventMapNodeAttributeValueChanged_t>(callback, &changes);
	// Storing the first value touches the names and the nine rows, yet listeners hear of one
	// change.
	EXPECT_EQ(changes, 1);

	EXPECT_EQ(StoredArray(tile, "propertyNames"), std::vector<std::string>{"height"});
	EXPECT_EQ(StoredArray(tile, "propertyValues"), std::vector<std::string>{"0"});
	// Row 0 is the tile, rows 1 to 4 are the corners and 5 to 8 the edges, so row 2 lands in the
	// array of corner 1.
	EXPECT_EQ(StoredArray(tile, "cornerPropertyValues1"), std::vector<std::string>{"~128"});
	// The new entry gets the default in the other rows too, even in the edge rows, which "height"
	// does not offer as attributes. This keeps the rows as long as the names.
	for (const char* row : {"cornerPropertyValues0", "cornerPropertyValues2", "cornerPropertyValues3",
			 "edgePropertyValues0", "edgePropertyValues1", "edgePropertyValues2", "edgePropertyValues3"})
		EXPECT_EQ(StoredArray(tile, row), std::vector<std::string>{"0"}) << row;

	struct Case
	{
		const char* m_pszProperty;
		int m_nRow;
		const char* m_pszValue;
		bool m_bStored;
	};
	// A negation is checked like the value behind it, so "~512" fails because 512 is not in the
	// list. Text that starts with "*" passes whatever follows. Row 9 is one past the last
	// component.
	const Case cases[] = {
		{"height", 0, "512", false},
		{"height", 0, "~512", false},
		{"depth", 0, "0", false},
		{"height", 9, "0", false},
		{"height", 0, "*anything goes", true},
		{"HEIGHT", 3, "256", true},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(set.SetValue(c.m_pszProperty, c.m_nRow, c.m_pszValue), c.m_bStored) << c.m_pszValue;
		if (c.m_bStored)
		{
			EXPECT_STREQ(set.GetValue(c.m_pszProperty, c.m_nRow), c.m_pszValue);
		}
	}
	EXPECT_STREQ(set.GetValue("height", 0), "*anything goes");
	// "HEIGHT" found the entry stored as "height" and did not add a second one.
	EXPECT_EQ(set.GetEntryCount(), 1);
	EXPECT_EQ(set.GetValue("depth", 0), nullptr);
	const char* nine[TILE_COMPONENT_COUNT];
	// A property unknown to the tile set has no values, unlike a known one without an entry:
	// "water" gives its default "dry" in the nine rows.
	EXPECT_FALSE(set.GetValues("depth", nine));
	ASSERT_TRUE(set.GetValues("water", nine));
	for (const char* value : nine)
		EXPECT_STREQ(value, "dry");
}

TEST_F(TilePropertySetTest, ValidationResetsValuesTheSetNoLongerAllows)
{
	CMapTile* tile = AddBareTile("bare");
	ASSERT_TRUE(tile->GetPropertySet().SetValue("height", TILE_COMPONENT_CORNER0, "128"));
	ASSERT_TRUE(tile->GetPropertySet().SetValue("path", TILE_COMPONENT_EDGE0, "dirt"));
	// As a file or a changed tile set would leave them: a value outside the list and an entry the set lacks.
	CDmArrayAttributeOp<CUtlSymbolLarge>(tile->CDmElement::FindAttribute("cornerPropertyValues0")).Set(0, DmInternString("512"));
	// Index 2 is the end of the list after "height" and "path", so there are now three names over
	// rows of two values. Validation has to cope with the missing cells and leaves the unknown
	// name in place.
	CDmArrayAttributeOp<CUtlSymbolLarge>(tile->CDmElement::FindAttribute("propertyNames")).InsertBefore(2, DmInternString("gone"));

	// The reset is logged as a detail message, so the channel's level is raised before the capture
	// begins.
	TilePropertyDetailLogGuard detail;
	testsupport::CLogCapture log;
	tile->GetPropertySet().Validate();
	EXPECT_NE(log.m_Text.find("Resetting value of tile property 'height' from invalid value '512' to default value '0'\n"),
		std::string::npos)
		<< log.m_Text;
	EXPECT_STREQ(tile->GetPropertySet().GetValue("height", TILE_COMPONENT_CORNER0), "0");
	// The reset is limited to the bad cell; a valid value of another entry stays.
	EXPECT_STREQ(tile->GetPropertySet().GetValue("path", TILE_COMPONENT_EDGE0), "dirt");
	EXPECT_EQ(StoredArray(tile, "propertyNames").back(), "gone");
}

TEST_F(TilePropertySetTest, ValueRowsShorterThanTheNamesReadEmptyAndAreFilledOnWrite)
{
	CMapTile* tile = AddBareTile("short");
	CTilePropertySet& set = tile->GetPropertySet();
	ASSERT_TRUE(set.SetValue("height", TILE_COMPONENT_TILE, "128"));
	ASSERT_TRUE(set.SetValue("water", TILE_COMPONENT_TILE, "wet"));
	// A damaged file: one value row lost its entries while the names kept theirs.
	CDmArrayAttributeOp<CUtlSymbolLarge>(tile->CDmElement::FindAttribute("edgePropertyValues2")).RemoveAll();
	// A missing cell of an existing entry reads as an empty string. The default stands in where
	// the property has no entry at all, and null is kept for unknown properties.
	EXPECT_STREQ(set.GetValue("water", TILE_COMPONENT_EDGE2), "");
	const char* nine[TILE_COMPONENT_COUNT];
	ASSERT_TRUE(set.GetValues("height", nine));
	EXPECT_STREQ(nine[TILE_COMPONENT_EDGE2], "");
	EXPECT_STREQ(nine[TILE_COMPONENT_TILE], "128");

	// Writing the second entry's row fills the row up to it.
	EXPECT_TRUE(set.SetValue("water", TILE_COMPONENT_EDGE2, "dry"));
	// "water" is entry 1, so the row must grow to two cells. Cell 0 is filled with an empty string
	// and not with the default of "height".
	EXPECT_EQ(StoredArray(tile, "edgePropertyValues2"), (std::vector<std::string>{"", "dry"}));
	// Validation replaces the hole by the default.
	TilePropertyDetailLogGuard detail;
	testsupport::CLogCapture log;
	set.Validate();
	// An empty string is not in the list of "height" and is reset like another bad value, while
	// "dry" is allowed and stays.
	EXPECT_EQ(StoredArray(tile, "edgePropertyValues2"), (std::vector<std::string>{"0", "dry"}));
	EXPECT_TRUE(log.Has("Resetting value of tile property 'height' from invalid value '' to default value '0'"));
}

TEST_F(TilePropertySetTest, EqualSetsIgnoreEntryOrderButNotCountOrValues)
{
	CMapTile* a = AddBareTile("a");
	CMapTile* b = AddBareTile("b");
	a->GetPropertySet().SetValue("height", 1, "128");
	a->GetPropertySet().SetValue("water", 0, "wet");
	b->GetPropertySet().SetValue("water", 0, "WET");
	// At this point one set has two entries and the other has one. The later "height" entry makes
	// the counts equal, though in the opposite order, and "WET" matches "wet" because case is
	// ignored.
	EXPECT_FALSE(a->GetPropertySet().IsEqual(b->GetPropertySet()));
	b->GetPropertySet().SetValue("height", 1, "128");
	EXPECT_TRUE(a->GetPropertySet().IsEqual(b->GetPropertySet()));
	EXPECT_TRUE(a->CanMergeWith(b));
	// The counts stay equal here; one differing cell is enough to stop both equality and merging.
	b->GetPropertySet().SetValue("height", 2, "256");
	EXPECT_FALSE(a->GetPropertySet().IsEqual(b->GetPropertySet()));
	EXPECT_FALSE(a->CanMergeWith(b));

	CTilePropertySet requirements;
	requirements.Init(nullptr, "tile requirements", 0, TILE_PROPERTY_TARGET_REQUIREMENTS);
	CTilePropertySet other;
	// Same target as the set above and no owner either; with a different prefix the two do not
	// count as equal.
	other.Init(nullptr, "", 0, TILE_PROPERTY_TARGET_REQUIREMENTS);
	EXPECT_FALSE(requirements.IsEqual(other));
}

TEST_F(TilePropertySetTest, EditorInfoGroupsComponentsUnderTheirProperty)
{
	CMapTile* tile = AddBareTile("bare");
	MapNodeAttributeDescription_t info;
	ASSERT_TRUE(tile->GetPropertySet().GetDynamicAttributeEditorInfo("water#tile", &info));
	EXPECT_STREQ(info.m_DisplayName.Get(), "water");
	EXPECT_STREQ(info.m_Group.Get(), "");
	EXPECT_EQ(info.m_nVariableType, 5);
	EXPECT_EQ(info.m_nEditorKind, 2);
	// This counts the values of the property, not the five choices offered for it with negations
	// and wildcard.
	EXPECT_EQ(info.m_nChoiceCount, 2);
	EXPECT_FALSE(info.m_bAllowLinking);
	EXPECT_STREQ(info.m_DefaultText.Get(), "dry");
	EXPECT_TRUE(info.m_bIsDefault);

	tile->GetPropertySet().SetValue("height", TILE_COMPONENT_CORNER2, "256");
	MapNodeAttributeDescription_t corner;
	ASSERT_TRUE(tile->GetAttributeEditorInfo("height#corner2", &corner));
	// "height" has several components, so its name becomes the group and the component's display
	// name the label. "water" has just the tile, needs no group and shows its own name.
	EXPECT_STREQ(corner.m_Group.Get(), "height");
	EXPECT_STREQ(corner.m_DisplayName.Get(), "Top Right Corner");
	EXPECT_FALSE(corner.m_bIsDefault);
	EXPECT_FALSE(tile->GetPropertySet().GetDynamicAttributeEditorInfo("depth#tile", &corner));

	MapNodeAttributeDescription_t plain;
	ASSERT_TRUE(tile->GetPropertySet().GetDynamicAttributeInfo("path#edge1", &plain));
	EXPECT_EQ(plain.m_nVariableType, 5);
	EXPECT_STREQ(plain.m_DefaultText.Get(), "");
}

TEST_F(TilePropertySetTest, TheTilesAttributeSlotsReachTheValues)
{
	CMapTile* tile = AddBareTile("bare");
	EXPECT_TRUE(tile->HasAttribute("height#corner1"));
	EXPECT_FALSE(tile->HasAttribute("depth#corner1"));
	EXPECT_TRUE(tile->SetAttributeValueFromString("height#corner1", "128"));
	// The attribute slot applies the same check as SetValue, and the refused "99" leaves "128" in
	// place.
	EXPECT_FALSE(tile->SetAttributeValueFromString("height#corner1", "99"));
	CUtlString text;
	EXPECT_TRUE(tile->GetAttributeValueAsString("height#corner1", &text));
	EXPECT_STREQ(text.Get(), "128");
	EXPECT_TRUE(tile->SetAttributeValueFromString("height#tile", "256"));
	// A reset by the whole property name restores the tile value's default.
	EXPECT_TRUE(tile->ResetAttributeToDefault("height"));
	// A name without "#" means the tile component, so the reset does not touch the value of corner
	// 1.
	EXPECT_STREQ(tile->GetPropertySet().GetValue("height", TILE_COMPONENT_TILE), "0");
	EXPECT_STREQ(tile->GetPropertySet().GetValue("height", TILE_COMPONENT_CORNER1), "128");
	MapNodeAttributeDescription_t info;
	EXPECT_TRUE(tile->GetAttributeInfo("path#edge0", &info));

	// A tile outside any tile set has no dynamic attributes.
	CMapTile* loose = static_cast<CMapTile*>(tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTile", "loose", nullptr));
	// Without a tile set there is no list to check against, so even "0" is refused.
	EXPECT_FALSE(loose->HasAttribute("height#tile"));
	EXPECT_FALSE(loose->SetAttributeValueFromString("height#tile", "0"));
	CUtlVector<CUtlString> names;
	loose->GetPropertySet().GetDynamicAttributeNames(&names);
	EXPECT_EQ(names.Count(), 0);
}

TEST_F(TilePropertySetTest, CopyingASetTakesEveryArray)
{
	CMapTile* a = AddBareTile("a");
	CMapTile* b = AddBareTile("b");
	a->GetPropertySet().SetValue("path", TILE_COMPONENT_EDGE3, "dirt");
	a->GetPropertySet().SetValue("water", TILE_COMPONENT_TILE, "wet");
	b->GetPropertySet().SetValue("height", TILE_COMPONENT_TILE, "128");
	b->GetPropertySet().CopyFrom(a->GetPropertySet());
	// The copy replaces the old arrays instead of merging them: the "height" entry that was there
	// before is gone.
	EXPECT_EQ(StoredArray(b, "propertyNames"), (std::vector<std::string>{"path", "water"}));
	// "dry" is the default that was filled in when "water" was added after "path" in the source
	// tile.
	EXPECT_EQ(StoredArray(b, "edgePropertyValues3"), (std::vector<std::string>{"dirt", "dry"}));
	EXPECT_TRUE(b->GetPropertySet().IsEqual(a->GetPropertySet()));
}

TEST_F(TilePropertySetTest, QueriesCarryEveryPropertyOfTheSetsMode)
{
	CMapTile* tile = AddBareTile("bare");
	tile->GetPropertySet().SetValue("height", TILE_COMPONENT_CORNER3, "256");
	CUtlVector<TilePropertyQuery_t> queries;
	// The placeholder at index 0 shows that the call adds to the list: one plus three properties
	// makes four.
	queries.AddToTail(TilePropertyQuery_t{});
	tile->GetPropertySet().GetPropertyQueries(&queries);
	// Appended after what the list held.
	ASSERT_EQ(queries.Count(), 4);
	EXPECT_STREQ(queries[1].m_pszName, "height");
	EXPECT_STREQ(queries[1].m_pszValues[TILE_COMPONENT_CORNER3], "256");
	EXPECT_STREQ(queries[1].m_pszValues[TILE_COMPONENT_CORNER0], "0");
	EXPECT_EQ(queries[1].m_nComponentTypeFlags, 3);
	EXPECT_EQ(queries[1].m_nTargetTypeFlags, 3);
	EXPECT_STREQ(queries[2].m_pszName, "path");
	// "water" has no entry on this tile, so the query carries the default.
	EXPECT_STREQ(queries[3].m_pszValues[TILE_COMPONENT_TILE], "dry");
}
TEST_F(TilePropertySetTest, PropertiesWithAHelperNameAskTheOwnerForOnePerComponent)
{
	// The helper is named on the tile set's property before the rebuild. Its number and colour
	// come back as text in the requests, 1.5 with six decimals and the colour as "10 20 30 255".
	m_pSet->FindProperty("height")->SetHelper("tile_value_probe", 1.5f, Color(10, 20, 30, 255));
	CMapTile* tile = AddBareTile("probed");
	CTilePropertyProbeOwner owner(tile);
	CTilePropertySet set;
	// This is a second set on the same tile, bound to the probe owner. Its prefix gives it arrays
	// of its own, and 7 is the index the owner answers to.
	set.Init(&owner, "probe", 7, TILE_PROPERTY_TARGET_TILE);
	// Stored before the helpers exist, so the rebuild itself has to hand the value to the new
	// helper.
	ASSERT_TRUE(set.SetValue("height", TILE_COMPONENT_CORNER1, "256"));
	set.RebuildPropertyHelpers(1);
	// "height" has the tile and its corners; the other properties name no helper.
	const std::vector<std::string> expected = {
		"7 1 tile_value_probe|7|height|tile|1.500000|10 20 30 255",
		"7 1 tile_value_probe|7|height|corner0|1.500000|10 20 30 255",
		"7 1 tile_value_probe|7|height|corner1|1.500000|10 20 30 255",
		"7 1 tile_value_probe|7|height|corner2|1.500000|10 20 30 255",
		"7 1 tile_value_probe|7|height|corner3|1.500000|10 20 30 255",
	};
	EXPECT_EQ(owner.m_Requests, expected);
	ASSERT_EQ(owner.m_Helpers.size(), 5u);
	// Helpers follow the order of the components: 0 is the tile, 1 is corner 0 and 2 is corner 1.
	// Comparing the whole list also shows that the value arrived just once.
	EXPECT_EQ(owner.m_Helpers[2]->m_Values, std::vector<std::string>{"256"});
	EXPECT_EQ(owner.m_Helpers[0]->m_Values, std::vector<std::string>{"0"});
	// The prefixed arrays live beside the tile's own.
	EXPECT_NE(tile->CDmElement::FindAttribute("probe_propertyNames"), nullptr);
	// The set is taken down while its owner and the tile are still there.
	set.Destroy();
}

TEST_F(TilePropertySetTest, AStoredValueReachesTheHelperShowingIt)
{
	CMapTile* tile = AddBareTile("shown");
	auto* corner = new CTilePropertyProbeHelper("height", TILE_COMPONENT_CORNER2);
	auto* edge = new CTilePropertyProbeHelper("path", TILE_COMPONENT_EDGE0);
	CBaseHelper* helpers[] = {corner, edge};
	tile->AddHelpers(helpers, 2, m_pDoc.get());
	ASSERT_TRUE(tile->GetPropertySet().SetValue("height", TILE_COMPONENT_CORNER2, "128"));
	// No helper shows corner 3, so this value must not turn up at the one for corner 2, although
	// the property is the same.
	ASSERT_TRUE(tile->GetPropertySet().SetValue("height", TILE_COMPONENT_CORNER3, "256"));
	ASSERT_TRUE(tile->GetPropertySet().SetValue("path", TILE_COMPONENT_EDGE0, "dirt"));
	// Storing the value already there tells nobody.
	ASSERT_TRUE(tile->GetPropertySet().SetValue("path", TILE_COMPONENT_EDGE0, "DIRT"));
	// Four writes leave one value in each helper: "256" matched neither, and "DIRT" equals the
	// stored "dirt" when case is ignored, so it succeeds without a change.
	EXPECT_EQ(corner->m_Values, std::vector<std::string>{"128"});
	EXPECT_EQ(edge->m_Values, std::vector<std::string>{"dirt"});
}
} // namespace
