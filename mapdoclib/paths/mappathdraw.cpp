// Paths in editor viewports: the static collision tube, a marker and a pick sphere per node, and per segment the
// curve with its outline, highlight and an invisible pick tube. Path nodes draw nothing themselves.
#include <mapdoclib/paths/mappath.h>
#include <mapdoclib/paths/pathdrawcalls.h>

#include <mapdoclib/document/editoroptions.h>
#include <mathlib/cubicbezier.h>
#include <mathlib/matrix3x4.h>
#include <toolrenderutils/toolrendercontext.h>

#include <algorithm>

namespace
{
// The pass in which paths draw nothing.
constexpr int32 kPathSkippedRenderPass = 4;
// One segment's curve is drawn as 24 sample points, so 23 straight pieces. The same count sizes
// the point array in DrawSegmentCurve and is passed to the sampler and the draw calls, so they
// must stay in step.
constexpr int kPathSegmentPoints = 24;
// Lower limit, in world units, for the radius of a segment's pick tube. Where 8 pixels measure
// only 0.01 units, the tube still gets 0.03125.
constexpr float kPathPickTubeMinRadius = 0.03125f;
constexpr int kPathSegmentPickPixels = 8;
constexpr int kPathNodePickPixels = 16;
constexpr int32 kPathMarkerShape = 6;
// Layer of node markers in a selection pass that picks; every other marker draws on layer 0.
constexpr int32 kPathPickedMarkerLayer = 10;

// Render modes of the tool render context that paths use.
enum PathRenderMode_t : int
{
	PATH_MODE_FILLED = 3,
	PATH_MODE_OUTLINE = 5,
	PATH_MODE_HIGHLIGHT = 7,
	PATH_MODE_LINE = 8,
	PATH_MODE_TRANSLUCENT = 26,
	PATH_MODE_PICK = 31,
};

const Color kPathBlack(0, 0, 0, 255);
const Color kPathWhite(255, 255, 255, 255);
const Color kPathCollisionColor(0x80, 0xC0, 0xFF, 0x80);

// Takes the colour by value, so the caller's colour, often a shared constant, stays as it was. The
// old alpha is replaced, not scaled.
Color PathWithAlpha(Color color, uint8 alpha)
{
	color.SetColor(color.r(), color.g(), color.b(), alpha);
	return color;
}

Color PathSelectionColor()
{
	return GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
}

// The point as the context's current transform carries it, where the view measures pixels.
Vector PathPointInView(const CToolRenderContext* context, const Vector& point)
{
	const matrix3x4_t* top = &context->GetTopTransform();
	return top ? Matrix3x4TransformPoint(*top, point) : point;
}

// The game-objects-only option wins: with it on, helpers stay hidden even if they are switched on
// themselves.
bool PathHelpersShown()
{
	const CEditorOptions& options = GetEditorOptions();
	return !options.GetShowGameObjectsOnly() && options.GetShowHelpers();
}
} // namespace

void CMapPath::Render(CToolRenderContext* context)
{
	if (!context || context->GetSceneViewKind() == kPathSkippedRenderPass)
		return;
	if (GetEditorOptions().GetShowCollisionModels() && HasStaticCollision())
	{
		// Outside picking the tube is drawn in addition to the nodes and segments below, not in
		// place of them.
		DrawCollisionMesh(context);
		// The tube is what picks the path then.
		if (context->IsPickingEnabled())
			return;
	}
	// DrawNodes both draws and decides: its result says whether the path is visible at all, and
	// only then do the segments get their lines and highlight.
	if (DrawNodes(context))
		DrawSegments(context, true, true, true);
	else if (GetClassMetadataBool("always_hit_test"))
		DrawSegments(context, false, false, true); // pickable without being seen
}

// Unrolls the indexed mesh into one flat list of corners, three per triangle, and carries them
// through the path's local matrix, because BuildCollisionMesh leaves the points in path space.
void CMapPath::DrawCollisionMesh(CToolRenderContext* context)
{
	if (!context)
		return;
	CUtlVector<int32> indices;
	CUtlVector<Vector> positions, normals;
	BuildCollisionMesh(&indices, &positions, &normals);
	matrix3x4_t toWorld;
	GetLocalMatrix(toWorld);
	CUtlVector<Vector> corners, cornerNormals;
	corners.EnsureCapacity(indices.Count());
	cornerNormals.EnsureCapacity(indices.Count());
	for (int32 index : indices)
	{
		if (index < 0 || index >= positions.Count())
			continue;
		corners.AddToTail(Matrix3x4TransformPoint(toWorld, positions[index]));
		// Normals are rotated but not moved. A corner without a normal gets a zero one, so both
		// lists keep the same length for the draw call.
		cornerNormals.AddToTail(index < normals.Count() ? Matrix3x4RotateVector(toWorld, normals[index]) : Vector(0, 0, 0));
	}
	// Picking needs one filled pass to hit. Otherwise the mesh is drawn twice, first as outline
	// and then translucent; the second entry goes unused while picking.
	const int modes[2] = {context->IsPickingEnabled() ? PATH_MODE_FILLED : PATH_MODE_OUTLINE, PATH_MODE_TRANSLUCENT};
	const int passes = context->IsPickingEnabled() ? 1 : 2;
	for (int i = 0; i < passes; ++i)
	{
		context->PushRenderMode(modes[i]);
		PathDrawTriangles(context, corners.Base(), cornerNormals.Base(), corners.Count(), kPathCollisionColor);
		context->PopRenderMode();
	}
}

