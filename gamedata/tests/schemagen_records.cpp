/*
 * Registers the test enums and classes with the schema system, along with the metadata the
 * game-data generator works from. Metadata values that are not text are passed by address, so they
 * are constants with static storage at the top. Fields whose C++ member is only raw bytes get
 * their type from Atomic or Map, through SCHEMA_FIELD_AS. Functions that metadata refers to by
 * name are registered from a static object's constructor, under the same names the records use.
 */
#include "schemagen_records.h"

#include <gamedata/fgdfromschema.h>
#include <gamedata/toolattrhost.h>
#include <keyvalues3/keyvalues3.h>
#include <schemasystem/schemasystem.h>

namespace
{
// The records keep the addresses of these numbers, so they can't be replaced by literals or
// locals.
const int32 kFive = 5;
const int32 kThree = 3;
const int32 kMinusOne = -1;
const uint32 kTint = 0x04030201u; // red 1, green 2, blue 3, alpha 4
// A pair holds two strings under one metadata key. Here the first names the field and the second
// its editor, which lets CGenThing choose an editor for m_nC from the class record.
const SchemaMetaPair_t kEditorOverride = {"m_nC", "SliderEditor"};
const SchemaMetaPair_t kContextValue = {"mode", "fast"};
const SchemaMetaPair_t kContextKey = {"target", "m_nB"};
const SchemaMetadataEntryData_t kMapMeta[] = {{"MAtomicTransfersAsMap", nullptr}};

// Declares a templated or plain library-like type in the global type scope without needing the
// real C++ type. The arguments used depend on the kind: one type for SCHEMA_ATOMIC_T, two for
// SCHEMA_ATOMIC_TT, and the integer for SCHEMA_ATOMIC_I, as with m_Weapon.
const CSchemaType* Atomic(const char* name, SchemaAtomicKind_t kind, SchemaAtomicRole_t role,
	const CSchemaType* a = nullptr, const CSchemaType* b = nullptr, int64 integer = 0, bool map = false)
{
	SchemaAtomicDecl_t decl;
	decl.m_pszName = name;
	decl.m_nSize = 8;
	decl.m_nKind = kind;
	decl.m_nRole = role;
	decl.m_pArgument = a;
	decl.m_pSecondArgument = b;
	decl.m_nIntArgument = integer;
	// Only maps get metadata; for other types the declaration keeps its defaults. The count of 1
	// has to match kMapMeta.
	if (map)
	{
		decl.m_pMetadata = kMapMeta;
		decl.m_nMetadataCount = 1;
	}
	return SchemaSystem()->GlobalTypeScope()->DeclareAtomicType(decl);
}

// With transfersAsMap false the result has the same kind and the same two arguments but another
// name and no map metadata. That gives m_PlainPair a type that differs from a map in just those
// points.
const CSchemaType* Map(const CSchemaType* key, const CSchemaType* value, bool transfersAsMap = true)
{
	return Atomic(transfersAsMap ? "CUtlOrderedMap" : "CUtlPair", SCHEMA_ATOMIC_TT, SCHEMA_ATOMIC_ROLE_NONE, key,
		value, 0, transfersAsMap);
}

// Fills in defaults by KV3 key. CGenThing names this function in its MGetKV3ClassDefaults entry,
// so the keys have to fit that class's fields.
void GenThingDefaults(KeyValues3& defaults)
{
	// Differs from the 0 in the member's own initializer, so the two sources of a default can be
	// told apart.
	defaults.SetMemberInt("m_nDefaulted", 42);
	// The key is the transfer name given to m_nRenamed; the member's name is not used.
	defaults.SetMemberString("renamed_key", "from defaults");
}

// Appends a single choice to the caller's list.
void GenProvider(CUtlVector<LeafPropertyChoice_t>* out)
{
	// AddToTail returns the new index, and the reference is taken after the append because growing
	// the vector can move its elements. It must not be kept across another append.
	LeafPropertyChoice_t& choice = (*out)[out->AddToTail()];
	choice.m_sValue = "provided";
}

// The constructor of the static object runs during static initialization, so both functions can be
// found by name before any test body starts.
struct Registrations_t
{
	Registrations_t()
	{
		// This text has to equal the MGetKV3ClassDefaults value in CGenThing's record, as the
		// function is found by name.
		RegisterSchemaClassDefaultsFn("GenThingDefaults", &GenThingDefaults);
		// The name comes from the shared constant, but the records of m_nChoice and m_nProvided
		// spell out "GenProvider", so a change to one needs a change to the other.
		RegisterSchemaLeafProviderFn(kGenProviderName, &GenProvider);
	}
} s_Registrations;

const CSchemaType* F32()
{
	return GetSchemaBuiltinType(SCHEMA_BUILTIN_FLOAT32);
}
} // namespace

