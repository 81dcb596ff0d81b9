// The smart-prop node core: its class in the registry and the type chain, the evaluation status with its messages,
// the update requests an edit makes, the element actions, copies, and the evaluation by the document's pass.
#include "smartproptestsupport.h"

#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/smartprop/mapsmartpropupdatejob.h>
#include <mapdoclib/transform/mapsmartproplocator.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

// The node is looked up in two ways that reach differently far: the tests by class name stop at
// the transform, while the type symbols go on to CMapNode at depth 2.
TEST_F(SmartPropDocTest, TheClassIsRegisteredAsASmartPropTransform)
{
	NewDocument();
	const int index = CMapNodeFactory::FindClassIndex(MakeStringToken("CMapSmartProp"));
	ASSERT_GE(index, 0);
	const CMapClassInfo* info = CMapNodeFactory::GetClass(index);
	EXPECT_STREQ(info->GetDisplayName(), "Smart Prop");
	EXPECT_STREQ(info->GetBaseClassName(), "CMapTransform");
	CMapSmartProp* prop = AddSmartProp("prop", "");
	ASSERT_NE(prop, nullptr);
	EXPECT_TRUE(prop->IsMapClass("CMapSmartProp"));
	// This test wants the node's exact class, so the base class is refused here and accepted by
	// the kind test below it.
	EXPECT_FALSE(prop->IsMapClass("CMapTransform"));
	EXPECT_TRUE(prop->IsKindOfMapClass("CMapTransform"));
	EXPECT_FALSE(prop->IsKindOfMapClass("CMapNode")) << "the kind test stops at the transform";
	EXPECT_TRUE(prop->IsKindOfMapClassByName("cmapsmartprop"));
	EXPECT_TRUE(prop->IsA(CMapTransform::GetStaticTypeSymbol()));
	EXPECT_EQ(prop->GetInheritanceDepth(CMapSmartProp::GetStaticTypeSymbol()), 0);
	EXPECT_EQ(prop->GetInheritanceDepth(CMapTransform::GetStaticTypeSymbol()), 1);
	EXPECT_EQ(prop->GetInheritanceDepth(CMapNode::GetStaticTypeSymbol()), 2);
	// The pass number is also the index under which the document counts this node as dirty, as the
	// request test does with GetDirtyProceduralCount(2).
	EXPECT_EQ(prop->GetProceduralPass(), 2);
	EXPECT_EQ(prop->GetScaleMode(), 1);
	// The file name goes between the brackets, which stay empty for a node without a definition.
	EXPECT_STREQ(prop->GetDescription(), "Smart Prop ()");
}

