/*
 * Describes the entity system's classes in two forms, as save maps and as schema bindings, and
 * adds its log channels, a console variable and a component helper. Static constructors complete
 * the save maps and link the helper at start-up. Schema registration then comes in through
 * RegisterEntity2Schema, one pass per call: pass 0 puts the field types in s_Types, pass 1
 * declares template names and enums, and pass 2 installs the class bindings. Those bindings are
 * built once, from whatever s_Types holds at that moment, so pass 0 must come before pass 2.
 * Bindings of classes with saved state point at the same map objects that FindEntity2SaveDataMap
 * hands out.
 */
#include <gamedata/entity2module.h>

#include <appframework/convar.h>
#include <appframework/moduleexports.h>
#include <gamedata/entityidentity.h>
#include <plinth0/bufferstring.h>
#include <plinth0/convartypes.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemaregistration.h>
#include <schemasystem/schemasystem.h>

#include <algorithm>
#include <initializer_list>

#include <cstddef>
#include <cstring>

namespace
{
// ---- save descriptions ----

DataMapField_t s_IdentityFields[] = {
	{2, "m_name", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 8},
	{SAVEDATA_FIELD_CUSTOM, "m_pAttributes", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 8},
};
DataMapField_t s_IOOutputFields[] = {
	{SAVEDATA_FIELD_CUSTOM, "m_Value", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 16},
};
// One blank entry with a null name. Fill counts it like any other, so the map ends up with a field
// count of 1.
DataMapField_t s_ScriptComponentFields[] = {
	{0, nullptr, 0, 0, 0, nullptr, 0},
};
// The leading numbers follow VariantFieldType_t: 2 is a string_t, 13 an entity handle, 5 an
// integer, 1 a float. The fields lie without gaps: three of 8 bytes from 0, then four of 4 bytes
// from 24, ending at 40.
const DataMapField_t s_ConnectionDescFields[] = {
	{2, "m_targetDesc", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 8},
	{2, "m_targetInput", 8, 1, SAVEDATA_FIELD_SAVED, nullptr, 8},
	{2, "m_valueOverride", 16, 1, SAVEDATA_FIELD_SAVED, nullptr, 8},
	{13, "m_hTarget", 24, 1, SAVEDATA_FIELD_SAVED, nullptr, 4},
	{5, "m_nTargetType", 28, 1, SAVEDATA_FIELD_SAVED, nullptr, 4},
	{5, "m_nTimesToFire", 32, 1, SAVEDATA_FIELD_SAVED, nullptr, 4},
	{1, "m_flDelay", 36, 1, SAVEDATA_FIELD_SAVED, nullptr, 4},
};
// The offset counts from the start of the whole object, not of the derived part: 40 is where the
// seven fields of the base description end.
const DataMapField_t s_ConnectionFields[] = {
	{6, "m_bMarkedForRemoval", 40, 1, SAVEDATA_FIELD_SAVED, nullptr, 1},
};
// The set-up below reaches m_variantValue by its index, 8, so an entry added or moved ahead of it
// means changing that index too.
DataMapField_t s_QueuedEventFields[] = {
	{SAVEDATA_FIELD_FIRE_TIME, "m_flFireTime", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 4},
	{5, "m_targetType", 4, 1, SAVEDATA_FIELD_SAVED, nullptr, 4},
	{2, "m_pTarget", 8, 1, SAVEDATA_FIELD_SAVED, nullptr, 8},
	{2, "m_pTargetInput", 16, 1, SAVEDATA_FIELD_SAVED, nullptr, 8},
	{13, "m_hActivator", 24, 1, SAVEDATA_FIELD_SAVED, nullptr, 4},
	{13, "m_hCaller", 28, 1, SAVEDATA_FIELD_SAVED, nullptr, 4},
	{13, "m_hEntTarget", 32, 1, SAVEDATA_FIELD_SAVED, nullptr, 4},
	{5, "m_nOutputID", 36, 1, SAVEDATA_FIELD_SAVED, nullptr, 4},
	{SAVEDATA_FIELD_CUSTOM, "m_variantValue", 40, 1, SAVEDATA_FIELD_SAVED, nullptr, 16},
};

// Field lists, counts, base links and operation objects are filled at start-up; the rest is constant data.
SaveDataMap_t s_IdentityMap = {nullptr, 0, "CEntityIdentity", nullptr};
SaveDataMap_t s_IOOutputMap = {nullptr, 0, "CEntityIOOutput", nullptr};
// Not passed to Fill, so it keeps a null field list and a count of 0. It serves as the base link
// of the script component's map and as the save map of the CEntityComponent binding.
SaveDataMap_t s_ComponentMap = {nullptr, 0, "CEntityComponent", nullptr};
SaveDataMap_t s_ScriptComponentMap = {nullptr, 0, "CScriptComponent", nullptr};
SaveDataMap_t s_ConnectionDescMap = {nullptr, 0, "EntityIOConnectionDesc_t", nullptr};
SaveDataMap_t s_ConnectionMap = {nullptr, 0, "EntityIOConnection_t", nullptr};
SaveDataMap_t s_QueuedEventMap = {nullptr, 0, "EntityIOQueuePrioritizedEvent_t", nullptr};

// Taking the array by reference lets N come from the array itself, so the count follows when an
// entry is added. The map keeps the pointer, so the array must live as long as the map. A null
// base marks a map without a parent.
template <std::size_t N>
void Fill(SaveDataMap_t& map, const DataMapField_t (&fields)[N], const SaveDataMap_t* base)
{
	map.m_pFields = fields;
	map.m_nFieldCount = int32(N);
	map.m_pBaseMap = base;
}

// Its constructor completes the tables with what the initialisers above leave open: member offsets
// of CEntityIdentity, operation objects returned by functions, and the links between maps.
struct SaveDescriptionSetup_t
{
	SaveDescriptionSetup_t()
	{
		// Replaces the 0 in the table. With offsetof the two saved offsets follow the struct when
		// its members move.
		s_IdentityFields[0].m_nOffset = int32(offsetof(CEntityIdentity, m_name));
		s_IdentityFields[1].m_nOffset = int32(offsetof(CEntityIdentity, m_pAttributes));
		s_IdentityFields[1].m_pSaveRestoreOps = GetAttributeDictSaveDataOps();
		s_IOOutputFields[0].m_pSaveRestoreOps = GetVariantSaveDataOps();
		s_QueuedEventFields[8].m_pSaveRestoreOps = GetVariantSaveDataOps();
		Fill(s_IdentityMap, s_IdentityFields, nullptr);
		Fill(s_IOOutputMap, s_IOOutputFields, nullptr);
		// Only the address of the base map is stored, so the Fill calls don't depend on each
		// other's order.
		Fill(s_ScriptComponentMap, s_ScriptComponentFields, &s_ComponentMap);
		Fill(s_ConnectionDescMap, s_ConnectionDescFields, nullptr);
		Fill(s_ConnectionMap, s_ConnectionFields, &s_ConnectionDescMap);
		Fill(s_QueuedEventMap, s_QueuedEventFields, nullptr);
	}
};
// Constructing this object does the filling. Until then the maps have their names but no fields,
// which matters to code run from static initialisers in other source files.
const SaveDescriptionSetup_t s_SaveDescriptionSetup;

// ---- logging channels and the console variable ----

void NoTags(LoggingChannelID_t) {}

// The constructor hands out the address of its handle, so the object has to stay in place; the
// only instance is the static s_ConVars.
struct ConVars_t
{
	ConVarHandle m_LogLoadUnserialize;
	ConVars_t()
	{
		ConVarSetup_t setup;
		setup.m_eType = EConVarType_Int32;
		setup.m_bHasDefault = true;
		const int32 zero = 0;
		// The default goes in as raw bytes, so the copied variable must have the type named in
		// m_eType, here a 32-bit integer.
		std::memcpy(setup.m_DefaultValue, &zero, sizeof(zero));
		RegisterConVar(&m_LogLoadUnserialize, "entity_log_load_unserialize", 0x6000,
			"Output unserialization of entities on map load. 0 - off, 1 - client/server, 2 - server, 3 - client",
			setup);
	}
};
} // namespace

