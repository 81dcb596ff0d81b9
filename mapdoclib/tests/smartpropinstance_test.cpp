// Smart-prop instances: resource items and their cache, part loading with the blocking named loads, override
// materials, per-vertex data (previews and stored "PerVertexLighting" streams), the stored output and world
// registration.
#include "overridestreamtestsupport.h"
#include "kv3fgdtestsupport.h"
#include "smartpropinstancetestsupport.h"

#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <mapdoclib/smartprop/smartpropvertexstreams.h>
#include <mathlib/halffloat.h>
#include <modeltestsupport/testboxmodel.h>
#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testtriangles.h>

#include <algorithm>

namespace
{
// Wraps a plain text in the typed name that the part set and the cache take. An empty text is
// allowed; the tests use it for a part that names no resource.
CResourceNameTyped SmartPropInstName(const char* text)
{
	CResourceNameTyped name;
	name.SetName(text);
	return name;
}

// Counts exact matches instead of looking for one, because the tests are about how often something
// was asked for: 1 after a second load shows that the second load asked for nothing.
int SmartPropInstCount(const std::vector<std::string>& list, const std::string& value)
{
	return int(std::count(list.begin(), list.end(), value));
}

// Value i is (i, 0.5, -i, 1), so x tells which source vertex a stored value came from and a wrong
// offset shows at once. Small whole numbers and 0.5 are exact as half floats, which lets the
// preview test compare with equality.
std::vector<Vector4D> SmartPropInstValues(int count)
{
	std::vector<Vector4D> values;
	for (int i = 0; i < count; ++i)
		values.push_back(Vector4D(float(i), 0.5f, -float(i), 1.0f));
	return values;
}
} // namespace

TEST_F(SmartPropInstanceTest, ItemsAreMadeOnlyForModelsAndSharedThroughTheCache)
{
	CSmartPropResourceItemCache cache;
	// Both refusals must also leave the cache untouched, which the count of 0 below checks: an
	// empty name and a name of another resource type get neither an item nor an entry.
	EXPECT_EQ(CSmartPropResourceModel::GetOrCreate(&cache, SmartPropInstName("")), nullptr);
	EXPECT_EQ(CSmartPropResourceModel::GetOrCreate(&cache, SmartPropInstName("materials/a.zmat")), nullptr);
	EXPECT_EQ(cache.Count(), 0);

	// A model the resource system does not know still gets an item, without model and with empty bounds.
	CSmartPropResourceItem* missing = CSmartPropResourceModel::GetOrCreate(&cache, SmartPropInstName("models/none.zmdl"));
	ASSERT_NE(missing, nullptr);
	EXPECT_EQ(missing->GetModel(), nullptr);
	// The bounds start at 9 so that the zeros below prove GetBounds writes both outputs even when
	// there is no model to measure.
	Vector mins(9, 9, 9), maxs(9, 9, 9);
	missing->GetBounds(mins, maxs);
	EXPECT_EQ(mins, Vector(0, 0, 0));
	EXPECT_EQ(maxs, Vector(0, 0, 0));
	EXPECT_EQ(missing->GetVertexCount(), 0u);

	// No LoadParts runs in this test to do the blocking load, so the crate is marked as loaded by
	// hand before an item is made from it.
	m_Resources.Get("models/props/crate.zmdl")->m_nStatus = TOOL_RESOURCE_STATUS_LOADED;
	CSmartPropResourceItem* crate = CSmartPropResourceModel::GetOrCreate(&cache, SmartPropInstName("models/props/crate.zmdl"));
	ASSERT_NE(crate, nullptr);
	// Upper case and backslashes lead to the very same item. Without that, one model spelled in
	// two ways would get two items and be held twice.
	EXPECT_EQ(CSmartPropResourceModel::GetOrCreate(&cache, SmartPropInstName("MODELS\\props\\Crate.zmdl")), crate);
	EXPECT_EQ(crate->GetModel(), m_Resources.Get("models/props/crate.zmdl"));
	EXPECT_TRUE(crate->UsesResource(m_Resources.Get("models/props/crate.zmdl")));
	EXPECT_FALSE(crate->UsesResource(m_Resources.Get("models/props/barrel.zmdl")));
	// The count runs over the draw calls of all meshes: 4 and 6 in the first mesh and 3 in the
	// second.
	EXPECT_EQ(crate->GetVertexCount(), 13u);
	crate->GetBounds(mins, maxs);
	Vector modelMins, modelMaxs;
	m_pCrate->GetBounds(modelMins, modelMaxs);
	EXPECT_EQ(maxs, modelMaxs);
	// The item and its model instance hold the model while they live.
	EXPECT_EQ(m_Resources.Get("models/props/crate.zmdl")->m_nRefs, 2);
	// One entry is the crate, the other the model that does not exist. The second spelling of the
	// crate added none.
	EXPECT_EQ(cache.Count(), 2);
	// Clearing ends the items' lives, so neither crate nor missing may be used from here on. The
	// reference count going from 2 to 0 shows that the item and its model instance both let go.
	ClearResourceItemCache(&cache);
	EXPECT_EQ(cache.Count(), 0);
	EXPECT_EQ(m_Resources.Get("models/props/crate.zmdl")->m_nRefs, 0);
}

