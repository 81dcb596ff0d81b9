/*
 * Keeps the program's set of app systems: it loads modules, creates systems by interface name, and
 * takes them through Connect, Init, Shutdown and Disconnect. The AddSystem variants turn their
 * arguments into a request list for LoadSystemAndDependencies, which pulls in dependencies, orders
 * the new systems and starts them. Systems look each other up through AppSystemDictFactory, which
 * reaches the dictionary by a file-level pointer. Init must succeed before AddSystems is called.
 * The destructor shuts systems down before it releases their modules.
 */
#include <appframework/appsystemdict.h>

#include <appframework/iapplication.h>
#include <appframework/interfaces.h>
#include <appframework/plinth1application.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/gameinfo.h>
#include <plinth0/icvar.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/plat_files.h>
#include <plinth0/plat_system.h>
#include <plinth0/plat_time.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/utlbuffer.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace
{
// Set by the constructor, so the dictionary built last is the current one. AppSystemDictFactory
// has no dictionary parameter and depends on this pointer.
CAppSystemDict* s_pCurrentDict = nullptr;

// Permits running from a "_build_" intermediate folder.
constexpr CUtlStringToken kAllowBuildDirSwitch = MakeStringToken("-allow_build_dir");

// File name without folder and extension.
CUtlString ModuleBaseName(const char* moduleName)
{
	return CUtlString(moduleName).GetBaseFilename();
}

// A system created during one LoadSystemAndDependencies call but not yet entered in m_Systems. The
// name pointers are borrowed, so the strings must outlive that call; the final record takes its
// own copies.
struct PendingSystem_t
{
	int32 m_nLevel = 0;
	const char* m_pModuleName = nullptr; // set when the module was loaded by this call
	const char* m_pInterfaceName = nullptr;
	IAppSystem* m_pSystem = nullptr;
	PlatModule_t m_hModule = nullptr;
	// Position in creationOrder, which the second ordering phase uses to restore the order of
	// requests.
	int m_nCreationIndex = 0;
	// Starts with the direct dependencies and is then widened until it also holds the indirect
	// ones. The ordering phases rely on that complete set.
	CUtlSymbolTable m_Dependencies{0, 16, false};
};

// True for indirect dependencies too, but only once the sets have been closed.
bool Holds(const PendingSystem_t& set, const char* name)
{
	return set.m_Dependencies.Find(name).IsValid();
}
} // namespace

// Passed to each system's Connect and Reconnect as its way to find other interfaces. Without a
// current dictionary the lookup fails in the normal way: null is returned and IFACE_FAILED is
// stored if status was given.
void* AppSystemDictFactory(const char* interfaceName, int* status)
{
	CAppSystemDict* dict = CAppSystemDict::GetCurrent();
	void* found = dict ? dict->FindSystem(interfaceName) : nullptr;
	if (status)
		*status = found ? IFACE_OK : IFACE_FAILED;
	return found;
}

CAppSystemDict* CAppSystemDict::GetCurrent()
{
	return s_pCurrentDict;
}

CAppSystemDict::CAppSystemDict(bool consoleApp, void* hostData, bool isGame, bool noWindow)
    : m_NameMapSymbols(0, 32, true), m_pHostData(hostData), m_bConsoleApp(consoleApp), m_bIsGame(isGame),
      m_bNoWindow(noWindow)
{
	m_pApplicationInfo = new KeyValues("ApplicationInfo");
	m_pApplicationInfo->SetInt("isgame", isGame ? 1 : 0);
	m_bCustomerMachine = Plat_IsRunningOnCustomerMachine();

	// Taken before the push, so that after the destructor's pop the depth must equal this number
	// again. Any other depth means that some push or pop in between had no partner.
	m_nLoggingStateDepth = LoggingSystem_GetLoggingStateDepth();
	LoggingSystem_PushLoggingState();
	LoggingSystem_RegisterLoggingListener(&m_ConsoleListener);

	CBufferString folder(Plat_GetModuleFilename());
	folder.ShortenPath();
	m_ExecutableDirectory.Set(folder.Get());

	// From here on AppSystemDictFactory answers from this dictionary, even if another one is still
	// alive.
	s_pCurrentDict = this;
}