TEST_F(SmartPropDocTest, TheStatusFollowsVersionFailureLockAndVersionChangeInThatOrder)
{
	NewDocument();
	// This file exists but cannot be parsed. It gets the same status and the same message as a
	// file that is not there.
	m_Files.Set("smartprops/bad.zsmart", "not keyvalues {");
	struct Case_t
	{
		const char* m_pFile;
		int32 m_nStoredVersion;
		bool m_bLocked;
		int32 m_nStatus;
	};
	// The crates definition has content version 2, so a stored 2 matches and a stored 1 is a
	// change. Rows that meet two conditions at once fix the order: a bad file with a lock reports
	// the file, and a lock with version 1 reports the lock.
	const Case_t cases[] = {
		{"smartprops/crates.zsmart", -1, true, MAPSMARTPROP_STATUS_OK},    // never evaluated: 0 even when locked
		{"smartprops/bad.zsmart", -1, false, MAPSMARTPROP_STATUS_OK},      // nor for a failed load
		{"smartprops/bad.zsmart", 2, true, MAPSMARTPROP_STATUS_MISSING_DEFINITION}, // failure before the lock
		{"smartprops/missing.zsmart", 2, false, MAPSMARTPROP_STATUS_MISSING_DEFINITION},
		{"smartprops/crates.zsmart", 2, true, MAPSMARTPROP_STATUS_LOCKED},
		{"smartprops/crates.zsmart", 1, true, MAPSMARTPROP_STATUS_LOCKED}, // the lock before the version
		{"smartprops/crates.zsmart", 1, false, MAPSMARTPROP_STATUS_VERSION_CHANGED},
		{"smartprops/crates.zsmart", 2, false, MAPSMARTPROP_STATUS_OK},
		{"", 0, false, MAPSMARTPROP_STATUS_VERSION_CHANGED}, // no definition: compared with version -1
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pFile) + " " + std::to_string(c.m_nStoredVersion));
		CMapSmartProp* prop = AddSmartProp("prop", c.m_pFile);
		ASSERT_NE(prop, nullptr);
		// The version is written straight into the node and no pass runs in this loop, so the
		// status is worked out from the stored value and not from a fresh evaluation.
		prop->GetEvaluationVersionForModify().m_nDefinitionVersion = c.m_nStoredVersion;
		prop->SetEvaluationLocked(c.m_bLocked);
		EXPECT_EQ(prop->GetEvaluationStatus(), c.m_nStatus);
		CUtlString message;
		int32 severity = 0;
		EXPECT_EQ(prop->GetUpdateStatusMessage(&message, &severity), c.m_nStatus != MAPSMARTPROP_STATUS_OK);
		// The severity is set to 3 even when there is no message to report. It starts at 0 here,
		// so a call that left it alone would show.
		EXPECT_EQ(severity, 3);
		if (c.m_nStatus == MAPSMARTPROP_STATUS_MISSING_DEFINITION)
		{
			EXPECT_EQ(std::string(message.Get()), std::string("Smart Prop cannot be updated because the smart prop "
															  "definition file '") + c.m_pFile + "' could not be found.");
		}
		m_pDoc->RemoveObject(prop, MAPDOC_REMOVE_DEFAULT);
	}
}

TEST_F(SmartPropDocTest, ABlockedNodeEvaluatesOnlyInstancesWithoutPartsAndKeepsItsVersion)
{
	NewDocument();
	CMapSmartProp* prop = AddSmartProp("prop", "smartprops/crates.zsmart");
	ASSERT_NE(prop, nullptr);
	// The first pass runs unlocked, so the instance has parts and the node has a version before
	// the lock is set.
	RunProceduralPass();
	ASSERT_EQ(prop->GetEvaluationVersion().m_nDefinitionVersion, 2);
	prop->SetEvaluationLocked(true);
	// The definition changes under the node; a full request does not bring it in while locked.
	m_Files.Set("smartprops/other.zsmart", R"(<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->
{ m_nContentVersion = 5 m_Children = [ { _class = "CSmartPropElement_Model" m_nElementID = 1 m_sModelName = "models/a.zmdl" } ] })");
	prop->RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
	RunProceduralPass();
	EXPECT_EQ(SmartPropPartModelNames(prop->GetInstance(0)), "models/props/crate.zmdl;models/props/barrel.zmdl;");
	// The version must stay with the parts it produced. If a blocked pass moved it on, the status
	// could no longer tell that the parts are old.
	EXPECT_EQ(prop->GetEvaluationVersion().m_nDefinitionVersion, 2);
	EXPECT_TRUE(prop->IsEvaluated());
	EXPECT_EQ(prop->GetUpdateFlags(), 0u) << "the update step clears the request word whatever it evaluated";

	prop->SetEvaluationLocked(false);
	prop->SetSmartPropFilename("smartprops/other.zsmart");
	// Without this reset the stored 2 would be compared with the new file's 5 and give the
	// version-changed status. A stored -1 counts as never evaluated and gives OK.
	EXPECT_EQ(prop->GetEvaluationVersion().m_nDefinitionVersion, -1) << "a new file may be evaluated again";
	RunProceduralPass();
	EXPECT_EQ(SmartPropPartModelNames(prop->GetInstance(0)), "models/a.zmdl;");
	EXPECT_EQ(prop->GetEvaluationVersion().m_nDefinitionVersion, 5);
}