TEST_F(SmartPropInstanceTest, PartsLoadTheirModelsInOneNamedRequest)
{
	CMapSmartProp* node = AddCrates();
	ASSERT_NE(node, nullptr);
	CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetPartCount(), 2);
	ASSERT_EQ(instance->GetItemCount(), 2);
	// Two different models, but a single scope: the names of all parts are gathered first and go
	// out in one request. Each model then shows up once among the lookups.
	EXPECT_EQ(SmartPropInstCount(m_Resources.m_Scopes, "SmartProp:LoadParts"), 1);
	EXPECT_EQ(SmartPropInstCount(m_Resources.m_Lookups, "load models/props/crate.zmdl"), 1);
	EXPECT_EQ(SmartPropInstCount(m_Resources.m_Lookups, "load models/props/barrel.zmdl"), 1);
	ASSERT_NE(instance->GetItem(0), nullptr);
	ASSERT_NE(instance->GetItem(1), nullptr);
	// Items run parallel to the parts, so item i belongs to part i; two parts with different
	// models must not share one.
	EXPECT_NE(instance->GetItem(0), instance->GetItem(1));
	EXPECT_EQ(instance->GetItem(0)->GetModelInstance()->GetModel(), m_pCrate.get());
	EXPECT_TRUE(instance->UsesResource(m_Resources.Get("models/props/barrel.zmdl")));
	// An index one past the end or below zero gives null for items, and one past the end does for
	// parts, so callers can test the result instead of the range.
	EXPECT_EQ(instance->GetItem(2), nullptr);
	EXPECT_EQ(instance->GetItem(-1), nullptr);
	EXPECT_EQ(instance->GetPart(2), nullptr);

	// A second load finds everything in the cache: no request.
	instance->LoadParts(node->GetResourceItemCache());
	// The recorded scopes add up over the whole test, so a second request would make this 2.
	EXPECT_EQ(SmartPropInstCount(m_Resources.m_Scopes, "SmartProp:LoadParts"), 1);
}

TEST_F(SmartPropInstanceTest, SameMissingModelIsRequestedOnceAndNonModelsGetNoItem)
{
	// No node and an empty path are enough here: the output is filled by hand and LoadParts needs
	// only that and a cache.
	CMapSmartPropInstance instance(nullptr, CMapInstancePath());
	CSmartPropPartSet& output = instance.GetOutput();
	// The third argument of AddPart is the index of a material override table and the fourth that
	// of a tint table, as the remap test further down uses them; -1 means the part has none.
	output.AddPart(SmartPropInstName("models/gone.zmdl"), -1, -1, -1, 0);
	output.AddPart(SmartPropInstName("models/gone.zmdl"), -1, -1, -1, 0);
	output.AddPart(SmartPropInstName("materials/wall.zmat"), -1, -1, -1, 0);
	output.AddPart(SmartPropInstName(""), -1, -1, -1, 0);

	// Without a cache every item stays null and nothing is asked for.
	instance.LoadParts(nullptr);
	// The item list gets one slot per part even when nothing can be loaded, so part and item
	// indices still agree.
	ASSERT_EQ(instance.GetItemCount(), 4);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(instance.GetItem(i), nullptr) << i;
	EXPECT_TRUE(m_Resources.m_Scopes.empty());

	CSmartPropResourceItemCache cache;
	instance.LoadParts(&cache);
	EXPECT_EQ(SmartPropInstCount(m_Resources.m_Scopes, "SmartProp:LoadParts"), 1);
	EXPECT_EQ(SmartPropInstCount(m_Resources.m_Lookups, "load models/gone.zmdl"), 1);
	// A part that names a material is requested like the others. It ends up without an item
	// because the item class refuses names that are not models.
	EXPECT_EQ(SmartPropInstCount(m_Resources.m_Lookups, "load materials/wall.zmat"), 1);
	ASSERT_NE(instance.GetItem(0), nullptr);
	EXPECT_EQ(instance.GetItem(0), instance.GetItem(1));
	EXPECT_EQ(instance.GetItem(2), nullptr);
	EXPECT_EQ(instance.GetItem(3), nullptr);
	// Of four parts only the missing model leaves an entry, shared by the first two. Names that
	// get no item are not remembered in the cache.
	EXPECT_EQ(cache.Count(), 1);
}

TEST_F(SmartPropInstanceTest, OverrideMaterialsAreRequestedAndHeldOnce)
{
	// The resource has no data behind it; the test needs only its type and its reference count.
	ToolResource_t* replacement = m_Resources.Add("materials/painted.zmat", nullptr);
	CMapSmartPropInstance instance(nullptr, CMapInstancePath());
	CSmartPropPartSet& output = instance.GetOutput();
	const int table = output.AddMaterialOverrideTable(-1);
	output.SetMaterialReplacement(table, SmartPropInstName("materials/m0_0.zmat"), SmartPropInstName("materials/painted.zmat"));
	output.SetMaterialReplacement(table, SmartPropInstName("materials/m1_0.zmat"), SmartPropInstName("models/not_a_material.zmdl"));
	// Both parts use the same table, so each replacement is met twice while the materials are
	// gathered.
	output.AddPart(SmartPropInstName("models/props/crate.zmdl"), -1, table, -1, 0);
	output.AddPart(SmartPropInstName("models/props/crate.zmdl"), -1, table, -1, 0);

	CSmartPropResourceItemCache cache;
	instance.LoadParts(&cache);
	EXPECT_EQ(SmartPropInstCount(m_Resources.m_Scopes, "SmartProp:LoadOverrideMaterials"), 1);
	EXPECT_EQ(SmartPropInstCount(m_Resources.m_Lookups, "load materials/painted.zmat"), 1);
	// Asked for, but only a material is held.
	EXPECT_EQ(SmartPropInstCount(m_Resources.m_Lookups, "load models/not_a_material.zmdl"), 1);
	// Two replacements seen through two parts make four candidates. One pair is the same material
	// and the other pair is a model, which leaves a single hold.
	ASSERT_EQ(instance.GetHeldOverrideMaterials().Count(), 1);
	EXPECT_EQ(replacement->m_nRefs, 1);

	// A reload lets the old hold go before taking the new one.
	instance.LoadParts(&cache);
	// A hold left over from the first load would make this 2.
	EXPECT_EQ(replacement->m_nRefs, 1);
}

