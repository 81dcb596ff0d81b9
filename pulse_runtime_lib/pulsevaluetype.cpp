/*
 * Keeps one constant table with a row per Pulse value kind and answers from it what a kind is
 * called and how much storage it needs. The same rows build the schema enum, so lookups and
 * reflection cannot drift apart. Static objects register that enum and the full type with the
 * schema system during start-up. Number lookups index the table directly, which makes row order
 * part of the contract, while name lookups scan it.
 */
#include <pulse_runtime_lib/pulsevaluetype.h>

#include <pulse_runtime_lib/pulseids.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

#include <schemasystem/schemaregistration.h>
#include <schemasystem/schemasystem.h>

#include <cstring>

namespace
{
// Rows in number order, starting at -1; the registered schema enum is made from the same rows.
constexpr PulseValueTypeInfo_t kTypes[] = {
	{PVAL_VOID, "PVAL_VOID", "Void", false, 0, 1},
	{PVAL_BOOL, "PVAL_BOOL", "Boolean", false, 1, 1},
	{PVAL_INT, "PVAL_INT", "Integer", false, 4, 4},
	{PVAL_FLOAT, "PVAL_FLOAT", "Float", false, 4, 4},
	{PVAL_STRING, "PVAL_STRING", "String", false, 8, 8},
	{PVAL_VEC2, "PVAL_VEC2", "Vector2D", false, 8, 4},
	{PVAL_VEC3, "PVAL_VEC3", "Vector", false, 12, 4},
	{PVAL_QANGLE, "PVAL_QANGLE", "Angle", false, 12, 4},
	{PVAL_VEC3_WORLDSPACE, "PVAL_VEC3_WORLDSPACE", "World Vector", false, 12, 4},
	{PVAL_VEC4, "PVAL_VEC4", "Vector4D", false, 16, 4},
	{PVAL_TRANSFORM, "PVAL_TRANSFORM", "Transform", false, 32, 16},
	{PVAL_TRANSFORM_WORLDSPACE, "PVAL_TRANSFORM_WORLDSPACE", "World Transform", false, 32, 16},
	{PVAL_COLOR_RGB, "PVAL_COLOR_RGB", "Color", false, 4, 1},
	{PVAL_GAMETIME, "PVAL_GAMETIME", "Game Time", false, 4, 4},
	{PVAL_EHANDLE, "PVAL_EHANDLE", "Entity Handle", false, 4, 4},
	{PVAL_RESOURCE, "PVAL_RESOURCE", "Resource", false, 8, 8},
	{PVAL_RESOURCE_NAME, "PVAL_RESOURCE_NAME", "Resource Name", false, 224, 8},
	{PVAL_SNDEVT_GUID, "PVAL_SNDEVT_GUID", "SoundEvent Instance Handle", false, 20, 4},
	{PVAL_SNDEVT_NAME, "PVAL_SNDEVT_NAME", "SoundEvent", false, 16, 8},
	{PVAL_ENTITY_NAME, "PVAL_ENTITY_NAME", "Entity Name", false, 8, 8},
	{PVAL_OPAQUE_HANDLE, "PVAL_OPAQUE_HANDLE", "Opaque Handle", false, 4, 4},
	{PVAL_TYPESAFE_INT, "PVAL_TYPESAFE_INT", "Typesafe Int", false, 4, 4},
	{PVAL_MODEL_MATERIAL_GROUP, "PVAL_MODEL_MATERIAL_GROUP", "Material Group", false, 8, 8},
	{PVAL_CURSOR_FLOW, "PVAL_CURSOR_FLOW", nullptr, true, 0, 1},
	{PVAL_VARIANT, "PVAL_VARIANT", "Variant", true, 32, 16},
	{PVAL_UNKNOWN, "PVAL_UNKNOWN", "Unknown", true, 0, 1},
	{PVAL_SCHEMA_ENUM, "PVAL_SCHEMA_ENUM", "Schema Enum", false, 8, 8},
	{PVAL_LUMIRA_PANEL_HANDLE, "PVAL_LUMIRA_PANEL_HANDLE", "Lumira Panel Handle", false, 8, 8},
	{PVAL_TEST_HANDLE, "PVAL_TEST_HANDLE", "Test Handle", false, 4, 4},
	{PVAL_ARRAY, "PVAL_ARRAY", "Array", false, 8, 8},
	{PVAL_TYPESAFE_INT64, "PVAL_TYPESAFE_INT64", "Typesafe Int64", false, 8, 8},
	{PVAL_PARTICLE_EHANDLE, "PVAL_PARTICLE_EHANDLE", "Particle Object", true, 8, 8},
	{PVAL_COUNT, "PVAL_COUNT", nullptr, true, 0, 1},
};
// Rows run from -1 to PVAL_COUNT inclusive, hence the extra two. This catches a missing row but
// not two rows in the wrong order.
static_assert(sizeof(kTypes) / sizeof(kTypes[0]) == PVAL_COUNT + 2);

const SchemaEnumBinding* RegisterPulseValueTypeEnum()
{
	// Built on the first call and shared by later ones, so the static registration and the public
	// getter get the same binding. The table is constexpr and therefore ready even during static
	// initialisation.
	static const SchemaEnumBinding* s_pBinding = [] {
		CSchemaEnumBuilder builder("PulseValueType_t", int32(sizeof(PulseValueType_t)));
		for (const PulseValueTypeInfo_t& t : kTypes)
		{
			// Three outcomes: a name with suppression, as for PVAL_VARIANT; a name alone, as for
			// PVAL_INT; and no name, as for PVAL_CURSOR_FLOW, which is suppressed whatever its
			// flag says.
			if (t.m_pszFriendlyName && t.m_bSuppressed)
				builder.AddEnumerator(t.m_pszName, t.m_nType,
					{SCHEMA_META("MPropertyFriendlyName", t.m_pszFriendlyName),
						SCHEMA_META("MPropertySuppressEnumerator", nullptr)});
			else if (t.m_pszFriendlyName)
				builder.AddEnumerator(t.m_pszName, t.m_nType, {SCHEMA_META("MPropertyFriendlyName", t.m_pszFriendlyName)});
			else
				builder.AddEnumerator(t.m_pszName, t.m_nType, {SCHEMA_META("MPropertySuppressEnumerator", nullptr)});
		}
		return builder.Finish();
	}();
	return s_pBinding;
}
CSchemaStaticRegistration s_PulseValueTypeRegistration(&RegisterPulseValueTypeEnum);

// The full type is known to the schema system as an atomic type of its own name.
struct FullTypeRegistration_t
{
	// Runs during static initialisation, so SchemaSystem() has to be usable that early. Size and
	// alignment are taken from the class and follow any change to it.
	FullTypeRegistration_t()
	{
		SchemaAtomicDecl_t decl;
		decl.m_pszName = "CPulseValueFullType";
		decl.m_nSize = int32(sizeof(CPulseValueFullType));
		decl.m_nAlignment = int32(alignof(CPulseValueFullType));
		SchemaSystem()->GlobalTypeScope()->DeclareAtomicType(decl);
	}
} s_FullTypeRegistration;
} // namespace

