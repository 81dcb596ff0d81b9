// A graph instance for tests: its clock is the test Pulse system's, and it can name a second instance as a game
// blackboard (so external calls have a target) or as the instance behind any entity value.
#pragma once

#include <pulse_runtime_lib/pulsegraphinstance.h>

class CTestPulseSystem;

class CTestPulseGraphInstance : public CBasePulseGraphInstance, public IPulseGameBlackboard
{
public:
	explicit CTestPulseGraphInstance(CTestPulseSystem* system = nullptr) : m_pSystem(system) {}

	float GetCurrentTime(PulseSymbol_t* clockName) override;
	IPulseGameBlackboard* FindGameBlackboard(const PulseSymbol_t& name) override;
	CBasePulseGraphInstance* FindEntityGraphInstance(const CPulseVariant& entity) override;
	void FirePublicOutput(PulseRuntimeOutputIndex_t output, CPulseArgumentList* args) override;

	// ---- the blackboard face of m_pBlackboard ----
	bool FindBlackboardVariable(PulseDocNodeID_t node, const char* name, const CPulseValueFullType** type,
		void** value) override;
	IPulseCursorInstance* GetBlackboardGraphInstance() override { return m_pBlackboard; }

	CTestPulseSystem* m_pSystem;
	// The instance behind the blackboard named m_BlackboardName, and behind every entity value.
	CBasePulseGraphInstance* m_pBlackboard = nullptr;
	CUtlString m_BlackboardName;
	CBasePulseGraphInstance* m_pEntityTarget = nullptr;
	CUtlVector<int32> m_FiredOutputs;
};
