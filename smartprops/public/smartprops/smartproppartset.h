// The output of an evaluation: placed model parts and the shared tables they index into.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/resourcename.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/transform.h>
#include <plinth0/color.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utlvector.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class CSmartPropPartSet;
class CSmartPropAttributeTable;
class CSmartPropParameterValueStore;
class CSmartPropEvaluator;
struct SmartPropElementConfig_t;
struct SmartPropLocator_t;
struct SmartPropChoiceHandle_t;
struct SmartPropNamedPathReference_t;
struct SmartPropShape_t;
struct SmartPropDefinitionResource_t;
struct matrix3x4_t;

using SmartPropElementPath_t = CUtlIntString<int32, 6>;

enum SmartPropDeformationMode_t : int32
{
	SMARTPROP_DEFORMATION_NONE = 0,
	SMARTPROP_DEFORMATION_RIGID = 1,
	SMARTPROP_DEFORMATION_FULL = 2,
};

constexpr int SMARTPROP_MAX_PARTS = 10000;

struct SmartPropPart_t
{
	SmartPropPart_t() = default;
	SmartPropPart_t(const SmartPropPart_t& other) = default;
	SmartPropPart_t& operator=(const SmartPropPart_t& other) = default;

	const CResourceNameTyped& GetResourceName() const;
	const CLatticeDeformer* GetDeformer() const;
	const struct SmartPropMaterialOverrideTable_t* GetMaterialOverrideTable() const;
	// Tint of a listed material: white and false when the tint table does not map it.
	bool GetTintForMaterial(const char* materialName, Color& out) const;
	bool GetCastShadows() const;
	const char* GetMaterialGroup() const;
	int32 GetLodLevel() const;
	const char* GetSurfacePropertyOverride() const;
	const char* GetEntityClassName() const;
	const KeyValues3& GetEntityKeys() const;
	const KeyValues3& GetEntitySpawnFlags() const;
	bool HasEntityKeys() const;
	KeyValues3* FindOrCreateEntityKeys();
	void AddEntitySpawnFlag(const char* name);
	void ComputeWorldMatrix(const CTransform& parent, const CLatticeDeformer* deformer, matrix3x4_t& out) const;
	// The two halves of ComputeWorldMatrix, for callers that place many parts under one parent or one part under
	// several parents: the part's own matrix (transform and non-uniform scale), then its placement under a parent's
	// matrix (SmartPropTransformMatrix). Together they give ComputeWorldMatrix's matrix bit for bit.
	void ComputeOwnMatrix(matrix3x4_t& out) const;
	void PlaceOwnMatrix(const matrix3x4_t& parent, const matrix3x4_t& own, const CLatticeDeformer* deformer,
		matrix3x4_t& out) const;
	void ComputeWorldTransform(const CTransform& parent, const CLatticeDeformer* deformer, CTransform& out, Vector& outScale) const;

	void Load(CKV3TransferLoadContext& context);
	void Save(CKV3TransferSaveContext& context) const;

	// Ordered by use, as thousands of parts are written in one phase of a procedural pass and read in the next: what
	// the passes after an evaluation read of every part (item look-up, bounds) fills the first 64 bytes; then the
	// element path, whose spilled ids end right where the keys begin, so emptying a part reads one span of 32 bytes.
	CTransform m_Transform;
	Vector m_vNonUniformScale{1.0f, 1.0f, 1.0f};
	int32 m_nDeformationMode = SMARTPROP_DEFORMATION_FULL;
	CSmartPropPartSet* owner = nullptr;
	int32 m_nResourceNameIndex = -1;
	int32 m_nDeformerIndex = -1;
	SmartPropElementPath_t m_ElementPath;
	KeyValues3 m_Keys;
	int32 m_nMaterialOverrideTableIndex = -1;
	int32 m_nMaterialTintTableIndex = -1;
	Color m_TintColor{255, 255, 255, 255};
};

// The matrix of a transform as parts are placed under it.
void SmartPropTransformMatrix(const CTransform& transform, matrix3x4_t& out);

struct SmartPropMaterialOverrideTable_t
{
	void Clear() { m_ReplacementTable.RemoveAll(); }
	const CResourceNameTyped& GetReplacementName(const char* materialName) const;

	CSmartPropPartSet* owner = nullptr;
	CUtlHashMap<int32, int32> m_ReplacementTable;
};

struct SmartPropMaterialTintTable_t
{
	CUtlHashMap<int32, Color> m_TintTable;
};

