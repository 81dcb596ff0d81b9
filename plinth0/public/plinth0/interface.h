// Interfaces by version name: the factory signature and the registry of the interfaces a module exposes.
//
// Each module (executable, shared library or engine module) keeps its own registry: the list head has hidden
// visibility, so every binary that includes this header gets a private copy, and a module's CreateInterface only
// answers for what that module registered.
#pragma once

#include <plinth0/platform.h>

#include <cstring>

enum
{
	IFACE_OK = 0,
	IFACE_FAILED = 1,
};

// (version name, return code or null) -> interface or null.
using CreateInterfaceFn = void* (*)(const char* name, int* returnCode);
using InterfaceFactoryFn = CreateInterfaceFn;
using InstantiateInterfaceFn = void* (*)();

#define PLINTH0_HIDDEN __attribute__((visibility("hidden")))

// One registered interface; instances are static objects made by the EXPOSE_* macros below. Hidden as a whole:
// an exported inline constructor would be interposed by another module's copy and register into that module.
class PLINTH0_HIDDEN InterfaceReg
{
public:
	InterfaceReg(InstantiateInterfaceFn fn, const char* name) : m_CreateFn(fn), m_pName(name), m_pNext(Head())
	{
		Head() = this;
	}

	InstantiateInterfaceFn m_CreateFn;
	const char* m_pName;
	InterfaceReg* m_pNext;

	// The newest registration first.
	static InterfaceReg*& Head()
	{
		static InterfaceReg* s_pInterfaceRegs = nullptr;
		return s_pInterfaceRegs;
	}
};

// Looks a version name up (exact, case-sensitive) in this module's registry.
PLINTH0_HIDDEN inline void* CreateInterfaceFromRegistry(const char* name, int* returnCode)
{
	for (InterfaceReg* reg = name ? InterfaceReg::Head() : nullptr; reg; reg = reg->m_pNext)
	{
		if (std::strcmp(reg->m_pName, name) == 0)
		{
			if (returnCode)
				*returnCode = IFACE_OK;
			return reg->m_CreateFn();
		}
	}
	if (returnCode)
		*returnCode = IFACE_FAILED;
	return nullptr;
}

#define PLINTH0_IFACE_JOIN2(a, b) a##b
#define PLINTH0_IFACE_JOIN(a, b) PLINTH0_IFACE_JOIN2(a, b)

// A new object of className for every request.
#define EXPOSE_INTERFACE(className, interfaceName, versionName)                                                        \
	static void* PLINTH0_IFACE_JOIN(__Create, className)()                                                             \
	{                                                                                                                  \
		return static_cast<interfaceName*>(new className);                                                             \
	}                                                                                                                  \
	static InterfaceReg PLINTH0_IFACE_JOIN(__g_Create, className)(PLINTH0_IFACE_JOIN(__Create, className), versionName)

// The same global object for every request.
#define EXPOSE_SINGLE_INTERFACE_GLOBALVAR(className, interfaceName, versionName, globalVarName)                        \
	static void* PLINTH0_IFACE_JOIN(__Create, globalVarName)()                                                         \
	{                                                                                                                  \
		return static_cast<interfaceName*>(&globalVarName);                                                            \
	}                                                                                                                  \
	static InterfaceReg PLINTH0_IFACE_JOIN(__g_Create, globalVarName)(PLINTH0_IFACE_JOIN(__Create, globalVarName),     \
	                                                                  versionName)

// A static object of className, made once, for every request.
#define EXPOSE_SINGLE_INTERFACE(className, interfaceName, versionName)                                                 \
	static className PLINTH0_IFACE_JOIN(__g_, className);                                                              \
	EXPOSE_SINGLE_INTERFACE_GLOBALVAR(className, interfaceName, versionName, PLINTH0_IFACE_JOIN(__g_, className))

// Defines the module's exported factory over its registry; one use per module.
#define DEFINE_MODULE_CREATEINTERFACE()                                                                                \
	extern "C" __attribute__((visibility("default"))) void* CreateInterface(const char* name, int* returnCode)         \
	{                                                                                                                  \
		return CreateInterfaceFromRegistry(name, returnCode);                                                          \
	}

// plinth0's own exported factory: "ZProcessUtils002" and "ZStringTokenSystem001". A module that defines its own
// CreateInterface may interpose this name inside the process, so code that wants plinth0's answer by a direct call
// uses Plinth0_CreateInterface.
extern "C" PLINTH0_API void* CreateInterface(const char* name, int* returnCode);
extern "C" PLINTH0_API void* Plinth0_CreateInterface(const char* name, int* returnCode);
