#include <appframework/moduleexports.h>

#include <appframework/interfaces.h>
#include <plinth0/bufferstring.h>
#include <schemasystem/schemasystem.h>

#include <cstring>

namespace
{
struct SchemaState_t
{
	CSchemaRegistrationNode* m_pHead = nullptr;
	CSchemaRegistrationNode* m_pTail = nullptr;
	bool m_bInstalled = false;
	// Our registry answers by default; tests and other hosts may install their own hooks.
	SchemaReadyFn m_pfnReady = SchemaSystem_IsReady;
	SchemaModuleNameFn m_pfnModuleName = SchemaSystem_SetModuleName;
};

SchemaState_t& Schema()
{
	static SchemaState_t s_State;
	return s_State;
}

constexpr int kSchemaPasses = 4;
constexpr int kSchemaAttempts = 999;

CSchemaInstallCallback s_SchemaInstallCallback;
} // namespace

bool BinaryProperties_GetValue(int property, BinaryPropertyValue_t* out)
{
	struct Property_t
	{
		int32 m_nKind;
		const char* m_pszText;
		uint64 m_nValue;
	};
	static const Property_t s_Properties[] = {
	    {BINARY_PROPERTY_TEXT, "Release", 0}, {BINARY_PROPERTY_INTEGER, nullptr, 0},
	    {BINARY_PROPERTY_INTEGER, nullptr, 1}, {BINARY_PROPERTY_TEXT, "quarn1import", 0},
	    {BINARY_PROPERTY_INTEGER, nullptr, 0}, {BINARY_PROPERTY_INTEGER, nullptr, 1},
	    {BINARY_PROPERTY_INTEGER, nullptr, 1}, {BINARY_PROPERTY_INTEGER, nullptr, 0x100000},
	};
	if (!out || property < 0 || property >= static_cast<int>(sizeof(s_Properties) / sizeof(s_Properties[0])))
		return false;
	const Property_t& p = s_Properties[property];
	out->m_nKind = p.m_nKind;
	out->m_nValue = p.m_nKind == BINARY_PROPERTY_TEXT ? reinterpret_cast<uint64>(p.m_pszText) : p.m_nValue;
	return true;
}

int ExtractModuleMetadata(const char** out)
{
	if (out)
		*out = "Inert ZModuleMetadata";
	return 0;
}

CSchemaRegistrationNode::CSchemaRegistrationNode()
{
	// Kept in registration order: passes walk the list from the first registered.
	SchemaState_t& s = Schema();
	if (s.m_pTail)
		s.m_pTail->m_pNext = this;
	else
		s.m_pHead = this;
	s.m_pTail = this;
}

void SetSchemaSystemHooks(SchemaReadyFn ready, SchemaModuleNameFn moduleName)
{
	Schema().m_pfnReady = ready;
	Schema().m_pfnModuleName = moduleName;
}

void RegisterAllSchemaData(ISchemaSystem* schemaSystem)
{
	SchemaState_t& s = Schema();
	for (int pass = 0; pass < kSchemaPasses; ++pass)
	{
		CBufferString error;
		bool done = false;
		for (int attempt = 0; attempt < kSchemaAttempts && !done; ++attempt)
		{
			const bool last = attempt == kSchemaAttempts - 1;
			done = true;
			for (CSchemaRegistrationNode* node = s.m_pHead; node; node = node->m_pNext)
				if (!node->Register(schemaSystem, pass, last ? &error : nullptr))
					done = false;
		}
		if (!done)
			Plat_FatalError("unable to register all schema data: %s\n",
			                error.IsEmpty() ? "<no failure reason set>" : error.Get());
	}
	if (s.m_pfnModuleName)
		s.m_pfnModuleName(schemaSystem, GetExecutableFileName());
}

bool InstallSchemaBindings(const char* interfaceName, ISchemaSystem* schemaSystem)
{
	if (!interfaceName || std::strcmp(interfaceName, "SchemaSystem_001") != 0)
		return false;
	SchemaState_t& s = Schema();
	if (s.m_bInstalled)
		return true;
	g_pSchemaSystem = schemaSystem;
	RegisterAllSchemaData(schemaSystem);
	s.m_bInstalled = true;
	return true;
}

void EnsureSchemaBindingsInstalled()
{
	if (!Schema().m_bInstalled)
		InstallSchemaBindings("SchemaSystem_001", g_pSchemaSystem);
}

bool AreSchemaBindingsInstalled()
{
	return Schema().m_bInstalled;
}

int32 CSchemaInstallCallback::Run()
{
	SchemaState_t& s = Schema();
	if (g_pSchemaSystem && s.m_pfnReady && s.m_pfnReady(g_pSchemaSystem))
	{
		EnsureSchemaBindingsInstalled();
		return 0;
	}
	return 1;
}
