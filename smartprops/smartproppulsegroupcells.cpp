// The Group and Smart Prop Reference cells and their bindings.
#include <smartprops/smartproppulsegroupcells.h>

#include "smartproppulsecellmembers.h"
#include "smartproppulsecellsupport.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/strtools_text.h>
#include <keyvalues3/resourceloadinterface.h>
#include <keyvalues3/resourcename.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <schemasystem/schemaregistration.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppulseinstance.h>
#include <smartprops/smartpropreferences.h>

#include <mutex>

// Two flow cells for smart-prop graphs: one runs a list of outflows, the other evaluates another
// smart prop from inside the current one. A group tests the requirements of each outflow and
// starts those that pass, each under its own element id. The reference cell owns a counted
// resource handle together with the service that takes it back, and its Run turns that handle into
// a self, root or list reference that the evaluation context can follow. Graph calls arrive
// through the invoke functions at the end, which check cell, instance and cursor first.
// LinkSmartPropGroupCells has to run before the binding classes can be found in the registry.
SMARTPROP_BEGIN_CLASS(CSmartPropPulse_Group)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropPulse_SmartProp)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()

using namespace smartpropcells;
using namespace smartproppulse;

// ---- Group ----

void CSmartPropPulse_Group::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseFlow::Save(context);
	SaveSelectorOutflowListMember("m_OutflowList", m_OutflowList, context);
}

void CSmartPropPulse_Group::Load(CKV3TransferLoadContext* context)
{
	// The scope wraps the class's default values, and both loads below take it, so a member absent
	// from the data can fall back to them.
	const KV3TransferScope defaults(const_cast<KeyValues3*>(GetPulseCellClassDefaults(GetSchemaBinding())), nullptr);
	LoadBaseMembers(context, &defaults);
	LoadSelectorOutflowListMember("m_OutflowList", m_OutflowList, context, &defaults);
}

// The result counts outflows that were started, not how they ended. With three outflows of which
// the second fails its requirements, it returns 2.
int32 CSmartPropPulse_Group::Run(IPulseHost_YieldingCursor& cursor) const
{
	int32 ran = 0;
	for (const OutflowWithRequirements_t& outflow : m_OutflowList.m_Outflows)
	{
		// Requirements are tested right before each run, so a later outflow is judged after the
		// earlier ones have been started. A failed test skips that outflow and the loop goes on.
		if (!EvaluateValidityRequirements(&cursor, outflow, true))
			continue;
		// The id of the destination flow node doubles as the element id of the scope, so two
		// outflows to different nodes run under different ids.
		RunOutflowInElementScopeWithId(cursor, outflow.m_DestinationFlowNodeID.m_Value, outflow.m_Connection);
		++ran;
	}
	// Called once after the loop, also when the list is empty or nothing passed, because the tests
	// above share the same cursor.
	ReleaseCursorRequirementCriteria(&cursor);
	return ran;
}

// ---- Smart Prop Reference ----

CSmartPropPulse_SmartProp::~CSmartPropPulse_SmartProp()
{
	// The cell holds one reference on its handle, and it goes back through the service stored
	// beside it.
	ReleaseResourceReference(m_pHandleService, m_hSmartProp);
}

void CSmartPropPulse_SmartProp::SetSmartProp(ResourceHandle_t handle, IResourceHandleService* service)
{
	// The new reference is taken before the old one is dropped. When the same handle is set again,
	// releasing first could give up its last reference.
	if (handle)
		AddResourceReference(handle);
	// The old handle must go back to the old service, so both members are overwritten after this
	// call and not before.
	ReleaseResourceReference(m_pHandleService, m_hSmartProp);
	m_hSmartProp = handle;
	m_pHandleService = service;
}

void CSmartPropPulse_SmartProp::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseFlow::Save(context);
	// The handle is stored as its resource name, with a subtype that marks the string as a
	// resource. If no member could be created, nothing is written.
	if (KeyValues3* member = context->CreateMember("m_hSmartProp"))
		member->SetString(GetResourceHandleName(m_hSmartProp), KV3_SUBTYPE_RESOURCE);
}

void CSmartPropPulse_SmartProp::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults(const_cast<KeyValues3*>(GetPulseCellClassDefaults(GetSchemaBinding())), nullptr);
	LoadBaseMembers(context, &defaults);
	bool pushed = false;
	// BeginMember reports through pushed whether it has something for EndMember to undo, so each
	// path below has to reach EndMember.
	const KeyValues3* member = context->BeginMember("m_hSmartProp", &defaults, &pushed);
	// An empty name is a null handle and needs no resolver.
	if (!member || member->IsNull() || !*member->GetString(""))
		ReleaseResourceReference(m_pHandleService, m_hSmartProp);
	else
	{
		// Handles made by the resolver's service go back to it.
		auto* resolver =
		    static_cast<IKV3TransferInterface_ResourceLoad*>(context->FindInterface(KV3TI_ResourceLoad, true));
		if (auto* known = dynamic_cast<CKV3Transfer_EmptyResourceLoadInterface*>(resolver))
		{
			// The held handle is released while m_pHandleService still names the service it came
			// with. Swapping the service first would send the old handle to the wrong one. With
			// another kind of resolver the stored service stays as it is.
			ReleaseResourceReference(m_pHandleService, m_hSmartProp);
			m_pHandleService = known->m_pService;
		}
		KV3LoadResourceHandle(context, *member, ResourceTypeCodeFromExtension("zsmart"), m_hSmartProp,
		                      m_pHandleService);
	}
	context->EndMember(pushed);
}

