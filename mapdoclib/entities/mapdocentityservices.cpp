// The per-document objects of the entity helpers, kept beside the documents.
#include <mapdoclib/entities/mapdocentityservices.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/debugdrawraytrace.h>
#include <mapdoclib/entities/detailpropobjectmanager.h>
#include <mapdoclib/entities/particleshost.h>
#include <particleslib/particlemgr.h>
#include <plinth0/utlvector.h>

namespace
{
// Few documents are open at once: a list is enough.
CUtlVector<MapDocEntityServices_t*>& ServicesList()
{
	// A function-local static is built on first use, so the list exists whenever the first lookup
	// comes.
	static CUtlVector<MapDocEntityServices_t*> s_List;
	return s_List;
}
} // namespace

MapDocEntityServices_t* CreateMapDocEntityServices(CMapDoc* doc)
{
	if (!doc)
		return nullptr;
	// A second call for the same document returns the existing record, so there is one record per
	// document.
	if (MapDocEntityServices_t* existing = GetMapDocEntityServices(doc))
		return existing;
	auto* services = new MapDocEntityServices_t;
	services->m_pDoc = doc;
	// The record joins the list before its members are built: a lookup made from one of their
	// constructors finds it, but with later members not yet assigned.
	ServicesList().AddToTail(services);
	services->m_pDetailProps = new CDetailPropObjectManager(doc, doc->GetRenderableWorld());
	services->m_pRayTraceDebugDraw = new CDebugDrawRayTracingEnvironment(doc, doc->GetRenderableWorld());
	services->m_pParticleQuery = new CParticleSystemQueryDravikMapDoc(doc);
	services->m_pParticlesHost = new CParticlesLibHost_MapDocLib(doc);
	services->m_pParticleMgr = new CParticleMgr;
	return services;
}

void DestroyMapDocEntityServices(CMapDoc* doc)
{
	CUtlVector<MapDocEntityServices_t*>& list = ServicesList();
	for (int i = 0; i < list.Count(); ++i)
	{
		MapDocEntityServices_t* services = list[i];
		if (services->m_pDoc != doc)
			continue;
		// Unlisted first, so a lookup during the deletes below no longer finds a half-destroyed
		// record. The loop returns after this match, so the shifted indexes do no harm.
		list.Remove(i);
		delete services->m_pDetailProps;
		delete services->m_pRayTraceDebugDraw;
		// The live effects go before the host and the query they ask.
		if (services->m_pParticleMgr)
			services->m_pParticleMgr->Shutdown();
		delete services->m_pParticleMgr;
		delete services->m_pParticleQuery;
		delete services->m_pParticlesHost;
		// Still null if no one asked for the view group, and deleting null does nothing.
		delete services->m_pParticleViewGroup;
		delete services;
		return;
	}
}

MapDocEntityServices_t* GetMapDocEntityServices(const CMapDoc* doc)
{
	if (!doc)
		return nullptr;
	for (MapDocEntityServices_t* services : ServicesList())
	{
		if (services->m_pDoc == doc)
			return services;
	}
	return nullptr;
}

MapDocParticleViewGroup_t* GetMapDocParticleViewGroup(const CMapDoc* doc)
{
	MapDocEntityServices_t* services = GetMapDocEntityServices(doc);
	if (!services)
		return nullptr;
	if (!services->m_pParticleViewGroup)
	{
		services->m_pParticleViewGroup = new MapDocParticleViewGroup_t;
		// The name is built once, on the first request: "a.vmap" gives "a.vmap AllViewsParticles".
		// A later change of file name does not reach it.
		CUtlString name(doc->GetFileName());
		name += " AllViewsParticles";
		services->m_pParticleViewGroup->m_Name = name;
	}
	return services->m_pParticleViewGroup;
}

bool ConnectMapDocParticles(const CMapDoc* doc, IParticleCollectionSystem* collections)
{
	// The services must have been created first; without them, or without collections, nothing is
	// initialised and the answer is false.
	MapDocEntityServices_t* services = GetMapDocEntityServices(doc);
	if (!services || !collections)
		return false;
	return services->m_pParticleMgr->Init(services->m_pParticlesHost, collections);
}
