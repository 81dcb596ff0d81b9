/*
 * Keeps one process-wide map from names to untyped pointers, guarded by a single mutex. The
 * objects themselves are neither owned nor freed here; a lookup hands back the pointer as it was
 * registered.
 */
#include <plinth0/globalobjects.h>

#include <map>
#include <mutex>
#include <string>

namespace
{
struct CGlobalObjectRegistry
{
	std::mutex m_Mutex;
	std::map<std::string, void*> m_Objects;
};

CGlobalObjectRegistry& Registry()
{
	static CGlobalObjectRegistry* s_pRegistry = new CGlobalObjectRegistry; // outlives every static destructor
	return *s_pRegistry;
}
} // namespace

bool RegisterGlobalObject(const char* name, void* pObject)
{
	if (!name || !name[0])
		return false;
	CGlobalObjectRegistry& r = Registry();
	std::lock_guard<std::mutex> lock(r.m_Mutex);
	// A second registration replaces the pointer; a null one removes the name.
	if (pObject)
		r.m_Objects[name] = pObject;
	else
		r.m_Objects.erase(name);
	return true;
}

void* FindRegisteredGlobalObjectInternal(const char* name)
{
	if (!name)
		return nullptr;
	CGlobalObjectRegistry& r = Registry();
	std::lock_guard<std::mutex> lock(r.m_Mutex);
	auto it = r.m_Objects.find(name);
	return it == r.m_Objects.end() ? nullptr : it->second;
}