TEST_F(SmartPropInstanceTest, RemapAppliesTheGroupThenTheOverrideTable)
{
	// The group swaps m0_0 for wood, and the table below has an entry for wood but none for m0_0.
	// Oak can therefore come out only if the group is applied first and the table looks up its
	// result.
	modeltest::SetReplacingMaterialGroups(*m_pCrate, {{"wood", {{"materials/m0_0.zmat", "materials/wood.zmat"}}}},
		modeltest::SharedTestMaterials());
	m_Resources.Get("models/props/crate.zmdl")->m_nStatus = TOOL_RESOURCE_STATUS_LOADED;

	CSmartPropPartSet output;
	const int table = output.AddMaterialOverrideTable(-1);
	output.SetMaterialReplacement(table, SmartPropInstName("materials/wood.zmat"), SmartPropInstName("materials/oak.zmat"));
	const int tints = output.AddMaterialTintTable(-1);
	output.SetMaterialTint(tints, SmartPropInstName("materials/m1_0.zmat"), Color(255, 0, 0, 255));
	SmartPropPart_t& grouped = output.AddPart(SmartPropInstName("models/props/crate.zmdl"), -1, table, tints, 0);
	grouped.FindOrCreateEntityKeys();
	// The key says WOOD while the model's group is called wood: group names are matched without
	// regard to case. The part is reached through its index because the reference taken above may
	// not outlive the next AddPart, which can move the array.
	output.m_Parts[0].m_Keys.SetMemberString("materialGroup", "WOOD");
	output.AddPart(SmartPropInstName("models/props/crate.zmdl"), -1, -1, -1, 0);
	// This part was given no entity keys, so its keys are made a table by hand before a member is
	// put in.
	output.m_Parts[1].m_Keys.SetToEmptyTable();
	output.m_Parts[1].m_Keys.SetMemberString("materialGroup", "metal");

	CSmartPropResourceItemCache cache;
	CSmartPropResourceItem* item = CSmartPropResourceModel::GetOrCreate(&cache, SmartPropInstName("models/props/crate.zmdl"));
	ASSERT_NE(item, nullptr);
	const struct
	{
		int m_nPart;
		const char* m_pMaterial;
		const char* m_pExpected;
	} cases[] = {
		{0, "materials/m0_0.zmat", "materials/oak.zmat"}, // group, then table
		{0, "materials/m1_0.zmat", "materials/m1_0.zmat"}, // neither
		{1, "materials/m0_0.zmat", "materials/m0_0.zmat"}, // a group the model lacks
	};
	for (const auto& c : cases)
		EXPECT_STREQ(item->RemapMaterial(output.m_Parts[c.m_nPart], c.m_pMaterial).Get(), c.m_pExpected) << c.m_pMaterial;

	// The tint is stored as 8-bit color and comes back linear. Only 0 and 255 are used, as these
	// two map to 0 and 1 whatever the curve between them.
	Vector linear(0, 0, 0);
	EXPECT_TRUE(item->GetMaterialTint(output.m_Parts[0], "materials/m1_0.zmat", linear));
	EXPECT_FLOAT_EQ(linear.x, 1.0f);
	EXPECT_FLOAT_EQ(linear.y, 0.0f);
	// A material without a tint returns false but still writes white over the red left from the
	// call before, so a caller can multiply by the result without checking the return value.
	EXPECT_FALSE(item->GetMaterialTint(output.m_Parts[0], "materials/m0_0.zmat", linear));
	EXPECT_EQ(linear, Vector(1, 1, 1));

	CUtlVector<CUtlString> materials;
	item->CollectMaterials(output.m_Parts[0], materials);
	// One entry for each of the crate's three draw calls. The first is wood and not oak: the
	// collected names have the part's group applied but not its override table.
	ASSERT_EQ(materials.Count(), 3);
	EXPECT_STREQ(materials[0].Get(), "materials/wood.zmat");
}

TEST_F(SmartPropInstanceTest, PerVertexDataStoresStreamsPerDrawCallAndRefusesAWrongCount)
{
	CMapSmartProp* node = AddCrates();
	CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetItemCount(), 2);
	// Crate: 4 + 6 + 3, barrel: 5.
	const std::vector<Vector4D> values = SmartPropInstValues(18);
	// The count must equal the total of all parts, 13 + 5 = 18. It is checked before anything is
	// written, so a wrong count leaves no streams at all instead of a partly filled set.
	EXPECT_FALSE(instance->SetPerVertexData(SMARTPROP_PER_VERTEX_STORE, values.data(), 17));
	EXPECT_EQ(instance->GetElementStreamsCount(), 0);
	ASSERT_TRUE(instance->SetPerVertexData(SMARTPROP_PER_VERTEX_STORE, values.data(), 18));

	// These pointers lead into the instance's own lists. They are used again after the second
	// store below, so storing over existing data must keep the lists in place.
	SmartPropVertexStreamList_t* crate = instance->FindElementStreams(instance->GetPart(0)->m_ElementPath);
	SmartPropVertexStreamList_t* barrel = instance->FindElementStreams(instance->GetPart(1)->m_ElementPath);
	ASSERT_TRUE(crate && barrel);
	ASSERT_EQ(crate->Count(), 3);
	// Each row is mesh index, draw call index and vertex count. Draw calls are numbered anew in
	// each mesh, so a stream is identified by the mesh and the draw call together.
	const int expected[3][3] = {{0, 0, 4}, {0, 1, 6}, {1, 0, 3}};
	// The values form one flat run in the order of parts, meshes and draw calls: the crate's
	// streams begin at 0, 4 and 10, the barrel's only one at 13.
	int offset = 0;
	for (int s = 0; s < 3; ++s)
	{
		const SmartPropMeshVertexStream_t& stream = (*crate)[s];
		EXPECT_STREQ(stream.m_Name.Get(), "PerVertexLighting");
		EXPECT_EQ(stream.m_nMeshIndex, expected[s][0]);
		EXPECT_EQ(stream.m_nDrawCall, expected[s][1]);
		ASSERT_EQ(stream.m_Data.Count(), expected[s][2]);
		EXPECT_EQ(stream.m_Data[0], values[size_t(offset)]);
		offset += expected[s][2];
		EXPECT_EQ(stream.m_nChangeCount, 1u);
	}
	ASSERT_EQ(barrel->Count(), 1);
	// The barrel's last vertex is 13 + 4 = 17, the last value given, so the walk used up the array
	// exactly.
	EXPECT_EQ((*barrel)[0].m_Data[4], values[17]);

	// Storing again replaces the data of the same records.
	ASSERT_TRUE(instance->SetPerVertexData(SMARTPROP_PER_VERTEX_STORE, values.data(), 18));
	EXPECT_EQ(crate->Count(), 3);
	// The change count goes up with every store into the same record, which lets a reader notice
	// new data although the list and its size stay the same.
	EXPECT_EQ((*crate)[0].m_nChangeCount, 2u);

	// The streams go through their stored form unchanged.
	KeyValues3 root;
	// The streams are saved as members of the pushed value, so it has to be a table first. Loading
	// then starts from the same root with a context of its own.
	root.SetToEmptyTable();
	CKV3TransferSaveContext save;
	save.PushValue(&root);
	SaveVertexStreams(*crate, &save);
	SmartPropVertexStreamList_t loaded;
	CKV3TransferLoadContext load;
	load.PushValue(&root);
	LoadVertexStreams(&loaded, &load);
	ASSERT_EQ(loaded.Count(), 3);
	for (int s = 0; s < 3; ++s)
	{
		EXPECT_EQ(loaded[s].m_nDrawCall, (*crate)[s].m_nDrawCall);
		ASSERT_EQ(loaded[s].m_Data.Count(), (*crate)[s].m_Data.Count());
		for (int v = 0; v < loaded[s].m_Data.Count(); ++v)
			EXPECT_EQ(loaded[s].m_Data[v], (*crate)[s].m_Data[v]);
	}

	// This drops the lists of every part, so crate and barrel must not be used after it.
	instance->ClearPerVertexData();
	EXPECT_EQ(instance->GetElementStreamsCount(), 0);
}

