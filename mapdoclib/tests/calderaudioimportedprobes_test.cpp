// Imported probe boxes and their probes in a document, with a recording probe-data provider: the attribute tables and
// their visibility by probe type, the box-delegating values, the source switch, loads of the selected probe at the
// frame update, the clustered-data check, live audition, and the probes' filters.
#include "bakenodetestsupport.h"

#include <appframework/interfaces.h>
#include <mapdoclib/bake/calderaudioimportedprobe.h>
#include <mapdoclib/bake/calderaudioimportedprobebox.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <toolattributes/concretetoolattrs.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each test starts with a document holding one probe box, and adds the probes it needs below that
// box or outside it. Attributes are looked up by name and read or written as text, so the checks
// pass through the attribute table and not straight to the members. The recorded list changes and
// the recording provider show what the nodes tell others.
class CalderAudioImportedProbeTest : public BakeNodeDocTest
{
protected:
	void SetUp() override
	{
		BakeNodeDocTest::SetUp();
		m_pBox = Add<CCalderAudioImportedProbeBoxNode>("CCalderAudioImportedProbeBoxNode", "box");
		ASSERT_NE(m_pBox, nullptr);
		// Listening starts after the box exists, so events from its creation are not recorded. The
		// listener gets this fixture as a bare pointer, which is why TearDown has to take it out
		// again.
		m_pDoc->GetToolEventDispatcher()->AddListener<EventMapNodeAttributeListChanged_t>(&RecordListChange, this);
	}
	void TearDown() override
	{
		// The removal names the same function and object as the registration and comes before the
		// base TearDown, while the document and its dispatcher can still be used.
		m_pDoc->GetToolEventDispatcher()->RemoveListener<EventMapNodeAttributeListChanged_t>(&RecordListChange, this);
		BakeNodeDocTest::TearDown();
	}
	// The callback is static and gets the fixture back through the void pointer. It stores names
	// and not node pointers, so the record stays readable after a node is gone, and it adds one
	// entry for each node in an event.
	static void RecordListChange(void* self, const EventMapNodeAttributeListChanged_t* event)
	{
		for (int32 i = 0; i < event->m_nCount; ++i)
			static_cast<CalderAudioImportedProbeTest*>(self)->m_ListChanges.push_back(event->m_pNodes[i]->GetName());
	}
	// Returns null when the node cannot be made, so tests assert on the result first. Members not
	// set here keep their construction values; in particular the cluster and movable reverb
	// indices stay at -1 until a test changes them.
	CCalderAudioImportedProbeNode* AddProbe(const char* name, int32 index, CalderAudioImportedProbeType_t type,
		CMapNode* parent)
	{
		auto* probe = Add<CCalderAudioImportedProbeNode>("CCalderAudioImportedProbeNode", name, parent);
		if (probe)
		{
			// The members are written directly because the matching attributes are read-only. This
			// also goes round any notification, so a test that counts list changes clears the
			// record after adding its probes.
			probe->m_nProbeIndex = index;
			probe->m_nProbeType = type;
		}
		return probe;
	}
	// Builds the node's table afresh on each call and compares names exactly. A name that is not
	// found is reported as a failure and gives null. The helpers below use the result at once, so
	// the names passed to them must be ones the table holds.
	static IBaseToolAttr* Find(CMapNode* node, const char* name)
	{
		CUtlVector<IBaseToolAttr*> attributes;
		node->GetAttributeTable(&attributes);
		for (IBaseToolAttr* attribute : attributes)
		{
			if (std::strcmp(attribute->GetName(), name) == 0)
				return attribute;
		}
		ADD_FAILURE() << "no attribute " << name;
		return nullptr;
	}
	// Reads a value whether or not the attribute is currently shown, so tests can read the pathing
	// direction of an occlusion probe.
	static std::string Text(CMapNode* node, const char* name)
	{
		CUtlString text;
		Find(node, name)->AsValue()->GetValueAsString(node->GetToolAttrTableInstance(), &text);
		return text.Get();
	}
	// Hands back the attribute's own answer without asking first whether it is writable. True does
	// not prove that anything changed: on a probe without a box, writes to the box values return
	// true and do nothing.
	static bool Write(CMapNode* node, const char* name, const char* text)
	{
		return Find(node, name)->AsValue()->SetValueFromString(node->GetToolAttrTableInstance(), text, 0);
	}
	static bool Shown(CMapNode* node, const char* name)
	{
		return !Find(node, name)->IsSuppressed(node->GetToolAttrTableInstance());
	}
	static bool Writable(CMapNode* node, const char* name)
	{
		return Find(node, name)->IsWritable(node->GetToolAttrTableInstance());
	}

	// The document holds the box, and the fixture only points at it. A test that destroys the box
	// has to reset this pointer.
	CCalderAudioImportedProbeBoxNode* m_pBox = nullptr;
	// The box is given the address of this member. Each test that sets it either passes null again
	// at its end or destroys the box, so no box is left pointing at it.
	CRecordingProbeDataProvider m_Provider;
	// Node names in the order the events arrived. Tests clear it just before the step they
	// measure, then compare the whole list, so an extra event fails as surely as a missing one.
	std::vector<std::string> m_ListChanges;
};

TEST_F(CalderAudioImportedProbeTest, BakedNodesAreLockedOutOfCopiesDeletesEditsAndUndo)
{
	CCalderAudioImportedProbeNode* probe = AddProbe("probe", 0, CALDERAUDIO_PROBE_REVERB, m_pBox);
	ASSERT_NE(probe, nullptr);
	// The casts give both list entries one type, without which the braced list could not be looped
	// over. Box and probe must give the same seven answers.
	for (CMapNode* node : {static_cast<CMapNode*>(m_pBox), static_cast<CMapNode*>(probe)})
	{
		SCOPED_TRACE(node->GetName());
		EXPECT_TRUE(node->IsTransformLocked());
		EXPECT_FALSE(node->CanBeCopied());
		EXPECT_FALSE(node->CanBeDeleted());
		EXPECT_FALSE(node->IsSelectableInViewport());
		EXPECT_FALSE(node->IsEditable());
		EXPECT_FALSE(node->SupportsCloning());
		EXPECT_FALSE(node->CanRecordUndo());
	}
	// The construction values the provider later replaces.
	auto* fresh = AddProbe("fresh", -1, CALDERAUDIO_PROBE_REVERB, m_pBox);
	ASSERT_NE(fresh, nullptr);
	// -1 means no cluster and no movable reverb. Both attributes are hidden for it, and 0 is
	// already a valid index.
	EXPECT_EQ(fresh->m_nClusterIndex, -1);
	EXPECT_EQ(fresh->m_nMovableReverbIndex, -1);
	EXPECT_EQ(fresh->m_flProbeRadius, 3.0f);
	EXPECT_EQ(fresh->m_pathingCoeffs.m_flOrder0, 1.0f);
	EXPECT_EQ(fresh->m_flPathingDistanceRatio, 1.0f);
	EXPECT_EQ(fresh->m_vPathingDirection.x, 1.0f);
	EXPECT_EQ(fresh->m_flDisplayRadius, 12.0f);
	EXPECT_EQ(m_pBox->GetReverbScale(), 1.0f);
	// A new box already asks for a load, so the first frame update does its work without any
	// change having been made.
	EXPECT_TRUE(m_pBox->IsDirty());
}