CAppSystemDict::~CAppSystemDict()
{
	// Runs first because the systems' code may live in modules that ReleaseRecord unloads below.
	// Stages already closed by an earlier call are not shut down again.
	ShutdownSystems(0);

	LoggingSystem_PopLoggingState();
	if (LoggingSystem_GetLoggingStateDepth() != m_nLoggingStateDepth)
	{
		// After a mismatch the current state may not be the expected one. It is reset and the
		// console listener registered again before the warning is printed, so the message has a
		// listener to reach.
		LoggingSystem_ResetCurrentLoggingState();
		LoggingSystem_RegisterLoggingListener(&m_ConsoleListener);
		Warning("ERROR: Detected mismatched logging state. Expected matching "
		        "LoggingSystem_PushLoggingState/LoggingSystem_PopLoggingState.\n");
	}

	// Reverse order lets go of later systems' modules before those of the systems they were built
	// on.
	for (int i = m_Systems.Count() - 1; i >= 0; --i)
		ReleaseRecord(m_Systems[i]);
	m_Systems.Purge();
	m_NameMapIndices.Purge();
	m_NameMapSymbols.RemoveAll();

	if (m_pGameInfo)
	{
		// The defaults were taken from the "ConVars" key inside this tree, so the cvar system must
		// drop them before the tree is deleted.
		if (g_pCVar)
			g_pCVar->SetGameInfoDefaults(nullptr);
		m_pGameInfo->deleteThis();
		m_pGameInfo = nullptr;
	}
	m_pApplicationInfo->deleteThis();
	m_pApplicationInfo = nullptr;
	// The application is also entered as a system, but without a module handle, so ReleaseRecord
	// did not free it. It is deleted here, after its record has gone.
	delete m_pApplication;
	m_pApplication = nullptr;

	// A dictionary constructed later may have taken over the pointer; in that case it is left
	// alone.
	if (s_pCurrentDict == this)
		s_pCurrentDict = nullptr;

	if (Plat_CheckSDL())
		Plat_UnloadSDL();

	Plat_ShutdownCOM();
	delete[] m_pWindowSize;
	m_pWindowSize = nullptr;
	m_Callbacks.Purge();
}

// Returns false for the silent and warning policies so that callers can write "return
// ReportFailure(...)". The silent policy leaves before any text is formatted.
bool CAppSystemDict::ReportFailure(int policy, const char* fmt, ...)
{
	if (policy == APPSYSTEM_FAIL_SILENT)
		return false;
	va_list args;
	va_start(args, fmt);
	CBufferString text;
	text.AppendFormatV(fmt, args);
	va_end(args);
	// The finished text goes through "%s", so a percent sign in a module or interface name is not
	// read as a format.
	if (policy == APPSYSTEM_FAIL_FATAL)
		Plat_FatalError("%s", text.Get());
	Warning("%s", text.Get());
	return false;
}

// Returns the caller's own pointer, null included. A string that is given comes back empty,
// meaning that no log file is named here.
CUtlString* CAppSystemDict::GetConsoleLogFileName(CUtlString* out)
{
	if (out)
		out->Set("");
	return out;
}

IApplication* CAppSystemDict::CreateApplicationObject()
{
	return new CPlinth1Application(this);
}

// Both arguments are reduced to 0 or 1, so any nonzero pair selects the second entry and no value
// can index outside the table.
const CUtlString& CAppSystemDict::GetLanguage(int pair, bool overrideText) const
{
	return m_Languages[pair ? 1 : 0][overrideText ? 1 : 0];
}

void CAppSystemDict::SetLanguage(int pair, const char* defaultLanguage, const char* overrideLanguage)
{
	m_Languages[pair ? 1 : 0][0].Set(defaultLanguage);
	m_Languages[pair ? 1 : 0][1].Set(overrideLanguage);
}

void CAppSystemDict::AddDictionaryCallback(AppSystemDictCallback_t callback)
{
	m_Callbacks.AddToTail(std::move(callback));
}

// Returns -1 for a module that is not listed. Names are compared as given, so pass the base name
// without folder or extension, the form in which LoadModuleInPath stores it.
int32 CAppSystemDict::GetModuleRefCount(const char* baseName) const
{
	for (const LoadedModule_t& m : m_Modules)
		if (m.m_BaseName.IsEqual_FastCaseInsensitive(baseName))
			return m.m_nRefCount;
	return -1;
}

// Modules are identified by base name alone, so "a/foo" and "b/foo" count as the same module, and
// the second request only raises the count. ReleaseRecord takes one reference off again for each
// record that carries the handle.
PlatModule_t CAppSystemDict::LoadModuleInPath(const char* moduleName, int* error, bool quiet)
{
	int dummy = 0;
	if (!error)
		error = &dummy;
	*error = 0;
	if (!moduleName)
		return nullptr;

	const CUtlString base = ModuleBaseName(moduleName);
	const CUtlString folderPart = CUtlString(moduleName).StripFilename();
	for (LoadedModule_t& m : m_Modules)
	{
		if (m.m_BaseName.IsEqual_FastCaseInsensitive(base))
		{
			++m.m_nRefCount;
			return m.m_hModule;
		}
	}

	const int eventId = TimestampedEventMsg(0, "%s", moduleName);
	const uint64 start = Plat_RelativeTicks();

	// Modules are lib<base>.so; the folder part of the name is kept below each searched folder.
	auto candidate = [&](const char* directory) {
		CBufferString path(directory);
		if (!folderPart.IsEmpty())
			path.ExtendPath(folderPart.Get());
		CBufferString file;
		file.Format("lib%s.so", base.Get());
		path.ExtendPath(file.Get());
		path.FixSlashes('/');
		return CUtlString(path.Get());
	};

	PlatModule_t handle = nullptr;
	bool found = false;
	const CUtlString first = candidate(m_ExecutableDirectory.Get());
	if (Plat_FileExists(first.Get()))
	{
		found = true;
		*error = Plat_LoadModuleRaw(first.Get(), &handle, -1, quiet);
	}
	// The first file that exists decides the search, even if loading it fails; later folders are
	// not tried after that. The executable's own folder comes before the added ones.
	for (int i = 0; !found && i < m_ModuleFolders.Count(); ++i)
	{
		const CUtlString path = candidate(m_ModuleFolders[i].Get());
		if (Plat_FileExists(path.Get()))
		{
			found = true;
			*error = Plat_LoadModuleRaw(path.Get(), &handle, -1, quiet);
		}
	}
	// No searched folder had the file, so the name is passed on unchanged for the platform loader
	// to resolve.
	if (!found)
		handle = Plat_LoadModule(moduleName, error, quiet);

	LoadedModule_t& entry = m_Modules[m_Modules.AddToTail()];
	entry.m_BaseName = base;
	entry.m_hModule = handle;
	entry.m_nRefCount = 1;

	COM_TimestampedLog("CAppSystemDict::LoadModuleInPath( %-23s ) %8.3f msec", moduleName,
	                   Plat_TickDiffMilliSecF(start, Plat_RelativeTicks()));
	TimestampedEvent(0, eventId, 2);
	return handle;
}

