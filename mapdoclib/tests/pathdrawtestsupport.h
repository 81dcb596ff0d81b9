// Drawing paths and cables for tests: a drawing over the recording render services, the editor options the drawing
// reads (helpers shown, game objects not alone, collision models hidden while drawing; put back afterwards), and
// readers of what the drawing's container list holds: the lines of a render mode, the node markers (handle points
// with their size, colour, depth test and layer), the runs of triangles tagged by a picking scope, and the mesh
// containers.
#pragma once

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/render/meshsceneobjectcontainer.h>
#include <mapdoclib/paths/pathdrawcalls.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>

#include <memory>
#include <vector>

namespace pathdrawtest
{
// One handle point: its size (half its texture coordinate), colour, whether it draws without depth test, and the
// layer token of its list.
struct Marker_t
{
	float m_flSize = 0.0f;
	uint32 m_nColor = 0;
	bool m_bNoDepthTest = false;
	uint32 m_nLayerToken = 0;
};

// The triangles of one pick segment with an owner.
struct PickRun_t
{
	IHitTestable* m_pOwner = nullptr;
	const CVertexListSceneObject* m_pList = nullptr;
	int m_nFirstVertex = 0;
	int m_nVertexCount = 0;
};

class CPathDrawRecording
{
public:
	void BeginPathDrawRecording()
	{
		CEditorOptions& options = GetEditorOptions();
		m_bSavedHelpers = options.m_bShowHelpers;
		m_bSavedGameObjectsOnly = options.m_bShowGameObjectsOnly;
		m_bSavedCollision = options.m_bShowCollisionModels;
		options.m_bShowHelpers = true;
		options.m_bShowGameObjectsOnly = false;
		options.m_bShowCollisionModels = false;
		m_Host.m_bPicking = false;
		NewDrawing();
	}
	void EndPathDrawRecording()
	{
		m_pDrawing.reset();
		CEditorOptions& options = GetEditorOptions();
		options.m_bShowHelpers = m_bSavedHelpers;
		options.m_bShowGameObjectsOnly = m_bSavedGameObjectsOnly;
		options.m_bShowCollisionModels = m_bSavedCollision;
	}

	// A fresh drawing of the scene-view kind for the host as it is set now.
	void NewDrawing(int kind = TOOL_SCENE_VIEW_MAIN) { m_pDrawing = std::make_unique<rendertest::CTestDrawing>(&m_Host, kind); }
	CToolRenderContext* Context() const { return &m_pDrawing->Context(); }
	const CRenderableContainerList& List() const { return m_pDrawing->List(); }

	std::vector<CVertexListSceneObject*> Lists(int primitiveType = -1) const
	{
		return rendertest::VertexListsOf(m_pDrawing->List(), primitiveType);
	}
	// The lines of every line list of the render mode (at the thickness given, 0 for hairlines).
	std::vector<rendertest::DrawnLine_t> LinesOfMode(int mode, bool thick) const
	{
		return rendertest::LinesOf(rendertest::ListsOfRenderMode(Lists(RENDER_PRIM_LINES), mode, Orthographic(), thick));
	}
	std::vector<CVertexListSceneObject*> TrianglesOfMode(int mode) const
	{
		return rendertest::ListsOfRenderMode(Lists(RENDER_PRIM_TRIANGLES), mode, Orthographic(), false);
	}
	// Handle points of the shape, list after list.
	std::vector<Marker_t> Markers(int shape) const
	{
		std::vector<Marker_t> out;
		for (const CVertexListSceneObject* list : Lists(RENDER_PRIM_POINTS))
		{
			ToolMaterialChoice withDepth, noDepth;
			GetHandleShapeMaterial(withDepth, shape, false, false, false);
			GetHandleShapeMaterial(noDepth, shape, true, false, false);
			const bool isNoDepth = list->GetSharedRenderParams() == noDepth.m_pRenderParams &&
								   list->GetLayerIndex() == noDepth.m_nLayerIndex;
			if (!isNoDepth && (list->GetSharedRenderParams() != withDepth.m_pRenderParams ||
								  list->GetLayerIndex() != withDepth.m_nLayerIndex))
				continue;
			for (const ColoredVertex_t& v : rendertest::VerticesOf(list))
				out.push_back(Marker_t{v.m_vTexCoord.x * 0.5f, rendertest::ColorOf(v), isNoDepth, list->m_nLayerToken});
		}
		return out;
	}
	// Every pick segment with an owner, list after list and in drawing order within a list.
	std::vector<PickRun_t> PickRuns() const
	{
		std::vector<PickRun_t> out;
		for (const CVertexListSceneObject* list : Lists(RENDER_PRIM_TRIANGLES))
		{
			const auto& segments = list->GetPickSegments();
			for (int s = 0; s < segments.Count(); ++s)
			{
				if (!segments[s].m_pOwner)
					continue;
				const int end = s + 1 < segments.Count() ? segments[s + 1].m_nFirstPrimitive : list->GetPrimitiveCount();
				out.push_back(PickRun_t{segments[s].m_pOwner, list, 3 * segments[s].m_nFirstPrimitive,
					3 * (end - segments[s].m_nFirstPrimitive)});
			}
		}
		return out;
	}
	std::vector<PickRun_t> PickRunsOf(const IHitTestable* owner) const
	{
		std::vector<PickRun_t> out;
		for (const PickRun_t& run : PickRuns())
		{
			if (run.m_pOwner == owner)
				out.push_back(run);
		}
		return out;
	}
	std::vector<CMeshSceneObjectContainer*> Meshes() const
	{
		std::vector<CMeshSceneObjectContainer*> out;
		for (int i = 0; i < m_pDrawing->List().Count(); ++i)
		{
			if (auto* mesh = dynamic_cast<CMeshSceneObjectContainer*>(m_pDrawing->List().Get(i)))
				out.push_back(mesh);
		}
		return out;
	}
	bool Orthographic() const { return m_Host.m_bHasCamera && m_Host.m_Camera.m_flFOV == CViewCamera::kOrthographicFOV; }

	rendertest::CScopedRenderServices m_Services;
	rendertest::CTestRenderHost m_Host;

private:
	std::unique_ptr<rendertest::CTestDrawing> m_pDrawing;
	bool m_bSavedHelpers = true;
	bool m_bSavedGameObjectsOnly = false;
	bool m_bSavedCollision = false;
};
} // namespace pathdrawtest
