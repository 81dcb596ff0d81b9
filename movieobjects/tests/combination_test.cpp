// The combination operator: ramps of one-, two-, multi-name and eyelid controls, delta-state names, domination,
// the lagged values, and the rebuild rules of its tables.
#include "movieoperatortest.h"

#include <movieobjects/dmecombinationoperator.h>

#include <datamodel/dmarrayattributeop.h>

namespace
{
// Drives one combination operator through its public calls and checks the weights that it writes
// into target elements. A test adds controls, targets and rules, calls FlushChanges so that the
// operator can rebuild its tables, sets control values, runs Operate or OperateAt, and then reads
// the "deltaStateWeights" of the targets. Raw controls are addressed by index, numbered in the
// order in which the controls and their names were added, so the order of the Control calls
// matters. Operate works from the tables of the last rebuild, which is why several tests flush
// between a change and the next pass.
class CombinationTest : public MovieOperatorTest
{
protected:
	// The first name also names the element, so the list must hold at least one name. The raw
	// names and the eyelid flag are in place before the control joins the operator.
	CDmeCombinationInputControl* Control(std::initializer_list<const char*> raw, bool eyelid = false)
	{
		CDmeCombinationInputControl* pControl =
			New<CDmeCombinationInputControl>("DmeCombinationInputControl", *raw.begin());
		for (const char* name : raw)
			pControl->AddRawControl(name);
		pControl->SetEyelid(eyelid);
		m_pOperator->AddControl(pControl);
		return pControl;
	}
	// Builds a plain element with the two arrays the operator looks for. A negative weightCount
	// gives one weight per state; an explicit smaller count makes a target whose arrays disagree.
	CDmElement* Target(std::initializer_list<const char*> states, int weightCount = -1)
	{
		CDmElement* pTarget = NewElement("DmElement", "target");
		CDmArrayRef<DmElementHandle_t> list(pTarget->CreateAttribute("deltaStates", AT_ELEMENT_ARRAY));
		for (const char* name : states)
			list.AddToTail(g_pDataModel->CreateElement("DmElement", name));
		CDmArrayAttributeOp<Vec2D<float>> weights(pTarget->CreateAttribute("deltaStateWeights", AT_VECTOR2_ARRAY));
		weights.InsertMultipleBefore(0, weightCount < 0 ? static_cast<int>(states.size()) : weightCount);
		return pTarget;
	}
	static Vec2D<float> Weight(CDmElement* pTarget, int index, const char* name = "deltaStateWeights")
	{
		return pTarget->FindAttribute(name)->ArrayStorage<Vec2D<float>>()[index];
	}
	// Checks only the first of the two sides. The raw control's name goes into the failure
	// message, because the index alone says little.
	void Left(int raw, float expected)
	{
		float l, r;
		m_pOperator->ComputeRawControlValue(raw, false, l, r);
		EXPECT_NEAR(l, expected, 1e-6f) << m_pOperator->RawControlName(raw);
	}

	// The test framework makes a new fixture for each test, so raw control indexes start at 0
	// again every time.
	void SetUp() override
	{
		MovieOperatorTest::SetUp();
		m_pOperator = New<CDmeCombinationOperator>("DmeCombinationOperator", "combo");
	}

