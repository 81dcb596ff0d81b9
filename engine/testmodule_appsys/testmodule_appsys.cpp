// Small application systems with levels and dependencies. Every life-cycle call is reported to a sink the test
// exports as AppSysTest_Sink, as "<Operation> <Name>"; unloading the module reports "Unload module".
#include <plinth0/appsystem.h>
#include <plinth0/interface.h>

#include <cstdio>
#include <dlfcn.h>

namespace
{
// The sink is looked up in the process at each report, so events reach it from the first load on.
using SinkFn = void (*)(const char* event);

// Without an exported sink the event is dropped and the systems behave the same, so the module
// also loads in a process that does not listen.
void Report(const char* operation, const char* name)
{
	auto s_pSink = reinterpret_cast<SinkFn>(dlsym(RTLD_DEFAULT, "AppSysTest_Sink"));
	if (!s_pSink)
		return;
	// Longer events are cut to 127 characters plus the terminator by snprintf; the names in this
	// module are far shorter.
	char text[128];
	std::snprintf(text, sizeof(text), "%s %s", operation, name);
	s_pSink(text);
}

#define TEST_MODULE "testmodule_appsys"

// One row of test data. A single class plays every case, and differences between the systems come
// from these values.
struct SystemSpec_t
{
	const char* m_pName;
	int m_nLevel;
	// Null for a system without dependencies, otherwise an array with static storage. The spec
	// copies just the pointer, so the array must outlive the system.
	const AppSystemInfo_t* m_pDependencies;
	bool m_bConnectFails;
	bool m_bInitFails;
	int m_nBuildType;
};

class CTestSystem final : public CBaseAppSystem<IAppSystem>
{
public:
	explicit CTestSystem(const SystemSpec_t& spec) : m_Spec(spec) {}

	bool Connect(CreateInterfaceFn) override
	{
		// Reported before the result is decided, so a system that refuses to connect still leaves
		// its "Connect" event. Init below does the same.
		Report("Connect", m_Spec.m_pName);
		return !m_Spec.m_bConnectFails;
	}
	void Disconnect() override { Report("Disconnect", m_Spec.m_pName); }
	int Init() override
	{
		Report("Init", m_Spec.m_pName);
		return m_Spec.m_bInitFails ? INIT_FAILED : INIT_OK;
	}
	void Shutdown() override { Report("Shutdown", m_Spec.m_pName); }
	void PreShutdown() override { Report("PreShutdown", m_Spec.m_pName); }
	void Reconnect(CreateInterfaceFn, const char*) override { Report("Reconnect", m_Spec.m_pName); }
	const AppSystemInfo_t* GetDependencies() override { return m_Spec.m_pDependencies; }
	int GetLevel() override { return m_Spec.m_nLevel; }
	int GetBuildType() override { return m_Spec.m_nBuildType; }

private:
	SystemSpec_t m_Spec;
};

// Entries pair a module name with an interface name, and the pair of nulls ends the list. The
// interface names must match the strings exposed at the end, or the dependency cannot be resolved.
const AppSystemInfo_t s_DependsOnBase[] = {{TEST_MODULE, "AppSysTestBase001"}, {nullptr, nullptr}};
const AppSystemInfo_t s_DependsOnMiddle[] = {{TEST_MODULE, "AppSysTestMiddle001"}, {nullptr, nullptr}};
const AppSystemInfo_t s_DependsOnCycleB[] = {{TEST_MODULE, "AppSysTestCycleB001"}, {TEST_MODULE, ""}};
const AppSystemInfo_t s_DependsOnCycleC[] = {{TEST_MODULE, "AppSysTestCycleC001"}, {nullptr, nullptr}};
const AppSystemInfo_t s_DependsOnCycleA[] = {{TEST_MODULE, "AppSysTestCycleA001"}, {nullptr, nullptr}};
// Names a module that is not meant to exist, to exercise a dependency that cannot be loaded.
const AppSystemInfo_t s_DependsOnMissing[] = {{"no_such_module_here", "AppSysTestNowhere001"}, {nullptr, nullptr}};

// Base <- Middle <- Top; LowTier (level 1) wrongly depends on Middle (level 2); CycleA -> CycleB -> CycleC -> CycleA.
CTestSystem s_Base({"Base", 1, nullptr, false, false, 2});
// The fields are name, level, dependencies, Connect fails, Init fails and build type, in that
// order. Middle is thus a level 2 system that needs Base, succeeds in both steps and has build
// type 2.
CTestSystem s_Middle({"Middle", 2, s_DependsOnBase, false, false, 2});
CTestSystem s_Top({"Top", 2, s_DependsOnMiddle, false, false, 2});
CTestSystem s_Low({"Low", 0, nullptr, false, false, 2});
CTestSystem s_LowTier({"LowTier", 1, s_DependsOnMiddle, false, false, 2});
CTestSystem s_CycleA({"CycleA", 1, s_DependsOnCycleB, false, false, 2});
CTestSystem s_CycleB({"CycleB", 1, s_DependsOnCycleC, false, false, 2});
CTestSystem s_CycleC({"CycleC", 1, s_DependsOnCycleA, false, false, 2});
// The first flag makes Connect return false; FailInit sets the second instead, so it connects and
// then returns INIT_FAILED.
CTestSystem s_FailConnect({"FailConnect", 1, nullptr, true, false, 2});
CTestSystem s_FailInit({"FailInit", 1, nullptr, false, true, 2});
CTestSystem s_MissingDependency({"MissingDependency", 1, s_DependsOnMissing, false, false, 2});
// Build types 0 and 3 stand on either side of the 2 that the other systems report.
CTestSystem s_BuildZero({"BuildZero", 1, nullptr, false, false, 0});
CTestSystem s_BuildThree({"BuildThree", 1, nullptr, false, false, 3});

// The destructor of this static object runs when the module is unloaded, or at process exit if it
// is still loaded then, which gives the test an event for the unload itself.
struct UnloadReporter_t
{
	~UnloadReporter_t() { Report("Unload", "module"); }
} s_UnloadReporter;
} // namespace

// Exposes the existing global object rather than creating one, so the life-cycle calls and the
// events concern the same instance that holds the spec.
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CTestSystem, IAppSystem, "AppSysTestBase001", s_Base);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CTestSystem, IAppSystem, "AppSysTestMiddle001", s_Middle);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CTestSystem, IAppSystem, "AppSysTestTop001", s_Top);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CTestSystem, IAppSystem, "AppSysTestLow001", s_Low);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CTestSystem, IAppSystem, "AppSysTestLowTier001", s_LowTier);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CTestSystem, IAppSystem, "AppSysTestCycleA001", s_CycleA);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CTestSystem, IAppSystem, "AppSysTestCycleB001", s_CycleB);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CTestSystem, IAppSystem, "AppSysTestCycleC001", s_CycleC);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CTestSystem, IAppSystem, "AppSysTestFailConnect001", s_FailConnect);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CTestSystem, IAppSystem, "AppSysTestFailInit001", s_FailInit);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CTestSystem, IAppSystem, "AppSysTestMissingDependency001", s_MissingDependency);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CTestSystem, IAppSystem, "AppSysTestBuildZero001", s_BuildZero);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CTestSystem, IAppSystem, "AppSysTestBuildThree001", s_BuildThree);

DEFINE_MODULE_CREATEINTERFACE()