// The records from here on set similar cases side by side. EGenMode has an enumerator with a
// friendly name, one without and a suppressed one. CGenThing repeats m_nShared from its base under
// another friendly name and suppresses m_flBaseOnly by name. One of its two MFgdHelper texts is
// cut short on purpose of contrast with the complete one, and m_nC's range has one number where
// m_nB's has two. m_nChoice names both a choice list and a provider, m_nProvided only the
// provider.
SCHEMA_BEGIN_ENUM(EGenMode)
SCHEMA_ENUMERATOR("GEN_MODE_A", GEN_MODE_A, SCHEMA_META("MPropertyFriendlyName", "Mode A"))
SCHEMA_ENUMERATOR("GEN_MODE_B", GEN_MODE_B)
SCHEMA_ENUMERATOR("GEN_MODE_HIDDEN", GEN_MODE_HIDDEN, SCHEMA_META("MPropertySuppressEnumerator", nullptr))
SCHEMA_END_ENUM()

SCHEMA_BEGIN_ENUM(EGenFlags)
SCHEMA_ENUM_IS_FLAGS()
SCHEMA_ENUMERATOR("GEN_FLAG_X", GEN_FLAG_X)
SCHEMA_ENUMERATOR("GEN_FLAG_Y", GEN_FLAG_Y)
SCHEMA_END_ENUM()

SCHEMA_BEGIN_ENUM(EntitySubclassScope_t)
SCHEMA_ENUMERATOR("SUBCLASS_SCOPE_NONE", SUBCLASS_SCOPE_NONE)
SCHEMA_ENUMERATOR("SUBCLASS_SCOPE_WEAPONS", SUBCLASS_SCOPE_WEAPONS,
	SCHEMA_META("MEntitySubclassScopeFile", "scripts/weapons.vdata"))
SCHEMA_END_ENUM()

SCHEMA_BEGIN_CLASS(CGenResourceInfo)
SCHEMA_CLASS_METADATA(SCHEMA_META("MResourceTypeForInfoType", "vmdl"))
SCHEMA_FIELD(m_nUnused)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CGenTick)
SCHEMA_CLASS_METADATA(SCHEMA_META("MIsBoxedIntegerType", nullptr))
SCHEMA_FIELD(m_Value)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CGenEditorStruct)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyCustomEditor", "CurveEditor"))
SCHEMA_FIELD(m_flKey)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CGenPlainStruct)
SCHEMA_FIELD(m_nA)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CGenShape)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyPolymorphicClass", nullptr), SCHEMA_META("MPropertyFriendlyName", "Shape"),
	SCHEMA_META("MPropertyDescription", "Any shape"))
