/*
 * Checks the platform layer's heap, module loading, clocks, environment switches, file queries and
 * fatal exits against the running process, with real files in temporary folders and a real shared
 * module. Several cases change process-wide state, such as module search paths, game directories
 * and environment variables, which other cases in the same run share. Calls that end the process
 * run as death tests, where a child process exits and the parent checks its exit code and what it
 * wrote to stderr.
 */
#include <plinth0/memalloc.h>
#include <plinth0/minidump.h>
#include <plinth0/plat_files.h>
#include <plinth0/plat_module.h>
#include <plinth0/plat_system.h>
#include <plinth0/plat_time.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// mkdtemp edits the local array and returns a pointer into it; the conversion to std::string
// copies the name before the array goes away.
std::string ScratchFolder()
{
	char pattern[] = "/tmp/plinth0_platXXXXXX";
	return mkdtemp(pattern);
}
} // namespace

// What counts as old is the usable size the allocator reports, not the size asked for. If the
// 24-byte request reports 32, bytes 0 to 31 must survive and bytes 32 to 7999 must be zero.
TEST(ProcessAllocator, ZeroFillingReallocationClearsEverythingPastTheOldBlock)
{
	unsigned char* block = static_cast<unsigned char*>(g_pMemAlloc->Alloc(24));
	const std::size_t oldSize = g_pMemAlloc->GetSize(block);
	ASSERT_GE(oldSize, 24u);
	// Fills the spare bytes past 24 as well, since the reallocation has to preserve them too.
	std::memset(block, 0xAB, oldSize);
	// Dirty the heap so that a fresh block would not be zero by chance.
	for (int i = 0; i < 8; ++i)
	{
		void* junk = g_pMemAlloc->Alloc(8192);
		std::memset(junk, 0xCD, 8192);
		g_pMemAlloc->Free(junk);
	}
	// On success the old pointer is used up; from here only the new block may be read or freed.
	unsigned char* grown = static_cast<unsigned char*>(MemAlloc_ReallocZeroed(block, 1000, 8));
	ASSERT_NE(grown, nullptr);
	for (std::size_t i = 0; i < oldSize; ++i)
		ASSERT_EQ(grown[i], 0xAB) << i;
	// 1000 elements of 8 bytes make the 8000 checked here.
	for (std::size_t i = oldSize; i < 8000; ++i)
		ASSERT_EQ(grown[i], 0) << i;
	g_pMemAlloc->Free(grown);

	// An overflowing product gives null, unlike an impossible size passed to Alloc, which ends the
	// process.
	EXPECT_EQ(MemAlloc_ReallocZeroed(nullptr, SIZE_MAX / 2, 4), nullptr) << "count * size overflows";
	// With no old block there is nothing to preserve, so all 3 * 5 = 15 bytes must be zero.
	unsigned char* fresh = static_cast<unsigned char*>(MemAlloc_ReallocZeroed(nullptr, 3, 5));
	ASSERT_NE(fresh, nullptr);
	for (int i = 0; i < 15; ++i)
		EXPECT_EQ(fresh[i], 0);
	g_pMemAlloc->Free(fresh);
}

TEST(ProcessAllocator, ZeroFillingAllocationAndDuplication)
{
	unsigned char* p = static_cast<unsigned char*>(MemAlloc_AllocZeroed(100, 3));
	ASSERT_NE(p, nullptr);
	for (int i = 0; i < 300; ++i)
		ASSERT_EQ(p[i], 0);
	g_pMemAlloc->Free(p);
	EXPECT_EQ(MemAlloc_AllocZeroed(SIZE_MAX / 8, 16), nullptr);

	EXPECT_EQ(MemAlloc_StrDupFunc(nullptr), nullptr);
	EXPECT_EQ(MemAlloc_WcStrDupFunc(nullptr), nullptr);
	char* s = MemAlloc_StrDupFunc("texture");
	EXPECT_STREQ(s, "texture");
	// Seven letters and the terminator need 8 bytes.
	EXPECT_GE(g_pMemAlloc->GetSize(s), 8u);
	g_pMemAlloc->Free(s);
	wchar_t* w = MemAlloc_WcStrDupFunc(L"wide \u00e9");
	EXPECT_EQ(std::wcscmp(w, L"wide \u00e9"), 0);
	g_pMemAlloc->Free(w);
	// An empty string still gets a block of its own, holding just the terminator, and the caller
	// frees it; only a null source gives null.
	char* empty = MemAlloc_StrDupFunc("");
	ASSERT_NE(empty, nullptr);
	EXPECT_EQ(empty[0], 0);
	g_pMemAlloc->Free(empty);
}

