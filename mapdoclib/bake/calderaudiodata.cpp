// The acoustic geometry node: its two display modes, their panel fields, the colouring of its vertices and its
// drawing.
#include <mapdoclib/bake/calderaudiodata.h>

#include "bakenodepanel.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools_text.h>
#include <toolrenderutils/toolrendercontext.h>

#include <cstdio>
#include <cstring>

// Shows acoustic geometry as coloured triangles, with one mode for the drawing style and one for
// the vertex colours. The panel fields translate between mode numbers and the texts in the mode
// lists, and their setters go through the node's own setters, which ask for a redraw. Each Render
// that reaches the drawing step recolours the stored vertices from the material tables, then draws
// them once, or twice when translucent. The vertex colours are thus working data that is
// overwritten while drawing.
IMPLEMENT_ELEMENT_FACTORY_LIST(CCalderAudioData, CCalderAudioData, CMapNode, 0)

namespace
{
constexpr const char* kDataClass = "CCalderAudioData";

// Render modes of the two geometry shadings: shaded triangles; translucent triangles with a white outline pass.
constexpr int kShadedMode = 18;
constexpr int kTranslucentMode = 26;
constexpr int kOutlineMode = 3;
constexpr float kOutlineThickness = 2.0f;
const Color kOutlineColor(255, 255, 255, 128);

// The value texts of each mode list, by mode.
const char* const kGeometryModes[] = {"shaded", "translucent"};
// The position in the list is the mode number, so the order must match the material shading
// constants.
const char* const kMaterialModes[] = {"same", "acoustic", "default", "random"};

// The list's length is taken from the array itself, so the range check follows when a text is
// added. The out pointer must be a CUtlString and not null, which the callers test. True is
// returned even if nothing was written.
template <int N>
bool GetModeField(int32 mode, const char* const (&texts)[N], void* out)
{
	// A mode outside the list writes nothing.
	if (mode >= 0 && mode < N)
		*static_cast<CUtlString*>(out) = texts[mode];
	return true;
}

// The mode a text names (case-sensitive), or -1.
template <int N>
int32 FindMode(const char* text, const char* const (&texts)[N])
{
	// For example, "acoustic" gives 1 in the material list, while "Acoustic" gives -1.
	for (int32 i = 0; i < N; ++i)
	{
		if (std::strcmp(text, texts[i]) == 0)
			return i;
	}
	return -1;
}

bool GetGeometryShadingField(CMapNode* node, void* out)
{
	auto* data = bakenodepanel::AsNodeOfClass<CCalderAudioData>(node, kDataClass);
	// A null node, a node of another class or a null out pointer gives false before anything is
	// written.
	return data && out && GetModeField(data->GetGeometryShading(), kGeometryModes, out);
}

bool SetGeometryShadingField(CMapNode* node, const void* value)
{
	auto* data = bakenodepanel::AsNodeOfClass<CCalderAudioData>(node, kDataClass);
	if (!data || !value)
		return false;
	// The value is read as a CUtlString, so the caller must pass a pointer to one.
	const int32 mode = FindMode(static_cast<const CUtlString*>(value)->Get(), kGeometryModes);
	// An unknown text changes nothing and is still taken.
	if (mode >= 0)
		data->SetGeometryShading(mode);
	return true;
}

bool GetMaterialShadingField(CMapNode* node, void* out)
{
	auto* data = bakenodepanel::AsNodeOfClass<CCalderAudioData>(node, kDataClass);
	return data && out && GetModeField(data->GetMaterialShading(), kMaterialModes, out);
}

bool SetMaterialShadingField(CMapNode* node, const void* value)
{
	auto* data = bakenodepanel::AsNodeOfClass<CCalderAudioData>(node, kDataClass);
	if (!data || !value)
		return false;
	const int32 mode = FindMode(static_cast<const CUtlString*>(value)->Get(), kMaterialModes);
	// As with the geometry field, a text outside the list keeps the current mode and the call
	// still returns true.
	if (mode >= 0)
		data->SetMaterialShading(mode);
	return true;
}

void SetChoice(MapNodeAttributeChoice_t* choice, const char* label, const char* value)
{
	// A text too long for the fixed array is cut off and still terminated.
	std::snprintf(choice->m_szLabel, sizeof(choice->m_szLabel), "%s", label);
	std::snprintf(choice->m_szValue, sizeof(choice->m_szValue), "%s", value);
}

MapNodePropertyDescriptor_t MakeGeometryShadingField()
{
	MapNodePropertyDescriptor_t field = bakenodepanel::MakeField("Geometry Shading", bakenodepanel::FIELD_CHOICES,
		"shaded", &GetGeometryShadingField, &SetGeometryShadingField);
	// The second text must equal an entry of kGeometryModes letter for letter, or choosing it
	// would change nothing; the first is only the label.
	SetChoice(&field.m_FixedChoices[0], "Shaded", "shaded");
	SetChoice(&field.m_FixedChoices[1], "Translucent", "translucent");
	return field;
}

MapNodePropertyDescriptor_t MakeMaterialShadingField()
{
	MapNodePropertyDescriptor_t field = bakenodepanel::MakeField("Material Shading", bakenodepanel::FIELD_CHOICES,
		"same", &GetMaterialShadingField, &SetMaterialShadingField);
	SetChoice(&field.m_FixedChoices[0], "Same Material", "same");
	SetChoice(&field.m_FixedChoices[1], "Acoustic Material", "acoustic");
	SetChoice(&field.m_FixedChoices[2], "Default Material", "default");
	SetChoice(&field.m_FixedChoices[3], "Random Material", "random");
	return field;
}
} // namespace

