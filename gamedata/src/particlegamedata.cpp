/*
 * Builds the game data for particles once, on the first request, and hands out the same object
 * afterwards. The generator adds schema classes, first a few by name and then one for each
 * operator definition the particle manager offers, and puts particle metadata on their variables.
 * Each pulse domain then becomes a class whose metadata lists its leaf values. The manager is
 * optional, but one that connects after the first build adds nothing, since nothing is built
 * twice.
 */
#include <gamedata/particlegamedata.h>

#include <appframework/iapplication.h>
#include <appframework/interfaces.h>
#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatavariable.h>
#include <gamedata/pulsedomainbindings.h>
#include <particles/iparticlesystemmgr.h>
#include <plinth0/strtools_text.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemafielditerator.h>

#include <algorithm>
#include <vector>

// When set, this takes precedence over the application's own lookup. A manager found by lookup is
// not stored here.
IParticleSystemMgr* g_pParticleSystemMgr = nullptr;

namespace
{
// Returns the fallback if there is no field, no such entry, or an entry without data. Otherwise
// the data must point to an int32.
int32 FieldInt(const SchemaFieldIterator& field, const char* name, int32 fallback)
{
	const SchemaClassFieldData_t* f = field.GetField();
	const SchemaMetadataEntryData_t* e = f ? FindSchemaMetadataEntry({f->m_nMetadataCount, f->m_pMetadata}, name) : nullptr;
	if (!e)
		return fallback;
	return e->m_pData ? *static_cast<const int32*>(e->m_pData) : fallback;
}
} // namespace

IParticleSystemMgr* GetConnectedParticleSystemMgr()
{
	if (g_pParticleSystemMgr)
		return g_pParticleSystemMgr;
	// The application's systems are kept as IAppSystem pointers.
	void* system = g_pApplication ? g_pApplication->FindSystem("ParticleSystemMgr003") : nullptr;
	// A void pointer must be cast back to the type it was made from, so it goes through IAppSystem
	// first. Casting straight to the manager could give a wrong address.
	return system ? static_cast<IParticleSystemMgr*>(static_cast<IAppSystem*>(system)) : nullptr;
}

bool CPetFgdFromSchema::GetFieldType(const SchemaClassFieldData_t* field, const CSchemaType* type,
	GameDataFullType& out, CGameDataVariable* variable)
{
	return CFgdFromSchema::GetFieldType(field, type, out, variable);
}

CGameDataVariable* CPetFgdFromSchema::AddField(CGameDataClass* gameDataClass, const SchemaFieldIterator& field,
	const KeyValues3* defaults, CUtlString& runningGroup)
{
	CGameDataVariable* variable = CFgdFromSchema::AddField(gameDataClass, field, defaults, runningGroup);
	if (!variable)
		return nullptr;
	// The metadata can only hide a variable; one already hidden by the base generator stays
	// hidden.
	variable->SetHidden(variable->IsHidden() || field.HasMetadata("MParticleAdvancedField"));
	KeyValues3& m = variable->GetMetadata();
	// The value -1 stands for no limit given, and then no key is written.
	const int32 minVersion = FieldInt(field, "MParticleMinVersion", -1);
	if (minVersion != -1)
		m.SetMemberInt("particle_min_version", minVersion, KV3_SUBTYPE_INT32);
	const int32 maxVersion = FieldInt(field, "MParticleMaxVersion", -1);
	if (maxVersion != -1)
		m.SetMemberInt("particle_max_version", maxVersion, KV3_SUBTYPE_INT32);
	if (field.HasMetadata("MParticleInputOptional"))
		m.SetMemberBool("MParticleInputOptional", true);
	return variable;
}

void AddParticleDomainBindings(GameData* gameData)
{
	CUtlVector<PulseBindingDomain_t*> domains;
	GetPulseDomainBindings()->GetDomains(domains);
	for (PulseBindingDomain_t* domain : domains)
	{
		CGameDataClass* c = new CGameDataClass();
		c->SetGameData(gameData);
		c->SetName(domain->m_InternalName.Get());
		gameData->AddClass(c);

		// Leaves are gathered first because they arrive in walking order and are wanted sorted by
		// UI path. The sort ignores case and is stable, so paths that differ only in case keep the
		// order in which they were found.
		std::vector<ParticleDomainLeafElement_t> leaves;
		domain->EnumerateLeafValues([&](const ParticleDomainLeafElement_t& leaf) { leaves.push_back(leaf); });
		std::stable_sort(leaves.begin(), leaves.end(), [](const ParticleDomainLeafElement_t& a, const ParticleDomainLeafElement_t& b) {
			return Z_stricmp_fast(a.m_UIPath.Get(), b.m_UIPath.Get()) < 0;
		});

		KeyValues3& m = c->GetMetaData();
		if (!m.IsTable())
			m.SetToEmptyTable();
		KeyValues3* tag = m.SetMemberEmptyTable("MParticleDomainTag");
		tag->SetMemberString("UIName", domain->m_UIName.Get());
		tag->SetMemberString("InternalName", domain->m_InternalName.Get());
		KeyValues3* values = m.FindOrCreateMember("MParticleNamedValueDeclaration");
		// Set even when there are no leaves, so the declaration is always an array.
		values->SetToEmptyArray();
		for (const ParticleDomainLeafElement_t& leaf : leaves)
		{
			KeyValues3* entry = values->ArrayAddToTail();
			entry->SetToEmptyTable();
			entry->SetMemberString("UIPath", leaf.m_UIPath.Get());
			entry->SetMemberString("InternalPath", leaf.m_InternalPath.Get());
			entry->SetMemberString("Description", leaf.m_Description.Get());
			entry->SetMemberInt("PulseType", leaf.m_Type.GetType(), KV3_SUBTYPE_INT32);
		}
	}
}

void BuildParticleGameData(GameData* gameData)
{
	CPetFgdFromSchema generator;
	generator.SetTarget(gameData, "particles");
	for (const char* name : {"CParticleSystemDefinition", "ParticleChildrenInfo_t", "ParticleNamedValueSource_t"})
		generator.AddClassByName(name, false);
	// Without a manager the operator classes are left out and the rest is still built.
	if (IParticleSystemMgr* manager = GetConnectedParticleSystemMgr())
		for (int category = 0; category < PARTICLE_OPERATOR_CATEGORY_COUNT; ++category)
		{
			const int count = manager->GetOperatorDefinitionCount(category);
			for (int i = 0; i < count; ++i)
				if (IParticleOperatorDefinition* definition = manager->GetOperatorDefinition(category, i))
					generator.AddClass(definition->GetSchemaClass(), false);
		}
	AddParticleDomainBindings(gameData);
	// The particle library registers the real tests first when it is linked; these stand in until then.
	RegisterParticleDefaultTestStandIns();
}

// The static initialisers run once, in order, and other threads wait for them, so a returned
// pointer refers to fully built data. Nothing called from BuildParticleGameData may call this
// function, as that would re-enter the initialisation.
GameData* GetParticleGameData()
{
	// Destroyed with the process's static objects.
	static GameData s_GameData;
	static const bool s_bBuilt = (BuildParticleGameData(&s_GameData), true);
	(void)s_bBuilt;
	return &s_GameData;
}

// For callers that need the effects of the build, such as the registered default tests, and not
// the data.
void EnsureParticleGameData()
{
	GetParticleGameData();
}
