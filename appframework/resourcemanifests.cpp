/*
 * Keeps a linked list of resource manifest nodes and hands their descriptions to the manifest
 * registry while at least one connection is open. A description is made the first time a listing
 * or a registration needs it and then stays in its node. A connect registers the module once, then
 * the manifests not yet registered, so nodes added since the last connect are picked up. The
 * disconnect that brings the count to zero takes manifests and module back, in that order.
 */
#include <appframework/resourcemanifests.h>

#include <appframework/interfaces.h>
#include <appframework/moduleexports.h>

namespace
{
struct ManifestState_t
{
	ResourceManifestNode_t* m_pHead = nullptr;
	int m_nCount = 0;
	bool m_bModuleRegistered = false;
	int m_nConnections = 0;
};

// A function-local static is built on first use, so static initialisers in other source files can
// add nodes at any time.
ManifestState_t& State()
{
	static ManifestState_t s_State;
	return s_State;
}

const ResourceManifestModule_t s_Module = {"quarn1import.exe", GetResourceManifestCount, GetResourceManifests};

ResourceManifestDesc_t* Describe(ResourceManifestNode_t* node)
{
	if (!node->m_pDesc && node->m_pfnMake)
	{
		// The maker pointer is cleared even when it returns null, so the maker is not called again
		// and such a node stays without a description.
		node->m_pDesc = node->m_pfnMake();
		node->m_pfnMake = nullptr;
	}
	return node->m_pDesc;
}
} // namespace

void AddResourceManifestNode(ResourceManifestNode_t* node)
{
	node->m_pNext = State().m_pHead;
	State().m_pHead = node;
	++State().m_nCount;
}

int GetResourceManifestCount()
{
	return State().m_nCount;
}

int GetResourceManifests(int first, ResourceManifestDesc_t** out, std::size_t max)
{
	int written = 0;
	int index = 0;
	// With three nodes, first 1 and max 5, the newest node is skipped and two entries are written.
	for (ResourceManifestNode_t* node = State().m_pHead; node && static_cast<std::size_t>(written) < max;
	     node = node->m_pNext, ++index)
	{
		if (index < first)
			continue;
		out[written++] = Describe(node);
	}
	return written;
}

const char* GetExecutableFileName()
{
	return "quarn1import.exe";
}

void RegisterResourceManifests()
{
	if (!g_pResourceManifestRegistry)
		return;
	for (ResourceManifestNode_t* node = State().m_pHead; node; node = node->m_pNext)
	{
		ResourceManifestDesc_t* desc = Describe(node);
		if (desc && !desc->m_bRegistered && !desc->m_bDoNotRegister)
		{
			// Marked before the call, so a nested pass would not register the same description
			// twice.
			desc->m_bRegistered = true;
			g_pResourceManifestRegistry->RegisterManifest(desc);
		}
	}
}

void UnregisterResourceManifests()
{
	if (!g_pResourceManifestRegistry)
		return;
	for (ResourceManifestNode_t* node = State().m_pHead; node; node = node->m_pNext)
	{
		ResourceManifestDesc_t* desc = node->m_pDesc;
		if (desc && desc->m_bRegistered)
		{
			g_pResourceManifestRegistry->UnregisterManifest(desc);
			desc->m_bRegistered = false;
		}
	}
}

void ConnectResourceManifests()
{
	ManifestState_t& s = State();
	if (g_pResourceManifestRegistry)
	{
		if (!s.m_bModuleRegistered)
		{
			g_pResourceManifestRegistry->RegisterModule(&s_Module);
			s.m_bModuleRegistered = true;
		}
		RegisterResourceManifests();
	}
	++s.m_nConnections;
}

void DisconnectResourceManifests()
{
	ManifestState_t& s = State();
	// A disconnection without a connection has nothing to drop.
	if (s.m_nConnections <= 0)
		return;
	const bool last = s.m_nConnections == 1;
	--s.m_nConnections;
	if (last && g_pResourceManifestRegistry)
	{
		UnregisterResourceManifests();
		if (s.m_bModuleRegistered)
		{
			g_pResourceManifestRegistry->UnregisterModule(&s_Module);
			s.m_bModuleRegistered = false;
		}
	}
}

int GetResourceManifestConnectionCount()
{
	return State().m_nConnections;
}
