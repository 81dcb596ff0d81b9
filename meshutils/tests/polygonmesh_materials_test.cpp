// Materials, texture-coordinate sets and the stream layouts of data sets.
#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshtexcoordsets.h>

#include <cstdio>
#include <cstring>

using namespace PolygonMeshTest;

// Checks CPolygonMesh's material list and texture-coordinate sets, and the stream tables behind
// CPolygonMeshComponentData. The material tests act through indices and compare names, flags and a
// change counter after calls that succeed and calls that are refused. The stream tests declare
// streams on small data sets, then compare, merge or replace their tables and read back ids,
// packed offsets and values. Tests share no state, but the steps inside a test build on one
// another, so reordering them changes the expected indices and counters.
TEST(PolygonMeshMaterials, ListOperations)
{
	CPolygonMesh mesh;
	for (const char* pszName : {"A", "B", "C"})
		mesh.FindOrAddMaterial(pszName);
	EXPECT_EQ(mesh.GetMaterialName(3), nullptr);
	EXPECT_EQ(mesh.GetMaterialName(-1), nullptr);
	EXPECT_STREQ(mesh.GetMaterialName(1), "B");

	const uint64 nCounter = mesh.GetMaterialCounter();
	EXPECT_FALSE(mesh.RemoveMaterial(3));
	EXPECT_EQ(mesh.GetMaterialCounter(), nCounter);
	EXPECT_TRUE(mesh.RemoveMaterial(0));
	EXPECT_EQ(mesh.GetMaterialCounter(), nCounter + 1);
	CUtlVector<CUtlString> names;
	// The list starts with seven entries, so the count of two below shows that GetMaterialNames
	// replaces the contents instead of appending to them.
	names.SetCount(7);
	mesh.GetMaterialNames(names);
	ASSERT_EQ(names.Count(), 2);
	// Removal does not keep the order: the last material moves into the hole. Removing index 0
	// from A, B, C leaves C, B, so an index held for C changes from 2 to 0 while B stays at 1.
	EXPECT_STREQ(names[0].Get(), "C");
	EXPECT_STREQ(names[1].Get(), "B");

	struct Case_t
	{
		int32 m_nFlags;
		bool m_bIncluded;
	};
	// A material is left out when bit 1 or bit 4 is set; bit 2 has no say. Thus 0 and 2 are
	// included, while 1, 4 and 5 (4 + 1) are not.
	for (const Case_t& c : {Case_t{0, true}, Case_t{2, true}, Case_t{1, false}, Case_t{4, false}, Case_t{5, false}})
	{
		// Mask -1 clears every bit, so nothing from the previous case can leak into this one.
		mesh.ClearMaterialFlags(0, -1);
		mesh.SetMaterialFlags(0, c.m_nFlags);
		EXPECT_EQ(mesh.GetMaterialFlags(0), c.m_nFlags);
		EXPECT_EQ(mesh.IsMaterialIncluded(0), c.m_bIncluded) << c.m_nFlags;
	}
	// Two materials remain after the removal, so index 2 is just past the end: it counts as not
	// included and reads as flags 0.
	EXPECT_FALSE(mesh.IsMaterialIncluded(2));
	EXPECT_EQ(mesh.GetMaterialFlags(2), 0);

	// A null name clears the name and the entry's flags; an index at the count is refused.
	EXPECT_TRUE(mesh.SetMaterialName(0, nullptr));
	EXPECT_STREQ(mesh.GetMaterialName(0), "");
	// The last case of the loop left flags 5 on this entry, so the zero here comes from clearing
	// the name.
	EXPECT_EQ(mesh.GetMaterialFlags(0), 0);
	EXPECT_TRUE(mesh.SetMaterialName(0, "D"));
	EXPECT_STREQ(mesh.GetMaterialName(0), "D");
	EXPECT_FALSE(mesh.SetMaterialName(2, "E"));
}