const CMapClassInfo& CCalderAudioData::GetClassInfo()
{
	// Created on the first call, so the registration object below can use it during start-up
	// whatever the order of initialisation.
	static CMapClassInfo s_Info(kDataClass, "CMapNode", &CreateMapNodeOfType<CCalderAudioData>);
	return s_Info;
}

static CMapClassRegistration s_CalderAudioDataRegistration(&CCalderAudioData::GetClassInfo);

bool CCalderAudioData::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, kDataClass) == 0;
}

void CCalderAudioData::OnConstruction()
{
	CMapNode::OnConstruction();
	m_nGeometryShading = CALDERAUDIO_GEOMETRY_SHADED;
	m_nMaterialShading = CALDERAUDIO_MATERIAL_SAME;
}

void CCalderAudioData::SetGeometryShading(int32 mode)
{
	// Stored without a range check. A number outside the list makes the panel getter write nothing
	// and Render skip the triangles.
	m_nGeometryShading = mode;
	MarkRenderDirty(1);
}

void CCalderAudioData::SetMaterialShading(int32 mode)
{
	m_nMaterialShading = mode;
	MarkRenderDirty(1);
}

const MapNodeExtraAttributeList_t* CCalderAudioData::GetExtraAttributeList() const
{
	// Both objects are static because the caller gets a pointer that must stay valid. The count in
	// the list has to match the number of fields here.
	static const MapNodePropertyDescriptor_t s_Fields[] = {MakeGeometryShadingField(), MakeMaterialShadingField()};
	static const MapNodeExtraAttributeList_t s_List{s_Fields, 2, nullptr};
	return &s_List;
}

void CCalderAudioData::RecolorVertices()
{
	// The tables only point at the node's own arrays, so nothing is copied for a recolouring.
	CalderAudioGeometryTables_t tables;
	tables.m_pTriangleMaterials = &m_TriangleMaterials;
	tables.m_pMaterialColors = &m_MaterialColors;
	tables.m_pMaterialNames = &m_MaterialNames;
	tables.m_pRandomColors = &m_RandomColors;
	tables.m_pDefaultFlags = &m_DefaultFlags;
	for (int32 j = 0; j < m_Vertices.Count(); ++j)
	{
		// The material mode and the vertex index choose the colour; all four components are
		// replaced, alpha included.
		const Color color = CalderAudioGeometryVertexColor(m_nMaterialShading, j, tables);
		for (int c = 0; c < 4; ++c)
			m_Vertices[j].m_Color[c] = color[c];
	}
}

void CCalderAudioData::SetAllVertexColors(Color color)
{
	for (ColoredVertex_t& vertex : m_Vertices)
	{
		for (int c = 0; c < 4; ++c)
			vertex.m_Color[c] = color[c];
	}
}

void CCalderAudioData::Render(CToolRenderContext* context)
{
	// The base class draws in any case, even when one of the tests below ends this method.
	CMapNode::Render(context);
	if (!context || m_Vertices.Count() == 0 || CToolRenderContext::IsWireframeRenderMode(context->GetTopRenderMode()))
		return;
	if (m_nGeometryShading != CALDERAUDIO_GEOMETRY_SHADED && m_nGeometryShading != CALDERAUDIO_GEOMETRY_TRANSLUCENT)
		return;
	// Needed on every draw: a previous translucent pass left the outline colour in the vertices,
	// and the material mode may have changed.
	RecolorVertices();
	const bool translucent = m_nGeometryShading == CALDERAUDIO_GEOMETRY_TRANSLUCENT;
	// The mode is popped only if the push succeeded, which keeps the context's mode stack
	// balanced.
	if (context->PushRenderMode(translucent ? kTranslucentMode : kShadedMode))
	{
		context->DrawTriangleVertices(m_Vertices.Base(), m_Vertices.Count());
		context->PopRenderMode();
	}
	if (!translucent)
		return;
	// The vertices keep the outline colour until the next recolouring.
	SetAllVertexColors(kOutlineColor);
	// Remembered so that whatever is drawn after this node gets its line thickness back.
	const float thickness = context->GetLineThickness();
	context->SetLineThickness(kOutlineThickness);
	if (context->PushRenderMode(kOutlineMode))
	{
		context->DrawTriangleVertices(m_Vertices.Base(), m_Vertices.Count());
		context->PopRenderMode();
	}
	context->SetLineThickness(thickness);
}