void CMapPath::DrawSegments(CToolRenderContext* context, bool lines, bool highlight, bool picking)
{
	if (!context)
		return;
	const bool anyNodeSelected = AnyPathNodeSelected();
	// With only the highlight asked for and nothing selected, no segment would draw anything, so
	// the node list and tangents are not built.
	if (!lines && !picking && !IsSelected() && !anyNodeSelected)
		return;
	context->SetRenderFlags(ComputeRenderFlags(context, true));
	CUtlVector<CMapPathNode*> nodes;
	GetPathNodes(&nodes);
	const int n = nodes.Count();
	const bool closed = IsEffectivelyClosed(n);
	// Each node's tangents once, with its neighbours by index as the node's own lookup finds them: that lookup
	// searches the children, and asking it per segment made a frame cost the square of the node count.
	CUtlVector<Vector> inTangents, outTangents;
	inTangents.SetCount(n);
	outTangents.SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		// In a closed path of 4 nodes, node 0 has node 3 before it and node 3 has node 0 after it.
		// In an open path those two neighbours are null.
		const CMapPathNode* prev = i > 0 ? nodes[i - 1] : (closed ? nodes[n - 1] : nullptr);
		const CMapPathNode* next = i + 1 < n ? nodes[i + 1] : (closed ? nodes[0] : nullptr);
		inTangents[i] = nodes[i]->EvaluateTangentForPathType(0, m_InterpolationType, prev, next);
		outTangents[i] = nodes[i]->EvaluateTangentForPathType(1, m_InterpolationType, prev, next);
	}
	const auto draw = [&](int a, int b) {
		// Tangents are offsets from their node. With nodes at x = 0 and 30, an out tangent of 10
		// and an in tangent of -10, the controls lie at 0, 10, 20 and 30.
		const Vector controls[4] = {nodes[a]->GetOrigin(), nodes[a]->GetOrigin() + outTangents[a],
			nodes[b]->GetOrigin() + inTangents[b], nodes[b]->GetOrigin()};
		DrawSegmentCurve(context, this, nodes[a], nodes[b], controls, lines, highlight, picking, anyNodeSelected);
	};
	// Four nodes give segments 0-1, 1-2 and 2-3; closing the path adds 3-0. An empty list never
	// enters this loop.
	for (int i = 0; i + 1 < n; ++i)
		draw(i, i + 1);
	if (closed)
		draw(n - 1, 0);
	context->SetRenderFlags(0);
}

// Draws a single segment for a caller without tangents at hand: each node works out its own here.
// Unlike DrawSegments, it leaves the context's render flags alone.
void CMapPath::DrawSegment(CToolRenderContext* context, CMapPath* path, CMapPathNode* a, CMapPathNode* b, bool lines,
	bool highlight, bool picking, bool anyNodeSelected)
{
	if (!context || !path || !a || !b)
		return;
	const Vector controls[4] = {a->GetOrigin(), a->GetOrigin() + a->EvaluateTangent(1),
		b->GetOrigin() + b->EvaluateTangent(0), b->GetOrigin()};
	DrawSegmentCurve(context, path, a, b, controls, lines, highlight, picking, anyNodeSelected);
}