TEST(ProcessAllocator, NewAndDeleteShareThePlatformHeap)
{
	// A block from new is a block of the platform allocator (in the sanitizer build the runtime keeps new).
	int* values = new int[64];
	values[63] = 5;
#if !PLINTH0_ASAN
	EXPECT_GE(g_pMemAlloc->GetSize(values), 64 * sizeof(int));
#endif
	delete[] values;
	// An alignment of 64 is above the default for new on common 64-bit systems, so this type goes
	// through the aligned forms of new and delete, which the int array does not reach.
	struct alignas(64) Wide_t
	{
		char m_Bytes[64];
	};
	Wide_t* wide = new Wide_t;
	EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
	delete wide;
}

TEST(ProcessAllocatorDeathTest, OutOfMemoryIsFatal)
{
#if PLINTH0_ASAN
	GTEST_SKIP() << "the sanitizer runtime aborts impossible allocations itself";
#endif
	// The threadsafe style starts the test program afresh for the child instead of going on from a
	// bare fork, which matters once other threads may exist.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(g_pMemAlloc->Alloc(SIZE_MAX / 2), testing::ExitedWithCode(1), "Out of memory allocating");
}

TEST(Modules, LoadsFromTheExecutableFolderWithDllNameReplaced)
{
	for (const char* name : {"plinth0_testmodule", "plinth0_testmodule.dll", "PLINTH0_TESTMODULE.DLL"})
	{
		// Starts at a value other than 0, so the check for 0 below proves that the load wrote it.
		int error = -1;
		PlatModule_t module = Plat_LoadModule(name, &error, true);
		if (std::strcmp(name, "PLINTH0_TESTMODULE.DLL") == 0)
		{
			// Module names are file names: their case is the file system's business.
			if (module)
				Plat_UnloadModule(module);
			// Either outcome is accepted for the upper-case name, so the checks below are skipped
			// for it.
			continue;
		}
		ASSERT_NE(module, nullptr) << name;
		EXPECT_EQ(error, 0);
		CreateInterfaceFn factory = Plat_GetModuleInterfaceFactory(module, &error);
		ASSERT_NE(factory, nullptr);
		int rc = -1;
		void* iface = factory("PlinthTestModule001", &rc);
		ASSERT_NE(iface, nullptr);
		EXPECT_EQ(rc, 0);
		EXPECT_EQ(*static_cast<int*>(iface), 1234);
		// The factory compares the interface name and gives null for one it does not know.
		EXPECT_EQ(factory("Other001", &rc), nullptr);
		auto answer = reinterpret_cast<int (*)()>(Plat_GetModuleProcAddress(module, "PlinthTestModule_Answer"));
		ASSERT_NE(answer, nullptr);
		EXPECT_EQ(answer(), 42);
		EXPECT_EQ(Plat_GetModuleProcAddress(module, "NoSuchSymbol"), nullptr);
		// The interface and the function pointer lead into the module, so unloading comes after
		// their last use.
		Plat_UnloadModule(module);
	}
}

TEST(Modules, NamedFoldersAreSearchedAfterTheExecutableFolder)
{
	char exeDir[4096];
	ASSERT_TRUE(Plat_GetExecutableDirectory(exeDir, sizeof(exeDir)));
	const std::string folder = ScratchFolder();
	// The copy gets a name that exists only in the scratch folder, so a successful load can only
	// come from the search paths.
	std::filesystem::copy_file(std::string(exeDir) + "/libplinth0_testmodule.so", folder + "/libplinth0_elsewhere.so");

	int error = 0;
	// Without search paths the load must fail with ENOENT; this shows that the later success is
	// due to the folders.
	EXPECT_EQ(Plat_LoadModule("plinth0_elsewhere.dll", &error, true), nullptr);
	EXPECT_EQ(error, ENOENT);

	// The missing folder comes first to show that the search goes on past an entry that cannot be
	// used.
	const char* folders[] = {"/nonexistent-plinth0-folder", folder.c_str()};
	Plat_SetModuleSearchPaths(folders, 2);
	PlatModule_t module = Plat_LoadModule("plinth0_elsewhere.dll", &error, true);
	// Cleared before the assertion, because a failing ASSERT leaves the test at once and the paths
	// would stay set for later cases.
	Plat_SetModuleSearchPaths(nullptr, 0);
	ASSERT_NE(module, nullptr);
	EXPECT_EQ(error, 0);
	EXPECT_NE(Plat_GetModuleInterfaceFactory(module), nullptr);
	Plat_UnloadModule(module);
}

