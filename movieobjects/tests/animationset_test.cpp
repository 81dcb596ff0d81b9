// Presets and animation sets (the control index by name), control groups, transform controls and the default
// position read of the rig constraints.
#include "movieoperatortest.h"

#include <movieobjects/dmeanimationset.h>
#include <movieobjects/dmechannel.h>
#include <movieobjects/dmecontrolgroup.h>
#include <movieobjects/dmedag.h>
#include <movieobjects/dmepreset.h>
#include <movieobjects/dmerigconstraintoperators.h>
#include <movieobjects/dmerighandle.h>
#include <movieobjects/dmetransform.h>
#include <movieobjects/dmetransformcontrol.h>

#include <datamodel/dmxfileio.h>
#include <dmxtestsupport/dmxtest.h>
#include <logtestsupport/logcapture.h>
#include <plinth0/utlbuffer.h>

#include <string>

namespace
{
// Checks the elements that describe an animatable model: the set with its controls, the control
// groups and presets, and the transform controls with the nodes they drive. A set keeps a name
// index beside its list of controls, and the tests change the list and then query the index to see
// how far the two agree. Transform controls are followed through their channels to a node. Most
// tests build elements in memory, while the last one loads a set from text, where indexing and the
// root group behave differently from a newly created set.
class AnimationSetTest : public MovieOperatorTest
{
protected:
	CDmeAnimationSet* NewSet() { return New<CDmeAnimationSet>("DmeAnimationSet", "set"); }
};

TEST_F(AnimationSetTest, NewSetOwnsARootControlGroupWithDefaultColours)
{
	CDmeAnimationSet* pSet = NewSet();
	ASSERT_NE(pSet, nullptr);
	CDmeControlGroup* pRoot = pSet->GetRootControlGroup();
	ASSERT_NE(pRoot, nullptr);
	EXPECT_TRUE(pSet->FindAttribute("rootControlGroup")->IsFlagSet(FATTRIB_MUSTCOPY));
	EXPECT_EQ(pRoot->GetGroupColor(), Color(200, 200, 200, 255));
	EXPECT_EQ(pRoot->GetControlColor(), Color(200, 200, 200, 255));
	EXPECT_TRUE(pRoot->GetValue<bool>("snappable"));
	// The callback on "controls" matters because the name index has to follow changes made
	// directly to the array.
	EXPECT_TRUE(pSet->FindAttribute("controls")->IsFlagSet(FATTRIB_HAS_CALLBACK));
	// "operators" takes operators only.
	CDmElement* pPlain = NewElement("DmElement", "plain");
	CDmeChannel* pChannel = New<CDmeChannel>("DmeChannel", "ch");
	// A refused element returns -1 and takes no slot, so the channel, which is an operator, then
	// gets index 0.
	EXPECT_EQ(pSet->Operators().AddToTail(pPlain), -1);
	EXPECT_EQ(pSet->Operators().AddToTail(pChannel), 0);
}

TEST_F(AnimationSetTest, IndexKeepsTheFirstOfTwoSameNamedControlsAndRemovingEitherDropsTheName)
{
	CDmeAnimationSet* pSet = NewSet();
	CDmElement* pFirst = NewElement("DmElement", "Jaw");
	CDmElement* pSecond = NewElement("DmElement", "jaw");
	CDmElement* pOther = NewElement("DmElement", "brow");
	pSet->Controls().AddToTail(pFirst);
	pSet->Controls().AddToTail(pSecond);
	pSet->Controls().AddToTail(pOther);
	// Names are compared without regard to case, so "Jaw" and "jaw" share one entry: three
	// controls, two names.
	EXPECT_EQ(pSet->ControlIndexCount(), 2);
	EXPECT_EQ(pSet->FindControl("JAW"), pFirst);

	// Removing the second removes the name although the first is still a control.
	pSet->Controls().Remove(1);
	// The index does not search the list for another control of that name. A null from FindControl
	// therefore does not prove that no such control is left; the list still holds two.
	EXPECT_EQ(pSet->FindControl("jaw"), nullptr);
	EXPECT_EQ(pSet->FindControl("brow"), pOther);
	EXPECT_EQ(pSet->Controls().Count(), 2);

	pSet->Controls().RemoveAll();
	EXPECT_EQ(pSet->ControlIndexCount(), 0);
}

TEST_F(AnimationSetTest, ProceduralPresetDefaultsIncludeTheStaggerInTicks)
{
	CDmeProceduralPresetSettings* pSettings = New<CDmeProceduralPresetSettings>("DmeProceduralPresetSettings");
	ASSERT_NE(pSettings, nullptr);
	// The interval is 833 tenths of a millisecond, or 83.3 ms.
	EXPECT_EQ(pSettings->GetStaggerInterval().GetTenthsOfMS(), 833);
	EXPECT_FLOAT_EQ(pSettings->GetValue<float>("jitterscale_vector"), 2.5f);
	EXPECT_EQ(pSettings->GetValue<int>("smoothiterations"), 5);
	CDmePresetGroup* pGroup = New<CDmePresetGroup>("DmePresetGroup");
	EXPECT_TRUE(pGroup->IsVisible());
	EXPECT_FALSE(pGroup->IsReadOnly());
}

TEST_F(AnimationSetTest, TransformControlFindsItsNodeThroughEitherChannel)
{
	CDmeDag* pNode = New<CDmeDag>("DmeDag", "hand");
	CDmeTransformControl* pControl = New<CDmeTransformControl>("DmeTransformControl", "hand");
	ASSERT_NE(pControl, nullptr);
	EXPECT_EQ(pControl->GetValueOrientation(), Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
	// Without any channel set there is no path to a node, and the query answers null.
	EXPECT_EQ(pControl->GetControlledDag(), nullptr);

	// Only the orientation channel, writing the node's transform.
	CDmeChannel* pOrientation = New<CDmeChannel>("DmeChannel", "o");
	pOrientation->SetInput(pControl, "valueOrientation");
	pOrientation->SetOutput(pNode->GetTransform(), "orientation");
	// The channel already connects control and node, but the control must also be given the
	// channel, which it then follows to the transform and on to the node that owns it.
	pControl->SetOrientationChannel(pOrientation);
	EXPECT_EQ(pControl->GetControlledDag(), pNode);

	// A position channel takes precedence: here it writes a constraint slave of another node.
	CDmeDag* pOther = New<CDmeDag>("DmeDag", "other");
	CDmeConstraintSlave* pSlave = New<CDmeConstraintSlave>("DmeConstraintSlave", "slave");
	// A constraint slave stands in for its node, so a channel that writes the slave leads to the
	// node set here.
	pSlave->SetDag(pOther);
	CDmeChannel* pPosition = New<CDmeChannel>("DmeChannel", "p");
	pPosition->SetInput(pControl, "valuePosition");
	pPosition->SetOutput(pSlave, "position");
	pControl->SetPositionChannel(pPosition);
	EXPECT_EQ(pControl->GetControlledDag(), pOther);

	// A channel writing anything else finds nothing.
	pPosition->SetOutput(NewElement("DmElement", "x"), "value");
	EXPECT_EQ(pControl->GetControlledDag(), nullptr);
}

TEST_F(AnimationSetTest, DefaultPositionOfAnotherTypeReadsAsZeroWithTheMismatchReport)
{
	CDmElement* pControl = NewElement("DmElement", "c");
	// The control has no "defaultPosition" yet. A missing attribute and a null control both read
	// as zero, so callers need no check of their own.
	EXPECT_EQ(GetDefaultPosition(pControl), Vector(0.0f, 0.0f, 0.0f));
	EXPECT_EQ(GetDefaultPosition(nullptr), Vector(0.0f, 0.0f, 0.0f));
	pControl->SetValue("defaultPosition", Vector(1.0f, 2.0f, 3.0f));
	EXPECT_EQ(GetDefaultPosition(pControl), Vector(1.0f, 2.0f, 3.0f));

	CDmElement* pWrong = NewElement("DmElement", "w");
	pWrong->SetValue("defaultPosition", 4.0f);
	// The capture has to exist before the call, or the report of the type mismatch would be
	// missed.
	testsupport::CLogCapture log;
	EXPECT_EQ(GetDefaultPosition(pWrong), Vector(0.0f, 0.0f, 0.0f));
	EXPECT_TRUE(log.Contains("Requested DmAttribute of value of type \"vector3\" From DmAttribute \"defaultPosition\" "
							 "which is type \"float\""))
		<< log.All();
}

TEST_F(AnimationSetTest, RigHandleIsAKindOfDagNode)
{
	CDmeRigHandle* pHandle = New<CDmeRigHandle>("DmeRigHandle", "h");
	ASSERT_NE(pHandle, nullptr);
	EXPECT_TRUE(pHandle->IsA(CDmeDag::GetStaticTypeSymbol()));
	// A depth of 1 means that the handle type derives directly from the node type, and it gets a
	// transform like any other node.
	EXPECT_EQ(pHandle->GetInheritanceDepth(CDmeDag::GetStaticTypeSymbol()), 1);
	EXPECT_NE(pHandle->GetTransform(), nullptr);
}

class AnimationSetFileTest : public DmxTest
{
};

TEST_F(AnimationSetFileTest, LoadingIndexesTheControlsUpToTheFirstDanglingEntry)
{
	// The fourth entry refers by id to an element that the text does not define, with a valid
	// control on either side of it.
	const std::string text = R"(<!-- dmx encoding keyvalues2 4 format dmx 22 -->
"DmeAnimationSet"
{
	"id" "elementid" "01000000-0000-0000-0000-000000000000"
	"name" "string" "set"
	"controls" "element_array"
	[
		"DmElement" { "id" "elementid" "02000000-0000-0000-0000-000000000000" "name" "string" "a" },
		"DmElement" { "id" "elementid" "03000000-0000-0000-0000-000000000000" "name" "string" "b" },
		"DmElement" { "id" "elementid" "04000000-0000-0000-0000-000000000000" "name" "string" "c" },
		"element" "0f000000-0000-0000-0000-000000000000",
		"DmElement" { "id" "elementid" "05000000-0000-0000-0000-000000000000" "name" "string" "e" }
	]
}
)";
	CUtlBuffer buf(text.data(), static_cast<int>(text.size()), CUtlBuffer::READ_ONLY | CUtlBuffer::TEXT_BUFFER);
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	ASSERT_TRUE(g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, &hRoot, 0));
	CDmeAnimationSet* pSet = g_pDataModel->GetElement<CDmeAnimationSet>(hRoot);
	ASSERT_NE(pSet, nullptr);
	// The dangling entry keeps its place in the array, so the count is 5. Indexing stops there:
	// "a", "b" and "c" can be found, while "e" is in the list but has no index entry.
	EXPECT_EQ(pSet->Controls().Count(), 5);
	EXPECT_EQ(pSet->ControlIndexCount(), 3);
	EXPECT_NE(pSet->FindControl("c"), nullptr);
	EXPECT_EQ(pSet->FindControl("e"), nullptr);
	// The file supplies the root group: none is made while reading.
	EXPECT_EQ(pSet->GetRootControlGroup(), nullptr);
}
} // namespace
