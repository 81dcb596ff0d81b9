// The class-description records of the Pulse runtime, linked in start-up order (head insertion: the list reads
// newest first).
#include <pulse_gamedata/pulsegamedatadesc.h>

#include "pulsegamedatapopulates.h"

#include <mutex>

namespace
{
PulseClassDescRegistration_t s_BaseDomain{nullptr, "BaseDomain", &PopulateBaseDomain};
} // namespace

void LinkPulseGameDataDescriptions()
{
	static std::once_flag s_Once;
	std::call_once(s_Once, [] { LinkPulseClassDescRegistration(&s_BaseDomain); });
}
