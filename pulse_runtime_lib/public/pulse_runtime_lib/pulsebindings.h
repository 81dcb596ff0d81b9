// Binding records of graph-callable functions: one static class record per library or publishing cell class,
// one function record per function, parameter descriptors built lazily, and the process-wide registry the
// records link themselves into at start-up. Graphs name a function by "Class::Function".
#pragma once

#include <pulse_runtime_lib/pulsevariant.h>

class CBasePulseGraphInstance;
class CPulseExecCursor;
class CPulseCell_Base;
class CPulseArgumentList;
class CKV3TransferSaveContext;
class KeyValues3;

// One schema metadata entry. "MPropertyEditContextOverrideValue" and "MPropertyEditContextOverrideKey" carry a
// (key, value) pair as the text "key=value".
struct PulseBindingMetadata_t
{
	const char* m_pszKey;
	const char* m_pszValue; // null for a flag entry
};

struct PulseBindingParam_t
{
	uint32 m_nNameToken = 0; // string token of the lower-cased name
	int32 m_nReserved = -1;
	const char* m_pszName = "";
	CPulseValueFullType m_Type;
	CPulseVariant m_DefaultValue; // invalid unless the parameter has a default
	uint16 m_nMetadataCount = 0;
	const PulseBindingMetadata_t* m_pMetadata = nullptr;
	// Adds editor keys of the parameter ("polymorphic_arg" for arrays).
	void (*m_pfnDescribe)(KeyValues3* table) = nullptr;
	// Writes the editor default; null: the stored default is written.
	void (*m_pfnWriteDefault)(CKV3TransferSaveContext* context) = nullptr;
};

// A parameter record: the name with its token, the type, and the metadata entries it points at.
PulseBindingParam_t MakePulseBindingParam(const char* name, int32 type, const char* subType = nullptr,
	const PulseBindingMetadata_t* metadata = nullptr, uint16 metadataCount = 0);

// Adapter from argument lists to the native function: 0 on success, -2 for a cell method called without a cell.
using PulseInvokeFn_t = int32 (*)(CBasePulseGraphInstance* instance, CPulseExecCursor* cursor, CPulseCell_Base* cell,
	void* invokeContext, CPulseArgumentList* in, uint32 movableMask, CPulseArgumentList* out);

struct PulseBindingFunction_t
{
	const char* m_pszQualifiedName; // "Class::Function"
	const char* m_pszDisplayName;
	const char* m_pszDescription;
	int32 m_nParamCount;
	const PulseBindingParam_t* (*m_pfnGetParams)();
	int32 m_nResultCount;
	const PulseBindingParam_t* (*m_pfnGetResults)();
	uint16 m_nMetadataCount;
	const PulseBindingMetadata_t* m_pMetadata;
	uint8 m_bStatic;	   // 1: library function, no cell
	uint8 m_bFlowFunction; // 1: sits on the execution flow
	uint8 m_Reserved[2];
	uint32 m_nRequiredHostMask; // 4: needs the cursor's invoke context; 8: may yield the cursor
	uint8 m_nMethodFlag; // 1: a cell method that takes open arguments (whatever values the graph passes, by name)
	PulseInvokeFn_t m_pfnInvoke;
};

struct PulseBindingClass_t
{
	PulseBindingClass_t* m_pNext; // registry link
	const char* m_pszDomain;
	uint32 m_nFeatureTag;
	int32 m_nFunctionCount;
	const PulseBindingFunction_t* m_pFunctions;
	const void* m_pReserved[2];
	const char* m_pszClassName;
	uint8 m_bIsCellClass;
	uint8 m_bIsDomainClass;
};

// Head of the registry list, newest first.
PulseBindingClass_t* GetPulseBindingRegistry();
// Links the record in at the head (static initialisers call it).
void RegisterPulseBindingClass(PulseBindingClass_t* record);
// Unlinks a record (test fixtures that register temporary classes).
void UnregisterPulseBindingClass(PulseBindingClass_t* record);
// The function record of a qualified name ("CPulseMathlib::Sin"), exact text; null when none is registered.
const PulseBindingFunction_t* FindPulseBindingFunction(const char* qualifiedName);
// The newest class record of that class name (exact text); null when none is registered.
const PulseBindingClass_t* FindPulseBindingClass(const char* className);
// The record whose function name is `function` on a class record named `className` (method bindings name only the
// method; the cell supplies the class).
const PulseBindingFunction_t* FindPulseBindingMethod(const char* className, const char* function);

// Links a class record into the registry when the program starts.
struct CPulseBindingClassRegistration
{
	explicit CPulseBindingClassRegistration(PulseBindingClass_t* record) { RegisterPulseBindingClass(record); }
};

// Functions a host class supplies for a cell class; here only signatures whose values travel with an outflow
// ("MPulseSignatureForOutflow" names the outflow). Only the leading fields of each signature record are read.
struct PulseHostBindingRegistration_t
{
	PulseHostBindingRegistration_t* m_pNext = nullptr;
	const char* m_pszHostClassName = nullptr;
	int32 m_nSignatureCount = 0;
	const PulseBindingFunction_t* m_pSignatures = nullptr;
	const char* m_pszCellClassName = nullptr;
};

// Head of the host-binding list, newest first.
PulseHostBindingRegistration_t* GetPulseHostBindingRegistrations();
void LinkPulseHostBindingRegistration(PulseHostBindingRegistration_t* record);
// The newest record for a cell class (exact text); null when none is linked.
const PulseHostBindingRegistration_t* FindPulseHostBindingRegistration(const char* cellClassName);