TEST_F(SmartPropInstanceTest, PreviewsGoIntoOverrideBuffersAsHalfFloats)
{
	CStreamUploadServices m_Uploads;
	// The crate's materials are told to take a stream of this name before the preview is made; the
	// streams read back below are looked up by the same name.
	m_Uploads.AcceptMaterialsOf(*m_pCrate, {"PerVertexLighting"});
	CMapSmartProp* node = AddCrates();
	CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	std::vector<Vector4D> values = SmartPropInstValues(18);
	// The largest finite half float is 65504, so this value cannot be kept. It sits in the first
	// draw call; the exact comparison further down reads the second one.
	values[0].x = 1.0e6f; // beyond the half range
	ASSERT_TRUE(instance->SetPerVertexData(SMARTPROP_PER_VERTEX_PREVIEW, values.data(), 18));
	// Previews and stored data are kept apart: a preview must not show up among the element
	// streams, which are what gets saved.
	EXPECT_EQ(instance->GetElementStreamsCount(), 0);
	const SmartPropElementPath_t& cratePath = instance->GetPart(0)->m_ElementPath;
	CModelOverrideData* preview = instance->FindPreviewOverride(cratePath);
	ASSERT_NE(preview, nullptr);
	EXPECT_STREQ(preview->GetModelName().GetName(), "models/props/crate.zmdl");
	ASSERT_EQ(preview->GetVertexStreams().Count(), 3);
	const std::vector<uint8> second = m_Uploads.ReadStream(*preview, 0, 1, "PerVertexLighting");
	// Six vertices in the second draw call, each with four half floats of two bytes.
	ASSERT_EQ(second.size(), 6u * 8u);
	uint16 halves[4];
	memcpy(halves, second.data(), sizeof(halves));
	float back[4];
	HalfToFloatArray(back, halves, 4);
	// The first draw call took values 0 to 3, so the second begins with value 4: x is 4 and y is
	// 0.5.
	EXPECT_EQ(back[0], values[4].x);
	EXPECT_EQ(back[1], values[4].y);
	const std::vector<uint8> first = m_Uploads.ReadStream(*preview, 0, 0, "PerVertexLighting");
	ASSERT_GE(first.size(), sizeof(halves));
	memcpy(halves, first.data(), sizeof(halves));
	// The conversion overflows instead of clamping; a clamped value would be 0x7BFF, which is
	// 65504.
	EXPECT_EQ(halves[0], 0x7C00); // infinity

	// The part's model changes: the old data goes, new data is made for the new model.
	CModelOverrideData* same = instance->FindOrCreatePreviewOverride(cratePath, "models/props/crate.zmdl");
	// The same path with the same model returns the existing object, so streams already written to
	// it stay.
	EXPECT_EQ(same, preview);
	// After this call preview must no longer be used, as its object belonged to the old model. The
	// new one starts without streams, since vertex counts of one model mean nothing for another.
	CModelOverrideData* replaced = instance->FindOrCreatePreviewOverride(cratePath, "models/props/barrel.zmdl");
	EXPECT_STREQ(replaced->GetModelName().GetName(), "models/props/barrel.zmdl");
	EXPECT_TRUE(replaced->GetVertexStreams().IsEmpty());
}

TEST_F(SmartPropInstanceTest, ModelsThatDoNotBakeTakeNoVertices)
{
	KeyValues3* keys = new KeyValues3;
	keys->SetToEmptyTable();
	keys->SetMemberEmptyTable("prop_data")->SetMemberBool("bakelighting", false);
	m_pBarrel->m_pKeyValues = keys;
	CMapSmartProp* node = AddCrates();
	CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	// The model's own key values take its 5 vertices out of the count, which brings the total for
	// the two parts from 18 down to 13.
	EXPECT_EQ(instance->GetItem(1)->GetVertexCount(), 0u);
	const std::vector<Vector4D> values = SmartPropInstValues(13);
	ASSERT_TRUE(instance->SetPerVertexData(SMARTPROP_PER_VERTEX_STORE, values.data(), 13));
	// The walk stops once every value is placed, so the barrel gets no stream list at all.
	EXPECT_EQ(instance->FindElementStreams(instance->GetPart(1)->m_ElementPath), nullptr);
	ASSERT_NE(instance->FindElementStreams(instance->GetPart(0)->m_ElementPath), nullptr);

	// Without items the total is 0, and 0 values succeed without doing anything.
	CMapSmartPropInstance empty(nullptr, CMapInstancePath());
	// A null pointer is fine here because the count of 0 already matches the total and no value is
	// read.
	EXPECT_TRUE(empty.SetPerVertexData(SMARTPROP_PER_VERTEX_STORE, nullptr, 0));
	EXPECT_EQ(empty.GetElementStreamsCount(), 0);
}