// Asks in three steps, and the first answer wins: the name map of singletons, then QueryInterface
// on each system in order of entry, then the added factories. Systems that are not singletons are
// missing from the map and can answer only in the second step.
void* CAppSystemDict::FindSystem(const char* interfaceName)
{
	if (!interfaceName)
		return nullptr;
	const int index = FindInNameMap(interfaceName);
	if (index >= 0)
		return m_Systems[index].m_pSystem;
	for (AppSystemRecord_t& record : m_Systems)
		if (record.m_pSystem)
			if (void* answer = record.m_pSystem->QueryInterface(interfaceName))
				return answer;
	for (CreateInterfaceFn factory : m_Factories)
		if (void* answer = factory(interfaceName, nullptr))
			return answer;
	return nullptr;
}

// A symbol number doubles as an index into m_NameMapIndices. Unused slots hold 0xFFFF, which the
// comparison with m_Systems.Count() turns into -1, as it does any index past the end.
int CAppSystemDict::FindInNameMap(const char* interfaceName) const
{
	const CUtlSymbol sym = m_NameMapSymbols.Find(interfaceName);
	if (!sym.IsValid() || sym >= m_NameMapIndices.Count())
		return -1;
	const int index = m_NameMapIndices[sym];
	return index < m_Systems.Count() ? index : -1;
}

void CAppSystemDict::EnterNameMap(const char* interfaceName, int index)
{
	const CUtlSymbol sym = m_NameMapSymbols.AddString(interfaceName);
	if (!sym.IsValid())
		return;
	// Symbols can run ahead of the index array. The gap is filled with 0xFFFF so that the slots in
	// between read as not found.
	while (m_NameMapIndices.Count() <= sym)
		m_NameMapIndices.AddToTail(0xFFFF);
	m_NameMapIndices[sym] = static_cast<uint16>(index);
}

// Needed whenever records change place, because the map stores positions. After the first of A, B,
// C is removed, C sits at 0 and an old entry for it would still say 2.
void CAppSystemDict::RebuildNameMap()
{
	m_NameMapSymbols.RemoveAll();
	m_NameMapIndices.RemoveAll();
	for (int i = 0; i < m_Systems.Count(); ++i)
	{
		AppSystemRecord_t& r = m_Systems[i];
		if (r.m_pSystem && !r.m_InterfaceName.IsEmpty() && r.m_pSystem->IsSingleton())
			EnterNameMap(r.m_InterfaceName.Get(), i);
	}
}