// Targets are tried in a fixed order: the current definition, the root definition, then the
// current definition's reference list. Names compare without regard to case. When nothing matches,
// the cell does nothing.
void CSmartPropPulse_SmartProp::Run(IPulseHost_Cursor& cursor) const
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	const SmartPropDefinitionResource_t* current = context ? context->GetCurrentDefinition() : nullptr;
	if (!m_hSmartProp || !current)
		return;
	// A definition's loaded references are the resources this evaluation can reach; the definition itself
	// (by handle name) is evaluated again, as far as the context's depth limit lets it.
	const char* name = GetResourceHandleName(m_hSmartProp);
	const char* own = current->m_Name.GetName();
	// A definition with a null or empty name is not compared, so it cannot be mistaken for the
	// target.
	if (own && *own && Z_stricmp_fast(own, name) == 0)
	{
		context->EvaluateNestedSmartProp(SMARTPROP_REFERENCE_SELF);
		return;
	}
	// The definition at the bottom of the evaluation is loaded whether or not the current one lists it, so a
	// reference back to it (a loop through nested props) evaluates it again, up to the depth limit.
	const SmartPropDefinitionResource_t* root = context->GetRootDefinition();
	const char* rootName = root ? root->m_Name.GetName() : nullptr;
	if (rootName && *rootName && Z_stricmp_fast(rootName, name) == 0)
	{
		// The handle passed here is the address of the local root pointer, which stops being valid
		// when this function returns.
		context->EvaluateNestedSmartPropHandle(&root);
		return;
	}
	for (int32 i = 0; i < current->m_References.Count(); ++i)
	{
		const ResourceHandle_t reference = current->m_References[i];
		// Equal handles match without a name lookup. A null entry in the list cannot match, since
		// m_hSmartProp is known to be set, and the null test keeps it out of the name lookup.
		if (reference == m_hSmartProp || (reference && Z_stricmp_fast(GetResourceHandleName(reference), name) == 0))
		{
			// The context takes the position in the reference list, not the handle. The first
			// match ends the search, so a duplicate entry does not evaluate the prop twice.
			context->EvaluateNestedSmartProp(i);
			return;
		}
	}
}

// ---- bindings ----

namespace
{
// A wrong cell type, an instance without context or output, or a null cursor gives -2. The count
// from Run is dropped, and 0 means the call was made.
int32 InvokeGroupRun(CBasePulseGraphInstance* instance, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
                     CPulseArgumentList*, uint32, CPulseArgumentList*)
{
	auto* cell = dynamic_cast<CSmartPropPulse_Group*>(base);
	if (!cell || !GetSmartPropInstanceForCall(instance, "CSmartPropPulse_Group::Run") || !cursor)
		return -2;
	cell->Run(*cursor);
	return 0;
}

// The return value 0 also covers a Run that found no target to evaluate.
int32 InvokeSmartPropRun(CBasePulseGraphInstance* instance, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
                         CPulseArgumentList*, uint32, CPulseArgumentList*)
{
	auto* cell = dynamic_cast<CSmartPropPulse_SmartProp*>(base);
	if (!cell || !GetSmartPropInstanceForCall(instance, "CSmartPropPulse_SmartProp::Run") || !cursor)
		return -2;
	cell->Run(*cursor);
	return 0;
}

// The zero counts and null providers declare no parameters and no results, which agrees with
// InvokeGroupRun ignoring its argument lists.
const PulseBindingFunction_t kGroupRun[] = {{"CSmartPropPulse_Group::Run",
                                             "Run",
                                             "",
                                             0,
                                             nullptr,
                                             0,
                                             nullptr,
                                             0,
                                             nullptr,
                                             0,
                                             0,
                                             {0, 0},
                                             kInvokeContextMask,
                                             0,
                                             &InvokeGroupRun}};
const PulseBindingFunction_t kSmartPropRun[] = {{"CSmartPropPulse_SmartProp::Run",
                                                 "Run",
                                                 "",
                                                 0,
                                                 nullptr,
                                                 0,
                                                 nullptr,
                                                 0,
                                                 nullptr,
                                                 0,
                                                 0,
                                                 {0, 0},
                                                 kInvokeContextMask,
                                                 0,
                                                 &InvokeSmartPropRun}};
PulseBindingClass_t g_Group = {
    nullptr, "SmartPropEval", 0, 1, kGroupRun, {nullptr, nullptr}, "CSmartPropPulse_Group", 1, 0};
PulseBindingClass_t g_SmartProp = {
    nullptr, "SmartPropEval", 0, 1, kSmartPropRun, {nullptr, nullptr}, "CSmartPropPulse_SmartProp", 1, 0};
} // namespace

void LinkSmartPropGroupCells()
{
	static std::once_flag s_Once;
	// Repeated or simultaneous calls register the records once. A caller that arrives during the
	// first run waits until it has finished.
	std::call_once(s_Once,
	               []
	               {
		               CSmartPropPulse_Group::Schema_StaticBinding();
		               CSmartPropPulse_SmartProp::Schema_StaticBinding();
		               RegisterPulseBindingClass(&g_Group);
		               RegisterPulseBindingClass(&g_SmartProp);
	               });
}