TEST_F(SmartPropInstanceTest, StoredOutputRoundTripsAndBadStoredFormsAreReported)
{
	CMapSmartProp* node = AddCrates();
	CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	KeyValues3 stored;
	instance->SaveOutputToKV3(&stored);
	ASSERT_TRUE(stored.IsTable());

	// The copy stands on the same node but has its own output, so what it holds afterwards can
	// only come from the stored form.
	CMapSmartPropInstance copy(node, CMapInstancePath());
	copy.LoadOutputFromKV3(&stored);
	ASSERT_EQ(copy.GetPartCount(), 2);
	EXPECT_STREQ(copy.GetPart(1)->GetResourceName().GetName(), "models/props/barrel.zmdl");
	EXPECT_EQ(copy.GetPart(1)->m_Transform.m_vPosition, instance->GetPart(1)->m_Transform.m_vPosition);

	// Null leaves the output alone.
	KeyValues3 null;
	// A freshly made KeyValues3 is of null type. It counts as nothing stored, just like a null
	// pointer, and is not reported as an error.
	copy.LoadOutputFromKV3(&null);
	copy.LoadOutputFromKV3(nullptr);
	EXPECT_EQ(copy.GetPartCount(), 2);

	// The capture begins after the good and the null loads, so the message found below can only
	// come from the bad one.
	testsupport::CLogCapture log;
	KeyValues3 bad;
	bad.SetString("not a part set");
	copy.LoadOutputFromKV3(&bad);
	EXPECT_NE(log.m_Text.find("LoadKV3ObjectInPlace error"), std::string::npos) << log.m_Text;
}

TEST(SmartPropInstanceOutput, SaveOfALoadOfASaveIsTheFirstSave)
{
	// A stored name whose dot segments swallow its file part loads as no name at all: it was once kept as the folder
	// "m/", which the next load emptied, so every save changed the data.
	KeyValues3 input;
	CUtlString error;
	// In the first name the dot segments remove the only part that could be a file. In the second
	// they remove just the folder a, which leaves a usable model name.
	const char text[] = "{ m_ResourceNames = [ resource_name:\"m/p/..\", resource_name:\"models/a/../crate.zmdl\" ] }";
	ASSERT_TRUE(LoadKV3Text_NoHeader(&input, &error, text, int(sizeof(text) - 1), "test")) << error.Get();
	testsupport::CLogCapture log;
	CMapSmartPropInstance first(nullptr, CMapInstancePath());
	first.LoadOutputFromKV3(&input);
	// The emptied name keeps its place in the list. Dropping it would move the second name from
	// index 1 to index 0.
	ASSERT_EQ(first.GetOutput().m_ResourceNames.Count(), 2);
	EXPECT_STREQ(first.GetOutput().m_ResourceNames[0].GetName(), "");
	EXPECT_STREQ(first.GetOutput().m_ResourceNames[1].GetName(), "models/crate.zmdl");
	EXPECT_NE(log.m_Text.find("missing extension"), std::string::npos) << log.m_Text;

	KeyValues3 saved;
	first.SaveOutputToKV3(&saved);
	CMapSmartPropInstance second(nullptr, CMapInstancePath());
	second.LoadOutputFromKV3(&saved);
	KeyValues3 savedAgain;
	second.SaveOutputToKV3(&savedAgain);
	CUtlString firstText, secondText;
	// The saves are compared with each other and not with the input, because the first load is
	// allowed to clean up names. After that, nothing may change any more. Comparing as text also
	// covers the order of members.
	SaveKV3Text_NoHeader(&saved, nullptr, &firstText);
	SaveKV3Text_NoHeader(&savedAgain, nullptr, &secondText);
	EXPECT_STREQ(secondText.Get(), firstText.Get());
}

TEST_F(SmartPropInstanceTest, OnlyTheRegisteredWorldUnregisters)
{
	CMapSmartProp* node = AddCrates();
	CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	CMapWorld* world = m_pDoc->GetWorld();
	CMapSmartPropInstance extra(node, CMapInstancePath());
	extra.RegisterWithWorld(world);
	EXPECT_TRUE(world->IsRaytraceEnvironmentOwnerRegistered(&extra));
	CMapWorld* other = static_cast<CMapWorld*>(MakeNode("CMapWorld", "other"));
	ASSERT_NE(other, nullptr);
	// Leaving a world it is not in, or no world, must do nothing. Otherwise the instance would
	// forget its world while that world still listed it as an owner.
	extra.UnregisterFromWorld(other);
	extra.UnregisterFromWorld(nullptr);
	EXPECT_EQ(extra.GetRaytraceWorld(), world);
	EXPECT_TRUE(world->IsRaytraceEnvironmentOwnerRegistered(&extra));
	extra.UnregisterFromWorld(world);
	EXPECT_EQ(extra.GetRaytraceWorld(), nullptr);
	EXPECT_FALSE(world->IsRaytraceEnvironmentOwnerRegistered(&extra));
}

TEST_F(SmartPropInstanceTest, AnUpdateThatIsNotAllowedKeepsExistingParts)
{
	CMapSmartProp* node = AddCrates();
	CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetPartCount(), 2);
	instance->MarkNeedsUpdate();
	EXPECT_FALSE(instance->Update(false, nullptr, node->GetConfiguration()));
	// The mark is used up even though nothing was evaluated, so a caller that still wants the
	// update has to mark the instance again.
	EXPECT_FALSE(instance->NeedsUpdate());
	EXPECT_EQ(instance->GetPartCount(), 2);
	EXPECT_TRUE(instance->GetLocatorRecords().IsEmpty());
	EXPECT_TRUE(instance->GetElementRecords().IsEmpty());

	// Without definition every update evaluates (there are never parts) and leaves none.
	CMapSmartProp* bare = AddSmartProp("bare", "");
	ASSERT_NE(bare, nullptr);
	CMapSmartPropInstance lone(bare, CMapInstancePath());
	EXPECT_TRUE(lone.Update(false, nullptr, bare->GetConfiguration()));
	EXPECT_TRUE(lone.Update(false, nullptr, bare->GetConfiguration()));
	EXPECT_EQ(lone.GetPartCount(), 0);
}

