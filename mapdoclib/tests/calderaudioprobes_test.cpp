// Acoustic probe nodes and the probe generation and exclusion volumes in a document: their class descriptions and
// element attributes with defaults, their helpers (stand-ins of the two kinds the level editor supplies), the marker
// radius a probe shows by selection, the volumes' refresh of their probes, copies, the panel fields and the
// attribute-change handler on the process-wide dispatcher.
#include "bakenodetestsupport.h"

#include <mapdoclib/bake/calderaudiodata.h>
#include <mapdoclib/bake/calderaudioimportedprobe.h>
#include <mapdoclib/bake/calderaudioimportedprobebox.h>
#include <mapdoclib/bake/calderaudioprobenode.h>
#include <mapdoclib/bake/calderaudioprobevolumes.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/nodes/mapnodeevents.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
void SendProbeAttributeEvent(CMapNode* node)
{
	CMapNode* const nodes[] = {node};
	EventMapNodeAttributeValueChanged_t event;
	event.m_pNodes = nodes;
	event.m_nCount = 1;
	GetGlobalToolEventDispatcher()->m_Dispatcher.DispatchEvent(&event);
}

std::string ProbeVectorText(const Vector& v)
{
	char text[96];
	std::snprintf(text, sizeof(text), "%g %g %g", v.x, v.y, v.z);
	return text;
}
} // namespace

class CalderAudioProbeTest : public BakeNodeDocTest
{
protected:
	CCalderAudioProbeGenerationVolume* AddVolume(const char* name = "volume")
	{
		return Add<CCalderAudioProbeGenerationVolume>("CCalderAudioProbeGenerationVolume", name);
	}
	CCalderAudioProbeNode* AddProbe(const char* name, CMapNode* parent, float radius)
	{
		auto* probe = Add<CCalderAudioProbeNode>("CCalderAudioProbeNode", name, parent);
		if (probe)
		{
			// A radius set in code reaches the helper at the next refresh.
			probe->SetRadius(radius);
			probe->RefreshHelperRadius();
		}
		return probe;
	}
	static std::string ShownRadius(CMapNode* node)
	{
		CBakeTestHelper* helper = FirstBakeTestHelper(node);
		return helper ? helper->Key("Radius") : "(no helper)";
	}
};

TEST_F(CalderAudioProbeTest, TheSixClassesAreMadeByElementTypeWithTheirDescriptions)
{
	struct Row_t
	{
		const char* m_pClass;
		const char* m_pDisplayName;
		const char* m_pDescription;
	};
	const Row_t rows[] = {
		{"CCalderAudioProbeNode", "Audio Probe", "Calder Audio Probe"},
		{"CCalderAudioData", "", "Calder Audio Data"},
		{"CCalderAudioImportedProbeBoxNode", "", "Calder Audio Imported Probe Box"},
		{"CCalderAudioImportedProbeNode", "", "Calder Audio Imported Probe"},
		{"CCalderAudioProbeGenerationVolume", "Calder Audio Probe Generation Volume",
			"Calder Audio Probe Generation Volume"},
		{"CCalderAudioProbeExclusionVolume", "Calder Audio Probe Exclusion Volume",
			"Calder Audio Probe Exclusion Volume"},
	};
	for (const Row_t& row : rows)
	{
		SCOPED_TRACE(row.m_pClass);
		const int index = CMapNodeFactory::FindClassIndex(MakeStringToken(row.m_pClass));
		ASSERT_GE(index, 0);
		const CMapClassInfo* info = CMapNodeFactory::GetClass(index);
		ASSERT_NE(info, nullptr);
		EXPECT_STREQ(info->GetClassName(), row.m_pClass);
		EXPECT_STREQ(info->GetBaseClassName(), "CMapNode");
		EXPECT_STREQ(info->GetDisplayName(), row.m_pDisplayName);
		CMapNode* node = info->CreateNode(m_pDoc->GetFileId(), __FILE__, __LINE__);
		ASSERT_NE(node, nullptr);
		EXPECT_STREQ(node->GetTypeString(), row.m_pClass);
		EXPECT_STREQ(node->GetMapClassName(), row.m_pClass);
		EXPECT_EQ(node->GetMapClassInfo(), info);
		EXPECT_TRUE(node->IsKindOfMapClass(row.m_pClass));
		EXPECT_TRUE(node->IsKindOfMapClass("CMapNode"));
		EXPECT_FALSE(node->IsKindOfMapClass("CMapEntity"));
		std::string lower = row.m_pClass;
		for (char& c : lower)
			c = char(std::tolower(static_cast<unsigned char>(c)));
		EXPECT_TRUE(node->IsKindOfMapClassByName(lower.c_str()));
		EXPECT_STREQ(node->GetDescription(), row.m_pDescription);
		EXPECT_STREQ(node->GetCreationFile(), __FILE__);
		node->DestroyElementTree();
	}
}