const LoggingChannelID_t LOG_ENTITY_SYSTEM =
	LoggingSystem_RegisterLoggingChannel("Entity System", nullptr, 0, LS_MESSAGE, Color(0xFE, 0x88, 0x3A, 0xFF));
// Unlike the channel above, this one passes a callback, and its body is empty.
const LoggingChannelID_t LOG_ENTITY_LOAD_UNSERIALIZE =
	LoggingSystem_RegisterLoggingChannel("Entity Load Unserialize", &NoTags, 0, LS_MESSAGE, Color(0, 0, 0, 0));

namespace
{
ConVars_t s_ConVars;
}

// Returns a reference to the registered handle itself, not a copy.
ConVarHandle& GetEntityLogLoadUnserializeConVar()
{
	return s_ConVars.m_LogLoadUnserialize;
}

// Compares whole names, case included, so "EntityIOConnection_t" doesn't match the map of
// EntityIOConnectionDesc_t. Null gives null, and so does a class without a save map, such as
// "CEntityInstance".
const SaveDataMap_t* FindEntity2SaveDataMap(const char* className)
{
	if (!className)
		return nullptr;
	for (const SaveDataMap_t* map : {&s_IdentityMap, &s_IOOutputMap, &s_ComponentMap, &s_ScriptComponentMap,
			 &s_ConnectionDescMap, &s_ConnectionMap, &s_QueuedEventMap})
		if (std::strcmp(map->m_pszClassName, className) == 0)
			return map;
	return nullptr;
}

