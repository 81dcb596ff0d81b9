// The game data of particle systems: classes generated from the schema of the particle system definition and of
// every particle operator, plus one class per Pulse binding domain listing its named values. Built once.
#pragma once

#include <gamedata/fgdfromschema.h>

class GameData;
class IParticleSystemMgr;

// Connected by the application when the particle-system manager is loaded; null otherwise (no operators).
extern IParticleSystemMgr* g_pParticleSystemMgr;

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
