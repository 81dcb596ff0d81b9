// The base of smart-prop graph cells that answer questions about a graph without running it: which path
// parameters it needs, which locators it names.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulsecell.h>

// A path parameter a placed smart prop supplies to the graph (kind 0: a path).
struct SmartPropPulsePathParameter_t
{
	CUtlString m_Name;
	int32 m_nKind = 0;
};

class CSmartPropPulse_BaseQueryableFlow : public CPulseCell_BaseFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropPulse_BaseQueryableFlow);
	const char* GetClassNameText() const override { return "CSmartPropPulse_BaseQueryableFlow"; }

	virtual void CollectPathParameters(CUtlVector<SmartPropPulsePathParameter_t>& /*out*/) const {}
	virtual void CollectLocatorNames(CUtlVector<CUtlString>& /*out*/) const {}
};
