/*
 * Collects the particle schema classes and starts the text of a generated C++ source.
 * GenerateImportLookups drives the run: it installs the bindings of the listed modules, has
 * HookupSchemaBindings find the required classes by name, and then passes one text buffer through
 * the writing steps. The classes found live in a single static record that
 * GetParticleSchemaClasses hands out, so its content depends on HookupSchemaBindings having run.
 */
#include <quarn1importlib/importlookuptablegenerator.h>

#include <quarn1importlib/importlogging.h>

#include <appframework/interfaces.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <plinth0/plat_system.h>
#include <plinth0/utlbuffer.h>
#include <schemasystem/schemasystem.h>

#include <cstring>

namespace
{
// The position is the key: the class found for entry i is stored in m_pClasses[i], so the order
// must agree with the PARTICLE_SCHEMA_ constants used as indexes.
const char* const s_RequiredClasses[PARTICLE_SCHEMA_CLASS_COUNT] = {
    "CParticleSystemDefinition", "CParticleOperatorInstance", "ParticleChildrenInfo_t", "CParticleVisibilityInputs",
    "CPathParameters"};

// The modules whose schema bindings the generator reads.
const char* const s_SchemaModules[] = {"particles"};

ParticleSchemaClasses_t s_ParticleClasses;

// The source location the generator's errors carry: the module, not the path it was built from.
const char* const kGeneratorModule = "quarn1importlib/pcf_to_quarn2/import_lookup_table_generator";

ISchemaSystem* CurrentSchemaSystem()
{
	return g_pSchemaSystem ? g_pSchemaSystem : SchemaSystem();
}

// A module that declares schema classes exports InstallSchemaBindings; one that declares none has nothing to install.
void InstallModuleSchemaBindings(const char* moduleName)
{
	// A module that does not load is passed over without a message here; its classes then show up
	// as missing in HookupSchemaBindings.
	PlatModule_t module = Plat_LoadModule(moduleName, nullptr, true);
	if (!module)
		return;
	using InstallFn = bool (*)(const char*, ISchemaSystem*);
	if (auto install = reinterpret_cast<InstallFn>(Plat_GetModuleProcAddress(module, "InstallSchemaBindings")))
		install("SchemaSystem_001", CurrentSchemaSystem());
}
} // namespace

const ParticleSchemaClasses_t& GetParticleSchemaClasses()
{
	return s_ParticleClasses;
}

bool HookupSchemaBindings()
{
	CSchemaSystemTypeScope* scope = CurrentSchemaSystem()->GlobalTypeScope();
	bool allFound = true;
	for (int i = 0; i < PARTICLE_SCHEMA_CLASS_COUNT; ++i)
	{
		s_ParticleClasses.m_pClasses[i] = scope->FindDeclaredClass(s_RequiredClasses[i]);
		// The loop goes on after a missing class, so one run reports every missing name. The entry
		// stays nullptr.
		if (s_ParticleClasses.m_pClasses[i])
			continue;
		LoggingSystem_LogEx(LOG_PARTICLEIMPORT, LS_ERROR, kGeneratorModule, __LINE__, "HookupSchemaBindings", nullptr,
		                    Color(), "ERROR: Failed to load particle schema data! (Cannot find %s)\n",
		                    s_RequiredClasses[i]);
		allFound = false;
	}
	// Emptied first, so that a second call does not keep the operator classes of the first.
	s_ParticleClasses.m_OperatorClasses.RemoveAll();
	scope->FindClassesDerivedFrom(s_ParticleClasses.m_pClasses[PARTICLE_SCHEMA_OPERATOR_INSTANCE],
	                              s_ParticleClasses.m_OperatorClasses);
	return allFound;
}

void WriteGeneratedFileHeader(CUtlBuffer& out)
{
	const char* rule = "//=============================================================================\n";
	out.Put(rule, int(std::strlen(rule)));
	const char* banner = "//======== THIS FILE IS AUTO-GENERATED - DO NOT MODIFY IT BY HAND!!\n";
	out.Put(banner, int(std::strlen(banner)));
	out.Put(rule, int(std::strlen(rule)));
	const char* includes = "\n#include \"quarn1importlib/pcf_to_quarn2.h\"\n\n#include \"plinth0/memdbgon.h\"\n\n";
	out.Put(includes, int(std::strlen(includes)));
}

void Generate_OperatorNameConversion(CUtlBuffer& /*out*/)
{
	Plat_FatalError("Generate_OperatorNameConversion - Deprecated!");
}

void GenerateImportLookups()
{
	if (!g_pSchemaSystem)
	{
		LoggingSystem_LogEx(LOG_PARTICLEIMPORT, LS_ERROR, kGeneratorModule, __LINE__, "GenerateImportLookups", nullptr,
		                    Color(), "ERROR: Cannot generate import table without schemasystem loaded!\n");
		// Every later step needs the schema system: the generator stops here.
		Plat_ExitProcess(1);
	}
	for (const char* moduleName : s_SchemaModules)
		InstallModuleSchemaBindings(moduleName);
	// Must follow the installs, since it looks up declared classes. The result is not used:
	// missing classes are logged and the run goes on.
	HookupSchemaBindings();
	CUtlBuffer buffer(0, 0, CUtlBuffer::TEXT_BUFFER);
	WriteGeneratedFileHeader(buffer);
	Generate_OperatorNameConversion(buffer);
}
