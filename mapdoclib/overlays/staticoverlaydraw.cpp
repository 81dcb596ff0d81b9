// Drawing of static overlays in the editor: the projected surface of every instance as scene objects, the base
// polygons when shown, the handle box, the projection volume of a selected overlay, and the debug triangles.
#include <mapdoclib/overlays/mapstaticoverlay.h>

#include "staticoverlayinternal.h"

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/overlays/staticoverlayrenderdevice.h>
#include <mapdoclib/render/meshsceneobjectcontainer.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/matrix3x4.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/viewcameraqueries.h>

namespace
{
// Drawing starts in the overlay node, which refreshes its render data and passes each instance on
// to be drawn. An instance rebuilds the buffers of groups marked dirty by a projection, then turns
// each group into a scene object made through the owning mesh node. Picking passes skip the
// projected surface and leave the base mesh and the handle box to be hit. Render modes and
// transforms are pushed and popped in pairs around each step, so a new early exit must not fall
// between them.
constexpr int32 kOverlayDrawPass = 5;
const Color s_OverlayHandleColor(97, 255, 211, 255);
constexpr uint32 kOverlayProjectionFill = 0xff208020u;
constexpr uint32 kOverlayProjectionEdge = 0xff40ff40u;
constexpr float kNoLightingOrigin = FLT_MAX;

// Red sits in the lowest byte and alpha in the highest: 0xff208020 gives red 32, green 128, blue
// 32, alpha 255.
Color OverlayColorFromWord(uint32 word)
{
	return Color(int(word & 0xFF), int((word >> 8) & 0xFF), int((word >> 16) & 0xFF), int(word >> 24));
}

// Render mode 27 with a tool material of the overlay's own in place of the mode's material (loaded on first use);
// popping the mode ends it.
void PushOwnMaterial(CToolRenderContext* context, CMaterialHandle& material, const char* name)
{
	context->PushRenderMode(27);
	if (material.IsEmpty())
		material.SetByName(name);
	// The current choice is copied and written back with only its material replaced, so its other
	// settings survive. This must follow the push, since the choice belongs to the mode just
	// entered.
	ToolMaterialChoice choice = context->GetCurrentMaterialChoice();
	choice.m_hMaterial = material.Get();
	context->SetCurrentMaterialChoice(choice);
}

bool HasLightingOrigin(const Vector& origin)
{
	// One differing component is enough to count as an origin; only FLT_MAX in all three means
	// there is none.
	return origin.x != kNoLightingOrigin || origin.y != kNoLightingOrigin || origin.z != kNoLightingOrigin;
}

// Highlighted instances: some node of the path carries the second per-node display flag.
bool OverlayPathHighlighted(const CMapInstancePath& path)
{
	for (int i = 0; i < path.Count(); ++i)
	{
		// Empty entries in the path are skipped.
		if (path[i] && path[i]->GetSecondHighlight())
			return true;
	}
	return false;
}

// The container of a group's buffers (their render-device copies), made through the owning mesh node so that it
// takes the node's settings; without the material the context's current one draws it.
CMeshSceneObjectContainer* CreateOverlaySceneObject(CToolRenderContext* context, CMapMeshBase* owner,
	const StaticOverlayPolygonGroup_t& group, bool withMaterial, const Color& color)
{
	// A group may have no buffers yet, so callers must accept a null result.
	if (!group.m_pVertexBuffer || !group.m_pIndexBuffer)
		return nullptr;
	MeshDrawDescription_t draw;
	draw.m_hMaterial = withMaterial ? group.m_hMaterial.Get() : nullptr;
	draw.m_nVertexCount = group.m_nVertexCount;
	draw.m_nIndexCount = group.m_nIndexCount;
	draw.m_hVertexBuffer = group.m_pVertexBuffer->m_hRenderBuffer;
	draw.m_hIndexBuffer = group.m_pIndexBuffer->m_hRenderBuffer;
	draw.m_vMins = group.m_vBoundsMins;
	draw.m_vMaxs = group.m_vBoundsMaxs;
	// The buffer objects can exist while their render-device handles are still null; nothing is
	// created then either.
	if (!draw.m_hVertexBuffer || !draw.m_hIndexBuffer)
		return nullptr;
	return owner->CreateSceneObjects(&draw, context, 0, color, 0);
}

uint8 ChannelByte(int value)
{
	// Clamped before narrowing, since a bare cast would wrap: 300 becomes 255 here instead of 44,
	// and -5 becomes 0.
	return uint8(value < 0 ? 0 : value > 255 ? 255 : value);
}

void SetContainerTint(CMeshSceneObjectContainer* container, const Color& color, uint8 alpha)
{
	const uint8 tint[4] = {ChannelByte(color.r()), ChannelByte(color.g()), ChannelByte(color.b()), ChannelByte(color.a())};
	container->SetTint(tint, 1.0f, alpha);
}
} // namespace

// --- The projected surface of one instance -----------------------------------------------------------------------