TEST_F(SmartPropDocTest, RequestsAccumulateUntilThePassAndOnlyTheFirstMarksTheRenderData)
{
	NewDocument();
	CMapSmartProp* prop = AddSmartProp("prop", "smartprops/crates.zsmart");
	ASSERT_NE(prop, nullptr);
	// Adding the node may leave a request behind. This pass uses it up, so the next request is the
	// first one again and returns true.
	RunProceduralPass();
	ASSERT_EQ(prop->GetProceduralState(), 0);
	EXPECT_TRUE(prop->RequestUpdate(MAPSMARTPROP_UPDATE_INSTANCES)) << "newly queued";
	EXPECT_FALSE(prop->RequestUpdate(MAPSMARTPROP_UPDATE_FULL)) << "already queued: only the bit is added";
	EXPECT_EQ(prop->GetUpdateFlags(), uint32(MAPSMARTPROP_UPDATE_INSTANCES | MAPSMARTPROP_UPDATE_FULL));
	// Two requests still make one entry in the dirty list, because the second found the node
	// already queued.
	EXPECT_EQ(m_pDoc->GetDirtyProceduralCount(2), 1);

	// One job per node, which evaluates every instance for the full request.
	CUtlVector<IProceduralUpdateJob*> jobs;
	// The jobs are driven by hand here to look between the steps: Prepare, Execute and Finish in
	// that order, then the caller deletes the job.
	prop->CreateProceduralUpdateJobs(&jobs);
	ASSERT_EQ(jobs.Count(), 1);
	auto* job = static_cast<CMapSmartPropUpdateJob*>(jobs[0]);
	job->Prepare();
	job->Execute();
	EXPECT_EQ(job->GetEvaluatedInstances().Count(), 1);
	// The request word is already clear before Finish runs, so a request made from then on is not
	// mixed up with the ones just handled.
	EXPECT_EQ(prop->GetUpdateFlags(), 0u);
	job->Finish();
	delete job;

	// Without a full request and with nothing pending, the step evaluates nothing.
	prop->RequestUpdate(MAPSMARTPROP_UPDATE_INSTANCES);
	CUtlVector<IProceduralUpdateJob*> idle;
	// A job is made even when there is nothing to evaluate. The decision falls inside the job,
	// which then lists no evaluated instance.
	prop->CreateProceduralUpdateJobs(&idle);
	auto* quiet = static_cast<CMapSmartPropUpdateJob*>(idle[0]);
	quiet->Prepare();
	quiet->Execute();
	EXPECT_EQ(quiet->GetEvaluatedInstances().Count(), 0);
	quiet->Finish();
	delete quiet;
	// No document pass follows the hand-driven jobs, so the dirty list and the node's queued state
	// are put back here. Otherwise the node would still count as queued when the test is torn
	// down.
	m_pDoc->ClearDirtyProceduralObjects();
	prop->SetProceduralState(0);
}

