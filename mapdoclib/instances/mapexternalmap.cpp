// The external map: its embedded document, the type check of a (re)loaded map, the sky camera of a skybox map, and
// the placement that follows its one provider.
#include <mapdoclib/instances/mapexternalmap.h>

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/entities/particlehelper.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/documenthooks.h>
#include <toolrenderutils/toolsceneview.h>

#include <cstdio>
#include <string>

namespace
{
// Owns an embedded document for another map file and places it in a host's views. A load marks the
// map usable, checks its usage type against the kind and, for a skybox, reads the sky camera's
// origin and scale. Each Update takes the placement from the provider, runs the embedded
// document's frame and then updates the tool views. Particle effects restart after a placement
// change, but not while the provider is busy. Providers are held as plain pointers and are not
// deleted here.
constexpr int kWrongTypeMessageKind = 1024;

const char* const kSkyboxMessage =
	"The selected skybox map is not marked as a skybox map: <pre> %s </pre> In the skybox map, go to Map > Map "
	"Properties and set Map Type to '3D Skybox'\n";
const char* const kSharedEnvironmentMessage =
	"The selected map is not marked as a shared environment: <pre> %s </pre> In the shared map, go to Map > Map "
	"Properties and set Map Type to 'Shared Environment'\n";

// The path goes between markup tags: its own "<", ">" and "&" must not open tags or entities there.
void AppendEscapedMarkupText(const char* text, std::string* out)
{
	// Works from the source text one character at a time, so the ampersand that begins an inserted
	// entity is not escaped again.
	for (const char* c = text; *c; ++c)
	{
		switch (*c)
		{
		case '<':
			out->append("&lt;");
			break;
		case '>':
			out->append("&gt;");
			break;
		case '&':
			out->append("&amp;");
			break;
		default:
			out->push_back(*c);
			break;
		}
	}
}

bool IsSkybox3dInMainView()
{
	const CEditorGameConfig* config = GetActiveGameConfig();
	// Without an active game config the answer is false, and a skybox map then stays at the
	// identity placement.
	return config && config->m_bSkybox3dInMainView;
}

// Every node of the world, the world first.
void CollectWorldNodes(CMapWorld* world, CUtlVector<CMapNode*>* out)
{
	out->AddToTail(world);
	world->CollectDescendants(out, nullptr, MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
}
} // namespace

CExternalMap::CExternalMap(int32 kind, const char* mapPath, int documentFlags)
	: m_nKind(kind), m_MapPath(mapPath ? mapPath : ""), m_pDoc(new CMapDoc(nullptr, documentFlags, 0))
{
	// The document and its renderable world now hold this object's address, so it must stay in
	// place until the destructor clears both links.
	m_pDoc->SetLoadListener(this);
	m_pDoc->GetRenderableWorld()->SetTransformProvider(this);
}

CExternalMap::~CExternalMap()
{
	// The listener goes first: releasing the map file unloads the document, and this map is no longer there to hear.
	m_pDoc->SetLoadListener(nullptr);
	// Views and provider are detached while the document still exists, since the renderable world
	// is reached through it.
	CToolRenderableWorld* world = m_pDoc->GetRenderableWorld();
	for (CToolView*& view : m_pToolViews)
	{
		if (view)
			world->UnregisterToolView(view);
		view = nullptr;
	}
	world->SetTransformProvider(nullptr);
	// The file manager has to let go of the document before it is deleted.
	GetMapFileManager().RemoveReference(m_pDoc);
	delete m_pDoc;
	m_pDoc = nullptr;
	m_Providers.Purge();
}

// Used on unload, for a map of the wrong type and when no camera is found, so values from an
// earlier load do not linger.
void CExternalMap::ResetSkyCamera()
{
	m_vSkyCameraOrigin = Vector(0.0f, 0.0f, 0.0f);
	m_flSkyScale = 1.0f;
}

void CExternalMap::OnDocumentUnloaded(CMapDoc* /*doc*/)
{
	m_bLoaded = false;
	ResetSkyCamera();
}

void CExternalMap::FormatWrongTypeMessage(int32 kind, const char* mapPath, CUtlString* out)
{
	std::string escaped;
	AppendEscapedMarkupText(mapPath ? mapPath : "", &escaped);
	// Any kind other than skybox gets the shared environment text.
	const char* format = kind == EXTERNAL_MAP_SKYBOX ? kSkyboxMessage : kSharedEnvironmentMessage;
	// The first call only measures: with a null buffer snprintf returns the length without the
	// terminator, or a negative number on failure, which leaves the text empty.
	const int length = std::snprintf(nullptr, 0, format, escaped.c_str());
	std::string text(size_t(length > 0 ? length : 0), '\0');
	// The extra 1 leaves room for the terminator, which lands on the null that std::string already
	// keeps after its last character.
	std::snprintf(text.data(), text.size() + 1, format, escaped.c_str());
	out->Set(text.c_str());
}

void CExternalMap::OnDocumentLoaded(CMapDoc* doc)
{
	CMapWorld* world = doc ? doc->GetWorld() : nullptr;
	if (world)
	{
		// Tool materials hidden on every mesh, and every node brought up to date in the next pass.
		CUtlVector<CMapNode*> nodes;
		CollectWorldNodes(world, &nodes);
		for (CMapNode* node : nodes)
		{
			if (auto* mesh = dynamic_cast<CMapMeshBase*>(node))
				mesh->SetToolMaterialDisplayMode(MAPMESH_HIDE_TOOL_MATERIALS);
		}
		doc->RequestFullStateRefresh();
	}
	// Set before the type checks, which take it back for a map of the wrong type. Without a world
	// those checks are skipped and the map counts as loaded.
	m_bLoaded = true;
	if (doc)
		doc->GetRenderableWorld()->MarkAllDirty();

	if (m_nKind == EXTERNAL_MAP_SKYBOX)
	{
		if (world && GetMapUsageType(world) != MAP_USAGE_SKYBOX)
		{
			CUtlString message;
			FormatWrongTypeMessage(m_nKind, GetMapPath(), &message);
			ShowDocumentMessage(message.Get(), kWrongTypeMessageKind);
			m_bLoaded = false;
			ResetSkyCamera();
			// Leaves before the camera search, so a map of the wrong type contributes no sky
			// camera.
			return;
		}
		CMapNode* skyCamera = nullptr;
		// With the skybox shown in the main view no camera is looked up, and the default origin
		// and scale apply.
		if (world && !IsSkybox3dInMainView())
		{
			CUtlVector<CMapNode*> cameras;
			// If several visible cameras exist, the first one found is used.
			if (FindEntitiesByClassName(world, &cameras, "sky_camera", MAP_SEARCH_VISIBLE_ONLY))
				skyCamera = cameras[0];
		}
		// A dynamic_cast of null gives null, so a missing camera and a node of another class both
		// end in the reset.
		const auto* camera = dynamic_cast<const CMapGameDataNode*>(skyCamera);
		if (camera)
		{
			m_vSkyCameraOrigin = camera->GetOrigin();
			m_flSkyScale = camera->GetKeyValueFloat("scale", 1.0f);
		}
		else
			ResetSkyCamera();
	}
	else if (m_nKind == EXTERNAL_MAP_SHARED_ENVIRONMENT)
	{
		if (world && GetMapUsageType(world) != MAP_USAGE_SHARED_ENVIRONMENT)
		{
			CUtlString message;
			FormatWrongTypeMessage(m_nKind, GetMapPath(), &message);
			ShowDocumentMessage(message.Get(), kWrongTypeMessageKind);
			m_bLoaded = false;
		}
	}
}

void CExternalMap::AddTransformProvider(IExternalMapTransformProvider* provider)
{
	// Duplicates matter: UpdateTransform follows a provider only when exactly one is registered,
	// so adding the same one twice would drop the placement to the identity.
	if (provider && m_Providers.Find(provider) < 0)
		m_Providers.AddToTail(provider);
}

// A provider has to be removed before it is destroyed, because the list is walked on later calls.
void CExternalMap::RemoveTransformProvider(IExternalMapTransformProvider* provider)
{
	m_Providers.FindAndRemove(provider);
}

// Any changed provider counts here, even when several are registered and UpdateTransform follows
// none of them.
bool CExternalMap::NeedsRender() const
{
	if (!m_bLoaded)
		return false;
	for (IExternalMapTransformProvider* provider : m_Providers)
	{
		if (provider->HasChanged())
			return true;
	}
	return false;
}

void CExternalMap::Update(float time, int /*flag*/)
{
	// Runs before the document's frame, so what a new placement marks dirty is handled in the same
	// update.
	UpdateTransform();
	// The embedded document's frame: its own external maps, then its notify list and the rest of its upkeep; then
	// what its notifications marked is drawn in the host's views.
	m_pDoc->FrameUpdate(time, false, false);
	for (CToolView* view : m_pToolViews)
	{
		if (view)
			view->UpdateDirtySceneObjects();
	}
}

// There are two slots, 0 and 1, and a null view empties one. Setting the view a slot already holds
// returns early, which avoids registering it again.
void CExternalMap::SetToolView(int slot, CToolView* view)
{
	if (slot < 0 || slot >= 2 || view == m_pToolViews[slot])
		return;
	CToolRenderableWorld* world = m_pDoc->GetRenderableWorld();
	if (m_pToolViews[slot])
		world->UnregisterToolView(m_pToolViews[slot]);
	m_pToolViews[slot] = view;
	if (view)
		world->RegisterToolView(view);
}

void CExternalMap::UpdateTransform()
{
	if (m_nKind == EXTERNAL_MAP_SHARED_ENVIRONMENT)
	{
		m_Transform = g_IdentityTransform;
		return;
	}
	CTransform next = g_IdentityTransform;
	bool busy = false;
	// With no provider, or with more than one, next stays the identity and busy stays false.
	if (m_Providers.Count() == 1)
	{
		m_Providers[0]->GetTransform(&next);
		busy = m_Providers[0]->IsBusy();
	}
	if (!(next == m_Transform))
	{
		m_Transform = next;
		// A skybox outside the main view still stores the new transform but marks nothing, because
		// GetWorldTransform answers the identity for it.
		if (m_nKind == EXTERNAL_MAP_PLAIN || (m_nKind == EXTERNAL_MAP_SKYBOX && IsSkybox3dInMainView()))
		{
			m_pDoc->GetRenderableWorld()->MarkAllDirty();
			m_bParticleRefreshPending = true;
		}
	}
	// If the placement changes over three busy frames, the flag stays set and the effects restart
	// once, on the first frame that is not busy. Without a busy provider they restart in the same
	// call as the change.
	if (!busy && m_bParticleRefreshPending)
	{
		m_bParticleRefreshPending = false;
		RefreshParticleEffects();
	}
}

void CExternalMap::RefreshParticleEffects()
{
	// Counts every request, including those that find no world.
	++m_nParticleRefreshCount;
	CMapWorld* world = m_pDoc->GetWorld();
	if (!world)
		return;
	for (CMapEntityIONode* entity : world->GetEntityList())
	{
		if (!entity || !entity->IsVisible())
			continue;
		for (CBaseHelper* helper : entity->GetHelpers())
		{
			if (auto* particles = dynamic_cast<CParticleHelper*>(helper))
			{
				particles->RestartAllEffects();
				// Only the first particle helper of an entity is restarted.
				break;
			}
		}
	}
}

void CExternalMap::GetWorldTransform(matrix3x4_t& out) const
{
	if (m_nKind == EXTERNAL_MAP_SHARED_ENVIRONMENT || (m_nKind == EXTERNAL_MAP_SKYBOX && !IsSkybox3dInMainView()))
	{
		SetIdentityMatrix3x4(out);
		return;
	}
	QuaternionOriginToMatrix(m_Transform.m_orientation, m_Transform.m_vPosition, out);
	// Scale goes into the 3x3 part only, so the position is not scaled: with scale 2 at (10,0,0),
	// the local point (1,0,0) lands on (12,0,0).
	if (m_Transform.m_flScale != 1.0f)
	{
		for (int row = 0; row < 3; ++row)
		{
			for (int column = 0; column < 3; ++column)
				out[row][column] *= m_Transform.m_flScale;
		}
	}
}
