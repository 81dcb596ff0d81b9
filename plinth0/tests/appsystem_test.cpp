/*
 * Checks how interfaces are published and looked up by name, across the library and this
 * executable. A small interface registered here contrasts with the library's own systems: it gives
 * a new object per request, while they give one shared object. The tests also run those systems
 * through connect, init and shutdown, and reach the factory through the dynamic loader.
 */
#include <plinth0/appsystem.h>
#include <plinth0/interface.h>
#include <plinth0/processutils.h>
#include <plinth0/stringtokensystem.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
class ITestThing
{
public:
	virtual int Value() = 0;
	virtual ~ITestThing() = default;
};
class CTestThing final : public ITestThing
{
public:
	int Value() override { return 42; }
};
EXPOSE_INTERFACE(CTestThing, ITestThing, "TestThing001");

// Offers no interfaces, so a Connect that succeeds with it shows that the system needs none from
// others.
void* NullFactory(const char*, int* returnCode)
{
	if (returnCode)
		*returnCode = IFACE_FAILED;
	return nullptr;
}
} // namespace

TEST(Interfaces, Plinth0AnswersForItsOwnSystems)
{
	for (const char* name : {"ZProcessUtils002", "ZStringTokenSystem001"})
	{
		// -7 is a marker that shows whether the call wrote the return code.
		int rc = -7;
		void* iface = CreateInterface(name, &rc);
		ASSERT_NE(iface, nullptr) << name;
		EXPECT_EQ(rc, IFACE_OK);
		EXPECT_EQ(Plinth0_CreateInterface(name, nullptr), iface); // one object per process
	}
	EXPECT_EQ(static_cast<IProcessUtils*>(CreateInterface("ZProcessUtils002", nullptr)), ProcessUtils());

	// Lookup is case-sensitive, and a name registered in this executable is unknown to the
	// library's factory.
	for (const char* name : {"zprocessutils002", "", "TestThing001"})
	{
		int rc = -7;
		EXPECT_EQ(CreateInterface(name, &rc), nullptr) << name;
		EXPECT_EQ(rc, IFACE_FAILED);
	}
	int rc = -7;
	EXPECT_EQ(CreateInterface(nullptr, &rc), nullptr);
	EXPECT_EQ(rc, IFACE_FAILED);
}

TEST(Interfaces, Plinth0SystemsGoThroughTheLifeCycle)
{
	// A void pointer must first be cast to its own interface type; the conversion to IAppSystem*
	// can then adjust the address.
	IAppSystem* systems[] = {
	    static_cast<IProcessUtils*>(CreateInterface("ZProcessUtils002", nullptr)),
	    static_cast<IStringTokenSystem*>(CreateInterface("ZStringTokenSystem001", nullptr)),
	};
	for (IAppSystem* system : systems)
	{
		ASSERT_NE(system, nullptr);
		EXPECT_TRUE(system->Connect(NullFactory));
		EXPECT_EQ(system->Init(), INIT_OK);
		system->PreShutdown();
		system->Shutdown();
		system->Disconnect();
		EXPECT_EQ(system->QueryInterface("Anything001"), nullptr);
		EXPECT_EQ(system->GetDependencies(), nullptr);
		EXPECT_TRUE(system->IsSingleton());
	}
}

TEST(Interfaces, TheLibraryExportsItsFactoryUnderTheModuleName)
{
	// RTLD_NOLOAD yields a handle only if the library is already loaded, so the test cannot pass
	// on a freshly loaded copy.
	void* module = dlopen("libplinth0.so", RTLD_NOW | RTLD_NOLOAD);
	ASSERT_NE(module, nullptr);
	auto factory = reinterpret_cast<CreateInterfaceFn>(dlsym(module, "CreateInterface"));
	ASSERT_NE(factory, nullptr);
	EXPECT_EQ(factory("ZProcessUtils002", nullptr), static_cast<void*>(ProcessUtils()));
	// Gives back the reference that dlopen added.
	dlclose(module);
}

TEST(Interfaces, EachModuleKeepsItsOwnRegistry)
{
	int rc = -7;
	void* first = CreateInterfaceFromRegistry("TestThing001", &rc);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(rc, IFACE_OK);
	void* second = CreateInterfaceFromRegistry("TestThing001", nullptr);
	EXPECT_NE(first, second); // EXPOSE_INTERFACE makes a new object per request
	EXPECT_EQ(static_cast<ITestThing*>(first)->Value(), 42);
	// The requester owns the object; deleting through the interface works because its destructor
	// is virtual.
	delete static_cast<ITestThing*>(first);
	delete static_cast<ITestThing*>(second);

	// plinth0's systems live in plinth0's registry, not in this executable's.
	EXPECT_EQ(CreateInterfaceFromRegistry("ZProcessUtils002", &rc), nullptr);
	EXPECT_EQ(rc, IFACE_FAILED);
}