const SchemaEnumBinding* GetEnumBinding_PulseValueType_t()
{
	return RegisterPulseValueTypeEnum();
}

// Returns a pointer into the static table, which callers need not free, or null for a number out
// of range. PVAL_COUNT itself is accepted and has a row.
const PulseValueTypeInfo_t* GetPulseValueTypeInfo(int32 type)
{
	if (type < PVAL_VOID || type > PVAL_COUNT)
		return nullptr;
	// The offset makes up for the first row being -1: PVAL_VOID reads index 0 and PVAL_BOOL,
	// number 0, reads index 1.
	return &kTypes[type + 1];
}

const char* PulseValueTypeName(int32 type)
{
	const PulseValueTypeInfo_t* info = GetPulseValueTypeInfo(type);
	return info ? info->m_pszName : nullptr;
}

// The name is given with a length, so it may be a slice of a longer text. On failure *type is left
// untouched.
bool PulseValueTypeFromName(const char* name, int32 length, int32* type)
{
	if (!name || length <= 0)
		return false;
	// The terminator test turns a prefix match into a full one: "PVAL_VEC3" with length 9 also
	// matches the start of PVAL_VEC3_WORLDSPACE, but that row has '_' at index 9 and is passed
	// over.
	for (const PulseValueTypeInfo_t& t : kTypes)
		if (std::strncmp(t.m_pszName, name, std::size_t(length)) == 0 && t.m_pszName[length] == '\0')
		{
			*type = t.m_nType;
			return true;
		}
	return false;
}

// A kind missing from this list counts as having no subtype, so a new subtyped kind must be added
// by hand; the table does not carry this fact.
bool IsPulseSubTypedKind(int32 type)
{
	switch (type)
	{
	case PVAL_EHANDLE:
	case PVAL_RESOURCE:
	case PVAL_RESOURCE_NAME:
	case PVAL_SNDEVT_NAME:
	case PVAL_ENTITY_NAME:
	case PVAL_OPAQUE_HANDLE:
	case PVAL_TYPESAFE_INT:
	case PVAL_SCHEMA_ENUM:
	case PVAL_LUMIRA_PANEL_HANDLE:
	case PVAL_TEST_HANDLE:
	case PVAL_TYPESAFE_INT64:
		return true;
	default:
		return false;
	}
}
