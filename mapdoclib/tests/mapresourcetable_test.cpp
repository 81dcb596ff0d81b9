// The resource registration table: kinds, named-reference counts and reading the names back, through the table and
// through the proxy nodes use.
#include <mapdoclib/document/mapresourcetable.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// Checks the table that collects the resources and named references a map uses, and the writing of
// its names into a DMX element. Name builds the typed resource names that serve as keys. The tests
// register directly or through a proxy that forwards to the table, then read back counts, kinds
// and names. WriteMapAssetReferences takes a filled table and stores its names below the root
// element, so registration has to be finished before it is called.
CResourceNameTyped Name(const char* path)
{
	CResourceNameTyped name;
	EXPECT_TRUE(name.SetName(path)) << path;
	return name;
}
} // namespace

TEST(MapResourceTable, KindTwoStandsOverKindOneAndKindZeroRecordsNothing)
{
	// The constructor argument decides the answer of IncludesGeneratedContent: 0 gives false, and
	// 1 in the next test gives true.
	CMapResourceRegistrationTable table(0);
	EXPECT_FALSE(table.IncludesGeneratedContent());
	const CResourceNameTyped crate = Name("models/crate.zmdl");
	const CResourceNameTyped barrel = Name("models/barrel.zmdl");
	// Crate is registered as kind 1 then 2, barrel as 2 then 1. Both must end at 2, so the higher
	// kind wins in either order.
	table.RegisterResource(1, crate);
	table.RegisterResource(2, crate);
	table.RegisterResource(2, barrel);
	table.RegisterResource(1, barrel);
	table.RegisterResource(0, Name("models/ignored.zmdl"));
	// A default-made name is empty and adds no entry, even with a recording kind.
	table.RegisterResource(1, CResourceNameTyped());
	EXPECT_EQ(table.GetResourceCount(), 2);
	EXPECT_EQ(table.GetResourceKind(crate), 2);
	EXPECT_EQ(table.GetResourceKind(barrel), 2);
	// Kind 0 is also the answer for a name that is not in the table, so a caller can read it as
	// absent.
	EXPECT_EQ(table.GetResourceKind(Name("models/ignored.zmdl")), 0);

	CUtlVector<CResourceNameTyped> names;
	// The filter is passed by pointer, so it needs a variable; leaving it out returns names of
	// both kinds.
	const int kindOne = 1;
	table.GetResourceNames(names, &kindOne);
	EXPECT_EQ(names.Count(), 0);
	table.GetResourceNames(names);
	ASSERT_EQ(names.Count(), 2);
	// A set is compared, so the test does not depend on the order in which the table returns its
	// names.
	std::set<std::string> seen{names[0].GetName(), names[1].GetName()};
	EXPECT_EQ(seen, (std::set<std::string>{"models/crate.zmdl", "models/barrel.zmdl"}));
}

TEST(MapResourceTable, ManyResourcesEachOnceWithTheirKinds)
{
	CMapResourceRegistrationTable table(1);
	EXPECT_TRUE(table.IncludesGeneratedContent());
	// The second round repeats each name with the same kind, so 1000 calls must still leave 500
	// entries.
	for (int round = 0; round < 2; ++round)
	{
		for (int i = 0; i < 500; ++i)
		{
			const std::string path = "materials/m" + std::to_string(i) + ".zmat";
			table.RegisterResource(i % 3 == 0 ? 2 : 1, Name(path.c_str()));
		}
	}
	EXPECT_EQ(table.GetResourceCount(), 500);
	CUtlVector<CResourceNameTyped> names;
	table.GetResourceNames(names);
	std::set<std::string> unique;
	for (const CResourceNameTyped& name : names)
		unique.insert(name.GetName());
	EXPECT_EQ(unique.size(), 500u);
	CUtlVector<CResourceNameTyped> kindTwo;
	const int two = 2;
	table.GetResourceNames(kindTwo, &two);
	// Kind 2 goes to each i divisible by 3: 0, 3, up to 498, which is 498 / 3 + 1 = 167 names.
	EXPECT_EQ(kindTwo.Count(), 167);
}