TEST(PolygonMeshMaterials, TexcoordSets)
{
	CPolygonMesh mesh;
	CUtlVector<int> sets;
	mesh.GetTexcoordSets(sets);
	EXPECT_EQ(sets.Count(), 0);
	// Only set 1 is created, with no set 0 before it. The list must therefore report the set's own
	// number, 1, and not its position in the list, 0.
	mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD1);
	mesh.GetTexcoordSets(sets);
	ASSERT_EQ(sets.Count(), 1);
	EXPECT_EQ(sets[0], 1);
	EXPECT_FALSE(mesh.HasTexcoordSet(0));
	EXPECT_TRUE(mesh.HasTexcoordSet(1));
	EXPECT_FALSE(mesh.HasTexcoordSet(2));
	EXPECT_EQ(mesh.GetTexcoordStreamId(2), POLYGONMESH_INVALID_STREAM);

	EXPECT_EQ(GetTexcoordSetAttributes(0).m_nSecondAxis, PMSA_TEXTUREAXISV);
	EXPECT_EQ(GetTexcoordSetAttributes(1).m_nScale, PMSA_TEXTURESCALE1);
	// Each row is an argument and the change flags expected for it. 3 gives 0x60, the flags of 0
	// and 1 combined (0x20 | 0x40); 2 and -1 give no flags.
	const int expected[][2] = {{0, 0x20}, {1, 0x40}, {3, 0x60}, {2, 0}, {-1, 0}};
	for (const auto& row : expected)
		EXPECT_EQ(GetTexcoordSetChangeFlags(row[0]), row[1]);
}

namespace
{
// Declares a Vec2D stream under a free name and marks it used. The final -1 stands where other
// calls pass a PMSA_ value, so no standard attribute is named. A failed ASSERT leaves only this
// helper; the calling test carries on.
void DeclareTexcoord(CPolygonMeshComponentData& data, int nSemantic, const char* pszName = "texcoord")
{
	const PolygonMeshStreamId_t id = data.AddStream(POLYGONMESH_DATA_VEC2, pszName, nSemantic, 0, 1, nullptr, -1);
	ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
	data.SetStreamUsed(id, true);
}
} // namespace

TEST(PolygonMeshStreamLayouts, IdsAndLayoutRecord)
{
	CPolygonMeshComponentData data;
	data.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	data.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_NORMAL);
	data.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	data.EnsureStandardStream(POLYGONMESH_DATA_FLOAT, PMSA_BLENDWEIGHT0);
	CUtlVector<PolygonMeshStreamId_t> ids;
	data.GetStreamIds(ids);
	// Ids come back ordered by data type and then by slot, whatever the order of declaration: the
	// float stream was added last but is listed first. The low byte of an id is the type and the
	// next byte the slot, so 0x0102 is slot 1 of the Vec3D type (2).
	ASSERT_EQ(ids.Count(), 4);
	EXPECT_EQ(ids[0], 0x0000);
	EXPECT_EQ(ids[1], 0x0002);
	EXPECT_EQ(ids[2], 0x0102);
	EXPECT_EQ(ids[3], 0x0004);

	PolygonMeshStreamLayout_t layout;
	data.GetStreamLayout(POLYGONMESH_DATA_VEC3, layout);
	ASSERT_NE(layout.m_pInfo[1], nullptr);
	EXPECT_EQ(layout.m_pInfo[1]->m_nInterleavedOffset, 16); // after the float (4) and the position (12)
	EXPECT_EQ(layout.m_nSemanticIndex[0], 0);
	// A slot without a stream has a null info pointer, and its index is -1 because 0 is a valid
	// semantic index.
	EXPECT_EQ(layout.m_pInfo[2], nullptr);
	EXPECT_EQ(layout.m_nSemanticIndex[2], -1);
}

TEST(PolygonMeshStreamLayouts, Conflicts)
{
	CPolygonMeshComponentData data;
	// Five names with the same semantic index are five separate streams, which fill five of the
	// six Vec2D slots.
	for (const char* pszName : {"a", "b", "c", "d", "e"})
		DeclareTexcoord(data, 0, pszName);
	// Every stream finds its own counterpart here, so no free slot is needed.
	EXPECT_FALSE(data.StreamLayoutConflicts(data));

	CPolygonMeshComponentData other;
	DeclareTexcoord(other, 1);
	EXPECT_FALSE(data.StreamLayoutConflicts(other)); // one free Vec2D slot left
	DeclareTexcoord(data, 0, "f");
	EXPECT_TRUE(data.StreamLayoutConflicts(other)); // all six taken

	// A counterpart of another data type conflicts; one of the same name in other case does not.
	CPolygonMeshComponentData sameName;
	// Still no conflict although all six slots are taken: "A" pairs with "a" and needs no slot of
	// its own.
	DeclareTexcoord(sameName, 0, "A");
	EXPECT_FALSE(data.StreamLayoutConflicts(sameName));
	CPolygonMeshComponentData otherType;
	const PolygonMeshStreamId_t id = otherType.AddStream(POLYGONMESH_DATA_VEC3, "A", 0, 0, 1, nullptr, -1);
	otherType.SetStreamUsed(id, true);
	EXPECT_TRUE(data.StreamLayoutConflicts(otherType));
	// Other data-state flags conflict.
	CPolygonMeshComponentData otherFlags;
	// Name, type and semantic index all equal those of stream "a"; only the fifth argument
	// differs, 3 against 1.
	const PolygonMeshStreamId_t flagged = otherFlags.AddStream(POLYGONMESH_DATA_VEC2, "a", 0, 0, 3, nullptr, -1);
	otherFlags.SetStreamUsed(flagged, true);
	EXPECT_TRUE(data.StreamLayoutConflicts(otherFlags));
}