TEST_F(SmartPropDocTest, ElementActionsTargetTheActiveElementOrTheWholeConfiguration)
{
	NewDocument();
	CMapSmartProp* prop = AddSmartProp("prop", "smartprops/crates.zsmart");
	ASSERT_NE(prop, nullptr);
	RunProceduralPass();
	// This is a reference to the node's own configuration, so the checks further down see what the
	// actions and the pass did to it.
	SmartPropConfiguration_t& config = prop->GetConfiguration();
	SmartPropElementPath_t one, oneTwo, two;
	one.AddToTail(1);
	oneTwo.AddToTail(1);
	oneTwo.AddToTail(2);
	two.AddToTail(2);
	// Puts back three records with seed 7 and choice 3 at the paths 1, 1/2 and 2, so that both
	// halves of the test start alike.
	auto reset = [&] {
		config.ClearElementConfigs();
		for (const SmartPropElementPath_t* path : {&one, &oneTwo, &two})
			config.m_ElementConfigs.AddToTail(SmartPropElementConfig_t(*path, 7, 3));
		// The records were appended directly to the list, so the path index has to be rebuilt
		// before FindElementConfig can be relied on.
		config.RebuildPathIndex();
	};

	// With an active element: 0 drops its records and those below it and asks to purge unused ones.
	reset();
	prop->SetActiveElementPath(one);
	prop->SetSmartPropState(0, nullptr);
	// Paths 1 and 1/2 go because both start with the active path. Path 2 shares no start with it
	// and stays, although its number also occurs in 1/2.
	EXPECT_EQ(config.m_ElementConfigs.Count(), 1);
	EXPECT_TRUE(config.FindElementConfig(two) != nullptr);
	EXPECT_EQ(prop->GetUpdateFlags() & (MAPSMARTPROP_UPDATE_PURGE_UNUSED | MAPSMARTPROP_UPDATE_FULL),
		uint32(MAPSMARTPROP_UPDATE_PURGE_UNUSED | MAPSMARTPROP_UPDATE_FULL));
	// 2 to 5 queue the actions 1 to 4 for that element; others do nothing.
	for (int32 action : {2, 3, 4, 5, 6})
		prop->SetSmartPropState(action, nullptr);
	// Five calls leave four entries, as state 6 queues nothing.
	ASSERT_EQ(prop->GetPendingElementActions().Count(), 4);
	for (int i = 0; i < 4; ++i)
	{
		// The action is the state less one, in the order of the calls: state 2 gives action 1 and
		// state 5 gives action 4.
		EXPECT_EQ(prop->GetPendingElementActions()[i].m_nAction, i + 1);
		EXPECT_TRUE(prop->GetPendingElementActions()[i].m_ElementPath == one);
	}
	RunProceduralPass();
	EXPECT_EQ(prop->GetPendingElementActions().Count(), 0) << "consumed by the pass";

	// Without one: 2 clears the seeds and queues one action for every element; 0 clears everything.
	reset();
	// An empty path means that no element is active, which turns the same state numbers on the
	// whole configuration.
	prop->SetActiveElementPath(SmartPropElementPath_t());
	prop->SetSmartPropState(2, nullptr);
	ASSERT_EQ(prop->GetPendingElementActions().Count(), 1);
	EXPECT_EQ(prop->GetPendingElementActions()[0].m_nAction, int32(SMARTPROP_ACTION_RANDOMIZE));
	// The empty path in the queued action stands for every element, so one entry is enough for the
	// three records.
	EXPECT_EQ(prop->GetPendingElementActions()[0].m_ElementPath.Count(), 0);
	for (const SmartPropElementConfig_t& record : config.m_ElementConfigs)
	{
		// The seed goes from 7 to unset while the choice of 3 survives: randomizing forgets the
		// random part and keeps what was picked.
		EXPECT_EQ(record.m_nRandomSeed, SMARTPROP_VALUE_UNSET);
		EXPECT_EQ(record.m_nChoiceValue, 3);
	}
	prop->SetSmartPropState(0, nullptr);
	EXPECT_EQ(config.m_ElementConfigs.Count(), 0);
	// State 0 also drops the action that state 2 queued above. Left in place, it would act on a
	// configuration that has just been emptied.
	EXPECT_EQ(prop->GetPendingElementActions().Count(), 0);
	// The last requests are not followed by a pass, so the queue entry and the node's state are
	// cleared by hand.
	m_pDoc->ClearDirtyProceduralObjects();
	prop->SetProceduralState(0);
}

TEST_F(SmartPropDocTest, CopiesTakeTheFileAndSettingsAndKeepTheirOwnConfigurationForFlags4And8)
{
	NewDocument();
	CMapSmartProp* source = AddSmartProp("source", "smartprops/crates.zsmart");
	ASSERT_NE(source, nullptr);
	source->SetEvaluationLocked(true);
	source->SetRenderColor(Color(10, 20, 30, 255));
	// The source gets exactly one record, and no pass runs that could add others, so the count in
	// the copy tells whether the configuration was taken.
	source->GetConfiguration().m_ElementConfigs.AddToTail(SmartPropElementConfig_t(SmartPropElementPath_t(), 5, 1));
	for (int32 flags : {0, 4, 8})
	{
		SCOPED_TRACE(flags);
		// The copy starts without a file, unlocked and with an empty configuration, so what is
		// found in it afterwards came from CopyFrom. A count of 0 for flags 4 and 8 means that its
		// own empty configuration was left alone.
		CMapSmartProp* copy = AddSmartProp("copy", "");
		ASSERT_NE(copy, nullptr);
		copy->CopyFrom(source, flags);
		EXPECT_STREQ(copy->GetSmartPropFilename(), "smartprops/crates.zsmart");
		EXPECT_TRUE(copy->IsEvaluationLocked());
		Color tint;
		copy->GetRenderColor(&tint);
		EXPECT_EQ(tint, Color(10, 20, 30, 255));
		EXPECT_EQ(copy->GetConfiguration().m_ElementConfigs.Count(), flags == 0 ? 1 : 0);
		// Merging is allowed for the three flag values, so a difference in the stored element
		// records does not prevent it.
		EXPECT_TRUE(copy->CanMergeWith(source));
		m_pDoc->RemoveObject(copy, MAPDOC_REMOVE_DEFAULT);
	}
}

