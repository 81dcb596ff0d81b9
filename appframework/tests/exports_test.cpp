/*
 * Exercises a module's exported query functions, its counted connections to the resource manifest
 * registry, its one-time schema binding installation, and several start-up services. Fakes at file
 * scope stand in for engine systems and count the calls they get, so a test can tell one
 * registration from two. The manifest nodes, the schema registration and the interface globals
 * live as long as the process and are shared between tests. A test that puts a local or made-up
 * pointer into a global therefore sets it back to null before it ends.
 */
#include <appframework/activitynamesymbols.h>
#include <appframework/appsystemdict.h>
#include <appframework/bitexpandtables.h>
#include <appframework/interfaces.h>
#include <appframework/moduleexports.h>
#include <appframework/plinth2application.h>
#include <appframework/simdlevel.h>
#include <appframework/widerandomtable.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Keeps a net count: registering adds one and unregistering takes one away. A balanced connect and
// disconnect ends at 0, and a surplus unregister would show as a negative number.
class CFakeManifestRegistry final : public CBaseAppSystem<IResourceManifestRegistry>
{
public:
	void RegisterModule(const ResourceManifestModule_t*) override { ++m_nModules; }
	void UnregisterModule(const ResourceManifestModule_t*) override { --m_nModules; }
	void RegisterManifest(ResourceManifestDesc_t*) override { ++m_nManifests; }
	void UnregisterManifest(ResourceManifestDesc_t*) override { --m_nManifests; }
	int m_nModules = 0;
	int m_nManifests = 0;
};

// The last flag differs in the third entry. It marks the manifest that is listed like the others
// but never handed to the registry.
ResourceManifestDesc_t s_Descs[3] = {{"first", "g", nullptr, "f", 1, false, false},
                                     {"second", "g", nullptr, "f", 2, false, false},
                                     {"third", "g", nullptr, "f", 3, false, true}};
// The list is given the addresses of these nodes, so they have static storage and outlive the
// tests that add them.
ResourceManifestNode_t s_Nodes[3];
int s_nMade = 0;

void RegisterTestManifests()
{
	// Two tests call this function and may run in either order or alone. The guard adds the nodes
	// once, which keeps the expected count at 3.
	static bool s_bDone = false;
	if (s_bDone)
		return;
	s_bDone = true;
	// Counting inside the maker shows when a description is really built, as opposed to being
	// returned again from an earlier call.
	s_Nodes[0].m_pfnMake = [] { ++s_nMade; return &s_Descs[0]; };
	s_Nodes[1].m_pfnMake = [] { ++s_nMade; return &s_Descs[1]; };
	s_Nodes[2].m_pfnMake = [] { ++s_nMade; return &s_Descs[2]; };
	for (ResourceManifestNode_t& n : s_Nodes)
		AddResourceManifestNode(&n);
}

int s_nSchemaCalls = 0;
// No test names this object. Constructing it at file scope is enough for InstallSchemaBindings to
// reach it.
class CTestSchemaRegistration final : public CSchemaRegistrationNode
{
public:
	bool Register(ISchemaSystem*, int pass, CBufferString*) override
	{
		++s_nSchemaCalls;
		// Pass 1 needs a second attempt, as a registration waiting for another library would.
		return pass != 1 || (m_bRetried = !m_bRetried) == false;
	}
	// Toggled by pass 1 alone. The first call turns it true and returns false, the second turns it
	// false and returns true, so the pass takes exactly two calls and the object is back in its
	// starting state.
	bool m_bRetried = false;
} s_TestSchemaRegistration;
// Kept at file scope because the hook that fills it is a lambda without captures.
std::string s_SchemaModuleName;
} // namespace

TEST(ModuleExports, BinaryPropertiesAnswerTheTable)
{
	// The odd starting values act as markers: after the two failed lookups they must still be
	// there, which proves that an index outside the table writes nothing.
	BinaryPropertyValue_t v{0xAA, 9};
	EXPECT_FALSE(BinaryProperties_GetValue(8, &v));
	EXPECT_FALSE(BinaryProperties_GetValue(-1, &v));
	EXPECT_EQ(v.m_nValue, 0xAAu);
	EXPECT_EQ(v.m_nKind, 9);
	ASSERT_TRUE(BinaryProperties_GetValue(3, &v));
	EXPECT_EQ(v.m_nKind, BINARY_PROPERTY_TEXT);
	// The kind decides how m_nValue is read. For text it holds the address of a string, for an
	// integer the number itself.
	EXPECT_STREQ(reinterpret_cast<const char*>(v.m_nValue), "quarn1import");
	ASSERT_TRUE(BinaryProperties_GetValue(7, &v));
	EXPECT_EQ(v.m_nKind, BINARY_PROPERTY_INTEGER);
	EXPECT_EQ(v.m_nValue, 1048576u);
	ASSERT_TRUE(BinaryProperties_GetValue(0, &v));
	EXPECT_STREQ(reinterpret_cast<const char*>(v.m_nValue), "Release");
	const char* meta = nullptr;
	EXPECT_EQ(ExtractModuleMetadata(&meta), 0);
	EXPECT_STREQ(meta, "Inert ZModuleMetadata");
}