// Works in steps: create each requested system and append its dependencies as further requests,
// close the dependency sets, order the new systems, enter them all, then Connect all and finally
// Init all. Each request gets its system written back, which is how the callers obtain their
// result. The policy decides whether a failure is silent, a warning or fatal.
bool CAppSystemDict::LoadSystemAndDependencies(CUtlVector<AppSystemRequest_t>& requests, int policy)
{
	// Holds pointers so that growing the vector does not move the objects; creationOrder and order
	// keep plain pointers to them.
	CUtlVector<std::unique_ptr<PendingSystem_t>> pending; // indexed by symbol of pendingNames
	CUtlSymbolTable pendingNames(0, 32, true);
	CUtlVector<PendingSystem_t*> creationOrder;

	auto findPending = [&](const char* name) -> PendingSystem_t* {
		const CUtlSymbol sym = pendingNames.Find(name);
		return sym.IsValid() && sym < pending.Count() ? pending[sym].get() : nullptr;
	};

	// The list serves as a work queue. Count() is read again on each pass, so dependencies
	// appended at the bottom of the loop are handled by the same loop.
	for (int r = 0; r < requests.Count(); ++r)
	{
		// Copy: appending below may move the list.
		AppSystemRequest_t req = requests[r];
		const char* requester = req.m_pRequestingInterface ? req.m_pRequestingInterface : "application";
		const char* moduleText = req.m_pModuleName ? req.m_pModuleName : "<unknown>";
		if (!req.m_pInterfaceName || !req.m_pInterfaceName[0])
			return ReportFailure(policy, "CAppSystemDict:Unable to create interface %s from %s (Dependency of %s)\n",
			                     "<unnamed>", moduleText, requester);

		// Already present, so no second instance is made and no module is loaded. Such a name
		// never becomes pending and plays no part in the ordering.
		if (void* existing = FindSystem(req.m_pInterfaceName))
		{
			requests[r].m_pSystem = static_cast<IAppSystem*>(existing);
			continue;
		}
		// Two new systems may share a dependency. The second request takes the instance made for
		// the first; this check also ends the queue when systems name each other.
		if (PendingSystem_t* p = findPending(req.m_pInterfaceName))
		{
			requests[r].m_pSystem = p->m_pSystem;
			continue;
		}

		// A request can bring a finished object, a factory, a module handle or just a module name,
		// tried in that order. Only the last of these calls LoadModuleInPath and so takes a module
		// reference.
		IAppSystem* system = req.m_pSystem;
		PlatModule_t module = req.m_hModule;
		const char* loadedModuleName = nullptr;
		if (!system)
		{
			CreateInterfaceFn factory = req.m_pFactory;
			int error = 0;
			if (!factory && module)
			{
				factory = Plat_GetModuleInterfaceFactory(module, &error);
				if (!factory)
					return ReportFailure(policy,
					                     "CAppSystemDict:Unable to load interface factory %s from %s (Dependency of "
					                     "%s), error %d\n",
					                     req.m_pInterfaceName, moduleText, requester, error);
			}
			else if (!factory)
			{
				if (req.m_pModuleName)
					module = LoadModuleInPath(req.m_pModuleName, &error, policy == APPSYSTEM_FAIL_SILENT);
				if (module)
				{
					// Set only when this call loaded the module, so a record made from a ready
					// handle or object keeps an empty module name.
					loadedModuleName = req.m_pModuleName;
					factory = Plat_GetModuleInterfaceFactory(module, &error);
				}
				if (!factory)
					return ReportFailure(policy,
					                     "CAppSystemDict:Unable to load module %s (Dependency of %s), error %d\n",
					                     moduleText, requester, error);
			}

			// Starts as failed, so a factory must both store IFACE_OK and return a non-null
			// pointer. The result is a void pointer cast straight to IAppSystem, so the factory
			// must return the address of that base.
			int status = IFACE_FAILED;
			system = static_cast<IAppSystem*>(factory(req.m_pInterfaceName, &status));
			if (status != IFACE_OK || !system)
				return ReportFailure(policy,
				                     "CAppSystemDict:Unable to create interface %s from %s (Dependency of %s)\n",
				                     req.m_pInterfaceName, moduleText, requester);
		}
		requests[r].m_pSystem = system;

		const CUtlSymbol sym = pendingNames.AddString(req.m_pInterfaceName);
		// The vector is indexed by symbol, so it is filled with empty pointers up to this one.
		// findPending returns null for an empty slot.
		while (pending.Count() <= sym)
			pending.AddToTail();
		pending[sym] = std::make_unique<PendingSystem_t>();
		PendingSystem_t& p = *pending[sym];
		p.m_nLevel = system->GetLevel();
		p.m_pModuleName = loadedModuleName;
		p.m_pInterfaceName = req.m_pInterfaceName;
		p.m_pSystem = system;
		p.m_hModule = module;
		p.m_nCreationIndex = creationOrder.Count();
		creationOrder.AddToTail(&p);

		if (const AppSystemInfo_t* deps = system->GetDependencies())
		{
			// The dependency list has no count; an entry with a null or empty interface name ends
			// it.
			for (; deps->m_pInterfaceName && deps->m_pInterfaceName[0]; ++deps)
			{
				p.m_Dependencies.AddString(deps->m_pInterfaceName);
				AppSystemRequest_t dep;
				dep.m_pRequestingModule = req.m_pModuleName;
				dep.m_pRequestingInterface = req.m_pInterfaceName;
				dep.m_pModuleName = deps->m_pModuleName;
				dep.m_pInterfaceName = deps->m_pInterfaceName;
				requests.AddToTail(dep);
			}
		}
	}

	const int n = creationOrder.Count();
	// Everything asked for was already there. Nothing is connected or initialised again, and
	// OnPostInit is not called.
	if (n == 0)
		return true;

	// Close the dependency sets over the pending systems. A system that reaches itself is on a cycle.
	bool cycle = false;
	const char* cycleName = nullptr;
	// Repeats until a full pass adds nothing. If A needs B and B needs C, A's set gains C, so the
	// ordering can compare any two systems directly. The loop ends because there are only finitely
	// many names to add.
	for (bool added = true; added;)
	{
		added = false;
		for (PendingSystem_t* t : creationOrder)
		{
			// Walk a snapshot: the set grows while it is walked.
			const int count = t->m_Dependencies.GetNumStrings();
			for (int d = 0; d < count; ++d)
			{
				const PendingSystem_t* dep = findPending(t->m_Dependencies.String(CUtlSymbol(static_cast<uint16>(d))));
				// A dependency that is not pending was answered by FindSystem earlier, so it needs
				// no place in the new order.
				if (!dep)
					continue;
				const int depCount = dep->m_Dependencies.GetNumStrings();
				for (int e = 0; e < depCount; ++e)
				{
					const char* name = dep->m_Dependencies.String(CUtlSymbol(static_cast<uint16>(e)));
					if (Holds(*t, name))
						continue;
					// One of t's dependencies needs t itself. The name is not added to t's own
					// set; the cycle is noted and the call fails once the sets are closed.
					if (strcasecmp(name, t->m_pInterfaceName) == 0)
					{
						Warning("Encountered a circular dependency with library %s!\n", name);
						cycle = true;
						cycleName = t->m_pInterfaceName;
						continue;
					}
					t->m_Dependencies.AddString(name);
					added = true;
				}
			}
		}
	}
	// No order puts every member of a cycle after the others: fail instead of ordering forever.
	if (cycle)
		return ReportFailure(policy, "AppSystemDict: Interface '%s' is part of a circular dependency!\n", cycleName);

	// Phase 1: dependencies and lower levels first.
	CUtlVector<PendingSystem_t*> order(creationOrder);
	// Compares each pair and swaps when the later one must come first, until a pass makes no swap.
	// If A (level 2) was created first and needs B (level 1), then [A, B] becomes [B, A].
	for (bool swapped = true; swapped;)
	{
		swapped = false;
		for (int i = 1; i < n; ++i)
		{
			for (int j = 0; j < i; ++j)
			{
				PendingSystem_t* p = order[i];
				PendingSystem_t* q = order[j];
				bool precede;
				if (Holds(*q, p->m_pInterfaceName))
				{
					// A system may depend only on its own level or a lower one. Level 1 needing
					// level 2 is fatal, while level 2 needing level 2 is allowed.
					if (q->m_nLevel < p->m_nLevel)
						Plat_FatalError("AppSystemDict: Interface '%s' (tier %d) depends on interface '%s' (tier %d) "
						                "but is in a lower tier!\n",
						                q->m_pInterfaceName, q->m_nLevel, p->m_pInterfaceName, p->m_nLevel);
					precede = true;
				}
				else
				{
					precede = p->m_nLevel < q->m_nLevel;
				}
				if (precede)
				{
					order[i] = q;
					order[j] = p;
					swapped = true;
				}
			}
		}
	}
	// Phase 2: back towards creation order where no dependency forbids it.
	for (bool swapped = true; swapped;)
	{
		swapped = false;
		for (int i = 1; i < n; ++i)
		{
			PendingSystem_t* a = order[i - 1];
			PendingSystem_t* b = order[i];
			if (b->m_nCreationIndex < a->m_nCreationIndex && !Holds(*b, a->m_pInterfaceName))
			{
				order[i - 1] = b;
				order[i] = a;
				swapped = true;
			}
		}
	}

	// Splits the records in two: those below were running before this call and get Reconnect,
	// those from here on get Connect and Init.
	const int firstNew = m_Systems.Count();
	// All new records are entered before the first Connect, so a system can already look up any
	// other member of the batch while connecting.
	for (PendingSystem_t* p : order)
	{
		const int index = m_Systems.AddToTail();
		AppSystemRecord_t& record = m_Systems[index];
		// The extension is dropped because AddSystem and AddSystems strip it from the requested
		// name before they compare.
		if (p->m_pModuleName)
			record.m_ModuleName = CUtlString(p->m_pModuleName).StripExtension();
		record.m_InterfaceName.Set(p->m_pInterfaceName);
		record.m_pSystem = p->m_pSystem;
		record.m_hModule = p->m_hModule;
		// ShutdownSystems closes systems by this stage number, so a system belongs to the stage
		// that was current when it was added.
		record.m_nStage = m_nCurrentStage;
		if (p->m_pSystem->IsSingleton())
			EnterNameMap(p->m_pInterfaceName, index);
	}

	for (int i = firstNew; i < m_Systems.Count(); ++i)
	{
		const CUtlString name = m_Systems[i].m_InterfaceName;
		const int eventId = TimestampedEventMsg(1, "%s", name.Get());
		const uint64 start = Plat_RelativeTicks();
		const bool ok = m_Systems[i].m_pSystem->Connect(AppSystemDictFactory);
		COM_TimestampedLog("CAppSystemDict::Connect( %-32s ) %8.3f msec", name.Get(),
		                   Plat_TickDiffMilliSecF(start, Plat_RelativeTicks()));
		TimestampedEvent(1, eventId, 2);
		if (!ok)
			return ReportFailure(policy, "AppSystemDict: Error in Connect() of interface '%s'!\n", name.Get());
	}

	// Older systems get a chance to pick up interfaces that have just appeared. This comes after
	// all new systems have connected and before any of them is initialised.
	for (int i = 0; i < firstNew && i < m_Systems.Count(); ++i)
		m_Systems[i].m_pSystem->Reconnect(AppSystemDictFactory, nullptr);

	// Init runs only after each new system has connected, and in dependency order, so a system's
	// new dependencies have finished their Init before its own begins.
	for (int i = firstNew; i < m_Systems.Count(); ++i)
	{
		const CUtlString name = m_Systems[i].m_InterfaceName;
		const int eventId = TimestampedEventMsg(2, "%s", name.Get());
		const uint64 start = Plat_RelativeTicks();
		const int result = m_Systems[i].m_pSystem->Init();
		COM_TimestampedLog("CAppSystemDict::Init   ( %-32s ) %8.3f msec", name.Get(),
		                   Plat_TickDiffMilliSecF(start, Plat_RelativeTicks()));
		TimestampedEvent(2, eventId, 2);
		if (result != INIT_OK)
			return ReportFailure(policy, "AppSystemDict: Error in Init() of interface '%s'!\n", name.Get());
	}

	OnPostInit();
	Plat_NotifyOSAppIsNotHung();
	return true;
}

