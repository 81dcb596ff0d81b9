// What an open document holds for its entity helpers: the per-document objects of the helpers' previews (detail
// props, particles, the ray-trace debug drawing), bound to the document's renderable world. The document creates them
// when it is constructed and destroys them with itself; a document without them (the importer's) gives helpers no
// previews.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>

class CMapDoc;
class CDetailPropObjectManager;
class CDebugDrawRayTracingEnvironment;
class CParticleSystemQueryDravikMapDoc;
class CParticlesLibHost_MapDocLib;
class CParticleMgr;
class IParticleCollectionSystem;

// The view group in which a document's particle previews are drawn in every view; its address is the handle the
// particle library is given.
struct MapDocParticleViewGroup_t
{
	// "<document file> AllViewsParticles".
	CUtlString m_Name;
};

struct MapDocEntityServices_t
{
	CMapDoc* m_pDoc = nullptr;
	CDetailPropObjectManager* m_pDetailProps = nullptr;
	CDebugDrawRayTracingEnvironment* m_pRayTraceDebugDraw = nullptr;
	CParticleSystemQueryDravikMapDoc* m_pParticleQuery = nullptr;
	CParticlesLibHost_MapDocLib* m_pParticlesHost = nullptr;
	// Keeps the live effects of the particle previews; the editor initialises it with its host and the engine's
	// collections (until then previews make no effects).
	CParticleMgr* m_pParticleMgr = nullptr;
	// Made on first request, named after the document's file at that time.
	MapDocParticleViewGroup_t* m_pParticleViewGroup = nullptr;
};

// Creates the services of a document (once; a second call returns the first set) and destroys them.
MapDocEntityServices_t* CreateMapDocEntityServices(CMapDoc* doc);
void DestroyMapDocEntityServices(CMapDoc* doc);
// Null when the document has none.
MapDocEntityServices_t* GetMapDocEntityServices(const CMapDoc* doc);
// The document's particle view group, made on first request; null for a document without services.
MapDocParticleViewGroup_t* GetMapDocParticleViewGroup(const CMapDoc* doc);

// Hands the document's particles host and the engine's collections to its particle manager (the editor calls it
// once the particle system is connected; until then previews make no effects). False for a document without services.
bool ConnectMapDocParticles(const CMapDoc* doc, IParticleCollectionSystem* collections);

// The helper level of a document (0 no helpers, 1 only level-2 kinds, 2 levels 1 and 2, 3 all kinds with warnings):
// the value the document was constructed with.
int GetMapDocHelperLevel(const CMapDoc* doc);
