// How Pulse cells and libraries describe themselves into game-data classes for the graph editor: the
// class-description records, the description operations and the keys they write into a class's metadata table.
#pragma once

#include <plinth0/platform.h>

class CGameDataClass;
class CKV3TransferSaveContext;
class GameData;
class KeyValues3;
struct PulseBindingClass_t;
struct PulseBindingFunction_t;
struct PulseBindingParam_t;
struct PulseHostBindingRegistration_t;

// ---- class-description records ----

using PulseClassPopulateFn_t = void (*)(CGameDataClass* gameDataClass);

// Offers the description of one game-data class ("CPulseCell_LimitCount", "BaseDomain", ...).
struct PulseClassDescRegistration_t
{
	PulseClassDescRegistration_t* m_pNext = nullptr;
	const char* m_pszClassName = nullptr;
	PulseClassPopulateFn_t m_pfnPopulate = nullptr;
};

// Head of the list, newest first (a record links in at the head).
PulseClassDescRegistration_t* GetPulseClassDescRegistrations();
void LinkPulseClassDescRegistration(PulseClassDescRegistration_t* record);
// The newest record of that class name (exact text); null when none is linked.
const PulseClassDescRegistration_t* FindPulseClassDescRegistration(const char* className);
// Links the runtime's own records (the base domain, the base cells and the runtime's cells). Idempotent; a reader
// of the list calls it first.
void LinkPulseGameDataDescriptions();

// The class of that name in the game data, made with its record's populate operation when absent (made empty
// when no record describes it).
CGameDataClass* FindOrAddPulseGameDataClass(GameData* gameData, const char* className);

// ---- description operations ----

// Modes of DescribeFunctionSignature.
enum PulseSignatureMode_t : int32
{
	PULSE_SIGNATURE_INPARAMS = 0,		 // "pulse_inparams", associated with the full name, returns described
	PULSE_SIGNATURE_INFLOW = 1,			 // "pulse_inparams", associated with the name after "::", returns described
	PULSE_SIGNATURE_OUTPARAMS = 2,		 // "pulse_outparams", returns not described
	PULSE_SIGNATURE_RETURN_TYPE = 3,	 // "pulse_outparams", and "expected_return_type" from the first return value
};

// "pulse_feature_tag" when the library carries one, then each function described in inflow mode and added as an
// inflow.
void AddPulseMethodGroup(CGameDataClass* gameDataClass, const PulseBindingClass_t* library);
// Appends one element to "pulse_inflows" (no duplicate check).
void AddPulseInflow(CGameDataClass* gameDataClass, const PulseBindingFunction_t* function);
// Adds or replaces (name compared ignoring case) one element of "pulse_outflows". The host binding, when given,
// contributes the parameters of its signatures for this outflow to "pulse_outparams". `extraFlag` is passed by
// callers (the interval timer's "On Interval") and not used.
void AddPulseOutflow(CGameDataClass* gameDataClass, const char* outflowName, const char* friendlyName,
	const char* description, bool isDefault, bool extraFlag, const PulseHostBindingRegistration_t* hostBinding);
// The new "pulse_node_custom_attributes" element for the field, or null when one exists already (case ignored).
KeyValues3* AddPulseCustomAttribute(CGameDataClass* gameDataClass, const char* fieldName);
void AddObservableBoolExpressionAttribute(CGameDataClass* gameDataClass, const char* fieldName,
	const char* friendlyName, const char* description);
// Sets "is_selector" every time; the attribute element only once per field.
void AddSelectorOutflowListAttribute(CGameDataClass* gameDataClass, const char* fieldName, const char* friendlyName,
	const char* description);

void DescribeFunctionSignature(KeyValues3& metadata, const PulseBindingFunction_t* function, int32 mode);
// One member of the target table per parameter (or return value), named by it.
void DescribeFunctionParams(const PulseBindingFunction_t* function, KeyValues3& target);
void DescribeFunctionReturns(const PulseBindingFunction_t* function, KeyValues3& target);
// The parameter's entry, written at the context's current value.
void DescribePulseParameter(const PulseBindingParam_t& param, CKV3TransferSaveContext& context);

