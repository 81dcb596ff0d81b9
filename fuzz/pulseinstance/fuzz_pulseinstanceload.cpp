// Fuzzed KeyValues3 text read as the saved form of an instance of a fixed graph (waits, yields, cycles, a limit
// count): the instance is loaded, saved again, its pending wakes and resumes are delivered, and it is shut down.
// No crash, leak or hang.
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourceloadinterface.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/logging.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace
{
// Loads each input as the saved state of an instance and takes it through a save, one event,
// delivery and shutdown. This graph is parsed and prepared once, in a static that also keeps the
// resource table alive between inputs, while the Pulse system and the instance are new for each
// input. Wakes and resumes scheduled on the system wait in its queues until DeliverAll drains
// them. The global system pointer is set before the instance is built and cleared only after it is
// destroyed.
const char* kGraph = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [
	{ m_Instructions = [ { m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 0 }, { m_nCode = "CELL_INVOKE" m_nInvokeBindingIndex = 0 }, { m_nCode = "RETURN_VOID" } ]
	  m_Registers = [ { m_nReg = 0 m_Type = "PVAL_FLOAT" m_OriginName = "seconds" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 1 } ]
	  m_InstructionEditorIDs = [ 10, 2, 12 ] },
	{ m_Instructions = [ { m_nCode = "CELL_INVOKE" m_nInvokeBindingIndex = 1 }, { m_nCode = "CELL_INVOKE" m_nInvokeBindingIndex = 2 }, { m_nCode = "RETURN_VOID" } ]
	  m_InstructionEditorIDs = [ 5, 4, 22 ] },
	{ m_Instructions = [ { m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 1 }, { m_nCode = "SET_VAR" m_nReg0 = 0 m_nVar = 0 }, { m_nCode = "RETURN_VOID" } ]
	  m_Registers = [ { m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "k" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 1 } ]
	  m_InstructionEditorIDs = [ 30, 31, 32 ] } ]
	m_Cells = [ { _class = "CPulseCell_Inflow_EventHandler" m_nEditorNodeID = 1 m_EntryChunk = 0 m_EventName = "Wait" },
		{ _class = "CPulseCell_Inflow_Wait" m_nEditorNodeID = 2 m_WakeResume = { m_nDestChunk = 2 m_nInstruction = 0 } },
		{ _class = "CPulseCell_Inflow_EventHandler" m_nEditorNodeID = 3 m_EntryChunk = 1 m_EventName = "Pause" },
		{ _class = "CPulseCell_Inflow_Yield" m_nEditorNodeID = 4 m_UnyieldResume = { m_nDestChunk = 2 m_nInstruction = 0 } },
		{ _class = "CPulseCell_Outflow_CycleShuffled" m_nEditorNodeID = 5 m_Outputs = [ { m_nDestChunk = 1 m_nInstruction = 1 }, { m_nDestChunk = 2 m_nInstruction = 0 }, { m_nDestChunk = 9 m_nInstruction = 0 } ] },
		{ _class = "CPulseCell_Outflow_CycleOrdered" m_nEditorNodeID = 6 m_Outputs = [ { m_nDestChunk = 2 m_nInstruction = 0 } ] },
		{ _class = "CPulseCell_LimitCount" m_nEditorNodeID = 7 } ]
	m_Vars = [ { m_Name = "Seen" m_Type = "PVAL_INT" m_DefaultValue = 0 }, { m_Name = "List" m_Type = "PVAL_ARRAY:PVAL_STRING" m_DefaultValue = [ "a" ] } ]
	m_InvokeBindings = [
		{ m_RegisterMap = { m_Inparams = { flDurationSec = 0 } m_Outparams = { } } m_FuncName = "CPulseCell_Inflow_Wait::Wait" m_nCellIndex = 1 m_nSrcChunk = 0 m_nSrcInstruction = 1 },
		{ m_RegisterMap = { m_Inparams = { } m_Outparams = { } } m_FuncName = "CPulseCell_Outflow_CycleShuffled::Run" m_nCellIndex = 4 m_nSrcChunk = 1 m_nSrcInstruction = 0 },
		{ m_RegisterMap = { m_Inparams = { } m_Outparams = { } } m_FuncName = "CPulseCell_Inflow_Yield::Pause" m_nCellIndex = 3 m_nSrcChunk = 1 m_nSrcInstruction = 1 } ]
	m_Constants = [ { m_Type = "PVAL_FLOAT" m_Value = 1.5 }, { m_Type = "PVAL_INT" m_Value = 1 } ] })";