TEST_F(SmartPropInstanceTest, TheWorldTracesTheInstanceWithTheNodesUniformScale)
{
	CMapSmartProp* node = AddCrates();
	CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	node->SetOrigin(Vector(10, 20, 30));
	node->SetAngles(QAngle(0, 90, 0));
	// Three different factors show which one is used: rays are traced with a single scale, and
	// that is the one along x, 2.
	node->SetScales(Vector(2, 3, 4));

	matrix3x4_t world, traced;
	instance->GetWorldMatrix(world);
	instance->GetRaytraceTransform(traced);
	matrix3x4_t axes;
	// The scale is split off the world matrix to get plain axes. The traced matrix must be those
	// axes times 2, while its translation is taken over unscaled.
	SplitMatrixScale(world, axes);
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 3; ++c)
			EXPECT_NEAR(traced[r][c], axes[r][c] * 2.0f, 1e-5f) << r << "," << c;
		EXPECT_EQ(traced[r][3], world[r][3]);
	}
	EXPECT_FLOAT_EQ(traced[0][3], 10.0f);

	CUtlVector<CMapInstancePath> paths;
	instance->GetRaytraceInstancePaths(paths);
	// The node's own instance is not nested in any other, so it reports exactly one path and that
	// path is empty.
	ASSERT_EQ(paths.Count(), 1);
	EXPECT_TRUE(paths[0].IsEmpty());
	// A hidden node reports no path, which leaves its geometry with no place in the world to be
	// hit. The list is emptied first so that the entry from the call before is not counted.
	node->SetVisible(false);
	paths.RemoveAll();
	instance->GetRaytraceInstancePaths(paths);
	EXPECT_EQ(paths.Count(), 0);
	Color color(0, 0, 0, 0);
	instance->GetRaytraceColor(color);
	EXPECT_EQ(color, Color(255, 255, 255, 255));
	EXPECT_EQ(instance->GetRaytraceEnvironmentFlags(), 0u);
	EXPECT_NE(instance->GetRaytraceGeometry(), nullptr);
	EXPECT_TRUE(instance->IsInstancePathActive());
}

TEST_F(SmartPropInstanceTest, SurfacePropertyOverridesAreCollectedOnce)
{
	CMapSmartPropInstance instance(nullptr, CMapInstancePath());
	CSmartPropPartSet& output = instance.GetOutput();
	// The four parts cover the cases: a new value, none at all, a value the caller's set already
	// has, and a repeat of the first.
	const char* overrides[] = {"metal", "", "wood", "metal"};
	for (const char* text : overrides)
	{
		SmartPropPart_t& part = output.AddPart(SmartPropInstName("models/props/crate.zmdl"), -1, -1, -1, 0);
		part.m_Keys.SetToEmptyTable();
		if (*text)
			part.m_Keys.SetMemberString("surfacePropertyOverride", text);
	}
	CUtlVector<CUtlString> set;
	set.AddToTail(CUtlString("wood"));
	instance.CollectSurfacePropertyOverrides(set);
	// The caller's entry stays in front and only metal is added after it, so one set can be passed
	// through several instances in turn.
	ASSERT_EQ(set.Count(), 2);
	EXPECT_STREQ(set[0].Get(), "wood");
	EXPECT_STREQ(set[1].Get(), "metal");
}

namespace
{
// A locator raised 16 units above the node, and a configurable pick of one model.
const char kSmartPropInstHandles[] = R"(<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->
{
	m_nContentVersion = 1
	m_Children =
	[
		{
			_class = "CSmartPropElement_Model"
			m_nElementID = 1
			m_sModelName = "models/props/crate.zmdl"
			m_Modifiers =
			[
				{ _class = "CSmartPropOperation_Translate" m_vPosition = [ 0.0, 0.0, 16.0 ] },
				{ _class = "CSmartPropOperation_CreateLocator" m_LocatorName = "Handle" },
			]
		},
		{
			_class = "CSmartPropElement_PickOne"
			m_nElementID = 2
			m_Children =
			[
				{ _class = "CSmartPropElement_Model" m_nElementID = 3 m_sModelName = "models/props/barrel.zmdl" },
			]
		},
	]
})";
} // namespace

TEST_F(SmartPropInstanceTest, RecordsAreKeptRelativeToTheNodeAndFoundByPath)
{
	m_Files.Set("smartprops/handles.zsmart", kSmartPropInstHandles);
	NewDocument();
	CMapSmartProp* node = AddSmartProp("handles", "smartprops/handles.zsmart");
	ASSERT_NE(node, nullptr);
	ASSERT_NE(node->GetLoadedDefinition(), nullptr);
	// The scale has to be set before the pass runs, because the evaluation below works with it.
	node->SetScales(Vector(2, 2, 2));
	RunProceduralPass();
	CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetPartCount(), 2);
	ASSERT_EQ(instance->GetLocatorRecords().Count(), 1);
	// Only the pick leaves an element record. The two plain model elements offer nothing to choose
	// and leave none.
	ASSERT_EQ(instance->GetElementRecords().Count(), 1);

	// Evaluated in world space under the node's scale (32 units up). Parts come back relative with that scale;
	// locators with the scale of the placement's matrix, which holds no node scale.
	EXPECT_NEAR(instance->GetPart(0)->m_Transform.m_vPosition.z, 16.0f, 1e-4f);
	EXPECT_NEAR(instance->GetLocatorRecords()[0].m_Transform.m_vPosition.z, 32.0f, 1e-4f);

	SmartPropLocator_t probe;
	// The key is built from the same path but with HANDLE for Handle, so locator names are matched
	// without regard to case. The result is the stored record itself, not a copy.
	probe.m_Key = MakeLocatorKey(instance->GetLocatorRecords()[0].m_Key.m_Path, "HANDLE");
	EXPECT_EQ(instance->FindLocatorRecord(probe), &instance->GetLocatorRecords()[0]);
	probe.m_Key = MakeLocatorKey(instance->GetLocatorRecords()[0].m_Key.m_Path, "Other");
	EXPECT_EQ(instance->FindLocatorRecord(probe), nullptr);

	// The pick's record covers the part it placed, not the model beside it.
	SmartPropElementPath_t found;
	EXPECT_TRUE(instance->FindElementRecordForPart(1, found));
	EXPECT_TRUE(found == instance->GetElementRecords()[0].m_ElementPath);
	EXPECT_FALSE(instance->FindElementRecordForPart(0, found));
	// Index 2 is past the last part and is answered like a part that no record covers.
	EXPECT_FALSE(instance->FindElementRecordForPart(2, found));
}