// Uses a module the caller has already loaded. A name held by a system from another module is
// refused; for the same module, the request resolves to the system already held.
IAppSystem* CAppSystemDict::AddSystemFromModule(PlatModule_t module, const char* interfaceName, int policy)
{
	if (!module)
		return nullptr;
	const int held = FindInNameMap(interfaceName);
	if (held >= 0 && m_Systems[held].m_hModule != module)
	{
		ReportFailure(policy,
		              "AppSystemDict: Attempted to add two different systems with the same interface name %s!\n"
		              "(Modules differ: existing '%p' != requested '%p')\n",
		              interfaceName, m_Systems[held].m_hModule, module);
		return nullptr;
	}
	CUtlVector<AppSystemRequest_t> requests;
	requests.EnsureCapacity(64);
	AppSystemRequest_t& req = requests[requests.AddToTail()];
	req.m_pInterfaceName = interfaceName;
	req.m_hModule = module;
	if (!LoadSystemAndDependencies(requests, policy))
		return nullptr;
	// The caller's request was the first in the list and dependencies are appended behind it, so
	// entry 0 holds the answer. The reference req may be stale by now, since appending can move
	// the list.
	return requests[0].m_pSystem;
}

// Loads by module name, with the same conflict rule as AddSystemFromModule except that module
// names are compared. Extensions are stripped and case is ignored, so "Foo.so" matches a record
// named "foo".
IAppSystem* CAppSystemDict::AddSystem(const char* moduleName, const char* interfaceName, int policy)
{
	if (!moduleName)
		return nullptr;
	const int held = FindInNameMap(interfaceName);
	if (held >= 0)
	{
		const CUtlString requested = CUtlString(moduleName).StripExtension();
		if (!m_Systems[held].m_ModuleName.IsEqual_FastCaseInsensitive(requested))
		{
			ReportFailure(policy,
			              "AppSystemDict: Attempted to add two different systems with the same interface name %s!\n"
			              "(Module names differ: existing '%s' != requested '%s')\n",
			              interfaceName, m_Systems[held].m_ModuleName.Get(), requested.Get());
			return nullptr;
		}
	}
	CUtlVector<AppSystemRequest_t> requests;
	requests.EnsureCapacity(64);
	AppSystemRequest_t& req = requests[requests.AddToTail()];
	req.m_pModuleName = moduleName;
	req.m_pInterfaceName = interfaceName;
	if (!LoadSystemAndDependencies(requests, policy))
		return nullptr;
	return requests[0].m_pSystem;
}

