// IBaseToolAttr: one editable property of a class, and CBaseToolAttr, the base that stores its description.
// An attribute describes the property of every object of its owner class; each per-object operation is given the
// object through an HToolAttrTableInstance and never keeps it.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <plinth0/color.h>

#include <cstdint>
#include <toolattributes/toolattrinterfaces.h>

class IBaseToolAttr
{
public:
	virtual ~IBaseToolAttr() = default;

	virtual const char* GetName() const = 0;
	virtual const char* GetOwnerClassName() const { return ""; }
	virtual const char* GetHelpContextName() const { return ""; }
	virtual const char* GetHelpId() const { return ""; }
	virtual ToolAttrValueKind_t GetValueKind() const = 0;
	virtual ToolAttrEditorKind_t GetEditorKind() const { return TOOLATTR_EDITOR_DEFAULT; }
	virtual const char* GetEditorParam() const { return ""; }
	// Never null: a shared empty value when the attribute has no metadata of its own.
	virtual const KeyValues3* GetMetadata() const;
	virtual IToolAttr_Value* AsValue() { return nullptr; }
	virtual IToolAttr_Array* AsArray() { return nullptr; }
	// A handle on the embedded record of a record-valued attribute; the invalid handle otherwise.
	virtual HToolAttrTableInstance GetSubTableInstance(const HToolAttrTableInstance&) { return {}; }
	virtual IToolAttr_KV3* AsKV3() { return nullptr; }
	virtual void* QueryExtraInterfaceA() { return nullptr; }
	virtual IToolAttr_Map* AsMap() { return nullptr; }
	virtual void* QueryExtraInterfaceB() { return nullptr; }
	virtual bool IsWritable(const HToolAttrTableInstance&) { return true; }
	virtual bool IsHiddenByDefault(const HToolAttrTableInstance&) { return false; }
	// Suppressed attributes are never listed.
	virtual bool IsSuppressed(const HToolAttrTableInstance&) { return false; }
	virtual void GetDisplayName(const HToolAttrTableInstance&, CUtlString* out) { *out = GetName(); }
	virtual int32 GetAutoExpand() const { return 0; }
	virtual const char* GetGroupName() const { return ""; }
	virtual bool GetHelpInfo(CUtlString* /*context*/, CUtlString* /*id*/) const { return false; }
	virtual bool QueryOwnerCondition(const HToolAttrTableInstance&, uintptr_t /*a*/, uintptr_t /*b*/) { return false; }
	virtual void GetDescription(const HToolAttrTableInstance&, CUtlString* /*out*/) {}
	virtual int32 GetSortPriority() const { return 0; }
	virtual bool IsRequired() const { return false; }
	virtual bool IsImportant() const { return false; }
	virtual bool GetOptionFlag() const { return true; }
	virtual bool QueryUndescribedValue(const HToolAttrTableInstance&, bool* out)
	{
		*out = false;
		return false;
	}
	virtual bool RemoveOverride(const HToolAttrTableInstance&) { return false; }
	virtual int32 GetOverrideState(const HToolAttrTableInstance&) { return 0; }
	// false removes the object's own value, leaving the inherited one.
	virtual void SetOverride(const HToolAttrTableInstance&, bool /*on*/, uint32 /*flags*/ = 0) {}
	virtual bool IsDefaultValue(const HToolAttrTableInstance&, bool* known)
	{
		if (known)
			*known = false;
		return false;
	}
	// True when IsDefaultValue answers from the held value alone, and always knows: every instance holding an equal
	// value gets the same answer (no default worked out by the owner, no parts below the value). A caller asking about
	// many objects of one table may then keep one answer per value.
	virtual bool IsDefaultFromValueAlone() const { return false; }
	virtual bool ResetToDefaultValue(const HToolAttrTableInstance&) { return false; }
	virtual bool CaptureDefaultValue(const HToolAttrTableInstance&) { return false; }
	virtual bool CopyValue(const HToolAttrTableInstance& /*from*/, const HToolAttrTableInstance& /*to*/) { return false; }
	virtual void GetCustomCommands(const HToolAttrTableInstance&, CUtlVector<ToolAttrCommandDescription_t>*) {}
	// 0 not handled, 1 done, 2 failed.
	virtual int32 ExecuteCustomCommand(const HToolAttrTableInstance&, const char* /*commandId*/) { return 0; }
	virtual int32 ExecuteOwnerCommand(const HToolAttrTableInstance&, uintptr_t /*a*/, uintptr_t /*b*/) { return 0; }
	virtual bool GetDefaultColor(const HToolAttrTableInstance&, Color*) { return false; }
	virtual bool GetIcon(CUtlString*) const { return false; }
	virtual bool IsValueEmpty(const HToolAttrTableInstance&) { return false; }
	virtual bool GetAlert(const HToolAttrTableInstance&, CUtlString* /*out*/) { return false; }
	virtual const char* GetTypeEditorName() const { return ""; }
	// The metadata member "editor" as text, "" when absent.
	virtual const char* GetEditorWidget() const;
	virtual void OnPreValueChange(const HToolAttrTableInstance&, uint32 /*flags*/) {}
	virtual void OnPostValueChange(const HToolAttrTableInstance&, uint32 /*flags*/) {}
	virtual void SetRebuildPropertyEditorOnChange() {}
	virtual bool ShouldRebuildPropertyEditorOnChange() const { return false; }
	virtual bool QueryAttributeCondition(const HToolAttrTableInstance&) { return false; }
	virtual void GetEditContext(const HToolAttrTableInstance&, CToolEditContextQuery_Base*) {}
};