TEST_F(SmartPropInstanceTest, ItemHitsNameTheInstanceAndThePart)
{
	// The crate as a box of triangles of its extent.
	modeltest::CScopedToolMeshSystem meshes;
	// The crate is replaced before the node is made, so the item is built from this model, which
	// has real triangles to hit.
	m_Resources.Add("models/props/crate.zmdl",
		modeltest::CreateTestBoxModel(meshes, "models/props/crate.zmdl", Vector(-1, -2, -3), Vector(1, 2, 3),
			modeltest::SharedTestMaterials().Get("materials/crate.zmat")));
	CMapSmartProp* node = AddCrates();
	CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	CSmartPropResourceItem* crate = instance->GetItem(0);
	ASSERT_NE(crate, nullptr);
	matrix3x4_t placed;
	SetIdentityMatrix3x4(placed);
	CHitTestContext results(Vector(0, 0, 100), Vector(0, 0, -200));
	results.AddRay(Vector(50, 50, 100), Vector(0, 0, -200)); // misses
	// A hit already in the list is left alone.
	results.AddHit(0.5f, node, 0, Vector(0, 0, 0), Vector(0, 0, -1), 7, nullptr, 99);
	// The crate is really item 0 of the instance. Passing 3 shows that the index is handed through
	// to the hit as given; the caller is the one that knows which part it is testing.
	crate->HitTest(&results, node, instance, 3, placed, nullptr);
	// The ray starts at z = 100 and runs 200 down, so the crate's top at z = 3 lies at 97 / 200 =
	// 0.485, nearer than the listed hit at 0.5. The new hit is added behind it all the same,
	// without sorting or replacing.
	ASSERT_EQ(results.GetHits().Count(), 2);
	EXPECT_EQ(results.GetHits()[0].m_nExtraValue, 99u);
	const HitTestRecord_t& hit = results.GetHits()[1];
	EXPECT_EQ(hit.m_pObject, static_cast<IHitTestable*>(node));
	EXPECT_EQ(hit.m_pExtra, instance);
	EXPECT_EQ(hit.m_nExtraValue, 3u);
	EXPECT_NEAR(hit.m_vPosition.z, 3.0f, 1e-4f); // the top of the crate's box
	// The document's items hold references of the crate: they go before its mesh system.
	m_pDoc.reset();
}

TEST_F(SmartPropInstanceTest, ParentNamesCountOnlyForEntityClassesThatTakeATarget)
{
	CEditorGameConfig config;
	for (const std::string& error : kv3fgdtest::LoadGameData(config,
			 "@PointClass = prop_static [ parentname(target_destination) : \"Parent\" ]\n"
			 "@PointClass = prop_dynamic [ parentname(target_destination) : \"Parent\" ]\n"
			 "@PointClass = prop_named [ parentname(string) : \"Parent\" ]\n"))
		ADD_FAILURE() << error;
	// Marking the class as a static prop rules it out even though its parentname key is of the
	// right type.
	config.FindClass("prop_static")->SetMetaDataBool("static_prop", true);
	// This sets a global pointer to a local object, so it must be reset before the test ends. The
	// checks in between are of the kind that carry on after a failure; an ASSERT there could
	// return early and leave the pointer dangling.
	SetActiveGameConfig(&config);
	// Each case fails for its own reason: no entity keys, a static prop, a parentname that is a
	// plain string, and a class the game data lacks. Only prop_dynamic passes every condition.
	const struct
	{
		const char* m_pClass; // null: a part without entity keys
		bool m_bExpected;
	} cases[] = {{nullptr, false}, {"prop_static", false}, {"prop_named", false}, {"missing_class", false},
		{"prop_dynamic", true}};
	for (const auto& c : cases)
	{
		CMapSmartPropInstance instance(nullptr, CMapInstancePath());
		SmartPropPart_t& part = instance.GetOutput().AddPart(SmartPropInstName("models/props/crate.zmdl"), -1, -1, -1, 0);
		if (c.m_pClass)
		{
			KeyValues3* keys = part.FindOrCreateEntityKeys();
			if (!keys->IsTable())
				keys->SetToEmptyTable();
			keys->SetMemberString("classname", c.m_pClass);
		}
		EXPECT_EQ(instance.HasParentNameEntityPart(), c.m_bExpected) << (c.m_pClass ? c.m_pClass : "(none)");
	}
	SetActiveGameConfig(nullptr);
}

TEST_F(SmartPropInstanceTest, NodesLoadThroughASharedCacheWhenGivenOne)
{
	CMapSmartProp* own = AddCrates();
	ASSERT_NE(own, nullptr);
	ASSERT_NE(own->GetOwnInstance(), nullptr);
	CSmartPropResourceItem* ownCrate = own->GetOwnInstance()->GetItem(0);
	ASSERT_NE(ownCrate, nullptr);
	// A node that was given no cache falls back on its own, and its items are found there.
	EXPECT_EQ(own->GetEffectiveResourceItemCache()->Find(SmartPropInstName("models/props/crate.zmdl")), ownCrate);

	CSmartPropResourceItemCache shared;
	CMapSmartProp* first = AddSmartProp("first", "smartprops/crates.zsmart");
	CMapSmartProp* second = AddSmartProp("second", "smartprops/crates.zsmart");
	ASSERT_TRUE(first && second);
	// Both nodes get the cache before the pass runs, since that pass is what loads their parts.
	first->SetResourceItemCache(&shared);
	second->SetResourceItemCache(&shared);
	RunProceduralPass();
	ASSERT_NE(first->GetOwnInstance(), nullptr);
	ASSERT_NE(second->GetOwnInstance(), nullptr);
	// Two nodes with two parts each make four uses, but only the crate and the barrel get an
	// entry.
	EXPECT_EQ(shared.Count(), 2);
	// One item per model for both nodes, and not the one of the node with its own cache.
	EXPECT_EQ(first->GetOwnInstance()->GetItem(0), second->GetOwnInstance()->GetItem(0));
	EXPECT_EQ(first->GetOwnInstance()->GetItem(0), shared.Find(SmartPropInstName("models/props/crate.zmdl")));
	EXPECT_NE(first->GetOwnInstance()->GetItem(0), ownCrate);
	// The nodes let go of the shared cache before it goes.
	first->SetResourceItemCache(nullptr);
	second->SetResourceItemCache(nullptr);
}