// Enters an object that the caller has created and still owns. Adding the same singleton twice
// under one name returns it unchanged, while a different object under that name is fatal. Init
// uses this for the application, before m_bInitialized is set.
IAppSystem* CAppSystemDict::AddSystemObject(IAppSystem* system, const char* interfaceName)
{
	if (!system)
		return nullptr;
	if (system->IsSingleton())
	{
		const int held = FindInNameMap(interfaceName);
		if (held >= 0)
		{
			if (m_Systems[held].m_pSystem == system)
				return system;
			Plat_FatalError("AppSystemDict: Attempted to add two different systems with the same interface name %s!\n"
			                "(Addresses differ: existing '%s' @ '%p' != requested '%s' @ '%p')\n",
			                interfaceName, m_Systems[held].m_InterfaceName.Get(),
			                static_cast<void*>(m_Systems[held].m_pSystem), interfaceName,
			                static_cast<void*>(system));
		}
	}
	CUtlVector<AppSystemRequest_t> requests;
	requests.EnsureCapacity(64);
	AppSystemRequest_t& req = requests[requests.AddToTail()];
	req.m_pInterfaceName = interfaceName;
	req.m_pSystem = system;
	if (!LoadSystemAndDependencies(requests, APPSYSTEM_FAIL_FATAL))
		return nullptr;
	return system;
}

// Puts the whole list into one request batch, so the entries are ordered against each other and
// all of them connect before any is initialised. Name conflicts and load failures are fatal here.
bool CAppSystemDict::AddSystems(int count, const AppSystemInfo_t* list)
{
	if (!m_bInitialized)
		Plat_FatalError("*****************: Cannot call CAppSystemDict::AddSystems without initializing first!\n");
	CUtlVector<AppSystemRequest_t> requests;
	requests.EnsureCapacity(64);
	for (int i = 0; i < count; ++i)
	{
		const AppSystemInfo_t& info = list[i];
		const int held = FindInNameMap(info.m_pInterfaceName);
		if (held >= 0)
		{
			const CUtlString requested = CUtlString(info.m_pModuleName).StripExtension();
			if (!m_Systems[held].m_ModuleName.IsEqual_FastCaseInsensitive(requested))
				Plat_FatalError(
				    "AppSystemDict: Attempted to add two different systems with the same interface name %s!\n"
				    "(Module names differ: existing '%s' != requested '%s')\n",
				    info.m_pInterfaceName, m_Systems[held].m_ModuleName.Get(), requested.Get());
		}
		AppSystemRequest_t& req = requests[requests.AddToTail()];
		req.m_pModuleName = info.m_pModuleName;
		req.m_pInterfaceName = info.m_pInterfaceName;
	}
	return LoadSystemAndDependencies(requests, APPSYSTEM_FAIL_FATAL);
}

