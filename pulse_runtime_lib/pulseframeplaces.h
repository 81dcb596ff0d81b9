// Where a saved cursor frame lands, found by the node and port it names. A graph's whole state may hold thousands of
// cursors, each restored frame naming a place; walking every call site and invocation for each of them costs the
// cursor count times the graph's size. While a scope is open on a thread, the first graph asked about gets a table
// of its places, built once from the same walks (so the first match still wins); the graph does not change while
// one instance's state loads, and the table goes with the scope.
#pragma once

#include <pulse_runtime_lib/pulseids.h>

#include <memory>

class CPulseCell_BaseYieldingInflow;
class CPulseGraphDef;
class CPulse_CallInfo;
class CPulse_InvokeBinding;
class CPulseFramePlaces;

class CPulseFramePlacesScope
{
public:
	CPulseFramePlacesScope();
	~CPulseFramePlacesScope();
	CPulseFramePlacesScope(const CPulseFramePlacesScope&) = delete;
	CPulseFramePlacesScope& operator=(const CPulseFramePlacesScope&) = delete;

	// The table of the graph if a scope is open on this thread and was built (or is now built) for this graph;
	// null otherwise, and the caller walks.
	static const CPulseFramePlaces* PlacesFor(const CPulseGraphDef& graph);

private:
	CPulseFramePlacesScope* m_pOuter;
	std::unique_ptr<CPulseFramePlaces> m_pPlaces;
};

// The first call site of the node and port, or null.
const CPulse_CallInfo* FindPlacedCallInfo(const CPulseFramePlaces& places, PulseDocNodeID_t node,
                                          const PulseSymbol_t& port);
// The first invocation of the port at a yielding cell of the node, with the cell; null for none.
const CPulse_InvokeBinding* FindPlacedYieldingInvoke(const CPulseFramePlaces& places, PulseDocNodeID_t node,
                                                     const PulseSymbol_t& port, CPulseCell_BaseYieldingInflow** cell);
