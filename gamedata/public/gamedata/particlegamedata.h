// The game data of particle systems: classes generated from the schema of the particle system definition and of
// every particle operator, plus one class per Pulse binding domain listing its named values. Built once.
#pragma once

#include <gamedata/fgdfromschema.h>

class GameData;
class IParticleSystemMgr;

// Set by a host that provides its own manager; otherwise the application's "ParticleSystemMgr003" is used.
extern IParticleSystemMgr* g_pParticleSystemMgr;
// The manager in use, or null when neither is there (no operators then).
IParticleSystemMgr* GetConnectedParticleSystemMgr();

class CPetFgdFromSchema final : public CFgdFromSchema
{
public:
	bool GetFieldType(const SchemaClassFieldData_t* field, const CSchemaType* type, GameDataFullType& out,
		CGameDataVariable* variable) override;
	CGameDataVariable* AddField(CGameDataClass* gameDataClass, const SchemaFieldIterator& field,
		const KeyValues3* defaults, CUtlString& runningGroup) override;
};

// Built on the first call (thread-safe), the same object afterwards.
GameData* GetParticleGameData();
void EnsureParticleGameData();
// One class per domain of the Pulse binding registry.
void AddParticleDomainBindings(GameData* gameData);
// The build itself, into any GameData (the process-wide one uses it once).
void BuildParticleGameData(GameData* gameData);
