// Fuzzed KeyValues3 text holding a graph definition ("graph", with the timed, state and tag-wait cells) and the
// saved form of an instance of it ("instance", with cursor states of the interval timer, timeline and tag waits).
// The graph is loaded and prepared, the instance loaded and saved again, its events run, its wakes, resumes and
// observable changes delivered by the test Pulse system, and it is shut down. No crash, leak or hang.
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourceloadinterface.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/logging.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_testing/testpulseinstance.h>
#include <pulse_runtime_testing/testpulsesystem.h>

#include <string>

namespace
{
struct FuzzSetUp_t
{
	FuzzSetUp_t()
	{
		LoggingSystem_PushLoggingState(false, true);
		LinkPulseBaseCells();
		g_pPulseResourceHandleUtils = &m_Resources;
		CResourceNameTyped name;
		name.SetNameChecked("fuzz/cells.zpulse", ResourceTypeCodeFromExtension("zpulse"));
		m_hGraph = m_Resources.FindOrCreateResourceHandle(name, 0);
	}
	CResourceHandleTable m_Resources;
	ResourceHandle_t m_hGraph = nullptr;
};

PulseSymbol_t Sym(const char* text)
{
	PulseSymbol_t symbol;
	MakePulseSymbol(symbol, text);
	return symbol;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static FuzzSetUp_t s_SetUp;
	if (size > 16384)
		return 0;
	const std::string text(reinterpret_cast<const char*>(data), size);
	KeyValues3 input;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&input, &error, text.c_str()) || !input.IsTable())
		return 0;
	KeyValues3* stored = input.FindMemberNoHint("graph");
	KeyValues3* saved = input.FindMemberNoHint("instance");
	if (!stored)
		return 0;
	CPulseGraphDef graph;
	if (!graph.LoadFromKV3(*stored, &error) || !graph.Prepare(&error))
		return 0;
	BindLoadedPulseGraph(s_SetUp.m_hGraph, &graph);
	{
		CTestPulseSystem system;
		system.m_nDeliveryLimit = 2000;
		CTestPulseGraphInstance instance(&system);
		if (instance.InitInstance(s_SetUp.m_hGraph, nullptr, 7))
		{
			if (saved)
			{
				CKV3TransferLoadContext load;
				CKV3Transfer_EmptyResourceLoadInterface loader(&s_SetUp.m_Resources, "fuzz");
				load.AddInterface(KV3TI_ResourceLoad, &loader);
				load.PushValue(saved);
				instance.LoadInstance(&load, false);
				load.PopValue();
			}
			KeyValues3 again(KV3_TYPE_TABLE);
			CKV3TransferSaveContext save;
			save.PushValue(&again);
			instance.SaveInstance(&save);
			save.PopValue();

			for (const char* event : {"Timer", "Timeline", "Fire", "Switch", "Observe", "Queue", "Stop"})
				instance.RunEventHandler(Sym(event), nullptr);
			for (int32 step = 0; step < 4; ++step)
			{
				system.AdvanceClock(0.75);
				CPulseVariant none;
				instance.OnObservableVariableChanged(step, none, none);
			}
			instance.CancelAllCursors(PulseCursorCancelPriority_t::HardCancel);
			system.DeliverDue();
			instance.Shutdown(false);
		}
	}
	UnbindLoadedPulseGraph(s_SetUp.m_hGraph);
	return 0;
}
