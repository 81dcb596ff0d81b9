/*
 * Registers the particle library's enumerations and classes with the schema system and checks what
 * can then be found by name. The suite setup runs the registration passes once, and each test
 * afterwards reads the global type scope they filled. Two tests walk tables of expected
 * enumerators, bases, field counts and metadata. The last one calls the function stored in a class
 * binding, which creates, places and destroys objects according to an action number.
 */
#include "particletesthelpers.h"

#include <appframework/moduleexports.h>
#include <particleslib/particleschemaregistration.h>
#include <particleslib/particletransforminput.h>
#include <particleslib/particlevecinput.h>
#include <plinth0/bufferstring.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemasystem.h>
#include <schemasystem/schematype.h>

#include <cstring>
#include <string>

namespace
{
class ParticleSchemaRegistration : public testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		// Something else in the process may have registered already, so only the increase by 4 is
		// checked, not the total.
		const int32 before = GetParticlesLibSchemaRegistrationCalls();
		// The passes run in ascending order, and the ASSERT leaves the setup at the first failure,
		// so no later pass runs on top of a failed one.
		for (int pass = 0; pass < 4; ++pass)
			ASSERT_TRUE(GetParticlesLibSchemaRegistration()->Register(SchemaSystem(), pass, nullptr));
		ASSERT_EQ(GetParticlesLibSchemaRegistrationCalls(), before + 4);
	}
	static CSchemaSystemTypeScope* Scope() { return SchemaSystem()->GlobalTypeScope(); }
	// Looks at the class itself and not at its bases: CPerParticleFloatInput yields null for
	// MCustomFGDMetadata although its base CParticleFloatInput carries it. The cast holds only for
	// metadata whose value is a C string, as with the two names asked for below.
	static const char* Meta(const SchemaClassBinding* c, const char* name)
	{
		return static_cast<const char*>(c->FindMetadata(name, SCHEMA_WALK_CLASS_ONLY));
	}
};

TEST_F(ParticleSchemaRegistration, ThirteenEnumerationsWithTheirEnumerators)
{
	const char* names[] = {"ParticleFloatType_t", "ParticleFloatBiasType_t", "PFNoiseType_t", "PFNoiseModifier_t",
		"PFNoiseTurbulence_t", "ParticleFloatRandomMode_t", "ParticleFloatInputMode_t", "ParticleFloatMapType_t",
		"ParticleFloatRoundType_t", "ParticleTransformType_t", "ParticleModelType_t", "ParticleVecType_t",
		"ParticleAttachment_t"};
	for (const char* name : names)
	{
		const SchemaEnumBinding* e = Scope()->FindDeclaredEnum(name);
		ASSERT_NE(e, nullptr) << name;
		EXPECT_EQ(e->m_nSize, 4);
		// The expected count comes from the library's own enum record instead of a number written
		// here, so each listed name must be known to FindParticleEnum as well.
		EXPECT_EQ(e->m_nEnumeratorCount, FindParticleEnum(name)->m_nCount) << name;
	}
	// The samples include -1, which must come back as a signed value, and show that an INVALID
	// enumerator is not the same number everywhere: it is -1 for float types and 0 for transform
	// types.
	struct Enumerator_t
	{
		const char* m_pszEnum;
		const char* m_pszName;
		int64 m_nValue;
	} enumerators[] = {{"ParticleFloatType_t", "PF_TYPE_INVALID", -1}, {"ParticleFloatType_t", "PF_TYPE_COUNT", 29},
		{"ParticleTransformType_t", "PT_TYPE_INVALID", 0}, {"ParticleVecType_t", "PVEC_TYPE_CP_DELTA", 16},
		{"ParticleAttachment_t", "PATTACH_HEALTHBAR", 15}, {"PFNoiseTurbulence_t", "PF_NOISE_TURB_ALTERNATE", 5}};
	for (const Enumerator_t& c : enumerators)
	{
		const SchemaEnumeratorInfoData_t* e = Scope()->FindDeclaredEnum(c.m_pszEnum)->FindEnumeratorByName(c.m_pszName);
		ASSERT_NE(e, nullptr) << c.m_pszName;
		EXPECT_EQ(e->m_nValue, c.m_nValue) << c.m_pszName;
	}
}