TEST_F(CalderAudioProbeTest, AProbeHasItsRadiusAttributeAndASphereHelperShowingAMarker)
{
	auto* volume = AddVolume();
	auto* probe = Add<CCalderAudioProbeNode>("CCalderAudioProbeNode", "probe", volume);
	ASSERT_TRUE(volume && probe);
	EXPECT_EQ(probe->GetRadius(), 32.0f);
	CDmAttribute* radius = probe->CDmElement::FindAttribute("Radius");
	ASSERT_NE(radius, nullptr);
	EXPECT_EQ(radius->GetType(), AT_FLOAT);
	EXPECT_EQ(radius->GetValue<float>(), 32.0f);

	CBakeTestHelper* helper = FirstBakeTestHelper(probe);
	ASSERT_NE(helper, nullptr);
	EXPECT_EQ(helper->m_Kind, "sphere");
	EXPECT_STREQ(helper->m_Parameters.FindMemberNoHint("radius")->GetString(), "Radius");
	EXPECT_EQ(helper->m_Parameters.FindMemberNoHint("color")->GetColor(), Color(255, 0, 0, 255));
	EXPECT_EQ(helper->m_Parameters.FindMemberNoHint("unselectedcolor")->GetColor(), Color(255, 255, 0, 255));
	// The variable's value as the store holds it now (the placeholder's when no store is connected).
	const void* always = snd_calderaudio_dravik_probes_always_render.GetValuePtr(-1);
	EXPECT_EQ(helper->m_Parameters.GetMemberBool("alwaysRender", !always), always ? *static_cast<const bool*>(always) : true);
	// Unselected: the marker radius, formatted with "%f".
	EXPECT_EQ(helper->Key("Radius"), "6.000000");
}

TEST_F(CalderAudioProbeTest, TheMarkerGrowsToTheRadiusOnlyWhileTheProbeIsSelectedOnItsOwn)
{
	auto* volume = AddVolume();
	CCalderAudioProbeNode* large = AddProbe("large", volume, 40.0f);
	CCalderAudioProbeNode* small = AddProbe("small", volume, 3.0f);
	ASSERT_TRUE(large && small);
	EXPECT_EQ(ShownRadius(large), "6.000000");
	EXPECT_EQ(ShownRadius(small), "3.000000");

	large->SetSelected(1);
	small->SetSelected(1);
	EXPECT_EQ(ShownRadius(large), "40.000000");
	EXPECT_EQ(ShownRadius(small), "3.000000");

	// Selected together with their volume they show the marker again.
	volume->SetSelected(1);
	EXPECT_EQ(ShownRadius(large), "6.000000");
	EXPECT_EQ(ShownRadius(small), "3.000000");

	volume->SetSelected(0);
	EXPECT_EQ(ShownRadius(large), "6.000000");
}

// A radius that is no number (as a damaged file can store) still leaves unselected probes with the marker, not a
// radius the helper cannot draw; selected on its own the probe shows what it holds.
TEST_F(CalderAudioProbeTest, AProbeWhoseRadiusIsNoNumberStillShowsTheMarkerUnselected)
{
	auto* volume = AddVolume();
	CCalderAudioProbeNode* probe = AddProbe("nan", volume, std::numeric_limits<float>::quiet_NaN());
	ASSERT_NE(probe, nullptr);
	EXPECT_TRUE(std::isnan(probe->GetRadius()));
	EXPECT_EQ(ShownRadius(probe), "6.000000");
	volume->SetSelected(1);
	probe->SetSelected(1);
	EXPECT_EQ(ShownRadius(probe), "6.000000") << "selected with its volume";
	volume->SetSelected(0);
	probe->SetSelected(0);
	EXPECT_EQ(ShownRadius(probe), "6.000000");
}

