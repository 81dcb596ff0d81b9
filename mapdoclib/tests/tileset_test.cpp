// Tile sets and their elements: element defaults and bounds, property lookups and filters, value validity, the
// material cache, copying another set, owned elements, the property panel and the document-wide lookups.
#include "tiletestsupport.h"

#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapresourcetable.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Adds an open document to the tile fixture. The tests either take the ready-made set from
// AddFixtureTileSet or build single elements that hang on no node.
class TileSetNodeTest : public TileFixtureTest
{
protected:
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		NewDocument();
	}
	// Creates a loose element in the file of the document and returns it as its own type. E must
	// provide GetStaticTypeSymbol. Nothing owns the element until a test links it to another one.
	template <class E>
	E* NewTileSetElement(const char* name)
	{
		return g_pDataModel->GetElement<E>(g_pDataModel->CreateElement(E::GetStaticTypeSymbol(), name, m_pDoc->GetFileId()));
	}
};

// Keeps the order of the list, so a comparison checks the order of the properties as well as their
// presence. Every entry must be non-null because it is dereferenced.
std::vector<std::string> TileSetPropertyNames(const CUtlVector<CTileSetProperty*>& list)
{
	std::vector<std::string> names;
	for (CTileSetProperty* property : list)
		names.push_back(property->GetName());
	return names;
}

TEST_F(TileSetNodeTest, ElementsStartWithTheirDefaults)
{
	CTileSetProperty* property = NewTileSetElement<CTileSetProperty>("empty");
	ASSERT_NE(property, nullptr);
	EXPECT_EQ(property->GetValueCount(), 0);
	EXPECT_STREQ(property->GetDefaultValue(), "");
	// An empty property answers null for any index but an empty string for its default, so only
	// the result of GetValue needs a null check.
	EXPECT_EQ(property->GetValue(0), nullptr);
	EXPECT_EQ(property->GetValue(-1), nullptr);
	// The cast reaches the attribute reader of the base class, which the property's own GetValue
	// by index hides. The stored default is an index, and it is 0 even though there is no value at
	// that index yet.
	EXPECT_EQ(static_cast<CDmElement*>(property)->GetValue<int>("defaultValue"), 0);
	EXPECT_EQ(property->GetComponentTypeFlags(), 1);
	EXPECT_EQ(property->GetTargetTypeFlags(), 1);
	EXPECT_STREQ(property->GetHelperName(), "");
	EXPECT_FLOAT_EQ(property->GetHelperOffset(), 0.0f);
	EXPECT_EQ(property->GetHelperColor(), Color(128, 128, 128, 255));
	EXPECT_FALSE(property->IsProcedural());

	CPerLayerGrassData* layer = NewTileSetElement<CPerLayerGrassData>("layer");
	ASSERT_NE(layer, nullptr);
	EXPECT_FALSE(layer->IsEnabled());
	EXPECT_FLOAT_EQ(layer->GetWeight(), 1.0f);
	EXPECT_FLOAT_EQ(layer->GetSkewAngle(), 90.0f);
	EXPECT_FLOAT_EQ(layer->GetSkewVariance(), 20.0f);
	EXPECT_FLOAT_EQ(layer->GetSkewStrength(), 0.5f);
	EXPECT_FLOAT_EQ(layer->GetBlendMin(), 0.0f);
	EXPECT_FLOAT_EQ(layer->GetBlendMax(), 1.0f);

	CMapTileSet* set = CreateMapTileSet(m_pDoc->GetFileId(), "fresh", __FILE__, __LINE__);
	ASSERT_NE(set, nullptr);
	EXPECT_EQ(set->GetPropertyCount(), 0);
	EXPECT_EQ(set->GetMaterialSetCount(), 0);
	EXPECT_FLOAT_EQ(set->GetDefaultTileSize().x, 256.0f);
	EXPECT_FLOAT_EQ(set->GetConvexityAngle(), 45.0f);
	EXPECT_EQ(set->GetRampRuleSet(), 0);
	EXPECT_STREQ(set->GetDescription(), "TileSet");
	EXPECT_STREQ(set->GetMapClassInfo()->GetDisplayName(), "Tile Set");
	// A tile set is also a kind of group, and the class name is matched without regard to case.
	EXPECT_TRUE(set->IsKindOfMapClassByName("cmapgroup"));
	EXPECT_FALSE(set->SupportsTransformMode(0, false));
}

