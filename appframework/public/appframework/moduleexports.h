// Functions the executable exports by name for engine tools that load it as a module, and the schema bindings
// they install.
#pragma once

#include <appframework/postconnectcallback.h>
#include <appframework/resourcemanifests.h>
#include <plinth0/platform.h>

#include <cstddef>

class CBufferString;
class ISchemaSystem;

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

struct BinaryPropertyValue_t
{
	uint64 m_nValue; // a text pointer (kind 0) or an integer (kind 1)
	int32 m_nKind;
};

enum
{
	BINARY_PROPERTY_TEXT = 0,
	BINARY_PROPERTY_INTEGER = 1,
};

MODULE_EXPORT bool BinaryProperties_GetValue(int property, BinaryPropertyValue_t* out);
MODULE_EXPORT int ExtractModuleMetadata(const char** out);
MODULE_EXPORT int GetResourceManifestCount();
MODULE_EXPORT int GetResourceManifests(int first, ResourceManifestDesc_t** out, std::size_t max);
MODULE_EXPORT bool InstallSchemaBindings(const char* interfaceName, ISchemaSystem* schemaSystem);

// One schema registration of a library, pushed at start-up; registration is retried until every node succeeds.
class CSchemaRegistrationNode
{
public:
	CSchemaRegistrationNode();
	virtual ~CSchemaRegistrationNode() = default;
	// error is handed over only on the last attempt of a pass.
	virtual bool Register(ISchemaSystem* schemaSystem, int pass, CBufferString* error) = 0;

	CSchemaRegistrationNode* m_pNext = nullptr;
};

// Runs passes 0 to 3 over the registration list, then hands the executable's name to the schema system.
void RegisterAllSchemaData(ISchemaSystem* schemaSystem);
// Installs the bindings once per process (the export or the post-connect callback, whichever comes first).
void EnsureSchemaBindingsInstalled();
bool AreSchemaBindingsInstalled();

// The schema registry's own operations the frame calls, set by that registry when it links in: readiness, and
// receiving the module name. Unset, the schema system counts as not ready and the name goes nowhere.
using SchemaReadyFn = bool (*)(ISchemaSystem* schemaSystem);
using SchemaModuleNameFn = void (*)(ISchemaSystem* schemaSystem, const char* moduleName);
void SetSchemaSystemHooks(SchemaReadyFn ready, SchemaModuleNameFn moduleName);

// Installs the bindings once the schema system is connected and ready; stays queued until then.
class CSchemaInstallCallback : public CPostConnectCallback
{
public:
	CSchemaInstallCallback() : CPostConnectCallback(0x7FFFFFFF) {}
	int32 Run() override;
};
