// The navigation debug meshes' scene-object containers and the draw call that hands them to a render context.
#include <mapdoclib/bake/navdebugmeshcontainer.h>

#include <toolrenderutils/toolrendercontext.h>

// Packs a navigation debug mesh's buffer handles, counts and bounds into a scene-object container
// and hands it to a render context. DrawNavDebugMesh sets layer, render mode and line thickness on
// the context first, because Create copies them from there into the container. A null context or a
// mesh without geometry yields no container.
CNavDebugMeshSceneObjectContainer* CNavDebugMeshSceneObjectContainer::Create(CToolRenderContext* context,
	const NavDebugRenderMesh& mesh, uint64 flags, uint16 shortFlags)
{
	if (!context || !mesh.HasGeometry())
		return nullptr;
	auto* container = new CNavDebugMeshSceneObjectContainer;
	// The mesh's own material wins; the context's current choice only fills in for a mesh without
	// one.
	container->m_hMaterial = mesh.m_hMaterial ? mesh.m_hMaterial : context->GetCurrentMaterialChoice().m_hMaterial;
	container->m_nVertexCount = mesh.m_nVertexCount;
	container->m_nIndexCount = mesh.m_nIndexCount;
	container->m_hVertexBuffer = mesh.m_hVertexBuffer;
	container->m_hIndexBuffer = mesh.m_hIndexBuffer;
	container->m_vMins = mesh.m_vMins;
	container->m_vMaxs = mesh.m_vMaxs;
	container->m_nRenderMode = context->GetTopRenderMode();
	container->m_nLayer = context->GetLayer();
	container->m_flLineThickness = context->GetLineThickness();
	container->m_nFlags = flags;
	container->m_nShortFlags = shortFlags;
	return container;
}

CNavDebugMeshSceneObjectContainer* DrawNavDebugMesh(const NavDebugRenderMesh& mesh, CToolRenderContext* context,
	int renderMode, const Color* tint, float lineThickness, float scalar, uint64 containerFlags)
{
	if (!context)
		return nullptr;
	context->SetLayer(2);
	const bool pushed = context->PushRenderMode(renderMode);
	context->SetLineThickness(lineThickness);
	// A context without a target list would not take the container over.
	CNavDebugMeshSceneObjectContainer* container = context->GetTargetList()
		? CNavDebugMeshSceneObjectContainer::Create(context, mesh, containerFlags, 0)
		: nullptr;
	if (container)
	{
		if (tint)
			container->SetTint(*tint, 1.0f, 255);
		else
			container->SetTint(Color(255, 255, 255, 255), 0.0f, 255);
		container->SetRenderScalar(scalar);
		context->AddSceneObjectContainer(container);
	}
	// Thickness and layer return to 0, not to the values the caller had set. The render mode is
	// popped only if the push succeeded, which keeps the stack balanced.
	context->SetLineThickness(0.0f);
	if (pushed)
		context->PopRenderMode();
	context->SetLayer(0);
	return container;
}