TEST(Modules, LoadModuleInterfaceAsksTheFactoryForTheVersion)
{
	void* found = Plat_LoadModuleInterface("plinth0_testmodule", "PlinthTestModule001", true);
	ASSERT_NE(found, nullptr);
	EXPECT_EQ(*static_cast<int*>(found), 1234);
	// An unknown version, a null version and a missing module all end in null, with no error code
	// to tell them apart.
	EXPECT_EQ(Plat_LoadModuleInterface("plinth0_testmodule", "PlinthTestModule999", true), nullptr);
	EXPECT_EQ(Plat_LoadModuleInterface("plinth0_testmodule", nullptr, true), nullptr);
	EXPECT_EQ(Plat_LoadModuleInterface("plinth0_no_such_module", "PlinthTestModule001", true), nullptr);
}

TEST(Modules, RawLoadAndFailures)
{
	char exeDir[4096];
	ASSERT_TRUE(Plat_GetExecutableDirectory(exeDir, sizeof(exeDir)));
	PlatModule_t module = nullptr;
	// The backslash before the file name must be taken as a separator. The temporary string lives
	// until the full expression ends, so its pointer is valid for the whole call.
	EXPECT_EQ(Plat_LoadModuleRaw((std::string(exeDir) + "\\libplinth0_testmodule.so").c_str(), &module, -1, true), 0);
	ASSERT_NE(module, nullptr);
	Plat_UnloadModule(module);

	// The variable still holds the handle unloaded above, so the null check that follows proves
	// that a failed load overwrites it.
	EXPECT_EQ(Plat_LoadModuleRaw("/nonexistent/libx.so", &module, -1, true), ENOENT);
	EXPECT_EQ(module, nullptr);
	// A file that is not a module.
	const std::string folder = ScratchFolder();
	std::ofstream(folder + "/libbroken.so") << "not an ELF file";
	// A file that exists but is no module reports ENOEXEC, which sets it apart from the ENOENT of
	// a missing one.
	EXPECT_EQ(Plat_LoadModuleRaw((folder + "/libbroken.so").c_str(), &module, -1, true), ENOEXEC);
	EXPECT_EQ(Plat_GetModuleInterfaceFactory(nullptr), nullptr);
}

TEST(PlatformTime, ClocksAndTickArithmetic)
{
	EXPECT_EQ(Plat_CPUTickFrequency(), 1000000000ull);
	// At 1000000000 ticks a second a tick is a nanosecond: 3500000 - 1000000 = 2500000 ticks, or
	// 2.5 ms.
	EXPECT_DOUBLE_EQ(Plat_TickDiffMilliSecF(1000000, 3500000), 2.5);
	// The later reading comes first here, so the result must be negative; a difference taken as
	// unsigned would wrap to a huge positive number.
	EXPECT_DOUBLE_EQ(Plat_TickDiffMilliSecF(3000000, 1000000), -2.0);
	const uint64 a = Plat_RelativeTicks();
	const double t0 = Plat_FloatTime();
	EXPECT_GE(t0, 0.0);
	// Two readings may fall on the same value, so the clocks are only required not to go
	// backwards.
	EXPECT_GE(Plat_RelativeTicks(), a);
	EXPECT_GE(Plat_FloatTime(), t0);
	EXPECT_NE(Plat_GetTime(), 0u);
	PlatLocalTime_t t;
	Plat_GetLocalTime(&t);
	EXPECT_GE(t.m_nMonth, 1);
	EXPECT_LE(t.m_nMonth, 12);
	EXPECT_GE(t.m_nDay, 1);
	EXPECT_LE(t.m_nMillisecond, 999);
}

