// The tool-attribute side of tile-mesh faces: the "tintColor" attribute, the class's table with its token check and
// the notify root that reacts to nothing.
#include <mapdoclib/tiles/tilemeshfaceproperties.h>

#include <mapdoclib/tiles/tilemeshface.h>
#include <toolattributes/concretetoolattrs.h>

namespace
{
class CTileMeshFaceToolAttrTable final : public IToolAttr_Table
{
public:
	void GetAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out) override
	{
		if (instance.m_nTypeToken == ToolAttrTypeToken(kTileMeshFaceToolAttrType))
			GetAttributeTable_CTileMeshFace(out);
	}
	HToolAttrTableInstance ResolveInstance(const HToolAttrTableInstance& instance) override { return instance; }
};

// Faces keep no history and send no events: a changed tint only reaches the placed tiles.
class CTileMeshFaceNotifyRoot final : public IToolAttrNotifyRoot
{
public:
	void OnToolAttrValueChanging(const HToolAttrTableInstance&, IBaseToolAttr*) override {}
	void OnToolAttrValueChanged(const HToolAttrTableInstance&, IBaseToolAttr*) override {}
};
} // namespace

void GetAttributeTable_CTileMeshFace(CUtlVector<IBaseToolAttr*>* out)
{
	static CConcreteToolAttrGetSet<Color, CTileMeshFace> s_TintColor(
		"tintColor", [](CTileMeshFace* face) { return face->GetTintColor(); },
		[](CTileMeshFace* face, const Color& color) { face->SetTintColor(color); });
	static const bool s_bSetUp = [] {
		s_TintColor.m_DisplayName = "Tint Color";
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_TintColor);
}

IToolAttr_Table* GetTileMeshFaceToolAttrTable()
{
	static CTileMeshFaceToolAttrTable s_Table;
	return &s_Table;
}

IToolAttrNotifyRoot* GetTileMeshFaceNotifyRoot()
{
	static CTileMeshFaceNotifyRoot s_Root;
	return &s_Root;
}

HToolAttrTableInstance MakeTileMeshFaceToolAttrInstance(CTileMeshFace* face)
{
	HToolAttrTableInstance instance;
	instance.m_pNotifyRoot = GetTileMeshFaceNotifyRoot();
	instance.m_pszTypeName = kTileMeshFaceToolAttrType;
	instance.m_nTypeToken = ToolAttrTypeToken(kTileMeshFaceToolAttrType);
	instance.m_pObject = face;
	instance.m_pTable = GetTileMeshFaceToolAttrTable();
	return instance;
}
