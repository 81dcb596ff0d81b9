// Start-up registrations of the smart-prop unit: the "Physics" logging channel, the Pulse type bindings of its enums
// and resource handles, the "smartprop_print_timings" console variable, the schema registration node and the
// name tables of its Pulse cells, libraries and domain.
#pragma once

#include <plinth0/logging.h>

class CSchemaRegistrationNode;
class ConVarHandle;
struct PulseTypeRegistrationNode_t;

LoggingChannelID_t GetSmartPropPhysicsLogChannel();
const ConVarHandle& GetSmartPropPrintTimingsConVar();
bool SmartPropPrintTimings();

// The unit's node of the process-wide schema registration list.
CSchemaRegistrationNode* GetSmartPropSchemaRegistration();
int32 GetSmartPropSchemaRegistrationCalls();

// The 20 type bindings in the order start-up pushes them (each to the head of the list).
int GetSmartPropPulseTypeBindingCount();
PulseTypeRegistrationNode_t* GetSmartPropPulseTypeBinding(int index);

// Name tables of the Pulse registration records (nothing walks them).
struct SmartPropPulseLibrary_t
{
	const char* m_pszName;
	const char* const* m_ppszMethods;
	int m_nMethodCount;
};
struct SmartPropPulseRegistrations_t
{
	const char* m_pszDomainName;
	const char* m_pszDomainDisplayName;
	const char* m_pszDomainDescription;
	const char* m_pszCursorClass;
	const char* m_pszGraphInstanceClass;
	const char* const* m_ppszDomainCells;
	int m_nDomainCellCount;
	const char* const* m_ppszBaseDomainCells;
	int m_nBaseDomainCellCount;
	const char* m_pszCellGraphInstanceClass;
	const SmartPropPulseLibrary_t* m_pLibraries;
	int m_nLibraryCount;
};
const SmartPropPulseRegistrations_t& GetSmartPropPulseRegistrations();
