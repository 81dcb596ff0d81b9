// What an evaluation asks of its host: traces against the document and whether experimental classes may run.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>

// Trace filter bits: surfaces to ignore.
enum : uint32
{
	SMARTPROP_TRACE_IGNORE_TOOL_MATERIALS = 1,
	SMARTPROP_TRACE_IGNORE_SKY = 2,
	SMARTPROP_TRACE_IGNORE_NODRAW = 4,
	SMARTPROP_TRACE_IGNORE_TRANSLUCENT = 8,
	SMARTPROP_TRACE_IGNORE_MODELS = 16,
	SMARTPROP_TRACE_IGNORE_ENTITIES = 32,
	SMARTPROP_TRACE_IGNORE_CABLES = 64,
};

struct SmartPropTraceRequest_t
{
	Vector m_vStart{0.0f, 0.0f, 0.0f};	// world space
	Vector m_vDirection{0.0f, 0.0f, 0.0f}; // unit length
	float m_flDistance = 0.0f;
	uint32 m_nFlags = 0;
};

struct SmartPropTraceResult_t
{
	Vector m_vPosition{0.0f, 0.0f, 0.0f};
	Vector m_vNormal{0.0f, 0.0f, 0.0f};
	void* m_pHitObject = nullptr;
};

// The material of a surface a trace hit, as the surface filters read it.
class ISmartPropSurfaceMaterial
{
public:
	// A text parameter of the material; null or empty when it has none.
	virtual const char* GetTextParameter(const char* name) const = 0;
	// The value of the attribute with the given string token; 0 when the material has none.
	virtual float GetAttributeValue(uint32 token) const = 0;

protected:
	~ISmartPropSurfaceMaterial() = default;
};

class CSmartPropEvaluator
{
public:
	virtual ~CSmartPropEvaluator() = default;
	// Fills the zeroed result; true when a surface was hit.
	virtual bool Trace(const SmartPropTraceRequest_t& request, SmartPropTraceResult_t& result) = 0;
	virtual bool AllowsExperimentalNodeSets() = 0;
	// The material of a surface a trace returned; null when unknown (hosts without materials keep the default).
	virtual const ISmartPropSurfaceMaterial* GetSurfaceMaterial(void* /*surface*/) { return nullptr; }
};
