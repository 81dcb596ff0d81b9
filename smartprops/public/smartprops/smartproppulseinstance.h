// The graph instance of the smart-prop Pulse domain, the cursor functions that run a graph outflow inside an
// element scope of the evaluation, and the functions graphs call to read the evaluation.
#pragma once

#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_lib/pulseoutflow.h>
#include <pulse_runtime_lib/pulsestartup.h>

class CPulseValueFullType;
class CSmartPropEvaluationContext;
class CSmartPropPartSet;
class IPulseHost_Cursor;
struct SmartPropEvaluationRequest_t;
struct SmartPropParameterDesc_t;

// One evaluation run through a graph: the context its cells read and change and the output its models go to.
// Neither is owned; the host sets both before it invokes the graph.
class CPulseGraphInstance_SmartPropEval : public CBasePulseGraphInstance
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseGraphInstance_SmartPropEval);
	explicit CPulseGraphInstance_SmartPropEval(CSmartPropEvaluationContext* context = nullptr, CSmartPropPartSet* output = nullptr)
		: m_pEvaluationContext(context), m_pOutput(output)
	{
	}

	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	const char* GetDomainName() const override { return "SmartPropEval"; }
	// "SmartPropEval" in any letter case, and the base domain.
	bool IsDomainSupported(const PulseSymbol_t& domain) const override;
	PulseSymbol_t GetDomainIdentifier() override;
	PulseDomainScope GetDomainScope() const override { return PULSE_DOMAIN_SCOPE_RESOURCE_COMPILER; }

	CSmartPropEvaluationContext* GetEvaluationContext() const { return m_pEvaluationContext; }
	void SetEvaluationContext(CSmartPropEvaluationContext* context) { m_pEvaluationContext = context; }
	CSmartPropPartSet* GetOutput() const { return m_pOutput; }
	void SetOutput(CSmartPropPartSet* output) { m_pOutput = output; }

	CSmartPropEvaluationContext* m_pEvaluationContext;
	CSmartPropPartSet* m_pOutput;
};

// The domain's record in the runtime's domain list (scope: the resource compiler) and its instance factory.
struct SmartPropEvalDomain_t
{
	PulseDomainRegistration_t* m_pRegistration;
	CBasePulseGraphInstance* (*m_pfnCreateInstance)();
};
const SmartPropEvalDomain_t& GetSmartPropEvalDomain();

// One evaluation through a graph, the form EvaluateSmartPropDefinition has for the element walk: a context made from
// the request stands on the object, the instance serves it and `out` while the graph's "Evaluate" method runs, and
// the records the evaluation leaves go back through the request. The instance is initialised on the graph; the
// request's definition is not read (the graph holds the layout). False when the graph has no "Evaluate" method.
bool EvaluateSmartPropPulseGraph(CPulseGraphInstance_SmartPropEval& instance, const SmartPropEvaluationRequest_t& request,
	CSmartPropPartSet& out);

// The smart-prop instance of a native call with both of its pointers set. Otherwise null, after the warning
// "<function>: no smart-prop evaluation context or output" on the "Pulse" channel: the caller answers -2.
CPulseGraphInstance_SmartPropEval* GetSmartPropInstanceForCall(CBasePulseGraphInstance* instance, const char* function);

// An outflow of a smart-prop cell: the connection and the id of the element it places.
struct SmartPropPulseOutflow_t
{
	int32 m_nElementID = -1;
	CPulse_OutflowConnection m_Outflow;
};

// The evaluation context of the cursor's graph instance (null outside the smart-prop domain).
CSmartPropEvaluationContext* GetCursorEvaluationContext(IPulseHost_Cursor& cursor);
// Runs the outflow on a new child cursor inside an isolating element scope of the outflow's (or the given) id.
void RunOutflowInElementScope(IPulseHost_Cursor& cursor, const SmartPropPulseOutflow_t& outflow);
void RunOutflowInElementScopeWithId(IPulseHost_Cursor& cursor, int32 elementId, const CPulse_OutflowConnection& outflow);
// Ends the cursor as canceled.
void CancelCursor(IPulseHost_Cursor& cursor);

// Functions graphs and expressions call; each reads the evaluation of the cursor's graph instance.
class CSmartPropExprAPI
{
public:
	DECLARE_SCHEMA_CLASS(CSmartPropExprAPI);
	static int32 InstanceCount(IPulseHost_Cursor& cursor);
	static int32 InstanceIndex(IPulseHost_Cursor& cursor);
	static int32 EvaluationDepth(IPulseHost_Cursor& cursor);
	static int32 MaxEvaluationDepth(IPulseHost_Cursor& cursor);
	static float PathParameter(IPulseHost_Cursor& cursor);
	static float LinearScale(IPulseHost_Cursor& cursor);
	static float LineLength(IPulseHost_Cursor& cursor);
	static float RandomFloat(IPulseHost_Cursor& cursor, float flMin, float flMax);
	static int32 RandomInt(IPulseHost_Cursor& cursor, int32 nMin, int32 nMax);
};

// The smart-prop variable kind and value type of a Pulse type (kind -1 and type 0 when there is none); for schema
// enums the enum's name.
void GetSmartPropVariableTypeOfPulseType(const CPulseValueFullType& type, int32* kind, int32* valueType, CUtlString* enumName);
// The same into a parameter description, with a schema enum's enumerators as its options (kind -1 when the enum is
// unknown).
void DescribePulseTypeAsSmartPropParameter(const CPulseValueFullType& type, SmartPropParameterDesc_t* desc);
