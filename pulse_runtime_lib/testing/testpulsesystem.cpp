/*
 * Serves as the process-wide Pulse system during a test, counting what graph instances report and
 * holding back their deliveries. Scheduling and observer calls just add to two queues;
 * AdvanceClock moves the time and then calls DeliverOne until nothing is due or the limit is
 * reached. Cursors whose yield ended are gathered in a set, and their queued entries are purged
 * before the queues are used again.
 */
#include <pulse_runtime_testing/testpulsesystem.h>

#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>

#include <algorithm>

CTestPulseSystem::CTestPulseSystem() : m_pPrevious(g_pPulseSystem)
{
	g_pPulseSystem = this;
}

CTestPulseSystem::~CTestPulseSystem()
{
	// The earlier system is put back, so nested test systems have to be destroyed in reverse order
	// of creation.
	g_pPulseSystem = m_pPrevious;
}

void CTestPulseSystem::RegisterGraphInstance(CBasePulseGraphInstance* instance)
{
	++m_nRegistrations;
	m_Instances.AddToTail(instance);
	// Both arrays grow and shrink together, because the lookup pairs them by index.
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
	{
		// An id given by the test replaces the instance's own: after setting 5, the instance is
		// found by 5 and no longer by its own id.
		const uint32 id = m_InstanceIds[i] ? m_InstanceIds[i] : m_Instances[i]->GetInstanceID().m_Value;
		if (id == instanceId)
			return m_Instances[i];
	}
	return nullptr;
}

int32 CTestPulseSystem::BeginCursorRun(CPulseExecCursor*, void** savedState)
{
	if (savedState)
		*savedState = nullptr;
	// Refused runs are counted too, since the answer is not looked at here.
	++m_nCursorRuns;
	return m_nBeginCursorRunAnswer;
}

void CTestPulseSystem::EndCursorRun(CPulseExecCursor*, void*) {}

void CTestPulseSystem::ScheduleCursorWake(CPulseExecCursor* cursor, float delaySeconds)
{
	// The purge must come before the new wake is added. A cursor that ended one yield and starts
	// another is still in the ended set, and a later purge would remove its new wake.
	DropEndedYields();
	m_ScheduledWakes.AddToTail(delaySeconds);
	// The delay is recorded even for a null cursor, but only a real one is queued. At time 2.0 a
	// delay of 0.5 is due at 2.5; the sequence number settles ties.
	if (cursor)
		m_Wakes.push_back({cursor, m_flTime + double(delaySeconds), m_nSequence++});
}

void CTestPulseSystem::ScheduleCursorResume(CPulseExecCursor* cursor, const CPulse_ResumePoint& point)
{
	if (!cursor)
		return;
	DropEndedYields();
	Resume_t resume{cursor, CPulse_ResumePoint(), -1, 0, 0};
	// Just the connection part of the point is copied; the other members of the resume point keep
	// their defaults.
	static_cast<CPulse_OutflowConnection&>(resume.m_Point) = point;
	m_Resumes.push_back(std::move(resume));
}

void CTestPulseSystem::NotifyCursorObserver(int32 subjectCursorId, uint64 observerHandle, int32 result)
{
	DropEndedYields();
	m_Resumes.push_back({nullptr, CPulse_ResumePoint(), subjectCursorId, observerHandle, result});
}

void CTestPulseSystem::OnCursorYieldEnded(CPulseExecCursor* cursor)
{
	// Nothing reaches a cursor whose yield ended.
	m_EndedYields.insert(cursor);
}

// Cursors are compared by address and not dereferenced, so one that has been deleted does no harm
// here. The queues are mutable so that const queries can purge as well.
void CTestPulseSystem::DropEndedYields() const
{
	if (m_EndedYields.empty())
		return;
	m_Wakes.erase(std::remove_if(m_Wakes.begin(), m_Wakes.end(),
					  [&](const Wake_t& w) { return m_EndedYields.count(w.m_pCursor) != 0; }),
		m_Wakes.end());
	// Observer results carry a null cursor and stay queued whatever yields have ended.
	m_Resumes.erase(std::remove_if(m_Resumes.begin(), m_Resumes.end(),
						[&](const Resume_t& r) { return r.m_pCursor && m_EndedYields.count(r.m_pCursor) != 0; }),
		m_Resumes.end());
	m_EndedYields.clear();
}

void CTestPulseSystem::NotifyObservableVariableChanged(const char* clockName, CBasePulseGraphInstance*,
	int32 variableIndex, const void*, const void*)
{
	// A null clock name becomes empty text, as std::string cannot be built from null.
	m_ObservableChanges.push_back({clockName ? clockName : "", variableIndex});
}

void CTestPulseSystem::OnCursorInstruction(CPulseExecCursor*, int32, int32)
{
	++m_nInstructionsSeen;
}