TEST_F(CalderAudioImportedProbeTest, TheBoxTableOffersTheProbeTypesAndGuardsItsSwitches)
{
	CUtlVector<IBaseToolAttr*> attributes;
	m_pBox->GetAttributeTable(&attributes);
	CUtlVector<IBaseToolAttr*> base;
	CMapNode::GetAttributeTable_CMapNode(&base);
	// The node's own four attributes follow those of the base class, so row i is found at
	// base.Count() + i. The count is asserted because the loop below indexes by it.
	ASSERT_EQ(attributes.Count(), base.Count() + 4);
	struct Row_t
	{
		const char* m_pName;
		const char* m_pDisplayName;
		const char* m_pDescription;
	};
	const Row_t rows[] = {
		{"m_nSelectedProbeType", "Probe Type", "Type of probes to filter for visualization."},
		{"m_bRenderProbeRadius", "Render Probe Radius", "Flag to choose whether to render influence radius of the probe."},
		{"m_bRenderClusteredProbesOnly", "Show Clustered Probes Only", "Flag to choose whether to render the clustered probes."},
		{"m_nProbeIndexSource", "Source Probe Index",
			"Index for source probe when visualizing source dependent data. Editing disabled for listener-centric data "
			"like baked reverb."},
	};
	const HToolAttrTableInstance instance = m_pBox->GetToolAttrTableInstance();
	for (int i = 0; i < 4; ++i)
	{
		IBaseToolAttr* attribute = attributes[base.Count() + i];
		SCOPED_TRACE(rows[i].m_pName);
		EXPECT_STREQ(attribute->GetName(), rows[i].m_pName);
		EXPECT_STREQ(attribute->GetOwnerClassName(), "CCalderAudioImportedProbeBoxNode");
		// The help id is built from a fixed prefix, the owner class and the attribute name, so
		// renaming an attribute also changes its help id.
		EXPECT_EQ(std::string(attribute->GetHelpId()),
			std::string("EmbeddedProperty.CCalderAudioImportedProbeBoxNode.") + rows[i].m_pName);
		CUtlString text;
		attribute->GetDisplayName(instance, &text);
		EXPECT_STREQ(text.Get(), rows[i].m_pDisplayName);
		attribute->GetDescription(instance, &text);
		EXPECT_STREQ(text.Get(), rows[i].m_pDescription);
	}
	CUtlVector<ToolAttrGenericChoice_t> choices;
	// Each choice stores its enum number as text, "0" for Reverb Probe up to "4" for Materials
	// Probe. The labels have to stay in enum order, or picking one would select a different type.
	ASSERT_TRUE(Find(m_pBox, "m_nSelectedProbeType")->AsValue()->GetGenericChoices(nullptr, instance, &choices));
	const char* labels[] = {"Reverb Probe", "Pathing Probe", "Occlusion Probe", "Dimensions Probe", "Materials Probe"};
	ASSERT_EQ(choices.Count(), 5);
	for (int i = 0; i < 5; ++i)
	{
		EXPECT_STREQ(choices[i].m_sLabel.Get(), labels[i]);
		EXPECT_EQ(choices[i].m_sValue.Get(), std::to_string(i));
	}

	// The source index is editable for source-dependent data only; the clustered switch only with clustered data.
	EXPECT_FALSE(Writable(m_pBox, "m_nProbeIndexSource"));
	// No provider is set yet, so there is nobody to report clustered data and the switch stays
	// locked.
	EXPECT_FALSE(Writable(m_pBox, "m_bRenderClusteredProbesOnly"));
	EXPECT_TRUE(Writable(m_pBox, "m_bRenderProbeRadius"));
	EXPECT_TRUE(Write(m_pBox, "m_nSelectedProbeType", "1"));
	EXPECT_EQ(m_pBox->GetSelectedProbeType(), CALDERAUDIO_PROBE_PATHING);
	EXPECT_TRUE(Writable(m_pBox, "m_nProbeIndexSource"));
	EXPECT_TRUE(Write(m_pBox, "m_nProbeIndexSource", "4"));
	EXPECT_EQ(m_pBox->GetProbeIndexSource(), 4);
	// Changing to dimensions keeps the index and makes it read-only.
	EXPECT_TRUE(Write(m_pBox, "m_nSelectedProbeType", "3"));
	EXPECT_FALSE(Writable(m_pBox, "m_nProbeIndexSource"));
	// The setter itself refuses a source index for dimensions, not just the attribute: 9 is
	// dropped and the 4 stored under pathing survives.
	m_pBox->SetProbeIndexSource(9);
	EXPECT_EQ(m_pBox->GetProbeIndexSource(), 4);
	bool known = false;
	// Both attributes report a default value although they now hold 3 and 4, so the answer does
	// not depend on what is stored.
	EXPECT_TRUE(Find(m_pBox, "m_nSelectedProbeType")->IsDefaultValue(instance, &known));
	EXPECT_TRUE(Find(m_pBox, "m_nProbeIndexSource")->IsDefaultValue(instance, &known));

	m_pBox->SetProvider(&m_Provider);
	m_pBox->SetSelectedProbeType(CALDERAUDIO_PROBE_REVERB);
	// Entry -1 stands for the question about the whole set, so this one entry is enough to unlock
	// the switch. The type was put back to reverb first, because other data never counts as
	// clustered.
	m_Provider.m_ClusteredEntries = {-1};
	EXPECT_TRUE(Writable(m_pBox, "m_bRenderClusteredProbesOnly"));
	m_pBox->SetProvider(nullptr);
}

