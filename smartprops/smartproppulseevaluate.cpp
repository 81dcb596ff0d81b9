// A smart prop evaluated through its graph: the host's side of one run of the "SmartPropEval" domain.
#include <smartprops/smartproppulseinstance.h>

#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsevariant.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppartset.h>

// Builds a temporary evaluation context from the request, runs the graph's Evaluate method against
// it, then passes the request's result pointers to the context to collect records, locators and
// choice handles. The context and the instance share the same part set. Collection happens whether
// or not the method ran; only the return value tells the difference.
bool EvaluateSmartPropPulseGraph(CPulseGraphInstance_SmartPropEval& instance, const SmartPropEvaluationRequest_t& request,
	CSmartPropPartSet& out)
{
	static const PulseSymbol_t s_Evaluate = MakePulseSymbol("Evaluate");
	CSmartPropEvaluationContext context(request.m_pHost, request.m_pElementActions, &out);
	context.SetInstanceRecords(request.m_pElementConfigs);
	context.SetPathReferences(request.m_pPathReferences);
	context.SetShapes(request.m_pShapes);
	if (request.m_pAttributes)
		context.SetAttributeTable(*request.m_pAttributes);
	if (request.m_pAttributeScopes)
		request.m_pAttributeScopes->AddAttributeScopes(context);
	if (request.m_pParameterValues)
		context.SetParameterValues(*request.m_pParameterValues);
	context.BeginObject(request.m_Transform, request.m_TintColor);

	// The instance points at this evaluation only while the graph runs.
	instance.SetEvaluationContext(&context);
	instance.SetOutput(&out);
	const bool ran = instance.RunMethod(s_Evaluate, nullptr, nullptr, nullptr) != 0;
	// The context is a local object, so a pointer left in the instance would dangle after the
	// return.
	instance.SetEvaluationContext(nullptr);
	instance.SetOutput(nullptr);

	context.CollectInstanceRecords(request.m_pElementConfigs);
	context.CollectLocators(request.m_pLocatorsOut);
	context.CollectChoiceHandles(request.m_pChoiceHandlesOut);
	return ran;
}