TEST(ModuleExports, ManifestsAreListedNewestFirst)
{
	RegisterTestManifests();
	ASSERT_EQ(GetResourceManifestCount(), 3);
	ResourceManifestDesc_t* out[10] = {};
	// Nodes were added first, second, third and are listed in reverse. Start 0 with room for 2
	// gives third and second, start 2 gives the one that remains, and start 3 is the end of the
	// list and gives 0.
	ASSERT_EQ(GetResourceManifests(0, out, 2), 2);
	EXPECT_STREQ(out[0]->m_pszName, "third");
	EXPECT_STREQ(out[1]->m_pszName, "second");
	ASSERT_EQ(GetResourceManifests(2, out, 10), 1);
	EXPECT_STREQ(out[0]->m_pszName, "first");
	EXPECT_EQ(GetResourceManifests(3, out, 10), 0);
	EXPECT_EQ(s_nMade, 3); // each description made once
	GetResourceManifests(0, out, 10);
	EXPECT_EQ(s_nMade, 3);
}

TEST(ModuleExports, ManifestConnectionsAreReferenceCounted)
{
	RegisterTestManifests();
	CFakeManifestRegistry registry;
	// Must be set before connecting, since the manifests go to whatever registry this global holds
	// at that moment.
	g_pResourceManifestRegistry = &registry;
	ConnectResourceManifests();
	ConnectResourceManifests();
	// The second connect raises the count without registering again, so the first disconnect below
	// changes nothing and the second one removes everything.
	EXPECT_EQ(registry.m_nModules, 1);
	EXPECT_EQ(registry.m_nManifests, 2); // the do-not-register one stays out
	DisconnectResourceManifests();
	EXPECT_EQ(registry.m_nManifests, 2);
	DisconnectResourceManifests();
	EXPECT_EQ(registry.m_nManifests, 0);
	EXPECT_EQ(registry.m_nModules, 0);
	DisconnectResourceManifests(); // nothing connected: nothing to drop
	EXPECT_EQ(GetResourceManifestConnectionCount(), 0);

	// The level-2 application: two connects and one disconnect drop every connection it made. The connection fills
	// only empty interface slots, so the registry slot starts empty and the empty dictionary leaves it so.
	g_pResourceManifestRegistry = nullptr;
	CPlinth1AppSystemDict dict(true, nullptr, false, false);
	CPlinth2Application app(&dict, nullptr);
	app.Connect(AppSystemDictFactory);
	// No row has this name, yet the call still counts as a connection, which brings the count to
	// 2.
	app.Reconnect(AppSystemDictFactory, "NoSuchRow001");
	EXPECT_EQ(app.GetConnectionCount(), 2);
	// Put back before the disconnect so that any unregister call would be counted. The connections
	// were made while the slot was empty, so the fake's counts stand at 0.
	g_pResourceManifestRegistry = &registry;
	EXPECT_EQ(registry.m_nManifests, 0);
	app.Disconnect();
	EXPECT_EQ(app.GetConnectionCount(), 0);
	EXPECT_EQ(GetResourceManifestConnectionCount(), 0);
	// The registry is a local variable, so the global must not keep its address after the test.
	g_pResourceManifestRegistry = nullptr;
}

TEST(ModuleExports, SchemaBindingsInstallOnceUnderTheExactName)
{
	SetSchemaSystemHooks(nullptr, [](ISchemaSystem*, const char* name) { s_SchemaModuleName = name; });
	// Any non-null address will do, because neither Register nor the hook looks at the object
	// behind it.
	ISchemaSystem* schema = reinterpret_cast<ISchemaSystem*>(&s_nSchemaCalls);
	EXPECT_FALSE(InstallSchemaBindings("schemasystem_001", schema));
	EXPECT_FALSE(AreSchemaBindingsInstalled());
	EXPECT_TRUE(InstallSchemaBindings("SchemaSystem_001", schema));
	EXPECT_EQ(s_nSchemaCalls, 5); // passes 0, 2, 3 once; pass 1 twice
	EXPECT_EQ(s_SchemaModuleName, "quarn1import.exe");
	EXPECT_EQ(g_pSchemaSystem, schema);
	// A repeated install reports success without running the passes again, so the call count stays
	// at 5.
	EXPECT_TRUE(InstallSchemaBindings("SchemaSystem_001", schema));
	EXPECT_EQ(s_nSchemaCalls, 5);
	g_pSchemaSystem = nullptr;
}