TEST_F(TileSetNodeTest, PropertiesAreFoundByNameAndByIndexWithinTheList)
{
	CMapTileSet* set = AddFixtureTileSet();
	ASSERT_EQ(set->GetPropertyCount(), 3);
	// The lookup by name ignores case and must give the same element as the lookup by index, not a
	// copy.
	EXPECT_EQ(set->FindProperty("HEIGHT"), set->GetProperty(0));
	EXPECT_EQ(set->FindProperty("depth"), nullptr);
	EXPECT_EQ(set->GetProperty(-1), nullptr);
	// An index at or past the count answers null instead of reading past the list.
	EXPECT_EQ(set->GetProperty(3), nullptr);
	EXPECT_EQ(set->GetProperty(1000), nullptr);
	EXPECT_STREQ(set->GetProperty(2)->GetName(), "water");
	// Values are matched without regard to case as well. An unknown value gives -1, so the result
	// must be checked before it is used as an index.
	EXPECT_EQ(set->FindProperty("path")->FindValueIndex("DIRT"), 1);
	EXPECT_EQ(set->FindProperty("path")->FindValueIndex("mud"), -1);
}

TEST_F(TileSetNodeTest, PropertyFiltersByComponentTargetAndProceduralMode)
{
	CMapTileSet* set = AddFixtureTileSet();
	static const char* const s_Slopes[] = {"flat", "steep"};
	// This property covers both corners and edges, which none of the fixture's own three does.
	// That lets the rows below tell a filter that needs all of its bits from one that is content
	// with any of them.
	CTileSetProperty* slope = tiletest::AddFixtureProperty(set, "slope", s_Slopes, 2,
		TILE_COMPONENT_BIT_CORNERS | TILE_COMPONENT_BIT_EDGES, TILE_PROPERTY_TARGET_TILE);
	slope->SetProcedural(true);
	struct Case
	{
		// A mask of 0 does not filter. The procedural mode is 0 for ordinary properties only, 1
		// for procedural ones only and 2 for both.
		int m_nComponents, m_nTargets, m_nProcedural;
		std::vector<std::string> m_Expected;
	};
	// A property passes only if it has every bit asked for. Component mask 6 gives "slope" alone,
	// although mask 2 also finds "height" and mask 4 finds "path". In the row with mask 4 and mode
	// 0, "slope" has the right component but is left out because it is procedural.
	const Case cases[] = {
		{0, 0, 0, {"height", "path", "water"}},
		{0, 0, 1, {"slope"}},
		{0, 0, 2, {"height", "path", "water", "slope"}},
		{6, 0, 2, {"slope"}},
		{2, 0, 2, {"height", "slope"}},
		{4, 0, 0, {"path"}},
		{0, 2, 2, {"height", "water"}},
		{1, 3, 2, {"height", "water"}},
	};
	for (const Case& c : cases)
	{
		CUtlVector<CTileSetProperty*> out;
		// The list starts with a null entry to show that GetProperties empties it first. If the
		// entry survived, TileSetPropertyNames would dereference it.
		out.AddToTail(nullptr);
		set->GetProperties(c.m_nComponents, c.m_nTargets, c.m_nProcedural, &out);
		EXPECT_EQ(TileSetPropertyNames(out), c.m_Expected) << c.m_nComponents << " " << c.m_nTargets << " "
														   << c.m_nProcedural;
	}
}

