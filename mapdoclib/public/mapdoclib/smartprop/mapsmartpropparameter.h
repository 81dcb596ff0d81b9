// CMapSmartPropParameter: one parameter that a smart-prop definition exposes, shown as a tool attribute of the node.
// The attribute holds no value: it reads and writes the node's parameter value store under the parameter id, turning
// the stored KeyValues3 value into the text the property editor shows and back.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <toolattributes/basetoolattr.h>

class CMapSmartProp;
struct SmartPropParameterDesc_t;
struct ToolResource_t;

class CMapSmartPropParameter final : public IBaseToolAttr, public IToolAttr_Value
{
public:
	CMapSmartPropParameter() = default;
	~CMapSmartPropParameter() override;
	// The property editor holds attributes by address: a parameter stays where it was made.
	CMapSmartPropParameter(const CMapSmartPropParameter&) = delete;
	CMapSmartPropParameter& operator=(const CMapSmartPropParameter&) = delete;

	// Fills the attribute from the description of one exposed parameter; everything set before is dropped first.
	void InitializeParameter(const SmartPropParameterDesc_t& desc);

	// The smart-prop node an instance names, or null (another owner type, no object, or a node of another class).
	static CMapSmartProp* ResolveNode(const HToolAttrTableInstance& instance);

	int32 GetParameterID() const { return m_nParameterID; }
	const KeyValues3& GetDefaultValue() const { return m_DefaultValue; }
	const CUtlVector<ToolAttrGenericChoice_t>& GetChoices() const { return m_Choices; }
	ToolResource_t* GetModelHandle() const { return m_hModel; }

	// IBaseToolAttr ---------------------------------------------------------------------------------------------------
	const char* GetName() const override { return m_Name.Get() ? m_Name.Get() : ""; }
	ToolAttrValueKind_t GetValueKind() const override { return ToolAttrValueKind_t(m_nValueKind); }
	// The value flags: 1 a numeric range, 2 a choice list, 8 a resource picker.
	ToolAttrEditorKind_t GetEditorKind() const override { return ToolAttrEditorKind_t(m_nValueFlags); }
	// The resource type the picker offers ("zmdl", "zmat"), empty otherwise.
	const char* GetEditorParam() const override { return m_ResourceType.Get() ? m_ResourceType.Get() : ""; }
	const KeyValues3* GetMetadata() const override { return &m_Metadata; }
	IToolAttr_Value* AsValue() override { return this; }
	// Editing is allowed only while the node would re-evaluate (status 0).
	bool IsWritable(const HToolAttrTableInstance& instance) override;
	void GetDisplayName(const HToolAttrTableInstance&, CUtlString* out) override { *out = m_DisplayName; }
	const char* GetGroupName() const override { return "+Parameters"; }
	void GetDescription(const HToolAttrTableInstance&, CUtlString*) override {}
	// Known; true for a parameter whose kind has no text form, so that its stored value can only be removed.
	bool QueryUndescribedValue(const HToolAttrTableInstance& instance, bool* known) override;
	bool RemoveOverride(const HToolAttrTableInstance& instance) override;
	bool IsDefaultValue(const HToolAttrTableInstance& instance, bool* known) override;
	bool ResetToDefaultValue(const HToolAttrTableInstance& instance) override;
	bool CopyValue(const HToolAttrTableInstance& from, const HToolAttrTableInstance& to) override;
	const char* GetTypeEditorName() const override { return m_EditorWidget.Get() ? m_EditorWidget.Get() : ""; }
	void SetRebuildPropertyEditorOnChange() override { m_bRebuildOnChange = true; }
	bool ShouldRebuildPropertyEditorOnChange() const override { return m_bRebuildOnChange; }

	// IToolAttr_Value -------------------------------------------------------------------------------------------------
	bool SetValueFromString(const HToolAttrTableInstance& instance, const char* text, uint32 flags) override;
	void GetValueAsString(const HToolAttrTableInstance& instance, CUtlString* out) override;
	bool GetGenericChoices(void* context, const HToolAttrTableInstance& instance,
		CUtlVector<ToolAttrGenericChoice_t>* out) override;
	const ToolAttrRange_t<int32>* GetIntRange() override;
	const ToolAttrRange_t<float32>* GetFloatRange() override;

private:
	void ReleaseModel();

	int32 m_nValueKind = -1;
	int32 m_nValueFlags = 0;
	CUtlString m_ResourceType;
	int32 m_nParameterID = -1;
	CUtlString m_Name;
	CUtlString m_DisplayName;
	KeyValues3 m_DefaultValue;
	ToolAttrRange_t<int32> m_IntRange;
	ToolAttrRange_t<float32> m_FloatRange;
	CUtlVector<ToolAttrGenericChoice_t> m_Choices;
	// The model whose material groups a material-group parameter offers; one reference held for the attribute's life.
	ToolResource_t* m_hModel = nullptr;
	KeyValues3 m_Metadata;
	CUtlString m_EditorWidget;
	bool m_bRebuildOnChange = false;
};

// Formats a stored parameter value as the property editor shows it for a value kind, and parses such a text back.
void FormatSmartPropParameterValue(int32 valueKind, const KeyValues3& value, CUtlString* out);
void ParseSmartPropParameterValue(int32 valueKind, const char* text, KeyValues3* out);
