// The retired table generator's errors: on the particle-import channel at error severity, each with the generator's
// module and function as its source, whatever folder the program was built in.
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importlookuptablegenerator.h>

#include <appframework/interfaces.h>
#include <plinth0/logging.h>
#include <schemasystem/schemasystem.h>
#include <testsupport/scopeonlyschemasystem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct SourcedLine_t
{
	LoggingChannelID_t m_ChannelID;
	LoggingSeverity_t m_Severity;
	std::string m_File;
	std::string m_Function;
	std::string m_Text;
};

// Hears only what is logged while it lives, with the source each message names.
class CSourceCapture final : public ILoggingListener
{
public:
	CSourceCapture()
	{
		LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(this);
	}
	~CSourceCapture() { LoggingSystem_PopLoggingState(false); }
	void Log(const LoggingContext_t* context, const char* message) override
	{
		m_Lines.push_back({context->m_ChannelID, context->m_Severity, context->m_pFile ? context->m_pFile : "",
		                   context->m_pFunction ? context->m_pFunction : "", message ? message : ""});
	}
	std::vector<SourcedLine_t> m_Lines;
};
} // namespace

TEST(ParticleTableGeneratorLog, MissingClassErrorsNameTheGeneratorModule)
{
	CScopeOnlySchemaSystem empty("empty"); // declares no class at all
	ISchemaSystem* saved = g_pSchemaSystem;
	g_pSchemaSystem = &empty;
	std::vector<SourcedLine_t> lines;
	{
		CSourceCapture capture;
		EXPECT_FALSE(HookupSchemaBindings());
		lines = capture.m_Lines;
	}
	g_pSchemaSystem = saved;

	const char* const missing[] = {"CParticleSystemDefinition", "CParticleOperatorInstance", "ParticleChildrenInfo_t",
	                               "CParticleVisibilityInputs", "CPathParameters"};
	ASSERT_EQ(lines.size(), std::size(missing));
	for (size_t i = 0; i < lines.size(); ++i)
	{
		EXPECT_EQ(lines[i].m_Text,
		          std::string("ERROR: Failed to load particle schema data! (Cannot find ") + missing[i] + ")\n");
		EXPECT_EQ(lines[i].m_ChannelID, LOG_PARTICLEIMPORT);
		EXPECT_EQ(lines[i].m_Severity, LS_ERROR);
		EXPECT_EQ(lines[i].m_File, "quarn1importlib/pcf_to_quarn2/import_lookup_table_generator");
		EXPECT_EQ(lines[i].m_Function, "HookupSchemaBindings");
	}
	EXPECT_EQ(GetParticleSchemaClasses().m_OperatorClasses.Count(), 0);
}