TEST_F(TileSetNodeTest, ValuesAreValidByListNegationOrWildcard)
{
	CMapTileSet* set = AddFixtureTileSet();
	set->AddProperty("blank");
	struct Case
	{
		const char* m_pszProperty;
		const char* m_pszValue;
		bool m_bValid;
	};
	// A negated value is valid only if the value after the "~" is in the list, so "~256" passes
	// and "~512" does not. Anything that begins with "*" passes, even with text after it, but only
	// when the property exists: "missing" refuses even the plain wildcard.
	const Case cases[] = {
		{"height", "128", true},
		{"HEIGHT", "128", true},
		{"height", "512", false},
		{"height", "~256", true},
		{"height", "~512", false},
		{"height", "*", true},
		{"height", "*whatever", true},
		{"path", "DIRT", true},
		{"missing", "*", false},
		// A property without values has the empty default and accepts only wildcards.
		{"blank", "", false},
		{"blank", "x", false},
		{"blank", "*", true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(set->IsValidPropertyValue(c.m_pszProperty, c.m_pszValue), c.m_bValid)
			<< c.m_pszProperty << " " << c.m_pszValue;
	// The default of a property without values is an empty string, which the table above shows is
	// not a valid value for it. The default can therefore not be taken as valid without a check.
	EXPECT_STREQ(set->FindProperty("blank")->GetDefaultValue(), "");
}

TEST_F(TileSetNodeTest, GrassLayerDataIsReachedOnlyInsideItsRanges)
{
	CTileSetGrassParameters* grass = NewTileSetElement<CTileSetGrassParameters>("grass");
	ASSERT_NE(grass, nullptr);
	EXPECT_EQ(grass->GetLayerData(0, 0), nullptr);
	CGrassMaterialSlot* slot = NewTileSetElement<CGrassMaterialSlot>("slot");
	CPerLayerGrassData* layer = NewTileSetElement<CPerLayerGrassData>("layer");
	// The links are stored as handles under numbered attribute names. Layer 3 of slot 1 is
	// therefore the one place that GetLayerData(1, 3) reaches.
	slot->SetValue<DmElementHandle_t>("layerData3", layer->GetHandle());
	grass->SetValue<DmElementHandle_t>("grassMaterialSlot1", slot->GetHandle());
	EXPECT_EQ(grass->GetLayerData(1, 3), layer);
	// An empty place inside the range and an index outside it both answer null, so a caller cannot
	// tell them apart from the result.
	EXPECT_EQ(grass->GetLayerData(1, 2), nullptr);
	EXPECT_EQ(grass->GetLayerData(4, 0), nullptr);
	EXPECT_EQ(grass->GetLayerData(-1, 0), nullptr);
	EXPECT_EQ(grass->GetLayerData(1, 4), nullptr);
	EXPECT_EQ(grass->GetLayerData(1, -1), nullptr);

	// The parameters own their slots and the slots their layers.
	const DmElementHandle_t slotHandle = slot->GetHandle(), layerHandle = layer->GetHandle();
	g_pDataModel->DestroyElement(grass->GetHandle());
	EXPECT_FALSE(IsAlive(slotHandle));
	EXPECT_FALSE(IsAlive(layerHandle));
}

TEST_F(TileSetNodeTest, TheMaterialCacheFollowsTheNames)
{
	CTileSetMaterialSet* set = NewTileSetElement<CTileSetMaterialSet>("ground");
	ASSERT_NE(set, nullptr);
	static const char* const s_Names[] = {"materials/a.zmat", "materials/b.zmat", "materials/c.zmat"};
	set->SetMaterialNames(s_Names, 3);
	EXPECT_EQ(set->GetCachedMaterialCount(), 3);
	// The same array is passed with a smaller count, so the cache has to shrink and not only grow.
	set->SetMaterialNames(s_Names, 1);
	EXPECT_EQ(set->GetCachedMaterialCount(), 1);
	// Edits of the array itself (as loading or undo make them) reach the cache through the owner's notification.
	CDmArrayAttributeOp<CUtlSymbolLarge> names(set->FindAttribute("materialNames"));
	// After this insertion the names are a and b, written past SetMaterialNames. The cache count
	// of 2 shows that the change of the array alone was enough.
	names.InsertBefore(1, DmInternString("materials/b.zmat"));
	EXPECT_EQ(set->GetCachedMaterialCount(), 2);
	names.InsertBefore(2, DmInternString("materials/c.zmat"));
	// Adding c and taking it out again returns the array to two names. The cache has to follow
	// both edits, so a removal must be noticed as well as an insertion.
	names.RemoveMultiple(2, 1);
	EXPECT_EQ(set->GetCachedMaterialCount(), 2);
	EXPECT_STREQ(set->GetMaterialName(1), "materials/b.zmat");
	// Outside the range a name comes back as an empty string but a material as null, so the two
	// results need different checks.
	EXPECT_STREQ(set->GetMaterialName(5), "");
	EXPECT_EQ(set->GetMaterial(2), nullptr);
	EXPECT_EQ(set->GetMaterial(-1), nullptr);
	EXPECT_EQ(set->FindMaterialIndex(reinterpret_cast<ResourceHandle_t>(0x1234)), -1);
}

TEST_F(TileSetNodeTest, CopyingReplacesTheVocabularyAndAnnouncesIt)
{
	CMapTileSet* source = AddFixtureTileSet();
	CMapTileSet* target = static_cast<CMapTileSet*>(tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTileSet", "copy", nullptr));
	static const char* const s_Old[] = {"old"};
	// Gives the target a property of its own, so that the test can see the old vocabulary
	// destroyed and not just added to.
	CTileSetProperty* old = tiletest::AddFixtureProperty(target, "old", s_Old, 1, 1, 1);
	const DmElementHandle_t oldHandle = old->GetHandle();
	// Both numbers differ from the 45 and 0 that a new set starts with. The checks after the copy
	// can therefore show that CopyFrom leaves the target's own settings alone.
	target->SetConvexityAngle(30.0f);
	target->SetRampRuleSet(1);
	CMapTile* tile = static_cast<CMapTile*>(tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTile", "t", target));
	// The helpers are rebuilt first to clear the stale mark. Without this step the check at the
	// end would pass even if CopyFrom never reached the tile.
	tile->RebuildHelpers(false);
	ASSERT_FALSE(tile->AreHelpersStale());

	std::vector<CMapTileSet*> events;
	// The lambda captures nothing and receives the vector through the context pointer. The same
	// callback and context are given again to remove the listener, which has to happen before the
	// vector goes out of scope.
	auto callback = [](void* context, const EventTileSetModified_t* event) {
		static_cast<std::vector<CMapTileSet*>*>(context)->push_back(event->m_pTileSet);
	};
	m_pDoc->GetToolEventDispatcher()->AddListener<EventTileSetModified_t>(callback, &events);
	target->CopyFrom(source, 0);
	m_pDoc->GetToolEventDispatcher()->RemoveListener<EventTileSetModified_t>(callback, &events);

	// Exactly one event is expected for the whole copy, however many properties and material sets
	// it replaces.
	EXPECT_EQ(events, std::vector<CMapTileSet*>{target});
	EXPECT_FALSE(IsAlive(oldHandle));
	ASSERT_EQ(target->GetPropertyCount(), 3);
	for (int i = 0; i < 3; ++i)
	{
		// The copies must be new elements. A set destroys the properties it owns, so a shared one
		// would vanish from this set along with the source.
		EXPECT_NE(target->GetProperty(i), source->GetProperty(i));
		EXPECT_STREQ(target->GetProperty(i)->GetName(), source->GetProperty(i)->GetName());
		EXPECT_EQ(target->GetProperty(i)->GetFileId(), target->GetFileId());
	}
	EXPECT_EQ(target->GetProperty(0)->GetValueCount(), 3);
	ASSERT_EQ(target->GetMaterialSetCount(), 2);
	EXPECT_NE(target->GetMaterialSet(0), source->GetMaterialSet(0));
	EXPECT_STREQ(target->GetMaterialSet(1)->GetMaterialName(0), "materials/tiles/rock.zmat");
	EXPECT_FLOAT_EQ(target->GetConvexityAngle(), 30.0f);
	EXPECT_EQ(target->GetRampRuleSet(), 1);
	// The tile below the copied set must rebuild its property helpers.
	EXPECT_TRUE(tile->AreHelpersStale());
	// The tile's values now read through the copied vocabulary.
	EXPECT_STREQ(tile->GetPropertySet().GetValue("water", TILE_COMPONENT_TILE), "dry");
}

TEST_F(TileSetNodeTest, CopiesFromAnotherMapLiveInTheCopyingSetsFile)
{
	CMapDoc other(nullptr, 3, 0);
	ASSERT_TRUE(other.NewMap(MapPath("other.zmap").c_str()));
	CMapTileSet* source = tiletest::BuildFixtureTileSet(&other);
	CMapTileSet* target = static_cast<CMapTileSet*>(tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTileSet", "copy", nullptr));
	// The test proves something only if the two documents use different files; with equal ids,
	// copies left in the source's file would pass the checks below.
	ASSERT_NE(source->GetFileId(), target->GetFileId());
	target->CopyFrom(source, 0);
	// Left in the other map's file the copies would not be saved with this map.
	ASSERT_EQ(target->GetPropertyCount(), 3);
	for (int i = 0; i < target->GetPropertyCount(); ++i)
		EXPECT_EQ(target->GetProperty(i)->GetFileId(), target->GetFileId()) << i;
	ASSERT_NE(target->GetMaterialSet(0), nullptr);
	EXPECT_EQ(target->GetMaterialSet(0)->GetFileId(), target->GetFileId());
	// The grass parameters sit one level deeper, inside the material set, so they show that the
	// nested copies change file too and not only the elements directly below the tile set.
	ASSERT_NE(target->GetMaterialSet(0)->GetGrassParams(), nullptr);
	EXPECT_EQ(target->GetMaterialSet(0)->GetGrassParams()->GetFileId(), target->GetFileId());
}

TEST_F(TileSetNodeTest, DestroyingASetDestroysItsOwnedElements)
{
	CMapTileSet* set = CreateMapTileSet(m_pDoc->GetFileId(), "doomed", __FILE__, __LINE__);
	CTileSetProperty* property = set->AddProperty("height");
	CTileSetMaterialSet* materials = set->AddMaterialSet("ground");
	CTileSetGrassParameters* grass = NewTileSetElement<CTileSetGrassParameters>("grass");
	materials->SetGrassParams(grass);
	// Ownership is two levels deep here: the set owns the material set, which owns the grass
	// parameters. Only the set is destroyed below, and the handles are kept because the pointers
	// are useless after that.
	const DmElementHandle_t handles[] = {property->GetHandle(), materials->GetHandle(), grass->GetHandle()};
	g_pDataModel->DestroyElement(set->GetHandle());
	for (DmElementHandle_t handle : handles)
		EXPECT_FALSE(IsAlive(handle));
}

TEST_F(TileSetNodeTest, ThePanelEditsNameAngleAndRampRules)
{
	CMapTileSet* set = AddFixtureTileSet();
	// The panel passes every value as text, and the setter turns it into the attribute's own type:
	// "1" becomes the integer 1 here, and "60" becomes a float angle further down.
	EXPECT_TRUE(set->SetAttributeValueFromString("Ramp Rule Set", "1"));
	EXPECT_EQ(set->GetRampRuleSet(), 1);
	CUtlString text;
	EXPECT_TRUE(set->GetAttributeValueAsString("Ramp Rule Set", &text));
	EXPECT_STREQ(text.Get(), "1");
	CUtlVector<MapNodeAttributeChoice_t> choices;
	EXPECT_TRUE(set->GetAttributeChoices("Ramp Rule Set", &choices));
	// Stops the test before the entry at index 1 is read from a list that is too short.
	ASSERT_GE(choices.Count(), 2);
	EXPECT_STREQ(choices[1].m_szValue, "1");
	EXPECT_STREQ(choices[1].m_szLabel, "Per-Edge");

	EXPECT_TRUE(set->SetAttributeValueFromString("Convexity Angle", "60"));
	EXPECT_FLOAT_EQ(set->GetConvexityAngle(), 60.0f);
	EXPECT_TRUE(set->SetAttributeValueFromString("Name", "renamed"));
	EXPECT_STREQ(set->GetName(), "renamed");
	EXPECT_TRUE(set->GetAttributeValueAsString("Name", &text));
	EXPECT_STREQ(text.Get(), "renamed");

	// The callbacks refuse a node of another kind and leave it unchanged.
	CMapNode* group = tiletest::MakeFixtureNode(m_pDoc.get(), "CMapGroup", "plain", nullptr);
	const MapNodeExtraAttributeList_t* list = set->GetExtraAttributeList();
	ASSERT_EQ(list->m_nCount, 3);
	const CUtlString name("other");
	float angle = 10.0f;
	// The list comes from the tile set, but the callbacks are handed a plain group. They take the
	// value through one common pointer type, so the caller must pass what the descriptor expects:
	// a string for the first and a float for the second.
	EXPECT_FALSE(list->m_pDescriptors[0].m_pfnSet(group, &name));
	EXPECT_FALSE(list->m_pDescriptors[1].m_pfnSet(group, &angle));
	EXPECT_FALSE(list->m_pDescriptors[2].m_pfnGet(group, &text));
	EXPECT_STREQ(group->GetName(), "plain");
}

TEST_F(TileSetNodeTest, DocumentLookupsFindSetsByNameInWalkOrder)
{
	EXPECT_EQ(FindTileSetByName(nullptr, "terrain"), nullptr);
	CMapTileSet* first = AddFixtureTileSet();
	CMapNode* group = tiletest::MakeFixtureNode(m_pDoc.get(), "CMapGroup", "holder", nullptr);
	// This set lies inside a group, so finding it shows that the search goes below the top level.
	// It was also added last, which puts it second in the list of names.
	CMapNode* second = tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTileSet", "Cliffs", group);
	EXPECT_EQ(FindTileSetByName(m_pDoc.get(), "TERRAIN"), first);
	EXPECT_EQ(FindTileSetByName(m_pDoc.get(), "cliffs"), second);
	EXPECT_EQ(FindTileSetByName(m_pDoc.get(), "variants"), nullptr);
	CUtlVector<CUtlString> names;
	// The leftover entry shows that GetTileSetNames clears the list first; otherwise the count
	// would be 3.
	names.AddToTail(CUtlString("stale"));
	GetTileSetNames(m_pDoc.get(), &names);
	ASSERT_EQ(names.Count(), 2);
	EXPECT_STREQ(names[0].Get(), "terrain");
	EXPECT_STREQ(names[1].Get(), "Cliffs");
}

TEST_F(TileSetNodeTest, AssetReferencesOfferEveryMaterialName)
{
	CMapTileSet* set = AddFixtureTileSet();
	CMapResourceRegistrationTable table(0);
	MapAssetReferenceList_t collector;
	// The collector only points to the table, so the table must outlive it. The names gathered
	// from the set are then read from the table, not from the collector.
	collector.m_pTable = &table;
	set->CollectAssetReferences(&collector);
	CUtlVector<CResourceNameTyped> names;
	table.GetResourceNames(names);
	std::vector<std::string> got;
	for (const CResourceNameTyped& name : names)
		got.push_back(name.GetName());
	// Each name is searched for separately, so neither the order of the table nor further names in
	// it can fail the test.
	for (const char* expected : {"materials/tiles/grass.zmat", "materials/tiles/dirt.zmat",
			 "materials/tiles/grass_blades.zmat", "materials/tiles/rock.zmat"})
		EXPECT_NE(std::find(got.begin(), got.end(), expected), got.end()) << expected;
}
} // namespace