TEST_F(SmartPropDocTest, AReloadOfTheDefinitionOrOneItRefersToAsksForAReload)
{
	NewDocument();
	CMapSmartProp* prop = AddSmartProp("prop", "smartprops/crates.zsmart");
	ASSERT_NE(prop, nullptr);
	RunProceduralPass();
	struct Case_t
	{
		const char* m_pName;
		uint32 m_nFlags;
	};
	// The second name differs in case and in its slash and must still match. The last one is a
	// model that the crates definition places as a part: a change of it does not ask this node for
	// anything.
	const Case_t cases[] = {
		{"smartprops/crates.zsmart", MAPSMARTPROP_UPDATE_RELOAD_DEFINITION | MAPSMARTPROP_UPDATE_FULL},
		{"SmartProps\\Crates.zsmart", MAPSMARTPROP_UPDATE_RELOAD_DEFINITION | MAPSMARTPROP_UPDATE_FULL},
		{"smartprops/other.zsmart", 0},
		{"models/props/crate.zmdl", 0},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		ToolResourceChange_t change{2, c.m_pName};
		prop->OnResourcesChanged(&change, 1);
		// The whole word is compared, so a stray extra bit fails as well. The pass below clears it
		// before the next case.
		EXPECT_EQ(prop->GetUpdateFlags(), c.m_nFlags);
		RunProceduralPass();
	}
}

namespace
{
// KV3 text starts with this header line, so the definitions put together as strings below have to
// begin with it. Its line break separates it from the body.
const char kSmartPropNodeKV3Header[] =
	"<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
	"format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n";
} // namespace

// A definition reached only through another nested one is as much a part of the output as a direct reference: its
// reload asks for a reload too. A chain that leads back to the first file ends there.
TEST_F(SmartPropDocTest, AReloadOfADefinitionNestedAnyLevelDownAsksForAReload)
{
	// Builds a definition whose single child refers to the target file, so that a chain can be
	// made from three calls.
	const auto nestedReference = [](const char* target) {
		return std::string(kSmartPropNodeKV3Header) +
			"{ m_Children = [ { _class = \"CSmartPropElement_SmartProp\" m_nElementID = 1 "
			"m_sSmartProp = resource_name:\"" +
			target + "\" } ] }";
	};
	m_Files.Set("smartprops/outer.zsmart", nestedReference("smartprops/middle.zsmart").c_str());
	m_Files.Set("smartprops/middle.zsmart", nestedReference("smartprops/inner.zsmart").c_str());
	// This closes the ring: outer leads to middle, middle to inner, and inner back to outer. Both
	// the evaluation and the search for references have to stop at a file they have already met,
	// or they would not end.
	m_Files.Set("smartprops/inner.zsmart", nestedReference("smartprops/outer.zsmart").c_str());
	m_Files.Set("smartprops/unrelated.zsmart", (std::string(kSmartPropNodeKV3Header) + "{ }").c_str());
	NewDocument();
	CMapSmartProp* prop = AddSmartProp("prop", "smartprops/outer.zsmart");
	ASSERT_NE(prop, nullptr);
	// Checked first, because with a definition that failed to load the unrelated case would pass
	// for the wrong reason.
	ASSERT_NE(prop->GetLoadedDefinition(), nullptr);
	RunProceduralPass();
	struct Case_t
	{
		const char* m_pName;
		uint32 m_nFlags;
	};
	const Case_t cases[] = {
		{"smartprops/middle.zsmart", MAPSMARTPROP_UPDATE_RELOAD_DEFINITION | MAPSMARTPROP_UPDATE_FULL},
		{"smartprops/inner.zsmart", MAPSMARTPROP_UPDATE_RELOAD_DEFINITION | MAPSMARTPROP_UPDATE_FULL},
		{"SmartProps\\Inner.zsmart", MAPSMARTPROP_UPDATE_RELOAD_DEFINITION | MAPSMARTPROP_UPDATE_FULL},
		{"smartprops/unrelated.zsmart", 0},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		ToolResourceChange_t change{2, c.m_pName};
		prop->OnResourcesChanged(&change, 1);
		EXPECT_EQ(prop->GetUpdateFlags(), c.m_nFlags);
		RunProceduralPass();
	}
}

