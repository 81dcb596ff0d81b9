// CCalderAudioData: the acoustic geometry of a map, a triangle soup in which every triangle carries an acoustic
// material, shaded and coloured by two display modes of the property panel. The acoustic bake tooling hands the
// geometry to the node; the map file does not store it. The node takes no part in undo and cannot be selected,
// copied, deleted or edited.
#pragma once

#include <mapdoclib/bake/calderaudiodrawing.h>
#include <mapdoclib/nodes/mapnode.h>
#include <toolrenderutils/coloredvertex.h>

class CCalderAudioData : public CMapNode
{
	DECLARE_MAP_CLASS(CCalderAudioData, CMapNode)

	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	const char* GetDescription() const override { return "Calder Audio Data"; }

	void OnConstruction() override;
	bool CanBeCopied() const override { return false; }
	bool SupportsCloning() const override { return false; }
	bool CanBeDeleted() const override { return false; }
	bool IsSelectableInViewport() const override { return false; }
	bool IsEditable() const override { return false; }
	bool CanRecordUndo() override { return false; }
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;
	// The triangles as one batch in the geometry shading mode's render modes (none in wireframe modes 3 to 10).
	void Render(CToolRenderContext* context) override;

	int32 GetGeometryShading() const { return m_nGeometryShading; }
	int32 GetMaterialShading() const { return m_nMaterialShading; }
	// Stores the mode (also an unchanged one) and redraws.
	void SetGeometryShading(int32 mode);
	void SetMaterialShading(int32 mode);

	// The geometry, as the bake tooling fills it: three vertices per triangle.
	CUtlVector<ColoredVertex_t>& GetVertices() { return m_Vertices; }
	const CUtlVector<ColoredVertex_t>& GetVertices() const { return m_Vertices; }
	CalderAudioRandomColorMap_t& GetRandomColors() { return m_RandomColors; }
	CUtlVector<Color>& GetMaterialColors() { return m_MaterialColors; }
	CUtlVector<CUtlString>& GetMaterialNames() { return m_MaterialNames; }
	CUtlVector<int32>& GetTriangleMaterials() { return m_TriangleMaterials; }
	CUtlVector<uint8>& GetDefaultFlags() { return m_DefaultFlags; }

	// Gives every vertex its colour in the current material shading mode.
	void RecolorVertices();
	// Gives every vertex one colour (the outline pass of the translucent mode).
	void SetAllVertexColors(Color color);

private:
	int32 m_nGeometryShading = CALDERAUDIO_GEOMETRY_SHADED;
	int32 m_nMaterialShading = CALDERAUDIO_MATERIAL_SAME;
	CUtlVector<ColoredVertex_t> m_Vertices;
	CalderAudioRandomColorMap_t m_RandomColors;
	CUtlVector<Color> m_MaterialColors;
	CUtlVector<CUtlString> m_MaterialNames;
	CUtlVector<int32> m_TriangleMaterials;
	CUtlVector<uint8> m_DefaultFlags;
};
