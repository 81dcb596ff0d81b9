/*
 * Turns loose, Windows-style module names into Linux shared libraries, opens them with dlopen and
 * looks up symbols in them. A load tries the executable's folder, then the configured folders in
 * order, then the dynamic loader's own search. Folders and registered handles share one
 * mutex-guarded state, so folders have to be set before a load that relies on them. Failures are
 * reported as errno values.
 */
#include <plinth0/plat_module.h>

#include <plinth0/logging.h>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace
{
struct ModuleState_t
{
	std::mutex m_Mutex;
	std::vector<std::string> m_SearchPaths;
	std::vector<PlatModule_t> m_Registered;
};

// Built on first use and never freed, so code that runs during static destruction can still reach
// the mutex and lists.
ModuleState_t& State()
{
	static ModuleState_t* s = new ModuleState_t;
	return *s;
}

std::string FixSlashes(const char* path)
{
	std::string p = path ? path : "";
	for (char& c : p)
		if (c == '\\')
			c = '/';
	return p;
}

bool EndsWithNoCase(const std::string& s, const char* suffix)
{
	const std::size_t n = std::strlen(suffix);
	// The size test comes first: without it a name shorter than the suffix would make the pointer
	// start before the string.
	return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// "name", "name.dll" and "dir/name.dll" become "lib<name>.so" (keeping the folder); a ".so" name stays as it is.
std::string ModuleFileName(const std::string& name)
{
	if (EndsWithNoCase(name, ".so"))
		return name;
	std::string stem = name;
	if (EndsWithNoCase(stem, ".dll"))
		stem.resize(stem.size() - 4);
	const std::size_t slash = stem.rfind('/');
	const std::string folder = slash == std::string::npos ? std::string() : stem.substr(0, slash + 1);
	const std::string file = slash == std::string::npos ? stem : stem.substr(slash + 1);
	return folder + "lib" + file + ".so";
}
} // namespace

bool Plat_GetExecutablePathUTF8(char* out, int outSize)
{
	if (!out || outSize <= 0)
		return false;
	const ssize_t n = readlink("/proc/self/exe", out, static_cast<std::size_t>(outSize) - 1);
	// readlink neither terminates the text nor reports truncation, so a result that fills the
	// whole allowance counts as cut short. With outSize 16 the longest accepted path is 14 bytes.
	if (n <= 0 || n >= outSize - 1)
	{
		out[0] = 0;
		return false;
	}
	out[n] = 0;
	return true;
}

const char* Plat_GetModuleFilename()
{
	static char s_Path[4096];
	static std::once_flag s_Once;
	// The lookup runs once even with several threads calling; if it fails, the empty string is
	// kept for the life of the process.
	std::call_once(s_Once, [] { Plat_GetExecutablePathUTF8(s_Path, sizeof(s_Path)); });
	return s_Path;
}

bool Plat_GetExecutableDirectory(char* out, int outSize)
{
	if (!out || outSize <= 0)
		return false;
	std::string exe = Plat_GetModuleFilename();
	const std::size_t slash = exe.rfind('/');
	// The slash's index is also the folder's length, and the terminator needs one more byte.
	// "/opt/game/run" has its slash at 9, so outSize must be at least 10.
	if (exe.empty() || slash == std::string::npos || static_cast<int>(slash) >= outSize)
	{
		out[0] = 0;
		return false;
	}
	std::memcpy(out, exe.data(), slash);
	out[slash] = 0;
	return true;
}

void Plat_SetModuleSearchPaths(const char* const* folders, int count)
{
	ModuleState_t& s = State();
	std::lock_guard lock(s.m_Mutex);
	s.m_SearchPaths.clear();
	// Empty folders are left out because Plat_LoadModule calls back() on each entry.
	for (int i = 0; folders && i < count; ++i)
		if (folders[i] && *folders[i])
			s.m_SearchPaths.push_back(FixSlashes(folders[i]));
}

int Plat_LoadModuleRaw(const char* path, PlatModule_t* outHandle, int, bool quiet)
{
	if (outHandle)
		*outHandle = nullptr;
	const std::string p = FixSlashes(path);
	if (p.empty())
		return EINVAL;
	// Checking a path that has a folder first separates a missing file (ENOENT) from one that will
	// not load (ENOEXEC). A bare name skips this, as dlopen searches for it.
	if (p.find('/') != std::string::npos && access(p.c_str(), F_OK) != 0)
		return ENOENT;
	void* handle = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!handle)
	{
		if (!quiet)
			Warning("Plat_LoadModuleRaw: unable to load %s: %s\n", p.c_str(), dlerror());
		return ENOEXEC;
	}
	if (outHandle)
		*outHandle = handle;
	return 0;
}