TEST_F(ParticleSchemaRegistration, TwentyOneClassesWithBasesMembersAndMetadata)
{
	struct Class_t
	{
		const char* m_pszName;
		const char* m_pszBase;
		// Counts the fields a class declares itself; inherited ones are left out, so
		// CPerParticleFloatInput has 0 while its base has 49.
		int32 m_nFields;
		// Null here or in m_pszFgd means the class has no such metadata of its own.
		const char* m_pszEditor;
		const char* m_pszFgd;
	} classes[] = {
		{"CParticleInput", nullptr, 0, nullptr, nullptr},
		{"CParticleFloatInput", "CParticleInput", 49, nullptr,
			"{ SkipImprintFGDClassOnKV3 = true SkipRemoveKeysInKV3AtFGDDefault = true KV3DefaultTestFnName = "
			"'CParticleFloatInputDefaultTestFunc' }"},
		{"CPerParticleFloatInput", "CParticleFloatInput", 0, "PerParticleFloatInput()", nullptr},
		{"CParticleCollectionFloatInput", "CParticleFloatInput", 0, "CollectionFloatInput()", nullptr},
		{"CParticleCollectionRendererFloatInput", "CParticleCollectionFloatInput", 0, "CollectionRendererFloatInput()",
			nullptr},
		{"CParticleRemapFloatInput", "CParticleFloatInput", 0, "RemapFloatInput()", nullptr},
		{"CParticleTransformInput", "CParticleInput", 8, "TransformInput()",
			"{ KV3DefaultTestFnName = 'CParticleTransformInputDefaultTestFunc' }"},
		{"CParticleModelInput", "CParticleInput", 3, "ModelInput()",
			"{ KV3DefaultTestFnName = 'CParticleModelInputDefaultTestFunc' }"},
		{"CParticleVecInput", "CParticleInput", 23, nullptr,
			"{ SkipImprintFGDClassOnKV3 = true SkipRemoveKeysInKV3AtFGDDefault = true KV3DefaultTestFnName = "
			"'CParticleVecInputDefaultTestFunc' }"},
		{"CPerParticleVecInput", "CParticleVecInput", 0, "PerParticleVecInput()", nullptr},
		{"CParticleCollectionVecInput", "CParticleVecInput", 0, "CollectionVecInput()", nullptr},
		{"CParticleCollectionRendererVecInput", "CParticleCollectionVecInput", 0, "CollectionRendererVecInput()",
			nullptr},
		{"PARTICLE_EHANDLE__", nullptr, 0, nullptr, nullptr},
		{"IParticleEffect", nullptr, 0, nullptr, nullptr},
		{"CParticleCollectionBindingInstance", nullptr, 0, nullptr, nullptr},
		{"CParticleBindingRealPulse", "CParticleCollectionBindingInstance", 0, nullptr, nullptr},
		{"ParticleNamedValueConfiguration_t", nullptr, 6, nullptr, nullptr},
		{"ParticleNamedValueSource_t", nullptr, 4, nullptr, nullptr},
		{"CParticleVariableRef", nullptr, 2, nullptr, nullptr},
		{"CParticleProperty", nullptr, 0, nullptr, nullptr},
		{"CNewParticleEffect", "IParticleEffect", 0, nullptr, nullptr},
	};
	for (const Class_t& c : classes)
	{
		const SchemaClassBinding* binding = Scope()->FindDeclaredClass(c.m_pszName);
		ASSERT_NE(binding, nullptr) << c.m_pszName;
		EXPECT_STREQ(binding->GetModuleName(), "particleslib");
		EXPECT_EQ(binding->m_nFieldCount, c.m_nFields) << c.m_pszName;
		// A row without a base makes no statement about bases. One with a base demands exactly
		// one, which also makes index 0 valid below.
		if (c.m_pszBase)
		{
			ASSERT_EQ(binding->m_nBaseClassCount, 1) << c.m_pszName;
			EXPECT_STREQ(binding->m_pBaseClasses[0].m_pClass->m_pszName, c.m_pszBase);
		}
		const char* editor = Meta(binding, "MPropertyCustomEditor");
		// Null turns into an empty string on both sides, so missing metadata matches a null in the
		// table.
		EXPECT_STREQ(editor ? editor : "", c.m_pszEditor ? c.m_pszEditor : "") << c.m_pszName;
		const char* fgd = Meta(binding, "MCustomFGDMetadata");
		EXPECT_STREQ(fgd ? fgd : "", c.m_pszFgd ? c.m_pszFgd : "") << c.m_pszName;
	}
	EXPECT_TRUE(Scope()->FindDeclaredClass("CParticleInput")->HasMetadata("MGetKV3ClassDefaults", SCHEMA_WALK_CLASS_ONLY));

	// Members in declaration order with their types resolved by name.
	const SchemaClassBinding* floatInput = Scope()->FindDeclaredClass("CParticleFloatInput");
	EXPECT_STREQ(floatInput->m_pFields[0].m_pszName, "m_nType");
	// Pointers are compared: the field's type must lead to the very binding the scope returns for
	// that name, not to an equal copy.
	EXPECT_EQ(floatInput->m_pFields[0].m_pType->GetEnumBinding(), Scope()->FindDeclaredEnum("ParticleFloatType_t"));
	// Index 48 is the last of the 49 fields, so together with index 0 this pins both ends of the
	// declaration order.
	EXPECT_STREQ(floatInput->m_pFields[48].m_pszName, "m_Curve");
	EXPECT_STREQ(floatInput->m_pFields[3].m_pType->GetName(), "CParticleNamedValueRef");
	// This metadata belongs to the field's type, so it is asked of m_pType and not of the field.
	EXPECT_TRUE(floatInput->m_pFields[3].m_pType->HasMetadata("MAtomicTransfersAsPlainString"));
	EXPECT_STREQ(floatInput->m_pFields[5].m_pType->GetName(), "ParticleAttributeIndex_t");
	const SchemaClassBinding* vecInput = Scope()->FindDeclaredClass("CParticleVecInput");
	EXPECT_STREQ(vecInput->m_pFields[12].m_pszName, "m_FloatComponentX");
	// A nested input resolves to the same binding as the class looked up on its own, so its 49
	// fields can be reached from the vector input.
	EXPECT_EQ(vecInput->m_pFields[12].m_pType->GetClassBinding(), floatInput);
	const SchemaClassBinding* source = Scope()->FindDeclaredClass("ParticleNamedValueSource_t");
	EXPECT_EQ(source->m_pFields[3].m_pType->GetClassBinding(),
		Scope()->FindDeclaredClass("ParticleNamedValueConfiguration_t"));
	const SchemaClassBinding* variable = Scope()->FindDeclaredClass("CParticleVariableRef");
	// Metadata of a single field is a bare count and pointer, so it goes to the free function as a
	// pair; the class binding's FindMetadata would search the class's own entries.
	EXPECT_TRUE(HasSchemaMetadata({variable->m_pFields[0].m_nMetadataCount, variable->m_pFields[0].m_pMetadata},
		"MFgdFromSchemaCompletelySkipField"));
}

