// The saved form of a graph instance and the reload of its definition, which saves the instance, shuts it down and
// rebuilds it on the reloaded definition.
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include "pulseframeplaces.h"

#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourceloadinterface.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/logging.h>
#include <pulse_runtime_lib/pulseexecutionhistory.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>

#include <vector>

namespace
{
// A member of the current table pushed as the new current value; false (nothing pushed) when it cannot be made
// or the nesting is too deep.
bool PushNewMember(CKV3TransferSaveContext* context, const char* name, bool table)
{
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return false;
	if (table)
		member->SetToEmptyTable();
	context->PushValue(member);
	if (context->CheckDepth())
		return true;
	member->SetToNull();
	context->PopValue();
	return false;
}

// A member of the stored instance, or null. A stored instance that is neither a table nor null is damaged: each
// member read from it is reported and read as missing, so the caller's context does not answer success.
KeyValues3* FindLoadMember(CKV3TransferLoadContext* context, const char* name)
{
	KeyValues3* current = context->GetCurrentValue();
	if (!current || current->IsNull())
		return nullptr;
	if (!current->IsTable())
	{
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(current->GetType()));
		return nullptr;
	}
	return current->FindMemberNoHint(name);
}

bool PushLoadValue(CKV3TransferLoadContext* context, KeyValues3* value, const char* name)
{
	context->PushMemberPathText(name);
	context->PushValue(value);
	if (context->CheckDepth())
		return true;
	context->PopValue();
	context->PopMemberName();
	return false;
}

void PopLoadValue(CKV3TransferLoadContext* context)
{
	context->PopValue();
	context->PopMemberName();
}

void SaveHandleList(const CUtlVector<PulseGraphInstanceID_t>& ids, const char* name, CKV3TransferSaveContext* context)
{
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return;
	member->SetArrayElementCount(ids.Count(), KV3_TYPE_NULL);
	for (int32 i = 0; i < ids.Count(); ++i)
	{
		KeyValues3* element = member->GetArrayElement(i);
		element->SetToEmptyTable();
		context->PushValue(element);
		if (context->CheckDepth())
		{
			PulseGraphInstanceHandle handle;
			handle.m_nGraphID = ids[i];
			SaveGraphInstanceHandle(handle, context);
		}
		else
			element->SetToNull();
		context->PopValue();
	}
}

void LoadHandleList(CUtlVector<PulseGraphInstanceID_t>& ids, KeyValues3* stored, CKV3TransferLoadContext* context)
{
	ids.RemoveAll();
	if (!stored || !stored->IsArray())
		return;
	const int32 count = stored->GetArrayElementCount();
	ids.SetCount(count);
	for (int32 i = 0; i < count; ++i)
	{
		ids[i] = 0u;
		context->PushArrayIndex(i);
		context->PushValue(stored->GetArrayElement(i));
		if (context->CheckDepth())
		{
			PulseGraphInstanceHandle handle;
			LoadGraphInstanceHandle(handle, context);
			ids[i] = handle.m_nGraphID;
		}
		context->PopValue();
		context->PopMemberName();
	}
}
} // namespace

void CBasePulseGraphInstance::SaveInstance(CKV3TransferSaveContext* context)
{
	// A strong reference to the definition resource, written as a resource path (loads take either subtype).
	if (KeyValues3* def = context->CreateMember("m_hDef"))
		def->SetString(GetResourceName(), KV3_SUBTYPE_RESOURCE);
	const CPulseGraphDef* graph = GetGraphDef();
	if (!graph)
		return;
	if (PushNewMember(context, "instance", true))
	{
		// A graph without per-instance items has an empty block, and still writes its (null) cell table; a block
		// that was never built while the graph has items is not read.
		if (!m_InstanceData.empty() || graph->GetInstanceDataLayout().m_nSize == 0)
			graph->SaveInstanceData(m_InstanceData.data(), context);
		context->PopValue();
	}
	PulseGraphInstanceHandle self;
	self.m_nGraphID = m_nInstanceID;
	SaveGraphInstanceHandleMember(self, "self_handle", context);
	context->SaveMemberInt32("next_cursor_id", m_nNextCursorId.m_Value);
	if (PushNewMember(context, "execution_history", true))
	{
		m_pHistory->SaveExecutionHistory(context);
		context->PopValue();
	}
	SaveHandleList(m_ObservableListeners, "observable_listeners", context);
	KeyValues3* cursors = context->CreateMember("cursors");
	if (cursors)
	{
		const std::vector<CPulseExecCursor*> suspended = GetSuspendedCursors();
		cursors->SetArrayElementCount(int32(suspended.size()), KV3_TYPE_NULL);
		for (size_t i = 0; i < suspended.size(); ++i)
		{
			const CPulseExecCursor* cursor = suspended[i];
			KeyValues3* element = cursors->GetArrayElement(int32(i));
			element->SetToEmptyTable();
			context->PushValue(element);
			if (!context->CheckDepth() || !cursor->SaveCursor(context))
				element->SetToNull();
			context->PopValue();
		}
	}
	if (PushNewMember(context, "system_state", false))
	{
		if (g_pPulseSystem)
			g_pPulseSystem->SaveSystemState(this, context->GetCurrentValue());
		context->PopValue();
	}
}

