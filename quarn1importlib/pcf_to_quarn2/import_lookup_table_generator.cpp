#include <quarn1importlib/importlookuptablegenerator.h>

#include <quarn1importlib/importlogging.h>

#include <appframework/interfaces.h>
#include <plinth0/logging.h>
#include <plinth0/plat_system.h>
#include <plinth0/utlbuffer.h>

#include <cstring>

namespace
{
const char* const s_RequiredClasses[] = {"CParticleSystemDefinition", "CParticleOperatorInstance",
                                         "ParticleChildrenInfo_t", "CParticleVisibilityInputs", "CPathParameters"};
}

// The schema system module is not part of this tree yet, so no class can be found through it: every required class
// is reported missing, which is what a run without the particle schema data shows.
bool HookupSchemaBindings()
{
	bool allFound = true;
	for (const char* className : s_RequiredClasses)
	{
		LoggingSystem_LogEx(LOG_PARTICLEIMPORT, LS_ERROR, __FILE__, __LINE__, "HookupSchemaBindings", nullptr, Color(),
		                    "ERROR: Failed to load particle schema data! (Cannot find %s)\n", className);
		allFound = false;
	}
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
		LoggingSystem_LogEx(LOG_PARTICLEIMPORT, LS_ERROR, __FILE__, __LINE__, "GenerateImportLookups", nullptr,
		                    Color(), "ERROR: Cannot generate import table without schemasystem loaded!\n");
		// Every later step needs the schema system: the generator stops here.
		Plat_ExitProcess(1);
	}
	HookupSchemaBindings();
	CUtlBuffer buffer(0, 0, CUtlBuffer::TEXT_BUFFER);
	WriteGeneratedFileHeader(buffer);
	Generate_OperatorNameConversion(buffer);
}
