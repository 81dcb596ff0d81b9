// Scene views (a scene world and its dirty list) and the tool views that bring four of them to a world.
#include <toolrenderutils/toolsceneview.h>

#include <toolrenderutils/renderablebinding.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolrenderableworld.h>

#include <cstdio>

namespace
{
// Names of a tool view's scene views, after the world name and the registration index.
const char* const kToolViewSceneNames[kSceneViewsPerToolView] = {
	"%s ToolView%d ScreenSpace",
	"%s ToolView%d Main",
	"%s ToolView%d Third",
	"%s ToolView%d Fourth",
};
} // namespace

CToolSceneView::CToolSceneView(CToolView* toolView, int kind, const char* name)
	: m_pToolView(toolView), m_nKind(kind), m_Name(name ? name : "")
{
	if (ISceneSystem* scene = GetSceneSystem())
		m_pSceneWorld = scene->CreateSceneWorld(m_Name.Get());
}

// The object deletes itself here, so no pointer to it may be used after the call. With a world,
// the scene world goes to its DeferRelease; without one it is released at once.
void CToolSceneView::Destroy(CToolRenderableWorld* world)
{
	if (m_pSceneWorld)
	{
		if (world)
			world->DeferRelease(m_pSceneWorld);
		else
			m_pSceneWorld->Release();
		m_pSceneWorld = nullptr;
	}
	m_DirtyList.Purge();
	delete this;
}

int CToolSceneView::GetIndex() const
{
	if (!m_pToolView)
		return m_nKind;
	// Each tool view has its own block of indices: with four views a block, registration 2 and
	// kind 1 give 4 * 2 + 1 = 9.
	return kSceneViewsPerToolView * m_pToolView->GetRegistrationIndex() + m_nKind;
}

// The returned position is the one RemoveFromDirtyList takes. It can change later, when the
// removal of another binding moves this one.
int CToolSceneView::AddToDirtyList(CRenderableBinding* binding)
{
	return m_DirtyList.AddToTail(binding);
}

void CToolSceneView::RemoveFromDirtyList(int index)
{
	if (index < 0 || index >= m_DirtyList.Count())
		return;
	// The last entry fills the gap, so nothing else shifts, but the order is not kept. With four
	// entries, removing 1 moves entry 3 there and tells that binding its new index.
	const int last = m_DirtyList.Count() - 1;
	if (index != last)
	{
		m_DirtyList[index] = m_DirtyList[last];
		m_DirtyList[index]->SetDirtyIndex(index);
	}
	m_DirtyList.RemoveMultipleFromTail(1);
}

CToolView::CToolView(IToolRenderViewHost* host) : m_pHost(host) {}

CToolView::~CToolView()
{
	if (m_pWorld)
		m_pWorld->UnregisterToolView(this);
	// Views still held after unregistering have no world to defer to, so their scene worlds are
	// released directly.
	ReleaseSceneViews(nullptr);
}

void CToolView::UpdateDirtySceneObjects()
{
	if (m_pWorld)
		m_pWorld->UpdateDirtySceneObjects(this);
}

void CToolView::SetRegistration(CToolRenderableWorld* world, int index)
{
	m_pWorld = world;
	m_nIndex = index;
}

void CToolView::CreateSceneViews(const char* worldName)
{
	if (!GetSceneSystem())
		return;
	for (int slot = 0; slot < kSceneViewsPerToolView; ++slot)
	{
		// A filled slot is kept, so a repeated call creates just the views that are absent.
		if (m_pSceneViews[slot])
			continue;
		char name[256];
		// The name contains m_nIndex, so SetRegistration has to run first. A longer name is cut to
		// 255 characters.
		std::snprintf(name, sizeof(name), kToolViewSceneNames[slot], worldName ? worldName : "", m_nIndex);
		m_pSceneViews[slot] = new CToolSceneView(this, TOOL_SCENE_VIEW_SCREEN_SPACE + slot, name);
	}
}

void CToolView::ReleaseSceneViews(CToolRenderableWorld* world)
{
	for (CToolSceneView*& view : m_pSceneViews)
	{
		if (view)
			view->Destroy(world);
		// An empty slot makes a second release do nothing and lets CreateSceneViews fill it again.
		view = nullptr;
	}
}