	CDmeCombinationOperator* m_pOperator = nullptr;
};

TEST_F(CombinationTest, RampsSpreadAControlOverItsRawControls)
{
	Control({"L", "R"});
	Control({"a", "b", "c"});
	Control({"lidUp", "lidDown"}, true);
	Control({"solo"});
	g_pDmElementFramework->FlushChanges();
	ASSERT_EQ(m_pOperator->RawControlCount(), 8);

	struct Case
	{
		int control;
		Vector value;
		float expected[3]; // left value of the control's raw controls, in order
	};
	// Two names split the range at 0.5: the first falls as 1 - 2v and the second rises as 2v - 1,
	// so 0.25 gives 0.5 and 0, and 0.5 gives 0 for both. Values below 0 are clamped. With three
	// names the third component picks the place: 0.5 is fully "b", 0.25 is half way between "a"
	// and "b". An eyelid control shares its value out by the same component, 0.75 to 0.25.
	const Case cases[] = {
		{0, Vector(0.25f, 0, 0), {0.5f, 0, 0}},
		{0, Vector(0.75f, 0, 0), {0, 0.5f, 0}},
		{0, Vector(0.5f, 0, 0), {0, 0, 0}},
		{0, Vector(-3.0f, 0, 0), {1, 0, 0}},
		{1, Vector(1, 1, 0.5f), {0, 1, 0}},
		{1, Vector(1, 1, 0.25f), {0.5f, 0.5f, 0}},
		{2, Vector(1, 1, 0.25f), {0.75f, 0.25f, 0}},
		{3, Vector(0.4f, 0, 0), {0.4f, 0, 0}},
	};
	// Index of each control's first raw control, followed by how many it has: 2 + 3 + 2 + 1 gives
	// the eight counted above.
	const int first[] = {0, 2, 5, 7};
	const int count[] = {2, 3, 2, 1};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.control);
		m_pOperator->SetControlValue(c.control, c.value.x, c.value.y, c.value.z);
		for (int j = 0; j < count[c.control]; ++j)
			Left(first[c.control] + j, c.expected[j]);
	}
}

TEST_F(CombinationTest, DeltaWeightsAreProductsReducedByDomination)
{
	Control({"A"});
	Control({"B"});
	Control({"C"});
	Control({"D"});
	CDmeCombinationDominationRule* pRule = New<CDmeCombinationDominationRule>("DmeCombinationDominationRule");
	pRule->AddDominator("C");
	pRule->AddSuppressed("A");
	m_pOperator->AddDominationRule(pRule);
	// A rule that also suppresses D applies only to deltas holding both A and D.
	CDmeCombinationDominationRule* pNarrow = New<CDmeCombinationDominationRule>("DmeCombinationDominationRule");
	pNarrow->AddDominator("B");
	pNarrow->AddSuppressed("A");
	pNarrow->AddSuppressed("D");
	m_pOperator->AddDominationRule(pNarrow);
	CDmElement* pTarget = Target({"A_B", "b_a", "C", "A_x", "A_D"});
	m_pOperator->AddTarget(pTarget);
	g_pDmElementFramework->FlushChanges();

	// The first two arguments feed the x and y weights separately. C is 0 on the second side, so
	// it takes nothing from A_B there and the y weight stays 1.
	m_pOperator->SetControlValue(0, 0.5f, 1, 0);
	m_pOperator->SetControlValue(1, 0.4f, 1, 0);
	m_pOperator->SetControlValue(2, 0.5f, 0, 0);
	m_pOperator->SetControlValue(3, 1.0f, 1, 0);
	m_pOperator->Operate();
	EXPECT_NEAR(Weight(pTarget, 0).x, 0.5f * 0.4f * (1 - 0.5f), 1e-6f); // 0.2 reduced by C to 0.1
	EXPECT_NEAR(Weight(pTarget, 0).y, 1.0f, 1e-6f);
	EXPECT_NEAR(Weight(pTarget, 1).x, 0.1f, 1e-6f); // case-blind parts
	EXPECT_NEAR(Weight(pTarget, 2).x, 0.5f, 1e-6f);
	EXPECT_EQ(Weight(pTarget, 3).x, 0.0f); // "x" is no raw control: not written
	// Both rules apply here, and their reductions multiply: 0.5 * 1 * 0.5 * 0.6 = 0.15.
	EXPECT_NEAR(Weight(pTarget, 4).x, 0.5f * 1.0f * (1 - 0.5f) * (1 - 0.4f), 1e-6f);

	// A rule naming an unknown raw control is dropped.
	pRule->AddDominator("unknown");
	g_pDmElementFramework->FlushChanges();
	m_pOperator->Operate();
	// With the C rule gone, A_B is the bare product 0.5 * 0.4.
	EXPECT_NEAR(Weight(pTarget, 0).x, 0.2f, 1e-6f);
}