TEST_F(CalderAudioProbeTest, SelectingAVolumeRefreshesEveryProbeChildAndSkipsOtherChildren)
{
	auto* volume = AddVolume();
	CCalderAudioProbeNode* probes[3] = {};
	for (int i = 0; i < 3; ++i)
		probes[i] = AddProbe(("probe" + std::to_string(i)).c_str(), volume, 40.0f);
	CMapNode* other = AddNode("other", volume);
	ASSERT_TRUE(probes[0] && probes[1] && probes[2] && other);
	// The first probe is selected alone before the volume: only the volume's refresh brings it back to the marker.
	probes[0]->SetSelected(1);
	ASSERT_EQ(ShownRadius(probes[0]), "40.000000");
	size_t before[3];
	for (int i = 0; i < 3; ++i)
		before[i] = FirstBakeTestHelper(probes[i])->m_KeyLog.size();

	volume->SetSelected(1);
	for (int i = 0; i < 3; ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(ShownRadius(probes[i]), "6.000000");
		EXPECT_GT(FirstBakeTestHelper(probes[i])->m_KeyLog.size(), before[i]);
	}
	EXPECT_EQ(FirstBakeTestHelper(volume)->m_Kind, "centered_box_oriented");
}

TEST_F(CalderAudioProbeTest, CopiesTakeTheSettingsOfTheSameClassOnly)
{
	CCalderAudioProbeNode* source = AddProbe("source", nullptr, 25.0f);
	CCalderAudioProbeNode* target = AddProbe("target", nullptr, 32.0f);
	ASSERT_TRUE(source && target);
	target->CopyFrom(source, 0);
	EXPECT_EQ(target->GetRadius(), 25.0f);
	EXPECT_EQ(target->CDmElement::FindAttribute("Radius")->GetValue<float>(), 25.0f);

	auto* generation = AddVolume("generation");
	auto* otherGeneration = AddVolume("other");
	auto* exclusion = Add<CCalderAudioProbeExclusionVolume>("CCalderAudioProbeExclusionVolume", "exclusion");
	ASSERT_TRUE(generation && otherGeneration && exclusion);
	exclusion->SetSize(Vector(8, 8, 8));
	exclusion->SetOrigin(Vector(1, 2, 3));
	generation->CopyFrom(exclusion, 0);
	// Only the base state: the origin, not the size.
	EXPECT_EQ(ProbeVectorText(generation->GetOrigin()), "1 2 3");
	EXPECT_EQ(ProbeVectorText(generation->GetSize()), "64 64 64");
	target->CopyFrom(generation, 0);
	EXPECT_EQ(target->GetRadius(), 25.0f);

	otherGeneration->SetSize(Vector(10, 20, 30));
	otherGeneration->SetSpacing(2.0f);
	otherGeneration->SetHeight(4.0f);
	otherGeneration->SetUseForReverb(false);
	otherGeneration->SetUseForPathing(false);
	otherGeneration->SetUseForCustomBake(false);
	otherGeneration->SetFilterUsingExclusionVolumes(false);
	otherGeneration->SetFilterUsingNavMesh(true);
	generation->CopyFrom(otherGeneration, 0);
	EXPECT_EQ(ProbeVectorText(generation->GetSize()), "10 20 30");
	EXPECT_EQ(generation->GetSpacing(), 2.0f);
	EXPECT_EQ(generation->GetHeight(), 4.0f);
	EXPECT_FALSE(generation->GetUseForReverb());
	EXPECT_FALSE(generation->GetUseForPathing());
	EXPECT_FALSE(generation->GetUseForCustomBake());
	EXPECT_FALSE(generation->GetFilterUsingExclusionVolumes());
	EXPECT_TRUE(generation->GetFilterUsingNavMesh());
	EXPECT_TRUE(generation->CDmElement::FindAttribute("Filter Using NavMesh")->GetValue<bool>());

	exclusion->CopyFrom(otherGeneration, 0);
	EXPECT_EQ(ProbeVectorText(exclusion->GetSize()), "8 8 8");
	auto* secondExclusion = Add<CCalderAudioProbeExclusionVolume>("CCalderAudioProbeExclusionVolume", "second");
	ASSERT_NE(secondExclusion, nullptr);
	secondExclusion->CopyFrom(exclusion, 0);
	EXPECT_EQ(ProbeVectorText(secondExclusion->GetSize()), "8 8 8");
}

