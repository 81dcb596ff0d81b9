#include <pulse_runtime_testing/testpulsesystem.h>

CTestPulseSystem::CTestPulseSystem() : m_pPrevious(g_pPulseSystem)
{
	g_pPulseSystem = this;
}

CTestPulseSystem::~CTestPulseSystem()
{
	g_pPulseSystem = m_pPrevious;
}

void CTestPulseSystem::RegisterGraphInstance(CBasePulseGraphInstance* instance)
{
	m_Instances.AddToTail(instance);
	m_InstanceIds.AddToTail(0);
}

void CTestPulseSystem::UnregisterGraphInstance(CBasePulseGraphInstance* instance)
{
	for (int32 i = 0; i < m_Instances.Count(); ++i)
		if (m_Instances[i] == instance)
		{
			m_Instances.Remove(i);
			m_InstanceIds.Remove(i);
			return;
		}
}

CBasePulseGraphInstance* CTestPulseSystem::FindGraphInstance(uint32 instanceId)
{
	if (instanceId == 0)
		return nullptr;
	for (int32 i = 0; i < m_Instances.Count(); ++i)
		if (m_InstanceIds[i] == instanceId)
			return m_Instances[i];
	return nullptr;
}

int32 CTestPulseSystem::BeginCursorRun(CPulseExecCursor*, void** savedState)
{
	if (savedState)
		*savedState = nullptr;
	++m_nCursorRuns;
	return m_nBeginCursorRunAnswer;
}

void CTestPulseSystem::EndCursorRun(CPulseExecCursor*, void*) {}

void CTestPulseSystem::ScheduleCursorWake(CPulseExecCursor*, float delaySeconds)
{
	m_ScheduledWakes.AddToTail(delaySeconds);
}

void CTestPulseSystem::ScheduleCursorResume(CPulseExecCursor*, const CPulse_ResumePoint&) {}

void CTestPulseSystem::NotifyCursorObserver(int32, uint64, int32) {}

void CTestPulseSystem::OnCursorYieldEnded(CPulseExecCursor*) {}

void CTestPulseSystem::NotifyObservableVariableChanged(const char*, CBasePulseGraphInstance*, int32, const void*,
	const void*)
{
}

void CTestPulseSystem::OnCursorInstruction(CPulseExecCursor*, int32, int32)
{
	++m_nInstructionsSeen;
}

const void* CTestPulseSystem::FindBreakpoint(const void*, int32)
{
	return nullptr;
}

PulseTypeServiceTable_t CTestPulseSystem::GetTypeServices()
{
	return PulseTypeServiceTable_t{kTypeServiceCount, m_TypeServices};
}

const PulseOpaqueHandleTable_t* CTestPulseSystem::GetOpaqueHandleTable(const CPulseValueFullType&)
{
	return &m_OpaqueHandles;
}