// Queues wakes and resumes and delivers them only when asked, as a host's Pulse system would.
class CFuzzPulseSystem final : public IPulseSystem
{
public:
	void RegisterGraphInstance(CBasePulseGraphInstance* instance) override { m_Instances.push_back(instance); }
	void UnregisterGraphInstance(CBasePulseGraphInstance* instance) override
	{
		// Removes every entry for the instance; the list holds plain pointers it does not own.
		m_Instances.erase(std::remove(m_Instances.begin(), m_Instances.end(), instance), m_Instances.end());
	}
	CBasePulseGraphInstance* FindGraphInstance(uint32 id) override
	{
		// An id of 0 matches nothing, even an instance whose own ID is 0.
		for (CBasePulseGraphInstance* instance : m_Instances)
			if (id && instance->GetInstanceID().m_Value == id)
				return instance;
		return nullptr;
	}
	int32 BeginCursorRun(CPulseExecCursor*, void** state) override
	{
		*state = nullptr;
		return 0;
	}
	void EndCursorRun(CPulseExecCursor*, void*) override {}
	// The delay is dropped: a wait of 1.5 seconds is delivered as soon as DeliverAll reaches it.
	void ScheduleCursorWake(CPulseExecCursor* cursor, float) override { m_Wakes.push_back(cursor); }
	void ScheduleCursorResume(CPulseExecCursor* cursor, const CPulse_ResumePoint& point) override
	{
		// Stores the resume point by value, so the entry does not depend on the caller's
		// reference.
		m_Resumes.push_back({cursor, point});
	}
	void NotifyCursorObserver(int32, uint64, int32) override {}
	void OnCursorYieldEnded(CPulseExecCursor* cursor) override
	{
		// Clears the cursor from both queues, whatever its resume point and however often it was
		// queued. Otherwise DeliverAll could later call a cursor that no longer exists.
		m_Wakes.erase(std::remove(m_Wakes.begin(), m_Wakes.end(), cursor), m_Wakes.end());
		m_Resumes.erase(std::remove_if(m_Resumes.begin(), m_Resumes.end(),
							[&](const auto& r) { return r.first == cursor; }),
			m_Resumes.end());
	}
	void NotifyObservableVariableChanged(const char*, CBasePulseGraphInstance*, int32, const void*, const void*) override
	{
	}
	void OnCursorInstruction(CPulseExecCursor*, int32, int32) override {}
	const void* FindBreakpoint(const void*, int32) override { return nullptr; }
	IPulseExecLog* GetActiveExecLog() override { return nullptr; }
	void LoadCursorSystemState(CPulseExecCursor*, KeyValues3*) override {}
	void SaveCursorSystemState(CPulseExecCursor*, KeyValues3*) override {}
	void LoadSystemState(CBasePulseGraphInstance*, KeyValues3*) override {}
	void SaveSystemState(CBasePulseGraphInstance*, KeyValues3*) override {}
	PulseTypeServiceTable_t GetTypeServices() override { return {}; }
	const PulseOpaqueHandleTable_t* GetOpaqueHandleTable(const CPulseValueFullType&) override { return nullptr; }