// ---- schema registration ----

namespace
{
// Counts calls, not successes: it goes up on every pass and also when no type scope is found.
int32 s_nRegistrationCalls = 0;

// Hands the types from pass 0 to the bindings of pass 2. Field copies the pointers, so a change
// made here after the bindings are built doesn't reach them.
struct Entity2Types_t
{
	const CSchemaType* m_pInt32 = nullptr;
	const CSchemaType* m_pUInt32 = nullptr;
	const CSchemaType* m_pFloat32 = nullptr;
	const CSchemaType* m_pText = nullptr;
	const CSchemaType* m_pSymbolLarge = nullptr;
	const CSchemaType* m_pVariant = nullptr;
	const CSchemaType* m_pWorldGroupId = nullptr;
	const CSchemaType* m_pPathIndex = nullptr;
};
Entity2Types_t s_Types;

// Searches the global scope, whereas the bindings are installed in the scope found for the
// module's name.
const SchemaClassBinding* FindEntity2Class(const char* name)
{
	return SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(name);
}

// Types of classes of this module, resolved by name when first asked (the bindings refer to each other).
template <const char* Name>
const SchemaClassBinding* ClassByName()
{
	return FindEntity2Class(Name);
}
// Named arrays, because a string literal can't be a template argument; an array with static
// storage can.
constexpr char kIdentity[] = "CEntityIdentity";
constexpr char kComponentInfo[] = "EntComponentInfo_t";
constexpr char kComponentHelper[] = "CEntityComponentHelper";
constexpr char kScriptComponent[] = "CScriptComponent";
constexpr char kVariantAllocator[] = "CVariantDefaultAllocator";

// Makes one type object per name, so m_pPrev and m_pNext of CEntityIdentity share theirs. Only the
// address of ClassByName is stored and nothing is looked up yet. A binding can therefore point to
// a class not yet installed, or to its own class, as m_pNext of CEntityComponentHelper does.
template <const char* Name>
const CSchemaType* PointerTo()
{
	static const CSchemaType s_Type = [] {
		CSchemaType t;
		t.m_nCategory = SCHEMA_TYPE_POINTER;
		t.m_nSize = 8;
		t.m_nAlignment = 8;
		t.m_pfnClass = &ClassByName<Name>;
		return t;
	}();
	return &s_Type;
}

// Resolves the class as late as PointerTo does, but leaves size and alignment at the defaults of
// CSchemaType.
template <const char* Name>
const CSchemaType* DeclaredClass()
{
	static const CSchemaType s_Type = [] {
		CSchemaType t;
		t.m_nCategory = SCHEMA_TYPE_DECLARED_CLASS;
		t.m_pfnClass = &ClassByName<Name>;
		return t;
	}();
	return &s_Type;
}

// Alignment is derived from the size and capped at 8: 16 gives 8, 4 gives 4, 2 gives 2, and 0
// gives 0. An argument turns the plain kind into the one-argument template kind.
const CSchemaType* DeclareAtomic(CSchemaSystemTypeScope* scope, const char* name, int32 size,
	const CSchemaType* argument = nullptr)
{
	SchemaAtomicDecl_t decl;
	decl.m_pszName = name;
	decl.m_nSize = size;
	decl.m_nAlignment = size >= 8 ? 8 : size;
	decl.m_nKind = argument ? SCHEMA_ATOMIC_T : SCHEMA_ATOMIC_PLAIN;
	decl.m_pArgument = argument;
	return scope->DeclareAtomicType(decl);
}

// Fills every pointer of s_Types. A field type added there must be set here, or the bindings would
// take its null.
void RegisterPass0(CSchemaSystemTypeScope* scope)
{
	s_Types.m_pInt32 = GetSchemaBuiltinType(SCHEMA_BUILTIN_INT32);
	s_Types.m_pUInt32 = GetSchemaBuiltinType(SCHEMA_BUILTIN_UINT32);
	s_Types.m_pFloat32 = GetSchemaBuiltinType(SCHEMA_BUILTIN_FLOAT32);
	// The registry has no character built-in or pointers to built-ins: text pointers are an atomic of their own.
	s_Types.m_pText = DeclareAtomic(scope, "char*", 8);
	s_Types.m_pSymbolLarge = DeclareAtomic(scope, "CUtlSymbolLarge", 8);
	s_Types.m_pVariant = DeclareAtomic(scope, "CVariantBase", 16, DeclaredClass<kVariantAllocator>());
	s_Types.m_pWorldGroupId = DeclareAtomic(scope, "WorldGroupId_t", 4);
	// The path index belongs to the networking module; without it, it is known as an atomic of its size.
	if (scope->FindDeclaredClass("ChangeAccessorFieldPathIndex_t"))
		s_Types.m_pPathIndex = scope->FindAtomicType("ChangeAccessorFieldPathIndex_t");
	// Tests the stored pointer, so the 2-byte atomic is also declared when the class is known but
	// the atomic lookup returned null.
	if (!s_Types.m_pPathIndex)
		s_Types.m_pPathIndex = DeclareAtomic(scope, "ChangeAccessorFieldPathIndex_t", 2);
}

enum EntityDormancyType_t : int32
{
	ENTITY_NOT_DORMANT = 0,
	ENTITY_DORMANT = 1,
	ENTITY_SUSPENDED = 2,
};

// The atomic names are declared on every call, the enums only on the first.
void RegisterPass1(CSchemaSystemTypeScope* scope)
{
	// Declared template families, known by name.
	for (const char* name : {"CEntityHandle", "CHandle"})
		DeclareAtomic(scope, name, 4);
	// Size 0, and so alignment 0, since these stand for families and not for concrete types.
	// CVariantBase was also declared in pass 0 with 16 bytes and an argument, and
	// s_Types.m_pVariant keeps pointing to what that call returned.
	for (const char* name : {"CNetworkUtlVectorBase", "CUtlVectorEmbeddedNetworkVar", "C_NetworkUtlVectorBase",
			 "C_UtlVectorEmbeddedNetworkVar", "CVariantBase", "CEntityOutputTemplate"})
		DeclareAtomic(scope, name, 0);

	// Never set back, so the enum builders run once per process, whichever scope the first call
	// had.
	static bool s_bEnums = false;
	if (s_bEnums)
		return;
	s_bEnums = true;
	CSchemaEnumBuilder dormancy("EntityDormancyType_t", 4);
	dormancy.AddEnumerator("ENTITY_NOT_DORMANT", ENTITY_NOT_DORMANT, {});
	dormancy.AddEnumerator("ENTITY_DORMANT", ENTITY_DORMANT, {});
	dormancy.AddEnumerator("ENTITY_SUSPENDED", ENTITY_SUSPENDED, {});
	dormancy.Finish();
	CSchemaEnumBuilder target("EntityIOTargetType_t", 4);
	target.AddEnumerator("ENTITY_IO_TARGET_INVALID", -1, {});
	target.AddEnumerator("ENTITY_IO_TARGET_ENTITYNAME", 2, {});
	target.AddEnumerator("ENTITY_IO_TARGET_EHANDLE", 6, {});
	target.AddEnumerator("ENTITY_IO_TARGET_ENTITYNAME_OR_CLASSNAME", 7, {});
	target.Finish();
}

// ---- class bindings ----

const SchemaMetaPair_t kIdentityVarNames = {"m_nameStringableIndex", "int32"};
const SchemaMetaPair_t kInstanceVarNames[2] = {{"m_iszPrivateZScripts", "CUtlSymbolLarge"},
	{"m_pEntity", "CEntityIdentity*"}};
// A named object, because metadata entries hold a pointer to their value. What it points to
// depends on the key: an int32 here, text for the change callback, a SchemaMetaPair_t for the
// variable names.
const int32 kEntityPriority = 56;

// The length isn't carried along: Field is given 2 by hand, which has to match the number of
// entries.
const SchemaMetadataEntryData_t kNameIndexMeta[] = {
	{"MNetworkEnable", nullptr},
	{"MNetworkChangeCallback", "entityIdentityNameChanged"},
};
const SchemaMetadataEntryData_t kIdentityClassMeta[] = {{"MNetworkVarNames", &kIdentityVarNames}};
const SchemaMetadataEntryData_t kEntityFieldMeta[] = {{"MNetworkEnable", nullptr}, {"MNetworkPriority", &kEntityPriority}};
// The same key appears twice on purpose of the data, with one entry for each networked variable.
const SchemaMetadataEntryData_t kInstanceClassMeta[] = {
	{"MNetworkVarNames", &kInstanceVarNames[0]},
	{"MNetworkVarNames", &kInstanceVarNames[1]},
};
const SchemaMetadataEntryData_t kBoxedFloatMeta[] = {{"MIsBoxedFloatType", nullptr}};
const SchemaMetadataEntryData_t kBoxedIntegerMeta[] = {{"MIsBoxedIntegerType", nullptr}};

// A null save map means the class has no save description.
struct ClassSpec_t
{
	const char* m_pszName;
	int32 m_nSize;
	const SaveDataMap_t* m_pSaveDataMap;
};

// Builds a binding on the heap that nothing here frees. Fields and metadata are copied because the
// arrays behind the initializer lists end with the calling expression. The metadata copy is
// shallow, so the values it points to must be static, like the constants above.
SchemaClassBinding* NewBinding(const ClassSpec_t& spec, std::initializer_list<SchemaClassFieldData_t> fields,
	std::initializer_list<SchemaMetadataEntryData_t> meta = {}, const SchemaClassBinding* base = nullptr)
{
	// The empty braces zero whatever isn't assigned below, so an empty list leaves a null pointer
	// with a count of 0.
	SchemaClassBinding* b = new SchemaClassBinding{};
	b->m_pszName = spec.m_pszName;
	b->m_nSize = spec.m_nSize;
	// Derived from the size alone: 104 gives 8, 4 gives 4, 1 gives 1. A class of 8 bytes or more
	// with a weaker alignment can't be expressed through ClassSpec_t.
	b->m_nAlignment = spec.m_nSize >= 8 ? 8 : uint8(spec.m_nSize >= 4 ? 4 : 1);
	b->m_pszModuleName = ENTITY2_MODULE_NAME;
	b->m_pSaveDataMap = spec.m_pSaveDataMap;
	if (fields.size())
	{
		SchemaClassFieldData_t* f = new SchemaClassFieldData_t[fields.size()];
		std::copy(fields.begin(), fields.end(), f);
		b->m_pFields = f;
		b->m_nFieldCount = uint16(fields.size());
	}
	if (meta.size())
	{
		SchemaMetadataEntryData_t* m = new SchemaMetadataEntryData_t[meta.size()];
		std::copy(meta.begin(), meta.end(), m);
		b->m_pMetadata = m;
		b->m_nMetadataCount = uint16(meta.size());
	}
	if (base)
	{
		// At most one base, placed at offset 0 of the derived class.
		b->m_pBaseClasses = new SchemaBaseClassInfoData_t[1]{{0, base}};
		b->m_nBaseClassCount = 1;
	}
	return b;
}

// The record wants the metadata count ahead of the pointer, the reverse of the parameter order
// here.
SchemaClassFieldData_t Field(const char* name, const CSchemaType* type, int32 offset,
	const SchemaMetadataEntryData_t* meta = nullptr, uint16 metaCount = 0)
{
	return {name, type, offset, metaCount, meta};
}

// The first call builds the list and later ones return the same objects, so repeating pass 2
// offers identical pointers to InstallClass. Types still null in s_Types at the first call would
// stay null in the fields for good.
const CUtlVector<SchemaClassBinding*>& Entity2Bindings()
{
	static const CUtlVector<SchemaClassBinding*>* s_pBindings = [] {
		CUtlVector<SchemaClassBinding*>* v = new CUtlVector<SchemaClassBinding*>;
		const Entity2Types_t& t = s_Types;
		// Made ahead of the list because the CScriptComponent binding takes it as its base. It's
		// also added before that one, so the base is installed first.
		SchemaClassBinding* component = NewBinding({"CEntityComponent", 8, &s_ComponentMap}, {});
		v->AddToTail(NewBinding({"CNetworkVarChainer", 40, nullptr}, {Field("m_PathIndex", t.m_pPathIndex, 32)}));
		v->AddToTail(NewBinding({"CVariantDefaultAllocator", 1, nullptr}, {}));
		v->AddToTail(NewBinding({"EntOutput_t", 16, nullptr}, {}));
		// Sizes and offsets here are literals that must agree with the real layout: the last
		// pointer at 96 plus 8 bytes gives 104. The bytes from 40 to 96 have no field entry.
		v->AddToTail(NewBinding({"EntComponentInfo_t", 104, nullptr},
			{Field("m_pName", t.m_pText, 0), Field("m_pCPPClassname", t.m_pText, 8),
				Field("m_pNetworkDataReferencedDescription", t.m_pText, 16),
				Field("m_pNetworkDataReferencedPtrPropDescription", t.m_pText, 24),
				Field("m_nRuntimeIndex", t.m_pInt32, 32), Field("m_nFlags", t.m_pUInt32, 36),
				Field("m_pBaseClassComponentHelper", PointerTo<kComponentHelper>(), 96)}));
		v->AddToTail(component);
		v->AddToTail(NewBinding({"EntInput_t", 48, nullptr}, {}));
		v->AddToTail(NewBinding({"CEntityComponentHelper", 40, nullptr},
			{Field("m_flags", t.m_pUInt32, 8), Field("m_pInfo", PointerTo<kComponentInfo>(), 16),
				Field("m_nPriority", t.m_pInt32, 24), Field("m_pNext", PointerTo<kComponentHelper>(), 32)}));
// CEntityIdentity takes its offsets and size from the struct, so moved members need no edit here;
// a new member still needs its own Field entry.
#define IDENTITY_OFFSET(member) int32(offsetof(CEntityIdentity, member))
		v->AddToTail(NewBinding({"CEntityIdentity", int32(sizeof(CEntityIdentity)), &s_IdentityMap},
			{Field("m_nameStringableIndex", t.m_pInt32, IDENTITY_OFFSET(m_nameStringableIndex), kNameIndexMeta, 2),
				Field("m_name", t.m_pSymbolLarge, IDENTITY_OFFSET(m_name)),
				Field("m_designerName", t.m_pSymbolLarge, IDENTITY_OFFSET(m_designerName)),
				Field("m_flags", t.m_pUInt32, IDENTITY_OFFSET(m_flags)),
				Field("m_worldGroupId", t.m_pWorldGroupId, IDENTITY_OFFSET(m_worldGroupId)),
				Field("m_fDataObjectTypes", t.m_pUInt32, IDENTITY_OFFSET(m_fDataObjectTypes)),
				Field("m_PathIndex", t.m_pPathIndex, IDENTITY_OFFSET(m_PathIndex)),
				Field("m_pPrev", PointerTo<kIdentity>(), IDENTITY_OFFSET(m_pPrev)),
				Field("m_pNext", PointerTo<kIdentity>(), IDENTITY_OFFSET(m_pNext)),
				Field("m_pPrevByClass", PointerTo<kIdentity>(), IDENTITY_OFFSET(m_pPrevByClass)),
				Field("m_pNextByClass", PointerTo<kIdentity>(), IDENTITY_OFFSET(m_pNextByClass))},
			{kIdentityClassMeta[0]}));
#undef IDENTITY_OFFSET
		v->AddToTail(NewBinding({"CEmptyEntityInstance", 1, nullptr}, {}));
		v->AddToTail(NewBinding({"CEntityInstance", 56, nullptr},
			{Field("m_iszPrivateZScripts", t.m_pSymbolLarge, 8),
				Field("m_pEntity", PointerTo<kIdentity>(), 16, kEntityFieldMeta, 2),
				Field("m_CScriptComponent", PointerTo<kScriptComponent>(), 40)},
			{kInstanceClassMeta[0], kInstanceClassMeta[1]}));
		// The 16-byte variant at 24 ends at 40, the size of the class.
		v->AddToTail(NewBinding({"CEntityIOOutput", 40, &s_IOOutputMap}, {Field("m_Value", t.m_pVariant, 24)}));
		// The empty braces stand for no metadata, needed to reach the base parameter after it.
		v->AddToTail(NewBinding({"CScriptComponent", 56, &s_ScriptComponentMap},
			{Field("m_scriptClassName", t.m_pSymbolLarge, 48)}, {}, component));
		v->AddToTail(NewBinding({"GameTime_t", 4, nullptr}, {Field("m_Value", t.m_pFloat32, 0)}, {kBoxedFloatMeta[0]}));
		v->AddToTail(NewBinding({"GameTick_t", 4, nullptr}, {Field("m_Value", t.m_pInt32, 0)}, {kBoxedIntegerMeta[0]}));
		return v;
	}();
	return *s_pBindings;
}

// Goes on after a failure, so one refused class doesn't keep the rest from being installed; the
// result is true only if all were accepted.
bool RegisterPass2(CSchemaSystemTypeScope* scope)
{
	bool ok = true;
	for (SchemaClassBinding* b : Entity2Bindings())
		ok &= scope->InstallClass(b);
	return ok;
}

// Passes straight on to the free function, so calls through the node and direct calls share the
// same code and counter.
class CSchemaRegistration_entity2 final : public CSchemaRegistrationNode
{
public:
	bool Register(ISchemaSystem* schemaSystem, int pass, CBufferString* error) override
	{
		return RegisterEntity2Schema(schemaSystem, pass, error);
	}
};
CSchemaRegistration_entity2 s_SchemaRegistration;
} // namespace

