/*
 * Answers a graph instance's questions about its surroundings with values a test has set. A
 * blackboard lookup returns this same object, whose variable lookup then reads from the second
 * instance in m_pBlackboard.
 */
#include <pulse_runtime_testing/testpulseinstance.h>

#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_testing/testpulsesystem.h>

float CTestPulseGraphInstance::GetCurrentTime(PulseSymbol_t* clockName)
{
	if (clockName)
		MakePulseSymbol(*clockName, "TestClock");
	return m_pSystem ? float(m_pSystem->GetTime()) : 0.0f;
}

IPulseGameBlackboard* CTestPulseGraphInstance::FindGameBlackboard(const PulseSymbol_t& name)
{
	PulseSymbol_t own;
	MakePulseSymbol(own, m_BlackboardName.Get() ? m_BlackboardName.Get() : "");
	// Without a second instance even a matching name finds nothing.
	return m_pBlackboard && PulseSymbolEquals(own, name) ? this : nullptr;
}

CBasePulseGraphInstance* CTestPulseGraphInstance::FindEntityGraphInstance(const CPulseVariant&)
{
	return m_pEntityTarget;
}

void CTestPulseGraphInstance::FirePublicOutput(PulseRuntimeOutputIndex_t output, CPulseArgumentList*)
{
	m_FiredOutputs.AddToTail(output.m_Value);
}

bool CTestPulseGraphInstance::FindBlackboardVariable(PulseDocNodeID_t, const char* name,
	const CPulseValueFullType** type, void** value)
{
	const CPulseGraphDef* graph = m_pBlackboard ? m_pBlackboard->GetGraphDef() : nullptr;
	if (!graph)
		return false;
	const PulseRuntimeVarIndex_t var = graph->FindVariableByName(name);
	// An unknown name is not checked separately: it is refused when its index has no storage. On
	// failure neither output is written, and a caller may pass null for either.
	void* storage = m_pBlackboard->GetVariableStorage(var);
	if (!storage)
		return false;
	if (type)
		*type = graph->GetVariableType(var);
	if (value)
		*value = storage;
	return true;
}
