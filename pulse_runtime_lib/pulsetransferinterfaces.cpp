// The do-nothing transfer interface sets and the per-kind type query services.
#include <pulse_runtime_lib/pulsetransferinterfaces.h>

#include <keyvalues3/keyvalues3.h>

// Hands the context pointers into this object, so the object must live for as long as the context
// may look an interface up. Each id is paired with one interface type, and LoadValueFromKV3 casts
// what FindInterface returns back to that same type.
CPulseInterfaceHelpers_Load_NoOp::CPulseInterfaceHelpers_Load_NoOp(CKV3TransferLoadContext* context,
	bool registerResource)
	: m_ResourceLoad(nullptr, "")
{
	context->AddInterface(KV3TI_PulseInstanceLoad, static_cast<IPulseInstanceLoadAPI*>(this));
	context->AddInterface(KV3TI_GameTimeLoad, static_cast<IKV3TransferInterface_GameTime_Load*>(this));
	context->AddInterface(KV3TI_EHandleLoad, static_cast<IKV3TransferInterface_EHandle_Load*>(this));
	context->AddInterface(KV3TI_WorldspaceLoad, static_cast<IKV3TransferInterface_Worldspace_Load*>(this));
	// Resource loading is opt-in: with false, a lookup of KV3TI_ResourceLoad finds nothing from
	// this helper.
	if (registerResource)
		context->AddInterface(KV3TI_ResourceLoad, static_cast<IKV3TransferInterface_ResourceLoad*>(&m_ResourceLoad));
}

// Takes the number as the handle itself and keeps its low 32 bits, so an integer -1 becomes
// 0xFFFFFFFF. Null, text and other types give 0xFFFFFFFF too.
void CPulseInterfaceHelpers_Load_NoOp::LoadEHandle(CKV3TransferLoadContext*, const KeyValues3& value, uint32* handle,
	uint32)
{
	if (value.GetType() == KV3_TYPE_INT)
		*handle = uint32(uint64(value.GetInt()));
	else if (value.GetType() == KV3_TYPE_UINT)
		*handle = uint32(value.GetUInt64());
	else
		*handle = 0xFFFFFFFFu;
}

CPulseInterfaceHelpers_Save_NoOp::CPulseInterfaceHelpers_Save_NoOp(CKV3TransferSaveContext* context)
{
	context->AddInterface(KV3TI_PulseInstanceSave, static_cast<IPulseInstanceSaveAPI*>(this));
	context->AddInterface(KV3TI_GameTimeSave, static_cast<IKV3TransferInterface_GameTime_Save*>(this));
	context->AddInterface(KV3TI_EHandleSave, static_cast<IKV3TransferInterface_EHandle_Save*>(this));
	context->AddInterface(KV3TI_WorldspaceSave, static_cast<IKV3TransferInterface_Worldspace_Save*>(this));
}

void CPulseInterfaceHelpers_Save_NoOp::SaveEHandle(CKV3TransferSaveContext*, KeyValues3* value, uint32 handle)
{
	value->SetUInt64(handle, KV3_SUBTYPE_UINT64);
}

namespace
{
// Constant-initialised, so it is already null when start-up constructors in other files begin to
// push nodes.
PulseTypeRegistrationNode_t* s_pTypeRegistrations = nullptr;

// Pushed at start-up in this order, so the list reads PVAL_RESOURCE first.
CPulseScopeEnumeratingTypeService s_SchemaEnumService(PVAL_SCHEMA_ENUM);
CPulseScopeEnumeratingTypeService s_TypesafeInt64Service(PVAL_TYPESAFE_INT64);
CPulseScopeEnumeratingTypeService s_TypesafeIntService(PVAL_TYPESAFE_INT);
CPulseScopeEnumeratingTypeService s_ResourceNameService(PVAL_RESOURCE_NAME);
CPulseScopeEnumeratingTypeService s_ResourceService(PVAL_RESOURCE);
} // namespace

const CPulseScopeEnumeratingTypeService* GetFirstPulseTypeQueryService()
{
	// Has to be the service constructed last, because a walk from here reaches just those pushed
	// before it.
	return &s_ResourceService;
}

// Filters the registered nodes by this service's kind. When integers is given it receives one
// entry per type added, 0 where the node has no integer function, so the two vectors grow in step.
void CPulseScopeEnumeratingTypeService::EnumerateTypes(CUtlVector<CPulseValueFullType>& types,
	CUtlVector<int32>* integers) const
{
	for (const PulseTypeRegistrationNode_t* node = s_pTypeRegistrations; node; node = node->m_pNext)
	{
		if (!node->m_pfnMakeType)
			continue;
		const CPulseValueFullType type = node->m_pfnMakeType();
		if (type.GetType() != m_nValueType)
			continue;
		types.AddToTail(type);
		if (integers)
			integers->AddToTail(node->m_pfnMakeInteger ? node->m_pfnMakeInteger() : 0);
	}
}

// The list links the caller's node itself, so the node must stay alive until it is unregistered.
// Pushing a node that is already the head would link it to itself and the walks would not end.
void RegisterPulseBindingType(PulseTypeRegistrationNode_t* node)
{
	node->m_pNext = s_pTypeRegistrations;
	s_pTypeRegistrations = node;
}

PulseTypeRegistrationNode_t* GetPulseTypeRegistrationHead()
{
	return s_pTypeRegistrations;
}

// Walks the links rather than the nodes, so removing the head needs no special case. Returns false
// if the node is not in the list.
bool UnregisterPulseBindingType(PulseTypeRegistrationNode_t* node)
{
	for (PulseTypeRegistrationNode_t** link = &s_pTypeRegistrations; *link; link = &(*link)->m_pNext)
		if (*link == node)
		{
			*link = node->m_pNext;
			node->m_pNext = nullptr;
			return true;
		}
	return false;
}
