// Tool views and drawings for tests of the tool renderer. CTestRenderHost answers what a render context asks of its
// view (camera, default render mode, picking, text style, view flags, view node) and is the hit-test view that names
// its tool view; CTestToolView registers a tool view with a world for its lifetime. CTestDrawing is a render context
// over one container list, for drawing code called directly. The readers turn a container list or a renderable's
// binding into the vertex lists and text objects it holds.
#pragma once

#include <toolrenderutils/coloredvertex.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/renderablecontainerlist.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolsceneview.h>
#include <toolrenderutils/vertexlistsceneobject.h>

#include <mathlib/viewcamera.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CTextSceneObject;
class CToolRenderable;
class CToolRenderableWorld;
class ISceneWorld;

namespace rendertest
{
class CTestRenderHost : public IToolRenderViewHost, public IHitTestView
{
public:
	// A perspective camera at the origin looking along +x (field of view 90, viewport 640 x 480).
	CTestRenderHost();

	// Looking along +x from origin: screen right is -y, screen up is +z; one pixel is pixelScale world units.
	void SetOrthographic(const Vector& origin, float pixelScale, int viewportWidth, int viewportHeight);
	void SetPerspective(const Vector& origin, const QAngle& angles, float fov, int viewportWidth, int viewportHeight);
	void RemoveCamera() { m_bHasCamera = false; }

	int GetDefaultRenderMode() override { return m_nDefaultMode; }
	bool IsPickingEnabled() override { return m_bPicking; }
	const CViewCamera* GetViewCamera() override { return m_bHasCamera ? &m_Camera : nullptr; }
	int32 GetTextStyleValue() override { return m_nTextStyle; }
	uint32 GetViewFlags() override { return m_nViewFlags; }
	const void* GetViewNode() override { return m_pViewNode; }
	bool AllowsLineThickness() override { return m_bLineThickness; }
	const CViewCamera* GetHitTestCamera() const override { return m_bHasCamera ? &m_Camera : nullptr; }
	CToolView* GetHitTestToolView(CHitTestContext*, const CMapNodeIdPath*, void*) override { return m_pToolView; }
	// The extension of the key set in m_Extensions (the tag-colour table "tagvis" among them), else null.
	void* FindExtension(const char* key) override;

	CViewCamera m_Camera;
	bool m_bHasCamera = true;
	int m_nDefaultMode = 1;
	bool m_bPicking = true;
	int32 m_nTextStyle = 0;
	uint32 m_nViewFlags = 0;
	const void* m_pViewNode = nullptr;
	bool m_bLineThickness = true;
	CToolView* m_pToolView = nullptr;
	std::map<std::string, void*> m_Extensions;
};

// A tool view registered with a world while it lives (the world must outlive it). Going, it releases what the
// world deferred, its own scene worlds among them.
class CTestToolView
{
public:
	explicit CTestToolView(CToolRenderableWorld* world);
	~CTestToolView();
	CTestToolView(const CTestToolView&) = delete;
	CTestToolView& operator=(const CTestToolView&) = delete;

	CTestRenderHost& Host() { return m_Host; }
	CToolView& View() { return m_View; }
	CToolSceneView* Main() const { return m_View.GetSceneView(TOOL_SCENE_VIEW_MAIN); }
	CToolSceneView* SceneView(int kind) const { return m_View.GetSceneView(kind); }
	// The world's UpdateDirtySceneObjects for this view.
	void Update() { m_View.UpdateDirtySceneObjects(); }

private:
	CTestRenderHost m_Host;
	CToolView m_View;
};

// A render context over a container list of its own, in a scene world of the installed scene system.
class CTestDrawing
{
public:
	// host may be null (no camera, no picking, no text).
	explicit CTestDrawing(IToolRenderViewHost* host = nullptr, int sceneViewKind = TOOL_SCENE_VIEW_MAIN);
	~CTestDrawing();
	CTestDrawing(const CTestDrawing&) = delete;
	CTestDrawing& operator=(const CTestDrawing&) = delete;

	CToolRenderContext& Context() { return *m_pContext; }
	CToolRenderContext* operator->() { return m_pContext.get(); }
	CRenderableContainerList& List() { return m_List; }
	const CRenderableContainerList& List() const { return m_List; }
	ISceneWorld* SceneWorld() const { return m_pSceneWorld; }
	// Releases what was drawn and starts a fresh context (default state).
	void Reset();

private:
	IToolRenderViewHost* m_pHost;
	int m_nKind;
	ISceneWorld* m_pSceneWorld = nullptr;
	CRenderableContainerList m_List;
	std::unique_ptr<CToolRenderContext> m_pContext;
};

// A line as two vertices.
struct DrawnLine_t
{
	Vector m_vStart;
	Vector m_vEnd;
	uint32 m_nColor = 0;
	const CVertexListSceneObject* m_pList = nullptr;
};

// The vertex lists of a container list, in the order they were made; primitiveType -1 for all.
std::vector<CVertexListSceneObject*> VertexListsOf(const CRenderableContainerList& list, int primitiveType = -1);
// The vertex lists of every list of a renderable's binding in a scene view (base list first).
std::vector<CVertexListSceneObject*> VertexListsOf(const CToolRenderable& renderable, const CToolSceneView* view,
	int primitiveType = -1);
std::vector<ColoredVertex_t> VerticesOf(const CVertexListSceneObject* list);
// Every vertex of every list of the type, list after list.
std::vector<ColoredVertex_t> VerticesOf(const std::vector<CVertexListSceneObject*>& lists);
// The lines of every line list, list after list.
std::vector<DrawnLine_t> LinesOf(const std::vector<CVertexListSceneObject*>& lists);
std::vector<CTextSceneObject*> TextsOf(const CRenderableContainerList& list);
uint32 ColorOf(const ColoredVertex_t& vertex);

// A box as DrawBox emits it: 12 consecutive lines of one list, 4 around z = mins.z, 4 around z = maxs.z, 4 upright.
struct DrawnBox_t
{
	Vector m_vMins;
	Vector m_vMaxs;
	uint32 m_nColor = 0;
	const CVertexListSceneObject* m_pList = nullptr;
};
// Every run of 12 lines that has exactly the edge order of a box, in order; the lines of a box are not looked at
// again.
std::vector<DrawnBox_t> BoxesOf(const std::vector<DrawnLine_t>& lines);
// Whether the list takes the material choice of the render mode (the wireframe bits of an orthographic view or of a
// thick line added as the context adds them).
bool IsListOfRenderMode(const CVertexListSceneObject* list, int mode, bool orthographic = false, bool thick = false);
// The lists of the render mode among lists.
std::vector<CVertexListSceneObject*> ListsOfRenderMode(const std::vector<CVertexListSceneObject*>& lists, int mode,
	bool orthographic = false, bool thick = false);
} // namespace rendertest