// Expects passes 0, 1 and 2 in that order. A null schema system or a missing scope gives false on
// any pass, and error may be null, in which case only the result tells.
bool RegisterEntity2Schema(ISchemaSystem* schemaSystem, int pass, CBufferString* error)
{
	++s_nRegistrationCalls;
	CSchemaSystemTypeScope* scope = schemaSystem ? schemaSystem->FindTypeScopeForModule(ENTITY2_MODULE_NAME) : nullptr;
	if (!scope)
	{
		if (error)
			error->Set("entity2: no type scope");
		return false;
	}
	switch (pass)
	{
	case 0:
		RegisterPass0(scope);
		return true;
	case 1:
		RegisterPass1(scope);
		return true;
	case 2:
		if (RegisterPass2(scope))
			return true;
		if (error)
			error->Set("entity2: a class binding name is held by another binding");
		return false;
	default:
		return true; // the registry has no final step
	}
}

int32 GetEntity2RegistrationCallCount()
{
	return s_nRegistrationCalls;
}

// ---- component helper ----

namespace
{
// Filled by position: going by the offsets in the EntComponentInfo_t binding, -1 lands in
// m_nRuntimeIndex and 2 in m_nFlags.
const EntComponentInfo_t kScriptComponentInfo = {"ScriptComponent", "CScriptComponent", "CScriptComponentReferenced",
	"CScriptComponentReferencedPtr", -1, 2, nullptr};

// Looks its bindings up by name on each call instead of storing them, so the helper can be linked
// at start-up, before pass 2 has installed them. Allocate reports success without doing anything,
// and Release has nothing to undo.
class CScriptComponentHelper final : public CEntityComponentHelper
{
public:
	const SchemaClassBinding* GetHelperSchemaBinding() const override { return FindEntity2Class(kComponentHelper); }
	// Sets the two lowest bits and keeps the others: 4 becomes 7.
	void SetFlagBits() override { m_flags |= 3; }
	const SchemaClassBinding* GetComponentSchemaBinding() const override { return FindEntity2Class(kScriptComponent); }
	const SaveDataMap_t* GetSaveDataMap() const override { return &s_ScriptComponentMap; }
	bool Allocate() override { return true; }
	void Release() override {}
};

// Head of a list chained through m_pNext. The null is in place before any constructor runs, so the
// registration below can read it.
CEntityComponentHelper* s_pComponentHelpers = nullptr;

// The helper is a function-level static, so the pointer left in the list stays valid after the
// constructor returns.
struct ComponentHelperRegistration_t
{
	ComponentHelperRegistration_t()
	{
		static CScriptComponentHelper s_Helper;
		s_Helper.m_pInfo = &kScriptComponentInfo;
		s_Helper.m_nPriority = 0;
		// The old head must be saved before it's replaced; the other way round, the helper would
		// point to itself and a walk would never end.
		s_Helper.m_pNext = s_pComponentHelpers;
		s_pComponentHelpers = &s_Helper;
	}
};
const ComponentHelperRegistration_t s_ComponentHelperRegistration;
} // namespace

// Gives the first helper; follow m_pNext until null for the rest. The list still belongs to this
// module, so callers don't free its entries.
CEntityComponentHelper* GetEntity2ComponentHelpers()
{
	return s_pComponentHelpers;
}