void CStaticOverlayInstanceData::Render(CToolRenderContext* context, CMapMeshBase* owner,
	const matrix3x4_t& worldMatrix, int32 renderOrder, const Color& tint, const Vector& lightingOrigin,
	bool highlighted)
{
	// Dirty groups are rebuilt before the context is tested, so a call without a context still
	// brings the buffers up to date.
	for (StaticOverlayPolygonGroup_t* group : m_Groups)
	{
		if (group->m_bRenderDirty)
			BuildRenderDataForPolygonGroup(*group, owner);
	}
	if (!context || !owner)
		return;
	context->PushTransformConcat(worldMatrix);
	for (StaticOverlayPolygonGroup_t* group : m_Groups)
	{
		if (group->m_nVertexCount <= 1 || !group->m_pVertexBuffer)
			continue;
		CMeshSceneObjectContainer* container = CreateOverlaySceneObject(context, owner, *group, true, tint);
		if (container)
		{
			container->SetRenderOrder(renderOrder);
			SetContainerTint(container, tint, uint8(tint.a()));
			container->SetObjectFlags(0x400000, 0x400000);
			if (HasLightingOrigin(lightingOrigin))
				container->SetLightingOrigin(lightingOrigin, false);
		}
		// The highlight draws the same buffers a second time without the group's material. The
		// mode has to be pushed before the object is created, because the context's current
		// material is then the one used.
		if (highlighted)
		{
			context->PushRenderMode(22);
			context->SetColor(0);
			if (CMeshSceneObjectContainer* outline =
					CreateOverlaySceneObject(context, owner, *group, false, Color(0, 0, 0, 0)))
				outline->SetObjectFlags(0x100000, 0x100000);
			context->PopRenderMode();
		}
	}
	context->PopTransform();

	// These positions are drawn after the transform is popped, so they are taken as world space,
	// which agrees with the surface as long as the caller passes an identity matrix.
	if (StaticOverlayConVarIsOn("dravik_overlay_draw_projection_triangles"))
	{
		for (const StaticOverlayPolygonGroup_t* group : m_Groups)
			CMapStaticOverlay::DrawProjectionTriangles(context, group->m_Positions, 1.0f);
	}
	// The box triangles are stored only by a projection that runs while this variable is on and
	// finds geometry, so an instance must be projected again after switching it on before they
	// show.
	if (StaticOverlayConVarIsOn("dravik_draw_overlay_triangles_in_box"))
		CMapStaticOverlay::DrawProjectionTriangles(context, m_BoxTriangles, 1.0f);
}

// --- The overlay node --------------------------------------------------------------------------------------------

void CMapStaticOverlay::Render(CToolRenderContext* context)
{
	if (!context || context->GetSceneViewKind() != kOverlayDrawPass)
		return;
	const StaticOverlayDisplayOptions_t& options = GetStaticOverlayDisplayOptions();

	// The projected surface of every instance; a picking pass draws only what can be picked.
	UpdateRenderData();
	if (!context->IsPickingEnabled())
	{
		Vector lightingOrigin;
		GetLightingOriginPosition(&lightingOrigin, false);
		// The projection already placed the polygons with the instance path and the local matrix,
		// so the surface is in world space; passing the local matrix here would apply it twice.
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		for (CStaticOverlayInstanceData* data : m_OverlayInstances)
		{
			const CMapInstancePath& path = data->GetInstancePath();
			data->Render(context, this, identity, m_nRenderOrder, ComputeInstanceTint(path), lightingOrigin,
				OverlayPathHighlighted(path));
		}
	}

	matrix3x4_t local;
	GetLocalMatrix(local);
	if (context->IsPickingEnabled())
	{
		// A selected overlay in a perspective view keeps its base mesh out of picking, so only the
		// handle can be hit there.
		if (!(IsSelected() && !context->IsOrthographicView()))
			CMapMeshBase::Render(context);
	}
	else if (options.m_bShowBasePolygons)
	{
		CMapMeshBase::Render(context);
		// The mesh's own vertices are in local space, unlike the projected surface, so this second
		// drawing needs the local matrix.
		context->PushTransformConcat(local);
		PushOwnMaterial(context, m_BaseToolMaterial, "materials/tools/static_overlay_base.zmat");
		if (CMeshSceneObjectContainer* base = CreateSceneObjects(context, 0, Color(255, 255, 255, 255), 0))
		{
			base->SetObjectFlags(0, 0x4000000000ull);
			SetContainerTint(base, Color(255, 255, 255, 255), 255);
		}
		context->PopRenderMode();
		context->PopTransform();
	}

	// The handle: a box of the configured size around the origin.
	CMapWorld* world = GetWorld();
	if ((!world || !world->IsManagedWorld()) && !GetEditorOptions().GetShowGameObjectsOnly() && options.m_bShowHandles)
	{
		// Half the configured size, as the box is centred on the origin: a size of 16 spans -8 to
		// 8 on each axis.
		const float h = GetEditorOptions().GetGameConfig().GetOverlayBoxSize() * 0.5f;
		const Vector mins(-h, -h, -h), maxs(h, h, h);
		const Color selection = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
		context->SetRenderFlags(ComputeRenderFlags(context, false));
		context->PushTransformConcat(local);
		// Only this filled box lies inside the picking pair, so both kinds of view offer the same
		// hit target; the boxes after it are for display.
		context->BeginPicking(static_cast<IHitTestable*>(this), 0, nullptr);
		context->PushRenderMode(31);
		DrawHelperSolidBox(context, mins, maxs, s_OverlayHandleColor);
		context->PopRenderMode();
		context->EndPicking();
		if (context->IsOrthographicView())
		{
			context->PushRenderMode(3);
			const Color wire = IsSelected() ? selection : s_OverlayHandleColor;
			// Packed with red lowest, the reverse of OverlayColorFromWord: the handle colour 97,
			// 255, 211, 255 becomes 0xffd3ff61.
			context->SetColor(uint32(wire.r()) | (uint32(wire.g()) << 8) | (uint32(wire.b()) << 16) | (uint32(wire.a()) << 24));
			context->DrawBox(mins, maxs);
			context->PopRenderMode();
		}
		else
		{
			PushOwnMaterial(context, m_HelperToolMaterial, "materials/tools/static_overlay_helper.zmat");
			DrawHelperSolidBox(context, mins, maxs, s_OverlayHandleColor);
			context->PopRenderMode();
			if (IsSelected())
			{
				context->PushRenderMode(28);
				DrawHelperSolidBox(context, mins, maxs, selection);
				context->PopRenderMode();
			}
		}
		context->PopTransform();
		context->SetRenderFlags(0);
	}

	if (IsSelected() && !context->IsOrthographicView())
		DrawProjectionVolume(context, s_OverlayHandleColor);
}

