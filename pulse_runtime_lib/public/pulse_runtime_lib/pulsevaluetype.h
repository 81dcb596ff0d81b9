// The kinds of value a Pulse graph computes, with their names, storage and sub-type rules.
#pragma once

#include <plinth0/platform.h>

enum PulseValueType_t : int32
{
	PVAL_INVALID = -1,
	PVAL_VOID = -1,
	PVAL_BOOL = 0,
	PVAL_INT = 1,
	PVAL_FLOAT = 2,
	PVAL_STRING = 3,
	PVAL_VEC2 = 4,
	PVAL_VEC3 = 5,
	PVAL_QANGLE = 6,
	PVAL_VEC3_WORLDSPACE = 7,
	PVAL_VEC4 = 8,
	PVAL_TRANSFORM = 9,
	PVAL_TRANSFORM_WORLDSPACE = 10,
	PVAL_COLOR_RGB = 11,
	PVAL_GAMETIME = 12,
	PVAL_EHANDLE = 13,
	PVAL_RESOURCE = 14,
	PVAL_RESOURCE_NAME = 15,
	PVAL_SNDEVT_GUID = 16,
	PVAL_SNDEVT_NAME = 17,
	PVAL_ENTITY_NAME = 18,
	PVAL_OPAQUE_HANDLE = 19,
	PVAL_TYPESAFE_INT = 20,
	PVAL_MODEL_MATERIAL_GROUP = 21,
	PVAL_CURSOR_FLOW = 22,
	PVAL_VARIANT = 23,
	PVAL_UNKNOWN = 24,
	PVAL_SCHEMA_ENUM = 25,
	PVAL_LUMIRA_PANEL_HANDLE = 26,
	PVAL_TEST_HANDLE = 27,
	PVAL_ARRAY = 28,
	PVAL_TYPESAFE_INT64 = 29,
	PVAL_PARTICLE_EHANDLE = 30,
	PVAL_COUNT = 31,
};

// One row of the kind table.
struct PulseValueTypeInfo_t
{
	int32 m_nType;
	const char* m_pszName;		   // enumerator name
	const char* m_pszFriendlyName; // null when the kind has none
	bool m_bSuppressed;			   // left out of editor pick lists
	int32 m_nSize;
	int32 m_nAlignment;
};

// The row of a kind; null for a number without enumerator.
const PulseValueTypeInfo_t* GetPulseValueTypeInfo(int32 type);
// Enumerator name, or null.
const char* PulseValueTypeName(int32 type);
// Number of the enumerator with exactly that name; false when there is none.
bool PulseValueTypeFromName(const char* name, int32 length, int32* type);
// Kinds whose text form may carry a sub-type after a colon.
bool IsPulseSubTypedKind(int32 type);