const void* CTestPulseSystem::FindBreakpoint(const void* definitionHandle, int32 editorNodeId)
{
	auto found = m_Breakpoints.find({definitionHandle, editorNodeId});
	return found == m_Breakpoints.end() ? nullptr : &found->second;
}

void CTestPulseSystem::LoadCursorSystemState(CPulseExecCursor*, KeyValues3*) {}

void CTestPulseSystem::SaveCursorSystemState(CPulseExecCursor*, KeyValues3*) {}

void CTestPulseSystem::LoadSystemState(CBasePulseGraphInstance*, KeyValues3* state)
{
	++m_nSystemStateLoads;
	if (state)
		m_LoadedSystemState.CopyFrom(*state);
	else
		m_LoadedSystemState.SetToNull();
}

void CTestPulseSystem::SaveSystemState(CBasePulseGraphInstance*, KeyValues3* state)
{
	if (state)
		state->CopyFrom(m_SystemStateToSave);
}

PulseTypeServiceTable_t CTestPulseSystem::GetTypeServices()
{
	return PulseTypeServiceTable_t{kTypeServiceCount, m_TypeServices};
}

const PulseOpaqueHandleTable_t* CTestPulseSystem::GetOpaqueHandleTable(const CPulseValueFullType&)
{
	return &m_OpaqueHandles;
}

// ---- deliveries ----

bool CTestPulseSystem::IsWakePending(const CPulseExecCursor* cursor, float* remaining) const
{
	DropEndedYields();
	for (const Wake_t& wake : m_Wakes)
		if (wake.m_pCursor == cursor)
		{
			// An overdue wake reports 0 rather than a negative time: due at 2.5 and asked at 3.0
			// gives 0.
			if (remaining)
				*remaining = float(std::max(0.0, wake.m_flDue - m_flTime));
			return true;
		}
	return false;
}

void CTestPulseSystem::CancelWake(const CPulseExecCursor* cursor)
{
	DropEndedYields();
	m_Wakes.erase(std::remove_if(m_Wakes.begin(), m_Wakes.end(), [&](const Wake_t& w) { return w.m_pCursor == cursor; }),
		m_Wakes.end());
}

bool CTestPulseSystem::DeliverOne()
{
	// Purged on each delivery, because the one before may have ended other yields. Queued resumes
	// and observer results go ahead of wakes, even overdue ones.
	DropEndedYields();
	if (!m_Resumes.empty())
	{
		// Taken off the queue first: the delivery may queue more, or end the cursor's yield.
		Resume_t resume = std::move(m_Resumes.front());
		m_Resumes.pop_front();
		// The upper 32 bits of an observer handle are the instance id and the lower 32 the cursor
		// id, so 0x0000000500000003 means cursor 3 in instance 5. A result whose instance or
		// cursor is gone is dropped, yet still counts as a delivery.
		if (resume.m_pCursor)
			resume.m_pCursor->Resume(resume.m_Point);
		else if (CBasePulseGraphInstance* instance = FindGraphInstance(uint32(resume.m_nObserver >> 32)))
		{
			IPulseCursorInstance* face = GetPulseCursorInstance(instance);
			// The observer may complete (and be deleted) inside; it is not touched afterwards.
			if (CPulseExecCursor* observer = face->FindSuspendedCursor(int32(uint32(resume.m_nObserver))))
				observer->NotifyObserver(resume.m_nSubject, PulseCursorExecResult_t(resume.m_nResult));
		}
		return true;
	}
	// Picks the earliest due wake, and the first requested among equals: of two due at 1.0 with
	// sequences 4 and 2, the one with 2 goes first.
	auto due = m_Wakes.end();
	for (auto it = m_Wakes.begin(); it != m_Wakes.end(); ++it)
		if (it->m_flDue <= m_flTime &&
			(due == m_Wakes.end() || it->m_flDue < due->m_flDue ||
				(it->m_flDue == due->m_flDue && it->m_nSequence < due->m_nSequence)))
			due = it;
	if (due == m_Wakes.end())
		return false;
	// The pointer is copied out because erase invalidates the iterator. Erasing before waking lets
	// the cell schedule a new wake for the same cursor.
	CPulseExecCursor* cursor = due->m_pCursor;
	m_Wakes.erase(due);
	cursor->WakeYieldingCell(0, 0);
	return true;
}

void CTestPulseSystem::AdvanceClock(double seconds)
{
	// The clock jumps the whole step before deliveries start. After advancing from 0 by 5, a wake
	// due at 1 runs at time 5, and a one-second wait it starts is due at 6.
	m_flTime += seconds;
	// A bound on deliveries keeps a graph that keeps rescheduling itself from hanging a test.
	for (int32 guard = 0; guard < m_nDeliveryLimit && DeliverOne(); ++guard)
	{
	}
}
