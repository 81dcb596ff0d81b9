// CMapGameDataNode: the lines a class's metadata asks to be drawn from an entity to its parent and to its children,
// and the seam through which a class change reaches the material of editable-mesh children.
#include <mapdoclib/entities/mapgamedatanode.h>

#include "gamedatanodeinternal.h"

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/entities/mapentity.h>
#include <mathlib/angles.h>
#include <toolrenderutils/toolrendercontext.h>

namespace
{
EditableMeshMaterialFn_t s_pfnSetEditableMeshMaterial = nullptr;

// The pass that draws no class lines.
constexpr int32 kPassWithoutLines = 4;

// The caller decides what counts as selected, since the two directions differ in that. The flag
// matters only in the when-selected mode; the always mode ignores it.
bool LineWanted(int32 mode, bool selectedCase)
{
	return mode == GAMEDATANODE_LINES_ALWAYS || (mode == GAMEDATANODE_LINES_WHEN_SELECTED && selectedCase);
}

// Accepts null, so Render can pass a missing parent straight in. The world is ruled out as an end,
// which keeps top-level entities from drawing a line to it.
bool IsDrawableEnd(const CMapNode* node)
{
	return node && node->IsVisible() && !node->IsWorld();
}

void DrawClassLine(CToolRenderContext* context, const Vector& from, const Vector& to, Color color)
{
	if (RenderContextAllowsLineThickness(context))
	{
		context->PushRenderMode(3);
		context->SetLineThickness(2.0f);
		DrawHelperLineColored(context, from, to, color);
		// The thickness goes back to 0 and the render mode is popped before returning, so that
		// neither carries over into what is drawn next.
		context->SetLineThickness(0.0f);
		context->PopRenderMode();
		return;
	}
	DrawHelperLineColored(context, from, to, color);
}
} // namespace

void SetEditableMeshMaterialFunction(EditableMeshMaterialFn_t setMaterial)
{
	s_pfnSetEditableMeshMaterial = setMaterial;
}

EditableMeshMaterialFn_t GetEditableMeshMaterialFunction()
{
	return s_pfnSetEditableMeshMaterial;
}

void CMapGameDataNode::Render(CToolRenderContext* context)
{
	BaseClass::Render(context);
	if (!context || context->GetSceneViewKind() == kPassWithoutLines)
		return;
	// Leaves before any colour is worked out when neither direction can draw.
	if (m_nDrawLineToParent == GAMEDATANODE_LINES_NEVER && m_nDrawLinesToChildren == GAMEDATANODE_LINES_NEVER)
		return;

	Color color;
	if (IsSelected())
	{
		const Color selection = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
		// Takes only red, green and blue from the colour scheme; alpha is fixed at 255, so the
		// line is opaque whatever alpha the scheme's colour has.
		color = Color(selection.r(), selection.g(), selection.b(), 255);
	}
	else
		CMapNode::GetDrawColor(this, &color, context->GetRenderOverride());

	CMapNode* parent = GetParent();
	// In the when-selected mode the line to the parent also needs the parent to be unselected.
	// With both selected, this node leaves it out, and the parent draws the same line if its own
	// mode for children asks for it.
	if (LineWanted(m_nDrawLineToParent, IsSelected() && parent && !parent->IsSelected()) && IsDrawableEnd(parent))
		DrawClassLine(context, GetOrigin(), parent->GetOrigin(), color);

	if (LineWanted(m_nDrawLinesToChildren, IsSelected()))
	{
		CUtlVector<CMapNode*> children;
		GetChildren(&children);
		for (CMapNode* child : children)
		{
			if (IsDrawableEnd(child))
				DrawClassLine(context, GetOrigin(), child->GetOrigin(), color);
		}
	}
}

// The entity's own overlay ---------------------------------------------------------------------------------------------

void CMapEntity::Render(CToolRenderContext* context)
{
	BaseClass::Render(context);
	if (!context || !context->IsOrthographicView() || context->GetSceneViewKind() != 5 || GetSelectionState() == 0)
		return;
	const Vector forward = AnglesToForward(GetAngles());
	const Color yellow(255, 255, 0, 255);
	context->SetColor(yellow.GetRawColor());
	// The line runs 24 units from the origin along the facing direction: for an entity at (0, 0,
	// 0) with forward (1, 0, 0) it ends at (24, 0, 0).
	DrawHelperLineColored(context, GetOrigin(), GetOrigin() + forward * 24.0f, yellow);
}