TEST(Plinth2Application, ParsesAddonIdsAndPicksLanguages)
{
	CPlinth1AppSystemDict dict(true, nullptr, false, false);
	CPlinth2Application app(&dict, nullptr);
	// Parsing stops at the first character that is not part of the number, so 123abc gives 123.
	// Text that starts with a letter gives 0, as does null.
	EXPECT_EQ(app.ParseAddonId("123abc"), 123);
	EXPECT_EQ(app.ParseAddonId("abc123"), 0);
	EXPECT_EQ(app.ParseAddonId("-42"), -42);
	EXPECT_EQ(app.ParseAddonId(nullptr), 0);

	EXPECT_EQ(app.GetLanguage(1), nullptr);
	dict.SetLanguage(0, "english", "");
	EXPECT_STREQ(app.GetLanguage(1), "english");
	dict.SetLanguage(0, "english", "german");
	// Index 1 now gives the second language, while index 0 keeps giving the first.
	EXPECT_STREQ(app.GetLanguage(1), "german");
	EXPECT_STREQ(app.GetLanguage(0), "english");
	EXPECT_EQ(app.GetSecondLanguage(1), nullptr);
	EXPECT_EQ(app.GetGameMode(), 0);
	EXPECT_EQ(app.GetModName(), nullptr);
	EXPECT_EQ(app.GetAppSystemDict(), &dict);
	CUtlString path("x");
	EXPECT_STREQ(app.GetAddonPathForId(&path, 0)->Get(), "");
}

TEST(StartupServices, BitExpandMasks)
{
	// The result equals the mask the table rule gives for index 255, where all eight bits are set
	// and the bytes count from 0 to 7.
	EXPECT_EQ(BuildBitExpandTables(), 0x0706050403020100ull);
	EXPECT_EQ(GetBitExpandMasks()[0], 0x8080808080808080ull);
	// 0xA6 has bits 1, 2, 5 and 7 set. Counting from the lowest byte, those four bytes hold 0, 1,
	// 2 and 3, and bytes 0, 3, 4 and 6 hold 0x80 for a clear bit.
	EXPECT_EQ(GetBitExpandMasks()[0xA6], 0x0380028080010080ull);
	EXPECT_EQ(GetBitExpandPopCounts()[0xA6], 4);
	EXPECT_EQ(GetBitExpandPopCounts()[255], 8);
}

TEST(StartupServices, WideRandomTableSeeding)
{
	WideRandomGenerator_t gen;
	SeedWideRandomTable(&gen, 0x12345678);
	// Pins the sequence for one seed: a change in the seeding arithmetic shows up here even if the
	// values stay in range.
	EXPECT_FLOAT_EQ(gen.m_Table[0], 0.2271108329296112f);
	EXPECT_EQ(gen.m_nCursorA, 24);
	EXPECT_EQ(gen.m_nCursorB, 55);
	for (float v : gen.m_Table)
	{
		EXPECT_GE(v, 0.0f);
		// The upper bound is excluded, so a value of exactly 1 is a failure.
		EXPECT_LT(v, 1.0f);
	}
}

TEST(StartupServices, SimdLevelFromFeaturesAndSwitches)
{
	CPUInformation cpu;
	EXPECT_EQ(ChooseSimdLevel(cpu, nullptr), 0);
	// Features are added step by step and never removed, so each expectation shows the highest
	// supported set deciding the level.
	cpu.m_bSSE = cpu.m_bSSE2 = true;
	EXPECT_EQ(ChooseSimdLevel(cpu, nullptr), 20);
	cpu.m_bSSE3 = true;
	EXPECT_EQ(ChooseSimdLevel(cpu, nullptr), 30);
	cpu.m_bSSE41 = cpu.m_bSSE42 = true;
	EXPECT_EQ(ChooseSimdLevel(cpu, nullptr), 42);
	cpu.m_bAVX2 = true;
	EXPECT_EQ(ChooseSimdLevel(cpu, nullptr), 50);
	const char* args[] = {"test", "-SSE3"};
	CommandLine()->CreateCmdLine(2, args);
	// The switch lowers the level from 50 to 30 although the processor flags still include AVX2.
	EXPECT_EQ(ChooseSimdLevel(cpu, CommandLine()), 30);
	const char* none[] = {"test"};
	// The command line is shared by the whole process. Without this reset the switch above would
	// still limit SelectSimdLevel.
	CommandLine()->CreateCmdLine(1, none);
	SelectSimdLevel();
	// The exact level depends on the machine, so only the SSE2 level is required.
	EXPECT_GE(GetSimdLevel(), 20);
}

TEST(StartupServices, ActivityNamesAreCaseSensitive)
{
	CUtlSymbolTable& table = ActivityNameSymbols();
	EXPECT_EQ(&table, &ActivityNameSymbols());
	const CUtlSymbol a = table.AddString("ACT_IDLE");
	EXPECT_NE(a, table.AddString("act_idle"));
	EXPECT_EQ(a, table.AddString("ACT_IDLE"));
}