TEST_F(CalderAudioImportedProbeTest, TheProbeTableShowsEachValueForItsOwnProbeType)
{
	CCalderAudioImportedProbeNode* probe = AddProbe("probe", 0, CALDERAUDIO_PROBE_REVERB, m_pBox);
	ASSERT_NE(probe, nullptr);
	// Both indices are 0 and live audition is on, so that within the loop only the probe type
	// decides what is shown. With an index of -1 or live audition off, the matching rows would be
	// hidden for types their masks include.
	probe->m_nClusterIndex = 0;
	probe->m_nMovableReverbIndex = 0;
	m_pBox->SetLiveAudition(true);
	struct Row_t
	{
		const char* m_pName;
		ToolAttrValueKind_t m_nKind;
		const char* m_pDisplayName;
		const char* m_pDescription;
		// The probe types it is shown for, one bit each.
		int m_nShownFor;
		// False only for live audition and the reverb scales, whose values live on the box and can
		// be edited. The loop leaves out the default check for those two.
		bool m_bAlwaysDefault;
	};
	// Bit n stands for probe type n, so 0x1F covers types 0 to 4. The mask 0x6 of SetAsSource has
	// bits 1 and 2, which are pathing and occlusion, the two types that depend on a source.
	const int all = 0x1F;
	// The rows stand in table order and their texts are compared letter for letter, so a changed
	// label, a new attribute or a moved one needs the same change here.
	const Row_t rows[] = {
		{"m_nProbeType", TOOLATTR_VALUE_INT, "Probe Type", "Type of data stored inside the probe.", all, true},
		{"m_nProbeIndex", TOOLATTR_VALUE_INT, "Probe Index", "Index of the probe.", all, true},
		{"m_nClusterIndex", TOOLATTR_VALUE_INT, "Cluster Index",
			"Index of the cluster which the probe belongs to and looks up reverb from.", all, true},
		{"m_nMovableReverbIndex", TOOLATTR_VALUE_INT, "Movable Reverb Index",
			"Index of the movable reverb within which the probe exists.", all, true},
		{"m_flProbeRadius", TOOLATTR_VALUE_FLOAT, "Probe Radius", "Influence radius of the probe.", all, true},
		{"m_reverbTimes", TOOLATTR_VALUE_STRUCT, "Reverb Times",
			"RT60 for low, mid, and high frequency bands for the probe.", 0x1, true},
		{"m_IR", TOOLATTR_VALUE_STRUCT, "Reverb IR", "Reverb impulse response for the probe.", 0x1, true},
		{"m_bLiveParameterUpdate", TOOLATTR_VALUE_BOOL, "Live Audition",
			"Updates the paramter of the active probe on the mix graph.", 0x1, false},
		{"m_reverbScales", TOOLATTR_VALUE_FLOAT, "Reverb Scales",
			"Reverb scale for low, mid, and high frequency bands for the probe.", 0x1, false},
		{"m_pathingCoeffs", TOOLATTR_VALUE_STRUCT, "Pathing Ceofficients",
			"Pathing coefficients for 1st order Ambisonics.", 0x2, true},
		{"m_pathingEQ", TOOLATTR_VALUE_STRUCT, "Pathing EQ", "Pathing EQ for low, mid, and high frequency bands.", 0x2,
			true},
		{"m_flPathingDistanceRatio", TOOLATTR_VALUE_FLOAT, "Pathing Distance Ratio",
			"Ratio between shortest distance and pathing distance between the probes.", 0x2, true},
		{"m_vPathingDirection", TOOLATTR_VALUE_VECTOR, "Pathing Direction", "Direction of the path reaching the probe.",
			0x2, true},
		{"m_flOcclusionValue", TOOLATTR_VALUE_FLOAT, "Occlusion Value",
			"Occlusion value between the source and selected probe.", 0x4, true},
		{"m_flOcclusionDeviation", TOOLATTR_VALUE_FLOAT, "Occlusion Deviation",
			"Occlusion path deviation between the source and selected probe.", 0x4, true},
		{"m_flOcclusionDistanceRatio", TOOLATTR_VALUE_FLOAT, "Occlusion Path Ratio",
			"Occlusion path ratio of direct path over shortest path between the source and selected probe.", 0x4, true},
		{"m_flOcclusionReflectionRatio", TOOLATTR_VALUE_FLOAT, "Occlusion Reflection Ratio",
			"Occlusion ratio of indirect reflection energy over direct energy between the source and selected probe.",
			0x4, true},
		{"m_flDimensionsInOutValue", TOOLATTR_VALUE_FLOAT, "Dimensions InOut Fraction",
			"Higher the fraction, more open the space around the probe.", 0x8, true},
		{"m_flDimensionsSizeValue", TOOLATTR_VALUE_FLOAT, "Dimensions Size",
			"Estimated size of the space around the probe.", 0x8, true},
		{"m_vDimensionsOutsideField", TOOLATTR_VALUE_ARRAY, "Outside Direction Field",
			"Ambisonics field of how to reach to nearby outside probes.", 0x8, true},
		{"m_vDimensionsInsideSizeField", TOOLATTR_VALUE_ARRAY, "Inside Small Direction Field",
			"Ambisonics field of how to reach to nearby inside probes in small spaces.", 0x8, true},
		{"m_materialsValues", TOOLATTR_VALUE_STRUCT, "Material Values", "The most active materials around the probe.",
			0x10, true},
		{"SetAsSource", TOOLATTR_VALUE_BOOL, "Set As Source", "Set the probe as source.", 0x6, true},
	};
	CUtlVector<IBaseToolAttr*> attributes;
	probe->GetAttributeTable(&attributes);
	CUtlVector<IBaseToolAttr*> base;
	CMapNode::GetAttributeTable_CMapNode(&base);
	// The expected number comes from the rows, so an attribute added to the node without a row
	// fails here, before the loop can pair rows with the wrong attributes.
	ASSERT_EQ(attributes.Count(), base.Count() + int(sizeof(rows) / sizeof(rows[0])));
	const HToolAttrTableInstance instance = probe->GetToolAttrTableInstance();
	for (int i = 0; i < int(sizeof(rows) / sizeof(rows[0])); ++i)
	{
		const Row_t& row = rows[i];
		IBaseToolAttr* attribute = attributes[base.Count() + i];
		SCOPED_TRACE(row.m_pName);
		EXPECT_STREQ(attribute->GetName(), row.m_pName);
		EXPECT_EQ(attribute->GetValueKind(), row.m_nKind);
		EXPECT_STREQ(attribute->GetOwnerClassName(), "CCalderAudioImportedProbeNode");
		CUtlString text;
		attribute->GetDisplayName(instance, &text);
		EXPECT_STREQ(text.Get(), row.m_pDisplayName);
		attribute->GetDescription(instance, &text);
		EXPECT_STREQ(text.Get(), row.m_pDescription);
		if (row.m_bAlwaysDefault)
		{
			bool known = false;
			EXPECT_TRUE(attribute->IsDefaultValue(instance, &known));
		}
		for (int type = 0; type < 5; ++type)
		{
			// The type is set on the probe alone and the box keeps showing reverb, so visibility
			// in the panel follows the probe's own type. For 0x6 the shifts give 0, 1, 1, 0, 0 for
			// types 0 to 4.
			probe->m_nProbeType = CalderAudioImportedProbeType_t(type);
			EXPECT_EQ(!attribute->IsSuppressed(instance), ((row.m_nShownFor >> type) & 1) != 0) << "type " << type;
		}
		// Back to reverb before the next check, so that writability is asked for the same type in
		// every row.
		probe->m_nProbeType = CALDERAUDIO_PROBE_REVERB;
		// Baked values are read-only.
		if (row.m_nKind != TOOLATTR_VALUE_STRUCT && row.m_nKind != TOOLATTR_VALUE_ARRAY &&
			std::strcmp(row.m_pName, "m_bLiveParameterUpdate") != 0 && std::strcmp(row.m_pName, "m_reverbScales") != 0 &&
			std::strcmp(row.m_pName, "SetAsSource") != 0)
		{
			// Structs and arrays are left out, and so are the three attributes that act on the
			// box. What remains are the plain values, which must refuse edits.
			EXPECT_FALSE(attribute->IsWritable(instance));
		}
	}
	// Negative indices hide their attributes; zero shows them.
	probe->m_nClusterIndex = -1;
	probe->m_nMovableReverbIndex = -1;
	EXPECT_FALSE(Shown(probe, "m_nClusterIndex"));
	EXPECT_FALSE(Shown(probe, "m_nMovableReverbIndex"));
	probe->m_nClusterIndex = 0;
	EXPECT_TRUE(Shown(probe, "m_nClusterIndex"));
	// Reverb scales need live audition on the parent box.
	m_pBox->SetLiveAudition(false);
	// The probe is still a reverb probe, so its type alone would show the scales. Live audition on
	// the box is a second condition.
	EXPECT_FALSE(Shown(probe, "m_reverbScales"));
	// The range belongs to the attribute and is asked for without an instance, so it can be read
	// although the scales have just been hidden.
	const ToolAttrRange_t<float32>* range = Find(probe, "m_reverbScales")->AsValue()->GetFloatRange();
	ASSERT_NE(range, nullptr);
	EXPECT_EQ(range->m_Min, 0.1f);
	EXPECT_EQ(range->m_Max, 3.0f);
	EXPECT_EQ(range->m_Step, 0.05f);
}

