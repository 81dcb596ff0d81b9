// The evaluation entry: one definition run into a part set with the caller's stored per-element data.
#include <smartprops/smartpropattributetable.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproplocator.h>
#include <smartprops/smartproppartset.h>

// Inputs go in before the walk, and results are copied out before the context, which owns its
// records and locators, is destroyed.
void EvaluateSmartPropDefinition(const SmartPropEvaluationRequest_t& request, CSmartPropPartSet& out)
{
	CSmartPropEvaluationContext context(request.m_pHost, request.m_pElementActions, &out);
	context.SetInstanceRecords(request.m_pElementConfigs);
	context.SetPathReferences(request.m_pPathReferences);
	context.SetShapes(request.m_pShapes);
	if (request.m_pAttributes)
		context.SetAttributeTable(*request.m_pAttributes);
	// Added after the table, which counts as the first scope. Without a table, the first scope
	// added takes its place.
	if (request.m_pAttributeScopes)
		request.m_pAttributeScopes->AddAttributeScopes(context);
	if (request.m_pParameterValues)
		context.SetParameterValues(*request.m_pParameterValues);
	context.Evaluate(request.m_pDefinition, request.m_Transform, request.m_TintColor, request.m_pParameterValues);
	// Overwrites the list the records came from, which works because the context walked its own
	// copies.
	context.CollectInstanceRecords(request.m_pElementConfigs);
	context.CollectLocators(request.m_pLocatorsOut);
	context.CollectChoiceHandles(request.m_pChoiceHandlesOut);
}
