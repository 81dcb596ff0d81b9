/*
 * Tells the network layer how entity handles travel and which function hears of a changed entity
 * name. Static objects link themselves into a pending list during start-up, and a later call walks
 * that list with a stage number and runs the functions. A function finds no work to do until the
 * network interface pointer is set, so that has to come before the walk.
 */
#include <gamedata/entitynetworkregistrations.h>

#include <gamedata/entityhandle.h>
#include <gamedata/entityidentity.h>

#include <cstring>

INetworkMessages* g_pNetworkMessages = nullptr;

namespace
{
constexpr uint8 kEHandleTag0 = 1;
constexpr uint8 kEHandleTag1 = 2;

void EncodeEHandle(const void* field, NetworkFieldValue_t& out)
{
	uint32 handle;
	std::memcpy(&handle, field, sizeof(handle));
	out.m_nValue = EntityHandleToCompact(handle);
	out.m_nTag0 = kEHandleTag0;
	out.m_nTag1 = kEHandleTag1;
}

void DecodeEHandle(const NetworkFieldValue_t& value, void* field)
{
	const uint32 handle = EntityHandleFromCompact(uint32(value.m_nValue));
	std::memcpy(field, &handle, sizeof(handle));
}

// For values whose origin is not certain: when either tag differs it returns false and leaves the
// field untouched, whereas the plain decoder ignores the tags.
bool CheckedDecodeEHandle(const NetworkFieldValue_t& value, void* field)
{
	if (value.m_nTag0 != kEHandleTag0 || value.m_nTag1 != kEHandleTag1)
		return false;
	DecodeEHandle(value, field);
	return true;
}

void NameChanged(CEntityIdentity* identity, const int32* newValue)
{
	identity->SetEntityName(newValue);
}

void RegisterSerializer(int)
{
	if (!g_pNetworkMessages)
		return;
	const NetworkFieldSerializer_t serializer = {&EncodeEHandle, &DecodeEHandle, false, true, &EntityHandleToString,
		"ehandle", &EncodeEHandle, &CheckedDecodeEHandle};
	g_pNetworkMessages->RegisterFieldSerializer("ehandle", serializer);
}

void AssociateEntityHandle(int)
{
	if (g_pNetworkMessages)
		g_pNetworkMessages->AssociateNetworkType(NETWORK_TYPE_TOKEN_CENTITYHANDLE, "ehandle");
}

void AssociateHandle(int)
{
	if (g_pNetworkMessages)
		g_pNetworkMessages->AssociateNetworkType(NETWORK_TYPE_TOKEN_CHANDLE, "ehandle");
}

void RegisterNameCallback(int stage)
{
	// The other three registrations ignore the stage and run at each walk; this one waits for
	// stage 1.
	if (g_pNetworkMessages && stage == 1)
		g_pNetworkMessages->RegisterFieldChangeCallback("entityIdentityNameChanged", "CEntityIdentity", &NameChanged,
			NETWORK_CALLBACK_PRIORITY_HIGHEST);
}

// Set to null before the objects below are constructed, since its initial value is a constant.
PendingNetworkRegistration_t* s_pPending = nullptr;

struct Push_t
{
	PendingNetworkRegistration_t m_Record;
	// The list points into the object itself, so a Push_t must not move and has to live as long as
	// the list. It goes in at the head, so the walk meets the last one defined first.
	explicit Push_t(void (*function)(int)) : m_Record{s_pPending, function, nullptr} { s_pPending = &m_Record; }
};
// In start-up order: the serializer and its two types, then (after the identity's save description) the callback.
Push_t s_Serializer(&RegisterSerializer);
Push_t s_EntityHandle(&AssociateEntityHandle);
Push_t s_Handle(&AssociateHandle);
Push_t s_NameCallback(&RegisterNameCallback);
} // namespace

PendingNetworkRegistration_t* GetEntity2PendingNetworkRegistrations()
{
	return s_pPending;
}

void RunEntity2NetworkRegistrations(int stage)
{
	for (PendingNetworkRegistration_t* r = s_pPending; r; r = r->m_pNext)
		r->m_pfnRegister(stage);
}