TEST_F(ParticleSchemaRegistration, ManipulatorActions)
{
	const SchemaClassBinding* remap = Scope()->FindDeclaredClass("CParticleRemapFloatInput");
	ASSERT_NE(remap, nullptr);
	// One function serves all actions of the class. Its result depends on the action: a binding,
	// an object, or for destruction merely something that is not null.
	SchemaAllocFn manipulate = remap->m_pfnAlloc;
	ASSERT_NE(manipulate, nullptr);
	// Resolving needs no object and gives the binding itself.
	EXPECT_EQ(manipulate(PARTICLE_CLASS_RESOLVE, nullptr, nullptr), remap);

	auto* created = static_cast<CParticleRemapFloatInput*>(manipulate(PARTICLE_CLASS_CREATE, nullptr, nullptr));
	ASSERT_NE(created, nullptr);
	// The new object has been through its constructor: the type is PF_TYPE_INVALID, which is -1,
	// and not a zero left by cleared memory.
	EXPECT_EQ(created->m_nType, PF_TYPE_INVALID);
	// The binding is asked for through the live object, so this has to happen before the destroy
	// action below.
	EXPECT_EQ(manipulate(PARTICLE_CLASS_GET_BINDING, created, nullptr), remap);
	EXPECT_EQ(created->GetSchemaBinding(), remap);
	// From here on created points to a destroyed object and must not be used again.
	EXPECT_NE(manipulate(PARTICLE_CLASS_DESTROY, created, nullptr), nullptr);
	// Destroying null is accepted and reported like any other success.
	EXPECT_NE(manipulate(PARTICLE_CLASS_DESTROY, nullptr, nullptr), nullptr);

	// The buffer has the size and alignment of CParticleVecInput but receives a
	// CPerParticleVecInput. It is large enough only as long as the derived class adds no data of
	// its own.
	alignas(CParticleVecInput) unsigned char storage[sizeof(CParticleVecInput)];
	SchemaAllocFn vec = Scope()->FindDeclaredClass("CPerParticleVecInput")->m_pfnAlloc;
	auto* placed = static_cast<CParticleVecInput*>(vec(PARTICLE_CLASS_CONSTRUCT_IN_PLACE, storage, nullptr));
	// The object must begin exactly at the buffer's start, since the same address is passed to the
	// destruct action.
	ASSERT_EQ(static_cast<void*>(placed), static_cast<void*>(storage));
	EXPECT_TRUE(placed->IsPerParticle());
	// The bytes were uninitialised, so a scale of 1 shows that a constructor filled them.
	EXPECT_EQ(placed->m_vVectorAttributeScale.x, 1.0f);
	// Ends the object's life without freeing memory, as the buffer lives on the stack. The destroy
	// action belongs only to objects made by the create action.
	EXPECT_NE(vec(PARTICLE_CLASS_DESTRUCT_IN_PLACE, storage, nullptr), nullptr);

	// Action numbers the function does not handle give null, which sets them apart from the
	// non-null answer of a successful destruction.
	EXPECT_EQ(manipulate(1, nullptr, nullptr), nullptr);
	EXPECT_EQ(manipulate(7, nullptr, nullptr), nullptr);
}
} // namespace