TEST_F(CombinationTest, WholeNamesWinOverUnderscoreParts)
{
	Control({"jaw_open"});
	Control({"jaw"});
	Control({"open"});
	CDmElement* pTarget = Target({"jaw_open"});
	m_pOperator->AddTarget(pTarget);
	g_pDmElementFramework->FlushChanges();
	CUtlVector<int> raw;
	m_pOperator->ParseDeltaStateName("JAW_OPEN", raw);
	ASSERT_EQ(raw.Count(), 1);
	EXPECT_EQ(raw[0], 0);
	// No raw control has this whole name, so it is split, and the indexes come in the order of the
	// parts: "open" is 2, "jaw" is 1.
	m_pOperator->ParseDeltaStateName("open_jaw", raw);
	ASSERT_EQ(raw.Count(), 2);
	EXPECT_EQ(raw[0], 2);
	EXPECT_EQ(raw[1], 1);
	// The doubled underscore leaves an empty part, which matches nothing and voids the whole name.
	// The count of 0 also shows that the list is cleared on each call.
	m_pOperator->ParseDeltaStateName("open__jaw", raw);
	EXPECT_EQ(raw.Count(), 0);
	m_pOperator->SetControlValue(0, 0.3f, 0, 0);
	m_pOperator->Operate();
	EXPECT_NEAR(Weight(pTarget, 0).x, 0.3f, 1e-6f);
}

TEST_F(CombinationTest, LaggedValuesCloseTwentyPercentEvery33Milliseconds)
{
	Control({"A"});
	CDmElement* pTarget = Target({"A"});
	// Target makes only the plain weights, so the lagged array is added here, before the flush
	// that builds the tables.
	CDmArrayAttributeOp<Vec2D<float>>(pTarget->CreateAttribute("deltaStateWeightsLagged", AT_VECTOR2_ARRAY))
		.InsertMultipleBefore(0, 1);
	m_pOperator->AddTarget(pTarget);
	m_pOperator->SetUsesLaggedValues(true);
	g_pDmElementFramework->FlushChanges();
	m_pOperator->SetControlValue(0, 1, 1, 0);

	m_pOperator->OperateAt(50.0f); // the first pass only starts the clock
	// A reference to the attribute's own storage, so the checks below see what later passes write.
	const CUtlVector<Vec3D<float>>& lagged =
		m_pOperator->FindAttribute("controlValuesLagged")->ArrayStorage<Vec3D<float>>();
	EXPECT_EQ(lagged[0].x, 0.0f);
	// 0.033 seconds later the lagged value has closed a fifth of the gap from 0 to 1, while the
	// plain weight is already at 1.
	m_pOperator->OperateAt(50.033f);
	EXPECT_NEAR(lagged[0].x, 0.2f, 1e-3f);
	EXPECT_NEAR(Weight(pTarget, 0).x, 1.0f, 1e-6f);
	EXPECT_NEAR(Weight(pTarget, 0, "deltaStateWeightsLagged").x, 0.2f, 1e-3f);
	CUtlVector<CDmAttribute*> outputs;
	m_pOperator->GetOutputAttributes(outputs);
	EXPECT_EQ(outputs.Count(), 2);
}

TEST_F(CombinationTest, TablesRebuildOnlyWhenControlsOrDominatorsChange)
{
	Control({"A"});
	g_pDmElementFramework->FlushChanges();
	// A target added alone has no record and gets no weights.
	CDmElement* pTarget = Target({"A"});
	m_pOperator->AddTarget(pTarget);
	g_pDmElementFramework->FlushChanges();
	m_pOperator->SetControlValue(0, 1, 1, 0);
	m_pOperator->Operate();
	EXPECT_EQ(Weight(pTarget, 0).x, 0.0f);
	// A change inside a domination rule reaches the operator and rebuilds everything.
	CDmeCombinationDominationRule* pRule = New<CDmeCombinationDominationRule>("DmeCombinationDominationRule");
	// The rule has no dominators and no suppressed names, so it forces the rebuild without
	// reducing any weight.
	m_pOperator->AddDominationRule(pRule);
	g_pDmElementFramework->FlushChanges();
	m_pOperator->Operate();
	EXPECT_EQ(Weight(pTarget, 0).x, 1.0f);

	// A target whose weights are shorter than its states gets none.
	CDmElement* pShort = Target({"A", "A"}, 1);
	m_pOperator->AddTarget(pShort);
	// Adding the target rebuilds nothing by itself. Without this change the weight would stay 0
	// for lack of a record, and the length check would not be tested.
	pRule->AddDominator("A");
	g_pDmElementFramework->FlushChanges();
	m_pOperator->Operate();
	EXPECT_EQ(Weight(pShort, 0).x, 0.0f);
}