TEST_F(CalderAudioImportedProbeTest, BakedValuesReadTheirMembersAndRecordsShowThroughTheirSubTables)
{
	CCalderAudioImportedProbeNode* probe = AddProbe("probe", 12, CALDERAUDIO_PROBE_OCCLUSION, m_pBox);
	ASSERT_NE(probe, nullptr);
	probe->m_flOcclusionValue = 0.25f;
	probe->m_vPathingDirection = Vector(0, 1, 0);
	probe->m_materialsValues.m_sValue1 = "wood";
	EXPECT_EQ(Text(probe, "m_nProbeType"), "2");
	EXPECT_EQ(Text(probe, "m_nProbeIndex"), "12");
	EXPECT_EQ(Text(probe, "m_flOcclusionValue"), "0.25");
	EXPECT_EQ(Text(probe, "m_vPathingDirection"), "0 1 0");
	// A refused write returns false and leaves the member alone. Callers can tell this apart from
	// the writes on a probe without a box, which return true.
	EXPECT_FALSE(Write(probe, "m_nProbeIndex", "3"));
	EXPECT_EQ(probe->m_nProbeIndex, 12);

	const HToolAttrTableInstance instance = probe->GetToolAttrTableInstance();
	IBaseToolAttr* materials = Find(probe, "m_materialsValues");
	// The sub-table instance points at the record inside the probe, not at a copy, while its
	// notify root stays that of the probe, so an edit within the record is still reported for the
	// whole node. The type token names the record's class.
	const HToolAttrTableInstance sub = materials->GetSubTableInstance(instance);
	ASSERT_TRUE(sub.IsValid());
	EXPECT_EQ(sub.m_pObject, &probe->m_materialsValues);
	EXPECT_EQ(sub.m_pNotifyRoot, instance.m_pNotifyRoot);
	EXPECT_EQ(sub.m_nTypeToken, ToolAttrTypeToken("CCalderAudioMaterialValues"));
	CUtlVector<IBaseToolAttr*> recordAttributes;
	sub.m_pTable->GetAttributes(sub, &recordAttributes);
	// Asserted because the attribute at index 2, which shows m_sValue1, is used right after.
	ASSERT_EQ(recordAttributes.Count(), 6);
	CUtlString text;
	recordAttributes[2]->AsValue()->GetValueAsString(sub, &text);
	EXPECT_STREQ(text.Get(), "wood");
	EXPECT_EQ(sub.m_pTable->ResolveInstance(sub).m_pTable, probe->m_materialsValues.GetClassToolAttrTable());
	bool known = false;
	EXPECT_TRUE(materials->IsDefaultValue(instance, &known));

	// Copying the impulse-response record succeeds and changes nothing; the material record copies every member.
	CCalderAudioImportedProbeNode* other = AddProbe("other", 3, CALDERAUDIO_PROBE_REVERB, m_pBox);
	ASSERT_NE(other, nullptr);
	EXPECT_TRUE(Find(probe, "m_IR")->CopyValue(instance, other->GetToolAttrTableInstance()));
	probe->m_materialsValues.m_nReserved[1] = 6;
	// Source first, destination second. The probes differ in type, which does not stop the copy.
	EXPECT_TRUE(materials->CopyValue(instance, other->GetToolAttrTableInstance()));
	EXPECT_STREQ(other->m_materialsValues.m_sValue1.Get(), "wood");
	EXPECT_EQ(other->m_materialsValues.m_nReserved[1], 6);
}