TEST_F(SmartPropDocTest, OnlyAPurgeRequestDropsTheRecordsTheEvaluationDidNotUse)
{
	NewDocument();
	CMapSmartProp* prop = AddSmartProp("prop", "smartprops/crates.zsmart");
	ASSERT_NE(prop, nullptr);
	RunProceduralPass();
	SmartPropConfiguration_t& config = prop->GetConfiguration();
	SmartPropElementPath_t stale;
	// The evaluation of the crates file does not use a record at path 50, which makes it a
	// leftover such as an edited definition leaves behind.
	stale.AddToTail(50);
	config.m_ElementConfigs.AddToTail(SmartPropElementConfig_t(stale, 4, 0));
	config.RebuildPathIndex();
	prop->RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
	RunProceduralPass();
	EXPECT_NE(config.FindElementConfig(stale), nullptr) << "kept without the purge bit";
	// The purge bit goes together with a full request, since a record can be called unused only
	// after the evaluation has shown which ones it needs.
	prop->RequestUpdate(MAPSMARTPROP_UPDATE_FULL | MAPSMARTPROP_UPDATE_PURGE_UNUSED);
	RunProceduralPass();
	EXPECT_EQ(config.FindElementConfig(stale), nullptr);
}

TEST_F(SmartPropDocTest, EditsOfTheNodeAskForAFullEvaluationAndUnchangedTintAsksForNothing)
{
	NewDocument();
	CMapSmartProp* prop = AddSmartProp("prop", "smartprops/crates.zsmart");
	ASSERT_NE(prop, nullptr);
	struct Case_t
	{
		const char* m_pEdit;
		// The edits are lambdas without captures, which convert to plain function pointers, so
		// each row can hold its own.
		void (*m_pfnEdit)(CMapSmartProp*);
		uint32 m_nFlags;
	};
	// The order of the rows matters: they act on one node, and the same tint is a repeat only
	// because the row before has just set that colour.
	const Case_t cases[] = {
		{"notice 0", [](CMapSmartProp* n) { n->PostUpdate(0); }, MAPSMARTPROP_UPDATE_FULL},
		{"notice 3", [](CMapSmartProp* n) { n->PostUpdate(3); }, MAPSMARTPROP_UPDATE_FULL},
		{"geometry", [](CMapSmartProp* n) { n->InvalidateGeometry(); }, MAPSMARTPROP_UPDATE_FULL},
		{"refresh", [](CMapSmartProp* n) { n->RefreshFromTarget(); }, MAPSMARTPROP_UPDATE_FULL},
		{"tint", [](CMapSmartProp* n) { n->SetRenderColor(Color(1, 2, 3, 255)); }, MAPSMARTPROP_UPDATE_FULL},
		{"same tint", [](CMapSmartProp* n) { n->SetRenderColor(Color(1, 2, 3, 255)); }, 0},
		{"state 1", [](CMapSmartProp* n) { n->SetSmartPropState(1, nullptr); }, MAPSMARTPROP_UPDATE_FULL},
		{"state 7", [](CMapSmartProp* n) { n->SetSmartPropState(7, nullptr); }, 0},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pEdit);
		// Uses up the request of the row before. Without it the rows that expect 0 would still see
		// an older full request.
		RunProceduralPass();
		ASSERT_EQ(prop->GetUpdateFlags(), 0u);
		c.m_pfnEdit(prop);
		// Only the full bit is looked at, so a row with 0 says that no full evaluation was asked
		// for and leaves the other bits open.
		EXPECT_EQ(prop->GetUpdateFlags() & MAPSMARTPROP_UPDATE_FULL, c.m_nFlags);
	}
	RunProceduralPass();
}

