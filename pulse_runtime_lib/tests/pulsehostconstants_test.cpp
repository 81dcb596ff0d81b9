// Constants of the kinds whose stored form passes through a host interface (entity handles, game times,
// world-space positions): a definition holding one prepares, and each GET_CONST delivers the stored value.
#include "pulsecursortestsystem.h"

#include <logtestsupport/logcapture.h>

using pulsetest::CTestCursorInstance;
using pulsetest::LoadGraph;

namespace
{
// Register, constant and writing instruction share the same index, 0 to 2, so a mix-up between
// kinds shows as a wrong value below.
const char* kHostConstantsGraph = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
		{ m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 0 },
		{ m_nCode = "GET_CONST" m_nReg0 = 1 m_nConstIdx = 1 },
		{ m_nCode = "GET_CONST" m_nReg0 = 2 m_nConstIdx = 2 },
		{ m_nCode = "RETURN_VOID" } ]
	m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_EHANDLE" m_OriginName = "who" m_nWrittenByInstruction = 0 },
		{ m_nReg = 1 m_Type = "PVAL_GAMETIME" m_OriginName = "when" m_nWrittenByInstruction = 1 },
		{ m_nReg = 2 m_Type = "PVAL_VEC3_WORLDSPACE" m_OriginName = "where" m_nWrittenByInstruction = 2 } ]
	m_InstructionEditorIDs = [ 1, 2, 3, 4 ] } ]
	m_Constants = [ { m_Type = "PVAL_EHANDLE" m_Value = null }, { m_Type = "PVAL_GAMETIME" m_Value = 2.5 },
		{ m_Type = "PVAL_VEC3_WORLDSPACE" m_Value = [ 1.0, 2.0, 3.0 ] } ] })";
} // namespace

TEST(PulseHostConstants, ConstantsOfHostKindsPrepareAndLoad)
{
	CPulseGraphDef graph;
	CUtlString error;
	testsupport::CLogCapture log;
	ASSERT_TRUE(LoadGraph(graph, kHostConstantsGraph, &error)) << error.Get();
	CTestCursorInstance instance(&graph);
	// Held by a plain pointer, as the cursor is given up through ReleaseIfFinished at the end.
	auto* cursor = new CPulseExecCursor(&instance);
	cursor->RunCursor(0, 0);
	ASSERT_TRUE(cursor->IsCompleted());
	// Refers into the cursor, so it may be used only until the cursor is released. Completion is
	// asserted first, when all three registers have been written.
	const PulseExecFrame& frame = cursor->GetActiveFrame();
	// A null entity handle is stored with all bits set, not as zero.
	EXPECT_EQ(*static_cast<const uint32*>(frame.GetRegister(0)), 0xFFFFFFFFu);
	// Exact comparison is fine here, since 2.5 and the whole numbers below have exact float forms.
	EXPECT_EQ(*static_cast<const float*>(frame.GetRegister(1)), 2.5f);
	const float* where = static_cast<const float*>(frame.GetRegister(2));
	EXPECT_EQ(where[0], 1.0f);
	EXPECT_EQ(where[1], 2.0f);
	EXPECT_EQ(where[2], 3.0f);
	EXPECT_TRUE(cursor->ReleaseIfFinished());
}