// Attribute flags read by the concrete attributes.
enum : uint32
{
	TOOLATTR_FLAG_SUPPRESSED = 1u << 0,
	TOOLATTR_FLAG_NO_COPY = 1u << 1,
};

// The stored description of an attribute. Tables fill the members directly when they build an attribute.
class CBaseToolAttr : public IBaseToolAttr
{
public:
	CBaseToolAttr();
	~CBaseToolAttr() override;
	CBaseToolAttr(const CBaseToolAttr&) = delete;
	CBaseToolAttr& operator=(const CBaseToolAttr&) = delete;

	const char* GetName() const override { return m_Name.Get(); }
	const char* GetOwnerClassName() const override { return m_OwnerClassName.Get(); }
	const char* GetHelpContextName() const override { return m_HelpContextName.Get(); }
	const char* GetHelpId() const override { return m_HelpId.Get(); }
	ToolAttrEditorKind_t GetEditorKind() const override { return ToolAttrEditorKind_t(m_nEditorKind); }
	const char* GetEditorParam() const override { return m_EditorParam.Get(); }
	const KeyValues3* GetMetadata() const override { return &m_Metadata; }
	bool IsHiddenByDefault(const HToolAttrTableInstance&) override { return m_bHiddenByDefault; }
	bool IsSuppressed(const HToolAttrTableInstance&) override { return m_bSuppressed; }
	void GetDisplayName(const HToolAttrTableInstance&, CUtlString* out) override { *out = m_DisplayName; }
	int32 GetAutoExpand() const override { return m_nAutoExpand; }
	const char* GetGroupName() const override { return m_GroupName.Get(); }
	bool GetHelpInfo(CUtlString* context, CUtlString* id) const override;
	void GetDescription(const HToolAttrTableInstance&, CUtlString* out) override { *out = m_Description; }
	int32 GetSortPriority() const override { return m_nSortPriority; }
	bool IsRequired() const override { return m_bRequired; }
	bool GetOptionFlag() const override { return m_bOptionFlag; }
	bool GetIcon(CUtlString* out) const override;
	const char* GetEditorWidget() const override;
	void SetRebuildPropertyEditorOnChange() override { m_bRebuildOnChange = true; }
	bool ShouldRebuildPropertyEditorOnChange() const override { return m_bRebuildOnChange; }

	// Adds an enumerated choice while the editor kind is 0 or 2, making it 2; the base has no choice list.
	virtual void AddChoice(const char* label, int32 value, const char* description);

	// Sets name, owner class name and help context name; a non-empty help context gives the help id
	// "EmbeddedProperty.<owner>.<name>".
	void SetNames(const char* name, const char* ownerClassName, const char* helpContextName);

	// Metadata writes go to the innermost table named by "__current_metadata_table_stack" when there is one.
	void AppendMetadataValue(const KV3MemberName_t& name, bool value);
	void AppendMetadataValue(const KV3MemberName_t& name, int32 value);
	void AppendMetadataValue(const KV3MemberName_t& name, const char* value);

	CUtlString m_Name;
	CUtlString m_OwnerClassName;
	CUtlString m_HelpContextName;
	CUtlString m_HelpId;
	int32 m_nEditorKind = TOOLATTR_EDITOR_DEFAULT;
	CUtlString m_GroupName;
	CUtlString m_DisplayName;
	CUtlString m_Description;
	CUtlString m_EditorParam;
	int32 m_nAutoExpand = 0;
	bool m_bSuppressed = false;
	bool m_bHiddenByDefault = false;
	bool m_bOptionFlag = true;
	bool m_bRebuildOnChange = false;
	int32 m_nSortPriority = 0;
	bool m_bRequired = false;
	KeyValues3 m_Metadata;
	CUtlString m_IconName;
	uint32 m_nAttributeFlags = 0;

private:
	KeyValues3* MetadataTarget();
};

// The help context that the tables of the document library give their attributes.
inline constexpr const char* TOOLATTR_EMBEDDED_PROPERTIES_KEY = "dravik_embedded_properties";
