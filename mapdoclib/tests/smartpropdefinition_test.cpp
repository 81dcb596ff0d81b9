// Binding a smart-prop node to its definition: names from map files that leave the content folders are refused,
// equal names change nothing, other names hold nothing, the handle is counted, and the owner node, the resource-item
// cache and the file-name edit hooks behave as a detail object and the editor expect.
#include "smartproptestsupport.h"

#include <gtest/gtest.h>

#include <string>

// Checks how SetSmartPropFilename binds a CMapSmartProp to its definition, reading the handle,
// loaded definition, status and update flags back after each change. Every test starts from a new
// document. Load, read and release counts tell a real load from a skipped one, and
// RunProceduralPass turns a requested update into instances and parts. State set by one step is
// what the next step is compared with, so the order inside a test matters.
TEST_F(SmartPropDocTest, NamesThatAreAbsoluteOrClimbOutAreRefusedWithoutALoad)
{
	NewDocument();
	struct Case_t
	{
		const char* m_pName;
		bool m_bRefused;
	};
	// A parent segment is refused wherever it leads: the second row ends one level above its
	// start, while the third goes one down and one up, ends where it began, and is refused all the
	// same. Both slash styles count as separators. The row with "..crates.zsmart" guards against a
	// plain search for two dots, since there they only begin a file name.
	const Case_t cases[] = {
		{"../crates.zsmart", true},
		{"smartprops/../../crates.zsmart", true},
		{"smartprops\\..\\crates.zsmart", true},
		{"/smartprops/crates.zsmart", true},
		{"\\smartprops\\crates.zsmart", true},
		{"c:/content/smartprops/crates.zsmart", true},
		{"smartprops/..crates.zsmart", false},
		{"smartprops/crates.zsmart", false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		EXPECT_EQ(IsAcceptableSmartPropDefinitionName(c.m_pName), !c.m_bRefused);
		// The load count is compared with exact numbers, and a refused row ends by loading a good
		// name, so each row needs a library that starts from zero. The read count belongs to the
		// file source and is reset separately.
		UseFreshDefinitionLibrary();
		m_Files.m_nReads = 0;
		CMapSmartProp* prop = AddSmartProp("prop", c.m_pName);
		ASSERT_NE(prop, nullptr);
		if (!c.m_bRefused)
		{
			EXPECT_EQ(m_pLibrary->GetLoadRequestCount(), 1);
			m_pDoc->RemoveObject(prop, MAPDOC_REMOVE_DEFAULT);
			continue;
		}
		EXPECT_EQ(m_Files.m_nReads, 0) << "nothing is read for a refused name";
		EXPECT_EQ(m_pLibrary->GetLoadRequestCount(), 0);
		EXPECT_EQ(prop->GetDefinitionHandle(), nullptr);
		EXPECT_EQ(prop->GetLoadedDefinition(), nullptr);
		// A refused name reports the same status as a missing file, and the message quotes the
		// name exactly as it was given, backslashes included.
		EXPECT_EQ(prop->GetEvaluationStatus(), MAPSMARTPROP_STATUS_MISSING_DEFINITION);
		CUtlString message;
		int32 severity = 0;
		EXPECT_TRUE(prop->GetUpdateStatusMessage(&message, &severity));
		EXPECT_EQ(std::string(message.Get()), std::string("Smart Prop cannot be updated because the smart prop definition "
														  "file '") + c.m_pName + "' could not be found.");
		RunProceduralPass();
		// Even without a definition the pass leaves one instance, just without parts.
		ASSERT_EQ(prop->GetInstanceCount(), 1);
		EXPECT_EQ(prop->GetInstance(0)->GetPartCount(), 0);
		// A good name afterwards loads as usual.
		prop->SetSmartPropFilename("smartprops/crates.zsmart");
		EXPECT_NE(prop->GetLoadedDefinition(), nullptr);
		EXPECT_EQ(prop->GetEvaluationStatus(), MAPSMARTPROP_STATUS_OK);
		m_pDoc->RemoveObject(prop, MAPDOC_REMOVE_DEFAULT);
	}
}

TEST_F(SmartPropDocTest, TheSameFileSpelledOtherwiseChangesNothingAndOtherTypesHoldNoDefinition)
{
	NewDocument();
	CMapSmartProp* prop = AddSmartProp("prop", "smartprops/crates.zsmart");
	ASSERT_NE(prop, nullptr);
	RunProceduralPass();
	CMapSmartPropInstance* instance = prop->GetInstance(0);
	const ResourceHandle_t handle = prop->GetDefinitionHandle();
	// Only letter case and the separator differ from the bound name. The pass before has cleared
	// the update flags, so a request made by this call would show.
	prop->SetSmartPropFilename("SmartProps\\Crates.zsmart");
	EXPECT_EQ(prop->GetInstance(0), instance) << "no reset";
	EXPECT_EQ(prop->GetDefinitionHandle(), handle);
	EXPECT_EQ(prop->GetUpdateFlags(), 0u) << "no load, no request";
	EXPECT_TRUE(prop->IsEvaluated());

	// This extension names no smart prop definition, so the handle is dropped and a full update is
	// requested; the next pass then removes the old parts.
	prop->SetSmartPropFilename("models/props/crate.zmdl");
	EXPECT_EQ(prop->GetDefinitionHandle(), nullptr);
	EXPECT_FALSE(prop->IsEvaluated());
	EXPECT_TRUE(prop->GetUpdateFlags() & MAPSMARTPROP_UPDATE_FULL);
	RunProceduralPass();
	EXPECT_EQ(prop->GetInstance(0)->GetPartCount(), 0);
	// Unlike a refused name, a name of another type is not reported as a missing definition.
	EXPECT_EQ(prop->GetEvaluationStatus(), MAPSMARTPROP_STATUS_OK);
}

TEST_F(SmartPropDocTest, NodesShareOneCountedHandleAndReleaseItWhenTheyGo)
{
	NewDocument();
	CMapSmartProp* a = AddSmartProp("a", "smartprops/crates.zsmart");
	CMapSmartProp* b = AddSmartProp("b", "smartprops/crates.zsmart");
	ASSERT_TRUE(a && b);
	ASSERT_EQ(a->GetDefinitionHandle(), b->GetDefinitionHandle());
	// This copy adds no reference: the count of 2 is one for each node. It goes 2, 1, 0 as the
	// nodes change their names in turn, and the release count stays 0 until the last step.
	const ResourceHandle_t handle = a->GetDefinitionHandle();
	EXPECT_EQ(handle->m_nRefCount.load(), 2);
	EXPECT_EQ(m_pLibrary->GetLoadRequestCount(), 1) << "read once";
	a->SetSmartPropFilename("");
	EXPECT_EQ(handle->m_nRefCount.load(), 1);
	EXPECT_EQ(m_pLibrary->GetHandleTable().GetReleaseCount(), 0);
	b->SetSmartPropFilename("");
	EXPECT_EQ(handle->m_nRefCount.load(), 0);
	EXPECT_EQ(m_pLibrary->GetHandleTable().GetReleaseCount(), 1) << "released at the last reference";
}

TEST_F(SmartPropDocTest, ADetailNodeOutsideTheDocumentAnswersThroughItsOwner)
{
	NewDocument();
	CMapNode* owner = AddNode("owner");
	// The node is made but not added to the document, so the test has to destroy it itself at the
	// end.
	CMapNode* node = MakeNode("CMapSmartProp", "detail");
	auto* prop = dynamic_cast<CMapSmartProp*>(node);
	ASSERT_NE(prop, nullptr);
	// Outside any document the definition is not even looked at.
	prop->SetSmartPropFilename("smartprops/crates.zsmart");
	EXPECT_EQ(prop->GetDefinitionHandle(), nullptr);
	EXPECT_EQ(prop->GetUpdateFlags(), 0u);
	// Setting an equal name changes nothing, so the name is changed here to make the later call
	// with the same file a real change.
	prop->SetSmartPropFilename("");

	// The order a detail object uses: owner, cache, file name.
	prop->SetOwnerNode(owner);
	EXPECT_EQ(prop->GetParent(), owner);
	EXPECT_EQ(prop->GetMapDoc(), m_pDoc.get());
	prop->SetResourceItemCache(nullptr);
	prop->SetSmartPropFilename("smartprops/crates.zsmart");
	EXPECT_NE(prop->GetLoadedDefinition(), nullptr) << "loaded through the owner's document";
	EXPECT_EQ(m_pDoc->GetDirtyProceduralCount(2), 1) << "and queued there";
	// The detail's creator takes it out of the queue before it frees it.
	m_pDoc->ClearDirtyProceduralObjects();
	prop->SetOwnerNode(nullptr);
	g_pDataModel->DestroyElement(prop->GetHandle());
}

TEST_F(SmartPropDocTest, AnotherResourceItemCacheDropsTheParameterValuesAndTheSameOneChangesNothing)
{
	NewDocument();
	CMapSmartProp* prop = AddSmartProp("prop", "smartprops/crates.zsmart");
	ASSERT_NE(prop, nullptr);
	RunProceduralPass();
	KeyValues3 value;
	// The 3 is a marker. A store that was emptied and synced again would also hold one value, so
	// the count alone could not show that the old value was kept.
	value.SetFloat(3.0f);
	// The pass already synced the definition's one parameter into the store: give it a value of its own.
	ASSERT_EQ(prop->GetConfiguration().GetValueStore().Count(), 1);
	ASSERT_TRUE(prop->GetConfiguration().GetValueStore().SetValueById(10, value));
	CMapSmartPropInstance* instance = prop->GetInstance(0);
	prop->SetResourceItemCache(prop->GetResourceItemCache());
	EXPECT_EQ(prop->GetInstance(0), instance);
	ASSERT_EQ(prop->GetConfiguration().GetValueStore().Count(), 1);
	KeyValues3 kept;
	ASSERT_TRUE(prop->GetConfiguration().GetValueStore().GetValueById(10, &kept));
	EXPECT_FLOAT_EQ(kept.GetFloat(), 3.0f);

	// A file name change keeps the values; a cache change drops them.
	prop->SetSmartPropFilename("smartprops/other.zsmart");
	EXPECT_EQ(prop->GetConfiguration().GetValueStore().Count(), 1);
	// A cache shared with other nodes (the terrain's); only compared here, and switched back before any pass.
	alignas(16) static char s_SmartPropDefSharedCache[64];
	auto* shared = reinterpret_cast<CSmartPropResourceItemCache*>(s_SmartPropDefSharedCache);
	// Taken before the switch, because afterwards the getter returns the shared cache.
	CSmartPropResourceItemCache* own = prop->GetResourceItemCache();
	prop->SetResourceItemCache(shared);
	EXPECT_EQ(prop->GetResourceItemCache(), shared);
	EXPECT_EQ(prop->GetConfiguration().GetValueStore().Count(), 0);
	EXPECT_EQ(prop->GetInstanceCount(), 1) << "the instances are made again";
	EXPECT_TRUE(prop->GetInstance(0)->NeedsUpdate());
	prop->SetResourceItemCache(nullptr);
	EXPECT_EQ(prop->GetResourceItemCache(), own) << "null brings back the node's own cache";
	// The cache changes leave the node with an update due; clearing the queue and the state keeps
	// a later pass from evaluating it.
	m_pDoc->ClearDirtyProceduralObjects();
	prop->SetProceduralState(0);
}

TEST_F(SmartPropDocTest, AFileNameEditBegunWithFlags1WaitsForAnEndWithFlags3)
{
	NewDocument();
	CMapSmartProp* prop = AddSmartProp("prop", "");
	ASSERT_NE(prop, nullptr);
	CMapSmartProp::OnFilenameChangeBegin(prop, nullptr, 0);
	EXPECT_FALSE(prop->IsFilenameChangePending());
	CMapSmartProp::OnFilenameChangeBegin(prop, nullptr, 1);
	EXPECT_TRUE(prop->IsFilenameChangePending());
	prop->SetSmartPropFilename("smartprops/crates.zsmart");
	EXPECT_NE(prop->GetLoadedDefinition(), nullptr) << "each name is still loaded while the edit is open";
	// Flags 2 share a bit with 3, so this step fails if the end hook accepts any matching bit
	// instead of the whole value.
	CMapSmartProp::OnFilenameChangeEnd(prop, nullptr, 2);
	EXPECT_TRUE(prop->IsFilenameChangePending()) << "only flags 3 end it";
	CMapSmartProp::OnFilenameChangeEnd(prop, nullptr, 3);
	EXPECT_FALSE(prop->IsFilenameChangePending());
}