	// Resumes go first; a wake is delivered only when no resume is pending. Delivered cursors may
	// queue more work, so the loop stops after 10000 deliveries and leaves the rest queued.
	void DeliverAll()
	{
		for (int guard = 0; guard < 10000; ++guard)
			if (!m_Resumes.empty())
			{
				auto resume = m_Resumes.front();
				// The entry is copied and popped before the call, because Resume may add to or
				// erase from this queue. The wake branch keeps the same order.
				m_Resumes.pop_front();
				resume.first->Resume(resume.second);
			}
			else if (!m_Wakes.empty())
			{
				CPulseExecCursor* cursor = m_Wakes.front();
				m_Wakes.erase(m_Wakes.begin());
				cursor->WakeYieldingCell(0, 0);
			}
			else
				return;
	}

	std::vector<CBasePulseGraphInstance*> m_Instances;
	std::vector<CPulseExecCursor*> m_Wakes;
	std::deque<std::pair<CPulseExecCursor*, CPulse_ResumePoint>> m_Resumes;
};

struct FuzzGraph_t
{
	FuzzGraph_t()
	{
		LoggingSystem_PushLoggingState(false, true);
		LinkPulseBaseCells();
		// The global now points into this object, so it has to live as long as anything uses the
		// pointer; the function-local static provides that.
		g_pPulseResourceHandleUtils = &m_Resources;
		KeyValues3 stored;
		CUtlString error;
		// Stops at the first step that fails; m_bOk then stays false and every input returns
		// early.
		m_bOk = LoadKV3Text_NoHeader(&stored, &error, kGraph) && m_Graph.LoadFromKV3(stored, &error) &&
			m_Graph.Prepare(&error);
		CResourceNameTyped name;
		name.SetNameChecked("fuzz/instance.zpulse", ResourceTypeCodeFromExtension("zpulse"));
		m_hGraph = m_Resources.FindOrCreateResourceHandle(name, 0);
		// Binds the address of m_Graph and is not undone here, so the object must stay where it
		// is.
		BindLoadedPulseGraph(m_hGraph, &m_Graph);
	}
	CResourceHandleTable m_Resources;
	CPulseGraphDef m_Graph;
	ResourceHandle_t m_hGraph = nullptr;
	bool m_bOk = false;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Built on the first call only.
	static FuzzGraph_t s_Graph;
	if (!s_Graph.m_bOk || size > 8192)
		return 0;
	// The copy supplies the terminating zero the parser needs; a zero byte inside the input ends
	// the text there.
	const std::string text(reinterpret_cast<const char*>(data), size);
	KeyValues3 saved;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&saved, &error, text.c_str()))
		return 0;

	CFuzzPulseSystem system;
	g_pPulseSystem = &system;
	{
		CBasePulseGraphInstance instance;
		CKV3TransferLoadContext load;
		// Uses the table in which the graph's handle was created. The instance is not given the
		// graph directly, so the link to it has to come from the saved text.
		CKV3Transfer_EmptyResourceLoadInterface loader(&s_Graph.m_Resources, "fuzz");
		load.AddInterface(KV3TI_ResourceLoad, &loader);
		load.PushValue(&saved);
		instance.LoadInstance(&load, false);
		load.PopValue();

		KeyValues3 again;
		// The saved result is not compared with anything; the save only has to complete on
		// whatever state was loaded.
		again.SetToEmptyTable();
		CKV3TransferSaveContext save;
		save.PushValue(&again);
		instance.SaveInstance(&save);
		save.PopValue();

		PulseSymbol_t pause;
		MakePulseSymbol(pause, "Pause");
		// Pause enters chunk 1, which invokes the shuffled cycle and then the yield. The yield's
		// resume point is chunk 2, which stores constant 1, the integer 1, in the variable Seen.
		instance.RunEventHandler(pause, nullptr);
		// Also delivers whatever loading the instance put in the queues.
		system.DeliverAll();
		// Runs while the system is still set and alive, as does the destructor at the end of this
		// block.
		instance.Shutdown(false);
	}
	// The system is a local, so the global must not keep its address after the return.
	g_pPulseSystem = nullptr;
	return 0;
}