TEST_F(CalderAudioImportedProbeTest, FloatArraysExposeTheirElementsMadeOnFirstUse)
{
	CCalderAudioImportedProbeNode* probe = AddProbe("probe", 0, CALDERAUDIO_PROBE_DIMENSIONS, m_pBox);
	ASSERT_NE(probe, nullptr);
	for (float v : {1.0f, 2.0f, 3.0f, 4.0f})
		probe->m_vDimensionsOutsideField.AddToTail(v);
	const HToolAttrTableInstance instance = probe->GetToolAttrTableInstance();
	IToolAttr_Array* array = Find(probe, "m_vDimensionsOutsideField")->AsArray();
	ASSERT_NE(array, nullptr);
	// Element indices start at 0, so index 3 is the fourth value, 4. It is asked for before index
	// 1 to show that elements need not be requested in order.
	IBaseToolAttr* third = array->GetElementAttribute(instance, 3);
	ASSERT_NE(third, nullptr);
	IBaseToolAttr* first = array->GetElementAttribute(instance, 1);
	// Asking again for the same index returns the same object and not a new one, so a caller may
	// compare or keep the pointer.
	EXPECT_EQ(array->GetElementAttribute(instance, 1), first);
	CUtlString text;
	// An element attribute reads through the probe's own instance. Unlike a record, an array needs
	// no sub-table instance here.
	third->AsValue()->GetValueAsString(instance, &text);
	EXPECT_STREQ(text.Get(), "4");

	// Another probe's array: [1, 2], an insertion at 0 gives [0, 1, 2]; a swap exchanges two elements.
	CCalderAudioImportedProbeNode* other = AddProbe("other", 1, CALDERAUDIO_PROBE_DIMENSIONS, m_pBox);
	ASSERT_NE(other, nullptr);
	other->m_vDimensionsInsideSizeField.AddToTail(1.0f);
	other->m_vDimensionsInsideSizeField.AddToTail(2.0f);
	IToolAttr_Array* inside = Find(other, "m_vDimensionsInsideSizeField")->AsArray();
	// Must succeed before the elements are read, since index 2 exists only after the insertion.
	// The new element starts as 0 and the old ones move up by one.
	ASSERT_NE(inside->InsertElement(other->GetToolAttrTableInstance(), 0), nullptr);
	ASSERT_EQ(other->m_vDimensionsInsideSizeField.Count(), 3);
	EXPECT_EQ(other->m_vDimensionsInsideSizeField[0], 0.0f);
	EXPECT_EQ(other->m_vDimensionsInsideSizeField[1], 1.0f);
	EXPECT_EQ(other->m_vDimensionsInsideSizeField[2], 2.0f);
	// The swap turns [0, 1, 2] into [2, 1, 0]. The array still reports a default value afterwards,
	// whatever it now holds.
	EXPECT_TRUE(inside->SwapElements(other->GetToolAttrTableInstance(), 0, 2));
	EXPECT_EQ(other->m_vDimensionsInsideSizeField[0], 2.0f);
	bool known = false;
	EXPECT_TRUE(Find(other, "m_vDimensionsInsideSizeField")->IsDefaultValue(other->GetToolAttrTableInstance(), &known));
}

TEST_F(CalderAudioImportedProbeTest, WithoutABoxTheBoxValuesReadTheirFallbacksAndWritesDoNothing)
{
	CCalderAudioImportedProbeNode* loose = AddProbe("loose", 5, CALDERAUDIO_PROBE_PATHING, nullptr);
	ASSERT_NE(loose, nullptr);
	m_ListChanges.clear();
	EXPECT_EQ(Text(loose, "m_bLiveParameterUpdate"), "0");
	EXPECT_EQ(Text(loose, "m_reverbScales"), "1");
	float value = 0.0f;
	// The default getter is a member of the concrete attribute class, so the base pointer is cast
	// down. The cast is unchecked: value type and owner class must be exactly those the attribute
	// was made with.
	auto* scales = static_cast<CConcreteToolAttrGetSet<float, CCalderAudioImportedProbeNode>*>(
		Find(loose, "m_reverbScales"));
	// False means that no default can be given, because the default scale is asked of the box.
	EXPECT_FALSE(scales->m_pfnGetDefaultValue(loose, &value));
	// These three writes report success although there is no box to change, so only the reads that
	// follow show that nothing happened. No list change is sent either.
	EXPECT_TRUE(Write(loose, "m_bLiveParameterUpdate", "1"));
	EXPECT_TRUE(Write(loose, "m_reverbScales", "2"));
	EXPECT_TRUE(Write(loose, "SetAsSource", "1"));
	EXPECT_EQ(Text(loose, "m_bLiveParameterUpdate"), "0");
	EXPECT_EQ(Text(loose, "m_reverbScales"), "1");
	EXPECT_FALSE(loose->IsSource());
	EXPECT_TRUE(m_ListChanges.empty());
	// Reverb scales stay hidden on a reverb probe without a box.
	loose->m_nProbeType = CALDERAUDIO_PROBE_REVERB;
	// The type is now right for the scales, but live audition reads as off without a box, and that
	// keeps them hidden.
	EXPECT_FALSE(Shown(loose, "m_reverbScales"));
}

TEST_F(CalderAudioImportedProbeTest, TheBoxValuesThroughAProbeChangeTheBoxAndTellThePanel)
{
	CCalderAudioImportedProbeNode* probe = AddProbe("probe", 5, CALDERAUDIO_PROBE_REVERB, m_pBox);
	ASSERT_NE(probe, nullptr);
	float value = 0.0f;
	auto* scales = static_cast<CConcreteToolAttrGetSet<float, CCalderAudioImportedProbeNode>*>(Find(probe, "m_reverbScales"));
	// With a box above it the same getter succeeds and gives 1, the scale a new box starts with.
	EXPECT_TRUE(scales->m_pfnGetDefaultValue(probe, &value));
	EXPECT_EQ(value, 1.0f);

	m_ListChanges.clear();
	EXPECT_TRUE(Write(probe, "m_bLiveParameterUpdate", "1"));
	EXPECT_TRUE(m_pBox->GetLiveAudition());
	// The event names the probe, not the box, although the value changed on the box: the probe's
	// own attribute list is what gains the reverb scales. Just one event is expected.
	EXPECT_EQ(m_ListChanges, std::vector<std::string>{"probe"});
	EXPECT_TRUE(Shown(probe, "m_reverbScales"));
	EXPECT_TRUE(Write(probe, "m_reverbScales", "2.5"));
	EXPECT_EQ(m_pBox->GetReverbScale(), 2.5f);
	EXPECT_EQ(Text(probe, "m_reverbScales"), "2.5");
	// Turning live audition off resets the scale.
	EXPECT_TRUE(Write(probe, "m_bLiveParameterUpdate", "0"));
	// The scale falls from 2.5 back to 1 together with the attribute being hidden, so a scale that
	// can no longer be seen does not stay in force.
	EXPECT_EQ(m_pBox->GetReverbScale(), 1.0f);
	EXPECT_FALSE(Shown(probe, "m_reverbScales"));
}