TEST(MapResourceTable, NamedReferencesCountCaseBlindPairs)
{
	CMapResourceRegistrationTable table(0);
	CMapResourceRegistrationProxy proxy(&table);
	proxy.RegisterNamedReference("soundevent", "Door.Open");
	// Differs from the call above in letter case alone, so it raises that pair's count to 2 and
	// makes no new pair.
	proxy.RegisterNamedReference("SoundEvent", "door.OPEN");
	proxy.RegisterNamedReference("soundevent", "door.close");
	// An empty type and a null name are both ignored. That leaves two pairs, and door.close with
	// one use instead of two.
	proxy.RegisterNamedReference("", "door.close");
	proxy.RegisterNamedReference("soundevent", nullptr);
	EXPECT_EQ(table.GetNamedReferenceCount(), 2);
	EXPECT_EQ(table.GetNamedReferenceUses("soundevent", "door.open"), 2);
	EXPECT_EQ(table.GetNamedReferenceUses("soundevent", "door.close"), 1);
	EXPECT_EQ(table.GetNamedReferenceUses("soundevent", "door.lock"), 0);

	proxy.RegisterResource(2, Name("models/door.zmdl"));
	EXPECT_EQ(table.GetResourceCount(), 1);
	// A proxy without a table drops what is registered and answers false, so nodes can use it
	// without checking.
	CMapResourceRegistrationProxy detached(nullptr);
	detached.RegisterResource(2, Name("models/door.zmdl"));
	EXPECT_FALSE(detached.IncludesGeneratedContent());
}

#include <datamodel/datamodel.h>
#include <dmxtestsupport/datamodeltest.h>

namespace
{
// The tests above work on plain tables; this one creates elements and so needs the data model that
// DataModelTest provides.
class MapAssetReferencesTest : public DataModelTest
{
};
} // namespace

TEST_F(MapAssetReferencesTest, TheNamesLandInThePrefixElementOfTheRoot)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("refs");
	CDmElement* root = NewElement("DmElement", "root", file);
	CMapResourceRegistrationTable table(0);
	table.RegisterResource(1, Name("models/a.zmdl"));
	table.RegisterResource(2, Name("materials/b.zmat"));
	WriteMapAssetReferences(root, table);

	// The root starts without this attribute. The write adds it, with a handle to a separate
	// element that holds the list.
	CDmAttribute* prefixAttribute = root->FindAttribute("$prefix_attribute$");
	ASSERT_NE(prefixAttribute, nullptr);
	CDmElement* prefix = g_pDataModel->GetElement(prefixAttribute->GetValue<DmElementHandle_t>());
	ASSERT_NE(prefix, nullptr);
	// The prefix element has to belong to the root's file.
	EXPECT_EQ(prefix->GetFileId(), file);
	const CDmAttribute* names = prefix->FindAttribute("map_asset_references");
	ASSERT_NE(names, nullptr);
	const CUtlVector<CUtlSymbolLarge>& values = names->ArrayStorage<CUtlSymbolLarge>();
	ASSERT_EQ(values.Count(), 2);
	std::set<std::string> seen{values[0].String(), values[1].String()};
	EXPECT_EQ(seen, (std::set<std::string>{"models/a.zmdl", "materials/b.zmat"}));

	// A second save replaces the list in the same element.
	CMapResourceRegistrationTable second(0);
	second.RegisterResource(1, Name("models/c.zmdl"));
	WriteMapAssetReferences(root, second);
	// The attribute still names the same element, so a pointer to it stays good across saves.
	EXPECT_EQ(g_pDataModel->GetElement(prefixAttribute->GetValue<DmElementHandle_t>()), prefix);
	// Appending would give 2 + 1 = 3 names; a count of 1 shows that the old list was dropped.
	ASSERT_EQ(prefix->FindAttribute("map_asset_references")->ArrayStorage<CUtlSymbolLarge>().Count(), 1);
	EXPECT_STREQ(prefix->FindAttribute("map_asset_references")->ArrayStorage<CUtlSymbolLarge>()[0].String(),
		"models/c.zmdl");
}
