// The schema types of the runtime's members (the table files only): texts, value types and KeyValues3 values are
// atomic types known by name, the records are classes of the module found by name, and the containers are
// collections of their element's type with an element callback.
#pragma once

#include "pulseschematable.h"

#include <keyvalues3/keyvalues3.h>
#include <mathlib/colorgradient.h>
#include <mathlib/piecewisecurve.h>
#include <plinth0/bufferstring.h>
#include <plinth0/globalsymbol.h>
#include <plinth0/utlleanvector.h>
#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulseexecutionhistory.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulseoutflow.h>
#include <pulse_runtime_lib/pulserequirementoutflow.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>
#include <pulse_runtime_lib/pulsevariant.h>

// The atomic type of that name (declared on first use); role and type arguments for handles and maps.
const CSchemaType* PulseAtomicType(const char* name, int32 size, int32 alignment);
// The binding of a class of the module by name, resolved when a reader asks.
const SchemaClassBinding* PulseSchemaClassByName(const char* name);

template <class T>
struct PulseSchemaName
{
	static constexpr const char* k_pszAtomic = nullptr;
	static constexpr const char* k_pszClass = nullptr;
};
#define PULSE_SCHEMA_ATOMIC(T, name)                                                                                   \
	template <>                                                                                                        \
	struct PulseSchemaName<T>                                                                                          \
	{                                                                                                                  \
		static constexpr const char* k_pszAtomic = name;                                                               \
		static constexpr const char* k_pszClass = nullptr;                                                             \
	};
#define PULSE_SCHEMA_CLASS(T, name)                                                                                    \
	template <>                                                                                                        \
	struct PulseSchemaName<T>                                                                                          \
	{                                                                                                                  \
		static constexpr const char* k_pszAtomic = nullptr;                                                            \
		static constexpr const char* k_pszClass = name;                                                                \
	};

PULSE_SCHEMA_ATOMIC(PulseSymbol_t, "PulseSymbol_t")
PULSE_SCHEMA_ATOMIC(CPulseValueFullType, "CPulseValueFullType")
PULSE_SCHEMA_ATOMIC(CKV3MemberNameWithStorage, "CKV3MemberNameWithStorage")
PULSE_SCHEMA_ATOMIC(KeyValues3, "KeyValues3")
PULSE_SCHEMA_ATOMIC(CGlobalSymbol, "CGlobalSymbol")
PULSE_SCHEMA_ATOMIC(CGlobalSymbolCaseSensitive, "CGlobalSymbolCaseSensitive")
PULSE_SCHEMA_ATOMIC(CBufferString, "CBufferString")
PULSE_SCHEMA_ATOMIC(CPiecewiseCurve, "CPiecewiseCurve")
PULSE_SCHEMA_ATOMIC(CColorGradient, "CColorGradient")
PULSE_SCHEMA_ATOMIC(CPulseVariant, "CPulseVariant")

// Outflow connections whose launched cursors receive a signature's arguments, or resume with them; they add no
// members to their bases and name the type of such outflow members.
struct SignatureOutflow_Continue : CPulse_OutflowConnection
{
};
struct SignatureOutflow_Resume : CPulse_ResumePoint
{
};
PULSE_SCHEMA_CLASS(SignatureOutflow_Continue, "SignatureOutflow_Continue")
PULSE_SCHEMA_CLASS(SignatureOutflow_Resume, "SignatureOutflow_Resume")
PULSE_SCHEMA_CLASS(PulseRegisterMap_t, "PulseRegisterMap_t")
PULSE_SCHEMA_CLASS(CPulse_OutflowConnection, "CPulse_OutflowConnection")
PULSE_SCHEMA_CLASS(CPulse_ResumePoint, "CPulse_ResumePoint")
PULSE_SCHEMA_CLASS(CPulse_RegisterInfo, "CPulse_RegisterInfo")
PULSE_SCHEMA_CLASS(CPulse_Chunk, "CPulse_Chunk")
PULSE_SCHEMA_CLASS(CPulse_Variable, "CPulse_Variable")
PULSE_SCHEMA_CLASS(CPulse_Constant, "CPulse_Constant")
PULSE_SCHEMA_CLASS(CPulse_DomainValue, "CPulse_DomainValue")
PULSE_SCHEMA_CLASS(CPulse_BlackboardReference, "CPulse_BlackboardReference")
PULSE_SCHEMA_CLASS(CPulseRuntimeMethodArg, "CPulseRuntimeMethodArg")
PULSE_SCHEMA_CLASS(CPulse_PublicOutput, "CPulse_PublicOutput")
PULSE_SCHEMA_CLASS(CPulse_OutputConnection, "CPulse_OutputConnection")
PULSE_SCHEMA_CLASS(CPulse_InvokeBinding, "CPulse_InvokeBinding")
PULSE_SCHEMA_CLASS(CPulse_CallInfo, "CPulse_CallInfo")
PULSE_SCHEMA_CLASS(PulseGraphExecutionHistoryEntry_t, "PulseGraphExecutionHistoryEntry_t")
PULSE_SCHEMA_CLASS(PulseGraphExecutionHistoryNodeDesc_t, "PulseGraphExecutionHistoryNodeDesc_t")
PULSE_SCHEMA_CLASS(PulseGraphExecutionHistoryCursorDesc_t, "PulseGraphExecutionHistoryCursorDesc_t")
PULSE_SCHEMA_CLASS(OutflowWithRequirements_t, "OutflowWithRequirements_t")
PULSE_SCHEMA_CLASS(PulseSelectorOutflowList_t, "PulseSelectorOutflowList_t")