SCHEMA_FIELD(m_flSize)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CGenSphere)
SCHEMA_BASE(CGenShape)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Sphere"), SCHEMA_META("MPropertyDescription", "Round"))
SCHEMA_FIELD(m_flRadius)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CGenBox)
SCHEMA_BASE(CGenShape)
SCHEMA_CLASS_METADATA(SCHEMA_META("MHideInPolymorphicClassList", nullptr), SCHEMA_META("MPropertyFriendlyName", "Box"),
	SCHEMA_META("MPropertyDescription", "Square"))
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CGenCone)
SCHEMA_BASE(CGenShape)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", ""), SCHEMA_META("MPropertyDescription", ""))
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CGenAbstractShape)
SCHEMA_BASE(CGenShape)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CGenBase)
SCHEMA_CLASS_METADATA(SCHEMA_META("MZDataNodeType", &kFive))
SCHEMA_FIELD(m_nShared, SCHEMA_META("MPropertyFriendlyName", "Shared From Base"))
SCHEMA_FIELD(m_flBaseOnly)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CGenThing)
SCHEMA_BASE(CGenBase)
SCHEMA_CLASS_MODULE("gen_module")
SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Thing"), SCHEMA_META("MFgdHelper", "sphere { radius = 4 }"),
	SCHEMA_META("MFgdHelper", "broken {"), SCHEMA_META("MGetKV3ClassDefaults", "GenThingDefaults"),
	SCHEMA_META("MPropertySuppressBaseClassField", "m_flBaseOnly"),
	SCHEMA_META("MPropertyAttributeEditorOverride", &kEditorOverride),
	SCHEMA_META("MZDataComponentValidParents", "a;b;c"), SCHEMA_META("MZDataNodeTintColor", &kTint),
	SCHEMA_META("MCustomFGDMetadata", "{ custom = true MZDataFileExtension = \"text\" __populated_from_schema_modules = [ \"text_module\" ] }"),
	SCHEMA_META("MZDataFileExtension", "thing"), SCHEMA_META("MZDataVirtualNodeFactoryFn", "GenFactory"),
	SCHEMA_META("MPropertyArrayElementNameKey", "m_nMode"), SCHEMA_META("MZDataSingleton", nullptr),
	SCHEMA_META("MZDataOutlinerIconExpr", "icon()"))
SCHEMA_FIELD(m_nShared, SCHEMA_META("MPropertyFriendlyName", "Shared From Thing"))
SCHEMA_FIELD(m_bOn, SCHEMA_META("MPropertyStartGroup", "Look"), SCHEMA_META("MPropertyRequired", nullptr))
SCHEMA_FIELD(m_flA, SCHEMA_META("MPropertyAttributeRange", "biased 0 1"))
SCHEMA_FIELD(m_nB, SCHEMA_META("MPropertyGroupName", "Other"), SCHEMA_META("MPropertyAttributeRange", "0 1"))
SCHEMA_FIELD(m_nC, SCHEMA_META("MPropertyAttributeRange", "0"))
SCHEMA_FIELD(m_vPos)
SCHEMA_FIELD(m_vFive)
SCHEMA_FIELD(m_szLabel)
SCHEMA_FIELD(m_nMode)
SCHEMA_FIELD(m_nFlags)
SCHEMA_FIELD(m_Nested)
SCHEMA_FIELD_AS(m_EnumMap, Map(SchemaTypeOf<EGenMode>(), F32()))
SCHEMA_FIELD_AS(m_StringMap, Map(GetSchemaTypeCUtlString(), F32()))
SCHEMA_FIELD_AS(m_FloatMap, Map(F32(), F32()))
SCHEMA_FIELD_AS(m_PlainPair, Map(GetSchemaTypeCUtlString(), F32(), false))
SCHEMA_FIELD(m_Tick)
SCHEMA_FIELD(m_pShape)
SCHEMA_FIELD(m_Curve)
SCHEMA_FIELD(m_Plain)
SCHEMA_FIELD(m_nOverridden, SCHEMA_META("MPropertyCustomFGDType", "integer"))
SCHEMA_FIELD(m_flCustom, SCHEMA_META("MPropertyCustomFGDType", "string"))
SCHEMA_FIELD_AS(m_Tint, Atomic("Color", SCHEMA_ATOMIC_PLAIN, SCHEMA_ATOMIC_ROLE_NONE),
	SCHEMA_META("MPropertyColorPlusAlpha", nullptr))
SCHEMA_FIELD_AS(m_Tint2, Atomic("Color", SCHEMA_ATOMIC_PLAIN, SCHEMA_ATOMIC_ROLE_NONE))
SCHEMA_FIELD_AS(m_Optional, Atomic("CGenOptional", SCHEMA_ATOMIC_T, SCHEMA_ATOMIC_ROLE_OPTIONAL, F32()))
SCHEMA_FIELD_AS(m_Embedded, Atomic("CGenEmbedded", SCHEMA_ATOMIC_T, SCHEMA_ATOMIC_ROLE_EMBEDDED_SUBCLASS,
	SchemaTypeOf<CGenShape>()))
