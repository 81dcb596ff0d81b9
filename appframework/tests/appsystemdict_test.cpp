/*
 * Exercises the application system dictionary against a test module whose systems report each
 * life-cycle step as text. The module calls AppSysTest_Sink, which this program exports, and the
 * events gather in g_Events. Tests compare the exact order of events, the order of the
 * dictionary's records and the module reference counts. Failures that end the process run in
 * death-test children, so the parent's dictionary and events stay as they were. Several
 * table-driven tests build a fresh dictionary for each case, so that one case cannot affect the
 * next.
 */
#include <appframework/appsystemdict.h>
#include <appframework/convar.h>
#include <appframework/iapplication.h>
#include <appframework/interfaces.h>
#include <plinth0/icvar.h>
#include <plinth0/keyvalues.h>
#include <plinth0/plat_system.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Events;
constexpr const char* kModule = "testmodule_appsys";

std::vector<std::string> InterfaceOrder(const CAppSystemDict& dict)
{
	std::vector<std::string> names;
	for (const AppSystemRecord_t& r : dict.GetSystems())
		names.push_back(r.m_InterfaceName.Get());
	return names;
}

std::vector<std::string> EventsStartingWith(const char* prefix)
{
	std::vector<std::string> out;
	// Searching backwards from position 0 can match only at the very start, so "Init" selects
	// "Init Base" and skips events that merely contain the word.
	for (const std::string& e : g_Events)
		if (e.rfind(prefix, 0) == 0)
			out.push_back(e);
	return out;
}

bool ModuleIsLoaded()
{
	const std::string path = std::string(QUARN_BIN_DIR) + "/libtestmodule_appsys.so";
	// RTLD_NOLOAD gives a handle only when the library is already mapped and does not map it. A
	// successful call still adds a reference, so it is closed again; otherwise the probe itself
	// would keep the module loaded.
	void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
	if (h)
		dlclose(h);
	return h != nullptr;
}

// gtest makes a new fixture object for each test, so m_Dict starts empty every time. g_Events is
// global and outlives the fixture, which is why SetUp has to clear it.
class AppSystemDictTest : public ::testing::Test
{
protected:
	void SetUp() override { g_Events.clear(); }
	CPlinth1AppSystemDict m_Dict{true, nullptr, false, false};
};
} // namespace

// The test module reports its life-cycle events here.
extern "C" __attribute__((visibility("default"))) void AppSysTest_Sink(const char* event)
{
	// The vector stores a std::string copy, so the text need not outlive the call.
	g_Events.push_back(event);
}

TEST_F(AppSystemDictTest, DependenciesAreStartedFirstAndStoppedInReverse)
{
	// Only Top is asked for. Base and Middle enter the list ahead of it because each is needed by
	// the next, and all three connect before the first one is initialised.
	IAppSystem* top = m_Dict.AddSystem(kModule, "AppSysTestTop001", APPSYSTEM_FAIL_WARN);
	ASSERT_NE(top, nullptr);
	EXPECT_EQ(InterfaceOrder(m_Dict),
	          (std::vector<std::string>{"AppSysTestBase001", "AppSysTestMiddle001", "AppSysTestTop001"}));
	EXPECT_EQ(g_Events, (std::vector<std::string>{"Connect Base", "Connect Middle", "Connect Top", "Init Base",
	                                              "Init Middle", "Init Top"}));
	// One load per request: Top, then Middle and Base as dependencies.
	EXPECT_EQ(m_Dict.GetModuleRefCount(kModule), 3);
	EXPECT_EQ(m_Dict.GetSystems()[2].m_ModuleName, "testmodule_appsys");

	g_Events.clear();
	// Shutdown runs in three whole passes, each from the last started system to the first. No
	// system is disconnected while another has still to shut down, so a dependency is still there
	// when its dependents stop.
	m_Dict.ShutdownSystems(0);
	EXPECT_EQ(g_Events, (std::vector<std::string>{"PreShutdown Top", "PreShutdown Middle", "PreShutdown Base",
	                                              "Shutdown Top", "Shutdown Middle", "Shutdown Base",
	                                              "Disconnect Top", "Disconnect Middle", "Disconnect Base"}));
}