TEST_F(CombinationTest, ATargetTakenOutIsNoLongerDrivenAfterTheNextRebuild)
{
	Control({"A"});
	Control({"B"});
	CDmeCombinationDominationRule* pRule = New<CDmeCombinationDominationRule>("DmeCombinationDominationRule");
	pRule->AddDominator("A");
	pRule->AddSuppressed("B");
	m_pOperator->AddDominationRule(pRule);
	CDmElement* pKept = Target({"A"});
	CDmElement* pTaken = Target({"B"});
	m_pOperator->AddTarget(pKept);
	m_pOperator->AddTarget(pTaken);
	g_pDmElementFramework->FlushChanges();
	m_pOperator->SetControlValue(0, 0.5f, 0.5f, 0);
	m_pOperator->SetControlValue(1, 0.5f, 0.5f, 0);
	m_pOperator->Operate();
	EXPECT_NEAR(Weight(pTaken, 0).x, 0.25f, 1e-6f); // B reduced by A

	// The second target leaves "targets"; a new control rebuilds the tables.
	CDmArrayRef<DmElementHandle_t>(m_pOperator->FindAttribute("targets")).Remove(1);
	Control({"C"});
	g_pDmElementFramework->FlushChanges();
	// The 9 is a marker set after the rebuild: if the operator still drove this target, the next
	// pass would overwrite it with a value no greater than 1.
	CDmArrayAttributeOp<Vec2D<float>>(pTaken->FindAttribute("deltaStateWeights")).Set(0, Vec2D<float>{9, 9});
	m_pOperator->Operate();
	EXPECT_EQ(Weight(pTaken, 0).x, 9.0f);
	EXPECT_NEAR(Weight(pKept, 0).x, 0.5f, 1e-6f);
	CUtlVector<CDmAttribute*> outputs;
	m_pOperator->GetOutputAttributes(outputs);
	ASSERT_EQ(outputs.Count(), 1);
	EXPECT_EQ(outputs[0], pKept->FindAttribute("deltaStateWeights"));

	// With the rule gone as well, no record is left that names a domination record.
	CDmArrayRef<DmElementHandle_t>(m_pOperator->FindAttribute("dominators")).RemoveAll();
	g_pDmElementFramework->FlushChanges();
	m_pOperator->Operate();
	EXPECT_EQ(Weight(pTaken, 0).x, 9.0f);
}

TEST_F(CombinationTest, ControlsWithoutValueEntriesCountAsZeroAndWrinkleScalesFollowNames)
{
	CDmeCombinationInputControl* pControl = Control({"A", "B"});
	// Adding the control may have left a value entry, so the array is emptied to make the
	// control's index lie past its end.
	CDmArrayRef<Vec3D<float>>(m_pOperator->FindAttribute("controlValues")).RemoveAll();
	CDmElement* pTarget = Target({"A", "B"});
	m_pOperator->AddTarget(pTarget);
	g_pDmElementFramework->FlushChanges();
	m_pOperator->Operate(); // reads no value past the empty array
	// A two-name control at value 0 lies on the first raw control's plateau.
	EXPECT_EQ(Weight(pTarget, 0).x, 1.0f);
	EXPECT_EQ(Weight(pTarget, 1).x, 0.0f);

	CDmArrayRef<float>(pControl->FindAttribute("wrinkleScales")).AddToTail(3.0f);
	// Resolve fits the array to the number of raw names: two here, and three below, where it
	// starts from an empty array.
	pControl->Resolve();
	EXPECT_EQ(pControl->FindAttribute("wrinkleScales")->GetArrayCount(), 2);
	pControl->AddRawControl("C");
	CDmArrayRef<float>(pControl->FindAttribute("wrinkleScales")).RemoveAll();
	pControl->Resolve();
	EXPECT_EQ(pControl->FindAttribute("wrinkleScales")->GetArrayCount(), 3);
}
} // namespace