SCHEMA_FIELD_AS(m_Embedded2, Atomic("CGenEmbedded", SCHEMA_ATOMIC_T, SCHEMA_ATOMIC_ROLE_EMBEDDED_SUBCLASS,
	SchemaTypeOf<CGenShape>()))
SCHEMA_FIELD_AS(m_Model, Atomic("CGenHandle", SCHEMA_ATOMIC_T, SCHEMA_ATOMIC_ROLE_STRONG_HANDLE,
	SchemaTypeOf<CGenResourceInfo>()))
SCHEMA_FIELD_AS(m_Weapon, Atomic("CGenSubclassName", SCHEMA_ATOMIC_I, SCHEMA_ATOMIC_ROLE_SUBCLASS_NAME, nullptr,
	nullptr, SUBCLASS_SCOPE_WEAPONS))
SCHEMA_FIELD_AS(m_Sound, Atomic("CGenSoundName", SCHEMA_ATOMIC_PLAIN, SCHEMA_ATOMIC_ROLE_SOUND_EVENT_NAME))
SCHEMA_FIELD_AS(m_Bits, Atomic("CGenEnumBits", SCHEMA_ATOMIC_T, SCHEMA_ATOMIC_ROLE_ENUM_BIT_VECTOR,
	SchemaTypeOf<EGenFlags>()))
SCHEMA_FIELD(m_nRenamed, SCHEMA_META("MKV3TransferName", "renamed_key"))
SCHEMA_FIELD(m_nSkipped, SCHEMA_META("MFgdFromSchemaCompletelySkipField", nullptr))
SCHEMA_FIELD(m_nHidden, SCHEMA_META("MPropertyHideField", nullptr), SCHEMA_META("MPropertySortPriority", &kThree),
	SCHEMA_META("MPropertyFlattenStretchFactor", &kMinusOne))
SCHEMA_FIELD(m_nChoice, SCHEMA_META("MPropertyAttributeChoiceName", "colors"),
	SCHEMA_META("MPropertyLeafChoiceProviderFn", "GenProvider"))
SCHEMA_FIELD(m_nProvided, SCHEMA_META("MPropertyLeafChoiceProviderFn", "GenProvider"))
SCHEMA_FIELD(m_nEnable, SCHEMA_META("MZDataEnableKey", nullptr))
SCHEMA_FIELD(m_nCustom, SCHEMA_META("MCustomFGDMetadata", "{ extra = 5 group = \"FromText\" }"),
	SCHEMA_META("MPropertyGroupName", "Custom"))
SCHEMA_FIELD(m_nDefaulted)
SCHEMA_FIELD(m_nContext, SCHEMA_META("MPropertyEditContextOverrideValue", &kContextValue),
	SCHEMA_META("MPropertyEditContextOverrideKey", &kContextKey))
SCHEMA_END_CLASS()

namespace
{
// Passed by address like the constants above, so it also needs static storage.
const int32 kTwo = 2;
}

// The version keys cover a number and -1 in both places: m_nVersioned has minimum 2 and maximum
// -1, while m_nUnversioned has a minimum of -1 and no maximum.
SCHEMA_BEGIN_CLASS(CGenOperator)
SCHEMA_FIELD(m_flAdvanced, SCHEMA_META("MParticleAdvancedField", nullptr))
SCHEMA_FIELD(m_flHiddenOnly, SCHEMA_META("MPropertyHideField", nullptr))
SCHEMA_FIELD(m_nVersioned, SCHEMA_META("MParticleMinVersion", &kTwo), SCHEMA_META("MParticleMaxVersion", &kMinusOne))
SCHEMA_FIELD(m_nUnversioned, SCHEMA_META("MParticleMinVersion", &kMinusOne))
SCHEMA_FIELD(m_bOptional, SCHEMA_META("MParticleInputOptional", nullptr))
SCHEMA_END_CLASS()
