// Cables in editor viewports: the collision tube when collision models show, the path's node markers and segments,
// the solid tube with its material and tint (and a water tube's shader constant), and the triangles that select and
// pick the cable: the tube itself, or the convex pieces of a water tube's volume.
#include <mapdoclib/paths/mapcable.h>
#include <mapdoclib/paths/pathdrawcalls.h>

#include <mapdoclib/document/collisionproperties.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapdocphysicsdisplay.h>
#include <mapdoclib/document/physicssystem.h>
#include <mapdoclib/render/meshsceneobjectcontainer.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/pathcurve.h>
#include <mathlib/tubefill.h>
#include <toolrenderutils/toolrendercontext.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace
{
constexpr int32 kCableSkippedRenderPass = 4;
constexpr int kCableModeFilled = 3;
constexpr int kCableModePick = 31;
// Every fourth sample of the water tube bounds one convex piece.
constexpr int kCableWaterPieceStep = 4;
// A water tube's collision pieces stand a little outside the drawn tube.
constexpr float kCableWaterPieceRadiusScale = 1.025f;
// The container attribute of the water tube's shader constant.
constexpr uint32 kCableWaterConstantToken = 0x5871FB69u;

// The scene system's scalar for a tube of that diameter. No scene system runs in this library; its stand-in answers
// 1 for every diameter.
float CableSceneDiameterScalar(float /*diameter*/)
{
	return 1.0f;
}

Vector CableWaterConstantValues(const CMapCable* cable, float* maxRadius, float* fillDepth)
{
	const float radius = cable->GetMaxRadius();
	float fill = cable->GetKeyValueFloat("initial_fill_depth", 0.0f);
	float flow = cable->GetKeyValueFloat("flow_speed", 0.0f);
	// The keys are the map file's text: a depth that is no finite number fills the tube as a negative one does, and
	// a flow that is none stands still, so that the shader and the water pieces' hulls see only finite values.
	if (fill < 0.0f || !std::isfinite(fill))
		fill = 2.0f * radius; // a full tube
	if (!std::isfinite(flow))
		flow = 0.0f;
	*maxRadius = radius;
	*fillDepth = fill;
	// A tube without radius has no height to fill: its fraction is 0 rather than a division by zero.
	const float fraction = radius > 0.0f ? fill / (2.0f * radius) : 0.0f;
	return Vector(fraction, radius, flow * CableSceneDiameterScalar(2.0f * radius));
}
} // namespace