// "generic_node_category" unless the category is -1 (7 marks requirement cells).
void SetGenericNodeCategory(CGameDataClass* gameDataClass, int32 category);
// "domain_scope" with the scope's module name.
void SetDomainScope(CGameDataClass* gameDataClass, int32 scope);
// "requirement_pass" and "requirement_summary_expr", only on a class whose category is 7.
void SetRequirementInfo(CGameDataClass* gameDataClass, int32 pass, const char* summaryExpr);
// Merges PulseApiFeature_t flags into "allowed_api_features" (flags text, or an int32 when no text can be made).
void SetAllowedApiFeatures(CGameDataClass* gameDataClass, int32 features);
// A display name beginning with "CPulseCell_" (any case) loses that prefix.
void SetDefaultCellFriendlyName(CGameDataClass* gameDataClass);
// The text after the first "::", or the whole text.
const char* StripClassQualifier(const char* text);

// ---- the steps cell descriptions share ----

// Friendly name and description, inheritance from the base's editor class (found or made through its record)
// with the class defaults as overrides, "MZDataNodeType" and "MZDataOverlayType" 0 where absent, and the mark of
// the populating schema module. `baseClassName` may be null.
void BeginPulseCellDescription(CGameDataClass* gameDataClass, const char* friendlyName, const char* description,
	const char* baseClassName, const KeyValues3* classDefaults);
// Inherits from the named class (found or made through its record) with the defaults as overrides.
CGameDataClass* InheritPulseGameDataClass(CGameDataClass* gameDataClass, const char* baseClassName,
	const KeyValues3* classDefaults);
// "hidden_in_tool" and "selector_has_specificity".
void SetPulseCellToolFlags(CGameDataClass* gameDataClass, bool hiddenInTool, bool selectorHasSpecificity);
// A table member of the metadata holding `name`: true for each name ("supported_domains", "allowed_requirements").
void SetPulseMetaNameSet(CGameDataClass* gameDataClass, const char* key, const char* const* names, int32 count);
// A variable made from the cell member of that name, with the display name, the help text (empty unless given), its
// default from the class defaults, the variable type (GameDataVariableType) and an explicit "hidden" false.
class CGameDataVariable;
CGameDataVariable* AddPulseCellVariable(CGameDataClass* gameDataClass, const char* fieldName, const char* displayName,
	int32 variableType, const KeyValues3* classDefaults, const char* help = "");
// Choices of a variable from the enumerators of a runtime enum: value the enumerator name, label its display name,
// help its description.
void SetPulseVariableChoicesFromEnum(CGameDataVariable* variable, const char* enumName);
// The class-defaults table of a registered cell schema class; null when none.
const KeyValues3* FindPulseCellClassDefaults(const char* schemaClassName);

// What a concrete cell's description does before its own steps, in this order: friendly name and description,
// inheritance (with the cell's class defaults), the zero node and overlay types, the populated-from mark,
// `SetRequirementInfo`, the tool flags, "allowed_requirements", "supported_domains", `SetDefaultCellFriendlyName`, the class type,
// "expect_default_outflow" and `AddPulseMethodGroup` with the cell's binding class (when it has one).
struct PulseCellDescription_t
{
	const char* m_pszFriendlyName = "";
	const char* m_pszDescription = "";
	const char* m_pszBaseClass = nullptr;
	int32 m_nRequirementPass = 1;
	const char* m_pszRequirementSummary = "";
	bool m_bHiddenInTool = false;
	bool m_bSelectorHasSpecificity = false;
	const char* const* m_ppszAllowedRequirements = nullptr; // "allowed_requirements" when given
	int32 m_nAllowedRequirementCount = 0;
	const char* const* m_ppszSupportedDomains = nullptr;
	int32 m_nSupportedDomainCount = 0;
	int32 m_nClassType = 17; // zdata
	bool m_bExpectDefaultOutflow = true;
};
void DescribePulseCell(CGameDataClass* gameDataClass, const PulseCellDescription_t& description);
// "supported_domains" of the runtime's own cells.
extern const char* const g_pszPulseBaseDomainOnly[1];
// Parses KeyValues3 text (no header) into the table member `key`; false, member untouched, when it does not parse.
bool SetPulseMetaKV3Text(CGameDataClass* gameDataClass, const char* key, const char* text);