class CSmartPropPartSet
{
public:
	CSmartPropPartSet();
	CSmartPropPartSet(const CSmartPropPartSet& other);
	CSmartPropPartSet& operator=(const CSmartPropPartSet& other);
	~CSmartPropPartSet();

	// At the part limit the scratch part comes back and nothing changes.
	SmartPropPart_t& AddPart(const CResourceNameTyped& model, int32 deformerIndex, int32 overrideTableIndex, int32 tintTableIndex,
		int32 deformationMode);
	int32 FindOrAddResourceName(const CResourceNameTyped& name);
	int32 AddDeformer(const CLatticeDeformer& deformer);
	int32 AddMaterialOverrideTable(int32 copyFrom);
	void SetMaterialReplacement(int32 table, const CResourceNameTyped& replaced, const CResourceNameTyped& replacement);
	int32 AddMaterialTintTable(int32 copyFrom);
	void SetMaterialTint(int32 table, const CResourceNameTyped& material, Color color);
	SmartPropMaterialOverrideTable_t* GetMaterialOverrideTable(int32 index);
	const SmartPropMaterialOverrideTable_t* GetMaterialOverrideTable(int32 index) const;
	SmartPropMaterialTintTable_t* GetMaterialTintTable(int32 index);
	const SmartPropMaterialTintTable_t* GetMaterialTintTable(int32 index) const;
	CLatticeDeformer* GetDeformer(int32 index);
	const CLatticeDeformer* GetDeformer(int32 index) const;
	// Moves the whole set by T (T applied last).
	void Transform(const CTransform& transform);
	void Purge();
	// Empties the set but keeps its storage, for a set that is filled again at once.
	void RemoveAll();

	void Load(CKV3TransferLoadContext& context);
	void Save(CKV3TransferSaveContext& context) const;

	int PartCount() const { return m_Parts.Count(); }

	SmartPropPart_t scratchPart;
	CUtlVector<SmartPropPart_t> m_Parts;
	CUtlVector<CResourceNameTyped> m_ResourceNames;
	CUtlVector<CLatticeDeformer> m_Deformers;
	CUtlVector<SmartPropMaterialOverrideTable_t> m_MaterialOverrideTables;
	CUtlVector<SmartPropMaterialTintTable_t> m_MaterialTintTables;
};

// Deformation-mode cast of a KV3 value with the transfer context's reports.
int32 CastKV3ToDeformationMode(const KeyValues3& value, CKV3TransferLoadContext* context);

class CSmartPropEvaluationContext;

// Hands the context the attribute scopes of what is evaluated (a document node's markup and that of its
// surroundings) before the evaluation starts.
class ISmartPropAttributeScopeSource
{
public:
	virtual void AddAttributeScopes(CSmartPropEvaluationContext& context) const = 0;

protected:
	~ISmartPropAttributeScopeSource() = default;
};

// Runs a definition into a part set (the map node calls it for every evaluation).
struct SmartPropEvaluationRequest_t
{
	CSmartPropEvaluator* m_pHost = nullptr;
	const SmartPropDefinitionResource_t* m_pDefinition = nullptr;
	CTransform m_Transform;
	Color m_TintColor{255, 255, 255, 255};
	int32 m_nRandomSeed = 0; // kept for callers; nothing reads it
	const CSmartPropParameterValueStore* m_pParameterValues = nullptr;
	const CSmartPropAttributeTable* m_pAttributes = nullptr;
	// Scopes added after m_pAttributes (which, when given, is the first); null for none.
	const ISmartPropAttributeScopeSource* m_pAttributeScopes = nullptr;
	const CUtlVector<SmartPropNamedPathReference_t>* m_pPathReferences = nullptr;
	// The input shapes (paths) the caller hands in, found by name; null for none.
	const CUtlVector<SmartPropShape_t>* m_pShapes = nullptr;
	CUtlVector<SmartPropElementConfig_t>* m_pElementConfigs = nullptr; // in and out
	const CUtlVector<struct SmartPropElementAction_t>* m_pElementActions = nullptr;
	void* m_pHostData = nullptr;
	CUtlVector<SmartPropLocator_t>* m_pLocatorsOut = nullptr;
	CUtlVector<SmartPropChoiceHandle_t>* m_pChoiceHandlesOut = nullptr;
};
void EvaluateSmartPropDefinition(const SmartPropEvaluationRequest_t& request, CSmartPropPartSet& out);