TEST_F(CalderAudioProbeTest, PanelFieldsListTheSettingsWithTheirKindsAndInitialTexts)
{
	struct Field_t
	{
		const char* m_pLabel;
		int32 m_nKind;
		const char* m_pInitial;
		const char* m_pValue;
	};
	auto expectList = [](CMapNode* node, const std::vector<Field_t>& fields) {
		SCOPED_TRACE(node->GetMapClassName());
		const MapNodeExtraAttributeList_t* list = node->GetExtraAttributeList();
		ASSERT_NE(list, nullptr);
		ASSERT_EQ(list->m_nCount, int32(fields.size()));
		EXPECT_EQ(list->m_pNext, nullptr);
		for (int32 i = 0; i < list->m_nCount; ++i)
		{
			const MapNodePropertyDescriptor_t& d = list->m_pDescriptors[i];
			SCOPED_TRACE(fields[size_t(i)].m_pLabel);
			EXPECT_STREQ(d.m_pszName, fields[size_t(i)].m_pLabel);
			EXPECT_EQ(d.m_EditorInfo.m_nVariableType, fields[size_t(i)].m_nKind);
			EXPECT_STREQ(d.m_pszDefault, fields[size_t(i)].m_pInitial);
			CUtlString value;
			EXPECT_TRUE(node->GetAttributeValueAsString(d.m_pszName, &value));
			EXPECT_STREQ(value.Get(), fields[size_t(i)].m_pValue);
			// The callbacks refuse a node of another class and a null node.
			float scratch[4] = {};
			CMapNode* stranger = g_pDataModel->GetElement<CMapNode>(
				g_pDataModel->CreateElement("CMapTestNode", "stranger", DMFILEID_INVALID));
			EXPECT_FALSE(d.m_pfnGet(stranger, scratch));
			EXPECT_FALSE(d.m_pfnSet(stranger, scratch));
			EXPECT_FALSE(d.m_pfnGet(nullptr, scratch));
			EXPECT_FALSE(d.m_pfnSet(nullptr, scratch));
			stranger->DestroyElementTree();
		}
	};
	CCalderAudioProbeNode* probe = AddProbe("probe", nullptr, 32.0f);
	auto* generation = AddVolume();
	auto* exclusion = Add<CCalderAudioProbeExclusionVolume>("CCalderAudioProbeExclusionVolume", "exclusion");
	ASSERT_TRUE(probe && generation && exclusion);
	// The probe's initial text differs from its attribute's default; the panel shows the value.
	expectList(probe, {{"Radius", 16, "12", "32"}});
	expectList(generation, {
							   {"Size", 13, "64 64 64", "64 64 64"},
							   {"Spacing", 16, "3.0", "3"},
							   {"Height", 16, "1.5", "1.5"},
							   {"Use For Reverb", 29, "true", "1"},
							   {"Use For Pathing", 29, "true", "1"},
							   {"Use For Custom Bake", 29, "true", "1"},
							   {"Filter Using Exclusion Volumes", 29, "true", "1"},
							   {"Filter Using NavMesh", 29, "false", "0"},
						   });
	expectList(exclusion, {{"Size", 13, "64 64 64", "64 64 64"}});
}

TEST_F(CalderAudioProbeTest, PanelWritesChangeTheElementAttributesAndTheHandlerHandsThemToTheHelpers)
{
	CCalderAudioProbeNode* probe = AddProbe("probe", nullptr, 32.0f);
	auto* generation = AddVolume();
	auto* exclusion = Add<CCalderAudioProbeExclusionVolume>("CCalderAudioProbeExclusionVolume", "exclusion");
	ASSERT_TRUE(probe && generation && exclusion);

	EXPECT_TRUE(probe->SetAttributeValueFromString("Radius", "25"));
	EXPECT_EQ(probe->CDmElement::FindAttribute("Radius")->GetValue<float>(), 25.0f);
	EXPECT_TRUE(generation->SetAttributeValueFromString("Spacing", "2"));
	EXPECT_EQ(generation->CDmElement::FindAttribute("Spacing")->GetValue<float>(), 2.0f);
	EXPECT_TRUE(generation->SetAttributeValueFromString("Filter Using NavMesh", "1"));
	EXPECT_TRUE(generation->CDmElement::FindAttribute("Filter Using NavMesh")->GetValue<bool>());
	EXPECT_TRUE(exclusion->SetAttributeValueFromString("Size", "16 32 48"));
	EXPECT_EQ(ProbeVectorText(exclusion->CDmElement::FindAttribute("Size")->GetValue<Vector>()), "16 32 48");

	// The panel writes send their node events through the document on to the process-wide dispatcher, where the
	// nodes listen: the helper already shows the new radius.
	EXPECT_EQ(FirstBakeTestHelper(probe)->Key("Radius"), "25");
	// With the marker back, an event naming other nodes changes nothing; the probe's own applies the panel again.
	probe->RefreshHelperRadius();
	SendProbeAttributeEvent(generation);
	EXPECT_EQ(FirstBakeTestHelper(probe)->Key("Radius"), "6.000000");
	SendProbeAttributeEvent(probe);
	EXPECT_EQ(FirstBakeTestHelper(probe)->Key("Radius"), "25");
	CBakeTestHelper* box = FirstBakeTestHelper(generation);
	ASSERT_NE(box, nullptr);
	EXPECT_STREQ(box->m_Parameters.FindMemberNoHint("box_size")->GetString(), "Size");
	EXPECT_EQ(box->Key("Spacing"), "2");
	EXPECT_EQ(box->Key("Size"), "64 64 64");
	EXPECT_EQ(box->Key("Filter Using NavMesh"), "1");
	EXPECT_EQ(box->Key("Height"), "1.5");
	SendProbeAttributeEvent(exclusion);
	EXPECT_EQ(FirstBakeTestHelper(exclusion)->Key("Size"), "16 32 48");
	// The next refresh puts the marker back.
	probe->RefreshHelperRadius();
	EXPECT_EQ(FirstBakeTestHelper(probe)->Key("Radius"), "6.000000");
}

