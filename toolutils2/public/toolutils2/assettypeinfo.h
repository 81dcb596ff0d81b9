// The records of the asset-type registry: the family of asset-type infos headed by CSimpleAssetTypeInfo, saved
// with "_class", and the configuration root CAssetTypeConfig that owns a list of them and of warnings. No road of
// the importer reads or writes them; the schema registration and its class operations are their users.
#pragma once

#include <toolutils2/assettypesubrecords.h>

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
struct KV3TransferScope;
struct SchemaClassBinding;

class CResourceAssetTypeInfo;
class CBitmapAssetTypeInfo;
class CMapAssetTypeInfo;
class CZMMDAssetTypeInfo;

class CSimpleAssetTypeInfo
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	CSimpleAssetTypeInfo();
	// The description of the object's own class.
	virtual const SchemaClassBinding* GetSchemaBinding() const;
	// Writes the members into the save context's current table.
	virtual void Save(CKV3TransferSaveContext* context) const;
	// Reads the members from the load context's current value with the own class's defaults table.
	virtual void Load(CKV3TransferLoadContext* context);
	// What a save writes into "_class".
	virtual const char* GetClassNameText() const;
	virtual ~CSimpleAssetTypeInfo();

	// The read-only forms answer what the others answer.
	const CResourceAssetTypeInfo* AsResourceAssetTypeInfo() const;
	virtual CResourceAssetTypeInfo* AsResourceAssetTypeInfo();
	const CBitmapAssetTypeInfo* AsBitmapAssetTypeInfo() const;
	virtual CBitmapAssetTypeInfo* AsBitmapAssetTypeInfo();
	const CMapAssetTypeInfo* AsMapAssetTypeInfo() const;
	virtual CMapAssetTypeInfo* AsMapAssetTypeInfo();
	const CZMMDAssetTypeInfo* AsZMMDAssetTypeInfo() const;
	virtual CZMMDAssetTypeInfo* AsZMMDAssetTypeInfo();

	// The members of this class from the current value; KV3OwnClassDefaultsMarker() stands for its own table.
	void LoadSimpleMembers(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
	void SaveSimpleMembers(CKV3TransferSaveContext* context) const;

	// Neither loaded nor saved.
	CUtlString m_UnstoredName;

	CUtlString m_FriendlyName;
	CUtlString m_Ext;
	CUtlString m_IconLg;
	CUtlString m_IconSm;
	CUtlVector<CUtlString> m_SuppressSubstrings;
	CUtlVector<CUtlString> m_AdditionalExtensions;
	CUtlVector<AssetEngineCommand_t> m_EngineCommands;
	CUtlVector<CUtlString> m_LimitToMods;
	CUtlVector<CUtlString> m_ExcludeFromMods;
	CUtlVector<CUtlString> m_HideForRetailMods;
	CUtlString m_PreviewThumbnailOverlayIcon;
	bool m_bHideTypeByDefault = false;
	bool m_bCannotBeShown = false;
	bool m_bIsNontrivialChildAssetType = false;
	bool m_bSuppressFullFingerprintCalculation = false;
	bool m_bIgnoreCompiledState = false;
	bool m_bContentFileIsText = false;
	bool m_bPrefersLivePreview = false;
	bool m_bPresentInGameTree = false;
	bool m_bShouldCompileErrorFallbackToDisk = false;
	bool m_bUnrecognizedReferencesAreErrors = false;
	int32 m_nAssetTypeVersion = 0;
	CUtlString m_Test_InjectSearchable;
};

class CResourceAssetTypeInfo : public CSimpleAssetTypeInfo
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	const SchemaClassBinding* GetSchemaBinding() const override;
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override;
	~CResourceAssetTypeInfo() override;
	using CSimpleAssetTypeInfo::AsResourceAssetTypeInfo;
	CResourceAssetTypeInfo* AsResourceAssetTypeInfo() override { return this; }

	// The base members, then this class's, with the same defaults table (the marker: this class's own).
	void LoadResourceMembers(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);

	CUtlString m_CompilerIdentifier;
	CUtlVector<CUtlString> m_CompileDependsOnResourceTypes;
	CUtlVector<ResourceBlockTypeInfo_t> m_Blocks;
	CUtlString m_RequiredSpecialDependency;
	bool m_bPreventDirectCompile = false;
	bool m_bCannotBeAMultiParentChildCompile = false;
	bool m_bPrefersIconForThumbnail = false;
	bool m_bAllowedToCompileInTestMode = false;
};

class CBitmapAssetTypeInfo : public CSimpleAssetTypeInfo
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	const SchemaClassBinding* GetSchemaBinding() const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override;
	using CSimpleAssetTypeInfo::AsBitmapAssetTypeInfo;
	CBitmapAssetTypeInfo* AsBitmapAssetTypeInfo() override { return this; }
};

class CMapAssetTypeInfo : public CResourceAssetTypeInfo
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	const SchemaClassBinding* GetSchemaBinding() const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override;
	// A map is not answered as a resource type, although it derives from one.
	using CResourceAssetTypeInfo::AsResourceAssetTypeInfo;
	CResourceAssetTypeInfo* AsResourceAssetTypeInfo() override { return nullptr; }
	using CSimpleAssetTypeInfo::AsMapAssetTypeInfo;
	CMapAssetTypeInfo* AsMapAssetTypeInfo() override { return this; }
};

class CZMMDAssetTypeInfo : public CSimpleAssetTypeInfo
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	const SchemaClassBinding* GetSchemaBinding() const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override;
	using CSimpleAssetTypeInfo::AsZMMDAssetTypeInfo;
	CZMMDAssetTypeInfo* AsZMMDAssetTypeInfo() override { return this; }
};

// The configuration root: owns the records its lists point to (an element may be null).
class CAssetTypeConfig
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	CAssetTypeConfig() = default;
	~CAssetTypeConfig();
	CAssetTypeConfig(const CAssetTypeConfig&) = delete;
	CAssetTypeConfig& operator=(const CAssetTypeConfig&) = delete;

	CUtlVector<CSimpleAssetTypeInfo*> m_AssetTypes;
	CUtlVector<CAssetWarning*> m_AssetWarnings;
};

// Writes both lists into the save context's current table: asset types as tables with "_class", warnings as plain
// tables, null entries as null.
void SaveAssetTypeConfig(const CAssetTypeConfig& config, CKV3TransferSaveContext* context);
// One asset-type element: null for a null pointer, else a table with "_class" filled by the record's Save.
void SaveAssetTypePointer(CKV3TransferSaveContext* context, const CSimpleAssetTypeInfo* record, KeyValues3* value);
