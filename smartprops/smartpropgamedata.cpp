// Game-data descriptions of the smart-prop Pulse domain and of its cells.
#include <smartprops/smartpropgamedata.h>

#include <gamedata/gamedataclass.h>
#include <pulse_gamedata/pulsegamedatadesc.h>
#include <pulse_gamedata/smartpropcelldescs.h>
#include <pulse_gamedata/smartproppickandplacedescs.h>
#include <pulse_runtime_lib/pulsescope.h>
#include <smartprops/smartpropapi.h>
#include <smartprops/smartproppulsecriteriaclasses.h>
#include <smartprops/smartproppulsefitonlinecell.h>
#include <smartprops/smartproppulsegroupcells.h>
#include <smartprops/smartproppulsemanipulators.h>
#include <smartprops/smartproppulsepickone.h>
#include <smartprops/smartproppulseplaceinspherecell.h>
#include <smartprops/smartproppulseplaceonpath.h>

#include <mutex>

namespace
{
constexpr int32 kClassTypeZData = 17;
constexpr int32 kApiFeatureSelectorsWithoutRequirements = 32;

PulseClassDescRegistration_t s_Records[] = {
	{nullptr, "SmartPropEval", &PopulateSmartPropEvalDomain},
};
} // namespace

void PopulateSmartPropEvalDomain(CGameDataClass* c)
{
	InheritPulseGameDataClass(c, "BaseDomain", nullptr);
	c->SetClassType(kClassTypeZData);
	c->SetFriendlyName("Smart Prop");
	c->SetDescription("Experimental - please ignore");
	SetDomainScope(c, PULSE_DOMAIN_SCOPE_RESOURCE_COMPILER);
	KeyValues3& meta = c->GetMetaData();
	meta.SetMemberBool("is_pulse_domain", true);
	SetAllowedApiFeatures(c, kApiFeatureSelectorsWithoutRequirements);
	meta.SetMemberBool("debugger_can_create_instance", false);
	meta.SetMemberBool("is_game_blackboard", false);
	meta.SetMemberBool("hidden_in_tool", true);
}

void LinkSmartPropGameDataDescriptions()
{
	static std::once_flag s_Once;
	std::call_once(s_Once, [] {
		LinkPulseGameDataDescriptions();
		// The descriptions read the cells' schema classes and binding records by name: every cell of the domain is
		// linked before any is described, or a description would lack its inflows and enum defaults.
		LinkSmartPropPulseBindings();
		LinkSmartPropPlaceInSphereCell();
		LinkSmartPropFitOnLineCells();
		LinkSmartPropGroupCells();
		LinkSmartPropPulsePickOneCells();
		LinkSmartPropPulseManipulatorCells();
		LinkSmartPropPulsePlaceOnPathCells();
		LinkSmartPropCriteriaClasses();
		LinkSmartPropCellDescriptions();
		LinkSmartPropPickAndPlaceDescriptions();
		for (PulseClassDescRegistration_t& record : s_Records)
			LinkPulseClassDescRegistration(&record);
	});
}