void CMapCable::Render(CToolRenderContext* context)
{
	if (!context || context->GetSceneViewKind() == kCableSkippedRenderPass)
		return;

	const CEditorOptions& options = GetEditorOptions();
	if (options.GetShowCollisionModels() && HasStaticCollision())
	{
		bool show = true;
		if (const CollisionNameFilter* table = options.GetCollisionPropertyTable())
		{
			const char* name = m_hMaterial.IsEmpty() ? "" : GetMaterialName();
			show = name && *name && table->Contains(name);
		}
		if (show)
		{
			DrawCollisionMesh(context);
			if (context->IsPickingEnabled())
				return; // the collision mesh is what picks
		}
	}

	DrawNodes(context);
	if (!EnsureSolidRenderData())
		return;

	const bool picking = context->IsPickingEnabled();
	const bool water = IsWaterTube();
	matrix3x4_t local;
	GetLocalMatrix(local);
	PathRenderMeshDesc_t mesh;
	if (ICableRenderDevice* device = GetCableRenderDevice())
	{
		mesh.m_hVertexBuffer = device->GetRenderBuffer(m_SolidRenderData.m_pVertexBuffer);
		mesh.m_hIndexBuffer = device->GetRenderBuffer(m_SolidRenderData.m_pIndexBuffer);
	}
	mesh.m_nVertexCount = m_SolidRenderData.m_nVertexCount;
	mesh.m_nIndexCount = m_SolidRenderData.m_nIndexCount;
	mesh.m_vMins = m_vBoundsMins;
	mesh.m_vMaxs = m_vBoundsMaxs;
	if (const matrix3x4_t* top = &context->GetTopTransform())
		ConcatMatrices3x4(*top, local, mesh.m_Transform);
	else
		mesh.m_Transform = local;

	// The water pieces take the real radius and fill depth only where the shader constant was made; the picking pass
	// cuts them at the centre line.
	float waterRadius = 0.0f;
	float waterFill = 0.0f;
	if (picking)
	{
		context->PushRenderMode(kCableModeFilled);
		CMapNode::GetDrawColor(this, &mesh.m_Color, context->GetRenderOverride());
		DrawRenderMeshWithTint(context, mesh);
		context->PopRenderMode();
	}
	else
	{
		mesh.m_hMaterial = m_hMaterial.Get();
		mesh.m_Color = m_CableTintColor;
		mesh.m_nRenderFlags = ComputeRenderFlags(context, false);
		if (CMeshSceneObjectContainer* container = DrawRenderMeshWithTint(context, mesh))
		{
			Vector lightingOrigin;
			// (FLT_MAX, FLT_MAX, FLT_MAX), no lighting-origin entity, is ignored by the container.
			container->SetLightingOrigin(GetLightingOriginPosition(&lightingOrigin, false), false);
			if (water)
			{
				const Vector values = CableWaterConstantValues(this, &waterRadius, &waterFill);
				container->SetVectorAttribute(kCableWaterConstantToken,
					RenderVectorValue_t::FromFloats(values.x, values.y, values.z, 0.0f));
			}
		}
	}

	DrawSegments(context, false, true, water);

	CUtlVector<int32> indices;
	CUtlVector<Vector> positions;
	if (!water)
	{
		CableTubeGeometry_t geometry;
		geometry.m_pIndices = &indices;
		geometry.m_pPositions = &positions;
		BuildTubeGeometry(geometry);
	}
	else
	{
		CUtlVector<Vector> points, ups, tangents;
		CUtlVector<float> radiusScales;
		SamplePath(PATH_SAMPLE_SPACING, m_flTessellationSpacing, &points, nullptr, &radiusScales, nullptr, nullptr,
			nullptr);
		const int n = points.Count();
		ups.SetCount(n);
		tangents.SetCount(n);
		if (n > 0)
			ComputePathFrames(Vector(0.0f, 0.0f, 1.0f), n, points.Base(), ups.Base(), tangents.Base());
		CUtlVector<float> radii;
		radii.SetCount(n);
		for (int i = 0; i < n; ++i)
		{
			const Vector& t = tangents[i];
			// World up made perpendicular to the tangent, not normalised.
			ups[i] = Vector(-t.x * t.z, -t.y * t.z, t.x * t.x + t.y * t.y);
			radii[i] = radiusScales[i] * m_flRadius * kCableWaterPieceRadiusScale;
		}
		if (IsClosedLoop() && n > 0)
		{
			ups[n - 1] = ups[0];
			tangents[n - 1] = tangents[0];
		}
		CUtlVector<Vector> cloud;
		CUtlVector<TubeFillPolygon_t> pieces;
		if (n > 0)
		{
			BuildTubeFill(n, points.Base(), ups.Base(), tangents.Base(), radii.Base(), GetCollisionSideCount(),
				kCableWaterPieceStep, waterRadius, waterFill, cloud, pieces);
		}
		IPhysicsSystem* physics = GetPhysicsSystem();
		for (const TubeFillPolygon_t& piece : pieces)
		{
			if (!physics || piece.m_nPointCount < 1)
				continue;
			HPhysicsHull hull = physics->CreateHull(piece.m_nPointCount, cloud.Base() + piece.m_nFirstPoint, nullptr);
			if (!hull)
				continue;
			AppendHullTriangles(hull, positions, indices, 1.0f);
			physics->ReleaseHull(hull);
		}
	}

	CUtlVector<Vector> records;
	records.EnsureCapacity(indices.Count());
	for (int32 index : indices)
	{
		if (index >= 0 && index < positions.Count())
			records.AddToTail(Matrix3x4TransformPoint(local, positions[index]));
	}
	PathBeginPicking(context, static_cast<IHitTestable*>(this));
	context->PushRenderMode(kCableModePick);
	PathDrawPoints(context, records.Base(), records.Count(), Color(255, 255, 255, 255));
	context->PopRenderMode();
	PathEndPicking(context);
}
