// The overlay's materials as virtual tool attributes: "Material" (one material of the overlay mesh, by index) and
// "Materials" (all of them as an array). Editing one replaces the material of the overlay mesh directly. One
// instance of each serves every overlay.
#pragma once

#include <toolattributes/basetoolattr.h>

class CMaterialVirtualAttribute : public CBaseToolAttr, public IToolAttr_Value
{
public:
	explicit CMaterialVirtualAttribute(int32 materialIndex);

	int32 GetMaterialIndex() const { return m_nMaterialIndex; }
	ToolAttrValueKind_t GetValueKind() const override { return TOOLATTR_VALUE_STRING; }
	IToolAttr_Value* AsValue() override { return this; }

	// Sets the name of the material at the index on the instance's node mesh inside one value change; false when
	// the instance is not a map node with a mesh. An index outside the mesh's materials changes nothing.
	bool AssignMaterialToOverlay(const HToolAttrTableInstance& instance, const char* material, uint32 flags);
	// The name of the material at the index ("" when unnamed); other instances leave the text unchanged.
	void GetMaterialName(const HToolAttrTableInstance& instance, CUtlString* out);

	// IToolAttr_Value
	bool SetValueFromString(const HToolAttrTableInstance& instance, const char* text, uint32 flags) override
	{
		return AssignMaterialToOverlay(instance, text, flags);
	}
	void GetValueAsString(const HToolAttrTableInstance& instance, CUtlString* out) override
	{
		GetMaterialName(instance, out);
	}
	bool GetGenericChoices(void*, const HToolAttrTableInstance&, CUtlVector<ToolAttrGenericChoice_t>*) override
	{
		return false;
	}

private:
	int32 m_nMaterialIndex;
};

class CMaterialListVirtualAttribute : public CBaseToolAttr, public IToolAttr_Array
{
public:
	CMaterialListVirtualAttribute();
	~CMaterialListVirtualAttribute() override;

	ToolAttrValueKind_t GetValueKind() const override { return TOOLATTR_VALUE_ARRAY; }
	IToolAttr_Array* AsArray() override { return this; }

	// The number of materials of the instance's node mesh (0 for other instances).
	int32 GetCount(const HToolAttrTableInstance& instance) override;
	// Element i edits material i; the list grows to the index asked for and never shrinks.
	CMaterialVirtualAttribute* GetElement(int32 index);
	IBaseToolAttr* GetElementAttribute(const HToolAttrTableInstance&, int32 index) override
	{
		return index >= 0 ? GetElement(index) : nullptr;
	}
	// The list follows the mesh: it is not edited as an array.
	IBaseToolAttr* InsertElement(const HToolAttrTableInstance&, int32) override { return nullptr; }
	bool RemoveElements(const HToolAttrTableInstance&, int32, int32) override { return false; }
	bool SwapElements(const HToolAttrTableInstance&, int32, int32) override { return false; }
	bool GetElementChoices(const HToolAttrTableInstance&, CUtlVector<ToolAttrGenericChoice_t>*) override
	{
		return false;
	}
	bool IsResizable() override { return false; }
	bool GetNewElementParams(const HToolAttrTableInstance&, KeyValues3*) override { return false; }
	IBaseToolAttr* InsertElementFromParams(const HToolAttrTableInstance&, int32, const KeyValues3*) override
	{
		return nullptr;
	}
	int32 GetElementCreationMode() override { return 0; }

private:
	CUtlVector<CMaterialVirtualAttribute*> m_Elements;
};

// The attributes shared by every overlay.
CMaterialVirtualAttribute& GetOverlayMaterialAttribute();
CMaterialListVirtualAttribute& GetOverlayMaterialListAttribute();