// Drops one reference to the record's module and unloads it at zero. It does not shut down or
// delete the system, so callers must have finished with the object first. A record without a
// handle just has its strings cleared.
void CAppSystemDict::ReleaseRecord(AppSystemRecord_t& record)
{
	if (record.m_hModule)
	{
		for (int i = 0; i < m_Modules.Count(); ++i)
		{
			LoadedModule_t& m = m_Modules[i];
			if (m.m_hModule != record.m_hModule)
				continue;
			if (--m.m_nRefCount <= 0)
			{
				Plat_UnloadModule(m.m_hModule);
				// The last entry fills the gap, so the order of m_Modules is not kept.
				if (i != m_Modules.Count() - 1)
					m_Modules[i] = std::move(m_Modules.Tail());
				m_Modules.Remove(m_Modules.Count() - 1);
			}
			break;
		}
	}
	record.m_ModuleName.Purge();
	record.m_InterfaceName.Purge();
}

// Shutdown and Disconnect come before ReleaseRecord, because that may unload the module containing
// the system's code. A system that is not listed is ignored.
void CAppSystemDict::RemoveSystem(IAppSystem* system)
{
	for (int i = 0; i < m_Systems.Count(); ++i)
	{
		if (m_Systems[i].m_pSystem != system)
			continue;
		system->Shutdown();
		system->Disconnect();
		ReleaseRecord(m_Systems[i]);
		if (i != m_Systems.Count() - 1)
			m_Systems[i] = std::move(m_Systems.Tail());
		m_Systems.Remove(m_Systems.Count() - 1);
		// The tail record may have moved into the freed place, so the stored positions have to be
		// made again.
		RebuildNameMap();
		return;
	}
}

// Closes stages from the current one down to lowestStage and leaves the records in place. With
// current stage 2 and lowestStage 1, stages 2 and 1 are closed and the current stage becomes 0.
// Repeating the call with the same argument then does nothing.
void CAppSystemDict::ShutdownSystems(int lowestStage)
{
	// PreShutdown goes to all systems of all stages, and only once, even when the stages are
	// closed by separate calls.
	if (!m_bShutdownStarted)
	{
		for (int i = m_Systems.Count() - 1; i >= 0; --i)
			m_Systems[i].m_pSystem->PreShutdown();
		m_bShutdownStarted = true;
	}
	while (m_nCurrentStage >= lowestStage)
	{
		// A Shutdown may remove records: after each call, find that system again and go on below it.
		for (int i = m_Systems.Count() - 1; i >= 0;)
		{
			if (i >= m_Systems.Count())
				i = m_Systems.Count() - 1;
			if (i < 0)
				break;
			if (m_Systems[i].m_nStage != m_nCurrentStage)
			{
				--i;
				continue;
			}
			IAppSystem* system = m_Systems[i].m_pSystem;
			system->Shutdown();
			int found = -1;
			for (int j = (i < m_Systems.Count() ? i : m_Systems.Count() - 1); j >= 0; --j)
			{
				if (m_Systems[j].m_pSystem == system)
				{
					found = j;
					break;
				}
			}
			i = (found >= 0 ? found : (i < m_Systems.Count() ? i : m_Systems.Count())) - 1;
		}
		// Disconnect starts only when the whole stage has been shut down, so systems can still use
		// each other during Shutdown.
		for (int i = m_Systems.Count() - 1; i >= 0; --i)
			if (m_Systems[i].m_nStage == m_nCurrentStage)
				m_Systems[i].m_pSystem->Disconnect();
		--m_nCurrentStage;
	}
}

void CAppSystemDict::ReconnectSystems(const char* interfaceName)
{
	for (int i = 0; i < m_Systems.Count(); ++i)
		m_Systems[i].m_pSystem->Reconnect(AppSystemDictFactory, interfaceName);
}

void CAppSystemDict::AddFactory(CreateInterfaceFn factory)
{
	m_Factories.AddToTail(factory);
}

void CAppSystemDict::RemoveFactory(CreateInterfaceFn factory)
{
	for (int i = 0; i < m_Factories.Count(); ++i)
	{
		if (m_Factories[i] == factory)
		{
			m_Factories.Remove(i);
			return;
		}
	}
}

// Gives the common build type of all systems, 4 if they differ, and 5 if they differ and one of
// them is 0. Types 2 and 2 give 2, types 2 and 3 give 4, types 0 and 2 give 5. Without systems the
// result is -1.
int CAppSystemDict::GetSystemsBuildType()
{
	if (m_Systems.IsEmpty())
		return -1;
	int result = 0;
	bool first = true;
	bool anyZero = false;
	for (int i = m_Systems.Count() - 1; i >= 0; --i)
	{
		const int type = m_Systems[i].m_pSystem->GetBuildType();
		anyZero |= type == 0;
		if (first)
		{
			result = type;
			first = false;
		}
		else if (type != result)
		{
			result = 4;
		}
	}
	if (result == 4 && anyZero)
		result = 5;
	return result;
}