TEST_F(AppSystemDictTest, RequestOrderDoesNotOverrideDependencies)
{
	// Both request orders must give the same start order, because Middle depends on Base. Each
	// round needs its own dictionary and an empty event list, or the systems of the first round
	// would already be present in the second.
	for (const char* first : {"AppSysTestMiddle001", "AppSysTestBase001"})
	{
		CPlinth1AppSystemDict dict(true, nullptr, false, false);
		g_Events.clear();
		const char* second = std::string(first) == "AppSysTestBase001" ? "AppSysTestMiddle001" : "AppSysTestBase001";
		CUtlVector<AppSystemRequest_t> requests;
		requests.AddToTail(AppSystemRequest_t{nullptr, nullptr, kModule, first, nullptr, nullptr, nullptr});
		requests.AddToTail(AppSystemRequest_t{nullptr, nullptr, kModule, second, nullptr, nullptr, nullptr});
		ASSERT_TRUE(dict.LoadSystemAndDependencies(requests, APPSYSTEM_FAIL_WARN));
		EXPECT_EQ(EventsStartingWith("Init"), (std::vector<std::string>{"Init Base", "Init Middle"})) << first;
	}
}

TEST_F(AppSystemDictTest, IndependentSystemsKeepRequestOrderWhateverTheirLevels)
{
	CUtlVector<AppSystemRequest_t> requests;
	requests.AddToTail(AppSystemRequest_t{nullptr, nullptr, kModule, "AppSysTestBase001", nullptr, nullptr, nullptr});
	requests.AddToTail(AppSystemRequest_t{nullptr, nullptr, kModule, "AppSysTestLow001", nullptr, nullptr, nullptr});
	// No dependency ties these two together, so the order of the request list decides. The call
	// also leaves the system it loaded in the request's m_pSystem, which is compared with the
	// lookup by name below.
	ASSERT_TRUE(m_Dict.LoadSystemAndDependencies(requests, APPSYSTEM_FAIL_WARN));
	EXPECT_EQ(InterfaceOrder(m_Dict), (std::vector<std::string>{"AppSysTestBase001", "AppSysTestLow001"}));
	EXPECT_EQ(requests[1].m_pSystem, m_Dict.FindSystem("AppSysTestLow001"));
}