TEST(PlatformServices, EnvironmentSwitches)
{
	struct Case_t
	{
		const char* m_pValue;
		bool m_bExpected;
	};
	// Only the exact value 1 switches a mode on; unset, 0 and yes all leave it off. The same
	// process goes through every row, so the functions must follow the environment as it changes.
	const Case_t cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"yes", false}};
	for (const Case_t& c : cases)
	{
		if (c.m_pValue)
		{
			setenv("PLINTH0_CUSTOMER_MACHINE", c.m_pValue, 1);
			setenv("PLINTH0_TEST_MODE", c.m_pValue, 1);
		}
		else
		{
			unsetenv("PLINTH0_CUSTOMER_MACHINE");
			unsetenv("PLINTH0_TEST_MODE");
		}
		EXPECT_EQ(Plat_IsRunningOnCustomerMachine(), c.m_bExpected) << (c.m_pValue ? c.m_pValue : "unset");
		EXPECT_EQ(Plat_IsInTestMode(), c.m_bExpected) << (c.m_pValue ? c.m_pValue : "unset");
	}
	unsetenv("PLINTH0_CUSTOMER_MACHINE");
	unsetenv("PLINTH0_TEST_MODE");

	const char* display = std::getenv("DISPLAY");
	// Copied because the pointer from getenv may not survive the changes to the environment below.
	const std::string savedDisplay = display ? display : "";
	unsetenv("DISPLAY");
	unsetenv("WAYLAND_DISPLAY");
	// With neither display variable set the process counts as headless; the Wayland one alone is
	// enough to end that.
	EXPECT_TRUE(Plat_IsInHeadlessMode());
	setenv("WAYLAND_DISPLAY", "wayland-0", 1);
	EXPECT_FALSE(Plat_IsInHeadlessMode());
	unsetenv("WAYLAND_DISPLAY");
	// Set again only if it existed, so an unset variable does not come back as an empty one.
	if (display)
		setenv("DISPLAY", savedDisplay.c_str(), 1);

	setenv("PLINTH0_SOME_VARIABLE", "v", 1);
	EXPECT_STREQ(Plat_GetEnv("PLINTH0_SOME_VARIABLE"), "v");
	EXPECT_EQ(Plat_GetEnv("PLINTH0_NOT_SET_ANYWHERE"), nullptr);
	EXPECT_FALSE(Plat_IsCPUEmulated());
	EXPECT_FALSE(Plat_CheckSDL());
	EXPECT_FALSE(Plat_IsInDebugSession());
}

TEST(PlatformServices, GameDirectoriesAndExecutablePath)
{
	ASSERT_NE(Plat_GetGameDirectory(0), nullptr);
	EXPECT_EQ(Plat_GetGameDirectory(1), nullptr);
	EXPECT_EQ(Plat_GetGameDirectory(-1), nullptr);
	// A copy, since the list that supplied the name is replaced two lines further on.
	const std::string saved = Plat_GetGameDirectory(0);
	const char* folders[] = {"/a/game", "/b/game"};
	Plat_SetGameDirectories(folders, 2);
	EXPECT_STREQ(Plat_GetGameDirectory(1), "/b/game");
	// The valid indexes follow the new list: with two folders, 0 and 1 answer and 2 gives null.
	EXPECT_EQ(Plat_GetGameDirectory(2), nullptr);
	const char* restore[] = {saved.c_str()};
	Plat_SetGameDirectories(restore, 1);

	const std::string exe = Plat_GetModuleFilename();
	EXPECT_NE(exe.find("plinth0_tests"), std::string::npos) << exe;
	EXPECT_EQ(exe[0], '/');
}

TEST(PlatformServices, FileQueriesFixSeparators)
{
	const std::string folder = ScratchFolder();
	const std::string file = folder + "/Data.TXT";
	std::ofstream(file) << "x";
	// Turns every separator round, the leading one included, so the whole path has to be converted
	// before the lookup.
	std::string backslashed = file;
	for (char& c : backslashed)
		if (c == '/')
			c = '\\';
	EXPECT_TRUE(Plat_FileExists(file.c_str()));
	EXPECT_TRUE(Plat_FileExists(backslashed.c_str()));
	EXPECT_TRUE(Plat_FileExists(folder.c_str())) << "folders exist too";
	EXPECT_TRUE(Plat_IsDirectory(folder.c_str()));
	EXPECT_FALSE(Plat_IsDirectory(file.c_str()));
	EXPECT_FALSE(Plat_FileExists((folder + "/missing").c_str()));
	EXPECT_FALSE(Plat_FileExists(""));
	EXPECT_FALSE(Plat_FileExists(nullptr));
	// A mod written on a case-blind system names its files in any case.
	EXPECT_TRUE(Plat_FileExists((folder + "/data.txt").c_str()));
	// Combines a backslash with the wrong case; the next check shows that the file removed is the
	// real Data.TXT.
	EXPECT_TRUE(Plat_RemoveFile((folder + "\\DATA.txt").c_str()));
	EXPECT_FALSE(Plat_FileExists(file.c_str()));
	EXPECT_FALSE(Plat_RemoveFile(file.c_str()));
}

