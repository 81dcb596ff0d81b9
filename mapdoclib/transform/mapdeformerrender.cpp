// Drawing a deformer: while it is selected or its scope is entered, the deformed grid of its lattice (or, with the
// deformation switched off, the plain box of its size).
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <toolrenderutils/toolrendercontext.h>

namespace
{
constexpr int32 kGridRenderMode = 5;
// Points per drawn grid line: enough for a smooth curve through a bent span.
constexpr int kGridLinePoints = 64;
constexpr uint32 kDeformerShownRenderFlags = 0x200000;
} // namespace

void CMapDeformer::Render(CToolRenderContext* context)
{
	CMapTransform::Render(context);
	if (!context || GetEditorOptions().IsDeformerPreviewSuppressed())
		return;
	if (!IsSelected() && !m_bEditScopeActive)
		return;

	context->SetRenderFlags(kDeformerShownRenderFlags);
	const Color color = IsSelected() ? GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION]
	                                 : Color(192, 192, 192, 255);
	matrix3x4_t latticeToWorld;
	GetLatticeMatrix(latticeToWorld);
	context->PushTransformConcat(latticeToWorld);
	context->PushRenderMode(kGridRenderMode);
	context->SetLineThickness(2.0f);
	context->SetColor(color.GetRawColor());

	if (m_bDeformationEnabled && ShouldDrawDeformedGrid())
	{
		// Every grid edge at rest, sampled finely, then bent through the lattice.
		CUtlVector<Vector> points;
		for (int index = m_Deformer.FirstControlPoint(); index >= 0; index = m_Deformer.NextControlPoint(index))
		{
			for (int axis = 0; axis < 3; ++axis)
			{
				const int neighbour = m_Deformer.GetNextControlPointAlongAxis(index, axis);
				if (neighbour < 0)
					continue;
				AppendPointsAlongSegment(m_Deformer.GetControlPointRestPosition(index),
					m_Deformer.GetControlPointRestPosition(neighbour), kGridLinePoints, points);
			}
		}
		m_Deformer.DeformLocalPoints(points);
		for (int first = 0; first + kGridLinePoints <= points.Count(); first += kGridLinePoints)
			DrawHelperPolyline(context, kGridRenderMode, &points[first], kGridLinePoints, color);
	}
	// A selected deformer's box is its box helper's to draw.
	if (!m_bDeformationEnabled && !IsSelected())
		context->DrawBox(Vector(0.0f, 0.0f, 0.0f), m_vSize);

	context->SetLineThickness(0.0f);
	context->PopRenderMode();
	context->PopTransform();
	context->SetRenderFlags(0);
}
