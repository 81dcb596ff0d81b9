// Drawing a lattice: its grid edges between locators, bold while it is being edited, faint otherwise. The tool render
// context has no pick shapes with sub-object ids yet, so edges are picked by the ids CollectTransformTargets reads
// ((neighbour << 16) | index) only once it has.
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/transform/mapdeformerlattice.h>
#include <mapdoclib/transform/maplatticecontrolpointlocator.h>
#include <toolrenderutils/toolrendercontext.h>

namespace
{
constexpr uint32 kShownRenderFlags = 0x200000;
constexpr int32 kEditedRenderMode = 5;
constexpr int32 kEditedOverlayRenderMode = 7;
constexpr int32 kFaintRenderMode = 8;
constexpr float kHighlightThickness = 3.0f;

Color UnpackColor(uint32 packed)
{
	// Unpacks with red in the lowest byte and alpha in the highest: 0x20c0c0c0 gives 192, 192, 192
	// with alpha 32.
	return Color(int(packed & 0xff), int((packed >> 8) & 0xff), int((packed >> 16) & 0xff), int(packed >> 24));
}
} // namespace

void CMapDeformerLattice::Render(CToolRenderContext* context)
{
	CMapDeformer::Render(context);
	if (!context || GetEditorOptions().IsDeformerPreviewSuppressed())
		return;

	CUtlHashMap<int32, CMapLatticeControlPointLocator*> locators;
	BuildLocatorMap(&locators);
	const bool bSelected = IsSelected();
	// A selected locator counts as editing too, so the lattice stays bold while one of its points
	// is being worked on.
	const bool bEdited = bSelected || m_bEditScopeActive || HasSelectedControlPoint();
	const CEditorOptions& options = GetEditorOptions();
	// An unedited lattice is drawn faintly, and just when helpers are shown and the view is not
	// limited to game objects.
	if (!bEdited && !(options.GetShowHelpers() && !options.GetShowGameObjectsOnly()))
		return;
	const Color highlight = options.GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];

	// From here on the context is changed and must be restored at the end, so an early return
	// belongs above this line.
	context->SetRenderFlags(kShownRenderFlags);
	matrix3x4_t latticeToWorld;
	GetLatticeMatrix(latticeToWorld);
	context->PushTransformConcat(latticeToWorld);

	// Every edge whose two ends have a locator, in one pass per render mode.
	auto drawEdges = [&](int32 renderMode, float thickness, Color color) {
		context->PushRenderMode(renderMode);
		for (int index = m_Deformer.FirstControlPoint(); index >= 0; index = m_Deformer.NextControlPoint(index))
		{
			const int a = locators.Find(index);
			if (a < 0)
				continue;
			for (int axis = 0; axis < 3; ++axis)
			{
				// Looking at the next neighbour alone draws an edge once, from its lower end; the
				// previous neighbour would draw it again.
				const int neighbour = m_Deformer.GetNextControlPointAlongAxis(index, axis);
				const int b = neighbour >= 0 ? locators.Find(neighbour) : -1;
				if (b < 0)
					continue;
				const Vector from = m_Deformer.GetControlPoint(index);
				const Vector to = m_Deformer.GetControlPoint(neighbour);
				Color edgeColor = color;
				float edgeThickness = thickness;
				// The order of the ends matters: index is the lower half of the picked id and
				// neighbour the upper half. This test comes first, so a highlighted edge stays
				// green even between two selected points.
				if (index == m_nHighlightA && neighbour == m_nHighlightB)
				{
					edgeColor = UnpackColor(0xff00ff00u);
					edgeThickness = kHighlightThickness;
				}
				else if (!bSelected && locators[a]->IsSelected() && locators[b]->IsSelected())
				{
					edgeColor = highlight;
					edgeThickness = kHighlightThickness;
				}
				context->SetLineThickness(edgeThickness);
				DrawHelperLineColored(context, from, to, edgeColor);
			}
		}
		context->PopRenderMode();
	};

	if (bEdited)
	{
		const Color color = bSelected ? highlight : UnpackColor(0xffe0e0e0u);
		// With the deformation on, the edges are drawn in two passes of thickness 2; with it off,
		// in one pass of thickness 1.
		drawEdges(kEditedRenderMode, IsDeformationEnabled() ? 2.0f : 1.0f, color);
		if (IsDeformationEnabled())
			drawEdges(kEditedOverlayRenderMode, 2.0f, color);
	}
	else
	{
		drawEdges(kFaintRenderMode, 0.0f, UnpackColor(0x20c0c0c0u));
	}

	// Undoes the changes in reverse, so that whatever is drawn next starts without this lattice's
	// matrix, thickness or flags.
	context->SetLineThickness(0.0f);
	context->PopTransform();
	context->SetRenderFlags(0);
}
