// Drawing a document's nodes for tests: the recording render services with a test tool view registered with the
// document's renderable world, the dirty state of a renderable in the view's main scene view, and what its binding
// holds there after an update. A drawing of one renderable called directly is rendertest::CTestDrawing.
#pragma once

#include <mapdoclib/document/mapdoc.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/renderablebinding.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrenderableworld.h>

#include <memory>
#include <vector>

class CDocumentRenderView
{
public:
	// The services go in first: the tool view's scene views are made by the recording scene system.
	explicit CDocumentRenderView(CMapDoc* doc) : m_View(doc->GetRenderableWorld()) {}

	rendertest::CTestToolView& View() { return m_View; }
	rendertest::CTestRenderHost& Host() { return m_View.Host(); }
	rendertest::CScopedRenderServices& Services() { return m_Services; }
	CToolSceneView* Main() const { return m_View.Main(); }
	// Draws every renderable marked for the view, which leaves them clean.
	void Update() { m_View.Update(); }
	bool IsDirty(const CToolRenderable& renderable) const { return renderable.IsDirtyInView(m_View.Main()); }
	uint32 DirtyBits(const CToolRenderable& renderable) const
	{
		const CRenderableBinding* binding = renderable.GetBinding(m_View.Main());
		return binding ? binding->GetDirtyBits() : 0u;
	}
	std::vector<CVertexListSceneObject*> Lists(const CToolRenderable& renderable, int primitiveType = -1) const
	{
		return rendertest::VertexListsOf(renderable, m_View.Main(), primitiveType);
	}

private:
	rendertest::CScopedRenderServices m_Services;
	rendertest::CTestToolView m_View;
};
