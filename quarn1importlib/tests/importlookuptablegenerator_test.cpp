// The particle import-table generator finds the particle classes in the schema system.
#include "implib_test_env.h"

#include <quarn1importlib/importlookuptablegenerator.h>

#include <appframework/interfaces.h>
#include <schemasystem/schemaregistration.h>
#include <schemasystem/schemasystem.h>
#include <testsupport/scopeonlyschemasystem.h>

#include <gtest/gtest.h>

#include <string>

// Stand-ins for the particle records, registered here as the particle library registers its own: the five classes the
// generator needs, an operator derived from the operator base and a class that is no operator.
class CParticleSystemDefinition
{
public:
	DECLARE_SCHEMA_CLASS(CParticleSystemDefinition);
	int32 m_nMaxParticles = 0;
};
class CParticleOperatorInstance
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CParticleOperatorInstance);
	virtual ~CParticleOperatorInstance() = default;
	float32 m_flOpStartFadeInTime = 0.0f;
};
// The one registered class below the operator base, which is why both tests expect an operator
// list of exactly one entry.
class C_OP_TestDecay : public CParticleOperatorInstance
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(C_OP_TestDecay);
	bool m_bRopeDecay = false;
};
struct ParticleChildrenInfo_t
{
	DECLARE_SCHEMA_CLASS(ParticleChildrenInfo_t);
	float32 m_flDelay = 0.0f;
};
class CParticleVisibilityInputs
{
public:
	DECLARE_SCHEMA_CLASS(CParticleVisibilityInputs);
	float32 m_flCameraBias = 0.0f;
};
class CPathParameters
{
public:
	DECLARE_SCHEMA_CLASS(CPathParameters);
	int32 m_nStartControlPointNumber = 0;
};
// Registered like the others but without a base. If the generator collected classes without
// checking their ancestry, this one would push the operator count above 1.
class CTestNotAnOperator
{
public:
	DECLARE_SCHEMA_CLASS(CTestNotAnOperator);
	int32 m_nValue = 0;
};

SCHEMA_BEGIN_CLASS(CParticleSystemDefinition)
SCHEMA_FIELD(m_nMaxParticles)
SCHEMA_END_CLASS()
SCHEMA_BEGIN_CLASS(CParticleOperatorInstance)
SCHEMA_FIELD(m_flOpStartFadeInTime)
SCHEMA_END_CLASS()
SCHEMA_BEGIN_CLASS(C_OP_TestDecay)
SCHEMA_BASE(CParticleOperatorInstance)
SCHEMA_FIELD(m_bRopeDecay)
SCHEMA_END_CLASS()
SCHEMA_BEGIN_CLASS(ParticleChildrenInfo_t)
SCHEMA_FIELD(m_flDelay)
SCHEMA_END_CLASS()
SCHEMA_BEGIN_CLASS(CParticleVisibilityInputs)
SCHEMA_FIELD(m_flCameraBias)
SCHEMA_END_CLASS()
SCHEMA_BEGIN_CLASS(CPathParameters)
SCHEMA_FIELD(m_nStartControlPointNumber)
SCHEMA_END_CLASS()
SCHEMA_BEGIN_CLASS(CTestNotAnOperator)
SCHEMA_FIELD(m_nValue)
SCHEMA_END_CLASS()

namespace
{
// Both tests repoint the global schema system, the second one at a local object that dies with the
// test body. TearDown puts the old pointer back, and gtest runs it even when an ASSERT leaves the
// body early.
class HookupSchemaBindingsTest : public ::testing::Test
{
protected:
	void TearDown() override { g_pSchemaSystem = m_pSaved; }
	// Initialised when the fixture is constructed, so it holds the value from before the test body
	// changes the global.
	ISchemaSystem* m_pSaved = g_pSchemaSystem;
};
} // namespace