// Outlines each face as a prism: the face itself, a copy pushed back against its normal by the
// projection depth, and lines joining their corners. Only the node's local matrix is applied, so
// instance paths do not move it.
void CMapStaticOverlay::DrawProjectionVolume(CToolRenderContext* context, const Color& color)
{
	if (!context)
		return;
	const CDravikPolyMesh& mesh = GetMesh();
	matrix3x4_t local;
	GetLocalMatrix(local);
	PolygonMeshHandleList_t faces;
	mesh.GetTopology().GetAllFaces(faces);
	// Everything is drawn twice, first in mode 3 at thickness 2, then in mode 10 at thickness 0.
	for (const float thickness : {2.0f, 0.0f})
	{
		const int32 mode = thickness > 0.0f ? 3 : 10;
		context->PushRenderMode(mode);
		context->SetLineThickness(thickness);
		for (const FaceHandle_t& face : faces)
		{
			Vector normal;
			mesh.ComputeFaceNormal(face, normal);
			// Rotation only, because a direction must not pick up the matrix's translation.
			normal = Matrix3x4RotateVector(local, normal);
			CUtlVector<Vector> front;
			mesh.GetFaceVertexPositions(face, local, front);
			if (front.IsEmpty())
				continue;
			CUtlVector<Vector> back;
			// With normal (0, 0, 1) and a depth of 128, a corner at z 64 gets its partner at z
			// -64.
			for (const Vector& v : front)
				back.AddToTail(v - normal * m_flProjectionFar);
			front.AddToTail(front[0]);
			back.AddToTail(back[0]);
			DrawHelperPolyline(context, mode, front.Base(), front.Count(), color);
			DrawHelperPolyline(context, mode, back.Base(), back.Count(), color);
			// Both loops now end in a repeat of their first corner, so the last entry is left out:
			// a quad has five entries and gets four joining lines.
			for (int i = 0; i + 1 < front.Count(); ++i)
				DrawHelperLineColored(context, front[i], back[i], color);
		}
		context->PopRenderMode();
	}
	context->SetLineThickness(0.0f);
}

// Takes a flat list with three positions per triangle.
void CMapStaticOverlay::DrawProjectionTriangles(CToolRenderContext* context, const CUtlVector<Vector>& triangles,
	float distance)
{
	if (!context || triangles.Count() < 3)
		return;
	// Moved toward the viewer by distance, so that they show in front of the surface they lie on.
	const CViewCamera* camera = context->GetViewCamera();
	// Without a camera the triangles stay where they are.
	const Vector shift = camera ? GetReversedViewDirection(*camera) * distance : Vector(0.0f, 0.0f, 0.0f);
	const Color fill = OverlayColorFromWord(kOverlayProjectionFill);
	const Color edge = OverlayColorFromWord(kOverlayProjectionEdge);
	// An incomplete triangle at the end is ignored: seven positions give triangles at 0 and 3.
	for (int t = 0; t + 2 < triangles.Count(); t += 3)
	{
		const Vector corners[3] = {triangles[t] + shift, triangles[t + 1] + shift, triangles[t + 2] + shift};
		DrawHelperSolidTriangle(context, 11, corners, fill);
	}
	context->PushRenderMode(5);
	context->SetLineThickness(3.0f);
	for (int t = 0; t + 2 < triangles.Count(); t += 3)
	{
		// The first corner is repeated to close the outline.
		const Vector loop[4] = {triangles[t] + shift, triangles[t + 1] + shift, triangles[t + 2] + shift,
			triangles[t] + shift};
		DrawHelperPolyline(context, 5, loop, 4, edge);
	}
	context->SetLineThickness(0.0f);
	context->PopRenderMode();
}