TEST(PlatformServicesDeathTest, ExitsAndMessageBox)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(Plat_ExitProcess(3), testing::ExitedWithCode(3), "");
	// The exit code 0 comes from the second call, so the message box must return after writing its
	// title and text to stderr.
	EXPECT_EXIT(
	    {
		    Plat_MessageBox("No know mod!", "set ZMOD");
		    Plat_ExitProcess(0);
	    },
	    testing::ExitedWithCode(0), "No know mod!: set ZMOD");
}

TEST(CrashHelpersDeathTest, FatalExitsWriteReasonAndBacktrace)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	struct Case_t
	{
		bool m_bOrBreak;
		const char* m_pReason;
		const char* m_pPattern;
	};
	// The pattern is a regular expression, so the parentheses of the first reason are escaped to
	// match literally.
	const Case_t cases[] = {
	    {false, "stack buffer overrun (/GS failure)", "stack buffer overrun \\(/GS failure\\)"},
	    {false, "range check failure", "range check failure"},
	    {true, "purecall", "purecall"},
	    {true, "invalid_parameter", "invalid_parameter"},
	};
	for (const Case_t& c : cases)
	{
		if (c.m_bOrBreak)
			EXPECT_EXIT(FatalExitWithCrashDumpOrBreak(c.m_pReason), testing::ExitedWithCode(1), c.m_pPattern);
		else
			EXPECT_EXIT(FatalExitWithCrashDump(c.m_pReason), testing::ExitedWithCode(1), c.m_pPattern);
	}
	// backtrace_symbols_fd names the frames of the process (the test executable among them).
	EXPECT_EXIT(FatalExitWithCrashDump("why"), testing::ExitedWithCode(1), "why\n(.|\n)*plinth0");
}

// The slot of a pure function in a virtual table holds the run time's entry __cxa_pure_virtual, and a call through
// such a slot is a call of that entry. Making one for real needs undefined behaviour the optimiser may remove, so
// the test calls the entry itself, as the run time would: the binding is the same one every virtual table of the
// program uses, and only our handler prints "purecall" and exits with 1 (the C++ library's aborts).
extern "C" void __cxa_pure_virtual();

TEST(CrashHelpersDeathTest, PureVirtualCallReportsPurecallAndExitsWithOne)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The anchor lets nothing be printed before the reason.
	EXPECT_EXIT(__cxa_pure_virtual(), testing::ExitedWithCode(1), "^purecall\n");
}

TEST(CrashHelpers, StartupHooksRunInOrderAtShutdown)
{
	// Static, so the lambda can use it without a capture and still convert to a plain function
	// pointer.
	static std::vector<int> s_Calls;
	auto hook = [](void* data) { s_Calls.push_back(*static_cast<int*>(data)); };
	int one = 1, two = 2;
	// Built back to front because each node stores the address of the next: the list runs from
	// first to second.
	StartupHookNode_t second{&two, hook, nullptr};
	StartupHookNode_t first{&one, hook, &second};
	StartupHookNode_t* head = &first;

	// Passing true records the list without calling a hook; the hooks run on the call with false.
	RunStartupHooks(true, &head);
	EXPECT_EQ(Plinth0_GetStartupHooks(), &first);
	EXPECT_EQ(head, &first) << "initialising keeps the list";
	EXPECT_TRUE(s_Calls.empty());

	// Running the hooks also clears the head, so a second shut-down finds an empty list and calls
	// nothing twice.
	RunStartupHooks(false, &head);
	EXPECT_EQ(s_Calls, (std::vector<int>{1, 2}));
	EXPECT_EQ(head, nullptr);

	RunStartupHooks(false, &head); // empty list at shut-down: nothing
	EXPECT_EQ(s_Calls.size(), 2u);
	EXPECT_EQ(head, nullptr);
	EarlyInit_Plinth0(nullptr);

	Plinth0GenericMiniDumpHandler_SetOptions(0x21, true, false);
	EXPECT_EQ(Plinth0GenericMiniDumpHandler_GetFlags(), 0x21u);
	BreakIfNoClock(); // the clock is never 0: nothing happens
}
