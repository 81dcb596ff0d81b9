/*
 * Checks what the entity2 module leaves behind once registered: logging channels, a console
 * variable, schema bindings, save descriptions and the script component helper. The schema-based
 * tests go through Installed(), which runs installation against the global schema system and hands
 * back its type scope; lookups by name then give bindings that are compared with expected values.
 * Installation may be repeated, so these tests can run alone or in any order. The console variable
 * test instead points the global store pointer at a real store while it runs.
 */
#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <appframework/moduleexports.h>
#include <gamedata/entity2module.h>
#include <gamedata/entityidentity.h>
#include <gtest/gtest.h>
#include <plinth0/interface.h>
#include <plinth0/logging.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemasystem.h>

#include <cstring>
#include <string>

namespace
{
// Gives each schema test an installed scope without relying on another test having run first. A
// failed installation is recorded with EXPECT, so the scope is still returned and the caller
// carries on.
const CSchemaSystemTypeScope* Installed()
{
	// The frame's registration loop: every pass of every registration linked into this program.
	EXPECT_TRUE(InstallSchemaBindings("SchemaSystem_001", SchemaSystem()));
	return SchemaSystem()->GlobalTypeScope();
}
} // namespace

TEST(Entity2Module, LoggingChannels)
{
	// Has to hold before the lookups below mean anything: two invalid ids would also compare
	// equal.
	ASSERT_NE(LOG_ENTITY_SYSTEM, INVALID_LOGGING_CHANNEL_ID);
	EXPECT_EQ(LoggingSystem_FindChannel("Entity System"), LOG_ENTITY_SYSTEM);
	EXPECT_EQ(LoggingSystem_FindChannel("Entity Load Unserialize"), LOG_ENTITY_LOAD_UNSERIALIZE);
	EXPECT_NE(LOG_ENTITY_SYSTEM, LOG_ENTITY_LOAD_UNSERIALIZE);
	const LoggingChannel_t* system = LoggingSystem_GetChannel(LOG_ENTITY_SYSTEM);
	ASSERT_NE(system, nullptr);
	EXPECT_EQ(system->m_Color, Color(0xFE, 0x88, 0x3A, 0xFF));
	EXPECT_EQ(LoggingSystem_GetChannelVerbosity(LOG_ENTITY_SYSTEM), 2);
	EXPECT_EQ(LoggingSystem_GetChannel(LOG_ENTITY_LOAD_UNSERIALIZE)->m_Color, Color(0, 0, 0, 0));
}

TEST(Entity2Module, ConsoleVariableReachesTheStore)
{
	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	// The store must be in the global before Register runs, because the registrar is handed it in
	// no other way here.
	g_pCVar = store;
	GetConVarRegistrar().Register(0);
	ConVarHandle& handle = GetEntityLogLoadUnserializeConVar();
	ASSERT_TRUE(handle.IsValid());
	const ConVarData* data = handle.GetData();
	ASSERT_NE(data, nullptr);
	EXPECT_STREQ(data->m_pszName, "entity_log_load_unserialize");
	EXPECT_EQ(data->m_eVarType, EConVarType_Int32);
	EXPECT_EQ(data->m_nFlags, 0x6000u); // holds a bit of the rule mask, so no default flags are added
	EXPECT_STREQ(data->m_pszHelpString,
		"Output unserialization of entities on map load. 0 - off, 1 - client/server, 2 - server, 3 - client");
	// The cast to int32 relies on the type check above. The default of 0 is the value the help
	// text calls off.
	EXPECT_EQ(*static_cast<const int32*>(handle.GetValuePtr(-1)), 0);
	// Set back to null so that later tests in the same process do not reach the store through the
	// global.
	g_pCVar = nullptr;
}