TEST_F(AppSystemDictTest, ModuleIsCountedPerSystemAndUnloadedWithTheLast)
{
	// Whether the module is still mapped is process-wide: other tests that load it for themselves may have left it
	// mapped. The counting runs in a fresh process of its own.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The child collects its checks in ok and reports through exit code and stderr, because a
	// failed gtest expectation inside the child would not be counted in the parent. The reference
	// count goes 2, 2, 1 and then -1: a module that is no longer listed reads as -1, not 0. The
	// unload event must also be the last one reported.
	EXPECT_EXIT(
		{
			CPlinth1AppSystemDict dict(true, nullptr, false, false);
			IAppSystem* base = dict.AddSystem(kModule, "AppSysTestBase001", APPSYSTEM_FAIL_WARN);
			IAppSystem* low = dict.AddSystem(kModule, "AppSysTestLow001", APPSYSTEM_FAIL_WARN);
			bool ok = base && low && dict.GetLoadedModules().Count() == 1 &&
			          dict.GetModuleRefCount(kModule) == 2;
			// The same interface again: found, nothing loaded, count unchanged.
			ok = ok && dict.AddSystem(kModule, "AppSysTestBase001", APPSYSTEM_FAIL_WARN) == base &&
			     dict.GetModuleRefCount(kModule) == 2;
			dict.RemoveSystem(base);
			ok = ok && dict.GetModuleRefCount(kModule) == 1 && ModuleIsLoaded();
			dict.RemoveSystem(low);
			ok = ok && dict.GetModuleRefCount(kModule) == -1 && !ModuleIsLoaded() && g_Events.back() == "Unload module";
			std::fprintf(stderr, ok ? "counted and unloaded\n" : "wrong count or still loaded\n");
			std::exit(ok ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "counted and unloaded");
}

TEST_F(AppSystemDictTest, ModuleNamesCompareWithoutExtensionAndCase)
{
	int error = -1;
	// Both spellings name the same module, so the second call returns the first handle and raises
	// the count to 2 without adding a record.
	PlatModule_t a = m_Dict.LoadModuleInPath("testmodule_appsys.dll", &error, false);
	PlatModule_t b = m_Dict.LoadModuleInPath("TestModule_AppSys", &error, false);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a, b);
	EXPECT_EQ(error, 0);
	EXPECT_EQ(m_Dict.GetLoadedModules().Count(), 1);
	EXPECT_EQ(m_Dict.GetModuleRefCount("testmodule_appsys"), 2);
}

TEST_F(AppSystemDictTest, AFailedModuleIsRememberedAndNotRetried)
{
	// The failed load leaves a record with a null handle. The next request for the name finds that
	// record: the list stays at one entry, the result is null again, and the count still rises to
	// 2, so requests for a failed module are counted as well.
	EXPECT_EQ(m_Dict.AddSystem("no_such_module_xyz", "Nothing001", APPSYSTEM_FAIL_SILENT), nullptr);
	ASSERT_EQ(m_Dict.GetLoadedModules().Count(), 1);
	EXPECT_EQ(m_Dict.GetLoadedModules()[0].m_hModule, nullptr);
	int error = 0;
	EXPECT_EQ(m_Dict.LoadModuleInPath("no_such_module_xyz", &error, true), nullptr);
	EXPECT_EQ(m_Dict.GetLoadedModules().Count(), 1);
	EXPECT_EQ(m_Dict.GetModuleRefCount("no_such_module_xyz"), 2);
}

TEST_F(AppSystemDictTest, NonFatalFailuresReturnNoneAndKeepWhatWasAppended)
{
	struct Case_t
	{
		const char* m_pInterface;
		int m_nPolicy;
		bool m_bRecordKept;
	};
	// A system that fails in Connect or Init leaves its record in the list, although the caller
	// gets null. An unknown interface, or a dependency whose module cannot be loaded, leaves no
	// record. Both non-fatal policies appear on each side, so the policy does not decide this.
	const Case_t cases[] = {
	    {"AppSysTestFailInit001", APPSYSTEM_FAIL_WARN, true},
	    {"AppSysTestFailConnect001", APPSYSTEM_FAIL_SILENT, true},
	    {"AppSysTestNoSuchInterface001", APPSYSTEM_FAIL_WARN, false},
	    {"AppSysTestMissingDependency001", APPSYSTEM_FAIL_SILENT, false},
	};
	for (const Case_t& c : cases)
	{
		CPlinth1AppSystemDict dict(true, nullptr, false, false);
		EXPECT_EQ(dict.AddSystem(kModule, c.m_pInterface, c.m_nPolicy), nullptr) << c.m_pInterface;
		EXPECT_EQ(dict.GetSystems().Count(), c.m_bRecordKept ? 1 : 0) << c.m_pInterface;
	}
}

TEST_F(AppSystemDictTest, FatalPolicyEndsTheProcessNamingTheInterface)
{
	// The expected text is a regular expression, so the parentheses of the message need a
	// backslash, doubled for the C++ literal. Each call dies in its own child, so m_Dict is still
	// empty here for the next one.
	EXPECT_EXIT(m_Dict.AddSystem(kModule, "AppSysTestFailInit001", APPSYSTEM_FAIL_FATAL),
	            ::testing::ExitedWithCode(1), "Error in Init\\(\\) of interface 'AppSysTestFailInit001'");
	EXPECT_EXIT(m_Dict.AddSystem(kModule, "AppSysTestMissingDependency001", APPSYSTEM_FAIL_FATAL),
	            ::testing::ExitedWithCode(1),
	            "Unable to load module no_such_module_here \\(Dependency of AppSysTestMissingDependency001\\)");
	// An interface requested directly, not by another system, is reported as a dependency of
	// "application".
	EXPECT_EXIT(m_Dict.AddSystem(kModule, "AppSysTestNoSuchInterface001", APPSYSTEM_FAIL_FATAL),
	            ::testing::ExitedWithCode(1),
	            "Unable to create interface AppSysTestNoSuchInterface001 from testmodule_appsys \\(Dependency of "
	            "application\\)");
}

TEST_F(AppSystemDictTest, DependencyOnAHigherTierIsAlwaysFatal)
{
	// Even the silent policy ends the process here. A tier 1 system that needs a tier 2 system is
	// treated as a mistake in the declarations and not as a load failure the caller may tolerate.
	EXPECT_EXIT(m_Dict.AddSystem(kModule, "AppSysTestLowTier001", APPSYSTEM_FAIL_SILENT),
	            ::testing::ExitedWithCode(1),
	            "Interface 'AppSysTestLowTier001' \\(tier 1\\) depends on interface 'AppSysTestMiddle001' \\(tier 2\\) "
	            "but is in a lower tier");
}

TEST_F(AppSystemDictTest, DependencyCycleFailsInsteadOfLooping)
{
	// The cycle is found before anything is listed or initialised, so the result is null, the list
	// stays empty and no Init event appears.
	EXPECT_EQ(m_Dict.AddSystem(kModule, "AppSysTestCycleA001", APPSYSTEM_FAIL_WARN), nullptr);
	EXPECT_EQ(m_Dict.GetSystems().Count(), 0);
	EXPECT_TRUE(EventsStartingWith("Init").empty());
	// The dot in the pattern accepts either A or B, so the test does not fix which member of the
	// cycle is named.
	EXPECT_EXIT(m_Dict.AddSystem(kModule, "AppSysTestCycleB001", APPSYSTEM_FAIL_FATAL), ::testing::ExitedWithCode(1),
	            "Interface 'AppSysTestCycle.001' is part of a circular dependency");
}

TEST_F(AppSystemDictTest, DuplicateInterfaceNamesFollowThePolicy)
{
	ASSERT_NE(m_Dict.AddSystem(kModule, "AppSysTestBase001", APPSYSTEM_FAIL_WARN), nullptr);
	// The name is already taken by a system from another module. Both non-fatal policies then
	// return null and not the existing system, so a caller cannot mistake one for the other.
	EXPECT_EQ(m_Dict.AddSystem("othermodule.dll", "AppSysTestBase001", APPSYSTEM_FAIL_WARN), nullptr);
	EXPECT_EQ(m_Dict.AddSystem("othermodule", "AppSysTestBase001", APPSYSTEM_FAIL_SILENT), nullptr);
	// The lower-case name still collides, so interface names compare without case, and the message
	// shows the spelling that was requested.
	EXPECT_EXIT(m_Dict.AddSystem("othermodule", "appsystestbase001", APPSYSTEM_FAIL_FATAL),
	            ::testing::ExitedWithCode(1),
	            "same interface name appsystestbase001!\n\\(Module names differ: existing 'testmodule_appsys' != "
	            "requested 'othermodule'\\)");

	// An object: the same one is returned at once; another ends the process.
	IAppSystem* low = m_Dict.AddSystem(kModule, "AppSysTestLow001", APPSYSTEM_FAIL_WARN);
	ASSERT_NE(low, nullptr);
	EXPECT_EQ(m_Dict.AddSystemObject(low, "AppSysTestLow001"), low);
	// Passing Base's object under Low's name makes the recorded and the given address differ,
	// which is fatal although AddSystemObject is given no policy.
	EXPECT_EXIT(m_Dict.AddSystemObject(static_cast<IAppSystem*>(m_Dict.FindSystem("AppSysTestBase001")),
	                                   "AppSysTestLow001"),
	            ::testing::ExitedWithCode(1), "Addresses differ: existing 'AppSysTestLow001'");
}

TEST(AppSystemDictBuildType, CombinesTheSystemsBuildTypes)
{
	struct Case_t
	{
		std::vector<const char*> m_Interfaces;
		int m_nExpected;
	};
	// An empty dictionary gives -1. Base and Low together give 2, and BuildZero alone gives 0.
	// Mixing gives further values: 4 for Base with BuildThree and 5 for BuildZero with Base. So 0
	// is a real result and must not be read as "no systems".
	const Case_t cases[] = {
	    {{}, -1},
	    {{"AppSysTestBase001", "AppSysTestLow001"}, 2},
	    {{"AppSysTestBase001", "AppSysTestBuildThree001"}, 4},
	    {{"AppSysTestBuildZero001", "AppSysTestBase001"}, 5},
	    {{"AppSysTestBuildZero001"}, 0},
	};
	for (const Case_t& c : cases)
	{
		CPlinth1AppSystemDict dict(true, nullptr, false, false);
		for (const char* name : c.m_Interfaces)
			ASSERT_NE(dict.AddSystem(kModule, name, APPSYSTEM_FAIL_WARN), nullptr);
		EXPECT_EQ(dict.GetSystemsBuildType(), c.m_nExpected) << c.m_Interfaces.size();
	}
}

TEST_F(AppSystemDictTest, RemovingTheMiddleSystemKeepsTheOthersFindable)
{
	IAppSystem* a = m_Dict.AddSystem(kModule, "AppSysTestBase001", APPSYSTEM_FAIL_WARN);
	IAppSystem* b = m_Dict.AddSystem(kModule, "AppSysTestLow001", APPSYSTEM_FAIL_WARN);
	IAppSystem* c = m_Dict.AddSystem(kModule, "AppSysTestBuildThree001", APPSYSTEM_FAIL_WARN);
	g_Events.clear();
	// The record after the removed one moves from position 2 to position 1. The lookups below show
	// that it is still found by name, in another letter case too, and that the removed name is
	// gone.
	m_Dict.RemoveSystem(b);
	EXPECT_EQ(g_Events, (std::vector<std::string>{"Shutdown Low", "Disconnect Low"}));
	EXPECT_EQ(InterfaceOrder(m_Dict), (std::vector<std::string>{"AppSysTestBase001", "AppSysTestBuildThree001"}));
	EXPECT_EQ(m_Dict.FindSystem("AppSysTestBase001"), a);
	EXPECT_EQ(m_Dict.FindSystem("appsystestbuildthree001"), c);
	EXPECT_EQ(m_Dict.FindSystem("AppSysTestLow001"), nullptr);
	m_Dict.RemoveSystem(b); // not in the list: ignored
	EXPECT_EQ(m_Dict.GetSystems().Count(), 2);
}

TEST_F(AppSystemDictTest, ExtraFactoriesAnswerLastAndAreRemovedInOrder)
{
	// Static, because a lambda without captures is needed for the conversion to a plain function
	// pointer, and such a lambda can reach only variables of static storage.
	static int s_Answer = 7;
	auto factory = [](const char* name, int*) -> void* {
		return std::string(name) == "Extra001" ? &s_Answer : nullptr;
	};
	EXPECT_EQ(m_Dict.FindSystem("Extra001"), nullptr);
	m_Dict.AddFactory(factory);
	EXPECT_EQ(m_Dict.FindSystem("Extra001"), &s_Answer);
	int status = -1;
	// The free function is given no dictionary, yet it answers from the one of this test. It
	// writes status 0 when the name is found and 1 when it is not.
	EXPECT_EQ(AppSystemDictFactory("Extra001", &status), &s_Answer);
	EXPECT_EQ(status, 0);
	EXPECT_EQ(AppSystemDictFactory("Missing001", &status), nullptr);
	EXPECT_EQ(status, 1);
	// The lambda converts to the same function pointer each time, so this call matches the one
	// that was added.
	m_Dict.RemoveFactory(factory);
	EXPECT_EQ(m_Dict.FindSystem("Extra001"), nullptr);
}

// Only the game folder's own "game" turns into "content": an earlier folder of that name on the path, and the mod's
// folders, keep their names.
TEST_F(AppSystemDictTest, ContentFolderIsTheGameFolderWithContentForGame)
{
	struct Case_t
	{
		const char* m_pszGameDir;
		const char* m_pszMod;
		const char* m_pszContent;
	};
	// In the second row the last "game" is replaced and the one after /srv is kept. In the fourth
	// the path ends in q2, so the "game" above it changes. The result has backslashes throughout,
	// even when the input used forward slashes.
	const Case_t cases[] = {
	    {"C:\\q\\game", "brix", "C:\\q\\content\\brix"},
	    {"/srv/game/quarn/game", "brix", "\\srv\\game\\quarn\\content\\brix"},
	    {"/srv/game/quarn/game", "brix/game/x", "\\srv\\game\\quarn\\content\\brix\\game\\x"},
	    {"/opt/game/q2", "brix", "\\opt\\content\\q2\\brix"},
	};
	// The game directory is process-wide, so it is copied into a string before the first change
	// and put back after the loop; tests that run later would otherwise see the last row's folder.
	const std::string previous = Plat_GetGameDirectory(0);
	for (const Case_t& c : cases)
	{
		const char* gameDir[] = {c.m_pszGameDir};
		Plat_SetGameDirectories(gameDir, 1);
		m_Dict.SetGameInfo(new KeyValues("GameInfo"), c.m_pszMod);
		EXPECT_STREQ(m_Dict.GetContentDirectory().Get(), c.m_pszContent) << c.m_pszGameDir << " " << c.m_pszMod;
		EXPECT_STREQ(m_Dict.GetModName().Get(), c.m_pszMod);
	}
	const char* restore[] = {previous.c_str()};
	Plat_SetGameDirectories(restore, 1);
}

TEST_F(AppSystemDictTest, InitRegistersTheApplicationAndConnectsTheConsoleVariables)
{
	KeyValues* gameInfo = new KeyValues("GameInfo");
	// FindKey with true creates the missing block. It has to be in place before Init, which passes
	// the values on to the variable store.
	gameInfo->FindKey("ConVars", true)->SetString("af_test_gameinfo_var", "17");
	m_Dict.SetGameInfo(gameInfo, "brix");
	// Checked before Init, so that the non-null pointer afterwards can only come from Init.
	ASSERT_EQ(g_pCVar, nullptr);
	ASSERT_TRUE(m_Dict.Init());

	EXPECT_EQ(m_Dict.FindSystem("ZApplication001"), m_Dict.GetApplication());
	EXPECT_EQ(g_pApplication, m_Dict.GetApplication());
	ASSERT_NE(g_pCVar, nullptr);
	EXPECT_EQ(InterfaceOrder(m_Dict), (std::vector<std::string>{"ZEngineCvar007", "ZApplication001"}));
	EXPECT_TRUE(GetConVarRegistrar().IsConVarQueueFlushed());

	// The gameinfo block reached the store: a variable registered now takes its value.
	ConVarHandle handle;
	ConVarSetup_t setup;
	setup.m_eType = EConVarType_Int32;
	// The setup gives no default value, so the 17 read below comes from the gameinfo block.
	RegisterConVar(&handle, "af_test_gameinfo_var", 0, "test", setup);
	ASSERT_TRUE(handle.IsValid());
	EXPECT_EQ(*static_cast<int32*>(handle.GetValuePtr(0)), 17);
	// Released while the store is still connected; ShutdownSystems below sets g_pCVar back to
	// null.
	handle.Release();

	EXPECT_EQ(m_Dict.GetApplication()->GetSystemsBuildType(), m_Dict.GetSystemsBuildType());
	m_Dict.ShutdownSystems(0);
	EXPECT_EQ(g_pCVar, nullptr);
	EXPECT_EQ(g_pApplication, nullptr);
}

TEST_F(AppSystemDictTest, AddSystemsBeforeInitIsFatal)
{
	const AppSystemInfo_t list[] = {{kModule, "AppSysTestBase001"}};
	// The fixture only constructs the dictionary, so Init has not run. AddSystem works in this
	// state, as the other tests show, but AddSystems does not.
	EXPECT_EXIT(m_Dict.AddSystems(1, list), ::testing::ExitedWithCode(1),
	            "Cannot call CAppSystemDict::AddSystems without initializing first");
}

TEST_F(AppSystemDictTest, WindowSizeBlockIsMadeOnceAndFreed)
{
	// The first call with true makes the block with 640 and 480 in it, and a second call returns
	// the same block. A call with false gives it up, so the pointer held here is not read after
	// that.
	int* block = m_Dict.SetWindowSizeOverride(true);
	ASSERT_NE(block, nullptr);
	EXPECT_EQ(block[0], 640);
	EXPECT_EQ(block[1], 480);
	EXPECT_EQ(m_Dict.SetWindowSizeOverride(true), block);
	EXPECT_EQ(m_Dict.SetWindowSizeOverride(false), nullptr);
	EXPECT_EQ(m_Dict.GetWindowSizeOverride(), nullptr);
}
