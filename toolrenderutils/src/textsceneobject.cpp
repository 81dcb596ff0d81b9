/*
 * Creates, shows, hides, releases and draws the tools' text objects. CreateTextObject has the
 * scene system build one through the text descriptor, then fills in flags, layer, text and
 * parameters. When drawing, the descriptor lays out and draws the texts that reach into the
 * viewport.
 */
#include <toolrenderutils/textsceneobject.h>

#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/vertexlistsceneobject.h>

#include <plinth0/strtools_math.h>
#include <plinth2/rendersystem.h>

namespace
{
// The cast is unchecked: the object must have been made by the text descriptor.
CTextSceneObject* AsText(CSceneObject* object)
{
	return static_cast<CTextSceneObject*>(object);
}

// Writes the flags before the notification, so the scene system sees the new ones, and stays
// silent when nothing changes.
void SetFlagsReported(CSceneObject* object, uint64 flags)
{
	if (object->m_nFlags == flags)
		return;
	object->m_nFlags = flags;
	if (ISceneSystem* sceneSystem = GetSceneSystem())
		sceneSystem->NotifyFlagsChanged(object);
}

// The viewport is x, y, width, height, and its edges count as outside: in {0, 0, 100, 50} the
// point (1, 10) is inside and (0, 10) is not.
bool StrictlyInside(const Vector2D& point, const float viewport[4])
{
	return viewport[0] < point.x && point.x < viewport[0] + viewport[2] && viewport[1] < point.y &&
		point.y < viewport[1] + viewport[3];
}
} // namespace

ITextSceneObject* CreateTextObject(ISceneWorld* world, const TextObjectCreateRecord_t& record, uint64 flags,
	uint32 layerToken)
{
	ISceneSystem* sceneSystem = GetSceneSystem();
	if (!world || !sceneSystem)
		return nullptr;
	CSceneObject* created =
		sceneSystem->CreateSceneObject(&CTextListSceneObjectDescriptor::Get(), 0, SCENE_OBJECT_FLAG_TOOL_OBJECT, world);
	if (!created)
		return nullptr;
	CTextSceneObject* text = AsText(created);
	// Hidden is cleared before the caller's flags are added, so a caller that passes the hidden
	// flag still gets a hidden text.
	SetFlagsReported(text, text->m_nFlags & ~SCENE_OBJECT_FLAG_HIDDEN);
	SetFlagsReported(text, text->m_nFlags | flags);
	text->m_nLayerToken = layerToken;
	text->m_Text = record.m_Text;
	text->m_Params = record.m_Params;
	// Never culled by its bounds.
	const float m = g_flConfigMaxCoord;
	sceneSystem->SetBounds(text, Vector(-m, -m, -m), Vector(m, m, m));
	return text;
}

// The object is gone after this call. Without a scene system the descriptor deletes it directly.
void CTextSceneObject::Release()
{
	m_Text = "";
	if (ISceneSystem* sceneSystem = GetSceneSystem())
		sceneSystem->DeleteSceneObject(this);
	else
		CTextListSceneObjectDescriptor::Get().DeleteObject(this);
}

void CTextSceneObject::SetVisible(bool visible)
{
	if (visible == IsVisible())
		return;
	SetFlagsReported(this, visible ? m_nFlags & ~SCENE_OBJECT_FLAG_HIDDEN : m_nFlags | SCENE_OBJECT_FLAG_HIDDEN);
}

CTextListSceneObjectDescriptor& CTextListSceneObjectDescriptor::Get()
{
	static CTextListSceneObjectDescriptor s_Descriptor;
	return s_Descriptor;
}

CSceneObject* CTextListSceneObjectDescriptor::CreateObject()
{
	auto* object = new CTextSceneObject;
	if (ISceneSystem* sceneSystem = GetSceneSystem())
		sceneSystem->SetupSceneObject(object);
	return object;
}

void CTextListSceneObjectDescriptor::DeleteObject(CSceneObject* object)
{
	delete AsText(object);
}

void CTextListSceneObjectDescriptor::GenerateDrawRecord(CSceneObject* object, const SceneViewData_t& view,
	CUtlVector<SceneObjectDrawRecord_t>& drawList)
{
	// The same record as a vertex list's.
	CVertexListSceneObjectDescriptor::Get().GenerateDrawRecord(object, view, drawList);
}

void CTextListSceneObjectDescriptor::RenderObjects(IRenderContext* context, const SceneObjectDrawRecord_t* records,
	int count, const SceneViewData_t& /*view*/)
{
	ITextLayout* layout = GetTextLayout();
	if (!layout || !context)
		return;
	for (int i = 0; i < count; ++i)
	{
		const CTextSceneObject* text = records[i].m_pObject ? AsText(records[i].m_pObject) : nullptr;
		if (!text)
			continue;
		Vector2D a, b;
		layout->GetTextRect(text->GetParams(), a, b);
		float viewport[4];
		context->GetViewport(viewport);
		// One of the two rectangle corners strictly inside is enough to draw. A viewport without
		// height is skipped.
		if (viewport[3] == 0.0f || !(StrictlyInside(a, viewport) || StrictlyInside(b, viewport)))
			continue;
		CUtlVector<TextLayoutGlyph_t> glyphs;
		// The glyphs are laid out anew for each draw, so changed text or parameters need no
		// invalidation.
		layout->LayOutText(glyphs, text->GetParams(), text->GetText(), TEXT_LAYOUT_REFERENCE_HEIGHT);
		layout->DrawLaidOutText(context, glyphs);
	}
}