TEST(Entity2Module, SchemaRegistrationInstallsTheModule)
{
	const CSchemaSystemTypeScope* scope = Installed();
	// Four matches passes 0 to 3 run by hand at the end of this test. It is a lower bound because
	// other tests in the same process may already have caused calls.
	EXPECT_GE(GetEntity2RegistrationCallCount(), 4);

	// One expected row per class. The last member says only whether a save description must be
	// attached; what the descriptions hold is checked in SaveDescriptions.
	struct Class_t
	{
		const char* m_pszName;
		int32 m_nFieldCount;
		bool m_bSaveDataMap;
	};
	const Class_t classes[] = {
		{"CNetworkVarChainer", 1, false}, {"CVariantDefaultAllocator", 0, false}, {"EntOutput_t", 0, false},
		{"EntComponentInfo_t", 7, false}, {"CEntityComponent", 0, true}, {"EntInput_t", 0, false},
		{"CEntityComponentHelper", 4, false}, {"CEntityIdentity", 11, true}, {"CEmptyEntityInstance", 0, false},
		{"CEntityInstance", 3, false}, {"CEntityIOOutput", 1, true}, {"CScriptComponent", 1, true},
		{"GameTime_t", 1, false}, {"GameTick_t", 1, false},
	};
	for (const Class_t& c : classes)
	{
		const SchemaClassBinding* b = scope->FindDeclaredClass(c.m_pszName);
		// Ends the test before a null binding is dereferenced, and names the class that was not
		// found.
		ASSERT_NE(b, nullptr) << c.m_pszName;
		EXPECT_STREQ(b->GetModuleName(), "entity2") << c.m_pszName;
		EXPECT_EQ(b->m_nFieldCount, c.m_nFieldCount) << c.m_pszName;
		EXPECT_EQ(b->m_pSaveDataMap != nullptr, c.m_bSaveDataMap) << c.m_pszName;
		EXPECT_FALSE(b->AllowsAllocation()) << c.m_pszName;
	}

	// Field order and types of the identity, its change callback named, never an address.
	const SchemaClassBinding* identity = scope->FindDeclaredClass("CEntityIdentity");
	// Listed in binding order. The loop reads entries 0 to 10, which fits the count of 11 expected
	// for this class in the table above, so adding a field means changing both places and the loop
	// bound.
	const char* const order[] = {"m_nameStringableIndex", "m_name", "m_designerName", "m_flags", "m_worldGroupId",
		"m_fDataObjectTypes", "m_PathIndex", "m_pPrev", "m_pNext", "m_pPrevByClass", "m_pNextByClass"};
	for (int i = 0; i < 11; ++i)
		EXPECT_STREQ(identity->m_pFields[i].m_pszName, order[i]);
	EXPECT_STREQ(identity->m_pFields[1].m_pType->GetName(), "CUtlSymbolLarge");
	EXPECT_EQ(identity->m_pFields[1].m_pType->GetSize(), 8);
	EXPECT_EQ(identity->m_pFields[7].m_pType->GetCategory(), SCHEMA_TYPE_POINTER);
	// Entry 7 is m_pPrev, which points to another CEntityIdentity. Comparing addresses instead of
	// names shows that the self-reference leads to the very binding found in the scope.
	EXPECT_EQ(identity->m_pFields[7].m_pType->GetClassBinding(), identity);
	EXPECT_STREQ(static_cast<const char*>(FindSchemaMetadata(
					 {identity->m_pFields[0].m_nMetadataCount, identity->m_pFields[0].m_pMetadata},
					 "MNetworkChangeCallback")),
		"entityIdentityNameChanged");
	// The declared offset must equal the compiled one, or code reaching the field through the
	// schema would read the wrong bytes.
	EXPECT_EQ(identity->m_pFields[1].m_nOffset, int32(offsetof(CEntityIdentity, m_name)));
	// This metadata value is a pair of strings, a variable name and its type, while the value of
	// MNetworkChangeCallback above is plain text. The pointer is untyped, so the reader must know
	// which cast goes with which metadata name.
	const SchemaMetaPair_t* varNames =
		static_cast<const SchemaMetaPair_t*>(identity->FindMetadata("MNetworkVarNames", SCHEMA_WALK_CLASS_ONLY));
	ASSERT_NE(varNames, nullptr);
	EXPECT_STREQ(varNames->m_pszFirst, "m_nameStringableIndex");
	EXPECT_STREQ(varNames->m_pszSecond, "int32");

	const SchemaClassBinding* script = scope->FindDeclaredClass("CScriptComponent");
	ASSERT_EQ(script->m_nBaseClassCount, 1);
	EXPECT_EQ(script->m_pBaseClasses[0].m_pClass, scope->FindDeclaredClass("CEntityComponent"));
	EXPECT_TRUE(scope->FindDeclaredClass("GameTime_t")->HasMetadata("MIsBoxedFloatType", SCHEMA_WALK_CLASS_ONLY));
	EXPECT_TRUE(scope->FindDeclaredClass("GameTick_t")->HasMetadata("MIsBoxedIntegerType", SCHEMA_WALK_CLASS_ONLY));

	// The variant atomic is parameterised by its allocator class.
	const SchemaClassBinding* output = scope->FindDeclaredClass("CEntityIOOutput");
	const CSchemaType* variant = output->m_pFields[0].m_pType;
	EXPECT_STREQ(variant->GetName(), "CVariantBase");
	EXPECT_EQ(variant->GetSize(), 16);
	ASSERT_NE(variant->GetTypeArgument(0), nullptr);
	EXPECT_EQ(variant->GetTypeArgument(0)->GetClassBinding(), scope->FindDeclaredClass("CVariantDefaultAllocator"));
	EXPECT_EQ(scope->FindAtomicType("WorldGroupId_t")->GetSize(), 4);

	struct Enumerator_t
	{
		const char* m_pszEnum;
		const char* m_pszName;
		int64 m_nValue;
	};
	const Enumerator_t enumerators[] = {
		{"EntityDormancyType_t", "ENTITY_NOT_DORMANT", 0}, {"EntityDormancyType_t", "ENTITY_SUSPENDED", 2},
		{"EntityIOTargetType_t", "ENTITY_IO_TARGET_INVALID", -1},
		{"EntityIOTargetType_t", "ENTITY_IO_TARGET_ENTITYNAME_OR_CLASSNAME", 7},
	};
	for (const Enumerator_t& e : enumerators)
	{
		const SchemaEnumBinding* en = scope->FindDeclaredEnum(e.m_pszEnum);
		ASSERT_NE(en, nullptr) << e.m_pszEnum;
		const SchemaEnumeratorInfoData_t* info = en->FindEnumeratorByName(e.m_pszName);
		ASSERT_NE(info, nullptr) << e.m_pszName;
		EXPECT_EQ(info->m_nValue, e.m_nValue) << e.m_pszName;
	}
	// Counts entries, not values: there are four enumerators although one of them has the value 7.
	EXPECT_EQ(scope->FindDeclaredEnum("EntityIOTargetType_t")->m_nEnumeratorCount, 4);

	// A second installation is a no-op; the registration itself may run its passes again.
	EXPECT_TRUE(InstallSchemaBindings("SchemaSystem_001", SchemaSystem()));
	// Running each pass again must succeed without replacing anything. The final check compares
	// the binding found now with the address taken at the start, since pointers already held
	// elsewhere would otherwise go stale.
	for (int pass = 0; pass < 4; ++pass)
		EXPECT_TRUE(RegisterEntity2Schema(SchemaSystem(), pass, nullptr)) << pass;
	EXPECT_EQ(scope->FindDeclaredClass("CEntityIdentity"), identity);
}