TEST_F(CalderAudioImportedProbeTest, SetAsSourceMakesTheProbeTheBoxSourceWhateverIsWritten)
{
	CCalderAudioImportedProbeNode* first = AddProbe("first", 7, CALDERAUDIO_PROBE_PATHING, m_pBox);
	CCalderAudioImportedProbeNode* second = AddProbe("second", 8, CALDERAUDIO_PROBE_PATHING, m_pBox);
	ASSERT_TRUE(first && second);
	// The box has to show a source-dependent type first. Under reverb it would ignore the new
	// source index and the checks below would fail.
	m_pBox->SetSelectedProbeType(CALDERAUDIO_PROBE_PATHING);
	m_ListChanges.clear();
	EXPECT_TRUE(Writable(first, "SetAsSource"));
	// The attribute acts like a button: even "0" makes this probe the source. The box stores the
	// probe's index, 7, and not its place among the children.
	EXPECT_TRUE(Write(first, "SetAsSource", "0"));
	EXPECT_EQ(m_pBox->GetProbeIndexSource(), 7);
	EXPECT_TRUE(first->IsSource());
	EXPECT_FALSE(second->IsSource());
	// The value read back is worked out by comparing the box's source index with the probe's own,
	// not stored on the probe. That is why the first probe stops being the source once the second
	// takes over, without being written to.
	EXPECT_EQ(Text(first, "SetAsSource"), "1");
	EXPECT_EQ(m_ListChanges, std::vector<std::string>{"first"});
	// The current source cannot be set again; the other probe can take over.
	EXPECT_FALSE(Writable(first, "SetAsSource"));
	EXPECT_TRUE(Write(second, "SetAsSource", "1"));
	EXPECT_EQ(m_pBox->GetProbeIndexSource(), 8);
	EXPECT_FALSE(first->IsSource());
	EXPECT_TRUE(second->IsSource());
}

TEST_F(CalderAudioImportedProbeTest, TheProbeTypeReachesTheProbesAndReappliesTheSource)
{
	CCalderAudioImportedProbeNode* a = AddProbe("a", 1, CALDERAUDIO_PROBE_OCCLUSION, m_pBox);
	CCalderAudioImportedProbeNode* b = AddProbe("b", 2, CALDERAUDIO_PROBE_PATHING, m_pBox);
	ASSERT_TRUE(a && b);
	m_pBox->SetProvider(&m_Provider);
	m_ListChanges.clear();
	m_pBox->SetSelectedProbeType(CALDERAUDIO_PROBE_PATHING);
	// The displayed type is what the box currently shows, and it reaches probes of other types
	// too. The probe's own type is left as it was: a remains an occlusion probe and is found as
	// one further down.
	EXPECT_EQ(a->GetDisplayedProbeType(), CALDERAUDIO_PROBE_PATHING);
	EXPECT_EQ(b->GetDisplayedProbeType(), CALDERAUDIO_PROBE_PATHING);
	// One event for the box, and none for the probes below it.
	EXPECT_EQ(m_ListChanges, std::vector<std::string>{"box"});
	m_pBox->SetProbeIndexSource(2);
	EXPECT_TRUE(b->IsSource());
	// A new source under pathing loads nothing at once. Pathing data is fetched at the frame
	// update, and only for a selected probe.
	EXPECT_TRUE(m_Provider.m_Loads.empty());

	// Occlusion: the source change reloads every occlusion probe against the new source.
	m_pBox->SetSelectedProbeType(CALDERAUDIO_PROBE_OCCLUSION);
	// Switching to occlusion applies the stored source 2 again and loads straight away, with no
	// frame update and no selection. Only a is loaded, since b is a pathing probe.
	ASSERT_EQ(m_Provider.m_Loads.size(), 1u);
	EXPECT_EQ(m_Provider.m_Loads[0].m_pProbe, a);
	EXPECT_EQ(m_Provider.m_Loads[0].m_pBox, m_pBox);
	EXPECT_EQ(m_Provider.m_Loads[0].m_Request.m_nProbeIndex, 1);
	EXPECT_EQ(m_Provider.m_Loads[0].m_Request.m_nSourceProbeIndex, 2);
	// Neither probe was given a cluster or a movable reverb, so their construction value of -1 is
	// passed on.
	EXPECT_EQ(m_Provider.m_Loads[0].m_Request.m_nClusterIndex, -1);
	EXPECT_EQ(m_Provider.m_Loads[0].m_Request.m_nMovableReverbIndex, -1);
	// Reverb, dimensions and materials ignore a source index.
	for (CalderAudioImportedProbeType_t type : {CALDERAUDIO_PROBE_REVERB, CALDERAUDIO_PROBE_DIMENSIONS,
			 CALDERAUDIO_PROBE_MATERIALS})
	{
		m_pBox->SetSelectedProbeType(type);
		// The attempt to set 1 is ignored for each of these types, so the 2 set under pathing is
		// still there when a source-dependent type returns.
		m_pBox->SetProbeIndexSource(1);
		EXPECT_EQ(m_pBox->GetProbeIndexSource(), 2);
	}
	m_pBox->SetProvider(nullptr);
}