TEST_F(HookupSchemaBindingsTest, FindsEveryClassRegisteredWithTheSchemaSystem)
{
	g_pSchemaSystem = SchemaSystem();
	// Starts before the call so that the comparison with an empty text covers everything the
	// hookup warns about.
	implibtest::WarningCapture capture;
	EXPECT_TRUE(HookupSchemaBindings());
	EXPECT_EQ(capture.m_Text, "");
	const ParticleSchemaClasses_t& found = GetParticleSchemaClasses();
	EXPECT_EQ(found.m_pClasses[PARTICLE_SCHEMA_SYSTEM_DEFINITION], CParticleSystemDefinition::Schema_StaticBinding());
	EXPECT_EQ(found.m_pClasses[PARTICLE_SCHEMA_OPERATOR_INSTANCE], CParticleOperatorInstance::Schema_StaticBinding());
	EXPECT_EQ(found.m_pClasses[PARTICLE_SCHEMA_CHILDREN_INFO], ParticleChildrenInfo_t::Schema_StaticBinding());
	EXPECT_EQ(found.m_pClasses[PARTICLE_SCHEMA_VISIBILITY_INPUTS], CParticleVisibilityInputs::Schema_StaticBinding());
	EXPECT_EQ(found.m_pClasses[PARTICLE_SCHEMA_PATH_PARAMETERS], CPathParameters::Schema_StaticBinding());
	// The operators are the classes derived from the operator base, not the base itself nor unrelated classes.
	ASSERT_EQ(found.m_OperatorClasses.Count(), 1);
	EXPECT_EQ(found.m_OperatorClasses[0], C_OP_TestDecay::Schema_StaticBinding());
}

TEST_F(HookupSchemaBindingsTest, ReportsEachMissingClassByName)
{
	CScopeOnlySchemaSystem partial("partial");
	for (const SchemaClassBinding* binding :
	     {CParticleOperatorInstance::Schema_StaticBinding(), C_OP_TestDecay::Schema_StaticBinding(),
	      CPathParameters::Schema_StaticBinding()})
		partial.m_Scope.InstallClass(const_cast<SchemaClassBinding*>(binding));
	// Set after the classes are installed, because the hookup looks them up through this pointer.
	g_pSchemaSystem = &partial;
	implibtest::WarningCapture capture;
	EXPECT_FALSE(HookupSchemaBindings());
	// Put back the scope the global registry gave these records.
	for (const SchemaClassBinding* binding :
	     {CParticleOperatorInstance::Schema_StaticBinding(), C_OP_TestDecay::Schema_StaticBinding(),
	      CPathParameters::Schema_StaticBinding()})
		const_cast<SchemaClassBinding*>(binding)->m_pTypeScope = SchemaSystem()->GlobalTypeScope();
	// One line for each missing class, so the search goes on after the first failure. An exact
	// comparison also proves that the two installed classes it needs are not reported.
	EXPECT_EQ(capture.m_Text, "ERROR: Failed to load particle schema data! (Cannot find CParticleSystemDefinition)\n"
	                          "ERROR: Failed to load particle schema data! (Cannot find ParticleChildrenInfo_t)\n"
	                          "ERROR: Failed to load particle schema data! (Cannot find CParticleVisibilityInputs)\n");
	const ParticleSchemaClasses_t& found = GetParticleSchemaClasses();
	// A class that was not found leaves a null slot; a binding kept from an earlier successful
	// hookup would show here.
	EXPECT_EQ(found.m_pClasses[PARTICLE_SCHEMA_SYSTEM_DEFINITION], nullptr);
	EXPECT_EQ(found.m_pClasses[PARTICLE_SCHEMA_OPERATOR_INSTANCE], CParticleOperatorInstance::Schema_StaticBinding());
	EXPECT_EQ(found.m_pClasses[PARTICLE_SCHEMA_PATH_PARAMETERS], CPathParameters::Schema_StaticBinding());
	// The operators are still collected although the hookup as a whole failed. The ASSERT keeps
	// the next line from reading an empty list.
	ASSERT_EQ(found.m_OperatorClasses.Count(), 1);
	EXPECT_EQ(found.m_OperatorClasses[0], C_OP_TestDecay::Schema_StaticBinding());
}
