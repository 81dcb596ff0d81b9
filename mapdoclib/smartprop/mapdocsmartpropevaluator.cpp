// Traces of smart-prop evaluations against the document's world and the experimental-classes switch.
#include <mapdoclib/smartprop/mapdocsmartpropevaluator.h>

#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/mapworldraytrace.h>
#include <plinth0/commandline.h>

#include <cmath>

const SmartPropTraceMaskBit_t g_SmartPropTraceMaskBits[7] = {
	{SMARTPROP_TRACE_IGNORE_TOOL_MATERIALS, 0x100},
	{SMARTPROP_TRACE_IGNORE_SKY, 0x1000},
	{SMARTPROP_TRACE_IGNORE_NODRAW, 0x20},
	{SMARTPROP_TRACE_IGNORE_TRANSLUCENT, 0x1},
	{SMARTPROP_TRACE_IGNORE_MODELS, 0x8000000},
	{SMARTPROP_TRACE_IGNORE_ENTITIES, 0x4000},
	{SMARTPROP_TRACE_IGNORE_CABLES, 0x10000000},
};

uint32 SmartPropTraceFlagsToWorldMask(uint32 requestFlags)
{
	uint32 mask = 0;
	for (const SmartPropTraceMaskBit_t& bit : g_SmartPropTraceMaskBits)
	{
		if (requestFlags & bit.m_nRequestBit)
			mask |= bit.m_nMaskBit;
	}
	return mask;
}

// The comparison the world's exclusion test applies to smart-prop traces.
static constexpr int32 kSmartPropTraceCompare = 6;

bool CMapDocSmartPropEvaluator::TraceRay(const SmartPropTraceRequest_t& request, SmartPropTraceResult_t& result)
{
	result.m_vPosition = Vector(0.0f, 0.0f, 0.0f);
	result.m_vNormal = Vector(0.0f, 0.0f, 1.0f);
	result.m_pHitObject = nullptr;
	// The world normalises the direction: a zero one (sent by traces aimed at their own start point) would become
	// NaN there, so it is a miss without asking.
	const Vector& d = request.m_vDirection;
	const float lengthSqr = d.x * d.x + d.y * d.y + d.z * d.z;
	if (!m_pWorld || !(lengthSqr > 0.0f) || !std::isfinite(lengthSqr))
		return false;

	WorldTraceOptions_t options;
	options.m_nExcludeMask = SmartPropTraceFlagsToWorldMask(request.m_nFlags);
	options.m_nCompare = kSmartPropTraceCompare;
	options.m_nValue = 0;
	Vector position, normal;
	uint64 value = 0;
	if (!m_pWorld->TraceLine(request.m_vStart, request.m_vDirection, request.m_flDistance, options, position, normal,
			value))
		return false;
	result.m_vPosition = position;
	result.m_vNormal = normal;
	result.m_pHitObject = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
	return true;
}

bool CMapDocSmartPropEvaluator::AllowExperimentalNodeSets()
{
	static const bool allowed = [] {
		ICommandLine* commandLine = CommandLine();
		return commandLine && commandLine->HasParm(CUtlStringToken(kSmartPropExperimentalSwitch));
	}();
	return allowed;
}
