// A Pulse graph for benchmarks that run its events: loaded from its text, prepared, and bound to a resource name in a
// handle table of its own, with the symbol of the event the benchmark runs.
#pragma once

#include <keyvalues3/kv3file.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourcename.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>

struct PulseBenchGraph_t
{
	PulseBenchGraph_t(const char* text, const char* resourceName, const char* eventName)
	{
		LinkPulseBaseCells();
		g_pPulseResourceHandleUtils = &m_Resources;
		KeyValues3 stored;
		CUtlString error;
		m_bOk = LoadKV3Text_NoHeader(&stored, &error, text) && m_Graph.LoadFromKV3(stored, &error) &&
			m_Graph.Prepare(&error);
		CResourceNameTyped name;
		name.SetNameChecked(resourceName, ResourceTypeCodeFromExtension("zpulse"));
		m_hGraph = m_Resources.FindOrCreateResourceHandle(name, 0);
		BindLoadedPulseGraph(m_hGraph, &m_Graph);
		MakePulseSymbol(m_Event, eventName);
	}
	CResourceHandleTable m_Resources;
	CPulseGraphDef m_Graph;
	ResourceHandle_t m_hGraph = nullptr;
	PulseSymbol_t m_Event;
	bool m_bOk = false;
};
