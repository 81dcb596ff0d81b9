// The base domain's game-data class.
#include "pulsegamedatapopulates.h"

#include <gamedata/gamedataclass.h>

// Fills in the base domain's class: type, display name and four metadata flags that mark it as a
// Pulse domain hidden in tools.
void PopulateBaseDomain(CGameDataClass* c)
{
	c->SetClassType(1); // baseclass
	c->SetFriendlyName("Base Pulse Domain");
	c->SetDescription("");
	KeyValues3& meta = c->GetMetaData();
	meta.SetMemberBool("is_pulse_domain", true);
	meta.SetMemberBool("debugger_can_create_instance", false);
	meta.SetMemberBool("is_game_blackboard", false);
	meta.SetMemberBool("hidden_in_tool", true);
}
