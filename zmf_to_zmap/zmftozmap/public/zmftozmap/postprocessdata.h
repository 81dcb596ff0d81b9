// A map's post-processing description: the ordered stack of colour-correction layers written as one ".zpost" file,
// and the entry points that turn it into its KeyValues3 form and back.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>
#include <schemasystem/schemaregistration.h>
#include <zmftozmap/colorcorrectionlayers.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class CUtlString;
class KeyValues3;
struct KV3TransferScope;

class CPostProcessData
{
public:
	virtual const SchemaClassBinding* GetSchemaBinding() const;
	virtual void Save(CKV3TransferSaveContext* context) const;
	virtual void Load(CKV3TransferLoadContext* context);
	virtual const char* GetClassNameText() const { return "CPostProcessData"; }
	// Destroys every layer.
	virtual ~CPostProcessData();
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPostProcessData)
	static const KV3TransferScope* GetSchemaClassDefaults();

	CPostProcessData() = default;
	CPostProcessData(const CPostProcessData&) = delete;
	CPostProcessData& operator=(const CPostProcessData&) = delete;

	// Destroys the layers and empties the stack.
	void PurgeLayers();
	// The first layer of that kind, bottom first; null when none.
	CColorCorrectionLayer* FindLayerOfType(LayerType_t type) const;

	// Bottom first; owned. A null entry is a layer that could not be made (it stays null through save and load).
	CUtlVector<CColorCorrectionLayer*> m_layers;
};

// Saves data into root as the root of a post-processing file: a table whose "_class" is "CPostProcessData",
// followed by its members. False, with root null and the transfer's error text in error (when given), after any
// reported problem.
bool SavePostProcessDataToKV3(const CPostProcessData& data, KeyValues3* root, CUtlString* error = nullptr);

// Replaces data's layers by those stored in root (a table as SavePostProcessDataToKV3 writes it). Every member that
// root lacks takes its class default and a layer that cannot be made stays null; false when anything was reported,
// with the messages in error (when given). data is usable either way.
bool LoadPostProcessDataFromKV3(const KeyValues3& root, CPostProcessData* data, CUtlString* error = nullptr);