void CBasePulseGraphInstance::LoadInstance(CKV3TransferLoadContext* context, bool restoringAfterReload)
{
	// Loading over a running instance would leak its cursors and construct over live data.
	if (m_bInitialized)
		Shutdown(false);

	// The definition: bound by name through the context's resource loader; none without a name or a loader.
	KeyValues3* def = FindLoadMember(context, "m_hDef");
	const char* defName = def ? def->GetString("") : "";
	if (def && *defName)
	{
		context->PushMemberPathText("m_hDef");
		KV3LoadResourceHandle(context, *def, ResourceTypeCodeFromExtension("zpulse"), m_hDef,
			g_pPulseResourceHandleUtils);
		context->PopMemberName();
	}
	else
		ReleaseResourceReference(g_pPulseResourceHandleUtils, m_hDef);

	PulseGraphInstanceHandle self;
	if (KeyValues3* stored = FindLoadMember(context, "self_handle"); stored && PushLoadValue(context, stored, "self_handle"))
	{
		LoadGraphInstanceHandle(self, context);
		PopLoadValue(context);
	}
	m_nInstanceID = self.m_nGraphID;

	PulseInstanceInitContext init;
	init.m_pLoadContext = context;
	KeyValues3* instance = FindLoadMember(context, "instance");
	if (instance && !instance->IsNull() && !instance->IsTable())
	{
		// Damaged instance data: reported, and every variable and cell starts from its default.
		context->PushMemberPathText("instance");
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(instance->GetType()));
		context->PopMemberName();
		instance = nullptr;
	}
	const KeyValues3* keys = instance ? instance : &KV3SharedNullValue();
	for (const KeyValues3*& table : init.m_pKeyTables)
		table = keys;
	if (!InitInstance_Internal(&init, restoringAfterReload ? PULSE_INSTANCE_INIT_RELOAD : PULSE_INSTANCE_INIT_RESTORE))
		return;

	int32 next = 0;
	if (KeyValues3* stored = FindLoadMember(context, "next_cursor_id"))
	{
		context->PushMemberPathText("next_cursor_id");
		KV3ToInt32(context, *stored, &next);
		context->PopMemberName();
	}
	m_nNextCursorId = next;

	if (KeyValues3* stored = FindLoadMember(context, "execution_history");
		stored && PushLoadValue(context, stored, "execution_history"))
	{
		m_pHistory->LoadExecutionHistory(context);
		PopLoadValue(context);
	}

	context->PushMemberPathText("observable_listeners");
	LoadHandleList(m_ObservableListeners, FindLoadMember(context, "observable_listeners"), context);
	context->PopMemberName();

	KeyValues3* cursors = FindLoadMember(context, "cursors");
	const int32 cursorCount = cursors && cursors->IsArray() ? cursors->GetArrayElementCount() : 0;
	CPulseFramePlacesScope places; // the cursors' frames land through one table of the graph's places
	for (int32 i = 0; i < cursorCount; ++i)
	{
		KeyValues3* element = cursors->GetArrayElement(i);
		if (!element || element->IsNull())
			continue;
		context->PushMemberPathText("cursors");
		context->PushArrayIndex(i);
		context->PushValue(element);
		CPulseExecCursor* cursor = CreateCursor(nullptr);
		if (!context->CheckDepth() || !cursor->LoadCursor(context))
			delete cursor;
		context->PopValue();
		context->PopMemberName();
		context->PopMemberName();
	}

	KeyValues3* system = FindLoadMember(context, "system_state");
	if (g_pPulseSystem)
	{
		KeyValues3 null;
		context->PushValue(system ? system : &null);
		g_pPulseSystem->LoadSystemState(this, context->GetCurrentValue());
		context->PopValue();
	}
}

void CBasePulseGraphInstance::StartGraphReload(KeyValues3* table)
{
	if (LoggingSystem_IsChannelEnabled(GetPulseLogChannel(), LS_DETAILED))
		Log_Detailed(GetPulseLogChannel(), "CBasePulseGraphInstance::StartGraphReload( %p ) %s\n",
			static_cast<void*>(this), GetResourceName());
	if (!table)
		return;
	CKV3TransferSaveContext context;
	CPulseInterfaceHelpers_Save_NoOp helpers(&context);
	table->SetToEmptyTable();
	context.PushValue(table);
	SaveInstance(&context);
	context.PopValue();
	Shutdown(true);
}

void CBasePulseGraphInstance::EndGraphReload(KeyValues3* table, IPulseReloadListener* listener)
{
	if (LoggingSystem_IsChannelEnabled(GetPulseLogChannel(), LS_DETAILED))
		Log_Detailed(GetPulseLogChannel(), "CBasePulseGraphInstance::EndGraphReload( %p ) %s\n",
			static_cast<void*>(this), GetResourceName());
	if (!table)
		return;
	CKV3TransferLoadContext context;
	CKV3Transfer_EmptyResourceLoadInterface resources(g_pPulseResourceHandleUtils, "graph reload");
	context.AddInterface(KV3TI_ResourceLoad, &resources);
	if (listener)
		context.AddInterface(KV3TI_PulseReloadListener, listener);
	CPulseInterfaceHelpers_Load_NoOp helpers(&context, false);
	context.PushValue(table);
	LoadInstance(&context, true);
	context.PopValue();
}
