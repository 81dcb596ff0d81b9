// Flex rules: the map from rules to the target's delta states, the weights written, pass-through and expression
// rules, and the order the element framework gives rules and flex rules.
#include "movieoperatortest.h"

#include <movieobjects/dmeflexrules.h>

#include <datamodel/dmarrayattributeop.h>
#include <dmxtestsupport/dmxtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace
{
class FlexRulesTest : public MovieOperatorTest
{
protected:
	// A target with delta states of these names and one weight per state.
	CDmElement* Target(std::initializer_list<const char*> states)
	{
		CDmElement* pTarget = NewElement("DmElement", "target");
		CDmAttribute* pStates = pTarget->CreateAttribute("deltaStates", AT_ELEMENT_ARRAY);
		CDmArrayRef<DmElementHandle_t> list(pStates);
		for (const char* name : states)
			list.AddToTail(g_pDataModel->CreateElement("DmElement", name));
		CDmArrayAttributeOp<Vec2D<float>> weights(pTarget->CreateAttribute("deltaStateWeights", AT_VECTOR2_ARRAY));
		weights.InsertMultipleBefore(0, static_cast<int>(states.size()));
		return pTarget;
	}
	template <class T>
	T* Rule(CDmeFlexRules* pRules, const char* type, const char* name)
	{
		T* pRule = New<T>(type, name);
		pRules->AddRule(pRule);
		CDmArrayRef<Vec2D<float>>(pRules->FindAttribute("deltaStateWeights")).AddToTail(Vec2D<float>{});
		return pRule;
	}
	static void SetInput(CDmeFlexRules* pRules, int rule, float x)
	{
		CDmArrayAttributeOp<Vec2D<float>>(pRules->FindAttribute("deltaStateWeights")).Set(rule, Vec2D<float>{x, -9.0f});
	}
	static Vec2D<float> Weight(CDmElement* pTarget, int index)
	{
		return pTarget->FindAttribute("deltaStateWeights")->ArrayStorage<Vec2D<float>>()[index];
	}
};

TEST_F(FlexRulesTest, RulesMapToSameNamedStatesAndWriteBothComponents)
{
	CDmElement* pTarget = Target({"A", "B"});
	CDmeFlexRules* pRules = New<CDmeFlexRules>("DmeFlexRules", "rules");
	pRules->SetTarget(pTarget);
	CDmeFlexRulePassThrough* pB = Rule<CDmeFlexRulePassThrough>(pRules, "DmeFlexRulePassThrough", "B");
	CDmeFlexRulePassThrough* pC = Rule<CDmeFlexRulePassThrough>(pRules, "DmeFlexRulePassThrough", "C");
	SetInput(pRules, 0, 0.75f);
	SetInput(pRules, 1, 0.5f);
	CDmArrayAttributeOp<Vec2D<float>>(pTarget->FindAttribute("deltaStateWeights")).Set(0, Vec2D<float>{3, 3});

	RunPass({pRules, pB, pC});
	EXPECT_EQ(pRules->GetMappedDeltaState(0), 1);
	EXPECT_EQ(pRules->GetMappedDeltaState(1), -1);
	EXPECT_FLOAT_EQ(pB->GetResult(), 0.75f);
	// Only weight 1 is written, with the result in both components; weight 0 keeps what it held.
	EXPECT_FLOAT_EQ(Weight(pTarget, 1).x, 0.75f);
	EXPECT_FLOAT_EQ(Weight(pTarget, 1).y, 0.75f);
	EXPECT_FLOAT_EQ(Weight(pTarget, 0).x, 3.0f);
	// The rules run before the flex rules that read them.
	EXPECT_LT(pB->GetSortKey(), pRules->GetSortKey());
}

// Each rule maps to the first of the target's states of exactly its name; entries that are no element are passed
// over and the index of every later state stays its place in the list.
TEST_F(FlexRulesTest, RulesMapToTheFirstStateOfTheirNameByteForByte)
{
	CDmElement* pTarget = Target({"jaw", "Blink", "smile", "blink", "smile", ""});
	// An entry that is no element, between the two "smile" states.
	CDmArrayRef<DmElementHandle_t>(pTarget->FindAttribute("deltaStates")).InsertBefore(4, DMELEMENT_HANDLE_INVALID);
	CDmeFlexRules* pRules = New<CDmeFlexRules>("DmeFlexRules", "rules");
	pRules->SetTarget(pTarget);
	struct RuleCase_t
	{
		const char* name;
		int state;
	};
	const RuleCase_t cases[] = {
		{"smile", 2}, // the first of two
		{"blink", 3}, // the case of the letters counts
		{"Blink", 1},
		{"BLINK", -1},
		{"", 6},      // after the entry that is no element
		{"jaw", 0},
		{"smile ", -1},
		{"brow", -1},
	};
	for (const RuleCase_t& c : cases)
		Rule<CDmeFlexRuleLocalVar>(pRules, "DmeFlexRuleLocalVar", c.name);
	// An entry of the rules that is no rule maps to nothing and leaves the later rules in their places.
	CDmArrayRef<DmElementHandle_t>(pRules->FindAttribute("deltaStates")).InsertBefore(2, DMELEMENT_HANDLE_INVALID);
	g_pDmElementFramework->FlushChanges();

	ASSERT_EQ(pRules->GetRuleCount(), int(std::size(cases)) + 1);
	EXPECT_EQ(pRules->GetMappedDeltaState(2), -1);
	for (int i = 0; i < int(std::size(cases)); ++i)
	{
		SCOPED_TRACE(std::string("rule \"") + cases[i].name + "\"");
		EXPECT_EQ(pRules->GetMappedDeltaState(i < 2 ? i : i + 1), cases[i].state);
	}
}

TEST_F(FlexRulesTest, InputWeightsByNameAndWhatIsBeyondThem)
{
	CDmeFlexRules* pRules = New<CDmeFlexRules>("DmeFlexRules", "rules");
	Rule<CDmeFlexRulePassThrough>(pRules, "DmeFlexRulePassThrough", "A");
	Rule<CDmeFlexRulePassThrough>(pRules, "DmeFlexRulePassThrough", "A"); // the first of a name counts
	SetInput(pRules, 0, 0.25f);
	SetInput(pRules, 1, 0.5f);
	EXPECT_FLOAT_EQ(pRules->GetDeltaStateWeight("A"), 0.25f);
	EXPECT_EQ(pRules->GetDeltaStateWeight("a"), 0.0f); // case-sensitive
	EXPECT_EQ(pRules->GetDeltaStateWeight("nothing"), 0.0f);
	// A rule beyond the end of the weights reads 0.
	CDmeFlexRulePassThrough* pLate = New<CDmeFlexRulePassThrough>("DmeFlexRulePassThrough", "late");
	pRules->AddRule(pLate);
	EXPECT_EQ(pRules->GetDeltaStateWeight("late"), 0.0f);

	// A pass-through rule named like no rule of its flex rules gets 0.
	CDmeFlexRules* pOther = New<CDmeFlexRules>("DmeFlexRules", "other");
	CDmeFlexRulePassThrough* pStray = Rule<CDmeFlexRulePassThrough>(pOther, "DmeFlexRulePassThrough", "stray");
	pStray->SetValue("result", 5.0f);
	pStray->SetName("renamed");
	pStray->Operate();
	EXPECT_EQ(pStray->GetResult(), 0.0f);
	EXPECT_EQ(pStray->GetFlexRules(), pOther);
	// A rule no flex rules hold keeps its result.
	CDmeFlexRulePassThrough* pLoose = New<CDmeFlexRulePassThrough>("DmeFlexRulePassThrough", "loose");
	pLoose->SetValue("result", 5.0f);
	pLoose->Operate();
	EXPECT_EQ(pLoose->GetResult(), 5.0f);
}

TEST_F(FlexRulesTest, ExpressionRulesEvaluateOverWeightsByTheirWrittenNames)
{
	CDmElement* pTarget = Target({"sum", "bad"});
	CDmeFlexRules* pRules = New<CDmeFlexRules>("DmeFlexRules", "rules");
	pRules->SetTarget(pTarget);
	Rule<CDmeFlexRuleLocalVar>(pRules, "DmeFlexRuleLocalVar", "x");
	Rule<CDmeFlexRuleLocalVar>(pRules, "DmeFlexRuleLocalVar", "y");
	CDmeFlexRuleExpression* pSum = Rule<CDmeFlexRuleExpression>(pRules, "DmeFlexRuleExpression", "sum");
	// x used twice, and once written X: collected once as "x", looked up as written first.
	pSum->SetValue("expr", "x + y * 2 + X");
	CDmeFlexRuleExpression* pBad = Rule<CDmeFlexRuleExpression>(pRules, "DmeFlexRuleExpression", "bad");
	pBad->SetValue("expr", "(x +");
	pBad->SetValue("result", 7.0f);
	SetInput(pRules, 0, 1.0f);
	SetInput(pRules, 1, 3.0f);

	g_pDmElementFramework->FlushChanges(); // parses the expressions
	pSum->Operate();
	EXPECT_FLOAT_EQ(pSum->GetResult(), 1.0f + 6.0f + 1.0f);
	pBad->Operate();
	EXPECT_FLOAT_EQ(pBad->GetResult(), 7.0f); // a failed evaluation leaves the result
	pRules->Operate();
	EXPECT_FLOAT_EQ(Weight(pTarget, 0).x, 8.0f);
	EXPECT_FLOAT_EQ(Weight(pTarget, 1).y, 7.0f);
}

TEST_F(FlexRulesTest, MapIsKeptUntilTargetOrRulesChange)
{
	CDmElement* pTarget = Target({"A", "B"});
	CDmeFlexRules* pRules = New<CDmeFlexRules>("DmeFlexRules", "rules");
	pRules->SetTarget(pTarget);
	Rule<CDmeFlexRuleLocalVar>(pRules, "DmeFlexRuleLocalVar", "B");
	g_pDmElementFramework->FlushChanges();
	EXPECT_EQ(pRules->GetMappedDeltaState(0), 1);

	// Renaming the target's state alone keeps the old map.
	CDmElement* pStateB = g_pDataModel->GetElement(
		pTarget->FindAttribute("deltaStates")->ArrayStorage<DmElementHandle_t>()[1]);
	CDmElement* pStateA = g_pDataModel->GetElement(
		pTarget->FindAttribute("deltaStates")->ArrayStorage<DmElementHandle_t>()[0]);
	pStateB->SetName("renamed");
	pStateA->SetName("B");
	g_pDmElementFramework->FlushChanges();
	EXPECT_EQ(pRules->GetMappedDeltaState(0), 1);
	// Setting the target again rebuilds it.
	pRules->SetTarget(nullptr);
	pRules->SetTarget(pTarget);
	g_pDmElementFramework->FlushChanges();
	EXPECT_EQ(pRules->GetMappedDeltaState(0), 0);

	// A target without weights gets nothing written; a mistyped "result" reads 0.
	CDmElement* pNoWeights = NewElement("DmElement", "noWeights");
	pRules->SetTarget(pNoWeights);
	pRules->Operate();
	CUtlVector<CDmAttribute*> outputs;
	pRules->GetOutputAttributes(outputs);
	EXPECT_EQ(outputs.Count(), 0);
}

// The rules' names are looked up through an index during a pass; whatever happens to the rules between two passes
// must be seen by the second, whether or not the flex rules themselves ran in the first.
TEST_F(FlexRulesTest, NamesLookedUpInAPassFollowRulesChangedBeforeIt)
{
	struct FlexChangeCase_t
	{
		const char* what;
		void (*change)(CDmElement* pA, CDmElement* pB, CDmElement* pL);
		float b, e; // the results of rules 1 and 2 in the second pass
	};
	const FlexChangeCase_t cases[] = {
		{"a rule takes a name that named nothing",
		 [](CDmElement*, CDmElement* pB, CDmElement*) { pB->SetName("N"); }, 0.2f, 0.1f + 100.0f * 0.2f},
		{"an earlier rule takes a later one's name",
		 [](CDmElement* pA, CDmElement*, CDmElement*) { pA->SetName("B"); }, 0.1f, 10.0f * 0.1f},
		{"the first of a name is destroyed",
		 [](CDmElement* pA, CDmElement*, CDmElement*) { g_pDataModel->DestroyElement(pA->GetHandle()); }, 0.2f, 10.0f * 0.2f},
		// No rule looks the renamed one up by its old name.
		{"a rule nothing reads takes a name that named nothing",
		 [](CDmElement*, CDmElement*, CDmElement* pL) { pL->SetName("N"); }, 0.2f, 0.1f + 10.0f * 0.2f + 100.0f * 0.4f},
	};
	for (const FlexChangeCase_t& c : cases)
		for (const bool bRulesRun : {true, false})
		{
			SCOPED_TRACE(std::string(c.what) + (bRulesRun ? ", flex rules run" : ", only the rules run"));
			CDmeFlexRules* pRules = New<CDmeFlexRules>("DmeFlexRules", "rules");
			CDmeFlexRulePassThrough* pA = Rule<CDmeFlexRulePassThrough>(pRules, "DmeFlexRulePassThrough", "A");
			CDmeFlexRulePassThrough* pB = Rule<CDmeFlexRulePassThrough>(pRules, "DmeFlexRulePassThrough", "B");
			CDmeFlexRuleExpression* pE = Rule<CDmeFlexRuleExpression>(pRules, "DmeFlexRuleExpression", "E");
			pE->SetValue("expr", "A + 10 * B + 100 * N");
			CDmeFlexRuleLocalVar* pL = Rule<CDmeFlexRuleLocalVar>(pRules, "DmeFlexRuleLocalVar", "L");
			SetInput(pRules, 0, 0.1f);
			SetInput(pRules, 1, 0.2f);
			SetInput(pRules, 3, 0.4f);
			std::vector<DmElementHandle_t> operators = {pA->GetHandle(), pB->GetHandle(), pE->GetHandle(), pL->GetHandle()};
			if (bRulesRun)
				operators.push_back(pRules->GetHandle());
			// The framework is given the operators that still exist.
			auto pass = [&] {
				CUtlVector<IDmeOperator*> list;
				for (DmElementHandle_t h : operators)
					if (CDmeOperator* pOperator = g_pDataModel->GetElement<CDmeOperator>(h))
						list.AddToTail(pOperator);
				g_pDmElementFramework->SetOperators(list);
				g_pDmElementFramework->Operate();
				g_pDmElementFramework->FlushChanges();
			};
			pass();
			ASSERT_FLOAT_EQ(pB->GetResult(), 0.2f);
			ASSERT_FLOAT_EQ(pE->GetResult(), 0.1f + 10.0f * 0.2f);

			CUtlVector<IDmeOperator*> none; // the framework holds no operator that the change may destroy
			g_pDmElementFramework->SetOperators(none);
			c.change(pA, pB, pL);
			pB->SetValue("result", -1.0f); // both rules run again
			pE->SetValue("result", -1.0f);
			pass();
			EXPECT_FLOAT_EQ(pB->GetResult(), c.b);
			EXPECT_FLOAT_EQ(pE->GetResult(), c.e);
		}
}

// Flex rules read from a keyvalues2 text: the expression rules have programs before anything is edited.
class FlexRulesFileTest : public DmxTest
{
};

TEST_F(FlexRulesFileTest, ExpressionRulesReadFromAFileEvaluateInTheirFirstPass)
{
	const std::string text = R"(<!-- dmx encoding keyvalues2 4 format dmx 22 -->
"DmeFlexRules"
{
	"id" "elementid" "30000001-0000-0000-0000-000000000001"
	"name" "string" "rules"
	"deltaStates" "element_array"
	[
		"DmeFlexRulePassThrough"
		{
			"id" "elementid" "30000002-0000-0000-0000-000000000002"
			"name" "string" "x"
			"result" "float" "0"
		},
		"DmeFlexRuleExpression"
		{
			"id" "elementid" "30000003-0000-0000-0000-000000000003"
			"name" "string" "double"
			"result" "float" "0"
			"expr" "string" "x * 2"
		}
	]
	"deltaStateWeights" "vector2_array" [ "3 0", "0 0" ]
	"target" "DmElement"
	{
		"id" "elementid" "30000004-0000-0000-0000-000000000004"
		"name" "string" "mesh"
		"deltaStates" "element_array"
		[
			"DmElement"
			{
				"id" "elementid" "30000005-0000-0000-0000-000000000005"
				"name" "string" "double"
			}
		]
		"deltaStateWeights" "vector2_array" [ "0 0" ]
	}
}
)";
	CDmElement* pRoot = LoadDmxBytes(text, true, "flexrules.dmx");
	auto* pRules = dynamic_cast<CDmeFlexRules*>(pRoot);
	ASSERT_NE(pRules, nullptr);
	CDmeFlexRuleBase* pPass = pRules->GetRule(0);
	CDmeFlexRuleBase* pDouble = pRules->GetRule(1);
	ASSERT_TRUE(pPass && pDouble);
	CUtlVector<IDmeOperator*> operators;
	operators.AddToTail(pPass);
	operators.AddToTail(pDouble);
	operators.AddToTail(pRules);
	g_pDmElementFramework->SetOperators(operators);
	g_pDmElementFramework->Operate();
	g_pDmElementFramework->FlushChanges();
	EXPECT_FLOAT_EQ(pPass->GetResult(), 3.0f);
	EXPECT_FLOAT_EQ(pDouble->GetResult(), 6.0f);
	const CDmElement* pTarget = pRules->GetTarget();
	ASSERT_NE(pTarget, nullptr);
	EXPECT_FLOAT_EQ(pTarget->FindAttribute("deltaStateWeights")->ArrayStorage<Vec2D<float>>()[0].y, 6.0f);
	CUtlVector<IDmeOperator*> none;
	g_pDmElementFramework->SetOperators(none);
}
} // namespace