TEST_F(CalderAudioImportedProbeTest, TheFrameUpdateLoadsTheFirstSelectedProbeOnceAfterEachChange)
{
	CCalderAudioImportedProbeNode* a = AddProbe("a", 1, CALDERAUDIO_PROBE_REVERB, m_pBox);
	CCalderAudioImportedProbeNode* b = AddProbe("b", 2, CALDERAUDIO_PROBE_REVERB, m_pBox);
	ASSERT_TRUE(a && b);
	// Distinct numbers for index, cluster and movable reverb, 2, 4 and 6, so a request with two of
	// them mixed up would fail.
	b->m_nClusterIndex = 4;
	b->m_nMovableReverbIndex = 6;
	EXPECT_TRUE(m_pDoc->IsFrameUpdateNodeRegistered(m_pBox));
	// Without a provider the update only clears the request.
	m_pDoc->UpdateFrameUpdateNodes();
	// The request is used up even though nobody could serve it. The box stays registered, so later
	// requests are still picked up by the frame update.
	EXPECT_FALSE(m_pBox->IsDirty());
	EXPECT_TRUE(m_pDoc->IsFrameUpdateNodeRegistered(m_pBox));

	m_pBox->SetProvider(&m_Provider);
	b->SetSelected(1);
	EXPECT_TRUE(m_pBox->IsDirty());
	m_ListChanges.clear();
	m_pDoc->UpdateFrameUpdateNodes();
	ASSERT_EQ(m_Provider.m_Loads.size(), 1u);
	EXPECT_EQ(m_Provider.m_Loads[0].m_pProbe, b);
	EXPECT_EQ(m_Provider.m_Loads[0].m_Request.m_nProbeIndex, 2);
	// Reverb does not depend on a source, so the request carries -1 in its place, while the
	// cluster and movable reverb indices come from the probe itself.
	EXPECT_EQ(m_Provider.m_Loads[0].m_Request.m_nSourceProbeIndex, -1);
	EXPECT_EQ(m_Provider.m_Loads[0].m_Request.m_nClusterIndex, 4);
	EXPECT_EQ(m_Provider.m_Loads[0].m_Request.m_nMovableReverbIndex, 6);
	// After a load the probe's attribute list is announced as changed, so that a panel can show
	// the new values.
	EXPECT_EQ(m_ListChanges, std::vector<std::string>{"b"});
	// Nothing more until something asks again.
	m_pDoc->UpdateFrameUpdateNodes();
	EXPECT_EQ(m_Provider.m_Loads.size(), 1u);

	// Two selected probes: only the first in child order; pathing asks with the source index.
	a->SetSelected(1);
	m_pBox->SetSelectedProbeType(CALDERAUDIO_PROBE_PATHING);
	m_pBox->SetProbeIndexSource(9);
	m_pDoc->UpdateFrameUpdateNodes();
	ASSERT_EQ(m_Provider.m_Loads.size(), 2u);
	EXPECT_EQ(m_Provider.m_Loads[1].m_pProbe, a);
	EXPECT_EQ(m_Provider.m_Loads[1].m_Request.m_nSourceProbeIndex, 9);
	EXPECT_EQ(m_Provider.m_Loads[1].m_Request.m_nClusterIndex, -1);
	// Other types ask for nothing; a selected box loads nothing.
	m_pBox->SetSelectedProbeType(CALDERAUDIO_PROBE_DIMENSIONS);
	m_pDoc->UpdateFrameUpdateNodes();
	EXPECT_EQ(m_Provider.m_Loads.size(), 2u);
	m_pBox->SetSelectedProbeType(CALDERAUDIO_PROBE_REVERB);
	// Both probes are still selected and the type is reverb again, so the selected box is what
	// holds the load back.
	m_pBox->SetSelected(1);
	m_pDoc->UpdateFrameUpdateNodes();
	EXPECT_EQ(m_Provider.m_Loads.size(), 2u);
	m_pBox->SetProvider(nullptr);
}

TEST_F(CalderAudioImportedProbeTest, TheClusteredCheckAsksTheWholeSetThenEachEntry)
{
	CCalderAudioImportedProbeNode* clustered = AddProbe("clustered", -1, CALDERAUDIO_PROBE_REVERB, m_pBox);
	ASSERT_NE(clustered, nullptr);
	clustered->m_nClusterIndex = 2;
	EXPECT_FALSE(m_pBox->HasClusteredData());
	m_pBox->SetProvider(&m_Provider);
	m_Provider.m_nEntries = 4;
	m_Provider.m_ClusteredEntries = {2};
	// The first question covers the whole set, index -1 with the flag off. Then entries 0, 1 and 2
	// are asked with the flag on, and the search ends at the first yes. Entry 3 is never asked,
	// which makes four queries in all.
	EXPECT_TRUE(m_pBox->HasClusteredData());
	ASSERT_EQ(m_Provider.m_ClusterQueries.size(), 4u);
	EXPECT_EQ(m_Provider.m_ClusterQueries[0].m_nIndex, -1);
	EXPECT_FALSE(m_Provider.m_ClusterQueries[0].m_bFlag);
	for (int i = 1; i < 4; ++i)
	{
		EXPECT_EQ(m_Provider.m_ClusterQueries[size_t(i)].m_nIndex, i - 1);
		EXPECT_TRUE(m_Provider.m_ClusterQueries[size_t(i)].m_bFlag);
	}
	m_pBox->SetRenderClusteredProbesOnly(true);
	EXPECT_TRUE(clustered->GetRenderClusteredProbesOnly());

	// Not for other data, and without clustered data the switch is only stored.
	m_pBox->SetSelectedProbeType(CALDERAUDIO_PROBE_PATHING);
	// The provider would still answer yes for entry 2, but under pathing the box reports no
	// clustered data.
	EXPECT_FALSE(m_pBox->HasClusteredData());
	m_pBox->SetSelectedProbeType(CALDERAUDIO_PROBE_REVERB);
	m_Provider.m_ClusteredEntries.clear();
	m_pBox->SetRenderClusteredProbesOnly(false);
	EXPECT_FALSE(m_pBox->GetRenderClusteredProbesOnly());
	// The box now holds false while the probe keeps the true it got earlier: the box passes the
	// switch on only while clustered data exists.
	EXPECT_TRUE(clustered->GetRenderClusteredProbesOnly());
	m_pBox->SetProvider(nullptr);
}