template <class T>
struct PulseFieldTypeOf
{
	static const CSchemaType* Get()
	{
		using Names = PulseSchemaName<T>;
		if constexpr (Names::k_pszAtomic != nullptr)
			return PulseAtomicType(Names::k_pszAtomic, int32(sizeof(T)), int32(alignof(T)));
		else if constexpr (Names::k_pszClass != nullptr)
		{
			static const CSchemaType s_Type = [] {
				CSchemaType t;
				t.m_nCategory = SCHEMA_TYPE_DECLARED_CLASS;
				t.m_nSize = int32(sizeof(T));
				t.m_nAlignment = uint8(alignof(T));
				t.m_pfnClass = [] { return PulseSchemaClassByName(Names::k_pszClass); };
				return t;
			}();
			return &s_Type;
		}
		else
			return SchemaTypeOf<T>();
	}
};

// Owned pointers to records of the module (the cells' pointers are the registry's own).
template <class T>
struct PulseFieldTypeOf<T*>
{
	static const CSchemaType* Get()
	{
		if constexpr (PulseSchemaName<T>::k_pszClass != nullptr)
		{
			static const CSchemaType s_Type = [] {
				CSchemaType t;
				t.m_nCategory = SCHEMA_TYPE_POINTER;
				t.m_nSize = int32(sizeof(T*));
				t.m_nAlignment = uint8(alignof(T*));
				t.m_pElementType = PulseFieldTypeOf<T>::Get();
				t.m_pfnClass = [] { return PulseSchemaClassByName(PulseSchemaName<T>::k_pszClass); };
				return t;
			}();
			return &s_Type;
		}
		else
			return SchemaTypeOf<T*>();
	}
};

template <class V, class E>
const CSchemaType* PulseCollectionType()
{
	static const CSchemaType s_Type = [] {
		CSchemaType t;
		t.m_nCategory = SCHEMA_TYPE_ATOMIC_COLLECTION;
		t.m_nSize = int32(sizeof(V));
		t.m_nAlignment = uint8(alignof(V));
		t.m_pElementType = PulseFieldTypeOf<E>::Get();
		t.m_pfnCollectionOps = &SchemaContainerCollectionOps<V>;
		return t;
	}();
	return &s_Type;
}

template <class E>
struct PulseFieldTypeOf<CUtlVector<E>>
{
	static const CSchemaType* Get() { return PulseCollectionType<CUtlVector<E>, E>(); }
};
template <class E, class I>
struct PulseFieldTypeOf<CUtlLeanVector<E, I>>
{
	static const CSchemaType* Get() { return PulseCollectionType<CUtlLeanVector<E, I>, E>(); }
};
template <class E, int N>
struct PulseFieldTypeOf<CUtlVectorFixedGrowable<E, N>>
{
	static const CSchemaType* Get() { return PulseCollectionType<CUtlVectorFixedGrowable<E, N>, E>(); }
};

template <class T>
const CSchemaType* PulseFieldType()
{
	return PulseFieldTypeOf<T>::Get();
}

// Named types that a C++ member type does not tell: game times, handles, ordered maps.
const CSchemaType* PulseGameTimeType();
const CSchemaType* PulseGraphDefHandleType();
// "CUtlOrderedMap" of a key type over a value type, with the size and alignment of the member holding it.
const CSchemaType* PulseOrderedMapType(const CSchemaType* key, const CSchemaType* value, int32 size, int32 alignment);