bool CAppSystemDict::Init()
{
	m_pApplication = CreateApplicationObject();
	Plat_InitializeCOM();

	// Read before the application is added, because connecting it and its dependencies may bring
	// in the cvar system.
	const bool cvarWasConnected = g_pCVar != nullptr;
	if (!AddSystemObject(m_pApplication, APPLICATION_INTERFACE_VERSION))
		return false;

	// SetGameInfo could not pass on the defaults if it ran while g_pCVar was still null. They are
	// handed over here, and only in that case, so they are not set twice.
	if (m_pGameInfo && !cvarWasConnected && g_pCVar)
		if (KeyValues* convars = m_pGameInfo->FindKey("ConVars"))
			g_pCVar->SetGameInfoDefaults(convars);

	if (!Plat_IsRunningOnCustomerMachine() && strcasestr(m_ExecutableDirectory.Get(), "_build_") &&
	    !CommandLine()->HasParm(kAllowBuildDirSwitch))
	{
		CBufferString text;
		text.Format("Cannot run executable from '_build_' intermediate dir: %s", m_ExecutableDirectory.Get());
		Plat_MessageBox("Executable Location", text.Get());
		Plat_FatalError("Executable Location: %s", text.Get());
	}

	m_bInitialized = true;
	return true;
}

// Takes ownership of the tree and deletes the previous one, unless the same tree is passed again.
// The old defaults are cleared first because they point into the old tree's data.
void CAppSystemDict::SetGameInfo(KeyValues* tree, const char* modName)
{
	if (m_pGameInfo)
	{
		if (g_pCVar)
			g_pCVar->SetGameInfoDefaults(nullptr);
		if (m_pGameInfo != tree)
			m_pGameInfo->deleteThis();
	}
	m_pGameInfo = tree;
	m_ModName.Set(modName);

	// The game folder's own "/game/" becomes "/content/": the last one up to where the mod's part starts. An earlier
	// folder named "game" on the path, and the mod's own folders, keep their names.
	CBufferString gameFolder(Plat_GetGameDirectory(0));
	gameFolder.FixSlashes('/');
	gameFolder.TrimTail("/");
	std::string content = gameFolder.IsEmpty() ? std::string() : std::string(gameFolder.Get()) + "/";
	const std::size_t modStart = content.size();
	CBufferString mod(modName ? modName : "");
	mod.FixSlashes('/');
	content += mod.Get();
	// The guard keeps the unsigned subtraction from wrapping. For "/a/game/" plus "mod", modStart
	// is 8, the search starts at 2 and finds "/game/" there, which gives "/a/content/mod". A
	// "/game/" inside the mod's part starts too late to match.
	const std::size_t at = modStart >= 6 ? content.rfind("/game/", modStart - 6) : std::string::npos;
	if (at != std::string::npos)
		content.replace(at, 6, "/content/");
	CBufferString contentFolder(content.c_str());
	contentFolder.FixSlashes('\\');
	m_ContentDirectory.Set(contentFolder.Get());

	if (g_pCVar && m_pGameInfo)
		if (KeyValues* convars = m_pGameInfo->FindKey("ConVars"))
			g_pCVar->SetGameInfoDefaults(convars);
	Worldsize_Init(m_pGameInfo);
}

void CAppSystemDict::SetDeveloperLevel(uint8 level)
{
	m_nDeveloperLevel = level;
	// The sum is computed as int, so level 255 gives 256 and does not wrap to 0. Level 0 gives
	// verbosity 1.
	LoggingSystem_SetChannelVerbosity(LOG_DEVELOPER, level + 1);
	LoggingSystem_SetChannelVerbosity(LOG_DEVELOPER_CONSOLE, level + 1);
}

// Returns a two-element array owned by the dictionary, created as 640 by 480. Asking again returns
// the same array with its current values. Passing false frees it, after which earlier pointers are
// invalid.
int* CAppSystemDict::SetWindowSizeOverride(bool create)
{
	if (!create)
	{
		delete[] m_pWindowSize;
		m_pWindowSize = nullptr;
		return nullptr;
	}
	if (!m_pWindowSize)
		m_pWindowSize = new int[2]{640, 480};
	return m_pWindowSize;
}

void CAppSystemDict::LoadNoticeFlags(const char* fileName)
{
	m_NoticeFlagsFile.Set(fileName);
	// Cleared before any early return, so a missing file system, name or file leaves no flags from
	// an earlier load.
	m_nNoticeFlags = 0;
	if (!g_pFullFileSystem || !fileName)
		return;
	CUtlBuffer buffer;
	if (!g_pFullFileSystem->ReadFile(fileName, "DEFAULT_WRITE_PATH", buffer))
		return;
	// A text file holds the flags as a written number; any other file holds them as a raw 64-bit
	// value.
	if (buffer.IsText())
	{
		CBufferString text;
		text.Set(static_cast<const char*>(buffer.PeekGet()), buffer.GetBytesRemaining());
		m_nNoticeFlags = Z_StringToUint64(text.Get(), 0);
	}
	else
	{
		m_nNoticeFlags = buffer.GetUint64();
	}
}