TEST(PolygonMeshStreamLayouts, AddMissingStreams)
{
	CPolygonMeshComponentData data;
	data.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	CPolygonMeshComponentData other;
	other.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	other.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD1);
	other.EnsureStandardStream(POLYGONMESH_DATA_FLOAT, PMSA_BLENDWEIGHT0);

	ASSERT_TRUE(data.AddMissingStreams(other));
	const PolygonMeshStreamId_t texcoord = data.GetStreamTable().GetStandardStream(PMSA_TEXCOORD1);
	ASSERT_NE(texcoord, POLYGONMESH_INVALID_STREAM);
	// The added stream can be reached both through its standard attribute and by name with
	// semantic index 1, and the name lookup ignores case.
	EXPECT_EQ(data.FindStream("TEXCOORD", 1), texcoord);
	const uint64 nRevision = data.GetStreamTable().m_nRevision;
	// Having nothing to add still counts as success, and the revision must stay put so that a
	// repeated call does not look like a layout change.
	ASSERT_TRUE(data.AddMissingStreams(other));
	EXPECT_EQ(data.GetStreamTable().m_nRevision, nRevision); // nothing more to add

	// Packed offsets: float 4 bytes, Vec3D 12, Vec2D 8.
	const PolygonMeshStreamTable_t& table = data.GetStreamTable();
	EXPECT_EQ(table.m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_FLOAT, 0)].m_nInterleavedOffset, 0);
	EXPECT_EQ(table.m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_VEC2, 0)].m_nInterleavedOffset, 4);
	EXPECT_EQ(table.m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_VEC3, 0)].m_nInterleavedOffset, 12);
	EXPECT_EQ(table.m_nInterleavedSize, 24);

	// An in-use stream without a semantic index never matches and cannot be added.
	CPolygonMeshComponentData anonymous;
	// The entry is written straight into the table, bypassing AddStream, which takes a semantic
	// index as an argument. Only the in-use mark and the name are set.
	PolygonMeshStreamTable_t& anonymousTable = anonymous.GetStreamTable();
	PolygonMeshStreamInfo_t& info = anonymousTable.m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_INT, 0)];
	info.m_bInUse = 1;
	anonymousTable.m_Names[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_INT, 0)] = "nameless";
	EXPECT_FALSE(data.AddMissingStreams(anonymous));
}

TEST(PolygonMeshStreamLayouts, SetStreamLayout)
{
	CPolygonMeshComponentData data;
	data.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	for (int i = 0; i < 5; ++i)
		data.AppendElement(ComponentHandleWithListPointer_t{});
	const uint64 nBefore = data.GetChangeCounter(0);
	// The source is the object's own table, so the call has to work when source and target are the
	// same. It raises counter 0 by exactly one even though the layout stays equal.
	data.SetStreamLayout(data.GetStreamTable());
	EXPECT_EQ(data.GetChangeCounter(0), nBefore + 1);

	CPolygonMeshComponentData model;
	model.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	const float fDefault[2] = {0.25f, 0.5f};
	model.AddStream(POLYGONMESH_DATA_VEC2, "texcoord", 0, 0, 1, fDefault, PMSA_TEXCOORD);
	// Only the table is handed over. It brings the standard binding and the default value along,
	// so the five elements already in data get (0.25, 0.5) in the new stream, not zeros.
	data.SetStreamLayout(model.GetStreamTable());
	const PolygonMeshStreamId_t id = data.GetStreamTable().GetStandardStream(PMSA_TEXCOORD);
	const Vector2D* pValues = data.GetStreamValues<Vector2D>(id);
	ASSERT_NE(pValues, nullptr);
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(pValues[i], Vector2D(0.25f, 0.5f));
}