TEST(Entity2Module, SaveDescriptions)
{
	const CSchemaSystemTypeScope* scope = Installed();
	// The binding keeps its save description as an untyped pointer, hence the cast. The address
	// check below shows that lookup by name reaches the same object.
	const SaveDataMap_t* identity =
		static_cast<const SaveDataMap_t*>(scope->FindDeclaredClass("CEntityIdentity")->m_pSaveDataMap);
	ASSERT_NE(identity, nullptr);
	EXPECT_EQ(identity, FindEntity2SaveDataMap("CEntityIdentity"));
	// The save description is not a copy of the schema field list: it has two entries against
	// eleven, and the second, m_pAttributes, is not among the schema fields at all.
	ASSERT_EQ(identity->m_nFieldCount, 2);
	EXPECT_STREQ(identity->m_pFields[0].m_pszFieldName, "m_name");
	EXPECT_EQ(identity->m_pFields[0].m_nFieldType, 2);
	EXPECT_EQ(identity->m_pFields[1].m_nFieldType, SAVEDATA_FIELD_CUSTOM);
	EXPECT_EQ(identity->m_pFields[1].m_pSaveRestoreOps, GetAttributeDictSaveDataOps());
	EXPECT_EQ(identity->m_pFields[1].m_nOffset, int32(offsetof(CEntityIdentity, m_pAttributes)));

	EXPECT_EQ(FindEntity2SaveDataMap("CEntityIOOutput")->m_pFields[0].m_pSaveRestoreOps, GetVariantSaveDataOps());
	const SaveDataMap_t* connection = FindEntity2SaveDataMap("EntityIOConnection_t");
	ASSERT_NE(connection, nullptr);
	// Fields of the base stay in the base's own description, so code that wants them all has to
	// follow m_pBaseMap.
	EXPECT_EQ(connection->m_pBaseMap, FindEntity2SaveDataMap("EntityIOConnectionDesc_t"));
	EXPECT_EQ(connection->m_pBaseMap->m_nFieldCount, 7);
	const SaveDataMap_t* queued = FindEntity2SaveDataMap("EntityIOQueuePrioritizedEvent_t");
	ASSERT_EQ(queued->m_nFieldCount, 9);
	EXPECT_EQ(queued->m_pFields[0].m_nFieldType, SAVEDATA_FIELD_FIRE_TIME);
	EXPECT_EQ(queued->m_pFields[8].m_pSaveRestoreOps, GetVariantSaveDataOps());
	EXPECT_EQ(FindEntity2SaveDataMap("CScriptComponent")->m_pBaseMap, FindEntity2SaveDataMap("CEntityComponent"));
	// A description with no fields still exists, which differs from the null returned for an
	// unknown name.
	EXPECT_EQ(FindEntity2SaveDataMap("CEntityComponent")->m_nFieldCount, 0);
	EXPECT_EQ(FindEntity2SaveDataMap("CNoSuchClass"), nullptr);
}

TEST(Entity2Module, ScriptComponentHelper)
{
	Installed();
	CEntityComponentHelper* helper = GetEntity2ComponentHelpers();
	ASSERT_NE(helper, nullptr);
	ASSERT_NE(helper->m_pInfo, nullptr);
	EXPECT_STREQ(helper->m_pInfo->m_pName, "ScriptComponent");
	EXPECT_STREQ(helper->m_pInfo->m_pNetworkDataReferencedPtrPropDescription, "CScriptComponentReferencedPtr");
	EXPECT_EQ(helper->m_pInfo->m_nRuntimeIndex, -1);
	EXPECT_EQ(helper->m_pInfo->m_nFlags, 2u);
	EXPECT_STREQ(helper->GetComponentSchemaBinding()->m_pszName, "CScriptComponent");
	EXPECT_EQ(helper->GetSaveDataMap(), FindEntity2SaveDataMap("CScriptComponent"));
}
