// The entity schema module "entity2": its logging channels, console variable, schema registration (types, enums
// and class bindings with their save descriptions) and the component helper of script components.
#pragma once

#include <gamedata/entitysaverestore.h>
#include <plinth0/logging.h>

class ConVarHandle;
class ISchemaSystem;
class CBufferString;
struct SchemaClassBinding;

extern const LoggingChannelID_t LOG_ENTITY_SYSTEM;			 // "Entity System"
extern const LoggingChannelID_t LOG_ENTITY_LOAD_UNSERIALIZE; // "Entity Load Unserialize"

// entity_log_load_unserialize (int32, default 0).
ConVarHandle& GetEntityLogLoadUnserializeConVar();

constexpr const char* ENTITY2_MODULE_NAME = "entity2";
constexpr int32 ENTITY2_BINDING_VERSION = 118;

// One pass of the module's schema registration (what its registration node runs); true when the pass is done.
bool RegisterEntity2Schema(ISchemaSystem* schemaSystem, int pass, CBufferString* error);
// How many passes the registration has run.
int32 GetEntity2RegistrationCallCount();

// Save descriptions of the module, by class name; null for a class without one.
const SaveDataMap_t* FindEntity2SaveDataMap(const char* className);

// Script components' helper: names, runtime index -1, flags 2; on the module's component-helper list, which only
// an entity system would read.
struct EntComponentInfo_t
{
	const char* m_pName;
	const char* m_pCPPClassname;
	const char* m_pNetworkDataReferencedDescription;
	const char* m_pNetworkDataReferencedPtrPropDescription;
	int32 m_nRuntimeIndex;
	uint32 m_nFlags;
	void* m_pBaseClassComponentHelper;
};

class CEntityComponentHelper
{
public:
	virtual ~CEntityComponentHelper() = default;
	virtual const SchemaClassBinding* GetHelperSchemaBinding() const = 0;
	virtual void SetFlagBits() = 0;
	virtual const SchemaClassBinding* GetComponentSchemaBinding() const = 0;
	virtual const SaveDataMap_t* GetSaveDataMap() const = 0;
	virtual bool Allocate() = 0;
	virtual void Release() = 0;

	uint32 m_flags = 0;
	const EntComponentInfo_t* m_pInfo = nullptr;
	int32 m_nPriority = 0;
	CEntityComponentHelper* m_pNext = nullptr;
};
// Head of the module's component-helper list.
CEntityComponentHelper* GetEntity2ComponentHelpers();
