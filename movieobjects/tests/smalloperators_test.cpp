// The connection, transform, expression and morph operators.
#include "movieoperatortest.h"

#include <movieobjects/dmeattributereference.h>
#include <movieobjects/dmeconnectionoperator.h>
#include <movieobjects/dmeexpressionoperator.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmemorphoperator.h>
#include <movieobjects/dmetransform.h>
#include <movieobjects/dmetransformoperator.h>
#include <movieobjects/dmevertexdata.h>

#include <datamodel/dmarrayattributeop.h>
#include <logtestsupport/logcapture.h>

#include <iterator>

namespace
{
using SmallOperatorTest = MovieOperatorTest;

TEST_F(SmallOperatorTest, ConnectionCopiesOneValueToEveryOutput)
{
	CDmElement* pData = NewElement("DmElement", "data");
	CDmAttribute* pSource = pData->CreateAttribute("source", AT_FLOAT_ARRAY);
	CDmArrayAttributeOp<float>(pSource).InsertMultipleBefore(0, 3);
	CDmArrayAttributeOp<float>(pSource).Set(1, 6.5f);
	pData->SetValue("asFloat", 0.0f);
	pData->SetValue("asInt", 0);
	CDmeConnectionOperator* pConnection = New<CDmeConnectionOperator>("DmeConnectionOperator", "connection");
	ASSERT_NE(pConnection->GetInput(), nullptr);
	pConnection->SetInput(pData, "source", 1);
	pConnection->AddOutput(pData, "asFloat");
	pConnection->AddOutput(pData, "missing"); // does not resolve: skipped
	pConnection->AddOutput(pData, "asInt");

	CUtlVector<CDmAttribute*> outputs;
	pConnection->GetOutputAttributes(outputs);
	EXPECT_EQ(outputs.Count(), 2);
	pConnection->Operate();
	EXPECT_FLOAT_EQ(pData->GetValue<float>("asFloat"), 6.5f);
	EXPECT_EQ(pData->GetValue<int>("asInt"), 6);

	// The input attribute's change mark makes it dirty; an index outside the array copies nothing.
	pConnection->ClearDirty();
	pSource->RemoveFlag(FATTRIB_DIRTY);
	EXPECT_FALSE(pConnection->IsDirty());
	CDmArrayAttributeOp<float>(pSource).Set(1, 1.0f);
	EXPECT_TRUE(pConnection->IsDirty());
	pConnection->SetInput(pData, "source", 9);
	pConnection->Operate();
	EXPECT_FLOAT_EQ(pData->GetValue<float>("asFloat"), 6.5f);

	// Destroying the operator takes its references with it.
	const DmElementHandle_t hInput = pConnection->GetInput()->GetHandle();
	const DmElementHandle_t hOutput = pConnection->GetOutput(0)->GetHandle();
	g_pDataModel->DestroyElement(pConnection->GetHandle());
	EXPECT_EQ(g_pDataModel->GetElement(hInput), nullptr);
	EXPECT_EQ(g_pDataModel->GetElement(hOutput), nullptr);
}

TEST_F(SmallOperatorTest, TransformOperatorWritesPositionAndOrientation)
{
	CDmeTransform* pTransform = New<CDmeTransform>("DmeTransform", "t");
	CDmeTransformOperator* pOperator = New<CDmeTransformOperator>("DmeTransformOperator", "op");
	CUtlVector<CDmAttribute*> outputs;
	pOperator->GetOutputAttributes(outputs);
	EXPECT_EQ(outputs.Count(), 0);
	pOperator->Operate(); // no transform: nothing

	pOperator->SetValue("transform", pTransform->GetHandle());
	pOperator->Operate();
	EXPECT_EQ(pTransform->GetPosition(), Vector(0, 0, 0));
	EXPECT_EQ(pTransform->GetOrientation(), Quaternion(0, 0, 0, 0)); // the defaults give the zero quaternion
	pOperator->SetValue("positionY", 2.0f);
	pOperator->SetValue("orientationW", 1.0f);
	pOperator->Operate();
	EXPECT_EQ(pTransform->GetPosition(), Vector(0, 2, 0));
	EXPECT_EQ(pTransform->GetOrientation(), Quaternion(0, 0, 0, 1));
	pOperator->GetOutputAttributes(outputs);
	EXPECT_EQ(outputs.Count(), 2);
	CUtlVector<CDmAttribute*> inputs;
	pOperator->GetInputAttributes(inputs);
	ASSERT_EQ(inputs.Count(), 7);
	EXPECT_STREQ(inputs[0]->GetName(), "positionX");
	EXPECT_STREQ(inputs[6]->GetName(), "orientationW");

	// A plain element gets both attributes created; a mistyped position keeps its value.
	CDmElement* pPlain = NewElement("DmElement", "plain");
	pPlain->SetValue("position", 5);
	pOperator->SetValue("transform", DMELEMENT_HANDLE_INVALID);
	pOperator->FindAttribute("transform")->SetElementTypeSymbol(CUtlSymbolLarge());
	pOperator->SetValue("transform", pPlain->GetHandle());
	testsupport::CLogCapture capture;
	pOperator->Operate();
	EXPECT_EQ(pPlain->GetValue<int>("position"), 5);
	EXPECT_TRUE(capture.Has("Requested DmAttribute"));
	EXPECT_EQ(pPlain->GetValue<Quaternion>("orientation"), Quaternion(0, 0, 0, 1));
}

TEST_F(SmallOperatorTest, ExpressionEvaluatesOverItsOwnFloatAttributes)
{
	CDmeExpressionOperator* pOperator = New<CDmeExpressionOperator>("DmeExpressionOperator", "expr");
	pOperator->SetValue("expr", "a + B");
	pOperator->SetValue("A", 1.0f);
	pOperator->SetValue("b", 2.0f);
	pOperator->SetValue("Result", 10.0f); // differs from "result" in case: a variable
	pOperator->SetValue("count", 4);      // not a float: no variable
	pOperator->Operate();
	EXPECT_FLOAT_EQ(pOperator->GetResult(), 3.0f);
	pOperator->SetValue("expr", "result * 0 + Result");
	pOperator->Operate();
	EXPECT_FLOAT_EQ(pOperator->GetResult(), 10.0f);

	CUtlVector<CDmAttribute*> inputs;
	pOperator->GetInputAttributes(inputs);
	ASSERT_EQ(inputs.Count(), 4); // A, b, Result, then expr
	EXPECT_STREQ(inputs[3]->GetName(), "expr");

	// A text that does not parse gives 0, and the result line still shows it.
	pOperator->SetValue("expr", "(a + ");
	pOperator->SetValue("spewresult", true);
	testsupport::CLogCapture capture;
	pOperator->Operate();
	EXPECT_EQ(pOperator->GetResult(), 0.0f);
	EXPECT_TRUE(capture.Has("expr = '0.000000'\n"));
}

TEST_F(SmallOperatorTest, MorphSetsMeshWeightsByNameInEitherOrder)
{
	CDmeMesh* pMesh = New<CDmeMesh>("DmeMesh", "mesh");
	ASSERT_NE(pMesh, nullptr);
	pMesh->AddDeltaState(New<CDmeVertexDeltaData>("DmeVertexDeltaData", "A_B"));
	pMesh->AddDeltaState(New<CDmeVertexDeltaData>("DmeVertexDeltaData", "smile"));
	CDmArrayRef<Vec2D<float>>(pMesh->FindAttribute("deltaStateWeights")).SetCount(2);
	CDmeMorphOperator* pMorph = New<CDmeMorphOperator>("DmeMorphOperator", "morph");
	pMorph->Operate(); // no mesh: nothing
	pMorph->SetMesh(pMesh);
	pMorph->AddDeltaStateWeight("B_A", 0.5f);
	pMorph->AddDeltaStateWeight("smile", 1)->SetValue("weight", 2); // an int weight reads converted
	pMorph->AddDeltaStateWeight("frown", 1.0f);
	testsupport::CLogCapture capture;
	pMorph->Operate();
	EXPECT_FLOAT_EQ(pMesh->GetDeltaStateWeight(0, 0).x, 0.5f);
	EXPECT_FLOAT_EQ(pMesh->GetDeltaStateWeight(0, 0).y, 0.5f);
	EXPECT_FLOAT_EQ(pMesh->GetDeltaStateWeight(1, 0).x, 2.0f);
	EXPECT_TRUE(capture.Has("MorphOperator::Operate: invalid delta state name: frown\n"));
	EXPECT_FALSE(capture.Has("invalid delta state name: B_A"));

	CUtlVector<CDmAttribute*> inputs;
	pMorph->GetInputAttributes(inputs);
	EXPECT_GE(inputs.Count(), 3); // the three weights at least
	EXPECT_STREQ(inputs[0]->GetName(), "weight");
}

TEST_F(SmallOperatorTest, MorphWithManyWeightsFindsTheStatesTheOneNameLookupFinds)
{
	// Enough entries for the pass to look names up in bulk; each must land where FindDeltaStateIndex sends it.
	CDmeMesh* pMesh = New<CDmeMesh>("DmeMesh", "mesh");
	ASSERT_NE(pMesh, nullptr);
	for (const char* name : {"A_B", "smile", "SMILE", "c_d_e"})
		pMesh->AddDeltaState(New<CDmeVertexDeltaData>("DmeVertexDeltaData", name));
	pMesh->AddDeltaState(nullptr); // an empty entry is no state
	for (const char* name : {"jaw", "lip_up"})
		pMesh->AddDeltaState(New<CDmeVertexDeltaData>("DmeVertexDeltaData", name));
	ASSERT_EQ(pMesh->DeltaStateWeightCount(0), 7);

	const struct
	{
		const char* name;
		int state; // -1: no state has the name in either order
	} entries[] = {
		{"b_a", 0},    // the parts sorted, matched without regard to case
		{"Smile", 1},  // the first of two states whose names differ only in case
		{"e_c_d", 3},  // three parts sorted
		{"JAW", 5},    // past the empty entry
		{"up_lip", 6},
		{"_jaw_", 5},  // outer underscores go with the sorting
		{"frown", -1},
		{"nose", -1},
		{"lip_up", 6}, // a later entry for the same state sets it again
	};
	CDmeMorphOperator* pMorph = New<CDmeMorphOperator>("DmeMorphOperator", "morph");
	pMorph->SetMesh(pMesh);
	float expected[7] = {};
	for (int i = 0; i < static_cast<int>(std::size(entries)); ++i)
	{
		ASSERT_EQ(pMesh->FindDeltaStateIndex(entries[i].name, true), entries[i].state) << entries[i].name;
		pMorph->AddDeltaStateWeight(entries[i].name, static_cast<float>(i + 1));
		if (entries[i].state >= 0)
			expected[entries[i].state] = static_cast<float>(i + 1);
	}
	testsupport::CLogCapture capture;
	pMorph->Operate();
	for (int state = 0; state < 7; ++state)
	{
		EXPECT_FLOAT_EQ(pMesh->GetDeltaStateWeight(state, 0).x, expected[state]) << state;
		EXPECT_FLOAT_EQ(pMesh->GetDeltaStateWeight(state, 0).y, expected[state]) << state;
	}
	EXPECT_TRUE(capture.Has("MorphOperator::Operate: invalid delta state name: frown\n"));
	EXPECT_TRUE(capture.Has("MorphOperator::Operate: invalid delta state name: nose\n"));
	EXPECT_FALSE(capture.Has("invalid delta state name: _jaw_"));
}
} // namespace
