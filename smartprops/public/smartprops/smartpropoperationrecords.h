// Small records held by value in the lists of the colour and material operations, with their vector transfer.
#pragma once

#include <schemasystem/schemaregistration.h>
#include <smartprops/evaluatedattribute.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
struct KV3TransferScope;

struct ColorChoice_t
{
	DECLARE_SCHEMA_CLASS(ColorChoice_t);

	ColorChoice_t() = default;
	ColorChoice_t(const ColorChoice_t& other) = default;
	ColorChoice_t& operator=(const ColorChoice_t& other) = default;
	~ColorChoice_t();

	void Load(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
	void Save(CKV3TransferSaveContext* context) const;

	CSmartPropAttributeColor m_Color{Color(255, 255, 255, 255)};
	CSmartPropAttributeFloat m_flWeight{1.0f};
};

struct MaterialGroupChoice_t
{
	DECLARE_SCHEMA_CLASS(MaterialGroupChoice_t);

	MaterialGroupChoice_t() = default;
	MaterialGroupChoice_t(const MaterialGroupChoice_t& other) = default;
	MaterialGroupChoice_t& operator=(const MaterialGroupChoice_t& other) = default;
	~MaterialGroupChoice_t();

	void Load(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
	void Save(CKV3TransferSaveContext* context) const;

	CSmartPropAttributeMaterialGroup m_MaterialGroupName;
	CSmartPropAttributeFloat m_flWeight{1.0f};
};

struct CSmartPropMaterialReplacement
{
	DECLARE_SCHEMA_CLASS(CSmartPropMaterialReplacement);

	CSmartPropMaterialReplacement() = default;
	CSmartPropMaterialReplacement(const CSmartPropMaterialReplacement& other) = default;
	CSmartPropMaterialReplacement& operator=(const CSmartPropMaterialReplacement& other) = default;
	~CSmartPropMaterialReplacement();

	void Load(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
	void Save(CKV3TransferSaveContext* context) const;

	CSmartPropAttributeMaterialName m_OriginalMaterial;
	CSmartPropAttributeMaterialName m_ReplacementMaterial;
};

// A list member of records: the array under the member name (an element that is no table loads the record's
// defaults; a value that is no array gives an empty list), and its save as an array of plain tables.
template <class T>
void LoadRecordVector(CKV3TransferLoadContext* context, const char* member, const KV3TransferScope* defaults, CUtlVector<T>& out);
template <class T>
void SaveRecordVector(CKV3TransferSaveContext* context, const char* member, const CUtlVector<T>& list);

// The element operations of a record vector: 0 count, 1-2 address of element a, 3 swap a and b, 4 insert b default
// records before a, 5 remove b elements from a, 6 set the count to a; -1 otherwise.
template <class T>
int64 RecordVectorOps(int32 request, CUtlVector<T>& vector, int32 a, int32 b);