TEST(PolygonMeshStreamLayouts, RecordCountAndBulkValues)
{
	CPolygonMeshComponentData data;
	const PolygonMeshStreamId_t id = data.AddStream(POLYGONMESH_DATA_INT, "flags", 0, 0, 3, nullptr, PMSA_FLAGS);
	const int nDefault = 9;
	// The default is set before any element exists; the three elements made by SetRecordCount then
	// start at 9, without owners.
	data.m_Ints.SetStreamUsed(GetStreamSlot(id), true, &nDefault);
	data.SetRecordCount(3);
	ASSERT_EQ(data.GetElementCount(), 3);
	EXPECT_EQ(data.GetStreamValues<int>(id)[2], 9);
	EXPECT_FALSE(data.m_Owners[0].HasIndex());

	CUtlVector<int> values;
	values.AddToTail(1);
	values.AddToTail(2);
	const uint64 nBefore = data.GetChangeCounter(1);
	// A list shorter than the element count is refused before anything is written, so element 0
	// still holds 9.
	EXPECT_FALSE(data.SetIntStreamValues(values, id)); // one short
	EXPECT_EQ(data.GetStreamValues<int>(id)[0], 9);
	values.AddToTail(3);
	values.AddToTail(4);
	// Four values for three elements are accepted and the surplus one is ignored.
	EXPECT_TRUE(data.SetIntStreamValues(values, id));
	EXPECT_EQ(data.GetStreamValues<int>(id)[2], 3);
	// The counter was read before the refused call, so a rise of one shows that only the
	// successful call counted.
	EXPECT_EQ(data.GetChangeCounter(1), nBefore + 1);
	// The id's low byte is the int type (4), but its slot lies past the last valid one, 5.
	EXPECT_FALSE(data.SetIntStreamValues(values, 0x0604)); // slot 6

	// The same count keeps the values but resets every owner and raises the counters.
	data.m_Owners[1] = ComponentHandleWithListPointer_t{5, nullptr};
	data.SetRecordCount(3);
	EXPECT_EQ(data.GetStreamValues<int>(id)[1], 2);
	EXPECT_FALSE(data.m_Owners[1].HasIndex());

	data.ResetLayout();
	for (int k = 0; k < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++k)
		EXPECT_EQ(data.GetStreamTable().GetStandardStream(k), POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(data.FindStream("flags", 0), POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(data.GetBoundSubdivisionStream(POLYGONMESH_INVALID_STREAM), POLYGONMESH_INVALID_STREAM);
}

// Adding names in one call finds and adds exactly what one call a name would: the first of equal names in the list,
// names equal only byte for byte (case counts), an empty name apart from a null one, the same indices and counter.
TEST(PolygonMeshMaterials, NamesAddedTogetherMatchNamesAddedOneByOne)
{
	struct Case_t
	{
		const char* m_pszCase;
		std::vector<const char*> m_Start; // nullptr: a material whose name was cleared
		std::vector<const char*> m_Names;
	};
	// In the second case, for example, the list holds x, y, x at 0, 1 and 2. Looking up x, z, y, z
	// gives 0, 3, 1, 3: the first x wins, z is added once, and its repeat finds the entry made
	// earlier in the same call.
	std::vector<Case_t> cases = {
		{"empty list", {}, {"a", "b", "a", "B", "b"}},
		{"repeats in the list", {"x", "y", "x"}, {"x", "z", "y", "z"}},
		{"empty and null names", {"", nullptr, "q"}, {nullptr, "", "q", nullptr, "Q"}},
		{"null name added twice", {"m"}, {nullptr, nullptr, "", ""}},
		{"no names", {"a"}, {}},
	};
	// The same rules on lists long enough to be looked up through an index rather than in place.
	static const char* const s_Long[] = {"n0", "n1", "n2", "n3", "N3", "n4", "n5", "n6", "n7", "n8", "n9", "n10", "n11",
		"n12", "n13", "n14", "n15", "n16", "n17", "n18", "n19", "n20", "n21", "n22", "n23", "n24", "n25", "n26", "n27",
		"n28", "n29", "n30", "n31"};
	Case_t longCase{"long lists", {}, {}};
	for (const char* pszName : s_Long)
		longCase.m_Start.push_back(pszName);
	// Repeats a name already at index 3, now also at 33; a lookup has to keep returning 3, so an
	// index built over the list must not let later duplicates overwrite earlier ones.
	longCase.m_Start.push_back("n3");
	longCase.m_Start.push_back(nullptr);
	longCase.m_Start.push_back("");
	for (int i = 0; i < 3; ++i)
	{
		for (const char* pszName : s_Long)
			longCase.m_Names.push_back(pszName);
		// "new" is added in the first round, "New" in the second as a different name, and the
		// third round only finds it again.
		longCase.m_Names.push_back(i == 0 ? "new" : "New");
		longCase.m_Names.push_back(nullptr);
		longCase.m_Names.push_back("");
	}
	cases.push_back(longCase);
	// A short starting list with many new names: the first pass adds them at 5 to 37, and the
	// second must find those same indices although they were added during the call.
	Case_t longNew{"long list of new names", {"a", nullptr, "b", "c", "d"}, {}};
	for (const char* pszName : s_Long)
		longNew.m_Names.push_back(pszName);
	for (const char* pszName : s_Long)
		longNew.m_Names.push_back(pszName);
	longNew.m_Names.push_back(nullptr);
	cases.push_back(longNew);
	Case_t longEmpty{"long list into an empty list", {}, longNew.m_Names};
	cases.push_back(longEmpty);
	for (const Case_t& c : cases)
	{
		CPolygonMesh single;
		CPolygonMesh together;
		for (CPolygonMesh* pMesh : {&single, &together})
		{
			// Each entry is added under a name of its own and then renamed, so that the list can repeat a name or
			// hold a cleared one (no name at all).
			for (const char* pszName : c.m_Start)
			{
				char szPlaceholder[32];
				// The leading control character and the current count make a name no other entry
				// has, so FindOrAddMaterial is sure to append. Adding the second "x" directly
				// would return the first one instead.
				std::snprintf(szPlaceholder, sizeof(szPlaceholder), "\x01%d", pMesh->GetMaterialCount());
				pMesh->SetMaterialName(pMesh->FindOrAddMaterial(szPlaceholder), pszName);
			}
			ASSERT_EQ(pMesh->GetMaterialCount(), int(c.m_Start.size())) << c.m_pszCase;
		}
		std::vector<int> expected;
		for (const char* pszName : c.m_Names)
			expected.push_back(single.FindOrAddMaterial(pszName));
		// Filled with -2 so that a result the call fails to write shows up as a mismatch.
		std::vector<int> got(c.m_Names.size(), -2);
		together.FindOrAddMaterials(c.m_Names.data(), int(c.m_Names.size()), got.data());

		EXPECT_EQ(got, expected) << c.m_pszCase;
		EXPECT_EQ(together.GetMaterialCounter(), single.GetMaterialCounter()) << c.m_pszCase;
		ASSERT_EQ(together.GetMaterialCount(), single.GetMaterialCount()) << c.m_pszCase;
		for (int i = 0; i < single.GetMaterialCount(); ++i)
		{
			const CUtlString& a = single.GetMaterials()[i].m_Name;
			const CUtlString& b = together.GetMaterials()[i].m_Name;
			EXPECT_TRUE(a == b) << c.m_pszCase << ": material " << i;
			// Null state is compared apart from the text, so that a cleared name and an empty one
			// are not taken for each other.
			EXPECT_EQ(a.IsNull(), b.IsNull()) << c.m_pszCase << ": material " << i;
		}
	}
}

// A merge takes the other mesh's names it lacks, once each, after its own.
TEST(PolygonMeshMaterials, AMergeAddsOnlyTheNamesTheMeshLacks)
{
	CPolygonMesh mesh;
	for (const char* pszName : {"stone", "wood"})
		mesh.FindOrAddMaterial(pszName);
	CPolygonMesh other;
	for (const char* pszName : {"Wood", "wood", "glass", "stone"})
		other.FindOrAddMaterial(pszName);
	// Neither mesh has any geometry, so the material list is all there is to merge.
	ASSERT_TRUE(mesh.AppendMesh(other, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
	CUtlVector<CUtlString> names;
	mesh.GetMaterialNames(names);
	ASSERT_EQ(names.Count(), 4);
	// "wood" and "stone" are found in the mesh and skipped. "Wood" differs by case and is added,
	// followed by "glass", in the order the other mesh lists them.
	const char* expected[] = {"stone", "wood", "Wood", "glass"};
	for (int i = 0; i < 4; ++i)
		EXPECT_STREQ(names[i].Get(), expected[i]) << i;
}
