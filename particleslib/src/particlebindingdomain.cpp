#include <particleslib/particlebindingdomain.h>

#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <keyvalues3/keyvalues3.h>

#include <string>

namespace
{
struct Feature_t
{
	const char* m_pszName;
	int32 m_nValue;
};
// Enumeration order; AF_NONE names no flag.
const Feature_t s_Features[] = {{"AF_ENTITIES", AF_ENTITIES}, {"AF_PARTICLES", AF_PARTICLES}};

int32 ReadFeatures(const KeyValues3* value)
{
	if (!value || value->GetType() == KV3_TYPE_NULL)
		return AF_NONE;
	if (value->GetType() != KV3_TYPE_STRING)
		return value->GetInt32(0);
	int32 flags = 0;
	std::string text = value->GetString();
	size_t start = 0;
	while (start <= text.size())
	{
		const size_t bar = text.find('|', start);
		const std::string word = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
		for (const Feature_t& f : s_Features)
			if (word == f.m_pszName)
				flags |= f.m_nValue;
		if (bar == std::string::npos)
			break;
		start = bar + 1;
	}
	return flags;
}

const char* const kDomainDescription =
	"Pulse domain which enables particle content to query leaf code to introspect game state.";

void PopulateParticleDomain(CGameDataClass* c, CGameDataClass* base, const char* friendlyName, bool addFeatures)
{
	c->InheritFrom(base, nullptr);
	PulseStandIn_SetDomainScope(c, 4);
	c->SetClassType(17); // zdata
	c->SetFriendlyName(friendlyName);
	c->SetDescription(kDomainDescription);
	KeyValues3& meta = c->GetMetaData();
	meta.SetMemberBool("is_pulse_domain", true);
	if (addFeatures)
	{
		PulseStandIn_AddAllowedApiFeature(c, AF_ENTITIES);
		PulseStandIn_AddAllowedApiFeature(c, AF_PARTICLES);
	}
	meta.SetMemberBool("debugger_can_create_instance", false);
	meta.SetMemberBool("is_game_blackboard", false);
	meta.SetMemberBool("hidden_in_tool", true);
}
} // namespace

void PulseStandIn_SetDomainScope(CGameDataClass* gameDataClass, int32 scope)
{
	static const char* const s_Scopes[] = {"pulse_system.dll", "server.dll", "client.dll", "resourcecompiler.dll",
		"[test]"};
	const char* name = scope >= 0 && scope < 5 ? s_Scopes[scope] : "[unknown]";
	gameDataClass->GetMetaData().SetMemberString("domain_scope", name);
}

void PulseStandIn_AddAllowedApiFeature(CGameDataClass* gameDataClass, int32 feature)
{
	KeyValues3& meta = gameDataClass->GetMetaData();
	const int32 flags = ReadFeatures(meta.FindMemberNoHint("allowed_api_features")) | feature;
	std::string text;
	for (const Feature_t& f : s_Features)
		if (flags & f.m_nValue)
			text += (text.empty() ? "" : "|") + std::string(f.m_pszName);
	if (text.empty())
		meta.SetMemberInt("allowed_api_features", flags);
	else
		meta.SetMemberString("allowed_api_features", text.c_str());
}

CGameDataClass* PulseStandIn_FindOrAddBaseDomain(GameData* gameData)
{
	return gameData->FindOrAddClass("BaseDomain", [](CGameDataClass* c) { c->SetFriendlyName("Base Pulse Domain"); });
}

CGameDataClass* FindOrAddParticleCollectionBindingInstance(GameData* gameData)
{
	return gameData->FindOrAddClass("CParticleCollectionBindingInstance", [gameData](CGameDataClass* c) {
		PopulateParticleDomain(c, PulseStandIn_FindOrAddBaseDomain(gameData), "Particle Binding", true);
	});
}

CGameDataClass* FindOrAddParticleBindingRealPulse(GameData* gameData)
{
	return gameData->FindOrAddClass("CParticleBindingRealPulse", [gameData](CGameDataClass* c) {
		PopulateParticleDomain(c, FindOrAddParticleCollectionBindingInstance(gameData), "Particle Binding (Real)",
			false);
	});
}
