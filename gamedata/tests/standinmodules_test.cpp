// The particle manager and resource-compiler modules loaded by the application answer the game-data queries.
#include <appframework/interfaces.h>
#include <appframework/appsystemdict.h>
#include <gamedata/particlegamedata.h>
#include <gamedata/pulsedomainbindings.h>
#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <particles/iparticlesystemmgr.h>
#include <plinth0/commandline.h>
#include <plinth0/plat_system.h>
#include <plinth2/plinth2appsystemdict.h>
#include <resourcecompiler/iresourcecompilersystem.h>
#include <testsupport/scratchfolder.h>

#include <string>
#include <vector>

namespace
{
void SetCommandLine(const std::vector<std::string>& arguments)
{
	// The program name takes the argv[0] slot, so real arguments start at index 1. The pointers
	// borrow from the caller's strings, which stay alive until the call has returned.
	std::vector<const char*> argv = {"gamedata_tests"};
	for (const std::string& argument : arguments)
		argv.push_back(argument.c_str());
	CommandLine()->CreateCmdLine(int(argv.size()), argv.data());
}
} // namespace

TEST(StandInModules, ParticleManagerAndResourceCompilerAnswerNothing)
{
	testsupport::CScratchFolder root{"gamedata_modules"};
	const std::string game = root.Path("game");
	const char* folders[] = {game.c_str()};
	Plat_SetGameDirectories(folders, 1);
	root.Write("game/mymod/gameinfo.gi", "GameInfo\n{\n\tgame \"Test Mod\"\n\tFileSystem\n\t{\n\t\tSearchPaths\n\t\t{\n"
										 "\t\t\tgame mymod\n\t\t}\n\t}\n}\n");
	root.MakeDir("content");
	// The value after -game matches the folder written above, game/mymod, which holds gameinfo.gi.
	// Folders and command line are set up before any system is added or initialised.
	SetCommandLine({"-game", "mymod"});
	{
		// The dictionary lives in its own block so that it is destroyed before the final check,
		// which expects the connected particle manager to be null again.
		CPlinth2AppSystemDict dict;
		ASSERT_NE(dict.AddSystem("particles", "ParticleSystemMgr003", APPSYSTEM_FAIL_WARN), nullptr);
		ASSERT_NE(dict.AddSystem("resourcecompiler", "ResourceCompilerSystem001", APPSYSTEM_FAIL_WARN), nullptr);
		ASSERT_TRUE(dict.Init());

		IParticleSystemMgr* manager = GetConnectedParticleSystemMgr();
		ASSERT_NE(manager, nullptr);
		for (int category = 0; category < PARTICLE_OPERATOR_CATEGORY_COUNT; ++category)
		{
			EXPECT_EQ(manager->GetOperatorDefinitionCount(category), 0) << category;
			// With a count of zero even index 0 is out of range, and the answer is null.
			EXPECT_EQ(manager->GetOperatorDefinition(category, 0), nullptr) << category;
		}
		IResourceCompilerSystem* compiler = GetConnectedResourceCompilerSystem();
		ASSERT_NE(compiler, nullptr);
		EXPECT_EQ(compiler->GetModuleMetadataCount("pulse_bindings"), 0);
		EXPECT_EQ(compiler->GetModuleMetadataTable("pulse_bindings", 0), nullptr);

		// With the compiler present its answer is the one used: metadata registered in process is not read.
		KeyValues3 metadata;
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(&metadata, &error, "{ pulse_bindings = { scope_name = \"[test]\" } }"));
		RegisterPulseBindingMetadata("local", &metadata);
		CUtlVector<PulseBindingBlock_t> blocks;
		CollectPulseBindingBlocks(blocks);
		// The metadata was registered by address and is a local of this block, so it is
		// unregistered before it goes out of scope.
		UnregisterPulseBindingMetadata(&metadata);
		EXPECT_EQ(blocks.Count(), 0);
	}
	EXPECT_EQ(GetConnectedParticleSystemMgr(), nullptr);
	// Leaves only the program name, so -game does not carry over into tests that run later in the
	// process.
	SetCommandLine({});
}