TEST_F(SmartPropDocTest, RemovingALocatorChildDropsItsStoredStateAndAsksForAnEvaluation)
{
	NewDocument();
	CMapSmartProp* prop = AddSmartProp("prop", "smartprops/crates.zsmart");
	ASSERT_NE(prop, nullptr);
	RunProceduralPass();
	SmartPropElementPath_t path;
	path.AddToTail(1);
	SmartPropConfiguration_t& config = prop->GetConfiguration();
	config.m_ElementConfigs.AddToTail(SmartPropElementConfig_t(path, 4, 0));
	config.RebuildPathIndex();
	// Two entries under one element show that the removal goes by name and does not empty the
	// whole record.
	config.FindElementConfig(path)->FindOrAddLocatorConfig("Handle");
	config.FindElementConfig(path)->FindOrAddLocatorConfig("other");

	auto* locator = dynamic_cast<CMapSmartPropLocator*>(AddNode("locator", prop, "CMapSmartPropLocator"));
	ASSERT_NE(locator, nullptr);
	// The element path and the name are what tie a child to its stored entry. The name is given in
	// lower case here while the entry was stored as "Handle".
	SmartPropLocatorIdentity_t identity;
	identity.m_ElementPath = path;
	identity.m_Name = "handle";
	locator->SetIdentity(identity);
	// Clears the requests made so far, so that the full bit found at the end comes from the
	// removal.
	RunProceduralPass();
	m_pDoc->RemoveObject(locator, MAPDOC_REMOVE_DEFAULT);
	const SmartPropElementConfig_t* record = config.FindElementConfig(path);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->FindLocatorConfig("handle"), nullptr) << "matched without regard to case";
	EXPECT_NE(record->FindLocatorConfig("other"), nullptr);
	EXPECT_TRUE(prop->GetUpdateFlags() & MAPSMARTPROP_UPDATE_FULL);
	RunProceduralPass();
}

TEST_F(SmartPropDocTest, TheLightingOriginIsTheNamedEntitysOriginOrNone)
{
	NewDocument();
	CMapSmartProp* prop = AddSmartProp("prop", "smartprops/crates.zsmart");
	ASSERT_NE(prop, nullptr);
	prop->SetOrigin(Vector(10, 0, 0));
	CMapNode* node = prop;
	// A position of FLT_MAX in x, y and z is the answer for no lighting origin, which keeps it
	// apart from an entity that really stands at the world's origin.
	const Vector none(FLT_MAX, FLT_MAX, FLT_MAX);
	Vector out;
	EXPECT_STREQ(node->GetLightingOriginName(), "");
	EXPECT_EQ(node->GetLightingOriginPosition(&out, false), none) << "no name";

	ASSERT_TRUE(prop->FindToolAttribute("lightingOriginName")->AsValue()->SetValueFromString(
		prop->GetToolAttrTableInstance(), "lamp", 0));
	EXPECT_STREQ(node->GetLightingOriginName(), "lamp");
	EXPECT_EQ(node->GetLightingOriginPosition(&out, false), none) << "no entity of that name";

	auto* lamp = static_cast<CMapGameDataNode*>(MakeNode("CMapEntity", "lamp"));
	ASSERT_NE(lamp, nullptr);
	// The entity gets its targetname and origin before it joins the document. The lookup is done
	// at the time of the call, so the node needs no update to find it.
	lamp->SetKeyValue("targetname", "lamp");
	lamp->SetOrigin(Vector(4, 5, 6));
	m_pDoc->AddObject(lamp);
	EXPECT_EQ(node->GetLightingOriginPosition(&out, false), Vector(4, 5, 6));
	// The position comes back both as the result and through the pointer, and the two must agree.
	EXPECT_EQ(out, Vector(4, 5, 6));
	// The node stands at (10, 0, 0) without rotation or scale, so its own space differs by the
	// offset alone: 4 - 10 = -6.
	EXPECT_EQ(node->GetLightingOriginPosition(&out, true), Vector(-6, 5, 6)) << "in the node's own space";
}
