// The document side of a smart-prop evaluation: traces go to a map world, and experimental element classes run only
// when the process was started with the experimental switch.
#pragma once

#include <smartprops/smartpropevaluator.h>

class CMapWorld;

// The command-line switch that lets evaluations run element and modifier classes of the experimental node set.
inline constexpr const char* kSmartPropExperimentalSwitch = "-smartprop_experimental";

// Query bits of a trace request -> the world's trace mask bits; each set request bit adds its mask bit.
struct SmartPropTraceMaskBit_t
{
	uint32 m_nRequestBit;
	uint32 m_nMaskBit;
};
extern const SmartPropTraceMaskBit_t g_SmartPropTraceMaskBits[7];
uint32 SmartPropTraceFlagsToWorldMask(uint32 requestFlags);

class CMapDocSmartPropEvaluator final : public CSmartPropEvaluator
{
public:
	explicit CMapDocSmartPropEvaluator(CMapWorld* world) : m_pWorld(world) {}

	CMapWorld* GetWorld() const { return m_pWorld; }

	// Traces the request through the world. A miss (and a request without world or with a zero or non-finite
	// direction, which is never sent to the world) leaves the position at 0, the normal (0, 0, 1) and no hit object.
	bool TraceRay(const SmartPropTraceRequest_t& request, SmartPropTraceResult_t& result);
	// Asked of the command line once per process.
	static bool AllowExperimentalNodeSets();

	bool Trace(const SmartPropTraceRequest_t& request, SmartPropTraceResult_t& result) override
	{
		return TraceRay(request, result);
	}
	bool AllowsExperimentalNodeSets() override { return AllowExperimentalNodeSets(); }

private:
	CMapWorld* m_pWorld;
};
