// The resource-compiler system ("ResourceCompilerSystem001"): what libraries ask of it in process, the metadata
// members that modules publish (such as "pulse_bindings").
#pragma once

#include <plinth0/appsystem.h>

class KeyValues3;

class IResourceCompilerSystem : public IAppSystem
{
public:
	// How many modules publish the member, and each one's name and member table.
	virtual int GetModuleMetadataCount(const char* member) = 0;
	virtual const char* GetModuleMetadataName(const char* member, int index) = 0;
	virtual const KeyValues3* GetModuleMetadataTable(const char* member, int index) = 0;
};
