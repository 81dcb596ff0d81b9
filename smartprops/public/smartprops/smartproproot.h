// The definition root: the data of one zsmart file (content version, depth limit, variables, choices, root elements
// and modifiers, optional Pulse graph). The root owns every object of its tree and frees each once.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <schemasystem/schemaregistration.h>
#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartproptypes.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class CSmartPropChoice;
class CSmartPropElement;
class CSmartPropEvaluationContext;
class CSmartPropModifier;
class CSmartPropParameterValueStore;
class CSmartPropSelectionCriteria;
class CSmartPropVariable;
struct SmartPropPathName_t;

class CSmartPropRoot
{
public:
	DECLARE_SCHEMA_CLASS(CSmartPropRoot);

	static constexpr int32 kMaxDepthCap = 1000;

	CSmartPropRoot() = default;
	CSmartPropRoot(const CSmartPropRoot&) = delete;
	CSmartPropRoot& operator=(const CSmartPropRoot&) = delete;
	~CSmartPropRoot();

	// Reads the members one by one (table, else the root's class defaults, else the empty value), then takes
	// ownership of every object of the tree (TakeOwnershipOfTree).
	void Load(CKV3TransferLoadContext* context);
	void Save(CKV3TransferSaveContext* context) const;

	// Applies the root modifiers and evaluates the root elements (with the evaluation code).
	void Evaluate(CSmartPropEvaluationContext& context) const;
	int32 GetMaxDepth(IAttributeEvaluationContext& context) const;

	int32 GetVariableCount() const { return m_Variables.Count(); }
	int32 FindVariableIndex(const char* name) const;
	const char* GetVariableName(int32 index) const;
	void GetVariableTypeInfo(int32 index, int32* kind, CUtlString* typeDetail, int32* dataType) const;
	bool IsVariableExposed(int32 index) const;
	void WriteVariableDefault(int32 index, KeyValues3* out) const;
	void GetVariableValue(int32 index, const CSmartPropParameterValueStore& store, KeyValues3* out) const;
	CSmartPropChoice* GetChoice(int32 index) const;
	void CollectParameterDescriptions(CUtlVector<SmartPropParameterDesc_t>& out) const;
	void CollectPathNames(CUtlVector<SmartPropPathName_t>& out) const;

	// Records every element, modifier and criteria reachable from the root once (in tree order), so that the
	// destructor frees each of them exactly once; objects met a second time are recorded once only.
	void TakeOwnershipOfTree();
	const CUtlVector<CSmartPropElement*>& GetOwnedElements() const { return m_OwnedElements; }

	int32 m_nContentVersion = 0;
	CSmartPropAttributeInt m_nMaxDepth{32};
	CUtlVector<CSmartPropVariable*> m_Variables;
	CUtlVector<CSmartPropChoice*> m_Choices;
	CUtlVector<CSmartPropElement*> m_Children;
	CUtlVector<CSmartPropModifier*> m_Modifiers;
	// The Pulse graph's resource name and, when resolved, a counted handle released through its service.
	CUtlString m_PulseGraphName;
	ResourceHandle_t m_hPulseGraph = nullptr;
	IResourceHandleService* m_pPulseGraphService = nullptr;

private:
	void FreeTree();

	CUtlVector<CSmartPropElement*> m_OwnedElements;
	CUtlVector<CSmartPropModifier*> m_OwnedModifiers;
	CUtlVector<CSmartPropSelectionCriteria*> m_OwnedCriteria;
};