TEST_F(SmartPropInstanceTest, SettingsTheEvaluationAddsAreFoundRightAfterIt)
{
	m_Files.Set("smartprops/handles.zsmart", kSmartPropInstHandles);
	NewDocument();
	CMapSmartProp* node = AddSmartProp("handles", "smartprops/handles.zsmart");
	ASSERT_NE(node, nullptr);
	RunProceduralPass();
	CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetLocatorRecords().Count(), 1);
	// Without this check the loop below would also pass on an empty list and prove nothing.
	ASSERT_GT(node->GetConfiguration().m_ElementConfigs.Count(), 0);
	// Every setting the evaluation recorded is found through the lookup the locator write-back uses.
	for (const SmartPropElementConfig_t& config : node->GetConfiguration().m_ElementConfigs)
		EXPECT_EQ(node->GetConfiguration().FindElementConfig(config.m_ElementPath), &config);
}

TEST_F(SmartPropInstanceTest, AReloadedModelTheOutputPlacesBringsTheBoundsInLineWithoutAnEvaluation)
{
	auto unused = MakeModel("models/props/unused.zmdl", {{3}});
	m_Resources.Add("models/props/unused.zmdl", unused.get(), true);
	CMapSmartProp* node = AddCrates();
	ASSERT_NE(node, nullptr);
	// The node starts without pending work, so any flag seen after a notice was set by that
	// notice.
	ASSERT_EQ(node->GetUpdateFlags(), 0u);
	const Vector before = node->GetOutputMaxs();

	struct Case_t
	{
		const char* m_pName;
		uint32 m_nFlags;
	};
	const Case_t cases[] = {
		{"models/props/unused.zmdl", 0}, // known, but placed by no instance
		{"models/props/none.zmdl", 0},   // unknown to the resource system
		{"smartprops/other.zsmart", 0},
	};
	for (const Case_t& c : cases)
	{
		ToolResourceChange_t change{2, c.m_pName};
		node->OnResourcesChanged(&change, 1);
		EXPECT_EQ(node->GetUpdateFlags(), c.m_nFlags) << c.m_pName;
		EXPECT_EQ(node->GetProceduralState(), 0) << c.m_pName;
	}

	// The crate comes back twice as tall: the pass that the reload queues takes the new bounds.
	auto taller = MakeModel("models/props/crate.zmdl", {{4, 6}, {3}}, Vector(-1, -2, -3), Vector(1, 2, 40));
	// Only the data behind the resource changes; its name and entry stay. The parts remain valid
	// as they are and just the bounds measured from the model are out of date.
	m_Resources.Get("models/props/crate.zmdl")->m_pData = taller.get();
	ToolResourceChange_t change{2, "models/props/crate.zmdl"};
	node->OnResourcesChanged(&change, 1);
	// The flag must be this one alone: the placement does not depend on the model's size, so the
	// definition need not be evaluated again.
	EXPECT_EQ(node->GetUpdateFlags(), uint32(MAPSMARTPROP_UPDATE_INSTANCES));
	EXPECT_NE(node->GetProceduralState(), 0);
	RunProceduralPass();
	EXPECT_EQ(node->GetUpdateFlags(), 0u);
	EXPECT_GT(node->GetOutputMaxs().z, before.z);
	// The taller model goes away with this scope while the resource entry belongs to the fixture,
	// so the original is put back first.
	m_Resources.Get("models/props/crate.zmdl")->m_pData = m_pCrate.get();
}

// One notice naming several models, a placed one among them and twice: the node asks for one pass, which takes the
// new bounds, as for a notice of that model alone.
TEST_F(SmartPropInstanceTest, AReloadOfSeveralModelsAtOnceBringsTheBoundsInLineOfThosePlaced)
{
	auto unused = MakeModel("models/props/unused.zmdl", {{3}});
	m_Resources.Add("models/props/unused.zmdl", unused.get(), true);
	CMapSmartProp* node = AddCrates();
	ASSERT_NE(node, nullptr);
	const Vector before = node->GetOutputMaxs();
	auto taller = MakeModel("models/props/crate.zmdl", {{4, 6}, {3}}, Vector(-1, -2, -3), Vector(1, 2, 40));
	m_Resources.Get("models/props/crate.zmdl")->m_pData = taller.get();
	// The first two entries do not concern the node and must not end the search early. The crate
	// named twice must ask for no more than the crate named once.
	const ToolResourceChange_t changes[] = {{2, "models/props/unused.zmdl"}, {2, "models/props/none.zmdl"},
		{2, "models/props/crate.zmdl"}, {2, "models/props/crate.zmdl"}};
	node->OnResourcesChanged(changes, 4);
	EXPECT_EQ(node->GetUpdateFlags(), uint32(MAPSMARTPROP_UPDATE_INSTANCES));
	EXPECT_NE(node->GetProceduralState(), 0);
	RunProceduralPass();
	EXPECT_GT(node->GetOutputMaxs().z, before.z);
	m_Resources.Get("models/props/crate.zmdl")->m_pData = m_pCrate.get();

	// A notice of models that no instance places asks for nothing.
	const ToolResourceChange_t others[] = {{2, "models/props/unused.zmdl"}, {2, "models/props/none.zmdl"}};
	// The pass above has already dealt with the earlier request, so a flag seen now could only
	// come from this notice.
	node->OnResourcesChanged(others, 2);
	EXPECT_EQ(node->GetUpdateFlags(), 0u);
	EXPECT_EQ(node->GetProceduralState(), 0);
}