// Samples the curve once and reuses the points for lines, pick tube and highlight. The pointers
// are used unchecked, so callers must rule out null first.
void CMapPath::DrawSegmentCurve(CToolRenderContext* context, CMapPath* path, CMapPathNode* a, CMapPathNode* b,
	const Vector controls[4], bool lines, bool highlight, bool picking, bool anyNodeSelected)
{
	Vector points[kPathSegmentPoints];
	SampleCubicBezier(controls, kPathSegmentPoints, points);
	// Selecting one end node recolours only the segments that touch it, while the highlight
	// further down covers every segment once any node is selected.
	const bool selected = path->IsSelected() || a->IsSelected() || b->IsSelected();
	const Color color = PathWithAlpha(selected ? PathSelectionColor() : kPathWhite, 192);

	if (lines)
	{
		// The thicker black line goes first so that the thinner coloured one on top leaves a dark
		// rim.
		context->SetLineThickness(4.0f);
		context->PushRenderMode(PATH_MODE_FILLED);
		PathDrawPolyline(context, points, kPathSegmentPoints, false, kPathBlack);
		context->PopRenderMode();
		context->SetLineThickness(2.0f);
		context->PushRenderMode(PATH_MODE_LINE);
		PathDrawPolyline(context, points, kPathSegmentPoints, false, color);
		context->PopRenderMode();
		context->SetLineThickness(0.0f);
	}
	if (picking)
	{
		PathBeginPicking(context, static_cast<IHitTestable*>(path));
		context->PushRenderMode(PATH_MODE_PICK);
		// Each end is measured on its own, since 8 pixels can span different world sizes at the
		// near and far end. Only the measuring uses the transformed point; the tube itself is
		// drawn from the untransformed ones.
		const float startRadius = std::max(
			PathWorldSizeOfPixels(context, kPathSegmentPickPixels, PathPointInView(context, points[0])), kPathPickTubeMinRadius);
		const float endRadius = std::max(PathWorldSizeOfPixels(context, kPathSegmentPickPixels,
											  PathPointInView(context, points[kPathSegmentPoints - 1])),
			kPathPickTubeMinRadius);
		PathDrawTube(context, points, kPathSegmentPoints, startRadius, endRadius, 4, kPathWhite);
		context->PopRenderMode();
		PathEndPicking(context);
	}
	if (highlight && (anyNodeSelected || path->IsSelected()))
	{
		context->SetLineThickness(2.0f);
		context->PushRenderMode(PATH_MODE_HIGHLIGHT);
		PathDrawPolyline(context, points, kPathSegmentPoints, false, PathWithAlpha(color, 128));
		context->PopRenderMode();
		context->SetLineThickness(0.0f);
	}
}

bool CMapPath::DrawNodes(CToolRenderContext* context)
{
	// A selected path, or one with a selected node, is drawn even when helpers are hidden.
	if (!context || !(IsSelected() || AnyPathNodeSelected() || PathHelpersShown()))
		return false;
	CUtlVector<CMapPathNode*> nodes;
	GetPathNodes(&nodes);
	// Asked once for the path, not once per node (each answer walks every node).
	const bool anyNodeSelected = AnyPathNodeSelected();
	for (CMapPathNode* node : nodes)
		node->DrawNodeOfPath(context, anyNodeSelected);
	return true;
}

void CMapPathNode::DrawNode(CToolRenderContext* context)
{
	const CMapPath* path = GetParentPath();
	DrawNodeOfPath(context, path && path->IsAnyPathNodeSelected());
}

void CMapPathNode::DrawNodeOfPath(CToolRenderContext* context, bool anyNodeOfPathSelected)
{
	// Repeats the test in Render because DrawNode can get here without passing through it.
	if (!context || context->GetSceneViewKind() == kPathSkippedRenderPass)
		return;
	// A view record could hold a pass back here; the render contexts of this library carry none.
	if (GetEditorOptions().GetShowCollisionModels() && context->IsPickingEnabled())
		return;
	const bool selected = IsSelected();
	const bool selectionPass = context->IsOrthographicView();
	const bool highlight = selected || anyNodeOfPathSelected;
	// An unselected marker in an orthographic view gets 0, so the shapes below use 4 and 3; a
	// selected one in another view gets 2, so 6 and 5.
	const float step = (selectionPass ? 0.0f : 1.0f) + (selected ? 1.0f : 0.0f);
	const Vector& origin = GetOrigin();

	PathSetDrawLayer(context, selectionPass && context->IsPickingEnabled() ? kPathPickedMarkerLayer : 0);
	PathDrawShape(context, 4.0f + step, kPathMarkerShape, selected ? PathWithAlpha(PathSelectionColor(), 255) : kPathWhite,
		origin, highlight ? 1 : 0, 0, 0);
	PathDrawShape(context, 3.0f + step, kPathMarkerShape, kPathBlack, origin, 0, 0, 0);

	context->PushRenderMode(PATH_MODE_PICK);
	PathBeginPicking(context, static_cast<IHitTestable*>(this));
	// The node's 16 pixels are twice the 8 used for segments, so its sphere normally stands out
	// from the tubes that meet there.
	PathDrawSphere(context, origin, PathWorldSizeOfPixels(context, kPathNodePickPixels, PathPointInView(context, origin)), 5,
		kPathWhite);
	PathEndPicking(context);
	context->PopRenderMode();
	PathSetDrawLayer(context, 0);
}