TEST_F(CalderAudioImportedProbeTest, LiveAuditionStopsTheProviderOnlyWithASoundSystem)
{
	m_pBox->SetProvider(&m_Provider);
	m_pBox->SetLiveAudition(true);
	m_pBox->SetReverbScale(2.0f);
	m_pBox->SetLiveAudition(false);
	EXPECT_EQ(m_pBox->GetReverbScale(), 1.0f);
	// Live audition was switched off and the scale was reset, but with no sound system there was
	// no playback to stop, so the provider is not called.
	EXPECT_EQ(m_Provider.m_nStops, 0);

	void** soundSystem = FindInterfaceGlobal("SoundSystem001");
	ASSERT_NE(soundSystem, nullptr);
	// Only the presence of a sound system matters here. The slot gets the address of a plain int,
	// so the box may test it for null but must not call through it. It is cleared right after,
	// because the slot is global and the int ends with this test.
	int standIn = 0;
	*soundSystem = &standIn;
	// Live audition is already off at this point, and the call still stops the provider: the
	// setter does not skip a repeated value.
	m_pBox->SetLiveAudition(false);
	*soundSystem = nullptr;
	EXPECT_EQ(m_Provider.m_nStops, 1);

	// The box's end stops the provider too. A removal without an undo record destroys the box at once, so its handle
	// is taken first: the box must not be read after it.
	const DmElementHandle_t handle = m_pBox->GetHandle();
	m_pDoc->RemoveObject(m_pBox, 0);
	g_pDataModel->DestroyElement(handle);
	m_pBox = nullptr;
	EXPECT_EQ(g_pDataModel->GetElement(handle), nullptr);
	// The count goes from 1 to 2 although the sound system slot is null again, so the end of the
	// box stops the provider without that condition.
	EXPECT_EQ(m_Provider.m_nStops, 2);
}

TEST_F(CalderAudioImportedProbeTest, AProbeIsShownAndLassoedOnlyForTheTypeAndClusteringItsBoxShows)
{
	CCalderAudioImportedProbeNode* reverb = AddProbe("reverb", 1, CALDERAUDIO_PROBE_REVERB, m_pBox);
	CCalderAudioImportedProbeNode* pathing = AddProbe("pathing", 2, CALDERAUDIO_PROBE_PATHING, m_pBox);
	CCalderAudioImportedProbeNode* clustered = AddProbe("clustered", -1, CALDERAUDIO_PROBE_REVERB, m_pBox);
	ASSERT_TRUE(reverb && pathing && clustered);
	// Any cluster index from 0 up makes this a clustered entry. It is a reverb probe like the type
	// the box shows, and is still hidden as long as the clustered switch is off.
	clustered->m_nClusterIndex = 0;
	EXPECT_TRUE(reverb->PassesVisibilityFilter(0));
	EXPECT_TRUE(reverb->IsLassoSelectable());
	EXPECT_FALSE(pathing->PassesVisibilityFilter(0));
	EXPECT_FALSE(pathing->IsLassoSelectable());
	EXPECT_FALSE(clustered->PassesVisibilityFilter(0));

	m_pBox->SetSelectedProbeType(CALDERAUDIO_PROBE_PATHING);
	EXPECT_FALSE(reverb->PassesVisibilityFilter(0));
	EXPECT_TRUE(pathing->PassesVisibilityFilter(0));
	EXPECT_TRUE(pathing->IsLassoSelectable());

	m_pBox->SetSelectedProbeType(CALDERAUDIO_PROBE_REVERB);
	// The switch is set on the probes themselves, because without a provider the box has no
	// clustered data and would only store it. With it on, the two reverb probes trade places: the
	// plain one disappears and the clustered one appears.
	reverb->SetRenderClusteredProbesOnly(true);
	clustered->SetRenderClusteredProbesOnly(true);
	EXPECT_FALSE(reverb->PassesVisibilityFilter(0));
	EXPECT_TRUE(clustered->PassesVisibilityFilter(0));
	// The node's own filter still decides the rest.
	clustered->SetForceHidden(true);
	// The probe meets both the type and the clustering condition, so the forced hiding alone turns
	// the answer to false.
	EXPECT_FALSE(clustered->PassesVisibilityFilter(0));
}

TEST_F(CalderAudioImportedProbeTest, TheDocumentShowsOnlyTheProbesOfTheKindTheBoxShows)
{
	CCalderAudioImportedProbeNode* reverb = AddProbe("reverb", 1, CALDERAUDIO_PROBE_REVERB, m_pBox);
	CCalderAudioImportedProbeNode* pathing = AddProbe("pathing", 2, CALDERAUDIO_PROBE_PATHING, m_pBox);
	CCalderAudioImportedProbeNode* clustered = AddProbe("clustered", -1, CALDERAUDIO_PROBE_REVERB, m_pBox);
	ASSERT_TRUE(reverb && pathing && clustered);
	clustered->m_nClusterIndex = 0;
	struct Case_t
	{
		CalderAudioImportedProbeType_t m_nShown;
		bool m_bClusteredOnly;
		bool m_bReverb, m_bPathing, m_bClustered;
	};
	// Each probe needs the right type and the right side of the clustered switch. In the third row
	// both reverb probes match the type but only the clustered one is shown. The last row shows
	// none, as no dimensions probe exists.
	const Case_t cases[] = {
		{CALDERAUDIO_PROBE_REVERB, false, true, false, false},
		{CALDERAUDIO_PROBE_PATHING, false, false, true, false},
		{CALDERAUDIO_PROBE_REVERB, true, false, false, true},
		{CALDERAUDIO_PROBE_DIMENSIONS, false, false, false, false},
	};
	for (const Case_t& c : cases)
	{
		m_pBox->SetSelectedProbeType(c.m_nShown);
		for (CCalderAudioImportedProbeNode* probe : {reverb, pathing, clustered})
			probe->SetRenderClusteredProbesOnly(c.m_bClusteredOnly);
		const std::string where = std::to_string(int(c.m_nShown)) + (c.m_bClusteredOnly ? " clustered" : "");
		// Both of the document's visibility questions go through the probe's own filter.
		EXPECT_EQ(m_pDoc->IsNodeVisible(reverb), c.m_bReverb) << where;
		EXPECT_EQ(m_pDoc->IsNodeVisible(pathing), c.m_bPathing) << where;
		EXPECT_EQ(m_pDoc->IsNodeVisible(clustered), c.m_bClustered) << where;
		// The filter is also asked directly through the document, for the pathing probe, and must
		// agree with the general visibility answer in every row.
		EXPECT_EQ(m_pDoc->PassesVisibilityFilter(pathing, 0), c.m_bPathing) << where;
	}
	// The box itself is shown whatever its probes show.
	EXPECT_TRUE(m_pDoc->IsNodeVisible(m_pBox));
}