namespace
{
int ProbeListenerCount(CToolEventDispatcher* dispatcher)
{
	const ToolEventListener_t* listeners = nullptr;
	int count = 0;
	dispatcher->GetListeners(EventMapNodeAttributeValueChanged_t::GetToolEventIdentity(), &listeners, &count);
	return count;
}
} // namespace

TEST_F(CalderAudioProbeTest, NodesListenOnTheProcessDispatcherUntilTheyGo)
{
	CCalderAudioProbeNode* probe = AddProbe("probe", nullptr, 32.0f);
	auto* generation = AddVolume();
	ASSERT_TRUE(probe && generation);
	CToolEventDispatcher* global = &GetGlobalToolEventDispatcher()->m_Dispatcher;
	EXPECT_EQ(probe->GetEventRegistration().GetSlot(0), global);
	EXPECT_EQ(probe->GetEventRegistration().GetSlot(1), nullptr);
	EXPECT_EQ(generation->GetEventRegistration().GetSlot(0), global);
	const int listening = ProbeListenerCount(global);
	const int watching = global->GetLifetimeListenerCount();

	// A destroyed node is no longer called (the sanitizer would see a call on freed memory). A removal without an undo
	// record destroys the node at once, so its handle is taken first: the node must not be read after it.
	const DmElementHandle_t handle = probe->GetHandle();
	m_pDoc->RemoveObject(probe, 0);
	g_pDataModel->DestroyElement(handle);
	EXPECT_EQ(g_pDataModel->GetElement(handle), nullptr);
	EXPECT_EQ(ProbeListenerCount(global), listening - 1);
	EXPECT_EQ(global->GetLifetimeListenerCount(), watching - 1);
	SendProbeAttributeEvent(generation);
}

TEST(CalderAudioEventRegistration, ADispatcherThatGoesFirstIsForgottenWithoutBeingTouched)
{
	int owner = 0;
	auto handler = [](void*, const EventMapNodeAttributeValueChanged_t*) {};
	auto* dispatcher = new CToolEventDispatcher;
	{
		CBakeNodeEventRegistration registration;
		registration.Register(&owner, handler, dispatcher, 0);
		EXPECT_EQ(registration.GetSlot(0), dispatcher);
		EXPECT_EQ(dispatcher->GetLifetimeListenerCount(), 1);
		delete dispatcher;
		EXPECT_EQ(registration.GetSlot(0), nullptr);
		// Leaving the scope unregisters nothing from the freed dispatcher.
	}
	// Two slots on one dispatcher watch its end once; another owner and slots outside the four are refused.
	CToolEventDispatcher kept;
	CBakeNodeEventRegistration registration;
	int other = 0;
	registration.Register(&owner, handler, &kept, 0);
	registration.Register(&owner, handler, &kept, 2);
	registration.Register(&other, handler, &kept, 1);
	registration.Register(&owner, handler, &kept, 4);
	EXPECT_EQ(registration.GetSlot(1), nullptr);
	EXPECT_EQ(registration.GetOwner(), &owner);
	EXPECT_EQ(ProbeListenerCount(&kept), 2);
	EXPECT_EQ(kept.GetLifetimeListenerCount(), 1);
	registration.Unregister(0);
	EXPECT_EQ(kept.GetLifetimeListenerCount(), 1);
	registration.UnregisterAll();
	EXPECT_EQ(registration.GetSlot(2), nullptr);
	EXPECT_EQ(ProbeListenerCount(&kept), 0);
	EXPECT_EQ(kept.GetLifetimeListenerCount(), 0);
}
