// What the entity module registers with a networking service: the "ehandle" field serializer, the declared types
// that use it, and the change callback of an identity's name index. The records are queued at start-up and run by
// a host that has such a service; the importer has none, so they wait unread.
#pragma once

#include <plinth0/platform.h>

class CEntityIdentity;
class CUtlString;

// A networked value with the service's two tag numbers.
struct NetworkFieldValue_t
{
	uint64 m_nValue = 0;
	uint8 m_nTag0 = 0;
	uint8 m_nTag1 = 0;
};

struct NetworkFieldSerializer_t
{
	void (*m_pfnEncode)(const void* field, NetworkFieldValue_t& out);
	void (*m_pfnDecode)(const NetworkFieldValue_t& value, void* field);
	bool m_bDefault0;
	bool m_bDefault1;
	bool (*m_pfnToString)(uint32 compact, CUtlString& out);
	const char* m_pszTypeName;
	void (*m_pfnEncodeAgain)(const void* field, NetworkFieldValue_t& out);
	// False for a value that does not carry the serializer's tags.
	bool (*m_pfnCheckedDecode)(const NetworkFieldValue_t& value, void* field);
};

using NetworkChangeCallbackFn_t = void (*)(CEntityIdentity* identity, const int32* newValue);

class INetworkMessages
{
public:
	virtual void RegisterFieldSerializer(const char* name, const NetworkFieldSerializer_t& serializer) = 0;
	virtual void AssociateNetworkType(uint32 declaredTypeToken, const char* serializerName) = 0;
	virtual void RegisterFieldChangeCallback(const char* callbackName, const char* className,
		NetworkChangeCallbackFn_t callback, int32 priority) = 0;

protected:
	~INetworkMessages() = default;
};
// "NetworkMessagesVersion001" when a loaded module provides it; null in the importer.
extern INetworkMessages* g_pNetworkMessages;

constexpr uint32 NETWORK_TYPE_TOKEN_CENTITYHANDLE = 0x963099A8u;
constexpr uint32 NETWORK_TYPE_TOKEN_CHANDLE = 0x331CB4C3u;
constexpr int32 NETWORK_CALLBACK_PRIORITY_HIGHEST = 0x7FFFFFFF;

struct PendingNetworkRegistration_t
{
	PendingNetworkRegistration_t* m_pNext;
	void (*m_pfnRegister)(int stage);
	void* m_pTrampoline;
};

// The module's queue, most recently pushed first.
PendingNetworkRegistration_t* GetEntity2PendingNetworkRegistrations();
// Runs every queued registration for a stage against g_pNetworkMessages; nothing happens without it.
void RunEntity2NetworkRegistrations(int stage);
