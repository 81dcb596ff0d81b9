// Where saved cursor frames land, by node and port, for the cursors of one loaded state.
#include "pulseframeplaces.h"

#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulseoutflow.h>

#include <unordered_map>
#include <utility>

namespace
{
struct PlaceKey_t
{
	int32 m_nNode;
	PulseSymbol_t m_Port;
	bool operator==(const PlaceKey_t& other) const
	{
		return m_nNode == other.m_nNode && PulseSymbolEquals(m_Port, other.m_Port);
	}
};
struct PlaceKeyHash_t
{
	// Must agree with operator==, so symbols that PulseSymbolEquals accepts need equal hashes. The
	// cast through uint32 keeps a negative node ID from sign-extending: -1 enters as 4294967295.
	size_t operator()(const PlaceKey_t& key) const
	{
		return size_t(uint64(uint32(key.m_nNode)) * 0x9E3779B97F4A7C15ull ^ PulseSymbolHash(key.m_Port));
	}
};

thread_local CPulseFramePlacesScope* t_pOpenFramePlacesScope = nullptr;
} // namespace

class CPulseFramePlaces
{
public:
	explicit CPulseFramePlaces(const CPulseGraphDef& graph) : m_pGraph(&graph)
	{
		// emplace keeps the first of equal keys, as the walks return the first match.
		for (const CPulse_CallInfo* info : graph.m_CallInfos)
			if (info)
				m_Calls.emplace(PlaceKey_t{info->m_nEditorNodeID.m_Value, info->m_PortName}, info);
		for (const CPulse_InvokeBinding* binding : graph.m_InvokeBindings)
		{
			if (!binding)
				continue;
			// GetCell gives null for an index out of range and the cast passes null on, so such a
			// binding is skipped like one whose cell does not yield. The key joins the cell's node
			// ID with the binding's function name.
			auto* yielding = dynamic_cast<CPulseCell_BaseYieldingInflow*>(graph.GetCell(binding->m_nCellIndex));
			if (yielding)
				m_Yields.emplace(PlaceKey_t{yielding->m_nEditorNodeID.m_Value, binding->m_FuncName},
				                 std::make_pair(binding, yielding));
		}
	}

	const CPulseGraphDef* m_pGraph;
	std::unordered_map<PlaceKey_t, const CPulse_CallInfo*, PlaceKeyHash_t> m_Calls;
	std::unordered_map<PlaceKey_t, std::pair<const CPulse_InvokeBinding*, CPulseCell_BaseYieldingInflow*>,
	                   PlaceKeyHash_t>
	    m_Yields;
};

CPulseFramePlacesScope::CPulseFramePlacesScope() : m_pOuter(t_pOpenFramePlacesScope)
{
	t_pOpenFramePlacesScope = this;
}

// Scopes form a stack per thread, so they must close in reverse order on the thread that opened
// them. The destructor is defined here because the unique_ptr needs the complete CPulseFramePlaces
// to delete it.
CPulseFramePlacesScope::~CPulseFramePlacesScope()
{
	t_pOpenFramePlacesScope = m_pOuter;
}

// The first graph asked about fixes the table for the scope's life. If graph A built it, a request
// for graph B gets null, and outer scopes are not searched.
const CPulseFramePlaces* CPulseFramePlacesScope::PlacesFor(const CPulseGraphDef& graph)
{
	CPulseFramePlacesScope* scope = t_pOpenFramePlacesScope;
	if (!scope)
		return nullptr;
	if (!scope->m_pPlaces)
		scope->m_pPlaces = std::make_unique<CPulseFramePlaces>(graph);
	return scope->m_pPlaces->m_pGraph == &graph ? scope->m_pPlaces.get() : nullptr;
}

const CPulse_CallInfo* FindPlacedCallInfo(const CPulseFramePlaces& places, PulseDocNodeID_t node,
                                          const PulseSymbol_t& port)
{
	auto found = places.m_Calls.find(PlaceKey_t{node.m_Value, port});
	return found == places.m_Calls.end() ? nullptr : found->second;
}

// Writes *cell on a match only; otherwise it keeps its old value.
const CPulse_InvokeBinding* FindPlacedYieldingInvoke(const CPulseFramePlaces& places, PulseDocNodeID_t node,
                                                     const PulseSymbol_t& port, CPulseCell_BaseYieldingInflow** cell)
{
	auto found = places.m_Yields.find(PlaceKey_t{node.m_Value, port});
	if (found == places.m_Yields.end())
		return nullptr;
	*cell = found->second.second;
	return found->second.first;
}