PlatModule_t Plat_LoadModule(const char* name, int* error, bool quiet)
{
	if (error)
		*error = 0;
	const std::string fileName = ModuleFileName(FixSlashes(name));
	// An empty or null name has already become "lib.so" here, so the name itself must be tested
	// too.
	if (fileName.empty() || !name || !*name)
	{
		if (error)
			*error = EINVAL;
		return nullptr;
	}

	std::vector<std::string> candidates;
	if (fileName[0] == '/')
		candidates.push_back(fileName);
	else
	{
		char exeDir[4096];
		if (Plat_GetExecutableDirectory(exeDir, sizeof(exeDir)))
			candidates.push_back(std::string(exeDir) + "/" + fileName);
		ModuleState_t& s = State();
		// Held only while the folders are copied. The dlopen calls come after its release, so a
		// library's constructors can call functions here that take this non-recursive mutex.
		std::lock_guard lock(s.m_Mutex);
		for (const std::string& folder : s.m_SearchPaths)
			candidates.push_back(folder + (folder.back() == '/' ? "" : "/") + fileName);
	}

	// Stays ENOENT while no candidate exists, which is what lets the loader's own search below
	// run.
	int result = ENOENT;
	for (const std::string& candidate : candidates)
	{
		if (access(candidate.c_str(), F_OK) != 0)
			continue;
		PlatModule_t handle = nullptr;
		result = Plat_LoadModuleRaw(candidate.c_str(), &handle, -1, quiet);
		if (handle)
			return handle;
		break; // the file is there but does not load: report that rather than a lookalike further on
	}

	// Last, the dynamic loader's own search path (bare file names only).
	if (result == ENOENT && fileName[0] != '/' && fileName.find('/') == std::string::npos)
	{
		if (void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL))
			return handle;
	}

	if (error)
		*error = result;
	if (!quiet)
		Warning("Plat_LoadModule: unable to load module %s (%s)\n", name, std::strerror(result));
	return nullptr;
}

CreateInterfaceFn Plat_GetModuleInterfaceFactory(PlatModule_t module, int* error)
{
	if (error)
		*error = 0;
	void* sym = module ? dlsym(module, "CreateInterface") : nullptr;
	// EINVAL means there was no module; ENOENT means the module lacks the export.
	if (!sym && error)
		*error = module ? ENOENT : EINVAL;
	return reinterpret_cast<CreateInterfaceFn>(sym);
}

void* Plat_LoadModuleInterface(const char* moduleName, const char* version, bool quiet)
{
	PlatModule_t module = Plat_LoadModule(moduleName, nullptr, quiet);
	CreateInterfaceFn factory = module ? Plat_GetModuleInterfaceFactory(module) : nullptr;
	return factory && version ? factory(version, nullptr) : nullptr;
}

void* Plat_GetModuleProcAddress(PlatModule_t module, const char* name)
{
	return module && name ? dlsym(module, name) : nullptr;
}

void Plat_UnloadModule(PlatModule_t module)
{
	// dlclose drops one reference, so a library loaded twice needs two calls before it can be
	// unmapped.
	if (module)
		dlclose(module);
}

void Plat_RegisterModule(PlatModule_t module)
{
	ModuleState_t& s = State();
	std::lock_guard lock(s.m_Mutex);
	s.m_Registered.push_back(module);
}
