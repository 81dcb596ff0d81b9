// The operator base: dirty state and sort key through evaluation passes, names, and the gathering of the operators
// an operator or an element depends on (including operators that feed each other).
#include "movieoperatortest.h"

#include <movieobjects/dmechannel.h>
#include <movieobjects/dmeexpressionoperator.h>

#include <logtestsupport/logcapture.h>

#include <string>
#include <vector>

namespace
{
using OperatorTest = MovieOperatorTest;

// A pass channel copying from.attr into to.attr.
CDmeChannel* Connect(OperatorTest&, CDmeChannel* pChannel, CDmElement* pFrom, const char* from, CDmElement* pTo,
	const char* to)
{
	pChannel->SetInput(pFrom, from);
	pChannel->SetOutput(pTo, to);
	return pChannel;
}

TEST_F(OperatorTest, NewOperatorIsDirtyWithoutSortKeyUntilAPassSelectsIt)
{
	CDmElement* pData = NewElement("DmElement", "data");
	pData->SetValue("a", 1.0f);
	pData->SetValue("b", 0.0f);
	CDmeChannel* pChannel = New<CDmeChannel>("DmeChannel", "ch");
	ASSERT_NE(pChannel, nullptr);
	Connect(*this, pChannel, pData, "a", pData, "b");
	EXPECT_EQ(pChannel->GetSortKey(), -1);
	EXPECT_TRUE(pChannel->CDmeOperator::IsDirty());

	RunPass({pChannel});
	EXPECT_EQ(pChannel->GetSortKey(), 0);
	EXPECT_FALSE(pChannel->CDmeOperator::IsDirty());
	EXPECT_FLOAT_EQ(pData->GetValue<float>("b"), 1.0f);

	// A change of one of its own attributes makes it dirty again.
	pChannel->SetValue("fromIndex", 0);
	EXPECT_FALSE(pChannel->CDmeOperator::IsDirty()); // an equal value changes nothing
	pChannel->SetValue("fromIndex", 3);
	EXPECT_TRUE(pChannel->CDmeOperator::IsDirty());
}

TEST_F(OperatorTest, OperatorNameIsTheElementName)
{
	CDmeExpressionOperator* pNamed = New<CDmeExpressionOperator>("DmeExpressionOperator", "smile");
	CDmeExpressionOperator* pEmpty = New<CDmeExpressionOperator>("DmeExpressionOperator", "");
	EXPECT_STREQ(pNamed->GetOperatorName(), "smile");
	EXPECT_STREQ(pEmpty->GetOperatorName(), "");
	// An operator class that does not name itself answers the interface's own text.
	struct Bare : IDmeOperator
	{
		bool IsDirty() override { return false; }
		void ClearDirty() override {}
		void Operate() override {}
		void GetInputAttributes(CUtlVector<CDmAttribute*>&) override {}
		void GetOutputAttributes(CUtlVector<CDmAttribute*>&) override {}
		void SetSortKey(int) override {}
		int GetSortKey() const override { return 0; }
	} bare;
	EXPECT_STREQ(bare.GetOperatorName(), "Unknown");
}

TEST_F(OperatorTest, AbstractOperatorTypeCreatesNothingAndOperatorsAreOperators)
{
	EXPECT_EQ(g_pDataModel->CreateElement("DmeOperator", "x"), DMELEMENT_HANDLE_INVALID);
	CDmeChannel* pChannel = New<CDmeChannel>("DmeChannel");
	ASSERT_NE(pChannel, nullptr);
	CDmElement* pElement = pChannel;
	EXPECT_EQ(g_pDataModel->GetElement(pChannel->GetHandle()), pElement);
	const CUtlSymbolLarge operatorType = g_pDataModel->FindSymbol("DmeOperator");
	EXPECT_TRUE(pElement->IsA(operatorType));
	EXPECT_EQ(pElement->GetInheritanceDepth(operatorType), 1);
	EXPECT_EQ(pElement->GetInheritanceDepth(g_pDataModel->FindSymbol("DmElement")), 2);
	EXPECT_EQ(pElement->GetInheritanceDepth(CUtlSymbolLarge()), 2);
	EXPECT_TRUE(pElement->IsA(CUtlSymbolLarge()));
	EXPECT_EQ(pElement->GetInheritanceDepth(g_pDataModel->GetSymbol("DmeTransform")), -1);
}

TEST_F(OperatorTest, GatherInputOperatorsListsFeedersBeforeTheirReadersOnce)
{
	// source.s -> A -> mid.x ; source.s -> B -> mid.y ; C reads mid.x (through D, which packs x and y) ...
	CDmElement* pSource = NewElement("DmElement", "source");
	pSource->SetValue("s", 1.0f);
	CDmElement* pMid = NewElement("DmElement", "mid");
	pMid->SetValue("x", 0.0f);
	pMid->SetValue("y", 0.0f);
	pMid->SetValue("sum", 0.0f);
	CDmeChannel* pA = Connect(*this, New<CDmeChannel>("DmeChannel", "A"), pSource, "s", pMid, "x");
	CDmeChannel* pB = Connect(*this, New<CDmeChannel>("DmeChannel", "B"), pSource, "s", pMid, "y");
	// The expression reads two float attributes of its own, fed by channels from mid.
	CDmeExpressionOperator* pExpr = New<CDmeExpressionOperator>("DmeExpressionOperator", "E");
	pExpr->SetValue("p", 0.0f);
	pExpr->SetValue("q", 0.0f);
	CDmeChannel* pC = Connect(*this, New<CDmeChannel>("DmeChannel", "C"), pMid, "x", pExpr, "p");
	CDmeChannel* pD = Connect(*this, New<CDmeChannel>("DmeChannel", "D"), pMid, "y", pExpr, "q");

	CUtlVector<CDmeOperator*> list;
	pExpr->GatherInputOperators(list);
	ASSERT_EQ(list.Count(), 4);
	// Each feeder follows the operator feeding it; nothing twice.
	EXPECT_LT(list.Find(pA), list.Find(pC));
	EXPECT_LT(list.Find(pB), list.Find(pD));
	EXPECT_FALSE(list.HasElement(pExpr));

	// Gathering again appends nothing; an operator without inputs leaves the list alone.
	pExpr->GatherInputOperators(list);
	EXPECT_EQ(list.Count(), 4);
	CUtlVector<CDmeOperator*> other;
	other.AddToTail(pA);
	CDmeChannel* pUnfed = New<CDmeChannel>("DmeChannel", "unfed");
	pUnfed->GatherInputOperators(other);
	EXPECT_EQ(other.Count(), 1);
}

TEST_F(OperatorTest, GatherInputOperatorsOrdersFeedersDepthFirstInTheOrderTheyAreMet)
{
	// E reads p (fed by C from mid.x) and q (fed by D from mid.y); A feeds mid.x and B mid.y from source.s.
	CDmElement* pSource = NewElement("DmElement", "source");
	pSource->SetValue("s", 1.0f);
	CDmElement* pMid = NewElement("DmElement", "mid");
	pMid->SetValue("x", 0.0f);
	pMid->SetValue("y", 0.0f);
	Connect(*this, New<CDmeChannel>("DmeChannel", "A"), pSource, "s", pMid, "x");
	Connect(*this, New<CDmeChannel>("DmeChannel", "B"), pSource, "s", pMid, "y");
	CDmeExpressionOperator* pExpr = New<CDmeExpressionOperator>("DmeExpressionOperator", "E");
	pExpr->SetValue("p", 0.0f);
	pExpr->SetValue("q", 0.0f);
	Connect(*this, New<CDmeChannel>("DmeChannel", "C"), pMid, "x", pExpr, "p");
	Connect(*this, New<CDmeChannel>("DmeChannel", "D"), pMid, "y", pExpr, "q");

	CUtlVector<CDmeOperator*> list;
	pExpr->GatherInputOperators(list);
	std::vector<std::string> names;
	for (CDmeOperator* pOperator : list)
		names.push_back(pOperator->GetName());
	// The referrers of an element are met newest first: D before C under E, B before A under mid. Each feeder comes
	// right before the operator it feeds, and a feeder met again under a later operator is not listed twice.
	EXPECT_EQ(names, (std::vector<std::string>{"B", "D", "A", "C"}));
}

TEST_F(OperatorTest, GatherInputOperatorsFollowsAChainOfFiftyThousandChannels)
{
	// Channel i copies node i - 1 into node i: each channel is fed by the one before it, a chain as deep as the
	// number of channels, which the gathering must walk without a call per link.
	constexpr int COUNT = 50000;
	std::vector<CDmElement*> nodes;
	std::vector<CDmeChannel*> channels;
	for (int i = 0; i <= COUNT; ++i)
	{
		nodes.push_back(NewElement("DmElement", "node"));
		nodes.back()->SetValue("v", float(i));
	}
	for (int i = 1; i <= COUNT; ++i)
		channels.push_back(Connect(*this, New<CDmeChannel>("DmeChannel", "link"), nodes[i - 1], "v", nodes[i], "v"));

	CUtlVector<CDmeOperator*> list;
	channels.back()->GatherInputOperators(list);
	ASSERT_EQ(list.Count(), COUNT - 1);
	for (int i = 0; i < COUNT - 1; ++i)
	{
		if (list[i] != channels[i])
		{
			ADD_FAILURE() << "entry " << i << " is not channel " << i;
			break;
		}
	}
}

TEST_F(OperatorTest, OperatorsFeedingEachOtherEndTheGatheringAndBothRunWithTheCycleWarning)
{
	CDmElement* pData = NewElement("DmElement", "data");
	pData->SetValue("a", 1.0f);
	pData->SetValue("b", 2.0f);
	CDmeChannel* pAB = Connect(*this, New<CDmeChannel>("DmeChannel", "ab"), pData, "a", pData, "b");
	CDmeChannel* pBA = Connect(*this, New<CDmeChannel>("DmeChannel", "ba"), pData, "b", pData, "a");

	CUtlVector<CDmeOperator*> list;
	pAB->GatherInputOperators(list); // would recurse without end without the in-progress guard
	EXPECT_EQ(list.Count(), 1);
	EXPECT_TRUE(list.HasElement(pBA));
	CUtlVector<CDmeOperator*> forElement;
	GatherOperatorsForElement(pData, forElement);
	EXPECT_EQ(forElement.Count(), 2);

	testsupport::CLogCapture capture;
	RunPass({pAB, pBA});
	EXPECT_TRUE(capture.Has("Operator cycle found during dependency graph traversal!\n"));
	EXPECT_GE(pAB->GetSortKey(), 0);
	EXPECT_GE(pBA->GetSortKey(), 0);
	// Both ran: whichever ran last copied the other's new value, so the two agree.
	EXPECT_FLOAT_EQ(pData->GetValue<float>("a"), pData->GetValue<float>("b"));
}

TEST_F(OperatorTest, GatherOperatorsForElementFindsWritersThroughAttributeReferences)
{
	CDmElement* pSource = NewElement("DmElement", "source");
	pSource->SetValue("s", 1.0f);
	CDmElement* pTarget = NewElement("DmElement", "target");
	pTarget->SetValue("t", 0.0f);
	// An attribute reference element naming target.t, held by an operator.
	CDmElement* pReference = NewElement("DmeAttributeReference", "ref");
	pReference->SetValue("element", pTarget->GetHandle());
	CDmeExpressionOperator* pWriter = New<CDmeExpressionOperator>("DmeExpressionOperator", "writer");
	pWriter->SetValue("output", pReference->GetHandle());
	CDmeChannel* pFeeder = Connect(*this, New<CDmeChannel>("DmeChannel", "feed"), pSource, "s", pWriter, "result");

	CUtlVector<CDmeOperator*> list;
	GatherOperatorsForElement(pTarget, list);
	ASSERT_EQ(list.Count(), 1);
	EXPECT_EQ(list[0], pWriter);
	// The source is referred to by the feeding channel only, which has no feeders of its own.
	CUtlVector<CDmeOperator*> forSource;
	GatherOperatorsForElement(pSource, forSource);
	ASSERT_EQ(forSource.Count(), 1);
	EXPECT_EQ(forSource[0], pFeeder);
	CUtlVector<CDmeOperator*> none;
	GatherOperatorsForElement(NewElement("DmElement", "alone"), none);
	EXPECT_EQ(none.Count(), 0);
}
} // namespace
