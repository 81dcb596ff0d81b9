// The index over a referenced-file list: each path lands once, in the order first asked for, with exact text, and the
// index follows entries the list got some other way and a list that was emptied; the converter's lists keep these
// rules across the per-face, per-entity and per-run adds.
#include <zmftozmap/referencedfileindex.h>
#include <zmftozmap/zmftozmap.h>

#include <gtest/gtest.h>

#include <plinth0/keyvalues.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> RefIndexTexts(const CUtlVector<CUtlString>& list)
{
	std::vector<std::string> texts;
	for (const CUtlString& entry : list)
		texts.push_back(entry.Get());
	return texts;
}
} // namespace

TEST(ReferencedFileIndex, EachExactTextLandsOnceInFirstAskedOrder)
{
	CUtlVector<CUtlString> list;
	CReferencedFileIndex index;
	for (const char* text :
	     {"materials/b.zmt", "materials/a.zmt", "materials/B.zmt", "materials/b.zmt", "", "materials/a.zmt", ""})
		index.AddUnique(list, text);
	EXPECT_EQ(RefIndexTexts(list),
	          (std::vector<std::string>{"materials/b.zmt", "materials/a.zmt", "materials/B.zmt", ""}));
}

TEST(ReferencedFileIndex, FollowsEntriesAddedDirectlyAndAListThatWasEmptied)
{
	CUtlVector<CUtlString> list;
	CReferencedFileIndex index;
	index.AddUnique(list, "a");
	list.AddToTail(CUtlString("b"));
	list.AddToTail(CUtlString("c"));
	index.AddUnique(list, "c");
	index.AddUnique(list, "b");
	index.AddUnique(list, "d");
	EXPECT_EQ(RefIndexTexts(list), (std::vector<std::string>{"a", "b", "c", "d"}));

	// Emptied and given one entry of its own: the old paths are no longer held, the new one is.
	list.Purge();
	list.AddToTail(CUtlString("x"));
	index.AddUnique(list, "x");
	index.AddUnique(list, "a");
	EXPECT_EQ(RefIndexTexts(list), (std::vector<std::string>{"x", "a"}));

	index.Clear();
	list.Purge();
	index.AddUnique(list, "a");
	EXPECT_EQ(RefIndexTexts(list), (std::vector<std::string>{"a"}));
}

TEST(ReferencedFileIndex, ConverterListsStayUniqueAcrossFacesEntitiesResetsAndRuns)
{
	CZMFtoZMAP converter;
	converter.m_ReferencedMaterials.AddToTail(CUtlString("materials/brick/a.zmt"));
	EXPECT_STREQ(converter.GetNewMaterialPath("Brick/A").Get(), "materials/brick/a.zmat");
	converter.GetNewMaterialPath("brick/b");
	converter.GetNewMaterialPath("BRICK/B");
	KeyValues* entity = new KeyValues("entity");
	entity->SetString("material", "brick/b");
	converter.ConvertResourceKey(entity, "material", "zmat");
	entity->SetString("model", "models/Crate.mdl");
	converter.ConvertModelReference(entity, "model");
	entity->SetString("model", "models/Crate.mdl");
	converter.ConvertModelReference(entity, "model");
	entity->deleteThis();
	EXPECT_EQ(RefIndexTexts(converter.m_ReferencedMaterials),
	          (std::vector<std::string>{"materials/brick/a.zmt", "materials/brick/b.zmt"}));
	EXPECT_EQ(RefIndexTexts(converter.m_ReferencedModels), (std::vector<std::string>{"models/Crate.mdl"}));

	CUtlVector<CUtlString> run;
	run.AddToTail(CUtlString("materials/brick/b.zmt"));
	run.AddToTail(CUtlString("materials/other.zmt"));
	converter.AppendReferencedMaterials(run);
	converter.AppendReferencedMaterials(run);
	EXPECT_EQ(RefIndexTexts(run),
	          (std::vector<std::string>{"materials/brick/b.zmt", "materials/other.zmt", "materials/brick/a.zmt"}));

	converter.Reset();
	converter.GetNewMaterialPath("brick/b");
	EXPECT_EQ(RefIndexTexts(converter.m_ReferencedMaterials), (std::vector<std::string>{"materials/brick/b.zmt"}));
}
